/*
 * Defines UsageError; default construction passes a fixed placeholder text to setWhat.
 */
#include "support/usageerror.h"

UsageError::UsageError() { setWhat("Undocumented usage error"); }
UsageError::UsageError(const UsageError& e) : Exception(e) {}
UsageError::~UsageError() = default;
