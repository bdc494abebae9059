/*
 * Implements the Shape members that work on vertices: arithmetic, transforms, distances, nearest
 * neighbours, principal axes, least-squares registration and the bounding box. Each one walks the
 * vertices through the kind's VertexIterator or ConstVertexIterator, either through the
 * forEachVertex helpers or directly, so the same code serves every shape kind and writes straight
 * into the server it shares. Errors go through throwError with the member's signature as the
 * place. A walk that yields a null vertex before the count that getSize() reported is refused
 * through refuseUnservedWalk, so no loop dereferences a missing vertex. The extension set is made
 * only on demand. The class is instantiated at the end for each type that SHAPEKIT_GEOMETRY_TYPES
 * lists.
 */
#include "shape/shape.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "linalg/vecmatmatrix.h"
#include "linalg/vecmatsquarematrix.h"
#include "shape/boundingbox.h"
#include "shape/constvertexiterator.h"
#include "shape/extensionwalk.h"
#include "shape/shaperows.h"
#include "shape/shapeset.h"
#include "shape/vertexiterator.h"
#include "support/sizeerror.h"
#include "support/usageerror.h"
#include "support/valueerror.h"

template <typename T>
Shape<T>::Shape() : VertexClient<T>() {}

template <typename T>
void Shape<T>::refuseUnservedWalk(const char* where) {
    throwError<UsageError>(where, "A shape lists vertices without a vertex server");
}

template <typename T>
void Shape<T>::refuseShortVertex(const char* where) {
    throwError<SizeError>(where, "A vertex has fewer coordinates than the space dimension");
}

template <typename T>
Shape<T>::Shape(int space, int size, int capacity, int growth)
    : VertexClient<T>(space, size, capacity, growth) {}

template <typename T>
Shape<T>::Shape(const Shape<T>& other) : VertexClient<T>(other) {}

template <typename T>
Shape<T>::~Shape() = default;

template <typename T>
Shape<T>& Shape<T>::operator=(const Shape<T>& other) {
    this->assign(other);
    return *this;
}

template <typename T>
int Shape<T>::getSpace() const {
    return this->server ? this->server->getSpace() : 0;
}

template <typename T>
ShapeSet<T>* Shape<T>::getExtensions() {
    // Made on demand: most shapes never have extensions, and a set of
    // thousands of small shapes would spend much of its memory on empty sets.
    if (!extensions) extensions.reset(new ShapeSet<T>());
    return extensions.get();
}

template <typename T>
const ShapeSet<T>* Shape<T>::getExtensions() const {
    // One empty set shared by all shapes whose extension set was never made, so the const form can
    // answer without allocating.
    static const ShapeSet<T> none;
    return extensions ? extensions.get() : &none;
}

template <typename T>
bool Shape<T>::hasExtensions() const {
    // A set that has been made but lists nothing counts as no extensions.
    return extensions && extensions->getNumShapes() > 0;
}

namespace {

// Calls f(v, m) with the coordinates v and their count m of each vertex of
// s, in walk order.
template <typename T, typename F>
void forEachVertex(Shape<T>& s, F f) {
    // The walk stops when currentCoordinates reports false; writes through v change the vertex in
    // place.
    T* v;
    int m;
    for (VertexIterator<T> it(s); it.currentCoordinates(v, m); it++) f(v, m);
}

template <typename T, typename F>
void forEachVertex(const Shape<T>& s, F f) {
    const T* v;
    int m;
    for (ConstVertexIterator<T> it(s); it.currentCoordinates(v, m); it++) f(v, m);
}

// Applies op(a, b) to the vertices of a and b taken in step; both shapes have
// been checked to have the same kind, dimension and count. A vertex of b
// missing or of another size than a's is refused as the vector operator
// refuses it.
template <typename T, typename Op>
void combine(Shape<T>& a, const Shape<T>& b, void (*refuseVertex)(), Op op) {
    // a is walked for writing and b for reading, in step; b's walk is checked at each vertex of a.
    VertexIterator<T> ia(a);
    ConstVertexIterator<T> ib(b);
    T* va;
    const T* vb;
    int na, nb;
    while (ia.currentCoordinates(va, na)) {
        // b running out early or a size mismatch throws at once, so the vertices of a visited
        // before keep their new values.
        if (!ib.currentCoordinates(vb, nb) || na != nb) refuseVertex();
        for (int i = 0; i < na; ++i) va[i] = op(va[i], vb[i]);
        ia++;
        ib++;
    }
}

}  // namespace

template <typename T>
void Shape<T>::operator+=(const Shape<T>& other) {
    ShapeRows<T>::requireAddable(*this, other);
    // The elem functions give the element-type arithmetic, so one combine serves all instantiated
    // types.
    combine(*this, other, vectorerrors::refuseAddition, [](T x, T y) { return elem::add(x, y); });
}

template <typename T>
void Shape<T>::operator-=(const Shape<T>& other) {
    ShapeRows<T>::requireSubtractable(*this, other);
    combine(*this, other, vectorerrors::refuseSubtraction, [](T x, T y) { return elem::sub(x, y); });
}

template <typename T>
void Shape<T>::print(const std::string& title, std::ostream& os) const {
    if (!title.empty()) os << title << std::endl;
    VertexClient<T>::print("Shape: " + name, os);
}

template <typename T>
ConcreteVertexIterator<T>* Shape<T>::vertexIterator() {
    return new ConcreteVertexIterator<T>();
}

template <typename T>
ConcreteVertexIterator<T>* Shape<T>::vertexIterator() const {
    return new ConcreteVertexIterator<T>();
}

template <typename T>
ConcreteEdgeIterator<T>* Shape<T>::edgeIterator() {
    return new ConcreteEdgeIterator<T>();
}

template <typename T>
ConcreteEdgeIterator<T>* Shape<T>::edgeIterator() const {
    return new ConcreteEdgeIterator<T>();
}

template <typename T>
Vector<T> Shape<T>::cog() const {
    const int n = getSize();
    // Refused before the division, which would otherwise divide by a count of zero.
    if (n == 0) throwError<SizeError>("Vector<T> Shape<T>::cog() const", "This shape contains no vertex");
    Vector<T> c;
    c.setZeros(getSpace());
    forEachVertex(*this, [&](const T* v, int m) {
        // A vertex whose size differs from the space dimension is refused as a vector addition of
        // mismatched sizes would be.
        if (m != c.getSize()) vectorerrors::refuseAddition();
        for (int i = 0; i < m; ++i) c[i] = elem::add(c[i], v[i]);
    });
    // Example: vertices (0,0) and (2,4) sum to (2,4) and divide to (1,2); for int, (1,1) and (2,2)
    // sum to (3,3) and give (1,1) by integer division.
    const T count = static_cast<T>(n);
    for (int i = 0; i < c.getSize(); ++i) c[i] = elem::div(c[i], count);
    return c;
}

template <typename T>
void Shape<T>::translate(const Vector<T>& by) {
    // Without the copy, when by is vertex k, moving it by (1,1) turns it into (2,2), and every
    // later vertex would then be moved by (2,2).
    const Vector<T> t(by);  // by may be one of the vertices it moves
    forEachVertex(*this, [&](T* v, int m) {
        if (m != t.getSize()) vectorerrors::refuseAddition();
        for (int i = 0; i < m; ++i) v[i] = elem::add(v[i], t[i]);
    });
}

template <typename T>
void Shape<T>::scale(const Vector<T>& scales) {
    const int d = getSpace();
    if (scales.getSize() != d)
        throwError<SizeError>("void Shape<T>::scale(const Vector<T>&)", "Incorrect number of scales");
    const Vector<T> s(scales);  // scales may be one of the vertices it scales
    forEachVertex(*this, [&](T* v, int m) {
        // A vertex shorter than d scales only the coordinates it has; coordinates past d are left
        // unscaled.
        const int n = m < d ? m : d;
        for (int i = 0; i < n; ++i) v[i] = elem::mul(v[i], s[i]);
    });
}

template <typename T>
void Shape<T>::scale(const T& f) {
    // With space 0 the vector is empty, which matches d = 0, so scale(Vector) refuses nothing and
    // changes nothing.
    Vector<T> s(static_cast<unsigned int>(getSpace()));
    s.fill(f);
    scale(s);
}

template <typename T>
void Shape<T>::multiply(const Matrix<T>& m) {
    const int d = getSpace();
    // Checked up front, so that a wrong matrix changes no vertex and a square
    // matrix of another order cannot give vertices another dimension.
    if (m.getSize2() != d) matrixerrors::refuseVectorProduct();
    if (m.getSize1() != d)
        throwError<SizeError>("void Shape<T>::multiply(const Matrix<T>&)", "Incompatible vector and matrix dimensions");
    // Scratch for m v: every row reads all of v, so writing v[i] directly would feed new values
    // into later rows. Example: m = [[0,1],[1,0]] and v = (1,2) give w = (2,1); in place, v[1]
    // would read the new v[0] = 2 and give 2.
    Vector<T> w(static_cast<unsigned int>(d));
    forEachVertex(*this, [&](T* v, int k) {
        // Stricter than scale: here each vertex must have exactly d coordinates.
        if (k != d) matrixerrors::refuseVectorProduct();
        for (int i = 0; i < d; ++i) {
            T sum = T(0);
            for (int j = 0; j < d; ++j) sum = elem::add(sum, elem::mul(m[i][j], v[j]));
            w[i] = sum;
        }
        for (int i = 0; i < d; ++i) v[i] = w[i];
    });
}

template <typename T>
void Shape<T>::center() {
    // cog refuses an empty shape, so center raises its SizeError and moves nothing.
    Vector<T> c = cog();
    for (int i = 0; i < c.getSize(); ++i) c[i] = elem::neg(c[i]);
    translate(c);
}

template <typename T>
void Shape<T>::operator*=(T f) {
    // The extension set is not visited here, unlike in operator/=.
    forEachVertex(*this, [&](T* v, int m) {
        for (int i = 0; i < m; ++i) v[i] = elem::mul(f, v[i]);
    });
}

template <typename T>
void Shape<T>::operator/=(T f) {
    const char* where = "void Shape<T>::operator/=(T)";
    if (elem::isZeroDivisor(f)) throwError<ValueError>(where, "Division by zero");
    auto divide = [&](Shape<T>& shape) {
        forEachVertex(shape, [&](T* v, int m) {
            for (int i = 0; i < m; ++i) v[i] = elem::div(v[i], f);
        });
    };
    // Without extensions the loop check is skipped.
    if (!hasExtensions()) {
        divide(*this);
        return;
    }
    // The loop is checked before any vertex changes, so a refused division leaves every shape as
    // it was.
    extensionwalk::requireNoLoop(*extensions, where);
    divide(*this);
    extensionwalk::visitListed(*extensions, divide);
}

template <typename T>
Vector<T> Shape<T>::toVector() const {
    return ShapeRows<T>::read(*this);
}

template <typename T>
void Shape<T>::fromVector(const Vector<T>& x) {
    ShapeRows<T>::write(x, *this);
}

template <typename T>
void Shape<T>::stats(T& mean, T& max) {
    // Both outputs are reset first, so an empty shape returns 0 and 0.
    mean = T(0);
    max = T(0);
    const int n = getSize();
    if (n == 0) return;
    T sum = T(0);
    for (ConstVertexIterator<T> it(*this); const Vector<T>* v = it.current(); it++) {
        // Vector<T>::norm refuses int: the error passes through, mean and max stay 0.
        const T r = v->norm();
        if (r > max) max = r;
        sum += r;
    }
    // The mean is the sum of the norms divided by the vertex count.
    mean = sum / static_cast<T>(n);
}

// ---- Distances and nearest neighbours ----

template <typename T>
Vector<T> Shape<T>::squareDistances(const Shape<T>& s) const {
    const char* where = "Vector<T> Shape<T>::squareDistances(const Shape<T>&) const";
    if (&s == this) throwError<ValueError>(where, "Argument shape is equal to this");
    if (getSize() != s.getSize()) throwError<SizeError>(where, "The two shapes have distinct sizes");
    const int n = getSize();
    Vector<T> d(static_cast<unsigned int>(n));
    ConstVertexIterator<T> a(*this);
    ConstVertexIterator<T> b(s);
    for (int i = 0; i < n; ++i, a++, b++) {
        // Either walk may end before getSize() vertices, which is refused instead of dereferencing
        // null.
        if (a.current() == nullptr || b.current() == nullptr) refuseUnservedWalk(where);
        // sdistance gives the squared distance; the square root is left to the callers that need
        // it.
        d[i] = a.current()->sdistance(*b.current());
    }
    return d;
}

template <typename T>
T Shape<T>::rmsDistance(const Shape<T>& s) const {
    const T m = squareDistances(s).mean();
    if constexpr (ElementTraits<T>::isReal)
        return std::sqrt(m);
    else
        return m;  // not reached: the integral mean refuses to run
}

template <typename T>
Vector<T> Shape<T>::squareNearestNeighborDistances(const Shape<T>& s) const {
    const char* where = "Vector<T> Shape<T>::squareNearestNeighborDistances(const Shape<T>&) const";
    if (&s == this) throwError<ValueError>(where, "Argument s is equal to this");
    const int n = getSize();
    const int m = s.getSize();
    // scratch holds the distances from one vertex of this shape to every vertex of s, and its
    // minimum is taken; the cost is n times m comparisons.
    Vector<T> scratch(static_cast<unsigned int>(m));
    Vector<T> result(static_cast<unsigned int>(n));
    ConstVertexIterator<T> a(*this);
    ConstVertexIterator<T> b(s);
    for (int i = 0; i < n; ++i, ++a) {
        if (a.current() == nullptr) refuseUnservedWalk(where);
        const Vector<T>& v = *a.current();
        b.rewind();
        for (int j = 0; j < m; ++j, ++b) {
            if (b.current() == nullptr) refuseUnservedWalk(where);
            scratch[j] = v.sdistance(*b.current());
        }
        result[i] = scratch.min();
    }
    return result;
}

template <typename T>
Vector<T> Shape<T>::nearestNeighborDistances(const Shape<T>& s) const {
    if constexpr (ElementTraits<T>::isIntegral) {
        refuseType<T>("Vector<T> Shape<T>::nearestNeighborDistances(const Shape&) const");
    } else {
        Vector<T> d = squareNearestNeighborDistances(s);
        for (int i = 0; i < d.getSize(); ++i) d[i] = std::sqrt(d[i]);
        return d;
    }
}

template <typename T>
Vector<T> Shape<T>::squareNearestNeighborDistances() const {
    const int n = getNumVertices();
    // No vertex gives an empty result; a single vertex has no other vertex to compare with and
    // gets 0.
    if (n == 0) return Vector<T>();
    if (n == 1) {
        Vector<T> zero(1);
        zero[0] = T(0);
        return zero;
    }
    const char* where = "Vector<T> Shape<T>::squareNearestNeighborDistances() const";
    // n - 1 slots, because the vertex's own position is skipped.
    Vector<T> scratch(static_cast<unsigned int>(n - 1));
    Vector<T> result(static_cast<unsigned int>(n));
    ConstVertexIterator<T> outer(*this);
    ConstVertexIterator<T> inner(*this);
    for (int i = 0; i < n; ++i, ++outer) {
        if (outer.current() == nullptr) refuseUnservedWalk(where);
        const Vector<T>& v = *outer.current();
        inner.rewind();
        int filled = 0;
        for (int k = 0; k < n; ++k, ++inner) {
            if (inner.current() == nullptr) refuseUnservedWalk(where);
            // The skip goes by iteration position, not by coordinates, so coincident vertices give
            // 0. Example: (0,0), (0,0), (3,4) give 0, 0 and 25.
            if (k != i) scratch[filled++] = v.sdistance(*inner.current());
        }
        result[i] = scratch.min();
    }
    return result;
}

template <typename T>
std::vector<Vector<unsigned int>> Shape<T>::nearestNeighbors() const {
    const int n = getSize();
    std::vector<Vector<unsigned int>> result(static_cast<std::size_t>(n));
    ConstVertexIterator<T> outer(*this);
    ConstVertexIterator<T> inner(*this);
    for (int i = 0; i < n; ++i, outer++) {
        if (outer.current() == nullptr)
            refuseUnservedWalk("std::vector<Vector<unsigned int> > Shape<T>::nearestNeighbors() const");
        const Vector<T>& v = *outer.current();
        inner.rewind();
        // Only a strictly smaller positive distance replaces the choice: the
        // vertex itself, coincident vertices and NaN distances never win.
        T best = std::numeric_limits<T>::max();
        for (; inner.current() != nullptr; inner++) {
            const T d = v.sdistance(*inner.current());
            if (d > T(0) && d < best) {
                // The locator is the one the inner walk reports for that vertex. Example: for
                // (0,0), (0,0), (3,4) the first vertex gets the third's locator (25 beats nothing,
                // the 0 is skipped); if every vertex coincides, the locator stays empty.
                result[i] = inner.locator();
                best = d;
            }
        }
    }
    return result;
}

template <typename T>
std::vector<Vector<unsigned int>> Shape<T>::nearestNeighbors(const Shape<T>& s) const {
    const char* where = "std::vector<Vector<unsigned int> > Shape<T>::nearestNeighbors(const Shape<T>&) const";
    const int n = getSize();
    const int m = s.getSize();
    std::vector<Vector<unsigned int>> result(static_cast<std::size_t>(n));
    // Checked before the walk, so a non-empty shape never compares against nothing.
    if (n > 0 && m == 0) throwError<SizeError>(where, "The argument shape contains no vertex");
    ConstVertexIterator<T> a(*this);
    ConstVertexIterator<T> b(s);
    for (int i = 0; i < n; ++i, a++) {
        if (a.current() == nullptr) refuseUnservedWalk(where);
        const Vector<T>& v = *a.current();
        b.rewind();
        if (b.current() == nullptr) refuseUnservedWalk(where);
        // best starts from the first vertex of s, so a zero distance counts and, with the strict
        // comparison below, ties keep the earliest vertex.
        T best = v.sdistance(*b.current());
        result[i] = b.locator();
        int walked = 1;
        for (b++; b.current() != nullptr; b++, ++walked) {
            const T d = v.sdistance(*b.current());
            if (d < best) {
                result[i] = b.locator();
                best = d;
            }
        }
        // walked counts the vertices that s's walk really yielded; fewer than s.getSize() means
        // the walk stopped early.
        if (walked != m) refuseUnservedWalk(where);
    }
    return result;
}

// ---- Alignment and registration ----

template <typename T>
SquareMatrix<T> Shape<T>::inertia(Vector<T>& c) const {
    const int d = getSpace();
    SquareMatrix<T> m;
    m.setZeros(d);
    c = cog();
    ConstVertexIterator<T> it(*this);
    for (int a = 0; a < d; ++a)
        for (int b = 0; b <= a; ++b) {
            T sum = m[a][b];
            for (it.rewind(); const Vector<T>* v = it.current(); it++)
                sum = elem::add(sum, elem::mul(elem::sub((*v)[a], c[a]), elem::sub((*v)[b], c[b])));
            m[a][b] = sum;
        }
    for (int a = 0; a < d; ++a)
        for (int b = 0; b < a; ++b) m[b][a] = m[a][b];
    return m;
}

template <typename T>
SquareMatrix<T> Shape<T>::inertia() const {
    Vector<T> c;
    return inertia(c);
}

template <typename T>
SquareMatrix<T> Shape<T>::principalAxes(Vector<T>& values) const {
    const int n = getSize();
    SquareMatrix<T> covariance = inertia();
    // Dividing the scatter by the vertex count turns it into the covariance, whose eigenvalues are
    // the variances.
    const T count = static_cast<T>(n);
    for (int a = 0; a < covariance.getSize1(); ++a)
        for (int b = 0; b < covariance.getSize2(); ++b) covariance[a][b] = elem::div(covariance[a][b], count);
    SquareMatrix<T> axes;
    covariance.eigenJacobi(values, axes, true);
    return axes;
}

template <typename T>
SquareMatrix<T> Shape<T>::principalAxes() const {
    Vector<T> values;
    return principalAxes(values);
}

template <typename T>
void Shape<T>::computePAT(Vector<T>& t, SquareMatrix<T>& R) const {
    // The undivided scatter has the same eigenvectors as the covariance, so no division is needed;
    // t receives the centre.
    const SquareMatrix<T> scatter = inertia(t);
    Vector<T> values;
    scatter.eigenJacobi(values, R, true);
    // Transposed so that the axes, which eigenJacobi returns as columns, become the rows of R.
    R = SquareMatrix<T>(R.transpose());
    // Negated so that v -> R (v + t) first moves the centre to the origin.
    t = -t;
}

template <typename T>
void Shape<T>::applyPAT() {
    Vector<T> t;
    SquareMatrix<T> R;
    computePAT(t, R);
    // Translate before rotating, the order that R (v + t) requires.
    translate(t);
    multiply(R);
}

namespace {

// Position of the first smallest singular value.
template <typename T>
int smallestPosition(const Vector<T>& values) {
    int k = 0;
    for (int i = 1; i < values.getSize(); ++i)
        if (values[i] < values[k]) k = i;
    return k;
}

}  // namespace

template <typename T>
void Shape<T>::computeLSRegistration(Vector<T>& t, SquareMatrix<T>& R, const Shape<T>& s) const {
    // The centres are computed before the size check, so an empty shape raises cog's SizeError
    // first.
    const Vector<T> p0 = cog();
    const Vector<T> q0 = s.cog();
    if (s.getSize() < getSize())
        throwError<SizeError>(
            "void Shape<T>::computeLSRegistration(Vector<T>&,SquareMatrix<T>&,const Shape<T>&) const",
            "The argument shape has fewer vertices than this shape");
    SquareMatrix<T> H;
    H.setZeros(getSpace());
    ConstVertexIterator<T> a(*this);
    ConstVertexIterator<T> b(s);
    // H sums (p - p0)(q - q0)^T over the pairs of i-th vertices; the loop stops when either walk
    // ends, so extra vertices of s are not paired.
    for (; a.current() != nullptr && b.current() != nullptr; a++, b++)
        H += (*a.current() - p0).outerProduct(*b.current() - q0);

    SquareMatrix<T> U;
    SquareMatrix<T> V;
    const Vector<T> values = H.svd(&U, &V);
    R = SquareMatrix<T>(V * U);
    // A negative determinant means the product of the factors is a reflection, not a rotation.
    if (R.det() < T(0)) {
        // Replace the reflection by the best rotation: reverse the direction
        // of the smallest singular value, wherever the decomposition left it.
        SquareMatrix<T> D;
        D.setIdentity(getSpace());
        const int k = smallestPosition(values);
        // det(U V) equals det(V U) = det(R), which is negative here, so D flips only the direction
        // at position k.
        D[k][k] = SquareMatrix<T>(U * V).det();
        R = SquareMatrix<T>(V * D * U);
    }
    // The translation maps the centre of this shape, after rotation, onto the centre of s.
    t = q0 - R * p0;
}

namespace {

// Raises an error unless each of the first n locators of the list addresses a
// vertex of s: its leading components must be a locator that s's own walk
// reports (s reads no component past those). An empty locator raises
// SizeError, one that names no vertex ValueError.
template <typename T>
void checkLocators(const Shape<T>& s, const std::vector<Vector<unsigned int>>& list, int n, const char* where) {
    // known holds every locator that s's walk reports, sorted so that each lookup below can be a
    // binary search.
    std::vector<std::vector<unsigned int>> known;
    const T* data = nullptr;
    int size = 0;
    for (ConstVertexIterator<T> it(s); it.currentCoordinates(data, size); it++) {
        const Vector<unsigned int>& l = it.locator();
        known.emplace_back(l.data(), l.data() + l.getSize());
    }
    std::sort(known.begin(), known.end());
    std::vector<unsigned int> lead;
    for (int i = 0; i < n; ++i) {
        const Vector<unsigned int>& l = list[static_cast<std::size_t>(i)];
        const std::string name = "Locator " + std::to_string(i) + " of the correspondence list";
        if (l.getSize() == 0) throwError<SizeError>(where, name + " is empty");
        bool found = false;
        // Prefixes of length 1 up to the full size are tried, because s reads only the leading
        // components. Example: with known = {(2,5)}, locator (2,5,9) fails on (2) and matches on
        // (2,5).
        for (int k = 1; k <= l.getSize() && !found; ++k) {
            lead.assign(l.data(), l.data() + k);
            found = std::binary_search(known.begin(), known.end(), lead);
        }
        if (!found) throwError<ValueError>(where, name + " addresses no vertex of the argument shape");
    }
}

}  // namespace

template <typename T>
void Shape<T>::computeLSRegistration(Vector<T>& t, SquareMatrix<T>& R, const Shape<T>& s,
                                     const std::vector<Vector<unsigned int>>& correspondence) const {
    const char* where =
        "void Shape<T>::computeLSRegistration(Vector<T>&,SquareMatrix<T>&,const "
        "Shape<T>&,const std::vector<Vector<unsigned int> >&) const";
    const Vector<T> p0 = cog();
    const Vector<T> q0 = s.cog();
    const int n = getSize();
    // Entries past the vertex count are allowed and never read.
    if (static_cast<int>(correspondence.size()) < n)
        throwError<SizeError>(where, "The correspondence list is shorter than this shape");
    // Done before H is built, because the unchecked s[...] below reads only locators that passed
    // this check.
    checkLocators(s, correspondence, n, where);
    SquareMatrix<T> H;
    H.setZeros(getSpace());
    ConstVertexIterator<T> a(*this);
    for (int i = 0; i < n && a.current() != nullptr; ++i, a++)
        H += (*a.current() - p0).outerProduct(s[correspondence[i]] - q0);

    SquareMatrix<T> U;
    SquareMatrix<T> V;
    const Vector<T> values = H.svd(&U, &V);
    R = SquareMatrix<T>(V * U);
    if (R.det() < T(0)) {
        const int k = smallestPosition(values);
        // Negating row k of U gives the same result as putting -1 at position k of a diagonal
        // matrix between V and U, which is what the other overload does.
        for (int j = 0; j < U.getSize2(); ++j) U[k][j] = -U[k][j];
        R = SquareMatrix<T>(V * U);
    }
    t = q0 - R * p0;
}

// ---- Bounding box ----

template <typename T>
BoundingBox<T> Shape<T>::boundingBox() const {
    const char* where = "BoundingBox<T> Shape<T>::boundingBox() const";
    const int d = getSpace();
    Vector<T> lo;
    Vector<T> hi;
    ConstVertexIterator<T> it(*this);
    // With no vertex both corners are zero vectors of size d, and of size 0 without a server.
    if (it.current() == nullptr) {
        lo.setZeros(d);
        hi.setZeros(d);
    } else {
        // The corners are compared on d axes, so every vertex needs d
        // coordinates.
        if (it.current()->getSize() < d) refuseShortVertex(where);
        // The first vertex seeds both corners, so every later vertex is compared with real
        // coordinates rather than with 0.
        lo = *it.current();
        hi = lo;
        for (it++; const Vector<T>* v = it.current(); it++) {
            if (v->getSize() < d) refuseShortVertex(where);
            for (int i = 0; i < d; ++i) {
                if ((*v)[i] < lo[i]) lo[i] = (*v)[i];
                if ((*v)[i] > hi[i]) hi[i] = (*v)[i];
            }
        }
    }
    BoundingBox<T> box;
    box.setVertex1(lo);
    box.setVertex2(hi);
    return box;
}

// Instantiates Shape for each element type that SHAPEKIT_GEOMETRY_TYPES lists.
#define SHAPEKIT_INSTANTIATE(T) template class Shape<T>;
SHAPEKIT_GEOMETRY_TYPES(SHAPEKIT_INSTANTIATE)
#undef SHAPEKIT_INSTANTIATE
