// Matrix comparison, element-wise and scalar arithmetic, and products.

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "common/builders.h"
#include "common/errortesting.h"
#include "common/typelists.h"
#include "linalg/vecmatmatrix.h"
#include "linalg/vecmatsquarematrix.h"
#include "support/matherror.h"
#include "support/sizeerror.h"

using namespace testkit;

namespace {

// Expected-value type for elements(), written as nested vectors of any element type.
template <typename T>
using Rows = std::vector<std::vector<T>>;

// Equality needs both dimensions to match and then compares element by element with ==, so IEEE
// rules apply: +0 equals -0 and NaN never equals NaN.
TEST(MatrixComparison, ShapeAndElementsDecide) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* name;
        Matrix<double> a, b;
        bool equal;
    };
    const Case cases[] = {
        {"same values", mat<double>({{1, 2}, {3, 4}}), mat<double>({{1, 2}, {3, 4}}), true},
        {"one element differs", mat<double>({{1, 2}, {3, 4}}), mat<double>({{1, 2}, {3, 5}}), false},
        {"same values, other shape", mat<double>({{1, 2, 3}, {4, 5, 6}}),
         mat<double>({{1, 2}, {3, 4}, {5, 6}}), false},
        {"0x3 and 0x3", Matrix<double>(0, 3), Matrix<double>(0, 3), true},
        {"0x3 and 0x4", Matrix<double>(0, 3), Matrix<double>(0, 4), false},
        {"+0 and -0", mat<double>({{0.0}}), mat<double>({{-0.0}}), true},
        {"NaN", mat<double>({{nan}}), mat<double>({{nan}}), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.a == c.b, c.equal);
        EXPECT_EQ(c.a != c.b, !c.equal);
    }
    const Matrix<double> withNaN = mat<double>({{1, nan}});
    // Comparing a matrix with itself still reaches the NaN element, so == does not shortcut on
    // identity.
    EXPECT_FALSE(withNaN == withNaN);
    EXPECT_TRUE(withNaN != withNaN);
    // Class plays no part.
    const SquareMatrix<double> s(mat<double>({{1, 2}, {3, 4}}));
    // A SquareMatrix compares equal to a plain Matrix that holds the same elements.
    EXPECT_TRUE(s == mat<double>({{1, 2}, {3, 4}}));
}

TEST(MatrixArithmetic, ElementWiseOperatorsOnReals) {
    const Matrix<double> a = mat<double>({{1, 2}, {3, 4}});
    const Matrix<double> b = mat<double>({{10, 20}, {30, 40}});
    EXPECT_EQ(elements(a + b), (Rows<double>{{11, 22}, {33, 44}}));
    EXPECT_EQ(elements(a - b), (Rows<double>{{-9, -18}, {-27, -36}}));
    EXPECT_EQ(elements(-a), (Rows<double>{{-1, -2}, {-3, -4}}));
    // pointwiseProduct multiplies entry by entry, unlike operator*.
    EXPECT_EQ(elements(a.pointwiseProduct(b)), (Rows<double>{{10, 40}, {90, 160}}));
    // Scalar + and - act on every element, not only the diagonal.
    EXPECT_EQ(elements(a - 1.0), (Rows<double>{{0, 1}, {2, 3}}));
    EXPECT_EQ(elements(a + 1.0), (Rows<double>{{2, 3}, {4, 5}}));
    EXPECT_EQ(elements(a * 3.0), (Rows<double>{{3, 6}, {9, 12}}));
    EXPECT_EQ(elements(a / 4.0), (Rows<double>{{0.25, 0.5}, {0.75, 1}}));
    // None of the operators above changed a.
    EXPECT_EQ(elements(a), (Rows<double>{{1, 2}, {3, 4}}));
    // Division is a true division, not a product with the reciprocal.
    EXPECT_EQ((mat<double>({{0.3}}) / 0.1)(0, 0), 0.3 / 0.1);
    // Real division by zero is not refused: 1 / 0.0 gives infinity, unlike the integral case in
    // IntegralDivision.
    EXPECT_TRUE(std::isinf((a / 0.0)(0, 0)));
    // The sign of zero survives scaling: 0 · -1 gives -0.
    EXPECT_TRUE(std::signbit((mat<double>({{0.0}}) * -1.0)(0, 0)));
}

TEST(MatrixArithmetic, InPlaceOperatorsIncludingSelf) {
    Matrix<int> x = mat<int>({{1, 2}, {3, 4}});
    // Self-addition doubles each element: 1, 2, 3, 4 becomes 2, 4, 6, 8.
    x += x;
    EXPECT_EQ(elements(x), (Rows<int>{{2, 4}, {6, 8}}));
    x -= mat<int>({{1, 1}, {1, 1}});
    EXPECT_EQ(elements(x), (Rows<int>{{1, 3}, {5, 7}}));
    x *= 2;
    x += 1;
    x -= 3;
    // Trace: {1,3,5,7} times 2 is {2,6,10,14}, plus 1 is {3,7,11,15}, minus 3 is {0,4,8,12}, and
    // divided by 2 is {0,2,4,6}.
    x /= 2;
    EXPECT_EQ(elements(x), (Rows<int>{{0, 2}, {4, 6}}));
    x -= x;
    EXPECT_EQ(elements(x), (Rows<int>{{0, 0}, {0, 0}}));

    SquareMatrix<double> s(mat<double>({{1, 2}, {3, 4}}));
    // *= is a matrix product even with itself as operand: [[1,2],[3,4]] squared is
    // [[7,10],[15,22]].
    s *= s;
    EXPECT_EQ(elements(s), (Rows<double>{{7, 10}, {15, 22}}));
}

TEST(MatrixArithmetic, ResultsAreNewPlainMatrices) {
    const SquareMatrix<double> s(mat<double>({{1, 2}, {3, 4}}));
    // Operators on a SquareMatrix return a plain Matrix, so resizing to a non-square shape is
    // accepted.
    Matrix<double> r = s - 1.0;
    r.setSize(1, 3);  // a square matrix would refuse this
    Matrix<double> sum = s + s;
    sum.setSize(2, 5);
    EXPECT_EQ(sum.getSize2(), 5);
    EXPECT_EQ(elements(s), (Rows<double>{{1, 2}, {3, 4}}));
}

TEST(MatrixArithmetic, WrapAroundAndBooleanArithmetic) {
    // 200 + 100 = 300 wraps to 300 - 256 = 44.
    EXPECT_EQ(elements(mat<unsigned char>({{200}}) + mat<unsigned char>({{100}})),
              (Rows<unsigned char>{{44}}));
    EXPECT_EQ(elements(-mat<unsigned char>({{1, 0}})), (Rows<unsigned char>{{255, 0}}));
    EXPECT_EQ(elements(-mat<unsigned int>({{1}})), (Rows<unsigned int>{{4294967295u}}));
    // 100 · 2 = 200 is expected as -56, which is 200 - 256.
    EXPECT_EQ(elements(mat<char>({{100}}) * mat<char>({{2}})), (Rows<char>{{-56}}));
    // Negating SHRT_MIN wraps back to SHRT_MIN.
    EXPECT_EQ(elements(-mat<short>({{SHRT_MIN}})), (Rows<short>{{SHRT_MIN}}));
    EXPECT_EQ(elements(mat<int>({{INT_MAX}}) + mat<int>({{1}})), (Rows<int>{{INT_MIN}}));
    // Integer division truncates toward zero: -7 / 2 gives -3.
    EXPECT_EQ(elements(mat<int>({{7, -7}}) / 2), (Rows<int>{{3, -3}}));
    EXPECT_EQ(elements(mat<int>({{INT_MIN}}) / -1), (Rows<int>{{INT_MIN}}));
    // 65535 is -1 modulo 65536, so its square reduces to 1.
    EXPECT_EQ(elements(mat<unsigned short>({{65535}}) * mat<unsigned short>({{65535}})),
              (Rows<unsigned short>{{1}}));

    const Matrix<bool> tf = mat<bool>({{true, false}});
    const Matrix<bool> tt = mat<bool>({{true, true}});
    // bool results are nonzero-is-true: 1 + 1 gives true, 0 - 1 = -1 gives true, and -1 gives
    // true.
    EXPECT_EQ(elements(tf + tt), (Rows<bool>{{true, true}}));
    EXPECT_EQ(elements(tf - tt), (Rows<bool>{{false, true}}));
    EXPECT_EQ(elements(-tf), (Rows<bool>{{true, false}}));
    EXPECT_EQ(elements(tf.pointwiseProduct(tt)), (Rows<bool>{{true, false}}));
    EXPECT_EQ(elements(tf / true), (Rows<bool>{{true, false}}));
    // The product sums true·true twice and yields true; in the second, true·false + false·true
    // yields false.
    EXPECT_EQ(elements(tt * mat<bool>({{true}, {true}})), (Rows<bool>{{true}}));
    EXPECT_EQ(elements(tf * mat<bool>({{false}, {true}})), (Rows<bool>{{false}}));
}

template <typename T>
class IntegralDivision : public ::testing::Test {};
TYPED_TEST_SUITE(IntegralDivision, IntegralTypes);

TYPED_TEST(IntegralDivision, ZeroDivisorIsRefusedBeforeAnythingChanges) {
    using T = TypeParam;
    Matrix<T> m = mat<T>({{T(1), T(0)}});
    // The zero divisor is refused before any element is divided, so m keeps {1, 0}.
    expectError<MathError>([&] { m /= T(0); }, "void Matrix<T>::operator/=(const T)", "Division by zero");
    expectError<MathError>([&] { m / T(0); }, "Matrix<T> Matrix<T>::operator/(const T) const", "Division by zero");
    EXPECT_EQ(elements(m), (Rows<T>{{T(1), T(0)}}));
}

TEST(MatrixArithmetic, SizeErrorsChangeNothing) {
    Matrix<double> a = mat<double>({{1, 2, 3}, {4, 5, 6}});
    const Matrix<double> other = mat<double>({{1, 2}, {3, 4}, {5, 6}});
    const char* differ = "The dimensions of the two matrices differ";
    const char* incompatible = "The dimensions of the two matrices are not compatible";
    expectError<SizeError>([&] { a + other; }, "Matrix<T> Matrix<T>::operator+(const Matrix&) const", differ);
    expectError<SizeError>([&] { a - other; }, "Matrix<T> Matrix<T>::operator-(const Matrix&) const", differ);
    expectError<SizeError>([&] { a.pointwiseProduct(other); },
                           "Matrix<T> Matrix<T>::pointwiseProduct(const Matrix&) const", differ);
    expectError<SizeError>([&] { a += other; }, "void Matrix<T>::operator+=(const Matrix&)", differ);
    expectError<SizeError>([&] { a -= other; }, "void Matrix<T>::operator-=(const Matrix&)", differ);
    // a is 2 by 3, so a·a pairs 3 columns with 2 rows and is refused.
    expectError<SizeError>([&] { a * a; }, "Matrix<T> Matrix<T>::operator*(const Matrix&) const", incompatible);
    expectError<SizeError>([&] { a *= a; }, "void Matrix<T>::operator*=(const Matrix&)", incompatible);
    expectError<SizeError>([&] { a * vec<double>({1, 1}); }, "Vector<T> Matrix<T>::operator*(const Vector<T>&)",
                           "Incompatible vector and matrix dimensions");
    // No failing call left a partly changed.
    EXPECT_EQ(elements(a), (Rows<double>{{1, 2, 3}, {4, 5, 6}}));
}

TEST(MatrixArithmetic, RowsResizedThroughAccessRaiseTheRowError) {
    Matrix<int> a = mat<int>({{1, 2}, {3, 4}});
    Matrix<int> b = mat<int>({{1, 1}, {1, 1}});
    // Resizing one row through operator[] makes b ragged, so the error comes from the row-level
    // Vector operation.
    b[1].setSize(3);
    b[1].fill(1);
    const char* what = "Incompatible vector dimensions";
    expectError<SizeError>([&] { a + b; }, "Vector Vector<T>::operator+(const Vector&) const", what);
    expectError<SizeError>([&] { a - b; }, "Vector<T> Vector<T>::operator-(const Vector&) const", what);
    // In place, the rows before the failing one are already changed.
    expectError<SizeError>([&] { a -= b; }, "void Vector<T>::operator-=(const Vector&)", what);
    // Row 0 became 1 - 1 and 2 - 1 before row 1 threw; row 1 kept 3, 4.
    EXPECT_EQ(elements(a), (Rows<int>{{0, 1}, {3, 4}}));
    expectError<SizeError>([&] { a += b; }, "void Vector<T>::operator+=(const Vector&)", what);
    // Row 0 goes back to 1, 2 before row 1 throws again.
    EXPECT_EQ(elements(a), (Rows<int>{{1, 2}, {3, 4}}));
    Matrix<int> c = mat<int>({{1, 2}, {3, 4}});
    c[1].setSize(3);
    // The matrix-vector product uses scalarProduct on each row, so the ragged row raises that
    // method's size error.
    expectError<SizeError>([&] { c * vec<int>({1, 1}); }, "T Vector<T>::scalarProduct(const Vector&) const",
                           "The two vectors have different sizes");
}

TEST(MatrixProduct, HandComputedCases) {
    // Top-left entry: 1·5 + 2·7 = 19.
    EXPECT_EQ(elements(mat<int>({{1, 2}, {3, 4}}) * mat<int>({{5, 6}, {7, 8}})), (Rows<int>{{19, 22}, {43, 50}}));
    const Matrix<double> a = mat<double>({{1, 0, 2}, {-1, 3, 1}});
    const Matrix<double> b = mat<double>({{3, 1, 0, 1}, {2, 1, 1, 0}, {1, 0, 2, 1}});
    EXPECT_EQ(elements(a * b), (Rows<double>{{5, 1, 4, 3}, {4, 2, 5, 0}}));
    EXPECT_EQ(elements(a * vec<double>({1, 1, 1})), (std::vector<double>{3, 3}));

    // An empty inner dimension gives a 2 by 3 matrix of zeros, not an empty result.
    Matrix<double> zeros = Matrix<double>(2, 0) * Matrix<double>(0, 3);
    EXPECT_EQ(elements(zeros), (Rows<double>{{0, 0, 0}, {0, 0, 0}}));
    // Zero rows keep the right operand's column count of 2.
    Matrix<double> noRows = Matrix<double>(0, 3) * Matrix<double>(3, 2);
    EXPECT_EQ(noRows.getSize1(), 0);
    EXPECT_EQ(noRows.getSize2(), 2);
    EXPECT_EQ(elements(Matrix<double>(2, 0) * Vector<double>()), (std::vector<double>{0, 0}));
    EXPECT_EQ((Matrix<double>(0, 2) * vec<double>({1, 2})).getSize(), 0);
}

TEST(MatrixProduct, InPlaceProductResizesThroughTheVirtualResize) {
    const Matrix<double> b = mat<double>({{1, 0}, {0, 1}, {1, 1}});
    Matrix<double> plain = mat<double>({{1, 2, 3}, {4, 5, 6}, {7, 8, 9}});
    // 3 by 3 times 3 by 2 resizes plain to 3 by 2; row 0 is (1 + 3, 2 + 3) = (4, 5).
    plain *= b;
    EXPECT_EQ(elements(plain), (Rows<double>{{4, 5}, {10, 11}, {16, 17}}));

    SquareMatrix<double> s(mat<double>({{1, 2, 3}, {4, 5, 6}, {7, 8, 9}}));
    // The resize goes through SquareMatrix::setSize, which refuses n ≠ p before any element is
    // written, so s keeps its values.
    expectError<SizeError>([&] { s *= b; }, "void SquareMatrix<T>::setSize(const int, const int)",
                           "Arguments n and p have distinct values.");
    EXPECT_EQ(elements(s), (Rows<double>{{1, 2, 3}, {4, 5, 6}, {7, 8, 9}}));
}

// Each element must get its terms in increasing k, each step rounded to T:
// compare with that sum written out, on sizes that cross the blocking of the
// product and with values whose rounding depends on the order.
template <typename T>
class ProductOrder : public ::testing::Test {};
TYPED_TEST_SUITE(ProductOrder, RealTypes);

TYPED_TEST(ProductOrder, ElementsAreSummedInIncreasingK) {
    using T = TypeParam;
    // A fixed seed keeps the inputs, and so the exact rounding, reproducible.
    std::mt19937 rng(12345);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    const int shapes[][3] = {{3, 700, 5}, {2, 9000, 3}, {4, 33, 9000}, {1, 1, 1}};
    for (const auto& sh : shapes) {
        const int n = sh[0], p = sh[1], r = sh[2];
        Matrix<T> a(n, p), b(p, r);
        // Mixed magnitudes make the rounding of a float sum order-dependent.
        for (int i = 0; i < n; ++i)
            for (int k = 0; k < p; ++k) a(i, k) = static_cast<T>(u(rng) * std::pow(10.0, (k % 7) - 3));
        for (int k = 0; k < p; ++k)
            for (int j = 0; j < r; ++j) b(k, j) = static_cast<T>(u(rng));
        const Matrix<T> c = a * b;
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < r; j += std::max(1, r / 7)) {
                T s = T(0);
                for (int k = 0; k < p; ++k) {
                    const T term = a(i, k) * b(k, j);
                    // Each term is rounded to T before being added, which is the order and
                    // rounding the product must match.
                    s = s + term;
                }
                // The comparison is exact and stops at the first mismatch, reporting the shape and
                // position.
                ASSERT_EQ(c(i, j), s) << n << "x" << p << "x" << r << " at " << i << "," << j;
            }
    }
}

TEST(MatrixProduct, NarrowTypesReduceEveryStep) {
    // 16 * 16 = 256 wraps to 0 in unsigned char at every step.
    const Matrix<unsigned char> a = mat<unsigned char>({{16, 16, 1}});
    const Matrix<unsigned char> b = mat<unsigned char>({{16}, {16}, {7}});
    EXPECT_EQ(elements(a * b), (Rows<unsigned char>{{7}}));
    // The matrix-vector product is checked against the same value as the matrix product.
    EXPECT_EQ(elements(a * vec<unsigned char>({16, 16, 7})), (std::vector<unsigned char>{7}));
    const Matrix<short> c = mat<short>({{SHRT_MAX, 1}});
    // SHRT_MAX + 1 wraps to SHRT_MIN.
    EXPECT_EQ(elements(c * mat<short>({{1}, {1}})), (Rows<short>{{SHRT_MIN}}));
}

}  // namespace
