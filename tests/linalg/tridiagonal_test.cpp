/*
 * Checks the three static tridiagonal routines of SquareMatrix against dense references,
 * hand-solved systems and their error paths. Bands holds the three bands and the two cyclic
 * corners. randomBands fills a Bands from a seed, dense expands it into Rows, and residual
 * measures the worst absolute entry of A·x minus b in long double. The typed tests run over
 * RealTypes, while the size and type checks use double and int directly. Most error cases also pin
 * what the output arguments hold after the throw.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <typeinfo>
#include <vector>

#include "common/builders.h"
#include "common/errortesting.h"
#include "common/typelists.h"
#include "linalg/vecmatmatrix.h"
#include "linalg/vecmatsquarematrix.h"
#include "support/matherror.h"
#include "support/sizeerror.h"
#include "support/typeerror.h"
#include "tests/linalg/decomp_testutil.h"

using namespace testkit;

namespace {

using namespace decomptest;

// Empty typed fixture; it only gives TYPED_TEST_SUITE a class to instantiate per real type.
template <typename T>
class Tridiagonal : public ::testing::Test {};
TYPED_TEST_SUITE(Tridiagonal, RealTypes);

// Bands of an n by n system: diagonal, upper, lower, plus the corners of
// the cyclic form.
struct Bands {
    // d has n entries and u and l have n - 1 each; dense puts u[i] at (i, i+1) and l[i] at (i+1,
    // i).
    std::vector<long double> d, u, l;
    // dense adds alpha at the bottom-left (n-1, 0) and beta at the top-right (0, n-1).
    long double alpha = 0, beta = 0;
};

// Diagonally dominant bands from a fixed seed, so no pivot is small.
Bands randomBands(int n, unsigned seed) {
    // Row 0 feeds the diagonal, row 1 the upper band, row 2 the lower band and row 3 the two
    // corners.
    const Rows r = randomRows(4, n, seed);
    Bands b;
    for (int i = 0; i < n; ++i) b.d.push_back(4 + r[0][i]);
    for (int i = 0; i + 1 < n; ++i) {
        b.u.push_back(r[1][i]);
        b.l.push_back(r[2][i]);
    }
    b.alpha = r[3][0];
    // With n = 1 row 3 holds a single value, so beta takes the fixed 0.5 instead of reading
    // r[3][1].
    b.beta = n > 1 ? r[3][1] : 0.5L;
    return b;
}

// The dense matrix of the bands; with cyclic set the corners are added
// (for n = 1 both land on the single element).
Rows dense(const Bands& b, bool cyclic) {
    const int n = static_cast<int>(b.d.size());
    Rows a(n, std::vector<long double>(n, 0.0L));
    for (int i = 0; i < n; ++i) a[i][i] = b.d[i];
    for (int i = 0; i + 1 < n; ++i) {
        a[i][i + 1] = b.u[i];
        a[i + 1][i] = b.l[i];
    }
    if (cyclic) {
        // The corners are added with += rather than assigned, so for n = 2 they merge with the
        // off-diagonals: a[1][0] becomes l[0] + alpha and a[0][1] becomes u[0] + beta.
        a[n - 1][0] += b.alpha;
        a[0][n - 1] += b.beta;
    }
    return a;
}

// max |A·x - b| relative to the sizes involved.
template <typename T>
long double residual(const Rows& a, const Vector<T>& x, const std::vector<long double>& rhs) {
    long double worst = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        // Each row starts from -rhs[i], so after the inner loop r is that row's entry of A·x - b;
        // any scaling by n is left to the caller's tolerance.
        long double r = -rhs[i];
        for (std::size_t j = 0; j < a.size(); ++j) r += a[i][j] * x[static_cast<int>(j)];
        worst = std::max(worst, std::fabs(r));
    }
    return worst;
}

TYPED_TEST(Tridiagonal, SolversAgreeWithTheDenseSystem) {
    using T = TypeParam;
    // Each size uses its own seeds (10 + n for the bands, 50 + n for the right-hand side), so
    // every n is reproducible on its own.
    for (int n = 1; n <= 9; ++n) {
        SCOPED_TRACE("n = " + std::to_string(n));
        const Bands b = randomBands(n, 10 + n);
        const Vector<T> d = vec<T>(b.d), u = vec<T>(b.u), l = vec<T>(b.l);
        std::vector<long double> rhs;
        // The right-hand side is rounded to T before being kept as long double, so the solver and
        // the residual see the same numbers.
        for (const auto& row : randomRows(n, 1, 50 + n)) rhs.push_back(static_cast<T>(row[0]));
        // The tolerance grows linearly with the size; for example, n = 9 allows 360 ulp of T.
        const long double tol = 40 * n * ulp<T>();

        Vector<T> x = vec<T>(rhs);
        // The solve works in place, overwriting x with the solution.
        SquareMatrix<T>::tridiagSolve(x, d, u, l);
        EXPECT_LE(residual(dense(b, false), x, rhs), tol) << "tridiagonal";
        // The same system through a dense LU solve.
        SquareMatrix<T> a(n);
        a.setTridiagonal(d, u, l);
        // Reference path: y = inv·rhs is summed in long double and compared entry by entry with
        // the banded solution.
        const SquareMatrix<T> inv = a.inverse();
        for (int i = 0; i < n; ++i) {
            long double y = 0;
            for (int j = 0; j < n; ++j) y += static_cast<long double>(inv[i][j]) * rhs[j];
            EXPECT_NEAR(static_cast<double>(x[i]), static_cast<double>(y), static_cast<double>(tol));
        }

        SquareMatrix<T> m;
        // m starts empty and is resized by the call; the ASSERT stops before indexing if the size
        // is not n.
        SquareMatrix<T>::tridiagInverse(m, d, u, l);
        ASSERT_EQ(m.getSize(), n);
        // The product is m·A, which must come within tol of the identity.
        EXPECT_LE(maxDiff(product(toRows(m), dense(b, false), n), identity(n)), tol) << "inverse";

        Vector<T> z = vec<T>(rhs);
        SquareMatrix<T>::cyclicTridiagSolve(z, d, u, l, static_cast<T>(b.alpha),
                                            static_cast<T>(b.beta));
        // The bands and corners are rounded to T, so the cyclic residual is measured against the
        // matrix the solver actually received.
        Bands rounded = b;
        rounded.alpha = static_cast<T>(b.alpha);
        rounded.beta = static_cast<T>(b.beta);
        for (auto* band : {&rounded.d, &rounded.u, &rounded.l})
            for (auto& v : *band) v = static_cast<T>(v);
        // With one unknown the two corners fall on the same element and the
        // correction has no dense counterpart.
        if (n >= 2) {
            // The cyclic solver works through inner tridiagSolve calls (its pivot errors name that
            // method), so it gets a wider margin.
            EXPECT_LE(residual(dense(rounded, true), z, rhs), 4 * tol) << "cyclic";
        }
    }
}

TYPED_TEST(Tridiagonal, KnownSystems) {
    using T = TypeParam;
    // [[2,1,0],[1,2,1],[0,1,2]] times (1,1,1) gives (3,4,3), so the expected solution is all ones.
    Vector<T> x = vec<T>({3, 4, 3});
    SquareMatrix<T>::tridiagSolve(x, vec<T>({2, 2, 2}), vec<T>({1, 1}),
                                  vec<T>({1, 1}));
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(static_cast<double>(x[i]), 1.0, 1e-6);

    Vector<T> one = vec<T>({6});
    // With n = 1 the bands are empty and 6 / 4 = 1.5 is exact in every real type, so exact
    // equality holds.
    SquareMatrix<T>::tridiagSolve(one, vec<T>({4}), Vector<T>(), Vector<T>());
    EXPECT_EQ(one[0], T(1.5));

    SquareMatrix<T> m;
    SquareMatrix<T>::tridiagInverse(m, vec<T>({2, 2}), vec<T>({1}),
                                    vec<T>({1}));
    // [[2,1],[1,2]] has determinant 3, so its inverse is (1/3)·[[2,-1],[-1,2]].
    const double expected[2][2] = {{2.0 / 3, -1.0 / 3}, {-1.0 / 3, 2.0 / 3}};
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j) EXPECT_NEAR(static_cast<double>(m[i][j]), expected[i][j], 1e-6);

    // Without corners the cyclic solver solves the plain system.
    Vector<T> c = vec<T>({3, 4, 3});
    // Zero corners turn the system into the one solved above, so the same all-ones answer is
    // expected.
    SquareMatrix<T>::cyclicTridiagSolve(c, vec<T>({2, 2, 2}), vec<T>({1, 1}),
                                        vec<T>({1, 1}), T(0), T(0));
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(static_cast<double>(c[i]), 1.0, 1e-6);
}

TYPED_TEST(Tridiagonal, NullPivots) {
    using T = TypeParam;
    // [[0, 1], [1, 0]] is invertible but its first pivot is 0.
    const Vector<T> d = vec<T>({0, 0}), u = vec<T>({1}), l = vec<T>({1});
    Vector<T> x = vec<T>({1, 2});
    expectError<MathError>([&] { SquareMatrix<T>::tridiagSolve(x, d, u, l); },
                           "void SquareMatrix<T>::tridiagSolve(...)", "Null pivoting element found.");
    EXPECT_EQ(x[0], T(1)) << "x unchanged when the first pivot fails";

    SquareMatrix<T> m = square<T>({{7}});
    // The base class itself: a handler for MathError does not see it.
    expectError<Exception>([&] { SquareMatrix<T>::tridiagInverse(m, d, u, l); },
                           "void SquareMatrix<T>::tridiagInverse(...)",
                           "Null pivoting element found. Try another inversion method.");
    EXPECT_EQ(m.getSize(), 2) << "m is resized before the pivots are tested";

    // A pivot whose magnitude equals epsilon fails (the test is <=).
    Vector<T> y = vec<T>({1});
    const Vector<T> tiny = vec<T>({static_cast<long double>(Vector<T>::epsilon())});
    const std::string solve = "void SquareMatrix<T>::tridiagSolve(...)";
    expectError<MathError>([&] { SquareMatrix<T>::tridiagSolve(y, tiny, Vector<T>(), Vector<T>()); }, solve,
                           "Null pivoting element found.");
    // A second pivot 1 - 1·1 = 0.
    Vector<T> z = vec<T>({1, 1});
    // The matrix is [[1,1],[1,1]]; elimination gives a second pivot of 1 - 1·1/1 = 0.
    expectError<MathError>([&] { SquareMatrix<T>::tridiagSolve(z, vec<T>({1, 1}), vec<T>({1}), vec<T>({1})); },
                           solve, "Null pivoting element found.");

    // The cyclic solver: d[0] = 0 fails in its first inner solve.
    Vector<T> c = vec<T>({1, 2, 3});
    expectError<MathError>(
        [&] {
            // The error names tridiagSolve, so the inner failure propagates unchanged out of the
            // cyclic solver.
            SquareMatrix<T>::cyclicTridiagSolve(c, vec<T>({0, 2, 2}), vec<T>({1, 1}),
                                                vec<T>({1, 1}), T(1), T(1));
        },
        "void SquareMatrix<T>::tridiagSolve(...)", "Null pivoting element found.");
    // A singular cyclic matrix: [[1, -1], [-1, 1]] written with corners.
    Vector<T> s = vec<T>({1, 2});
    expectError<MathError>(
        [&] {
            // Dense form: off-diagonals -0.5 plus corners -0.5 give [[1,-1],[-1,1]]; this failure
            // is raised by the cyclic method itself, not by an inner solve.
            SquareMatrix<T>::cyclicTridiagSolve(s, vec<T>({1, 1}), vec<T>({-0.5L}),
                                                vec<T>({-0.5L}), T(-0.5L), T(-0.5L));
        },
        "void SquareMatrix<T>::cyclicTridiagSolve(...)", "Singular cyclic tridiagonal matrix.");
}

TEST(TridiagonalSizes, BandsAndRightHandSideMustFit) {
    // Plain double is enough here, because the size checks do not depend on the element type.
    const Vector<double> d = vec<double>({2, 2, 2}), u = vec<double>({1, 1}), l = vec<double>({1, 1});
    const Vector<double> short1 = vec<double>({1});
    Vector<double> x3 = vec<double>({1, 2, 3}), x2 = vec<double>({1, 2});
    SquareMatrix<double> m;
    const std::string solve = "void SquareMatrix<T>::tridiagSolve(...)";
    const std::string inverse = "void SquareMatrix<T>::tridiagInverse(...)";
    const std::string cyclic = "void SquareMatrix<T>::cyclicTridiagSolve(...)";
    const std::string bands = "Incompatible tridiagonal band dimensions";
    const std::string rhs = "Incompatible right-hand side dimension";
    // Each row names the case, the method the error must name, the expected message and the
    // failing call.
    const struct {
        std::string name, where, what;
        std::function<void()> run;
    } cases[] = {
        {"solve, short upper band", solve, bands, [&] { SquareMatrix<double>::tridiagSolve(x3, d, short1, l); }},
        {"solve, short lower band", solve, bands, [&] { SquareMatrix<double>::tridiagSolve(x3, d, u, short1); }},
        {"solve, short right-hand side", solve, rhs, [&] { SquareMatrix<double>::tridiagSolve(x2, d, u, l); }},
        {"inverse, short upper band", inverse, bands, [&] { SquareMatrix<double>::tridiagInverse(m, d, short1, l); }},
        {"inverse, long lower band", inverse, bands, [&] { SquareMatrix<double>::tridiagInverse(m, d, u, x3); }},
        {"cyclic, short lower band", cyclic, bands, [&] { SquareMatrix<double>::cyclicTridiagSolve(x3, d, u, short1, 1, 1); }},
        {"cyclic, short right-hand side", cyclic, rhs, [&] { SquareMatrix<double>::cyclicTridiagSolve(x2, d, u, l, 1, 1); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        expectError<SizeError>(c.run, c.where, c.what);
    }
    // After all seven failures x3 and m still hold their values, so the sizes are checked before
    // any write.
    EXPECT_EQ(x3[0], 1.0);
    EXPECT_EQ(m.getSize(), 0) << "m untouched by a size error";
}

TEST(TridiagonalSizes, EmptySystemReturnsAtOnce) {
    Vector<double> x;
    const Vector<double> none;
    // With d empty, empty u and l are accepted instead of demanding n - 1 entries.
    SquareMatrix<double>::tridiagSolve(x, none, none, none);
    SquareMatrix<double>::cyclicTridiagSolve(x, none, none, none, 1, 1);
    EXPECT_EQ(x.getSize(), 0);
    SquareMatrix<double> m = SquareMatrix<double>(2);
    // m starts as 2 by 2 and ends at size 0, so the inverse resizes its output to n even when n is
    // 0.
    SquareMatrix<double>::tridiagInverse(m, none, none, none);
    EXPECT_EQ(m.getSize(), 0);
}

TEST(TridiagonalErrors, IntIsRefused) {
    // int is refused by each of the three routines with a TypeError.
    Vector<int> x = vec<int>({1}), d = vec<int>({1}), none;
    SquareMatrix<int> m;
    const std::string what = "Method not available for type 'int'";
    expectError<TypeError>([&] { SquareMatrix<int>::tridiagSolve(x, d, none, none); },
                           "void SquareMatrix<int>::tridiagSolve(...)", what);
    expectError<TypeError>([&] { SquareMatrix<int>::tridiagInverse(m, d, none, none); },
                           "void SquareMatrix<int>::tridiagInverse(...)", what);
    expectError<TypeError>([&] { SquareMatrix<int>::cyclicTridiagSolve(x, d, none, none, 0, 0); },
                           "void SquareMatrix<int>::cyclicTridiagSolve(...)", what);
    // Refused before the sizes are looked at.
    expectError<TypeError>([&] { SquareMatrix<int>::tridiagSolve(x, none, d, d); },
                           "void SquareMatrix<int>::tridiagSolve(...)", what);
}

}  // namespace
