// The singular value decomposition and the pseudo-inverse on matrices of
// elements of mixed magnitude: the cases that failed, with their values
// worked out by hand.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <type_traits>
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

template <typename T>
class ScaledSvd : public ::testing::Test {};
TYPED_TEST_SUITE(ScaledSvd, RealTypes);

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
    // gives x = (t, 1)·3 / 2 = (1.5·t, 1.5) (3.25 came out before).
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

// One matrix for both factors, where the left one is n by n and the right
// one p by p, is refused before anything is touched; for a square matrix the
// values still come out (the factors are then meaningless).
TEST(ScaledSvdErrors, OneMatrixForBothFactors) {
    const Matrix<double> a = mat<double>({{1, 2}, {3, 4}, {5, 6}});
    SquareMatrix<double> U = square<double>({{9}});
    expectError<UsageError>([&] { a.svd(&U, &U); }, "Vector<T> Matrix<T>::svd(...) const",
                            "U and V must be different matrices");
    EXPECT_EQ(U.getSize1(), 1);
    EXPECT_EQ(U[0][0], 9.0);
    const Matrix<double> square2 = mat<double>({{3, 0}, {0, -2}});
    const Vector<double> s = square2.svd(&U, &U);
    ASSERT_EQ(s.getSize(), 2);
    EXPECT_DOUBLE_EQ(std::max(s[0], s[1]), 3.0);
    EXPECT_DOUBLE_EQ(std::min(s[0], s[1]), 2.0);
}

}  // namespace
