#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <limits>

#include "common/errortesting.h"
#include "common/typelists.h"
#include "support/maths.h"
#include "support/valueerror.h"

using namespace testkit;

namespace {

const double kPi = 3.14159265358979323846;

TEST(MathsTest, PowerOfTwoTests) {
    const struct {
        int n;
        bool power;
    } cases[] = {{1, true},     {2, true},        {1024, true},   {1 << 30, true},
                 {0, false},    {-4, false},      {6, false},     {INT_MIN, false},
                 {INT_MAX, false}, {(1 << 30) + 1, false}, {3, false}};
    for (const auto& c : cases) EXPECT_EQ(Maths::isPowerOfTwo(c.n), c.power) << "n = " << c.n;
}

TEST(MathsTest, NextPowerOfTwo) {
    const struct {
        int n, next;
    } cases[] = {{INT_MIN, 1}, {-5, 1}, {0, 1}, {1, 1}, {2, 2}, {3, 4}, {5, 8}, {8, 8},
                 {9, 16}, {(1 << 29) + 1, 1 << 30}, {1 << 30, 1 << 30}};
    for (const auto& c : cases) {
        EXPECT_EQ(Maths::nextPowerOfTwo(c.n), c.next) << "n = " << c.n;
        EXPECT_TRUE(Maths::isPowerOfTwo(c.next));
    }
}

TEST(MathsTest, NextPowerOfTwoBeyondIntRangeRaises) {
    for (int n : {(1 << 30) + 1, INT_MAX}) {
        expectError<ValueError>([&] { Maths::nextPowerOfTwo(n); }, "int Maths::nextPowerOfTwo(int)",
                                "No power of two in the int range is at least " + std::to_string(n));
    }
}

TEST(MathsTest, LogFactorialMatchesLogGamma) {
    for (int n : {-3, 0, 1}) EXPECT_EQ(Maths::logFactorial(n), 0.0f) << n;
    // log n! = lgamma(n + 1); the float sum stays within a few float ulps per term.
    for (int n : {2, 5, 10, 20, 50, 100}) {
        const double exact = std::lgamma(n + 1.0);
        EXPECT_NEAR(Maths::logFactorial(n), exact, exact * 1e-6 * n) << n;
    }
}

// log n! rounded once to float, up to the largest int: within a unit in the
// last place of an independent value, the sum of log i in long double up to
// 1,000 and Stirling's series beyond (its next term, 1/(1260 n^5), is below
// 1e-17 there).
TEST(MathsTest, LogFactorialIsRoundedOnceUpToTheLargestInt) {
    auto oracle = [](int n) {
        if (n <= 1000) {
            long double sum = 0;
            for (int i = 2; i <= n; ++i) sum += std::log(static_cast<long double>(i));
            return sum;
        }
        const long double x = n;
        const long double pi = 3.141592653589793238462643383279502884L;
        return x * std::log(x) - x + 0.5L * std::log(2 * pi * x) + 1 / (12 * x) - 1 / (360 * x * x * x);
    };
    for (int n : {2, 3, 10, 100, 1000, 1001, 123456, 1 << 24, (1 << 24) + 1, 1000000000, INT_MAX - 1, INT_MAX}) {
        const long double exact = oracle(n);
        const float ulp = std::nextafter(static_cast<float>(exact), INFINITY) - static_cast<float>(exact);
        EXPECT_LE(std::fabs(Maths::logFactorial(n) - exact), ulp) << n;
    }
}

TEST(MathsTest, FactorialIsExactUpToTwelve) {
    // Known values of n!, including 10! and 11! that a float computation misses.
    const int known[] = {1, 1, 2, 6, 24, 120, 720, 5040, 40320, 362880, 3628800, 39916800, 479001600};
    for (int n = 0; n <= 12; ++n) EXPECT_EQ(Maths::factorial(n), known[n]) << n;
    for (int n : {-1, -7, INT_MIN}) EXPECT_EQ(Maths::factorial(n), 1) << n;
}

TEST(MathsTest, FactorialBeyondIntRangeRaises) {
    for (int n : {13, 20, INT_MAX}) {
        expectError<ValueError>([&] { Maths::factorial(n); }, "int Maths::factorial(int)",
                                "Factorial of " + std::to_string(n) + " exceeds the int range");
    }
}

TEST(MathsTest, PoissonProbabilities) {
    // P(0) = e^-lambda, P(1) = lambda e^-lambda, P(2) = lambda^2 e^-lambda / 2.
    const struct {
        float lambda;
        unsigned k;
        double p;
    } cases[] = {{2.0f, 0, std::exp(-2.0)},
                 {1.0f, 1, std::exp(-1.0)},
                 {3.0f, 2, 4.5 * std::exp(-3.0)},
                 {0.5f, 3, 0.125 / 6.0 * std::exp(-0.5)}};
    for (const auto& c : cases)
        EXPECT_NEAR(Maths::pdfPoisson(c.lambda, c.k), c.p, 1e-6) << c.lambda << " " << c.k;

    // A count beyond the int range is taken as it is: far in the tail, 0.
    EXPECT_EQ(Maths::pdfPoisson(4.0f, 3000000000u), 0.0f);
    EXPECT_EQ(Maths::pdfPoisson(4.0f, 4294967295u), 0.0f);

    // The probabilities of one distribution add up to 1.
    double total = 0.0;
    for (unsigned k = 0; k < 40; ++k) total += Maths::pdfPoisson(4.0f, k);
    EXPECT_NEAR(total, 1.0, 1e-5);
}

TEST(MathsTest, AngleConversions) {
    EXPECT_EQ(Maths::toRadians(180.0f), static_cast<float>(kPi));
    EXPECT_EQ(Maths::toRadians(-90.0f), static_cast<float>(-kPi / 2));
    EXPECT_EQ(Maths::toDegrees(static_cast<float>(kPi)), 180.0f);
    EXPECT_EQ(Maths::toRadians(0.0f), 0.0f);
    EXPECT_FLOAT_EQ(Maths::toDegrees(Maths::toRadians(90.0f)), 90.0f);
    EXPECT_FLOAT_EQ(Maths::toDegrees(Maths::toRadians(-37.5f)), -37.5f);
}

TEST(MathsTest, Squares) {
    EXPECT_EQ(Maths::sqr(7), 49);
    EXPECT_EQ(Maths::sqr(-3), 9);
    EXPECT_EQ(Maths::sqr(46340), 2147395600);
    // 46341^2 = 2^31 + 4633 wraps around to the negative 32-bit value.
    const std::int64_t wide = std::int64_t(46341) * 46341;
    EXPECT_EQ(Maths::sqr(46341), static_cast<int>(wide - (std::int64_t(1) << 32)));
    EXPECT_EQ(Maths::sqr(1.5f), 2.25f);
    EXPECT_EQ(Maths::sqr(-0.1), 0.1 * 0.1);
    EXPECT_EQ(Maths::sqr(3.0L), 9.0L);
    // (1 + 2^-60)^2 rounds to 1 + 2^-59 in extended precision; in double x itself
    // would already be 1.
    const long double x = 1.0L + std::ldexp(1.0L, -60);
    EXPECT_EQ(Maths::sqr(x), 1.0L + std::ldexp(1.0L, -59));
}

template <typename T>
class FroundTest : public ::testing::Test {};
TYPED_TEST_SUITE(FroundTest, RealTypes);

TYPED_TEST(FroundTest, HalvesGoUp) {
    typedef TypeParam T;
    const struct {
        T x;
        int r;
    } cases[] = {{T(2.5), 3},   {T(-2.5), -2}, {T(-2.6), -3}, {T(-0.5), 0}, {T(0.5), 1},
                 {T(2.4), 2},   {T(-2.4), -2}, {T(0), 0},     {T(-0.0), 0}, {T(1e6 + 0.5), 1000001},
                 {T(-1e6 - 0.5), -1000000}};
    for (const auto& c : cases) EXPECT_EQ(Maths::fround(c.x), c.r) << c.x;
}

TYPED_TEST(FroundTest, SaturatesOutsideIntRangeAndNanGivesZero) {
    typedef TypeParam T;
    const T inf = std::numeric_limits<T>::infinity();
    const struct {
        T x;
        int r;
    } cases[] = {{T(1e10), INT_MAX}, {T(-1e10), INT_MIN}, {inf, INT_MAX}, {-inf, INT_MIN},
                 {std::numeric_limits<T>::max(), INT_MAX}, {std::numeric_limits<T>::lowest(), INT_MIN},
                 {std::numeric_limits<T>::quiet_NaN(), 0}, {T(-2147483648.0), INT_MIN}};
    for (const auto& c : cases) EXPECT_EQ(Maths::fround(c.x), c.r) << c.x;
}

TYPED_TEST(FroundTest, RoundsToMultiplesOfStep) {
    typedef TypeParam T;
    const struct {
        T x, step, r;
    } cases[] = {{T(7.3), T(2), T(8)},     {T(-7.3), T(2), T(-8)},  {T(1.3), T(0.5), T(1.5)},
                 {T(-1.3), T(0.5), T(-1.5)}, {T(5), T(2), T(6)},     {T(-5), T(2), T(-4)},
                 {T(0.2), T(0.25), T(0.25)}, {T(12), T(-5), T(10)}, {T(3), T(0), T(0)}};
    for (const auto& c : cases) EXPECT_EQ(Maths::fround(c.x, c.step), c.r) << c.x << " " << c.step;
}

TEST(MathsTest, FroundWideningPerType) {
    // The largest float below one half: widened to double, adding 0.5 stays below 1;
    // in float arithmetic it would round up to 1.
    const float f = std::nextafter(0.5f, 0.0f);
    EXPECT_EQ(f + 0.5f, 1.0f);
    EXPECT_EQ(Maths::fround(f), 0);
    // The largest double below one half rounds up when 0.5 is added in double,
    // but not in the extended precision of long double.
    const double d = std::nextafter(0.5, 0.0);
    EXPECT_EQ(Maths::fround(d), 1);
    EXPECT_EQ(Maths::fround(static_cast<long double>(d)), 0);
    // Limits of the int range that are still exact.
    EXPECT_EQ(Maths::fround(2147483646.5), INT_MAX);
    EXPECT_EQ(Maths::fround(2147483647.4L), INT_MAX);
    EXPECT_EQ(Maths::fround(-2147483648.4), INT_MIN);
}

}  // namespace
