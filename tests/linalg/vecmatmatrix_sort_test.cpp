// Row sorting by a key column and the row-sort key record.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "common/builders.h"
#include "linalg/vecmatmatrix.h"

using namespace testkit;

namespace {

// One inner vector per matrix row, the form in which the table's inputs and expected results are
// written.
template <typename T>
using Rows = std::vector<std::vector<T>>;

// One table case: the rows to load, the bounds and key column to pass to sortRows, and the rows
// expected after sorting.
struct SortCase {
    const char* name;
    Rows<int> input;
    int r1, r2, c;  // r1 < 0: the all-rows form
    Rows<int> expected;
};

// Each case is run through the overload its r1 selects. Traced: "inner range" sorts rows 1..2 with
// keys 3, 1 into 1, 3, while rows 0 (9) and 3 (0) stay. "bounds in either order" passes 5 then 2,
// yet rows 2..5 (keys 7 5 6 4) become 4 5 6 7 and row 6 (key 2) stays last. So both bounds are
// inclusive and may come in either order.
TEST(MatrixSortRows, TableOfRanges) {
    const SortCase cases[] = {
        {"keys 3 1 2", {{3, 30}, {1, 10}, {2, 20}}, -1, -1, 0, {{1, 10}, {2, 20}, {3, 30}}},
        {"second column as key", {{9, 2}, {8, 1}, {7, 3}}, -1, -1, 1, {{8, 1}, {9, 2}, {7, 3}}},
        {"no rows", {}, -1, -1, 0, {}},
        {"one row", {{5, 1}}, -1, -1, 0, {{5, 1}}},
        {"range of one row", {{3}, {1}, {2}}, 1, 1, 0, {{3}, {1}, {2}}},
        {"inner range leaves the ends", {{9}, {3}, {1}, {0}}, 1, 2, 0, {{9}, {1}, {3}, {0}}},
        {"bounds in either order", {{0}, {1}, {7}, {5}, {6}, {4}, {2}}, 5, 2, 0, {{0}, {1}, {4}, {5}, {6}, {7}, {2}}},
        {"negative keys", {{-1}, {-5}, {3}, {-2}}, -1, -1, 0, {{-5}, {-2}, {-1}, {3}}},
        {"already sorted", {{1}, {2}, {3}}, -1, -1, 0, {{1}, {2}, {3}}},
        {"reversed", {{4}, {3}, {2}, {1}}, -1, -1, 0, {{1}, {2}, {3}, {4}}},
    };
    for (const SortCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The column count comes from the first input row, so the "no rows" case must skip that
        // lookup and build a 0x0 matrix.
        Matrix<int> m(static_cast<int>(c.input.size()), c.input.empty() ? 0 : static_cast<int>(c.input[0].size()));
        for (int i = 0; i < m.getSize1(); ++i)
            for (int j = 0; j < m.getSize2(); ++j) m(i, j) = c.input[i][j];
        if (c.r1 < 0)
            m.sortRows(c.c);
        else
            m.sortRows(c.r1, c.r2, c.c);
        EXPECT_EQ(elements(m), c.expected);
    }
}

// Sorting moves whole row buffers rather than copying values. The buffer that held key 3 ends at
// index 2 with 0.3 still beside it.
TEST(MatrixSortRows, RowsMoveWithTheirStorage) {
    Matrix<double> m = mat<double>({{3, 0.3}, {1, 0.1}, {2, 0.2}});
    const double* firstRow = m[0].data();
    m.sortRows(0);
    EXPECT_EQ(m[2].data(), firstRow);
    EXPECT_EQ(firstRow[1], 0.3);
}

// A fixed seed and only five key values give many ties. Column 1 holds each row's original index,
// so the later checks prove two things: keys never decrease, and the sorted payloads are exactly
// 0..199, so no row is lost or duplicated.
TEST(MatrixSortRows, EqualKeysEndUpTogether) {
    std::mt19937 rng(5);
    std::uniform_int_distribution<int> key(0, 4);
    Matrix<int> m(200, 2);
    for (int i = 0; i < 200; ++i) {
        m(i, 0) = key(rng);
        m(i, 1) = i;
    }
    m.sortRows(0);
    std::vector<int> seen;
    for (int i = 0; i < 200; ++i) {
        if (i > 0) {
            ASSERT_LE(m(i - 1, 0), m(i, 0));
        }
        seen.push_back(m(i, 1));
    }
    std::sort(seen.begin(), seen.end());
    for (int i = 0; i < 200; ++i) ASSERT_EQ(seen[i], i) << "every row exactly once";
}

// Keys compare in the matrix's own type, so false sorts before true. 4000000000 and 2147483648
// exceed INT_MAX, so their order proves unsigned comparison. The char expectation puts '\x80'
// first, which holds where char is signed.
TEST(MatrixSortRows, BooleanAndUnsignedKeys) {
    Matrix<bool> b = mat<bool>({{true, false}, {false, true}, {true, true}, {false, false}});
    b.sortRows(0);
    for (int i = 0; i < 2; ++i) EXPECT_FALSE(b(i, 0));
    for (int i = 2; i < 4; ++i) EXPECT_TRUE(b(i, 0));
    Matrix<unsigned int> u = mat<unsigned int>({{4000000000u}, {1u}, {2147483648u}});
    u.sortRows(0);
    EXPECT_EQ(elements(u), (Rows<unsigned int>{{1u}, {2147483648u}, {4000000000u}}));
    Matrix<char> c = mat<char>({{'\x7f'}, {'\x80'}, {'\0'}});
    c.sortRows(0);
    EXPECT_EQ(elements(c), (Rows<char>{{'\x80'}, {'\0'}, {'\x7f'}}));
}

// Rows with i % 3 == 0 (100 of them) get NaN, and of the rest, those with i % 50 == 1 get
// +infinity. After sorting, the first 200 rows must be numbers in nondecreasing order, with
// infinity among them, and the last 100 must all be NaN.
TEST(MatrixSortRows, NaNKeysGoAfterEveryNumber) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> u(-10, 10);
    Matrix<float> m(300, 2);
    int nans = 0;
    for (int i = 0; i < 300; ++i) {
        const bool isNaN = i % 3 == 0;
        nans += isNaN;
        m(i, 0) = isNaN ? nan : (i % 50 == 1 ? inf : u(rng));
        m(i, 1) = static_cast<float>(i);
    }
    m.sortRows(0);
    const int numbers = 300 - nans;
    for (int i = 0; i < 300; ++i) {
        if (i < numbers) {
            ASSERT_FALSE(std::isnan(m(i, 0))) << i;
            if (i > 0) {
                ASSERT_LE(m(i - 1, 0), m(i, 0));
            }
        } else {
            ASSERT_TRUE(std::isnan(m(i, 0))) << i;
        }
    }
    // A range form leaves the rows outside alone, also with NaN inside.
    Matrix<double> r = mat<double>({{5}, {std::nan("")}, {2}, {1}, {-1}});
    // Rows 1..3 hold NaN, 2 and 1, and become 1, 2, NaN. Row 4's -1 stays last even though it
    // would sort first.
    r.sortRows(1, 3, 0);
    EXPECT_EQ(r(0, 0), 5);
    EXPECT_EQ(r(1, 0), 1);
    EXPECT_EQ(r(2, 0), 2);
    EXPECT_TRUE(std::isnan(r(3, 0)));
    EXPECT_EQ(r(4, 0), -1);
}

// The record pairs a row index with a pointer to its key, and its comparisons follow the pointer
// only. So equal keys at indices 0 and 1 compare equal. A NaN key is neither less than nor equal
// to anything, itself included.
TEST(SortRowData, ComparesThePointedToValues) {
    double values[] = {1.0, 1.0, 2.0, std::nan("")};
    const __SortRowData<double> a{0, &values[0]}, b{1, &values[1]}, c{2, &values[2]}, n{3, &values[3]};
    EXPECT_FALSE(a < b);
    EXPECT_FALSE(b < a);
    EXPECT_TRUE(a == b);
    EXPECT_TRUE(a < c);
    EXPECT_FALSE(c < a);
    EXPECT_FALSE(n < a);
    EXPECT_FALSE(a < n);
    EXPECT_FALSE(n == n);
    bool flags[] = {false, true};
    EXPECT_TRUE((__SortRowData<bool>{0, &flags[0]} < __SortRowData<bool>{1, &flags[1]}));
}

}  // namespace
