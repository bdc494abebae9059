/*
 * Defines ProgramError; default construction passes a fixed placeholder text to setWhat.
 */
#include "support/programerror.h"

ProgramError::ProgramError() { setWhat("Undocumented program error"); }
ProgramError::ProgramError(const ProgramError& e) : Exception(e) {}
ProgramError::~ProgramError() = default;
