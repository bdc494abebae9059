/*
 * Checks Vector's sequence operations: running sums and products, differences at a lag, histograms
 * and the bin search behind them, sorting and its three-way comparator, percentiles, the order
 * tests and the mirror tests. Each test compares results with values worked out by hand. The cases
 * cover wrapping integer types, bool, NaN elements and the errors each member raises. The
 * bisection test calls vectorbins::binOf directly with bin counts near INT_MAX, which no real
 * histogram could allocate.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

#include "common/builders.h"
#include "common/errortesting.h"
#include "linalg/vecmatvector.h"
#include "support/sizeerror.h"
#include "support/usageerror.h"
#include "support/valueerror.h"

using namespace testkit;

namespace {

const float nanf = std::numeric_limits<float>::quiet_NaN();

TEST(VectorSequenceTest, CumulativeSumsAndProducts) {
    const Vector<int> v = vec<int>({1, 2, 3});
    // csum gives 1, 1+2, 1+2+3. cprod gives 1, 1*2, 1*2*3.
    EXPECT_EQ(elements(v.csum()), (std::vector<int>{1, 3, 6}));
    EXPECT_EQ(elements(v.cprod()), (std::vector<int>{1, 2, 6}));
    // Empty input gives empty output, not an error.
    EXPECT_EQ(Vector<int>().csum().getSize(), 0);
    EXPECT_EQ(Vector<int>().cprod().getSize(), 0);
    // For bool, the running sum behaves as a running OR, and the running product as a running AND.
    EXPECT_EQ(elements(vec<bool>({false, true, false}).csum()), (std::vector<bool>{false, true, true}));
    EXPECT_EQ(elements(vec<bool>({true, true, false, true}).cprod()),
              (std::vector<bool>{true, true, false, false}));
    // 200 + 100 = 300 wraps to 44 in unsigned char, and then 44 + 1 = 45.
    EXPECT_EQ(elements(vec<unsigned char>({200, 100, 1}).csum()), (std::vector<unsigned char>{200, 44, 45}));
    // The last running sum is the sum, bit for bit.
    const Vector<float> f = vec<float>({0.1f, 0.7f, 1e-8f, 3.3f, -2.2f});
    // Exact float equality holds only if csum adds in the same order and type as sum.
    EXPECT_EQ(f.csum()[4], f.sum());
}

TEST(VectorSequenceTest, DifferencesAtALag) {
    const Vector<int> v = vec<int>({1, 4, 9, 16});
    // The result keeps the input's size: 4-1, 9-4, 16-9, and the last lag slots are filled with 0.
    EXPECT_EQ(elements(v.diff(1)), (std::vector<int>{3, 5, 7, 0}));
    // With lag 2: 9-1 = 8 and 16-4 = 12, followed by two zeros.
    EXPECT_EQ(elements(v.diff(2)), (std::vector<int>{8, 12, 0, 0}));
    // Lag 0 subtracts each element from itself.
    EXPECT_EQ(elements(vec<int>({1, 2}).diff(0)), (std::vector<int>{0, 0}));
    // 3 - 5 wraps to 254 in unsigned char.
    EXPECT_EQ(elements(vec<unsigned char>({5, 3}).diff(1)), (std::vector<unsigned char>{254, 0}));
    // For bool, the difference is true where neighbours differ: t-t gives false and f-t gives
    // true.
    EXPECT_EQ(elements(vec<bool>({true, true, false}).diff(1)), (std::vector<bool>{false, true, false}));

    const char* where = "Vector<T> Vector<T>::diff(const int) const";
    // The lag must be smaller than the size, so lag 3 on three elements raises. So does lag 0 on
    // an empty vector.
    expectError<SizeError>([] { vec<int>({1, 2, 3}).diff(3); }, where,
                           "This vector does not contain enough elements");
    expectError<SizeError>([] { Vector<int>().diff(0); }, where, "This vector does not contain enough elements");
    expectError<SizeError>([] { vec<int>({1, 2, 3}).diff(-1); }, where, "The lag is negative");
}

TEST(VectorSequenceTest, HistogramBinsByBisection) {
    const Vector<float> v = vec<float>({-5, 0, 0.5f, 1, 2.5f, 7, nanf});
    // The bins are [0,1), [1,2) and [2,...). -5, 0 and 0.5 land in bin 0. 1 lands in bin 1. 2.5, 7
    // and NaN land in the last bin, since values below and above the range are clamped.
    EXPECT_EQ(elements(v.histogram(0, 1, 3)), (std::vector<unsigned int>{3, 1, 3}));
    EXPECT_EQ(elements(v.histogram(0, 1, 1)), (std::vector<unsigned int>{7}));
    const Vector<float> mask = vec<float>({1, 0, 0, 0, 0, 0, nanf});
    // Only elements whose mask value is not zero are counted. A NaN mask value counts as not zero,
    // so -5 goes to bin 0 and the NaN element to bin 2.
    EXPECT_EQ(elements(v.histogram(0, 1, 3, mask)), (std::vector<unsigned int>{1, 0, 1}));
    // Every element of 0..99 in ten bins of ten.
    Vector<int> w(100u);
    w.setSequence(1);
    EXPECT_EQ(elements(w.histogram(0, 10, 10)), std::vector<unsigned int>(10, 10u));
    Vector<int> wmask(100u);
    // The mask holds the same sequence, so only the element 0 is masked out, and bin 0 counts 9.
    wmask.setSequence(1);
    EXPECT_EQ(elements(w.histogram(0, 10, 10, wmask)),
              (std::vector<unsigned int>{9, 10, 10, 10, 10, 10, 10, 10, 10, 10}));
    // An empty vector with zero bins gives an empty histogram without error. A non-empty vector
    // with zero bins raises, as the next test shows.
    EXPECT_EQ(Vector<float>().histogram(0, 1, 0).getSize(), 0);
}

// The bisection that histogram counts with, for more than 2^30 bins (a
// histogram of them would take 4 GB): the bin of a value one past, at and
// just below each of a few bin starts, and the ends. lo + hi passed the
// largest int there, and the search never ended.
TEST(VectorSequenceTest, HistogramBisectionBeyondTwoToTheThirtyBins) {
    // These counts span the range where the sum of the two search bounds passes INT_MAX.
    for (const int nbins : {(1 << 30) + 5, INT_MAX - 1, INT_MAX}) {
        const int starts[] = {0, 1, 1 << 29, 1 << 30, (1 << 30) + 1, nbins - 2, nbins - 1};
        for (const int k : starts) {
            const std::string label = std::to_string(nbins) + " bins, start " + std::to_string(k);
            // Bins of width 2 from -1 in double: bin k starts at 2 k - 1,
            // exact.
            const double start = 2.0 * k - 1;
            // A value at a bin's start belongs to that bin, a value at its middle belongs to the
            // same bin, and a value half below the start belongs to the previous bin.
            EXPECT_EQ(vectorbins::binOf<double>(start, -1, 2, nbins), k) << label;
            EXPECT_EQ(vectorbins::binOf<double>(start + 1, -1, 2, nbins), k) << label;
            if (k > 0) {
                EXPECT_EQ(vectorbins::binOf<double>(start - 0.5, -1, 2, nbins), k - 1) << label;
            }
            // Unit bins from 0 in int.
            EXPECT_EQ(vectorbins::binOf<int>(k, 0, 1, nbins), k) << label;
        }
        // A value below the low end clamps to bin 0. A value far above the range and NaN both go
        // to the last bin.
        EXPECT_EQ(vectorbins::binOf<double>(-10, -1, 2, nbins), 0) << nbins;
        EXPECT_EQ(vectorbins::binOf<double>(1e12, -1, 2, nbins), nbins - 1) << nbins;
        EXPECT_EQ(vectorbins::binOf<double>(std::nan(""), -1, 2, nbins), nbins - 1) << nbins;
        // With nbins = INT_MAX the last bin is INT_MAX - 1, so INT_MAX lies past the range and is
        // clamped.
        EXPECT_EQ(vectorbins::binOf<int>(INT_MAX, 0, 1, nbins), nbins - 1) << nbins;
    }
}

TEST(VectorSequenceTest, HistogramArgumentErrors) {
    const Vector<float> v = vec<float>({1, 2});
    const char* where = "Vectorui Vector<T>::histogram(...)";
    // A mask of one element does not match a vector of two.
    expectError<SizeError>([&] { v.histogram(0, 1, 3, vec<float>({1})); }, where, "Incompatible mask size");
    // Zero and negative bin counts raise the same error whether or not a mask is given.
    for (int nbins : {0, -1}) {
        expectError<SizeError>([&] { v.histogram(0, 1, nbins); }, where, "The number of bins must be at least 1");
        expectError<SizeError>([&] { v.histogram(0, 1, nbins, v); }, where,
                               "The number of bins must be at least 1");
    }
    // A negative bin count raises even for an empty vector.
    expectError<SizeError>([] { Vector<float>().histogram(0, 1, -2); }, where,
                           "The number of bins must be at least 1");
}

TEST(VectorSequenceTest, SortOrdersIncreasinglyWithNanLast) {
    const struct {
        std::vector<double> in, out;
    } cases[] = {
        {{3, 1, 2}, {1, 2, 3}},
        {{2, 2, 1}, {1, 2, 2}},
        {{}, {}},
        {{5}, {5}},
        {{-1, -7, 4, -7, 0}, {-7, -7, -1, 0, 4}},
    };
    for (const auto& c : cases) {
        // Each case is copied into a Vector before sorting in place.
        Vector<double> v(static_cast<unsigned>(c.in.size()));
        for (int i = 0; i < v.getSize(); ++i) v[i] = c.in[i];
        v.sort();
        EXPECT_EQ(elements(v), c.out);
    }
    Vector<unsigned int> u = vec<unsigned int>({4294967295u, 1});
    u.sort();
    // The largest unsigned int sorts last.
    EXPECT_EQ(elements(u), (std::vector<unsigned int>{1, 4294967295u}));
    Vector<char> c = vec<char>({5, -3, 127, -128});
    c.sort();
    EXPECT_EQ(elements(c), (std::vector<char>{-128, -3, 5, 127}));
    Vector<bool> b = vec<bool>({true, false, true, false});
    b.sort();
    // For bool, false sorts before true.
    EXPECT_EQ(elements(b), (std::vector<bool>{false, false, true, true}));

    // The three NaNs move to the end, behind the ascending numbers, so they fill slots 4 to 6.
    Vector<float> f = vec<float>({nanf, 3, nanf, -1, 2, nanf, 0});
    f.sort();
    EXPECT_EQ(f[0], -1.0f);
    EXPECT_EQ(f[1], 0.0f);
    EXPECT_EQ(f[2], 2.0f);
    EXPECT_EQ(f[3], 3.0f);
    for (int i = 4; i < 7; ++i) EXPECT_TRUE(std::isnan(f[i]));
}

TEST(VectorSequenceTest, CompareIsAConsistentThreeWayOrder) {
    const float two = 2, one = 1;
    EXPECT_EQ(Vector<float>::__compare(&two, &two), 0);
    EXPECT_EQ(Vector<float>::__compare(&one, &two), -1);
    EXPECT_EQ(Vector<float>::__compare(&two, &one), 1);
    // NaN ranks above every number and equal to itself, which gives qsort a consistent total
    // order.
    EXPECT_EQ(Vector<float>::__compare(&nanf, &one), 1);
    EXPECT_EQ(Vector<float>::__compare(&one, &nanf), -1);
    EXPECT_EQ(Vector<float>::__compare(&nanf, &nanf), 0);
    const unsigned char big = 200, small = 100;
    EXPECT_EQ(Vector<unsigned char>::__compare(&small, &big), -1);
    // Usable with qsort directly.
    double values[] = {3, std::numeric_limits<double>::quiet_NaN(), -1, 2};
    // __compare is passed straight to std::qsort, so it has qsort's comparator form.
    std::qsort(values, 4, sizeof(double), Vector<double>::__compare);
    EXPECT_EQ(values[0], -1.0);
    EXPECT_EQ(values[2], 3.0);
    EXPECT_TRUE(std::isnan(values[3]));
}

TEST(VectorSequenceTest, PercentilesOfSortedVectors) {
    const Vector<int> v = vec<int>({1, 2, 3, 4, 5});
    // On five sorted values, 50% maps to index 2 of the index range 0..4, which holds 3.
    EXPECT_EQ(v.percentile(50), 3);
    EXPECT_EQ(v.percentile(0), 1);
    EXPECT_EQ(v.percentile(100), 5);
    EXPECT_EQ(v.percentile(12.5f), 2);  // index 0.5 rounds up
    const Vector<float> w = vec<float>({10, 20, 30, 40, 50});
    EXPECT_EQ(w.percentile(62.5f), 40.0f);  // index 2.5 rounds up to 3
    EXPECT_EQ(vec<double>({7}).percentile(100), 7.0);

    const char* where = "T Vector::percentile(const float) const";
    // percentile needs the vector to be sorted in increasing order. An unsorted vector raises a
    // UsageError.
    expectError<UsageError>([] { vec<int>({3, 1, 2}).percentile(50); }, where,
                            "This vector is not sorted in increasing order");
    // An empty vector raises from isIncreasing, which percentile calls.
    expectError<SizeError>([] { Vector<int>().percentile(50); }, "bool Vector<T>::isIncreasing() const",
                           "This vector is empty.");
    // v is sorted, so only the range check can fail here. It rejects NaN as well as values outside
    // 0 to 100.
    for (float p : {-0.5f, 100.5f, 1e9f, nanf})
        expectError<ValueError>([&] { v.percentile(p); }, where, "The percentile must lie between 0 and 100");
}

TEST(VectorSequenceTest, OrderTests) {
    const struct {
        std::vector<float> x;
        bool increasing, decreasing;
    } cases[] = {
        {{1, 1, 2}, true, false}, {{2, 1}, false, true},     {{5}, true, true},
        {{2, 2, 1}, false, true}, {{1, 2}, true, false},     {{1, nanf, 0}, true, true},
        {{3, 3, 3}, true, true},  {{1, 3, 2}, false, false},
    };
    for (const auto& c : cases) {
        Vector<float> v(static_cast<unsigned>(c.x.size()));
        for (int i = 0; i < v.getSize(); ++i) v[i] = c.x[i];
        EXPECT_EQ(v.isIncreasing(), c.increasing);
        EXPECT_EQ(v.isDecreasing(), c.decreasing);
    }
    // Both order tests raise on an empty vector.
    expectError<SizeError>([] { Vector<float>().isIncreasing(); }, "bool Vector<T>::isIncreasing() const",
                           "This vector is empty.");
    expectError<SizeError>([] { Vector<float>().isDecreasing(); }, "bool Vector<T>::isDecreasing() const",
                           "This vector is empty.");
}

TEST(VectorSequenceTest, MirrorTests) {
    EXPECT_TRUE(vec<float>({1, 2, 1}).isSymmetrical());
    EXPECT_TRUE(vec<float>({7}).isSymmetrical());
    // Element i is compared with element n-1-i. An empty or one-element vector passes, and NaN
    // fails because NaN != NaN.
    EXPECT_TRUE(Vector<float>().isSymmetrical());
    EXPECT_FALSE(vec<float>({nanf, 1, nanf}).isSymmetrical());
    EXPECT_FALSE(vec<float>({1, 2, 2, 3}).isSymmetrical());

    // Only mirrored pairs are compared, so the middle 5 is not checked. A vector of fewer than two
    // elements is never antisymmetrical.
    EXPECT_TRUE(vec<float>({1, 5, -1}).isAntiSymmetrical());
    EXPECT_TRUE(vec<float>({1, -1}).isAntiSymmetrical());
    // 0.0 equals -(-0.0), so signed zeros pass.
    EXPECT_TRUE(vec<float>({0.0f, -0.0f}).isAntiSymmetrical());
    EXPECT_FALSE(vec<float>({nanf, nanf}).isAntiSymmetrical());
    EXPECT_FALSE(vec<float>({0}).isAntiSymmetrical());
    EXPECT_FALSE(Vector<float>().isAntiSymmetrical());
    // The test expects false for unsigned char: -255 is not 1. For unsigned int, the negation of
    // 4294967295u wraps to 1, so that pair passes.
    EXPECT_FALSE(vec<unsigned char>({1, 255}).isAntiSymmetrical());
    EXPECT_TRUE(vec<unsigned char>({0, 0}).isAntiSymmetrical());
    EXPECT_TRUE(vec<unsigned int>({1, 4294967295u}).isAntiSymmetrical());
    // The first pair fails because 127 is not -(-128).
    EXPECT_FALSE(vec<char>({-128, 5, 127, -5, -127, 127}).isAntiSymmetrical());
    EXPECT_TRUE(vec<char>({-127, 5, -5, 127}).isAntiSymmetrical());
    // Two trues fail the check, while a false pair around any middle element passes.
    EXPECT_FALSE(vec<bool>({true, true}).isAntiSymmetrical());
    EXPECT_TRUE(vec<bool>({false, true, false}).isAntiSymmetrical());
}

}  // namespace
