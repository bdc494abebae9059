/*
 * Holds a file error's path and system reason, both empty on a default-constructed error, which
 * gets its own message over the generic one.
 */
#include "support/fileerror.h"

FileError::FileError() { setWhat("Undocumented file error"); }
FileError::FileError(const FileError& e) : Exception(e), file(e.file), reason(e.reason) {}
FileError::~FileError() = default;
void FileError::setFile(const std::string& f) { file = f; }
const std::string& FileError::getFile() const { return file; }
void FileError::setReason(const std::string& r) { reason = r; }
const std::string& FileError::getReason() const { return reason; }
