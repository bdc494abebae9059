// The stream that a load hands a shape's reader, against a standard file
// stream over the same file: the input holds a block size, a script of stream
// steps and the file's text. The steps are every call a class may make on
// the stream or its buffer, with every count a caller may pass (negative,
// zero, past the file, past the address space): gets, put-backs, seeks,
// tells, reads, readsome, in_avail, gets and getlines of counted buffers,
// ignores, extractions, clears, the buffer's own calls, and kinds read
// aside, after which the script rewinds or reads on from where the kind left
// the stream. The script runs on both, every step's result and state must
// agree, and a point set read after a rewind must load as a plain load does,
// or be refused with its whole report. A script that begins with 0xFD and a
// byte k runs over the text repeated to (k % 64 + 1) KiB, larger than the
// file stream's buffer.
//
// The file stream is std::filebuf with three of its own faults mended
// (TrueFileBuf: its tell and its count while its put-back buffer is in use,
// and a step back after a read that went past its buffer), each recognised
// by its own state alone; a difference is the load's stream's.
//
// How many characters in_avail and readsome see is what the buffer holds,
// which differs between the two (their buffers differ in size). On each
// stream, at every step, compared or not, they are checked against the
// file's own bytes after the position (a pure tell of the buffer, which is
// compared with the other's): in_avail is positive exactly where some are
// left and never counts more than are left; readsome from a good stream reads
// at least one of them where some are left, never more. At or past the end
// in_avail's count (a file stream counts the file's length less the
// position: 0 or negative) is compared, and readsome is followed by a read
// of the rest of its count, which is compared.
//
// A read that the system refused (a count past the caller's buffer) leaves
// the stream where a file stream has consumed what it held: the stream is
// rewound after one, and compared from there, the tell and the state first.
//
// The two streams are not compared from where a kind's reading that was
// refused left the stream (where, and in what state, is not specified) until
// both must agree again: where the script rewinds (a clear step there clears
// and rewinds; a kind tried aside is rewound after; so is a read that the
// system may refuse, refused or not, as it may be refused on one stream and
// not on the other), and where it puts a cleared stream at an absolute place
// that is not negative: a seek from the beginning, from the end or to a
// position (the stream's or the buffer's own) right after a clear alone (a
// step byte of 0xFB) or with one (0xFB's clear and seek), or a clear alone
// right after such a seek of the buffer's own. The steps are compared from
// there again, the tell and the state first. A seek from the current place,
// or one that fails, leaves the stream where it was: still not compared.
//
// There the load's stream is checked against the file's own bytes at its own
// place: another file stream, opened at the place the load's stream tells
// right after the refused reading and given its state, follows it. Every
// step runs on both, and its entry (what it gave, counted or read, and the
// state) and the pure tell after it must agree: get, peek, read, readsome,
// ignore, getline and every other read give the file's bytes from that
// place and move it by what they took, a relative seek moves it by its
// offset (or fails, leaving it), a step back or a put-back of the file's own
// character moves it back by one, a kind reads there what a file stream
// gives. A character other than the file's put back before the refused
// reading is, by the standard buffer's contract, what the stream gives until
// a read past it or a seek ends it: where the stream stands on it or right
// after it, the reading may have looked past it or not, and one more file
// stream, with that character put back, follows too (the stream must go on
// as one of the two). A character put back after the refusal is a follower's
// own put-back. A kind's refused reading there places the followers afresh
// where the load's stream then is.
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <ios>
#include <limits>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "fuzz/fuzzcheck.h"
#include "fuzz/truefilebuf.h"
#include "geometry/curve.h"
#include "geometry/trimesh.h"
#include "geometry/vertices.h"
#include "shape/textwindow.h"
#include "stack/vertexstack.h"
#include "support/fileformaterror.h"

namespace {

std::string inputPath;

// The script's bytes, read one at a time (zeros once they run out).
class Bytes {
public:
    Bytes(const std::uint8_t* data, std::size_t size) : data(data), size(size) {}
    unsigned next() { return at < size ? data[at++] : 0u; }
    long long number(int bytes) {
        long long n = 0;
        for (int k = 0; k < bytes; ++k) n = n << 8 | next();
        return n;
    }

private:
    const std::uint8_t* data;
    std::size_t size;
    std::size_t at = 0;
};

void state(std::istream& is, std::string& log) {
    log += is.good() ? " good" : "";
    log += is.eof() ? " eof" : "";
    log += is.fail() ? " fail" : "";
    log += is.bad() ? " bad" : "";
    log += '\n';
}

// Reads a shape of one of four kinds from is into an object aside: its
// vertex count (read set), or what refused it and where.
std::string tryAside(unsigned kind, std::istream& is, bool& read) {
    std::unique_ptr<Shape<double>> shape;
    switch (kind) {
        case 0:
            shape.reset(new Vertices<double>());
            break;
        case 1:
            shape.reset(new VertexStack<double>());
            break;
        case 2:
            shape.reset(new TriMesh<double>());
            break;
        default:
            shape.reset(new Curve<double>());
            break;
    }
    try {
        shape->read(is);
        read = true;
        return std::to_string(shape->getNumVertices()) + " vertices";
    } catch (const FileFormatError& e) {
        return e.getWhat() + " at " + std::to_string(e.getOffset());
    } catch (const Exception& e) {
        return e.getWhat();
    }
}

// What a step tells the script's loop.
struct Step {
    // A read that the system refused: the stream is rewound after it.
    bool again = false;
    // A read whose count passes the caller's buffer, which the system may
    // refuse.
    bool past = false;
    // The script rewound the stream (not its state alone): where the steps
    // are not compared, both streams are compared again from there.
    bool rewound = false;
    // A kind's reading refused: where it left the stream is not specified.
    bool refused = false;
    // The stream cleared first; cleared and nothing else done (it is good,
    // wherever it is).
    bool clears = false;
    bool clearOnly = false;
    // An absolute seek (from the beginning or the end, or to a position) to
    // a place that is not negative, which succeeds on a file whatever its
    // length: the place; else -1.
    long long to = -1;
    // Whether that seek was the buffer's own, which moves it whatever the
    // stream's state.
    bool ownSeek = false;
};

// The position a pure tell of the buffer gives (it moves nothing and keeps
// a character put back; the stream's tellg gives -1 once it has failed).
long long tellOf(std::streambuf& sb) {
    return static_cast<long long>(sb.pubseekoff(0, std::ios::cur, std::ios::in));
}

// in_avail against the file's bytes after the position `at` (size less at):
// positive exactly where some are left, never more than are left.
void checkAvail(std::streamsize n, long long at, long long size, std::string& wrong) {
    const long long left = size - at;
    if (at < 0 || (left > 0 ? n <= 0 || n > left : n > 0))
        wrong += "in_avail " + std::to_string(n) + " at tell " + std::to_string(at) + " of a file of " +
                 std::to_string(size) + " bytes\n";
}

// A readsome of n > 0 from a good stream at `at`: at least one byte where
// the file holds some after it, never more than it holds.
void checkSome(std::streamsize some, std::streamsize n, long long at, long long size, std::string& wrong) {
    const long long left = size - at;
    if (at < 0 || (left > 0 ? some < 1 || some > std::min<long long>(n, left) : some != 0))
        wrong += "readsome " + std::to_string(n) + " read " + std::to_string(some) + " at tell " + std::to_string(at) +
                 " of a file of " + std::to_string(size) + " bytes\n";
}

// The place an absolute seek of offset `off` from dir aims at, -1 when it is
// negative (the seek fails) or dir is the current position.
long long absoluteTarget(long long off, std::ios_base::seekdir dir, long long size) {
    if (dir == std::ios::cur) return -1;
    const long long to = dir == std::ios::beg ? off : size + off;
    return to >= 0 ? to : -1;
}

// A character to put back: 'x', or a digit as the file may hold.
char otherCharacter(Bytes& b) {
    return static_cast<char>(b.next() % 4 == 0 ? 'x' : '0' + b.next() % 10);
}

// A count as a caller may pass it, around the file's size and at the ends
// of the type's range.
std::streamsize countOf(Bytes& b, long long size) {
    const std::streamsize most = std::numeric_limits<std::streamsize>::max();
    switch (b.next() % 12) {
        case 0:
            return std::numeric_limits<std::streamsize>::min();
        case 1:
            return std::numeric_limits<int>::min();
        case 2:
            return -static_cast<std::streamsize>(b.next());
        case 3:
            return -1;
        case 4:
            return 0;
        case 5:
            return 1;
        case 6:
            return static_cast<std::streamsize>(b.next());
        case 7:
            return static_cast<std::streamsize>(b.number(2) % (3 * size + 3));
        case 8:
            // Past the file, within the address space: read to the end.
            return std::numeric_limits<int>::max();
        case 9:
            return std::streamsize(1) << 40;
        case 10:
            return most - 1;
        default:
            return most;
    }
}

// What a counted get or getline wrote: the count read and one more, the
// terminating character.
std::string written(const std::vector<char>& buffer, std::streamsize got) {
    const std::size_t n = static_cast<std::size_t>(std::max<std::streamsize>(got, 0)) + 1;
    return std::string(buffer.data(), std::min(n, buffer.size()));
}

// The extended steps (a step byte of 0xFE): the calls that take counts, and
// the buffer's own. Sets again when the stream is to be rewound after it
// (where a refused read leaves it is not compared); what in_avail or
// readsome count beyond what the file holds goes to wrong.
void extendedStep(Bytes& b, long long size, std::istream& is, std::string& log, Step& s, std::string& wrong) {
    std::vector<char> buffer(static_cast<std::size_t>(size) + 64, '@');
    std::streambuf& sb = *is.rdbuf();
    const auto delimiter = [&] {
        const unsigned d = b.next() % 4;
        return d == 0 ? '\n' : d == 1 ? ' ' : d == 2 ? '#' : '\r';
    };
    switch (b.next() % 16) {
        case 0: {
            const std::streamsize n = countOf(b, size);
            is.read(buffer.data(), n);
            const std::streamsize got = is.gcount();
            log += "read " + std::to_string(n) + ": ";
            // What a refused read copied is what the buffer held.
            s.again = is.bad();
            s.past = n > static_cast<std::streamsize>(buffer.size());
            log += s.again ? "refused" : std::to_string(got) + " " + written(buffer, got);
            break;
        }
        case 1: {
            // A count of at most zero reads nothing; a positive one reads what
            // the buffer holds (some of the bytes after the position, where
            // there are any), and the rest of the count is read after it.
            std::streamsize n = countOf(b, size);
            if (n > 0) n = std::min<std::streamsize>(n, 3 * size + 3);
            // readsome reads nothing from a stream that is not good.
            const long long at = is.good() ? tellOf(sb) : -1;
            const std::streamsize some = is.readsome(buffer.data(), n);
            log += "readsome " + std::to_string(n) + (at >= 0 ? " at " + std::to_string(at) : std::string()) + ": ";
            if (at >= 0 && n > 0) checkSome(some, n, at, size, wrong);
            if (n <= 0) {
                log += std::to_string(some);
            } else {
                if (some > n || some < 0) log += "beyond the count";
                is.read(buffer.data() + some, n - some);
                const std::streamsize got = some + is.gcount();
                log += std::to_string(got) + " " + std::string(buffer.data(), static_cast<std::size_t>(got));
            }
            break;
        }
        case 2: {
            // Checked against what the file holds after the position; how many
            // of those bytes it counts is the buffer's. At or past the end a
            // file stream counts the file's size less the position: that
            // count, 0 or negative, is compared.
            const long long at = tellOf(sb);
            const std::streamsize n = sb.in_avail();
            log += "in_avail at " + std::to_string(at) + ": " + (n > 0 ? std::string("some") : std::to_string(n));
            checkAvail(n, at, size, wrong);
            break;
        }
        case 3:
        case 4: {
            const std::streamsize n = countOf(b, size);
            const bool getline = b.next() % 2 == 0;
            if (getline) {
                if (b.next() % 2 == 0) is.getline(buffer.data(), n);
                else is.getline(buffer.data(), n, delimiter());
            } else {
                if (b.next() % 2 == 0) is.get(buffer.data(), n);
                else is.get(buffer.data(), n, delimiter());
            }
            const std::streamsize got = is.gcount();
            log += std::string(getline ? "getline " : "get ") + std::to_string(n) + ": " + std::to_string(got) + " " +
                   written(buffer, got);
            break;
        }
        case 5: {
            const std::streamsize n = countOf(b, size);
            if (b.next() % 2 == 0) is.ignore(n);
            else is.ignore(n, delimiter());
            log += "ignore " + std::to_string(n) + ": " + std::to_string(is.gcount());
            break;
        }
        case 6: {
            const std::streamsize n = countOf(b, size);
            log += "sgetn " + std::to_string(n) + ": ";
            s.past = n > static_cast<std::streamsize>(buffer.size());
            try {
                const std::streamsize got = sb.sgetn(buffer.data(), n);
                log += std::to_string(got) + " " +
                       std::string(buffer.data(), static_cast<std::size_t>(std::max<std::streamsize>(got, 0)));
            } catch (const std::ios_base::failure&) {
                log += "refused";
                s.again = true;
            }
            break;
        }
        case 7:
            log += "sgetc " + std::to_string(sb.sgetc());
            break;
        case 8:
            log += "sbumpc " + std::to_string(sb.sbumpc());
            break;
        case 9:
            log += "snextc " + std::to_string(sb.snextc());
            break;
        case 10:
            // A file stream gives the character when its buffer holds the
            // place before, else a character that is not the end of file.
            log += std::string("sungetc ") + (sb.sungetc() == std::char_traits<char>::eof() ? "eof" : "a character");
            break;
        case 11: {
            const char c = otherCharacter(b);
            log += std::string("sputbackc ") + c + " " + std::to_string(sb.sputbackc(c));
            break;
        }
        case 12: {
            // The buffer's own seeks, whatever the stream's state and open mode.
            const unsigned how = b.next();
            const std::ios_base::openmode which =
                how % 3 == 0 ? std::ios::in : how % 3 == 1 ? std::ios::out : std::ios::in | std::ios::out;
            const long long off = b.number(2) % (2 * size + 8) - size - 4;
            const unsigned dir = how / 3 % 4;
            std::streampos at;
            if (dir == 3) {
                s.to = off < 0 ? -off : off;
                at = sb.pubseekpos(std::streampos(s.to), which);
            } else {
                const std::ios_base::seekdir from = dir == 0 ? std::ios::beg : dir == 1 ? std::ios::cur : std::ios::end;
                s.to = absoluteTarget(off, from, size);
                at = sb.pubseekoff(off, from, which);
            }
            s.ownSeek = true;
            log += "pubseek " + std::to_string(off) + " " + std::to_string(dir) + " " + std::to_string(how % 3) + ": " +
                   std::to_string(static_cast<long long>(at));
            break;
        }
        case 13: {
            std::stringbuf into;
            if (b.next() % 2 == 0) is.get(into);
            else is.get(into, delimiter());
            log += "get into a buffer: " + std::to_string(is.gcount()) + " " + into.str();
            break;
        }
        case 14: {
            std::stringbuf into;
            // Counted by no one: gcount is what the last counted call left.
            is >> &into;
            log += "extract into a buffer: " + into.str();
            break;
        }
        default: {
            switch (b.next() % 4) {
                case 0:
                    log += "sync " + std::to_string(is.sync());
                    break;
                case 1: {
                    double x = 0;
                    is >> x;
                    std::ostringstream os;
                    os.precision(17);
                    os << x;
                    log += "double " + os.str();
                    break;
                }
                case 2: {
                    char c = 0;
                    is >> c;
                    log += std::string("char ") + c;
                    break;
                }
                default: {
                    std::string line;
                    std::getline(is, line, delimiter());
                    log += "getline up to " + line;
                    break;
                }
            }
            break;
        }
    }
}

// Where a shape read aside left the stream: its state, its place, and (when
// it is to be rewound after) what follows it.
void afterAside(std::istream& is, std::string& log, bool readOn) {
    state(is, log);
    log += "after it: tell " + std::to_string(static_cast<long long>(is.tellg()));
    if (readOn) return;
    std::string next(16, '\0');
    is.read(&next[0], 16);
    next.resize(static_cast<std::size_t>(is.gcount()));
    log += ", then " + next;
    state(is, log);
}

// The steps added to the script's coding later (a step byte of 0xFD): the
// forms seekg(pos) and get(char&), and a kind tried aside from which the
// script reads on (or seeks, with or without clearing the stream) instead of
// rewinding. Sets refused when the kind refused it: where that leaves the
// stream is not specified.
void laterStep(Bytes& b, long long size, std::istream& is, std::string& log, Step& s) {
    switch (b.next() % 3) {
        case 0: {
            // Any position, negative ones included.
            const long long off = b.number(2) % (2 * size + 8) - size - 4;
            s.to = off >= 0 ? off : -1;
            is.seekg(std::streampos(off));
            log += "seekg to " + std::to_string(off);
            break;
        }
        case 1: {
            char c = '@';
            is.get(c);
            log += std::string("get(char&) ") + c;
            break;
        }
        default: {
            bool read = false;
            log += "aside, reading on " + tryAside(b.next() % 4, is, read);
            if (read) afterAside(is, log, true);
            s.refused = !read;
            break;
        }
    }
}

// The steps added last (a step byte of 0xFB): a clear alone, which never
// rewinds (as a clear step does where the steps are not compared), and a
// clear followed by a seek to an absolute place in any of its forms (the
// stream's and the buffer's, from the beginning, from the end, to a
// position), offsets negative and past the end included.
void lastStep(Bytes& b, long long size, std::istream& is, std::string& log, Step& s) {
    is.clear();
    s.clears = true;
    if (b.next() % 2 == 0) {
        s.clearOnly = true;
        log += "clear alone";
        return;
    }
    const unsigned form = b.next() % 6;
    const long long off = b.number(2) % (2 * size + 8) - size - 4;
    const std::ios_base::seekdir dir = form % 3 == 2 ? std::ios::end : std::ios::beg;
    s.to = absoluteTarget(off, dir, size);
    log += "clear and seek " + std::to_string(off) + " " + std::to_string(form) + ": ";
    switch (form) {
        case 0:
            is.seekg(std::streampos(off));
            break;
        case 1:
        case 2:
            is.seekg(off, dir);
            break;
        case 3:
            log += std::to_string(static_cast<long long>(is.rdbuf()->pubseekpos(std::streampos(off), std::ios::in)));
            break;
        default:
            log += std::to_string(static_cast<long long>(is.rdbuf()->pubseekoff(off, dir, std::ios::in)));
            break;
    }
}

// Runs one step of the script on is, writing its entry: false at the
// script's end. `compared` tells whether the steps are compared there (a
// clear step rewinds where they are not); what in_avail or readsome count
// beyond the file's bytes goes to wrong.
bool runStep(Bytes& b, long long size, std::istream& is, bool compared, std::string& entry, Step& s,
             std::string& wrong) {
    // Where the stream then stands is compared with the state after it.
    const auto rewind = [&] {
        is.clear();
        is.seekg(0);
        entry += "rewound, tell " + std::to_string(static_cast<long long>(is.tellg()));
    };
    const unsigned kind = b.next();
    if (kind == 0xFF) return false;
    if (kind == 0xFE || kind == 0xFD || kind == 0xFB) {
        if (kind == 0xFE) extendedStep(b, size, is, entry, s, wrong);
        else if (kind == 0xFD) laterStep(b, size, is, entry, s);
        else lastStep(b, size, is, entry, s);
        // The state a refused reading leaves is not specified.
        if (s.refused) entry += '\n';
        else state(is, entry);
        // After a read that the system refused the stream is rewound (a file
        // stream has consumed what it held). Where the steps are not
        // compared, the two streams stand at different places and one may be
        // refused where the other is not: a read that the system may refuse
        // rewinds the stream whatever it did, so that both are rewound.
        s.rewound = s.past && !compared;
        if (s.again || s.rewound) {
            rewind();
            state(is, entry);
        }
        return true;
    }
    const unsigned code = b.next();
    const unsigned op = code >= 252 ? 14 : code % 14;
    switch (op) {
        case 0:
            entry += "get " + std::to_string(is.get());
            break;
        case 1:
            is.unget();
            entry += "unget";
            break;
        case 2: {
            const char c = otherCharacter(b);
            is.putback(c);
            entry += std::string("putback ") + c;
            break;
        }
        case 3:
            entry += "peek " + std::to_string(is.peek());
            break;
        case 4:
        case 5:
        case 6: {
            // Offsets around the file's length, negative ones included.
            const long long off = b.number(2) % (2 * size + 8) - size - 4;
            const std::ios_base::seekdir dir = op == 4 ? std::ios::beg : op == 5 ? std::ios::cur : std::ios::end;
            s.to = absoluteTarget(off, dir, size);
            is.seekg(off, dir);
            entry += "seek " + std::to_string(off) + " " + std::to_string(static_cast<int>(op));
            break;
        }
        case 7:
            entry += "tell " + std::to_string(static_cast<long long>(is.tellg()));
            break;
        case 8: {
            const std::streamsize n = static_cast<std::streamsize>(b.number(2) % (3 * size + 3));
            std::string bytes(static_cast<std::size_t>(n), '\0');
            is.read(&bytes[0], n);
            bytes.resize(static_cast<std::size_t>(is.gcount()));
            entry += "read " + std::to_string(n) + ": " + bytes;
            break;
        }
        case 9:
            // Where the steps are not compared, a clear and a rewind.
            if (compared) {
                is.clear();
                s.clears = s.clearOnly = true;
                entry += "clear";
            } else {
                rewind();
                s.rewound = true;
            }
            break;
        case 10: {
            const std::streamsize n = static_cast<std::streamsize>(b.number(2) % (size + 3));
            is.ignore(n);
            entry += "ignore " + std::to_string(is.gcount());
            break;
        }
        case 11: {
            std::string line;
            std::getline(is, line);
            entry += "getline " + line;
            break;
        }
        case 12: {
            long long n = 0;
            is >> n;
            entry += "int " + std::to_string(n);
            break;
        }
        case 13: {
            std::string word;
            is >> word;
            entry += "word " + word;
            break;
        }
        default: {
            // A kind tried aside, as a class that tells kinds apart does,
            // then a rewind. Where a refused reading leaves the stream, and
            // in what state, is not specified.
            bool read = false;
            entry += "aside " + tryAside(code - 252, is, read);
            if (read) afterAside(is, entry, false);
            rewind();
            s.rewound = true;
            break;
        }
    }
    state(is, entry);
    return true;
}

// A character other than the file's put back and not read past: its place
// (-1: none) and the character.
struct PutBack {
    long long at = -1;
    char c = 0;
};

// The one a file stream holds in its put-back buffer.
PutBack putBackOf(std::istream& is) {
    PutBack p;
    if (const TrueFileBuf* file = dynamic_cast<const TrueFileBuf*>(is.rdbuf())) file->putBack(p.at, p.c);
    return p;
}

// A file stream over the same file that follows the load's stream from the
// place where a kind's refused reading left it, with the steps it took since.
struct Follower {
    explicit Follower(const std::string& path) : file(path), is(&file) {}
    TrueFileBuf file;
    std::istream is;
    std::string steps;
};
using Followers = std::vector<std::unique_ptr<Follower>>;

// A file stream at the place where the stream is (its own pure tell), in its
// state, with the character `held` put back there when it is one (at >= 0).
std::unique_ptr<Follower> placedAt(long long at, std::ios_base::iostate state, const PutBack& held) {
    std::unique_ptr<Follower> f(new Follower(inputPath));
    if (held.at >= 0) {
        f->file.pubseekpos(std::streampos(held.at + 1), std::ios::in);
        f->file.sputbackc(held.c);
        if (at == held.at + 1) f->file.sbumpc();
    } else {
        f->file.pubseekpos(std::streampos(at), std::ios::in);
    }
    f->is.setstate(state);
    return f;
}

// The file streams that follow the stream from where a kind's refused
// reading left it: one at its place. A character other than the file's that
// was put back before that reading (one of `held`) is, by the standard
// buffer's contract, what the stream gives until a read past it or a seek
// ends it; where the stream stands on it or right after it, the reading may
// have looked past it (ending it) or not, which the stream alone knows. Then
// a second one has it put back there as a file stream puts it back (one
// character, on its buffer), so that what follows (reading it, a step back
// onto it, another character put back, which is refused) is a file stream's,
// and the stream must go on as one of the two. Empty when the stream tells
// no place.
Followers followFrom(std::istream& is, const std::vector<PutBack>& held) {
    Followers all;
    const long long at = tellOf(*is.rdbuf());
    if (at < 0) return all;
    all.push_back(placedAt(at, is.rdstate(), PutBack()));
    for (const PutBack& p : held)
        if (p.at >= 0 && (at == p.at || at == p.at + 1)) {
            all.push_back(placedAt(at, is.rdstate(), p));
            break;
        }
    for (const auto& f : all) f->steps = "from tell " + std::to_string(at) + "\n";
    return all;
}

// What a run of the script gives.
struct Trace {
    // Each step compared, and what in_avail or readsome counted beyond the
    // file's bytes.
    std::string log;
    std::string wrong;
    // The file stream's run: the character it held put back before each
    // step.
    std::vector<PutBack> putBacks;
    // The load's run: that record of the file stream's (its steps were the
    // load's stream's up to a kind's refused reading), and where the load's
    // stream strayed from the file's bytes where the steps are not compared.
    const std::vector<PutBack>* followed = nullptr;
    std::string strayed;
};

// Runs the script on a stream over a file of `size` bytes, logging each step.
void runScript(const std::uint8_t* script, std::size_t length, long long size, std::istream& is, Trace& t) {
    Bytes b(script, length);
    // The text's repetition, read by the harness.
    if (length >= 2 && script[0] == 0xFD) b.number(2);
    // Whether the steps are compared: not from where a kind's refused
    // reading left the stream until both streams must agree again. That is
    // where the script rewinds (a clear step, a kind tried aside, a read
    // that the system may refuse), and where it puts a good stream at an
    // absolute place: a seek to a place that is not negative (from the
    // beginning, from the end, to a position; the stream's or the buffer's
    // own) on a stream cleared right before, or a clear right after the
    // buffer's own such seek (which moves it whatever the stream's state).
    // The script alone decides it, so that both runs compare the same steps;
    // a seek that fails there, or a place or state that differs, shows in the
    // steps compared. A seek that fails, or one from the current position,
    // leaves the stream where it was: not specified.
    bool compared = true;
    // A step's entry, when it began compared; where the steps are compared
    // again from its end, that it is so (with the seek's entry, and the tell
    // and state where it put both streams at the same place).
    Step last;
    const auto finish = [&](bool before, const std::string& entry, const Step& s) {
        const bool placed =
            (s.to >= 0 && (s.clears || last.clearOnly)) || (s.clearOnly && last.to >= 0 && last.ownSeek);
        if (before) {
            t.log += entry;
        } else if (placed || s.rewound) {
            compared = true;
            // A rewind's entry holds what the step did before it, where the
            // streams stood apart.
            t.log += placed ? "compared again after " + entry : std::string("compared again after a rewind:");
            t.log += " tell " + std::to_string(static_cast<long long>(is.tellg()));
            state(is, t.log);
        }
        if (s.refused && compared) {
            t.log += "not compared from here\n";
            compared = false;
        }
        last = s;
    };
    // Where the steps are not compared, in the load's run: the file streams
    // placed where the load's stream is (see followFrom), on which each step
    // runs as well, its entry and the pure tell after it compared: the file's
    // own bytes at the stream's own place. One that differs stops following;
    // the stream has strayed when none is left.
    Followers followers;
    std::string ours;
    for (int step = 0; step < 64; ++step) {
        const bool before = compared;
        if (!t.followed) t.putBacks.push_back(putBackOf(is));
        // What was put back before this step: the file stream's, whose
        // steps the load's stream's were where they are compared, or its
        // followers'.
        std::vector<PutBack> held;
        for (const auto& f : followers) held.push_back(putBackOf(f->is));
        if (t.followed && before && static_cast<std::size_t>(step) < t.followed->size())
            held.push_back((*t.followed)[static_cast<std::size_t>(step)]);
        const Bytes from = b;
        std::string entry;
        Step s;
        if (!runStep(b, size, is, compared, entry, s, t.wrong)) break;
        if (!followers.empty()) {
            std::string mine = entry;
            // Where a refused reading leaves each is not specified.
            if (!s.refused) mine += "tell " + std::to_string(tellOf(*is.rdbuf())) + "\n";
            ours += mine;
            Followers left;
            std::string lost;
            for (auto& f : followers) {
                Bytes same = from;
                std::string theirs, countsWrong;
                Step other;
                runStep(same, size, f->is, compared, theirs, other, countsWrong);
                if (!countsWrong.empty()) t.wrong += "a file stream that follows it:\n" + countsWrong;
                if (!s.refused) theirs += "tell " + std::to_string(tellOf(*f->is.rdbuf())) + "\n";
                f->steps += theirs;
                if (theirs == mine) left.push_back(std::move(f));
                else lost += "file stream:\n" + f->steps + "\n";
            }
            followers.swap(left);
            if (followers.empty()) t.strayed = lost + "load's stream:\n" + ours;
        }
        finish(before, entry, s);
        if (compared) {
            followers.clear();
        } else if (s.refused && t.followed && t.strayed.empty()) {
            followers = followFrom(is, held);
            ours = "from tell " + std::to_string(tellOf(*is.rdbuf())) + "\n";
        }
    }
}

// A point set whose reader runs the script first, then rewinds.
class ScriptedVertices : public Vertices<double> {
public:
    ScriptedVertices(const std::uint8_t* script, std::size_t length, long long size,
                     const std::vector<PutBack>& followed)
        : script(script), length(length), size(size) {
        trace.followed = &followed;
    }
    int read(std::istream& is) override {
        runScript(script, length, size, is, trace);
        is.clear();
        is.seekg(0);
        return Vertices<double>::read(is);
    }
    Trace trace;

private:
    const std::uint8_t* script;
    std::size_t length;
    long long size;
};

// The shape's coordinates, or the whole report of its refusal.
std::string outcome(const std::function<void()>& load, const Vertices<double>& v) {
    std::ostringstream os;
    try {
        load();
        os.precision(17);
        for (int i = 0; i < v.getNumVertices(); ++i)
            for (int k = 0; k < v.getSpace(); ++k) os << v[i][k] << ' ';
    } catch (const FileFormatError& e) {
        os << e.getWhat() << '|' << e.getWhere() << '|' << e.getOffset() << '|' << e.getLine() << '|' << e.getText()
           << '|' << e.getRemark();
    } catch (const Exception& e) {
        os << fuzzcheck::describe(e);
    }
    return os.str();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    const char* dir = std::getenv("TMPDIR");
    inputPath = std::string(dir && *dir ? dir : "/tmp") + "/shapekit-fuzz-stream-" +
                std::to_string(static_cast<long>(getpid()));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 3) return 0;
    // Blocks of 64 bytes to 4 KiB, so that short files span many windows.
    TextWindow::BlockSize blocks(std::size_t(64) << (data[0] % 7));
    const std::size_t length = std::min<std::size_t>(data[1], size - 2);
    const std::uint8_t* script = data + 2;
    const std::string given(reinterpret_cast<const char*>(data + 2 + length), size - 2 - length);
    std::string text = given;
    if (length >= 2 && script[0] == 0xFD && !given.empty()) {
        const std::size_t least = (script[1] % 64 + 1) * std::size_t(1024);
        while (text.size() < least) text += given;
    }
    {
        std::ofstream os(inputPath.c_str(), std::ios::binary | std::ios::trunc);
        os << text;
        if (!os.flush()) fuzzcheck::fail("cannot write the input file", inputPath);
    }
    const long long fileSize = static_cast<long long>(text.size());

    Trace oracle;
    {
        TrueFileBuf file(inputPath);
        std::istream in(&file);
        runScript(script, length, fileSize, in, oracle);
    }
    Vertices<double> plain;
    const std::string expected = outcome([&] { plain.load(inputPath); }, plain);
    ScriptedVertices scripted(script, length, fileSize, oracle.putBacks);
    const std::string got = outcome([&] { scripted.load(inputPath); }, scripted);
    const Trace& ours = scripted.trace;
    // Checked wherever the steps are, compared or not (and on the file
    // streams too, whose mended counts are the harness's own).
    if (!ours.wrong.empty() || !oracle.wrong.empty())
        fuzzcheck::fail("a count of what is left differs from what the file holds",
                        "file stream:\n" + oracle.wrong + "load's stream:\n" + ours.wrong);
    if (ours.log != oracle.log)
        fuzzcheck::fail("a step differs from a file stream's",
                        "file stream:\n" + oracle.log + "\nload's stream:\n" + ours.log);
    if (!ours.strayed.empty())
        fuzzcheck::fail("where the steps are not compared, a step differs from the file's bytes at the stream's place",
                        ours.strayed);
    if (got != expected)
        fuzzcheck::fail("a rewound read differs from a plain load", "plain: " + expected + "\nrewound: " + got);
    return 0;
}
