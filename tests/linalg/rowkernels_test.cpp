// The PCA's row kernels against the sums they stand for, written out here in
// the order their contracts give: every element must match bit for bit,
// whatever the wide code does, on every instruction set this processor has,
// at full and narrow widths, in whole and short groups and across panel
// boundaries.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "common/instructionsets.h"
#include "common/seededdata.h"
#include "common/typelists.h"
#include "linalg/rowkernels.h"
#include "support/valueerror.h"

namespace {

using rowkernels::InstructionSet;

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

// Every count of rows that a tile of registers and its last rows can leave
// (tiles of 4 to 8 rows, the rest by halves), at the full width and
// narrower, on arrays that start on an element boundary past a register's.
TYPED_TEST(RowKernelsTest, TileAddsTheProductsOfEachRowInOrder) {
    typedef TypeParam T;
    const int w = 37;
    std::vector<int> rowCounts;
    for (int rows = 1; rows <= 25; ++rows) rowCounts.push_back(rows);
    rowCounts.push_back(100);
    testkit::forEachInstructionSet([&] {
        for (const int width : {rowkernels::kTileWidth, 5, 1})
            for (const int rows : rowCounts)
                for (const int offset : {0, 1}) {
                    std::vector<T> e = uniform<T>(rows * w + offset, 1);
                    const std::vector<T> x = uniform<T>(w * width + offset, 2);
                    std::vector<T> s = uniform<T>(rows * width + offset, 3);
                    std::vector<T> expected = s;
                    for (int k = 0; k < rows; ++k)
                        for (int g = 0; g < width; ++g)
                            for (int a = 0; a < w; ++a) {
                                T& sum = expected[offset + k * width + g];
                                sum = sum + x[offset + a * width + g] * e[offset + k * w + a];
                            }
                    std::vector<const T*> eRows(static_cast<std::size_t>(rows));
                    for (int k = 0; k < rows; ++k) eRows[k] = e.data() + offset + k * w;
                    rowkernels::tile(s.data() + offset, eRows.data(), rows, x.data() + offset, w, width);
                    ASSERT_EQ(s, expected) << width << " " << rows << " " << offset;
                }
    });
}

TYPED_TEST(RowKernelsTest, GramIsTheUpperTriangleOfTheScalarProducts) {
    typedef TypeParam T;
    testkit::forEachInstructionSet([&] {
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
    });
}

TYPED_TEST(RowKernelsTest, CombineRowsReplacesEachRowByItsWeightedSum) {
    typedef TypeParam T;
    testkit::forEachInstructionSet([&] {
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
    });
}

TYPED_TEST(RowKernelsTest, AddOuterProductsFillsTheUpperTriangleInOrder) {
    typedef TypeParam T;
    testkit::forEachInstructionSet([&] {
        // Blocks of 32 columns, whole and short, and rows turned over four
        // at a time and one by one.
        for (const int g : {1, 3, 4, 9, 130})
            for (const int d : {1, 5, 32, 40, 70}) {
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
    });
}

// Rows laid out across: element a0 + t of row r at to[t * stride + r],
// for counts and lengths around the blocks of four turned over at once,
// from an element past the rows' start; what lies between the lanes is
// left alone.
TYPED_TEST(RowKernelsTest, LayOutPutsEachRowsElementsInItsLane) {
    typedef TypeParam T;
    for (const int count : {1, 3, 4, 5, 9})
        for (const int w : {1, 4, 7, 13})
            for (const int stride : {count, count + 3}) {
                const int a0 = 2;
                std::vector<T> x = uniform<T>(count * (a0 + w), 21);
                const std::vector<T*> rows = rowsOf(x, count, a0 + w);
                const std::vector<const T*> constRows(rows.begin(), rows.end());
                std::vector<T> to(static_cast<std::size_t>(w) * stride, T(-5));
                rowkernels::layOut(to.data(), stride, constRows.data(), count, a0, w);
                for (int t = 0; t < w; ++t)
                    for (int lane = 0; lane < stride; ++lane)
                        ASSERT_EQ(to[t * stride + lane], lane < count ? x[lane * (a0 + w) + a0 + t] : T(-5))
                            << count << " " << w << " " << stride << " " << t << " " << lane;
            }
}

// The kernels take the widest set the processor has unless the
// environment names one; each set it has can be pinned, and one it lacks is
// refused with nothing changed.
TEST(InstructionSets, EachSetThisProcessorHasCanBePinnedAndOneItLacksIsRefused) {
    using rowkernels::InstructionSet;
    EXPECT_STREQ(rowkernels::instructionSetName(InstructionSet::SSE2), "sse2");
    EXPECT_STREQ(rowkernels::instructionSetName(InstructionSet::AVX2), "avx2");
    EXPECT_STREQ(rowkernels::instructionSetName(InstructionSet::AVX512), "avx512");
    EXPECT_TRUE(rowkernels::isAvailable(InstructionSet::SSE2));
    // A processor with AVX-512 has AVX2.
    if (rowkernels::isAvailable(InstructionSet::AVX512)) {
        EXPECT_TRUE(rowkernels::isAvailable(InstructionSet::AVX2));
    }

    const std::vector<InstructionSet> sets = testkit::availableInstructionSets();
    const InstructionSet before = rowkernels::getInstructionSet();
    const char* pinned = std::getenv("SHAPEKIT_INSTRUCTION_SET");
    if (pinned == nullptr || *pinned == '\0') {
        EXPECT_EQ(before, sets.back());
    }
    for (const InstructionSet set : sets) {
        rowkernels::setInstructionSet(set);
        EXPECT_EQ(rowkernels::getInstructionSet(), set);
    }
    for (const InstructionSet set : {InstructionSet::AVX2, InstructionSet::AVX512}) {
        if (rowkernels::isAvailable(set)) continue;
        rowkernels::setInstructionSet(InstructionSet::SSE2);
        try {
            rowkernels::setInstructionSet(set);
            ADD_FAILURE() << "pinned to " << rowkernels::instructionSetName(set);
        } catch (const ValueError& e) {
            EXPECT_EQ(e.getWhere(), "void rowkernels::setInstructionSet(InstructionSet)");
            EXPECT_EQ(e.getWhat(), std::string("Instruction set '") + rowkernels::instructionSetName(set) +
                                       "' is not available on this processor");
        }
        EXPECT_EQ(rowkernels::getInstructionSet(), InstructionSet::SSE2);
    }
    rowkernels::setInstructionSet(before);
}

// The tests below run their steps in a child process (a death test), where
// no kernel has run yet: gtest runs death tests before all others, and these
// call no kernel outside their children. Each child sets the environment it
// needs and passes when the steps return an empty list of what went wrong.
void inFreshProcess(const std::function<std::string()>& steps) {
    const std::string wrong = steps();
    std::fputs(wrong.c_str(), stderr);
    std::fflush(stderr);
    std::_Exit(wrong.empty() ? 0 : 1);
}

// The environment variable that pins the kernels set to value, or unset.
void pinInEnvironment(const char* value) {
    if (value == nullptr)
        unsetenv("SHAPEKIT_INSTRUCTION_SET");
    else
        setenv("SHAPEKIT_INSTRUCTION_SET", value, 1);
}

// tile() at the full width over 9 rows (a whole register tile and the rest
// on every set) of small whole numbers, whose sums are exact: row k of the
// factors is k + 1 throughout, lane g of panel row a holds g + a, so over 3
// panel rows sum (k, g) is (k + 1) (3 g + 3). Empty when every sum is that.
std::string tileOfWholeNumbers() {
    const int rows = 9, w = 3, width = rowkernels::kTileWidth;
    std::vector<float> e(static_cast<std::size_t>(rows) * w), x(static_cast<std::size_t>(w) * width);
    std::vector<float> s(static_cast<std::size_t>(rows) * width, 0.0f);
    std::vector<const float*> eRows(rows);
    for (int k = 0; k < rows; ++k) {
        std::fill(e.begin() + k * w, e.begin() + (k + 1) * w, float(k + 1));
        eRows[k] = e.data() + k * w;
    }
    for (int a = 0; a < w; ++a)
        for (int g = 0; g < width; ++g) x[a * width + g] = float(g + a);
    rowkernels::tile(s.data(), eRows.data(), rows, x.data(), w, width);
    for (int k = 0; k < rows; ++k)
        for (int g = 0; g < width; ++g)
            if (s[k * width + g] != float((k + 1) * (3 * g + 3)))
                return "tile: sum " + std::to_string(k) + ", " + std::to_string(g) + " is " +
                       std::to_string(s[k * width + g]) + "\n";
    return std::string();
}

const char* const kNoSet = "SHAPEKIT_INSTRUCTION_SET names no instruction set: 'avx3' (sse2, avx2 or avx512)";

// A value of the environment variable that pins nothing leaves the kernels
// working on the widest set; the refusal is the ValueError of
// getInstructionSet, on every call, until setInstructionSet pins a set.
TEST(InstructionSetsDeathTest, AValueThatPinsNothingLeavesTheKernelsWorkingAndIsRefusedUntilAPin) {
    EXPECT_EXIT(inFreshProcess([] {
                    pinInEnvironment("avx3");
                    std::string wrong = tileOfWholeNumbers();
                    for (int call = 0; call < 2; ++call) {
                        try {
                            rowkernels::getInstructionSet();
                            wrong += "getInstructionSet() refused nothing\n";
                        } catch (const ValueError& e) {
                            if (e.getWhere() != "InstructionSet rowkernels::getInstructionSet()" ||
                                e.getWhat() != kNoSet)
                                wrong += "refused with " + e.getWhere() + ": " + e.getWhat() + "\n";
                        }
                    }
                    wrong += tileOfWholeNumbers();
                    rowkernels::setInstructionSet(InstructionSet::SSE2);
                    if (rowkernels::getInstructionSet() != InstructionSet::SSE2) wrong += "the pin did not hold\n";
                    return wrong + tileOfWholeNumbers();
                }),
                ::testing::ExitedWithCode(0), "");
}

// Threads make the process's first kernel calls and ask for the set while
// another pins one: every call gives the right bytes, every answer is the
// first choice (or its refusal) or the pin, and the pin holds afterwards.
// Whatever the environment chose first: the widest set by default, a set it
// names, or none when its value is refused.
TEST(InstructionSetsDeathTest, APinMadeWhileOtherThreadsMakeTheFirstKernelCallsHolds) {
    const std::vector<InstructionSet> sets = testkit::availableInstructionSets();
    struct Environment {
        const char* value;
        bool refused;
        InstructionSet first;
    };
    const Environment environments[] = {
        {nullptr, false, sets.back()}, {"sse2", false, InstructionSet::SSE2}, {"avx3", true, sets.back()}};
    // Each try is a process of its own: the first calls race once in each.
    const int tries = 8, threads = 6, calls = 20;
    for (const Environment& environment : environments)
        for (const InstructionSet pin : sets)
            for (int t = 0; t < tries; ++t) {
                SCOPED_TRACE(std::string(environment.value ? environment.value : "unset") + ", pinned to " +
                             rowkernels::instructionSetName(pin));
                EXPECT_EXIT(inFreshProcess([&] {
                                pinInEnvironment(environment.value);
                                std::atomic<int> ready{0};
                                std::atomic<bool> go{false};
                                std::vector<std::string> wrong(threads);
                                std::vector<std::thread> running;
                                for (int i = 0; i < threads; ++i)
                                    running.emplace_back([&, i] {
                                        ++ready;
                                        while (!go) {
                                        }
                                        if (i == 0) {
                                            rowkernels::setInstructionSet(pin);
                                            return;
                                        }
                                        const auto askTheSet = [&] {
                                            try {
                                                const InstructionSet set = rowkernels::getInstructionSet();
                                                if (set != pin && (environment.refused || set != environment.first))
                                                    wrong[i] += std::string("the set was ") +
                                                                rowkernels::instructionSetName(set) + "\n";
                                            } catch (const ValueError& e) {
                                                if (!environment.refused || e.getWhat() != kNoSet)
                                                    wrong[i] += "refused: " + e.getWhat() + "\n";
                                            }
                                        };
                                        // Half the threads start with a kernel call, half by asking.
                                        for (int call = 0; call < calls; ++call) {
                                            if (i % 2 == 0) askTheSet();
                                            wrong[i] += tileOfWholeNumbers();
                                            if (i % 2 == 1) askTheSet();
                                        }
                                    });
                                while (ready < threads) {
                                }
                                go = true;
                                for (std::thread& thread : running) thread.join();
                                std::string all;
                                for (const std::string& w : wrong) all += w;
                                if (rowkernels::getInstructionSet() != pin) all += "the pin did not hold\n";
                                return all + tileOfWholeNumbers();
                            }),
                            ::testing::ExitedWithCode(0), "");
            }
}

// The sums kept in range against the same sums formed in long double from the
// values as given, brought near 1 by a power of two 2^-k the test chooses
// itself (exact): each returned element times 2^(2 shift - 2k) is that sum
// to the rounding of its terms. Where the first sum is finite the step is
// the plain kernel, bit for bit, and shift is 0; where it is not, the sum is
// formed again, finite, and a Gram step's rows are left as they were times
// 2^-shift exactly. The lower triangles are not touched. User sizes: Gram
// matrices of 40 rows of 6,000 elements, covariance sums of 270 rows (three
// groups) of 300 elements, centred values and values far from the origin.
template <typename T>
class SumsInRangeTest : public ::testing::Test {
protected:
    struct Case {
        const char* label;
        T offset;  // the values are (offset + u) 2^e, u uniform in [-1, 1)
        int e;
        bool overflows;
    };

    static std::vector<Case> cases() {
        const int top = std::numeric_limits<T>::max_exponent;
        // 6,000 terms below 4 times 2^(2e) each stay below 2^(2e + 15).
        return {{"centred values", 0, 0, false},
                {"far from the origin", 1000, 0, false},
                {"products just below the top", 1, (top - 16) / 2, false},
                {"centred values whose products pass the top", 0, top / 2 + 2, true},
                {"far from the origin and past the top", 1000, top / 2 - 7, true}};
    }

    static std::vector<T> values(const Case& c, int count, unsigned seed) {
        std::vector<T> x = uniform<T>(count, seed);
        for (T& v : x) v = std::ldexp(c.offset + v, c.e);
        return x;
    }

    // The m by m result s returned with shift: below the diagonal what
    // sentinel held there; element (p, q) on and above it the sum over a =
    // 0 .. terms-1 of the products of given[p * place + a * step] and
    // given[q * place + a * step], against the long double sum of the values
    // times 2^-k, k bringing their largest magnitude near 1.
    static void expectSums(const std::vector<T>& s, const std::vector<T>& sentinel, int m, int shift,
                           const std::vector<T>& given, int place, int step, int terms) {
        T largest = 0;
        for (const T v : given) largest = std::max(largest, std::fabs(v));
        const int k = std::ilogb(largest);
        std::vector<long double> near(given.size());
        for (std::size_t a = 0; a < given.size(); ++a) near[a] = std::ldexp(static_cast<long double>(given[a]), -k);
        for (int p = 0; p < m; ++p)
            for (int q = 0; q < m; ++q) {
                const T element = s[static_cast<std::size_t>(p) * m + q];
                if (q < p) {
                    ASSERT_EQ(element, sentinel[static_cast<std::size_t>(p) * m + q]) << p << " " << q;
                    continue;
                }
                long double sum = 0, magnitude = 0;
                for (int a = 0; a < terms; ++a) {
                    const long double product = near[p * place + a * step] * near[q * place + a * step];
                    sum += product;
                    magnitude += std::fabs(product);
                }
                const long double back = std::ldexp(static_cast<long double>(element), 2 * shift - 2 * k);
                ASSERT_TRUE(std::isfinite(element)) << p << " " << q;
                ASSERT_LE(std::fabs(back - sum), 2 * terms * std::numeric_limits<T>::epsilon() * magnitude)
                    << p << " " << q << ": " << static_cast<double>(back) << " against " << static_cast<double>(sum);
            }
    }
};
TYPED_TEST_SUITE(SumsInRangeTest, testkit::RealTypes);

TYPED_TEST(SumsInRangeTest, GramInRangeIsTheExactGramMatrixScaledBack) {
    typedef TypeParam T;
    testkit::forEachInstructionSet([&] {
        const int n = 40, d = 6000;
        for (const auto& c : TestFixture::cases()) {
            SCOPED_TRACE(c.label);
            const std::vector<T> given = TestFixture::values(c, n * d, 11);
            std::vector<T> x = given;
            const std::vector<T> sentinel(static_cast<std::size_t>(n) * n, T(-7));
            std::vector<T> g = sentinel;
            const int shift = rowkernels::gramInRange(rowsOf(g, n, n).data(), rowsOf(x, n, d).data(), n, d);
            EXPECT_EQ(shift > 0, c.overflows);

            std::vector<T> scaled = given;
            for (T& v : scaled) v = std::ldexp(v, -shift);
            EXPECT_EQ(x, scaled);
            if (!c.overflows) {
                std::vector<T> plain = sentinel;
                const std::vector<T*> xRows = rowsOf(x, n, d);
                const std::vector<const T*> constRows(xRows.begin(), xRows.end());
                rowkernels::gram(rowsOf(plain, n, n).data(), constRows.data(), n, d);
                EXPECT_EQ(g, plain);
            }
            TestFixture::expectSums(g, sentinel, n, shift, given, d, 1, d);
        }
    });
}

TYPED_TEST(SumsInRangeTest, OuterProductsInRangeAreTheExactSumScaledBack) {
    typedef TypeParam T;
    testkit::forEachInstructionSet([&] {
        const int n = 270, d = 300;
        for (const auto& c : TestFixture::cases()) {
            SCOPED_TRACE(c.label);
            const std::vector<T> given = TestFixture::values(c, n * d, 12);
            const std::function<void(int, T*)> row = [&](int i, T* out) {
                std::copy(&given[i * d], &given[i * d] + d, out);
            };
            const std::vector<T> sentinel = uniform<T>(d * d, 13);
            std::vector<T> r = sentinel;
            const int shift = rowkernels::outerProductsInRange<T>(rowsOf(r, d, d).data(), n, d, row);
            EXPECT_EQ(shift > 0, c.overflows);
            if (!c.overflows) {
                std::vector<T> plain = sentinel;
                for (int a = 0; a < d; ++a)
                    for (int b = a; b < d; ++b) plain[a * d + b] = 0;
                rowkernels::addOuterProducts(rowsOf(plain, d, d).data(), given.data(), n, d);
                EXPECT_EQ(r, plain);
            }
            TestFixture::expectSums(r, sentinel, d, shift, given, 1, d, n);
        }
    });
}

// Values that are not finite themselves leave the first sum as it is, shift
// 0, for the decomposition to refuse: an infinity among values whose
// products pass the top, and among ordinary ones.
TYPED_TEST(SumsInRangeTest, ValuesNotFiniteLeaveTheSumAsFormed) {
    typedef TypeParam T;
    const int n = 5, d = 7;
    for (const int e : {0, std::numeric_limits<T>::max_exponent / 2 + 2}) {
        SCOPED_TRACE(e);
        std::vector<T> given = uniform<T>(n * d, 14);
        for (T& v : given) v = std::ldexp(v, e);
        given[2 * d + 3] = std::numeric_limits<T>::infinity();

        std::vector<T> x = given, g(static_cast<std::size_t>(n) * n, T(0));
        EXPECT_EQ(rowkernels::gramInRange(rowsOf(g, n, n).data(), rowsOf(x, n, d).data(), n, d), 0);
        EXPECT_EQ(x, given);
        EXPECT_FALSE(std::isfinite(g[2 * n + 2]));

        std::vector<T> r(static_cast<std::size_t>(d) * d, T(0));
        const std::function<void(int, T*)> row = [&](int i, T* out) {
            std::copy(&given[i * d], &given[i * d] + d, out);
        };
        EXPECT_EQ(rowkernels::outerProductsInRange<T>(rowsOf(r, d, d).data(), n, d, row), 0);
        EXPECT_FALSE(std::isfinite(r[3 * d + 3]));
    }
}

}  // namespace
