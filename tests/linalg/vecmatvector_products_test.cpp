/*
 * Checks Vector's products and the measures built on them: the cross, dot, pointwise and outer
 * products, the squared and plain distance, the norm, normalize, angle and closestAxis. Each test
 * builds vectors with vec<T>, reads them back with elements() and compares them with values worked
 * out by hand. The element types include wrapping integer types and bool, where the arithmetic
 * turns logical. Size and emptiness failures go through expectError, which checks the error type,
 * the text naming the member that raised it, and the message.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>

#include "common/builders.h"
#include "common/errortesting.h"
#include "linalg/vecmatmatrix.h"
#include "linalg/vecmatvector.h"
#include "support/sizeerror.h"

using namespace testkit;

namespace {

// Used below to show that normalize leaves a vector with a NaN element unchanged, and that
// closestAxis passes over NaN elements.
const double nan = std::numeric_limits<double>::quiet_NaN();

TEST(VectorProductTest, CrossProductIsRightHanded) {
    const Vector<double> ex = vec<double>({1, 0, 0}), ey = vec<double>({0, 1, 0});
    EXPECT_EQ(elements(ex.vectorProduct(ey)), (std::vector<double>{0, 0, 1}));
    EXPECT_EQ(elements(ey.vectorProduct(ex)), (std::vector<double>{0, 0, -1}));
    // a x b is orthogonal to both operands.
    const Vector<double> a = vec<double>({1, 2, 3}), b = vec<double>({-4, 0.5, 2});
    // Worked by hand, a x b = (2*2 - 3*0.5, 3*(-4) - 1*2, 1*0.5 - 2*(-4)) = (2.5, -14, 8.5).
    const Vector<double> c = a.vectorProduct(b);
    EXPECT_EQ(elements(c), (std::vector<double>{2.5, -14, 8.5}));
    // The sums 2.5 - 28 + 25.5 and -10 - 7 + 17 are exact in double, so EXPECT_EQ can demand
    // exactly zero.
    EXPECT_EQ(c.scalarProduct(a), 0.0);
    EXPECT_EQ(c.scalarProduct(b), 0.0);
    // (2*6 - 3*5, 3*4 - 1*6, 1*5 - 2*4) = (-3, 6, -3).
    EXPECT_EQ(elements(vec<int>({1, 2, 3}).vectorProduct(vec<int>({4, 5, 6}))), (std::vector<int>{-3, 6, -3}));
    // bool: true where exactly one of the two products is true.
    EXPECT_EQ(elements(vec<bool>({true, true, false}).vectorProduct(vec<bool>({true, true, true}))),
              (std::vector<bool>{true, true, false}));
}

// The where text shows which member raised the error, so it also shows how the members call one
// another: distance reports sdistance, and angle reports scalarProduct.
TEST(VectorProductTest, SizeErrorsNameTheirMember) {
    const Vector<float> two = vec<float>({1, 2}), three = vec<float>({1, 2, 3});
    const char* sizes = "The two vectors have different sizes";
    // Both calls get the size-3 message rather than the different-sizes one, although the two
    // operands also differ in size.
    expectError<SizeError>([&] { two.vectorProduct(three); }, "Vector vectorProduct(const Vector&) const",
                           "At least one vector have a size different from 3");
    expectError<SizeError>([&] { three.vectorProduct(two); }, "Vector vectorProduct(const Vector&) const",
                           "At least one vector have a size different from 3");
    expectError<SizeError>([&] { two.pointwiseProduct(three); }, "Vector pointwiseProduct(const Vector&) const",
                           sizes);
    expectError<SizeError>([&] { two.scalarProduct(three); }, "T Vector<T>::scalarProduct(const Vector&) const",
                           sizes);
    expectError<SizeError>([&] { two.sdistance(three); }, "T Vector<T>::sdistance(const Vector&) const", sizes);
    expectError<SizeError>([&] { two.distance(three); }, "T Vector<T>::sdistance(const Vector&) const", sizes);
    expectError<SizeError>([&] { two.angle(three); }, "T Vector<T>::scalarProduct(const Vector&) const", sizes);
}

// Worked rows: the dot product 4 - 10 + 18 = 12 with squared distance 3^2 + 7^2 + 3^2. The last
// row gives 1 + 1 = 2 and 1.5^2 + 3.75^2. The empty row shows that empty operands give 0 rather
// than an error.
TEST(VectorProductTest, SumsOfProductsByHand) {
    const struct {
        std::vector<double> x, y;
        double dot, sdist;
    } cases[] = {
        {{}, {}, 0, 0},
        {{3}, {4}, 12, 1},
        {{1, 2, 3}, {4, -5, 6}, 12, 9 + 49 + 9},
        {{0.5, 0.25}, {2, 4}, 2, 2.25 + 14.0625},
    };
    for (const auto& c : cases) {
        // Each case is copied into a Vector element by element, since the tables hold std::vector.
        Vector<double> x(static_cast<unsigned>(c.x.size())), y(static_cast<unsigned>(c.y.size()));
        for (int i = 0; i < x.getSize(); ++i) {
            x[i] = c.x[i];
            y[i] = c.y[i];
        }
        EXPECT_EQ(x.scalarProduct(y), c.dot);
        EXPECT_EQ(x.sdistance(y), c.sdist);
        // Exact equality requires distance to return exactly the square root of sdistance.
        EXPECT_EQ(x.distance(y), std::sqrt(c.sdist));
        EXPECT_EQ(x.snorm(), x.scalarProduct(x));
    }
    EXPECT_EQ(elements(vec<float>({1, 2, 3}).pointwiseProduct(vec<float>({2, 0.5f, -1}))),
              (std::vector<float>{2, 1, -3}));
    // An empty float vector has norm 0 and raises no error.
    EXPECT_EQ(Vector<float>().norm(), 0.0f);
}

TEST(VectorProductTest, IntegralSumsWrapAndBoolIsLogical) {
    // 16 * 16 = 256 wraps to 0 in unsigned char.
    EXPECT_EQ(vec<unsigned char>({16}).scalarProduct(vec<unsigned char>({16})), 0);
    EXPECT_EQ(vec<unsigned char>({3}).sdistance(vec<unsigned char>({1})), 4);
    // 65536 * 65536 = 2^32, which the test expects to wrap to 0, leaving only 1 * 1.
    EXPECT_EQ(vec<int>({65536, 1}).scalarProduct(vec<int>({65536, 1})), 1);
    // char is allowed to compute distance: sqrt(3^2 + 4^2) = 5.
    EXPECT_EQ(vec<char>({0, 0}).distance(vec<char>({3, 4})), 5);
    // For bool, the product of the first pair is true, so the result is true. In the next line no
    // pair has both elements true, so it is false.
    EXPECT_TRUE(vec<bool>({true, false}).scalarProduct(vec<bool>({true, true})));
    EXPECT_FALSE(vec<bool>({true, false}).scalarProduct(vec<bool>({false, true})));
    // The bool squared distance is true when some position differs and false for equal vectors.
    EXPECT_TRUE(vec<bool>({true, false}).sdistance(vec<bool>({true, true})));
    EXPECT_FALSE(vec<bool>({true, false}).sdistance(vec<bool>({true, false})));
    EXPECT_TRUE(vec<bool>({false, true}).norm());
    // A char squared distance that wraps negative has no root: 0, not UB.
    EXPECT_EQ(vec<char>({0}).distance(vec<char>({12})), 0);  // 144 wraps to -112
}

TEST(VectorProductTest, FloatStaysInSinglePrecision) {
    // 4096.5^2 = 16781312.25 needs more than 24 bits: float rounds each step.
    const Vector<float> v = vec<float>({4096.5f});
    EXPECT_EQ(v.snorm(), 4096.5f * 4096.5f);
    // The double product is exact, and the float result had to round, so the two differ.
    EXPECT_NE(static_cast<double>(v.snorm()), 4096.5 * 4096.5);
}

TEST(VectorProductTest, NormalizeMakesUnitLengthOrLeavesAlone) {
    Vector<double> v = vec<double>({3, 4});
    v.normalize();
    // Dividing by the norm 5 gives 0.6 and 0.8, which the test compares exactly.
    EXPECT_EQ(elements(v), (std::vector<double>{0.6, 0.8}));
    EXPECT_NEAR(v.norm(), 1.0, 1e-15);
    // A zero vector has norm 0, and normalize leaves it as it is.
    Vector<double> zero = vec<double>({0, 0});
    zero.normalize();
    EXPECT_EQ(elements(zero), (std::vector<double>{0, 0}));
    // The norm is NaN here, and the first element stays 1, so the vector is not divided by the
    // NaN.
    Vector<double> withNan = vec<double>({1, nan});
    withNan.normalize();
    EXPECT_EQ(withNan[0], 1.0);
    Vector<double> empty;
    empty.normalize();
    EXPECT_EQ(empty.getSize(), 0);
    // A bool vector comes back unchanged.
    Vector<bool> flags = vec<bool>({true, false});
    flags.normalize();
    EXPECT_EQ(elements(flags), (std::vector<bool>{true, false}));
}

TEST(VectorProductTest, AnglesAgainstKnownValues) {
    const double pi = std::acos(-1.0);
    // Perpendicular unit vectors give pi/2 exactly. An opposite vector of length 2 still gives
    // exactly pi.
    EXPECT_EQ(vec<double>({1, 0}).angle(vec<double>({0, 1})), pi / 2);
    EXPECT_EQ(vec<double>({1, 0}).angle(vec<double>({-2, 0})), pi);
    EXPECT_NEAR(vec<double>({1, 1}).angle(vec<double>({1, 0})), pi / 4, 1e-15);
    // Clamped cosine: a vector makes angle 0 with itself, never NaN.
    const struct {
        std::vector<double> x;
    } cases[] = {{{0.1, 0.2, 0.3}}, {{1e-3, 7, -3.3}}, {{1.0 / 3, 2.0 / 3, 0.7}}};
    for (const auto& c : cases) {
        const Vector<double> v = vec<double>({c.x[0], c.x[1], c.x[2]});
        EXPECT_EQ(v.angle(v), 0.0);
        // Negating v sets the cosine to -1, and the clamp keeps rounding from pushing it past -1,
        // so the angle is exactly pi.
        EXPECT_EQ(v.angle(-v), pi);
    }
    const Vector<float> f = vec<float>({0.1f, 0.7f, 0.3f});
    EXPECT_EQ(f.angle(f), 0.0f);
    // A zero vector makes the cosine 0/0, and the clamp does not remove NaN.
    EXPECT_TRUE(std::isnan(vec<float>({0, 0}).angle(vec<float>({1, 2}))));
    // bool: true exactly when the vectors share no true element.
    EXPECT_FALSE(vec<bool>({true, false}).angle(vec<bool>({true, true})));
    EXPECT_TRUE(vec<bool>({true, false}).angle(vec<bool>({false, true})));
    EXPECT_TRUE(vec<bool>({false, false}).angle(vec<bool>({false, true})));
}

TEST(VectorProductTest, ClosestAxisPicksFirstLargestMagnitude) {
    // |-3| and |3| tie, and the first one, at index 1, wins.
    EXPECT_EQ(vec<double>({1, -3, 3}).closestAxis(), 1);
    EXPECT_EQ(vec<double>({-0.5, 0.25}).closestAxis(), 0);
    // A leading NaN is kept because no comparison with it succeeds. In the next line a NaN in the
    // middle is passed over, and 3 > 2 picks index 2.
    EXPECT_EQ(vec<double>({nan, 5}).closestAxis(), 0);
    EXPECT_EQ(vec<double>({2, nan, 3}).closestAxis(), 2);
    // For bool, the first true wins. An all-false vector gives 0.
    EXPECT_EQ(vec<bool>({false, false, true, true}).closestAxis(), 2);
    EXPECT_EQ(vec<bool>({false, false}).closestAxis(), 0);
    EXPECT_EQ(vec<unsigned int>({5, 4294967295u}).closestAxis(), 1);
    // The most negative value has the largest magnitude of its type.
    EXPECT_EQ(vec<int>({INT_MAX, INT_MIN}).closestAxis(), 1);
    // -128 has magnitude 128, which beats 127.
    EXPECT_EQ(vec<char>({127, -128}).closestAxis(), 1);
    EXPECT_EQ(vec<short>({-7, 7}).closestAxis(), 0);
    // An empty vector has no axis, so closestAxis raises a SizeError.
    expectError<SizeError>([] { Vector<float>().closestAxis(); }, "int Vector<T>::closestAxis() const",
                           "This vector is empty.");
}

TEST(VectorProductTest, OuterProductHasOneRowPerElement) {
    // Element m[i][j] is x[i] * y[j], so row 1 is 2 * (3, 4, 5).
    const Matrix<double> m = vec<double>({1, 2}).outerProduct(vec<double>({3, 4, 5}));
    ASSERT_EQ(m.getSize1(), 2);
    ASSERT_EQ(m.getSize2(), 3);
    EXPECT_EQ(elements(m[0]), (std::vector<double>{3, 4, 5}));
    EXPECT_EQ(elements(m[1]), (std::vector<double>{6, 8, 10}));

    // With no rows, getSize2 still reports the length of the right operand.
    const Matrix<double> noRows = Vector<double>().outerProduct(vec<double>({1, 2, 3}));
    EXPECT_EQ(noRows.getSize1(), 0);
    EXPECT_EQ(noRows.getSize2(), 3);
    const Matrix<double> emptyRows = vec<double>({1, 2}).outerProduct(Vector<double>());
    EXPECT_EQ(emptyRows.getSize1(), 2);
    EXPECT_EQ(emptyRows.getSize2(), 0);
    EXPECT_EQ(emptyRows[1].getSize(), 0);

    // x x^T applied to y is x (x . y).
    const Vector<double> x = vec<double>({1, -2, 0.5}), y = vec<double>({4, 1, -2});
    const Matrix<double> xx = x.outerProduct(x);
    // Here x . y = 4 - 2 - 1 = 1, and row i of x x^T dotted with y is x[i] * (x . y).
    for (int i = 0; i < 3; ++i) EXPECT_EQ(xx[i].scalarProduct(y), x[i] * x.scalarProduct(y));

    // 16 * 16 = 256 wraps to 0, while 16 * 2 = 32 fits.
    const Matrix<unsigned char> u = vec<unsigned char>({16}).outerProduct(vec<unsigned char>({16, 2}));
    EXPECT_EQ(elements(u[0]), (std::vector<unsigned char>{0, 32}));
    // For bool, the outer product is the AND of each pair, so only b[0][0] is true.
    const Matrix<bool> b = vec<bool>({true, false}).outerProduct(vec<bool>({true, false}));
    EXPECT_EQ(elements(b[0]), (std::vector<bool>{true, false}));
    EXPECT_EQ(elements(b[1]), (std::vector<bool>{false, false}));
}

}  // namespace
