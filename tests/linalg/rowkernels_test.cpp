// The PCA's row kernels against the sums they stand for, written out here in
// the order their contracts give: every element must match bit for bit,
// whatever the wide code does, at full and narrow widths, in whole and short
// groups and across panel boundaries.

#include <gtest/gtest.h>

#include <vector>

#include "common/seededdata.h"
#include "common/typelists.h"
#include "linalg/rowkernels.h"

namespace {

// Fixed-seed values in [-1, 1) with full fractions.
template <typename T>
std::vector<T> uniform(int count, unsigned seed) {
    seeded::Generator g(seed);
    std::vector<T> x(static_cast<std::size_t>(count));
    for (T& v : x) v = static_cast<T>(g.uniform());
    return x;
}

// Pointers to the rows of a row-major block of n rows of d elements.
template <typename T>
std::vector<T*> rowsOf(std::vector<T>& block, int n, int d) {
    std::vector<T*> rows(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) rows[i] = block.data() + static_cast<std::size_t>(i) * d;
    return rows;
}

template <typename T>
class RowKernelsTest : public ::testing::Test {};
TYPED_TEST_SUITE(RowKernelsTest, testkit::RealTypes);

TYPED_TEST(RowKernelsTest, TileAddsTheProductsOfEachRowInOrder) {
    typedef TypeParam T;
    const int w = 37;
    for (const int width : {rowkernels::kTileWidth, 5, 1})
        for (const int rows : {1, 3, 4, 8, 13}) {
            std::vector<T> e = uniform<T>(rows * w, 1);
            const std::vector<T> x = uniform<T>(w * width, 2);
            std::vector<T> s = uniform<T>(rows * width, 3);
            std::vector<T> expected = s;
            for (int k = 0; k < rows; ++k)
                for (int g = 0; g < width; ++g)
                    for (int a = 0; a < w; ++a)
                        expected[k * width + g] = expected[k * width + g] + x[a * width + g] * e[k * w + a];
            const std::vector<T*> eRows = rowsOf(e, rows, w);
            std::vector<const T*> constRows(eRows.begin(), eRows.end());
            rowkernels::tile(s.data(), constRows.data(), rows, x.data(), w, width);
            EXPECT_EQ(s, expected) << width << " " << rows;
        }
}

TYPED_TEST(RowKernelsTest, GramIsTheUpperTriangleOfTheScalarProducts) {
    typedef TypeParam T;
    // By hand: rows (1, 2, 3) and (4, 5, 6).
    {
        std::vector<T> x = {1, 2, 3, 4, 5, 6};
        std::vector<T> g(4, T(-1));
        const std::vector<T*> xRows = rowsOf(x, 2, 3);
        std::vector<const T*> constRows(xRows.begin(), xRows.end());
        rowkernels::gram(rowsOf(g, 2, 2).data(), constRows.data(), 2, 3);
        EXPECT_EQ(g, (std::vector<T>{14, 32, -1, 77}));
    }
    // Groups of 32 rows, whole and short, and bands of 2048 elements.
    for (const int n : {1, 5, 33, 70})
        for (const int d : {1, 3, 2100}) {
            std::vector<T> x = uniform<T>(n * d, 4);
            const std::vector<T> sentinel = uniform<T>(n * n, 5);
            std::vector<T> g = sentinel;
            const std::vector<T*> xRows = rowsOf(x, n, d);
            std::vector<const T*> constRows(xRows.begin(), xRows.end());
            rowkernels::gram(rowsOf(g, n, n).data(), constRows.data(), n, d);
            for (int i = 0; i < n; ++i)
                for (int j = 0; j < n; ++j) {
                    T expected = sentinel[i * n + j];
                    if (j >= i) {
                        expected = T(0);
                        for (int a = 0; a < d; ++a) expected = expected + x[i * d + a] * x[j * d + a];
                    }
                    ASSERT_EQ(g[i * n + j], expected) << n << " " << d << " " << i << " " << j;
                }
        }
}

TYPED_TEST(RowKernelsTest, CombineRowsReplacesEachRowByItsWeightedSum) {
    typedef TypeParam T;
    for (const int n : {1, 4, 33})
        for (const int d : {1, 31, 70}) {
            std::vector<T> x = uniform<T>(n * d, 6);
            const std::vector<T> before = x;
            std::vector<T> e = uniform<T>(n * n, 7);
            const std::vector<T*> eRows = rowsOf(e, n, n);
            std::vector<const T*> constRows(eRows.begin(), eRows.end());
            rowkernels::combineRows(rowsOf(x, n, d).data(), constRows.data(), n, d);
            for (int k = 0; k < n; ++k)
                for (int a = 0; a < d; ++a) {
                    T expected = T(0);
                    for (int i = 0; i < n; ++i) expected = expected + e[k * n + i] * before[i * d + a];
                    ASSERT_EQ(x[k * d + a], expected) << n << " " << d << " " << k << " " << a;
                }
        }
    // Weights of a permutation move the rows whole.
    std::vector<T> x = uniform<T>(3 * 40, 8);
    const std::vector<T> before = x;
    std::vector<T> e = {0, 1, 0, 0, 0, 1, 1, 0, 0};
    const std::vector<T*> eRows = rowsOf(e, 3, 3);
    std::vector<const T*> constRows(eRows.begin(), eRows.end());
    rowkernels::combineRows(rowsOf(x, 3, 40).data(), constRows.data(), 3, 40);
    for (int k = 0; k < 3; ++k)
        for (int a = 0; a < 40; ++a) EXPECT_EQ(x[k * 40 + a], before[((k + 1) % 3) * 40 + a]);
}

TYPED_TEST(RowKernelsTest, AddOuterProductsFillsTheUpperTriangleInOrder) {
    typedef TypeParam T;
    for (const int g : {1, 3})
        for (const int d : {1, 5, 40}) {
            const std::vector<T> c = uniform<T>(g * d, 9);
            const std::vector<T> before = uniform<T>(d * d, 10);
            std::vector<T> r = before;
            rowkernels::addOuterProducts(rowsOf(r, d, d).data(), c.data(), g, d);
            for (int a = 0; a < d; ++a)
                for (int b = 0; b < d; ++b) {
                    T expected = before[a * d + b];
                    if (b >= a)
                        for (int j = 0; j < g; ++j) expected = expected + c[j * d + a] * c[j * d + b];
                    ASSERT_EQ(r[a * d + b], expected) << g << " " << d << " " << a << " " << b;
                }
        }
}

}  // namespace
