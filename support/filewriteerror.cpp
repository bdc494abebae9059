/*
 * Gives write errors their own default message; copying goes through FileError.
 */
#include "support/filewriteerror.h"

FileWriteError::FileWriteError() { setWhat("Undocumented file write error"); }
FileWriteError::FileWriteError(const FileWriteError& e) : FileError(e) {}
FileWriteError::~FileWriteError() = default;
