#include "shape/shapetext.h"

#include <algorithm>
#include <climits>
#include <string>

#include "geometry/textbuffer.h"
#include "support/exception.h"
#include "support/filewriteerror.h"

namespace {

// The remark of a count field refused for its value: "A <name> cannot be
// negative", or "<digits> <many> are more than the 2147483647 <holds>".
[[gnu::cold, gnu::noinline]] std::string valueRemark(bool negative, const std::string& digits, const char* name,
                                                     const char* many, const char* holds) {
    if (negative) return std::string("A ") + name + " cannot be negative";
    return digits + " " + many + " are more than the " + std::to_string(INT_MAX) + " " + holds;
}

std::string spaceRemark(bool negative, const std::string& digits) {
    return valueRemark(negative, digits, "space dimension", "dimensions", "a shape can have");
}

// The refusals of a negative count, at the count, and of a negative space
// dimension, at its field. Cold and apart, as the remarks.
[[noreturn, gnu::cold, gnu::noinline]] void refuseNegative(FieldReader& in, const char* invalid, int count,
                                                           FieldReader::ValueRemark remark) {
    if (!remark) in.fail(invalid);
    in.fail(invalid, remark(true, std::to_string(-static_cast<long long>(count))));
}

[[noreturn, gnu::cold, gnu::noinline]] void refuseNegativeSpace(FieldReader& in, int space, long long field) {
    in.fail("Invalid space dimension", field, spaceRemark(true, std::to_string(-static_cast<long long>(space))));
}

}  // namespace

ShapeText::Header ShapeText::readHeader(FieldReader& in, const char* countInvalid,
                                        FieldReader::ValueRemark countRemark) {
    Header h;
    if (!in.takeHeader(h.type)) {
        in.marker();
        h.type = in.integer("Invalid file header");
    }
    in.marker();
    h.space = in.integer("Invalid space dimension", spaceRemark);
    const long long spaceField = in.lastFieldPlace();
    in.marker();
    h.count = in.integer(countInvalid, countRemark);
    if (h.space < 0) refuseNegativeSpace(in, h.space, spaceField);
    if (h.count < 0) refuseNegative(in, countInvalid, h.count, countRemark);
    return h;
}

int ShapeText::readCount(FieldReader& in, const char* invalid, FieldReader::ValueRemark remark) {
    in.marker();
    const int count = in.integer(invalid, remark);
    if (count < 0) refuseNegative(in, invalid, count, remark);
    return count;
}

std::string ShapeText::vertexCountRemark(bool negative, const std::string& digits) {
    return valueRemark(negative, digits, "vertex count", "vertices", "a shape can hold");
}

std::string ShapeText::stackHeightRemark(bool negative, const std::string& digits) {
    return valueRemark(negative, digits, "stack height", "levels", "a stack can hold");
}

std::string ShapeText::triangleCountRemark(bool negative, const std::string& digits) {
    return valueRemark(negative, digits, "triangle count", "triangles", "a mesh can hold");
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

// The remark on vertices without coordinates whose line ends, read from a
// stream that cannot tell its length, stop before their number: "<n>
// vertices without coordinates take a line end each, but only <k> blank
// characters follow the count".
[[gnu::cold, gnu::noinline]] std::string lineEndsMissing(int vertices, long long blanks) {
    const std::string found = blanks == 0 ? "no blank character follows"
                                          : "only " + ShapeText::counted(blanks, "blank character follows",
                                                                         "blank characters follow");
    return ShapeText::counted(vertices, "vertex", "vertices") + " without coordinates" +
           (vertices == 1 ? " takes a line end" : " take a line end each") + ", but " + found + " the count";
}

[[gnu::cold, gnu::noinline]] std::string hollowLevelsRoom(long long vertices, int levels) {
    return roomRemark(ShapeText::counted(vertices, "vertex", "vertices") + " without coordinates in levels 1 to " +
                          std::to_string(levels),
                      vertices == 1, vertices, "a line end each", "first level's count besides the other levels' counts");
}

[[gnu::cold, gnu::noinline]] std::string levelsRoom(int levels, long long least) {
    return roomRemark(ShapeText::counted(levels, "level", "levels"), levels == 1, least,
                      "a marker and a digit for each level's count", "stack height");
}

}  // namespace

std::string ShapeText::counted(long long n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

void ShapeText::requireRoom(FieldReader& in, int vertices, int space, const char* invalid) {
    if (vertices <= 0) return;
    if (space <= 0 && in.lengthUnknown()) {
        // Nothing tells what the input holds: each vertex's line end is read
        // before the shape is sized from the count, so that what the reader
        // builds stays within what it has read.
        const long long passed = in.passBlanks(vertices);
        if (passed < vertices) in.fail(invalid, lineEndsMissing(vertices, passed));
        return;
    }
    // Within long long: both factors are ints.
    const long long least = space > 0 ? 2 * static_cast<long long>(vertices) * space - 1 : vertices;
    // Without coordinates nothing of the content is read before the shape
    // is sized.
    in.requireBytes(least, invalid, space <= 0, [&] { return verticesRoom(vertices, space, least); });
}

void ShapeText::requireLevels(FieldReader& in, int levels, const char* invalid) {
    if (levels <= 0) return;
    // A level's count field is a marker and a digit at the least, and needs
    // no blank before the next one's marker.
    const long long least = 2 * static_cast<long long>(levels);
    in.requireBytes(least, invalid, false, [&] { return levelsRoom(levels, least); });
}

void ShapeText::requireHollowLevels(FieldReader& in, long long vertices, int levels, long long spanned,
                                    const char* invalid) {
    // Of the bytes from the first level's count field to the last one's, the
    // counts of levels 1 to levels - 1 and the markers of levels 2 to levels
    // take one at least each; the rest may hold line ends of the vertices.
    const long long held = spanned - 2 * static_cast<long long>(levels - 1);
    const long long least = vertices - std::max(0LL, held);
    if (least <= 0) return;
    in.requireBytes(least, invalid, true, [&] { return hollowLevelsRoom(vertices, levels); });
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
