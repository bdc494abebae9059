#ifndef SHAPEKIT_SHAPE_FIELDREADER_H
#define SHAPEKIT_SHAPE_FIELDREADER_H

#include <istream>
#include <memory>
#include <string>
#include <vector>

#include "support/fileformaterror.h"

// Reads the fields of a shape file with the checks every field needs: the end
// of the input and unreadable values are told apart, and every failure
// raises a FileFormatError with the reader's where text and a what text
// naming the field. Values are read for int, float, double and long double.
//
// A stream that reads numbers in the classic locale and integers in decimal,
// and either can tell its length or reads from a text window (the loader of
// a file, shape/textwindow.h), is read ahead in blocks into a buffer of a few
// blocks and parsed from memory, by the same rules and to the same values as
// formatted extraction: whatever the input's size, reading it holds no more
// than the buffer, and a field longer than the buffer is read through. Any
// other stream is read by formatted extraction, in its own locale. finish()
// leaves the stream as extraction would have left it. As extraction reads
// nothing from a failed stream, a stream that has failed before the first
// field is read is refused at once: "Stream already failed", offset -1.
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
constexpr bool isFieldBlank(char c) {
    return c == ' ' || c == '\n' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

class TextWindow;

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

    // Runs read(), a kind's reading of a shape from is, as one attempt on
    // the loader's window: when it is refused and its caller catches the
    // refusal and reads on, what the reports kept of it (a line end inside
    // an item, counts claimed, fields watched) goes with it, and what is
    // read next is reported on as if it had not been tried. Returns what
    // read() returns. Other streams: read() alone.
    template <class Read>
    static int attempt(std::istream& is, Read read) {
        int outer = 0;
        TextWindow* const window = attemptBegins(is, outer);
        if (!window) return read();
        try {
            const int type = read();
            attemptEnds(window, outer, false, nullptr);
            return type;
        } catch (FileFormatError& e) {
            // The refusal carries what the window kept of its place.
            attemptEnds(window, outer, true, &e);
            throw;
        } catch (...) {
            attemptEnds(window, outer, true, nullptr);
            throw;
        }
    }

    // The remark of an integer field refused for its value, one the field
    // cannot take: whether it is negative, and its magnitude's decimal
    // digits without leading zeros (the first 60 and "..." when there are
    // more, as a report shows a field's text). Called on the refusal's path
    // only.
    typedef std::string (*ValueRemark)(bool negative, const std::string& digits);

    // The int that formatted extraction reads from the text [first, last):
    // an optional sign, then decimal digits up to the first other character.
    // False when there is no digit or the value is beyond int.
    static bool parseInt(const char* first, const char* last, int& value);

    FieldReader(std::istream& is, const char* where);
    ~FieldReader();
    FieldReader(const FieldReader&) = delete;
    FieldReader& operator=(const FieldReader&) = delete;

    // Raises FileFormatError with the reader's where text and `what`, at the
    // last integer field read (a count refused once it is read), or where the
    // reader is when it has read none.
    [[noreturn]] void fail(const char* what) const;
    // The same at the given offset in the stream (-1: not known).
    [[noreturn]] void fail(const char* what, long long offset) const;
    // fail(what) with a remark that says why the field is refused.
    [[noreturn]] void fail(const char* what, const std::string& remark) const;
    // The same at the given offset.
    [[noreturn]] void fail(const char* what, long long offset, const std::string& remark) const;
    // Where is stands once reading from it has stopped (its state is cleared
    // to ask): an offset from the start of the stream, -1 when it cannot
    // tell.
    static long long stoppedAt(std::istream& is);
    // The offset in the stream of the last integer read (its sign or first
    // digit); -1 when not known.
    long long lastField() const { return lastInteger; }
    // Where its field begins, which a refusal of it names: the integer's
    // offset, or the marker's when the two make one field (marker()).
    long long lastFieldPlace() const { return lastPlace; }

    // The type number of the header when the loader of a file has read the
    // first marker and int already (it chose the kind by them): true, and the
    // reader goes on after them. False otherwise, nothing read.
    bool takeHeader(int& type);
    // The next non-blank character, whatever it is; "Unexpected end of file"
    // when only blanks are left. A marker other than '#' that the number
    // after it follows without a blank makes one field of the text with it
    // ("INDEX", "x12"): a refusal of that number names the field at the
    // marker, so that its text shows the field whole.
    char marker();
    // The next int as formatted extraction reads it: blanks, an optional
    // sign, decimal digits up to the first other character. "Unexpected end
    // of file" when only blanks are left, `invalid` when the extraction fails
    // (no digit, or a value beyond int). A value beyond int read from the
    // text carries remark's remark when one is given; read by formatted
    // extraction, whose text is gone then, it carries none.
    int integer(const char* invalid, ValueRemark remark = nullptr);
    // A marker and a long long as formatted extraction reads them, when
    // anything but blanks is left: false, nothing read, when only blanks are
    // left. "Unexpected end of file" when the input ends after the marker or
    // within the number, `invalid` when the number cannot be read.
    bool optionalNumber(const char* invalid, long long& value);
    // Bytes left in the input, or -1 when the stream cannot tell. The end of
    // the input is taken to stay where it was at the first call.
    long long remaining();
    // Refuses with `invalid`, at the last integer field read, a count whose
    // content needs at least `least` bytes more than the input holds. An
    // input whose length is not known yet (a pipe read by the loader) is
    // judged once it is: the loader raises the refusal then, before any
    // error that comes after it. A `hollow` count, whose content the reader
    // does not read before it sizes the shape from the count (vertices
    // without coordinates), is judged at once: the window reads on as far as
    // the content goes, holding it. The refusal's remark is remark(), a
    // std::string, called only for a refusal, raised or prepared.
    template <class Remark>
    void requireBytes(long long least, const char* invalid, bool hollow, Remark remark) {
        const Room found = room(least, hollow);
        if (found != Room::held) refuseRoom(found, least, invalid, remark());
    }

    // Whether the input is read by extraction from a stream that cannot
    // tell its length (a FIFO, a socket, a stream buffer without seeks):
    // then no count is judged by the bytes the input holds, and the content
    // of a count that the reader does not parse (vertices without
    // coordinates) is read instead, with passBlanks.
    bool lengthUnknown();
    // Moves past up to `count` blank characters, as the stream's extraction
    // skips them, and returns how many it passed: fewer than `count` when
    // another character stands first, left unread. "Unexpected end of file"
    // where the input ends first. For a stream read by extraction; reads
    // nothing from a text read ahead.
    long long passBlanks(long long count);

    // Appends the next `values` coordinates to out, each ending at a blank or
    // at the end of the input (so that "2.5" is not read as 2 by an int
    // reader) and finite for a real T: "Unexpected end of file" when the input
    // ends first, `invalid` otherwise. out keeps what it held; coordinates
    // read before a failure stay appended. Room in out grows with the
    // coordinates read, not with `values`. group tells how they make items,
    // for the report of an error.
    template <typename T>
    void coordinates(long long values, std::vector<T>& out, const Group& group = Group(),
                     const char* invalid = "Invalid coordinate");

    // Appends the next `values` numbers to out, each read as formatted
    // extraction into a long long reads it (blanks, an optional sign, decimal
    // digits up to the first other character) and within [0, bound): a
    // failed extraction is "Unexpected end of file" when it reached the end of
    // the input and `invalid` otherwise, a value out of range is `invalid`.
    // Values kept on failure, room and group are as for coordinates.
    void indexes(long long values, long long bound, const char* invalid, std::vector<unsigned int>& out,
                 const Group& group = Group());
    // The same for counts: a value that reads but lies outside [0, bound),
    // or that is beyond long long in the text, carries remark's remark.
    void indexes(long long values, long long bound, const char* invalid, std::vector<unsigned int>& out,
                 const Group& group, ValueRemark remark);

    // Marks the last integer field read, for a later refusal at it by another
    // reader of the same stream (a quad mesh refusing, once the whole stack
    // is read, the first level whose width differs from the first level's):
    // marked(is) then gives its offset (-1: not known), until unmark(is).
    void markLastField();
    static long long marked(std::istream& is);
    static void unmark(std::istream& is);

    // Puts the stream just after the last field read, with the end-of-file
    // flag when that field ends the input. Called once the fields are read;
    // after a failure the stream's position is unspecified.
    void finish();

private:
    static void beforeCommitOf(std::istream& is, const void* shape);
    static TextWindow* attemptBegins(std::istream& is, int& outer);
    static void attemptEnds(TextWindow* window, int outer, bool refused, FileFormatError* refusal);

    // What requireBytes finds: the count's content held (or nothing to judge
    // it by: a stream read by extraction), to be judged by the window once
    // the input's length is known, or more than the input holds.
    enum class Room { held, later, lacking };
    Room room(long long least, bool hollow);
    // The refusal of a count whose content needs `least` bytes after the
    // reader's place: raised when the input is known to hold fewer, handed
    // to the window otherwise, for it to raise once it knows the input is
    // too short. Cold: off the reading's path.
    [[gnu::cold]] void refuseRoom(Room found, long long least, const char* invalid, const std::string& remark);

    // Where a count is refused: the last integer field read, or where the
    // reader is when it has read none.
    long long countPlace() const;
    // Formatted extraction, for streams the text is not read ahead from.
    void skipStreamBlanks();
    template <typename V>
    V streamValue(const char* invalid);

    // Whether the text is read ahead, decided at the first field.
    bool readAhead();
    // Reads on, letting the text before keep go (it is parsed): at and keep
    // move along with the text. False when nothing more was read.
    bool readOn(const char*& keep);
    // One past the last blank held, for whole fields.
    void findWhole();
    // Moves past blanks; "Unexpected end of file" when nothing else is left.
    void skipBlanks();
    // The start of the next field, read on until the field is whole in the
    // text (a blank follows it, or the input ends) or fills the buffer; the
    // end of the text when the input ends first. The blank space passed is
    // checked for line ends when an item is followed.
    const char* nextField();
    // Reads the number text of the field at first, which fills the buffer,
    // on to its end, into n (a long number): where it ends in the text then
    // held, or the end of the input (atEnd set). The field's report is kept
    // for its refusal.
    template <class Number>
    const char* readThrough(Number& n, const char* first, bool& atEnd);
    // A parseLong for parseFields: null when the number of the field at
    // first ends in the text held after all; otherwise reads it through
    // into a long number n (readThrough) and calls use(n, offset, atEnd,
    // stop) with the field's offset, whether it reached the end of the input
    // and where it ended, and returns that end.
    template <class Use>
    const char* longField(bool real, const char* first, Use use);
    // parseFields over `values` fields appended to out, with room made for
    // them as they are read (makeRoom); the run's item tracking ends.
    template <bool Glued, typename V, class Parse, class ParseLong>
    void parseInto(long long values, std::vector<V>& out, Parse parse, ParseLong parseLong);
    // Parses `values` fields: each with parse(first, last) on the text from
    // the field's first character to the end of what is held, which returns
    // the end of what it used; a field that fills the buffer first with
    // parseLong(first), which reads it through and returns the end of what
    // it used, or null when the number ends in the text held after all.
    // Glued: values that may end inside a field (corner numbers).
    template <bool Glued, class Parse, class ParseLong>
    void parseFields(long long values, Parse parse, ParseLong parseLong);
    // The field before `next` ended inside a field of the text. Cold: off
    // the parsing loop's path.
    [[gnu::cold]] void glued(long long next);
    // Room in out for more values, of `left` still to read.
    template <typename V>
    void makeRoom(std::vector<V>& out, long long left) const;

    // The offset in the stream of the character at p in the text held.
    long long offsetOf(const char* p) const;
    // Where the reader is: the next character to parse, or where the stream
    // stopped (-1 when it cannot tell).
    long long here() const;
    // Starts a run of `values` fields of group.
    void record(long long values, const Group& group);
    // fail(refusal) at the field at offset, with the remark of a number
    // outside the coordinates' range, or of a count's value (valueRemark);
    // "Unexpected end of file" at the end of the input when atEnd is set
    // (the field reached it).
    [[noreturn]] void failAt(long long field, bool atEnd = false);
    // indexes(), with valueRemark set as the caller wants it.
    void readIndexes(long long values, long long bound, const char* invalid, std::vector<unsigned int>& out,
                     const Group& group);
    // fail(invalid) where the stream stopped, for the index c read by
    // extraction outside the run's range, with valueRemark's remark.
    [[noreturn, gnu::cold]] void refuseIndex(const char* invalid, long long c) const;
    // Notes the marker c read at offset (-1: not known), whose field the
    // number after it may share.
    void noteMarker(char c, long long offset);
    // Reads on, the marker (at `at`) kept, until its field is held whole or
    // fills the buffer: its report then shows it from the marker on.
    void holdMarkersField();
    // The place of the field whose number begins at offset: the marker's
    // when the number follows a marker other than '#' without a blank.
    long long fieldAt(long long offset) const {
        return markerAt >= 0 && offset == markerAt + 1 ? markerAt : offset;
    }

    std::istream& is;
    const char* where;
    long long lastInteger = -1;
    // Where that integer's field begins (lastFieldPlace).
    long long lastPlace = -1;
    // The last marker read when it is not '#' (-1 otherwise, or not known).
    long long markerAt = -1;
    // The what text of a field that cannot be used, in the run being read.
    const char* refusal = "Invalid coordinate";
    // The remark of a refused field of the run, for coordinates: a number
    // outside their type's range (null for other runs).
    std::string (*rangeRemark)(const char* first, const char* last) = nullptr;
    // The remark of a field of the run refused for its value, for indexes
    // that are counts (null for other runs), and the number of the long
    // field being taken (a LongNumber), whose text has gone by its refusal.
    ValueRemark valueRemark = nullptr;
    const void* longValue = nullptr;
    // Whether the stream reads numbers as the parse from memory does: the
    // classic locale and decimal integers.
    bool classic;
    // The input's end position once remaining() has looked it up (-1 when
    // the stream cannot tell).
    bool endKnown = false;
    std::istream::pos_type end;

    // The text read ahead, and the reader's own buffer when the stream has no
    // window: `at` is the next character to parse, `whole` one past the last
    // blank held.
    enum class Mode { undecided, stream, memory };
    Mode mode = Mode::undecided;
    TextWindow* text = nullptr;
    std::unique_ptr<TextWindow> own;
    const char* at = nullptr;
    const char* whole = nullptr;
    // The last integer field whose report the window was asked to keep.
    long long watched = -1;

    // The items of the run being read, followed for the window's report:
    // whether they are, the group, the number in the run of the field being
    // read and of its fields; whether a line end came before it
    // (nextField), and the offset the blank space before it begins at.
    bool tracking = false;
    Group run = Group();
    long long fieldInRun = 0;
    long long runFields = 0;
    bool crossed = false;
    long long lineMark = -1;
};

#endif
