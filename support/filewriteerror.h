#ifndef SHAPEKIT_SUPPORT_FILEWRITEERROR_H
#define SHAPEKIT_SUPPORT_FILEWRITEERROR_H

#include "support/fileerror.h"

// A file that may not be overwritten or cannot be written.
class FileWriteError : public FileError {
public:
    FileWriteError();
    FileWriteError(const FileWriteError& e);
    FileWriteError& operator=(const FileWriteError& e) = default;
    ~FileWriteError() override;
};

#endif
