/*
 * Tests Edge<T>, a two-vertex open curve, on four operations: the closest point on the segment,
 * the crossing of two edges projected on a pair of axes, the crossing of an edge with the infinite
 * line through another edge, and the crossing with a plane. Real-type tests run once for each type
 * in RealTypes, and separate int tests pin down integer division and refusals. Each case checks
 * both the returned value and what lands in the output vector. Where no intersection is found, it
 * also checks that the output keeps its preset coordinates.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "common/builders.h"
#include "common/errortesting.h"
#include "common/typelists.h"
#include "geometry/edge.h"
#include "support/sizeerror.h"
#include "support/typeerror.h"

using namespace testkit;

namespace {

// Empty fixture; TYPED_TEST_SUITE repeats every EdgeRealTest for each type listed in RealTypes.
template <typename T>
class EdgeRealTest : public ::testing::Test {};
TYPED_TEST_SUITE(EdgeRealTest, RealTypes);

TYPED_TEST(EdgeRealTest, ClosestPointClampsToTheSegmentAndReturnsTheRawParameter) {
    using T = TypeParam;
    const Edge<T> e = testkit::edge<T>({0, 0}, {2, 0});
    // t is the parameter before clamping, e.g. for (3,1): (3,1)·(2,0) / |AB|² = 6/4 = 1.5, while q
    // is clamped to B.
    const struct {
        std::vector<double> p, q;
        double t;
    } cases[] = {
        {{3, 1}, {2, 0}, 1.5},     // beyond B
        {{-1, 4}, {0, 0}, -0.5},   // before A
        {{1, 5}, {1, 0}, 0.5},     // foot inside
        {{0, -3}, {0, 0}, 0.0},    // exactly above A
        {{2, 7}, {2, 0}, 1.0},     // exactly above B
    };
    for (const auto& c : cases) {
        Vector<T> p(2), q;
        p[0] = T(c.p[0]);
        p[1] = T(c.p[1]);
        const T t = e.closestPoint(p, q);
        // Exact comparison works because every expected value is representable in both float and
        // double.
        EXPECT_EQ(static_cast<double>(t), c.t) << c.p[0] << "," << c.p[1];
        EXPECT_EQ(values(q), c.q) << c.p[0] << "," << c.p[1];
    }
}

TYPED_TEST(EdgeRealTest, ClosestPointOfAZeroLengthEdgeIsItsEnd) {
    using T = TypeParam;
    // The squared length is 0 here, yet the expected parameter is 0 and q the common end point.
    const Edge<T> e = testkit::edge<T>({1, 1}, {1, 1});
    Vector<T> q;
    EXPECT_EQ(e.closestPoint(vec<T>({5, 5}), q), T(0));
    EXPECT_EQ(values(q), (std::vector<double>{1, 1}));
}

TEST(EdgeIntTest, ClosestPointUsesTheIntegerQuotient) {
    const Edge<int> e = testkit::edge<int>({0, 0}, {2, 0});
    Vector<int> q;
    // Here (1,5)·(2,0) = 2 and |AB|² = 4; integer division truncates to 0, so q is A, while 6/4
    // truncates to 1, so q is B.
    EXPECT_EQ(e.closestPoint(vec<int>({1, 5}), q), 0);  // 2/4 = 0
    EXPECT_EQ(values(q), (std::vector<double>{0, 0}));
    EXPECT_EQ(e.closestPoint(vec<int>({3, 1}), q), 1);  // 6/4 = 1
    EXPECT_EQ(values(q), (std::vector<double>{2, 0}));
    const Edge<int> dot = testkit::edge<int>({4, 4}, {4, 4});
    EXPECT_EQ(dot.closestPoint(vec<int>({0, 0}), q), 0);
    EXPECT_EQ(values(q), (std::vector<double>{4, 4}));
}

TYPED_TEST(EdgeRealTest, ProjectedSegmentIntersection) {
    using T = TypeParam;
    // Collinear overlap counts as no intersection, and in the last case the lines would meet at
    // (0.5,0) while the second segment spans only y 5 to 6.
    const struct {
        const char* name;
        std::vector<double> a, b, c, d;
        bool meet;
        std::vector<double> at;
    } cases[] = {
        {"crossing diagonals", {0, 0}, {2, 2}, {0, 2}, {2, 0}, true, {1, 1}},
        {"touching at an end", {0, 0}, {1, 0}, {1, 0}, {1, 5}, true, {1, 0}},
        {"collinear overlap is parallel", {0, 0}, {2, 0}, {1, 0}, {3, 0}, false, {}},
        {"parallel apart", {0, 0}, {2, 0}, {0, 1}, {2, 1}, false, {}},
        {"line would cross, segment stops short", {0, 0}, {1, 0}, {0.5, 5}, {0.5, 6}, false, {}},
    };
    for (const auto& c : cases) {
        const Edge<T> e = testkit::edge<T>(c.a, c.b);
        const Edge<T> f = testkit::edge<T>(c.c, c.d);
        // Called once without an output and once with a point preset to (-7,-7), so a false result
        // can be seen to leave the point alone.
        EXPECT_EQ(e.projectionIntersects(f, 0, 1, nullptr), c.meet) << c.name;
        Vector<T> point = vec<T>({-7, -7});
        EXPECT_EQ(e.projectionIntersects(f, 0, 1, &point), c.meet) << c.name;
        if (c.meet)
            EXPECT_EQ(values(point), c.at) << c.name;
        else
            EXPECT_EQ(values(point), (std::vector<double>{-7, -7})) << c.name << ": point untouched";
    }
}

TYPED_TEST(EdgeRealTest, ProjectionReadsOnlyTheTwoAxes) {
    using T = TypeParam;
    // 3-D segments crossing in the x-z plane, far apart in y.
    const Edge<T> e = testkit::edge<T>({0, 5, 0}, {2, 9, 2});
    // In x-z, e runs (0,0)-(2,2) and f runs (0,2)-(2,0), crossing at (1,1); the point gets only
    // the two projected coordinates.
    const Edge<T> f = testkit::edge<T>({0, 20, 2}, {2, 30, 0});
    Vector<T> point;
    EXPECT_TRUE(e.projectionIntersects(f, 0, 2, &point));
    EXPECT_EQ(values(point), (std::vector<double>{1, 1}));
    EXPECT_FALSE(e.projectionIntersects(f, 0, 1, nullptr));
}

TYPED_TEST(EdgeRealTest, SegmentAgainstInfiniteLine) {
    using T = TypeParam;
    const Edge<T> e = testkit::edge<T>({0, 0}, {1, 0});
    Vector<T> point;
    // The other edge counts as an infinite line: x = 0.5 meets e at (0.5,0) though that edge spans
    // y 5 to 6, while x = 2 lies past e's end.
    EXPECT_TRUE(e.projectionIntersectsLine(testkit::edge<T>({0.5, 5}, {0.5, 6}), 0, 1, &point));
    EXPECT_EQ(values(point), (std::vector<double>{0.5, 0}));
    EXPECT_FALSE(e.projectionIntersectsLine(testkit::edge<T>({2, -1}, {2, 1}), 0, 1, &point));
}

TEST(EdgeTest, IntersectionPointCarriesASinglePrecisionParameter) {
    // den = -2, ns = -0.2: the parameter is float(-0.2) / -2.
    const Edge<double> e = testkit::edge<double>({0, 0}, {1, 0});
    const Edge<double> f = testkit::edge<double>({0.1, -1}, {0.1, 1});
    Vector<double> point;
    ASSERT_TRUE(e.projectionIntersects(f, 0, 1, &point));
    EXPECT_EQ(point[0], static_cast<double>(static_cast<float>(-0.2)) / -2.0);
    EXPECT_NE(point[0], 0.1);
    EXPECT_EQ(point[1], 0.0);

    // int: the float coordinates 1.5 are truncated when stored.
    const Edge<int> g = testkit::edge<int>({0, 0}, {3, 3});
    const Edge<int> h = testkit::edge<int>({0, 3}, {3, 0});
    Vector<int> ip;
    // The diagonals cross at (1.5,1.5), which an int vector stores as 1.
    ASSERT_TRUE(g.projectionIntersects(h, 0, 1, &ip));
    EXPECT_EQ(values(ip), (std::vector<double>{1, 1}));
}

TYPED_TEST(EdgeRealTest, PlaneIntersection) {
    using T = TypeParam;
    const Edge<T> vertical = testkit::edge<T>({0, 0, 0}, {0, 0, 2});
    const Edge<T> flat = testkit::edge<T>({0, 0, 1}, {1, 0, 1});
    const Vector<T> up = vec<T>({0, 0, 1});
    // The plane holds the points x with up·x = offset; result 1 marks one crossing, ends included,
    // 2 an edge lying in the plane with the point set to A, and 0 leaves the point untouched.
    const struct {
        const char* name;
        const Edge<T>* e;
        double offset;
        int result;
        std::vector<double> point;  // empty: untouched
    } cases[] = {
        {"middle", &vertical, 1, 1, {0, 0, 1}},
        {"at A", &vertical, 0, 1, {0, 0, 0}},
        {"at B", &vertical, 2, 1, {0, 0, 2}},
        {"above", &vertical, 3, 0, {}},
        {"below", &vertical, -1, 0, {}},
        {"lying in the plane", &flat, 1, 2, {0, 0, 1}},
        {"parallel off the plane", &flat, 0, 0, {}},
    };
    for (const auto& c : cases) {
        Vector<T> point = vec<T>({9, 9, 9});
        EXPECT_EQ(c.e->intersects(up, T(c.offset), point), c.result) << c.name;
        EXPECT_EQ(values(point), (c.point.empty() ? std::vector<double>{9, 9, 9} : c.point)) << c.name;
    }
    // A normal that is not of unit length describes the same plane.
    Vector<T> point;
    // Normal (0,0,4) and offset 2 give 4z = 2, so the crossing is at z = 0.5.
    EXPECT_EQ(vertical.intersects(vec<T>({0, 0, 4}), T(2), point), 1);
    EXPECT_EQ(values(point), (std::vector<double>{0, 0, 0.5}));
}

// Errors from Vector operations reach the caller under Vector's own function names: a 3-D point
// against a 2-D edge fails in subtraction, a 3-D normal in scalarProduct, and an int edge refuses
// intersects altogether.
TEST(EdgeTest, ErrorsOfTheOperationsUsed) {
    const Edge<double> e = testkit::edge<double>({0, 0}, {2, 0});
    Vector<double> q;
    expectError<SizeError>(
        [&] {
            e.closestPoint(vec<double>({1, 2, 3}), q);
        },
        "Vector<T> Vector<T>::operator-(const Vector&) const", "Incompatible vector dimensions");
    expectError<SizeError>(
        [&] {
            e.intersects(vec<double>({0, 0, 1}), 1.0, q);
        },
        "T Vector<T>::scalarProduct(const Vector&) const", "The two vectors have different sizes");
    const Edge<int> ie = testkit::edge<int>({0, 0, 0}, {0, 0, 2});
    Vector<int> iq;
    expectError<TypeError>(
        [&] {
            ie.intersects(vec<int>({0, 0, 1}), 1, iq);
        },
        "int Edge<int>::intersects(...)", "Method not available for type 'int'");
}

TEST(EdgeTest, ConstructionSharesTheServerAndIsAnOpenCurve) {
    Vertices<double> v = testkit::points<double>({{0, 0}, {1, 0}, {5, 5}});
    v.reverse();  // positions 0, 1, 2 now name slots 2, 1, 0
    Edge<double> e(v, 0, 2);
    EXPECT_EQ(e.getServer(), v.getServer());
    // Edge positions 0 and 2 of v resolve to slots 2 and 0 after the reversal.
    EXPECT_EQ(e.getIndex(0), 2);
    EXPECT_EQ(e.getIndex(1), 0);
    EXPECT_TRUE(e.isOpen());
    EXPECT_EQ(e.getShapeType(), OPEN_CURVE);
    EXPECT_EQ(e.getNumVertices(), 2);
    // Edge vertex 0 is slot 2, which v now reads at position 0.
    e[0][0] = 42;
    EXPECT_EQ(v[0][0], 42);  // same coordinates

    // The clone keeps the server and the slot indices.
    Edge<double>* c = e.clone();
    EXPECT_EQ(c->getServer(), v.getServer());
    EXPECT_EQ(c->getIndex(0), 2);
    delete c;

    // A dimension-only edge gets slots 0 and 1 in 3-D; a default edge has no vertices yet is still
    // open.
    const Edge<float> fresh(3);
    EXPECT_EQ(fresh.getSpace(), 3);
    EXPECT_EQ(fresh.getIndex(0), 0);
    EXPECT_EQ(fresh.getIndex(1), 1);
    EXPECT_TRUE(Edge<int>().isOpen());
    EXPECT_EQ(Edge<int>().getNumVertices(), 0);
}

}  // namespace
