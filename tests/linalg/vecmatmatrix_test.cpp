// Matrix storage, construction, access, rows, columns and blocks.

#include "linalg/vecmatmatrix.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>
#include <vector>

#include "linalg/vecmatsquarematrix.h"
#include "support/sizeerror.h"
#include "support/usageerror.h"
#include "common/builders.h"
#include "common/errortesting.h"

using Rows = std::vector<std::vector<double>>;
using namespace testkit;

namespace {

// n and p are the requested shape. rowsHeld and rowLength are what the row storage must show; for
// 0x5 no row exists, though getSize2 still reports 5.
struct ShapeCase {
    const char* name;
    int n, p;
    int rowsHeld;     // row vectors that exist
    int rowLength;    // length each row reports
};

// getSize(k) gives rows for 1, columns for 2 and 0 for any other k. The two-argument form writes
// through references; the -1 seeds prove both outputs were written.
TEST(MatrixStorage, SizedConstructionKeepsCountsAsPassed) {
    const ShapeCase cases[] = {
        {"0x0", 0, 0, 0, 0}, {"0x5", 0, 5, 0, 0}, {"3x0", 3, 0, 3, 0}, {"2x3", 2, 3, 2, 3}, {"1x1", 1, 1, 1, 1},
    };
    for (const ShapeCase& c : cases) {
        SCOPED_TRACE(c.name);
        Matrix<double> m(c.n, c.p);
        EXPECT_EQ(m.getSize1(), c.n);
        EXPECT_EQ(m.getSize2(), c.p);
        // Seeded with -1 so an output that is never written fails the comparison against 0.
        int n = -1, p = -1;
        m.getSize(n, p);
        EXPECT_EQ(n, c.n);
        EXPECT_EQ(p, c.p);
        EXPECT_EQ(elements(m.getSize()), (std::vector<int>{c.n, c.p}));
        EXPECT_EQ(m.getSize(1), c.n);
        EXPECT_EQ(m.getSize(2), c.p);
        EXPECT_EQ(m.getSize(0), 0);
        EXPECT_EQ(m.getSize(3), 0);
        for (int i = 0; i < c.rowsHeld; ++i) EXPECT_EQ(m[i].getSize(), c.rowLength);
    }
    Matrix<int> empty;
    EXPECT_EQ(empty.getSize1(), 0);
    EXPECT_EQ(empty.getSize2(), 0);
}

// A setSize call with the same shape keeps every row buffer, so both the pointer and the value 12
// survive. A new shape gives each row the new length. The test does not rely on what those rows
// contain, hence setZeros before comparing.
TEST(MatrixStorage, SetSizeKeepsContentsOnlyForTheSameShape) {
    Matrix<int> m = mat<int>({{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}});
    const int* before = m[1].data();
    m.setSize(3, 4);
    EXPECT_EQ(m[1].data(), before);
    EXPECT_EQ(m(2, 3), 12);
    m.setSize(3, 5);
    EXPECT_EQ(m.getSize2(), 5);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(m[i].getSize(), 5);
    m.setZeros();
    EXPECT_EQ(elements(m), (std::vector<std::vector<int>>(3, std::vector<int>(5, 0))));
    // Zero rows still records the requested column count.
    m.setSize(0, 7);
    EXPECT_EQ(m.getSize1(), 0);
    EXPECT_EQ(m.getSize2(), 7);
}

// The Vector<int> form reads {n, p} and reaches the overridden two-int setSize. So a SquareMatrix
// refuses {2, 3} and stays 2x2. A vector with fewer than two counts throws before any change.
TEST(MatrixStorage, SetSizeFromVectorGoesThroughTheVirtualResize) {
    Matrix<float> m;
    m.setSize(vec<int>({2, 3}));
    EXPECT_EQ(m.getSize1(), 2);
    EXPECT_EQ(m.getSize2(), 3);
    SquareMatrix<float> s(2);
    expectError<SizeError>([&] { s.setSize(vec<int>({2, 3})); },
                           "void SquareMatrix<T>::setSize(const int, const int)",
                           "Arguments n and p have distinct values.");
    EXPECT_EQ(s.getSize1(), 2);
    EXPECT_EQ(s.getSize2(), 2);
    // Fewer than two counts cannot name a shape.
    for (const Vector<int>& bad : {Vector<int>(), vec<int>({4})}) {
        expectError<SizeError>([&] { m.setSize(bad); }, "void Matrix<T>::setSize(const Vector<int>&)",
                               "Size vector must hold two elements");
        EXPECT_EQ(m.getSize1(), 2);
    }
}

// Copy construction and copy assignment each give the target its own rows, so writes to the copy
// never reach the source.
TEST(MatrixStorage, CopiesAreDeep) {
    Matrix<double> a = mat<double>({{1, 2}, {3, 4}});
    Matrix<double> b(a);
    b(0, 0) = 9;
    EXPECT_EQ(a(0, 0), 1);
    Matrix<double> c;
    c = a;
    c(1, 1) = 8;
    EXPECT_EQ(a(1, 1), 4);
    EXPECT_EQ(elements(c), (Rows{{1, 2}, {3, 8}}));
    EXPECT_NE(c[0].data(), a[0].data());
}

// Assigning a matrix of the same shape copies values into the target's existing row buffers.
// Assigning a matrix to itself leaves its values intact.
TEST(MatrixStorage, AssignmentReusesStorageOfTheSameShapeAndHandlesSelf) {
    Matrix<double> a = mat<double>({{1, 2}, {3, 4}});
    Matrix<double> b = mat<double>({{5, 6}, {7, 8}});
    const double* row0 = b[0].data();
    b = a;
    EXPECT_EQ(b[0].data(), row0);
    EXPECT_EQ(elements(b), (Rows{{1, 2}, {3, 4}}));
    Matrix<double>& self = a;
    a = self;
    EXPECT_EQ(elements(a), (Rows{{1, 2}, {3, 4}}));
}

// true builds a 1xn row and false an nx1 column. An empty vector therefore yields a 1x0 matrix
// holding one empty row, or a 0x1 matrix holding no rows.
TEST(MatrixStorage, ConstructionFromAVector) {
    const Vector<int> v = vec<int>({1, 2, 3});
    Matrix<int> row(v, true);
    EXPECT_EQ(row.getSize1(), 1);
    EXPECT_EQ(row.getSize2(), 3);
    EXPECT_EQ(elements(row), (std::vector<std::vector<int>>{{1, 2, 3}}));
    Matrix<int> col(v, false);
    EXPECT_EQ(col.getSize1(), 3);
    EXPECT_EQ(col.getSize2(), 1);
    EXPECT_EQ(elements(col), (std::vector<std::vector<int>>{{1}, {2}, {3}}));

    Matrix<int> emptyRow(Vector<int>(), true);
    EXPECT_EQ(emptyRow.getSize1(), 1);
    EXPECT_EQ(emptyRow.getSize2(), 0);
    EXPECT_EQ(emptyRow[0].getSize(), 0);
    Matrix<int> emptyCol(Vector<int>(), false);
    EXPECT_EQ(emptyCol.getSize1(), 0);
    EXPECT_EQ(emptyCol.getSize2(), 1);
}

// Both sizes and the row buffers trade places, so a's old first row now sits at b[0].
TEST(MatrixStorage, SwapExchangesStorageWithoutCopying) {
    Matrix<int> a = mat<int>({{1, 2, 3}, {4, 5, 6}});
    Matrix<int> b = mat<int>({{7}, {8}, {9}, {10}});
    const int* a0 = a[0].data();
    a.swap(b);
    EXPECT_EQ(a.getSize1(), 4);
    EXPECT_EQ(a.getSize2(), 1);
    EXPECT_EQ(b.getSize1(), 2);
    EXPECT_EQ(b.getSize2(), 3);
    EXPECT_EQ(b[0].data(), a0);
    EXPECT_EQ(elements(a), (std::vector<std::vector<int>>{{7}, {8}, {9}, {10}}));
}

// fill, setOnes and apply walk each row over that row's own size, not getSize2, so all four
// entries of the lengthened row are written. setZeros(2, 1) resizes before filling. On a matrix
// with no rows all three are no-ops.
TEST(MatrixStorage, FillMembersWalkEachRowOverItsOwnLength) {
    Matrix<int> m(2, 3);
    m.fill(7);
    EXPECT_EQ(elements(m), (std::vector<std::vector<int>>{{7, 7, 7}, {7, 7, 7}}));
    m[1].setSize(4);  // breaks the invariant on purpose
    m.fill(5);
    EXPECT_EQ(elements(m), (std::vector<std::vector<int>>{{5, 5, 5}, {5, 5, 5, 5}}));
    m.setOnes();
    EXPECT_EQ(elements(m), (std::vector<std::vector<int>>{{1, 1, 1}, {1, 1, 1, 1}}));
    m.apply([](int x) { return 2 * x + 1; });
    EXPECT_EQ(elements(m), (std::vector<std::vector<int>>{{3, 3, 3}, {3, 3, 3, 3}}));

    Matrix<bool> flags(1, 2);
    flags.setOnes();
    EXPECT_EQ(elements(flags), (std::vector<std::vector<bool>>{{true, true}}));
    flags.setZeros(2, 1);
    EXPECT_EQ(elements(flags), (std::vector<std::vector<bool>>{{false}, {false}}));

    Matrix<double> none(0, 3);
    none.fill(1);
    none.apply([](double x) { return x; });
    EXPECT_EQ(none.getSize1(), 0);
}

// Every path that could give a SquareMatrix a non-square shape throws the error of
// SquareMatrix::setSize: the two-int setSize, setZeros/setOnes with a shape, assignment from a 2x3
// matrix, and setSize through a base reference. None of them changes the matrix; s(0, 1) keeps 5.
// Square targets, 4x4 and an assigned 2x2, are accepted.
TEST(MatrixStorage, SquareMatrixRefusesEveryNonSquareResize) {
    SquareMatrix<double> s(3);
    s.setZeros();
    s(0, 1) = 5;
    const char* where = "void SquareMatrix<T>::setSize(const int, const int)";
    const char* what = "Arguments n and p have distinct values.";
    const Matrix<double> wide(2, 3);
    expectError<SizeError>([&] { s.setSize(2, 3); }, where, what);
    expectError<SizeError>([&] { s.setZeros(2, 3); }, where, what);
    expectError<SizeError>([&] { s.setOnes(2, 3); }, where, what);
    expectError<SizeError>([&] { s = wide; }, where, what);
    Matrix<double>& asBase = s;
    expectError<SizeError>([&] { asBase.setSize(4, 1); }, where, what);
    EXPECT_EQ(s.getSize1(), 3);
    EXPECT_EQ(s.getSize2(), 3);
    EXPECT_EQ(s(0, 1), 5);

    s.setZeros(4, 4);
    EXPECT_EQ(s.getSize(), 4);
    EXPECT_EQ(s(3, 3), 0);
    s = mat<double>({{1, 2}, {3, 4}});
    EXPECT_EQ(elements(s), (Rows{{1, 2}, {3, 4}}));
}

// Converting from a Matrix accepts 0x0 and square shapes, and throws on 2x3.
TEST(MatrixStorage, SquareMatrixFromAMatrix) {
    SquareMatrix<int> s(mat<int>({{1, 2}, {3, 4}}));
    EXPECT_EQ(elements(s), (std::vector<std::vector<int>>{{1, 2}, {3, 4}}));
    SquareMatrix<int> none{Matrix<int>()};
    EXPECT_EQ(none.getSize(), 0);
    expectError<SizeError>([] { SquareMatrix<int> bad(Matrix<int>(2, 3)); },
                           "SquareMatrix<T>::SquareMatrix(const Matrix<T>&)", "Undocumented size error");
}

// The two-argument getColumn writes into v, shrinking it from 4 to 2 entries. Once v already has
// the column's length, its buffer is reused. Passing a row as its own source to setRow leaves it
// unchanged.
TEST(MatrixAccess, RowsAndColumns) {
    Matrix<int> m = mat<int>({{1, 2, 3}, {4, 5, 6}});
    EXPECT_EQ(elements(m.getRow(1)), (std::vector<int>{4, 5, 6}));
    EXPECT_EQ(elements(m.getColumn(2)), (std::vector<int>{3, 6}));
    Vector<int> v = vec<int>({9, 9, 9, 9});
    m.getColumn(v, 1);
    EXPECT_EQ(elements(v), (std::vector<int>{2, 5}));
    int* inPlace = v.data();
    m.getColumn(v, 0);
    EXPECT_EQ(v.data(), inPlace);
    EXPECT_EQ(elements(v), (std::vector<int>{1, 4}));

    m.setRow(0, vec<int>({7, 8, 9}));
    m.setColumn(2, vec<int>({0, -1}));
    EXPECT_EQ(elements(m), (std::vector<std::vector<int>>{{7, 8, 0}, {4, 5, -1}}));
    m.setRow(1, m[1]);
    EXPECT_EQ(elements(m), (std::vector<std::vector<int>>{{7, 8, 0}, {4, 5, -1}}));
}

// Both size checks throw before anything is written, so the matrix keeps its values.
TEST(MatrixAccess, RowAndColumnSizeErrorsChangeNothing) {
    Matrix<int> m = mat<int>({{1, 2, 3}, {4, 5, 6}});
    expectError<SizeError>([&] { m.setRow(0, vec<int>({1, 2})); },
                           "void Matrix<T>::setRow(const int,const Vector<T>&)",
                           "Incompatible matrix row and vector dimensions");
    expectError<SizeError>([&] { m.setColumn(0, vec<int>({1, 2, 3})); },
                           "void Matrix<T>::setColumn(const int,const Vector<T>&)",
                           "Incompatible matrix column and vector dimensions");
    EXPECT_EQ(elements(m), (std::vector<std::vector<int>>{{1, 2, 3}, {4, 5, 6}}));
}

// i and j are the block's top-left position, q x r its shape, and fits says whether paste must
// succeed.
struct PasteCase {
    const char* name;
    int i, j, q, r;
    bool fits;
};

// Pasting succeeds only when 0 <= i, 0 <= j, i+q <= 3 and j+r <= 3. An empty block at (3, 3) fits
// because 3+0 = 3. The INT_MAX row, where i+q exceeds the int range, must still be refused.
TEST(MatrixBlocks, PasteFitsOnlyInsideTheMatrix) {
    const PasteCase cases[] = {
        {"lower right 2x2", 1, 1, 2, 2, true},  {"origin 3x3", 0, 0, 3, 3, true},
        {"empty at far corner", 3, 3, 0, 0, true}, {"past last row", 2, 1, 2, 2, false},
        {"past last column", 1, 2, 2, 2, false}, {"negative row", -1, 0, 1, 1, false},
        {"negative column", 0, -1, 1, 1, false}, {"huge position", INT_MAX, 0, 1, 1, false},
    };
    for (const PasteCase& c : cases) {
        SCOPED_TRACE(c.name);
        Matrix<int> m(3, 3);
        m.setZeros();
        Matrix<int> block(c.q, c.r);
        block.fill(7);
        if (c.fits) {
            m.paste(c.i, c.j, block);
            for (int a = 0; a < 3; ++a)
                for (int b = 0; b < 3; ++b) {
                    // Cells covered by the block must hold 7, and every other cell keeps 0.
                    const bool inside = a >= c.i && a < c.i + c.q && b >= c.j && b < c.j + c.r;
                    EXPECT_EQ(m(a, b), inside ? 7 : 0);
                }
        } else {
            expectError<SizeError>([&] { m.paste(c.i, c.j, block); }, "void Matrix<T>::paste(...)",
                                   "Cannot paste block at specified position");
            EXPECT_EQ(elements(m), (std::vector<std::vector<int>>(3, std::vector<int>(3, 0))));
        }
    }
}

// The four copy bounds, the rows expected, and the column count expected even when there are no
// rows.
struct CopyCase {
    const char* name;
    int i1, i2, j1, j2;
    std::vector<std::vector<int>> expected;
    int size2;
};

// All four bounds are inclusive: rows 1..2 and columns 0..1 give a 2x2 block. With i2 < i1 there
// are no rows, yet columns 0..2 still report 3. With j2 < j1 the two rows exist but have 0
// columns.
TEST(MatrixBlocks, CopyIncludesAllFourBounds) {
    const Matrix<int> m = mat<int>({{1, 2, 3}, {4, 5, 6}, {7, 8, 9}});
    const CopyCase cases[] = {
        {"rows 1-2, cols 0-1", 1, 2, 0, 1, {{4, 5}, {7, 8}}, 2},
        {"whole", 0, 2, 0, 2, {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}}, 3},
        {"single element", 2, 2, 1, 1, {{8}}, 1},
        {"no rows", 2, 1, 0, 2, {}, 3},
        {"rows without columns", 0, 1, 2, 1, {{}, {}}, 0},
    };
    for (const CopyCase& c : cases) {
        SCOPED_TRACE(c.name);
        Matrix<int> b = m.copy(c.i1, c.i2, c.j1, c.j2);
        EXPECT_EQ(b.getSize1(), static_cast<int>(c.expected.size()));
        EXPECT_EQ(b.getSize2(), c.size2);
        EXPECT_EQ(elements(b), c.expected);
    }
}

// Rows are laid end to end in order, and shapes with no elements give an empty vector. The broken
// matrix's lengthened row no longer fits in the 2*3 = 6 result, so the vector's paste error comes
// through.
TEST(MatrixBlocks, CatLaysRowsEndToEnd) {
    EXPECT_EQ(elements(mat<int>({{1, 2, 3}, {4, 5, 6}}).cat()), (std::vector<int>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(Matrix<int>(0, 5).cat().getSize(), 0);
    EXPECT_EQ(Matrix<int>(4, 0).cat().getSize(), 0);
    Matrix<int> broken = mat<int>({{1, 2, 3}, {4, 5, 6}});
    broken[1].setSize(4);
    expectError<SizeError>([&] { broken.cat(); }, "Vector Vector<T>::paste(...)",
                           "Vector to large to be pasted at specified position");
}

// The transpose of an n x p matrix is p x n, with every row allocated. 0x5 becomes 5 empty rows;
// 3x0 becomes 0 rows that report 3 columns. A SquareMatrix's transpose is a plain Matrix, so
// setSize(1, 3) is not refused.
TEST(MatrixBlocks, TransposeAndEmptyShapes) {
    Matrix<int> t = mat<int>({{1, 2, 3}, {4, 5, 6}}).transpose();
    EXPECT_EQ(elements(t), (std::vector<std::vector<int>>{{1, 4}, {2, 5}, {3, 6}}));
    Matrix<int> wide = Matrix<int>(0, 5).transpose();
    EXPECT_EQ(wide.getSize1(), 5);
    EXPECT_EQ(wide.getSize2(), 0);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(wide[i].getSize(), 0);
    Matrix<int> tall = Matrix<int>(3, 0).transpose();
    EXPECT_EQ(tall.getSize1(), 0);
    EXPECT_EQ(tall.getSize2(), 3);
    // The transpose of a square matrix is a plain matrix that may be resized.
    SquareMatrix<int> s(mat<int>({{1, 2}, {3, 4}}));
    Matrix<int> st = s.transpose();
    EXPECT_EQ(elements(st), (std::vector<std::vector<int>>{{1, 3}, {2, 4}}));
    st.setSize(1, 3);
    EXPECT_EQ(st.getSize2(), 3);
}

// Only the row buffers trade places; the buffer first at index 0 ends at index 2. Swapping a row
// with itself changes nothing.
TEST(MatrixBlocks, SwapRowsMovesStorage) {
    Matrix<int> m = mat<int>({{1, 2}, {3, 4}, {5, 6}});
    const int* first = m[0].data();
    m.swapRows(0, 2);
    EXPECT_EQ(elements(m), (std::vector<std::vector<int>>{{5, 6}, {3, 4}, {1, 2}}));
    EXPECT_EQ(m[2].data(), first);
    m.swapRows(1, 1);
    EXPECT_EQ(elements(m), (std::vector<std::vector<int>>{{5, 6}, {3, 4}, {1, 2}}));
}

// Float to int truncates toward zero (2.7→2, -2.7→-2), maps NaN to 0, and saturates ±1e10 and -inf
// to INT_MAX and INT_MIN. int to double is exact. double 0.1 rounds to the nearest float, which
// equals 0.1f. An empty shape keeps its 0x3 counts.
TEST(MatrixConversion, ToTypeTruncatesSaturatesAndMapsNaNToZero) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    Matrix<float> f = mat<float>({{2.7f, -2.7f, nan}, {1e10f, -1e10f, -inf}});
    EXPECT_EQ(elements(f.toType<int>()),
              (std::vector<std::vector<int>>{{2, -2, 0}, {INT_MAX, INT_MIN, INT_MIN}}));
    Matrix<double> d = mat<int>({{1, -3}, {INT_MAX, 0}}).toType<double>();
    EXPECT_EQ(elements(d), (Rows{{1, -3}, {2147483647.0, 0}}));
    Matrix<float> rounded = mat<double>({{0.1}}).toType<float>();
    EXPECT_EQ(rounded(0, 0), 0.1f);
    Matrix<long double> wide = Matrix<double>(0, 3).toType<long double>();
    EXPECT_EQ(wide.getSize1(), 0);
    EXPECT_EQ(wide.getSize2(), 3);
}

}  // namespace
