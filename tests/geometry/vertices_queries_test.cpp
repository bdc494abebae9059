/*
 * Tests the read-only queries of a point set built with the points helper. The queries are extreme
 * coordinates, closest pairs, nearest-point maps, the cyclic shift that best matches another set,
 * the axial mean direction and the printed form. Each test uses sets small enough to work out the
 * answer by hand. Refused calls are checked by error type, place and message through expectError.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "common/builders.h"
#include "common/errortesting.h"
#include "geometry/vertices.h"
#include "support/programerror.h"
#include "support/sizeerror.h"

using namespace testkit;

namespace {

TEST(VerticesQueriesTest, Extremes) {
    // Coordinate 0 runs 3, 5, 5, 1 and coordinate 1 runs 0, 1, 2, 3, so the extremes lie at
    // positions 1 and 3, then 3 and 0.
    const Vertices<int> xs = points<int>({{3, 0}, {5, 1}, {5, 2}, {1, 3}});
    EXPECT_EQ(xs.findMax(0), 1);  // the first of the two 5s
    EXPECT_EQ(xs.findMin(0), 3);
    EXPECT_EQ(xs.findMax(1), 3);
    EXPECT_EQ(xs.findMin(1), 0);
    EXPECT_EQ(points<double>({{7, 7}}).findMax(0), 0);
    // A set sized to zero vertices still answers position 0 rather than being refused.
    EXPECT_EQ(Vertices<double>(2, 0, 0, 0).findMin(1), 0);
    // NaN never replaces the best.
    const Vertices<double> withNaN = points<double>({{1, 0}, {NAN, 0}, {0.5, 0}});
    // Position 1 holds NaN and any comparison with it is false. So the maximum stays at position 0
    // (value 1) and the minimum moves on to position 2 (0.5).
    EXPECT_EQ(withNaN.findMax(0), 0);
    EXPECT_EQ(withNaN.findMin(0), 2);
}

TEST(VerticesQueriesTest, ClosestPairAndMap) {
    int i = -1, j = -1;
    // From (0,0) the distances are 5 and 4; from (4,0) they are 1 and 0. So i, which indexes this
    // set, and j, which indexes the argument, are both 1.
    points<double>({{0, 0}, {4, 0}}).closestPoints(points<double>({{5, 0}, {4, 0}}), i, j);
    EXPECT_EQ(i, 1);
    EXPECT_EQ(j, 1);
    // Equal distances: the first pair in scan order.
    points<int>({{0, 0}, {10, 0}}).closestPoints(points<int>({{5, 0}, {15, 0}}), i, j);
    EXPECT_EQ(i, 0);
    EXPECT_EQ(j, 0);

    // The map has one entry per vertex of this set, holding the argument position nearest to it.
    // (0,0) is nearest (1,0) at position 1. (10,0) lies 1 from both (9,0) and (11,0), and the
    // earlier position 0 is kept.
    const Vector<int> map = points<double>({{0, 0}, {10, 0}}).closestPointMap(points<double>({{9, 0}, {1, 0}, {11, 0}}));
    EXPECT_EQ(values(map), (std::vector<double>{1, 0}));
    EXPECT_EQ(Vertices<float>(2, 0, 0, 0).closestPointMap(points<float>({{1, 1}})).getSize(), 0);

    const Vertices<double> empty(2, 0, 0, 0);
    for (int k = 0; k < 3; ++k) {
        // An empty set on either side of closestPoints, or as the argument of closestPointMap, is
        // refused with SizeError. An empty receiver of closestPointMap only gives an empty map, as
        // checked just above.
        expectError<SizeError>(
            [&] {
                if (k == 0) points<double>({{1, 1}}).closestPoints(empty, i, j);
                if (k == 1) empty.closestPoints(points<double>({{1, 1}}), i, j);
                if (k == 2) points<double>({{1, 1}}).closestPointMap(empty);
            },
            anyText, "This shape contains no vertex", labelled(std::to_string(k)));
    }
}

TEST(VerticesQueriesTest, CyclicMatch) {
    Vertices<double> a = points<double>({{1, 0}, {0, 1}, {-1, 0}, {0, -1}});
    const Vertices<double> b = points<double>({{0, 1}, {-1, 0}, {0, -1}, {1, 0}});
    // b[k] is a[k + 1] cyclically, so the best shift is 1. match then rotates a into line with b,
    // after which the shift is 0.
    EXPECT_EQ(a.findMatch(b), 1);
    a.match(b);
    for (int k = 0; k < 4; ++k) EXPECT_EQ(values(a[k]), values(b[k])) << k;
    EXPECT_EQ(a.findMatch(b), 0);
    // Integer scores; a shift of 3 here.
    const Vertices<int> ia = points<int>({{1, 0}, {2, 0}, {3, 0}, {9, 0}});
    const Vertices<int> ib = points<int>({{9, 0}, {1, 0}, {2, 0}, {3, 0}});
    // ib[k] is ia[(k + 3) mod 4], with 9 first, so the best shift is 3.
    EXPECT_EQ(ia.findMatch(ib), 3);
    EXPECT_EQ(points<double>({{4, 4}}).findMatch(points<double>({{1, 1}})), 0);

    Vertices<double> three = points<double>({{1, 0}, {0, 1}, {2, 2}});
    // Matching three vertices to four is refused inside findMatch, and the refused match leaves
    // the receiver's list as it was.
    expectError<SizeError>([&] { three.match(b); }, "int Vertices<T>::findMatch(const Vertices&) const",
                           "Size mismatch");
    EXPECT_EQ(three.getIndex(0), 0);
}

TEST(VerticesQueriesTest, AxialMeanDirection) {
    const Vector<double> origin = vec<double>({0, 0});
    // Opposite points along one line give the unit x axis rather than cancelling out. Directions
    // at right angles do cancel, leaving a zero vector. Weighted by length, 2 along x against 1
    // along y leaves 1 of a total weight of 3, hence 1/3.
    const Vector<double> opposite = points<double>({{2, 0}, {-1, 0}}).meanDirection(origin, false);
    EXPECT_NEAR(opposite[0], 1.0, 1e-15);
    EXPECT_NEAR(opposite[1], 0.0, 1e-15);
    const Vector<double> crossed = points<double>({{1, 0}, {0, 1}}).meanDirection(origin, false);
    EXPECT_NEAR(std::hypot(crossed[0], crossed[1]), 0.0, 1e-15);
    const Vector<double> weighted = points<double>({{2, 0}, {0, 1}}).meanDirection(origin, true);
    EXPECT_NEAR(weighted[0], 1.0 / 3, 1e-15);
    EXPECT_NEAR(weighted[1], 0.0, 1e-15);
    // A diagonal line through the origin: direction 45 degrees, length 1.
    const Vector<float> diagonal = points<float>({{1, 1}, {-2, -2}, {3, 3}}).meanDirection(vec<float>({0, 0}), false);
    EXPECT_NEAR(diagonal[0], std::sqrt(0.5), 1e-6);
    EXPECT_NEAR(diagonal[1], std::sqrt(0.5), 1e-6);
    // About the centre of gravity: a vertical segment gives (0, 1) or (0, -1).
    const Vector<long double> vertical = points<long double>({{5, 0}, {5, 4}}).meanDirection(false);
    EXPECT_NEAR(static_cast<double>(std::fabs(vertical[1])), 1.0, 1e-15);
    EXPECT_NEAR(static_cast<double>(vertical[0]), 0.0, 1e-15);
}

TEST(VerticesQueriesTest, MeanDirectionSkipsVerticesAtTheOrigin) {
    const Vector<double> origin = vec<double>({0, 0});
    for (bool weighted : {false, true}) {
        // A vertex at the origin has no direction and is skipped, weighted or not. With nothing
        // left, both components of the two-element result are NaN.
        const Vector<double> d = points<double>({{0, 0}, {3, 0}}).meanDirection(origin, weighted);
        EXPECT_NEAR(d[0], 1.0, 1e-15) << weighted;
        EXPECT_NEAR(d[1], 0.0, 1e-15) << weighted;
        const Vector<double> none = points<double>({{0, 0}}).meanDirection(origin, weighted);
        ASSERT_EQ(none.getSize(), 2);
        EXPECT_TRUE(std::isnan(none[0]) && std::isnan(none[1])) << weighted;
        const Vector<double> empty = Vertices<double>(2, 0, 0, 0).meanDirection(origin, weighted);
        EXPECT_TRUE(std::isnan(empty[0]) && std::isnan(empty[1])) << weighted;
    }
}

TEST(VerticesQueriesTest, MeanDirectionErrorsAndInt) {
    expectError<ProgramError>(
        [&] {
            // The direction is defined only in a two-dimensional space, whatever the origin.
            points<double>({{1, 2, 3}}, 3).meanDirection(vec<double>({0, 0, 0}), false);
        },
        "Vector<T> Vertices<T>::meanDirectionVector(...) const", "Space dimension is not 2");
    expectError<SizeError>([&] { Vertices<double>(2, 0, 0, 0).meanDirection(false); },
                           "Vector<T> Shape<T>::cog() const", "This shape contains no vertex");
    expectError<SizeError>([&] { points<double>({{1, 2}}).meanDirection(vec<double>({0, 0, 0}), false); }, anyText,
                           "Incompatible vector dimensions");
    // For int coordinates the result is an empty vector instead of an error. This holds even with
    // an origin of the wrong size, though an empty int set is still refused by cog.
    EXPECT_EQ(points<int>({{1, 2, 3}}, 3).meanDirection(vec<int>({0}), true).getSize(), 0);
    EXPECT_EQ(points<int>({{1, 2}}).meanDirection(false).getSize(), 0);
    expectError<SizeError>([&] { Vertices<int>(2, 0, 0, 0).meanDirection(false); }, "Vector<T> Shape<T>::cog() const",
                           "This shape contains no vertex");
}

TEST(VerticesQueriesTest, PrintListsTheIndexes) {
    Vertices<double> v = points<double>({{1, 2}, {3, 4}});
    v.setIndex(0, 1);
    v.setIndex(1, 0);
    std::ostringstream shapePart, all;
    // Shape<double>::print gives the base part alone. The point set's print appends its size and
    // one index per line, here the swapped list 1, 0.
    v.Shape<double>::print("title", shapePart);
    v.print("title", all);
    EXPECT_EQ(all.str(), shapePart.str() + " Size = 2\n Indexes = \n   1\n   0\n");
    EXPECT_EQ(all.str().rfind("title\nShape: ", 0), 0u);
}

}  // namespace
