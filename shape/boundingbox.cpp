/*
 * Implements the axis-aligned box's queries and edits on its two stored corner vectors. Before
 * indexing, members check the corner sizes through checkCorners, checkSecondCorner or checkAxis,
 * and raise SizeError or ValueError through throwError with their own signature string. contains
 * and merge read the corners as stored, so their results on a box that is not rectified depend on
 * corner order. rectify, both forms of expand and adjustToResolution change the corners in place.
 * The macro at the end instantiates the template for each type that SHAPEKIT_GEOMETRY_TYPES lists.
 */
#include "shape/boundingbox.h"

#include <cmath>
#include <string>

#include "geometry/vertices.h"
#include "shape/constvertexiterator.h"
#include "shape/shape.h"
#include "support/elementtraits.h"
#include "support/sizeerror.h"
#include "support/valueerror.h"

namespace {

// Corner listing builds 2^d vertices; above this the count leaves int.
const int kMaxCornerDimension = 30;

// The precision in which the grid adjustment halves and moves the corners.
template <typename T>
struct HalvingType {
    // Every element type except long double is halved in double, so int and float corners are
    // moved in double before being converted back.
    typedef double type;
};
template <>
struct HalvingType<long double> {
    // long double keeps its own precision, which a double would round.
    typedef long double type;
};

}  // namespace

template <typename T>
BoundingBox<T>::BoundingBox() {}

template <typename T>
BoundingBox<T>::BoundingBox(const Vector<T>& v1, const Vector<T>& v2) : vertex1(v1), vertex2(v2) {}

template <typename T>
BoundingBox<T>::~BoundingBox() {}

template <typename T>
bool BoundingBox<T>::isValid() const {
    // A first corner without elements makes the box invalid, so the default empty box is not
    // valid.
    return vertex1.getSize() > 0 && vertex2.getSize() == vertex1.getSize();
}

template <typename T>
void BoundingBox<T>::setVertex1(const Vector<T>& v) {
    vertex1 = v;
}

template <typename T>
void BoundingBox<T>::setVertex2(const Vector<T>& v) {
    vertex2 = v;
}

namespace {
const char* const kShortSecondCorner = "The second corner has fewer elements than the first";
}  // namespace

template <typename T>
void BoundingBox<T>::checkCorners(const char* where) const {
    if (vertex2.getSize() != vertex1.getSize())
        throwError<SizeError>(where, "The corners of this box have different sizes");
}

template <typename T>
void BoundingBox<T>::checkSecondCorner(const char* where) const {
    // Only a shorter second corner is refused; a longer one passes, and members that walk d axes
    // ignore its extra elements.
    if (vertex2.getSize() < vertex1.getSize()) throwError<SizeError>(where, kShortSecondCorner);
}

template <typename T>
void BoundingBox<T>::checkAxis(int i, const char* where) const {
    if (i < 0 || i >= vertex1.getSize())
        throwError<SizeError>(where, "Axis index out of range");
    if (i >= vertex2.getSize()) throwError<SizeError>(where, kShortSecondCorner);
}

template <typename T>
T BoundingBox<T>::min(int i) const {
    checkAxis(i, "T BoundingBox<T>::min(int) const");
    // Ties give vertex2's value, which is equal anyway; the result does not depend on corner
    // order.
    return vertex1[i] < vertex2[i] ? vertex1[i] : vertex2[i];
}

template <typename T>
T BoundingBox<T>::max(int i) const {
    checkAxis(i, "T BoundingBox<T>::max(int) const");
    return vertex1[i] > vertex2[i] ? vertex1[i] : vertex2[i];
}

template <typename T>
T BoundingBox<T>::width(int i) const {
    checkAxis(i, "T BoundingBox<T>::width(int) const");
    // The difference is taken as vertex2 - vertex1 in T and then made positive: corners 5 and 2
    // give -3, returned as 3.
    const T w = elem::sub(vertex2[i], vertex1[i]);
    // elem::neg wraps for int, so the smallest int stays defined.
    return w < T(0) ? elem::neg(w) : w;
}

template <typename T>
Vector<T> BoundingBox<T>::widths() const {
    checkSecondCorner("Vector<T> BoundingBox<T>::widths() const");
    const int d = vertex1.getSize();
    // Sized from d, so the extra elements of a longer second corner never appear.
    Vector<T> w(static_cast<unsigned int>(d));
    // checkSecondCorner above already ensures that each width(i) check passes.
    for (int i = 0; i < d; ++i) w[i] = width(i);
    return w;
}

template <typename T>
T BoundingBox<T>::diagonal() const {
    return vertex1.distance(vertex2);
}

template <typename T>
Vector<T> BoundingBox<T>::cog() const {
    Vector<T> c = vertex1 + vertex2;
    // Each sum is halved by elem::div; for int, corners 1 and 4 give 5 / 2 = 2.
    for (int i = 0; i < c.getSize(); ++i) c[i] = elem::div(c[i], elem::fromInt<T>(2));
    return c;
}

template <typename T>
bool BoundingBox<T>::contains(const Vector<T>& p) const {
    const char* where = "bool BoundingBox<T>::contains(const Vector<T>&) const";
    const int d = vertex1.getSize();
    // Returns before any size check, whatever p or the second corner hold.
    if (d == 0) return true;
    checkSecondCorner(where);
    if (p.getSize() < d) throwError<SizeError>(where, "The point has fewer coordinates than the box");
    // vertex1 is the lower bound and vertex2 the upper one, so no point passes an axis where
    // vertex1 > vertex2.
    for (int i = 0; i < d; ++i)
        if (p[i] < vertex1[i] || p[i] > vertex2[i]) return false;
    return true;
}

template <typename T>
bool BoundingBox<T>::containsAny(const Shape<T>& s) const {
    // Stops at the first contained vertex; contains raises SizeError for a vertex with fewer than
    // d coordinates.
    for (ConstVertexIterator<T> it(s); it.current() != nullptr; it++)
        if (contains(*it.current())) return true;
    return false;
}

template <typename T>
Vertices<T> BoundingBox<T>::vertices() const {
    const char* where = "Vertices<T> BoundingBox<T>::vertices() const";
    checkSecondCorner(where);
    const int d = vertex1.getSize();
    if (d > kMaxCornerDimension)
        throwError<SizeError>(where, "Too many dimensions to list the corners");
    // For d = 3 this gives 8 corners.
    const int count = 1 << d;
    Vertices<T> corners(d, count, 0, 0);
    for (int j = 0; j < count; ++j) {
        Vector<T>& v = corners[j];
        // For d = 2, j = 0 takes (vertex2[0], vertex2[1]), j = 1 takes (vertex1[0], vertex2[1]),
        // and j = 3 takes both coordinates from vertex1.
        for (int i = 0; i < d; ++i) v[i] = ((j >> i) & 1) ? vertex1[i] : vertex2[i];
    }
    return corners;
}

template <typename T>
void BoundingBox<T>::rectify() {
    // Equal coordinates are left in place, since only a strictly greater vertex1 coordinate is
    // swapped.
    checkSecondCorner("void BoundingBox<T>::rectify()");
    for (int i = 0; i < vertex1.getSize(); ++i)
        if (vertex1[i] > vertex2[i]) {
            const T t = vertex1[i];
            vertex1[i] = vertex2[i];
            vertex2[i] = t;
        }
}

template <typename T>
void BoundingBox<T>::expand(T amount) {
    // Each corner loops over its own size, so a longer second corner also moves on its extra
    // elements.
    for (int i = 0; i < vertex1.getSize(); ++i) vertex1[i] = elem::sub(vertex1[i], amount);
    for (int i = 0; i < vertex2.getSize(); ++i) vertex2[i] = elem::add(vertex2[i], amount);
}

template <typename T>
void BoundingBox<T>::expand(const Vector<T>& by) {
    const Vector<T> v(by);  // by may be one of the corners
    vertex1 -= v;
    vertex2 += v;
}

template <typename T>
Vector<int> BoundingBox<T>::adjustToResolution(T r) {
    const char* where = "Vector<int> BoundingBox<T>::adjustToResolution(T)";
    // Written so that a NaN resolution is refused as well.
    if (!(r > T(0))) throwError<ValueError>(where, "The resolution must be greater than zero");
    checkSecondCorner(where);
    typedef typename HalvingType<T>::type H;
    const int d = vertex1.getSize();
    Vector<int> cells(static_cast<unsigned int>(d));
    for (int i = 0; i < d; ++i) {
        // width(i) is |vertex2[i] - vertex1[i]|, so the cell count does not depend on corner
        // order.
        const T w = width(i);
        int n;
        if constexpr (ElementTraits<T>::isIntegral) {
            // w >= 0 unless the width wrapped around; r > 0.
            n = w / r + ((w % r) != 0 ? 1 : 0);
        } else {
            // q = w / r is rounded up by ceil and then converted to int by elem::convert.
            const T q = w / r;
            n = elem::convert<int>(std::ceil(q));
        }
        cells[i] = n;
        // The excess is the growth the whole cells need: w = 7 and r = 3 give n = 3 and 9 - 7 = 2.
        const T excess = elem::sub(elem::mul(static_cast<T>(n), r), w);
        // Half of the excess goes to each side; an int excess of 1 gives h = 0.5 before conversion
        // back to T.
        const H h = static_cast<H>(excess) * 0.5;
        // vertex1 moves down and vertex2 up by h: with corners 0 and 7 and an excess of 2, they
        // become -1 and 8.
        vertex1[i] = elem::convert<T>(static_cast<H>(vertex1[i]) - h);
        vertex2[i] = elem::convert<T>(static_cast<H>(vertex2[i]) + h);
    }
    return cells;
}

template <typename T>
BoundingBox<T> BoundingBox<T>::merge(const BoundingBox<T>& other) const {
    // A box with only one empty corner is not empty here, and it meets checkCorners below.
    const bool thisEmpty = vertex1.getSize() == 0 && vertex2.getSize() == 0;
    const bool otherEmpty = other.vertex1.getSize() == 0 && other.vertex2.getSize() == 0;
    // An empty box returns the other box unchanged, without checking its corners.
    if (thisEmpty) return other;
    if (otherEmpty) return *this;
    const char* where = "BoundingBox<T> BoundingBox<T>::merge(const BoundingBox<T>&) const";
    checkCorners(where);
    other.checkCorners(where);
    const int d = vertex1.getSize();
    // Both boxes have matching corners by now, so comparing first corners compares dimensions.
    if (other.vertex1.getSize() != d)
        throwError<SizeError>(where, "The two boxes have different dimensions");
    Vector<T> lo(static_cast<unsigned int>(d));
    Vector<T> hi(static_cast<unsigned int>(d));
    for (int i = 0; i < d; ++i) {
        // Takes the lower of the first corners and the higher of the second corners per axis, as
        // stored, without rectifying either box.
        lo[i] = other.vertex1[i] < vertex1[i] ? other.vertex1[i] : vertex1[i];
        hi[i] = other.vertex2[i] > vertex2[i] ? other.vertex2[i] : vertex2[i];
    }
    return BoundingBox<T>(lo, hi);
}

#define SHAPEKIT_INSTANTIATE_BOUNDINGBOX(T) template class BoundingBox<T>;
// Expands the instantiation macro once for each type the list names.
SHAPEKIT_GEOMETRY_TYPES(SHAPEKIT_INSTANTIATE_BOUNDINGBOX)
#undef SHAPEKIT_INSTANTIATE_BOUNDINGBOX
