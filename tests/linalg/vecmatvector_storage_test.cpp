/*
 * Tests how Vector<T> keeps its storage: the count constructor, setSize and resize, the
 * vectorgrowth rule that picks a capacity for a count, copies, assignment and swap, the fill and
 * sequence members, and the members that copy, paste, append, prepend, reverse and convert pieces.
 * Most checks compare data() before and after a call to tell whether the storage moved. Values are
 * read into a std::vector through the elements helper. Errors are checked with expectError, given
 * the exception type, the function text and the message text, and after a failing call the test
 * checks that the vector kept its values.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "common/builders.h"
#include "common/errortesting.h"
#include "linalg/vecmatvector.h"
#include "support/sizeerror.h"
#include "support/usageerror.h"

using namespace testkit;

namespace {

// A default vector and one made with a count of zero both report size 0 and a null data pointer;
// only the default one is checked to be not shallow.
TEST(VectorStorageTest, EmptyVectorsHoldNoStorage) {
    Vector<double> a;
    Vector<double> b(0u);
    EXPECT_EQ(a.getSize(), 0);
    EXPECT_EQ(b.getSize(), 0);
    EXPECT_EQ(a.data(), nullptr);
    EXPECT_EQ(b.data(), nullptr);
    EXPECT_FALSE(a.isShallow());
}

// 3000000000 does not fit in an int, so the count the vector keeps is negative (the test asks only
// for below zero), and no storage is allocated.
TEST(VectorStorageTest, CountBeyondTheIntRangeAllocatesNothing) {
    Vector<bool> v(3000000000u);
    EXPECT_LT(v.getSize(), 0);
    EXPECT_EQ(v.data(), nullptr);
}

// setSize with the current count keeps both the pointer and the values. Other counts are checked
// only for the size they report, and a count of 0 sets the pointer to null.
TEST(VectorStorageTest, SetSizeKeepsStorageOnlyForTheSameCount) {
    Vector<int> v = vec<int>({1, 2, 3});
    const int* before = v.data();
    v.setSize(3);
    EXPECT_EQ(v.data(), before);
    EXPECT_EQ(elements(v), (std::vector<int>{1, 2, 3}));
    v.setSize(5);
    EXPECT_EQ(v.getSize(), 5);
    v.setSize(0);
    EXPECT_EQ(v.getSize(), 0);
    EXPECT_EQ(v.data(), nullptr);
}

TEST(VectorStorageTest, ResizeKeepsValuesAndGrowsGeometrically) {
    Vector<int> v = vec<int>({1, 2, 3});
    v.resize(5);
    ASSERT_EQ(v.getSize(), 5);
    EXPECT_EQ(v[2], 3);
    // A smaller count keeps the storage and the leading values.
    const int* storage = v.data();
    v.resize(2);
    EXPECT_EQ(v.data(), storage);
    EXPECT_EQ(elements(v), (std::vector<int>{1, 2}));
    // Growing one element at a time moves the storage a logarithmic number
    // of times, and every value written stays.
    Vector<int> grown;
    // moves counts pointer changes over 100000 single-element grows. Doubling from 1 up to 2^17
    // moves 18 times, so the bound of 20 holds for a geometric rule, while growing by a fixed step
    // would move thousands of times.
    int moves = 0;
    for (int n = 1; n <= 100000; ++n) {
        const int* before = grown.data();
        grown.resize(n);
        if (grown.data() != before) ++moves;
        grown[n - 1] = n;
    }
    EXPECT_LE(moves, 20);
    // Samples indices 1, 10000, ..., 99991, so values written before a move are checked to have
    // been carried over.
    for (int n = 1; n <= 100000; n += 9999) EXPECT_EQ(grown[n - 1], n);
    // Copies and swaps carry exactly the count.
    Vector<int> copy(grown);
    EXPECT_EQ(copy.getSize(), 100000);
    // copy holds 100000 and v holds 2, so after the swap the counts are exchanged, and resizing
    // copy to 3 keeps the {1, 2} that came from v.
    copy.swap(v);
    EXPECT_EQ(v.getSize(), 100000);
    EXPECT_EQ(copy.getSize(), 2);
    copy.resize(3);
    EXPECT_EQ(copy[1], 2);
    // A negative count acts as setSize.
    copy.resize(-1);
    EXPECT_EQ(copy.getSize(), -1);
    EXPECT_EQ(copy.data(), nullptr);

    // String elements check that values with their own heap data survive many moves of the
    // storage, not only plain numbers.
    Vector<std::string> names(1u);
    names[0] = "a string long enough to live on the heap";
    for (int n = 2; n <= 50; ++n) names.resize(n);
    EXPECT_EQ(names[0], "a string long enough to live on the heap");
}

// The storage that resize allocates for a count: the smallest power of two
// not below it, found here by doubling, up to 2^30; past it, where one more
// doubling would leave the int range, the largest int.
TEST(VectorStorageTest, GrowthCapacityDoublesUpToTheLargestInt) {
    // Works in long long so that doubling past 2^30 cannot overflow. For n of 0 or below the loop
    // never runs and it returns 1, which is why those counts are checked separately in ends.
    auto powerNotBelow = [](long long n) {
        long long p = 1;
        while (p < n) p *= 2;
        return p;
    };
    std::vector<int> counts;
    // Every count up to 2^17 is checked; above that only the counts one below, at and one above
    // each power, where a rounding rule would slip.
    for (int n = 1; n <= (1 << 17); ++n) counts.push_back(n);
    for (int k = 17; k < 30; ++k)
        for (int d : {-1, 0, 1}) counts.push_back((1 << k) + d);
    for (int n : counts) ASSERT_EQ(vectorgrowth::capacity(n), powerNotBelow(n)) << n;

    // Counts of zero or below give 0, and every count above 2^30 gives INT_MAX, because the next
    // power, 2^31, does not fit in an int.
    const struct {
        long long n, capacity;
    } ends[] = {
        {0, 0},
        {-1, 0},
        {INT_MIN, 0},
        {(1 << 30) - 1, 1 << 30},
        {1 << 30, 1 << 30},
        {(1 << 30) + 1, INT_MAX},
        {(1 << 30) + (1 << 29), INT_MAX},
        {INT_MAX - 1, INT_MAX},
        {INT_MAX, INT_MAX},
    };
    for (const auto& e : ends) EXPECT_EQ(vectorgrowth::capacity(static_cast<int>(e.n)), e.capacity) << e.n;

    // resize relies on the rule giving no less for a larger count, and
    // nothing more for a count that is already a capacity.
    for (int n : {1, 2, 3, 1000, (1 << 30) - 1, 1 << 30, (1 << 30) + 1, INT_MAX - 1}) {
        // The largest n here is INT_MAX - 1, so n + 1 cannot overflow.
        EXPECT_LE(vectorgrowth::capacity(n), vectorgrowth::capacity(n + 1)) << n;
        // Idempotence: capacity(1025) is 2048, and capacity(2048) must stay 2048; INT_MAX must map
        // to itself.
        EXPECT_EQ(vectorgrowth::capacity(vectorgrowth::capacity(n)), vectorgrowth::capacity(n)) << n;
    }
}

// Growing one element at a time, the storage moves exactly where the count
// passes a capacity: at 1 and one past each power of two.
TEST(VectorStorageTest, ResizeMovesTheStorageOnlyPastACapacity) {
    Vector<double> v;
    std::vector<int> moved, expected{1};
    // expected holds 1, then p + 1 for each power p below 70000: 2, 3, 5, 9, ..., 65537, the
    // counts that exceed the previous capacity.
    for (int p = 1; p < 70000; p *= 2) expected.push_back(p + 1);
    for (int n = 1; n <= 70000; ++n) {
        const double* before = v.data();
        v.resize(n);
        if (v.data() != before) moved.push_back(n);
        v[n - 1] = n;
    }
    EXPECT_EQ(moved, expected);
    for (int n = 1; n <= 70000; ++n) ASSERT_EQ(v[n - 1], n);
    // Up to the capacity of the count the storage stays.
    const double* storage = v.data();
    // 131072 is 2^17, the capacity chosen for 70000, so growing to it keeps both the pointer and
    // the value at index 69999.
    v.resize(131072);
    EXPECT_EQ(v.data(), storage);
    EXPECT_EQ(v[69999], 70000);
}

// A count that falls keeps the storage, however far: growing again up to
// what it holds moves nothing, so that swinging across a capacity costs
// constant time. Past it the storage moves once, to the capacity of the new
// count, keeping the values.
TEST(VectorStorageTest, ResizeRemembersTheStorageAfterAShrink) {
    Vector<int> v;
    // 1025 is one past 1024, so it is the smallest count whose capacity is 2048.
    v.resize(1025);  // capacity 2048
    for (int i = 0; i < 1025; ++i) v[i] = i;
    const int* storage = v.data();
    // Each swing crosses the 1024 boundary both ways. If a shrink released the storage, the grow
    // that follows would move it.
    for (int swing = 0; swing < 100; ++swing) {
        v.resize(1024);
        v.resize(1025);
    }
    EXPECT_EQ(v.data(), storage);
    v.resize(1);
    v.resize(2048);
    EXPECT_EQ(v.data(), storage);
    // Unlike setSize(0), which nulls the pointer, resize(0) keeps all 2048 elements held, and the
    // first 1025 values are still there afterwards.
    v.resize(0);
    v.resize(2048);
    EXPECT_EQ(v.data(), storage);
    for (int i = 0; i < 1025; ++i) ASSERT_EQ(v[i], i) << i;
    // 2049 exceeds the 2048 held, so the storage moves once, to capacity(2049) = 4096.
    v.resize(2049);
    EXPECT_NE(v.data(), storage);
    storage = v.data();
    v.resize(3);
    v.resize(4096);
    EXPECT_EQ(v.data(), storage);
    EXPECT_EQ(v[1024], 1024);
    // A swap exchanges what the storages hold.
    Vector<int> other;
    // The 4096 held travels with the swap, so other can fall to 10 and grow back to 4096 without
    // moving.
    other.swap(v);
    EXPECT_EQ(other.getSize(), 4096);
    other.resize(10);
    other.resize(4096);
    EXPECT_EQ(other.data(), storage);
    // A copy holds exactly its count: it keeps its storage while the count
    // falls, moves once when the count passes it, and swings freely after.
    Vector<int> copy(other);
    // The copy holds exactly 4096. Falling to 4000 keeps the pointer, 4097 moves it to
    // capacity(4097) = 8192, and after that swinging between 4096 and 4097 stays put.
    const int* copied = copy.data();
    copy.resize(4000);
    EXPECT_EQ(copy.data(), copied);
    copy.resize(4097);
    EXPECT_NE(copy.data(), copied);
    copied = copy.data();
    for (int swing = 0; swing < 10; ++swing) {
        copy.resize(4096);
        copy.resize(4097);
    }
    EXPECT_EQ(copy.data(), copied);
    EXPECT_EQ(copy[1024], 1024);
}

// The capacity a vector reports is what resize can reach without moving
// the storage: one element more moves it. Vectors made by other members
// hold exactly their count; a negative count holds nothing.
TEST(VectorStorageTest, CapacityIsWhereResizeStartsToMove) {
    Vector<int> grown;
    grown.resize(1025);
    Vector<int> shrunk;
    // shrunk was grown to 300, so it holds capacity(300) = 512 even after falling to 5. sized
    // comes from the count constructor and holds exactly 7.
    shrunk.resize(300);
    shrunk.resize(5);
    Vector<int> sized(7u);
    Vector<int> negative;
    negative.setSize(-4);
    const struct {
        const char* name;
        Vector<int>* v;
        int capacity;
    } cases[] = {
        {"empty", nullptr, 0}, {"grown to 1025", &grown, 2048}, {"grown to 300, then 5", &shrunk, 512},
        {"sized 7", &sized, 7}, {"negative count", &negative, 0},
    };
    for (const auto& c : cases) {
        Vector<int> none;
        // none is made fresh in each iteration for the empty case; the other cases change the
        // vectors declared above, and each of them is visited once.
        Vector<int>& v = c.v ? *c.v : none;
        ASSERT_EQ(v.capacity(), c.capacity) << c.name;
        const int* storage = v.data();
        v.resize(c.capacity);
        // With capacity 0 the pointer is null both before and after resize(0), so the same-pointer
        // check applies only above 0. The resize to capacity + 1 must allocate in every case.
        if (c.capacity > 0) {
            EXPECT_EQ(v.data(), storage) << c.name;
        }
        v.resize(c.capacity + 1);
        EXPECT_NE(v.data(), storage) << c.name;
    }
}

// The capacities as the byte a vector keeps, and back.
TEST(VectorStorageTest, GrowthCapacityCodes) {
    // INT_MAX and each power of two from 2^0 to 2^30 are the 32 capacities the growth rule yields.
    // Each must map to a code in 1..32 and back again.
    std::vector<int> capacities{INT_MAX};
    for (int k = 0; k <= 30; ++k) capacities.push_back(1 << k);
    for (int c : capacities) {
        const unsigned char code = vectorgrowth::code(c);
        EXPECT_GE(code, 1) << c;
        EXPECT_LE(code, 32) << c;
        EXPECT_EQ(vectorgrowth::fromCode(code), c) << c;
    }
    // capacity(2^30 + 1) is INT_MAX, so its code is the top one, 32.
    EXPECT_EQ(vectorgrowth::code(vectorgrowth::capacity((1 << 30) + 1)), 32);
}

TEST(VectorStorageTest, NegativeCountIsKeptWithoutStorage) {
    Vector<float> v(2u);
    v.setSize(-3);
    EXPECT_EQ(v.getSize(), -3);
    EXPECT_EQ(v.data(), nullptr);
    // The fill members are called on a vector of negative count and must return without raising.
    // Copying and assigning then carry the -3 and a null pointer, and the two vectors compare
    // equal.
    v.fill(1.0f);
    v.setOnes();
    v.setSequence(1.0f);
    Vector<float> copy(v);
    EXPECT_EQ(copy.getSize(), -3);
    EXPECT_EQ(copy.data(), nullptr);
    Vector<float> assigned = vec<float>({1, 2});
    assigned = v;
    EXPECT_EQ(assigned.getSize(), -3);
    EXPECT_TRUE(assigned == v);
}

TEST(VectorStorageTest, CopiesAreDeep) {
    Vector<double> source = vec<double>({1, 2, 3});
    Vector<double> copy(source);
    Vector<double> assigned;
    assigned = source;
    // Writing to the copy and to the assigned vector must leave source unchanged, and all three
    // must hold distinct pointers.
    copy[0] = 10;
    assigned[1] = 20;
    EXPECT_EQ(elements(source), (std::vector<double>{1, 2, 3}));
    EXPECT_NE(copy.data(), source.data());
    EXPECT_NE(assigned.data(), source.data());
}

TEST(VectorStorageTest, AssignmentReusesStorageOfEqualCountAndSurvivesSelf) {
    Vector<short> v = vec<short>({1, 2});
    Vector<short> w = vec<short>({7, 8});
    const short* storage = v.data();
    // Assigning from a vector of the same count keeps the target's pointer and overwrites its
    // values. Self-assignment through a reference must change neither the pointer nor the values.
    v = w;
    EXPECT_EQ(v.data(), storage);
    EXPECT_EQ(elements(v), (std::vector<short>{7, 8}));
    Vector<short>& alias = v;
    v = alias;
    EXPECT_EQ(v.data(), storage);
    EXPECT_EQ(elements(v), (std::vector<short>{7, 8}));
}

TEST(VectorStorageTest, SwapExchangesStorageWithoutCopying) {
    Vector<int> a = vec<int>({1, 2});
    Vector<int> b = vec<int>({5, 6, 7, 8, 9});
    const int* pa = a.data();
    const int* pb = b.data();
    // The swap exchanges pointers as well as counts, so no element is copied.
    a.swap(b);
    EXPECT_EQ(a.getSize(), 5);
    EXPECT_EQ(b.getSize(), 2);
    EXPECT_EQ(a.data(), pb);
    EXPECT_EQ(b.data(), pa);
    EXPECT_EQ(elements(a), (std::vector<int>{5, 6, 7, 8, 9}));
    EXPECT_EQ(elements(b), (std::vector<int>{1, 2}));
}

TEST(VectorStorageTest, FillMembers) {
    Vector<double> v(3u);
    // setZeros(4) resizes the 3-element vector to 4. setCanonical(2) gives a one at index 2 and
    // zeros elsewhere at the same size. setOnes(2) resizes to 2.
    v.setZeros(4);
    EXPECT_EQ(elements(v), (std::vector<double>{0, 0, 0, 0}));
    v.setCanonical(2);
    EXPECT_EQ(elements(v), (std::vector<double>{0, 0, 1, 0}));
    v.setOnes(2);
    EXPECT_EQ(elements(v), (std::vector<double>{1, 1}));
    v.fill(-2.5);
    EXPECT_EQ(elements(v), (std::vector<double>{-2.5, -2.5}));
    Vector<double> empty;
    empty.setOnes();
    EXPECT_EQ(empty.getSize(), 0);

    Vector<bool> flags(3u);
    flags.setCanonical(0);
    EXPECT_EQ(elements(flags), (std::vector<bool>{true, false, false}));
}

TEST(VectorStorageTest, SetCanonicalOutsideTheVectorRaises) {
    // -1, the size 4 and indices beyond it raise SizeError and leave the vector unchanged. An
    // empty vector has no valid index, so 0 raises too.
    for (int k : {-1, 4, 100}) {
        Vector<int> v = vec<int>({1, 2, 3, 4});
        expectError<SizeError>([&] { v.setCanonical(k); }, "void Vector<T>::setCanonical(int)",
                               "Index out of range");
        EXPECT_EQ(elements(v), (std::vector<int>{1, 2, 3, 4})) << k;
    }
    Vector<float> empty;
    expectError<SizeError>([&] { empty.setCanonical(0); }, "void Vector<T>::setCanonical(int)",
                           "Index out of range");
}

// Builds n elements, fills them with start, start + step, ..., and compares with expected.
// ElementTraits supplies the type name for the failure message.
template <typename T>
void expectSequence(int n, T start, T step, std::vector<T> expected) {
    Vector<T> v(static_cast<unsigned>(n));
    v.setSequence(start, step);
    EXPECT_EQ(elements(v), expected) << ElementTraits<T>::name;
}

// The sums are taken in T and wrap as T does. For unsigned char, 255 + 5 gives 4; for char, 125 +
// 5 gives -126; for int, INT_MIN + INT_MIN gives 0. For bool any non-zero sum is true, so false
// with step true turns true from the second element on.
TEST(VectorStorageTest, SetSequenceWrapsInTheElementType) {
    expectSequence<float>(4, 0.0f, 2.0f, {0, 2, 4, 6});
    expectSequence<float>(4, 1.5f, 0.5f, {1.5f, 2, 2.5f, 3});
    expectSequence<double>(3, -1.0, 0.25, {-1, -0.75, -0.5});
    expectSequence<unsigned char>(3, 250, 5, {250, 255, 4});
    expectSequence<char>(3, 120, 5, {120, 125, -126});
    expectSequence<short>(2, 32767, 1, {32767, -32768});
    expectSequence<unsigned short>(3, 65534, 1, {65534, 65535, 0});
    expectSequence<int>(2, INT_MAX, 1, {INT_MAX, INT_MIN});
    expectSequence<int>(3, 0, INT_MIN, {0, INT_MIN, 0});
    expectSequence<unsigned int>(2, 4294967295u, 1u, {4294967295u, 0u});
    expectSequence<bool>(3, true, false, {true, true, true});
    expectSequence<bool>(3, false, true, {false, true, true});

    Vector<bool> flags(3u);
    // With one argument the sequence starts at zero and the argument is the step: 2.0f gives {0,
    // 2, 4, 6}, and for bool the first element is false.
    flags.setSequence(true);
    EXPECT_EQ(elements(flags), (std::vector<bool>{false, true, true}));
    Vector<float> f(4u);
    f.setSequence(2.0f);
    EXPECT_EQ(elements(f), (std::vector<float>{0, 2, 4, 6}));
}

TEST(VectorStorageTest, ApplyRunsFirstToLast) {
    Vector<double> v = vec<double>({1, -2, 3.5});
    v.apply([](double x) { return 2 * x; });
    EXPECT_EQ(elements(v), (std::vector<double>{2, -4, 7}));
}

// --- Pieces ---

TEST(VectorPiecesTest, CopyTakesInclusiveRanges) {
    const Vector<int> v = vec<int>({10, 20, 30, 40});
    // Both bounds are inclusive. An empty copy needs last to be exactly first - 1, which lets
    // first equal the size: copy(4, 3) is valid, while copy(3, 1) and copy(5, 4) raise.
    EXPECT_EQ(elements(v.copy(1, 2)), (std::vector<int>{20, 30}));
    EXPECT_EQ(elements(v.copy(0, 3)), elements(v));
    const Vector<int> empty = v.copy(2, 1);
    EXPECT_EQ(empty.getSize(), 0);
    EXPECT_EQ(empty.data(), nullptr);
    EXPECT_EQ(v.copy(4, 3).getSize(), 0);
}

TEST(VectorPiecesTest, CopyOutsideTheVectorRaises) {
    const Vector<int> v = vec<int>({10, 20, 30, 40});
    const struct {
        int first, last;
    } cases[] = {{-1, 2}, {0, 4}, {3, 1}, {5, 4}, {INT_MIN, 0}, {0, INT_MAX}};
    for (const auto& c : cases)
        expectError<SizeError>([&] { v.copy(c.first, c.last); },
                               "Vector<T> Vector<T>::copy(int, int) const", "Index out of range");
}

TEST(VectorPiecesTest, PasteOverwritesInPlaceAndChecksBothEnds) {
    Vector<int> v = vec<int>({1, 2, 3, 4});
    v.paste(1, vec<int>({8, 9}));
    EXPECT_EQ(elements(v), (std::vector<int>{1, 8, 9, 4}));
    // A piece may end exactly at the size, so pasting an empty vector at 4 is allowed. Pasting v
    // onto itself at 0 changes nothing, while at 1 it would need five elements and raises.
    v.paste(4, Vector<int>());
    v.paste(0, v);
    EXPECT_EQ(elements(v), (std::vector<int>{1, 8, 9, 4}));

    const char* where = "Vector Vector<T>::paste(...)";
    const char* what = "Vector to large to be pasted at specified position";
    const struct {
        int position;
        Vector<int> piece;
    } bad[] = {{5, Vector<int>()}, {3, vec<int>({1, 2})}, {-1, vec<int>({1})},
               {INT_MAX, vec<int>({1})}, {INT_MIN, Vector<int>()}};
    for (const auto& c : bad) {
        expectError<SizeError>([&] { v.paste(c.position, c.piece); }, where, what);
        EXPECT_EQ(elements(v), (std::vector<int>{1, 8, 9, 4}));
    }
    expectError<SizeError>([&] { v.paste(1, v); }, where, what);
}

TEST(VectorPiecesTest, AppendAndPrepend) {
    Vector<int> v = vec<int>({1, 2});
    v.append(vec<int>({1, 2}));
    EXPECT_EQ(elements(v), (std::vector<int>{1, 2, 1, 2}));

    Vector<int> self = vec<int>({1, 2});
    // Appending or prepending a vector to itself doubles it: {1, 2} becomes {1, 2, 1, 2}, then 8
    // elements.
    self.append(self);
    EXPECT_EQ(elements(self), (std::vector<int>{1, 2, 1, 2}));
    self.prepend(self);
    EXPECT_EQ(self.getSize(), 8);

    Vector<int> p = vec<int>({1, 2});
    p.prepend(vec<int>({3}));
    EXPECT_EQ(elements(p), (std::vector<int>{3, 1, 2}));

    Vector<int> e;
    e.append(vec<int>({4, 5}));
    EXPECT_EQ(elements(e), (std::vector<int>{4, 5}));
    e.append(Vector<int>());
    EXPECT_EQ(elements(e), (std::vector<int>{4, 5}));
}

TEST(VectorPiecesTest, ReverseInPlace) {
    const struct {
        std::vector<double> in, out;
    } cases[] = {{{}, {}}, {{1}, {1}}, {{1, 2}, {2, 1}}, {{1, 2, 3}, {3, 2, 1}},
                 {{1, 2, 3, 4}, {4, 3, 2, 1}}};
    for (const auto& c : cases) {
        Vector<double> v(static_cast<unsigned>(c.in.size()));
        for (int i = 0; i < v.getSize(); ++i) v[i] = c.in[i];
        v.reverse();
        EXPECT_EQ(elements(v), c.out);
    }
}

TEST(VectorPiecesTest, ConversionsTruncateAndSaturate) {
    // toType<int> truncates toward zero (1.7 to 1, -1.7 to -1), maps NaN to 0 and clamps
    // out-of-range values to INT_MAX or INT_MIN. 2147483647.9 truncates to INT_MAX itself.
    EXPECT_EQ(elements(vec<float>({1.7f, -1.7f, 2.5f}).toType<int>()), (std::vector<int>{1, -1, 2}));
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(elements(vec<double>({nan, 1e10, -1e10, 2147483647.9}).toType<int>()),
              (std::vector<int>{0, INT_MAX, INT_MIN, INT_MAX}));
    // Depending on the width of long double, this product is either a very large finite value or
    // infinity; both must clamp.
    const long double huge = 1e300L * 1e300L;
    EXPECT_EQ(elements(vec<long double>({huge, -huge}).toType<int>()),
              (std::vector<int>{INT_MAX, INT_MIN}));
    // 2^24 + 1 has no float: nearest is 2^24.
    EXPECT_EQ(elements(vec<int>({16777217, -3}).toType<float>()),
              (std::vector<float>{16777216.0f, -3.0f}));
    // double holds 16777217 exactly, unlike float.
    EXPECT_EQ(elements(vec<int>({16777217}).toType<double>()), (std::vector<double>{16777217.0}));
    EXPECT_EQ(vec<float>({}).toType<long double>().getSize(), 0);
    EXPECT_EQ(elements(vec<long double>({0.1L}).toType<double>()), (std::vector<double>{0.1}));
}

// --- Table columns ---

TEST(VectorColumnTest, StringColumnsGrowByPasteAndSwap) {
    Vector<std::string> column(2u);
    column[0] = "alpha";
    column[1] = "beta";
    Vector<std::string> grown(3u);
    // The column grows by pasting the two strings into a larger vector and swapping that vector
    // in.
    grown.paste(0, column);
    grown[2] = "gamma";
    column.swap(grown);
    EXPECT_EQ(elements(column), (std::vector<std::string>{"alpha", "beta", "gamma"}));

    Vector<std::string> copy(column);
    copy[0] = "changed";
    EXPECT_EQ(column[0], "alpha");
    column.append(copy);
    EXPECT_EQ(column.getSize(), 6);
    EXPECT_EQ(column[3], "changed");
    // copy.copy(2, 2) is the one-element {"gamma"}, which prepend places first.
    column.prepend(copy.copy(2, 2));
    EXPECT_EQ(column[0], "gamma");
    column.setSize(1);
    // setSize keeps values only when the count is unchanged, so the element is written before it
    // is read.
    column[0] = "x";
    Vector<std::string> assigned;
    assigned = column;
    EXPECT_EQ(elements(assigned), (std::vector<std::string>{"x"}));
}

TEST(VectorColumnTest, LongColumnsKeepWideValues) {
    Vector<long> column(1u);
    // 1L << 40 needs a long wider than 32 bits. Self-append doubles the column, and pasting it at
    // 1 would need three elements in two, so it raises.
    column[0] = 1L << 40;
    column.append(column);
    EXPECT_EQ(elements(column), (std::vector<long>{1L << 40, 1L << 40}));
    expectError<SizeError>([&] { column.paste(1, column); }, "Vector Vector<T>::paste(...)",
                           "Vector to large to be pasted at specified position");
}

}  // namespace
