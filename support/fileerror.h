#ifndef SHAPEKIT_SUPPORT_FILEERROR_H
#define SHAPEKIT_SUPPORT_FILEERROR_H

#include "support/exception.h"

// Base of the file errors; adds the path of the file concerned and, where the
// operating system refused an open, read or write, its reason ("No such file
// or directory", "Permission denied"). Neither appears in the printed form.
class FileError : public Exception {
public:
    FileError();
    FileError(const FileError& e);
    FileError& operator=(const FileError& e) = default;
    ~FileError() override;

    void setFile(const std::string& file);
    const std::string& getFile() const;
    void setReason(const std::string& reason);
    // Empty when the system gave no reason.
    const std::string& getReason() const;

private:
    std::string file;
    std::string reason;
};

#endif
