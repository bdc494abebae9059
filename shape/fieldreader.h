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
//
// Every FileFormatError raised carries the offset from the start of the
// stream of the place where reading stopped (FileFormatError::getOffset): the
// first character of the field that could not be used, or the end of the
// input when it ended too soon. It is known exactly when the text is read
// ahead; by formatted extraction it is where the stream stopped, and -1 when
// the stream cannot tell its position.
// Blank space as the readers skip it between fields, the classic ctype's
// whitespace: blanks, tabs, line ends, carriage returns, vertical tabs and
// form feeds.
inline bool isFieldBlank(char c) {
    return c == ' ' || c == '\n' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

class FieldReader {
public:
    // How the fields of a run make items: `size` fields to an item, which an
    // error report calls "a <item>'s <size> <fields>" ("a vertex's 3
    // coordinates"). A value-initialised group (size 0) makes no items.
    struct Group {
        int size;
        const char* item;
        const char* fields;
    };
    // A run of fields as a reader asked for it: the offset in the stream from
    // which it was read (blanks may come before its first field), its number
    // of fields and how they make items.
    struct Run {
        long long begin;
        long long values;
        Group group;
    };
    // While it lives, the field readers of is record in runs(), in the order
    // they read them, the runs of coordinates and of corner numbers whose
    // items have more than one field. The loader of a file attaches one, so
    // that the report of an error can tell where a line ended inside an item.
    // Readers of other streams record nothing. One list per thread serves
    // every layout, so that loading many files allocates nothing per file; a
    // layout made while another one lives gets a list of its own.
    class Layout {
    public:
        explicit Layout(std::istream& is);
        ~Layout();
        Layout(const Layout&) = delete;
        Layout& operator=(const Layout&) = delete;

        const std::vector<Run>& runs() const { return *list; }
        void add(const Run& run) { list->push_back(run); }

        // The layout attached to is, or null.
        static Layout* of(std::istream& is);

    private:
        std::istream& is;
        std::vector<Run> own;
        std::vector<Run>* list;
    };

    // A check of a whole input that is read into one shape, run by that
    // shape's reader once it has read and checked everything it reads and
    // before it changes the shape: the readers call beforeCommit(is, *this)
    // there, which runs check() when a check for that very object is
    // attached to is. The loader of a file refuses there the text after the
    // shape, so that a refused file leaves the shape as it was. Readers of
    // other streams, and of other objects (the parts a reader reads aside),
    // run nothing.
    class CommitCheck {
    public:
        // Attached to is for shape (any polymorphic object: compared as its
        // most derived object) while it lives.
        template <class S>
        CommitCheck(std::istream& is, const S& shape) : CommitCheck(is, dynamic_cast<const void*>(&shape)) {}
        virtual ~CommitCheck();
        CommitCheck(const CommitCheck&) = delete;
        CommitCheck& operator=(const CommitCheck&) = delete;

        // Whether check() has passed: false when the shape's reader did not
        // come to beforeCommit (one that changes the shape as it reads).
        bool passed() const { return done; }

    protected:
        // Raises the refusal of the input, if any.
        virtual void check() = 0;

    private:
        CommitCheck(std::istream& is, const void* shape);
        friend class FieldReader;
        std::istream& is;
        const void* shape;
        bool done = false;
    };
    template <class S>
    static void beforeCommit(std::istream& is, const S& shape) {
        beforeCommitOf(is, dynamic_cast<const void*>(&shape));
    }

    // The int that formatted extraction reads from the text [first, last):
    // an optional sign, then decimal digits up to the first other character.
    // False when there is no digit or the value is beyond int.
    static bool parseInt(const char* first, const char* last, int& value);

    FieldReader(std::istream& is, const char* where);
    FieldReader(const FieldReader&) = delete;
    FieldReader& operator=(const FieldReader&) = delete;

    // Raises FileFormatError with the reader's where text and `what`, at the
    // last integer field read (a count refused once it is read), or where the
    // reader is when it has read none.
    [[noreturn]] void fail(const char* what) const;
    // The same at the given offset in the stream (-1: not known).
    [[noreturn]] void fail(const char* what, long long offset) const;
    // Where is stands once reading from it has stopped (its state is cleared
    // to ask): an offset from the start of the stream, -1 when it cannot
    // tell.
    static long long stoppedAt(std::istream& is);
    // The offset in the stream of the last integer field read; -1 when not
    // known.
    long long lastField() const { return lastInteger; }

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
    // ends first, `invalid` otherwise. out keeps what it held; coordinates
    // read before a failure stay appended. group tells how they make items,
    // for a layout attached to the stream.
    template <typename T>
    void coordinates(long long values, std::vector<T>& out, const Group& group = Group(),
                     const char* invalid = "Invalid coordinate");

    // Appends the next `values` numbers to out, each read as formatted
    // extraction into a long long reads it (blanks, an optional sign, decimal
    // digits up to the first other character) and within [0, bound): a
    // failed extraction is "Unexpected end of file" when it reached the end of
    // the input and `invalid` otherwise, a value out of range is `invalid`.
    // Values kept on failure and group are as for coordinates.
    void indexes(long long values, long long bound, const char* invalid, std::vector<unsigned int>& out,
                 const Group& group = Group());

    // Puts the stream just after the last field read, with the end-of-file
    // flag when that field ends the input. Called once the fields are read;
    // after a failure the stream's position is unspecified.
    void finish();

private:
    static void beforeCommitOf(std::istream& is, const void* shape);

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

    // The offset in the stream of position p of the text read ahead.
    long long offsetOf(std::size_t p) const;
    // The offset in the stream of the character at `first` in the text read
    // ahead.
    long long offsetOf(const char* first) const { return offsetOf(static_cast<std::size_t>(first - text.data())); }
    // Where the reader is: the next character to parse, or where the stream
    // stopped (-1 when it cannot tell).
    long long here() const;
    // Records a run of `values` fields about to be read, when a layout is
    // attached and its items have more than one field.
    void record(long long values, const Group& group);
    // fail(refusal) at the field that starts at first in the text read ahead;
    // "Unexpected end of file" at the end of the input when atEnd is set.
    [[noreturn]] void failAt(const char* first, bool atEnd = false) const;

    std::istream& is;
    const char* where;
    Layout* layout;
    long long lastInteger = -1;
    // The what text of a field that cannot be used, in the run being read.
    const char* refusal = "Invalid coordinate";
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
