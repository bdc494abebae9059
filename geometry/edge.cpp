/*
 * Answers segment queries on the two vertices that Curve<T>'s indexing reads as A and B: the
 * nearest point to p, the meeting of two segments or of a segment and a line projected on two
 * axes, and the meeting with a plane. Both projected queries share one helper that differs only in
 * whether the other edge's parameter must also lie in [0, 1].
 */
#include "geometry/edge.h"

#include <cmath>
#include <type_traits>

#include "support/elementtraits.h"

template <typename T>
Edge<T>::Edge() : Curve<T>() {
    this->open = true;
}

template <typename T>
Edge<T>::Edge(int space) : Curve<T>(space, 2, 0, 0, true) {}

template <typename T>
Edge<T>::Edge(const Vertices<T>& v, int a, int b) : Curve<T>() {
    this->open = true;
    // setServer takes a non-const server, so the const is cast away; the edge then reads v's
    // server at the indexes that v holds at positions a and b.
    this->setServer(const_cast<VertexServer<T>&>(*v.getServer()));
    this->setSize(2, true);
    this->setIndex(0, v.getIndex(a));
    this->setIndex(1, v.getIndex(b));
}

template <typename T>
Edge<T>::Edge(const Edge<T>& other) : Curve<T>(other) {}

template <typename T>
Edge<T>::~Edge() {}

template <typename T>
Edge<T>* Edge<T>::clone() const {
    return new Edge<T>(*this);
}

template <typename T>
T Edge<T>::closestPoint(const Vector<T>& p, Vector<T>& q) const {
    const Vector<T>& A = (*this)[0];
    const Vector<T>& B = (*this)[1];
    const Vector<T> u = B - A;
    const Vector<T> w = p - A;
    const T uu = u.scalarProduct(u);
    if (uu == T(0)) {
        // No direction to project on: the segment is the point A.
        q = A;
        return T(0);
    }
    // t is u . w / |u|^2. Example: A = (0, 0), B = (2, 0), p = (3, 1) gives uu = 4 and t = 6 / 4 =
    // 1.5, so q = B while 1.5 is returned.
    const T t = u.scalarProduct(w) / uu;
    if (t <= T(0))
        q = A;
    else if (t >= T(1))
        q = B;
    else
        q = A + u * t;
    return t;
}

template <typename T>
bool Edge<T>::projectedTest(const Edge<T>& other, int i, int j, Vector<T>* point, bool bothBounded) const {
    const Vector<T>& A = (*this)[0];
    const Vector<T>& B = (*this)[1];
    const Vector<T>& C = other[0];
    const Vector<T>& D = other[1];
    // den is the 2-D cross determinant of the two directions; 0 means parallel or degenerate
    // projections. ns / den is this edge's parameter s (0 at A, 1 at B), and nu / den is the other
    // edge's.
    const T den = (C[i] - D[i]) * (A[j] - B[j]) - (A[i] - B[i]) * (C[j] - D[j]);
    if (den == T(0)) return false;
    const T ns = (C[j] - D[j]) * (C[i] - A[i]) + (C[i] - D[i]) * (A[j] - C[j]);
    const T nu = (A[j] - C[j]) * (A[i] - B[i]) + (C[i] - A[i]) * (A[j] - B[j]);
    bool meet;
    // The numerators are compared against den, on the side of den's sign, so no division is
    // needed: with den > 0, 0 <= ns <= den means 0 <= s <= 1.
    if (den > T(0))
        meet = T(0) <= ns && ns <= den && (!bothBounded || (T(0) <= nu && nu <= den));
    else if (den < T(0))
        meet = den <= ns && ns <= T(0) && (!bothBounded || (den <= nu && nu <= T(0)));
    else
        meet = false;  // not a number
    if (!meet) return false;
    if (point == nullptr) return true;
    // The parameter is carried in single precision; double and long double
    // continue in their own type after the conversion, int in float.
    using P = typename std::conditional<ElementTraits<T>::isIntegral, float, T>::type;
    const P s = static_cast<P>(static_cast<float>(ns)) / static_cast<P>(den);
    const P x = static_cast<P>(A[i]) - (static_cast<P>(A[i]) - static_cast<P>(B[i])) * s;
    const P y = static_cast<P>(A[j]) - s * (static_cast<P>(A[j]) - static_cast<P>(B[j]));
    // The result always has two coordinates, whatever the space of the edge.
    if (point->getSize() != 2) point->setSize(2);
    (*point)[0] = elem::convert<T>(x);
    (*point)[1] = elem::convert<T>(y);
    return true;
}

template <typename T>
bool Edge<T>::projectionIntersects(const Edge<T>& other, int i, int j, Vector<T>* point) const {
    return projectedTest(other, i, j, point, true);
}

template <typename T>
bool Edge<T>::projectionIntersectsLine(const Edge<T>& line, int i, int j, Vector<T>* point) const {
    return projectedTest(line, i, j, point, false);
}

template <typename T>
int Edge<T>::intersects(const Vector<T>& normal, T offset, Vector<T>& point) const {
    if constexpr (ElementTraits<T>::isIntegral) {
        refuseType<T>("T Edge<T>::intersects(...)");
    } else {
        const Vector<T>& A = (*this)[0];
        const Vector<T>& B = (*this)[1];
        // c and d are the heights of A and B along the normal. x places offset between them: c =
        // 1, d = 3 and offset = 2 give x = 0.5, the midpoint.
        const T c = A.scalarProduct(normal);
        const T d = B.scalarProduct(normal);
        if (c == d) {
            if (offset == c) {
                point = A;
                return 2;
            }
            return 0;
        }
        const T x = (offset - c) / (d - c);
        if (T(0) < x && x < T(1)) {
            point = (B - A) * x + A;
            return 1;
        }
        // An exact hit at an end returns that vertex itself rather than an interpolated point.
        if (x == T(0)) {
            point = A;
            return 1;
        }
        if (x == T(1)) {
            point = B;
            return 1;
        }
        return 0;
    }
}

#define SHAPEKIT_INSTANTIATE(T) template class Edge<T>;
SHAPEKIT_GEOMETRY_TYPES(SHAPEKIT_INSTANTIATE)
#undef SHAPEKIT_INSTANTIATE
