#ifndef SHAPEKIT_SUPPORT_USAGEERROR_H
#define SHAPEKIT_SUPPORT_USAGEERROR_H

#include "support/exception.h"

// A call not allowed in the current state or with these arguments.
class UsageError : public Exception {
public:
    UsageError();
    UsageError(const UsageError& e);
    UsageError& operator=(const UsageError& e) = default;
    ~UsageError() override;
};

#endif
