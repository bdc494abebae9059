/*
 * Tests the LU factorisation of SquareMatrix for each real type. luDecomp factors the matrix in
 * place, fills an index of row exchanges and returns their parity; luSolve solves with those
 * factors and that index, and det and inverse build on the same factorisation. checkLu rebuilds
 * P·A from the index, splits the packed result into L and U, and checks the factors, a solve, the
 * inverse and the determinant against tolerances scaled by size, roundoff and norm. The other
 * tests fix exact pivots and indices on small matrices, the 0 x 0 case, singular input, a NaN
 * column and the refusal of int.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <typeinfo>
#include <vector>

#include "common/builders.h"
#include "common/errortesting.h"
#include "common/typelists.h"
#include "linalg/vecmatmatrix.h"
#include "linalg/vecmatsquarematrix.h"
#include "support/matherror.h"
#include "support/typeerror.h"
#include "tests/linalg/decomp_testutil.h"

using namespace testkit;

namespace {

using namespace decomptest;

// Pivot threshold given to luDecomp here; the singular cases show that det and inverse treat a
// pivot of exactly this size as singular.
constexpr long double kPivot = 2.384185791015625e-06L;

template <typename T>
class Lu : public ::testing::Test {};
TYPED_TEST_SUITE(Lu, RealTypes);

// Checks a successful factorisation of a: P·A = L·U (P from the index
// exchanges applied in order), the parity is the sign of P, the solve
// residual is small, inverse·A = I and det equals the product of U's
// diagonal times the parity.
template <typename T>
void checkLu(const Rows& a, const std::string& name) {
    SCOPED_TRACE(name);
    const int n = static_cast<int>(a.size());
    SquareMatrix<T> lu = square<T>(a);
    Vector<int> index;
    // The return value is the parity, +1 or -1, and index[j] is the row exchanged with row j at
    // step j.
    const int parity = lu.luDecomp(index, static_cast<T>(kPivot));
    ASSERT_EQ(index.getSize(), n);

    Rows pa = a;
    int sign = 1;
    // The exchanges are replayed in step order, so each index must lie in [j, n). For example,
    // {{1, 2}, {3, 4}} gives index {1, 1}: step 0 swaps rows 0 and 1, step 1 swaps nothing, and
    // the sign is -1.
    for (int j = 0; j < n; ++j) {
        ASSERT_GE(index[j], j);
        ASSERT_LT(index[j], n);
        if (index[j] != j) {
            std::swap(pa[j], pa[index[j]]);
            sign = -sign;
        }
    }
    EXPECT_EQ(parity, sign);
    const Rows f = toRows(lu);
    // L starts as the identity because its unit diagonal is not stored. The strict lower part of
    // the packed result goes to L, and the diagonal and everything above it go to U.
    Rows L = identity(n), U(n, std::vector<long double>(n, 0.0L));
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) (j < i ? L[i][j] : U[i][j]) = f[i][j];
    const long double scale = frobenius(a);
    // The tolerance grows linearly with n from the unit roundoff of T, and each check multiplies
    // it by the Frobenius norm, so the large and small scaled cases face the same relative bound.
    const long double tol = 20 * std::max(n, 1) * ulp<T>();
    EXPECT_LE(maxDiff(product(L, U, n), pa), tol * scale) << "P·A = L·U";

    // Residual of a solve with the factors.
    const Rows rhs = randomRows(n, 1, 77);
    Vector<T> x(n);
    for (int i = 0; i < n; ++i) x[i] = static_cast<T>(rhs[i][0]);
    lu.luSolve(x, index);
    long double xNorm = 0;
    for (int i = 0; i < n; ++i) xNorm += static_cast<long double>(x[i]) * x[i];
    xNorm = std::sqrt(xNorm);
    for (int i = 0; i < n; ++i) {
        // The right-hand side is rounded to T exactly as it was given to luSolve, so the residual
        // measures only the solve.
        long double r = -static_cast<long double>(static_cast<T>(rhs[i][0]));
        for (int j = 0; j < n; ++j) r += a[i][j] * x[j];
        EXPECT_LE(std::fabs(r), tol * scale * (xNorm + 1)) << "row " << i;
    }

    const SquareMatrix<T> inv = square<T>(a).inverse();
    ASSERT_EQ(inv.getSize(), n);
    const Rows ia = product(toRows(inv), a, n);
    // The bound also scales with the norm of the inverse, which lets ill-conditioned input such as
    // the Hilbert matrix pass.
    EXPECT_LE(maxDiff(ia, identity(n)), tol * scale * frobenius(toRows(inv))) << "inverse·A";

    // The determinant is the parity times U's diagonal. For {{1, 2}, {3, 4}}, U is {{3, 4}, {0,
    // 2/3}}, and -1 · 3 · 2/3 gives -2.
    long double d = parity;
    for (int i = 0; i < n; ++i) d *= f[i][i];
    const T det = square<T>(a).det();
    EXPECT_NEAR(static_cast<double>(det), static_cast<double>(d),
                static_cast<double>(tol * std::fabs(d)));
}

TYPED_TEST(Lu, PropertiesOnHardInputs) {
    using T = TypeParam;
    Rows dominant = randomRows(6, 6, 5);
    for (int i = 0; i < 6; ++i) dominant[i][i] += 6;
    Rows large = randomRows(4, 4, 6), tinyRows = randomRows(4, 4, 7);
    for (auto& row : large)
        for (auto& x : row) x *= 1e6L;  // the determinant stays inside float
    for (auto& row : tinyRows)
        for (auto& x : row) x *= 1e-3L;
    const Case cases[] = {
        {"1x1", {{5}}, 1},
        {"pivot by scale", {{1, 2}, {3, 4}}, 2},
        {"tie goes to the later row", {{1, 0}, {1, 1}}, 2},
        {"identity", identity(4), 4},
        {"permutation", {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}}, 3},
        {"needs pivoting", {{1e-3L, 1}, {1, 1}}, 2},
        {"random", randomRows(5, 5, 8), 5},
        {"diagonally dominant", dominant, 6},
        {"large scale", large, 4},
        {"small scale", tinyRows, 4},
        {"hilbert 4", {{1, 1.0L / 2, 1.0L / 3, 1.0L / 4},
                       {1.0L / 2, 1.0L / 3, 1.0L / 4, 1.0L / 5},
                       {1.0L / 3, 1.0L / 4, 1.0L / 5, 1.0L / 6},
                       {1.0L / 4, 1.0L / 5, 1.0L / 6, 1.0L / 7}},
         4},
    };
    for (const Case& c : cases) checkLu<T>(c.rows, c.name);
}

TYPED_TEST(Lu, KnownFactorisations) {
    using T = TypeParam;
    SquareMatrix<T> a = square<T>({{1, 2}, {3, 4}});
    Vector<int> index;
    EXPECT_EQ(a.luDecomp(index, T(0)), -1);
    EXPECT_EQ(elements(index), (std::vector<int>{1, 1}));
    EXPECT_NEAR(static_cast<double>(square<T>({{1, 2}, {3, 4}}).det()), -2.0, 1e-6);

    SquareMatrix<T> b = square<T>({{1, 0}, {1, 1}});
    EXPECT_EQ(b.luDecomp(index, T(0)), -1);
    EXPECT_EQ(elements(index), (std::vector<int>{1, 1}));
    // The tie picks row 1, so the multiplier is 1 and U is {{1, 1}, {0, -1}}. With parity -1, the
    // determinant is -1 · 1 · -1 = 1.
    EXPECT_EQ(toRows(b), (Rows{{1, 1}, {1, -1}}));
    EXPECT_NEAR(static_cast<double>(square<T>({{1, 0}, {1, 1}}).det()), 1.0, 1e-6);

    // The scale factor travels with its row: after step 0 moves (7, 4, 6) to
    // row 2, its candidate in column 1 is (92 / 9) / 7, which beats row 1's
    // (52 / 9) / 4; with the scale left behind it would be (92 / 9) / 9.
    SquareMatrix<T> c = square<T>({{7, 4, 6}, {2, 4, 2}, {-9, 8, 8}});
    EXPECT_EQ(c.luDecomp(index, T(0)), 1);
    // Steps 0 and 1 both exchange with row 2; two exchanges give the parity +1 expected above.
    EXPECT_EQ(elements(index), (std::vector<int>{2, 2, 2}));
    EXPECT_NEAR(static_cast<double>(square<T>({{7, 4, 6}, {2, 4, 2}, {-9, 8, 8}}).det()),
                288.0, 1e-4);

    EXPECT_EQ(square<T>({{5}}).det(), T(5));
    EXPECT_NEAR(static_cast<double>(square<T>({{5}}).inverse()[0][0]), 0.2, 1e-7);
    EXPECT_NEAR(static_cast<double>(square<T>({{2, 0, 0}, {0, 3, 0}, {1, 1, 4}}).det()), 24.0,
                1e-5);

    // 0 x 0: parity +1, empty index, determinant 1, empty inverse.
    SquareMatrix<T> empty;
    EXPECT_EQ(empty.luDecomp(index, T(0)), 1);
    EXPECT_EQ(index.getSize(), 0);
    EXPECT_EQ(empty.det(), T(1));
    EXPECT_EQ(empty.inverse().getSize(), 0);
}

TYPED_TEST(Lu, SolveWithTheFirstUnitVectorGivesTheFirstInverseColumn) {
    using T = TypeParam;
    const Rows a = {{4, -2, 1}, {3, 6, -4}, {2, 1, 8}};
    SquareMatrix<T> lu = square<T>(a);
    Vector<int> index;
    lu.luDecomp(index, static_cast<T>(kPivot));
    Vector<T> e = vec<T>({1, 0, 0});
    lu.luSolve(e, index);
    const SquareMatrix<T> inv = square<T>(a).inverse();
    // Exact equality is required: the first column of the inverse must agree bit for bit with this
    // solve of the first unit vector.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(e[i], inv[i][0]);
}

TYPED_TEST(Lu, SingularMatrices) {
    using T = TypeParam;
    const Case cases[] = {
        {"dependent rows", {{1, 2}, {2, 4}}, 2},
        {"zero row", {{0, 0}, {1, 2}}, 2},
        {"zero", {{0, 0}, {0, 0}}, 2},
        {"tiny pivots", {{1e-7L, 0}, {0, 1e-7L}}, 2},
        {"pivot equal to the threshold", {{kPivot, 0}, {0, 1}}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const SquareMatrix<T> a = square<T>(c.rows);
        EXPECT_EQ(a.det(), T(0));
        // The error names luDecomp as its origin and lists inverse in its chain of calls.
        expectError<MathError>([&] { a.inverse(); }, "int SquareMatrix<T>::luDecomp(...)", "This matrix is singular",
                               withCalls({"SquareMatrix<T> SquareMatrix<T>::inverse() const"}));
        EXPECT_EQ(toRows(a), toRows(square<T>(c.rows))) << "det and inverse work on a copy";
    }
    // A zero row is found while scaling, before any element changes.
    SquareMatrix<T> zeroRow = square<T>({{3, 1}, {0, 0}});
    Vector<int> index;
    expectError<MathError>([&] { zeroRow.luDecomp(index, T(0)); }, "int SquareMatrix<T>::luDecomp(...)",
                           "This matrix is singular");
    EXPECT_EQ(toRows(zeroRow), (Rows{{3, 1}, {0, 0}}));
}

// Every comparison with NaN is false, yet the chosen pivot row must still be a valid row. Here it
// stays 0.
TYPED_TEST(Lu, ColumnOfNaNStillChoosesThePivotRow) {
    using T = TypeParam;
    const T nan = std::numeric_limits<T>::quiet_NaN();
    SquareMatrix<T> a(2);
    a[0][0] = nan;
    a[0][1] = 1;
    a[1][0] = nan;
    a[1][1] = 2;
    EXPECT_TRUE(std::isnan(static_cast<double>(a.det())));
    Vector<int> index;
    a.luDecomp(index, static_cast<T>(kPivot));
    EXPECT_EQ(index[0], 0);
}

TEST(LuErrors, IntIsRefused) {
    SquareMatrix<int> a(2);
    a.setIdentity();
    Vector<int> index;
    Vector<int> b(2);
    const std::string what = "Method not available for type 'int'";
    expectError<TypeError>([&] { a.luDecomp(index, 0); }, "int SquareMatrix<int>::luDecomp(...)",
                           what);
    expectError<TypeError>([&] { a.luSolve(b, index); },
                           "void SquareMatrix<int>::luSolve(...) const", what);
    // det and inverse catch only MathError: the TypeError passes unchanged.
    for (auto run : {std::function<void()>([&] { a.det(); }),
                     std::function<void()>([&] { a.inverse(); })})
        expectError<TypeError>(run, "int SquareMatrix<int>::luDecomp(...)", what,
                               withCalls({}));
}

}  // namespace
