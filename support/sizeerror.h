#ifndef SHAPEKIT_SUPPORT_SIZEERROR_H
#define SHAPEKIT_SUPPORT_SIZEERROR_H

#include "support/exception.h"

// Incompatible or invalid sizes and dimensions, empty vectors and matrices.
class SizeError : public Exception {
public:
    SizeError();
    SizeError(const SizeError& e);
    SizeError& operator=(const SizeError& e) = default;
    ~SizeError() override;
};

#endif
