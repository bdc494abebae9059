#ifndef SHAPEKIT_SHAPE_FILEWINDOW_H
#define SHAPEKIT_SHAPE_FILEWINDOW_H

#include <cstddef>
#include <memory>
#include <streambuf>
#include <string>
#include <vector>

#include "shape/fieldreader.h"
#include "shape/textwindow.h"
#include "support/fileformaterror.h"
#include "support/inputfile.h"

// A file as the loader reads it: a stream buffer over a window of two blocks
// (TextWindow) that the kinds' readers parse in place, read on block by
// block with one read of the system each (so that a pipe is judged on what
// has been written to it so far). Whatever the file's size, the loader holds
// no more than the window.
//
// As the text slides by, the window keeps what the report of an error needs
// once the text it names has gone: the lines counted, the line of the last
// field, the file's first bytes (a byte-order mark), the first place where a
// line ends inside an item of a run of fields, the reports of the fields the
// reader asked it to watch, and the counts that a file of unknown length
// must still be found to hold. One buffer per thread serves every file, so
// that loading many files allocates nothing per file; a file read while
// another one is (a reader loading a second file) gets a buffer of its own.
//
// The stream seeks, tells and puts back as a file stream does, for a reader
// of its own that rewinds or reads ahead and goes back: on a file that can be
// positioned a seek moves the file's position and the window is filled there
// when it is read (an eighth of a block first, as much as a file stream
// reads), and a put-back beyond the window fills it again from a little
// before. Every seek but a pure tell starts the reports afresh, one that
// fails included (the counts claimed go with them): a reader that rewinds
// and reads again is reported on as a plain load is, whatever it read
// before. On a pipe every seek fails, as it does for a file stream. The
// report of a kind's read that was refused is kept as it stood when the
// refusal was raised, and carried by the refusal, for a reader that catches
// it, moves on (a seek, another kind tried) and throws it again. A read larger than a sixteenth of
// a block goes past the window, straight into the caller's buffer, as a file
// stream's does.
//
// Lines are counted as the text slides by while the count is known. After a
// seek (or a read past the window) it is not: what a report may need keeps
// the place whose line it is, and the line is worked out only when a report
// is made, counted once through the file from the nearest place whose count
// is known (a few dozen kept, spread over what was read), over the file's
// own bytes; a hole of a sparse file holds no line end and is not read.
class FileWindow : public std::streambuf, public TextWindow {
public:
    explicit FileWindow(const std::string& path);
    ~FileWindow() override;

    // False when the file could not be opened; reason() tells why.
    bool isOpen() const { return in.isOpen(); }
    // Whether a read failed (the window then met the end of its input there).
    bool failed() const { return in.failed(); }
    std::string reason() const { return in.reason(); }

    // The header as the loading dispatch reads it, by formatted extraction of
    // a char and then of an int: the first character that is not blank space
    // is the marker; after blank space, an optional sign and the decimal
    // digits up to the first other character give the type number.
    struct Header {
        long long markerAt = -1;  // the marker's offset; -1 when there is none
        char marker = 0;
        long long typeAt = -1;  // the first non-blank after the marker; -1: none
        bool typeRead = false;  // an int within the int range was read there
        int type = 0;
    };
    // Reads on as far as the header (no further than its type number's
    // digits; not past the marker when it is not "#"), letting the blank
    // space before it go.
    Header readHeader();
    // The type number read, which the kind's reader takes instead of reading
    // the header's first marker and int again (FieldReader::takeHeader).
    void giveHeader(int type);

    // The offset of the first character of the file's own that is not blank
    // space from the reading position on, -1 when the input ends first; a
    // character put back gives way to the file's, and blank space is let go
    // as it is passed.
    long long restBegin();
    // Sets the line, the text and the remark of e from its offset: the field
    // there when there is one (its first 60 characters and "..." when it is
    // longer), else the line of the last field before it; the remark tells of
    // a byte-order mark that the file begins with, or of the first item of a
    // run that a line end split (or the input cut short) before the place.
    // `refused` tells whether the field at the offset was read (refused) or
    // stopped at (text after the shape). Nothing when the offset is -1.
    void locate(FileFormatError& e, bool refused);
    // Reads on, letting the text go, until every count claimed is judged:
    // the refusal of the first one that the input turns out too short for,
    // null when there is none.
    const FileFormatError* settle();
    // The shape's reading has ended: a kind's read refused and caught by the
    // reader, which read on, leaves nothing for the reports (readingRefused:
    // unless the error that ends the reading is that very refusal, e, or
    // for a null e another error than a format error).
    void readingEnds();
    void readingRefused(const FileFormatError* e);
    // Whether e is another load's refusal: it carries an origin that this
    // window did not give it (a class that loads a file of its own in its
    // read, or throws a refusal kept from an earlier load, of the same path
    // or another).
    bool foreign(const FileFormatError& e) const { return e.getOrigin() && !kept(e); }
    // Gives a refusal that leaves the load without an origin one of this
    // window's, which tells any other load it passes through that it is not
    // its own.
    void sign(FileFormatError& e) const;

    // TextWindow.
    bool advance(const char* keep) override;
    long long remaining(long long offset) const override;
    const char* position() const override { return gptr(); }
    void stopAt(const char* p, std::istream& is) override;
    bool tracksItems() const override;
    void runBegins(long long begin, long long values, const FieldReader::Group& group) override;
    void itemSplit(long long field, long long item, int f, const FieldReader::Group& group) override;
    void itemCut(long long item, int f, const FieldReader::Group& group) override;
    void itemsDiverge(long long at, long long item, int f, long long fieldsLeft,
                      const FieldReader::Group& group) override;
    void keepLineOf(long long offset) override;
    void watch(long long offset, bool lasting) override;
    void claim(long long least, long long from, const FileFormatError& refusal) override;
    bool reach(long long offset) override;
    bool takeHeader(int& type) override;
    int attemptBegins() override;
    void attemptEnds(int outer, bool refused, FileFormatError* refusal) override;

protected:
    int_type underflow() override;
    int_type pbackfail(int_type c) override;
    std::streamsize xsgetn(char* s, std::streamsize n) override;
    std::streamsize showmanyc() override;
    pos_type seekoff(off_type offset, std::ios_base::seekdir dir, std::ios_base::openmode which) override;
    pos_type seekpos(pos_type position, std::ios_base::openmode which) override;

private:
    // The buffer: one per thread, shared by the files read one after the
    // other.
    struct Store {
        std::unique_ptr<char[]> bytes;
        std::size_t capacity = 0;
        bool inUse = false;
    };
    static Store& shared();

    // A line as a report gives it. Known (at < 0): `line`. Else worked out
    // when the report is made: `line` - 1 lines after that of the character
    // at offset `at`, or (fieldBefore) the line of the last field before
    // `at`, 0 when there is none.
    struct LineRef {
        long long line = 0;
        long long at = -1;
        bool fieldBefore = false;
    };
    // The remark a report carries: none, the byte-order mark's, that of the
    // event (an item split or cut short), or that the file holds no field
    // (nothing, or only blank space).
    enum class Remark { none, mark, event, empty, blank };
    // What a report says of a field: its line, text and remark.
    struct Note {
        long long offset = -1;
        // The kind's read that asked for it (see attempt below).
        int attempt = 0;
        bool captured = false;
        LineRef line;
        std::string text;
        Remark remark = Remark::none;
    };
    // The first place where a line ends inside an item (a split: the field
    // after the line end, at offset `at`) or where the input cuts an item
    // short, with the item's line and how many of its fields came first.
    struct Event {
        enum Kind { none, split, cut } kind = none;
        long long at = -1;
        LineRef line;
        int fields = 0;
        FieldReader::Group group = FieldReader::Group();
        int attempt = 0;
    };
    // A count that needs the input to hold `end` bytes.
    struct Claim {
        long long end;
        FileFormatError refusal;
        int attempt;
    };
    // The report of a kind's read refused, as it stood when the refusal was
    // raised (what the window kept for it goes at a seek or at the next
    // read), which the refusal and its copies carry, for a class that catches
    // it, moves on (a seek, another kind tried) and throws it again: its
    // place's note, the event its remark tells of, and the counts claimed
    // that the input was still to be found to hold. `whole`: the field's
    // text was held whole then.
    struct Kept : FileFormatError::Origin {
        // The window that kept it: a refusal may be thrown again while
        // another file is loaded.
        unsigned long long window = 0;
        Note note;
        Event event;
        bool whole = false;
        std::vector<Claim> claims;
    };
    class Walk;
    class FileBytes;
    // The line count at an offset: the line ends before it (a carriage
    // return, or a line feed that no carriage return comes right before),
    // whether the byte before it is a carriage return, and the line of the
    // last field before it (0: none).
    struct Lines {
        long long offset = 0;
        long long ends = 0;
        bool cr = false;
        long long fieldLine = 0;
        // Takes the count on over the text [p, q), which begins at offset.
        void pass(const char* p, const char* q);
        // Takes the count on over n zero bytes (a hole of a sparse file).
        void passZeros(long long n);
    };

    // Lets the text before keep go, keeping what the reports need of it.
    void letGo(const char* keep);
    // The line of the character at offset, which is held: known now, or
    // worked out when a report is made.
    LineRef refAt(long long offset);
    // The same for an offset held or kept (line 0 when not known).
    LineRef refOf(long long offset);
    // The line a reference names, counted now if need be.
    long long lineOf(const LineRef& ref);
    // The line count at offset: from the window while it holds the place
    // and the count is known, else counted through the file from the
    // nearest place known before it.
    Lines linesAt(long long offset);
    // Keeps the line count of a place, for the counts after later seeks.
    void rememberLines(const Lines& at);
    // The place before or at offset whose line count is known and nearest.
    Lines nearestLines(long long offset) const;
    // Where to fill the window from for reading at target: the nearest place
    // before it whose line count is known when one lies less than a block
    // before, else `back` bytes before it (some room for put-backs).
    long long windowStart(long long target, long long back) const;
    // Fills the window from offset `from` on, its reading position at
    // `target` (from <= target; past the end of the file when it ends
    // first); false, nothing changed, when the file cannot be positioned
    // there.
    bool moveTo(long long from, long long target);
    // Empties the window at offset target, where the file is positioned;
    // false, nothing changed, when it cannot be.
    bool seekTo(long long target);
    // Reads n bytes (or up to the end of the input) past the window into
    // `to`, once all it holds has been read: the number read.
    std::streamsize readPast(char* to, std::streamsize n);
    // Keeps what n bytes read at p, at offset, tell: the file's first bytes,
    // and the claims they show to hold.
    void noteRead(const char* p, long long offset, std::size_t n);
    // Walks the text [p, q), at offset, from where the walk stands in it.
    void walkOver(const char* p, const char* q, long long offset);
    // Forgets what the reports kept of the reading so far (a seek).
    void forgetReading();
    // Forgets what the kind's read that was refused kept, and the reads
    // within it.
    void forgetRefused();
    // Sets the reading position to p: within the put-back area while the
    // character put back there is read or about to be.
    void place(const char* p);
    // Gives the file's own character back where another one is pending,
    // the reading position where it stands.
    void dropPutBack();
    // Gives the file's own character back to the place where another one
    // was put back, if that is held.
    void restorePutBack();
    // What a report says of the field at offset (held), from what is held;
    // `refused` as for locate. False when nothing is known there.
    bool describe(long long offset, bool refused, Note& note);
    // The report kept of the field at offset, null when none was.
    const Note* recall(long long offset) const;
    // Gives e the line, text and remark of a note, the remark telling of
    // the event `of`.
    void fill(FileFormatError& e, const Note& note, const Event& of);
    // Whether the field at offset (held) shows whole: a blank after it, the
    // end of the input, or more than a report shows.
    bool shownWhole(long long offset) const;
    // The remark on items split or cut short before `stop`.
    Remark remarkAt(long long stop, bool refused);
    std::string remarkText(Remark remark, const Event& of);
    // Gives a refusal raised now (attemptEnds) its report as it stands,
    // unless it carries an origin already: one of this window's, passing on
    // out of the reads that hold the one that raised it, or thrown again; or
    // another load's, which keeps its own report.
    void keep(FileFormatError& e);
    // The report that e carries of this window; null when none.
    const Kept* kept(const FileFormatError& e) const;
    // Whether the file begins with a UTF-8 byte-order mark.
    bool beginsWithMark();
    // Moves the reading position past blank space, letting it go: false at
    // the end of the input.
    bool passBlanks();
    // Sets the event, the first of all.
    void found(Event::Kind kind, long long at, const LineRef& line, int fields, const FieldReader::Group& group);

    InputFile in;
    // This window among all, for the reports its refusals carry.
    const unsigned long long serial;
    Store own;
    Store* used;
    // A larger buffer, when the text of a count must be held (reach).
    std::unique_ptr<char[]> larger;
    char* buffer;
    std::size_t capacity;
    // The size of a regular file when it was opened, -1 for other files
    // and for those that tell a size of 0.
    long long size;
    // Whether the window has been emptied by a seek and not read since.
    bool sought = false;

    // The line count at the window's start (lines.offset is base), when
    // known: after a seek it is worked out only when a report needs it.
    Lines lines;
    bool linesKnown = true;
    // Places whose line count is known, by offset: spread over what was
    // counted (the file's start always kept; when the table is full the
    // place whose loss leaves the smallest gap goes), and the last few
    // window starts.
    static constexpr int kMarks = 48;
    static constexpr int kRecentMarks = 4;
    Lines marks[kMarks + 1];
    int markCount = 1;
    Lines recentMarks[kRecentMarks];
    int recentCount = 0;
    int nextRecent = 0;
    // The file's first bytes, each once read (bit k of headRead: byte k).
    unsigned char head[3] = {0, 0, 0};
    int headRead = 0;

    Event event;
    std::unique_ptr<Walk> walk;
    long long keptLineAt = -1;
    LineRef keptLine;
    static constexpr int kRecentNotes = 4;
    Note recent[kRecentNotes];
    int nextNote = 0;
    Note lasting;
    std::vector<Claim> claims;
    bool headerGiven = false;
    int headerType = 0;
    // Where another character than the file's was put back (-1: nowhere),
    // and the file's own, which that place holds again once the reading
    // moves on past it or before it, or at any seek but a pure tell (a file
    // stream keeps the other one aside). While it is read, or about to be, the get area is that
    // place alone.
    long long putBackAt = -1;
    char putBackOriginal = 0;

    // The kinds' reads (FieldReader::attempt), numbered from 1 as they
    // begin, and the one under way (0: none); what the reports keep is
    // marked with it. A refused read's records go when the reader is seen to
    // have caught the refusal: another read begins, or the reading ends with
    // another error or none. `refused` is the first number of them (0:
    // none), with the refusal's report (null for an error other than a
    // format error).
    int attempts = 0;
    int attempt = 0;
    struct Refused {
        int from = 0;
        bool format = false;
        std::shared_ptr<const FileFormatError::Origin> origin;
    } refused;
    int walkAttempt = 0;
    int keptAttempt = 0;
};

#endif
