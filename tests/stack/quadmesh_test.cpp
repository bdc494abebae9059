#include "stack/quadmesh.h"

#include <gtest/gtest.h>

#include <pthread.h>

#include <cmath>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <vector>
#include <typeinfo>

#include "shape/shapeset.h"
#include "support/fileformaterror.h"
#include "support/sizeerror.h"
#include "support/typeerror.h"
#include "support/usageerror.h"
#include "support/valueerror.h"
#include "common/builders.h"
#include "common/errortesting.h"
#include "common/typelists.h"

using namespace testkit;

namespace {

// A closed tube of h square rings of width 4 (side 2, centred on the axis)
// at the heights 0, 1, ...; ring l is scaled by 1 + l.
template <typename T>
QuadMesh<T> tube(int h, int w = 4) {
    CurveStack<T> rings;
    for (int l = 0; l < h; ++l) rings.append(circle<T>(w, 1.0 + l, l));
    QuadMesh<T> mesh(rings);
    mesh.detach();
    return mesh;
}

template <typename T>
std::vector<std::vector<unsigned>> triangles(const TriMesh<T>& m) {
    std::vector<std::vector<unsigned>> out;
    for (int t = 0; t < m.getNumTriangles(); ++t) {
        const Vector<unsigned int>& c = m.getTriangleIndexes(static_cast<unsigned>(t));
        out.push_back({c[0], c[1], c[2]});
    }
    return out;
}

bool listed(const ShapeSet<double>& set, const Shape<double>* shape) {
    for (int i = 0; i < set.getNumShapes(); ++i)
        if (set[i] == shape) return true;
    return false;
}

// Puts ring into mesh: pos -1 prepends, -2 appends, any other inserts at pos.
void place(QuadMesh<double>& mesh, int pos, const Curve<double>& ring) {
    if (pos == -1)
        mesh.prepend(ring);
    else if (pos == -2)
        mesh.append(ring);
    else
        mesh.insert(pos, ring);
}

}  // namespace

TEST(QuadMesh, ConstructionChecksTheWidth) {
    CurveStack<double> uneven;
    uneven.append(circle<double>(8, 1, 0));
    uneven.append(circle<double>(8, 1, 1));
    uneven.append(circle<double>(7, 1, 2));
    expectError<SizeError>([&] { QuadMesh<double> m(uneven); }, "QuadMesh<T>::QuadMesh(const Curvestack<T>&)",
                           "Curve size is not constant along the curve stack");
    QuadMesh<double> empty((CurveStack<double>()));
    EXPECT_EQ(empty.getWidth(), 0);
    EXPECT_EQ(empty.getShapeType(), CLOSED_QUAD_MESH);
    QuadMesh<double> open(3, 2, 5, 0, 0, true);
    EXPECT_EQ(open.getShapeType(), OPEN_QUAD_MESH);
    EXPECT_EQ(open.getWidth(), 5);
}

TEST(QuadMesh, ReadingSetsTheClosureAndRefusesUnevenCurves) {
    auto open = readText<QuadMesh<double>>("# 5\n# 3\n# 2\n\n\n# 1\n0 0 0\n\n\n# 1\n0 0 1\n");
    EXPECT_TRUE(open->isOpen());
    EXPECT_EQ(open->getShapeType(), OPEN_QUAD_MESH);
    auto closed = readText<QuadMesh<double>>("# 4\n# 3\n# 1\n\n\n# 1\n0 0 0\n");
    EXPECT_FALSE(closed->isOpen());
    EXPECT_EQ(writeText(*closed), "# 4\n# 3\n# 1\n\n\n# 1\n0 0 0\n");

    std::istringstream uneven("# 4\n# 1\n# 2\n\n\n# 1\n0\n\n\n# 2\n1\n2\n");
    expectError<FileFormatError>([&] { closed->read(uneven); }, "int QuadMesh<T>::read(istream&)",
                                 "Curve size is not constant along the curve stack");
    EXPECT_EQ(closed->getHeight(), 1);
    EXPECT_EQ(closed->getSpace(), 3);
}

TEST(QuadMesh, CopiesTakeNewCapsAndNoColours) {
    QuadMesh<double> mesh = tube<double>(3);
    mesh.buildCaps();
    mesh.setVertexColors(new QuadMesh<int>(3, 3, 4, 0, 0, false));
    {
        QuadMesh<double> copy(mesh);
        ASSERT_TRUE(copy.hasBeginCap() && copy.hasEndCap());
        EXPECT_NE(copy.getBeginCap(), mesh.getBeginCap());
        EXPECT_NE(copy.getEndCap(), mesh.getEndCap());
        EXPECT_EQ(copy.getBeginCap()->getServer(), mesh.getBeginCap()->getServer());
        EXPECT_EQ(copy.getExtensions()->getNumShapes(), 2);
        EXPECT_TRUE(listed(*copy.getExtensions(), copy.getBeginCap()));
        EXPECT_TRUE(listed(*copy.getExtensions(), copy.getEndCap()));
        EXPECT_FALSE(copy.hasVertexColors());
    }
    // The copy is gone; the original caps are intact.
    EXPECT_EQ(mesh.getBeginCap()->getHeight(), 10);
    EXPECT_EQ(mesh.getEndCap()->getNumVertices(), 40);

    QuadMesh<double> target;
    target = mesh;
    EXPECT_TRUE(target.hasEndCap());
    EXPECT_EQ(target.getExtensions()->getNumShapes(), 2);
    const QuadMesh<double>* cap = mesh.getBeginCap();
    mesh = mesh;
    EXPECT_EQ(mesh.getBeginCap(), cap);
    EXPECT_EQ(mesh.getExtensions()->getNumShapes(), 2);
    EXPECT_TRUE(mesh.hasVertexColors());
}

TEST(QuadMesh, InsertionsDropTheCapOfTheEndTheyReplace) {
    struct Case {
        const char* name;
        int pos;  // -1 prepend, -2 append, else insert
        bool begin, end;
    };
    const std::vector<Case> cases = {
        {"insert at 0", 0, false, true}, {"insert at the height", 3, true, false}, {"insert inside", 1, true, true},
        {"prepend", -1, false, true},     {"append", -2, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QuadMesh<double> mesh = tube<double>(3);
        mesh.buildCaps();
        const Curve<double> ring = circle<double>(4, 9, 9);
        place(mesh, c.pos, ring);
        EXPECT_EQ(mesh.getHeight(), 4);
        EXPECT_EQ(mesh.hasBeginCap(), c.begin);
        EXPECT_EQ(mesh.hasEndCap(), c.end);
        EXPECT_EQ(mesh.getExtensions()->getNumShapes(), (c.begin ? 1 : 0) + (c.end ? 1 : 0));
    }
}

TEST(QuadMesh, RefusedInsertionsKeepTheCaps) {
    QuadMesh<double> mesh = tube<double>(3);
    mesh.buildCaps();
    expectError<SizeError>([&] { mesh.append(circle<double>(5, 1, 5)); }, "void QuadMesh<T>::append(const Curve<T>&)",
                           "Incompatible curve size");
    expectError<SizeError>([&] { mesh.prepend(circle<double>(5, 1, 5)); },
                           "void QuadMesh<T>::prepend(const Curve<T>&)", "Incompatible curve size");
    expectError<SizeError>([&] { mesh.insert(0, circle<double>(5, 1, 5)); },
                           "void QuadMesh<T>::insert(const unsigned int,const Curve<T>&)", "Incompatible curve size");
    Curve<double> open = circle<double>(4, 1, 5);
    open.setOpen(true);
    expectError<TypeError>([&] { mesh.append(open); }, "void CurveStack<T>::insert(...)", "Closure mismatch");
    EXPECT_TRUE(mesh.hasBeginCap() && mesh.hasEndCap());
    EXPECT_EQ(mesh.getHeight(), 3);

    QuadMesh<double> empty;
    empty.append(circle<double>(7, 1, 0));
    EXPECT_EQ(empty.getWidth(), 7);
}

TEST(QuadMesh, AdditionCurveByCurveAndCapByCap) {
    QuadMesh<double> a = tube<double>(2);
    QuadMesh<double> b = tube<double>(2);
    a.buildBeginCap();
    const Vector<double> before = a.toVector();
    a += b;
    EXPECT_FALSE(a.hasBeginCap());
    EXPECT_EQ(a.getExtensions()->getNumShapes(), 0);
    const Vector<double> after = a.toVector();
    for (int i = 0; i < after.getSize(); ++i) EXPECT_DOUBLE_EQ(after[i], 2 * before[i]);
    a -= b;
    EXPECT_EQ(a.toVector(), before);

    // Caps present on both sides are added too; one on the other side alone
    // is ignored.
    QuadMesh<double> c = tube<double>(2);
    QuadMesh<double> d = tube<double>(2);
    c.buildEndCap();
    d.buildCaps();
    const Vector<double> cap = c.getEndCap()->toVector();
    c += d;
    EXPECT_FALSE(c.hasBeginCap());
    const Vector<double> doubled = c.getEndCap()->toVector();
    for (int i = 0; i < cap.getSize(); ++i) EXPECT_DOUBLE_EQ(doubled[i], 2 * cap[i]);

    QuadMesh<double> taller = tube<double>(3);
    expectError<SizeError>([&] { a += taller; }, "void QuadMesh<T>::operator+=(const QuadMesh&)",
                           "Incompatible mesh heights");
    EXPECT_EQ(a.toVector(), before);
    CurveStack<double> plain;
    EXPECT_THROW(a += plain, std::bad_cast);

    QuadMesh<double> open = tube<double>(2);
    open.setOpen(true);
    // The curves' error comes out as a plain Exception with the mesh's entry.
    expectError<Exception>([&] { a -= open; }, "void Shape<T>::operator-=(const Shape&)",
                           "Shapes are not compatible for addition",
                           withCalls({"void QuadMesh<T>::operator-=(const QuadMesh&)"}));
}

TEST(QuadMesh, Triangulation) {
    QuadMesh<double> mesh = tube<double>(2, 3);
    TriMesh<double> closed = mesh.toTriMesh(false);
    EXPECT_EQ(closed.getNumVertices(), 6);
    const std::vector<std::vector<unsigned>> expected = {{0, 1, 3}, {3, 1, 4}, {1, 2, 4},
                                                         {4, 2, 5}, {2, 0, 5}, {5, 0, 3}};
    EXPECT_EQ(triangles(closed), expected);
    for (int v = 0; v < 6; ++v) EXPECT_EQ(values(closed[v]), values(mesh[v / 3][v % 3]));
    mesh.setOpen(true);
    EXPECT_EQ(triangles(mesh.toTriMesh(true)), std::vector<std::vector<unsigned>>(expected.begin(), expected.begin() + 4));

    struct Case {
        const char* name;
        int h, w;
        bool open;
        int triangles;
    };
    const std::vector<Case> cases = {
        {"one curve", 1, 5, false, 0}, {"closed", 4, 5, false, 30}, {"open", 4, 5, true, 24},
        {"no columns", 3, 0, false, 0}, {"empty", 0, 0, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QuadMesh<double> m(3, c.h, c.w, 0, 0, c.open);
        for (int k = 0; k < m.getServer()->getSize(); ++k) (*m.getServer())[k].setZeros();
        const TriMesh<double> t = m.toTriMesh(false);
        EXPECT_EQ(t.getNumVertices(), c.h * c.w);
        EXPECT_EQ(t.getNumTriangles(), c.triangles);
    }
    expectError<TypeError>([] { QuadMesh<int>(3, 2, 2, 0, 0, false).toTriMesh(false); },
                           "TriMesh<int> QuadMesh<int>::toTriMesh(const bool) const", "Method undefined for type 'int'");
}

// --------------------------------------------------------------------- caps

TEST(QuadMeshCaps, BuildsTenShrinkingRows) {
    QuadMesh<double> mesh = tube<double>(5, 12);
    mesh.buildCaps();
    ASSERT_TRUE(mesh.hasBeginCap() && mesh.hasEndCap());
    EXPECT_EQ(mesh.getExtensions()->getNumShapes(), 2);
    for (const QuadMesh<double>* cap : {mesh.getBeginCap(), mesh.getEndCap()}) {
        EXPECT_EQ(cap->getHeight(), 10);
        EXPECT_EQ(cap->getWidth(), 12);
        EXPECT_FALSE(cap->isOpen());
        EXPECT_FALSE(cap->hasBeginCap() || cap->hasVertexColors());
        EXPECT_EQ(cap->getServer()->getRefs(), 11);
    }
    const QuadMesh<double>& cap = *mesh.getEndCap();
    const Curve<double>& rim = mesh.getLastCurve();
    for (int k = 0; k < 12; ++k) EXPECT_EQ(values(cap[0][k]), values(rim[k]));
    for (int k = 0; k < 12; ++k) EXPECT_EQ(values(mesh.getBeginCap()->getFirstCurve()[k]), values(mesh[0][k]));
    // Row 9: the rim scaled by 0.01 about its centre of gravity (the ring of
    // radius 5 at height 4 becomes one of radius 0.05).
    const Vector<double> c0 = cap[0].cog();
    const Vector<double> c9 = cap[9].cog();
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(c9[i], c0[i], 1e-12);
    for (int k = 0; k < 12; ++k) {
        EXPECT_NEAR(std::hypot(cap[9][k][0], cap[9][k][1]), 0.05, 1e-12);
        EXPECT_NEAR(cap[9][k][2], 4.0, 1e-12);
    }
    // Row 5 lies a third of the way (1 - sqrt(4 / 9)); row 1 at 1 - sqrt(8 / 9).
    for (int k = 0; k < 12; ++k) {
        for (int i = 0; i < 3; ++i) {
            EXPECT_NEAR(cap[5][k][i], cap[0][k][i] + (cap[9][k][i] - cap[0][k][i]) / 3.0, 1e-12);
            EXPECT_NEAR(cap[1][k][i], cap[0][k][i] + (1 - std::sqrt(8.0 / 9.0)) * (cap[9][k][i] - cap[0][k][i]),
                        1e-12);
        }
    }
    // The caps keep their coordinates when the mesh changes.
    mesh[4][0][0] = 100;
    EXPECT_NEAR(cap[0][0][0], 5.0, 1e-12);
}

TEST(QuadMeshCaps, RebuildingOpenAndEmptyMeshes) {
    QuadMesh<double> mesh = tube<double>(2);
    mesh.buildBeginCap();
    mesh.buildBeginCap();
    EXPECT_EQ(mesh.getExtensions()->getNumShapes(), 1);
    EXPECT_FALSE(mesh.hasEndCap());

    QuadMesh<double> open = tube<double>(2);
    open.setOpen(true);
    open.buildCaps();
    EXPECT_FALSE(open.hasBeginCap() || open.hasEndCap());

    QuadMesh<double> empty;
    expectError<SizeError>([&] { empty.buildCaps(); }, "void QuadMesh<T>::buildBeginCap()",
                           "This mesh contains no contour");
    expectError<SizeError>([&] { empty.buildEndCap(); }, "void QuadMesh<T>::buildEndCap()",
                           "This mesh contains no contour");

    QuadMesh<double> single = tube<double>(1);
    single.buildCaps();
    EXPECT_TRUE(single.hasBeginCap() && single.hasEndCap());

    QuadMesh<int> integral = tube<int>(2);
    expectError<TypeError>([&] { integral.buildCaps(); },
                           "void QuadMesh<int>::buildCap(const Curve<int>&, QuadMesh&)",
                           "Method undefined for type 'int'");
    EXPECT_FALSE(integral.hasBeginCap());
    EXPECT_EQ(integral.getExtensions()->getNumShapes(), 0);
}

TEST(QuadMeshCaps, ExtendingMergesTheCapRows) {
    QuadMesh<double> both = tube<double>(4);
    both.buildCaps();
    const Vector<double> beginRow9 = (*both.getBeginCap())[9].toVector();
    both.extendToCaps();
    EXPECT_EQ(both.getHeight(), 22);
    EXPECT_FALSE(both.hasBeginCap() || both.hasEndCap());
    EXPECT_EQ(both.getExtensions()->getNumShapes(), 0);
    EXPECT_EQ(both[0].toVector(), beginRow9);
    EXPECT_NEAR(std::hypot(both[21][0][0], both[21][0][1]), 0.04, 1e-12);

    QuadMesh<double> endOnly = tube<double>(4);
    endOnly.buildEndCap();
    const Vector<double> row1 = (*endOnly.getEndCap())[1].toVector();
    endOnly.extendToCaps();
    EXPECT_EQ(endOnly.getHeight(), 13);
    EXPECT_EQ(endOnly[4].toVector(), row1);

    QuadMesh<double> none = tube<double>(4);
    none.extendToCaps();
    EXPECT_EQ(none.getHeight(), 4);
}

// Caps against a transcription of their steps, on rims that lie on servers
// of every kind: the mesh's own (with a row that starts elsewhere), servers
// of their own, and an open rim given a longer cap.

namespace {

// The vertices of a curve, coordinate lists in position order.
template <typename T>
std::vector<std::vector<T>> vertexList(const Curve<T>& c) {
    std::vector<std::vector<T>> out;
    for (int k = 0; k < c.getNumVertices(); ++k) out.push_back(elements(c[k]));
    return out;
}

// Rows 0 .. n of a cap on a rim of the vertices v, each operation rounded in
// T: c is the sum of the vertices in order divided by their count; row n is
// (v - c) * 0.01 + c (the constant 0.01 converted to T); row i in between is
// v + t * (g - v) with g the vertex of row n and t = 1 - sqrt((n - i) / n).
template <typename T>
std::vector<std::vector<std::vector<T>>> capRows(const std::vector<std::vector<T>>& v, int n) {
    const std::size_t d = v[0].size();
    std::vector<T> c(d, T(0));
    for (const auto& p : v)
        for (std::size_t x = 0; x < d; ++x) c[x] = c[x] + p[x];
    for (std::size_t x = 0; x < d; ++x) c[x] = c[x] / static_cast<T>(v.size());
    std::vector<std::vector<std::vector<T>>> rows(static_cast<std::size_t>(n) + 1, v);
    for (auto& p : rows[n])
        for (std::size_t x = 0; x < d; ++x) p[x] = ((p[x] - c[x]) * static_cast<T>(0.01)) + c[x];
    for (int i = 1; i < n; ++i) {
        const T t = T(1) - std::sqrt(static_cast<T>(n - i) / static_cast<T>(n));
        for (std::size_t k = 0; k < v.size(); ++k)
            for (std::size_t x = 0; x < d; ++x) rows[i][k][x] = v[k][x] + t * (rows[n][k][x] - v[k][x]);
    }
    return rows;
}

// Whether the cap's rows hold exactly the values (and signs of zero) of the
// transcription on the rim.
template <typename T>
void expectCapOf(const QuadMesh<T>& cap, const Curve<T>& rim) {
    const int n = cap.getHeight() - 1;
    const auto want = capRows(vertexList(rim), n);
    for (int i = 0; i <= n; ++i) {
        ASSERT_EQ(cap[i].getNumVertices(), rim.getNumVertices());
        const auto got = vertexList(cap[i]);
        for (std::size_t k = 0; k < got.size(); ++k)
            for (std::size_t x = 0; x < got[k].size(); ++x)
                EXPECT_TRUE(got[k][x] == want[i][k][x] && std::signbit(got[k][x]) == std::signbit(want[i][k][x]))
                    << "row " << i << " vertex " << k << " coordinate " << x;
    }
}

// An uneven ring l of w vertices, written into c.
template <typename T>
void unevenRing(Curve<T>& c, int l, int w) {
    for (int k = 0; k < w; ++k) {
        const double a = 2.0 * M_PI * k / w;
        c[k][0] = static_cast<T>((3 + l + 0.37 * std::sin(5 * a + l)) * std::cos(a) + 0.1 * l);
        c[k][1] = static_cast<T>((2 + 0.5 * l) * std::sin(a) - 0.3);
        c[k][2] = static_cast<T>(1.25 * l + 0.01 * std::cos(3 * a));
    }
}

template <typename T>
class QuadMeshCapSteps : public ::testing::Test {};
TYPED_TEST_SUITE(QuadMeshCapSteps, RealTypes);

}  // namespace

TYPED_TEST(QuadMeshCapSteps, RowsFollowTheRimWhereverItLies) {
    using T = TypeParam;
    struct Case {
        const char* name;
        int h, w;
        bool ownServers;
    };
    const Case cases[] = {
        {"one curve of three vertices", 1, 3, false},
        {"one server, last row starting elsewhere", 5, 12, false},
        {"a server per curve", 4, 37, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QuadMesh<T> mesh;
        if (c.ownServers) {
            for (int l = 0; l < c.h; ++l) {
                Curve<T> ring(3, c.w, 0, 0, false);
                unevenRing(ring, l, c.w);
                mesh.append(ring);
            }
        } else {
            mesh = QuadMesh<T>(3, c.h, c.w, 0, 0, false);
            for (int l = 0; l < c.h; ++l) unevenRing(mesh[l], l, c.w);
            mesh.getLastCurve().setOrigin(c.w / 3);
        }
        mesh.buildCaps();
        expectCapOf(*mesh.getBeginCap(), mesh.getFirstCurve());
        expectCapOf(*mesh.getEndCap(), mesh.getLastCurve());
    }

    // An open rim and a cap of 17 rows, built by the caller.
    QuadMesh<T> open(3, 3, 20, 0, 0, true);
    for (int l = 0; l < 3; ++l) unevenRing(open[l], l, 20);
    QuadMesh<T> cap(3, 17, 20, 0, 0, false);
    open.buildCap(open[1], cap);
    open.getExtensions()->removeShape(&cap);
    expectCapOf(cap, open[1]);
}

// ------------------------------------------------------------------ colours

TEST(QuadMeshColours, SettingAndRefusing) {
    QuadMesh<double> mesh = tube<double>(2, 3);
    QuadMesh<int>* colours = new QuadMesh<int>(3, 2, 3, 0, 0, false);
    mesh.setVertexColors(colours);
    EXPECT_EQ(mesh.getVertexColors(), colours);
    // Setting the same colours again keeps them.
    mesh.setVertexColors(colours);
    EXPECT_EQ(mesh.getVertexColors(), colours);
    EXPECT_EQ(mesh.getVertexColors()->getHeight(), 2);
    mesh.setVertexColors(nullptr);
    EXPECT_FALSE(mesh.hasVertexColors());

    mesh.setVertexColors(new QuadMesh<int>(3, 2, 3, 0, 0, false));
    QuadMesh<int> wrong(3, 3, 3, 0, 0, false);
    expectError<SizeError>([&] { mesh.setVertexColors(&wrong); }, "void QuadMesh<T>::setVertexColors(...)",
                           "Incompatible color array dimensions");
    EXPECT_FALSE(mesh.hasVertexColors());
}

TEST(QuadMeshColours, ValuesMapLinearlyOntoTheTable) {
    Colormap grey(256);
    grey.makeGrayscale();
    Matrix<double> values(2, 3);
    for (int l = 0; l < 2; ++l)
        for (int i = 0; i < 3; ++i) values[l][i] = 3 * l + i;
    const QuadMesh<int> colours = QuadMesh<double>::buildVertexColors(values, grey);
    EXPECT_FALSE(colours.isOpen());
    ASSERT_EQ(colours.getHeight(), 2);
    ASSERT_EQ(colours.getWidth(), 3);
    const int expected[6] = {0, 51, 102, 153, 204, 255};
    for (int v = 0; v < 6; ++v)
        EXPECT_EQ(testkit::values(colours[v / 3][v % 3]), std::vector<double>(3, expected[v])) << v;

    // Equal values and NaN take entry 0.
    Matrix<double> flat(1, 2);
    flat[0][0] = flat[0][1] = 7;
    EXPECT_EQ(QuadMesh<double>::buildVertexColors(flat, grey)[0][1][0], 0);
    Matrix<float> holes(1, 3);
    holes[0][0] = 0;
    holes[0][1] = NAN;
    holes[0][2] = 2;
    const QuadMesh<int> withNaN = QuadMesh<float>::buildVertexColors(holes, grey);
    EXPECT_EQ(withNaN[0][1][0], 0);
    EXPECT_EQ(withNaN[0][2][0], 255);
    // Integer values: every value below the maximum falls to 0.
    Matrix<int> counts(1, 3);
    counts[0][0] = 0;
    counts[0][1] = 5;
    counts[0][2] = 6;
    const QuadMesh<int> stepped = QuadMesh<int>::buildVertexColors(counts, grey);
    EXPECT_EQ(stepped[0][1][0], 0);
    EXPECT_EQ(stepped[0][2][0], 255);

    expectError<SizeError>([&] { QuadMesh<double>::buildVertexColors(values, Colormap::flag()); },
                           "QuadMesh<int> QuadMesh<T>::buildVertexColors(const Matrix<T>&, const Colormap&)",
                           "The colour map has fewer than 256 entries");
    expectError<SizeError>([&] { QuadMesh<double>::buildVertexColors(Matrix<double>(), grey); },
                           "T Vector<T>::max() const", "This vector is empty.");
}

// ------------------------------------------------------ matching and averaging

TEST(QuadMeshMatching, RotatedMeshIsMatchedBack) {
    const int w = 8;
    QuadMesh<double> reference = tube<double>(3, w);
    QuadMesh<double> rotated(reference);
    rotated.detach();
    for (int l = 0; l < 3; ++l) rotated[l].setOrigin(3);
    EXPECT_EQ(reference.findMatch(reference), 0u);
    EXPECT_EQ(rotated.findMatch(reference), static_cast<unsigned>(w - 3));
    rotated.buildCaps();
    const Vector<double> capRow = (*rotated.getBeginCap())[4][w - 3];
    EXPECT_EQ(rotated.match(reference), w - 3);
    EXPECT_EQ(rotated.toVector(), reference.toVector());
    // The caps turn with their curves.
    EXPECT_EQ(values((*rotated.getBeginCap())[4][0]), values(capRow));

    // A symmetric pair of best shifts: the smaller wins.
    QuadMesh<double> line(1, 1, 4, 0, 0, false);
    const double x[4] = {1, 0, 1, 0};
    for (int k = 0; k < 4; ++k) line[0][k][0] = x[k];
    EXPECT_EQ(line.findMatch(line), 0u);
}

TEST(QuadMeshMatching, RefusedPairs) {
    QuadMesh<double> closed = tube<double>(2, 8);
    QuadMesh<double> open = tube<double>(2, 8);
    open.setOpen(true);
    expectError<TypeError>([&] { closed.findMatch(open); }, "unsigned int QuadMesh<T>::findMatch(const QuadMesh&) const",
                           "Cannot match open meshes");
    expectError<TypeError>([&] { open.match(closed); }, "unsigned int QuadMesh<T>::findMatch(const QuadMesh&) const",
                           "Cannot match open meshes");
    QuadMesh<double> nine = tube<double>(2, 9);
    nine.setOpen(true);
    expectError<SizeError>([&] { closed.findMatch(nine); }, "unsigned int QuadMesh::findMatch(const QuadMesh&) const",
                           "Incompatible mesh dimensions");
}

TEST(QuadMeshAveraging, MeanOfMeshesWithCaps) {
    std::vector<const QuadMesh<double>*> none;
    EXPECT_EQ(QuadMesh<double>::mean(none).getHeight(), 0);

    QuadMesh<double> a = tube<double>(2);
    a.buildCaps();
    std::vector<const QuadMesh<double>*> one = {&a};
    QuadMesh<double> copy = QuadMesh<double>::mean(one);
    EXPECT_NE(copy.getServer(), a.getServer());
    EXPECT_EQ(copy.toVector(), a.toVector());
    ASSERT_TRUE(copy.hasBeginCap() && copy.hasEndCap());
    EXPECT_NE(copy.getEndCap()->getServer(), a.getEndCap()->getServer());

    // Midpoints; the end cap survives only where every mesh has one.
    QuadMesh<double> b = tube<double>(2);
    Vector<double> shift(3);
    shift[0] = 2;
    shift[1] = 4;
    shift[2] = 6;
    b.translate(shift);
    b.buildBeginCap();
    std::vector<const QuadMesh<double>*> two = {&a, &b};
    const QuadMesh<double> mid = QuadMesh<double>::mean(two);
    EXPECT_TRUE(mid.hasBeginCap());
    EXPECT_FALSE(mid.hasEndCap());
    EXPECT_EQ(mid.getExtensions()->getNumShapes(), 1);
    const Vector<double> va = a.toVector(), vm = mid.toVector();
    for (int i = 0; i < va.getSize(); ++i) EXPECT_DOUBLE_EQ(vm[i], va[i] + shift[i % 3] / 2);
    const Vector<double> ca = a.getBeginCap()->toVector(), cm = mid.getBeginCap()->toVector();
    for (int i = 0; i < ca.getSize(); ++i) EXPECT_NEAR(cm[i], ca[i] + shift[i % 3] / 2, 1e-12);
    // The inputs are untouched.
    EXPECT_EQ(b.getEndCap(), nullptr);
    EXPECT_EQ(a.toVector(), va);
}

TEST(QuadMeshAveraging, FailedMeansComeBackAsPlainErrors) {
    QuadMesh<double> closed = tube<double>(2);
    QuadMesh<double> open = tube<double>(2);
    open.setOpen(true);
    QuadMesh<double> tall = tube<double>(3);
    struct Case {
        const char* name;
        const QuadMesh<double>* second;
        const char* where;
        const char* what;
        std::vector<std::string> calls;
    };
    const std::string add = "void QuadMesh<T>::operator+=(const QuadMesh&)";
    const std::string mean = "QuadMesh<T> QuadMesh<T>::mean(...)";
    // A plain Exception either way, the class of the first error lost.
    const std::vector<Case> cases = {
        {"closure", &open, "void Shape<T>::operator+=(const Shape&)", "Shapes are not compatible for addition",
         {add, mean}},
        {"height", &tall, "void QuadMesh<T>::operator+=(const QuadMesh&)", "Incompatible mesh heights", {mean}}};
    for (const Case& c : cases) {
        std::vector<const QuadMesh<double>*> list = {&closed, c.second};
        expectError<Exception>([&] { QuadMesh<double>::mean(list); }, c.where, c.what,
                               labelled(c.name).withCalls(c.calls));
    }
}

TEST(QuadMeshAveraging, VarianceMap) {
    QuadMesh<double> ref = tube<double>(3, 5);
    std::vector<const QuadMesh<double>*> twice = {&ref, &ref};
    const Matrix<double> zero = QuadMesh<double>::varianceMap(ref, twice);
    ASSERT_EQ(zero.getSize1(), 3);
    ASSERT_EQ(zero.getSize2(), 5);
    for (int l = 0; l < 3; ++l)
        for (int i = 0; i < 5; ++i) EXPECT_EQ(zero[l][i], 0.0);

    // Moved by (1, 2, 2): every squared distance is 9.
    QuadMesh<int> iref = tube<int>(2, 4);
    QuadMesh<int> moved(iref);
    moved.detach();
    Vector<int> by(3);
    by[0] = 1;
    by[1] = 2;
    by[2] = 2;
    moved.translate(by);
    std::vector<const QuadMesh<int>*> one = {&moved};
    const Matrix<int> nine = QuadMesh<int>::varianceMap(iref, one);
    for (int l = 0; l < 2; ++l)
        for (int i = 0; i < 4; ++i) EXPECT_EQ(nine[l][i], 9);

    std::vector<const QuadMesh<int>*> empty;
    expectError<SizeError>(
        [&] { QuadMesh<int>::varianceMap(iref, empty); },
        "Matrix<T> QuadMesh<T>::varianceMap(const QuadMesh&, const std::vector<const QuadMesh<T>*>&)",
        "No mesh to compare");
    std::vector<const QuadMesh<double>*> none;
    EXPECT_TRUE(std::isnan(QuadMesh<double>::varianceMap(ref, none)[0][0]));
    QuadMesh<double> small = tube<double>(2, 5);
    std::vector<const QuadMesh<double>*> smaller = {&small};
    expectError<SizeError>(
        [&] { QuadMesh<double>::varianceMap(ref, smaller); },
        "Matrix<T> QuadMesh<T>::varianceMap(const QuadMesh&, const std::vector<const QuadMesh<T>*>&)",
        "A mesh is smaller than the reference");
}

TEST(QuadMeshAveraging, ClosestPointMapIsAClosedIntegerMesh) {
    QuadMesh<double> mesh = tube<double>(2, 4);
    mesh.setOpen(true);
    const QuadMesh<int> map = mesh.closestPointMap(mesh);
    EXPECT_EQ(map.getShapeType(), CLOSED_QUAD_MESH);
    ASSERT_EQ(map.getHeight(), 2);
    ASSERT_EQ(map.getWidth(), 4);
    for (int l = 0; l < 2; ++l)
        for (int i = 0; i < 4; ++i) EXPECT_EQ(values(map[l][i]), (std::vector<double>{double(l), double(i)}));
}

// ------------------------------------------- arguments that live in the mesh

TEST(QuadMeshAliasing, CurvesOfTheDroppedCapAreTakenBeforeItGoes) {
    struct Case {
        const char* name;
        int pos;  // -1 prepend, -2 append, else insert
        bool fromBegin;
        int row;  // -1 the cap's last curve
        int newLevel;
    };
    const std::vector<Case> cases = {
        {"prepend of the begin cap's last curve", -1, true, -1, 0},
        {"append of the end cap's last curve", -2, false, -1, 3},
        {"insert at 0 of a begin cap row", 0, true, 5, 0},
        {"insert at the height of an end cap row", 3, false, 5, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QuadMesh<double> mesh = tube<double>(3, 5);
        mesh.buildCaps();
        QuadMesh<double>& cap = c.fromBegin ? *mesh.getBeginCap() : *mesh.getEndCap();
        const Curve<double>& ring = c.row < 0 ? cap.getLastCurve() : cap[c.row];
        const Vector<double> expected = ring.toVector();
        place(mesh, c.pos, ring);
        ASSERT_EQ(mesh.getHeight(), 4);
        EXPECT_EQ(mesh.hasBeginCap(), !c.fromBegin);
        EXPECT_EQ(mesh.hasEndCap(), c.fromBegin);
        EXPECT_EQ(mesh.getExtensions()->getNumShapes(), 1);
        EXPECT_EQ(mesh[c.newLevel].toVector(), expected);
        // The inserted curve keeps the dropped cap's storage alive.
        mesh.detach();
        EXPECT_EQ(mesh[c.newLevel].toVector(), expected);
    }
}

TEST(QuadMeshAliasing, AssigningTheMeshsOwnCapCopiesItFirst) {
    QuadMesh<double> mesh = tube<double>(3, 5);
    mesh.buildCaps();
    const Vector<double> capCurves = mesh.getBeginCap()->toVector();
    mesh = *mesh.getBeginCap();
    EXPECT_EQ(mesh.getHeight(), 10);
    EXPECT_EQ(mesh.toVector(), capCurves);
    EXPECT_FALSE(mesh.hasBeginCap() || mesh.hasEndCap());
    EXPECT_EQ(mesh.getExtensions()->getNumShapes(), 0);

    // A cap with caps of its own passes copies of them on.
    QuadMesh<double> outer = tube<double>(3, 5);
    outer.buildCaps();
    outer.getEndCap()->buildCaps();
    const Vector<double> innerEnd = outer.getEndCap()->getEndCap()->toVector();
    outer = *outer.getEndCap();
    ASSERT_TRUE(outer.hasBeginCap() && outer.hasEndCap());
    EXPECT_EQ(outer.getEndCap()->toVector(), innerEnd);
    EXPECT_EQ(outer.getExtensions()->getNumShapes(), 2);
    EXPECT_TRUE(listed(*outer.getExtensions(), outer.getEndCap()));
}

TEST(QuadMeshAliasing, AddingTheMeshsOwnCapReadsACopy) {
    for (bool add : {true, false}) {
        SCOPED_TRACE(add ? "+=" : "-=");
        // Ten curves, so that the heights of the mesh and its caps agree.
        QuadMesh<double> mesh = tube<double>(10, 5);
        mesh.buildCaps();
        const Vector<double> before = mesh.toVector();
        const Vector<double> cap = mesh.getBeginCap()->toVector();
        if (add)
            mesh += *mesh.getBeginCap();
        else
            mesh -= *mesh.getBeginCap();
        // The cap has no caps of its own, so both of the mesh's go.
        EXPECT_FALSE(mesh.hasBeginCap() || mesh.hasEndCap());
        EXPECT_EQ(mesh.getExtensions()->getNumShapes(), 0);
        const Vector<double> after = mesh.toVector();
        ASSERT_EQ(after.getSize(), before.getSize());
        for (int i = 0; i < after.getSize(); ++i)
            EXPECT_DOUBLE_EQ(after[i], add ? before[i] + cap[i] : before[i] - cap[i]) << i;
    }
}

TEST(QuadMesh, InsertionTakesIntAndUnsignedPositions) {
    QuadMesh<double> mesh = tube<double>(3);
    mesh.buildCaps();
    mesh.insert(0u, circle<double>(4, 9, -1));
    EXPECT_FALSE(mesh.hasBeginCap());
    EXPECT_TRUE(mesh.hasEndCap());
    const unsigned int top = static_cast<unsigned int>(mesh.getHeight());
    mesh.insert(top, circle<double>(4, 9, 9));
    EXPECT_FALSE(mesh.hasEndCap());
    mesh.insert(2, circle<double>(4, 9, 0.5));
    ASSERT_EQ(mesh.getHeight(), 6);
    EXPECT_EQ(mesh[0][0][2], -1.0);
    EXPECT_EQ(mesh[2][0][2], 0.5);
    EXPECT_EQ(mesh[5][0][2], 9.0);
    // The width check names the insertion as before.
    expectError<SizeError>([&] { mesh.insert(1u, circle<double>(5, 1, 5)); },
                           "void QuadMesh<T>::insert(const unsigned int,const Curve<T>&)", "Incompatible curve size");
}

TEST(QuadMeshAveraging, ANullEntryNamesTheMeanOnce) {
    QuadMesh<double> a = tube<double>(2);
    std::vector<const QuadMesh<double>*> list = {&a, nullptr};
    expectError<UsageError>([&] { QuadMesh<double>::mean(list); }, "QuadMesh<T> QuadMesh<T>::mean(...)", anyText,
                            withCalls({}));
}

// ----------------------------------------------------- curves of other sizes

namespace {

// A closed mesh over rings of the given widths at the heights 0, 1, ...,
// taken by assignment from a curve stack, which checks no width: contour
// stacks with an empty slice give such meshes.
QuadMesh<double> uneven(const std::vector<int>& widths) {
    CurveStack<double> slices;
    for (std::size_t l = 0; l < widths.size(); ++l)
        slices.append(widths[l] == 0 ? Curve<double>() : circle<double>(widths[l], 1.0 + l, static_cast<double>(l)));
    QuadMesh<double> mesh;
    mesh = slices;
    return mesh;
}

}  // namespace

// The operations that walk the grid read every column of every curve: a
// curve of another size than the first (or a curve naming slots that no
// server holds) is refused before anything is read or written.
TEST(QuadMeshGrid, CurvesOfAnotherSizeAreRefusedBeforeAnythingIsRead) {
    const char* what = "Curve size is not constant along the mesh";
    CurveStack<double> stack;
    for (int l = 0; l < 3; ++l) stack.append(circle<double>(6 + l, 1.0, l));
    for (const std::vector<int>& widths : {std::vector<int>{4, 0, 4}, std::vector<int>{4, 4, 3},
                                           std::vector<int>{0, 4, 4}}) {
        QuadMesh<double> mesh = uneven(widths);
        const std::vector<double> before = coordinates(mesh);
        QuadMesh<double> same = uneven(widths);
        // A mesh of the same height and width whose curves are all that wide.
        QuadMesh<double> even(3, 3, mesh.getWidth(), 0, 0, false);
        for (int l = 0; l < 3; ++l)
            for (int k = 0; k < mesh.getWidth(); ++k) even[l][k] = vec<double>({1, 0, double(l)});
        const std::vector<const QuadMesh<double>*> others{&even};
        const struct {
            const char* name;
            std::function<void()> call;
            const char* where;
        } cases[] = {
            {"resample into it", [&] { stack.resample(mesh); }, "void CurveStack<T>::resample(QuadMesh<T>&) const"},
            {"interpolate", [&] { stack.interpolate(mesh); },
             "QuadMesh<T> CurveStack<T>::interpolate(const QuadMesh<T>&) const"},
            {"resampling error", [&] { stack.resamplingError(mesh); },
             "Vector<T> CurveStack<T>::resamplingError(const QuadMesh<T>&) const"},
            {"triangles", [&] { mesh.toTriMesh(false); }, "TriMesh<T> QuadMesh<T>::toTriMesh(const bool) const"},
            {"match", [&] { mesh.findMatch(same); }, "unsigned int QuadMesh::findMatch(const QuadMesh&) const"},
            {"match onto it", [&] { even.findMatch(mesh); }, "unsigned int QuadMesh::findMatch(const QuadMesh&) const"},
            {"turn", [&] { mesh.match(same); }, "unsigned int QuadMesh::findMatch(const QuadMesh&) const"},
            {"variance about it", [&] { QuadMesh<double>::varianceMap(mesh, others); },
             "Matrix<T> QuadMesh<T>::varianceMap(const QuadMesh&, const std::vector<const QuadMesh<T>*>&)"},
        };
        for (const auto& c : cases) {
            const std::string label = std::string(c.name) + ", widths " + std::to_string(widths[0]) + " " +
                                      std::to_string(widths[1]) + " " + std::to_string(widths[2]);
            expectError<SizeError>(c.call, c.where, what, labelled(label));
        }
        EXPECT_EQ(coordinates(mesh), before);
        EXPECT_FALSE(mesh.isOpen());
    }
}

// interpolate reads each row's height from its third coordinate.
TEST(QuadMeshGrid, InterpolationRefusesRowsOfFewerThanThreeCoordinates) {
    CurveStack<double> stack;
    for (int l = 0; l < 3; ++l) stack.append(circle<double>(6, 1.0, l));
    QuadMesh<double> flat(2, 3, 4, 0, 0, false);
    for (int l = 0; l < 3; ++l)
        for (int k = 0; k < 4; ++k) flat[l][k] = vec<double>({double(k), double(l)});
    const char* three = "Vertices need at least three coordinates";
    expectError<SizeError>([&] { stack.interpolate(flat); },
                           "QuadMesh<T> CurveStack<T>::interpolate(const QuadMesh<T>&) const", three);
    expectError<SizeError>([&] { stack.resamplingError(flat); },
                           "QuadMesh<T> CurveStack<T>::interpolate(const QuadMesh<T>&) const", three);
}

// ------------------------------------------------------- caps in the set

namespace {

int timesListed(const QuadMesh<double>& mesh, const Shape<double>* shape) {
    int n = 0;
    const ShapeSet<double>& set = *mesh.getExtensions();
    for (int i = 0; i < set.getNumShapes(); ++i)
        if (set[i] == shape) ++n;
    return n;
}

}  // namespace

// A cap filled again is listed once: a second entry would outlive the cap
// when the mesh destroys it (a later division then read freed memory) and
// divide a cap of the caller's twice.
TEST(QuadMeshCaps, ACapIsListedOnceHoweverOftenItIsFilled) {
    QuadMesh<double> mesh = tube<double>(3);
    mesh.buildBeginCap();
    const QuadMesh<double>* owned = mesh.getBeginCap();
    mesh.buildCap(mesh.getFirstCurve(), *mesh.getBeginCap());
    EXPECT_EQ(mesh.getBeginCap(), owned);
    EXPECT_EQ(timesListed(mesh, owned), 1);
    mesh.destroyBeginCap();
    EXPECT_EQ(mesh.getExtensions()->getNumShapes(), 0);
    const std::vector<double> whole = coordinates(mesh);
    mesh /= 2.0;
    const std::vector<double> halved = coordinates(mesh);
    for (std::size_t i = 0; i < whole.size(); ++i) EXPECT_EQ(halved[i], whole[i] / 2) << i;

    QuadMesh<double> cap(3, 10, 4, 0, 0, false);
    mesh.buildCap(mesh.getLastCurve(), cap);
    mesh.buildCap(mesh.getLastCurve(), cap);
    EXPECT_EQ(timesListed(mesh, &cap), 1);
    const std::vector<double> capBefore = coordinates(cap);
    mesh /= 4.0;
    const std::vector<double> capAfter = coordinates(cap);
    for (std::size_t i = 0; i < capBefore.size(); ++i) EXPECT_EQ(capAfter[i], capBefore[i] / 4) << i;
    mesh.getExtensions()->removeShape(&cap);
}

// A mesh listed among its own extensions, directly or through a cap that
// lists it, would divide itself without end.
TEST(QuadMeshCaps, AMeshIsNotACapOfItself) {
    const char* where = "void QuadMesh<T>::buildCap(const Curve<T>&, QuadMesh&)";
    const char* what = "A mesh cannot be a cap of itself";
    QuadMesh<double> mesh = tube<double>(10);
    const std::vector<double> before = coordinates(mesh);
    expectError<ValueError>([&] { mesh.buildCap(mesh.getFirstCurve(), mesh); }, where, what, labelled("itself"));
    EXPECT_EQ(coordinates(mesh), before);
    EXPECT_EQ(mesh.getExtensions()->getNumShapes(), 0);

    // Its own cap, filling a cap with the mesh.
    mesh.buildBeginCap();
    QuadMesh<double>& own = *mesh.getBeginCap();
    expectError<ValueError>([&] { own.buildCap(own.getFirstCurve(), mesh); }, where, what,
                            labelled("through its own cap"));
    // Two meshes as each other's caps.
    QuadMesh<double> other = tube<double>(10);
    other.buildCap(other.getFirstCurve(), mesh);
    expectError<ValueError>([&] { mesh.buildCap(mesh.getFirstCurve(), other); }, where, what,
                            labelled("each other's"));
    EXPECT_EQ(mesh.getExtensions()->getNumShapes(), 1);
    EXPECT_EQ(own.getExtensions()->getNumShapes(), 0);
    // The division ends.
    other /= 2.0;
    other.getExtensions()->removeShape(&mesh);
}

// The cap's extensions are searched for the mesh without recursion, each
// shape once: a chain far longer than a call stack holds, and sets that
// share and loop among themselves without reaching the mesh.
TEST(QuadMeshCaps, TheSearchForTheMeshEndsOnLongChainsAndLoops) {
    const char* where = "void QuadMesh<T>::buildCap(const Curve<T>&, QuadMesh&)";
    const char* what = "A mesh cannot be a cap of itself";
    QuadMesh<double> mesh = tube<double>(3);
    QuadMesh<double> cap(3, 10, 4, 0, 0, false);
    std::vector<std::unique_ptr<Vertices<double>>> chain;
    const int n = 200000;
    for (int i = 0; i < n; ++i) {
        chain.emplace_back(newPoints<double>({{double(i)}}));
        if (i > 0) chain[i - 1]->getExtensions()->addShape(chain[i].get(), false);
    }
    cap.getExtensions()->addShape(chain.front().get(), false);
    // Every link also lists the one before it: each shape is reached many
    // times, and the links loop.
    for (int i = 1; i < n; ++i) chain[i]->getExtensions()->addShape(chain[i - 1].get(), false);
    chain.back()->getExtensions()->addShape(&mesh, false);
    expectError<ValueError>([&] { mesh.buildCap(mesh.getFirstCurve(), cap); }, where, what, labelled("at the end"));
    EXPECT_EQ(mesh.getExtensions()->getNumShapes(), 0);
    chain.back()->getExtensions()->removeShape(&mesh);
    mesh.buildCap(mesh.getFirstCurve(), cap);
    EXPECT_EQ(mesh.getExtensions()->getNumShapes(), 1);
    mesh.getExtensions()->removeShape(&cap);
}

// A rebuild that fails leaves the cap the mesh had, listed once.
TEST(QuadMeshCaps, AFailedRebuildKeepsTheCap) {
    QuadMesh<double> mesh = tube<double>(3);
    mesh.buildCaps();
    const QuadMesh<double>* end = mesh.getEndCap();
    const std::vector<double> capBefore = coordinates(*end);
    mesh[2].setSize(0, false);
    expectError<SizeError>([&] { mesh.buildEndCap(); }, "Vector<T> Shape<T>::cog() const",
                           "This shape contains no vertex");
    EXPECT_EQ(mesh.getEndCap(), end);
    EXPECT_EQ(timesListed(mesh, end), 1);
    EXPECT_EQ(mesh.getExtensions()->getNumShapes(), 2);
    EXPECT_EQ(coordinates(*end), capBefore);
}

// The rim is copied from the curve's slots: a curve with index entries but no
// server, or naming slots past its server's capacity, is refused before the
// cap changes.
TEST(QuadMeshCaps, ARimWithoutItsSlotsIsRefused) {
    QuadMesh<double> mesh = tube<double>(3);
    QuadMesh<double> cap(3, 10, 4, 0, 0, false);
    const std::vector<double> before = coordinates(cap);
    Curve<double> none;
    none.setSize(4, true);
    Curve<double> beyond = circle<double>(4, 1.0, 0.0);
    beyond.setSize(6, true);
    const char* where = "void QuadMesh<T>::buildCap(const Curve<T>&, QuadMesh&)";
    expectError<UsageError>([&] { mesh.buildCap(none, cap); }, where,
                            "A shape lists vertices without a vertex server", labelled("no server"));
    expectError<UsageError>([&] { mesh.buildCap(beyond, cap); }, where,
                            "The index list names a slot past the vertex server's capacity", labelled("past"));
    EXPECT_EQ(coordinates(cap), before);
    EXPECT_EQ(mesh.getExtensions()->getNumShapes(), 0);
}

// ------------------------------------------------------ caps beneath caps

namespace {

// The caps of mesh in walk order, each before the caps beneath it and a
// begin cap's before the end cap's; a loop, as the chains are deep.
std::vector<const QuadMesh<double>*> capsBeneath(const QuadMesh<double>& mesh) {
    std::vector<const QuadMesh<double>*> out;
    std::vector<const QuadMesh<double>*> pending{&mesh};
    while (!pending.empty()) {
        const QuadMesh<double>* m = pending.back();
        pending.pop_back();
        if (m != &mesh) out.push_back(m);
        if (m->hasEndCap()) pending.push_back(m->getEndCap());
        if (m->hasBeginCap()) pending.push_back(m->getBeginCap());
    }
    return out;
}

// The entries of a mesh's extension set.
std::vector<const Shape<double>*> entries(const QuadMesh<double>& mesh) {
    std::vector<const Shape<double>*> out;
    const ShapeSet<double>& set = *mesh.getExtensions();
    for (int i = 0; i < set.getNumShapes(); ++i) out.push_back(set[i]);
    return out;
}

// copy has a new cap wherever source has one, to any depth, with the same
// coordinates, on the same server as the cap it copies when sharing, on
// another one when not; each copy's extension set lists its begin cap, then
// its end cap, after rootEntries for copy itself.
void expectCopiedCaps(const QuadMesh<double>& source, const QuadMesh<double>& copy, bool sharing,
                      const std::vector<const Shape<double>*>& rootEntries = {}) {
    const std::vector<const QuadMesh<double>*> from = capsBeneath(source);
    const std::vector<const QuadMesh<double>*> to = capsBeneath(copy);
    ASSERT_EQ(to.size(), from.size());
    std::vector<const QuadMesh<double>*> pairs[2] = {{&source}, {&copy}};
    pairs[0].insert(pairs[0].end(), from.begin(), from.end());
    pairs[1].insert(pairs[1].end(), to.begin(), to.end());
    for (std::size_t k = 0; k < pairs[0].size(); ++k) {
        const QuadMesh<double>& s = *pairs[0][k];
        const QuadMesh<double>& c = *pairs[1][k];
        SCOPED_TRACE(testing::Message() << "mesh " << k << " in walk order");
        ASSERT_NE(&c, &s);
        ASSERT_EQ(c.hasBeginCap(), s.hasBeginCap());
        ASSERT_EQ(c.hasEndCap(), s.hasEndCap());
        ASSERT_EQ(c.getServer() == s.getServer(), sharing);
        ASSERT_EQ(coordinates(c), coordinates(s));
        std::vector<const Shape<double>*> listed = k == 0 ? rootEntries : std::vector<const Shape<double>*>{};
        if (c.hasBeginCap()) listed.push_back(c.getBeginCap());
        if (c.hasEndCap()) listed.push_back(c.getEndCap());
        ASSERT_EQ(entries(c), listed);
    }
}

// The stack of the threads that onSmallStack runs on, and a depth of caps
// that a call per cap would overflow it with (a few bytes a call): as a few
// hundred thousand would overflow a process's main stack, at a fraction of
// the memory.
const std::size_t kSmallStack = 256 * 1024;
const int kDeep = 20000;

// Runs f on a thread of a kSmallStack stack, passing its exceptions on.
void onSmallStack(const std::function<void()>& f) {
    struct Call {
        const std::function<void()>* f;
        std::exception_ptr error;
    } call{&f, nullptr};
    pthread_attr_t attributes;
    ASSERT_EQ(pthread_attr_init(&attributes), 0);
    ASSERT_EQ(pthread_attr_setstacksize(&attributes, kSmallStack), 0);
    pthread_t thread;
    void* (*run)(void*) = [](void* p) -> void* {
        Call& c = *static_cast<Call*>(p);
        try {
            (*c.f)();
        } catch (...) {
            c.error = std::current_exception();
        }
        return nullptr;
    };
    ASSERT_EQ(pthread_create(&thread, &attributes, run, &call), 0);
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attributes);
    if (call.error) std::rethrow_exception(call.error);
}

// A closed mesh of ten rings of three vertices, the first of depth caps
// each built on the one before: the begin cap of the mesh, the end cap of
// that cap, the begin cap of that one, and so on.
std::unique_ptr<QuadMesh<double>> capChain(int depth) {
    std::unique_ptr<QuadMesh<double>> root(new QuadMesh<double>(tube<double>(10, 3)));
    QuadMesh<double>* m = root.get();
    for (int i = 0; i < depth; ++i) {
        if (i % 2 == 0) {
            m->buildBeginCap();
            m = m->getBeginCap();
        } else {
            m->buildEndCap();
            m = m->getEndCap();
        }
    }
    return root;
}

}  // namespace

// Copies, assignments and destruction keep every cap at its place, and the
// set of each copy lists its begin cap, then its end cap (whatever order
// the copied mesh built them in); a foreign entry of the copied mesh's set
// is not carried over, one of the assigned mesh's set stays in front.
TEST(QuadMeshCaps, CopiesKeepEveryCapAtItsPlace) {
    QuadMesh<double> source = tube<double>(10, 3);
    source.buildEndCap();
    source.buildBeginCap();
    source.getBeginCap()->buildEndCap();
    QuadMesh<double>& end = *source.getEndCap();
    end.buildEndCap();
    end.buildBeginCap();
    end.getBeginCap()->buildBeginCap();
    Vertices<double> foreign = points<double>({{1, 2, 3}});
    source.getExtensions()->addShape(&foreign, false);
    ASSERT_EQ(capsBeneath(source).size(), 6u);

    QuadMesh<double> copy(source);
    expectCopiedCaps(source, copy, true);
    std::unique_ptr<QuadMesh<double>> clone(source.clone());
    expectCopiedCaps(source, *clone, true);

    QuadMesh<double> target = tube<double>(10, 3);
    Vertices<double> kept = points<double>({{4, 5, 6}});
    target.getExtensions()->addShape(&kept, false);
    target.buildCaps();
    target = source;
    expectCopiedCaps(source, target, true, {&kept});

    // Through the mesh's own cap, and a cap taking its owner.
    target = *target.getEndCap();
    expectCopiedCaps(end, target, true, {&kept});
    *target.getBeginCap() = target;
    expectCopiedCaps(end, *target.getBeginCap(), true);

    // Destroying the copies left the source's caps alone.
    clone.reset();
    copy.destroyCaps();
    EXPECT_EQ(entries(copy), std::vector<const Shape<double>*>{});
    ASSERT_EQ(capsBeneath(source).size(), 6u);
    for (const QuadMesh<double>* cap : capsBeneath(source)) EXPECT_EQ(cap->getHeight(), 10);
    source.getExtensions()->removeShape(&foreign);
}

// An error below the caps is named with the addition once for each pair of
// meshes it went through: a height found to differ two caps down twice, a
// curve of the other closure one cap down three times.
TEST(QuadMeshCaps, ErrorsBelowTheCapsNameTheAdditionOncePerLevel) {
    const char* where = "void QuadMesh<T>::operator+=(const QuadMesh&)";
    QuadMesh<double> mesh = tube<double>(10, 3);
    mesh.buildBeginCap();
    mesh.getBeginCap()->buildBeginCap();
    QuadMesh<double> taller(mesh);
    taller.detach();
    taller.getBeginCap()->getBeginCap()->append(circle<double>(3, 1, 20));
    expectError<Exception>([&] { mesh += taller; }, where, "Incompatible mesh heights", withCalls({where, where}));
    QuadMesh<double> open(mesh);
    open.detach();
    (*open.getBeginCap())[4].setOpen(true);
    expectError<Exception>([&] { mesh += open; }, "void Shape<T>::operator+=(const Shape&)",
                           "Shapes are not compatible for addition", withCalls({where, where}));
    (*open.getBeginCap()->getBeginCap())[4].setOpen(true);
    (*open.getBeginCap())[4].setOpen(false);
    expectError<Exception>([&] { mesh += open; }, "void Shape<T>::operator+=(const Shape&)",
                           "Shapes are not compatible for addition", withCalls({where, where, where}));
}

// A chain of caps far deeper than a call per level could go on a small
// stack (each cap a cap of the one before) is copied, assigned, added,
// detached and destroyed.
TEST(QuadMeshCaps, ChainsOfCapsDeeperThanTheCallStack) {
    onSmallStack([] {
        const std::unique_ptr<QuadMesh<double>> chain = capChain(kDeep);
        const QuadMesh<double>& first = *chain->getBeginCap();
        {
            QuadMesh<double> copy(*chain);
            expectCopiedCaps(*chain, copy, true);
            const std::unique_ptr<QuadMesh<double>> clone(chain->clone());
            expectCopiedCaps(*chain, *clone, true);
        }
        {
            QuadMesh<double> target = tube<double>(10, 3);
            target.buildCaps();
            target = *chain;
            expectCopiedCaps(*chain, target, true);
            // Through its own cap: the mesh takes the cap's curves and caps.
            target = *target.getBeginCap();
            expectCopiedCaps(first, target, true);
            target.destroyCaps();
            EXPECT_EQ(entries(target), std::vector<const Shape<double>*>{});
        }

        // Added cap by cap, on private servers.
        QuadMesh<double> copy(*chain);
        copy.detach();
        expectCopiedCaps(*chain, copy, false);
        copy += *chain;
        const std::vector<const QuadMesh<double>*> from = capsBeneath(*chain);
        const std::vector<const QuadMesh<double>*> sums = capsBeneath(copy);
        ASSERT_EQ(sums.size(), from.size());
        for (int k : {0, kDeep / 2, kDeep - 1}) {
            const std::vector<double> once = coordinates(*from[k]);
            std::vector<double> twice = coordinates(*sums[k]);
            for (double& x : twice) x /= 2;
            EXPECT_EQ(twice, once) << k;
        }
        copy -= *chain;
        expectCopiedCaps(*chain, copy, false);

        // Added its own begin cap, which has no begin cap: the curves take
        // the cap's, and the whole chain goes.
        const std::vector<double> curves = coordinates(copy);
        const std::vector<double> cap = coordinates(first);
        copy += *copy.getBeginCap();
        EXPECT_FALSE(copy.hasBeginCap() || copy.hasEndCap());
        EXPECT_EQ(entries(copy), std::vector<const Shape<double>*>{});
        const std::vector<double> sum = coordinates(copy);
        ASSERT_EQ(sum.size(), curves.size());
        for (std::size_t i = 0; i < sum.size(); ++i) EXPECT_EQ(sum[i], curves[i] + cap[i]) << i;
    });
}

// The mean of meshes whose caps nest far deeper than a call per level could
// go on a small stack holds, at every depth, the mean of the caps there.
TEST(QuadMeshCaps, MeanOfChainsDeeperThanTheCallStack) {
    onSmallStack([] {
        const std::unique_ptr<QuadMesh<double>> chain = capChain(kDeep);
        QuadMesh<double> doubled(*chain);
        doubled.detach();
        doubled += *chain;
        ShapeSet<double> set;
        set.addShape(chain.get(), false);
        set.addShape(&doubled, false);
        const std::unique_ptr<Shape<double>> mean(set.average());
        const std::vector<const QuadMesh<double>*> from = capsBeneath(*chain);
        const std::vector<const QuadMesh<double>*> means = capsBeneath(dynamic_cast<QuadMesh<double>&>(*mean));
        ASSERT_EQ(means.size(), from.size());
        for (int k : {0, 1, kDeep / 2, kDeep - 1}) {
            // x and 2x average to 1.5x, exactly for these small coordinates.
            const std::vector<double> once = coordinates(*from[k]);
            const std::vector<double> got = coordinates(*means[k]);
            ASSERT_EQ(got.size(), once.size());
            for (std::size_t i = 0; i < got.size(); ++i) EXPECT_DOUBLE_EQ(got[i], 1.5 * once[i]) << k << " " << i;
        }
    });
}

// Colour meshes of colour meshes, far deeper than a call per level could
// go on a small stack, are deleted when replaced and with their mesh.
TEST(QuadMeshColours, ChainsOfColoursDeeperThanTheCallStack) {
    onSmallStack([] {
        auto colourChain = [](QuadMesh<double>& mesh) {
            QuadMesh<int>* colours = new QuadMesh<int>();
            mesh.setVertexColors(colours);
            for (int i = 0; i < kDeep; ++i) {
                colours->setVertexColors(new QuadMesh<int>());
                colours = colours->getVertexColors();
            }
        };
        QuadMesh<double> mesh;
        colourChain(mesh);
        mesh.setVertexColors(nullptr);
        EXPECT_FALSE(mesh.hasVertexColors());
        colourChain(mesh);
        EXPECT_TRUE(mesh.hasVertexColors());
    });
}
