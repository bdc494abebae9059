/*
 * Tests BoundingBox<T>, a box held as the two corner vectors getVertex1 and getVertex2, for each
 * type in GeometryTypes and for a few fixed types. The typed tests cover the empty default box,
 * boxes of Vertices shapes, closed point containment, rectify, the extent queries, expand, merge,
 * corner listing and adjustToResolution, which grows a box to whole cells of a grid. The box
 * dimension is the first corner's size, and several tests check that only that many coordinates
 * are read. The last tests fix the SizeError, ValueError and TypeError texts, including those
 * raised by the Vector operations the box calls.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include "common/builders.h"
#include "common/errortesting.h"
#include "common/typelists.h"
#include "geometry/vertices.h"
#include "shape/boundingbox.h"
#include "shape/shape.h"
#include "support/sizeerror.h"
#include "support/typeerror.h"
#include "support/valueerror.h"

using namespace testkit;

namespace {

// Builds a box from two coordinate lists through vec. Results are read back with values() as
// doubles, so one expectation serves every T.
template <typename T>
BoundingBox<T> box(std::initializer_list<double> v1, std::initializer_list<double> v2) {
    return BoundingBox<T>(vec<T>(v1), vec<T>(v2));
}

template <typename T>
class BoundingBoxTyped : public ::testing::Test {};
TYPED_TEST_SUITE(BoundingBoxTyped, GeometryTypes);

TYPED_TEST(BoundingBoxTyped, DefaultBoxIsEmptyAndNeutral) {
    typedef TypeParam T;
    // The default box has empty corners and is not valid. With dimension 0 no axis can exclude a
    // point, so it contains any point, and its single corner is the empty vector.
    BoundingBox<T> empty;
    EXPECT_FALSE(empty.isValid());
    EXPECT_EQ(empty.getVertex1().getSize(), 0);
    EXPECT_EQ(empty.getVertex2().getSize(), 0);
    EXPECT_TRUE(empty.contains(vec<T>({5, -7})));
    EXPECT_TRUE(empty.contains(Vector<T>()));
    EXPECT_EQ(empty.widths().getSize(), 0);

    Vertices<T> corners = empty.vertices();
    ASSERT_EQ(corners.getSize(), 1);
    EXPECT_EQ(corners[0].getSize(), 0);

    const BoundingBox<T> other = box<T>({1, 2}, {3, 4});
    // Merging with the empty box from either side gives the other box unchanged.
    const BoundingBox<T> left = empty.merge(other);
    const BoundingBox<T> right = other.merge(empty);
    for (const BoundingBox<T>* b : {&left, &right}) {
        EXPECT_EQ(values(b->getVertex1()), (std::vector<double>{1, 2}));
        EXPECT_EQ(values(b->getVertex2()), (std::vector<double>{3, 4}));
    }
}

TYPED_TEST(BoundingBoxTyped, BoxOfAShapeHoldsItsExtremes) {
    typedef TypeParam T;
    const Vertices<T> s = points<T>({{1, 5, -2}, {4, -1, 0}, {-3, 2, 7}, {0, 0, 0}});
    // The first corner takes each axis's minimum over the four points, the second its maximum: -3
    // from the third point, -1 from the second, -2 from the first.
    const BoundingBox<T> b = s.boundingBox();
    EXPECT_TRUE(b.isValid());
    EXPECT_EQ(values(b.getVertex1()), (std::vector<double>{-3, -1, -2}));
    EXPECT_EQ(values(b.getVertex2()), (std::vector<double>{4, 5, 7}));
    // Every vertex lies in its own box.
    for (int i = 0; i < s.getSize(); ++i) EXPECT_TRUE(b.contains(s[i])) << "vertex " << i;
}

TYPED_TEST(BoundingBoxTyped, BoxOfShapesWithoutVertices) {
    typedef TypeParam T;
    // A server but no vertex: both corners at the origin, and the box is valid.
    const Vertices<T> noVertex(2, 0, 0, 0);
    const BoundingBox<T> origin = noVertex.boundingBox();
    EXPECT_TRUE(origin.isValid());
    EXPECT_EQ(values(origin.getVertex1()), (std::vector<double>{0, 0}));
    EXPECT_EQ(values(origin.getVertex2()), (std::vector<double>{0, 0}));
    // Merging with the origin box pulls the first corner of {2, 3}-{4, 5} down to 0, so a shape
    // without vertices still widens a merge.
    const BoundingBox<T> stretched = box<T>({2, 3}, {4, 5}).merge(origin);
    EXPECT_EQ(values(stretched.getVertex1()), (std::vector<double>{0, 0}));
    EXPECT_EQ(values(stretched.getVertex2()), (std::vector<double>{4, 5}));

    // No server at all: an empty box.
    const Vertices<T> serverless;
    const BoundingBox<T> empty = serverless.boundingBox();
    EXPECT_FALSE(empty.isValid());
    EXPECT_EQ(empty.getVertex1().getSize(), 0);
    EXPECT_EQ(empty.getVertex2().getSize(), 0);
}

TYPED_TEST(BoundingBoxTyped, ContainmentOfPointsIsClosed) {
    typedef TypeParam T;
    // Corners and faces count as inside; a point is out as soon as one axis falls outside.
    const BoundingBox<T> b = box<T>({0, 0, 0}, {4, 2, 6});
    const struct {
        const char* name;
        std::initializer_list<double> point;
        bool inside;
    } cases[] = {
        {"interior", {1, 1, 1}, true},
        {"first corner", {0, 0, 0}, true},
        {"second corner", {4, 2, 6}, true},
        {"on a face", {4, 1, 3}, true},
        {"below on axis 0", {-1, 1, 1}, false},
        {"above on axis 1", {1, 3, 1}, false},
        {"above on axis 2", {1, 1, 7}, false},
        {"below on every axis", {-1, -1, -1}, false},
    };
    for (const auto& c : cases) EXPECT_EQ(b.contains(vec<T>(c.point)), c.inside) << c.name;
}

TYPED_TEST(BoundingBoxTyped, InvertedAxisContainsNothing) {
    typedef TypeParam T;
    BoundingBox<T> b = box<T>({0, 0}, {10, 4});
    // Shrinking by more than half the smaller width turns axis 1 over.
    b.expand(static_cast<T>(-3));
    EXPECT_EQ(values(b.getVertex1()), (std::vector<double>{3, 3}));
    EXPECT_EQ(values(b.getVertex2()), (std::vector<double>{7, 1}));
    for (double y : {0.0, 1.0, 2.0, 3.0, 4.0}) EXPECT_FALSE(b.contains(vec<T>({5, y}))) << "y = " << y;
    // The extent queries still read the inverted axis in order.
    EXPECT_EQ(static_cast<double>(b.min(1)), 1);
    EXPECT_EQ(static_cast<double>(b.max(1)), 3);
    EXPECT_EQ(static_cast<double>(b.width(1)), 2);
}

TYPED_TEST(BoundingBoxTyped, ContainsAnyVertex) {
    typedef TypeParam T;
    const BoundingBox<T> b = box<T>({0, 0}, {1, 1});
    const Vertices<T> outside = points<T>({{2, 2}, {-1, 0}});
    const Vertices<T> oneInside = points<T>({{2, 2}, {1, 0}, {5, 5}});
    const Vertices<T> none(2, 0, 0, 0);
    // containsAny is true when at least one vertex is inside. A shape without vertices gives false
    // even for the empty box, which otherwise contains every point.
    EXPECT_FALSE(b.containsAny(outside));
    EXPECT_TRUE(b.containsAny(oneInside));
    EXPECT_FALSE(b.containsAny(none));
    EXPECT_FALSE(BoundingBox<T>().containsAny(none));
    EXPECT_TRUE(BoundingBox<T>().containsAny(outside));
}

TYPED_TEST(BoundingBoxTyped, RectifyOrdersEveryAxis) {
    typedef TypeParam T;
    BoundingBox<T> b = box<T>({3, 1, 2}, {1, 5, 2});
    // Each axis is ordered separately: axis 0 turns (3, 1) into (1, 3), and axis 2 is equal and
    // stays.
    b.rectify();
    EXPECT_EQ(values(b.getVertex1()), (std::vector<double>{1, 1, 2}));
    EXPECT_EQ(values(b.getVertex2()), (std::vector<double>{3, 5, 2}));
}

TYPED_TEST(BoundingBoxTyped, ExtentQueriesOnARectifiedBox) {
    typedef TypeParam T;
    const BoundingBox<T> b = box<T>({-2, 1}, {4, 9});
    EXPECT_EQ(static_cast<double>(b.min(0)), -2);
    EXPECT_EQ(static_cast<double>(b.max(0)), 4);
    EXPECT_EQ(values(b.widths()), (std::vector<double>{6, 8}));
}

TYPED_TEST(BoundingBoxTyped, ExpandByVectorWidensEachAxisOnBothSides) {
    typedef TypeParam T;
    BoundingBox<T> b = box<T>({0, 0}, {2, 2});
    // Each axis moves by its own amount: axis 1 by 3, from 0..2 to -3..5.
    b.expand(vec<T>({1, 3}));
    EXPECT_EQ(values(b.getVertex1()), (std::vector<double>{-1, -3}));
    EXPECT_EQ(values(b.getVertex2()), (std::vector<double>{3, 5}));
}

// A corner as the argument widens by its value before the call.
TYPED_TEST(BoundingBoxTyped, ExpandByOneOfItsOwnCorners) {
    typedef TypeParam T;
    BoundingBox<T> b = box<T>({1, 2}, {5, 7});
    // The amount is (1, 2), the first corner as it was before the call: 1-1, 2-2 and 5+1, 7+2.
    b.expand(b.getVertex1());
    EXPECT_EQ(values(b.getVertex1()), (std::vector<double>{0, 0}));
    EXPECT_EQ(values(b.getVertex2()), (std::vector<double>{6, 9}));
}

TYPED_TEST(BoundingBoxTyped, MergeCoversBothBoxes) {
    typedef TypeParam T;
    // Per axis, the smaller of the two first corners and the larger of the two second corners.
    const BoundingBox<T> m = box<T>({0, 0}, {1, 1}).merge(box<T>({2, -1}, {3, 0}));
    EXPECT_EQ(values(m.getVertex1()), (std::vector<double>{0, -1}));
    EXPECT_EQ(values(m.getVertex2()), (std::vector<double>{3, 1}));
}

TYPED_TEST(BoundingBoxTyped, CornersInBitOrder) {
    typedef TypeParam T;
    const Vertices<T> c = box<T>({0, 0}, {1, 2}).vertices();
    ASSERT_EQ(c.getSize(), 4);
    // On axis k, corner j takes the first corner's value when bit k of j is set and the second's
    // otherwise: j = 0 is all second corner (1, 2), j = 1 gives (0, 2), j = 2 gives (1, 0), and j
    // = 3 gives (0, 0).
    const std::vector<std::vector<double>> expected = {{1, 2}, {0, 2}, {1, 0}, {0, 0}};
    for (int j = 0; j < 4; ++j) EXPECT_EQ(values(c[j]), expected[j]) << "corner " << j;
}

TYPED_TEST(BoundingBoxTyped, CornersOfA3DBoxAreAllDistinctCombinations) {
    typedef TypeParam T;
    const Vertices<T> c = box<T>({0, 10, 20}, {1, 11, 21}).vertices();
    ASSERT_EQ(c.getSize(), 8);
    std::set<std::vector<double>> seen;
    for (int j = 0; j < 8; ++j) {
        const std::vector<double> v = values(c[j]);
        ASSERT_EQ(v.size(), 3u);
        EXPECT_TRUE(v[0] == 0 || v[0] == 1);
        EXPECT_TRUE(v[1] == 10 || v[1] == 11);
        EXPECT_TRUE(v[2] == 20 || v[2] == 21);
        seen.insert(v);
    }
    // 2^3 = 8 corners, each a distinct mix of the two corners' values.
    EXPECT_EQ(seen.size(), 8u);
}

TYPED_TEST(BoundingBoxTyped, GridAdjustment) {
    typedef TypeParam T;
    const struct {
        const char* name;
        std::initializer_list<double> v1, v2;
        double r;
        std::vector<int> cells;
        std::vector<double> new1, new2;
    } cases[] = {
        {"grows by one unit", {0, 0}, {10, 4}, 3, {4, 2}, {-1, -1}, {11, 5}},
        {"already whole", {0, 0}, {10, 4}, 2, {5, 2}, {0, 0}, {10, 4}},
        {"zero width axis", {3, 0}, {3, 8}, 4, {0, 2}, {3, 0}, {3, 8}},
        {"inverted axis stays inverted", {10, 0}, {0, 4}, 3, {4, 2}, {9, -1}, {1, 5}},
    };
    for (const auto& c : cases) {
        BoundingBox<T> b = box<T>(c.v1, c.v2);
        const Vector<int> n = b.adjustToResolution(static_cast<T>(c.r));
        EXPECT_EQ(values(n), std::vector<double>(c.cells.begin(), c.cells.end())) << c.name;
        EXPECT_EQ(values(b.getVertex1()), c.new1) << c.name;
        EXPECT_EQ(values(b.getVertex2()), c.new2) << c.name;
    }
}

// The dimension is the first corner's size: the axis walks read only that
// many elements of the second corner and of a point, whatever follows them.
TYPED_TEST(BoundingBoxTyped, OnlyTheFirstDCoordinatesAreRead) {
    typedef TypeParam T;
    // The second corner's 99 lies past dimension 2 and is never read: widths has two elements, and
    // a point's third coordinate is ignored, so (1, 1, -1000) is inside.
    const BoundingBox<T> longer = box<T>({0, 0}, {2, 3, 99});
    EXPECT_EQ(static_cast<double>(longer.min(1)), 0);
    EXPECT_EQ(static_cast<double>(longer.max(1)), 3);
    EXPECT_EQ(static_cast<double>(longer.width(1)), 3);
    EXPECT_EQ(values(longer.widths()), (std::vector<double>{2, 3}));
    EXPECT_TRUE(longer.contains(vec<T>({1, 1})));
    EXPECT_FALSE(longer.contains(vec<T>({1, 4})));
    EXPECT_TRUE(longer.contains(vec<T>({1, 1, -1000})));
    EXPECT_FALSE(longer.contains(vec<T>({3, 1, 0})));
    const Vertices<T> corners = longer.vertices();
    ASSERT_EQ(corners.getSize(), 4);
    EXPECT_EQ(values(corners[0]), (std::vector<double>{2, 3}));
    EXPECT_EQ(values(corners[3]), (std::vector<double>{0, 0}));

    // A point of more coordinates than the box, and a shape of a higher
    // space dimension.
    const BoundingBox<T> square = box<T>({0, 0}, {1, 1});
    EXPECT_TRUE(square.contains(vec<T>({1, 0, 50})));
    EXPECT_TRUE(square.containsAny(points<T>({{5, 5, 5}, {0.0, 1, 7}})));
    EXPECT_FALSE(square.containsAny(points<T>({{5, 5, 0}, {0.0, 2, 0}})));

    BoundingBox<T> r = box<T>({3, 1}, {1, 5, 7});
    // Rectify orders the first two axes and leaves the second corner's extra 7 in place.
    r.rectify();
    EXPECT_EQ(values(r.getVertex1()), (std::vector<double>{1, 1}));
    EXPECT_EQ(values(r.getVertex2()), (std::vector<double>{3, 5, 7}));

    BoundingBox<T> g = box<T>({0, 0}, {10, 4, 77});
    // The grid adjusts two axes as in GridAdjustment and keeps the 77.
    EXPECT_EQ(values(g.adjustToResolution(static_cast<T>(3))), (std::vector<double>{4, 2}));
    EXPECT_EQ(values(g.getVertex1()), (std::vector<double>{-1, -1}));
    EXPECT_EQ(values(g.getVertex2()), (std::vector<double>{11, 5, 77}));
}

// A first corner without elements is a box of dimension 0, which contains
// every point, whatever the second corner holds.
TYPED_TEST(BoundingBoxTyped, DimensionZeroContainsEveryPoint) {
    typedef TypeParam T;
    BoundingBox<T> b = box<T>({}, {1, 2});
    EXPECT_FALSE(b.isValid());
    EXPECT_TRUE(b.contains(vec<T>({5, -7})));
    EXPECT_TRUE(b.contains(Vector<T>()));
    EXPECT_TRUE(b.containsAny(points<T>({{9, 9}})));
    // Even with dimension 0, a shape without vertices contains no point.
    EXPECT_FALSE(b.containsAny(Vertices<T>(2, 0, 0, 0)));
    EXPECT_EQ(b.widths().getSize(), 0);
    const Vertices<T> corners = b.vertices();
    ASSERT_EQ(corners.getSize(), 1);
    EXPECT_EQ(corners[0].getSize(), 0);
    // rectify and adjustToResolution do nothing at dimension 0, and the second corner keeps {1,
    // 2}.
    b.rectify();
    EXPECT_EQ(b.adjustToResolution(static_cast<T>(1)).getSize(), 0);
    EXPECT_EQ(values(b.getVertex2()), (std::vector<double>{1, 2}));
}

TEST(BoundingBoxTest, IntegerGridAdjustmentTruncatesHalfSteps) {
    // Width 5 on a grid of 2 needs 3 cells, so each side moves by 0.5: the
    // corners -3.5 and 2.5 truncate back to -3 and 2.
    BoundingBox<int> b = box<int>({-3}, {2});
    // One axis of width 5 needs 3 cells of 2.
    EXPECT_EQ(values(b.adjustToResolution(2)), (std::vector<double>{3}));
    EXPECT_EQ(values(b.getVertex1()), (std::vector<double>{-3}));
    EXPECT_EQ(values(b.getVertex2()), (std::vector<double>{2}));
}

TEST(BoundingBoxTest, RealGridAdjustmentCentresWholeCells) {
    // Width 1 on a grid of 0.3 needs 4 cells: the box grows to 1.2, 0.1 on
    // each side, and its centre stays.
    BoundingBox<double> b = box<double>({0, 2}, {1, 2.5});
    const Vector<int> n = b.adjustToResolution(0.3);
    EXPECT_EQ(values(n), (std::vector<double>{4, 2}));
    EXPECT_NEAR(b.getVertex1()[0], -0.1, 1e-12);
    EXPECT_NEAR(b.getVertex2()[0], 1.1, 1e-12);
    // Axis 1 has width 0.5 and needs 2 cells of 0.3, so 0.6 in all and 0.05 on each side.
    EXPECT_NEAR(b.getVertex1()[1], 2.0 - 0.05, 1e-12);
    EXPECT_NEAR(b.getVertex2()[1], 2.5 + 0.05, 1e-12);

    BoundingBox<float> f = box<float>({0}, {1});
    EXPECT_EQ(values(f.adjustToResolution(0.3f)), (std::vector<double>{4}));
    // 0.3f is not exact, so the float case checks only a width of 1.2 and a corner sum of 1.0,
    // within 1e-6.
    EXPECT_NEAR(f.getVertex2()[0] - f.getVertex1()[0], 1.2, 1e-6);
    EXPECT_NEAR(f.getVertex1()[0] + f.getVertex2()[0], 1.0, 1e-6);
}

TEST(BoundingBoxTest, CentreAndDiagonal) {
    // The centre is the mean of the corners. In int, (-3 + 0) / 2 truncates to -1 and 5 / 2 to 2,
    // against -1.5 and 2.5 in double.
    EXPECT_EQ(values(box<int>({-3, 0}, {0, 5}).cog()), (std::vector<double>{-1, 2}));
    EXPECT_EQ(values(box<double>({-3, 0}, {0, 5}).cog()), (std::vector<double>{-1.5, 2.5}));
    // The diagonals are sqrt(1 + 4 + 4) = 3 and sqrt(9 + 16) = 5.
    EXPECT_DOUBLE_EQ(box<double>({0, 0, 0}, {1, 2, 2}).diagonal(), 3.0);
    EXPECT_FLOAT_EQ(box<float>({1, 1}, {4, 5}).diagonal(), 5.0f);
}

TEST(BoundingBoxTest, ErrorTexts) {
    const std::string cornerSizes = "The corners of this box have different sizes";
    const std::string shortCorner = "The second corner has fewer elements than the first";
    BoundingBox<double> good = box<double>({0, 0}, {1, 1});
    BoundingBox<double> ragged = box<double>({0, 0}, {1, 1, 1});
    BoundingBox<double> shortened = box<double>({0, 0}, {1});
    BoundingBox<double> threeD = box<double>({0, 0, 0}, {1, 1, 1});
    Vector<double> big1(31), big2(31);
    big1.setZeros();
    big2.setOnes();
    // 31 axes would give 2^31 corners, more than INT_MAX, so vertices() must raise rather than
    // list them.
    BoundingBox<double> tooMany(big1, big2);

    // good has dimension 2, so valid axes are 0 and 1.
    expectError<SizeError>([&] { good.min(-1); }, "T BoundingBox<T>::min(int) const",
        "Axis index out of range", labelled("axis below range"));
    expectError<SizeError>([&] { good.max(2); }, "T BoundingBox<T>::max(int) const",
        "Axis index out of range", labelled("axis above range"));
    // shortened has a one-element second corner, so any walk over its two axes reads past it and
    // raises.
    expectError<SizeError>([&] { shortened.width(1); }, "T BoundingBox<T>::width(int) const",
        shortCorner, labelled("width past the second corner"));
    expectError<SizeError>([&] { shortened.widths(); },
        "Vector<T> BoundingBox<T>::widths() const", shortCorner, labelled("widths of a short second corner"));
    expectError<SizeError>([&] { shortened.rectify(); }, "void BoundingBox<T>::rectify()",
        shortCorner, labelled("rectify a short second corner"));
    expectError<SizeError>(
        [&] {
            shortened.contains(vec<double>({0, 0}));
        },
        "bool BoundingBox<T>::contains(const Vector<T>&) const", shortCorner,
        labelled("contains in a short second corner"));
    expectError<SizeError>([&] { good.contains(vec<double>({0})); },
        "bool BoundingBox<T>::contains(const Vector<T>&) const",
        "The point has fewer coordinates than the box", labelled("point of fewer coordinates"));
    expectError<SizeError>([&] { shortened.vertices(); },
        "Vertices<T> BoundingBox<T>::vertices() const", shortCorner, labelled("corners of a short second corner"));
    expectError<SizeError>([&] { tooMany.vertices(); }, "Vertices<T> BoundingBox<T>::vertices() const",
                           "Too many dimensions to list the corners", labelled("corners of 31 dimensions"));
    // A 2D box and a 3D box differ in dimension. ragged passes the queries shown in
    // OnlyTheFirstDCoordinatesAreRead, yet merge requires equal corner sizes.
    expectError<SizeError>([&] { good.merge(threeD); },
        "BoundingBox<T> BoundingBox<T>::merge(const BoundingBox<T>&) const",
        "The two boxes have different dimensions", labelled("merge of different dimensions"));
    expectError<SizeError>([&] { good.merge(ragged); },
                           "BoundingBox<T> BoundingBox<T>::merge(const BoundingBox<T>&) const", cornerSizes,
                           labelled("merge with a ragged box"));
    expectError<SizeError>([&] { shortened.adjustToResolution(1.0); },
        "Vector<int> BoundingBox<T>::adjustToResolution(T)", shortCorner, labelled("grid on a short second corner"));
    // Zero, a negative value and NaN all raise ValueError.
    for (double r : {0.0, -1.0, std::numeric_limits<double>::quiet_NaN()})
        expectError<ValueError>([&] { good.adjustToResolution(r); },
            "Vector<int> BoundingBox<T>::adjustToResolution(T)",
            "The resolution must be greater than zero", labelled("resolution not above zero"));
    BoundingBox<int> intBox = box<int>({0}, {4});
    expectError<ValueError>([&] { intBox.adjustToResolution(0); }, "Vector<int> BoundingBox<T>::adjustToResolution(T)",
                            "The resolution must be greater than zero", labelled("int resolution zero"));

    // Errors of the vector operations the box relies on.
    expectError<SizeError>([&] { good.expand(vec<double>({1})); }, "void Vector<T>::operator-=(const Vector&)",
                           "Incompatible vector dimensions", labelled("expand by a short vector"));
    expectError<SizeError>([&] { ragged.cog(); }, "Vector Vector<T>::operator+(const Vector&) const",
        "Incompatible vector dimensions", labelled("centre of a ragged box"));
    expectError<SizeError>([&] { ragged.diagonal(); }, "T Vector<T>::sdistance(const Vector&) const",
        "The two vectors have different sizes", labelled("diagonal of a ragged box"));
    // For int boxes, diagonal raises the TypeError of Vector<int>::distance.
    expectError<TypeError>([&] { intBox.diagonal(); }, "int Vector<int>::distance(const Vector&) const",
        "Method not available for type 'int'", labelled("int diagonal"));
}

TEST(BoundingBoxTest, FailedChecksLeaveTheBoxUnchanged) {
    BoundingBox<float> b = box<float>({0, 0}, {10, 4});
    // After the refused resolution the corners must be exactly as built.
    expectError<ValueError>([&] { b.adjustToResolution(0.0f); }, "Vector<int> BoundingBox<T>::adjustToResolution(T)",
                            "The resolution must be greater than zero");
    EXPECT_EQ(values(b.getVertex1()), (std::vector<double>{0, 0}));
    EXPECT_EQ(values(b.getVertex2()), (std::vector<double>{10, 4}));
}

}  // namespace
