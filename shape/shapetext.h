#ifndef SHAPEKIT_SHAPE_SHAPETEXT_H
#define SHAPEKIT_SHAPE_SHAPETEXT_H

#include <climits>
#include <ios>
#include <ostream>
#include <string>

#include "shape/fieldreader.h"

class TextBuffer;

// What the readers and writers of the shape files share, for point sets and
// curves, triangle meshes and stacks alike: the header, the bound a count must
// meet before anything is sized from it, and the guard of every writer.
class ShapeText {
public:
    // The header of a shape file: three fields of a marker character and an
    // int each, the shape type, the space dimension and a count (of vertices,
    // or of the levels of a stack).
    struct Header {
        int type;
        int space;
        int count;
    };

    // Reads the header (or takes its type number from the loader, which read
    // it to choose the kind). A field that cannot be read raises
    // FileFormatError "Invalid file header", "Invalid space dimension" or
    // countInvalid; once all three are read, a negative dimension raises
    // "Invalid space dimension" and a negative count countInvalid. The
    // markers are not examined. A dimension or count refused for its value
    // carries a remark that says so, the dimension's own and the count's
    // countRemark (vertexCountRemark, say): when negative, and when beyond
    // the int range as FieldReader::integer tells.
    static Header readHeader(FieldReader& in, const char* countInvalid,
                             FieldReader::ValueRemark countRemark = nullptr);
    // "1 vertex", "40 vertices": n and the noun that fits it, for the texts
    // of errors.
    static std::string counted(long long n, const char* one, const char* many);

    // Reads a count field after the header (a marker and an int); a negative
    // count raises `invalid` as one that cannot be read does. A count refused
    // for its value carries remark's remark, as in readHeader.
    static int readCount(FieldReader& in, const char* invalid, FieldReader::ValueRemark remark = nullptr);

    // The remarks of a count refused for its value, for readHeader,
    // readCount and FieldReader: "A vertex count cannot be negative",
    // "2147483648 vertices are more than the 2147483647 a shape can hold".
    static std::string vertexCountRemark(bool negative, const std::string& digits);
    static std::string stackHeightRemark(bool negative, const std::string& digits);
    static std::string triangleCountRemark(bool negative, const std::string& digits);

    // How the runs of a shape file make items, for the report of an error:
    // a vertex's, or a vertex normal's, d coordinates, a triangle's corner
    // numbers.
    static FieldReader::Group vertexGroup(int d) { return {d, "vertex", "coordinates"}; }
    static FieldReader::Group normalGroup(int d) { return {d, "normal", "coordinates"}; }
    static FieldReader::Group triangleGroup() { return {3, "triangle", "corner numbers"}; }

    // Refuses with `invalid` a count of `vertices` vertices of `space`
    // coordinates that the rest of the input cannot hold: every coordinate
    // takes a character and a blank separates it from the next, and a vertex
    // without coordinates still takes its line end. An input whose length is
    // not known yet is judged as FieldReader::requireBytes tells. The
    // refusal's remark gives the count and the bytes it needs, in words as
    // true of a pipe, refused before its end is known, as of a file. A
    // stream read by extraction that cannot tell its length
    // (FieldReader::lengthUnknown) is moved past the line ends of vertices
    // without coordinates instead, a blank character each: a count that
    // other text cuts short is refused, with a remark that tells how many
    // blanks follow it, and one that the input's end cuts short is
    // "Unexpected end of file" there.
    static void requireRoom(FieldReader& in, int vertices, int space, const char* invalid);
    // The same for a stack of `levels` levels, each of which holds at least
    // its count field: a marker and a digit, which need no blank between
    // them or before the next level's ("#0#0").
    static void requireLevels(FieldReader& in, int levels, const char* invalid);
    // Refuses with `invalid`, at the count just read, the `vertices`
    // vertices without coordinates of a stack's levels 1 to `levels` (the
    // last one's count just read) that the input cannot hold: each takes its
    // line end after the first level's count, whose field lies `spanned`
    // bytes before the last one's, and the later levels' count fields take a
    // marker and a digit each of those bytes. requireRoom judges each
    // level's own vertices; this, all of them, which no level's count alone
    // bounds. On a stream that cannot tell its length each level's line
    // ends are read with its count (requireRoom), and nothing is judged
    // here.
    static void requireHollowLevels(FieldReader& in, long long vertices, int levels, long long spanned,
                                    const char* invalid);
    // Refuses with `invalid`, at the count just read, `vertices` vertices of
    // `space` coordinates that together pass the int range a shape's
    // vertices and coordinates are counted in. `levels` is the number of
    // stack levels they make up, counted in the remark; 0 for a shape
    // without levels.
    static void requireIntRange(FieldReader& in, long long vertices, int space, int levels, const char* invalid) {
        // Within long long: the readers check after every count, so vertices
        // stays below two ints' worth (2^32), and space is an int.
        if (vertices > INT_MAX || (space > 0 && vertices * space > INT_MAX))
            refuseIntRange(in, vertices, space, levels, invalid);
    }

    // Writes the three header lines: "# " and each value. The type is
    // written as an int and the others as Count (int or unsigned int), so
    // that a stream's own formatting (a sign shown, say) applies as to those
    // types.
    template <typename Count>
    static void writeHeader(TextBuffer& text, int type, Count space, Count count);

    // Writes one vertex line to text (a TextBuffer): the d coordinates at v,
    // each with the digits that read back as itself (TextBuffer::roundTrip),
    // one blank between two, then a line end.
    template <class Text, typename T>
    static void writeVertex(Text& text, const T* v, int d) {
        for (int i = 0; i + 1 < d; ++i) {
            text.roundTrip(v[i]);
            text.put(' ');
        }
        if (d > 0) text.roundTrip(v[d - 1]);
        text.put('\n');
    }

    // Runs write() with the stream's exception mask set to bad, fail and
    // end of file, and flushes the stream once at the end. A stream that has
    // already failed raises its own std::ios_base::failure at once, before
    // anything is written; a failure while writing raises FileWriteError
    // with where as its where text, "Undocumented file write error" as its
    // what text and no file name (the saving path adds it), and leaves the
    // mask set. Otherwise the mask is restored, also when write() raises an
    // error of its own, which passes through.
    template <class Write>
    static void guardedWrite(std::ostream& os, const char* where, Write write) {
        const std::ios_base::iostate saved = os.exceptions();
        os.exceptions(std::ios::badbit | std::ios::failbit | std::ios::eofbit);
        try {
            write();
            os.flush();
        } catch (const std::ios_base::failure&) {
            writeFailed(where);
        } catch (...) {
            os.exceptions(saved);
            throw;
        }
        os.exceptions(saved);
    }

private:
    [[noreturn]] static void writeFailed(const char* where);
    [[noreturn]] static void refuseIntRange(FieldReader& in, long long vertices, int space, int levels,
                                            const char* invalid);
};

#endif
