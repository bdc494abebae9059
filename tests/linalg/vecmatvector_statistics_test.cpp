/*
 * Checks Vector's order and summary statistics: extremes and their positions, sum and product,
 * mean, median, the sum of squared deviations, variance, standard deviation, median absolute
 * deviation, standard error, and the numbers() summary. Small samples are worked by hand, with
 * ties, NaN elements, wrapping integer types, bool, a single element and an empty vector. The
 * where texts in the error tests also show which member each statistic goes through: std through
 * var, mad through median, numbers through min and mean.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <functional>
#include <limits>

#include "common/builders.h"
#include "common/errortesting.h"
#include "linalg/vecmatvector.h"
#include "support/numbers.h"
#include "support/sizeerror.h"
#include "support/typeerror.h"
#include "support/usageerror.h"

using namespace testkit;

namespace {

const float nanf = std::numeric_limits<float>::quiet_NaN();

TEST(VectorStatisticsTest, SmallFloatSampleByHand) {
    const Vector<float> v = vec<float>({3, 1, 2});
    EXPECT_EQ(v.min(), 1.0f);
    EXPECT_EQ(v.max(), 3.0f);
    EXPECT_EQ(elements(v.range()), (std::vector<float>{1, 3}));
    // The minimum 1 is at index 1 and the maximum 3 at index 0.
    EXPECT_EQ(v.minPos(), 1);
    EXPECT_EQ(v.maxPos(), 0);
    EXPECT_EQ(v.sum(), 6.0f);
    EXPECT_EQ(v.prod(), 6.0f);
    EXPECT_EQ(v.mean(), 2.0f);
    EXPECT_EQ(v.median(), 2.0f);
    // The deviations from the mean 2 are 1, -1 and 0, so sse = 1 + 1 + 0 = 2.
    EXPECT_EQ(v.sse(), 2.0f);
    // population variance 2/3, its root, and the standard errors
    // sqrt(2/2)/sqrt(3) and sqrt(2/3)/sqrt(3)
    EXPECT_FLOAT_EQ(v.var(), 2.0f / 3.0f);
    EXPECT_FLOAT_EQ(v.std(), std::sqrt(2.0f / 3.0f));
    // The deviations from the median 2 are 1, 1 and 0, and their median is 1.
    EXPECT_EQ(v.mad(), 1.0f);
    EXPECT_FLOAT_EQ(v.sem(true), 1.0f / std::sqrt(3.0f));
    EXPECT_FLOAT_EQ(v.sem(false), std::sqrt(2.0f) / 3.0f);
    // Computing the median and mad does not reorder the vector.
    EXPECT_EQ(elements(v), (std::vector<float>{3, 1, 2}));
}

TEST(VectorStatisticsTest, PositionsAndSearchTakeTheFirstOfTies) {
    const Vector<int> v = vec<int>({2, 5, 5, 1, 1});
    EXPECT_EQ(v.maxPos(), 1);
    EXPECT_EQ(v.minPos(), 3);
    EXPECT_EQ(v.find(5), 1);
    EXPECT_EQ(v.find(7), -1);
    // 0.0 == -0.0, so the search finds index 0. A NaN never compares equal, so find gives -1.
    EXPECT_EQ(vec<float>({0.0f}).find(-0.0f), 0);
    EXPECT_EQ(vec<float>({nanf, 1}).find(nanf), -1);
}

TEST(VectorStatisticsTest, MedianOfOddAndEvenCounts) {
    EXPECT_EQ(vec<float>({7}).median(), 7.0f);
    EXPECT_EQ(vec<float>({7, 8}).median(), 7.5f);
    // (7 + 8) / 2 truncates to 7 in int.
    EXPECT_EQ(vec<int>({7, 8}).median(), 7);
    EXPECT_EQ(vec<float>({4, 1, 3, 2}).median(), 2.5f);
    // Sorted 1, 2, 3, 4, so the median is (2 + 3) / 2, which truncates to 2 in int. In the next
    // line, -3 / 2 truncates toward zero to -1.
    EXPECT_EQ(vec<int>({4, 1, 3, 2}).median(), 2);
    EXPECT_EQ(vec<int>({-3, 0}).median(), -1);
    EXPECT_EQ(vec<double>({9, -1, 5, 5, 0}).median(), 5.0);
    // Sorted 0, 1, 2, 6, 6, 9, so the median is (2 + 6) / 2 = 4.
    EXPECT_EQ(vec<double>({6, 1, 6, 2, 9, 0}).median(), 4.0);
    // 200 + 100 would wrap in unsigned char, yet the result is 150.
    EXPECT_EQ(vec<unsigned char>({200, 100}).median(), 150);
    // Half-sums never overflow.
    EXPECT_EQ(vec<unsigned int>({4294967295u, 1}).median(), 2147483648u);
    // Sorted 0, 4294967293, 4294967295, 4294967295, so the median is halfway between the two
    // middle values, 4294967294.
    EXPECT_EQ(vec<unsigned int>({4294967295u, 4294967293u, 0, 4294967295u}).median(), 4294967294u);
    EXPECT_EQ(vec<int>({INT_MAX, INT_MAX}).median(), INT_MAX);
    EXPECT_EQ(vec<int>({INT_MIN, INT_MIN + 1}).median(), INT_MIN + 1);  // -2147483647.5 truncated
    // Sorted INT_MIN, -1, 0, INT_MAX, so the median is (-1 + 0) / 2, which is 0 in int.
    EXPECT_EQ(vec<int>({INT_MIN, -1, INT_MAX, 0}).median(), -1 / 2);
    // For bool, two elements give true only when both are true. The odd case takes the middle of
    // the sorted false, true, true.
    EXPECT_FALSE(vec<bool>({true, false}).median());
    EXPECT_TRUE(vec<bool>({true, true}).median());
    EXPECT_TRUE(vec<bool>({true, false, true}).median());
}

TEST(VectorStatisticsTest, MedianPlacesNanAfterEveryNumber) {
    // Sorted 1, 3, NaN gives 3. Sorted 1, 2, 5, NaN, NaN gives 5. Sorted 1, NaN, NaN puts a NaN in
    // the middle.
    EXPECT_EQ(vec<float>({nanf, 3, 1}).median(), 3.0f);
    EXPECT_EQ(vec<float>({2, nanf, nanf, 1, 5}).median(), 5.0f);
    EXPECT_TRUE(std::isnan(vec<float>({nanf, nanf, 1}).median()));
    // Sorted 1, 2, 4, NaN, so the median is (2 + 4) / 2 = 3.
    EXPECT_EQ(vec<float>({nanf, 4, 2, 1}).median(), 3.0f);
}

TEST(VectorStatisticsTest, IntegralSumsWrap) {
    // 300 wraps to 44, 256 wraps to 0, -65536 wraps to 0 in short, and INT_MAX + 1 wraps to
    // INT_MIN.
    EXPECT_EQ(vec<unsigned char>({200, 100}).sum(), 44);
    EXPECT_EQ(vec<unsigned char>({16, 16}).prod(), 0);
    EXPECT_EQ(vec<short>({-32768, -32768}).sum(), 0);
    EXPECT_EQ(vec<int>({INT_MAX, 1}).sum(), INT_MIN);
}

TEST(VectorStatisticsTest, OneElement) {
    const Vector<float> v = vec<float>({5});
    EXPECT_EQ(v.var(), 0.0f);
    EXPECT_EQ(v.std(), 0.0f);
    EXPECT_EQ(v.mad(), 0.0f);
    // A single value has zero spread. The sample standard error divides by n - 1 = 0, so sem(true)
    // raises instead.
    EXPECT_EQ(v.sem(false), 0.0f);
    expectError<SizeError>([&] { v.sem(true); }, "T Vector<T>::sem(const bool) const",
                           "This vector contains a single value.");
}

TEST(VectorStatisticsTest, EmptyVectorErrors) {
    const Vector<double> e;
    const struct {
        std::function<void()> call;
        const char* where;
    } cases[] = {
        {[&] { e.min(); }, "T Vector<T>::min() const"},
        {[&] { e.max(); }, "T Vector<T>::max() const"},
        {[&] { e.range(); }, "Vector<T> Vector<T>::range() const"},
        {[&] { e.find(1.0); }, "int Vector<T>::find(const T&) const"},
        {[&] { e.minPos(); }, "int Vector<T>::minPos() const"},
        {[&] { e.maxPos(); }, "int Vector<T>::maxPos() const"},
        {[&] { e.sum(); }, "T Vector<T>::sum() const"},
        {[&] { e.prod(); }, "T Vector<T>::prod() const"},
        {[&] { e.mean(); }, "T Vector<T>::mean() const"},
        {[&] { e.median(); }, "T Vector<T>::median() const"},
        {[&] { e.sse(); }, "T Vector<T>::sse() const"},
        {[&] { e.var(); }, "T Vector<T>::var() const"},
        {[&] { e.sem(false); }, "T Vector<T>::sem(const bool) const"},
        {[&] { e.std(); }, "T Vector<T>::var() const"},
        {[&] { e.mad(); }, "T Vector<T>::median() const"},
        {[&] { e.numbers(); }, "T Vector<T>::min() const"},
        {[] { Vector<char>().var(); }, "T Vector<T>::var() const"},
        {[] { Vector<bool>().sum(); }, "T Vector<T>::sum() const"},
    };
    for (const auto& c : cases) expectError<SizeError>(c.call, c.where, "This vector is empty.");
}

TEST(VectorStatisticsTest, IntAndCharRunTheirIntegerDeviations) {
    // The median is 3, the deviations sorted are 0, 1, 1, 2, 97, and their median is 1.
    EXPECT_EQ(vec<int>({1, 2, 3, 4, 100}).mad(), 1);
    // Two of the three deviations from the median 0 are 0, so the median deviation is 0.
    EXPECT_EQ(vec<int>({INT_MIN, 0, 0}).mad(), 0);
    // The median is 0, the deviations are 100, 100, 0, and their median is 100.
    EXPECT_EQ(vec<char>({-100, 100, 0}).mad(), 100);
    EXPECT_EQ(vec<char>({100, -100, -100}).mad(), 0);  // deviation 200 stored as -56
    // For a single char value, sem(true) raises its size error and not a type refusal.
    expectError<SizeError>([] { vec<char>({1}).sem(true); }, "T Vector<T>::sem(const bool) const",
                           "This vector contains a single value.");
    // numbers() computes the mean, so for int it raises mean's type refusal.
    expectError<TypeError>([] { vec<int>({1}).numbers(); }, "int Vector<int>::mean()",
                           "Method not available for type 'int'");
}

TEST(VectorStatisticsTest, BoolStatisticsAreLogical) {
    const Vector<bool> tf = vec<bool>({true, false});
    EXPECT_FALSE(tf.min());
    EXPECT_TRUE(tf.max());
    // false is the minimum and true the maximum, found at indexes 1 and 0.
    EXPECT_EQ(tf.minPos(), 1);
    EXPECT_EQ(tf.maxPos(), 0);
    // The sum of true and false is true, and their product is false.
    EXPECT_TRUE(tf.sum());
    EXPECT_FALSE(tf.prod());
    EXPECT_FALSE(vec<bool>({true, true}).mean());
    EXPECT_TRUE(vec<bool>({true}).mean());
    const Vector<bool> ftt = vec<bool>({false, true, true});
    EXPECT_TRUE(ftt.sse());
    EXPECT_FALSE(ftt.var());
    EXPECT_FALSE(ftt.std());
    EXPECT_TRUE(ftt.sem(true));
    EXPECT_FALSE(vec<bool>({true}).sem(false));
    EXPECT_FALSE(vec<bool>({true, false, false}).mad());
}

TEST(VectorStatisticsTest, NanHandlingOfExtremes) {
    // A leading NaN stays the minimum because no comparison with it succeeds. A NaN later in the
    // vector is passed over.
    EXPECT_TRUE(std::isnan(vec<float>({nanf, 1, 2}).min()));
    EXPECT_EQ(vec<float>({1, nanf, 0}).min(), 0.0f);
    // maxPos keeps the leading NaN at index 0. range skips a NaN in the middle.
    EXPECT_EQ(vec<float>({nanf, 5}).maxPos(), 0);
    EXPECT_EQ(elements(vec<float>({1, nanf, 3}).range()), (std::vector<float>{1, 3}));
}

TEST(VectorStatisticsTest, VarianceIsTheMeanSquaredDeviation) {
    // 2, 4, 4, 4, 5, 5, 7, 9: mean 5, population variance 4, deviation 2.
    const Vector<double> v = vec<double>({2, 4, 4, 4, 5, 5, 7, 9});
    EXPECT_EQ(v.mean(), 5.0);
    // The squared deviations are 9 + 1 + 1 + 1 + 0 + 0 + 4 + 16 = 32.
    EXPECT_EQ(v.sse(), 32.0);
    EXPECT_EQ(v.var(), 4.0);
    EXPECT_EQ(v.std(), 2.0);
    // sem(false) = sqrt(32 / 8) / sqrt(8) = 2 / sqrt(8), which equals sqrt(32) / 8.
    EXPECT_EQ(v.sem(false), std::sqrt(32.0) / 8);
    EXPECT_DOUBLE_EQ(v.sem(true), std::sqrt(32.0 / 7) / std::sqrt(8.0));
    // The median is 4.5, the deviations sorted are 0.5 five times, then 2.5, 2.5, 4.5, so their
    // median is 0.5.
    EXPECT_EQ(v.mad(), 0.5);
    const Vector<long double> w = vec<long double>({1, 2, 3, 4});
    // The mean is 2.5, the squared deviations add to 2.25 + 0.25 + 0.25 + 2.25 = 5, and 5 / 4 =
    // 1.25.
    EXPECT_EQ(w.var(), 1.25L);
}

TEST(VectorStatisticsTest, NumbersRecordsSixValues) {
    const Numbers<float> n = vec<float>({3, 1, 2}).numbers();
    EXPECT_EQ(n.getCount(), 3u);
    EXPECT_EQ(n.getMinimum(), 1.0f);
    EXPECT_EQ(n.getMaximum(), 3.0f);
    EXPECT_EQ(n.getMedian(), 2.0f);
    EXPECT_EQ(n.getSum(), 6.0f);
    EXPECT_EQ(n.getMean(), 2.0f);
    // numbers() fills the count, minimum, maximum, median, sum and mean but not the standard
    // deviation, so reading it raises a UsageError.
    expectError<UsageError>([&] { n.getStddev(); }, "T Numbers<T>::getStddev() const", "Value not set");
}

}  // namespace
