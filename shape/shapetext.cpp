#include "shape/shapetext.h"

#include <climits>
#include <string>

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

namespace {

// The remark on a count the input is too short for, as true of a pipe,
// refused before its length is known, as of a file: "<subject> take(s) at
// least <least> bytes (<why>), more than the file holds after the
// <field>".
std::string roomRemark(const std::string& subject, bool one, long long least, const char* why, const char* field) {
    return subject + (one ? " takes" : " take") + " at least " + ShapeText::counted(least, "byte", "bytes") + " (" +
           why + "), more than the file holds after the " + field;
}

// The remarks of the counts requireRoom and requireLevels refuse. Cold and
// apart, so that the check of every count stays as lean as without them.
[[gnu::cold, gnu::noinline]] std::string verticesRoom(int vertices, int space, long long least) {
    const std::string subject = ShapeText::counted(vertices, "vertex", "vertices");
    if (space <= 0)
        return roomRemark(subject + " without coordinates", vertices == 1, least, "a line end each", "count");
    return roomRemark(subject + " of " + ShapeText::counted(space, "coordinate", "coordinates"), vertices == 1, least,
                      "a character for each coordinate, a blank between two", "count");
}

[[gnu::cold, gnu::noinline]] std::string levelsRoom(int levels, long long least) {
    return roomRemark(ShapeText::counted(levels, "level", "levels"), levels == 1, least,
                      "a character for each level's count, a blank between two", "stack height");
}

}  // namespace

std::string ShapeText::counted(long long n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

void ShapeText::requireRoom(FieldReader& in, int vertices, int space, const char* invalid) {
    if (vertices <= 0) return;
    // Within long long: both factors are ints.
    const long long least = space > 0 ? 2 * static_cast<long long>(vertices) * space - 1 : vertices;
    // Without coordinates nothing of the content is read before the shape
    // is sized.
    in.requireBytes(least, invalid, space <= 0, [&] { return verticesRoom(vertices, space, least); });
}

void ShapeText::requireLevels(FieldReader& in, int levels, const char* invalid) {
    if (levels <= 0) return;
    const long long least = 2 * static_cast<long long>(levels) - 1;
    in.requireBytes(least, invalid, false, [&] { return levelsRoom(levels, least); });
}

void ShapeText::refuseIntRange(FieldReader& in, long long vertices, int space, int levels, const char* invalid) {
    const std::string place =
        levels == 0 ? std::string() : levels == 1 ? " in level 1" : " in levels 1 to " + std::to_string(levels);
    const std::string most = "more than the " + std::to_string(INT_MAX) + " a shape can hold";
    const std::string subject = ShapeText::counted(vertices, "vertex", "vertices");
    if (space <= 0) in.fail(invalid, subject + place + " are " + most);
    in.fail(invalid, subject + " of " + ShapeText::counted(space, "coordinate", "coordinates") + place + " make " +
                         std::to_string(vertices * space) + " coordinates, " + most);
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
