/*
 * Checks the element-wise arithmetic and comparison operators of Vector<T> for real, integral and
 * bool element types. Size mismatches raise SizeError and zero divisors raise MathError, each
 * matched by expectError against an exact function signature and message text, and the tests then
 * check that the target vector kept its values. Integral results wrap at the type's width and
 * divide toward zero, bool uses or, xor and and, and real types follow IEEE rules at their own
 * precision. The vec and elements builders convert between Vector and std::vector for setup and
 * comparison.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>

#include "common/builders.h"
#include "common/errortesting.h"
#include "linalg/vecmatvector.h"
#include "support/matherror.h"
#include "support/sizeerror.h"

using namespace testkit;

namespace {

// Shared float infinity and quiet NaN for the equality and IEEE division cases.
const float inf = std::numeric_limits<float>::infinity();
const float nanf = std::numeric_limits<float>::quiet_NaN();

// Equality needs the same count and each pair of elements equal under ==, so 0.0 equals -0.0,
// while a NaN makes a vector unequal even to itself.
TEST(VectorComparisonTest, EqualityNeedsEqualCountsAndElements) {
    const struct {
        Vector<float> a, b;
        bool equal;
    } cases[] = {
        {Vector<float>(), Vector<float>(), true},
        {Vector<float>(), vec<float>({1}), false},
        {vec<float>({1, 2}), vec<float>({1, 2, 3}), false},
        {vec<float>({1, 2}), vec<float>({1, 2}), true},
        {vec<float>({1, 2}), vec<float>({1, 3}), false},
        {vec<float>({0.0f}), vec<float>({-0.0f}), true},
        {vec<float>({nanf}), vec<float>({nanf}), false},
    };
    // Both operators are checked in each case, so != must give the negation of ==.
    for (const auto& c : cases) {
        EXPECT_EQ(c.a == c.b, c.equal);
        EXPECT_EQ(c.a != c.b, !c.equal);
    }
    const Vector<float> withNan = vec<float>({1, nanf});
    EXPECT_FALSE(withNan == withNan);
    EXPECT_TRUE(withNan != withNan);
}

// Each of the six binary forms names its own signature in the error; the final check shows that
// the failed compound forms left a as {1, 2}.
TEST(VectorArithmeticTest, MismatchedCountsRaiseAndChangeNothing) {
    Vector<double> a = vec<double>({1, 2});
    const Vector<double> b = vec<double>({1, 2, 3});
    const char* what = "Incompatible vector dimensions";
    expectError<SizeError>([&] { a + b; }, "Vector Vector<T>::operator+(const Vector&) const", what);
    expectError<SizeError>([&] { a - b; }, "Vector<T> Vector<T>::operator-(const Vector&) const", what);
    expectError<SizeError>([&] { a / b; }, "Vector<T> Vector<T>::operator/(const Vector&) const", what);
    expectError<SizeError>([&] { a += b; }, "void Vector<T>::operator+=(const Vector&)", what);
    expectError<SizeError>([&] { a -= b; }, "void Vector<T>::operator-=(const Vector&)", what);
    expectError<SizeError>([&] { a /= b; }, "void Vector<T>::operator/=(const Vector&)", what);
    EXPECT_EQ(elements(a), (std::vector<double>{1, 2}));
    // The same texts for an integral type: they name T literally.
    Vector<char> c = vec<char>({1});
    // Adding an empty vector to a one-element one is a count mismatch too.
    expectError<SizeError>([&] { c += Vector<char>(); }, "void Vector<T>::operator+=(const Vector&)", what);
}

// Operations on empty vectors yield empty vectors; multiplying by 0 is allowed, unlike dividing by
// it.
TEST(VectorArithmeticTest, EmptyOperandsGiveEmptyResults) {
    Vector<int> e;
    EXPECT_EQ((e + e).getSize(), 0);
    EXPECT_EQ((e - e).getSize(), 0);
    EXPECT_EQ((e / e).getSize(), 0);
    EXPECT_EQ((e * 3).getSize(), 0);
    e *= 0;
    EXPECT_EQ(e.getSize(), 0);
    // A zero divisor is refused whatever the count.
    expectError<MathError>([&] { e /= 0; }, "void Vector<T>::operator/=(const T)", "Division by zero");
}

// For bool, + acts as or, binary - as xor and * as and; unary - keeps each value, dividing by all
// true leaves a, and a - true flips every element, so {true, false, true} becomes {false, true,
// false}.
TEST(VectorArithmeticTest, BoolUsesOrXorAnd) {
    const Vector<bool> a = vec<bool>({true, false, true});
    EXPECT_EQ(elements(a + vec<bool>({true, true, false})), (std::vector<bool>{true, true, true}));
    EXPECT_EQ(elements(vec<bool>({true, false}) - vec<bool>({true, true})),
              (std::vector<bool>{false, true}));
    EXPECT_EQ(elements(vec<bool>({true, false}) * false), (std::vector<bool>{false, false}));
    EXPECT_EQ(elements(-vec<bool>({true, false})), (std::vector<bool>{true, false}));
    EXPECT_EQ(elements(a / vec<bool>({true, true, true})), elements(a));
    EXPECT_EQ(elements(a + false), elements(a));
    EXPECT_EQ(elements(a - true), (std::vector<bool>{false, true, false}));
}

// Worked wraps: 250 + 10 = 260 gives 4 mod 256, 65535 * 65535 gives 1 mod 65536, 100 + 100 = 200
// gives -56 as a char, 65536 * 65536 = 2^32 gives 0 as an int, and negating the most negative
// value of a signed type gives it back.
TEST(VectorArithmeticTest, IntegralTypesWrapAtTheirWidth) {
    EXPECT_EQ(elements(vec<unsigned char>({250}) + vec<unsigned char>({10})),
              (std::vector<unsigned char>{4}));
    EXPECT_EQ(elements(-vec<unsigned char>({1, 0})), (std::vector<unsigned char>{255, 0}));
    EXPECT_EQ(elements(vec<unsigned char>({0}) - (unsigned char)1), (std::vector<unsigned char>{255}));
    EXPECT_EQ(elements(vec<unsigned short>({0}) - (unsigned short)1), (std::vector<unsigned short>{65535}));
    EXPECT_EQ(elements(vec<unsigned short>({65535}) * (unsigned short)65535),
              (std::vector<unsigned short>{1}));
    EXPECT_EQ(elements(vec<char>({100}) + vec<char>({100})), (std::vector<char>{-56}));
    EXPECT_EQ(elements(-vec<char>({-128})), (std::vector<char>{-128}));
    EXPECT_EQ(elements(-vec<unsigned int>({1})), (std::vector<unsigned int>{4294967295u}));
    EXPECT_EQ(elements(vec<int>({INT_MAX}) + 1), (std::vector<int>{INT_MIN}));
    EXPECT_EQ(elements(vec<int>({INT_MIN}) - vec<int>({1})), (std::vector<int>{INT_MAX}));
    EXPECT_EQ(elements(vec<int>({65536}) * 65536), (std::vector<int>{0}));
    EXPECT_EQ(elements(-vec<int>({INT_MIN})), (std::vector<int>{INT_MIN}));
    EXPECT_EQ(elements(vec<short>({32767}) + (short)1), (std::vector<short>{-32768}));
}

// Quotients truncate, so -7 / 2 gives -3, not -4. The test expects the most negative value divided
// by -1, whose true quotient does not fit, to come back unchanged.
TEST(VectorArithmeticTest, IntegralDivisionTruncatesTowardZero) {
    EXPECT_EQ(elements(vec<int>({-7}) / vec<int>({2})), (std::vector<int>{-3}));
    EXPECT_EQ(elements(vec<int>({7, -7}) / 2), (std::vector<int>{3, -3}));
    EXPECT_EQ(elements(vec<short>({-32768}) / vec<short>({-1})), (std::vector<short>{-32768}));
    EXPECT_EQ(elements(vec<char>({-128}) / (char)-1), (std::vector<char>{-128}));
    EXPECT_EQ(elements(vec<int>({INT_MIN}) / -1), (std::vector<int>{INT_MIN}));
    EXPECT_EQ(elements(vec<unsigned int>({4294967295u}) / 2u), (std::vector<unsigned int>{2147483647u}));
    EXPECT_EQ(elements(vec<unsigned char>({255}) / vec<unsigned char>({2})),
              (std::vector<unsigned char>{127}));
}

// Every divisor is checked before any element is written: with {1, 0, 2}, element 0 could have
// been divided by 1, yet v still holds {6, 8, 10} afterwards.
TEST(VectorArithmeticTest, IntegralDivisionByZeroRaisesBeforeAnyChange) {
    const char* what = "Division by zero";
    Vector<int> v = vec<int>({6, 8, 10});
    expectError<MathError>([&] { v /= vec<int>({1, 0, 2}); }, "void Vector<T>::operator/=(const Vector&)", what);
    expectError<MathError>([&] { v / vec<int>({2, 2, 0}); },
                           "Vector<T> Vector<T>::operator/(const Vector&) const", what);
    expectError<MathError>([&] { v /= 0; }, "void Vector<T>::operator/=(const T)", what);
    expectError<MathError>([&] { v / 0; }, "Vector<T> Vector<T>::operator/(const T) const", what);
    EXPECT_EQ(elements(v), (std::vector<int>{6, 8, 10}));

    // For bool, false counts as the zero divisor, in scalar and vector form alike.
    Vector<bool> b = vec<bool>({true, false});
    expectError<MathError>([&] { b /= false; }, "void Vector<T>::operator/=(const T)", what);
    expectError<MathError>([&] { b /= vec<bool>({true, false}); }, "void Vector<T>::operator/=(const Vector&)",
                           what);
    Vector<unsigned char> u = vec<unsigned char>({1});
    expectError<MathError>([&] { u /= (unsigned char)0; }, "void Vector<T>::operator/=(const T)", what);
    EXPECT_EQ(elements(b), (std::vector<bool>{true, false}));
}

// Real division by zero raises nothing: 1 / 0 gives inf, -1 / 0 gives -inf and 0 / 0 gives NaN;
// negating 0.0 gives -0.0.
TEST(VectorArithmeticTest, RealDivisionFollowsIeee) {
    const Vector<float> q = vec<float>({1, -1, 0}) / 0.0f;
    EXPECT_EQ(q[0], inf);
    EXPECT_EQ(q[1], -inf);
    EXPECT_TRUE(std::isnan(q[2]));
    const Vector<float> z = -vec<float>({0.0f});
    EXPECT_TRUE(std::signbit(z[0]));
    Vector<double> d = vec<double>({1, 2});
    d /= vec<double>({0, 4});
    EXPECT_EQ(d[0], std::numeric_limits<double>::infinity());
    EXPECT_EQ(d[1], 0.5);
}

TEST(VectorArithmeticTest, RealTypesKeepTheirOwnPrecision) {
    // 2^24 + 1 is not a float, so the sum rounds back to 2^24 in single
    // precision (double arithmetic would keep it).
    EXPECT_EQ((vec<float>({16777216.0f}) + vec<float>({1.0f}))[0], 16777216.0f);
    EXPECT_EQ((vec<float>({16777216.0f}) + 1.0f)[0], 16777216.0f);
    // 1 + 2^-60 exists in 80-bit extended precision but not in double.
    const long double tiny = std::ldexp(1.0L, -60);
    Vector<long double> e = vec<long double>({1.0L});
    e += vec<long double>({tiny});
    EXPECT_GT(e[0], 1.0L);
    EXPECT_EQ(e[0] - 1.0L, tiny);
}

// An operand may alias the target: v /= v gives all ones because no element is 0, and v -= v gives
// zeros.
TEST(VectorArithmeticTest, OperandMayBeTheVectorItself) {
    Vector<double> v = vec<double>({1.5, -2, 3});
    EXPECT_EQ(elements(v - v), (std::vector<double>{0, 0, 0}));
    v += v;
    EXPECT_EQ(elements(v), (std::vector<double>{3, -4, 6}));
    v /= v;
    EXPECT_EQ(elements(v), (std::vector<double>{1, 1, 1}));
    v -= v;
    EXPECT_EQ(elements(v), (std::vector<double>{0, 0, 0}));
}

// The scalar operators leave v unchanged; the compound chain gives (1 * 3 - 1 + 0.5) / 2 = 1.25,
// and likewise 2.75 and 5.75.
TEST(VectorArithmeticTest, ScalarFormsReturnNewVectors) {
    const Vector<double> v = vec<double>({1, 2, 4});
    EXPECT_EQ(elements(v * 2.0), (std::vector<double>{2, 4, 8}));
    EXPECT_EQ(elements(v + 1.0), (std::vector<double>{2, 3, 5}));
    EXPECT_EQ(elements(v - 1.0), (std::vector<double>{0, 1, 3}));
    EXPECT_EQ(elements(v / 4.0), (std::vector<double>{0.25, 0.5, 1}));
    EXPECT_EQ(elements(v), (std::vector<double>{1, 2, 4}));
    Vector<double> w(v);
    w *= 3.0;
    w -= 1.0;
    w += 0.5;
    w /= 2.0;
    EXPECT_EQ(elements(w), (std::vector<double>{1.25, 2.75, 5.75}));
}

}  // namespace
