// Square matrices: construction, square resizing, identity, bands and trace.

#include "linalg/vecmatsquarematrix.h"

#include <gtest/gtest.h>

#include <climits>
#include <vector>

#include "support/sizeerror.h"
#include "common/builders.h"
#include "common/errortesting.h"
#include "common/typelists.h"

using namespace testkit;

namespace {

// Nested rows that the results of elements() are compared against, row by row.
template <typename T>
using Rows = std::vector<std::vector<T>>;

template <typename T>
class SquareTyped : public ::testing::Test {};
TYPED_TEST_SUITE(SquareTyped, GeometryTypes);

TYPED_TEST(SquareTyped, ConstructionAndSquareResizing) {
    using T = TypeParam;
    SquareMatrix<T> empty;
    EXPECT_EQ(empty.getSize(), 0);
    EXPECT_EQ(empty.getSize2(), 0);
    SquareMatrix<T> s(3);
    EXPECT_EQ(s.getSize(), 3);
    EXPECT_EQ(s.getSize(1), 3);
    EXPECT_EQ(s.getSize(2), 3);
    // The two-out-argument getSize fills rows and columns; n * 10 + p == 33 checks that both are 3
    // in one assertion.
    int n = 0, p = 0;
    s.getSize(n, p);
    EXPECT_EQ(n * 10 + p, 33);
    // With one argument, setSize resizes to a square of that order.
    s.setSize(2);
    EXPECT_EQ(s.getSize2(), 2);
    s.setOnes(2);
    EXPECT_EQ(elements(s), (Rows<T>{{1, 1}, {1, 1}}));
    s.setZeros(1);
    EXPECT_EQ(elements(s), (Rows<T>{{0}}));
    s.setOnes();
    EXPECT_EQ(elements(s), (Rows<T>{{1}}));
    // Two-argument forms go through setSize(n, p), which raises SizeError when n and p differ, so
    // setOnes(1, 2) fails with setSize's signature in the message.
    expectError<SizeError>([&] { s.setOnes(1, 2); }, "void SquareMatrix<T>::setSize(const int, const int)",
                           "Arguments n and p have distinct values.");
}

// Without an argument, setIdentity keeps the current order (2 here); with one, it resizes first;
// an empty matrix stays empty.
TYPED_TEST(SquareTyped, IdentityKeepsOrResizes) {
    using T = TypeParam;
    SquareMatrix<T> s(mat<T>({{T(5), T(5)}, {T(5), T(5)}}));
    s.setIdentity();
    EXPECT_EQ(elements(s), (Rows<T>{{1, 0}, {0, 1}}));
    s.setIdentity(3);
    EXPECT_EQ(elements(s), (Rows<T>{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}));
    SquareMatrix<T> none;
    none.setIdentity();
    EXPECT_EQ(none.getSize(), 0);
}

// upperDiagonal and lowerDiagonal are the bands one above and one below the diagonal, n - 1 long;
// trace is 1 + 5 + 9 = 15. Order 1 gives empty bands, and order 0 gives empty bands and a trace of
// 0.
TYPED_TEST(SquareTyped, BandsAndTrace) {
    using T = TypeParam;
    const SquareMatrix<T> s(mat<T>({{T(1), T(2), T(3)}, {T(4), T(5), T(6)}, {T(7), T(8), T(9)}}));
    EXPECT_EQ(elements(s.diagonal()), (std::vector<T>{1, 5, 9}));
    EXPECT_EQ(elements(s.upperDiagonal()), (std::vector<T>{2, 6}));
    EXPECT_EQ(elements(s.lowerDiagonal()), (std::vector<T>{4, 8}));
    EXPECT_EQ(s.trace(), T(15));
    const SquareMatrix<T> one(mat<T>({{T(-3)}}));
    EXPECT_EQ(elements(one.diagonal()), (std::vector<T>{-3}));
    EXPECT_EQ(one.upperDiagonal().getSize(), 0);
    EXPECT_EQ(one.lowerDiagonal().getSize(), 0);
    EXPECT_EQ(one.trace(), T(-3));
    const SquareMatrix<T> none;
    EXPECT_EQ(none.diagonal().getSize(), 0);
    EXPECT_EQ(none.upperDiagonal().getSize(), 0);
    EXPECT_EQ(none.lowerDiagonal().getSize(), 0);
    EXPECT_EQ(none.trace(), T(0));
}

// The test expects the sum to wrap at int width: INT_MAX + 1 gives INT_MIN.
TEST(SquareMatrix, IntegralTraceWraps) {
    const SquareMatrix<int> s(mat<int>({{INT_MAX, 0}, {0, 1}}));
    EXPECT_EQ(s.trace(), INT_MIN);
}

// swap exchanges matrices of different orders, 1 and 2.
TEST(SquareMatrix, SwapWithSquareMatrixKeepsBothSquare) {
    SquareMatrix<double> a(mat<double>({{1}}));
    SquareMatrix<double> b(mat<double>({{1, 2}, {3, 4}}));
    a.swap(b);
    EXPECT_EQ(elements(a), (Rows<double>{{1, 2}, {3, 4}}));
    EXPECT_EQ(elements(b), (Rows<double>{{1}}));
}

// The copy is independent of its source: writing b(0, 0) leaves a alone, and assigning into an
// order-3 matrix takes the source's order 2.
TEST(SquareMatrix, CopyAndAssignmentBetweenSquareMatrices) {
    const SquareMatrix<float> a(mat<float>({{1, 2}, {3, 4}}));
    SquareMatrix<float> b(a);
    SquareMatrix<float> c(3);
    c = a;
    b(0, 0) = 7;
    EXPECT_EQ(a(0, 0), 1);
    EXPECT_EQ(elements(c), (Rows<float>{{1, 2}, {3, 4}}));
}

}  // namespace
