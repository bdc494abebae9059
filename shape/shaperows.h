#ifndef SHAPEKIT_SHAPE_SHAPEROWS_H
#define SHAPEKIT_SHAPE_SHAPEROWS_H

#include <algorithm>
#include <cstddef>
#include <memory>
#include <type_traits>
#include <vector>

#include "linalg/vecmatvector.h"
#include "shape/constvertexiterator.h"
#include "shape/shape.h"
#include "shape/shapeset.h"
#include "shape/vertexiterator.h"

template <typename T>
class QuadMesh;

// A shape set seen as n rows of d coordinates: row i is the shape vector of
// shape i, coordinate c of the k-th vertex its vertex iterator yields at
// k * space + c. Rows are read from the vertices and written back to them in
// place through one walk, which makes the shape vector's checks, so that the
// shape vector, the set's mean shape, the PCA and the interpolation of shapes
// all read shapes the same way. Internal to the shape library and the
// analysis. Provided for int, float, double and long double.
template <typename T>
class ShapeRows {
public:
    // A walk over one row, a band of coordinates at a time; S is
    // const Shape<T> to read the row, Shape<T> to write it.
    template <typename S>
    class Walk;
    typedef Walk<const Shape<T>> Reader;
    typedef Walk<Shape<T>> Writer;
    class Panel;

    // The shapes of set, shared and not checked; they must outlive this
    // object.
    explicit ShapeRows(const ShapeSet<T>& set);

    // What ShapeSet<T>::average() refuses before it adds a shape, with its
    // signature: UsageError "This set contains a null shape" for a null
    // entry, "Shapes in this set are not of the same type" unless every
    // entry has the kind of entry 0. The set must not be empty.
    void requireOneKind() const;
    // The mean row, bit for bit the shape vector of ShapeSet<T>::average():
    // for the real types the plain mean (the rows summed in set order,
    // divided by n) corrected by the mean of the rows' differences from it,
    // every step in T (see elem::meanOrigin), so that it is as accurate far
    // from the origin as near it, and formed again from the coordinates
    // scaled down by a power of two where a sum passed the largest finite
    // value, so that it is finite wherever the rows are and their exact mean
    // is; for int the sum of the rows divided by n.
    // Raises what average() raises: the errors above, then for each shape in
    // order the refusal of Shape<T>::operator+=. The set must not be empty.
    Vector<T> mean() const;
    // ShapeSet<T>::average() of a set that is not empty: a detached clone of
    // shape 0 holding the mean row; the caller owns it.
    Shape<T>* meanShape() const;
    // A reader of row i to be taken less the mean row: the SizeError of
    // Vector<T>::operator- unless row i has as many coordinates as mean.
    Reader centred(int i, const Vector<T>& mean) const;
    // Row i less the mean row, to out[0 .. d-1], and then, when residual is
    // given, less residual[0 .. d-1] (two roundings); the same errors.
    void centred(int i, const Vector<T>& mean, T* out, const T* residual = nullptr) const;

    // The shape vector of shape (Shape<T>::toVector).
    static Vector<T> read(const Shape<T>& shape);
    // Writes x into the vertices of shape (Shape<T>::fromVector): UsageError
    // "Size mismatch between this shape and the argument vector" unless x
    // has as many elements as the row, before anything changes.
    static void write(const Vector<T>& x, Shape<T>& shape);

    // The refusals of Shape<T>::operator+= and operator-= (UsageError "Shapes
    // are not compatible for addition" with the operator's signature) unless
    // a and b have one kind, space dimension and vertex count.
    static void requireAddable(const Shape<T>& a, const Shape<T>& b);
    static void requireSubtractable(const Shape<T>& a, const Shape<T>& b);
    // UsageError "This set contains a null shape" with the given signature.
    [[noreturn]] static void refuseNullShape(const char* where);
    // The walk's refusal: SizeError "Incompatible vector dimensions" with the
    // signature of Shape<T>::toVector (reading) or fromVector (writing).
    [[noreturn]] static void refuseRead();
    [[noreturn]] static void refuseWrite();

private:
    // Quad meshes add their own way (level heights, caps, errors raised
    // again with their call), so their mean row is that of the averaged
    // shape.
    bool addsItsOwnWay() const;
    Vector<T> rowMean() const;
    // Writes into mean, the sum of this set's quad meshes divided by n, the
    // mean row of the meshes, and into each cap that mean kept the mean of
    // the meshes' caps at that end.
    void meshMean(QuadMesh<T>& mean) const;

    const ShapeSet<T>& set;
};

// The walk takes getNumVertices() vertices of getSpace() coordinates each
// (further coordinates of a longer vertex are not in the row). A shorter
// vertex, or a vertex iterator that yields fewer or more vertices than
// getNumVertices(), is refused with refuseRead or refuseWrite when the walk
// reaches it; finish() looks past the last vertex. The shape must outlive
// the walk and keep its vertex list while it runs.
template <typename T>
template <typename S>
class ShapeRows<T>::Walk {
    static constexpr bool writing = !std::is_const<S>::value;
    typedef typename std::conditional<writing, T, const T>::type Coordinate;
    typedef typename std::conditional<writing, VertexIterator<T>, ConstVertexIterator<T>>::type Iterator;

public:
    explicit Walk(S& shape) : it(shape), space(shape.getSpace()), vertices(shape.getNumVertices()), component(space) {}
    Walk(const Walk&) = delete;
    Walk& operator=(const Walk&) = delete;

    // The next count coordinates (no more than are left) to out[0],
    // out[stride], ..., less less[0 .. count-1] when less is given, and then
    // less then[0 .. count-1] when that is given too.
    void take(T* out, std::size_t stride, int count, const T* less = nullptr, const T* then = nullptr) {
        if (less && then)
            band(count, [&](const T& v, int t) { out[t * stride] = (v - less[t]) - then[t]; });
        else if (less)
            band(count, [&](const T& v, int t) { out[t * stride] = v - less[t]; });
        else
            band(count, [&](const T& v, int t) { out[t * stride] = v; });
    }
    // The whole row, on a walk that has taken nothing yet: f(v, at) for each
    // vertex in turn, v its getSpace() coordinates and at the place of v[0]
    // in the row, then the check that no vertex is left over.
    template <typename F>
    void whole(F f) {
        Coordinate* v = nullptr;
        int size = 0;
        for (int k = 0; k < vertices; ++k) {
            if (!it.currentCoordinates(v, size) || size < space) refuse();
            f(v, k * space);
            it++;
        }
        if (it.currentCoordinates(v, size)) refuse();
        vertex = vertices;
    }
    // After the last coordinate: refuses a vertex left over, or one missing
    // from a row whose coordinates were not all taken.
    void finish() {
        while (vertex < vertices) advance();
    }

private:
    // Calls f(coordinate, t) for the next count coordinates, t = 0 ..
    // count-1.
    template <typename F>
    void band(int count, F f) {
        // Before the first vertex both are null.
        Coordinate* v = current ? current + component : nullptr;
        Coordinate* end = current ? current + space : nullptr;
        for (int t = 0; t < count; ++t) {
            if (v == end) {
                advance();
                v = current;
                end = current + space;
            }
            f(*v++, t);
        }
        component = static_cast<int>(v - current);
    }
    // Onto the next vertex, which must exist and be long enough while the
    // count lasts, and must not exist after it.
    void advance() {
        if (vertex >= 0) it++;
        ++vertex;
        component = 0;
        int size = 0;
        const bool on = it.currentCoordinates(current, size);
        if (vertex < vertices ? !on || size < space : on) refuse();
    }
    [[noreturn]] static void refuse() { writing ? refuseWrite() : refuseRead(); }

    Iterator it;
    const int space;
    const int vertices;
    int vertex = -1;
    int component;
    Coordinate* current = nullptr;
};

// Several rows less a mean row, read a band of coordinates at a time into a
// panel of lanes, one row per lane, coordinate by coordinate: element
// t * width + j is coordinate t of the band in lane j. Lanes without a row
// read zeros.
template <typename T>
class ShapeRows<T>::Panel {
public:
    // Bands of at most band coordinates over width lanes, each row less mean
    // and then, when residual is given, less residual[0 .. d-1] (as
    // centred() takes them); mean and residual must outlive the panel.
    Panel(const ShapeRows<T>& rows, const Vector<T>& mean, int width, int band, const T* residual = nullptr);
    // Starts rows first .. first+count-1 (count <= width) on lanes 0 ..
    // count-1, with the errors of centred().
    void start(int first, int count);
    // The next w coordinates (w <= band, no more than are left).
    const T* next(int w);
    // After the last band: refuses a row whose walk goes on.
    void finish();

private:
    const ShapeRows<T>& rows;
    const Vector<T>& mean;
    const T* residual;
    const int width;
    std::vector<T> lanes;
    std::vector<std::unique_ptr<Reader>> walks;
    int position = 0;
};

#endif
