/*
 * Implements Curve<T>, a vertex set with an open flag that makes it a closed polygon or an open
 * polyline. Its edges come from a nested iterator that reuses one Edge<T> over the curve's server:
 * first the consecutive index pairs, then the closing pair of a closed curve. The length,
 * nearest-point, intersection and containment queries all walk these iterators, and EdgeWalk
 * deletes the heap-made ones at scope end. Resampling picks polygon or polyline work by the open
 * flag, and integral types are refused before any arithmetic. The stream reader sets the flag from
 * the type that the point-set reader returns.
 */
#include "geometry/curve.h"

#include <cmath>
#include <limits>
#include <typeinfo>

#include "geometry/curveresampling.h"
#include "geometry/edge.h"
#include "support/elementtraits.h"
#include "support/sizeerror.h"

namespace {

// Owns an edge iterator for the length of a scope.
template <typename T>
struct EdgeWalk {
    ConcreteEdgeIterator<T>* it;
    explicit EdgeWalk(ConcreteEdgeIterator<T>* i) : it(i) {}
    ~EdgeWalk() { delete it; }
    // Copying is deleted so that the owned iterator is deleted exactly once.
    EdgeWalk(const EdgeWalk&) = delete;
    EdgeWalk& operator=(const EdgeWalk&) = delete;
};

}  // namespace

// ---------------------------------------------------------------------------
// Construction, copying, the flag and the reader

template <typename T>
Curve<T>::Curve() : Vertices<T>(), open(false) {}

template <typename T>
Curve<T>::Curve(int space, int size, int capacity, int growth, bool isOpen)
    : Vertices<T>(space, size, capacity, growth), open(isOpen) {}

template <typename T>
Curve<T>::Curve(const Vertices<T>& points, bool isOpen) : Vertices<T>(points), open(isOpen) {}

template <typename T>
Curve<T>::Curve(const Curve<T>& other) : Vertices<T>(other), open(other.open) {}

template <typename T>
Curve<T>::Curve(const std::string& path) : Vertices<T>(), open(false) {
    // Called here, not in a base constructor, so that the curve's read runs.
    this->load(path);
}

template <typename T>
Curve<T>::~Curve() {}

template <typename T>
Curve<T>* Curve<T>::clone() const {
    return new Curve<T>(*this);
}

template <typename T>
Curve<T>& Curve<T>::operator=(const Curve<T>& other) {
    // Goes through assign, which returns early on self-assignment and copies the open flag along
    // with the index list.
    this->assign(other);
    return *this;
}

template <typename T>
void Curve<T>::assign(const VertexClient<T>& other) {
    if (&other == this) return;
    const Curve<T>& c = dynamic_cast<const Curve<T>&>(other);
    Vertices<T>::assign(c);
    open = c.open;
}

template <typename T>
ShapeType Curve<T>::getShapeType() const {
    return open ? OPEN_CURVE : CLOSED_CURVE;
}

template <typename T>
int Curve<T>::read(std::istream& is) {
    const int type = Vertices<T>::read(is);
    // Only type 1 makes the curve open; 0 and any other value read leave it closed.
    open = (type == 1);
    return type;
}

template <typename T>
ConcreteEdgeIterator<T>* Curve<T>::edgeIterator() {
    // The const and non-const forms build the same iterator, which holds a const pointer to the
    // curve; the caller must delete it.
    return new __ConcreteEdgeIterator(*this);
}

template <typename T>
ConcreteEdgeIterator<T>* Curve<T>::edgeIterator() const {
    return new __ConcreteEdgeIterator(*this);
}

// ---------------------------------------------------------------------------
// Edge iterator

template <typename T>
Curve<T>::__ConcreteEdgeIterator::__ConcreteEdgeIterator(const Curve<T>& c)
    : ConcreteEdgeIterator<T>(), position(0), curve(&c), closingEdgePending(false) {
    // Rewinding here leaves a new iterator on the first edge, or on none when there are fewer than
    // two vertices.
    rewind();
}

template <typename T>
Curve<T>::__ConcreteEdgeIterator::~__ConcreteEdgeIterator() {
    // The iterator owns its current edge; the curve owns none of it.
    delete this->currentEdge;
    this->currentEdge = nullptr;
}

template <typename T>
void Curve<T>::__ConcreteEdgeIterator::rewind() {
    // Once per walk: the edges read the slots without a look at the capacity.
    curve->requireSlots("void Curve<T>::__ConcreteEdgeIterator::rewind()");
    position = 0;
    delete this->currentEdge;
    this->currentEdge = nullptr;
    closingEdgePending = !curve->isOpen();
    // With fewer than two vertices no edge is made, so a closed one-vertex curve yields no closing
    // edge either: operator++ returns at once on the null edge.
    if (curve->getNumVertices() >= 2) this->currentEdge = new Edge<T>(*curve, 0, 1);
}

template <typename T>
void Curve<T>::__ConcreteEdgeIterator::operator++(int) {
    if (this->currentEdge == nullptr) return;  // exhausted stays exhausted
    const int n = curve->getNumVertices();
    const int p = position + 1;
    // Trace for a closed curve of 3: positions 0 (0,1), 1 (1,2), 2 (2,0), then exhausted at 3. An
    // open curve of 3 stops after position 1 and is exhausted at 2. A closed curve of 2 gives
    // (0,1), then (1,0) over the same two vertices.
    if (p < n - 1) {
        position = p;
        this->currentEdge->setIndex(0, curve->getIndex(p));
        this->currentEdge->setIndex(1, curve->getIndex(p + 1));
    } else if (closingEdgePending) {
        // Position n-1 marks the closing edge, which isPrevious and isNext use for the wraparound.
        position = n - 1;
        this->currentEdge->setIndex(0, curve->getIndex(n - 1));
        this->currentEdge->setIndex(1, curve->getIndex(0));
        closingEdgePending = false;
    } else {
        // The exhausted position is n for a closed curve and n-1 for an open one, so equality with
        // another exhausted iterator holds.
        position = p;
        delete this->currentEdge;
        this->currentEdge = nullptr;
    }
}

template <typename T>
bool Curve<T>::__ConcreteEdgeIterator::operator==(const ConcreteEdgeIterator<T>& other) const {
    const __ConcreteEdgeIterator& o = dynamic_cast<const __ConcreteEdgeIterator&>(other);
    // Only the curve pointer and the position are compared, not the edge's indexes.
    return curve == o.curve && position == o.position;
}

template <typename T>
bool Curve<T>::__ConcreteEdgeIterator::operator!=(const ConcreteEdgeIterator<T>& other) const {
    return !(*this == other);
}

template <typename T>
bool Curve<T>::__ConcreteEdgeIterator::isPrevious(const __ConcreteEdgeIterator& other) const {
    if (curve == nullptr || curve != other.curve) return false;
    if (position == other.position - 1) return true;
    if (curve->isOpen()) return false;
    const int n = curve->getNumVertices();
    // Wraparound holds only on a closed curve: the closing edge at n-1 precedes edge 0.
    return position == n - 1 && other.position == 0;
}

template <typename T>
bool Curve<T>::__ConcreteEdgeIterator::isNext(const __ConcreteEdgeIterator& other) const {
    if (curve == nullptr || curve != other.curve) return false;
    if (other.position == position - 1) return true;
    if (curve->isOpen()) return false;
    const int n = curve->getNumVertices();
    return other.position == n - 1 && position == 0;
}

template <typename T>
bool Curve<T>::__ConcreteEdgeIterator::isAdjacent(const __ConcreteEdgeIterator& other) const {
    return isPrevious(other) || isNext(other);
}

// ---------------------------------------------------------------------------
// Measures

template <typename T>
T Curve<T>::length() const {
    this->requireSlots("T Curve<T>::length() const");
    const int n = this->getNumVertices();
    T sum = T(0);
    // The closing edge is added first. A one-vertex closed curve adds its distance to itself, 0.
    // For a unit square this gives 1 + 3 = 4 closed and 3 open.
    if (!open && n > 0) sum = (*this)[0].distance((*this)[n - 1]);
    for (int k = 0; k + 1 < n; ++k) sum += (*this)[k].distance((*this)[k + 1]);
    return sum;
}

template <typename T>
T Curve<T>::twiceArea(int i, int j) const {
    const int n = this->getNumVertices();
    // Returns before requireSlots, so an open or tiny curve is never checked. Example: (0,0),
    // (1,0), (0,1) with i=0, j=1 gives terms 0, 0, 1, so sum 1 is positive (counter-clockwise).
    if (open || n < 3) return T(0);
    this->requireSlots("T Curve<T>::twiceArea(int,int) const");
    const Curve<T>& c = *this;
    T sum = c[n - 1][i] * c[0][j] - c[0][i] * c[n - 1][j];
    for (int k = 1; k < n; ++k) sum = sum + (c[k - 1][i] * c[k][j] - c[k - 1][j] * c[k][i]);
    return sum;
}

template <typename T>
bool Curve<T>::isClockwise(int i, int j) const {
    return twiceArea(i, j) < T(0);
}

template <typename T>
void Curve<T>::setClockwise(bool clockwise, int i, int j) {
    const T a = twiceArea(i, j);
    // Reversing the order negates the shoelace sum. For example, a = 1 with clockwise wanted
    // reverses the curve to -1.
    if ((a < T(0) && !clockwise) || (a > T(0) && clockwise)) this->reverse();
}

template <typename T>
Vector<T> Curve<T>::signature() const {
    const Vector<T> c = this->cog();
    const int n = this->getNumVertices();
    Vector<T> result(n);
    for (int k = 0; k < n; ++k) {
        Vector<T> d((*this)[k]);
        d -= c;
        result[k] = d.scalarProduct(d);
    }
    return result;
}

template <typename T>
Vertices<T> Curve<T>::normals(int i, int j) const {
    this->requireSlots("Vertices<T> Curve<T>::normals(int,int) const");
    const int n = this->getNumVertices();
    // A 2-D set of n vertices with capacity 0 and growth 0, filled slot by slot below.
    Vertices<T> result(2, n, 0, 0);
    const Curve<T>& c = *this;
    Vector<T> t(2);
    for (int k = 0; k < n; ++k) {
        int ahead, behind;
        if (n == 1) {
            ahead = behind = 0;  // a single vertex has no direction
        } else if (k == 0) {
            ahead = 1;
            // Open ends use a one-sided difference (vertex 1 minus vertex 0); a closed curve wraps
            // to take a central difference across vertex 0.
            behind = open ? 0 : n - 1;
        } else if (k == n - 1) {
            ahead = open ? n - 1 : 0;
            behind = n - 2;
        } else {
            ahead = k + 1;
            behind = k - 1;
        }
        t[0] = c[ahead][i] - c[behind][i];
        t[1] = c[ahead][j] - c[behind][j];
        t.normalize();
        // Turns (tx, ty) into (-ty, tx), a counter-clockwise quarter turn: the tangent (1, 0)
        // gives the normal (0, 1).
        result[k][0] = -t[1];
        result[k][1] = t[0];
    }
    return result;
}

template <typename T>
void Curve<T>::closestPoint(const Vector<T>& p, Vector<T>& q) {
    EdgeWalk<T> walk(edgeIterator());
    // -1 marks that no edge is seen yet. Distances are never negative, so the first edge is always
    // taken; the strict < keeps the earlier edge on a tie.
    T best = T(-1);
    Vector<T> r;
    for (Edge<T>* e = walk.it->current(); e != nullptr; (*walk.it)++, e = walk.it->current()) {
        e->closestPoint(p, r);
        const T d = p.distance(r);
        if (best < T(0) || d < best) {
            q = r;
            best = d;
        }
    }
}

template <typename T>
Curve<T> Curve<T>::join(const Curve<T>& other) const {
    int a = 0, b = 0;
    this->closestPoints(other, a, b);  // SizeError when either curve is empty
    const int N = this->getNumVertices();
    const int M = other.getNumVertices();
    // The result holds vertices 0..a of this curve, then b..M-1 and 0..b of other, then a..N-1 of
    // this curve, so a and b each appear twice. With N=4, M=3, a=1, b=2 the count is 2+1+3+3 = 9 =
    // N+M+2.
    Curve<T> result(this->getSpace(), N + M + 2, 0, 0, false);
    int k = 0;
    for (int p = 0; p <= a; ++p) result[k++] = (*this)[p];
    for (int p = b; p < M; ++p) result[k++] = other[p];
    for (int p = 0; p <= b; ++p) result[k++] = other[p];
    for (int p = a; p < N; ++p) result[k++] = (*this)[p];
    return result;
}

template <typename T>
bool Curve<T>::intersects(const Curve<T>& other, int i, int j) const {
    EdgeWalk<T> outer(edgeIterator());
    EdgeWalk<T> inner(other.edgeIterator());
    for (Edge<T>* e = outer.it->current(); e != nullptr; (*outer.it)++, e = outer.it->current()) {
        // The previous pass left the inner iterator exhausted, so it must restart for each outer
        // edge.
        inner.it->rewind();
        for (Edge<T>* f = inner.it->current(); f != nullptr; (*inner.it)++, f = inner.it->current())
            if (e->projectionIntersects(*f, i, j, nullptr)) return true;
    }
    return false;
}

template <typename T>
bool Curve<T>::selfIntersects(int i, int j) {
    // Concrete iterators on the stack, because isNext and isPrevious need the curve iterator type.
    __ConcreteEdgeIterator outer(*this);
    __ConcreteEdgeIterator inner(*this);
    for (Edge<T>* e = outer.current(); e != nullptr; outer++, e = outer.current()) {
        inner.rewind();
        for (Edge<T>* f = inner.current(); f != nullptr; inner++, f = inner.current()) {
            // The same edge and its neighbours always share a vertex, so they are skipped, or
            // every curve would self-intersect.
            if (outer == inner || outer.isNext(inner) || outer.isPrevious(inner)) continue;
            if (e->projectionIntersects(*f, i, j, nullptr)) return true;
        }
    }
    return false;
}

template <typename T>
bool Curve<T>::contains(const Vector<T>& p, int i, int j) const {
    if (open) return false;
    const T px = p[i], py = p[j];
    int count = 0;
    EdgeWalk<T> walk(edgeIterator());
    for (Edge<T>* e = walk.it->current(); e != nullptr; (*walk.it)++, e = walk.it->current()) {
        const Vector<T>& A = (*e)[0];
        const Vector<T>& B = (*e)[1];
        const T ax = A[i], ay = A[j], bx = B[i], by = B[j];
        // A point on a vertex counts as inside. Every vertex starts some edge of a closed curve
        // with two or more vertices.
        if (px == ax && py == ay) return true;
        // The sign of c tells on which side of line AB the point lies, so the count takes only
        // edges crossing the ray toward larger coordinate i. The half-open j ranges count a
        // crossing vertex once. Example: for the unit square and (0.5, 0.5), only the right edge
        // counts, giving 1 (inside).
        const T c = (ay - py) * (bx - px) - (by - py) * (ax - px);
        if (by <= py && py < ay) {
            if (c >= T(0)) ++count;
        } else if (ay <= py && py < by) {
            if (c <= T(0)) ++count;
        }
    }
    return count % 2 == 1;
}

template <typename T>
bool Curve<T>::contains(const Curve<T>& other, int i, int j) const {
    if (open) return false;
    const int n = this->getNumVertices();
    if (n == 0) return false;  // no edge: contains no point
    other.requireSlots("bool Curve<T>::contains(const Curve<T>&,int,int) const");
    Edge<T> probe(this->getSpace());
    probe[0].setZeros(this->getSpace());
    probe[1].setZeros(this->getSpace());
    // The probe runs along axis i, from the tested vertex to coordinate i of the vertex that
    // findMax(i) returns.
    probe[1][i] = (*this)[this->findMax(i)][i];
    EdgeWalk<T> walk(edgeIterator());
    for (int q = 0; q < other.getNumVertices(); ++q) {
        const Vector<T>& v = other[q];
        probe[1][j] = v[j];
        // Only the (i, j) plane matters to the probe, and other may have
        // another space dimension than the probe's vertex slots.
        probe[0][i] = v[i];
        probe[0][j] = v[j];
        int count = 0;
        walk.it->rewind();
        for (Edge<T>* e = walk.it->current(); e != nullptr; (*walk.it)++, e = walk.it->current()) {
            const Vector<T>& A = (*e)[0];
            const Vector<T>& B = (*e)[1];
            const T lowY = A[j] < B[j] ? A[j] : B[j];
            const T highY = A[j] < B[j] ? B[j] : A[j];
            const T highX = A[i] < B[i] ? B[i] : A[i];
            // Strict bounds drop edges whose end lies at the vertex's height and edges lying
            // wholly behind the vertex along axis i.
            if (lowY < v[j] && v[j] < highY && highX > v[i] && probe.projectionIntersects(*e, i, j, nullptr))
                ++count;
        }
        // A probe that meets no edge decides nothing by itself: the vertex is
        // then judged by the point test, so a curve lying wholly outside is
        // not taken for contained.
        if (count == 0) {
            if (!contains(v, i, j)) return false;
        } else if (count % 2 == 0) {
            return false;
        }
    }
    // The vertices alone cannot rule out an edge of other that leaves this curve and comes back,
    // so the edges are tested for crossings too.
    return !intersects(other, i, j);
}

// ---------------------------------------------------------------------------
// Resampling

template <typename T>
void Curve<T>::resample(Curve<T>& target) const {
    // The flag is set first, so target always ends with this curve's flag whichever branch runs.
    target.setOpen(open);
    if (open)
        resamplePolyline(target);
    else
        resamplePolygon(target);
}

template <typename T>
Curve<T> Curve<T>::resample(int m) const {
    // A negative m is clamped to 0.
    Curve<T> target(this->getSpace(), m < 0 ? 0 : m, 0, 0, false);
    resample(target);
    return target;
}

template <typename T>
void Curve<T>::resamplePolygon(Curve<T>& target) const {
    // if constexpr keeps the resampling arithmetic from being compiled for integral T.
    if constexpr (ElementTraits<T>::isIntegral) {
        refuseTypeVerbatim<T>("void Curve<T>::resamplePolygon(Curve&) const");
    } else {
        CurveResampling<T>().apply(*this, target, target.getNumVertices());
    }
}

template <typename T>
void Curve<T>::resamplePolyline(Curve<T>& target) const {
    curveresampling::polylineInto(*this, target, "void Curve<T>::resamplePolyline(Curve&) const");
}

template <typename T>
void Curve<T>::resamplingError(const Curve<T>& resampled, Vector<T>& error, int i, int j) const {
    if constexpr (ElementTraits<T>::isIntegral) {
        refuseType<T>("void Curve<T>::resamplingError(...) const");
    } else {
        const int n = this->getNumVertices();
        const int m = resampled.getNumVertices();
        const char* where = "void Curve<T>::resamplingError(...) const";
        if (m < 2) throwError<SizeError>(where, "The resampled curve has fewer than two vertices");
        this->requireSlots(where);
        resampled.requireSlots(where);
        error.setSize(n);
        // The size check on resampled comes first; an empty curve then yields an empty error
        // vector.
        if (n == 0) return;
        error[0] = T(0);
        const Curve<T>& r = resampled;
        // The resampled arc length is held in single precision for every type.
        float Lres = static_cast<float>((r[1] - r[0]).norm());
        // [start, end] is the resampled segment matched to the current original vertex. It
        // advances while the original arc length Lorig exceeds the resampled one Lres.
        int start = 0, end = 1;
        T Lorig = T(0);
        for (int k = 0; k + 1 < n; ++k) {
            const Vector<T>& V = (*this)[k + 1];
            Lorig = Lorig + (V - (*this)[k]).norm();
            if (Lorig > static_cast<T>(Lres)) {
                for (;;) {
                    if (end + 1 == m) {
                        // With no segment left, the closing segment (m-1, 0) is used.
                        start = m - 1;
                        end = 0;
                        break;
                    }
                    Lres = static_cast<float>(static_cast<T>(Lres) + (r[end + 1] - r[end]).norm());
                    if (Lorig > static_cast<T>(Lres)) {
                        ++end;
                    } else {
                        start = end;
                        ++end;
                        break;
                    }
                }
            }
            const Vector<T>& A = r[start];
            const Vector<T>& B = r[end];
            const T bx = B[i] - A[i], by = B[j] - A[j];
            const T vx = V[i] - A[i], vy = V[j] - A[j];
            const T len = std::sqrt(bx * bx + by * by);
            // Distance to the line through A and B, as the cross product over the length. Example:
            // A=(0,0), B=(2,0), V=(1,1) gives |1*2 - 1*0| / 2 = 1.
            if (len > T(0))
                error[k + 1] = std::fabs(vy * bx - vx * by) / len;
            else  // a segment without extent: distance to its point
                error[k + 1] = std::sqrt(vx * vx + vy * vy);
            // The resampled arc to B is restarted as the original arc so far plus the straight
            // distance from the vertex to B.
            Lres = static_cast<float>(Lorig + (B - V).norm());
        }
    }
}

// Explicit instantiation for each type the list macro names, so the template bodies need only live
// in this file.
#define SHAPEKIT_INSTANTIATE(T) template class Curve<T>;
SHAPEKIT_GEOMETRY_TYPES(SHAPEKIT_INSTANTIATE)
#undef SHAPEKIT_INSTANTIATE
