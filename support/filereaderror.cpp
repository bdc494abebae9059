/*
 * Gives read errors their own default message over the generic one.
 */
#include "support/filereaderror.h"

FileReadError::FileReadError() { setWhat("Undocumented file read error"); }
FileReadError::FileReadError(const FileReadError& e) : FileError(e) {}
FileReadError::~FileReadError() = default;
