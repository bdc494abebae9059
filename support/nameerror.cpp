/*
 * Defines NameError's constructors; a default-built one carries a generic message.
 */
#include "support/nameerror.h"

NameError::NameError() { setWhat("Undocumented name error"); }
NameError::NameError(const NameError& e) : Exception(e) {}
NameError::~NameError() = default;
