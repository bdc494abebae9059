/*
 * Tests Colormap, a table of colour entries whose red, green and blue channels are read and
 * written by index through getRed, getGreen and getBlue. The helpers entry and setEntry pack one
 * index's three channels into an int triple, so each test can compare or plant whole colours. The
 * tests cover the flag and cold2Hot factory tables, grey ramps and conversion, the channel
 * predicates, copying and comparison, printing to standard output, and the SizeError refusals of
 * cold2Hot.
 */
#include "stack/colormap.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "support/sizeerror.h"
#include "common/errortesting.h"

using namespace testkit;

namespace {

using Rgb = std::array<int, 3>;

// Widens each channel to int, so a failing EXPECT_EQ prints numbers rather than characters.
Rgb entry(const Colormap& m, int k) {
    return {m.getRed()[k], m.getGreen()[k], m.getBlue()[k]};
}

// Writes through the non-const getters. Each int is cast to unsigned char first, so a value
// outside 0..255 would wrap modulo 256.
void setEntry(Colormap& m, int k, Rgb c) {
    m.getRed()[k] = static_cast<unsigned char>(c[0]);
    m.getGreen()[k] = static_cast<unsigned char>(c[1]);
    m.getBlue()[k] = static_cast<unsigned char>(c[2]);
}

}  // namespace

TEST(Colormap, FlagHoldsSixteenColours) {
    const Colormap flag = Colormap::flag();
    ASSERT_EQ(flag.getSize(), 16);
    EXPECT_EQ(entry(flag, 0), (Rgb{0, 0, 0}));
    EXPECT_EQ(entry(flag, 1), (Rgb{255, 255, 255}));
    EXPECT_EQ(entry(flag, 3), (Rgb{85, 0, 255}));
    EXPECT_EQ(entry(flag, 6), (Rgb{170, 255, 127}));
    EXPECT_EQ(entry(flag, 15), (Rgb{255, 0, 255}));
    EXPECT_FALSE(flag.isGrayscale());
    // Sixteen distinct colours.
    for (int i = 0; i < 16; ++i)
        for (int j = i + 1; j < 16; ++j) EXPECT_NE(entry(flag, i), entry(flag, j)) << i << " " << j;
}

TEST(Colormap, ColdToHotRampFollowsLogarithmicSteps) {
    const Colormap ramp = Colormap::cold2Hot(16);
    ASSERT_EQ(ramp.getSize(), 16);
    // With q = 4: green rises as 255 ln(i) / ln 4 from blue to cyan, blue
    // falls back as 255 ln(4 - j) / ln 4, red rises as 255 ln(k + 2) / ln 5 and
    // green falls as 255 ln(4 - m) / ln 5 (each truncated). Entries 4 and 11
    // land on 255 up to rounding, so either neighbour of it may come out.
    const std::vector<std::pair<int, Rgb>> expected = {
        {0, {0, 0, 255}},     {1, {0, 0, 255}},     {2, {0, 127, 255}},  {3, {0, 202, 255}},
        {5, {0, 255, 202}},   {6, {0, 255, 127}},   {7, {0, 255, 0}},    {8, {109, 255, 0}},
        {9, {174, 255, 0}},   {10, {219, 255, 0}},  {12, {255, 219, 0}}, {13, {255, 174, 0}},
        {14, {255, 109, 0}},  {15, {255, 0, 0}},
    };
    EXPECT_GE(ramp.getRed()[11], 254);
    EXPECT_GE(ramp.getBlue()[4], 254);
    for (const auto& e : expected) EXPECT_EQ(entry(ramp, e.first), e.second) << e.first;

    // A zero size is a multiple of 4 and yields an empty table rather than an error.
    EXPECT_EQ(Colormap::cold2Hot(0).getSize(), 0);
    // Four entries: the first ramp divides by ln 1 = 0, which stores 0.
    const Colormap four = Colormap::cold2Hot(4);
    EXPECT_EQ(entry(four, 0), (Rgb{0, 0, 255}));
    EXPECT_EQ(entry(four, 1), (Rgb{0, 255, 0}));
    // 6 is not a multiple of 4, so cold2Hot throws before building anything.
    expectError<SizeError>([] { Colormap::cold2Hot(6); }, "Colormap Colormap::cold2Hot(const unsigned int)",
                           "Colormap dimension is not a multiple of 4");
}

TEST(Colormap, GreyOperations) {
    // With 256 entries the grey ramp steps by exactly 1, so entry k holds k in all three channels,
    // which is what isIdentity accepts.
    Colormap grey(256);
    grey.makeGrayscale();
    EXPECT_TRUE(grey.isIdentity());
    EXPECT_TRUE(grey.isGrayscale());

    Colormap two(2);
    two.makeGrayscale();
    EXPECT_EQ(entry(two, 0), (Rgb{0, 0, 0}));
    EXPECT_EQ(entry(two, 1), (Rgb{255, 255, 255}));
    Colormap one(1);
    // A single entry still gets black rather than failing on a one-step ramp.
    one.makeGrayscale();
    EXPECT_EQ(entry(one, 0), (Rgb{0, 0, 0}));
    // 3 entries: 0, 127.5 truncated, 255.
    Colormap three(3);
    three.makeGrayscale();
    EXPECT_EQ(entry(three, 1), (Rgb{127, 127, 127}));

    Colormap mixed(1);
    setEntry(mixed, 0, {10, 20, 31});
    // The truncated mean (61 / 3 = 20.33) and the middle channel both give 20, so this case does
    // not tell those rules apart.
    mixed.convertToGrayscale();
    EXPECT_EQ(entry(mixed, 0), (Rgb{20, 20, 20}));
}

TEST(Colormap, Predicates) {
    struct Case {
        const char* name;
        Rgb colour;
        bool red, green, blue, grey;
    };
    // Black has every channel zero, so it counts as red-only, green-only, blue-only and grey at
    // once. Equal nonzero channels count only as grey.
    const std::vector<Case> cases = {
        {"red", {9, 0, 0}, true, false, false, false},
        {"green", {0, 9, 0}, false, true, false, false},
        {"blue", {0, 0, 9}, false, false, true, false},
        {"black", {0, 0, 0}, true, true, true, true},
        {"grey", {7, 7, 7}, false, false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Colormap m(1);
        setEntry(m, 0, c.colour);
        EXPECT_EQ(m.isRedOnly(), c.red);
        EXPECT_EQ(m.isGreenOnly(), c.green);
        EXPECT_EQ(m.isBlueOnly(), c.blue);
        EXPECT_EQ(m.isGrayscale(), c.grey);
    }
    // A table with no entries passes every predicate, since no entry can contradict one.
    const Colormap empty;
    EXPECT_TRUE(empty.isIdentity() && empty.isGrayscale() && empty.isRedOnly() && empty.isGreenOnly() &&
                empty.isBlueOnly());
    // More than 256 entries can never be the identity.
    Colormap big(300);
    big.makeGrayscale();
    EXPECT_FALSE(big.isIdentity());
}

TEST(Colormap, ComparisonCopiesAndResizing) {
    Colormap a(2);
    a.makeGrayscale();
    Colormap b(3);
    b.makeGrayscale();
    // b now reads black, white, white, so its first two entries equal a's.
    setEntry(b, 1, {255, 255, 255});
    // The shorter table's entries match the longer one's first entries.
    EXPECT_NE(a, b);
    Colormap c(a);
    EXPECT_EQ(c, a);
    setEntry(c, 0, {1, 0, 0});
    EXPECT_NE(c, a);
    // Changing the copy left a intact, so the copy holds its own channel data.
    EXPECT_EQ(entry(a, 0), (Rgb{0, 0, 0}));
    c = a;
    // Self-assignment must leave the contents intact.
    c = c;
    EXPECT_EQ(c, a);
    EXPECT_EQ(Colormap(), Colormap());
    // Resizing to the current size keeps the entries.
    c.setSize(2);
    EXPECT_EQ(c, a);
    c.clear();
    EXPECT_EQ(c.getSize(), 0);
}

TEST(Colormap, PrintListsEveryEntry) {
    Colormap map(2);
    map.makeGrayscale();
    testing::internal::CaptureStdout();
    map.print("Map");
    // A non-empty title is printed on its own line, followed by one "index = red green blue" line
    // per entry. An empty title prints no title line.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Map\n0 = 0 0 0\n1 = 255 255 255\n");
    testing::internal::CaptureStdout();
    map.print("");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "0 = 0 0 0\n1 = 255 255 255\n");
}

TEST(Colormap, ColdToHotRefusesSizesPastTheIntRange) {
    // Such tables cannot be counted; nothing is allocated before the refusal.
    for (unsigned int size : {0x80000000u, static_cast<unsigned int>(-4)}) {
        SCOPED_TRACE(size);
        expectError<SizeError>([=] { Colormap::cold2Hot(size); }, "Colormap Colormap::cold2Hot(const unsigned int)",
                               "Colormap dimension exceeds the largest table size");
    }
    // Below the limit the size test comes first, as for small sizes.
    expectError<SizeError>([] { Colormap::cold2Hot(0x7fffffffu); }, "Colormap Colormap::cold2Hot(const unsigned int)",
                           "Colormap dimension is not a multiple of 4");
}
