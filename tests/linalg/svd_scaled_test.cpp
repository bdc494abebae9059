// The singular value decomposition, the pseudo-inverse and the least-squares
// solve on matrices of elements of mixed magnitude and at the ends of the
// element type's range: a table of matrix types, each scaled near underflow,
// at 1 and near overflow, checked by the residual and orthogonality of the
// decomposition and the Moore-Penrose identities; then the cases that failed,
// with their values worked out by hand.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "common/builders.h"
#include "common/errortesting.h"
#include "common/typelists.h"
#include "linalg/vecmatmatrix.h"
#include "linalg/vecmatsquarematrix.h"
#include "support/usageerror.h"
#include "tests/linalg/decomp_testutil.h"

using namespace testkit;

namespace {

using namespace decomptest;

Rows scaledBy(Rows r, long double f) {
    for (auto& row : r)
        for (auto& x : row) x *= f;
    return r;
}

// Magnitudes of T at which the literal steps went wrong beside elements of
// about 1: squares subnormal (about 1e-162 to 1e-156 in double, 1e-22.6 to
// 1e-20.5 in float); a later element r so small beside the first of its
// column that nu² (about r⁴/4) lies deep in the subnormal range (double and
// long double), or even beta (about r²/2, every type).
template <typename T>
long double subnormalSquares() {
    return std::sqrt(static_cast<long double>(std::numeric_limits<T>::min())) / 64;
}
template <typename T>
long double nuSquaredSubnormal() {
    return std::pow(4 * static_cast<long double>(std::numeric_limits<T>::denorm_min()) * 1024, 0.25L);
}
template <typename T>
long double betaSubnormal() {
    return std::sqrt(static_cast<long double>(std::numeric_limits<T>::min())) * 0x1p-10L;
}

// The matrix types: random, graded rows, graded columns, one tiny column,
// one tiny row, rank deficient, and one column whose first element dwarfs
// the others.
template <typename T>
std::vector<Case> matrixTypes() {
    const long double tiny = subnormalSquares<T>();
    Rows gradedRows = randomRows(7, 4, 401), gradedColumns = randomRows(5, 5, 402);
    for (int i = 0; i < 7; ++i)
        for (int j = 0; j < 4; ++j) gradedRows[i][j] *= std::pow(1e-2L, i);
    for (int i = 0; i < 5; ++i)
        for (int j = 0; j < 5; ++j) gradedColumns[i][j] *= std::pow(1e-3L, j);
    Rows tinyColumn = randomRows(6, 4, 403), tinyRow = randomRows(6, 4, 404);
    for (auto& row : tinyColumn) row[1] *= tiny;
    for (auto& x : tinyRow[2]) x *= tiny;
    Rows rankDeficient = randomRows(6, 4, 405);
    for (auto& row : rankDeficient) row[3] = row[0] - row[1];
    Rows mixedColumn = randomRows(5, 3, 406);
    mixedColumn[0][0] = 1;
    for (int i = 1; i < 5; ++i) mixedColumn[i][0] *= nuSquaredSubnormal<T>();
    return {
        {"random", randomRows(7, 4, 400), 4},
        {"graded rows", gradedRows, 4},
        {"graded columns", gradedColumns, 5},
        {"one tiny column", tinyColumn, 4},
        {"one tiny row", tinyRow, 4},
        {"rank deficient", rankDeficient, 4},
        {"first element of a column dwarfs the others", mixedColumn, 3},
    };
}

// Near underflow the largest element lies 2^60 above the smallest normal
// value (the pseudo-inverse still fits in T), near overflow 2^7 below the
// largest (the singular values still fit).
template <typename T>
std::vector<std::pair<std::string, long double>> rangeScales() {
    return {{"near underflow", std::numeric_limits<T>::min() * 0x1p60L},
            {"at one", 1},
            {"near overflow", std::numeric_limits<T>::max() / 128}};
}

// x = solve(b) satisfies the normal equations Aᵀ·(A·x - b) = 0 up to the
// truncation of negligible values, and agrees with pinverse(A)·b. Formed on
// A and b divided by |A|, which leaves x as it is.
template <typename T>
void expectLeastSquares(const Matrix<T>& a, const Vector<T>& b) {
    const int n = a.getSize1(), p = a.getSize2();
    const Vector<T> x = a.solve(b);
    ASSERT_EQ(x.getSize(), p);
    const Rows A = toRows(a);
    const long double size = frobenius(A);
    std::vector<long double> residual(n, 0.0L);
    long double bNorm = 0, xNorm = 0;
    for (int i = 0; i < n; ++i) {
        residual[i] = -static_cast<long double>(b[i]) / size;
        for (int j = 0; j < p; ++j) residual[i] += A[i][j] / size * x[j];
        bNorm += (b[i] / size) * (b[i] / size);
    }
    for (int j = 0; j < p; ++j) xNorm += static_cast<long double>(x[j]) * x[j];
    const long double tol = 10 * svdTolerance<T>(n, p) * (std::sqrt(xNorm) + std::sqrt(bNorm));
    for (int j = 0; j < p; ++j) {
        long double g = 0;
        for (int i = 0; i < n; ++i) g += A[i][j] / size * residual[i];
        EXPECT_LE(std::fabs(g), tol) << "normal equation " << j;
    }
    const Rows X = toRows(a.pinverse());
    long double xbNorm = 0;
    std::vector<long double> xb(p, 0.0L);
    for (int j = 0; j < p; ++j) {
        for (int i = 0; i < n; ++i) xb[j] += X[j][i] * b[i];
        xbNorm += xb[j] * xb[j];
    }
    for (int j = 0; j < p; ++j)
        EXPECT_LE(std::fabs(x[j] - xb[j]), 10 * svdTolerance<T>(n, p) * std::sqrt(xbNorm)) << "pinverse·b, " << j;
}

template <typename T>
class ScaledSvd : public ::testing::Test {};
TYPED_TEST_SUITE(ScaledSvd, RealTypes);

TYPED_TEST(ScaledSvd, MatrixTypesAtEveryScale) {
    using T = TypeParam;
    for (const auto& scale : rangeScales<T>())
        for (const Case& c : matrixTypes<T>()) {
            const std::string name = c.name + ", " + scale.first;
            SCOPED_TRACE(name);
            const Matrix<T> a = mat<T>(scaledBy(c.rows, scale.second), c.columns);
            checkSvd(a, name);
            expectMoorePenrose(a);
            const Rows b = scaledBy(randomRows(1, a.getSize1(), 410), scale.second);
            expectLeastSquares(a, vec<T>(b[0]));
        }
}

// [[t, 1], [t, 2]]: AᵀA = [[2t², 3t], [3t, 5]], so the larger singular value
// is √5 up to terms in t², and the smaller is |det A| / √5 = t / √5, far below
// the tolerance: the pseudo-inverse is that of the rank-one part,
// (0, 1)ᵀ·(1, 2) / 5 up to terms in t. The double case of the issue is
// t = 3.47e-162, which gave 5.44 instead of √5.
template <typename T>
long double issueTiny() {
    if (std::is_same<T, double>::value) return 3.47e-162L;
    // As far above the smallest subnormal's square root as that one.
    return 1.5625L * std::sqrt(static_cast<long double>(std::numeric_limits<T>::denorm_min()));
}

TYPED_TEST(ScaledSvd, TinyFirstColumnBesideOrdinaryOnes) {
    using T = TypeParam;
    const long double t = issueTiny<T>();
    const Matrix<T> a = mat<T>({{t, 1}, {t, 2}});
    checkSvd(a, "[[t, 1], [t, 2]]");
    const Vector<T> s = a.svd(nullptr, nullptr);
    const long double big = std::max<long double>(s[0], s[1]), small = std::min<long double>(s[0], s[1]);
    EXPECT_LE(std::fabs(big - std::sqrt(5.0L)), 8 * ulp<T>() * std::sqrt(5.0L)) << static_cast<double>(big);
    EXPECT_LE(small, 8 * ulp<T>());
    const Rows x = toRows(a.pinverse());
    EXPECT_LE(maxDiff(x, {{0, 0}, {0.2L, 0.4L}}), 8 * ulp<T>());

    // [[t, 1], [t, 1], [0, 0]] = (1, 1, 0)ᵀ·(t, 1) has rank one exactly; its
    // pseudo-inverse is (t, 1)ᵀ·(1, 1, 0) / (2·(1 + t²)), so b = (3, 0, 1)
    // gives x = (t, 1)·3 / 2 = (1.5·t, 1.5) (-0.58 came out for x[1] before).
    const Matrix<T> tall = mat<T>({{t, 1}, {t, 1}, {0, 0}});
    checkSvd(tall, "[[t, 1], [t, 1], [0, 0]]");
    const Vector<T> solution = tall.solve(vec<T>({3, 0, 1}));
    ASSERT_EQ(solution.getSize(), 2);
    EXPECT_LE(std::fabs(solution[1] - 1.5L), 8 * ulp<T>()) << static_cast<double>(solution[1]);
    EXPECT_LE(std::fabs(solution[0] - 1.5L * t), 8 * ulp<T>()) << static_cast<double>(solution[0]);
    expectMoorePenrose(tall);
}

// [[1, 0], [r, 1]] has the singular values 1 ± r/2 up to terms in r²; for r
// below epsilon both are 1, and its inverse is [[1, 0], [-r, 1]]. r so
// small that nu² (double, long double) or beta (every type) is subnormal:
// with r = 1e-80 double gave 0.99998 and a left factor orthogonal only to
// 4e-5.
TYPED_TEST(ScaledSvd, SmallElementBelowAnOrdinaryOne) {
    using T = TypeParam;
    // A few of each: how many digits a subnormal keeps depends on where the
    // value falls between its neighbours.
    std::vector<long double> ratios;
    for (const long double f : {1.0L, 1.3L, 1.7L, 2.9L}) {
        ratios.push_back(f * nuSquaredSubnormal<T>());
        ratios.push_back(f * betaSubnormal<T>());
    }
    for (const long double r : ratios) {
        SCOPED_TRACE(static_cast<double>(r));
        const Matrix<T> a = mat<T>({{1, 0}, {r, 1}});
        checkSvd(a, "[[1, 0], [r, 1]]");
        const Vector<T> s = a.svd(nullptr, nullptr);
        for (int k = 0; k < 2; ++k) EXPECT_LE(std::fabs(s[k] - 1.0L), 4 * ulp<T>()) << "s" << k;
        EXPECT_LE(maxDiff(toRows(a.pinverse()), {{1, 0}, {-r, 1}}), 4 * ulp<T>());
    }
}

// [[H, 1], [h, 1]] with H near the square root of the largest value and h
// so small that sigma = h² is subnormal: nu = -h²/(2H) underflowed to zero,
// the Householder vector became infinite and the iteration never ended. The
// values are H and |det| / H = 1 up to roundings of T.
TYPED_TEST(ScaledSvd, HugeFirstElementBesideSubnormalSquares) {
    using T = TypeParam;
    const long double H = std::sqrt(static_cast<long double>(std::numeric_limits<T>::max())) / 1024;
    const long double h = std::sqrt(static_cast<long double>(std::numeric_limits<T>::denorm_min())) * 4;
    const Matrix<T> a = mat<T>({{H, 1}, {h, 1}});
    checkSvd(a, "[[H, 1], [h, 1]]");
    const Vector<T> s = a.svd(nullptr, nullptr);
    const long double big = std::max<long double>(s[0], s[1]), small = std::min<long double>(s[0], s[1]);
    EXPECT_LE(std::fabs(big / H - 1), 4 * ulp<T>());
    EXPECT_LE(std::fabs(small - 1), 4 * ulp<T>() * H);
    expectMoorePenrose(a);
}

// diag(B, B / r)·x = (B, B) is solved by (1, r), for B near the top of T's
// range and r within what T counts (the issue's double case is B = 1e300,
// r = 1e10, which gave (NaN, inf)); and an ordinary matrix takes a b near
// the largest value.
TYPED_TEST(ScaledSvd, HugeRightHandSides) {
    using T = TypeParam;
    const bool isFloat = std::is_same<T, float>::value;
    const long double B = isFloat ? 1e38L : std::is_same<T, double>::value ? 1e300L : 1e4900L;
    const long double r = isFloat ? 1e4L : 1e10L;
    const Vector<T> x = mat<T>({{B, 0}, {0, B / r}}).solve(vec<T>(std::vector<long double>{B, B}));
    ASSERT_EQ(x.getSize(), 2);
    EXPECT_LE(std::fabs(x[0] - 1.0L), 8 * ulp<T>()) << static_cast<double>(x[0]);
    EXPECT_LE(std::fabs(x[1] / r - 1.0L), 8 * ulp<T>()) << static_cast<double>(x[1]);

    const long double top = std::numeric_limits<T>::max() / 2;
    const Vector<T> y = mat<T>({{1, 0}, {0, 2}, {0, 0}}).solve(vec<T>(std::vector<long double>{top, top, top}));
    ASSERT_EQ(y.getSize(), 2);
    EXPECT_LE(std::fabs(y[0] / top - 1), 8 * ulp<T>()) << static_cast<double>(y[0] / top);
    EXPECT_LE(std::fabs(y[1] / top - 0.5L), 8 * ulp<T>()) << static_cast<double>(y[1] / top);
}

// Tall least-squares problems, where the left reflections are applied to b
// and to the pseudo-inverse's rows without the n by n factor: the plane
// z = 1 + 2·x - 3·y fitted through noisy points, and a random system.
TYPED_TEST(ScaledSvd, TallLeastSquares) {
    using T = TypeParam;
    const int n = 3000;
    const Rows xy = randomRows(n, 2, 420), noise = randomRows(1, n, 421);
    Rows a(n, std::vector<long double>(3));
    std::vector<long double> z(n);
    for (int i = 0; i < n; ++i) {
        a[i] = {1, xy[i][0], xy[i][1]};
        z[i] = 1 + 2 * xy[i][0] - 3 * xy[i][1] + 1e-3L * noise[0][i];
    }
    const Matrix<T> plane = mat<T>(a);
    const Vector<T> c = plane.solve(vec<T>(z));
    ASSERT_EQ(c.getSize(), 3);
    const long double expected[] = {1, 2, -3};
    for (int j = 0; j < 3; ++j) EXPECT_NEAR(static_cast<double>(c[j]), static_cast<double>(expected[j]), 1e-3) << j;
    expectLeastSquares(plane, vec<T>(z));
    const Matrix<T> random = mat<T>(randomRows(700, 9, 422));
    expectMoorePenrose(random);
    expectLeastSquares(random, vec<T>(randomRows(1, 700, 423)[0]));
}

// One matrix for both factors is refused whatever the shape, before
// anything is touched: each factor is built apart, so one matrix would hold
// a meaningless mix of both. The decomposed matrix itself may be U or V, as
// it is read before either is written: it then holds that factor.
TEST(ScaledSvdErrors, OneMatrixForBothFactors) {
    const std::vector<std::vector<double>> rows[] = {
        {{1, 2}, {3, 4}, {5, 6}}, {{3, 0}, {0, -2}}, {{-3}}, {{4, 1, 2}, {3, 5, 7}, {1, 8, 6}}};
    for (const auto& r : rows) {
        const std::string label = std::to_string(r.size()) + " by " + std::to_string(r[0].size());
        const Matrix<double> a = mat<double>(r);
        SquareMatrix<double> U = square<double>({{9}});
        expectError<UsageError>([&] { a.svd(&U, &U); }, "Vector<T> Matrix<T>::svd(...) const",
                                "U and V must be different matrices", labelled(label));
        EXPECT_EQ(elements(U), elements(square<double>({{9}}))) << label;
        if (r.size() != r[0].size()) continue;
        SquareMatrix<double> self = square<double>(r);
        expectError<UsageError>([&] { self.svd(&self, &self); }, "Vector<T> Matrix<T>::svd(...) const",
                                "U and V must be different matrices", labelled(label + ", this as both"));
        EXPECT_EQ(elements(self), elements(square<double>(r))) << label;

        SquareMatrix<double> left, right;
        const Vector<double> s = a.svd(&left, &right);
        SquareMatrix<double> asLeft = square<double>(r), otherRight;
        EXPECT_EQ(elements(asLeft.svd(&asLeft, &otherRight)), elements(s)) << label;
        EXPECT_EQ(elements(asLeft), elements(left)) << label;
        EXPECT_EQ(elements(otherRight), elements(right)) << label;
        SquareMatrix<double> asRight = square<double>(r), otherLeft;
        EXPECT_EQ(elements(asRight.svd(&otherLeft, &asRight)), elements(s)) << label;
        EXPECT_EQ(elements(otherLeft), elements(left)) << label;
        EXPECT_EQ(elements(asRight), elements(right)) << label;
    }
}

}  // namespace
