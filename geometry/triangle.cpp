/*
 * A three-corner Curve with geometric queries: a normal from the corners' cross product, then
 * containment and edge intersection with an epsilon tolerance. Both reduce to the Curve's
 * two-dimensional tests in the coordinate plane chosen from that normal. They take the normal as
 * an argument, which a caller may reuse; their shorter forms use normal(false). closestPoint works
 * in parameters s, t with q = P0 + s E0 + t E1, and falls back to the three sides when the corners
 * span no plane.
 */
#include "geometry/triangle.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "support/elementtraits.h"

template <typename T>
Triangle<T>::Triangle() : Curve<T>() {}

template <typename T>
Triangle<T>::Triangle(int space) : Curve<T>(space, 3, 0, 0, false) {}

template <typename T>
Triangle<T>::Triangle(const Vertices<T>& v, int a, int b, int c) : Curve<T>() {
    // Shares v's vertex server and takes the indices v stores at positions a, b, c.
    this->setServer(const_cast<VertexServer<T>&>(*v.getServer()));
    this->setSize(3, true);
    this->setIndex(0, v.getIndex(a));
    this->setIndex(1, v.getIndex(b));
    this->setIndex(2, v.getIndex(c));
}

template <typename T>
Triangle<T>::Triangle(const Triangle<T>& other) : Curve<T>(other) {}

template <typename T>
Triangle<T>::~Triangle() {}

template <typename T>
Triangle<T>* Triangle<T>::clone() const {
    return new Triangle<T>(*this);
}

namespace {

// to - from scaled by a power of two so that its largest magnitude lies in
// [1, 2): exact, and the direction is unchanged. A difference that overflows
// is taken between the halved corners. A zero edge stays zero.
template <typename T>
Vector<T> scaledEdge(const Vector<T>& from, const Vector<T>& to) {
    Vector<T> e = to - from;
    bool finite = true;
    for (int c = 0; c < e.getSize(); ++c) finite = finite && std::isfinite(e[c]);
    // Halving each corner first keeps the difference finite when to - from exceeds the type's
    // range, as with the largest value minus its negation.
    if (!finite)
        for (int c = 0; c < e.getSize(); ++c) e[c] = to[c] / T(2) - from[c] / T(2);
    T largest = T(0);
    for (int c = 0; c < e.getSize(); ++c) largest = std::max(largest, std::fabs(e[c]));
    if (largest > T(0)) {
        // Example: e = (3, -5, 0.5) has largest magnitude 5 with ilogb 2, so it becomes (0.75,
        // -1.25, 0.125).
        const int shift = std::ilogb(largest);
        for (int c = 0; c < e.getSize(); ++c) e[c] = std::scalbn(e[c], -shift);
    }
    return e;
}

}  // namespace

template <typename T>
Vector<T> Triangle<T>::normal(bool unit) const {
    const Vector<T>& P0 = (*this)[0];
    const Vector<T>& P1 = (*this)[1];
    const Vector<T>& P2 = (*this)[2];
    // (P1 - P0) x (P2 - P1) equals (P1 - P0) x (P2 - P0), whose length is twice the triangle's
    // area.
    Vector<T> n = (P1 - P0).vectorProduct(P2 - P1);
    if (!unit) return n;
    if constexpr (ElementTraits<T>::isReal) {
        // Far-apart corners overflow the product (or its squared length),
        // close ones underflow it: the product of the edges scaled to unit
        // size has the same direction and a length normalisation can take.
        // Products in range are kept as they are.
        const T s = n.snorm();
        // The negated test also sends a NaN squared length to the scaled recomputation.
        if (!(std::isfinite(s) && s >= std::numeric_limits<T>::min()))
            n = scaledEdge(P0, P1).vectorProduct(scaledEdge(P1, P2));
    }
    n.normalize();
    return n;
}

template <typename T>
void Triangle<T>::projectionAxes(const Vector<T>& normal, int& i, int& j) {
    const int k = normal.closestAxis();
    if (k <= 0) {
        i = 1;
        j = 2;
    } else if (k == 1) {
        i = 0;
        j = 2;
    } else {
        i = 0;
        j = 1;
    }
}

template <typename T>
bool Triangle<T>::contains(const Vector<T>& p, const Vector<T>& normal) {
    // r is p's distance from the plane times the normal's length; with normal(false) that length
    // is twice the area, so the tolerance is not a pure distance.
    const T r = std::abs(((*this)[0] - p).scalarProduct(normal));
    if (!(Vector<T>::epsilon() > r)) return false;
    int i, j;
    projectionAxes(normal, i, j);
    return Curve<T>::contains(p, i, j);
}

template <typename T>
bool Triangle<T>::contains(const Vector<T>& p) {
    return contains(p, normal(false));
}

template <typename T>
int Triangle<T>::intersects(Edge<T>& edge, Vector<T>& point, const Vector<T>& normal) {
    const Vector<T>& P0 = (*this)[0];
    // h = 0 ends the test, h = 2 falls back to the Curve's 2-D edge test in the projection, and
    // any other value goes on with point.
    const int h = edge.intersects(normal, P0.scalarProduct(normal), point);
    if (h == 0) return 0;
    int i, j;
    projectionAxes(normal, i, j);
    if (h == 2) return Curve<T>::intersects(edge, i, j) ? 2 : 0;
    if (!Curve<T>::contains(point, i, j)) return 0;
    const T eps = Vector<T>::epsilon();
    const T twoEps = eps + eps;
    const T delta = twoEps * twoEps;
    const Vector<T>& P1 = (*this)[1];
    const Vector<T>& P2 = (*this)[2];
    const Vector<T>* corners[4] = {&P0, &P1, &P2, &P0};
    // |(x - A) x (x - B)| is the side length times x's distance from the side's line, so 2 is
    // reported when that product is below 2 eps; eps = 0.001 and a side of length 4 give 2 for
    // distances below 0.0005.
    for (int s = 0; s < 3; ++s) {
        const Vector<T> c = (point - *corners[s]).vectorProduct(point - *corners[s + 1]);
        if (c.scalarProduct(c) < delta) return 2;
    }
    return 1;
}

template <typename T>
int Triangle<T>::intersects(Edge<T>& edge, Vector<T>& point) {
    return intersects(edge, point, normal(false));
}

template <typename T>
T Triangle<T>::closestPointOnSides(const Vector<T>& p, Vector<T>& q) const {
    // -1 marks that no side is measured yet; only a strictly closer side replaces the best, so
    // ties keep the earlier side.
    T best = T(-1);
    Vector<T> r;
    for (int s = 0; s < 3; ++s) {
        const Edge<T> side(*this, s, (s + 1) % 3);
        side.closestPoint(p, r);
        const T d = p.distance(r);
        if (best < T(0) || d < best) {
            q = r;
            best = d;
        }
    }
    return best;
}

template <typename T>
T Triangle<T>::closestPoint(const Vector<T>& p, Vector<T>& q) const {
    if constexpr (ElementTraits<T>::isIntegral) {
        refuseType<T>("T Triangle<T>::closestPoint(...) const");
    } else {
        const Vector<T>& P0 = (*this)[0];
        const Vector<T>& P1 = (*this)[1];
        const Vector<T>& P2 = (*this)[2];
        const Vector<T> E0 = P1 - P0;
        const Vector<T> E1 = P2 - P0;
        const Vector<T> D = P0 - p;
        const T a = E0.scalarProduct(E0);
        const T b = E0.scalarProduct(E1);
        const T c = E1.scalarProduct(E1);
        const T d = E0.scalarProduct(D);
        const T e = E1.scalarProduct(D);
        // The squared distance is a s^2 + 2b s t + c t^2 + 2d s + 2e t + |D|^2; det is positive
        // unless the edges are parallel or zero.
        const T det = a * c - b * b;
        // Coincident or collinear corners leave no parameter plane.
        if (!(det > T(0))) return closestPointOnSides(p, q);
        T s = b * e - c * d;
        T t = b * d - a * e;

        // Parameters along side P0P1 (tau = 0) and side P0P2 (sigma = 0).
        auto onSide01 = [&]() {
            t = T(0);
            // With t = 0 the minimum is at s = -d/a; a > 0 here, so d >= 0 clamps to s = 0 and -d
            // >= a to s = 1.
            if (a * d >= T(0))
                s = T(0);
            else if (-d >= a)
                s = T(1);
            else
                s = -d / a;
        };
        auto onSide02 = [&]() {
            s = T(0);
            if (c * e >= T(0))
                t = T(0);
            else if (-e >= c)
                t = T(1);
            else
                t = -e / c;
        };
        const T denom = c + (a - T(2) * b);

        // s and t are the unconstrained minimum times det, so s + t <= det puts it on or below the
        // line of side P1P2.
        if (det >= s + t) {
            if (s < T(0) && t < T(0)) {  // region 4
                if (d < T(0))
                    onSide01();
                else
                    onSide02();
            } else if (s < T(0)) {  // region 3
                onSide02();
            } else if (t < T(0)) {  // region 5
                onSide01();
            } else {  // region 0
                const T inv = T(1) / det;
                s = s * inv;
                t = t * inv;
            }
        } else if (s < T(0)) {  // region 2
            // tmp0 and tmp1 are the halved s and t derivatives at corner P2 (s = 0, t = 1); tmp1 >
            // tmp0 puts the minimum on side P1P2, otherwise on side P0P2.
            const T tmp0 = b + d, tmp1 = c + e;
            if (tmp1 > tmp0) {
                const T numer = tmp1 - tmp0;
                if (numer >= denom) {
                    s = T(1);
                    t = T(0);
                } else {
                    s = numer / denom;
                    t = T(1) - s;
                }
            } else {
                s = T(0);
                if (tmp1 <= T(0))
                    t = T(1);
                else if (e >= T(0))
                    t = T(0);
                else
                    t = -e / c;
            }
        } else if (t < T(0)) {  // region 6
            const T tmp0 = b + e, tmp1 = a + d;
            if (tmp1 > tmp0) {
                const T numer = tmp1 - tmp0;
                t = numer >= denom ? T(1) : numer / denom;
                s = T(1) - t;
            } else {
                t = T(0);
                if (tmp1 <= T(0))
                    s = T(1);
                else if (d >= T(0))
                    s = T(0);
                else
                    s = -d / a;
            }
        } else {  // region 1
            // On side P1P2, with t = 1 - s, the minimum is at numer/denom clamped to [0, 1]; P0 =
            // (0,0,0), P1 = (1,0,0), P2 = (0,1,0), p = (2,2,0) give s = t = 2 > det = 1, numer =
            // 1, denom = 2, so q = (0.5, 0.5, 0).
            const T numer = ((e + c) - b) - d;
            if (numer <= T(0)) {
                s = T(0);
                t = T(1);
            } else if (numer >= denom) {
                s = T(1);
                t = T(0);
            } else {
                s = numer / denom;
                t = T(1) - s;
            }
        }
        q = (P0 + E0 * s) + E1 * t;
        return q.distance(p);
    }
}

#define SHAPEKIT_INSTANTIATE(T) template class Triangle<T>;
SHAPEKIT_GEOMETRY_TYPES(SHAPEKIT_INSTANTIATE)
#undef SHAPEKIT_INSTANTIATE
