#include "shape/filewindow.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <ios>
#include <istream>
#include <limits>
#include <system_error>

namespace {

// The longest field text a report carries; a longer one is cut there and
// "..." appended.
constexpr std::ptrdiff_t kFieldShown = 60;

// Line feeds in [p, q), sixteen bytes at a time (a vector of the compilers'
// own, which they map to the machine's).
long long countFeeds(const char* p, const char* q) {
    typedef signed char Bytes __attribute__((vector_size(16)));
    const Bytes feeds = {'\n', '\n', '\n', '\n', '\n', '\n', '\n', '\n',
                         '\n', '\n', '\n', '\n', '\n', '\n', '\n', '\n'};
    long long count = 0;
    while (q - p >= 16) {
        // Up to 127 blocks at a time, so that no byte lane of the sum passes
        // 127. A comparison gives all ones (-1) where it holds.
        const std::ptrdiff_t blocks = std::min<std::ptrdiff_t>((q - p) / 16, 127);
        Bytes lanes = {};
        for (std::ptrdiff_t b = 0; b < blocks; ++b, p += 16) {
            Bytes x;
            std::memcpy(&x, p, 16);
            lanes -= x == feeds;
        }
        for (int i = 0; i < 16; ++i) count += lanes[i];
    }
    for (; p < q; ++p) count += *p == '\n';
    return count;
}

// Line ends in [p, q): carriage returns, and line feeds that no carriage
// return comes right before, so that CR, LF and CRLF each end one line. cr
// tells whether the byte before p is a carriage return, and is left telling
// whether the last byte of [p, q) is one.
long long countLineEnds(const char* p, const char* q, bool& cr) {
    if (p == q) return 0;
    if (!std::memchr(p, '\r', static_cast<std::size_t>(q - p))) {
        long long count = countFeeds(p, q);
        if (cr && *p == '\n') --count;
        cr = false;
        return count;
    }
    long long count = 0;
    bool previous = cr;
    for (; p < q; ++p) {
        const char c = *p;
        if (c == '\r' || (c == '\n' && !previous)) ++count;
        previous = c == '\r';
    }
    cr = previous;
    return count;
}

std::string lineEndsInItem(long long line, int fields, const FieldReader::Group& group) {
    return "Line " + std::to_string(line) + " ends after " + std::to_string(fields) + " of a " + group.item + "'s " +
           std::to_string(group.size) + " " + group.fields;
}

}  // namespace

// ------------------------------------------------------------ the walk

// The items of the runs of fields followed in the text itself, once the
// field reader's values have stopped being its fields: a field is a stretch
// of characters other than blank space, a run begins where the reader began
// it (a run that begins before the walk stands, the walk having gone past
// the end of the previous run, is passed over) and holds its values' number
// of fields, an item its group's size; the first item whose fields a line
// end separates, or that the end of the input cuts short, is the event. Its
// lines are the file's, or (the count not known where it began) counted
// from 1 at offset `origin`.
class FileWindow::Walk {
public:
    // From offset at, inside a field, on line `line`: field f of an item on
    // line itemLine, `fieldsLeft` fields of the run after it.
    Walk(long long at, long long line, long long itemLine, long long origin, int f, long long fieldsLeft,
         const FieldReader::Group& group)
        : pos(at), line(line), origin(origin), group(group), fieldsLeft(fieldsLeft), f(f), itemLine(itemLine) {}

    void addRun(long long begin, long long values, const FieldReader::Group& g) { runs.push_back({begin, values, g}); }
    long long position() const { return pos; }

    // Walks the bytes [p, q), those at offset position() on, up to an event.
    void walk(const char* p, const char* q, Event& event) {
        for (; p < q && state != State::done; ++p, ++pos) {
            const char c = *p;
            if (state == State::idle) startRun();
            if (state == State::inRun) {
                if (inField) {
                    if (isFieldBlank(c)) {
                        inField = false;
                        if (fieldsLeft == 0) {
                            state = State::idle;
                            idleAt = pos;
                            startRun();
                        }
                    }
                } else if (!isFieldBlank(c)) {
                    if (f == 0) {
                        itemLine = line;
                    } else if (line != itemLine) {
                        found(event, Event::split, pos);
                        state = State::done;
                        return;
                    }
                    inField = true;
                    --fieldsLeft;
                    if (++f == group.size) f = 0;
                }
            }
            if (c == '\r' || (c == '\n' && !previousCR)) ++line;
            previousCR = c == '\r';
        }
    }
    // The input ends where the walk stands.
    void end(Event& event) {
        if (state == State::inRun && fieldsLeft > 0 && f > 0) found(event, Event::cut, -1);
        state = State::done;
    }

private:
    struct Run {
        long long begin;
        long long values;
        FieldReader::Group group;
    };
    enum class State { idle, inRun, done };

    void found(Event& event, Event::Kind kind, long long at) const {
        event.kind = kind;
        event.at = at;
        event.line.line = itemLine;
        event.line.at = origin;
        event.fields = f;
        event.group = group;
    }

    // Takes up the run that begins where the walk stands, if any.
    void startRun() {
        while (next < runs.size() && runs[next].begin < idleAt) ++next;
        if (next == runs.size() || runs[next].begin > pos) return;
        const Run& r = runs[next++];
        group = r.group;
        fieldsLeft = r.values / r.group.size * r.group.size;
        f = 0;
        inField = false;
        // A run without items leaves the walk where it begins.
        if (fieldsLeft == 0) idleAt = pos;
        else state = State::inRun;
    }

    std::vector<Run> runs;
    std::size_t next = 0;
    State state = State::inRun;
    long long pos;
    long long line;
    long long origin;
    bool previousCR = false;
    long long idleAt = 0;
    FieldReader::Group group;
    long long fieldsLeft;
    int f;
    long long itemLine;
    bool inField = true;
};

// ------------------------------------------------------------ the window

// The file's own byte at the place where another character was put back,
// while the text held is counted or shown.
class FileWindow::FileBytes {
public:
    explicit FileBytes(FileWindow& w) {
        if (w.putBackAt >= w.base && w.putBackAt < w.offsetOf(w.last)) {
            at = w.buffer + (w.putBackAt - w.base);
            other = *at;
            *at = w.putBackOriginal;
        }
    }
    ~FileBytes() {
        if (at) *at = other;
    }
    FileBytes(const FileBytes&) = delete;
    FileBytes& operator=(const FileBytes&) = delete;

private:
    char* at = nullptr;
    char other = 0;
};

FileWindow::Store& FileWindow::shared() {
    static thread_local Store s;
    return s;
}

namespace {

std::atomic<unsigned long long> windowsMade{0};

}  // namespace

FileWindow::FileWindow(const std::string& path)
    : in(path),
      serial(++windowsMade),
      used(shared().inUse ? &own : &shared()),
      capacity(2 * blockSize()),
      // Files of the system's own (under /proc, say) tell a size of 0
      // whatever they hold: their length is found as a pipe's is.
      size(in.sizeHint() > 0 ? in.sizeHint() : -1) {
    // Made (tests change the block size) before the buffer is taken, so that
    // a failed allocation leaves it free.
    if (used->capacity != capacity) {
        used->bytes.reset(new char[capacity]);
        used->capacity = capacity;
    }
    used->inUse = true;
    buffer = used->bytes.get();
    first = last = buffer;
    setg(buffer, buffer, buffer);
}

FileWindow::~FileWindow() {
    used->inUse = false;
}

bool FileWindow::advance(const char* keep) {
    // A character put back that is let go has been read: the text let go
    // counts as the file's own.
    if (putBackAt >= 0 && putBackAt < offsetOf(keep)) restorePutBack();
    letGo(keep);
    const std::size_t kept = static_cast<std::size_t>(last - keep);
    if (kept > 0 && keep != buffer) std::memmove(buffer, keep, kept);
    base += keep - first;
    first = buffer;
    last = buffer + kept;
    bool read = false;
    if (!ended && kept < capacity) {
        // Right after a seek an eighth of a block is read, as much as a file
        // stream reads there: a reader with random access into a large file
        // reads little at each place.
        std::size_t room = capacity - kept;
        if (sought) room = std::min(room, std::max<std::size_t>(blockSize() / 8, 1));
        sought = false;
        const std::size_t got = in.readSome(buffer + kept, room);
        if (got == 0) {
            ended = true;
        } else {
            noteRead(buffer + kept, base + static_cast<long long>(kept), got);
            last += got;
            read = true;
        }
    }
    // A character put back that is kept stays apart from the file's text:
    // reading it, or moving back past it, gives the file's own back.
    place(buffer);
    return read;
}

void FileWindow::noteRead(const char* p, long long offset, std::size_t n) {
    const long long end = offset + static_cast<long long>(n);
    // The file's first bytes, for a byte-order mark.
    for (long long o = offset; o < 3 && o < end; ++o) {
        head[o] = static_cast<unsigned char>(p[o - offset]);
        headRead |= 1 << o;
    }
    // Counts the bytes read have shown to be held need no more judging.
    if (!claims.empty())
        claims.erase(std::remove_if(claims.begin(), claims.end(), [&](const Claim& c) { return c.end <= end; }),
                     claims.end());
}

void FileWindow::walkOver(const char* p, const char* q, long long offset) {
    if (!walk || event.kind != Event::none) return;
    const long long at = walk->position();
    if (at >= offset && at < offset + (q - p)) walk->walk(p + (at - offset), q, event);
    event.attempt = attempt;
}

void FileWindow::letGo(const char* keep) {
    if (keep == first) return;
    const long long to = offsetOf(keep);
    // The walk needs the text first, and the notes the walk.
    walkOver(first, keep, base);
    for (Note* n : {&lasting, &recent[0], &recent[1], &recent[2], &recent[3]})
        if (!n->captured && n->offset >= base && n->offset < to) n->captured = describe(n->offset, true, *n);
    if (keptLineAt >= base && keptLineAt < to) keptLine = refAt(keptLineAt);
    if (linesKnown) {
        lines.pass(first, keep);
        rememberLines(lines);
    }
}

void FileWindow::Lines::pass(const char* p, const char* q) {
    // The line of the last field: that of the last character before the
    // blank space that ends the text.
    const char* e = q;
    while (e > p && isFieldBlank(e[-1])) --e;
    const long long before = countLineEnds(p, e, cr);
    if (e > p) fieldLine = 1 + ends + before;
    ends += before + countLineEnds(e, q, cr);
    offset += q - p;
}

void FileWindow::Lines::passZeros(long long n) {
    // Zero bytes are neither blank space nor line ends.
    if (n <= 0) return;
    fieldLine = 1 + ends;
    cr = false;
    offset += n;
}

FileWindow::LineRef FileWindow::refAt(long long offset) {
    LineRef ref;
    if (linesKnown) {
        ref.line = 1 + linesAt(offset).ends;
    } else {
        ref.line = 1;
        ref.at = offset;
    }
    return ref;
}

FileWindow::LineRef FileWindow::refOf(long long offset) {
    if (offset >= base) return refAt(offset);
    if (offset == keptLineAt) return keptLine;
    const Note* known = recall(offset);
    return known ? known->line : LineRef();
}

long long FileWindow::lineOf(const LineRef& ref) {
    if (ref.at < 0) return ref.line;
    const Lines at = linesAt(ref.at);
    return ref.fieldBefore ? at.fieldLine : at.ends + ref.line;
}

FileWindow::Lines FileWindow::linesAt(long long offset) {
    if (linesKnown && offset >= base && offset <= offsetOf(last)) {
        FileBytes own(*this);
        Lines at = lines;
        at.pass(first, first + (offset - base));
        return at;
    }
    Lines at = nearestLines(offset);
    if (at.offset == offset || !in.seekable()) {
        at.offset = offset;
        return at;
    }
    // Counted on through the file itself, leaving the window and the
    // reading position as they are, with a few places kept on the way; the
    // holes of a sparse file are passed over unread.
    const long long step = std::max(static_cast<long long>(blockSize()), (offset - at.offset) / 16);
    long long nextMark = at.offset + step;
    char block[1 << 14];
    long long dataBegin = 0, dataEnd = -1;
    while (at.offset < offset) {
        if (at.offset >= dataEnd) {
            if (!in.dataAfter(at.offset, dataBegin, dataEnd)) {
                // Only a hole, or nothing, after here.
                at.passZeros(std::min(offset, in.endOffset()) - at.offset);
                break;
            }
            at.passZeros(std::min(dataBegin, offset) - at.offset);
            continue;
        }
        const long long want = std::min({static_cast<long long>(sizeof block), offset - at.offset, dataEnd - at.offset});
        const std::size_t got = in.readAt(at.offset, block, static_cast<std::size_t>(want));
        if (got == 0) break;
        at.pass(block, block + got);
        if (at.offset >= nextMark && at.offset < offset) {
            rememberLines(at);
            nextMark = at.offset + step;
        }
    }
    // A file that ended before the place (it shrank, or a seek went past
    // its end) has no line there beyond its last.
    at.offset = offset;
    rememberLines(at);
    return at;
}

void FileWindow::rememberLines(const Lines& at) {
    recentMarks[nextRecent] = at;
    nextRecent = (nextRecent + 1) % kRecentMarks;
    recentCount = std::min(recentCount + 1, kRecentMarks);
    int k = markCount;
    while (k > 0 && marks[k - 1].offset > at.offset) --k;
    if (k > 0 && marks[k - 1].offset == at.offset) return;
    for (int j = markCount; j > k; --j) marks[j] = marks[j - 1];
    marks[k] = at;
    if (++markCount <= kMarks) return;
    // One too many: the place whose loss leaves the smallest gap goes (the
    // new one among them); the first, the file's start, and the last stay.
    int drop = 1;
    for (int j = 2; j + 1 < markCount; ++j)
        if (marks[j + 1].offset - marks[j - 1].offset < marks[drop + 1].offset - marks[drop - 1].offset) drop = j;
    for (int j = drop; j + 1 < markCount; ++j) marks[j] = marks[j + 1];
    --markCount;
}

FileWindow::Lines FileWindow::nearestLines(long long offset) const {
    Lines best = marks[0];
    for (int k = 1; k < markCount && marks[k].offset <= offset; ++k) best = marks[k];
    for (int k = 0; k < recentCount; ++k)
        if (recentMarks[k].offset <= offset && recentMarks[k].offset > best.offset) best = recentMarks[k];
    return best;
}

long long FileWindow::remaining(long long offset) const {
    return size >= 0 ? std::max(0LL, size - offset) : -1;
}

void FileWindow::stopAt(const char* p, std::istream& is) {
    place(p);
    is.clear();
    if (p == last && ended) is.setstate(std::ios::eofbit);
}

void FileWindow::place(const char* p) {
    if (putBackAt >= 0) {
        const long long at = offsetOf(p);
        if (putBackAt >= base && (at == putBackAt || at == putBackAt + 1)) {
            char* const q = buffer + (putBackAt - base);
            setg(q, const_cast<char*>(p), q + 1);
            return;
        }
        restorePutBack();
    }
    setg(buffer, const_cast<char*>(p), const_cast<char*>(last));
}

void FileWindow::dropPutBack() {
    if (putBackAt < 0) return;
    char* const p = gptr();
    restorePutBack();
    setg(buffer, p, const_cast<char*>(last));
}

void FileWindow::restorePutBack() {
    if (putBackAt >= base && putBackAt < offsetOf(last)) buffer[putBackAt - base] = putBackOriginal;
    putBackAt = -1;
}

FileWindow::int_type FileWindow::underflow() {
    // Reading on past a character put back: the file's own is back.
    if (gptr() == egptr() && egptr() < last) dropPutBack();
    if (gptr() == egptr()) advance(gptr());
    return gptr() < egptr() ? traits_type::to_int_type(*gptr()) : traits_type::eof();
}

FileWindow::int_type FileWindow::pbackfail(int_type c) {
    const bool putBack = putBackAt >= 0;
    if (putBack && offsetOf(gptr()) == putBackAt + 1) {
        // Another character than the one put back, right after it: refused,
        // the reading position on the one put back, as for a file stream.
        gbump(-1);
        return traits_type::eof();
    }
    // Moving back past a character put back gives the file's own back.
    const long long target = offsetOf(gptr()) - 1;
    dropPutBack();
    if (target < 0) return traits_type::eof();
    if (target >= base) {
        setg(buffer, buffer + (target - base), const_cast<char*>(last));
    } else {
        // Before the window: it is filled again from up to half a block
        // earlier, so that putting back further stays in it.
        const long long half = static_cast<long long>(blockSize() / 2);
        if (!in.seekable() || !moveTo(windowStart(target, half), target)) return traits_type::eof();
        // Past the end of the file there is nothing to go back to; the
        // position is one back all the same, as for a file stream.
        if (gptr() == egptr()) return traits_type::eof();
    }
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    const char other = traits_type::to_char_type(c);
    if (*gptr() == other) return c;
    // A second character other than the file's is refused, as a file stream
    // refuses it; the first is read next, one place at a time, and the file
    // keeps its own.
    if (putBack) return traits_type::eof();
    putBackAt = target;
    putBackOriginal = *gptr();
    *gptr() = other;
    place(gptr());
    return c;
}

std::streamsize FileWindow::xsgetn(char* s, std::streamsize n) {
    // The common case first, at the cost of a copy: a read that the window
    // holds, no character put back. A negative count reads nothing, as from
    // a file stream, below.
    if (n >= 0 && n <= egptr() - gptr() && putBackAt < 0) {
        std::memcpy(s, gptr(), static_cast<std::size_t>(n));
        setg(eback(), gptr() + n, egptr());
        return n;
    }
    // What the window holds is copied; a read of more than a sixteenth of a
    // block beyond it goes straight into s.
    const std::streamsize direct = std::max<std::streamsize>(1, static_cast<std::streamsize>(blockSize() / 16));
    std::streamsize done = 0;
    // A character put back and not read yet is taken first; then, as from a
    // file stream, the file's own is back, whatever the count (0 included).
    if (putBackAt >= 0) {
        if (n > 0 && gptr() < egptr()) {
            *s = *gptr();
            setg(eback(), gptr() + 1, egptr());
            done = 1;
        }
        dropPutBack();
    }
    while (done < n) {
        const std::streamsize held = egptr() - gptr();
        if (held > 0) {
            const std::streamsize k = std::min(held, n - done);
            std::memcpy(s + done, gptr(), static_cast<std::size_t>(k));
            setg(eback(), gptr() + k, egptr());
            done += k;
            continue;
        }
        // At the end of the input as well: a file stream asks the system
        // again, which may refuse the caller's buffer there too.
        if (n - done >= direct && egptr() == last) {
            done += readPast(s + done, n - done);
            break;
        }
        if (traits_type::eq_int_type(underflow(), traits_type::eof())) break;
    }
    return done;
}

std::streamsize FileWindow::readPast(char* to, std::streamsize n) {
    // All that is held has been read: it goes as the window slides.
    if (putBackAt >= 0) restorePutBack();
    letGo(last);
    const long long from = offsetOf(last);
    base = from;
    first = last = buffer;
    setg(buffer, buffer, buffer);
    bool refused = false;
    const std::size_t got = in.readInto(to, static_cast<std::size_t>(n), refused);
    if (!refused) ended = got < static_cast<std::size_t>(n);
    noteRead(to, from, got);
    walkOver(to, to + got, from);
    // Nothing read (at the end of the input, or a buffer the system
    // refused) leaves the count where it was.
    if (linesKnown && got > 0) {
        // A pipe cannot be read again: its lines are counted as they pass.
        // A file's are counted once a report needs them.
        if (in.seekable()) {
            linesKnown = false;
        } else {
            lines.pass(to, to + got);
            rememberLines(lines);
        }
    }
    base = from + static_cast<long long>(got);
    // A buffer that the system refuses (a count past the address space): a
    // file stream throws, the stream sets badbit and the count read is lost;
    // the file itself has not failed, and what was read is read.
    if (refused)
        throw std::ios_base::failure("The system refused the read into the caller's buffer",
                                     std::error_code(EFAULT, std::system_category()));
    return static_cast<std::streamsize>(got);
}

std::streamsize FileWindow::showmanyc() {
    // What the file still holds after the position (past its end, as a file
    // stream counts it, the bytes before the position, negative); what a
    // pipe holds ready.
    if (in.seekable()) {
        const long long end = in.endOffset();
        return end >= 0 ? static_cast<std::streamsize>(end - offsetOf(gptr())) : 0;
    }
    return ended ? 0 : static_cast<std::streamsize>(in.pending());
}

FileWindow::pos_type FileWindow::seekoff(off_type offset, std::ios_base::seekdir dir, std::ios_base::openmode which) {
    // The open mode is not looked at, as a file stream does not look at it.
    static_cast<void>(which);
    const pos_type refused = pos_type(off_type(-1));
    const long long here = offsetOf(gptr());
    // A pure tell moves nothing and keeps a character put back. Any other
    // seek gives the file's own character back first, even one that then
    // fails, as a file stream's does.
    if (dir == std::ios_base::cur && offset == 0) return in.seekable() ? pos_type(off_type(here)) : refused;
    // Whether it succeeds or not, the reports start afresh: what was read
    // before it is no longer the reader's concern.
    dropPutBack();
    forgetReading();
    if (!in.seekable()) return refused;
    long long from;
    if (dir == std::ios_base::beg) {
        from = 0;
    } else if (dir == std::ios_base::cur) {
        from = here;
    } else {
        from = in.endOffset();
        if (from < 0) return refused;
    }
    if ((offset > 0 && from > std::numeric_limits<long long>::max() - offset) || from + offset < 0) return refused;
    const long long target = from + offset;
    if (target >= base && target <= offsetOf(last)) {
        setg(buffer, buffer + (target - base), const_cast<char*>(last));
    } else if (!seekTo(target)) {
        return refused;
    }
    return pos_type(off_type(target));
}

FileWindow::pos_type FileWindow::seekpos(pos_type position, std::ios_base::openmode which) {
    return seekoff(off_type(position), std::ios_base::beg, which);
}

bool FileWindow::seekTo(long long target) {
    if (!in.seekTo(target)) return false;
    // The text is read there when the reader reads it.
    sought = true;
    putBackAt = -1;
    base = target;
    first = last = buffer;
    ended = false;
    setg(buffer, buffer, buffer);
    const Lines known = nearestLines(target);
    linesKnown = known.offset == target;
    if (linesKnown) lines = known;
    return true;
}

long long FileWindow::windowStart(long long target, long long back) const {
    const Lines known = nearestLines(target);
    return target - known.offset <= static_cast<long long>(blockSize()) ? known.offset
                                                                         : std::max(0LL, target - back);
}

bool FileWindow::moveTo(long long from, long long target) {
    if (!seekTo(from)) return false;
    while (offsetOf(last) <= target && advance(first)) {
    }
    // Past the end of the file: the reading goes on there, as it would
    // from a file stream.
    if (offsetOf(last) < target) seekTo(target);
    setg(buffer, buffer + (target - base), const_cast<char*>(last));
    return true;
}

void FileWindow::forgetReading() {
    event = Event();
    walk.reset();
    keptLineAt = -1;
    keptLine = LineRef();
    for (Note* n : {&lasting, &recent[0], &recent[1], &recent[2], &recent[3]}) *n = Note();
    nextNote = 0;
    headerGiven = false;
    claims.clear();
    refused = Refused();
}

int FileWindow::attemptBegins() {
    // A read refused before, whose reader caught the refusal and reads on.
    if (refused.from > 0) forgetRefused();
    const int outer = attempt;
    attempt = ++attempts;
    return outer;
}

void FileWindow::attemptEnds(int outer, bool refusedNow, FileFormatError* refusal) {
    if (refusedNow && refusal) keep(*refusal);
    if (refusedNow) {
        // The reads it held were refused with it, if they were: its number
        // is the first.
        refused.from = attempt;
        refused.format = refusal != nullptr;
        refused.origin = refusal ? refusal->getOrigin() : nullptr;
    }
    attempt = outer;
}

void FileWindow::forgetRefused() {
    const int from = refused.from;
    refused = Refused();
    if (event.kind != Event::none && event.attempt >= from) event = Event();
    if (walk && walkAttempt >= from) walk.reset();
    if (keptLineAt >= 0 && keptAttempt >= from) {
        keptLineAt = -1;
        keptLine = LineRef();
    }
    for (Note* n : {&lasting, &recent[0], &recent[1], &recent[2], &recent[3]})
        if (n->attempt >= from) *n = Note();
    claims.erase(std::remove_if(claims.begin(), claims.end(), [&](const Claim& c) { return c.attempt >= from; }),
                 claims.end());
}

void FileWindow::readingEnds() {
    if (refused.from > 0) forgetRefused();
}

void FileWindow::readingRefused(const FileFormatError* e) {
    const Kept* own = e ? kept(*e) : nullptr;
    if (refused.from > 0) {
        // That very refusal, or a copy: what its read kept stays.
        const bool same = e ? own && own == refused.origin.get() : !refused.format;
        if (same) {
            refused = Refused();
            return;
        }
        forgetRefused();
    }
    // A refusal thrown again after the class moved on: the counts claimed
    // when it was raised are judged before it, as they would have been then
    // (on a pipe the end of the input proves a count's refusal wherever the
    // class moved since), ahead of those claimed since.
    if (!own || own->claims.empty()) return;
    std::vector<Claim> all = own->claims;
    for (Claim& c : claims) {
        const bool listed = std::any_of(own->claims.begin(), own->claims.end(), [&](const Claim& k) {
            return k.end == c.end && k.attempt == c.attempt && k.refusal.getOffset() == c.refusal.getOffset();
        });
        if (!listed) all.push_back(std::move(c));
    }
    claims.swap(all);
}

// ------------------------------------------------------------ the header

bool FileWindow::passBlanks() {
    for (;;) {
        const char* p = gptr();
        while (p < last && isFieldBlank(*p)) ++p;
        setg(buffer, const_cast<char*>(p), const_cast<char*>(last));
        if (p < last) return true;
        if (ended) return false;
        advance(p);
    }
}
FileWindow::Header FileWindow::readHeader() {
    Header h;
    if (!passBlanks()) return h;
    h.markerAt = offsetOf(gptr());
    h.marker = *gptr();
    gbump(1);
    if (h.marker != '#' || !passBlanks()) return h;
    h.typeAt = offsetOf(gptr());
    // The sign and the digits up to the first other character, the field
    // kept while it fits the buffer; eleven digits that are not leading zeros
    // are past the int range already, and the rest is not read.
    const char* keep = gptr();
    const char* p = keep;
    bool negative = false;
    bool digits = false;
    int significant = 0;
    unsigned long long value = 0;
    bool atStart = true;
    for (;;) {
        if (p == last) {
            if (ended) break;
            if (keep == first && last == first + capacity) {
                // The field fills the buffer: its report is kept, and the
                // rest is read past.
                watch(h.typeAt, false);
                keep = p;
            }
            const std::ptrdiff_t back = p - keep;
            advance(keep);
            p = first + back;
            keep = first;
            continue;
        }
        const char c = *p;
        if (atStart) {
            atStart = false;
            if (c == '+' || c == '-') {
                negative = c == '-';
                ++p;
                continue;
            }
        }
        if (c < '0' || c > '9') break;
        digits = true;
        if (significant > 0 || c != '0') {
            if (++significant > 10) break;
            value = value * 10 + static_cast<unsigned>(c - '0');
        }
        ++p;
    }
    if (digits && significant <= 10 && value <= (negative ? 2147483648ULL : 2147483647ULL)) {
        h.typeRead = true;
        h.type = static_cast<int>(negative ? -static_cast<long long>(value) : static_cast<long long>(value));
    }
    setg(buffer, const_cast<char*>(p), const_cast<char*>(last));
    return h;
}

void FileWindow::giveHeader(int type) {
    headerGiven = true;
    headerType = type;
}

bool FileWindow::takeHeader(int& type) {
    if (!headerGiven) return false;
    headerGiven = false;
    type = headerType;
    return true;
}

// ------------------------------------------------------------ reports

long long FileWindow::restBegin() {
    // The file's own text: a character put back is not part of it.
    dropPutBack();
    return passBlanks() ? offsetOf(gptr()) : -1;
}

bool FileWindow::beginsWithMark() {
    // After a seek past them, the first bytes are read from the file, so that
    // what was read before the seek makes no difference.
    if (headRead != 7 && in.seekable()) {
        char bytes[3];
        const std::size_t got = in.readAt(0, bytes, 3);
        noteRead(bytes, 0, got);
    }
    return headRead == 7 && head[0] == 0xEF && head[1] == 0xBB && head[2] == 0xBF;
}

bool FileWindow::describe(long long offset, bool refused, Note& note) {
    if (offset < base || offset > offsetOf(last)) return false;
    FileBytes own(*this);
    const char* const p = first + (offset - base);
    Remark nothing = Remark::none;
    if (p < last && !isFieldBlank(*p)) {
        note.line = refAt(offset);
        const char* e = p;
        while (e < last && !isFieldBlank(*e) && e - p <= kFieldShown) ++e;
        note.text = e - p <= kFieldShown ? std::string(p, e) : std::string(p, kFieldShown) + "...";
    } else {
        // The line of the last field before the place, if there is one.
        const char* q = p;
        while (q > first && isFieldBlank(q[-1])) --q;
        if (q > first) {
            note.line = refAt(offsetOf(q - 1));
        } else if (p == last && ended && (linesKnown ? lines : linesAt(base)).fieldLine == 0) {
            // No field before the end of the input: the file holds none.
            nothing = offsetOf(last) == 0 ? Remark::empty : Remark::blank;
            note.line = LineRef();
        } else if (linesKnown) {
            if (lines.fieldLine == 0) return false;
            note.line = LineRef();
            note.line.line = lines.fieldLine;
        } else {
            note.line = LineRef();
            note.line.at = base;
            note.line.fieldBefore = true;
        }
        note.text.clear();
    }
    note.offset = offset;
    note.remark = nothing != Remark::none             ? nothing
                  : offset <= 3 && beginsWithMark() ? Remark::mark
                                                    : remarkAt(offset, refused);
    return true;
}

FileWindow::Remark FileWindow::remarkAt(long long stop, bool refused) {
    if (walk && event.kind == Event::none) {
        // On through the first character of the field at stop.
        walkOver(first, first + (std::min(stop + 1, offsetOf(last)) - base), base);
        if (ended && stop >= offsetOf(last) && event.kind == Event::none) {
            walk->end(event);
            event.attempt = attempt;
        }
    }
    switch (event.kind) {
        case Event::split:
            return event.at < stop || (refused && event.at == stop) ? Remark::event : Remark::none;
        case Event::cut:
            return ended && stop >= offsetOf(last) ? Remark::event : Remark::none;
        case Event::none:
            break;
    }
    return Remark::none;
}

std::string FileWindow::remarkText(Remark remark, const Event& of) {
    switch (remark) {
        case Remark::mark:
            return "The file begins with a UTF-8 byte-order mark";
        case Remark::empty:
            return "The file is empty";
        case Remark::blank:
            return "The file holds only blank space";
        case Remark::event:
            return lineEndsInItem(lineOf(of.line), of.fields, of.group);
        case Remark::none:
            break;
    }
    return std::string();
}

void FileWindow::fill(FileFormatError& e, const Note& note, const Event& of) {
    e.setLine(lineOf(note.line));
    e.setText(note.text);
    // A remark of the refusal's own (a number outside the type's range)
    // tells more of the field than where its line ended.
    if (e.getRemark().empty()) e.setRemark(remarkText(note.remark, of));
}

bool FileWindow::shownWhole(long long offset) const {
    const char* const p = first + std::min(offset - base, static_cast<long long>(last - first));
    const char* f = p;
    while (f < last && !isFieldBlank(*f) && f - p <= kFieldShown) ++f;
    return f < last || f - p > kFieldShown || ended;
}

void FileWindow::keep(FileFormatError& e) {
    if (e.getOrigin()) return;
    auto k = std::make_shared<Kept>();
    k->window = serial;
    const long long offset = e.getOffset();
    if (offset >= 0) {
        if (const Note* known = recall(offset)) {
            k->note = *known;
            k->whole = true;
        } else if (describe(offset, true, k->note)) {
            k->whole = shownWhole(offset);
        }
    }
    k->event = event;
    k->claims = claims;
    e.setOrigin(std::move(k));
}

void FileWindow::sign(FileFormatError& e) const {
    if (e.getOrigin()) return;
    // Nothing kept: only whose it is.
    auto k = std::make_shared<Kept>();
    k->window = serial;
    e.setOrigin(std::move(k));
}

const FileWindow::Kept* FileWindow::kept(const FileFormatError& e) const {
    const Kept* k = dynamic_cast<const Kept*>(e.getOrigin().get());
    return k && k->window == serial ? k : nullptr;
}

void FileWindow::locate(FileFormatError& e, bool refused) {
    const long long offset = e.getOffset();
    if (offset < 0) return;
    // A refusal of a kind's read, which the class may have caught and
    // thrown again after moving on: its report as it stood then. (A field
    // not yet held whole then is read on below, where the window stands.)
    const Kept* k = kept(e);
    if (k && k->whole) {
        fill(e, k->note, k->event);
        return;
    }
    const Note* known = recall(offset);
    Note note;
    if (!known) {
        // Read on until the field there shows whole, or its first characters
        // as a report shows them; the text before it goes.
        if (offset < base) return;
        while (!shownWhole(offset)) {
            const char* p = first + std::min(offset - base, static_cast<long long>(last - first));
            if (!advance(p) && !ended) break;
        }
        if (!describe(offset, refused, note)) return;
        known = &note;
    }
    fill(e, *known, event);
}

void FileWindow::found(Event::Kind kind, long long at, const LineRef& line, int fields,
                       const FieldReader::Group& group) {
    if (event.kind != Event::none) return;
    event.kind = kind;
    event.at = at;
    event.line = line;
    event.fields = fields;
    event.group = group;
    event.attempt = attempt;
}

bool FileWindow::tracksItems() const {
    return event.kind == Event::none && !walk;
}

void FileWindow::runBegins(long long begin, long long values, const FieldReader::Group& group) {
    if (walk && event.kind == Event::none) walk->addRun(begin, values, group);
}

void FileWindow::itemSplit(long long field, long long item, int f, const FieldReader::Group& group) {
    found(Event::split, field, refOf(item), f, group);
}

void FileWindow::itemCut(long long item, int f, const FieldReader::Group& group) {
    found(Event::cut, -1, refOf(item), f, group);
}

void FileWindow::itemsDiverge(long long at, long long item, int f, long long fieldsLeft,
                              const FieldReader::Group& group) {
    if (walk || event.kind != Event::none) return;
    walkAttempt = attempt;
    if (linesKnown) {
        walk.reset(new Walk(at, lineOf(refAt(at)), f > 0 ? lineOf(refOf(item)) : 0, -1, f, fieldsLeft, group));
        return;
    }
    // Lines counted from 1 at `at`, the item's relative to it.
    long long itemLine = 0;
    if (f > 0) {
        LineRef self;
        self.line = 1;
        self.at = at;
        itemLine = item == at ? 1 : 1 + lineOf(refOf(item)) - lineOf(self);
    }
    walk.reset(new Walk(at, 1, itemLine, at, f, fieldsLeft, group));
}

void FileWindow::keepLineOf(long long offset) {
    // Worked out when the text there goes (letGo).
    if (offset == keptLineAt) return;
    keptLineAt = offset;
    keptLine = LineRef();
    keptAttempt = attempt;
}

const FileWindow::Note* FileWindow::recall(long long offset) const {
    for (const Note* n : {&lasting, &recent[0], &recent[1], &recent[2], &recent[3]})
        if (n->captured && n->offset == offset) return n;
    return nullptr;
}

void FileWindow::watch(long long offset, bool lasting) {
    // A field let go already (a long one) was watched then.
    const Note* known = offset < base ? recall(offset) : nullptr;
    Note copy = known ? *known : Note();
    copy.offset = offset;
    copy.attempt = attempt;
    (lasting ? this->lasting : recent[nextNote++ % kRecentNotes]) = std::move(copy);
}

void FileWindow::claim(long long least, long long from, const FileFormatError& refusal) {
    Claim c{from + least, refusal, attempt};
    Note note;
    const Note* known = recall(refusal.getOffset());
    if (known) note = *known;
    if (known || describe(refusal.getOffset(), true, note)) fill(c.refusal, note, event);
    claims.push_back(std::move(c));
}

bool FileWindow::reach(long long offset) {
    while (offsetOf(last) < offset && !ended) {
        if (first > buffer) {
            advance(first);
            continue;
        }
        if (last == buffer + capacity) {
            // Doubled, to hold the text up to offset.
            const std::size_t grown = 2 * capacity;
            std::unique_ptr<char[]> bytes(new char[grown]);
            const std::ptrdiff_t held = last - first;
            const std::ptrdiff_t read = gptr() - buffer;
            std::memcpy(bytes.get(), first, static_cast<std::size_t>(held));
            larger.swap(bytes);
            buffer = larger.get();
            capacity = grown;
            first = buffer;
            last = buffer + held;
            setg(buffer, buffer + read, const_cast<char*>(last));
        }
        advance(first);
    }
    return offsetOf(last) >= offset;
}

const FileFormatError* FileWindow::settle() {
    long long needed = 0;
    for (const Claim& c : claims) needed = std::max(needed, c.end);
    while (!ended && offsetOf(last) < needed) advance(last);
    for (const Claim& c : claims)
        if (c.end > offsetOf(last)) return &c.refusal;
    return nullptr;
}
