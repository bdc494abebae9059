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
// GMP computes exactly. A determinant's sign does not change when one of its
// columns (one axis) is scaled by a positive number, so each axis takes its
// own power of two: the integers stay as long as the spread of the exponents
// within one axis.

// One GMP integer, released with its scope.
class Integer {
public:
    Integer() { mpz_init(z); }
    ~Integer() { mpz_clear(z); }
    Integer(const Integer&) = delete;
    Integer& operator=(const Integer&) = delete;
    mpz_t z;
};

// Sets out[k] = x[k] * 2^-s for k < n, with s the smallest exponent that
// makes every x[k] an integer. The x[k] are finite.
template <typename E>
void toIntegers(const E* x, int n, Integer* out) {
    const int digits = std::numeric_limits<E>::digits;
    std::uint64_t mantissa[8];
    int exponent[8];
    int least = std::numeric_limits<int>::max();
    for (int k = 0; k < n; ++k) {
        mantissa[k] = 0;
        exponent[k] = 0;
        if (x[k] == E(0)) continue;
        int e;
        const E f = std::frexp(std::fabs(x[k]), &e);  // in [0.5, 1)
        // At most 64 bits: exact.
        std::uint64_t m = static_cast<std::uint64_t>(std::ldexp(f, digits));
        e -= digits;
        const int zeros = __builtin_ctzll(m);
        m >>= zeros;
        e += zeros;
        mantissa[k] = m;
        exponent[k] = e;
        least = std::min(least, e);
    }
    for (int k = 0; k < n; ++k) {
        mpz_import(out[k].z, 1, -1, sizeof(std::uint64_t), 0, 0, &mantissa[k]);
        if (mantissa[k] == 0) continue;
        mpz_mul_2exp(out[k].z, out[k].z, static_cast<mp_bitcnt_t>(exponent[k] - least));
        if (x[k] < E(0)) mpz_neg(out[k].z, out[k].z);
    }
}

template <typename E>
bool allFinite(const E* x, int n) {
    for (int k = 0; k < n; ++k)
        if (!std::isfinite(x[k])) return false;
    return true;
}

// The sign of det[x0 - y0, x1 - y1, x2 - y2] (rows of three coordinates).
template <typename E>
int exactDet3(const E* const x[3], const E* const y[3]) {
    Integer row[3][3];
    for (int c = 0; c < 3; ++c) {
        const E values[6] = {x[0][c], y[0][c], x[1][c], y[1][c], x[2][c], y[2][c]};
        if (!allFinite(values, 6)) return 0;
        Integer v[6];
        toIntegers(values, 6, v);
        for (int r = 0; r < 3; ++r) mpz_sub(row[r][c].z, v[2 * r].z, v[2 * r + 1].z);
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
    Integer u[2], v[2];
    const int axes[2] = {i, j};
    for (int k = 0; k < 2; ++k) {
        const int x = axes[k];
        const E values[3] = {a[x], b[x], c[x]};
        if (!allFinite(values, 3)) return 0;
        Integer w[3];
        toIntegers(values, 3, w);
        mpz_sub(u[k].z, w[1].z, w[0].z);
        mpz_sub(v[k].z, w[2].z, w[0].z);
    }
    Integer left, right;
    mpz_mul(left.z, u[0].z, v[1].z);
    mpz_mul(right.z, u[1].z, v[0].z);
    return mpz_cmp(left.z, right.z) > 0 ? 1 : (mpz_cmp(left.z, right.z) < 0 ? -1 : 0);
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
//     |det~ - det| <= 8.001 u P~ + 2.002 eta W + 3.002 eta,
// and the computed bound 9u P~ + 4 eta (W + 2) exceeds it after its own three
// roundings. When |det~| is above it, det~ has det's sign. A difference or
// product that overflows makes P~ infinite or not a number, and no comparison
// with the bound then succeeds: the exact evaluation decides. For float
// coordinates no product can underflow at all in double.
//
// The 2-D orientation (u_i v_j - u_j v_i) passes each term through 4
// roundings: |det~ - det| <= 4.001 u P~ + 2.002 eta, below the computed bound
// 5u P~ + 4 eta.

template <typename E>
constexpr E unitRoundoff() {
    return std::numeric_limits<E>::epsilon() / 2;
}

// 4 eta: twice the smallest subnormal.
template <typename E>
constexpr E underflowUnit() {
    return 2 * std::numeric_limits<E>::denorm_min();
}

// Returned by the filters when they cannot decide.
const int kUndecided = 2;

template <typename T>
bool same(const T* x, const T* y) {
    return x[0] == y[0] && x[1] == y[1] && x[2] == y[2];
}

// The plane through a, b, c, with its normal (b - a) x (c - a) computed once
// for the sides of several points.
template <typename T, typename E>
class Plane {
public:
    Plane(const T* a, const T* b, const T* c) : a(a), b(b), c(c) {
        const E u[3] = {E(b[0]) - E(a[0]), E(b[1]) - E(a[1]), E(b[2]) - E(a[2])};
        const E v[3] = {E(c[0]) - E(a[0]), E(c[1]) - E(a[1]), E(c[2]) - E(a[2])};
        for (int i = 0; i < 3; ++i) {
            const int j = (i + 1) % 3, k = (i + 2) % 3;
            const E left = u[j] * v[k];
            const E right = u[k] * v[j];
            n[i] = left - right;
            m[i] = std::fabs(left) + std::fabs(right);
        }
    }

    // The side of d (+1, -1), or kUndecided.
    int filtered(const T* d) const {
        const E w[3] = {E(d[0]) - E(a[0]), E(d[1]) - E(a[1]), E(d[2]) - E(a[2])};
        const E det = (w[0] * n[0] + w[1] * n[1]) + w[2] * n[2];
        const E x = std::fabs(w[0]), y = std::fabs(w[1]), z = std::fabs(w[2]);
        const E permanent = (x * m[0] + y * m[1]) + z * m[2];
        const E bound = E(9) * unitRoundoff<E>() * permanent + underflowUnit<E>() * (((x + y) + z) + E(2));
        if (det > bound) return 1;
        if (-det > bound) return -1;
        return kUndecided;
    }

    int exact(const T* d) const {
        // Two points that coincide (the repeated corner of a triangle without
        // area, commonly) need no integers.
        if (same(a, b) || same(a, c) || same(b, c) || same(d, a) || same(d, b) || same(d, c)) return 0;
        const E A[3] = {E(a[0]), E(a[1]), E(a[2])};
        const E B[3] = {E(b[0]), E(b[1]), E(b[2])};
        const E C[3] = {E(c[0]), E(c[1]), E(c[2])};
        const E D[3] = {E(d[0]), E(d[1]), E(d[2])};
        const E* const x[3] = {B, C, D};
        const E* const y[3] = {A, A, A};
        return exactDet3(x, y);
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

template <typename T, typename E>
int orientation2d(const T* a, const T* b, const T* c, int i, int j) {
    const E ui = E(b[i]) - E(a[i]), uj = E(b[j]) - E(a[j]);
    const E vi = E(c[i]) - E(a[i]), vj = E(c[j]) - E(a[j]);
    const E left = ui * vj;
    const E right = uj * vi;
    const E det = left - right;
    const E bound = E(5) * unitRoundoff<E>() * (std::fabs(left) + std::fabs(right)) + underflowUnit<E>();
    if (det > bound) return 1;
    if (-det > bound) return -1;
    auto same2d = [i, j](const T* x, const T* y) { return x[i] == y[i] && x[j] == y[j]; };
    if (same2d(a, b) || same2d(a, c) || same2d(b, c)) return 0;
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
    return Plane<T, decltype(T(0) + 0.0)>(a, b, c).side(d);
}

template <typename T>
int Predicates<T>::orient2d(const T* a, const T* b, const T* c, int i, int j) {
    return orientation2d<T, decltype(T(0) + 0.0)>(a, b, c, i, j);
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

}  // namespace

template <typename T>
bool Predicates<T>::onTriangle(const T* a, const T* b, const T* c, const T* p) {
    int i, j, o;
    if (!projection(a, b, c, i, j, o)) return onFlatTriangle(a, b, c, p);
    // In the plane, the projection on the chosen axes is one to one.
    return orient3d(a, b, c, p) == 0 && inTriangle2d(a, b, c, p, i, j, o);
}

template <typename T>
typename Predicates<T>::Contact Predicates<T>::segmentContact(const T* a, const T* b, const T* c, const T* p,
                                                              const T* q) {
    using E = decltype(T(0) + 0.0);
    const Plane<T, E> plane(a, b, c);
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
    // p and q lie strictly on either side of the plane: the segment's line
    // passes through the interior when it turns the same way about the three
    // sides, through a side or corner when it does not turn about some.
    const int e[3] = {orient3d(p, q, a, b), orient3d(p, q, b, c), orient3d(p, q, c, a)};
    bool positive = false, negative = false, zero = false;
    for (int s : e) {
        positive = positive || s > 0;
        negative = negative || s < 0;
        zero = zero || s == 0;
    }
    if (positive && negative) return Apart;
    return zero ? Touching : Crossing;
}

#define SHAPEKIT_INSTANTIATE(T) template class Predicates<T>;
SHAPEKIT_REAL_TYPES(SHAPEKIT_INSTANTIATE)
#undef SHAPEKIT_INSTANTIATE
