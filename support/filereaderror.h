#ifndef SHAPEKIT_SUPPORT_FILEREADERROR_H
#define SHAPEKIT_SUPPORT_FILEREADERROR_H

#include "support/fileerror.h"

// A file that cannot be opened for reading or does not exist.
class FileReadError : public FileError {
public:
    FileReadError();
    FileReadError(const FileReadError& e);
    FileReadError& operator=(const FileReadError& e) = default;
    ~FileReadError() override;
};

#endif
