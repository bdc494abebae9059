/*
 * Defines TypeError; default construction passes a fixed placeholder text to setWhat.
 */
#include "support/typeerror.h"

TypeError::TypeError() { setWhat("Undocumented type error"); }
TypeError::TypeError(const TypeError& e) : Exception(e) {}
TypeError::~TypeError() = default;
