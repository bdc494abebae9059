// Sorted Jacobi eigen-decomposition of symmetric matrices.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "common/builders.h"
#include "common/errortesting.h"
#include "common/typelists.h"
#include "linalg/vecmatsquarematrix.h"
#include "plainjacobi.h"
#include "support/matherror.h"
#include "support/typeerror.h"

using namespace testkit;

namespace {

// Square root of the sum of squared elements of both triangles, summed in long double; it sets the
// scale for relative tolerances.
template <typename T>
long double frobenius(const Matrix<T>& m) {
    long double s = 0;
    for (int i = 0; i < m.getSize1(); ++i)
        for (int j = 0; j < m.getSize2(); ++j) s += static_cast<long double>(m(i, j)) * m(i, j);
    return std::sqrt(s);
}

// The properties every decomposition must have, measured in long double:
// A v_k = d_k v_k for each column k of V, V^T V = I, and d decreasing.
// Tolerances are c * n * eps relative to |A|.
template <typename T>
void checkDecomposition(const SquareMatrix<T>& a, const Vector<T>& d, const SquareMatrix<T>& v,
                        bool sorted = true) {
    const int n = a.getSize();
    ASSERT_EQ(d.getSize(), n);
    ASSERT_EQ(v.getSize1(), n);
    ASSERT_EQ(v.getSize2(), n);
    const long double eps = std::numeric_limits<T>::epsilon();
    // Floored at the smallest normal T so the zero matrix gives a nonzero scale; its residual is
    // 0, so the check passes without dividing by zero.
    const long double scale = std::max<long double>(frobenius(a), std::numeric_limits<T>::min());
    // For example n = 10 in double gives 80 · 2.2e-16 ≈ 1.8e-14; the max keeps the factor at least
    // 1 for n = 0.
    const long double tol = 8 * std::max(n, 1) * eps;
    long double worstResidual = 0, worstOrtho = 0;
    for (int k = 0; k < n; ++k) {
        for (int i = 0; i < n; ++i) {
            long double av = 0;
            // The upper triangle defines the matrix.
            for (int j = 0; j < n; ++j) av += static_cast<long double>(i <= j ? a(i, j) : a(j, i)) * v(j, k);
            // av is element i of A v_k, compared with d_k times element i of column k.
            worstResidual = std::max(worstResidual, std::fabs(av - static_cast<long double>(d[k]) * v(i, k)));
        }
        for (int l = 0; l < n; ++l) {
            long double dot = 0;
            for (int i = 0; i < n; ++i) dot += static_cast<long double>(v(i, k)) * v(i, l);
            // Columns k and l of V dotted together: 1 is expected when k == l, 0 otherwise.
            worstOrtho = std::max(worstOrtho, std::fabs(dot - (k == l ? 1 : 0)));
        }
    }
    // The residual is relative to |A|; orthogonality is absolute because the columns should have
    // unit length.
    EXPECT_LE(worstResidual / scale, tol) << "n = " << n;
    EXPECT_LE(worstOrtho, tol) << "n = " << n;
    if (sorted) {
        // Non-strict, so repeated eigenvalues pass.
        for (int k = 0; k + 1 < n; ++k) EXPECT_GE(d[k], d[k + 1]) << "position " << k;
    }
}

template <typename T>
SquareMatrix<T> randomSymmetric(int n, std::mt19937& rng, double scale = 1.0) {
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    SquareMatrix<T> a(n);
    for (int i = 0; i < n; ++i)
        for (int j = i; j < n; ++j) a(i, j) = a(j, i) = static_cast<T>(scale * u(rng));
    return a;
}

// Q diag(values) Q^T with Q a rotation in the (0, 1) and (1, 2) planes, so
// the eigenvalues are known exactly.
template <typename T>
SquareMatrix<T> withSpectrum(const std::vector<long double>& values) {
    const int n = static_cast<int>(values.size());
    // q starts as the identity and is multiplied by a rotation of 0.6 radians in each adjacent
    // plane (p, p + 1) for p from 0 to n - 2; a product of rotations is orthogonal.
    std::vector<std::vector<long double>> q(n, std::vector<long double>(n, 0));
    for (int i = 0; i < n; ++i) q[i][i] = 1;
    const long double angle = 0.6L;
    for (int p = 0; p + 1 < n; ++p) {
        const long double c = std::cos(angle), s = std::sin(angle);
        for (int i = 0; i < n; ++i) {
            const long double x = q[i][p], y = q[i][p + 1];
            q[i][p] = c * x - s * y;
            q[i][p + 1] = s * x + c * y;
        }
    }
    SquareMatrix<T> a(n);
    for (int i = 0; i < n; ++i)
        for (int j = i; j < n; ++j) {
            long double x = 0;
            // Element (i, j) of Q diag(values) Q^T, summed in long double and rounded to T once,
            // then mirrored so the matrix is exactly symmetric.
            for (int k = 0; k < n; ++k) x += q[i][k] * values[k] * q[j][k];
            a(i, j) = a(j, i) = static_cast<T>(x);
        }
    return a;
}

template <typename T>
class JacobiTyped : public ::testing::Test {};
TYPED_TEST_SUITE(JacobiTyped, RealTypes);

TYPED_TEST(JacobiTyped, RandomSymmetricMatricesOfManySizes) {
    using T = TypeParam;
    // Fixed seed so a failure repeats; one generator serves all sizes, so each n gets the next
    // draws.
    std::mt19937 rng(20240611);
    for (int n = 1; n <= 50; ++n) {
        const SquareMatrix<T> a = randomSymmetric<T>(n, rng);
        // A copy taken before the call shows that the const method leaves the matrix as it was.
        const SquareMatrix<T> before(a);
        Vector<T> d;
        SquareMatrix<T> v;
        a.eigenJacobi(d, v, true);
        checkDecomposition(a, d, v);
        EXPECT_TRUE(a == before) << "the matrix itself must not change";
    }
}

TYPED_TEST(JacobiTyped, HardInputs) {
    using T = TypeParam;
    std::mt19937 rng(7);
    struct Case {
        std::string name;
        SquareMatrix<T> a;
        std::vector<long double> spectrum;  // decreasing; empty when unknown
    };
    std::vector<Case> cases = {
        {"1x1", SquareMatrix<T>(mat<T>({{T(-4)}})), {-4}},
        {"2x2", SquareMatrix<T>(mat<T>({{T(2), T(1)}, {T(1), T(2)}})), {3, 1}},
        {"zero 4x4", SquareMatrix<T>(4), {0, 0, 0, 0}},
        {"identity 3x3", SquareMatrix<T>(3), {1, 1, 1}},
        {"repeated", withSpectrum<T>({2, 2, -1, 2}), {2, 2, 2, -1}},
        {"nearly repeated", withSpectrum<T>({1, 1 + 1e-5L, 0.5L, 1 - 1e-5L}), {1 + 1e-5L, 1, 1 - 1e-5L, 0.5L}},
        {"large scale", randomSymmetric<T>(6, rng, 1e30), {}},
        {"tiny scale", randomSymmetric<T>(6, rng, 1e-30), {}},
        {"graded diagonal", withSpectrum<T>({1e6L, 1, 1e-6L}), {1e6L, 1, 1e-6L}},
    };
    // SquareMatrix<T>(n) is given its contents here: indices 2 and 3 are the zero and identity
    // cases in the list above.
    cases[2].a.setZeros();
    cases[3].a.setIdentity();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Vector<T> d;
        SquareMatrix<T> v;
        c.a.eigenJacobi(d, v, true);
        checkDecomposition(c.a, d, v);
        const long double eps = std::numeric_limits<T>::epsilon();
        // Floored at 1e-300 so the zero matrix still yields a positive bound, which then demands
        // computed eigenvalues of essentially 0.
        const long double scale = std::max<long double>(frobenius(c.a), 1e-300L);
        // Spectra are listed in decreasing order to match the sorted d; the two random-scale cases
        // have none and get only the generic checks.
        for (std::size_t k = 0; k < c.spectrum.size(); ++k)
            EXPECT_LE(std::fabs(d[static_cast<int>(k)] - c.spectrum[k]), 16 * eps * scale) << "eigenvalue " << k;
    }
}

TYPED_TEST(JacobiTyped, UnsortedResultIsAlsoADecomposition) {
    using T = TypeParam;
    std::mt19937 rng(99);
    const SquareMatrix<T> a = randomSymmetric<T>(12, rng);
    Vector<T> d;
    SquareMatrix<T> v;
    a.eigenJacobi(d, v, false);
    // sorted = false skips only the ordering check; the residual and orthogonality checks still
    // apply.
    checkDecomposition(a, d, v, false);
}

TYPED_TEST(JacobiTyped, SignsOfTheTwoByTwoCaseWithThetaZero) {
    using T = TypeParam;
    // The single pair has theta = 0, which takes t = -1.
    const SquareMatrix<T> a(mat<T>({{T(2), T(-1)}, {T(-1), T(2)}}));
    const long double r = std::sqrt(0.5L);
    // Vector elements are held to 4 eps and eigenvalues, below, to 16 eps.
    const long double tol = 4 * std::numeric_limits<T>::epsilon();
    struct Expected {
        bool sort;
        long double d0, d1;
        long double v[2][2];  // v[row][column]
    };
    // With h = t · a01 = (-1)(-1) = 1 the unsorted values are 2 - 1 = 1 and 2 + 1 = 3. Sorting
    // exchanges the two columns and negates the one moved to position 1: column 0 becomes (-r, r)
    // and column 1 becomes -(r, r).
    const Expected cases[] = {
        {false, 1, 3, {{r, -r}, {r, r}}},
        {true, 3, 1, {{-r, -r}, {r, -r}}},
    };
    for (const Expected& e : cases) {
        SCOPED_TRACE(e.sort ? "sorted" : "unsorted");
        Vector<T> d;
        SquareMatrix<T> v;
        a.eigenJacobi(d, v, e.sort);
        EXPECT_NEAR(d[0], e.d0, tol * 4);
        EXPECT_NEAR(d[1], e.d1, tol * 4);
        for (int i = 0; i < 2; ++i)
            for (int j = 0; j < 2; ++j) EXPECT_NEAR(v(i, j), e.v[i][j], tol) << i << "," << j;
    }
}

TYPED_TEST(JacobiTyped, SignsOfAThreeByThreeCaseThroughTwoExchanges) {
    using T = TypeParam;
    // Only the pair (0, 2) needs a rotation (theta = 0): unsorted the
    // eigenvalues are (1, 5, 3) with columns (r, 0, r), (0, 1, 0), (-r, 0, r).
    // Sorting exchanges positions 0 and 1 and then 1 and 2, negating the
    // column that moves to the later position each time.
    const SquareMatrix<T> a(mat<T>({{T(2), T(0), T(-1)}, {T(0), T(5), T(0)}, {T(-1), T(0), T(2)}}));
    const long double r = std::sqrt(0.5L);
    const long double tol = 8 * std::numeric_limits<T>::epsilon();
    Vector<T> d;
    SquareMatrix<T> v;
    a.eigenJacobi(d, v, true);
    const long double expectedD[3] = {5, 3, 1};
    // Traced: after exchanging 0 and 1, d = (5, 1, 3) with columns (0, 1, 0), (-r, 0, -r), (-r, 0,
    // r); exchanging 1 and 2 gives d = (5, 3, 1) with columns (0, 1, 0), (-r, 0, r), (r, 0, r),
    // written here by rows.
    const long double expectedV[3][3] = {{0, -r, r}, {1, 0, 0}, {0, r, r}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(d[i], expectedD[i], tol * 4);
        for (int j = 0; j < 3; ++j) EXPECT_NEAR(v(i, j), expectedV[i][j], tol) << i << "," << j;
    }
}

TYPED_TEST(JacobiTyped, DiagonalMatrixSortsWithANegatedColumn) {
    using T = TypeParam;
    const SquareMatrix<T> a(mat<T>({{T(1), T(0)}, {T(0), T(3)}}));
    Vector<T> d;
    SquareMatrix<T> v;
    a.eigenJacobi(d, v, true);
    // No rotation is needed, so V starts as the identity with d = (1, 3); the single exchange
    // gives columns (0, 1) and -(1, 0), and with no arithmetic the results compare exactly.
    EXPECT_EQ(elements(d), (std::vector<T>{3, 1}));
    EXPECT_EQ(elements(v), (std::vector<std::vector<T>>{{0, -1}, {1, 0}}));
}

TYPED_TEST(JacobiTyped, EmptyAndSingleElementMatrices) {
    using T = TypeParam;
    // d and v start with contents of other sizes, showing that the call resizes both outputs: to 0
    // for the empty matrix and to 1 for the 1 by 1.
    Vector<T> d = vec<T>({T(9)});
    SquareMatrix<T> v(3);
    SquareMatrix<T>().eigenJacobi(d, v, true);
    EXPECT_EQ(d.getSize(), 0);
    EXPECT_EQ(v.getSize(), 0);
    SquareMatrix<T>(mat<T>({{T(-2.5)}})).eigenJacobi(d, v, true);
    EXPECT_EQ(elements(d), (std::vector<T>{T(-2.5)}));
    // A 1 by 1 matrix is its own eigenvalue, with eigenvector 1.
    EXPECT_EQ(elements(v), (std::vector<std::vector<T>>{{T(1)}}));
}

TYPED_TEST(JacobiTyped, LowerTriangleIsIgnored) {
    using T = TypeParam;
    // The method never reads the strictly lower triangle, so whatever it
    // holds, non-finite values included, the result is that of the
    // symmetric matrix made from the upper triangle.
    const SquareMatrix<T> sym(mat<T>({{T(1), T(2), T(-1)}, {T(2), T(3), T(0.5)}, {T(-1), T(0.5), T(4)}}));
    Vector<T> dRef;
    SquareMatrix<T> vRef;
    sym.eigenJacobi(dRef, vRef, true);
    const struct {
        std::string name;
        T value;
    } lowers[] = {{"finite", T(5)},
                  {"NaN", std::numeric_limits<T>::quiet_NaN()},
                  {"infinity", std::numeric_limits<T>::infinity()},
                  {"minus infinity", -std::numeric_limits<T>::infinity()}};
    // The three strictly lower positions of a 3 by 3 matrix.
    const int places[][2] = {{1, 0}, {2, 0}, {2, 1}};
    for (const auto& lower : lowers)
        for (const auto& at : places) {
            SCOPED_TRACE(lower.name + " at (" + std::to_string(at[0]) + ", " + std::to_string(at[1]) + ")");
            SquareMatrix<T> a(sym);
            a(at[0], at[1]) = lower.value;
            Vector<T> d;
            SquareMatrix<T> v;
            a.eigenJacobi(d, v, true);
            // Exact equality: with the lower triangle unread, the computation is the same, bit for
            // bit, as for sym.
            EXPECT_EQ(elements(d), elements(dRef));
            EXPECT_EQ(elements(v), elements(vRef));
        }
}

TYPED_TEST(JacobiTyped, ResultMayOverwriteTheMatrixItself) {
    using T = TypeParam;
    std::mt19937 rng(3);
    const SquareMatrix<T> original = randomSymmetric<T>(7, rng);
    SquareMatrix<T> a(original);
    Vector<T> d;
    // The output v shares storage with the input a; the saved original is the reference because a
    // is overwritten.
    a.eigenJacobi(d, a, true);
    checkDecomposition(original, d, a);
}

TYPED_TEST(JacobiTyped, ValuesMayGoIntoARowOfTheMatrixItself) {
    using T = TypeParam;
    std::mt19937 rng(3);
    const SquareMatrix<T> original = randomSymmetric<T>(7, rng);
    Vector<T> dSeparate;
    SquareMatrix<T> vSeparate;
    original.eigenJacobi(dSeparate, vSeparate, true);
    SquareMatrix<T> a(original);
    SquareMatrix<T> v;
    // Row 0 of a receives the eigenvalues while a is also the input; the results must equal those
    // from separate outputs.
    a.eigenJacobi(a[0], v, true);
    checkDecomposition(original, a[0], v);
    EXPECT_TRUE(a[0] == dSeparate) << "values differ from those into a separate vector";
    EXPECT_TRUE(v == vSeparate) << "vectors differ from those beside a separate vector";
}

TYPED_TEST(JacobiTyped, NonFiniteInputIsRefusedBeforeAnythingChanges) {
    using T = TypeParam;
    const T bad[] = {std::numeric_limits<T>::quiet_NaN(), std::numeric_limits<T>::infinity(),
                     -std::numeric_limits<T>::infinity()};
    // Only the diagonal and the upper triangle are read (and checked).
    const int places[][2] = {{0, 0}, {0, 2}, {1, 2}, {2, 2}};
    for (const T x : bad)
        for (const auto& at : places) {
            SquareMatrix<T> a(3);
            // Identity, so the bad element is the only non-finite one.
            a.setIdentity();
            a(at[0], at[1]) = x;
            // Outputs of size 1 holding 7 show, after the error, that nothing was written.
            Vector<T> d = vec<T>({T(7)});
            SquareMatrix<T> v(mat<T>({{T(7)}}));
            expectError<MathError>([&] { a.eigenJacobi(d, v, true); },
                                   "SquareMatrix<T> SquareMatrix<T>::eigenJacobi(...) const",
                                   "Matrix contains NaN or infinite values");
            EXPECT_EQ(elements(d), (std::vector<T>{T(7)}));
            EXPECT_EQ(elements(v), (std::vector<std::vector<T>>{{T(7)}}));
        }
}

TYPED_TEST(JacobiTyped, EigenSortSelectsWithStrictComparisons) {
    using T = TypeParam;
    const T nan = std::numeric_limits<T>::quiet_NaN();
    // Columns hold their own position + 1 so that moves and signs show.
    auto columns = [](int n) {
        SquareMatrix<T> v(n);
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j) v(i, j) = T(j + 1);
        return v;
    };
    {
        // Selection with strict >: position 0 picks 3 at index 2 and exchanges, giving d = (3, 1,
        // 1) and columns 3, 2, -1 (the column moved to index 2 negated); at position 1 the equal 1
        // is not greater, so nothing moves.
        Vector<T> d = vec<T>({T(1), T(1), T(3)});
        SquareMatrix<T> v = columns(3);
        SquareMatrix<T>::eigenSort(d, v);
        EXPECT_EQ(elements(d), (std::vector<T>{3, 1, 1}));
        for (int i = 0; i < 3; ++i) EXPECT_EQ(elements(v[i]), (std::vector<T>{3, 2, -1}));
    }
    {
        // NaN never compares greater, so 3 still moves to the front, the NaN stays at index 1 and
        // no second exchange happens.
        Vector<T> d = vec<T>({T(1), nan, T(3)});
        SquareMatrix<T> v = columns(3);
        SquareMatrix<T>::eigenSort(d, v);
        EXPECT_EQ(d[0], T(3));
        EXPECT_TRUE(std::isnan(d[1]));
        EXPECT_EQ(d[2], T(1));
        for (int i = 0; i < 3; ++i) EXPECT_EQ(elements(v[i]), (std::vector<T>{3, 2, -1}));
    }
    {
        // Already in order: no exchange, so no column is negated.
        Vector<T> d = vec<T>({T(3), T(2), T(1)});
        SquareMatrix<T> v = columns(3);
        SquareMatrix<T>::eigenSort(d, v);
        EXPECT_EQ(elements(d), (std::vector<T>{3, 2, 1}));
        for (int i = 0; i < 3; ++i) EXPECT_EQ(elements(v[i]), (std::vector<T>{1, 2, 3}));
    }
}

TYPED_TEST(JacobiTyped, BitIdenticalToTheStepByStepMethod) {
    using T = TypeParam;
    std::mt19937 rng(4242);
    for (int n : {2, 3, 5, 8, 17, 40}) {
        for (bool sort : {false, true}) {
            SCOPED_TRACE(n);
            // Not symmetric on purpose: the lower triangle must play no part.
            std::uniform_real_distribution<double> u(-1.0, 1.0);
            SquareMatrix<T> a(n);
            std::vector<std::vector<T>> upper(n, std::vector<T>(n));
            for (int i = 0; i < n; ++i)
                for (int j = 0; j < n; ++j) a(i, j) = static_cast<T>(u(rng));
            for (int i = 0; i < n; ++i)
                for (int j = 0; j < n; ++j) upper[i][j] = i <= j ? a(i, j) : a(j, i);
            std::vector<T> dRef;
            std::vector<std::vector<T>> vRef;
            // ASSERT_EQ on whole vectors demands bitwise agreement with the step-by-step method,
            // so both must do the same operations in the same order.
            testutil::plainJacobi(upper, dRef, vRef, sort);
            Vector<T> d;
            SquareMatrix<T> v;
            a.eigenJacobi(d, v, sort);
            ASSERT_EQ(elements(d), dRef);
            ASSERT_EQ(elements(v), vRef);
        }
    }
}

TEST(Jacobi, FloatMatchesTheMixedPrecisionFormulas) {
    // One rotation by hand in the stated precision: theta, t, c and tau are
    // formed in double from float operands and rounded to float.
    const float a00 = 1.0f, a01 = 0.3f, a11 = 2.0f;
    // theta is positive here, so t = 1 / (theta + sqrt(theta² + 1)), with double intermediates
    // rounded to float at the points the method is expected to round.
    const float theta = static_cast<float>(0.5 * static_cast<double>(a11 - a00) / a01);
    const float t = static_cast<float>(1.0 / (theta + std::sqrt(static_cast<double>(theta * theta) + 1.0)));
    const float h = t * a01;
    SquareMatrix<float> a(mat<float>({{a00, a01}, {a01, a11}}));
    Vector<float> d;
    SquareMatrix<float> v;
    a.eigenJacobi(d, v, false);
    // d0 = a00 - h and d1 = a11 + h, compared exactly.
    EXPECT_EQ(d[0], a00 - h);
    EXPECT_EQ(d[1], a11 + h);
    const float c = static_cast<float>(1.0 / std::sqrt(static_cast<double>(t * t) + 1.0));
    const float s = t * c;
    const float tau = static_cast<float>(s / (1.0 + static_cast<double>(c)));
    // V starts as the identity, so the rotation of row 0 sees g = v(0, 0) = 1 and h = v(0, 1) = 0.
    EXPECT_EQ(v(0, 0), 1.0f - s * (0.0f + 1.0f * tau));
    EXPECT_EQ(v(0, 1), 0.0f + s * (1.0f - 0.0f * tau));
}

TEST(Jacobi, OverflowingRotationsStopAtTheSweepCap) {
    // Finite input whose rotations overflow float: the off-diagonal sum turns
    // NaN and can never reach 0, so the sweep cap must end the call.
    const float big = 3e38f;
    // Every element is finite, so the up-front non-finite check passes and the failure comes from
    // the convergence cap instead.
    const SquareMatrix<float> a(mat<float>({{big, -big, big}, {-big, big, -big}, {big, -big, big}}));
    Vector<float> d;
    SquareMatrix<float> v;
    expectError<MathError>([&] { a.eigenJacobi(d, v, true); },
                           "SquareMatrix<T> SquareMatrix<T>::eigenJacobi(...) const",
                           "Jacobi eigen-decomposition did not converge");
}

TEST(Jacobi, IntegralMatrixIsRefused) {
    const SquareMatrix<int> a(mat<int>({{1, 2}, {2, 1}}));
    Vector<int> d = vec<int>({5});
    SquareMatrix<int> v(mat<int>({{5}}));
    // The where text names int, not T; d and v keep their 5s, so the type check comes before any
    // output is written.
    expectError<TypeError>([&] { a.eigenJacobi(d, v, true); },
                           "SquareMatrix<int> SquareMatrix<int>::eigenJacobi(...) const",
                           "Method not available for type 'int'");
    EXPECT_EQ(elements(d), (std::vector<int>{5}));
    EXPECT_EQ(elements(v), (std::vector<std::vector<int>>{{5}}));
}

TEST(Jacobi, IntegralSortAndRotation) {
    Vector<int> d = vec<int>({1, 4});
    SquareMatrix<int> v(mat<int>({{1, 2}, {3, 4}}));
    // d = (1, 4) needs one exchange: column 0 becomes (2, 4) and column 1 becomes -(1, 3), the
    // negated column being the one moved to the later position.
    SquareMatrix<int>::eigenSort(d, v);
    EXPECT_EQ(elements(d), (std::vector<int>{4, 1}));
    EXPECT_EQ(elements(v), (std::vector<std::vector<int>>{{2, -1}, {4, -3}}));

    // g = 3 at (0, 1), h = 5 at (1, 0), s = 2, tau = 1:
    // g - s (h + g tau) = 3 - 2 * 8 = -13, h + s (g - h tau) = 5 + 2 * -2 = 1.
    SquareMatrix<int> m(mat<int>({{0, 3}, {5, 0}}));
    // Arguments as used here: row and column of g, row and column of h, then s and tau; integer s
    // and tau keep the arithmetic exact.
    m.jacobiRotate(0, 1, 1, 0, 2, 1);
    EXPECT_EQ(elements(m), (std::vector<std::vector<int>>{{0, -13}, {1, 0}}));
}

TEST(Jacobi, RotationReadsBothElementsFirst) {
    SquareMatrix<double> m(mat<double>({{1, 2}, {3, 4}}));
    // The same element as g and h: both reads see 2.
    m.jacobiRotate(0, 1, 0, 1, 0.5, 0.25);
    // h + s (g - h tau) = 2 + 0.5 * (2 - 0.5) = 2.75 is written last.
    EXPECT_EQ(m(0, 1), 2.75);
    // g = m(1, 0) = 3 and h = m(1, 1) = 4; the second result uses g = 3, not the new 0.625, so
    // both were read before either write.
    m.jacobiRotate(1, 0, 1, 1, 0.5, 0.25);
    EXPECT_EQ(m(1, 0), 3 - 0.5 * (4 + 3 * 0.25));
    EXPECT_EQ(m(1, 1), 4 + 0.5 * (3 - 4 * 0.25));
}

}  // namespace
