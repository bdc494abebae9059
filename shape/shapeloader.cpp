// Loading and saving shapes by kind: the file header names the kind, the
// kind's class reads and writes the rest.

#include <algorithm>
#include <cstring>
#include <istream>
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

// A whole file in memory: read once, then parsed through a stream that seeks
// and tells lengths without system calls. One buffer per thread serves every
// file, so loading many small files allocates nothing per file; a buffer grown
// past kKeptBytes is released once its file has been parsed. A file read while
// another one is held (a reader loading a second file) gets a buffer of its own.
class FileContents {
public:
    FileContents() : used(shared().inUse ? &own : &shared()) { used->inUse = true; }
    FileContents(const FileContents&) = delete;
    FileContents& operator=(const FileContents&) = delete;
    ~FileContents() {
        used->inUse = false;
        if (used->capacity > kKeptBytes) {
            used->bytes.reset();
            used->capacity = 0;
        }
    }

    // Reads the whole file; false when it cannot be opened or read (a
    // folder, say), reason() then giving the system's reason.
    bool read(const std::string& path) {
        InputFile in(path);
        if (!in.isOpen()) {
            failure = in.reason();
            return false;
        }
        Store& s = *used;
        // Room for the whole file at once when its size is known, and one
        // byte more to meet its end.
        const std::size_t wanted =
            in.sizeHint() >= 0 ? static_cast<std::size_t>(in.sizeHint()) + 1 : kFirstBytes;
        if (s.capacity < wanted) {
            s.bytes.reset();
            s.bytes.reset(new char[std::max(wanted, kFirstBytes)]);
            s.capacity = std::max(wanted, kFirstBytes);
        }
        length = 0;
        for (;;) {
            if (length == s.capacity) {
                std::unique_ptr<char[]> larger(new char[2 * s.capacity]);
                std::memcpy(larger.get(), s.bytes.get(), length);
                s.bytes.swap(larger);
                s.capacity *= 2;
            }
            const std::size_t room = s.capacity - length;
            const std::size_t got = in.read(s.bytes.get() + length, room);
            length += got;
            if (got < room) break;
        }
        if (in.failed()) {
            failure = in.reason();
            return false;
        }
        return true;
    }
    char* begin() const { return used->bytes.get(); }
    char* end() const { return used->bytes.get() + length; }
    // Why the last read failed, as the system tells it.
    const std::string& reason() const { return failure; }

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
    Store own;
    Store* used;
    std::size_t length = 0;
    std::string failure;
};

// Read-only stream buffer over bytes in memory, positioned like a file.
class MemoryBuffer : public std::streambuf {
public:
    MemoryBuffer(char* begin, char* end) { setg(begin, begin, end); }

    // The offset of the first character from the current position on that
    // is not blank space; -1 when there is none.
    long long restBegin() const {
        for (const char* p = gptr(); p != egptr(); ++p)
            if (!isFieldBlank(*p)) return p - eback();
        return -1;
    }

protected:
    pos_type seekoff(off_type offset, std::ios_base::seekdir dir, std::ios_base::openmode which) override {
        if (!(which & std::ios_base::in)) return pos_type(off_type(-1));
        const off_type size = egptr() - eback();
        const off_type base = dir == std::ios_base::beg ? 0 : dir == std::ios_base::cur ? gptr() - eback() : size;
        const off_type target = base + offset;
        if (target < 0 || target > size) return pos_type(off_type(-1));
        setg(eback(), eback() + target, egptr());
        return pos_type(target);
    }
    pos_type seekpos(pos_type position, std::ios_base::openmode which) override {
        return seekoff(off_type(position), std::ios_base::beg, which);
    }
};

// ------------------------------------------------- where the content goes wrong

// The longest field text an error carries; a longer one is cut there and
// "..." appended.
const std::size_t kFieldShown = 60;

// Walks a text field by field (a field: characters other than blank space),
// counting its lines.
class FieldWalk {
public:
    FieldWalk(const char* begin, const char* end) : begin(begin), end(end), at(begin) {}

    // Moves on to offset (never back).
    void moveTo(long long offset) {
        for (const char* to = begin + std::min<long long>(offset, end - begin); at < to; ++at)
            if (*at == '\n') ++line;
    }
    // Moves to the start of the next field; false when only blank space is
    // left.
    bool toField() {
        for (; at < end && isFieldBlank(*at); ++at)
            if (*at == '\n') ++line;
        return at < end;
    }
    // Moves past the field it stands at.
    void pastField() {
        while (at < end && !isFieldBlank(*at)) ++at;
    }
    long long offset() const { return at - begin; }
    long long lineNumber() const { return line; }

private:
    const char* begin;
    const char* end;
    const char* at;
    long long line = 1;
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
std::string splitItem(const char* begin, const char* end, const std::vector<FieldReader::Run>& runs, long long stop,
                      bool refused) {
    FieldWalk walk(begin, end);
    for (const FieldReader::Run& run : runs) {
        if (run.begin < walk.offset()) continue;  // runs come in order
        walk.moveTo(run.begin);
        const FieldReader::Group& group = run.group;
        for (long long item = 0; item < run.values / group.size; ++item) {
            long long line = 0;
            for (int f = 0; f < group.size; ++f) {
                const bool more = walk.toField();
                if (!more || walk.offset() > stop || (!refused && walk.offset() == stop))
                    return f > 0 && !more && stop >= end - begin ? lineEndsInItem(line, f, group) : std::string();
                if (f == 0) line = walk.lineNumber();
                else if (walk.lineNumber() != line) return lineEndsInItem(line, f, group);
                walk.pastField();
            }
        }
    }
    return std::string();
}

// Works out, from the contents of the file, the line and field text of the
// place where e says reading stopped, and a remark on the layout there: a
// byte-order mark that the file begins with, or an item split by a line end
// (splitItem, with the runs read and `refused` as there). At the end of the
// input, the line is that of the last field and there is no text. Nothing
// when e tells no place.
void locate(FileFormatError& e, const FileContents& contents, const std::vector<FieldReader::Run>& runs,
            bool refused) {
    const long long offset = e.getOffset();
    if (offset < 0) return;
    const char* const begin = contents.begin();
    const char* const end = contents.end();
    const long long size = end - begin;
    long long at = std::min(offset, size);
    const bool onField = at < size && !isFieldBlank(begin[at]);
    if (!onField) {
        // The last field before the place, if any.
        while (at > 0 && isFieldBlank(begin[at - 1])) --at;
        if (at == 0) return;
        --at;
    }
    e.setLine(1 + std::count(begin, begin + at, '\n'));
    if (onField) {
        const char* last = begin + at;
        while (last < end && !isFieldBlank(*last)) ++last;
        const std::size_t length = static_cast<std::size_t>(last - (begin + at));
        e.setText(length <= kFieldShown ? std::string(begin + at, last) : std::string(begin + at, kFieldShown) + "...");
    }
    if (size >= 3 && std::memcmp(begin, "\xEF\xBB\xBF", 3) == 0 && offset <= 3)
        e.setRemark("The file begins with a UTF-8 byte-order mark");
    else
        e.setRemark(splitItem(begin, end, runs, offset, refused));
}

// Raises FileFormatError with these texts and file, at offset in the
// contents, located there (locate) with the runs read so far.
[[noreturn]] void refuseContents(const char* where, const char* what, const std::string& path,
                                 const FileContents& contents, long long offset,
                                 const std::vector<FieldReader::Run>& runs = {}, bool refused = true) {
    FileFormatError e;
    e.setWhere(where);
    e.setWhat(what);
    e.setFile(path);
    e.setOffset(offset);
    locate(e, contents, runs, refused);
    throw e;
}

// The offset of the first field of the contents from offset on; their size
// when there is none.
long long fieldFrom(const FileContents& contents, long long offset) {
    const char* p = contents.begin() + offset;
    while (p < contents.end() && isFieldBlank(*p)) ++p;
    return p - contents.begin();
}

// shape.read of the file's contents, in the classic number format whatever
// the global locale; the reader's file errors carry path as their file name,
// and its format errors the line and text where it stopped. The readers stop
// right after the content that the headers declare (a stream may hold more
// after a shape); a file holds that content alone, so anything but blank
// space after it is refused with FileFormatError, where text `where`: a
// vertex line with a number too many or a count below the lines given would
// otherwise load with shifted or missing vertices.
template <typename T>
void readContents(Shape<T>& shape, const FileContents& contents, const std::string& path, const char* where) {
    MemoryBuffer buffer(contents.begin(), contents.end());
    std::istream is(&buffer);
    is.imbue(std::locale::classic());
    FieldReader::Layout layout(is);
    try {
        shape.read(is);
    } catch (FileFormatError& e) {
        if (e.getFile().empty()) e.setFile(path);
        locate(e, contents, layout.runs(), true);
        throw;
    } catch (FileError& e) {
        if (e.getFile().empty()) e.setFile(path);
        throw;
    }
    const long long rest = buffer.restBegin();
    if (rest >= 0)
        refuseContents(where, "Unexpected content after the end of the shape", path, contents, rest, layout.runs(),
                       false);
}

}  // namespace

template <typename T>
Shape<T>* Shape<T>::loadFile(const std::string& path) {
    const char* where = "Shape<T>* Shape<T>::loadFile(const string&)";
    // The file is read once; the header and then the kind's reader parse it
    // from memory.
    FileContents contents;
    if (!contents.read(path))
        throwFileError<FileReadError>(where, "Cannot open file for reading", path, contents.reason());
    char marker = 0;
    int type = -1;
    {
        MemoryBuffer buffer(contents.begin(), contents.end());
        std::istream is(&buffer);
        is.imbue(std::locale::classic());
        if (!(is >> marker)) marker = 0;
        // A failed extraction counts as a type outside the table.
        if (!(is >> type)) type = -1;
    }
    if (marker != '#')
        refuseContents(where, "Invalid shape description format", path, contents, fieldFrom(contents, 0));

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
            // Outside 0 to 8: the field after the marker.
            refuseContents(where, "Unknown shape type", path, contents,
                           fieldFrom(contents, fieldFrom(contents, 0) + 1));
    }
    readContents(*shape, contents, path, where);
    shape->setName(FileInfo::baseName(path));
    return shape.release();
}

template <typename T>
void Shape<T>::load(const std::string& path) {
    const char* where = "Shape<T>::load(const string&)";
    FileContents contents;
    if (!contents.read(path))
        throwFileError<FileReadError>(where, "Cannot open file for reading", path, contents.reason());
    readContents(*this, contents, path, where);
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
