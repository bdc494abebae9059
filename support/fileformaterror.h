#ifndef SHAPEKIT_SUPPORT_FILEFORMATERROR_H
#define SHAPEKIT_SUPPORT_FILEFORMATERROR_H

#include "support/fileerror.h"

// Unrecognised or malformed file content.
class FileFormatError : public FileError {
public:
    FileFormatError();
    FileFormatError(const FileFormatError& e);
    FileFormatError& operator=(const FileFormatError& e) = default;
    ~FileFormatError() override;
};

#endif
