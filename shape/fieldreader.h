#ifndef SHAPEKIT_SHAPE_FIELDREADER_H
#define SHAPEKIT_SHAPE_FIELDREADER_H

#include <istream>
#include <string>
#include <vector>

// Reads the fields of a shape file with the checks every field needs: the end
// of the input and unreadable values are told apart, and every failure
// raises a FileFormatError with the reader's where text and a what text
// naming the field. Values are read for int, float, double and long double.
//
// A stream that can tell its length, reads numbers in the classic locale and
// integers in decimal is read ahead in blocks and parsed from memory, by the
// same rules and to the same values as formatted extraction; any other stream
// is read by formatted extraction, in its own locale. finish() leaves the
// stream as extraction would have left it.
class FieldReader {
public:
    FieldReader(std::istream& is, const char* where);
    FieldReader(const FieldReader&) = delete;
    FieldReader& operator=(const FieldReader&) = delete;

    [[noreturn]] void fail(const char* what) const;

    // The next non-blank character, whatever it is; "Unexpected end of file"
    // when only blanks are left.
    char marker();
    // The next int as formatted extraction reads it: blanks, an optional
    // sign, decimal digits up to the first other character. "Unexpected end
    // of file" when only blanks are left, `invalid` when the extraction fails
    // (no digit, or a value beyond int).
    int integer(const char* invalid);
    // Bytes left in the input, or -1 when the stream cannot tell. The end of
    // the input is taken to stay where it was at the first call.
    long long remaining();

    // Appends the next `values` coordinates to out, each ending at a blank or
    // at the end of the input (so that "2.5" is not read as 2 by an int
    // reader) and finite for a real T: "Unexpected end of file" when the input
    // ends first, "Invalid coordinate" otherwise. out keeps what it held;
    // coordinates read before a failure stay appended.
    template <typename T>
    void coordinates(long long values, std::vector<T>& out);

    // Appends the next `values` numbers to out, each read as formatted
    // extraction into a long long reads it (blanks, an optional sign, decimal
    // digits up to the first other character) and within [0, bound): a
    // failed extraction is "Unexpected end of file" when it reached the end of
    // the input and `invalid` otherwise, a value out of range is `invalid`.
    // Values kept on failure are as for coordinates.
    void indexes(long long values, long long bound, const char* invalid, std::vector<unsigned int>& out);

    // Puts the stream just after the last field read, with the end-of-file
    // flag when that field ends the input. Called once the fields are read;
    // after a failure the stream's position is unspecified.
    void finish();

private:
    // Formatted extraction, for streams the text is not read ahead from.
    void skipStreamBlanks();
    template <typename V>
    V streamValue(const char* invalid);

    // Whether the text is read ahead, decided at the first field.
    bool readAhead();
    // Moves past blanks; "Unexpected end of file" when nothing else is left.
    void skipBlanks();
    // Parses `values` fields, each with parse(first, last) on the text from
    // the field's first character to the end of what is read, which returns
    // the end of the field.
    template <class Parse>
    void parseFields(long long values, Parse parse);
    // Reads ahead from the blanks at p on until the field after them ends in
    // the text read (a blank follows it, or the input ends there).
    void readUpTo(std::size_t p);
    // Appends the next block of the input to the text read.
    void readBlock();
    // At least `bytes` bytes in the next block read.
    void wantBlock(long long bytes);

    std::istream& is;
    const char* where;
    // Whether the stream reads numbers as the parse from memory does: the
    // classic locale and decimal integers.
    bool classic;
    // The input's end position once remaining() has looked it up (-1 when
    // the stream cannot tell).
    bool endKnown = false;
    std::istream::pos_type end;

    // The text read ahead: `text` holds the input from stream position
    // `start` + `dropped`, `at` is the next character to parse and `whole`
    // one past the last blank read; `unread` bytes of the input are not read
    // yet, and the next block takes up to `block` of them.
    enum class Mode { undecided, stream, memory };
    Mode mode = Mode::undecided;
    std::istream::pos_type start;
    std::string text;
    std::size_t at = 0;
    std::size_t whole = 0;
    long long dropped = 0;
    long long unread = 0;
    long long block = 0;
};

#endif
