#ifndef SHAPEKIT_SUPPORT_FILEERROR_H
#define SHAPEKIT_SUPPORT_FILEERROR_H

#include "support/exception.h"

// Base of the file errors; adds the path of the file concerned.
class FileError : public Exception {
public:
    FileError();
    FileError(const FileError& e);
    FileError& operator=(const FileError& e) = default;
    ~FileError() override;

    void setFile(const std::string& file);
    const std::string& getFile() const;

private:
    std::string file;
};

#endif
