// How the vertices of one shape move onto those of another.

#include "shape/constvertexiterator.h"
#include "shape/shape.h"
#include "shape/vertexiterator.h"
#include "stack/curvestack.h"
#include "support/elementtraits.h"
#include "support/exception.h"
#include "support/filewriteerror.h"
#include "support/outputfile.h"
#include "support/sizeerror.h"

namespace {

// A vertex of s with more than d coordinates: it has no place in the d
// columns of a deformation.
void refuseLongVertex(const char* where) {
    throwError<SizeError>(where, "A vertex has more coordinates than the space dimension");
}

// Refuses a vertex of s with fewer than d coordinates (refuseShort) or more
// (refuseLongVertex), and a walk that ends before s's n vertices
// (refuseUnserved). A pass of its own, so that nothing is opened, written or
// built for a pair that cannot be taken whole; it reads no coordinate and
// costs little beside what it precedes.
template <typename T>
void checkVertices(const Shape<T>& s, int d, int n, void (*refuseShort)(const char*),
                   void (*refuseUnserved)(const char*), const char* where) {
    const T* v;
    int m;
    int walked = 0;
    for (ConstVertexIterator<T> it(s); it.currentCoordinates(v, m); it++, ++walked) {
        if (m < d) refuseShort(where);
        if (m > d) refuseLongVertex(where);
    }
    if (walked != n) refuseUnserved(where);
}

}  // namespace

template <typename T>
void Shape<T>::saveDeformations(const Shape<T>& s, const std::string& path, bool overwrite) const {
    const char* where = "void Shape<T>::saveDeformations(const Shape&,const string&) const";
    const int d = getSpace();
    const int n = getSize();
    if (d != s.getSpace() || n != s.getSize()) throwError<SizeError>(where, "Space or size mismatch between shapes");
    // Each line holds d coordinates of a vertex of both shapes.
    checkVertices(*this, d, n, refuseShortVertex, refuseUnservedWalk, where);
    checkVertices(s, d, n, refuseShortVertex, refuseUnservedWalk, where);
    if (!overwrite && OutputFile::targetExists(path))
        throwError<FileWriteError>(where, "File " + path + " already exists");
    // Written beside the file and renamed over it once complete; numbers in
    // the classic format.
    OutputFile out(path);
    if (!out.isOpen()) throwFileError<FileWriteError>(where, "Cannot open file for writing", path, out.reason());
    std::ostream& os = out.stream();
    ConstVertexIterator<T> from(*this);
    ConstVertexIterator<T> to(s);
    for (; from.current() != nullptr && to.current() != nullptr; from++, to++) {
        const Vector<T>& v = *from.current();
        const Vector<T>& w = *to.current();
        for (int j = 0; j < d; ++j) os << v[j] << '\t';
        for (int j = 0; j < d; ++j) os << elem::sub(w[j], v[j]) << '\t';
        os << '\n';
        os.flush();
    }
    if (!out.commit()) throwFileError<FileWriteError>(where, "Cannot open file for writing", path, out.reason());
}

template <typename T>
CurveStack<T> Shape<T>::deformations(const Shape<T>& s) const {
    const char* where = "CurveStack<T> Shape<T>::deformations(const Shape&) const";
    const int d = getSpace();
    const int n = getSize();
    if (d != s.getSpace() || n != s.getSize()) throwError<SizeError>(where, "Space or size mismatch between shapes");
    // Each segment takes d coordinates of a vertex of both shapes.
    checkVertices(*this, d, n, refuseShortVertex, refuseUnservedWalk, where);
    checkVertices(s, d, n, refuseShortVertex, refuseUnservedWalk, where);
    CurveStack<T> stack(d, n, 2, 0, 0, true);
    ConstVertexIterator<T> from(*this);
    ConstVertexIterator<T> to(s);
    for (int i = 0; i < n; ++i, from++, to++) {
        stack[i][0] = *from.current();
        stack[i][1] = *to.current();
    }
    return stack;
}

#define SHAPEKIT_INSTANTIATE(T)                                                                   \
    template void Shape<T>::saveDeformations(const Shape<T>&, const std::string&, bool) const; \
    template CurveStack<T> Shape<T>::deformations(const Shape<T>&) const;
SHAPEKIT_GEOMETRY_TYPES(SHAPEKIT_INSTANTIATE)
#undef SHAPEKIT_INSTANTIATE
