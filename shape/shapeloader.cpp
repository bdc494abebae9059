// Loading and saving shapes by kind: the file header names the kind, the
// kind's class reads and writes the rest.

#include <algorithm>
#include <cstring>
#include <istream>
#include <locale>
#include <memory>
#include <streambuf>

#include "geometry/curve.h"
#include "geometry/trimesh.h"
#include "geometry/vertices.h"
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

    // Whether nothing but blanks, tabs, line ends and carriage returns is
    // left from the current position on.
    bool restIsBlank() const {
        for (const char* p = gptr(); p != egptr(); ++p)
            if (*p != ' ' && *p != '\n' && *p != '\t' && *p != '\r') return false;
        return true;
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

// shape.read of the file's contents, in the classic number format whatever
// the global locale; the reader's file errors carry path as their file name.
// The readers stop right after the content that the headers declare (a
// stream may hold more after a shape); a file holds that content alone, so
// anything but blank space after it is refused with FileFormatError, where
// text `where`: a vertex line with a number too many or a count below the
// lines given would otherwise load with shifted or missing vertices.
template <typename T>
void readContents(Shape<T>& shape, const FileContents& contents, const std::string& path, const char* where) {
    MemoryBuffer buffer(contents.begin(), contents.end());
    std::istream is(&buffer);
    is.imbue(std::locale::classic());
    try {
        shape.read(is);
    } catch (FileError& e) {
        if (e.getFile().empty()) e.setFile(path);
        throw;
    }
    if (!buffer.restIsBlank())
        throwFileError<FileFormatError>(where, "Unexpected content after the end of the shape", path);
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
    if (marker != '#') throwFileError<FileFormatError>(where, "Invalid shape description format", path);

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
            // Outside 0 to 8.
            throwFileError<FileFormatError>(where, "Unknown shape type", path);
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
