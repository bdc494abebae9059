#include "geometry/predicates.h"

#include <gmp.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "support/elementtraits.h"

namespace {

// ---------------------------------------------------------------------------
// Exact evaluation
//
// Every finite floating-point number is an integer times a power of two. The
// numbers of one coordinate axis are brought to the smallest power of two
// among them, which makes them integers whose differences, products and sums
// are computed exactly: in 128-bit integers when they are short enough (as on
// grid meshes), in GMP's otherwise. A determinant's sign does not change when
// one of its columns (one axis) is scaled by a positive number, so each axis
// takes its own power of two: the integers are as long as the spread of the
// exponents within one axis.

using Wide = __int128;

// The values of one axis, x[k] = +-mantissa[k] 2^exponent[k] with odd
// mantissas (0 for x[k] = 0), and the bit length of the largest of them
// brought to the smallest exponent.
struct Axis {
    std::uint64_t mantissa[6];
    int exponent[6];
    bool negative[6];
    int least;
    int width;
};

// The x[k], k < n (at most 6), are finite.
template <typename E>
void split(const E* x, int n, Axis& axis) {
    const int digits = std::numeric_limits<E>::digits;
    axis.least = std::numeric_limits<int>::max();
    for (int k = 0; k < n; ++k) {
        axis.mantissa[k] = 0;
        axis.exponent[k] = 0;
        axis.negative[k] = x[k] < E(0);
        if (x[k] == E(0)) continue;
        int e;
        const E f = std::frexp(std::fabs(x[k]), &e);  // in [0.5, 1)
        // At most 64 bits: exact.
        std::uint64_t m = static_cast<std::uint64_t>(std::ldexp(f, digits));
        e -= digits;
        const int zeros = __builtin_ctzll(m);
        axis.mantissa[k] = m >> zeros;
        axis.exponent[k] = e + zeros;
        axis.least = std::min(axis.least, e + zeros);
    }
    axis.width = 0;
    for (int k = 0; k < n; ++k)
        if (axis.mantissa[k] != 0)
            axis.width = std::max(axis.width, 64 - __builtin_clzll(axis.mantissa[k]) + axis.exponent[k] - axis.least);
}

// Value k of an axis no wider than 126 bits.
inline Wide wide(const Axis& axis, int k) {
    if (axis.mantissa[k] == 0) return 0;
    const Wide v = static_cast<Wide>(axis.mantissa[k]) << (axis.exponent[k] - axis.least);
    return axis.negative[k] ? -v : v;
}

inline int sign(Wide x) {
    return x > 0 ? 1 : (x < 0 ? -1 : 0);
}

// One GMP integer, released with its scope.
class Integer {
public:
    Integer() { mpz_init(z); }
    ~Integer() { mpz_clear(z); }
    Integer(const Integer&) = delete;
    Integer& operator=(const Integer&) = delete;
    mpz_t z;
};

// Value k of an axis in GMP.
void big(const Axis& axis, int k, Integer& out) {
    mpz_import(out.z, 1, -1, sizeof(std::uint64_t), 0, 0, &axis.mantissa[k]);
    if (axis.mantissa[k] == 0) return;
    mpz_mul_2exp(out.z, out.z, static_cast<mp_bitcnt_t>(axis.exponent[k] - axis.least));
    if (axis.negative[k]) mpz_neg(out.z, out.z);
}

// The sign of det[x0 - y0, x1 - y1, x2 - y2] (rows of three coordinates).
template <typename E>
int exactDet3(const E* const x[3], const E* const y[3]) {
    Axis axes[3];
    for (int c = 0; c < 3; ++c) {
        const E values[6] = {x[0][c], y[0][c], x[1][c], y[1][c], x[2][c], y[2][c]};
        if (!elem::allFinite(values, 6)) return 0;
        split(values, 6, axes[c]);
    }
    // Integers below 2^40: differences below 2^41, six products of three
    // below 2^123, their sum below 2^126.
    if (axes[0].width <= 40 && axes[1].width <= 40 && axes[2].width <= 40) {
        Wide row[3][3];
        for (int c = 0; c < 3; ++c)
            for (int r = 0; r < 3; ++r) row[r][c] = wide(axes[c], 2 * r) - wide(axes[c], 2 * r + 1);
        Wide det = 0;
        for (int c = 0; c < 3; ++c) {
            const int j = (c + 1) % 3, k = (c + 2) % 3;
            det += row[2][c] * (row[0][j] * row[1][k] - row[0][k] * row[1][j]);
        }
        return sign(det);
    }
    Integer row[3][3];
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 3; ++r) {
            Integer from, to;
            big(axes[c], 2 * r, to);
            big(axes[c], 2 * r + 1, from);
            mpz_sub(row[r][c].z, to.z, from.z);
        }
    // row 2 . (row 0 x row 1)
    Integer det, minor, product;
    for (int c = 0; c < 3; ++c) {
        const int j = (c + 1) % 3, k = (c + 2) % 3;
        mpz_mul(minor.z, row[0][j].z, row[1][k].z);
        mpz_mul(product.z, row[0][k].z, row[1][j].z);
        mpz_sub(minor.z, minor.z, product.z);
        mpz_addmul(det.z, row[2][c].z, minor.z);
    }
    return mpz_sgn(det.z);
}

// The sign of (b_i - a_i)(c_j - a_j) - (b_j - a_j)(c_i - a_i).
template <typename E>
int exactDet2(const E* a, const E* b, const E* c, int i, int j) {
    Axis axes[2];
    const int axis[2] = {i, j};
    for (int k = 0; k < 2; ++k) {
        const E values[3] = {a[axis[k]], b[axis[k]], c[axis[k]]};
        if (!elem::allFinite(values, 3)) return 0;
        split(values, 3, axes[k]);
    }
    // Integers below 2^61: differences below 2^62, products below 2^124.
    if (axes[0].width <= 61 && axes[1].width <= 61) {
        const Wide ui = wide(axes[0], 1) - wide(axes[0], 0), vi = wide(axes[0], 2) - wide(axes[0], 0);
        const Wide uj = wide(axes[1], 1) - wide(axes[1], 0), vj = wide(axes[1], 2) - wide(axes[1], 0);
        return sign(ui * vj - uj * vi);
    }
    Integer u[2], v[2];
    for (int k = 0; k < 2; ++k) {
        Integer w[3];
        for (int m = 0; m < 3; ++m) big(axes[k], m, w[m]);
        mpz_sub(u[k].z, w[1].z, w[0].z);
        mpz_sub(v[k].z, w[2].z, w[0].z);
    }
    Integer left, right;
    mpz_mul(left.z, u[0].z, v[1].z);
    mpz_mul(right.z, u[1].z, v[0].z);
    const int order = mpz_cmp(left.z, right.z);
    return order > 0 ? 1 : (order < 0 ? -1 : 0);
}

// ---------------------------------------------------------------------------
// Filters
//
// The filters evaluate in E: double for float and double coordinates, long
// double for long double ones (float and double values are doubles). Let u be
// E's unit roundoff (2^-53, 2^-64) and eta half its smallest subnormal. Every
// addition and subtraction is rounded with a relative error of at most u,
// even when its result is subnormal (it is then exact); a product also with an
// absolute error of at most eta when it underflows.
//
// det[b - a, c - a, d - a] = w . (u x v), with u = b - a, v = c - a,
// w = d - a, evaluated as n = (u_y v_z - u_z v_y, ...) and then
// (w_x n_x + w_y n_y) + w_z n_z. Each of its six terms +-w_i u_j v_k passes
// through at most 8 roundings (three differences, two products, one minor,
// two sums), so the relative part of the error is at most gamma_8 P, with
// gamma_8 = 8u / (1 - 8u) and P = sum |w_i u_j v_k| over the exact
// differences. The underflows add at most 2 eta |w_i| per minor and eta per
// term: about 2 eta W + 3 eta with W = |w_x| + |w_y| + |w_z|. The permanent
// P~ computed with the same operations on absolute values has the same
// rounding pattern, so P <= (P~ + 2 eta W + 3 eta) / (1 - 8u). Hence
//     |det~ - det| <= 8.001 u P~ + 2.002 eta W + 3.002 eta.
// A filter decides when |det~| exceeds both 18u P~ and 8 eta (W + 2): then it
// exceeds their mean, which is above the error even after the roundings of
// the bounds themselves, and det~ has det's sign. The second comparison is
// made with both sides scaled by S = 2^(digits + 8), so that no operand is
// subnormal: subnormal arithmetic is slow on most processors. A difference
// or product that overflows makes P~ infinite or not a number, and no
// comparison with it succeeds: the exact evaluation decides. For float
// coordinates no product can underflow at all in double.
//
// The 2-D orientation (u_i v_j - u_j v_i) passes each term through 4
// roundings: |det~ - det| <= 4.001 u P~ + 2.002 eta, which |det~| exceeds when
// it exceeds 10u P~ and 8 eta.

template <typename E>
constexpr E unitRoundoff() {
    return std::numeric_limits<E>::epsilon() / 2;
}

template <typename E>
constexpr E powerOfTwo(int n) {
    E r = 1;
    for (; n > 0; --n) r *= 2;
    for (; n < 0; ++n) r /= 2;
    return r;
}

// S, and 8 eta S (8 eta is four times the smallest subnormal).
template <typename E>
constexpr E underflowScale = powerOfTwo<E>(std::numeric_limits<E>::digits + 8);
template <typename E>
constexpr E scaledUnderflowUnit = powerOfTwo<E>(std::numeric_limits<E>::min_exponent + 10);

// Returned by the filters when they cannot decide.
const int kUndecided = 2;

// u x v as computed, with the sums of its products' magnitudes.
template <typename E>
void cross(const E* u, const E* v, E* n, E* m) {
    for (int i = 0; i < 3; ++i) {
        const int j = (i + 1) % 3, k = (i + 2) % 3;
        const E left = u[j] * v[k];
        const E right = u[k] * v[j];
        n[i] = left - right;
        m[i] = std::fabs(left) + std::fabs(right);
    }
}

// The sign of w . (u x v) from n and m of cross(u, v), with u, v and w
// differences of the coordinates, or kUndecided.
template <typename E>
int filteredDot(const E* w, const E* n, const E* m) {
    const E det = (w[0] * n[0] + w[1] * n[1]) + w[2] * n[2];
    const E x = std::fabs(w[0]), y = std::fabs(w[1]), z = std::fabs(w[2]);
    const E permanent = (x * m[0] + y * m[1]) + z * m[2];
    const E size = std::fabs(det);
    if (!(size > E(18) * unitRoundoff<E>() * permanent)) return kUndecided;
    if (!(size * underflowScale<E> > scaledUnderflowUnit<E> * (((x + y) + z) + E(2)))) return kUndecided;
    return det > 0 ? 1 : -1;
}

template <typename T, typename E>
void difference(const T* x, const T* y, E* out) {
    for (int i = 0; i < 3; ++i) out[i] = E(x[i]) - E(y[i]);
}

// Scales v, n differences, by the power of two that brings its largest
// magnitude into [1, 2): exact, unless the magnitudes spread beyond the
// exponent range and a small one would round (false then, and for values
// that are not finite).
template <typename E>
bool normalise(E* v, int n) {
    E largest = 0;
    for (int i = 0; i < n; ++i) {
        if (!std::isfinite(v[i])) return false;
        largest = std::max(largest, std::fabs(v[i]));
    }
    if (largest == E(0)) return true;
    const int s = -std::ilogb(largest);
    for (int i = 0; i < n; ++i) {
        const E x = std::ldexp(v[i], s);
        if (std::ldexp(x, -s) != v[i]) return false;
        v[i] = x;
    }
    return true;
}

// The sign of det[x0 - y0, x1 - y1, x2 - y2] once the filter has failed:
// the filter again on each row scaled by a power of two to unit size, which
// leaves the sign as it is; it decides where the first met products that
// underflowed or overflowed (meshes at extreme scales). What remains is
// evaluated in integers.
template <typename T, typename E>
int exactDeterminant(const T* const x[3], const T* const y[3]) {
    E row[3][3];
    for (int r = 0; r < 3; ++r) difference(x[r], y[r], row[r]);
    if (normalise(row[0], 3) && normalise(row[1], 3) && normalise(row[2], 3)) {
        E n[3], m[3];
        cross(row[0], row[1], n, m);
        const int s = filteredDot(row[2], n, m);
        if (s != kUndecided) return s;
    }
    E wideX[3][3], wideY[3][3];
    for (int r = 0; r < 3; ++r)
        for (int i = 0; i < 3; ++i) {
            wideX[r][i] = E(x[r][i]);
            wideY[r][i] = E(y[r][i]);
        }
    const E* const X[3] = {wideX[0], wideX[1], wideX[2]};
    const E* const Y[3] = {wideY[0], wideY[1], wideY[2]};
    return exactDet3(X, Y);
}

// The sign of det[b - a, c - a, d - a] once the filter has failed. Points
// that coincide, and points that share their coordinate on some axis (faces
// of grid meshes), give 0 at once.
template <typename T, typename E>
int exactOrientation(const T* a, const T* b, const T* c, const T* d) {
    auto same = [](const T* x, const T* y) { return x[0] == y[0] && x[1] == y[1] && x[2] == y[2]; };
    if (same(a, b) || same(a, c) || same(a, d) || same(b, c) || same(b, d) || same(c, d)) return 0;
    for (int i = 0; i < 3; ++i)
        if (a[i] == b[i] && a[i] == c[i] && a[i] == d[i]) return 0;
    const T* const x[3] = {b, c, d};
    const T* const y[3] = {a, a, a};
    return exactDeterminant<T, E>(x, y);
}

// The plane through a, b, c, with its normal (b - a) x (c - a) computed once
// for the sides of several points.
template <typename T, typename E>
class Plane {
public:
    Plane(const T* a, const T* b, const T* c) : a(a), b(b), c(c) {
        E u[3], v[3];
        difference(b, a, u);
        difference(c, a, v);
        cross(u, v, n, m);
    }

    // The side of d (+1, -1), or kUndecided.
    int filtered(const T* d) const {
        E w[3];
        difference(d, a, w);
        return filteredDot(w, n, m);
    }

    int exact(const T* d) const { return exactOrientation<T, E>(a, b, c, d); }

    // The sign of n . (q - p), n the normal above: whether the direction
    // q - p leads to the side of +1 or -1, or along the plane (0). The
    // filter's r is q - p as difference() computes it.
    int filteredAlong(const E* r) const { return filteredDot(r, n, m); }
    int exactAlong(const T* p, const T* q) const {
        const T* const x[3] = {b, c, q};
        const T* const y[3] = {a, a, p};
        return exactDeterminant<T, E>(x, y);
    }

    int side(const T* d) const {
        const int s = filtered(d);
        return s != kUndecided ? s : exact(d);
    }

private:
    const T* a;
    const T* b;
    const T* c;
    E n[3];
    E m[3];
};

// The sign of u_0 v_1 - u_1 v_0, or kUndecided.
template <typename E>
int filteredDet2(const E* u, const E* v) {
    const E left = u[0] * v[1];
    const E right = u[1] * v[0];
    const E det = left - right;
    const E size = std::fabs(det);
    if (size > E(10) * unitRoundoff<E>() * (std::fabs(left) + std::fabs(right)) &&
        size * underflowScale<E> > scaledUnderflowUnit<E>)
        return det > 0 ? 1 : -1;
    return kUndecided;
}

template <typename T, typename E>
int orientation2d(const T* a, const T* b, const T* c, int i, int j) {
    E u[2] = {E(b[i]) - E(a[i]), E(b[j]) - E(a[j])};
    E v[2] = {E(c[i]) - E(a[i]), E(c[j]) - E(a[j])};
    int s = filteredDet2(u, v);
    if (s != kUndecided) return s;
    // Coincident points, and points on one line parallel to an axis (grid
    // lines), give 0 at once; then the filter on rows scaled to unit size,
    // then integers, as in 3-D.
    auto same = [i, j](const T* x, const T* y) { return x[i] == y[i] && x[j] == y[j]; };
    if (same(a, b) || same(a, c) || same(b, c)) return 0;
    if ((a[i] == b[i] && a[i] == c[i]) || (a[j] == b[j] && a[j] == c[j])) return 0;
    if (normalise(u, 2) && normalise(v, 2)) {
        s = filteredDet2(u, v);
        if (s != kUndecided) return s;
    }
    const E A[3] = {E(a[0]), E(a[1]), E(a[2])};
    const E B[3] = {E(b[0]), E(b[1]), E(b[2])};
    const E C[3] = {E(c[0]), E(c[1]), E(c[2])};
    return exactDet2(A, B, C, i, j);
}

// The coordinate planes, as the axes (i, j) of their 2-D orientations.
const int kPlanes[3][2] = {{0, 1}, {1, 2}, {2, 0}};

// Whether p lies in the box of x and y on axes i and j.
template <typename T>
bool inBox2d(const T* x, const T* y, const T* p, int i, int j) {
    return std::min(x[i], y[i]) <= p[i] && p[i] <= std::max(x[i], y[i]) && std::min(x[j], y[j]) <= p[j] &&
           p[j] <= std::max(x[j], y[j]);
}

}  // namespace

template <typename T>
int Predicates<T>::orient3d(const T* a, const T* b, const T* c, const T* d) {
    return Plane<T, Eval>(a, b, c).side(d);
}

template <typename T>
int Predicates<T>::orient2d(const T* a, const T* b, const T* c, int i, int j) {
    return orientation2d<T, Eval>(a, b, c, i, j);
}

template <typename T>
bool Predicates<T>::isFlat(const T* a, const T* b, const T* c) {
    for (const auto& plane : kPlanes)
        if (orient2d(a, b, c, plane[0], plane[1]) != 0) return false;
    return true;
}

namespace {

// Whether p lies on the closed segment, or at the point, that the corners of
// a triangle without area span.
template <typename T>
bool onFlatTriangle(const T* a, const T* b, const T* c, const T* p) {
    for (int i = 0; i < 3; ++i)
        if (!(std::min(a[i], std::min(b[i], c[i])) <= p[i] && p[i] <= std::max(a[i], std::max(b[i], c[i]))))
            return false;
    // Within the box of collinear corners, p lies on their segment when it
    // lies on their line; corners that coincide leave p equal to them.
    const T* u = a;
    const T* v = b;
    if (a[0] == b[0] && a[1] == b[1] && a[2] == b[2]) v = c;
    if (u[0] == v[0] && u[1] == v[1] && u[2] == v[2]) return true;
    return Predicates<T>::isFlat(u, v, p);
}

// Whether p lies on the closed triangle a, b, c in the coordinate plane of
// axes i and j, on which the triangle has the orientation o (not 0).
template <typename T>
bool inTriangle2d(const T* a, const T* b, const T* c, const T* p, int i, int j, int o) {
    return Predicates<T>::orient2d(a, b, p, i, j) != -o && Predicates<T>::orient2d(b, c, p, i, j) != -o &&
           Predicates<T>::orient2d(c, a, p, i, j) != -o;
}

// Whether the closed segments pq and xy meet in the coordinate plane of axes
// i and j.
template <typename T>
bool segmentsMeet2d(const T* p, const T* q, const T* x, const T* y, int i, int j) {
    const int d1 = Predicates<T>::orient2d(x, y, p, i, j);
    const int d2 = Predicates<T>::orient2d(x, y, q, i, j);
    const int d3 = Predicates<T>::orient2d(p, q, x, i, j);
    const int d4 = Predicates<T>::orient2d(p, q, y, i, j);
    if (d1 * d2 < 0 && d3 * d4 < 0) return true;
    return (d1 == 0 && inBox2d(x, y, p, i, j)) || (d2 == 0 && inBox2d(x, y, q, i, j)) ||
           (d3 == 0 && inBox2d(p, q, x, i, j)) || (d4 == 0 && inBox2d(p, q, y, i, j));
}

// A coordinate plane on which the triangle a, b, c projects with an area:
// its axes and the triangle's orientation there; false for a triangle
// without area.
template <typename T>
bool projection(const T* a, const T* b, const T* c, int& i, int& j, int& o) {
    for (const auto& plane : kPlanes) {
        o = Predicates<T>::orient2d(a, b, c, plane[0], plane[1]);
        if (o != 0) {
            i = plane[0];
            j = plane[1];
            return true;
        }
    }
    return false;
}

// For p off the plane of the triangle a, b, c, and the line from p along
// q - p meeting that plane ahead of p: whether it meets the triangle there.
// It passes through the interior when it turns the same way about the three
// sides, det[q - p, x - p, y - p] for each side xy (Crossing), through a side
// or corner when it does not turn about one (Touching), and misses it
// otherwise (Apart). r is q - p as difference() computes it. Turned, a turn
// that is 0 takes the sign that the ray's turn gives it (Ray::contact).
template <typename T, typename E>
int sideTurns(const T* p, const T* q, const E* r, const T* a, const T* b, const T* c, bool turned) {
    E A[3], B[3], C[3], n[3], m[3];
    difference(a, p, A);
    difference(b, p, B);
    difference(c, p, C);
    auto turn = [&](const E* X, const E* Y, const T* x, const T* y) {
        cross(r, X, n, m);
        int s = filteredDot(Y, n, m);
        if (s != kUndecided) return s;
        s = exactOrientation<T, E>(p, q, x, y);
        for (int k = 0; turned && k < 3 && s == 0; ++k)
            s = Predicates<T>::orient2d(p, x, y, kPlanes[k][0], kPlanes[k][1]);
        return s;
    };
    const int ab = turn(A, B, a, b);
    const int bc = turn(B, C, b, c);
    if (ab * bc < 0) return Predicates<T>::Apart;
    const int ca = turn(C, A, c, a);
    if (ab * ca < 0 || bc * ca < 0) return Predicates<T>::Apart;
    return ab == 0 || bc == 0 || ca == 0 ? Predicates<T>::Touching : Predicates<T>::Crossing;
}

}  // namespace

template <typename T>
bool Predicates<T>::onTriangle(const T* a, const T* b, const T* c, const T* p) {
    int i, j, o;
    if (!projection(a, b, c, i, j, o)) return onFlatTriangle(a, b, c, p);
    // In the plane, the projection on the chosen axes is one to one.
    return orient3d(a, b, c, p) == 0 && inTriangle2d(a, b, c, p, i, j, o);
}

template <typename T>
Predicates<T>::Segment::Segment(const T* p, const T* q) : p(p), q(q) {
    difference(q, p, r);
}

template <typename T>
typename Predicates<T>::Contact Predicates<T>::Segment::contact(const T* a, const T* b, const T* c) const {
    const Plane<T, Eval> plane(a, b, c);
    int sp = plane.filtered(p);
    int sq = plane.filtered(q);
    if (sp != kUndecided && sq != kUndecided && sp == sq) return Apart;
    if (sp == kUndecided || sq == kUndecided) {
        // A point may lie in the plane, or the triangle may have none.
        int i, j, o;
        if (!projection(a, b, c, i, j, o)) return onFlatTriangle(a, b, c, p) ? HoldsStart : Apart;
        if (sp == kUndecided) sp = plane.exact(p);
        if (sq == kUndecided) sq = plane.exact(q);
        if (sp == 0) {
            if (inTriangle2d(a, b, c, p, i, j, o)) return HoldsStart;
            if (sq != 0) return Apart;  // the segment meets the plane at p only
            // The whole segment lies in the plane, and p outside the
            // triangle: it meets the triangle where it meets a side.
            return segmentsMeet2d(p, q, a, b, i, j) || segmentsMeet2d(p, q, b, c, i, j) ||
                           segmentsMeet2d(p, q, c, a, i, j)
                       ? Touching
                       : Apart;
        }
        if (sq == 0) return inTriangle2d(a, b, c, q, i, j, o) ? Touching : Apart;
        if (sp == sq) return Apart;
    }
    // p and q lie strictly on either side of the plane. q - p is shared by
    // all the triangles.
    return static_cast<Contact>(sideTurns(p, q, r, a, b, c, false));
}

template <typename T>
Predicates<T>::Ray::Ray(const T* p, const T* q) : p(p), q(q) {
    difference(q, p, r);
}

// Each sign that the ray's direction d enters, det[d, u, v] for two fixed
// vectors u and v, is taken for the turned direction (q - p) + e z + e^2 x +
// e^3 y: the sign of det[q - p, u, v] when it is not 0, otherwise that of the
// first of det[z, u, v], det[x, u, v] and det[y, u, v] that is not 0. These
// are the components z, x, y of u x v, the 2-D orientations on the axes
// (0, 1), (1, 2) and (2, 0): the order of kPlanes. They all vanish only when
// u and v are parallel.
template <typename T>
typename Predicates<T>::Contact Predicates<T>::Ray::contact(const T* a, const T* b, const T* c) const {
    const Plane<T, Eval> plane(a, b, c);
    // The side of p, and the side the direction leads to (n . d): the ray
    // meets the plane ahead of p when they differ.
    int sp = plane.filtered(p);
    int sd = plane.filteredAlong(r);
    if (sp == kUndecided || sd == kUndecided) {
        int i, j, o;
        if (!projection(a, b, c, i, j, o)) return onFlatTriangle(a, b, c, p) ? HoldsStart : Apart;
        if (sp == kUndecided) sp = plane.exact(p);
        // p in the plane: on the triangle, or the turned ray leaves the plane
        // at p.
        if (sp == 0) return inTriangle2d(a, b, c, p, i, j, o) ? HoldsStart : Apart;
        // Along the plane, the turn decides: o is the first 2-D orientation
        // of the triangle that is not 0, the first component of the normal
        // in the order z, x, y that is not 0.
        if (sd == kUndecided) sd = plane.exactAlong(p, q);
        if (sd == 0) sd = o;
    }
    if (sp == sd) return Apart;
    // p is off the plane, so no side's turn det[d, x - p, y - p] is 0 for the
    // turned ray: only coordinates that are not finite leave one at 0
    // (Touching).
    return static_cast<Contact>(sideTurns(p, q, r, a, b, c, true));
}

template <typename T>
typename Predicates<T>::Contact Predicates<T>::segmentContact(const T* a, const T* b, const T* c, const T* p,
                                                              const T* q) {
    return Segment(p, q).contact(a, b, c);
}

#define SHAPEKIT_INSTANTIATE(T) template class Predicates<T>;
SHAPEKIT_REAL_TYPES(SHAPEKIT_INSTANTIATE)
#undef SHAPEKIT_INSTANTIATE
