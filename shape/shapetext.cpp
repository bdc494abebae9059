#include "shape/shapetext.h"

#include <algorithm>

#include "geometry/textbuffer.h"
#include "support/exception.h"
#include "support/filewriteerror.h"

ShapeText::Header ShapeText::readHeader(FieldReader& in, const char* countInvalid) {
    Header h;
    in.marker();
    h.type = in.integer("Invalid file header");
    in.marker();
    h.space = in.integer("Invalid space dimension");
    const long long spaceField = in.lastField();
    in.marker();
    h.count = in.integer(countInvalid);
    if (h.space < 0) in.fail("Invalid space dimension", spaceField);
    if (h.count < 0) in.fail(countInvalid);
    return h;
}

int ShapeText::readCount(FieldReader& in, const char* invalid) {
    in.marker();
    const int count = in.integer(invalid);
    if (count < 0) in.fail(invalid);
    return count;
}

long long ShapeText::requireRoom(FieldReader& in, int vertices, int space, const char* invalid) {
    const long long left = in.remaining();
    // Within long long: both factors are ints.
    const long long least = space > 0 ? 2 * static_cast<long long>(vertices) * space - 1 : vertices;
    if (left >= 0 && vertices > 0 && least > left) in.fail(invalid);
    return left;
}

long long ShapeText::roomFor(FieldReader& in, long long count, long long least) {
    const long long left = in.remaining();
    return left >= 0 ? std::min(count, left / least + 1) : 0;
}

template <typename Count>
void ShapeText::writeHeader(TextBuffer& text, int type, Count space, Count count) {
    text.put("# ");
    text.number(type);
    text.put("\n# ");
    text.number(space);
    text.put("\n# ");
    text.number(count);
    text.put('\n');
}

template void ShapeText::writeHeader<int>(TextBuffer&, int, int, int);
template void ShapeText::writeHeader<unsigned int>(TextBuffer&, int, unsigned int, unsigned int);

void ShapeText::writeFailed(const char* where) {
    throwError<FileWriteError>(where, "Undocumented file write error");
}
