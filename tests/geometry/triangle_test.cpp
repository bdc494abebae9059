/*
 * Checks Triangle<T> on normals, containment, segment intersection, closest points, construction
 * and refusals. Most suites are typed over RealTypes, and int triangles are checked on their own.
 * Two tests set the tolerant methods contains and intersects against the exact Predicates tests
 * used by the mesh, at scales 1 and 1000, to pin down where their border rules differ. Cases are
 * tables of named structs, and every assertion carries the case name, plus the scale where there
 * is one.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "common/builders.h"
#include "common/errortesting.h"
#include "common/typelists.h"
#include "geometry/predicates.h"
#include "geometry/triangle.h"
#include "support/sizeerror.h"
#include "support/typeerror.h"

using namespace testkit;

namespace {

// An empty fixture, so each TYPED_TEST below runs once for every type in RealTypes.
template <typename T>
class TriangleRealTest : public ::testing::Test {};
TYPED_TEST_SUITE(TriangleRealTest, RealTypes);

// Corners (0,0,0), (1,0,0) and (0,1,0) run counter-clockwise seen from +z, so the edge cross
// product is (0,0,1), already of unit length.
template <typename T>
Triangle<T> unitRightTriangle() {
    return testkit::triangle<T>({0, 0, 0}, {1, 0, 0}, {0, 1, 0});
}

TYPED_TEST(TriangleRealTest, FaceNormal) {
    using T = TypeParam;
    EXPECT_EQ(values(unitRightTriangle<T>().normal(false)), (std::vector<double>{0, 0, 1}));
    // The unscaled normal grows with the square of the size: doubling both legs gives 2 × 2 = 4 in
    // z. normal(true) scales it back to 1.
    const Triangle<T> twice = testkit::triangle<T>({0, 0, 0}, {2, 0, 0}, {0, 2, 0});
    EXPECT_EQ(values(twice.normal(false)), (std::vector<double>{0, 0, 4}));
    EXPECT_EQ(values(twice.normal(true)), (std::vector<double>{0, 0, 1}));
    // Clockwise seen from +z: the normal points down.
    const Triangle<T> down = testkit::triangle<T>({0, 0, 0}, {0, 2, 0}, {2, 0, 0});
    EXPECT_EQ(values(down.normal(true)), (std::vector<double>{0, 0, -1}));
    // Collinear corners give a zero cross product, and normal(true) returns that zero vector
    // rather than refusing it.
    const Triangle<T> flat = testkit::triangle<T>({0, 0, 0}, {1, 1, 1}, {2, 2, 2});
    EXPECT_EQ(values(flat.normal(true)), (std::vector<double>{0, 0, 0}));
}

// A triangle from corners given in T (the builders above go through double).
template <typename T>
Triangle<T> triangleOf(const std::vector<T>& a, const std::vector<T>& b, const std::vector<T>& c) {
    // The corners are set in T directly, so max()/4 or min()*4 keep their values where long
    // double's range exceeds double's.
    Triangle<T> t(3);
    const std::vector<T>* corners[3] = {&a, &b, &c};
    for (int k = 0; k < 3; ++k)
        for (int j = 0; j < 3; ++j) t[k][j] = (*corners[k])[j];
    return t;
}

// Corners so far apart that the edge product (or an edge) overflows, or so
// close that it underflows, still give the unit normal of their plane.
TYPED_TEST(TriangleRealTest, UnitNormalOfExtremeCorners) {
    using T = TypeParam;
    const T o = T(0);
    // big keeps each edge finite but makes big × big overflow. wide makes the edge from -wide to
    // wide, 1.5 × max, overflow itself. tiny × tiny underflows below the normal range.
    const T big = std::numeric_limits<T>::max() / 4;
    const T wide = std::numeric_limits<T>::max() * T(0.75);
    const T tiny = std::numeric_limits<T>::min() * 4;
    // For the oblique case the edges (big,0,0) and (0,big,big) cross to (0,-big²,big²), which is
    // (0,-r,r) at unit length.
    const double r = 1 / std::sqrt(2.0);
    const struct {
        const char* name;
        Triangle<T> t;
        std::vector<double> normal;
    } cases[] = {
        {"product overflows", triangleOf<T>({o, o, o}, {big, o, o}, {o, big, o}), {0, 0, 1}},
        {"edge overflows", triangleOf<T>({-wide, o, o}, {wide, o, o}, {o, o, wide}), {0, -1, 0}},
        {"oblique", triangleOf<T>({o, o, o}, {big, o, o}, {o, big, big}), {0, -r, r}},
        {"product underflows", triangleOf<T>({o, o, o}, {o, tiny, o}, {o, o, tiny}), {1, 0, 0}},
        {"collinear", triangleOf<T>({-wide, o, o}, {o, o, o}, {wide, o, o}), {0, 0, 0}},
    };
    // The wide edge case works out as (2wide,0,0) × (wide,0,wide) = (0,-2wide²,0), which is
    // (0,-1,0). The same tolerance of 1e-6 serves every type.
    for (const auto& c : cases) {
        const Vector<T> n = c.t.normal(true);
        ASSERT_EQ(n.getSize(), 3) << c.name;
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(static_cast<double>(n[k]), c.normal[k], 1e-6) << c.name;
    }
}

// For int only normal(false) works, since it needs no division. Each other call throws TypeError
// from the Vector, Edge or Triangle method it reaches first, named in the case's where field.
TEST(TriangleTest, IntegerNormalAndRefusals) {
    const Triangle<int> t = testkit::triangle<int>({0, 0, 0}, {2, 0, 0}, {0, 2, 0});
    EXPECT_EQ(values(t.normal(false)), (std::vector<double>{0, 0, 4}));
    Triangle<int> w = t;
    Edge<int> e = testkit::edge<int>({0, 0, -1}, {0, 0, 1});
    Vector<int> q;
    const struct {
        const char* name;
        std::function<void()> call;
        const char* where;
    } cases[] = {
        {"unit normal", [&] { t.normal(true); }, "void Vector<int>::normalize()"},
        {"containment", [&] { w.contains(vec<int>({0, 0, 0})); }, "int Vector<int>::epsilon()"},
        {"intersection", [&] { w.intersects(e, q); }, "int Edge<int>::intersects(...)"},
        {"closest point", [&] { t.closestPoint(vec<int>({0, 0, 0}), q); }, "int Triangle<int>::closestPoint(...) const"},
    };
    // expectError checks the exception type, where it was thrown and its text, and labels a
    // failure with the case name.
    for (const auto& c : cases)
        expectError<TypeError>(c.call, c.where, "Method not available for type 'int'", labelled(c.name));
}

// With the default tolerance, a point 1e-3 off the plane is refused even though its projection
// lies inside.
TYPED_TEST(TriangleRealTest, Containment) {
    using T = TypeParam;
    Triangle<T> t = unitRightTriangle<T>();
    EXPECT_TRUE(t.contains(vec<T>({0.25, 0.25, 0})));
    EXPECT_FALSE(t.contains(vec<T>({0.25, 0.25, 1e-3})));  // off the plane
    EXPECT_FALSE(t.contains(vec<T>({2, 2, 0})));
    EXPECT_TRUE(t.contains(vec<T>({0, 0, 0})));
    // The tolerance applies to the product with the given normal.
    EXPECT_TRUE(t.contains(vec<T>({0.25, 0.25, 1e-3}), vec<T>({0, 0, 1e-20})));
    // A triangle standing in the y-z plane is tested in that plane.
    Triangle<T> wall = testkit::triangle<T>({5, 0, 0}, {5, 1, 0}, {5, 0, 1});
    // The wall's normal lies along x, so the points are tested as (y,z) against (0,0), (1,0) and
    // (0,1). (0.2,0.2) is inside; (0.8,0.8) lies past y + z = 1.
    EXPECT_TRUE(wall.contains(vec<T>({5, 0.2, 0.2})));
    EXPECT_FALSE(wall.contains(vec<T>({5, 0.8, 0.8})));
}

TEST(TriangleTest, FloatTolerance) {
    Triangle<float> t = unitRightTriangle<float>();
    // r = 1e-3 is not below 1e-6, 1e-7 is.
    EXPECT_FALSE(t.contains(vec<float>({0.25, 0.25, 1e-3})));
    EXPECT_TRUE(t.contains(vec<float>({0.25, 0.25, 1e-7})));
}

// In these cases intersects returns 1 for a crossing inside the triangle and 2 for a crossing on a
// side or corner or a segment in the plane. It returns 0 otherwise, still writing the plane point
// when the segment reaches the plane outside the triangle.
TYPED_TEST(TriangleRealTest, SegmentIntersection) {
    using T = TypeParam;
    Triangle<T> t = unitRightTriangle<T>();
    const struct {
        const char* name;
        std::vector<double> a, b;
        int result;
        std::vector<double> point;  // empty: untouched
    } cases[] = {
        {"clean crossing", {0.25, 0.25, -1}, {0.25, 0.25, 1}, 1, {0.25, 0.25, 0}},
        {"crossing on side P0P1", {0.5, 0, -1}, {0.5, 0, 1}, 2, {0.5, 0, 0}},
        {"crossing at a corner", {0, 0, -1}, {0, 0, 1}, 2, {0, 0, 0}},
        {"crossing the plane outside", {2, 2, -1}, {2, 2, 1}, 0, {2, 2, 0}},
        {"not reaching the plane", {0.25, 0.25, 1}, {0.25, 0.25, 2}, 0, {}},
        {"in the plane across the sides", {-1, 0.5, 0}, {2, 0.5, 0}, 2, {-1, 0.5, 0}},
        {"in the plane inside", {0.125, 0.125, 0}, {0.25, 0.25, 0}, 0, {0.125, 0.125, 0}},
    };
    for (const auto& c : cases) {
        Edge<T> e = testkit::edge<T>(c.a, c.b);
        // Starting at (9,9,9) shows whether intersects wrote the point. For segments in the plane
        // it writes the segment's first end.
        Vector<T> point = vec<T>({9, 9, 9});
        EXPECT_EQ(t.intersects(e, point), c.result) << c.name;
        EXPECT_EQ(values(point), (c.point.empty() ? std::vector<double>{9, 9, 9} : c.point)) << c.name;
    }
}

// Scaled copies of the unit right triangle, against segments across its
// plane near its border. intersects keeps its tolerance and its half-open
// point test (which rejects side P2P0, x = 0, and the points beyond P1);
// the exact contact of the mesh's ray count takes the closed border exactly.
// Expected results worked out by hand.
TYPED_TEST(TriangleRealTest, BorderContactsOfIntersectsAndOfTheExactTest) {
    using T = TypeParam;
    // The border shifts below are given in units of epsilon, so the same cases test the tolerance
    // for every T.
    const long double eps = Vector<T>::epsilon();
    for (const double s : {1.0, 1000.0}) {
        Triangle<T> t = testkit::triangle<T>({0, 0, 0}, {s, 0, 0}, {0, s, 0});
        // The normal is computed once and passed in, the same way for each case.
        const Vector<T> n = t.normal(false);
        const struct {
            const char* name;
            long double x, y;  // where a segment across the plane meets it, in units of s
            long double dx;    // and a shift of x, in units of epsilon times s
            int exact, intersects;
        } cases[] = {
            {"interior", 0.25, 0.25, 0, 1, 1},
            {"on side P2P0", 0, 0.5, 0, 2, 0},
            {"on side P0P1", 0.5, 0, 0, 2, 2},
            {"on side P1P2", 0.5, 0.5, 0, 2, 2},
            {"at corner P2", 0, 1, 0, 2, 2},
            {"just outside side P2P0", 0, 0.5, -0.25, 0, 0},
            {"outside side P2P0", 0, 0.5, -8, 0, 0},
            {"just beyond corner P1", 1, 0, 0.25, 0, 0},
            {"on the line of side P0P1 beyond P1", 1.5, 0, 0, 0, 0},
            {"outside", 2, 2, 0, 0, 0},
        };
        for (const auto& c : cases) {
            const std::string name = std::string(c.name) + " at scale " + std::to_string(s);
            // For example, "just outside side P2P0" at scale 1000 puts x at -0.25 × eps × 1000, a
            // quarter of a tolerance outside the side, and both tests give 0.
            const T x = static_cast<T>(c.x * s + c.dx * eps * s);
            const T y = static_cast<T>(c.y * s);
            // The segment runs along z from -s to s, so it crosses the plane exactly at (x,y,0),
            // the point checked bit for bit below.
            Edge<T> e(3);
            e[0] = vec<T>({x, y, -s});
            e[1] = vec<T>({x, y, s});
            Vector<T> point;
            EXPECT_EQ(t.intersects(e, point, n), c.intersects) << name;
            ASSERT_EQ(point.getSize(), 3) << name;
            EXPECT_TRUE(point[0] == x && point[1] == y && point[2] == T(0)) << name;
            // By the table, segmentContact gives 2 on any part of the closed border and 1 in the
            // interior. intersects gives 0 on side P2P0 because of its half-open point test.
            EXPECT_EQ(Predicates<T>::segmentContact(t[0].data(), t[1].data(), t[2].data(), e[0].data(), e[1].data()),
                      c.exact)
                << name;
        }
        // A segment in the plane across the sides is a contact for both.
        Edge<T> across = testkit::edge<T>({-s, 0.5 * s, 0}, {2 * s, 0.5 * s, 0});
        // A segment lying in the plane and crossing the sides counts as a contact for both tests.
        Vector<T> point;
        EXPECT_EQ(t.intersects(across, point, n), 2);
        EXPECT_EQ(Predicates<T>::segmentContact(t[0].data(), t[1].data(), t[2].data(), across[0].data(),
                                                across[1].data()),
                  Predicates<T>::Touching);
    }
    // Without area there is no plane to cross, though intersects finds the
    // segment "in" the plane of the zero normal and meeting a side.
    Triangle<T> flat = testkit::triangle<T>({0, 0, 0}, {1, 1, 0}, {2, 2, 0});
    // The flat triangle's normal is zero, so every segment counts as in its plane. intersects then
    // reports the side contact, while the exact test finds no plane to cross.
    Edge<T> e = testkit::edge<T>({0.5, 0.5, -1}, {0.5, 0.5, 1});
    Vector<T> point = vec<T>({9, 9, 9});
    EXPECT_EQ(flat.intersects(e, point), 2);
    EXPECT_EQ(Predicates<T>::segmentContact(flat[0].data(), flat[1].data(), flat[2].data(), e[0].data(), e[1].data()),
              Predicates<T>::Apart);
}

// contains keeps its plane tolerance and half-open point test; the exact
// test of the mesh holds the closed triangle, and a triangle without area
// only on its segment.
TYPED_TEST(TriangleRealTest, ContainsAndTheExactPointOnTriangle) {
    using T = TypeParam;
    // eps sizes the "just outside" point at -eps/4, a quarter of a tolerance past side P2P0.
    const double eps = static_cast<double>(Vector<T>::epsilon());
    const struct {
        const char* name;
        std::vector<double> P0, P1, P2, p;  // in units of the scale
        bool onTriangle, contains;
    } cases[] = {
        {"interior", {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0.25, 0.25, 0}, true, true},
        {"on side P2P0", {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0.5, 0}, true, false},
        {"at corner P1", {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 0, 0}, true, true},
        {"just outside side P2P0", {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {-eps / 4, 0.5, 0}, false, false},
        {"on the line of side P0P1 beyond P1", {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1.5, 0, 0}, false, false},
        {"above the interior", {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0.25, 0.25, 0.5}, false, false},
        // Without area the zero normal lets every point pass the plane test
        // of contains, and the y-z projection puts (5, 1, 1) on corner P1 and
        // (0.5, 0, 0) on all three corners.
        {"on a collinear triangle's segment", {0, 0, 0}, {1, 1, 1}, {2, 2, 2}, {0.5, 0.5, 0.5}, true, false},
        {"at a collinear triangle's end", {0, 0, 0}, {1, 1, 1}, {2, 2, 2}, {2, 2, 2}, true, true},
        {"beyond a collinear triangle's end", {0, 0, 0}, {1, 1, 1}, {2, 2, 2}, {3, 3, 3}, false, false},
        {"off a collinear triangle's segment", {0, 0, 0}, {1, 1, 1}, {2, 2, 2}, {5, 1, 1}, false, true},
        {"on a triangle with a repeated corner", {0, 0, 0}, {1, 0, 0}, {1, 0, 0}, {0.5, 0, 0}, true, true},
        {"off a triangle with a repeated corner", {0, 0, 0}, {1, 0, 0}, {1, 0, 0}, {0.5, 0.1, 0}, false, false},
    };
    // Every case runs at scales 1 and 1000, so both tests are checked against a tolerance that
    // grows with the triangle.
    for (const double s : {1.0, 1000.0}) {
        auto scaled = [s](const std::vector<double>& v) { return std::vector<double>{v[0] * s, v[1] * s, v[2] * s}; };
        for (const auto& c : cases) {
            const std::string name = std::string(c.name) + " at scale " + std::to_string(s);
            Triangle<T> t = testkit::triangle<T>(scaled(c.P0), scaled(c.P1), scaled(c.P2));
            const Vector<T> p = vec<T>(scaled(c.p));
            // onTriangle tests the closed triangle exactly, while contains keeps its tolerance and
            // half-open rule; the two expectations show where they differ.
            EXPECT_EQ(Predicates<T>::onTriangle(t[0].data(), t[1].data(), t[2].data(), p.data()), c.onTriangle)
                << name;
            EXPECT_EQ(t.contains(p), c.contains) << name;
        }
    }
}

// The edges (0.5,4,0) and (0.5,0,4) cross to (16,-2,-2). x has the largest magnitude, so
// containment is decided in y-z, against the triangle (0,0), (4,0), (0,4).
TYPED_TEST(TriangleRealTest, ProjectionAxesFollowTheLargestNormalComponent) {
    using T = TypeParam;
    // A steep triangle, normal (16, -2, -2), is tested in the y-z plane.
    Triangle<T> t = testkit::triangle<T>({0, 0, 0}, {0.5, 4, 0}, {0.5, 0, 4});
    const Vector<T> n = t.normal(false);
    EXPECT_EQ(values(n), (std::vector<double>{16, -2, -2}));
    EXPECT_TRUE(t.contains(vec<T>({0.25, 1, 1})));
    // This point lies in the plane, since 16 × 0.75 = 12 = 2 × 3 + 2 × 3. Its projection (3,3) has
    // y + z = 6 > 4.
    EXPECT_FALSE(t.contains(vec<T>({0.75, 3, 3})));  // in the plane, beyond the hypotenuse
}

TYPED_TEST(TriangleRealTest, ClosestPointInEveryRegion) {
    using T = TypeParam;
    // The distance gets four times the point tolerance. For "region 6 on side P1P2", p - P1 =
    // (1.2,-0.1) projects 0.55 along (1,1) to give (1.55,0.55), leaving 0.65 in each of x and y.
    const T tol = std::is_same<T, float>::value ? T(1e-6) : T(1e-12);
    const struct {
        const char* name;
        std::vector<double> P0, P1, P2, p, q;
        double distance;
    } cases[] = {
        {"region 0", {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0.25, 0.25, 3}, {0.25, 0.25, 0}, 3},
        {"region 1", {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}, {0.5, 0.5, 0}, std::sqrt(0.5)},
        {"region 3", {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {-1, 0.5, 0}, {0, 0.5, 0}, 1},
        {"region 4", {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {-1, -1, 0}, {0, 0, 0}, std::sqrt(2.0)},
        {"region 5", {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0.5, -1, 0}, {0.5, 0, 0}, 1},
        {"region 5, beyond P1", {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {2, -1, 0}, {1, 0, 0}, std::sqrt(2.0)},
        {"region 6 at P1", {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {2, -0.1, 0}, {1, 0, 0}, std::sqrt(1.01)},
        {"region 2 at P2", {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {-0.1, 2, 0}, {0, 1, 0}, std::sqrt(1.01)},
        {"region 4 with d < 0", {0, 0, 0}, {1, 0, 0}, {-1, 1, 0}, {0.5, -1, 0}, {0.5, 0, 0}, 1},
        {"region 6 on side P1P2", {0, 0, 0}, {1, 0, 0}, {2, 1, 0}, {2.2, -0.1, 0}, {1.55, 0.55, 0},
         std::sqrt(0.65 * 0.65 + 0.65 * 0.65)},
        {"degenerate: collinear", {0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {1.5, 1, 0}, {1.5, 0, 0}, 1},
        {"degenerate: one point", {1, 1, 1}, {1, 1, 1}, {1, 1, 1}, {1, 1, 3}, {1, 1, 1}, 2},
    };
    for (const auto& c : cases) {
        const Triangle<T> t = testkit::triangle<T>(c.P0, c.P1, c.P2);
        // q starts empty, and closestPoint gives it size 3 and returns the distance.
        Vector<T> p(3), q;
        for (int i = 0; i < 3; ++i) p[i] = static_cast<T>(c.p[i]);
        const T d = t.closestPoint(p, q);
        ASSERT_EQ(q.getSize(), 3) << c.name;
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(static_cast<double>(q[i]), c.q[i], tol) << c.name;
        EXPECT_NEAR(static_cast<double>(d), c.distance, 4 * tol) << c.name;
    }
}

// Corners taken by index 3, 1, 2 are (1,1,0), (1,0,0) and (0,1,0). Their edges (0,-1,0) and
// (-1,0,0) cross to (0,0,-1). The triangle and its clone use v's vertex server, and the clone is
// deleted here.
TEST(TriangleTest, ConstructionSharesTheServer) {
    Vertices<double> v = testkit::points<double>({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}}, 3);
    Triangle<double> t(v, 3, 1, 2);
    EXPECT_EQ(t.getServer(), v.getServer());
    EXPECT_TRUE(t.isClosed());
    EXPECT_EQ(t.getShapeType(), CLOSED_CURVE);
    EXPECT_EQ(t.getIndex(0), 3);
    EXPECT_EQ(values(t.normal(false)), (std::vector<double>{0, 0, -1}));  // clockwise from +z
    Triangle<double>* c = t.clone();
    EXPECT_EQ(c->getServer(), v.getServer());
    EXPECT_EQ(c->getNumVertices(), 3);
    delete c;
    const Triangle<float> fresh(3);
    EXPECT_EQ(fresh.getNumVertices(), 3);
    EXPECT_EQ(fresh.getSpace(), 3);
    EXPECT_TRUE(fresh.isClosed());
}

// A 2D triangle fails inside the cross product. A 2D point given to closestPoint or contains fails
// at the first vector subtraction.
TEST(TriangleTest, SizeErrors) {
    const Triangle<double> flat2d = testkit::triangle<double>({0, 0}, {1, 0}, {0, 1});
    expectError<SizeError>([&] { flat2d.normal(false); }, "Vector vectorProduct(const Vector&) const",
                           "At least one vector have a size different from 3");
    Triangle<double> t = unitRightTriangle<double>();
    Vector<double> q;
    expectError<SizeError>(
        [&] {
            t.closestPoint(vec<double>({1, 1}), q);
        },
        "Vector<T> Vector<T>::operator-(const Vector&) const", "Incompatible vector dimensions");
    expectError<SizeError>(
        [&] {
            t.contains(vec<double>({1, 1}));
        },
        "Vector<T> Vector<T>::operator-(const Vector&) const", "Incompatible vector dimensions");
}

}  // namespace
