/*
 * Defines SizeError; default construction passes a fixed placeholder text to setWhat.
 */
#include "support/sizeerror.h"

SizeError::SizeError() { setWhat("Undocumented size error"); }
SizeError::SizeError(const SizeError& e) : Exception(e) {}
SizeError::~SizeError() = default;
