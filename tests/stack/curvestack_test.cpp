#include "stack/curvestack.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <typeinfo>

#include "stack/quadmesh.h"
#include "support/sizeerror.h"
#include "support/typeerror.h"
#include "support/usageerror.h"
#include "support/valueerror.h"
#include "common/builders.h"
#include "common/errortesting.h"

using namespace testkit;

namespace {

// Three closed circles of radius 1 at the heights 0, 1 and 2, with different
// vertex counts and starting angles.
CurveStack<double> threeCircles() {
    CurveStack<double> s;
    s.append(circle<double>(12, 1.0, 0.0, 0.1));
    s.append(circle<double>(16, 1.0, 1.0, 2.0));
    s.append(circle<double>(20, 1.0, 2.0, 4.0));
    return s;
}

}  // namespace

TEST(CurveStack, ConstructionAndClosure) {
    CurveStack<double> empty;
    EXPECT_FALSE(empty.isOpen());
    EXPECT_EQ(empty.getShapeType(), CLOSED_CURVE_STACK);
    EXPECT_EQ(empty.getHeight(), 0);
    EXPECT_EQ(empty.getNumVertices(), 0);

    CurveStack<float> sized(3, 2, 4, 0, 0, true);
    EXPECT_EQ(sized.getShapeType(), OPEN_CURVE_STACK);
    ASSERT_EQ(sized.getHeight(), 2);
    EXPECT_EQ(sized.getServer()->getSize(), 8);
    EXPECT_EQ(sized.getServer()->getRefs(), 3);
    for (int l = 0; l < 2; ++l) {
        EXPECT_TRUE(sized[l].isOpen());
        EXPECT_EQ(sized[l].getServer(), sized.getServer());
        for (int p = 0; p < 4; ++p) EXPECT_EQ(sized[l].getIndex(p), 4 * l + p);
    }

    CurveStack<double> s = threeCircles();
    s.setOpen(true);
    EXPECT_EQ(s.getShapeType(), OPEN_CURVE_STACK);
    for (int l = 0; l < 3; ++l) EXPECT_TRUE(s.level(l).isOpen());
    EXPECT_EQ(&s.getFirstCurve(), &s[0]);
    EXPECT_EQ(&s.getLastCurve(), &s[2]);

    // Copies share the storage and the closure.
    CurveStack<double> copy(s);
    EXPECT_TRUE(copy.isOpen());
    EXPECT_TRUE(copy[1].isOpen());
    EXPECT_EQ(copy[1].getServer(), s[1].getServer());
    std::unique_ptr<CurveStack<double>> clone(s.clone());
    EXPECT_TRUE(clone->isOpen());
    EXPECT_EQ(clone->getNumVertices(), 48);
}

TEST(CurveStack, InsertionChecksKindAndClosure) {
    CurveStack<double> s;
    Curve<double> closed = curve<double>({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, false);
    s.append(closed);
    EXPECT_EQ(s.getServer(), closed.getServer());
    EXPECT_EQ(s[0].getServer(), closed.getServer());

    Vertices<double> plain = points<double>({{0, 0, 1}});
    EXPECT_THROW(s.append(plain), std::bad_cast);
    // The plain insertion is checked the same way.
    VertexStack<double>& asStack = s;
    EXPECT_THROW(asStack.insert(0u, plain), std::bad_cast);
    Curve<double> open = curve<double>({{0, 0, 1}, {1, 0, 1}}, true);
    expectError<TypeError>([&] { s.prepend(open); }, "void CurveStack<T>::insert(...)", "Closure mismatch");
    EXPECT_EQ(s.getHeight(), 1);

    // Stack-wide insertions check every level; the ones before a failure stay.
    CurveStack<double> closedLevels;
    closedLevels.append(closed);
    closedLevels.append(closed);
    CurveStack<double> openStack;
    openStack.setOpen(true);
    openStack.append(open);
    expectError<TypeError>([&] { openStack.append(closedLevels); }, "void CurveStack<T>::insert(...)",
                           "Closure mismatch");
    EXPECT_EQ(openStack.getHeight(), 1);
    s.append(closedLevels);
    EXPECT_EQ(s.getHeight(), 3);
    VertexStack<double> plainLevels;
    plainLevels.append(closed);
    EXPECT_THROW(s.append(plainLevels), std::bad_cast);
    EXPECT_EQ(s.getHeight(), 3);
}

TEST(CurveStack, OverAnyVertexStackAndAssignment) {
    VertexStack<double> plain;
    plain.append(points<double>({{0, 0, 0}, {1, 0, 0}}));
    plain.append(points<double>({{0, 0, 1}}));
    plain.detach();
    CurveStack<double> over(plain, true);
    EXPECT_TRUE(over.isOpen());
    ASSERT_EQ(over.getHeight(), 2);
    EXPECT_EQ(over.getServer(), plain.getServer());
    EXPECT_EQ(over[0].getIndex(1), plain[0].getIndex(1));
    EXPECT_EQ(over[1].getIndex(0), 2);
    EXPECT_TRUE(over[1].isOpen());

    CurveStack<double> target;
    EXPECT_THROW(target = static_cast<const Shape<double>&>(plain), std::bad_cast);
    EXPECT_EQ(target.getHeight(), 0);
    target = over;
    EXPECT_TRUE(target.isOpen());
    EXPECT_TRUE(target[0].isOpen());
    EXPECT_EQ(target[0].getServer(), plain.getServer());
}

TEST(CurveStack, FilesCarryTheClosure) {
    auto open = readText<CurveStack<double>>("# 3\n# 3\n# 2\n\n\n# 2\n0 0 0\n1 0 0\n\n\n# 1\n0 0 1\n");
    EXPECT_TRUE(open->isOpen());
    EXPECT_TRUE((*open)[1].isOpen());
    EXPECT_EQ(writeText(*open).substr(0, 4), "# 3\n");
    auto closed = readText<CurveStack<double>>("# 2\n# 3\n# 1\n\n\n# 1\n0 0 0\n");
    EXPECT_FALSE(closed->isOpen());
    EXPECT_FALSE((*closed)[0].isOpen());
}

TEST(CurveStack, Branching) {
    struct Case {
        const char* name;
        std::vector<double> heights;
        bool branching;
    };
    const std::vector<Case> cases = {
        {"repeated", {0, 1, 1}, true}, {"returning", {0, 1, 0}, false}, {"one level", {4}, false}, {"none", {}, false},
        {"nan", {0, NAN, NAN}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CurveStack<double> s;
        for (double z : c.heights) s.append(curve<double>({{0, 0, z}, {1, 0, z}}, false));
        EXPECT_EQ(s.isBranching(), c.branching);
    }
    CurveStack<double> gap;
    gap.append(curve<double>({{0, 0, 0}}, false));
    gap.append(Curve<double>());
    expectError<SizeError>([&] { gap.isBranching(); }, "bool CurveStack<T>::isBranching() const",
                           "A level has no vertex");
    CurveStack<double> flat;
    flat.append(curve<double>({{0, 0}}, false));
    flat.append(curve<double>({{0, 1}}, false));
    expectError<SizeError>([&] { flat.isBranching(); }, "bool CurveStack<T>::isBranching() const",
                           "Vertices need at least three coordinates");
}

TEST(CurveStack, ClosestPointMapIsAClosedIntegerStack) {
    CurveStack<double> s = threeCircles();
    s.setOpen(true);
    CurveStack<double> copy(s);
    copy.detach();
    CurveStack<int> map = s.closestPointMap(copy);
    EXPECT_EQ(map.getShapeType(), CLOSED_CURVE_STACK);
    ASSERT_EQ(map.getHeight(), 3);
    for (int l = 0; l < 3; ++l)
        for (int p = 0; p < s[l].getNumVertices(); ++p) {
            EXPECT_EQ(map[l][p][0], l);
            EXPECT_EQ(map[l][p][1], p);
        }
}

// ------------------------------------------------------------- resampling

TEST(CurveStackResampling, ThreeCirclesGiveAnUntwistedTube) {
    const CurveStack<double> s = threeCircles();
    const std::string before = writeText(s);
    const int rows = 5, columns = 8;
    QuadMesh<double> mesh = s.resample(rows, columns);
    EXPECT_EQ(writeText(s), before);
    EXPECT_EQ(mesh.getShapeType(), CLOSED_QUAD_MESH);
    ASSERT_EQ(mesh.getHeight(), rows);
    EXPECT_EQ(mesh.getWidth(), columns);
    EXPECT_EQ(mesh.getServer()->getRefs(), rows + 1);
    EXPECT_NE(mesh.getServer(), s.getServer());
    for (int r = 0; r < rows; ++r) {
        ASSERT_EQ(mesh[r].getNumVertices(), columns);
        for (int k = 0; k < columns; ++k) {
            const Vector<double>& v = mesh[r][k];
            // Rows spread evenly along each straight column from z = 0 to 2,
            // and every vertex stays near the unit cylinder (the polygons'
            // edges lie inside it, at least cos(pi / 12) from the axis).
            EXPECT_NEAR(v[2], 2.0 * r / (rows - 1), 0.05) << r << " " << k;
            const double radius = std::hypot(v[0], v[1]);
            EXPECT_LE(radius, 1.0 + 1e-9);
            EXPECT_GE(radius, std::cos(M_PI / 12) - 0.02);
        }
    }
    // No twist: along a column the angle changes by less than half the
    // angular spacing of the columns.
    for (int k = 0; k < columns; ++k) {
        const double a0 = std::atan2(mesh[0][k][1], mesh[0][k][0]);
        for (int r = 1; r < rows; ++r) {
            double d = std::atan2(mesh[r][k][1], mesh[r][k][0]) - a0;
            d = std::remainder(d, 2 * M_PI);
            EXPECT_LT(std::abs(d), M_PI / columns) << r << " " << k;
        }
    }
}

namespace {

// Rings of radius 5 at the heights 10, 11, ... with the given closure, each
// on a server of its own; their values are not those a resampling writes.
Curve<double> ring(int l, int w, bool open) {
    Curve<double> c = circle<double>(w, 5.0, 10.0 + l);
    c.setOpen(open);
    return c;
}

// Whether two vectors hold the same bits.
bool sameBits(const Vector<double>& a, const Vector<double>& b) {
    return a.getSize() == b.getSize() && std::memcmp(a.data(), b.data(), sizeof(double) * a.getSize()) == 0;
}

}  // namespace

TEST(CurveStackResampling, EveryRowReachesItsCurveWhateverServerHoldsIt) {
    const int w = 8;
    struct Case {
        const char* name;
        std::function<QuadMesh<double>(bool open)> make;
    };
    const Case cases[] = {
        {"one server", [](bool open) { return QuadMesh<double>(3, 5, w, 0, 0, open); }},
        {"one server, rows starting elsewhere",
         [](bool open) {
             QuadMesh<double> m(3, 5, w, 0, 0, open);
             m[1].setOrigin(3);
             m[4].setOrigin(5);
             return m;
         }},
        {"curves inserted one by one",
         [](bool open) {
             QuadMesh<double> m;
             m.setOpen(open);
             for (int l = 0; l < 5; ++l) m.append(ring(l, w, open));
             m.insert(2, ring(9, w, open));
             return m;
         }},
        {"over a stack built with append",
         [](bool open) {
             CurveStack<double> rings;
             rings.setOpen(open);
             for (int l = 0; l < 4; ++l) rings.append(ring(l, w, open));
             return QuadMesh<double>(rings);
         }},
        {"extended to its caps",
         [](bool open) {
             QuadMesh<double> m;
             for (int l = 0; l < 3; ++l) m.append(ring(l, w, false));
             m.buildCaps();
             m.extendToCaps();
             m.setOpen(open);
             return m;
         }},
    };
    for (const Case& c : cases)
        for (bool open : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (open ? ", open" : ", closed"));
            CurveStack<double> s = threeCircles();
            s.setOpen(open);
            QuadMesh<double> mesh = c.make(open);
            const int rows = mesh.getHeight();
            ASSERT_EQ(mesh.getWidth(), w);
            s.resample(mesh);
            EXPECT_EQ(mesh.isOpen(), open);
            const QuadMesh<double> fresh = s.resample(rows, w);
            for (int r = 0; r < rows; ++r)
                for (int k = 0; k < w; ++k) EXPECT_TRUE(sameBits(mesh[r][k], fresh[r][k])) << r << " " << k;
        }
}

TEST(CurveStackResampling, InterpolationAtTheRowHeightsReproducesTheRows) {
    CurveStack<double> s = threeCircles();
    // Planar rows at the heights 0, 1 and 2.
    CurveStack<double> hexagons;
    for (int r = 0; r < 3; ++r) hexagons.append(circle<double>(6, 1.0 + r, r));
    QuadMesh<double> mesh(hexagons);
    CurveStack<double> atRows;
    for (int r = 0; r < 3; ++r) atRows.append(circle<double>(6, 1.0 + r, r));
    QuadMesh<double> cut = atRows.interpolate(mesh);
    ASSERT_EQ(cut.getHeight(), 3);
    for (int r = 0; r < 3; ++r)
        for (int k = 0; k < 6; ++k)
            for (int c = 0; c < 3; ++c) EXPECT_NEAR(cut[r][k][c], mesh[r][k][c], 1e-12);

    const Vector<double> error = atRows.resamplingError(mesh);
    ASSERT_EQ(error.getSize(), 3);
    for (int r = 0; r < 3; ++r) EXPECT_NEAR(error[r], 0.0, 1e-9);
    const Vector<double> far = s.resamplingError(mesh);
    ASSERT_EQ(far.getSize(), 3);
    for (int r = 0; r < 3; ++r) EXPECT_GE(far[r], 0.0);
}

TEST(CurveStackResampling, LevelsOutsideTheRowsGetTheNearerEnd) {
    // A level below both rows: the segment of rows 0 and 1 misses its plane.
    QuadMesh<double> mesh(3, 2, 1, 0, 0, true);
    mesh[0][0][0] = 0;
    mesh[0][0][1] = 0;
    mesh[0][0][2] = 1;
    mesh[1][0][0] = 5;
    mesh[1][0][1] = 0;
    mesh[1][0][2] = 2;
    CurveStack<double> below;
    below.append(curve<double>({{0, 0, -3}}, false));
    QuadMesh<double> cut = below.interpolate(mesh);
    EXPECT_EQ(values(cut[0][0]), (std::vector<double>{0, 0, 1}));
}

TEST(CurveStackResampling, RefusedInputs) {
    CurveStack<double> s = threeCircles();
    QuadMesh<double> oneRow(3, 1, 4, 0, 0, false);
    expectError<SizeError>([&] { s.resample(oneRow); }, "void CurveStack<T>::resample(QuadMesh<T>&) const",
                           "The mesh needs at least two curves");
    // A mesh of 2-D vertices cannot take the rows of a 3-D stack.
    QuadMesh<double> flat(2, 3, 4, 0, 0, false);
    expectError<UsageError>([&] { s.resample(flat); }, "void Vector<T>::setSize(const int)",
                            "This is a shallow vector (cannot be resized)");
    expectError<SizeError>([&] { s.interpolate(oneRow); },
                           "QuadMesh<T> CurveStack<T>::interpolate(const QuadMesh<T>&) const",
                           "The mesh needs at least two curves");
    // A row naming slots past its server's capacity, which hold no
    // coordinates: refused before anything is read or written.
    QuadMesh<double> unserved;
    unserved.append(ring(0, 4, false));
    Curve<double> noRoom(3, 0, 0, 0, false);
    noRoom.setSize(4, true);
    unserved.append(noRoom);
    unserved.append(ring(2, 4, false));
    const char* const pastCapacity = "The index list names a slot past the vertex server's capacity";
    expectError<UsageError>([&] { s.resample(unserved); }, "void CurveStack<T>::resample(QuadMesh<T>&) const",
                            pastCapacity);
    expectError<UsageError>([&] { s.interpolate(unserved); },
                            "QuadMesh<T> CurveStack<T>::interpolate(const QuadMesh<T>&) const", pastCapacity);
    expectError<UsageError>([&] { s.resamplingError(unserved); },
                            "Vector<T> CurveStack<T>::resamplingError(const QuadMesh<T>&) const", pastCapacity);
    EXPECT_EQ(unserved[1].getServer()->getCapacity(), 0);
    const Curve<double> untouched = ring(0, 4, false);
    for (int k = 0; k < 4; ++k) EXPECT_TRUE(sameBits(unserved[0][k], untouched[k])) << k;
    unsigned int h = 0, w = 0;
    for (double bound : {0.0, -1.0, std::nan("")})
        expectError<ValueError>([&] { s.optimalResampling(bound, h, w); },
                                "T CurveStack<T>::optimalResampling(const T,unsigned int&,unsigned int&) const",
                                "The error bound must be positive");
    CurveStack<int> integral;
    integral.setOpen(true);
    integral.append(curve<int>({{0, 0, 0}, {1, 0, 0}}, true));
    QuadMesh<int> mesh(3, 2, 2, 0, 0, true);
    expectError<TypeError>([&] { integral.resamplingError(mesh); }, "", "Undocumented type error");
}

TEST(CurveStackResampling, OptimalResolutionMeetsTheBound) {
    const CurveStack<double> s = threeCircles();
    unsigned int h = 0, w = 0;
    for (double bound : {0.5, 0.05}) {
        SCOPED_TRACE(bound);
        const double e = s.optimalResampling(bound, h, w);
        EXPECT_LE(e, bound);
        EXPECT_GE(w, 3u);
        EXPECT_GE(h, 2u);
        // The error returned is the one of the resolution returned.
        const Vector<double> check = s.resamplingError(s.resample(static_cast<int>(h), static_cast<int>(w)));
        EXPECT_DOUBLE_EQ(e, check.max());
        // A bound that the reference width of 20 meets is searched below it.
        if (bound == 0.5) {
            EXPECT_LE(w, 20u);
        }
    }

    // A stack whose start width already meets a loose bound keeps width 3.
    CurveStack<double> triangles;
    triangles.append(curve<double>({{1, 0, 0}, {0, 1, 0}, {-1, 0, 0}}, false));
    triangles.append(curve<double>({{1, 0, 1}, {0, 1, 1}, {-1, 0, 1}}, false));
    const double loose = triangles.optimalResampling(100.0, h, w);
    EXPECT_EQ(w, 3u);
    EXPECT_LE(loose, 100.0);
}

TEST(CurveStackResampling, AnEmptyLevelHasNoLargestError) {
    CurveStack<double> s = threeCircles();
    s.insert(1, Curve<double>());
    QuadMesh<double> mesh = threeCircles().resample(4, 8);
    expectError<SizeError>([&] { s.resamplingError(mesh); }, "T Vector<T>::max() const", "This vector is empty.");
}

// ------------------------------------------------- the resolution search

namespace {

const char* const kSearchWhere = "T CurveStack<T>::optimalResampling(const T,unsigned int&,unsigned int&) const";

// Two closed rings of n vertices and the given radius, at the heights 0 and
// z. With the levels at the two ends, the cut rows are the first and the
// last row of every mesh, so a trial's error depends on its width alone.
CurveStack<double> tube(int n, double radius, double z) {
    CurveStack<double> s;
    s.append(circle<double>(n, radius, 0.0));
    s.append(circle<double>(n, radius, z));
    return s;
}

// The row count the search gives a width: the height over the side of the
// regular n-gon of that radius.
double rowsFor(double z, double radius, int n) {
    return std::nearbyint(z / (2.0 * radius * std::sin(M_PI / n)));
}

// By brute force, the largest distance from the n vertices of a ring of the
// given radius (angles 2 pi k / n) to the nearest of w points on the circle
// at the angles 2 pi j / w.
double ringToSamples(int n, double radius, int w) {
    double largest = 0;
    for (int k = 0; k < n; ++k) {
        const double a = 2.0 * M_PI * k / n;
        double nearest = INFINITY;
        for (int j = 0; j < w; ++j) {
            const double b = 2.0 * M_PI * j / w;
            nearest = std::min(nearest, std::hypot(radius * (std::cos(a) - std::cos(b)),
                                                   radius * (std::sin(a) - std::sin(b))));
        }
        largest = std::max(largest, nearest);
    }
    return largest;
}

}  // namespace

TEST(CurveStackResampling, TheFirstTrialIsRunWhateverItsSize) {
    // 1100 vertices of radius 10 over a height of 60: the first trial has
    // 1050 rows of 1100 columns, more than a million vertices.
    const CurveStack<double> s = tube(1100, 10.0, 60.0);
    ASSERT_GT(rowsFor(60.0, 10.0, 1100) * 1100, double(1 << 20));
    const double bound = 0.05;
    unsigned int h = 0, w = 0;
    const double e = s.optimalResampling(bound, h, w);
    EXPECT_LE(e, bound);
    EXPECT_NEAR(h, 60.0 / (20.0 * std::sin(M_PI / w)), 1.0);
    // The error is the one of the width returned, and one column less misses
    // the bound.
    EXPECT_EQ(s.resamplingError(s.resample(2, static_cast<int>(w))).max(), e);
    EXPECT_GT(s.resamplingError(s.resample(2, static_cast<int>(w) - 1)).max(), bound);
    // The samples lie on the 1100-gon's sides, within 4.1e-5 of the circle
    // and of the uniform angles at which the brute force puts them.
    EXPECT_NEAR(e, ringToSamples(1100, 10.0, static_cast<int>(w)), 1e-4);
}

TEST(CurveStackResampling, TrialMeshesAMeshCannotCountAreRefused) {
    // A thin ring of 64 vertices under a ring of 8, 10 units higher: the
    // thin ring's side asks for the rows. (With a radius of 1e-4 the first
    // trial has 1019001 rows of 64 columns, 65 million vertices, which a mesh
    // can count: that search runs.)
    struct Case {
        const char* name;
        double radius, z;
        const char* rows;  // the row count asked for, as the text gives it
        const char* vertices;
    };
    const double side = 2.0 * std::sin(M_PI / 64);
    const std::string tall = std::to_string(static_cast<long long>(rowsFor(10.0, 1e-7, 64)));
    const std::string taller = std::to_string(static_cast<long long>(rowsFor(10.0, 1e-9, 64)));
    const Case cases[] = {
        // 1.0e9 rows fit an int, 65 billion vertices do not.
        {"rows by columns past the int range", 1e-7, 10.0, tall.c_str(), nullptr},
        // 1.0e11 rows do not fit an int.
        {"rows past the int range", 1e-9, 10.0, taller.c_str(), nullptr},
        // The height over the side overflows to infinity.
        {"infinitely many rows", 1e-3, 1e308, "inf", "inf"},
    };
    ASSERT_TRUE(std::isinf(1e308 / (1e-3 * side)));
    for (const Case& c : cases) {
        CurveStack<double> s;
        s.append(circle<double>(64, c.radius, 0.0));
        s.append(circle<double>(8, 1.0, c.z));
        const std::string vertices = c.vertices ? c.vertices : std::to_string(std::stoll(c.rows) * 64);
        unsigned int h = 0, w = 0;
        expectError<SizeError>([&] { s.optimalResampling(1.0, h, w); }, kSearchWhere,
                               std::string("The trial mesh of ") + c.rows + " rows by 64 columns is too large: " +
                                   vertices + " vertices, more than the 2147483647 a mesh can hold",
                               labelled(c.name));
    }
}

TEST(CurveStackResampling, TheDoublingStopsBeforeItsCap) {
    // A bound no double resolution meets. 512 vertices of radius 1 over a
    // height of 403 give a first trial of 32840 rows of 512 columns, just
    // over a quarter of 2^26 vertices: the first doubling would pass 2^26.
    const CurveStack<double> s = tube(512, 1.0, 403.0);
    const double rows = rowsFor(403.0, 1.0, 512);
    ASSERT_EQ(rows, 32840.0);
    ASSERT_GT(rows * 512 * 4, double(1 << 26));
    unsigned int h = 0, w = 0;
    expectError<SizeError>([&] { s.optimalResampling(1e-300, h, w); }, kSearchWhere,
                           "The error bound is not met at 32840 rows by 512 columns, and doubling them would make "
                           "a trial mesh of more than 67108864 vertices");
}
