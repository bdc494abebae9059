#ifndef SHAPEKIT_SUPPORT_MATHERROR_H
#define SHAPEKIT_SUPPORT_MATHERROR_H

#include "support/exception.h"

// Numerical failure: a singular matrix, a null pivot, no convergence.
class MathError : public Exception {
public:
    MathError();
    MathError(const MathError& e);
    MathError& operator=(const MathError& e) = default;
    ~MathError() override;
};

#endif
