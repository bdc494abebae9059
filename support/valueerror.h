/*
 * Declares ValueError, an Exception subclass with no fields of its own; copying goes through the
 * base.
 */
#ifndef SHAPEKIT_SUPPORT_VALUEERROR_H
#define SHAPEKIT_SUPPORT_VALUEERROR_H

#include "support/exception.h"

// An invalid argument value.
class ValueError : public Exception {
public:
    ValueError();
    ValueError(const ValueError& e);
    ValueError& operator=(const ValueError& e) = default;
    ~ValueError() override;
};

#endif
