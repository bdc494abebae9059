#include <gtest/gtest.h>

#include <climits>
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
#include "support/sizeerror.h"
#include "support/typeerror.h"
#include "support/usageerror.h"
#include "tests/linalg/decomp_testutil.h"
#include "tests/linalg/plainsvd.h"

using namespace testkit;

namespace {

using namespace decomptest;

template <typename T>
class Reflections : public ::testing::Test {};
TYPED_TEST_SUITE(Reflections, RealTypes);

// (I - beta·v·vᵀ) applied to the block rows r1..r2, columns c1..c2 of a, from
// the left or from the right, in long double.
Rows reflectBlock(Rows a, const std::vector<long double>& v, long double beta, int r1, int r2,
                  int c1, int c2, bool left) {
    const Rows before = a;
    for (int i = r1; i <= r2; ++i)
        for (int j = c1; j <= c2; ++j) {
            long double sum = 0;
            if (left)
                for (int k = r1; k <= r2; ++k) sum += v[i - r1] * v[k - r1] * before[k][j];
            else
                for (int k = c1; k <= c2; ++k) sum += before[i][k] * v[k - c1] * v[j - c1];
            a[i][j] = before[i][j] - beta * sum;
        }
    return a;
}

TYPED_TEST(Reflections, MatchTheReflectionMatrix) {
    using T = TypeParam;
    const Rows a = randomRows(5, 4, 1);
    const long double scale = frobenius(a);
    const long double tol = 40 * ulp<T>() * scale;
    const std::vector<long double> v5 = {1, -0.5L, 0.25L, 2, -1}, v3 = {1, 0.75L, -0.5L},
                                   v4 = {1, 0.5L, -1, 0.25L}, v2 = {1, -2};
    const long double beta = 0.4L;
    const Vector<T> w5 = vec<T>(v5), w3 = vec<T>(v3), w4 = vec<T>(v4),
                    w2 = vec<T>(v2);
    const T b = static_cast<T>(beta);
    {
        SCOPED_TRACE("whole left");
        Matrix<T> m = mat<T>(a);
        m.leftHouseholderTransform(w5, b);
        EXPECT_LE(maxDiff(toRows(m), reflectBlock(a, v5, beta, 0, 4, 0, 3, true)), tol);
    }
    {
        SCOPED_TRACE("whole right");
        Matrix<T> m = mat<T>(a);
        m.rightHouseholderTransform(w4, b);
        EXPECT_LE(maxDiff(toRows(m), reflectBlock(a, v4, beta, 0, 4, 0, 3, false)), tol);
    }
    {
        SCOPED_TRACE("left block rows 1..3, columns 1..2");
        Matrix<T> m = mat<T>(a);
        m.leftHouseholderTransform(w3, b, 1, 3, 1, 2);
        const Rows r = toRows(m);
        EXPECT_LE(maxDiff(r, reflectBlock(a, v3, beta, 1, 3, 1, 2, true)), tol);
        // Outside the block nothing moves, not even by rounding.
        for (int i = 0; i < 5; ++i)
            for (int j = 0; j < 4; ++j)
                if (i < 1 || i > 3 || j < 1 || j > 2) {
                    EXPECT_EQ(r[i][j], static_cast<long double>(static_cast<T>(a[i][j])));
                }
    }
    {
        SCOPED_TRACE("right block rows 2..4, columns 2..3");
        Matrix<T> m = mat<T>(a);
        m.rightHouseholderTransform(w2, b, 2, 4, 2, 3);
        const Rows r = toRows(m);
        EXPECT_LE(maxDiff(r, reflectBlock(a, v2, beta, 2, 4, 2, 3, false)), tol);
        for (int i = 0; i < 5; ++i)
            for (int j = 0; j < 4; ++j)
                if (i < 2 || j < 2) {
                    EXPECT_EQ(r[i][j], static_cast<long double>(static_cast<T>(a[i][j])));
                }
    }
}

// The block left reflection walks the rows in storage order, a band of
// columns at a time; each column must still come out as the literal
// column-by-column steps leave it, bit for bit, on blocks narrower and wider
// than a band, starting and ending inside one.
TYPED_TEST(Reflections, BlockLeftReflectionMatchesTheColumnByColumnStepsBitForBit) {
    using T = TypeParam;
    const struct {
        int n, p, r1, r2, c1, c2;
    } blocks[] = {
        {5, 3, 0, 4, 0, 2},      {6, 150, 0, 5, 0, 149}, {7, 150, 2, 6, 3, 140}, {4, 130, 1, 3, 64, 64},
        {5, 200, 0, 4, 10, 73},  {3, 128, 0, 2, 0, 127}, {9, 129, 4, 8, 1, 128}, {70, 70, 0, 69, 0, 69},
    };
    unsigned seed = 60;
    for (const auto& b : blocks) {
        const std::string name = std::to_string(b.n) + "x" + std::to_string(b.p) + " rows " + std::to_string(b.r1) +
                                 ".." + std::to_string(b.r2) + " columns " + std::to_string(b.c1) + ".." +
                                 std::to_string(b.c2);
        SCOPED_TRACE(name);
        const Rows a = randomRows(b.n, b.p, ++seed);
        const Rows v = randomRows(1, b.r2 - b.r1 + 1, ++seed);
        Matrix<T> m = mat<T>(a, b.p);
        Vector<T> w = vec<T>(v[0]);
        testutil::PlainRows<T> plain(b.n, std::vector<T>(b.p));
        for (int i = 0; i < b.n; ++i)
            for (int j = 0; j < b.p; ++j) plain[i][j] = m[i][j];
        std::vector<T> plainV(w.data(), w.data() + w.getSize());
        const T beta = static_cast<T>(0.7L);
        m.leftHouseholderTransform(w, beta, b.r1, b.r2, b.c1, b.c2);
        testutil::plainLeftReflect(plain, plainV, beta, b.r1, b.r2, b.c1, b.c2);
        int wrong = 0;
        for (int i = 0; i < b.n; ++i)
            for (int j = 0; j < b.p; ++j)
                if (!sameBits(m[i][j], plain[i][j])) ++wrong;
        EXPECT_EQ(wrong, 0);
    }
}

TYPED_TEST(Reflections, HouseholderVectorOfAColumnZeroesIt) {
    using T = TypeParam;
    // The reflection of a column's Householder vector maps it to (|x|, 0, ...).
    Matrix<T> m = mat<T>({{3, 1}, {4, 2}, {12, 3}});
    Vector<T> x = vec<T>({3, 4, 12});
    T beta;
    x.householderVector(beta);
    m.leftHouseholderTransform(x, beta);
    EXPECT_NEAR(static_cast<double>(m[0][0]), 13.0, 1e-5);
    EXPECT_NEAR(static_cast<double>(m[1][0]), 0.0, 1e-5);
    EXPECT_NEAR(static_cast<double>(m[2][0]), 0.0, 1e-5);
}

TYPED_TEST(Reflections, SpecialFactors) {
    using T = TypeParam;
    const Matrix<T> a = mat<T>({{1, 2, 3}, {4, 5, 6}, {7, 8, 9}});
    const Vector<T> e0 = vec<T>({1, 0, 0});
    Matrix<T> m = a;
    m.leftHouseholderTransform(e0, T(2));
    EXPECT_EQ(elements(m), elements(mat<T>({{-1, -2, -3}, {4, 5, 6}, {7, 8, 9}})));
    m = a;
    m.rightHouseholderTransform(e0, T(2));
    EXPECT_EQ(elements(m), elements(mat<T>({{-1, 2, 3}, {-4, 5, 6}, {-7, 8, 9}})));
    const Vector<T> v = vec<T>({1, 3, -2});
    m = a;
    m.leftHouseholderTransform(v, T(0));
    m.rightHouseholderTransform(v, T(0));
    m.leftHouseholderTransform(v, T(0), 0, 2, 0, 2);
    m.rightHouseholderTransform(v, T(0), 0, 2, 0, 2);
    EXPECT_EQ(elements(m), elements(a)) << "beta = 0";

    // Empty blocks change nothing, as long as the vector fits.
    m = a;
    m.leftHouseholderTransform(v, T(1), 0, 2, 2, 1);
    m.rightHouseholderTransform(v, T(1), 2, 1, 0, 2);
    m.leftHouseholderTransform(Vector<T>(), T(1), 1, 0, 0, 2);
    m.rightHouseholderTransform(Vector<T>(), T(1), 0, 2, 1, 0);
    EXPECT_EQ(elements(m), elements(a));
}

TEST(ReflectionErrors, WrongVectorSizes) {
    Matrix<double> m = mat<double>({{1, 2, 3}, {4, 5, 6}});
    const Matrix<double> before = m;
    const Vector<double> v2 = vec<double>({1, 0}), v3 = vec<double>({1, 0, 0});
    const std::string left = "Matrix<T> Matrix<T>::leftHouseholderTransform(...)";
    const std::string right = "Matrix<T> Matrix<T>::rightHouseholderTransform(...)";
    expectError<SizeError>([&] { m.leftHouseholderTransform(v3, 1.0); }, left,
                           "Undocumented size error");
    expectError<SizeError>([&] { m.rightHouseholderTransform(v2, 1.0); }, right,
                           "Undocumented size error");
    expectError<SizeError>([&] { m.leftHouseholderTransform(v3, 1.0, 0, 1, 0, 2); }, left,
                           "Undocumented size error");
    expectError<SizeError>([&] { m.rightHouseholderTransform(v2, 1.0, 0, 1, 0, 2); }, right,
                           "Incompatible block and Householder vector dimensions");
    // The size test comes first, also for an empty block.
    expectError<SizeError>([&] { m.leftHouseholderTransform(v3, 1.0, 0, 1, 2, 1); }, left,
                           "Undocumented size error");
    expectError<SizeError>([&] { m.rightHouseholderTransform(v2, 1.0, 1, 0, 0, 2); }, right,
                           "Incompatible block and Householder vector dimensions");
    EXPECT_EQ(elements(m), elements(before));
}

TEST(IntegralReflections, UseTheElementArithmetic) {
    // bool: products are and, sums or, differences xor.
    Matrix<bool> b = mat<bool>({{true, false}, {true, true}});
    b.leftHouseholderTransform(vec<bool>({true, true}), true, 0, 1, 0, 1);
    EXPECT_EQ(elements(b), elements(mat<bool>({{false, true}, {false, false}})));
    Matrix<bool> w = mat<bool>({{true, false}, {true, true}});
    w.rightHouseholderTransform(vec<bool>({true, true}), true);
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j) {
            const unsigned char raw = reinterpret_cast<const unsigned char&>(w[i][j]);
            EXPECT_LE(raw, 1u) << "bool holds a value other than true or false";
        }

    // int wraps: INT_MAX - (-1·INT_MAX) = -2.
    Matrix<int> i = mat<int>({{INT_MAX}});
    i.leftHouseholderTransform(vec<int>({1}), -1, 0, 0, 0, 0);
    EXPECT_EQ(i[0][0], -2);
    // char wraps at 8 bits: 100 + 100 = -56.
    Matrix<char> c = mat<char>({{100}});
    c.rightHouseholderTransform(vec<char>({1}), -1);
    EXPECT_EQ(c[0][0], static_cast<char>(-56));
}

// ---------------------------------------------------------------------------
// Householder vectors of elements of mixed magnitude.

// H = I - beta·v·vᵀ in long double, each element formed as (beta·v_i)·v_j:
// v's elements can lie near the reciprocal of the square root of T's
// smallest normal value, where beta lies near that value.
template <typename T>
Rows reflectionMatrix(const Vector<T>& v, T beta) {
    const int n = v.getSize();
    Rows h = identity(n);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            h[i][j] -= (static_cast<long double>(beta) * static_cast<long double>(v[i])) * static_cast<long double>(v[j]);
    return h;
}

// The reflection of x's Householder vector is orthogonal and maps x onto
// (|x|, 0, ..., 0), both to a few roundings of T, whatever the magnitudes of
// x's elements. |x| comes from the elements divided by the largest.
template <typename T>
void checkHouseholderVector(const std::vector<long double>& values, const std::string& name) {
    SCOPED_TRACE(name);
    const int n = static_cast<int>(values.size());
    const Vector<T> x = vec<T>(values);
    Vector<T> v;
    T beta;
    x.householderVector(v, beta);
    ASSERT_EQ(v.getSize(), n);
    EXPECT_EQ(v[0], T(1));
    const Rows h = reflectionMatrix(v, beta);
    const long double tol = 8 * n * ulp<T>();
    EXPECT_LE(maxDiff(product(h, transposed(h, n), n), identity(n)), tol) << "H·Hᵀ = I";
    Rows column(n, std::vector<long double>(1));
    for (int i = 0; i < n; ++i) column[i][0] = x[i];
    const long double size = frobenius(column);
    Rows image(n, std::vector<long double>(1, 0.0L));
    image[0][0] = size;
    // H·x formed on x divided by its norm, so that it stays in range.
    for (auto& row : column) row[0] /= size;
    for (auto& row : image) row[0] /= size;
    EXPECT_LE(maxDiff(product(h, column, n), image), tol) << "H·x = (|x|, 0, ...)";
}

TYPED_TEST(Reflections, HouseholderVectorOfMixedMagnitudesIsAReflectionOfTheVector) {
    using T = TypeParam;
    const long double least = std::numeric_limits<T>::min();
    const long double tiniest = std::numeric_limits<T>::denorm_min();
    const long double largest = std::numeric_limits<T>::max();
    // Squares subnormal (the range where the sum of squares had lost its
    // digits: about 1e-162 to 1e-156 in double), squares vanishing.
    const long double subnormalSquares = std::sqrt(least) / 64, vanishingSquares = std::sqrt(tiniest) * 4;
    // Beside a first element of 1: nu² (about r⁴/4) deep in the subnormal
    // range (in double and long double), beta (about r²/2) at the bottom of
    // the normal range, beta deep in the subnormal range.
    const long double nuSquaredSubnormal = std::pow(4 * tiniest * 1024, 0.25L);
    const long double betaAtTheEdge = std::sqrt(least) * 4, betaSubnormal = std::sqrt(least) * 0x1p-10L;
    // Squares overflowing.
    const long double huge = std::sqrt(largest) * 2;
    const struct {
        std::string name;
        std::vector<long double> x;
    } cases[] = {
        {"two equal, squares subnormal", {subnormalSquares, subnormalSquares}},
        {"squares subnormal, negative first", {-subnormalSquares, subnormalSquares, subnormalSquares / 2}},
        {"squares vanish", {vanishingSquares, vanishingSquares, -vanishingSquares}},
        {"zero first, squares vanish", {0, vanishingSquares}},
        {"subnormal elements", {least / 8, -least / 16, least / 4}},
        {"one beside a small one: nu² subnormal", {1, nuSquaredSubnormal, -nuSquaredSubnormal / 3}},
        {"one beside a small one: beta at the edge", {1, betaAtTheEdge}},
        {"one beside a small one: beta subnormal", {1, betaSubnormal}},
        {"minus one beside a small one", {-1, betaSubnormal}},
        {"huge beside subnormal squares", {std::sqrt(largest) / 1024, std::sqrt(tiniest) * 4}},
        {"squares overflow", {huge, huge}},
        {"squares overflow, negative first", {-huge, huge / 3, huge}},
        {"ordinary", {3, -4, 12}},
    };
    for (const auto& c : cases) checkHouseholderVector<T>(c.x, c.name);
}

// Every vector whose steps stay in the normal range keeps the bits of the
// literal steps.
TYPED_TEST(Reflections, HouseholderVectorKeepsTheStepByStepBitsWhereNothingLeavesTheRange) {
    using T = TypeParam;
    std::vector<std::vector<long double>> inputs = {{3, 4},    {-3, 4},        {0, 2},      {5},
                                                    {-5},      {2, 0, 0},      {-2, 0, 0},  {1, 1e-30L},
                                                    {1, 1e-17L}, {1, -1e-6L, 2e-7L}, {-1e15L, 3e14L, 2e15L}};
    for (int n = 1; n <= 12; ++n)
        for (const long double scale : {1e-5L, 1.0L, 1e5L}) {
            std::vector<long double> x = randomRows(1, n, 300 + n)[0];
            for (auto& e : x) e *= scale;
            inputs.push_back(x);
        }
    int wrong = 0;
    for (const auto& values : inputs) {
        Vector<T> x = vec<T>(values);
        std::vector<T> plain(x.data(), x.data() + x.getSize());
        T beta, plainBeta;
        x.householderVector(beta);
        testutil::plainHouseholderVector(plain, plainBeta);
        if (!sameBits(beta, plainBeta)) ++wrong;
        for (int i = 0; i < x.getSize(); ++i)
            if (!sameBits(x[i], plain[i])) ++wrong;
    }
    EXPECT_EQ(wrong, 0);
}

// A vector holding NaN or an infinity is taken through the literal steps.
TEST(HouseholderVectorNonFinite, FollowsTheSteps) {
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    const std::vector<std::vector<double>> inputs = {
        {1e-200, nan}, {nan, 1e-200}, {1e-200, inf}, {inf, 1e-200}, {-inf, 1e-200, 1}};
    for (const auto& values : inputs) {
        Vector<double> x = vec<double>(values);
        std::vector<double> plain = values;
        double beta, plainBeta;
        x.householderVector(beta);
        testutil::plainHouseholderVector(plain, plainBeta);
        EXPECT_TRUE(sameBits(beta, plainBeta));
        for (int i = 0; i < x.getSize(); ++i) EXPECT_TRUE(sameBits(x[i], plain[i])) << i;
    }
}

// ---------------------------------------------------------------------------
// Givens rotations.

TYPED_TEST(Reflections, GivensAnnihilatesTheSecondValue) {
    using T = TypeParam;
    const long double pairs[][2] = {{4, 3},  {3, 4},   {-3, 4},     {3, -4},  {1, 1},
                                    {-2, -2}, {0, 5},  {5, 0},      {0, 0},   {1e-20L, 1},
                                    {1, 1e-20L}, {-7, 0.5L}, {1e15L, -1e15L}};
    for (const auto& p : pairs) {
        SCOPED_TRACE(std::to_string(static_cast<double>(p[0])) + ", " +
                     std::to_string(static_cast<double>(p[1])));
        const T a = static_cast<T>(p[0]), b = static_cast<T>(p[1]);
        T c, s;
        Matrix<T>::givens(c, s, a, b);
        const long double C = c, S = s, A = a, B = b;
        EXPECT_NEAR(static_cast<double>(C * C + S * S), 1.0, static_cast<double>(8 * ulp<T>()));
        const long double size = std::hypot(A, B);
        EXPECT_LE(std::fabs(S * A + C * B), 8 * ulp<T>() * size);
        // Applied as a rotation of two rows, the pair becomes (±|(a, b)|, 0).
        Matrix<T> m = mat<T>({{p[0]}, {p[1]}});
        m.leftGivensRotate(c, s, 0, 1);
        EXPECT_LE(std::fabs(std::fabs(static_cast<long double>(m[0][0])) - size), 8 * ulp<T>() * size);
        EXPECT_LE(std::fabs(static_cast<long double>(m[1][0])), 8 * ulp<T>() * size);
    }
}

TYPED_TEST(Reflections, GivensKnownPairs) {
    using T = TypeParam;
    const struct {
        long double a, b, c, s;
    } cases[] = {
        {4, 3, 0.8L, -0.6L}, {3, 4, -0.6L, 0.8L}, {7, 0, 1, 0}, {0, 0, 1, 0}, {0, 2, 0, 1},
    };
    for (const auto& k : cases) {
        T c, s;
        Matrix<T>::givens(c, s, static_cast<T>(k.a), static_cast<T>(k.b));
        EXPECT_NEAR(static_cast<double>(c), static_cast<double>(k.c), 1e-7) << k.a << ", " << k.b;
        EXPECT_NEAR(static_cast<double>(s), static_cast<double>(k.s), 1e-7) << k.a << ", " << k.b;
    }
}

TYPED_TEST(Reflections, RotationsOfRowsAndColumns) {
    using T = TypeParam;
    const Matrix<T> a = mat<T>({{1, 2, 3}, {4, 5, 6}, {7, 8, 9}});
    Matrix<T> m = a;
    m.leftGivensRotate(T(1), T(0), 0, 2);
    m.rightGivensRotate(T(1), T(0), 1, 2);
    EXPECT_EQ(elements(m), elements(a));
    m.leftGivensRotate(T(0), T(1), 0, 2);
    EXPECT_EQ(elements(m), elements(mat<T>({{-7, -8, -9}, {4, 5, 6}, {1, 2, 3}})));
    m = a;
    m.rightGivensRotate(T(0), T(1), 0, 1);
    EXPECT_EQ(elements(m), elements(mat<T>({{-2, 1, 3}, {-5, 4, 6}, {-8, 7, 9}})));
    // One row as both x and y ends as s·x + c·x.
    m = a;
    m.leftGivensRotate(T(2), T(3), 1, 1);
    EXPECT_EQ(elements(m), elements(mat<T>({{1, 2, 3}, {20, 25, 30}, {7, 8, 9}})));
    // Nothing to rotate.
    Matrix<T> noColumns(2, 0), noRows(0, 2);
    noColumns.leftGivensRotate(T(0), T(1), 0, 1);
    noRows.rightGivensRotate(T(0), T(1), 0, 1);
    EXPECT_EQ(noColumns.getSize1(), 2);
    EXPECT_EQ(noRows.getSize2(), 2);
}

// A Householder vector that is a row of the block, and a cosine and sine that
// are elements of the rotated rows or columns, are read as they were before
// the call: the result is that of the same call with copies.
TYPED_TEST(Reflections, ArgumentsLivingInTheMatrixAreReadAsTheyWere) {
    using T = TypeParam;
    const Matrix<T> a = mat<T>({{0.6, -0.8, 0.5}, {4, 5, 6}, {7, 8, 9.5}});
    for (const bool left : {true, false}) {
        SCOPED_TRACE(left ? "left reflection" : "right reflection");
        for (int row = 0; row < 3; ++row) {
            Matrix<T> own = a, copied = a;
            const Vector<T> v = a[row];
            if (left) {
                own.leftHouseholderTransform(own[row], T(0.25), 0, 2, 0, 2);
                copied.leftHouseholderTransform(v, T(0.25), 0, 2, 0, 2);
            } else {
                own.rightHouseholderTransform(own[row], T(0.25), 0, 2, 0, 2);
                copied.rightHouseholderTransform(v, T(0.25), 0, 2, 0, 2);
            }
            EXPECT_EQ(elements(own), elements(copied)) << "row " << row;
        }
    }
    Matrix<T> own = a, copied = a;
    own.leftGivensRotate(own[0][0], own[0][1], 0, 1);
    copied.leftGivensRotate(a[0][0], a[0][1], 0, 1);
    EXPECT_EQ(elements(own), elements(copied));
    own = a;
    copied = a;
    own.rightGivensRotate(own[0][0], own[1][0], 0, 1);
    copied.rightGivensRotate(a[0][0], a[1][0], 0, 1);
    EXPECT_EQ(elements(own), elements(copied));
}

template <typename T>
void checkByteGivens(const std::string& type) {
    SCOPED_TRACE(type);
    const struct {
        int a, b, c, s;
    } cases[] = {
        {5, 0, 1, 0}, {0, 0, 1, 0}, {7, 3, 1, 0}, {3, 7, 0, 1}, {4, 4, 0, 0}, {1, 100, 0, 1},
    };
    for (const auto& k : cases) {
        T c = 9, s = 9;
        Matrix<T>::givens(c, s, static_cast<T>(k.a), static_cast<T>(k.b));
        EXPECT_EQ(static_cast<int>(c), k.c) << k.a << ", " << k.b;
        EXPECT_EQ(static_cast<int>(s), k.s) << k.a << ", " << k.b;
    }
}

TEST(IntegralGivens, ByteTypesHaveThreeOutcomes) {
    checkByteGivens<char>("char");
    checkByteGivens<unsigned char>("unsigned char");
    char c, s;
    Matrix<char>::givens(c, s, -5, 5);  // tie of magnitudes
    EXPECT_EQ(c, 0);
    EXPECT_EQ(s, 0);
    Matrix<char>::givens(c, s, -3, 100);
    EXPECT_EQ(c, 0);
    EXPECT_EQ(s, 1);
}

template <typename T>
void expectGivensRefused(const std::string& type) {
    T c = T(), s = T();
    expectError<TypeError>([&] { Matrix<T>::givens(c, s, T(1), T(1)); },
                           "void Matrix<" + type + ">::givens(...)",
                           "Method not available for type '" + type + "'");
}

TEST(IntegralGivens, OtherIntegralTypesAreRefused) {
    expectGivensRefused<bool>("bool");
    expectGivensRefused<short>("short");
    expectGivensRefused<unsigned short>("unsigned short");
    expectGivensRefused<int>("int");
    expectGivensRefused<unsigned int>("unsigned int");
}

// ---------------------------------------------------------------------------
// Bidiagonalisation.

// U·A·V = B with B upper bidiagonal (every other element exactly 0) and U, V
// orthogonal.
template <typename T>
void checkBidiag(const Rows& a, int columns, const std::string& name) {
    SCOPED_TRACE(name);
    const int n = static_cast<int>(a.size());
    const int p = columns;
    Matrix<T> m = mat<T>(a, columns);
    const Rows given = toRows(m);
    SquareMatrix<T> U, V;
    m.householderBidiag(&U, &V);
    ASSERT_EQ(U.getSize1(), n);
    ASSERT_EQ(V.getSize1(), p);
    const Rows b = toRows(m), u = toRows(U), v = toRows(V);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < p; ++j)
            if (j != i && j != i + 1) {
                EXPECT_EQ(b[i][j], 0.0L) << "(" << i << ", " << j << ")";
            }
    const long double tol = 20 * std::max(n, 1) * ulp<T>();
    EXPECT_LE(maxDiff(product(u, transposed(u, n), n), identity(n)), tol);
    EXPECT_LE(maxDiff(product(transposed(v, p), v, p), identity(p)), tol);
    EXPECT_LE(maxDiff(product(product(u, given, n), v, p), b), tol * frobenius(given));
    // The same reduction without transforms.
    Matrix<T> bare = mat<T>(a, columns);
    bare.householderBidiag(nullptr, nullptr);
    EXPECT_EQ(toRows(bare), b);
}

TYPED_TEST(Reflections, BidiagonalisationProperties) {
    using T = TypeParam;
    checkBidiag<T>({{3}, {4}}, 1, "column 3 4");
    checkBidiag<T>({{-2}}, 1, "1x1 negative");
    checkBidiag<T>(randomRows(6, 4, 3), 4, "tall random");
    checkBidiag<T>(randomRows(5, 5, 4), 5, "square random");
    checkBidiag<T>({{0, 0, 0}, {0, 0, 0}, {0, 0, 0}}, 3, "zero");
    checkBidiag<T>({{1, 2, 3}, {2, 4, 6}, {3, 6, 9}, {1, 1, 1}}, 3, "rank two");
    checkBidiag<T>({{}, {}}, 0, "no columns");
}

TYPED_TEST(Reflections, BidiagonalisationKnownCase) {
    using T = TypeParam;
    Matrix<T> m = mat<T>({{3}, {4}});
    SquareMatrix<T> U, V;
    m.householderBidiag(&U, &V);
    EXPECT_NEAR(static_cast<double>(m[0][0]), 5.0, 1e-6);
    EXPECT_EQ(m[1][0], T(0));
    const double u[2][2] = {{0.6, 0.8}, {0.8, -0.6}};
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j) EXPECT_NEAR(static_cast<double>(U[i][j]), u[i][j], 1e-6);
    ASSERT_EQ(V.getSize1(), 1);
    EXPECT_EQ(V[0][0], T(1));
    // Two columns: no right reflection, V stays the identity.
    Matrix<T> two = mat<T>(randomRows(4, 2, 9));
    two.householderBidiag(nullptr, &V);
    EXPECT_EQ(toRows(V), identity(2));
    // Already bidiagonal with a negative superdiagonal: a reflection of the
    // last column would flip its sign, but none is made.
    Matrix<T> upper = mat<T>({{1, -1}, {0, 1}});
    upper.householderBidiag(&U, &V);
    EXPECT_EQ(toRows(upper), (Rows{{1, -1}, {0, 1}}));
    EXPECT_EQ(toRows(U), identity(2));
    EXPECT_EQ(toRows(V), identity(2));
}

// Scales at which the squares of the elements leave T's range: decimal ones
// well beyond it, and the ends of the range itself.
template <typename T>
std::vector<std::pair<std::string, long double>> extremeScales() {
    const bool isFloat = std::is_same<T, float>::value, isDouble = std::is_same<T, double>::value;
    const long double small = isFloat ? 1e-30L : isDouble ? 1e-200L : 1e-3000L;
    const long double large = isFloat ? 1e30L : isDouble ? 1e200L : 1e3000L;
    return {{"decimal small", small},
            {"decimal large", large},
            {"near underflow", std::numeric_limits<T>::min() * 0x1p60L},
            {"near overflow", std::numeric_limits<T>::max() / 256}};
}

// At 1e-200 in double the bidiagonalisation dropped sub-column elements, at
// 1e200 it gave NaN.
TYPED_TEST(Reflections, BidiagonalisationAtExtremeScales) {
    using T = TypeParam;
    auto scaled = [](Rows r, long double f) {
        for (auto& row : r)
            for (auto& x : row) x *= f;
        return r;
    };
    for (const auto& scale : extremeScales<T>()) {
        checkBidiag<T>(scaled(randomRows(6, 4, 13), scale.second), 4, "tall random, " + scale.first);
        checkBidiag<T>(scaled(randomRows(5, 5, 14), scale.second), 5, "square random, " + scale.first);
        checkBidiag<T>(scaled({{1, 2, 3}, {2, 4, 6}, {3, 6, 9}, {1, 1, 1}}, scale.second), 3,
                       "rank two, " + scale.first);
    }
}

// The matrix times 2^k, for a k that takes it out of the range where it is
// used as it stands: U and V are those of the matrix itself, bit for bit, and
// B is its B times 2^k exactly; so are svd's values, U and V.
TYPED_TEST(Reflections, PowerOfTwoScaleLeavesTheFactorsAndScalesBExactly) {
    using T = TypeParam;
    const int k = std::is_same<T, float>::value ? 100 : std::is_same<T, double>::value ? 900 : 12000;
    Matrix<T> a = mat<T>(randomRows(7, 5, 15));
    // The largest element lies in [0.5, 1), so a itself is used as it stands
    // and a scaled copy is brought back onto it.
    T largest = 0;
    for (int i = 0; i < 7; ++i)
        for (int j = 0; j < 5; ++j) largest = std::max(largest, std::abs(a[i][j]));
    ASSERT_GE(largest, T(0.5));
    Matrix<T> b = a;
    SquareMatrix<T> U, V;
    b.householderBidiag(&U, &V);
    SquareMatrix<T> uRef = U, vRef = V;
    const Vector<T> sRef = a.svd(&uRef, &vRef);
    for (const int e : {-k, k}) {
        SCOPED_TRACE(e);
        Matrix<T> c = a;
        for (int i = 0; i < 7; ++i)
            for (int j = 0; j < 5; ++j) c[i][j] = std::ldexp(c[i][j], e);
        const Matrix<T> given = c;
        SquareMatrix<T> Uc, Vc;
        c.householderBidiag(&Uc, &Vc);
        int wrong = 0;
        for (int i = 0; i < 7; ++i)
            for (int j = 0; j < 5; ++j)
                if (!sameBits(c[i][j], std::ldexp(b[i][j], e))) ++wrong;
        for (int i = 0; i < 7; ++i)
            for (int j = 0; j < 7; ++j)
                if (!sameBits(Uc[i][j], U[i][j])) ++wrong;
        for (int i = 0; i < 5; ++i)
            for (int j = 0; j < 5; ++j)
                if (!sameBits(Vc[i][j], V[i][j])) ++wrong;
        const Vector<T> s = given.svd(&Uc, &Vc);
        for (int j = 0; j < 5; ++j)
            if (!sameBits(s[j], std::ldexp(sRef[j], e))) ++wrong;
        for (int i = 0; i < 7; ++i)
            for (int j = 0; j < 7; ++j)
                if (!sameBits(Uc[i][j], uRef[i][j])) ++wrong;
        for (int i = 0; i < 5; ++i)
            for (int j = 0; j < 5; ++j)
                if (!sameBits(Vc[i][j], vRef[i][j])) ++wrong;
        EXPECT_EQ(wrong, 0);
    }
}

TEST(BidiagErrors, WideMatrixIsRefusedBeforeTheFactorsChange) {
    Matrix<double> m = mat<double>({{1, 2, 3}, {4, 5, 6}});
    SquareMatrix<double> U(1), V(1);
    U[0][0] = 7;
    V[0][0] = 8;
    expectError<SizeError>([&] { m.householderBidiag(&U, &V); },
                           "Matrix<T> Matrix<T>::householderBidiag(...) const",
                           "Cannot perform bidiagonalization of (n,p) matrix with p > n");
    EXPECT_EQ(U[0][0], 7.0);
    EXPECT_EQ(V[0][0], 8.0);
    EXPECT_EQ(elements(m), elements(mat<double>({{1, 2, 3}, {4, 5, 6}})));
}

// One matrix for both factors, whatever the shape, or this matrix as a
// factor: each is built apart (and this matrix becomes B), so one matrix
// cannot hold two of them. Refused before the matrix or a factor changes.
TEST(BidiagErrors, OneMatrixForTwoResultsIsRefused) {
    const char* where = "Matrix<T> Matrix<T>::householderBidiag(...) const";
    const char* shared = "U and V must be different matrices";
    const char* self = "U and V must be different from this matrix";
    const std::vector<std::vector<double>> rows[] = {
        {{1, 2}, {3, 4}, {5, 6}}, {{1, 2}, {3, 4}}, {{-3}}, {{4, 1, 2}, {3, 5, 7}, {1, 8, 6}}};
    for (const auto& r : rows) {
        const std::string label = std::to_string(r.size()) + " by " + std::to_string(r[0].size());
        Matrix<double> m = mat<double>(r);
        SquareMatrix<double> U = square<double>({{7}});
        expectError<UsageError>([&] { m.householderBidiag(&U, &U); }, where, shared, labelled(label));
        EXPECT_EQ(elements(U), elements(square<double>({{7}}))) << label;
        EXPECT_EQ(elements(m), elements(mat<double>(r))) << label;
        if (r.size() != r[0].size()) continue;
        SquareMatrix<double> a = square<double>(r);
        SquareMatrix<double> V = square<double>({{8}});
        const struct {
            const char* name;
            SquareMatrix<double>* u;
            SquareMatrix<double>* v;
            const char* what;
        } cases[] = {
            {"this as U", &a, nullptr, self},
            {"this as V", nullptr, &a, self},
            {"this as U, another V", &a, &V, self},
            {"this as both", &a, &a, shared},
        };
        for (const auto& c : cases) {
            expectError<UsageError>([&] { a.householderBidiag(c.u, c.v); }, where, c.what,
                                    labelled(label + ", " + c.name));
            EXPECT_EQ(elements(a), elements(square<double>(r))) << label << ", " << c.name;
            EXPECT_EQ(elements(V), elements(square<double>({{8}}))) << label << ", " << c.name;
        }
    }
}

}  // namespace
