/*
 * Gives numerical errors their own default message over the generic one.
 */
#include "support/matherror.h"

MathError::MathError() { setWhat("Undocumented mathematical error"); }
MathError::MathError(const MathError& e) : Exception(e) {}
MathError::~MathError() = default;
