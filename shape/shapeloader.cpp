// Loading and saving shapes by kind: the file header names the kind, the
// kind's class reads and writes the rest. Each kind joins the dispatch below
// once its class exists; until then its files are refused.

#include <filesystem>
#include <fstream>
#include <memory>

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

namespace {

// Extension letters of each kind, indexed by its type number.
const char* const extensionLetters[] = {"cv", "cv", "cs", "cs", "qm", "qm", "vx", "vs", "tm"};

// Re-raises a reader's file error with the path as its file name, keeping its
// class, where and what texts.
template <class E>
[[noreturn]] void withFile(const E& e, const std::string& path) {
    E copy(e);
    if (copy.getFile().empty()) copy.setFile(path);
    throw copy;
}

}  // namespace

template <typename T>
Shape<T>* Shape<T>::loadFile(const std::string& path) {
    const char* where = "Shape<T>* Shape<T>::loadFile(const string&)";
    char marker = 0;
    int type = -1;
    {
        std::ifstream is(path.c_str(), std::ios::in);
        if (!is) throwFileError<FileReadError>(where, "Cannot open file for reading", path);
        if (!(is >> marker)) marker = 0;
        // A failed extraction counts as a type outside the table.
        if (!(is >> type)) type = -1;
    }
    if (marker != '#') throwFileError<FileFormatError>(where, "Invalid shape description format", path);

    std::unique_ptr<Shape<T>> shape;
    switch (type) {
        case CLOSED_CURVE:
        case OPEN_CURVE:
            shape.reset(new Curve<T>(path));
            break;
        case CLOSED_CURVE_STACK:
        case OPEN_CURVE_STACK:
            shape.reset(new CurveStack<T>(path));
            break;
        case CLOSED_QUAD_MESH:
        case OPEN_QUAD_MESH:
            shape.reset(new QuadMesh<T>(path));
            break;
        case VERTICES:
            shape.reset(new Vertices<T>(path));
            break;
        case VERTEX_STACK:
            shape.reset(new VertexStack<T>(path));
            break;
        case TRI_MESH:
            shape.reset(new TriMesh<T>(path));
            break;
        default:
            // Outside 0 to 8.
            throwFileError<FileFormatError>(where, "Unknown shape type", path);
    }
    shape->setName(FileInfo::baseName(path));
    return shape.release();
}

template <typename T>
void Shape<T>::load(const std::string& path) {
    std::ifstream is(path.c_str(), std::ios::in);
    if (!is) throwFileError<FileReadError>("Shape<T>::load(const string&)", "Cannot open file for reading", path);
    try {
        read(is);
    } catch (const FileFormatError& e) {
        withFile(e, path);
    } catch (const FileReadError& e) {
        withFile(e, path);
    }
}

template <typename T>
void Shape<T>::save(const std::string& path, bool overwrite) const {
    const char* where = "void Shape::save(const string&,const bool) const";
    std::string output = path;
    const int type = static_cast<int>(getShapeType());
    if (type >= 0 && type <= 8 && FileInfo::suffixName(path) != extensionLetters[type])
        output += std::string(".") + extensionLetters[type];

    // Existence is a file-status check: a file that exists but cannot be read
    // is still refused.
    std::error_code ec;
    if (!overwrite && std::filesystem::exists(output, ec))
        throwFileError<FileWriteError>(where, "File already exists", output);

    std::ofstream os(output.c_str(), std::ios::out | std::ios::trunc);
    if (!os.is_open()) throwFileError<FileWriteError>(where, "Cannot open file for writing", output);
    try {
        write(os);
    } catch (const FileWriteError& e) {
        withFile(e, output);
    }
    os.close();
    if (os.fail()) throwFileError<FileWriteError>(where, "Cannot open file for writing", output);
}

#define SHAPEKIT_INSTANTIATE(T)                                            \
    template Shape<T>* Shape<T>::loadFile(const std::string&);             \
    template void Shape<T>::load(const std::string&);                      \
    template void Shape<T>::save(const std::string&, bool) const;
SHAPEKIT_GEOMETRY_TYPES(SHAPEKIT_INSTANTIATE)
#undef SHAPEKIT_INSTANTIATE
