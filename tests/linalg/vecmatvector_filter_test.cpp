/*
 * Checks four groups of Vector methods: Householder vector construction, correlation and
 * convolution with an optional mask, printing under the process-wide Vecmat output settings, and
 * the per-type tolerance. Householder results are compared with hand-computed values and then
 * applied through reflect to verify that x maps onto the first axis. Correlation is compared with
 * the direct sum in directCorrelation. The printing fixture saves the global width, precision,
 * epsilon and transpose settings before each test and restores them after, so changes do not leak
 * into later tests.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iostream>
#include <limits>
#include <sstream>

#include "common/builders.h"
#include "common/errortesting.h"
#include "linalg/vecmatvector.h"
#include "support/sizeerror.h"
#include "support/typeerror.h"
#include "support/vecmat.h"

using namespace testkit;

namespace {

// --- Householder vectors ---

// (I - beta v v^T) x, computed directly.
template <typename T>
Vector<T> reflect(const Vector<T>& v, T beta, const Vector<T>& x) {
    // Applies the reflection as x - v (beta v·x), which needs only one scalar product instead of
    // forming the n by n matrix.
    return x - v * (beta * v.scalarProduct(x));
}

// Worked case (3, 4): sigma = 16 and mu = 5, and with x[0] > 0 the first entry becomes -16 / (3 +
// 5) = -2, so v = (1, 4 / -2) = (1, -2) and beta = 2 * 4 / (16 + 4) = 0.4. For (-3, 4) it is -3 -
// 5 = -8, giving v = (1, -0.5) and beta = 2 * 64 / 80 = 1.6. A zero or NaN tail gives beta 0 when
// x[0] >= 0 and 2 when x[0] < 0.
TEST(VectorHouseholderTest, HandComputedCases) {
    const struct {
        std::vector<double> x, v;
        double beta;
    } cases[] = {
        {{3, 4}, {1, -2}, 0.4},
        {{-3, 4}, {1, -0.5}, 1.6},
        {{0, 2}, {1, -1}, 1},
        {{5}, {1}, 0},
        {{-5}, {1}, 2},
        {{2, 0, 0}, {1, 0, 0}, 0},
        {{-2, 0, 0}, {1, 0, 0}, 2},
        {{1, std::numeric_limits<double>::quiet_NaN()}, {1, 0}, 0},
        {{-1, std::numeric_limits<double>::quiet_NaN()}, {1, 0}, 2},
    };
    for (const auto& c : cases) {
        Vector<double> x(static_cast<unsigned>(c.x.size()));
        for (int i = 0; i < x.getSize(); ++i) x[i] = c.x[i];
        // beta starts at -1 so that the assertion sees the call wrote it; this one-argument form
        // overwrites x with v.
        double beta = -1;
        x.householderVector(beta);
        EXPECT_EQ(elements(x), c.v);
        EXPECT_DOUBLE_EQ(beta, c.beta);
    }
    // 1e-30 squared underflows to 0 in float, so the tail counts as zero and the result matches
    // the zero-tail case.
    Vector<float> tiny = vec<float>({1, 1e-30f});
    float fbeta = -1;
    tiny.householderVector(fbeta);
    EXPECT_EQ(elements(tiny), (std::vector<float>{1, 0}));
    EXPECT_EQ(fbeta, 0.0f);
}

// Builds v and beta with the two-argument form, then checks that the reflection sends x to (|x|,
// 0, ...), with +|x| whatever the sign of x[0], and keeps the length of another vector, all within
// a tolerance relative to the norm.
template <typename T>
void checkReflection(std::vector<T> values, T tolerance) {
    Vector<T> x(static_cast<unsigned>(values.size()));
    for (int i = 0; i < x.getSize(); ++i) x[i] = values[i];
    Vector<T> v;
    T beta;
    x.householderVector(v, beta);
    EXPECT_EQ(v[0], T(1));
    const Vector<T> px = reflect(v, beta, x);
    const T scale = x.norm();
    EXPECT_NEAR(px[0], scale, tolerance * scale);
    for (int i = 1; i < px.getSize(); ++i) EXPECT_NEAR(px[i], T(0), tolerance * scale) << i;
    // The reflection keeps lengths.
    const Vector<T> y = vec<T>({T(0.3), T(-1.1), T(2), T(0.25)}).copy(0, x.getSize() - 1);
    EXPECT_NEAR(reflect(v, beta, y).norm(), y.norm(), tolerance * y.norm());
}

// The 1e150 case has squares near 1e300, which stay below the double limit.
TEST(VectorHouseholderTest, ReflectionMapsOntoTheFirstAxis) {
    checkReflection<double>({3, 4}, 1e-15);
    checkReflection<double>({-3, 4}, 1e-15);
    checkReflection<double>({1e-3, -7, 2.5, 0.01}, 1e-15);
    checkReflection<double>({-1e150, 3e149, 2e150}, 1e-15);
    checkReflection<float>({0.5f, 0.25f, -2, 8}, 1e-6f);
    checkReflection<float>({-0.5f, 0.25f, -2}, 1e-6f);
    checkReflection<long double>({2, -1, 0.125L, 9}, 1e-18L);
}

// The const form fills v and beta and leaves x as it was; for int it raises TypeError, and the
// test expects vi to already hold a copy of x by then.
TEST(VectorHouseholderTest, ConstFormFillsTheOutputOnly) {
    const Vector<double> x = vec<double>({3, 4});
    Vector<double> v;
    double beta;
    x.householderVector(v, beta);
    EXPECT_EQ(elements(x), (std::vector<double>{3, 4}));
    EXPECT_EQ(elements(v), (std::vector<double>{1, -2}));
    EXPECT_DOUBLE_EQ(beta, 0.4);

    const Vector<int> xi = vec<int>({3, 4});
    Vector<int> vi;
    int bi;
    expectError<TypeError>([&] { xi.householderVector(vi, bi); }, "void Vector<int>::houseHolderVector(...)",
                           "Method not available for type 'int'");
    EXPECT_EQ(elements(vi), (std::vector<int>{3, 4}));
}

// An empty vector has no first element to reflect onto, so it raises SizeError.
TEST(VectorHouseholderTest, EmptyVectorRaises) {
    double beta;
    Vector<double> e;
    expectError<SizeError>([&] { e.householderVector(beta); }, "void Vector<T>::houseHolderVector(...)",
                           "This vector is empty.");
}

// For bool, a vector whose only true element is x[0] gives beta false, and a true later element
// with x[0] false gives beta true.
TEST(VectorHouseholderTest, BoolAndCharHaveDefinedResults) {
    const struct {
        std::vector<bool> x, v;
        bool beta;
    } cases[] = {
        {{true, false, false}, {true, false, false}, false},
        {{false, false}, {true, false}, false},
        {{false, true, false}, {true, true, false}, true},
        // x[0] and a later element true: nu is false, no division by it.
        {{true, true}, {true, false}, false},
    };
    for (const auto& c : cases) {
        Vector<bool> x(static_cast<unsigned>(c.x.size()));
        for (int i = 0; i < x.getSize(); ++i) x[i] = c.x[i];
        bool beta = !c.beta;
        x.householderVector(beta);
        EXPECT_EQ(elements(x), c.v);
        EXPECT_EQ(beta, c.beta);
    }
    // char: sigma 1, mu = 10, nu = -1 / 20 = 0 in integers: no division.
    Vector<char> c = vec<char>({10, 1});
    char cbeta = 5;
    c.householderVector(cbeta);
    EXPECT_EQ(elements(c), (std::vector<char>{1, 0}));
    EXPECT_EQ(cbeta, 0);
    // char regular case: (0, 2): sigma 4, mu 2, nu -2, v (1, -1), beta 8/8.
    Vector<char> r = vec<char>({0, 2});
    r.householderVector(cbeta);
    EXPECT_EQ(elements(r), (std::vector<char>{1, -1}));
    EXPECT_EQ(cbeta, 1);
    // A zero tail with x[0] < 0 gives beta 2, as in the real (-5) case.
    Vector<char> neg = vec<char>({-3, 0});
    neg.householderVector(cbeta);
    EXPECT_EQ(cbeta, 2);
}

// --- Correlation and convolution ---

// sum over in-range t of x[i - c + t] * k[t], in long double.
std::vector<double> directCorrelation(const std::vector<double>& x, const std::vector<double>& k) {
    // c = m / 2 is the kernel index aligned with x[i]: it is 1 for m = 2 or 3 and 2 for m = 4 or
    // 5, so an even kernel reaches one element further to the left than to the right.
    const int n = static_cast<int>(x.size()), m = static_cast<int>(k.size()), c = m / 2;
    std::vector<double> r(n, 0.0);
    for (int i = 0; i < n; ++i)
        for (int t = 0; t < m; ++t) {
            const int j = i - c + t;
            // Terms whose index falls outside x are dropped, as if x were padded with zeros.
            if (j >= 0 && j < n) r[i] += x[j] * k[t];
        }
    return r;
}

// With k = (1, 10, 100), r[i] = x[i-1] + 10 x[i] + 100 x[i+1], so r[0] = 10 + 200 = 210 and r[6] =
// 6 + 70 = 76. With an all-ones mask, a missing neighbour is taken as its mirror image, so r[0] =
// 2 + 10 + 200 = 212. A masked-out element keeps its input value (r[2] = 3), and a masked
// neighbour is replaced by its mirror about i, so r[1] = 1 + 20 + 100 * x[0] = 121.
TEST(VectorFilterTest, HandComputedCorrelations) {
    const Vector<double> x = vec<double>({1, 2, 3, 4, 5, 6, 7});
    const Vector<double> k = vec<double>({1, 10, 100});
    EXPECT_EQ(elements(x.corr(k)), (std::vector<double>{210, 321, 432, 543, 654, 765, 76}));
    EXPECT_EQ(elements(x.conv(k)), (std::vector<double>{12, 123, 234, 345, 456, 567, 670}));
    Vector<double> ones(7u);
    ones.setOnes();
    EXPECT_EQ(elements(x.corr(k, ones)), (std::vector<double>{212, 321, 432, 543, 654, 765, 676}));
    EXPECT_EQ(elements(x.corr(k, vec<double>({1, 1, 0, 1, 1, 1, 1}))),
              (std::vector<double>{212, 121, 3, 545, 654, 765, 676}));
    Vector<double> zeros(7u);
    zeros.setZeros();
    EXPECT_EQ(elements(x.corr(k, zeros)), elements(x));
    EXPECT_EQ(elements(vec<double>({1, 2, 3, 4, 5, 6}).corr(vec<double>({1, 10}))),
              (std::vector<double>{10, 21, 32, 43, 54, 65}));
    EXPECT_EQ(elements(x.corr(vec<double>({3}))), elements(x * 3.0));
    EXPECT_EQ(elements(x.corr(vec<double>({3}), vec<double>({1, 0, 1, 0, 1, 0, 1}))),
              (std::vector<double>{3, 2, 9, 4, 15, 6, 21}));
    EXPECT_EQ(Vector<double>().corr(vec<double>({1})).getSize(), 0);
    EXPECT_EQ(Vector<double>().corr(vec<double>({1}), Vector<double>()).getSize(), 0);
}

// Compares against directCorrelation within 1e-12 absolute, for kernel lengths 1 to 5 and 11 and
// vector lengths down to 1.
TEST(VectorFilterTest, PlainCorrelationEqualsTheDirectSum) {
    const std::vector<double> x = {0.5, -1, 2, 4, 0.25, 3, -2, 1};
    const std::vector<std::vector<double>> kernels = {
        {2}, {1, -1}, {0.5, 1, 0.25}, {1, 2, 3, 4}, {1, -2, 3, -4, 5}, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}};
    for (const auto& k : kernels) {
        // Includes vectors shorter than the kernel: only in-range terms count.
        for (std::size_t n : {std::size_t(1), std::size_t(2), std::size_t(3), x.size()}) {
            const std::vector<double> xs(x.begin(), x.begin() + n);
            const Vector<double> r = vec<double>(xs).corr(vec<double>(k));
            const std::vector<double> expected = directCorrelation(xs, k);
            for (std::size_t i = 0; i < n; ++i) EXPECT_NEAR(r[i], expected[i], 1e-12) << k.size() << " " << n;
            // Convolution is correlation with the reversed kernel.
            const std::vector<double> rk(k.rbegin(), k.rend());
            const std::vector<double> conv = directCorrelation(xs, rk);
            const Vector<double> rc = vec<double>(xs).conv(vec<double>(k));
            for (std::size_t i = 0; i < n; ++i) EXPECT_NEAR(rc[i], conv[i], 1e-12);
        }
    }
}

TEST(VectorFilterTest, MaskedFormsOnShortVectorsAndEvenKernels) {
    // Even kernel, padded with a zero: the first kernel element meets the
    // left neighbour (or its mirror image) with no partner.
    const Vector<double> x = vec<double>({1, 2, 3, 4});
    Vector<double> ones(4u);
    ones.setOnes();
    // k = (1, 10), c = 1: r[i] = 10 x[i] + 1 x[i-1], mirrored at the start.
    EXPECT_EQ(elements(x.corr(vec<double>({1, 10}), ones)), (std::vector<double>{12, 21, 32, 43}));
    // Kernel longer than the vector: only in-range neighbours take part.
    EXPECT_EQ(elements(vec<double>({2}).corr(vec<double>({1, 10, 100}), vec<double>({1}))),
              (std::vector<double>{20}));
    EXPECT_EQ(elements(vec<double>({1, 2}).corr(vec<double>({1, 1, 10, 1, 1}), vec<double>({1, 1}))),
              (std::vector<double>{14, 22}));  // 10 + (1 + 1) * 2, 20 + (1 + 1) * 1
    // NaN marks a usable element, -0 an unusable one.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // NaN is nonzero and so selects its element. At index 0 the masked x[1] would be mirrored to
    // x[-1], which is out of range, so only the centre term 3 * 1 remains.
    EXPECT_EQ(elements(vec<double>({1, 2, 3}).corr(vec<double>({1, 3, 1}), vec<double>({nan, -0.0, nan}))),
              (std::vector<double>{3, 2, 9}));
}

// conv reports its errors with corr's signatures, and an empty kernel raises even when the mask
// length matches.
TEST(VectorFilterTest, ArgumentErrors) {
    const Vector<double> x = vec<double>({1, 2, 3});
    const char* masked = "Vector<T> Vector<T>::corr(const Vector&, const Vector&) const";
    expectError<SizeError>([&] { x.corr(vec<double>({1}), vec<double>({1, 1})); }, masked,
                           "The mask is not the same length as this vector");
    expectError<SizeError>([&] { x.conv(vec<double>({1}), vec<double>({1, 1})); }, masked,
                           "The mask is not the same length as this vector");
    expectError<SizeError>([&] { x.corr(Vector<double>()); }, "Vector<T> Vector<T>::corr(const Vector&) const",
                           "The kernel is empty");
    expectError<SizeError>([&] { x.conv(Vector<double>()); }, "Vector<T> Vector<T>::corr(const Vector&) const",
                           "The kernel is empty");
    expectError<SizeError>([&] { x.corr(Vector<double>(), x); }, masked, "The kernel is empty");
}

// unsigned char sums wrap: 100 + 2 * 100 = 300 gives 44. For bool, products are and and sums are
// or, so r[0] = x[1] = true; in the masked case, r[0] is masked out and keeps its input true.
TEST(VectorFilterTest, IntegralAndBoolFilters) {
    EXPECT_EQ(elements(vec<unsigned char>({100, 100}).corr(vec<unsigned char>({1, 2, 1}))),
              (std::vector<unsigned char>{44, 44}));  // 300 mod 256
    EXPECT_EQ(elements(vec<bool>({false, true, false, false}).corr(vec<bool>({true, false, true}))),
              (std::vector<bool>{true, false, true, false}));
    EXPECT_EQ(elements(vec<bool>({true, false}).corr(vec<bool>({true}), vec<bool>({false, true}))),
              (std::vector<bool>{true, false}));
}

// --- Printing and tolerance ---

class VectorPrintTest : public ::testing::Test {
protected:
    // The settings are read through static Vecmat calls, so all tests share them; saving them here
    // lets TearDown put them back.
    void SetUp() override {
        width = Vecmat::getIOWidth();
        precision = Vecmat::getIOPrecision();
        epsilon = Vecmat::getIOEpsilon();
        transpose = Vecmat::getIOTranspose();
    }
    void TearDown() override {
        Vecmat::setIOWidth(width);
        Vecmat::setIOPrecision(precision);
        Vecmat::setIOEpsilon(epsilon);
        Vecmat::setIOTranspose(transpose);
    }
    // Prints into a string stream so that the exact text, spaces and newline included, can be
    // compared.
    template <typename T>
    static std::string printed(const Vector<T>& v, const std::string& title = "") {
        std::ostringstream os;
        v.print(title, os);
        return os.str();
    }
    int width = 0, precision = 0;
    float epsilon = 0;
    bool transpose = false;
};

// The defaults print each value in 7 characters with 2 decimals, right after the title with no
// separator. Values wider than 7 characters run together, as in 10000.00-1000.00, and integral and
// bool elements print in the same fixed format.
TEST_F(VectorPrintTest, InitialSettings) {
    const Vector<float> v = vec<float>({1.5f, -2, 0.004f});
    EXPECT_EQ(printed(v), "   1.50  -2.00   0.00\n");
    EXPECT_EQ(printed(v, "v"), "v   1.50  -2.00   0.00\n");
    EXPECT_EQ(printed(Vector<float>()), "\n");
    EXPECT_EQ(printed(vec<float>({std::numeric_limits<float>::quiet_NaN(), -0.001f})), "   0.00  -0.00\n");
    EXPECT_EQ(printed(vec<double>({10000, -1000})), "10000.00-1000.00\n");
    EXPECT_EQ(printed(vec<int>({3, -4})), "   3.00  -4.00\n");
    EXPECT_EQ(printed(vec<bool>({true, false})), "   1.00   0.00\n");
    EXPECT_EQ(printed(vec<unsigned int>({4294967295u})), "4294967295.00\n");
    EXPECT_EQ(printed(vec<long double>({1e400L, -1e400L})), "    inf   -inf\n");
}

// With epsilon 0.01, -0.001 prints as 0.00, without the sign it kept at the default settings;
// width 4 and precision 0 print 2.5 as 2.
TEST_F(VectorPrintTest, SettingsShapeTheOutput) {
    Vecmat::setIOEpsilon(0.01f);
    EXPECT_EQ(printed(vec<float>({-0.001f, 0.5f})), "   0.00   0.50\n");
    Vecmat::setIOEpsilon(0);
    Vecmat::setIOWidth(4);
    Vecmat::setIOPrecision(0);
    EXPECT_EQ(printed(vec<double>({2.5, -7})), "   2  -7\n");
    Vecmat::setIOPrecision(-3);  // counts as 0
    EXPECT_EQ(printed(vec<double>({3.25})), "   3\n");
    Vecmat::setIOWidth(-6);  // a negative width aligns to the left, as in C
    Vecmat::setIOPrecision(1);
    EXPECT_EQ(printed(vec<double>({1, 2})), "1.0   2.0   \n");
    Vecmat::setIOWidth(30);
    Vecmat::setIOPrecision(20);
    EXPECT_EQ(printed(vec<double>({0.5})), "        0.50000000000000000000\n");
}

// Transposed output puts the title on its own line and each value on a line after it; an empty
// vector prints nothing without a title and only the title line with one.
TEST_F(VectorPrintTest, TransposedOutputPutsOneValuePerLine) {
    Vecmat::setIOTranspose(true);
    EXPECT_EQ(printed(vec<float>({1, 2}), "t"), "t\n   1.00\n   2.00\n");
    EXPECT_EQ(printed(Vector<float>()), "");
    EXPECT_EQ(printed(Vector<float>(), "t"), "t\n");
}

// Printing to std::cout must give the same text as printing to a string stream.
TEST_F(VectorPrintTest, StandardOutputMatchesTheCFormat) {
    testing::internal::CaptureStdout();
    vec<float>({1.5f, -2, 0.004f}).print("v", std::cout);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "v   1.50  -2.00   0.00\n");
}

// The long double tolerance is the double constant 1e-18 widened, which differs from the long
// double literal 1e-18L; for bool the tolerance is true.
TEST(VectorEpsilonTest, TolerancePerType) {
    EXPECT_EQ(Vector<float>::epsilon(), 1e-6f);
    EXPECT_EQ(Vector<double>::epsilon(), 1e-15);
    EXPECT_EQ(Vector<long double>::epsilon(), static_cast<long double>(1e-18));
    EXPECT_NE(Vector<long double>::epsilon(), 1e-18L);
    EXPECT_TRUE(Vector<bool>::epsilon());
}

}  // namespace
