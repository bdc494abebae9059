/*
 * Tests Curve, a vertex set with an open or closed flag, through four groups: the edge iterator,
 * the flag and shape type, the point-set text format, and the geometric measures. edgesOf turns
 * the iterator's output into curve positions, so that expected edge lists are written as pairs of
 * positions. unitSquare is the shared fixture. The flag is read whenever it is needed, not fixed
 * when a curve is made: the iterator, the area and the length all change with setOpen, even for
 * iterators that already exist. Integer curves run the algorithms that need no division and throw
 * TypeError from the others.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <sstream>
#include <typeinfo>
#include <utility>

#include "common/builders.h"
#include "common/errortesting.h"
#include "geometry/curve.h"
#include "geometry/edge.h"
#include "support/sizeerror.h"
#include "support/typeerror.h"

using namespace testkit;

namespace {

using Pairs = std::vector<std::pair<int, int>>;

// The (first, second) positions of the edges a curve's iterator hands out.
template <typename T>
Pairs edgesOf(const Curve<T>& c) {
    Pairs out;
    // The iterator comes from the heap and belongs to the caller, which deletes it once the walk
    // is done; current() gives null once the edges run out.
    ConcreteEdgeIterator<T>* it = c.edgeIterator();
    for (Edge<T>* e = it->current(); e != nullptr; (*it)++, e = it->current()) {
        int first = -1, second = -1;
        // An edge holds slot indices, not positions. Each one is matched to the first position
        // naming that slot, and -1 stays if no position names it.
        for (int p = 0; p < c.getNumVertices(); ++p) {
            if (c.getIndex(p) == e->getIndex(0) && first < 0) first = p;
            if (c.getIndex(p) == e->getIndex(1) && second < 0) second = p;
        }
        out.emplace_back(first, second);
    }
    delete it;
    return out;
}

// Counter-clockwise in the (0, 1) plane: (0,0), (1,0), (1,1), (0,1), so its signed doubled area is
// +2. Closed unless open is set.
Curve<double> unitSquare(bool open = false) {
    return testkit::curve<double>({{0, 0}, {1, 0}, {1, 1}, {0, 1}}, open);
}

// ---------------------------------------------------------------------------
// Edge iterator

TEST(CurveEdgeIteratorTest, EdgeSequencesOfOpenAndClosedCurves) {
    // A closed curve of n >= 2 vertices adds the edge (n-1, 0). For n = 2 that gives the pair
    // (0,1) and (1,0). Fewer than two vertices give no edge either way.
    const struct {
        const char* name;
        int n;
        bool open;
        Pairs edges;
    } cases[] = {
        {"open of 4", 4, true, {{0, 1}, {1, 2}, {2, 3}}},
        {"closed of 4", 4, false, {{0, 1}, {1, 2}, {2, 3}, {3, 0}}},
        {"closed of 2", 2, false, {{0, 1}, {1, 0}}},
        {"open of 2", 2, true, {{0, 1}}},
        {"closed of 1", 1, false, {}},
        {"open of 1", 1, true, {}},
        {"closed of 0", 0, false, {}},
        {"open of 0", 0, true, {}},
    };
    for (const auto& c : cases) {
        Curve<double> curve(2, c.n, 0, 0, c.open);
        // Each vertex is given two zero coordinates before the iteration.
        for (int k = 0; k < c.n; ++k) curve[k].setZeros(2);
        EXPECT_EQ(edgesOf(curve), c.edges) << c.name;
    }
}

TEST(CurveEdgeIteratorTest, EdgesFollowTheIndexListNotTheSlots) {
    Curve<float> c(2, 3, 0, 0, false);
    // Swapping the index entries of positions 0 and 2 makes the positions name slots 2, 1, 0. The
    // edges report slots, and the closing edge becomes (0, 2).
    c.setIndex(0, 2);
    c.setIndex(2, 0);  // positions name slots 2, 1, 0
    ConcreteEdgeIterator<float>* it = c.edgeIterator();
    std::vector<std::pair<int, int>> slots;
    for (Edge<float>* e = it->current(); e != nullptr; (*it)++, e = it->current())
        slots.emplace_back(e->getIndex(0), e->getIndex(1));
    delete it;
    EXPECT_EQ(slots, (Pairs{{2, 1}, {1, 0}, {0, 2}}));
}

TEST(CurveEdgeIteratorTest, ExhaustedStaysExhaustedAndRewindReadsTheFlagAnew) {
    // An open square has three edges, so three increments exhaust the iterator, and a further
    // increment keeps it at null. rewind reads the flag afresh, so after setOpen(false) the walk
    // yields four edges.
    Curve<double> c = unitSquare(true);
    ConcreteEdgeIterator<double>* it = c.edgeIterator();
    for (int k = 0; k < 3; ++k) (*it)++;
    EXPECT_EQ(it->current(), nullptr);
    (*it)++;
    EXPECT_EQ(it->current(), nullptr);
    c.setOpen(false);
    it->rewind();
    int count = 0;
    for (; it->current() != nullptr; (*it)++) ++count;
    EXPECT_EQ(count, 4);  // the closing edge is now included
    delete it;

    // A curve of one vertex has no edge closed or open, and neither an increment nor a rewind
    // makes one.
    Curve<double> one(2, 1, 0, 0, false);
    ConcreteEdgeIterator<double>* none = one.edgeIterator();
    EXPECT_EQ(none->current(), nullptr);
    (*none)++;
    none->rewind();
    EXPECT_EQ(none->current(), nullptr);
    delete none;
}

TEST(CurveEdgeIteratorTest, EdgesAreViewsOnTheCurveVertices) {
    Curve<double> c = unitSquare();
    ConcreteEdgeIterator<double>* it = c.edgeIterator();
    (*it)++;  // edge (1, 2)
    Edge<double>* e = it->current();
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->getServer(), c.getServer());
    (*e)[1][0] = 7;
    EXPECT_EQ(c[2][0], 7);
    delete it;
}

TEST(CurveEdgeIteratorTest, AdjacencyAndEquality) {
    // Five vertices, closed: the iterator moved four times stands on the closing edge (4,0), which
    // wraps round to edge 0.
    Curve<double> c(2, 5, 0, 0, false);
    using It = Curve<double>::__ConcreteEdgeIterator;
    It first(c), last(c), second(c);
    for (int k = 0; k < 4; ++k) last++;
    second++;
    EXPECT_EQ(last.getPosition(), 4);
    EXPECT_TRUE(last.isPrevious(first));   // the closing edge precedes edge 0
    EXPECT_TRUE(first.isNext(last));
    EXPECT_TRUE(first.isPrevious(second));
    EXPECT_TRUE(second.isNext(first));
    EXPECT_TRUE(first.isAdjacent(last));
    EXPECT_FALSE(first.isPrevious(first));
    EXPECT_FALSE(last.isAdjacent(second));
    EXPECT_TRUE(first == first);
    EXPECT_TRUE(first != second);

    // Opening the curve removes that wrap at once, with no rewind, while neighbours inside the
    // sequence stay adjacent.
    c.setOpen(true);
    EXPECT_FALSE(last.isPrevious(first));
    EXPECT_FALSE(first.isNext(last));
    EXPECT_TRUE(first.isPrevious(second));

    // Iterators over different curves are neither equal nor adjacent, even at the same position.
    Curve<double> other(2, 5, 0, 0, false);
    It elsewhere(other);
    EXPECT_FALSE(first == elsewhere);
    EXPECT_FALSE(first.isAdjacent(elsewhere));

    // Exhausted iterators over one curve compare equal.
    It a(c), b(c);
    while (a.current() != nullptr) a++;
    while (b.current() != nullptr) b++;
    EXPECT_TRUE(a == b);

    // A default-made base iterator is not the curve's own kind, so comparing against it fails with
    // std::bad_cast, not false.
    ConcreteEdgeIterator<double> base;
    EXPECT_THROW((void)(first == base), std::bad_cast);
    EXPECT_THROW((void)(first != base), std::bad_cast);
}

// ---------------------------------------------------------------------------
// Class, flag, reading and writing

TEST(CurveTest, ShapeTypeFollowsTheFlag) {
    // A default curve is closed and has space 0 and no vertices. The shape type follows the flag.
    Curve<int> c;
    EXPECT_TRUE(c.isClosed());
    EXPECT_EQ(c.getShapeType(), CLOSED_CURVE);
    c.setOpen(true);
    EXPECT_TRUE(c.isOpen());
    EXPECT_EQ(c.getShapeType(), OPEN_CURVE);
    EXPECT_EQ(c.getSpace(), 0);
    EXPECT_EQ(c.getNumVertices(), 0);
}

TEST(CurveTest, CopiesShareTheServerAndKeepTheirOwnFlag) {
    // clone shares the vertex server with the source but has its own flag. Opening the copy leaves
    // the source closed.
    Curve<double> c = unitSquare();
    Curve<double>* k = c.clone();
    EXPECT_EQ(k->getServer(), c.getServer());
    EXPECT_TRUE(k->isClosed());
    k->setOpen(true);
    EXPECT_TRUE(c.isClosed());
    delete k;

    Vertices<double> pts = testkit::points<double>({{1, 2}, {3, 4}});
    // Made from a Vertices, a curve shares its server and takes the flag given.
    Curve<double> fromPoints(pts, true);
    EXPECT_EQ(fromPoints.getServer(), pts.getServer());
    EXPECT_TRUE(fromPoints.isOpen());
    EXPECT_EQ(fromPoints.getNumVertices(), 2);
}

TEST(CurveTest, AssignTakesCurvesOnly) {
    Curve<double> c = unitSquare();
    Vertices<double> pts = testkit::points<double>({{1, 2}});
    // assign accepts only curves. A plain vertex set throws std::bad_cast and leaves the four
    // vertices in place.
    EXPECT_THROW(c.assign(pts), std::bad_cast);
    EXPECT_EQ(c.getNumVertices(), 4);

    Edge<double> e = testkit::edge<double>({0, 0}, {1, 1});
    c = unitSquare();
    Shape<double>& asShape = c;
    // An Edge is taken through the Shape reference. The curve ends with the edge's server and two
    // vertices, and becomes open.
    asShape = e;
    EXPECT_EQ(c.getServer(), e.getServer());
    EXPECT_EQ(c.getNumVertices(), 2);
    EXPECT_TRUE(c.isOpen());
}

TEST(CurveTest, ReaderSetsTheFlagFromTheTypeNumber) {
    // The reader returns the header's type number. Type 1 opens the curve, while 0 and 6 leave it
    // closed. The flag is set to the opposite first, so each case shows the reader setting it. The
    // last case shows that the header marks need not be '#' and line breaks are not needed.
    const struct {
        const char* text;
        int type;
        bool open;
    } cases[] = {
        {"# 1\n# 2\n# 2\n0 0\n1 1\n", 1, true},
        {"# 0\n# 2\n# 2\n0 0\n1 1\n", 0, false},
        {"# 6\n# 2\n# 2\n0 0\n1 1\n", 6, false},
        {"x1 #2 #2 0 0 1 1", 1, true},
    };
    for (const auto& c : cases) {
        Curve<double> curve;
        curve.setOpen(!c.open);
        std::istringstream is(c.text);
        EXPECT_EQ(curve.read(is), c.type) << c.text;
        EXPECT_EQ(curve.isOpen(), c.open) << c.text;
        EXPECT_EQ(curve.getNumVertices(), 2) << c.text;
        EXPECT_EQ(values(curve[1]), (std::vector<double>{1, 1})) << c.text;
    }
}

// The text is three header lines, "# type", "# space" and "# count", then one vertex per line. The
// type is 0 for closed and 1 for open.
TEST(CurveTest, WritesThePointSetTextWithItsOwnType) {
    Curve<float> c = testkit::curve<float>({{0, 0}, {1.5, 2}, {-3, 0.25}}, false);
    std::ostringstream closed;
    c.write(closed);
    EXPECT_EQ(closed.str(), "# 0\n# 2\n# 3\n0 0\n1.5 2\n-3 0.25\n");
    c.setOpen(true);
    std::ostringstream open;
    c.write(open);
    EXPECT_EQ(open.str(), "# 1\n# 2\n# 3\n0 0\n1.5 2\n-3 0.25\n");

    std::ostringstream edge, triangle;
    // An edge writes type 1, the open type, and a triangle writes type 0, the closed type, with
    // space 3.
    testkit::edge<int>({1, 2}, {3, 4}).write(edge);
    EXPECT_EQ(edge.str(), "# 1\n# 2\n# 2\n1 2\n3 4\n");
    testkit::triangle<double>({0, 0, 0}, {1, 0, 0}, {0, 1, 0}).write(triangle);
    EXPECT_EQ(triangle.str(), "# 0\n# 3\n# 3\n0 0 0\n1 0 0\n0 1 0\n");
}

// ---------------------------------------------------------------------------
// Measures

TEST(CurveGeometryTest, AreaOrientationAndLengthOfTheUnitSquare) {
    Curve<double> c = unitSquare();
    // twiceArea is the signed doubled area in the (i, j) plane: +2 for the counter-clockwise
    // square. Swapping i and j flips the sign.
    EXPECT_EQ(c.twiceArea(0, 1), 2.0);
    EXPECT_FALSE(c.isClockwise(0, 1));
    EXPECT_EQ(c.twiceArea(1, 0), -2.0);  // swapping the axes mirrors
    EXPECT_EQ(c.length(), 4.0);

    // setClockwise reverses the index list only when the orientation differs. [0,1,2,3] becomes
    // [3,2,1,0], and a second call with the same request changes nothing.
    c.setClockwise(true, 0, 1);
    EXPECT_EQ(c.twiceArea(0, 1), -2.0);
    EXPECT_TRUE(c.isClockwise(0, 1));
    EXPECT_EQ(c.getIndex(0), 3);  // the index list was reversed
    c.setClockwise(true, 0, 1);
    EXPECT_EQ(c.getIndex(0), 3);  // once only
    c.setClockwise(false, 0, 1);
    EXPECT_EQ(c.twiceArea(0, 1), 2.0);

    // An open curve encloses nothing, and its length drops the closing side: 4 - 1 = 3.
    c.setOpen(true);
    EXPECT_EQ(c.twiceArea(0, 1), 0.0);
    EXPECT_EQ(c.length(), 3.0);
}

TEST(CurveGeometryTest, LengthOfSmallCurvesAndAHandComputedPolyline) {
    // With no vertex or one vertex there is no side, so the length is 0, even for a closed curve.
    EXPECT_EQ(Curve<double>(2, 0, 0, 0, false).length(), 0.0);
    EXPECT_EQ(testkit::curve<double>({{3, 4}}, false).length(), 0.0);
    EXPECT_EQ(testkit::curve<double>({{3, 4}}, true).length(), 0.0);
    // Sides 5 (3-4-5) and 12, closing side 13 (5-12-13).
    const testkit::Points bent = {{0, 0, 0}, {3, 4, 0}, {3, 4, 12}};
    EXPECT_EQ(testkit::curve<double>(bent, true, 3).length(), 17.0);
    EXPECT_EQ(testkit::curve<double>(bent, false, 3).length(), 30.0);
    EXPECT_EQ(testkit::curve<float>(bent, false, 3).length(), 30.0f);
    EXPECT_EQ(testkit::curve<long double>(bent, false, 3).length(), 30.0L);
}

TEST(CurveGeometryTest, SignatureIsTheSquaredDistanceFromTheCentre) {
    // The centre (0.5, 0.5) lies 0.25 + 0.25 = 0.5 from each corner, squared.
    const Vector<double> s = unitSquare().signature();
    EXPECT_EQ(values(s), (std::vector<double>{0.5, 0.5, 0.5, 0.5}));
    const Vector<int> si = testkit::curve<int>({{0, 0}, {4, 0}, {2, 3}}, false).signature();
    // cog (2, 1): squared distances 5, 5, 4
    EXPECT_EQ(values(si), (std::vector<double>{5, 5, 4}));
}

TEST(CurveGeometryTest, NormalsPointIntoACounterClockwiseCurve) {
    const double h = std::sqrt(0.5);
    const Vertices<double> n = unitSquare().normals(0, 1);
    ASSERT_EQ(n.getNumVertices(), 4);
    EXPECT_EQ(n.getSpace(), 2);
    // At each corner of the counter-clockwise square the normal is the inward diagonal of unit
    // length. Vertex 0 at (0,0) gets (h,h), and vertex 1 at (1,0) gets (-h,h).
    const std::vector<std::vector<double>> expected = {{h, h}, {-h, h}, {-h, -h}, {h, -h}};
    for (int k = 0; k < 4; ++k)
        for (int c = 0; c < 2; ++c) EXPECT_NEAR(n[k][c], expected[k][c], 1e-15) << k;

    // An open two-vertex curve: both normals are the direction turned left.
    const Vertices<double> two = testkit::curve<double>({{0, 0}, {0, 5}}, true).normals(0, 1);
    EXPECT_EQ(values(two[0]), (std::vector<double>{-1, 0}));
    EXPECT_EQ(values(two[1]), (std::vector<double>{-1, 0}));
    // A closed two-vertex curve has zero tangents, hence zero normals.
    const Vertices<double> zero = testkit::curve<double>({{0, 0}, {0, 5}}, false).normals(0, 1);
    EXPECT_EQ(std::fabs(zero[0][0]) + std::fabs(zero[0][1]) + std::fabs(zero[1][0]) + std::fabs(zero[1][1]), 0.0);
    EXPECT_EQ(testkit::curve<double>({{0, 0}, {0, 5}}, false).twiceArea(0, 1), 0.0);
    // One vertex: one zero normal; none: an empty set.
    const Vertices<double> one = testkit::curve<double>({{2, 2}}, false).normals(0, 1);
    ASSERT_EQ(one.getNumVertices(), 1);
    EXPECT_EQ(std::fabs(one[0][0]) + std::fabs(one[0][1]), 0.0);
    EXPECT_EQ(Curve<double>(2, 0, 0, 0, false).normals(0, 1).getNumVertices(), 0);
}

TEST(CurveGeometryTest, ClosestPoint) {
    Curve<double> c = unitSquare();
    Vector<double> q;
    // (2, 0.5) projects onto the right side at (1, 0.5).
    c.closestPoint(vec<double>({2, 0.5}), q);
    EXPECT_EQ(values(q), (std::vector<double>{1, 0.5}));
    // The centre is equally near all four sides: the first edge wins.
    c.closestPoint(vec<double>({0.5, 0.5}), q);
    EXPECT_EQ(values(q), (std::vector<double>{0.5, 0}));
    // (-1, -1) lies beyond the end of the bottom and left sides, so the nearest point is the
    // corner (0,0).
    c.closestPoint(vec<double>({-1, -1}), q);
    EXPECT_EQ(values(q), (std::vector<double>{0, 0}));
    // No edge: q is left alone.
    Curve<double> single = testkit::curve<double>({{5, 5}}, false);
    q = vec<double>({9, 9});
    single.closestPoint(vec<double>({0, 0}), q);
    EXPECT_EQ(values(q), (std::vector<double>{9, 9}));
}

TEST(CurveGeometryTest, PointContainmentInTheUnitSquare) {
    const struct {
        const char* name;
        double x, y;
        bool inside;
    } cases[] = {
        {"centre", 0.5, 0.5, true},       {"vertex 0", 0, 0, true},        {"vertex 2", 1, 1, true},
        {"right side", 1, 0.5, true},     {"bottom side", 0.5, 0, true},   {"left side", 0, 0.5, false},
        {"top side", 0.5, 1, false},      {"right of it", 2, 0.5, false},  {"left of it", -1, 0.5, false},
        {"above", 0.5, 3, false},
    };
    // The rule is half-open: points on the right and bottom sides and corners 0 and 2 count as
    // inside, and points on the left and top sides do not. The clockwise copy gives the same
    // answers, so orientation does not matter.
    Curve<double> ccw = unitSquare();
    Curve<double> cw = unitSquare();
    cw.reverse();
    for (const auto& c : cases) {
        EXPECT_EQ(ccw.contains(vec<double>({c.x, c.y}), 0, 1), c.inside) << c.name;
        EXPECT_EQ(cw.contains(vec<double>({c.x, c.y}), 0, 1), c.inside) << c.name << " (clockwise)";
    }
    // An open curve or a single vertex encloses nothing.
    EXPECT_FALSE(unitSquare(true).contains(vec<double>({0.5, 0.5}), 0, 1));
    EXPECT_FALSE(testkit::curve<double>({{0.5, 0.5}}, false).contains(vec<double>({0.4, 0.5}), 0, 1));
    // Integer curves test in integer arithmetic.
    Curve<int> big = testkit::curve<int>({{0, 0}, {10, 0}, {10, 10}, {0, 10}}, false);
    EXPECT_TRUE(big.contains(vec<int>({5, 5}), 0, 1));
    EXPECT_FALSE(big.contains(vec<int>({11, 5}), 0, 1));
}

TEST(CurveGeometryTest, IntersectionAndSelfIntersection) {
    // Edge 0, (0,0)-(1,1), crosses edge 2, (1,0)-(0,1). Edges that share a vertex do not count as
    // crossing, as the triangle shows.
    Curve<double> eight = testkit::curve<double>({{0, 0}, {1, 1}, {1, 0}, {0, 1}}, false);
    EXPECT_TRUE(eight.selfIntersects(0, 1));
    EXPECT_FALSE(unitSquare().selfIntersects(0, 1));
    Curve<double> tri = testkit::curve<double>({{0, 0}, {1, 1}, {1, 0}}, false);
    EXPECT_FALSE(tri.selfIntersects(0, 1));
    // Opened, the figure-eight keeps its crossing edges 0 and 2.
    eight.setOpen(true);
    EXPECT_TRUE(eight.selfIntersects(0, 1));

    Curve<double> square = unitSquare();
    // The vertical segment at x = 0.5 crosses the square's bottom and top. The test holds both
    // ways round.
    Curve<double> across = testkit::curve<double>({{0.5, -1}, {0.5, 2}}, true);
    Curve<double> away = testkit::curve<double>({{5, 5}, {6, 6}}, true);
    EXPECT_TRUE(square.intersects(across, 0, 1));
    EXPECT_TRUE(across.intersects(square, 0, 1));
    EXPECT_FALSE(square.intersects(away, 0, 1));
}

TEST(CurveGeometryTest, CurveContainment) {
    // A curve counts as inside only if none of its points lies outside and it crosses no side. The
    // surrounding square fails because its vertices lie outside.
    Curve<double> big = testkit::curve<double>({{0, 0}, {10, 0}, {10, 10}, {0, 10}}, false);
    const struct {
        const char* name;
        testkit::Points pts;
        bool inside;
    } cases[] = {
        {"small square inside", {{2, 2}, {4, 2}, {4, 4}, {2, 4}}, true},
        {"crossing the border", {{8, 8}, {12, 8}, {12, 9}, {8, 9}}, false},
        {"wholly outside to the right", {{20, 2}, {22, 2}, {22, 4}, {20, 4}}, false},
        {"wholly outside to the left", {{-20, 2}, {-18, 2}, {-18, 4}, {-20, 4}}, false},
        {"wholly above", {{2, 20}, {4, 20}, {4, 22}}, false},
        {"surrounding it", {{-5, -5}, {15, -5}, {15, 15}, {-5, 15}}, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(big.contains(testkit::curve<double>(c.pts, false), 0, 1), c.inside) << c.name;
    // Once open, the big curve contains nothing, and an empty curve contains nothing either.
    big.setOpen(true);
    EXPECT_FALSE(big.contains(testkit::curve<double>({{2, 2}, {4, 2}, {4, 4}}, false), 0, 1));
    EXPECT_FALSE(Curve<double>(2, 0, 0, 0, false).contains(testkit::curve<double>({{2, 2}}, false), 0, 1));
}

TEST(CurveGeometryTest, CurveContainmentAcrossSpaceDimensions) {
    // Only the (i, j) plane counts: a 3-D curve is judged by its first two
    // coordinates, and the 2-D curve's vertices are left as they were.
    Curve<double> big = testkit::curve<double>({{0, 0}, {10, 0}, {10, 10}, {0, 10}}, false);
    EXPECT_TRUE(big.contains(testkit::curve<double>({{2, 2, 50}, {4, 2, -50}, {4, 4, 7}}, false, 3), 0, 1));
    EXPECT_FALSE(big.contains(testkit::curve<double>({{8, 8, 0}, {12, 8, 0}, {12, 9, 0}}, false, 3), 0, 1));
    EXPECT_EQ(big.getSpace(), 2);
    // Vertex 2 still reads (10, 10) in two coordinates.
    EXPECT_EQ(values(big[2]), (std::vector<double>{10, 10}));
    // And the other way: a 3-D curve holding a 2-D one.
    Curve<double> raised = testkit::curve<double>({{0, 0, 5}, {10, 0, 5}, {10, 10, 5}, {0, 10, 5}}, false, 3);
    EXPECT_TRUE(raised.contains(testkit::curve<double>({{2, 2}, {4, 2}, {4, 4}}, false), 0, 1));
    EXPECT_FALSE(raised.contains(testkit::curve<double>({{2, 2}, {14, 2}, {4, 4}}, false), 0, 1));
}

TEST(CurveGeometryTest, JoinWalksBothCurvesThroughTheClosestPair) {
    // The join runs along a to the closest pair, goes round all of b, returns to the pair, and
    // finishes a. That gives 4 + 4 + 2 repeated vertices = 10, held on a new server.
    Curve<double> a = unitSquare();
    Curve<double> b = testkit::curve<double>({{3, 0}, {4, 0}, {4, 1}, {3, 1}}, false);
    const Curve<double> j = a.join(b);
    EXPECT_TRUE(j.isClosed());
    ASSERT_EQ(j.getNumVertices(), 10);
    EXPECT_NE(j.getServer(), a.getServer());
    // Closest pair: a's vertex 1 (1, 0) and b's vertex 0 (3, 0).
    const testkit::Points expected = {{0, 0}, {1, 0}, {3, 0}, {4, 0}, {4, 1},
                                     {3, 1}, {3, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (int k = 0; k < 10; ++k) EXPECT_EQ(values(j[k]), expected[k]) << k;
    // Joining with an empty curve finds no closest pair, and the SizeError comes from
    // closestPoints.
    expectError<SizeError>([&] { a.join(Curve<double>(2, 0, 0, 0, false)); },
                           "void Vertices<T>::closestPoints(const Vertices&,int&,int&) const",
                           "This shape contains no vertex");
}

TEST(CurveGeometryTest, IntRefusals) {
    // Each call reaches Vector<int>::distance or normalize, which throw TypeError for int. A
    // closed curve of one vertex still measures a closing side, while an open one of one vertex
    // has no side and returns 0.
    const struct {
        const char* name;
        std::function<void()> call;
        const char* where;
    } cases[] = {
        {"length of an open curve of two vertices",
         [] { testkit::curve<int>({{0, 0}, {3, 4}}, true).length(); },
         "int Vector<int>::distance(const Vector&) const"},
        {"length of a closed curve of one vertex",
         [] { testkit::curve<int>({{0, 0}}, false).length(); },
         "int Vector<int>::distance(const Vector&) const"},
        {"closest point with an edge",
         [] {
             Curve<int> c = testkit::curve<int>({{0, 0}, {3, 4}}, true);
             Vector<int> q;
             c.closestPoint(vec<int>({1, 1}), q);
         },
         "int Vector<int>::distance(const Vector&) const"},
        {"normals",
         [] { testkit::curve<int>({{0, 0}, {3, 4}}, true).normals(0, 1); },
         "void Vector<int>::normalize()"},
    };
    for (const auto& c : cases)
        expectError<TypeError>(c.call, c.where, "Method not available for type 'int'", labelled(c.name));
    EXPECT_EQ(testkit::curve<int>({{3, 4}}, true).length(), 0);
}

}  // namespace
