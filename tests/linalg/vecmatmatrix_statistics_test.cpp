// Matrix statistics, histograms and printing.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "common/builders.h"
#include "common/errortesting.h"
#include "linalg/vecmatmatrix.h"
#include "support/sizeerror.h"
#include "support/typeerror.h"
#include "support/vecmat.h"

using namespace testkit;

namespace {

// Each per-row member returns one value per row. For row {3, 1, 2} that is min 1, max 3, sum 6,
// product 6 and mean 2. range() instead returns the lowest and highest element over the whole
// matrix, here 1 and 6. snorm is the sum of all squares: 9+1+4+25+16+36 = 91.
TEST(MatrixStatistics, PerRowValuesOfAFloatMatrix) {
    const Matrix<float> m = mat<float>({{3, 1, 2}, {5, 4, 6}});
    EXPECT_EQ(elements(m.min()), (std::vector<float>{1, 4}));
    EXPECT_EQ(elements(m.max()), (std::vector<float>{3, 6}));
    EXPECT_EQ(elements(m.sum()), (std::vector<float>{6, 15}));
    EXPECT_EQ(elements(m.prod()), (std::vector<float>{6, 120}));
    EXPECT_EQ(elements(m.mean()), (std::vector<float>{2, 5}));
    // Deviations (1, -1, 0) in both rows: 2 / 3.
    EXPECT_EQ(elements(m.var()), (std::vector<float>{2.0f / 3, 2.0f / 3}));
    EXPECT_EQ(elements(m.std()), (std::vector<float>{std::sqrt(2.0f / 3), std::sqrt(2.0f / 3)}));
    EXPECT_EQ(elements(m.range()), (std::vector<float>{1, 6}));
    EXPECT_EQ(m.snorm(), 91.0f);
}

// Whole-matrix members divide by the element count. For the mean 2.5, the squared deviations are
// 2.25, 0.25, 0.25 and 2.25, summing to 5, and 5 / 4 = 1.25. For the long double case the
// deviations from 1e10+1 are ±1, so the variance is exactly 1 at that magnitude.
TEST(MatrixStatistics, WholeMatrixValues) {
    const Matrix<float> m = mat<float>({{1, 2}, {3, 4}});
    EXPECT_EQ(m.mean2(), 2.5f);
    EXPECT_EQ(m.var2(), 1.25f);
    EXPECT_EQ(m.std2(), std::sqrt(1.25f));
    EXPECT_EQ(m.snorm(), 30.0f);
    const Matrix<long double> big = mat<long double>({{1e10L, 1e10L + 2}});
    EXPECT_EQ(big.mean2(), 1e10L + 1);
    EXPECT_EQ(big.var2(), 1.0L);
}

// The cases show that the low and high may come from different rows. Any comparison with NaN is
// false, so a NaN row never replaces a held extreme. By the same rule, a NaN taken from the first
// row is never replaced either.
TEST(MatrixStatistics, RangeTakesEachRowsExtremes) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* name;
        Matrix<double> m;
        double lo, hi;
    };
    const Case cases[] = {
        {"later row raises max and lowers min", mat<double>({{5, 6}, {1, 10}}), 1, 10},
        {"first row holds both", mat<double>({{1, 10}, {5, 6}}), 1, 10},
        {"single element", mat<double>({{-2.5}}), -2.5, -2.5},
        {"NaN row never replaces", mat<double>({{1, 2}, {nan, nan}}), 1, 2},
        {"column matrix", mat<double>({{3}, {-1}, {4}}), -1, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(elements(c.m.range()), (std::vector<double>{c.lo, c.hi}));
    }
    const Vector<double> held = mat<double>({{nan, nan}, {1, 2}}).range();
    EXPECT_TRUE(std::isnan(held[0]) && std::isnan(held[1])) << "a held NaN is never replaced";
}

// All three empty shapes make range() throw, while snorm and the whole-matrix statistics return 0
// instead.
TEST(MatrixStatistics, EmptyShapes) {
    for (const auto& shape : {std::vector<int>{0, 0}, std::vector<int>{0, 3}, std::vector<int>{3, 0}}) {
        SCOPED_TRACE(std::to_string(shape[0]) + "x" + std::to_string(shape[1]));
        const Matrix<float> m(shape[0], shape[1]);
        expectError<SizeError>([&] { m.range(); }, "Vector<T> Matrix<T>::range() const", "This matrix is empty.");
        EXPECT_EQ(m.snorm(), 0.0f);
        EXPECT_EQ(m.mean2(), 0.0f);
        EXPECT_EQ(m.var2(), 0.0f);
        EXPECT_EQ(m.std2(), 0.0f);
    }
    // No rows: empty per-row results, also for the types whose vector
    // members refuse.
    const Matrix<int> none(0, 4);
    EXPECT_EQ(none.min().getSize(), 0);
    EXPECT_EQ(none.mean().getSize(), 0);
    EXPECT_EQ(none.var().getSize(), 0);
    EXPECT_EQ(none.std().getSize(), 0);
    EXPECT_EQ(Matrix<unsigned char>(0, 2).prod().getSize(), 0);
    // Rows without elements: the vector's own error.
    const Matrix<double> hollow(2, 0);
    expectError<SizeError>([&] { hollow.min(); }, "T Vector<T>::min() const", "This vector is empty.");
}

// Per-row members hand each row to the vector. The char case fails inside Vector<char>::mean while
// var() is called, so the row variance goes through the row mean.
TEST(MatrixStatistics, PerRowRefusalsComeFromTheVector) {
    const Matrix<int> m = mat<int>({{1, 2}});
    expectError<TypeError>([&] { m.mean(); }, "int Vector<int>::mean()", "Method not available for type 'int'");
    const Matrix<char> c = mat<char>({{1, 2}});
    expectError<TypeError>([&] { c.var(); }, "char Vector<char>::mean()", "Method not available for type 'char'");
}

// The matrix is default-constructed and empty, yet a float matrix of the same shape returns 0 from
// these members. So for the listed types the type refusal must come before the empty-matrix
// result.
template <typename T>
void expectWholeMatrixRefusals(const char* name) {
    SCOPED_TRACE(name);
    const std::string type = name;
    // The expected message is built from name, so each caller must spell the type exactly as it
    // appears in the signature text.
    const std::string what = "Method not available for type '" + type + "'";
    const Matrix<T> empty;
    expectError<TypeError>([&] { empty.mean2(); }, type + " Matrix<" + type + ">::mean2() const", what);
    expectError<TypeError>([&] { empty.var2(); }, type + " Matrix<" + type + ">::var2() const", what);
    expectError<TypeError>([&] { empty.std2(); }, type + " Matrix<" + type + ">::std2() const", what);
}

TEST(MatrixStatistics, WholeMatrixRefusalsNameTheType) {
    expectWholeMatrixRefusals<bool>("bool");
    expectWholeMatrixRefusals<short>("short");
    expectWholeMatrixRefusals<unsigned short>("unsigned short");
    expectWholeMatrixRefusals<int>("int");
    expectWholeMatrixRefusals<unsigned int>("unsigned int");
}

TEST(MatrixStatistics, ByteTypesComputeInTheirOwnArithmetic) {
    // mean 10; the squared deviations sum to 200, held in char as -56;
    // -56 / 2 = -28. The root of a negative variance is taken as 0.
    const Matrix<char> c = mat<char>({{0}, {20}});
    EXPECT_EQ(c.mean2(), 10);
    EXPECT_EQ(c.var2(), -28);
    EXPECT_EQ(c.std2(), 0);
    // 7 / 2 truncates to 3; deviations (-3, 4): 25 / 2 = 12; root 3.46 -> 3.
    const Matrix<char> d = mat<char>({{0, 7}});
    EXPECT_EQ(d.mean2(), 3);
    EXPECT_EQ(d.var2(), 12);
    EXPECT_EQ(d.std2(), 3);
    // 250 + 10 wraps to 4 in unsigned char.
    const Matrix<unsigned char> u = mat<unsigned char>({{250}, {10}});
    // The wrapped sum 4, divided by two elements, gives 2.
    EXPECT_EQ(u.mean2(), 2);
}

// The second argument acts as the bin width from the first, and values outside the bins are
// counted in the nearest end bin. Traced: 0.5→0, 1.5→1, 2.5→2, and 7 is clamped into bin 2, giving
// {1, 1, 2}; -3 is clamped into bin 0. In the int case with width 2, each pair 0-1, 2-3, 4-5, 6-7
// fills one bin.
TEST(MatrixHistogram, CountsEveryElementOnce) {
    EXPECT_EQ(elements(mat<double>({{0.5, 1.5}, {2.5, 7}}).histogram(0, 1, 3)), (std::vector<unsigned int>{1, 1, 2}));
    EXPECT_EQ(elements(mat<double>({{-3}}).histogram(0, 1, 3)), (std::vector<unsigned int>{1, 0, 0}));
    EXPECT_EQ(elements(mat<int>({{0, 1, 2, 3}, {4, 5, 6, 7}}).histogram(0, 2, 4)),
              (std::vector<unsigned int>{2, 2, 2, 2}));
    // A matrix with no elements gives all-zero bins, and with zero bins an empty result. The
    // zero-bin refusal in the next test applies only when there are elements to count.
    EXPECT_EQ(elements(Matrix<float>(3, 0).histogram(0, 1, 2)), (std::vector<unsigned int>{0, 0}));
    EXPECT_EQ(Matrix<float>(3, 0).histogram(0, 1, 0).getSize(), 0);
}

TEST(MatrixHistogram, ZeroBinsForElementsIsRefused) {
    const Matrix<float> m = mat<float>({{1, 2}});
    expectError<SizeError>([&] { m.histogram(0, 1, 0); },
                           "Vector<unsigned int> Matrix<T>::histogram(T, T, unsigned int) const",
                           "Invalid number of bins");
    // A bin count of three billion is refused with the same message.
    expectError<SizeError>([&] { m.histogram(0, 1, 3000000000u); },
                           "Vector<unsigned int> Matrix<T>::histogram(T, T, unsigned int) const",
                           "Invalid number of bins");
}

// Builds the expected text for one element: width 7 and two decimals, matching the settings made
// in SetUp.
std::string formatted(double x) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%7.2lf", x);
    return buffer;
}

class MatrixPrint : public ::testing::Test {
protected:
    // These IO settings are process-wide statics. TearDown runs SetUp again so a transpose flag or
    // width set by one test cannot reach later tests.
    void SetUp() override {
        Vecmat::setIOWidth(7);
        Vecmat::setIOPrecision(2);
        Vecmat::setIOEpsilon(0);
        Vecmat::setIOTranspose(false);
    }
    void TearDown() override { SetUp(); }
};

// Expected output is the title line, left out when the title is empty, then each row's formatted
// elements and a newline. The transpose setting does not change this output, and print leaves the
// flag as it was set.
TEST_F(MatrixPrint, TitleThenOneLinePerRow) {
    const std::string rows = formatted(1) + formatted(-2.5) + "\n" + formatted(3) + formatted(0.125) + "\n";
    const Matrix<double> m = mat<double>({{1, -2.5}, {3, 0.125}});
    struct Case {
        const char* name;
        std::string title;
        bool transpose;
    };
    for (const Case& c : {Case{"titled", "A matrix", false}, Case{"untitled", "", false},
                          Case{"transpose setting on", "T", true}}) {
        SCOPED_TRACE(c.name);
        Vecmat::setIOTranspose(c.transpose);
        std::ostringstream out;
        m.print(c.title, out);
        EXPECT_EQ(out.str(), (c.title.empty() ? "" : c.title + "\n") + rows);
        EXPECT_EQ(Vecmat::getIOTranspose(), c.transpose);
    }
}

// A 0x3 matrix prints only its title, and an empty title with no rows prints nothing. A 2x0 matrix
// prints one empty line per row after the title.
TEST_F(MatrixPrint, EmptyShapes) {
    std::ostringstream none;
    Matrix<float>(0, 3).print("Title", none);
    EXPECT_EQ(none.str(), "Title\n");
    std::ostringstream nothing;
    Matrix<float>().print("", nothing);
    EXPECT_EQ(nothing.str(), "");
    std::ostringstream hollow;
    Matrix<int>(2, 0).print("H", hollow);
    EXPECT_EQ(hollow.str(), "H\n\n\n");
}

}  // namespace
