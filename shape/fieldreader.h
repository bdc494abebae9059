#ifndef SHAPEKIT_SHAPE_FIELDREADER_H
#define SHAPEKIT_SHAPE_FIELDREADER_H

#include <istream>
#include <locale>
#include <vector>

// Formatted extraction with the checks every field of a shape file needs:
// the end of the input and unreadable values are told apart, and every
// failure raises a FileFormatError with the reader's where text and a what
// text naming the field. Values are read for int, float, double and long
// double, in the stream's locale.
class FieldReader {
public:
    FieldReader(std::istream& is, const char* where)
        : is(is), where(where), classic(is.getloc() == std::locale::classic()) {}

    [[noreturn]] void fail(const char* what) const;

    // Skips blanks; the end of the input is "Unexpected end of file".
    void skipBlanks();
    // The next non-blank character, whatever it is.
    char marker();
    // The next value by formatted extraction; `invalid` when it fails.
    template <typename V>
    V value(const char* invalid);
    // The same, for a value that must end at a blank or at the end of the
    // input, so that "2.5" is not read as 2 by an int reader.
    template <typename V>
    V delimitedValue(const char* invalid);
    // Bytes left in the input, or -1 when the stream cannot tell. The end of
    // the input is taken to stay where it was at the first call.
    long long remaining();

    // Appends the next `values` coordinates to out, each delimited as by
    // delimitedValue and finite for a real T: "Unexpected end of file" when
    // the input ends first, "Invalid coordinate" otherwise. left is
    // remaining() at this point; when positive and the stream's locale is the
    // classic one, the text is read in blocks and parsed from memory by the
    // same rules and to the same values as the extraction (which follows any
    // other locale). Either way the stream is left just after the last
    // coordinate (with the end-of-file flag when that coordinate ends the
    // input). out keeps what it held; coordinates read before a failure stay
    // appended.
    template <typename T>
    void coordinates(long long values, long long left, std::vector<T>& out);

    // Appends the next `values` numbers to out, each read as formatted
    // extraction into a long long reads it (blanks, an optional sign, decimal
    // digits up to the first other character) and within [0, bound): a
    // failed extraction is "Unexpected end of file" when it reached the end of
    // the input and `invalid` otherwise, a value out of range is `invalid`.
    // left, the parse from memory, the stream's state afterwards and the
    // values kept on failure are as for coordinates.
    void indexes(long long values, long long left, long long bound, const char* invalid,
                 std::vector<unsigned int>& out);

private:
    template <typename T>
    void parseCoordinates(long long values, long long left, std::vector<T>& out);
    void parseIndexes(long long values, long long left, long long bound, const char* invalid,
                      std::vector<unsigned int>& out);
    // Reads the text of `values` numbers in blocks, the first sized at
    // perValue bytes a number; parse(first, last, ends) is called once for
    // each with the text from its first non-blank character to the end of
    // what was read (ends when that is the end of the input; first == end
    // when nothing is left) and returns the end of the number.
    template <class Parse>
    void parseBlocks(long long values, long long left, long long perValue, Parse parse);

    std::istream& is;
    const char* where;
    // Whether the stream reads numbers as the parse from memory does.
    bool classic;
    // The input's end position once remaining() has looked it up (-1 when
    // the stream cannot tell).
    bool endKnown = false;
    std::istream::pos_type end;
};

#endif
