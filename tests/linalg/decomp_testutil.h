#ifndef SHAPEKIT_TESTS_LINALG_DECOMP_TESTUTIL_H
#define SHAPEKIT_TESTS_LINALG_DECOMP_TESTUTIL_H

// Shared property checks for the decomposition tests (their inputs come from
// the common builders). The checks compute their products and norms in long
// double from the elements themselves, so they do not lean on the matrix
// operators under test.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "common/seededdata.h"
#include "linalg/vecmatmatrix.h"
#include "linalg/vecmatsquarematrix.h"
#include "linalg/vecmatvector.h"

namespace decomptest {

using Rows = std::vector<std::vector<long double>>;

template <typename T>
Rows toRows(const Matrix<T>& m) {
    Rows r(static_cast<std::size_t>(std::max(m.getSize1(), 0)));
    for (int i = 0; i < m.getSize1(); ++i)
        for (int j = 0; j < m.getSize2(); ++j) r[i].push_back(static_cast<long double>(m[i][j]));
    return r;
}

// Uniform values in [-1, 1) from a fixed seed.
inline Rows randomRows(int n, int p, unsigned seed) {
    seeded::Generator gen(seed);
    Rows r(n, std::vector<long double>(p));
    for (auto& row : r)
        for (auto& x : row) x = gen.uniform();
    return r;
}

inline Rows product(const Rows& a, const Rows& b, int inner) {
    Rows r(a.size(), std::vector<long double>(b.empty() ? 0 : b[0].size(), 0.0L));
    for (std::size_t i = 0; i < a.size(); ++i)
        for (std::size_t j = 0; j < r[i].size(); ++j)
            for (int k = 0; k < inner; ++k) r[i][j] += a[i][k] * b[k][j];
    return r;
}

inline Rows transposed(const Rows& a, int columns) {
    Rows r(columns, std::vector<long double>(a.size()));
    for (std::size_t i = 0; i < a.size(); ++i)
        for (int j = 0; j < columns; ++j) r[j][i] = a[i][j];
    return r;
}

inline Rows identity(int n) {
    Rows r(n, std::vector<long double>(n, 0.0L));
    for (int i = 0; i < n; ++i) r[i][i] = 1;
    return r;
}

// Formed on the elements divided by the largest, so that it neither
// overflows nor underflows for matrices at the ends of long double's range.
inline long double frobenius(const Rows& a) {
    long double largest = 0;
    for (const auto& row : a)
        for (long double x : row) largest = std::max(largest, std::fabs(x));
    if (largest == 0 || std::isinf(largest)) return largest;
    long double s = 0;
    for (const auto& row : a)
        for (long double x : row) s += (x / largest) * (x / largest);
    return largest * std::sqrt(s);
}

// Largest |a - b| over all elements (the shapes must agree).
inline long double maxDiff(const Rows& a, const Rows& b) {
    long double d = 0;
    for (std::size_t i = 0; i < a.size(); ++i)
        for (std::size_t j = 0; j < a[i].size(); ++j) d = std::max(d, std::fabs(a[i][j] - b[i][j]));
    return d;
}

// Unit roundoff of T.
template <typename T>
long double ulp() {
    return static_cast<long double>(std::numeric_limits<T>::epsilon());
}

// A named input for the tables of hard cases.
struct Case {
    std::string name;
    Rows rows;
    int columns;  // explicit so that n x 0 matrices can be described
};

// The same bits: memory for the types without padding, the value and the
// sign of zero for long double (whose padding bytes hold anything), where any
// NaN matches any NaN.
template <typename T>
bool sameBits(T a, T b) {
    if constexpr (sizeof(T) > 8) return (a == b && std::signbit(a) == std::signbit(b)) || (a != a && b != b);
    else return std::memcmp(&a, &b, sizeof(T)) == 0;
}

// Tolerance unit of the decomposition for T: its own negligibility epsilon
// times the order, so a test fails only on errors well above what the
// specified stopping rule leaves.
template <typename T>
long double svdTolerance(int n, int p) {
    return 10.0L * std::max(std::max(n, p), 1) * static_cast<long double>(Vector<T>::epsilon());
}

// Checks every property of the singular value decomposition of a:
// non-negative values, U and V orthonormal, U·A·V = diag(s) and
// Uᵀ·diag(s)·Vᵀ = A, the Frobenius norm kept, a unchanged, and the same
// values when no transform is requested.
template <typename T>
void checkSvd(const Matrix<T>& a, const std::string& name) {
    SCOPED_TRACE(name);
    const int n = a.getSize1();
    const int p = a.getSize2();
    const Rows before = toRows(a);
    SquareMatrix<T> U, V;
    const Vector<T> s = a.svd(&U, &V);
    EXPECT_EQ(maxDiff(toRows(a), before), 0.0L) << "the matrix itself changed";
    ASSERT_EQ(s.getSize(), p);
    ASSERT_EQ(U.getSize1(), n);
    ASSERT_EQ(U.getSize2(), n);
    ASSERT_EQ(V.getSize1(), p);
    ASSERT_EQ(V.getSize2(), p);

    Rows S(n, std::vector<long double>(p, 0.0L));
    for (int k = 0; k < p; ++k) {
        EXPECT_GE(s[k], T(0)) << "value " << k;
        S[k][k] = s[k];
    }
    const Rows u = toRows(U), v = toRows(V);
    const long double scale = frobenius(before);
    const long double tol = svdTolerance<T>(n, p);
    EXPECT_LE(maxDiff(product(u, transposed(u, n), n), identity(n)), tol) << "U·Uᵀ";
    EXPECT_LE(maxDiff(product(transposed(v, p), v, p), identity(p)), tol) << "Vᵀ·V";
    EXPECT_LE(maxDiff(product(product(u, before, n), v, p), S), tol * scale) << "U·A·V";
    EXPECT_LE(maxDiff(product(product(transposed(u, n), S, n), transposed(v, p), p), before),
              tol * scale)
        << "Uᵀ·S·Vᵀ";
    EXPECT_LE(std::fabs(frobenius(S) - scale), tol * scale) << "Frobenius norm";

    // The iteration does not depend on the transforms it accumulates.
    const Vector<T> bare = a.svd(nullptr, nullptr);
    ASSERT_EQ(bare.getSize(), p);
    for (int k = 0; k < p; ++k) EXPECT_EQ(bare[k], s[k]) << "value " << k;
}

// The four Moore-Penrose identities of a's pseudo-inverse X, each checked
// relative to the size of its terms (scaled by |A|·|X|).
template <typename T>
void expectMoorePenrose(const Matrix<T>& a) {
    const Matrix<T> x = a.pinverse();
    const int n = a.getSize1(), p = a.getSize2();
    ASSERT_EQ(x.getSize1(), p);
    ASSERT_EQ(x.getSize2(), n);
    const Rows A = toRows(a), X = toRows(x);
    const Rows AX = product(A, X, p), XA = product(X, A, n);
    const long double tol = 10 * svdTolerance<T>(n, p) * (1 + frobenius(A) * frobenius(X));
    EXPECT_LE(maxDiff(product(AX, A, n), A), tol * frobenius(A)) << "A·X·A = A";
    EXPECT_LE(maxDiff(product(XA, X, p), X), tol * frobenius(X)) << "X·A·X = X";
    EXPECT_LE(maxDiff(AX, transposed(AX, n)), tol) << "A·X symmetric";
    EXPECT_LE(maxDiff(XA, transposed(XA, p)), tol) << "X·A symmetric";
}

}  // namespace decomptest

#endif
