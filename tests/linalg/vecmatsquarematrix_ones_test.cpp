// The eigen-decomposition of a Gram matrix with the ones direction split off,
// checked against a plain Jacobi decomposition in long double of the same
// matrix with that direction projected out.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <type_traits>
#include <vector>

#include "common/builders.h"
#include "common/errortesting.h"
#include "common/seededdata.h"
#include "common/typelists.h"
#include "linalg/vecmatsquarematrix.h"
#include "decomp_testutil.h"
#include "plainjacobi.h"
#include "support/matherror.h"
#include "support/typeerror.h"

using namespace testkit;

namespace {

using decomptest::frobenius;
using decomptest::Rows;

// The Gram matrix X Xᵀ / n of n vectors of d elements drawn from a fixed
// seed, centred (less their mean) in long double, of rank at most `rank`:
// each vector is a combination of `rank` fixed directions. Scaled by
// `scale` and rounded to T.
template <typename T>
SquareMatrix<T> centredGram(int n, int d, int rank, unsigned seed, long double scale = 1) {
    seeded::Generator random(seed);
    Rows directions(rank, std::vector<long double>(d));
    for (auto& direction : directions)
        for (long double& x : direction) x = random.normal();
    Rows x(n, std::vector<long double>(d, 0.0L));
    for (auto& row : x)
        for (const auto& direction : directions) {
            const long double g = random.normal();
            for (int a = 0; a < d; ++a) row[a] += g * direction[a];
        }
    for (int a = 0; a < d; ++a) {
        long double mean = 0;
        for (const auto& row : x) mean += row[a];
        mean /= n;
        for (auto& row : x) row[a] -= mean;
    }
    SquareMatrix<T> g(static_cast<unsigned int>(n));
    for (int i = 0; i < n; ++i)
        for (int j = i; j < n; ++j) {
            long double s = 0;
            for (int a = 0; a < d; ++a) s += x[i][a] * x[j][a];
            g(i, j) = g(j, i) = static_cast<T>(scale * s / n);
        }
    return g;
}

// A symmetric matrix of uniform elements in [-1, 1): rows that do not sum to
// zero.
template <typename T>
SquareMatrix<T> uncentred(int n, unsigned seed) {
    seeded::Generator random(seed);
    SquareMatrix<T> g(static_cast<unsigned int>(n));
    for (int i = 0; i < n; ++i)
        for (int j = i; j < n; ++j) g(i, j) = g(j, i) = static_cast<T>(random.uniform());
    return g;
}

// (I - u uᵀ) g (I - u uᵀ) in long double, u the unit ones vector: each row
// and then each column less its mean.
template <typename T>
Rows projected(const SquareMatrix<T>& g) {
    const int n = g.getSize();
    Rows p(n, std::vector<long double>(n));
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) p[i][j] = g(i, j);
    for (int pass = 0; pass < 2; ++pass) {
        for (auto& row : p) {
            long double mean = 0;
            for (long double x : row) mean += x;
            mean /= n;
            for (long double& x : row) x -= mean;
        }
        for (int i = 0; i < n; ++i)
            for (int j = i + 1; j < n; ++j) std::swap(p[i][j], p[j][i]);
    }
    return p;
}

// Every property of the result for g: sizes; eigenvalues decreasing and
// within c·n·eps(T)·|P g P| of those of P g P by the plain method in long
// double; exactly one row of zeros, at the position returned, with the
// eigenvalue exactly 0; the other rows of unit length, mutually orthogonal,
// orthogonal to the ones vector and with P g P v = λ v. P g P is g itself
// where g's rows sum to zero.
template <typename T>
void checkWithoutOnes(const SquareMatrix<T>& g, const std::string& label) {
    SCOPED_TRACE(label);
    const int n = g.getSize();
    const SquareMatrix<T> before(g);
    Vector<T> d;
    SquareMatrix<T> e;
    const int ones = g.eigenJacobiWithoutOnes(d, e);
    EXPECT_TRUE(g == before) << "the matrix changed";
    ASSERT_EQ(d.getSize(), n);
    ASSERT_EQ(e.getSize1(), n);
    ASSERT_EQ(e.getSize2(), n);
    if (n == 0) {
        EXPECT_EQ(ones, 0);
        return;
    }

    const Rows p = projected(g);
    std::vector<long double> reference;
    std::vector<std::vector<long double>> unused;
    testutil::plainJacobi(p, reference, unused);
    const long double eps = std::numeric_limits<T>::epsilon();
    const long double scale = std::max(frobenius(p), static_cast<long double>(std::numeric_limits<T>::min()));
    const long double tol = 16 * n * eps;

    ASSERT_GE(ones, 0);
    ASSERT_LT(ones, n);
    EXPECT_EQ(d[ones], T(0));
    for (int k = 0; k < n; ++k) {
        if (k + 1 < n) {
            EXPECT_GE(d[k], d[k + 1]) << "position " << k;
        }
        EXPECT_LE(std::fabs(d[k] - reference[k]), tol * scale) << "eigenvalue " << k;
        long double length = 0, sum = 0;
        for (int i = 0; i < n; ++i) {
            length += static_cast<long double>(e(k, i)) * e(k, i);
            sum += e(k, i);
        }
        if (k == ones) {
            EXPECT_EQ(length, 0) << "the ones direction's row";
            continue;
        }
        EXPECT_LE(std::fabs(length - 1), tol) << "length of row " << k;
        EXPECT_LE(std::fabs(sum) / std::sqrt(static_cast<long double>(n)), tol) << "row " << k << " along u";
        long double residual = 0;
        for (int i = 0; i < n; ++i) {
            long double pv = 0;
            for (int j = 0; j < n; ++j) pv += p[i][j] * e(k, j);
            residual = std::max(residual, std::fabs(pv - static_cast<long double>(d[k]) * e(k, i)));
        }
        EXPECT_LE(residual, tol * scale) << "P g P v = λ v for row " << k;
        for (int l = k + 1; l < n; ++l) {
            if (l == ones) continue;
            long double dot = 0;
            for (int i = 0; i < n; ++i) dot += static_cast<long double>(e(k, i)) * e(l, i);
            EXPECT_LE(std::fabs(dot), tol) << "rows " << k << " and " << l;
        }
    }
}

template <typename T>
class WithoutOnesTest : public ::testing::Test {};
TYPED_TEST_SUITE(WithoutOnesTest, RealTypes);

TYPED_TEST(WithoutOnesTest, GramMatricesOfCentredVectors) {
    using T = TypeParam;
    const struct {
        const char* name;
        std::function<SquareMatrix<T>()> make;
    } cases[] = {
        {"no vector", [] { return SquareMatrix<T>(); }},
        {"one vector", [] { return centredGram<T>(1, 4, 1, 1u); }},
        {"two vectors", [] { return centredGram<T>(2, 3, 2, 2u); }},
        {"three vectors along one direction", [] { return centredGram<T>(3, 6, 1, 3u); }},
        {"five vectors in 3-D (rank 3)", [] { return centredGram<T>(5, 3, 3, 4u); }},
        {"seventeen vectors of 40 elements", [] { return centredGram<T>(17, 40, 40, 5u); }},
        {"forty vectors of rank 6", [] { return centredGram<T>(40, 100, 6, 6u); }},
        {"identical vectors", [] {
             SquareMatrix<T> g(4u);
             g.setZeros();
             return g;
         }},
        {"rows that do not sum to zero", [] { return uncentred<T>(9, 7u); }},
        {"tiny values", [] { return centredGram<T>(6, 10, 10, 8u, 1e-20L); }},
    };
    for (const auto& c : cases) checkWithoutOnes(c.make(), c.name);
}

// Two vectors c and -c: g = [[a, -a], [-a, a]] with a = |c|²/2 has the
// eigenvalues 2a and 0, the first along (1, -1) / sqrt(2).
TYPED_TEST(WithoutOnesTest, TwoOppositeVectorsByHand) {
    using T = TypeParam;
    const SquareMatrix<T> g(mat<T>({{T(3), T(-3)}, {T(-3), T(3)}}));
    Vector<T> d;
    SquareMatrix<T> e;
    EXPECT_EQ(g.eigenJacobiWithoutOnes(d, e), 1);
    const long double eps = std::numeric_limits<T>::epsilon();
    EXPECT_NEAR(d[0], 6.0L, 8 * 6 * eps);
    EXPECT_EQ(d[1], T(0));
    const long double r = std::sqrt(0.5L);
    EXPECT_NEAR(std::fabs(e(0, 0)), r, 8 * eps);
    EXPECT_NEAR(e(0, 1), -e(0, 0), 8 * eps);
    EXPECT_EQ(elements(e[1]), (std::vector<T>{0, 0}));
}

// The result can go into the matrix's own storage.
TYPED_TEST(WithoutOnesTest, IntoTheMatrixItself) {
    using T = TypeParam;
    const SquareMatrix<T> original = centredGram<T>(7, 12, 12, 9u);
    Vector<T> dSeparate;
    SquareMatrix<T> eSeparate;
    const int ones = original.eigenJacobiWithoutOnes(dSeparate, eSeparate);
    SquareMatrix<T> a(original);
    Vector<T> d;
    EXPECT_EQ(a.eigenJacobiWithoutOnes(d, a), ones);
    EXPECT_TRUE(d == dSeparate);
    EXPECT_TRUE(a == eSeparate);
}

// Near the top of the range the reflection's sums would overflow where the
// eigenvalues do not. Two vectors c and -c of 19 elements of magnitude m
// (4e18 in float, 2.8e153 in double) give g = [[a, -a], [-a, a]] with
// a = 19 m² / 2 within a factor 2.3 of the largest finite value, and the
// eigenvalue 19 m² (3.04e38, 1.49e308). Gram matrices of more vectors whose
// largest element lies at a half, a tenth and a hundredth of the largest
// finite value keep every property.
template <typename T>
class WithoutOnesAtTheTopTest : public ::testing::Test {};
using FloatAndDouble = ::testing::Types<float, double>;
TYPED_TEST_SUITE(WithoutOnesAtTheTopTest, FloatAndDouble);

TYPED_TEST(WithoutOnesAtTheTopTest, EigenvaluesUpToTheLargestFiniteValue) {
    using T = TypeParam;
    const long double m = std::is_same<T, float>::value ? 4e18L : 2.8e153L;
    const long double a = 19 * m * m / 2;
    const T t = static_cast<T>(a);
    const SquareMatrix<T> g(mat<T>({{t, -t}, {-t, t}}));
    Vector<T> d;
    SquareMatrix<T> e;
    EXPECT_EQ(g.eigenJacobiWithoutOnes(d, e), 1);
    const long double eps = std::numeric_limits<T>::epsilon();
    const long double lambda = 2 * static_cast<long double>(t);
    ASSERT_TRUE(std::isfinite(d[0]));
    EXPECT_LE(std::fabs(d[0] - lambda), 8 * eps * lambda);
    EXPECT_EQ(d[1], T(0));
    // g v = λ v for v = row 0, relative to λ.
    for (int i = 0; i < 2; ++i) {
        const long double gv =
            static_cast<long double>(g(i, 0)) * e(0, 0) + static_cast<long double>(g(i, 1)) * e(0, 1);
        EXPECT_LE(std::fabs(gv - static_cast<long double>(d[0]) * e(0, i)), 8 * eps * lambda) << "element " << i;
    }

    for (const long double fraction : {0.5L, 0.1L, 0.01L}) {
        // The largest element of the unscaled matrix, found in long double.
        const SquareMatrix<long double> unit = centredGram<long double>(12, 30, 30, 11u);
        long double largest = 0;
        for (int i = 0; i < 12; ++i)
            for (int j = 0; j < 12; ++j) largest = std::max(largest, std::fabs(unit(i, j)));
        const long double scale = fraction * static_cast<long double>(std::numeric_limits<T>::max()) / largest;
        checkWithoutOnes(centredGram<T>(12, 30, 30, 11u, scale),
                         "largest element at " + std::to_string(fraction) + " of the largest finite value");
    }
}

// The whole matrix is read, so NaN or infinity anywhere is refused, and d
// and e keep what they held.
TYPED_TEST(WithoutOnesTest, NonFiniteInputIsRefusedBeforeAnythingChanges) {
    using T = TypeParam;
    const T bad[] = {std::numeric_limits<T>::quiet_NaN(), std::numeric_limits<T>::infinity(),
                     -std::numeric_limits<T>::infinity()};
    const int places[][2] = {{0, 0}, {0, 2}, {2, 0}, {2, 2}};
    for (const T x : bad)
        for (const auto& at : places) {
            SquareMatrix<T> g = centredGram<T>(3, 4, 4, 10u);
            g(at[0], at[1]) = x;
            Vector<T> d = vec<T>({T(7)});
            SquareMatrix<T> e(mat<T>({{T(7)}}));
            expectError<MathError>([&] { g.eigenJacobiWithoutOnes(d, e); },
                                   "int SquareMatrix<T>::eigenJacobiWithoutOnes(...) const",
                                   "Matrix contains NaN or infinite values");
            EXPECT_EQ(elements(d), (std::vector<T>{T(7)}));
            EXPECT_EQ(elements(e), (std::vector<std::vector<T>>{{T(7)}}));
        }
}

TEST(WithoutOnes, RefusedForInt) {
    const SquareMatrix<int> g(mat<int>({{1, -1}, {-1, 1}}));
    Vector<int> d = vec<int>({5});
    SquareMatrix<int> e(mat<int>({{5}}));
    expectError<TypeError>([&] { g.eigenJacobiWithoutOnes(d, e); },
                           "int SquareMatrix<int>::eigenJacobiWithoutOnes(...) const",
                           "Method not available for type 'int'");
    EXPECT_EQ(elements(d), (std::vector<int>{5}));
    EXPECT_EQ(elements(e), (std::vector<std::vector<int>>{{5}}));
}

}  // namespace
