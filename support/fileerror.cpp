#include "support/fileerror.h"

FileError::FileError() { setWhat("Undocumented file error"); }
FileError::FileError(const FileError& e) : Exception(e), file(e.file) {}
FileError::~FileError() = default;
void FileError::setFile(const std::string& f) { file = f; }
const std::string& FileError::getFile() const { return file; }
