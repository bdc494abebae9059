#ifndef SHAPEKIT_SUPPORT_NAMEERROR_H
#define SHAPEKIT_SUPPORT_NAMEERROR_H

#include "support/exception.h"

// A name (such as a table column) that is not held.
class NameError : public Exception {
public:
    NameError();
    NameError(const NameError& e);
    NameError& operator=(const NameError& e) = default;
    ~NameError() override;
};

#endif
