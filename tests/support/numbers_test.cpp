/*
 * Typed tests of Numbers<T>, a record of seven optional statistics whose getters raise UsageError
 * while their value is unset. setMask turns that into a string of 1s and 0s, and setAll fills
 * every value from one base, so each test can check which values a setter, clear, copy or
 * assignment leaves set and what they hold. Further tests check the error each unset getter raises
 * and the printed form, which puts the median before the maximum and follows the stream's own
 * formatting.
 */
#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "common/errortesting.h"
#include "common/typelists.h"
#include "support/numbers.h"
#include "support/usageerror.h"

using namespace testkit;

namespace {

// Which of the seven values a record holds, probed through the getters:
// an unset value raises UsageError.
template <typename T>
std::string setMask(const Numbers<T>& n) {
    // The order here fixes the mask positions: count, minimum, maximum, median, sum, mean, stddev.
    // A record with only count and sum set gives "1000100".
    const std::vector<std::function<void()>> getters = {
        [&] { n.getCount(); },  [&] { n.getMinimum(); }, [&] { n.getMaximum(); },
        [&] { n.getMedian(); }, [&] { n.getSum(); },     [&] { n.getMean(); },
        [&] { n.getStddev(); }};
    std::string mask;
    for (const auto& g : getters) {
        try {
            g();
            mask += '1';
        } catch (UsageError&) {
            // Only UsageError marks a value as unset; any other exception escapes and fails the
            // calling test.
            mask += '0';
        }
    }
    return mask;
}

// Count is always 7, whatever T is. The others are base plus 0 to 5 in setter order, cast back to
// T. With base 1 that gives minimum 1, maximum 2, median 3, sum 4, mean 5 and stddev 6.
template <typename T>
void setAll(Numbers<T>& n, T base) {
    n.setCount(7);
    n.setMinimum(base);
    n.setMaximum(T(base + 1));
    n.setMedian(T(base + 2));
    n.setSum(T(base + 3));
    n.setMean(T(base + 4));
    n.setStddev(T(base + 5));
}

template <typename T>
class NumbersTest : public ::testing::Test {};
// Each TYPED_TEST below runs once for every type in VecmatTypes.
TYPED_TEST_SUITE(NumbersTest, VecmatTypes);

TYPED_TEST(NumbersTest, NewRecordHasNothingSet) {
    Numbers<TypeParam> n;
    EXPECT_EQ(setMask(n), "0000000");
    n.clear();
    EXPECT_EQ(setMask(n), "0000000");
}

TYPED_TEST(NumbersTest, SettersSetExactlyTheirValueAndKeepTheLast) {
    typedef TypeParam T;
    Numbers<T> n;
    n.setSum(T(1));
    EXPECT_EQ(setMask(n), "0000100");
    // Zero is an ordinary value, not a marker for unset: the sum stays set and reads back as 0.
    n.setSum(T(0));
    EXPECT_EQ(n.getSum(), T(0));
    n.setCount(3);
    // A count above 2^31 must round-trip, so the count is stored as at least a 32-bit unsigned
    // value.
    n.setCount(4000000000u);
    EXPECT_EQ(n.getCount(), 4000000000u);
    EXPECT_EQ(setMask(n), "1000100");
    n.setStddev(T(1));
    n.setMinimum(T(1));
    EXPECT_EQ(setMask(n), "1100101");
    n.clear();
    EXPECT_EQ(setMask(n), "0000000");
}

TYPED_TEST(NumbersTest, CopyHoldsExactlyTheSetValuesIndependently) {
    typedef TypeParam T;
    Numbers<T> source;
    source.setCount(2);
    source.setMean(T(1));
    Numbers<T> copy(source);
    EXPECT_EQ(setMask(copy), "1000010");
    EXPECT_EQ(copy.getCount(), 2u);
    EXPECT_EQ(copy.getMean(), T(1));

    // Changing the copy after construction must leave the source's mask and values untouched.
    copy.setMean(T(0));
    copy.setMaximum(T(1));
    copy.setCount(9);
    EXPECT_EQ(setMask(source), "1000010");
    EXPECT_EQ(source.getMean(), T(1));
    EXPECT_EQ(source.getCount(), 2u);
}

TYPED_TEST(NumbersTest, AssignmentReplacesEverything) {
    typedef TypeParam T;
    Numbers<T> full;
    setAll(full, T(0));
    Numbers<T> sumOnly;
    sumOnly.setSum(T(1));
    // Values set in full but not in sumOnly become unset, so assignment does not merge the two
    // records.
    full = sumOnly;
    EXPECT_EQ(setMask(full), "0000100");
    EXPECT_EQ(full.getSum(), T(1));

    // And the other way round: every value arrives, with its own storage.
    Numbers<T> target;
    target.setMedian(T(1));
    Numbers<T> other;
    setAll(other, T(1));
    target = other;
    EXPECT_EQ(setMask(target), "1111111");
    // Clearing the source after assignment leaves the target's values in place.
    other.clear();
    EXPECT_EQ(setMask(target), "1111111");
    EXPECT_EQ(target.getStddev(), T(T(1) + 5));

    // Assigning an empty record unsets everything.
    target = Numbers<T>();
    EXPECT_EQ(setMask(target), "0000000");
}

TYPED_TEST(NumbersTest, SelfAssignmentKeepsValues) {
    typedef TypeParam T;
    Numbers<T> n;
    setAll(n, T(1));
    Numbers<T>& alias = n;
    // Assigning through an alias is self-assignment and must leave every value as it was.
    n = alias;
    EXPECT_EQ(setMask(n), "1111111");
    EXPECT_EQ(n.getCount(), 7u);
    EXPECT_EQ(n.getMinimum(), T(1));
    EXPECT_EQ(n.getMaximum(), T(T(1) + 1));
    EXPECT_EQ(n.getMedian(), T(T(1) + 2));
    EXPECT_EQ(n.getSum(), T(T(1) + 3));
    EXPECT_EQ(n.getMean(), T(T(1) + 4));
}

TEST(NumbersErrorTest, UnsetGettersRaiseUsageError) {
    const Numbers<double> n;
    const struct {
        std::function<void()> call;
        std::string where;
    } cases[] = {
        {[&] { n.getCount(); }, "unsigned int Numbers<T>::getCount() const"},
        {[&] { n.getMinimum(); }, "T Numbers<T>::getMinimum() const"},
        {[&] { n.getMaximum(); }, "T Numbers<T>::getMaximum() const"},
        {[&] { n.getMedian(); }, "T Numbers<T>::getMedian() const"},
        {[&] { n.getSum(); }, "T Numbers<T>::getSum() const"},
        {[&] { n.getMean(); }, "T Numbers<T>::getMean() const"},
        {[&] { n.getStddev(); }, "T Numbers<T>::getStddev() const"},
    };
    // Each getter's error names that getter's own signature and carries the message "Value not
    // set".
    for (const auto& c : cases) expectError<UsageError>(c.call, c.where, "Value not set", withCalls({}));
}

std::string printed(const Numbers<float>& n) {
    std::ostringstream os;
    os << n;
    return os.str();
}

TEST(NumbersPrintTest, FullRecordPrintsSevenLinesMedianBeforeMaximum) {
    Numbers<float> n;
    n.setCount(3);
    n.setMinimum(1.0f);
    n.setMedian(2.0f);
    n.setMaximum(3.0f);
    n.setSum(6.0f);
    n.setMean(2.0f);
    // Printing goes count, minimum, median, maximum, sum, mean, stddev, which is not the setter
    // order. The labels are padded so the values line up in one column.
    n.setStddev(0.816497f);
    EXPECT_EQ(printed(n),
              "Count:   3\n"
              "Minimum: 1\n"
              "Median:  2\n"
              "Maximum: 3\n"
              "Sum:     6\n"
              "Mean:    2\n"
              "StdDev:  0.816497\n");
}

TEST(NumbersPrintTest, UnsetValuesPrintAsUnset) {
    // A record as a vector summary leaves it: everything but the deviation.
    Numbers<float> n;
    n.setCount(4000000000u);
    n.setMinimum(-1.5f);
    n.setMedian(0.25f);
    n.setMaximum(1e7f);
    // Negative zero keeps its sign when printed, as "-0".
    n.setSum(-0.0f);
    n.setMean(1.0f / 3.0f);
    EXPECT_EQ(printed(n),
              "Count:   4000000000\n"
              "Minimum: -1.5\n"
              "Median:  0.25\n"
              "Maximum: 1e+07\n"
              "Sum:     -0\n"
              "Mean:    0.333333\n"
              "StdDev:  unset\n");
    EXPECT_EQ(printed(Numbers<float>()),
              "Count:   unset\nMinimum: unset\nMedian:  unset\nMaximum: unset\n"
              "Sum:     unset\nMean:    unset\nStdDev:  unset\n");
}

TEST(NumbersPrintTest, UsesTheStreamsFormatting) {
    Numbers<float> n;
    // With base 0.5 the values are minimum 0.5, maximum 1.5, median 2.5, sum 3.5, mean 4.5 and
    // stddev 5.5.
    setAll(n, 0.5f);
    std::ostringstream os;
    // The precision and std::fixed set here change only the float values. The count still prints
    // as the integer 7.
    os.precision(2);
    os << std::fixed << n;
    EXPECT_EQ(os.str(),
              "Count:   7\nMinimum: 0.50\nMedian:  2.50\nMaximum: 1.50\n"
              "Sum:     3.50\nMean:    4.50\nStdDev:  5.50\n");
}

}  // namespace
