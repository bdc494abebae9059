// Loading and saving shapes by kind: the file header names the kind, the
// kind's class reads and writes the rest.

#include <algorithm>
#include <cstring>
#include <istream>
#include <limits>
#include <locale>
#include <memory>
#include <streambuf>
#include <string>
#include <vector>

#include "geometry/curve.h"
#include "geometry/trimesh.h"
#include "geometry/vertices.h"
#include "shape/fieldreader.h"
#include "shape/shape.h"
#include "stack/curvestack.h"
#include "stack/quadmesh.h"
#include "stack/vertexstack.h"
#include "support/fileformaterror.h"
#include "support/fileinfo.h"
#include "support/filereaderror.h"
#include "support/filewriteerror.h"
#include "support/inputfile.h"
#include "support/outputfile.h"

namespace {

// Extension letters of each kind, indexed by its type number.
const char* const extensionLetters[] = {"cv", "cv", "cs", "cs", "qm", "qm", "vx", "vs", "tm"};

// Whether the byte at p ends a line: a line feed, or a carriage return that
// no line feed follows (end: the end of the text held, where nothing
// follows), so that CR, LF and CRLF each end one line.
inline bool endsLine(const char* p, const char* end) {
    return *p == '\n' || (*p == '\r' && (p + 1 == end || p[1] != '\n'));
}

// The bytes of a file held in memory: begin is the byte at offset `base` of
// the file (the blank space before it was let go), and `lines` lines end
// before it.
struct Held {
    const char* begin;
    const char* end;
    long long base;
    long long lines;
};

// A file's contents in memory, read from its start as far as asked: far
// enough to judge its header, then whole. One buffer per thread serves every
// file, so loading many small files allocates nothing per file; a buffer
// grown past kKeptBytes is released once its file has been parsed. A file
// read while another one is held (a reader loading a second file) gets a
// buffer of its own.
class FileContents {
public:
    explicit FileContents(const std::string& path) : in(path), used(shared().inUse ? &own : &shared()) {
        used->inUse = true;
    }
    FileContents(const FileContents&) = delete;
    FileContents& operator=(const FileContents&) = delete;
    ~FileContents() {
        used->inUse = false;
        if (used->capacity > kKeptBytes) {
            used->bytes.reset();
            used->capacity = 0;
        }
    }

    // False when the file could not be opened, reason() then telling why.
    bool isOpen() const { return in.isOpen(); }
    // Whether the byte at `offset` of the file is held, reading on in blocks
    // until it is: false past the end of the file, or when a read fails
    // (failed()). Each block is what one read of the system gives, so that
    // a pipe is judged on what has been written to it so far. While `blank`
    // is set, everything held is blank space and need not be kept: it is let
    // go when the buffer is full (all but its last byte, which tells whether
    // a carriage return before it ends a line), keeping its length and line
    // count, so that blank space alone is read in a bounded buffer.
    bool holds(long long offset, bool blank = false) {
        while (offset >= size() && !ended)
            if (!readBlock(kFirstBytes, blank, true)) return false;
        return offset < size();
    }
    // Reads the rest of the file; false when a read fails.
    bool readAll() {
        while (!ended) {
            Store& s = *used;
            // Room for the whole file at once when its size is known, and one
            // byte more to meet its end.
            const long long whole = in.sizeHint() + 1 - base;
            if (whole > static_cast<long long>(s.capacity)) grow(static_cast<std::size_t>(whole));
            if (!readBlock(std::numeric_limits<std::size_t>::max(), false, false)) return false;
        }
        return true;
    }
    // Whether a read failed, reason() then giving the system's reason.
    bool failed() const { return in.failed(); }
    std::string reason() const { return in.reason(); }

    // The byte at `offset` of the file, which must be held.
    char operator[](long long offset) const { return used->bytes[static_cast<std::size_t>(offset - base)]; }
    // The offset of the end of the bytes held.
    long long size() const { return base + static_cast<long long>(length); }
    Held held() const { return Held{used->bytes.get(), used->bytes.get() + length, base, lines}; }

private:
    static constexpr std::size_t kFirstBytes = std::size_t(1) << 16;
    static constexpr std::size_t kKeptBytes = std::size_t(1) << 22;
    struct Store {
        std::unique_ptr<char[]> bytes;
        std::size_t capacity = 0;
        bool inUse = false;
    };
    static Store& shared() {
        static thread_local Store s;
        return s;
    }

    // Reads up to `wanted` bytes into the room after the bytes held, making
    // room first when there is none (dropping them when `blank`): with one
    // read of the system when `some`, else filling the room or meeting the
    // end of the file. False when the read fails.
    bool readBlock(std::size_t wanted, bool blank, bool some) {
        Store& s = *used;
        if (length == s.capacity) {
            if (blank && length > 1) drop(length - 1);
            else grow(std::max(2 * s.capacity, kFirstBytes));
        }
        const std::size_t room = std::min(s.capacity - length, wanted);
        char* const to = s.bytes.get() + length;
        const std::size_t got = some ? in.readSome(to, room) : in.read(to, room);
        length += got;
        if (some ? got == 0 : got < room) ended = true;
        return !in.failed();
    }
    // A buffer of `capacity` bytes holding the bytes held.
    void grow(std::size_t capacity) {
        Store& s = *used;
        std::unique_ptr<char[]> larger(new char[capacity]);
        if (length > 0) std::memcpy(larger.get(), s.bytes.get(), length);
        s.bytes.swap(larger);
        s.capacity = capacity;
    }
    // Lets the first n bytes held go; a byte after them is held.
    void drop(std::size_t n) {
        char* const b = used->bytes.get();
        for (const char* p = b; p < b + n; ++p)
            if (endsLine(p, b + length)) ++lines;
        std::memmove(b, b + n, length - n);
        length -= n;
        base += static_cast<long long>(n);
    }

    InputFile in;
    Store own;
    Store* used;
    std::size_t length = 0;
    long long base = 0;
    long long lines = 0;
    bool ended = false;
};

// Read-only stream buffer over bytes held in memory, positioned like the
// file they come from.
class MemoryBuffer : public std::streambuf {
public:
    explicit MemoryBuffer(const Held& text) : base(text.base) {
        setg(const_cast<char*>(text.begin), const_cast<char*>(text.begin), const_cast<char*>(text.end));
    }

    // The offset of the first character from the current position on that
    // is not blank space; -1 when there is none.
    long long restBegin() const {
        for (const char* p = gptr(); p != egptr(); ++p)
            if (!isFieldBlank(*p)) return base + (p - eback());
        return -1;
    }

protected:
    pos_type seekoff(off_type offset, std::ios_base::seekdir dir, std::ios_base::openmode which) override {
        if (!(which & std::ios_base::in)) return pos_type(off_type(-1));
        const off_type size = egptr() - eback();
        const off_type target = dir == std::ios_base::beg   ? offset - base
                                : dir == std::ios_base::cur ? gptr() - eback() + offset
                                                            : size + offset;
        if (target < 0 || target > size) return pos_type(off_type(-1));
        setg(eback(), eback() + target, egptr());
        return pos_type(base + target);
    }
    pos_type seekpos(pos_type position, std::ios_base::openmode which) override {
        return seekoff(off_type(position), std::ios_base::beg, which);
    }

private:
    long long base;
};

// ------------------------------------------------------------- the header

// The header as the dispatch reads it, by formatted extraction of a char and
// then of an int: the first character that is not blank space is the
// marker; after blank space, an optional sign and the decimal digits up to
// the first other character give the type number.
struct Header {
    long long markerAt = -1;  // the marker's offset; -1 when there is none
    char marker = 0;
    long long typeAt = -1;  // the first non-blank after the marker; -1: none
    bool typeRead = false;  // an int within the int range was read there
    int type = 0;
};

// Reads the contents on until their header is known, which the bytes after
// it cannot change; the blank space before the marker is not kept. False
// when a read fails.
bool readHeader(FileContents& contents, Header& h) {
    long long p = 0;
    while (contents.holds(p, true) && isFieldBlank(contents[p])) ++p;
    if (contents.failed()) return false;
    if (p == contents.size()) return true;
    h.markerAt = p;
    h.marker = contents[p];
    ++p;
    while (contents.holds(p) && isFieldBlank(contents[p])) ++p;
    if (contents.failed()) return false;
    if (p == contents.size()) return true;
    h.typeAt = p;
    if (contents[p] == '+' || contents[p] == '-') ++p;
    // The digits up to the first other character; eleven that are not
    // leading zeros are past the int range already.
    for (int significant = 0; significant <= 10 && contents.holds(p) && contents[p] >= '0' && contents[p] <= '9'; ++p)
        if (significant > 0 || contents[p] != '0') ++significant;
    if (contents.failed()) return false;
    const Held text = contents.held();
    h.typeRead = FieldReader::parseInt(text.begin + (h.typeAt - text.base), text.end, h.type);
    return true;
}

// ------------------------------------------------- where the content goes wrong

// The longest field text an error carries; a longer one is cut there and
// "..." appended.
const std::size_t kFieldShown = 60;

// Walks a text field by field (a field: characters other than blank space),
// counting its lines.
class FieldWalk {
public:
    explicit FieldWalk(const Held& text)
        : begin(text.begin), end(text.end), at(text.begin), base(text.base), line(1 + text.lines) {}

    // Moves on to offset (never back).
    void moveTo(long long offset) {
        for (const char* to = begin + std::min<long long>(offset - base, end - begin); at < to; ++at)
            if (endsLine(at, end)) ++line;
    }
    // Moves to the start of the next field; false when only blank space is
    // left.
    bool toField() {
        for (; at < end && isFieldBlank(*at); ++at)
            if (endsLine(at, end)) ++line;
        return at < end;
    }
    // Moves past the field it stands at.
    void pastField() {
        while (at < end && !isFieldBlank(*at)) ++at;
    }
    long long offset() const { return base + (at - begin); }
    long long lineNumber() const { return line; }

private:
    const char* begin;
    const char* end;
    const char* at;
    long long base;
    long long line;
};

std::string lineEndsInItem(long long line, int fields, const FieldReader::Group& group) {
    return "Line " + std::to_string(line) + " ends after " + std::to_string(fields) + " of a " + group.item + "'s " +
           std::to_string(group.size) + " " + group.fields;
}

// The remark on the first item of runs that a line ended inside, so that the
// reader took the rest of it from the next line, or that the end of the
// input cut short: "Line 5 ends after 1 of a vertex's 2 coordinates". The
// reader took the fields that begin before stop, and the one at stop as well
// when `refused` (the field it could not use); stop is the end of the text
// when the input ended too soon. Empty when no item is so.
std::string splitItem(const Held& text, const std::vector<FieldReader::Run>& runs, long long stop, bool refused) {
    FieldWalk walk(text);
    const long long size = text.base + (text.end - text.begin);
    for (const FieldReader::Run& run : runs) {
        if (run.begin < walk.offset()) continue;  // runs come in order
        walk.moveTo(run.begin);
        const FieldReader::Group& group = run.group;
        for (long long item = 0; item < run.values / group.size; ++item) {
            long long line = 0;
            for (int f = 0; f < group.size; ++f) {
                const bool more = walk.toField();
                if (!more || walk.offset() > stop || (!refused && walk.offset() == stop))
                    return f > 0 && !more && stop >= size ? lineEndsInItem(line, f, group) : std::string();
                if (f == 0) line = walk.lineNumber();
                else if (walk.lineNumber() != line) return lineEndsInItem(line, f, group);
                walk.pastField();
            }
        }
    }
    return std::string();
}

// Works out, from the text of the file, the line and field text of the place
// where e says reading stopped, and a remark on the layout there: a
// byte-order mark that the file begins with, or an item split by a line end
// (splitItem, with the runs read and `refused` as there). At the end of the
// input, the line is that of the last field and there is no text. Nothing
// when e tells no place.
void locate(FileFormatError& e, const Held& text, const std::vector<FieldReader::Run>& runs, bool refused) {
    const long long offset = e.getOffset();
    if (offset < 0) return;
    const char* const begin = text.begin;
    const char* const end = text.end;
    const long long size = end - begin;
    long long at = std::min(std::max(offset - text.base, 0LL), size);
    const bool onField = at < size && !isFieldBlank(begin[at]);
    if (!onField) {
        // The last field before the place, if any (the blank space let go
        // before the text held holds none).
        while (at > 0 && isFieldBlank(begin[at - 1])) --at;
        if (at == 0) return;
        --at;
    }
    long long line = 1 + text.lines;
    for (const char* p = begin; p < begin + at; ++p)
        if (endsLine(p, end)) ++line;
    e.setLine(line);
    if (onField) {
        const char* last = begin + at;
        while (last < end && !isFieldBlank(*last)) ++last;
        const std::size_t length = static_cast<std::size_t>(last - (begin + at));
        e.setText(length <= kFieldShown ? std::string(begin + at, last) : std::string(begin + at, kFieldShown) + "...");
    }
    if (text.base == 0 && size >= 3 && std::memcmp(begin, "\xEF\xBB\xBF", 3) == 0 && offset <= 3)
        e.setRemark("The file begins with a UTF-8 byte-order mark");
    else
        e.setRemark(splitItem(text, runs, offset, refused));
}

// Raises FileFormatError with these texts and file, at offset in the text,
// located there (locate) with the runs read so far.
[[noreturn]] void refuseContents(const char* where, const char* what, const std::string& path, const Held& text,
                                 long long offset, const std::vector<FieldReader::Run>& runs = {},
                                 bool refused = true) {
    FileFormatError e;
    e.setWhere(where);
    e.setWhat(what);
    e.setFile(path);
    e.setOffset(offset);
    locate(e, text, runs, refused);
    throw e;
}

// The FileReadError of a file that cannot be opened or read.
[[noreturn]] void refuseFile(const char* where, const std::string& path, const FileContents& contents) {
    throwFileError<FileReadError>(where, "Cannot open file for reading", path, contents.reason());
}

// The contents of the file at path as far as its header (FileReadError,
// where text `where`, when it cannot be opened or read), and the header.
Header openHeader(FileContents& contents, const char* where, const std::string& path) {
    Header h;
    if (!contents.isOpen() || !readHeader(contents, h)) refuseFile(where, path, contents);
    return h;
}

// Reads the field at offset on as far as a report shows it (the end of the
// contents when offset is -1).
void holdField(FileContents& contents, long long offset, const char* where, const std::string& path) {
    if (offset >= 0 && !contents.holds(offset + static_cast<long long>(kFieldShown)) && contents.failed())
        refuseFile(where, path, contents);
}

// Raises FileFormatError with these texts at the field at offset in the
// contents (at their end when offset is -1), with its text as a report
// shows it.
[[noreturn]] void refuseHeader(const char* where, const char* what, const std::string& path, FileContents& contents,
                               long long offset) {
    holdField(contents, offset, where, path);
    refuseContents(where, what, path, contents.held(), offset >= 0 ? offset : contents.size());
}

// The refusal of text after the shape, before the reader changes the shape.
class TailCheck : public FieldReader::CommitCheck {
public:
    template <typename T>
    TailCheck(std::istream& is, const Shape<T>& shape, const MemoryBuffer& buffer, const Held& text,
              const FieldReader::Layout& layout, const std::string& path, const char* where)
        : CommitCheck(is, shape), buffer(buffer), text(text), layout(layout), path(path), where(where) {}

    // Whether the refusal was raised.
    bool refused() const { return raised; }

    void check() override {
        const long long rest = buffer.restBegin();
        if (rest < 0) return;
        raised = true;
        refuseContents(where, "Unexpected content after the end of the shape", path, text, rest, layout.runs(), false);
    }

private:
    const MemoryBuffer& buffer;
    const Held& text;
    const FieldReader::Layout& layout;
    const std::string& path;
    const char* where;
    bool raised = false;
};

// shape.read of the file's contents, in the classic number format whatever
// the global locale; the reader's file errors carry path as their file name,
// and its format errors the line and text where it stopped. The readers stop
// right after the content that the headers declare (a stream may hold more
// after a shape); a file holds that content alone, so anything but blank
// space after it is refused with FileFormatError, where text `where`: a
// vertex line with a number too many or a count below the lines given would
// otherwise load with shifted or missing vertices. The kinds' readers refuse
// it before they change the shape (FieldReader::CommitCheck).
template <typename T>
void readContents(Shape<T>& shape, const Held& text, const std::string& path, const char* where) {
    MemoryBuffer buffer(text);
    std::istream is(&buffer);
    is.imbue(std::locale::classic());
    FieldReader::Layout layout(is);
    TailCheck tail(is, shape, buffer, text, layout, path, where);
    try {
        shape.read(is);
    } catch (FileFormatError& e) {
        if (e.getFile().empty()) e.setFile(path);
        if (!tail.refused()) locate(e, text, layout.runs(), true);
        throw;
    } catch (FileError& e) {
        if (e.getFile().empty()) e.setFile(path);
        throw;
    }
    // A reader that changes the shape as it reads.
    if (!tail.passed()) tail.check();
}

}  // namespace

template <typename T>
Shape<T>* Shape<T>::loadFile(const std::string& path) {
    const char* where = "Shape<T>* Shape<T>::loadFile(const string&)";
    // The file is read as far as its header, which rules out a file that is
    // not a shape before the rest is read, then whole; the kind's reader
    // parses it from memory.
    FileContents contents(path);
    const Header header = openHeader(contents, where, path);
    if (header.markerAt < 0 || header.marker != '#')
        refuseHeader(where, "Invalid shape description format", path, contents, header.markerAt);
    // An int that cannot be read counts as a type outside the table.
    const int type = header.typeRead ? header.type : -1;

    // An empty shape of the kind, then its reader: what the kind's
    // constructor from a path does.
    std::unique_ptr<Shape<T>> shape;
    switch (type) {
        case CLOSED_CURVE:
        case OPEN_CURVE:
            shape.reset(new Curve<T>());
            break;
        case CLOSED_CURVE_STACK:
        case OPEN_CURVE_STACK:
            shape.reset(new CurveStack<T>());
            break;
        case CLOSED_QUAD_MESH:
        case OPEN_QUAD_MESH:
            shape.reset(new QuadMesh<T>());
            break;
        case VERTICES:
            shape.reset(new Vertices<T>());
            break;
        case VERTEX_STACK:
            shape.reset(new VertexStack<T>());
            break;
        case TRI_MESH:
            shape.reset(new TriMesh<T>());
            break;
        default:
            refuseHeader(where, "Unknown shape type", path, contents, header.typeAt);
    }
    if (!contents.readAll()) refuseFile(where, path, contents);
    readContents(*shape, contents.held(), path, where);
    shape->setName(FileInfo::baseName(path));
    return shape.release();
}

template <typename T>
void Shape<T>::load(const std::string& path) {
    const char* where = "Shape<T>::load(const string&)";
    FileContents contents(path);
    const Header header = openHeader(contents, where, path);
    if (!header.typeRead) {
        // Every kind's reader reads its header as a marker and an int, and
        // refuses this one from the bytes held before it changes anything:
        // it reads them, so that the error is its own.
        holdField(contents, header.typeAt, where, path);
        readContents(*this, contents.held(), path, where);
    }
    if (!contents.readAll()) refuseFile(where, path, contents);
    readContents(*this, contents.held(), path, where);
}

template <typename T>
std::string Shape<T>::outputName(const std::string& path) const {
    std::string output = path;
    const int type = static_cast<int>(getShapeType());
    if (type >= 0 && type <= 8 && FileInfo::suffixName(path) != extensionLetters[type])
        output += std::string(".") + extensionLetters[type];
    return output;
}

namespace {

const char* const kSaveWhere = "void Shape::save(const string&,const bool) const";

// The refusal of an output that cannot be opened, written or closed.
[[noreturn]] void refuseOutput(const std::string& output, const std::string& reason) {
    throwFileError<FileWriteError>(kSaveWhere, "Cannot open file for writing", output, reason);
}

}  // namespace

template <typename T>
void Shape<T>::checkSaveTarget(const std::string& path) const {
    const std::string output = outputName(path);
    const int error = OutputFile::openError(output);
    if (error != 0) refuseOutput(output, OutputFile::reasonOf(error));
}

template <typename T>
void Shape<T>::save(const std::string& path, bool overwrite) const {
    const std::string output = outputName(path);

    if (!overwrite && OutputFile::targetExists(output))
        throwFileError<FileWriteError>(kSaveWhere, "File already exists", output);

    // Written beside the file and renamed over it once complete, so a failure
    // leaves an earlier file whole; numbers in the classic format.
    OutputFile out(output);
    if (!out.isOpen()) refuseOutput(output, out.reason());
    try {
        write(out.stream());
    } catch (FileError& e) {
        if (e.getFile().empty()) e.setFile(output);
        if (e.getReason().empty()) e.setReason(out.reason());
        throw;
    }
    if (!out.commit()) refuseOutput(output, out.reason());
}

#define SHAPEKIT_INSTANTIATE(T)                                            \
    template Shape<T>* Shape<T>::loadFile(const std::string&);             \
    template void Shape<T>::load(const std::string&);                      \
    template void Shape<T>::save(const std::string&, bool) const;          \
    template std::string Shape<T>::outputName(const std::string&) const;    \
    template void Shape<T>::checkSaveTarget(const std::string&) const;
SHAPEKIT_GEOMETRY_TYPES(SHAPEKIT_INSTANTIATE)
#undef SHAPEKIT_INSTANTIATE
