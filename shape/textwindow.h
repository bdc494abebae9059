#ifndef SHAPEKIT_SHAPE_TEXTWINDOW_H
#define SHAPEKIT_SHAPE_TEXTWINDOW_H

#include <cstddef>

#include "shape/fieldreader.h"

class FileFormatError;

// The text of an input held in a buffer of a few blocks and read on block by
// block, which the field reader parses in place: [begin(), end()) holds the
// input from offset origin() on. Whatever the input's size, no more than the
// buffer is held; a field longer than the buffer is read through by the
// field reader without being held whole.
//
// A window over a file (the loader's) also keeps, as the text slides by,
// what the report of an error needs once the text it names is gone: the
// hooks below, which do nothing for other inputs.
class TextWindow {
public:
    virtual ~TextWindow();
    TextWindow(const TextWindow&) = delete;
    TextWindow& operator=(const TextWindow&) = delete;

    const char* begin() const { return first; }
    const char* end() const { return last; }
    // The offset in the input of begin(), and of p within the text held.
    long long origin() const { return base; }
    long long offsetOf(const char* p) const { return base + (p - first); }
    // Whether the input may go on after end(): false once its end was met.
    bool more() const { return !ended; }

    // Lets the text before keep go and reads on after end(), keeping
    // [keep, end()) at the start of the buffer. False when nothing more was
    // read: the input ended (more() is then false), or the text kept fills
    // the buffer. keep lies within [begin(), end()].
    virtual bool advance(const char* keep) = 0;
    // The bytes of the input from offset on, -1 while its length is not
    // known.
    virtual long long remaining(long long offset) const = 0;
    // Where the reading of the input stands (the stream's position), and
    // setting it once the fields are read: p within [begin(), end()].
    virtual const char* position() const = 0;
    virtual void stopAt(const char* p, std::istream& is) = 0;

    // --- What an error report of a file needs (see FileWindow).

    // Whether the field reader should follow the items of its runs of
    // fields, to tell where a line ends inside an item.
    virtual bool tracksItems() const { return false; }
    // A run of `values` fields of items of `group` begins at offset `begin`
    // (before the blank space ahead of its first field).
    virtual void runBegins(long long begin, long long values, const FieldReader::Group& group);
    // The first line end inside an item: before its field `field`, the
    // item's field number f (above 0), the item's first field being on the
    // line of offset `item`.
    virtual void itemSplit(long long field, long long item, int f, const FieldReader::Group& group);
    // The input ended after f (above 0) fields of the item on the line of
    // offset `item`.
    virtual void itemCut(long long item, int f, const FieldReader::Group& group);
    // The field reader's values stop being the fields of the text (a corner
    // number followed by another without a blank between): from offset
    // `at`, inside the field just begun (before field f of the item on the
    // line of offset `item`, the run having `fieldsLeft` fields after it),
    // the fields are to be followed from the text itself.
    virtual void itemsDiverge(long long at, long long item, int f, long long fieldsLeft,
                              const FieldReader::Group& group);
    // The line of the field at offset is wanted after the text there goes.
    virtual void keepLineOf(long long offset);
    // The report of the field at offset (its line, text and remark) is
    // wanted after the text there goes; `lasting` keeps it to the end of the
    // reading, else it is one of the last few kept.
    virtual void watch(long long offset, bool lasting);
    // A count whose content needs `least` bytes from offset `from` on, in an
    // input whose length is not known yet: refused with `refusal` once the
    // input turns out shorter.
    virtual void claim(long long least, long long from, const FileFormatError& refusal);
    // Reads on, holding the text from begin() on, until the input is held up
    // to offset: false when it ends first. The text may move (begin()
    // changes, origin() does not). For a count whose content is not read
    // before the shape is sized from it, in an input of unknown length.
    virtual bool reach(long long offset);
    // The header's type number, when the loader has read the header already:
    // the reader goes on after it.
    virtual bool takeHeader(int& type);
    // A kind's read begins on the input (FieldReader::attempt): what the
    // reports keep from here on is its own. Returns what attemptEnds takes
    // back.
    virtual int attemptBegins();
    // The kind's read that began with the token `outer` has ended, refused
    // (by `refusal` when that is a format error) or not. The window may give
    // the refusal what it keeps of its place (FileFormatError::setOrigin).
    virtual void attemptEnds(int outer, bool refused, FileFormatError* refusal);

    // The size of the blocks read (64 KiB); the buffers hold two. Tests make
    // it smaller, down to 64 bytes, to move fields across block edges.
    static std::size_t blockSize();
    class BlockSize {
    public:
        explicit BlockSize(std::size_t bytes);
        ~BlockSize();
        BlockSize(const BlockSize&) = delete;
        BlockSize& operator=(const BlockSize&) = delete;

    private:
        std::size_t saved;
    };

protected:
    TextWindow() = default;

    const char* first = nullptr;
    const char* last = nullptr;
    long long base = 0;
    bool ended = false;
};

#endif
