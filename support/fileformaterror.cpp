#include "support/fileformaterror.h"

FileFormatError::FileFormatError() { setWhat("Undocumented file format error"); }
FileFormatError::FileFormatError(const FileFormatError& e) : FileError(e) {}
FileFormatError::~FileFormatError() = default;
