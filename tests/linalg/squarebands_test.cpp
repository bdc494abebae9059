/*
 * Tests how SquareMatrix builds rotation matrices from quaternions, fills Hilbert, diagonal and
 * band patterns, refuses vectors of the wrong length, and answers its symmetry and handedness
 * predicates. Typed suites run each case once per element type in a list. Results are compared
 * exactly through the toRows and elements helpers, or within a few ulp of T where rounding is
 * involved. Error cases go through expectError, which is given the exception type, the reported
 * location string and the message.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "common/builders.h"
#include "common/errortesting.h"
#include "common/typelists.h"
#include "linalg/vecmatmatrix.h"
#include "linalg/vecmatsquarematrix.h"
#include "support/sizeerror.h"
#include "support/typeerror.h"
#include "tests/linalg/decomp_testutil.h"

using namespace testkit;

namespace {

using namespace decomptest;

// SquareBands runs over GeometryTypes. RealSquare, below, runs over RealTypes and holds the cases
// that need square roots, NaN or fractions.
template <typename T>
class SquareBands : public ::testing::Test {};
TYPED_TEST_SUITE(SquareBands, GeometryTypes);

template <typename T>
class RealSquare : public ::testing::Test {};
TYPED_TEST_SUITE(RealSquare, RealTypes);

// ---- quaternion rotations ---------------------------------------------------

TYPED_TEST(SquareBands, QuaternionSpecialCases) {
    using T = TypeParam;
    // The quaternion's first component is the scalar part, since {1,0,0,0} gives the identity. The
    // matrix is not normalised: {2,0,0,0} gives 4·I, so entries scale with |q|². For {1,0,0,1},
    // |q|² = 2, so entry [0][1] = 2(xy − wz) = −2 and [2][2] = w² − x² − y² + z² = 2. The
    // homogeneous form adds a last row and column with 1 in the corner, even for the zero
    // quaternion.
    const struct {
        std::string name;
        Quaternion<T> q;
        bool homogeneous;
        Rows expected;
    } cases[] = {
        {"unit", {1, 0, 0, 0}, false, identity(3)},
        {"unit homogeneous", {1, 0, 0, 0}, true, identity(4)},
        {"half turn about x", {0, 1, 0, 0}, false, {{1, 0, 0}, {0, -1, 0}, {0, 0, -1}}},
        {"half turn about z", {0, 0, 0, 1}, false, {{-1, 0, 0}, {0, -1, 0}, {0, 0, 1}}},
        {"not normalised", {2, 0, 0, 0}, false, {{4, 0, 0}, {0, 4, 0}, {0, 0, 4}}},
        {"zero", {0, 0, 0, 0}, true, {{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 1}}},
        {"quarter turn about z, not normalised",
         {1, 0, 0, 1},
         true,
         {{0, -2, 0, 0}, {2, 0, 0, 0}, {0, 0, 2, 0}, {0, 0, 0, 1}}},
    };
    for (const auto& c : cases) {
        // Each failure is labelled with its case name.
        SCOPED_TRACE(c.name);
        const SquareMatrix<T> r(c.q, c.homogeneous);
        EXPECT_EQ(toRows(r), c.expected);
    }
}

TYPED_TEST(RealSquare, UnitQuaternionGivesTheRotationItStandsFor) {
    using T = TypeParam;
    // Compare R·v with the quaternion product q·v·q* for a few unit quaternions.
    const Rows raw = randomRows(5, 4, 3);
    for (const auto& w : raw) {
        // Each random row is scaled to unit length in long double, so the only rounding in the
        // matrix comes from casting to T.
        const long double n = std::sqrt(w[0] * w[0] + w[1] * w[1] + w[2] * w[2] + w[3] * w[3]);
        const long double q[4] = {w[0] / n, w[1] / n, w[2] / n, w[3] / n};
        const SquareMatrix<T> r(Quaternion<T>{static_cast<T>(q[0]), static_cast<T>(q[1]),
                                              static_cast<T>(q[2]), static_cast<T>(q[3])},
                                false);
        const Rows R = toRows(r);
        // A rotation matrix must be orthogonal, so R·Rᵀ has to match the identity within 20 ulp of
        // T.
        EXPECT_LE(maxDiff(product(R, transposed(R, 3), 3), identity(3)), 20 * ulp<T>());
        // Hamilton product helpers on (scalar, vector).
        auto mul = [](const long double a[4], const long double b[4], long double out[4]) {
            // Index 0 is the scalar part, matching the constructor's component order.
            out[0] = a[0] * b[0] - a[1] * b[1] - a[2] * b[2] - a[3] * b[3];
            out[1] = a[0] * b[1] + a[1] * b[0] + a[2] * b[3] - a[3] * b[2];
            out[2] = a[0] * b[2] - a[1] * b[3] + a[2] * b[0] + a[3] * b[1];
            out[3] = a[0] * b[3] + a[1] * b[2] - a[2] * b[1] + a[3] * b[0];
        };
        // v is a pure quaternion with scalar part 0. For a unit q the conjugate is its inverse, so
        // q·v·q* rotates the vector part and keeps the scalar part 0.
        const long double v[4] = {0, 0.3L, -1.2L, 0.7L};
        const long double conj[4] = {q[0], -q[1], -q[2], -q[3]};
        long double t[4], rotated[4];
        mul(q, v, t);
        mul(t, conj, rotated);
        // Only the vector part, rotated[1..3], is compared with R·v.
        for (int i = 0; i < 3; ++i) {
            long double rv = 0;
            for (int j = 0; j < 3; ++j) rv += R[i][j] * v[j + 1];
            EXPECT_NEAR(static_cast<double>(rv), static_cast<double>(rotated[i + 1]),
                        static_cast<double>(20 * ulp<T>()));
        }
    }
}

// ---- fillers ----------------------------------------------------------------

TYPED_TEST(RealSquare, Hilbert) {
    using T = TypeParam;
    SquareMatrix<T> h;
    // setHilbert(3) resizes the matrix to 3 and fills entry [i][j] with 1/(i+j+1); for example
    // [1][2] = 1/4. The expected values are computed in double and then converted to T, so they
    // compare exactly.
    h.setHilbert(3);
    const double third = 1.0 / 3;
    const std::vector<std::vector<T>> expected = {
        {T(1), T(0.5), T(third)}, {T(0.5), T(third), T(0.25)}, {T(third), T(0.25), T(0.2)}};
    EXPECT_EQ(elements(h), expected);
    // n <= 0 keeps the size and still fills.
    SquareMatrix<T> two(2);
    // A non-positive n keeps the current size, 2 here, and fills it.
    two.setHilbert(0);
    EXPECT_EQ(elements(two), (std::vector<std::vector<T>>{{T(1), T(0.5)}, {T(0.5), T(third)}}));
    SquareMatrix<T> empty;
    empty.setHilbert(-1);
    EXPECT_EQ(empty.getSize(), 0);
}

// The TypeError location names the int instantiation, whereas the size errors below report the
// templated signature.
TEST(SquareBandErrors, IntHilbertIsRefused) {
    SquareMatrix<int> m(2);
    expectError<TypeError>([&] { m.setHilbert(2); }, "void SquareMatrix<int>::setHilbert(const int)",
                           "Method not available for type 'int'");
}

TYPED_TEST(SquareBands, DiagonalAndBandSetters) {
    using T = TypeParam;
    SquareMatrix<T> m(3);
    // Starting from all ones shows that setDiagonal(T) also zeroes every off-diagonal entry.
    m.setOnes();
    m.setDiagonal(T(7));
    EXPECT_EQ(toRows(m), (Rows{{7, 0, 0}, {0, 7, 0}, {0, 0, 7}}));
    m.setDiagonal(vec<T>({1, 2, 3}));
    EXPECT_EQ(toRows(m), (Rows{{1, 0, 0}, {0, 2, 0}, {0, 0, 3}}));
    // The main diagonal takes n values and the off-diagonal n−1.
    m.setUpperBidiagonal(vec<T>({1, 2, 3}), vec<T>({4, 5}));
    EXPECT_EQ(toRows(m), (Rows{{1, 4, 0}, {0, 2, 5}, {0, 0, 3}}));
    m.setLowerBidiagonal(vec<T>({1, 2, 3}), vec<T>({4, 5}));
    EXPECT_EQ(toRows(m), (Rows{{1, 0, 0}, {4, 2, 0}, {0, 5, 3}}));
    // The second argument fills the band above the diagonal (4, 5) and the third the band below it
    // (6, 7).
    m.setTridiagonal(vec<T>({1, 2, 3}), vec<T>({4, 5}), vec<T>({6, 7}));
    EXPECT_EQ(toRows(m), (Rows{{1, 4, 0}, {6, 2, 5}, {0, 7, 3}}));

    SquareMatrix<T> one(1);
    // A 1x1 matrix has no off-diagonal, so only an empty vector is accepted.
    one.setUpperBidiagonal(vec<T>({9}), Vector<T>());
    EXPECT_EQ(toRows(one), (Rows{{9}}));
    SquareMatrix<T> empty;
    // On a 0x0 matrix the scalar setDiagonal writes nothing and does not throw.
    empty.setDiagonal(T(1));
    EXPECT_EQ(empty.getSize(), 0);
}

TYPED_TEST(SquareBands, BandWritersChangeOnlyTheirBand) {
    using T = TypeParam;
    SquareMatrix<T> m(3);
    // Zeroing first means each nonzero entry can be traced to exactly one paste call. The second
    // bands take n−2 values, one here.
    m.setZeros();
    m.pasteDiagonal(vec<T>({1, 2, 3}));
    m.pasteUpperDiagonal(vec<T>({4, 5}));
    m.pasteUpperDiagonal2(vec<T>({6}));
    m.pasteLowerDiagonal(vec<T>({7, 8}));
    m.pasteLowerDiagonal2(vec<T>({9}));
    EXPECT_EQ(toRows(m), (Rows{{1, 4, 6}, {7, 2, 5}, {9, 8, 3}}));
    const Rows before = toRows(m);
    SquareMatrix<T> two = SquareMatrix<T>(2);
    two.setOnes();
    // On a 2x2 matrix the second bands have length 0, so empty vectors are accepted and nothing
    // changes.
    two.pasteUpperDiagonal2(Vector<T>());
    two.pasteLowerDiagonal2(Vector<T>());
    EXPECT_EQ(toRows(two), (Rows{{1, 1}, {1, 1}}));
    SquareMatrix<T> one(1);
    one.setOnes();
    one.pasteUpperDiagonal(Vector<T>());
    one.pasteLowerDiagonal(Vector<T>());
    EXPECT_EQ(toRows(one), (Rows{{1}}));
    EXPECT_EQ(toRows(m), before);
}

TEST(SquareBandErrors, SizeTable) {
    SquareMatrix<double> m(3);
    m.setOnes();
    SquareMatrix<double> empty;
    SquareMatrix<double> one(1);
    const Vector<double> v1 = vec<double>({1}), v2 = vec<double>({1, 2}), v3 = vec<double>({1, 2, 3});
    const Vector<double> none;
    const std::string dflt = "Undocumented size error";
    const std::string paste = "Incompatible matrix and vector dimensions";
    // For n = 3 the expected lengths are 3, 2 and 1 for the main, first and second bands. Each
    // case breaks one of these; for example, setUpperBidiagonal(v3, v3) has a wrong second band.
    // On 0x0 and 1x1 matrices, even an empty vector is refused where the band length n−1 or n−2
    // would be negative. The set methods report the generic message and the paste methods report a
    // dimension message.
    const struct {
        std::string name, where, what;
        std::function<void()> run;
    } cases[] = {
        {"setDiagonal", "void SquareMatrix<T>::setDiagonal(const Vector<T>&)", dflt, [&] { m.setDiagonal(v2); }},
        {"setUpperBidiagonal d", "void SquareMatrix<T>::setUpperBidiagonal(const Vector<T>&, const Vector<T>&)", dflt, [&] { m.setUpperBidiagonal(v2, v1); }},
        {"setUpperBidiagonal e", "void SquareMatrix<T>::setUpperBidiagonal(const Vector<T>&, const Vector<T>&)", dflt, [&] { m.setUpperBidiagonal(v3, v3); }},
        {"setUpperBidiagonal 1x1", "void SquareMatrix<T>::setUpperBidiagonal(const Vector<T>&, const Vector<T>&)", dflt, [&] { one.setUpperBidiagonal(v1, v1); }},
        {"setLowerBidiagonal", "void SquareMatrix<T>::setLowerBidiagonal(const Vector<T>&, const Vector<T>&)", dflt, [&] { m.setLowerBidiagonal(v3, v1); }},
        {"setLowerBidiagonal 0x0", "void SquareMatrix<T>::setLowerBidiagonal(const Vector<T>&, const Vector<T>&)", dflt, [&] { empty.setLowerBidiagonal(none, none); }},
        {"setTridiagonal u", "void SquareMatrix<T>::setTridiagonal(...)", dflt, [&] { m.setTridiagonal(v3, v1, v2); }},
        {"setTridiagonal l", "void SquareMatrix<T>::setTridiagonal(...)", dflt, [&] { m.setTridiagonal(v3, v2, v3); }},
        {"pasteDiagonal", "void SquareMatrix<T>::pasteDiagonal(...)", paste, [&] { m.pasteDiagonal(v2); }},
        {"pasteUpperDiagonal", "void SquareMatrix<T>::pasteUpperDiagonal(...)", paste, [&] { m.pasteUpperDiagonal(v3); }},
        {"pasteUpperDiagonal 0x0", "void SquareMatrix<T>::pasteUpperDiagonal(...)", paste, [&] { empty.pasteUpperDiagonal(none); }},
        {"pasteUpperDiagonal2", "void SquareMatrix<T>::pasteUpperDiagonal2(...)", paste, [&] { m.pasteUpperDiagonal2(v2); }},
        {"pasteUpperDiagonal2 1x1", "void SquareMatrix<T>::pasteUpperDiagonal2(...)", paste, [&] { one.pasteUpperDiagonal2(none); }},
        {"pasteLowerDiagonal", "void SquareMatrix<T>::pasteLowerDiagonal(...)", paste, [&] { m.pasteLowerDiagonal(v1); }},
        {"pasteLowerDiagonal2", "void SquareMatrix<T>::pasteLowerDiagonal2(...)", paste, [&] { m.pasteLowerDiagonal2(none); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        expectError<SizeError>(c.run, c.where, c.what);
    }
    // Failed calls leave m all ones, so each length is checked before any write.
    EXPECT_EQ(toRows(m), (Rows{{1, 1, 1}, {1, 1, 1}, {1, 1, 1}})) << "nothing written";
}

// ---- predicates ------------------------------------------------------------

TYPED_TEST(RealSquare, Symmetry) {
    using T = TypeParam;
    const T nan = std::numeric_limits<T>::quiet_NaN();
    SquareMatrix<T> one(1);
    one[0][0] = nan;
    // A 1x1 matrix with a NaN entry passes both tests, so the diagonal is not compared. Case
    // {{1,2},{-2,5}} likewise shows that antisymmetry ignores a nonzero diagonal.
    EXPECT_TRUE(one.isSymmetrical());
    EXPECT_TRUE(one.isAntiSymmetrical());
    EXPECT_TRUE(SquareMatrix<T>().isSymmetrical());
    EXPECT_TRUE(square<T>({{1, 2}, {2, 5}}).isSymmetrical());
    EXPECT_FALSE(square<T>({{1, 2}, {-2, 5}}).isSymmetrical());
    EXPECT_TRUE(square<T>({{1, 2}, {-2, 5}}).isAntiSymmetrical());
    // The pair 2, 2 fails antisymmetry because 2 ≠ −2.
    EXPECT_FALSE(square<T>({{0, 2}, {2, 0}}).isAntiSymmetrical());
    SquareMatrix<T> zeros = square<T>({{0, 0}, {-0.0L, 0}});
    // Comparison uses ==, under which −0 and +0 are equal.
    EXPECT_TRUE(zeros.isSymmetrical()) << "+0 equals -0";
    SquareMatrix<T> withNaN = square<T>({{1, 0}, {0, 1}});
    withNaN[1][0] = nan;
    withNaN[0][1] = nan;
    // NaN never compares equal, so a NaN off-diagonal pair fails both predicates.
    EXPECT_FALSE(withNaN.isSymmetrical());
    EXPECT_FALSE(withNaN.isAntiSymmetrical());
}

TEST(SquarePredicates, IntAntisymmetryWraps) {
    SquareMatrix<int> m(2);
    m[0][0] = m[1][1] = 0;
    m[0][1] = std::numeric_limits<int>::min();
    m[1][0] = std::numeric_limits<int>::min();  // -INT_MIN wraps to INT_MIN
    // The test expects this pair to satisfy both predicates.
    EXPECT_TRUE(m.isAntiSymmetrical());
    EXPECT_TRUE(m.isSymmetrical());
}

TYPED_TEST(SquareBands, Handedness) {
    using T = TypeParam;
    // The expected results follow the sign of the 3x3 determinant, with zero counted as
    // right-handed: equal columns give zero and pass, a quarter turn gives +1, and a swap or a
    // flipped axis gives −1.
    EXPECT_TRUE(square<T>(identity(3)).isRHSystem());
    EXPECT_FALSE(square<T>({{1, 0, 0}, {0, 1, 0}, {0, 0, -1}}).isRHSystem());
    EXPECT_TRUE(square<T>({{1, 1, 0}, {2, 2, 1}, {3, 3, 0}}).isRHSystem()) << "equal columns";
    EXPECT_TRUE(square<T>({{0, -1, 0}, {1, 0, 0}, {0, 0, 1}}).isRHSystem()) << "rotation";
    EXPECT_FALSE(square<T>({{0, 1, 0}, {1, 0, 0}, {0, 0, 1}}).isRHSystem()) << "swap";
    // Any size other than 3 is refused with the SizeError raised by the vector product, not by
    // isRHSystem itself.
    for (int n : {0, 1, 2, 4}) {
        SquareMatrix<T> m(static_cast<unsigned>(n));
        m.setIdentity();
        expectError<SizeError>([&] { m.isRHSystem(); }, "Vector vectorProduct(const Vector&) const",
                               "At least one vector have a size different from 3");
    }
}

}  // namespace
