/*
 * Defines ValueError; default construction passes a fixed placeholder text to setWhat.
 */
#include "support/valueerror.h"

ValueError::ValueError() { setWhat("Undocumented value error"); }
ValueError::ValueError(const ValueError& e) : Exception(e) {}
ValueError::~ValueError() = default;
