#include "shape/shapetext.h"

#include "geometry/textbuffer.h"
#include "support/exception.h"
#include "support/filewriteerror.h"

ShapeText::Header ShapeText::readHeader(FieldReader& in, const char* countInvalid) {
    Header h;
    if (!in.takeHeader(h.type)) {
        in.marker();
        h.type = in.integer("Invalid file header");
    }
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

void ShapeText::requireRoom(FieldReader& in, int vertices, int space, const char* invalid) {
    // Within long long: both factors are ints.
    const long long least = space > 0 ? 2 * static_cast<long long>(vertices) * space - 1 : vertices;
    // Without coordinates nothing of the content is read before the shape
    // is sized.
    if (vertices > 0) in.requireBytes(least, invalid, space <= 0);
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
