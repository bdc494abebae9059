/*
 * Keeps where in the input a format error arose, the text found there, a remark and a shared
 * origin. The copy constructor copies the origin pointer, so a copy and the refusal it came from
 * share one Origin object.
 */
#include "support/fileformaterror.h"

#include <utility>

FileFormatError::FileFormatError() { setWhat("Undocumented file format error"); }
FileFormatError::FileFormatError(const FileFormatError& e)
    : FileError(e), offset(e.offset), line(e.line), text(e.text), remark(e.remark), origin(e.origin) {}
FileFormatError::~FileFormatError() = default;
void FileFormatError::setOffset(long long o) { offset = o; }
long long FileFormatError::getOffset() const { return offset; }
void FileFormatError::setLine(long long l) { line = l; }
long long FileFormatError::getLine() const { return line; }
void FileFormatError::setText(const std::string& t) { text = t; }
const std::string& FileFormatError::getText() const { return text; }
void FileFormatError::setRemark(const std::string& r) { remark = r; }
const std::string& FileFormatError::getRemark() const { return remark; }
FileFormatError::Origin::~Origin() = default;
void FileFormatError::setOrigin(std::shared_ptr<const Origin> o) { origin = std::move(o); }
const std::shared_ptr<const FileFormatError::Origin>& FileFormatError::getOrigin() const { return origin; }

void FileFormatError::raiseAt(const std::string& where, const std::string& what, long long offset,
                              const std::string& remark) {
    // Built here rather than through throwError so that offset and remark go in; line stays 0,
    // text empty and origin null until a loader fills them.
    FileFormatError e;
    e.setWhere(where);
    e.setWhat(what);
    e.setOffset(offset);
    e.setRemark(remark);
    throw e;
}
