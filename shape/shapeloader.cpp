// Loading and saving shapes by kind: the file header names the kind, the
// kind's class reads and writes the rest.

#include <istream>
#include <locale>
#include <memory>
#include <string>
#include <typeinfo>

#include "geometry/curve.h"
#include "geometry/edge.h"
#include "geometry/triangle.h"
#include "geometry/trimesh.h"
#include "geometry/vertices.h"
#include "shape/fieldreader.h"
#include "shape/filewindow.h"
#include "shape/shape.h"
#include "stack/curvestack.h"
#include "stack/quadmesh.h"
#include "stack/vertexstack.h"
#include "support/fileformaterror.h"
#include "support/fileinfo.h"
#include "support/filereaderror.h"
#include "support/filewriteerror.h"
#include "support/outputfile.h"

namespace {

// Extension letters of each kind, indexed by its type number.
const char* const extensionLetters[] = {"cv", "cv", "cs", "cs", "qm", "qm", "vx", "vs", "tm"};

// The FileReadError of a file that cannot be opened or read.
[[noreturn]] void refuseFile(const char* where, const std::string& path, const FileWindow& window) {
    throwFileError<FileReadError>(where, "Cannot open file for reading", path, window.reason());
}

// What comes before any refusal the reader raised (or its success): a read
// that failed, then the refusal of a count that the input, read on to judge
// it, turned out too short for.
void settle(FileWindow& window, const char* where, const std::string& path) {
    const FileFormatError* refused = window.settle();
    if (window.failed()) refuseFile(where, path, window);
    if (refused) {
        FileFormatError e(*refused);
        e.setFile(path);
        throw e;
    }
}

// Raises FileFormatError with these texts and file at offset in the file (at
// the end of what was read when -1), located there.
[[noreturn]] void refuseHeader(FileWindow& window, const char* where, const char* what, const std::string& path,
                               long long offset) {
    FileFormatError e;
    e.setWhere(where);
    e.setWhat(what);
    e.setFile(path);
    e.setOffset(offset >= 0 ? offset : window.offsetOf(window.end()));
    window.locate(e, true);
    if (window.failed()) refuseFile(where, path, window);
    throw e;
}

// Judges what else comes before the reader's success, then refuses anything
// but blank space from the reading position on: "Unexpected content after
// the end of the shape", with the line and text of what follows.
void refuseRest(FileWindow& window, const char* where, const std::string& path) {
    const long long rest = window.restBegin();
    FileFormatError tail;
    if (rest >= 0) {
        tail.setWhere(where);
        tail.setWhat("Unexpected content after the end of the shape");
        tail.setFile(path);
        tail.setOffset(rest);
        window.locate(tail, false);
    }
    settle(window, where, path);
    if (rest >= 0) throw tail;
}

// Whether two reports say the same, every field.
bool sameReport(const FileFormatError& a, const FileFormatError& b) {
    return a.getWhere() == b.getWhere() && a.getWhat() == b.getWhat() && a.getFile() == b.getFile() &&
           a.getOffset() == b.getOffset() && a.getLine() == b.getLine() && a.getText() == b.getText() &&
           a.getRemark() == b.getRemark();
}

// The refusal of text after the shape, run by a kind's reader before it
// changes the shape.
class TailCheck : public FieldReader::CommitCheck {
public:
    template <typename T>
    TailCheck(std::istream& is, const Shape<T>& shape, FileWindow& window, const std::string& path,
              const char* where)
        : CommitCheck(is, shape), window(window), path(path), where(where) {}

    // Whether e is the report that check() raised, whole already.
    bool raised(const FileFormatError& e) const { return thrown && sameReport(e, *thrown); }

    void check() override {
        try {
            refuseRest(window, where, path);
        } catch (const FileFormatError& e) {
            thrown.reset(new FileFormatError(e));
            throw;
        }
    }

private:
    FileWindow& window;
    const std::string& path;
    const char* where;
    std::unique_ptr<FileFormatError> thrown;
};

// Whether shape is exactly one of the library's kinds, whose reader is the
// whole of its read. A class of the user's own may read a format of its own
// around the shape, a trailer after it among them.
template <typename T>
bool libraryKind(const Shape<T>& shape) {
    const std::type_info& t = typeid(shape);
    return t == typeid(Vertices<T>) || t == typeid(Curve<T>) || t == typeid(Edge<T>) || t == typeid(Triangle<T>) ||
           t == typeid(TriMesh<T>) || t == typeid(VertexStack<T>) || t == typeid(CurveStack<T>) ||
           t == typeid(QuadMesh<T>);
}

// shape.read of the file in the window, in the classic number format
// whatever the global locale; the reader's file errors carry path as their
// file name, and its format errors the line and text where it stopped. The
// readers stop right after the content that the headers declare (a stream
// may hold more after a shape); a file holds that content alone, so anything
// but blank space after it is refused with FileFormatError, where text
// `where`: a vertex line with a number too many or a count below the lines
// given would otherwise load with shifted or missing vertices. The kinds'
// readers refuse it before they change the shape (FieldReader::CommitCheck);
// for a class of the user's own, what follows the shape is the class's to
// read, and what it leaves after its read returns is refused then. Another
// load's refusal that the class lets through keeps that load's report.
template <typename T>
void readContents(Shape<T>& shape, FileWindow& window, const std::string& path, const char* where) {
    std::istream is(&window);
    is.imbue(std::locale::classic());
    std::unique_ptr<TailCheck> tail;
    if (libraryKind(shape)) tail.reset(new TailCheck(is, shape, window, path, where));
    // A kind's read that the reader tried and caught leaves nothing for the
    // reports of what it read after it.
    try {
        shape.read(is);
    } catch (FileFormatError& e) {
        if (tail && tail->raised(e)) throw;
        window.readingRefused(&e);
        // Another load's refusal (a class that loads a file of its own, or
        // throws a refusal kept from an earlier load, of this path or
        // another) passes as that load gave it: its place is in that load's
        // text, which this window does not hold.
        if (window.foreign(e) || (!e.getFile().empty() && e.getFile() != path)) {
            settle(window, where, path);
            throw;
        }
        if (e.getFile().empty()) e.setFile(path);
        window.locate(e, true);
        settle(window, where, path);
        throw;
    } catch (FileError& e) {
        window.readingRefused(nullptr);
        if (e.getFile().empty()) e.setFile(path);
        settle(window, where, path);
        throw;
    } catch (...) {
        window.readingRefused(nullptr);
        settle(window, where, path);
        throw;
    }
    window.readingEnds();
    // A class of the user's own, or a reader that changes the shape as it
    // reads: what it left after the shape.
    if (!tail || !tail->passed()) refuseRest(window, where, path);
}

// Runs read() on the file in window: a format error that it raises leaves
// signed as this load's (FileWindow::sign), for any load that it passes
// through later.
template <class Read>
void signedReading(FileWindow& window, Read read) {
    try {
        read();
    } catch (FileFormatError& e) {
        window.sign(e);
        throw;
    }
}

// Reads the header as the dispatch does, judging it as it is read, which
// rules out a file that is not a shape from its first bytes: an empty shape
// of the kind that it names, whose reader goes on after it (what the kind's
// constructor from a path does).
template <typename T>
Shape<T>* emptyKind(FileWindow& window, const std::string& path, const char* where) {
    const FileWindow::Header header = window.readHeader();
    if (window.failed()) refuseFile(where, path, window);
    if (header.markerAt < 0 || header.marker != '#')
        refuseHeader(window, where, "Invalid shape description format", path, header.markerAt);
    // An int that cannot be read counts as a type outside the table.
    const int type = header.typeRead ? header.type : -1;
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
            refuseHeader(window, where, "Unknown shape type", path, header.typeAt);
    }
    window.giveHeader(type);
    return shape.release();
}

}  // namespace

template <typename T>
Shape<T>* Shape<T>::loadFile(const std::string& path) {
    const char* where = "Shape<T>* Shape<T>::loadFile(const string&)";
    FileWindow window(path);
    if (!window.isOpen()) refuseFile(where, path, window);
    std::unique_ptr<Shape<T>> shape;
    signedReading(window, [&] {
        shape.reset(emptyKind<T>(window, path, where));
        readContents(*shape, window, path, where);
    });
    shape->setName(FileInfo::baseName(path));
    return shape.release();
}

template <typename T>
void Shape<T>::load(const std::string& path) {
    const char* where = "Shape<T>::load(const string&)";
    // The reader judges the header as it reads it, as the rest.
    FileWindow window(path);
    if (!window.isOpen()) refuseFile(where, path, window);
    signedReading(window, [&] { readContents(*this, window, path, where); });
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
