/*
 * Declares ProgramError, an Exception subclass that adds no fields of its own, only copying,
 * assignment and an overriding destructor.
 */
#ifndef SHAPEKIT_SUPPORT_PROGRAMERROR_H
#define SHAPEKIT_SUPPORT_PROGRAMERROR_H

#include "support/exception.h"

// An unmet precondition of an algorithm.
class ProgramError : public Exception {
public:
    ProgramError();
    ProgramError(const ProgramError& e);
    ProgramError& operator=(const ProgramError& e) = default;
    ~ProgramError() override;
};

#endif
