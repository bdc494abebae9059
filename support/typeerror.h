#ifndef SHAPEKIT_SUPPORT_TYPEERROR_H
#define SHAPEKIT_SUPPORT_TYPEERROR_H

#include "support/exception.h"

// An operation not available for the element type or the kind of shape.
class TypeError : public Exception {
public:
    TypeError();
    TypeError(const TypeError& e);
    TypeError& operator=(const TypeError& e) = default;
    ~TypeError() override;
};

#endif
