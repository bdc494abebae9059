#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <functional>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "common/builders.h"
#include "common/errortesting.h"
#include "common/typelists.h"
#include "geometry/trimesh.h"
#include "support/matherror.h"
#include "support/sizeerror.h"
#include "support/typeerror.h"
#include "support/usageerror.h"

using namespace testkit;

namespace {

template <typename T>
TriMesh<T> cube() {
    return testkit::mesh<T>(testkit::cubeCorners(), testkit::cubeTriangles());
}

template <typename T>
TriMesh<T> reversedCube() {
    auto tris = testkit::cubeTriangles();
    for (auto& t : tris) std::swap(t[1], t[2]);
    return testkit::mesh<T>(testkit::cubeCorners(), tris);
}

// The corner tetrahedron (0,0,0), (1,0,0), (0,1,0), (0,0,1), faces outward.
template <typename T>
TriMesh<T> tetrahedron() {
    return testkit::mesh<T>({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {{0, 2, 1}, {0, 1, 3}, {0, 3, 2}, {1, 2, 3}});
}

template <typename T>
class TriMeshMeasuresTest : public ::testing::Test {};
TYPED_TEST_SUITE(TriMeshMeasuresTest, RealTypes);

TYPED_TEST(TriMeshMeasuresTest, AreaAndVolumeOfKnownSolids) {
    using T = TypeParam;
    const double tol = std::is_same<T, float>::value ? 1e-6 : 1e-14;
    EXPECT_EQ(cube<T>().area(), T(6));
    EXPECT_EQ(cube<T>().volume(), T(1));
    EXPECT_EQ(reversedCube<T>().volume(), T(-1));
    const double radius = std::cbrt(3.0 / (4.0 * M_PI));  // about 0.6204
    EXPECT_NEAR(static_cast<double>(cube<T>().equivalentRadius()), radius, tol);
    EXPECT_NEAR(static_cast<double>(reversedCube<T>().equivalentRadius()), radius, tol);
    EXPECT_NEAR(static_cast<double>(tetrahedron<T>().area()), 1.5 + std::sqrt(3.0) / 2, tol);
    EXPECT_NEAR(static_cast<double>(tetrahedron<T>().volume()), 1.0 / 6, tol);
    const TriMesh<T> one = testkit::mesh<T>({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}});
    EXPECT_EQ(one.area(), T(0.5));
}

TYPED_TEST(TriMeshMeasuresTest, VolumeDoesNotDependOnWhereTheSolidIs) {
    using T = TypeParam;
    TriMesh<T> moved = cube<T>();
    moved.translate(vec<T>({100, -50, 7}));
    EXPECT_NEAR(static_cast<double>(moved.volume()), 1.0, 1e-5);
    EXPECT_NEAR(static_cast<double>(moved.area()), 6.0, 1e-4);
    // Scaling by 2 multiplies the volume by 8 and the area by 4.
    TriMesh<T> big = cube<T>();
    big *= T(2);
    EXPECT_EQ(big.volume(), T(8));
    EXPECT_EQ(big.area(), T(24));
}

TEST(TriMeshMeasuresTest, IntegerVolumeAndRadius) {
    EXPECT_EQ(cube<int>().volume(), 1);
    EXPECT_EQ(reversedCube<int>().volume(), -1);
    EXPECT_EQ(cube<int>().equivalentRadius(), 0);  // 0.62 truncated
    TriMesh<int> big = cube<int>();
    big *= 3;
    EXPECT_EQ(big.volume(), 27);
    EXPECT_EQ(big.equivalentRadius(), 1);  // (81 / 4 pi)^(1/3) = 1.86
    EXPECT_EQ(TriMesh<int>(3, 2, 0, 0).area(), 0);
}

TEST(TriMeshMeasuresTest, Errors) {
    TriMesh<double> flat = testkit::mesh<double>({{0, 0}, {1, 0}, {0, 1}}, {{0, 1, 2}});
    TriMesh<double> noVertex(3, 0, 0, 0);
    TriMesh<double> noTriangle(3, 2, 0, 0);
    noTriangle[0].setZeros(3);
    noTriangle[1].setZeros(3);
    TriMesh<int> icube = cube<int>();
    Vector<double> q;
    Vector<int> iq;
    const struct {
        const char* name;
        std::function<void()> call;
        const char* where;
        const char* what;
    } sizeCases[] = {
        {"area in 2-D", [&] { flat.area(); }, "Vector vectorProduct(const Vector&) const",
         "At least one vector have a size different from 3"},
        {"volume without vertices", [&] { noVertex.volume(); }, "Vector<T> Shape<T>::cog() const",
         "This shape contains no vertex"},
        {"volume without triangles", [&] { noTriangle.volume(); }, "T Vector<T>::sum() const",
         "This vector is empty."},
        {"volume in 2-D", [&] { flat.volume(); }, "T TriMesh<T>::volume() const", "Space dimension is below 3"},
        {"radius in 2-D", [&] { flat.equivalentRadius(); }, "T TriMesh<T>::equivalentRadius() const",
         "Space dimension is not 3"},
        {"closest point without vertices", [&] { noVertex.closestPoint(vec<double>({0, 0, 0}), q); },
         "T TriMesh<T>::closestPoint(const Vector<T>&,Vector<T>&) const", "This shape contains no vertex"},
        {"containment in 2-D", [&] { flat.contains(vec<double>({0, 0})); },
         "bool TriMesh<T>::contains(const Vector<T>&) const", "Space dimension is below 3"},
    };
    for (const auto& c : sizeCases) {
        expectError<SizeError>([&] { c.call(); }, c.where, c.what, labelled(c.name));
    }
    const struct {
        const char* name;
        std::function<void()> call;
        const char* where;
    } typeCases[] = {
        {"area", [&] { icube.area(); }, "int Vector<int>::norm() const"},
        {"closest point", [&] { icube.closestPoint(vec<int>({0, 0, 0}), iq); },
         "closestPoint(const Vectori&,Vectori&) const"},
        {"closest point, empty mesh", [&] { TriMesh<int>().closestPoint(vec<int>({0, 0, 0}), iq); },
         "closestPoint(const Vectori&,Vectori&) const"},
        {"containment", [&] { icube.contains(vec<int>({0, 0, 0})); },
         "bool TriMesh<int>::contains(const Vector<int>&) const"},
        {"containment, empty mesh", [&] { TriMesh<int>().contains(vec<int>({0, 0, 0})); },
         "bool TriMesh<int>::contains(const Vector<int>&) const"},
    };
    for (const auto& c : typeCases)
        expectError<TypeError>(c.call, c.where, "Method not available for type 'int'", labelled(c.name));
}

TYPED_TEST(TriMeshMeasuresTest, ClosestPoint) {
    using T = TypeParam;
    const double tol = std::is_same<T, float>::value ? 1e-6 : 1e-14;
    const TriMesh<T> c = cube<T>();
    const struct {
        const char* name;
        std::vector<double> p, q;
        double distance;
    } cases[] = {
        {"above the top face", {0.25, 0.5, 3}, {0.25, 0.5, 1}, 2},
        {"beyond a corner", {2, 2, 2}, {1, 1, 1}, std::sqrt(3.0)},
        {"beside an edge", {0.5, -1, -1}, {0.5, 0, 0}, std::sqrt(2.0)},
        {"inside, nearest the left face", {0.1, 0.5, 0.5}, {0, 0.5, 0.5}, 0.1},
        {"on a face", {1, 0.3, 0.6}, {1, 0.3, 0.6}, 0},
    };
    for (const auto& k : cases) {
        Vector<T> q;
        const T d = c.closestPoint(vec<T>({k.p[0], k.p[1], k.p[2]}), q);
        EXPECT_NEAR(static_cast<double>(d), k.distance, tol) << k.name;
        ASSERT_EQ(q.getSize(), 3) << k.name;
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(static_cast<double>(q[i]), k.q[i], tol) << k.name;
    }
    // Without triangles: the first vertex.
    TriMesh<T> points = testkit::mesh<T>({{3, 0, 4}, {0, 0, 0}}, {});
    Vector<T> q;
    EXPECT_EQ(points.closestPoint(vec<T>({0, 0, 0}), q), T(5));
    EXPECT_EQ(values(q), (std::vector<double>{3, 0, 4}));
}

TYPED_TEST(TriMeshMeasuresTest, ContainmentAgainstTheCubeItself) {
    using T = TypeParam;
    const TriMesh<T> c = cube<T>();
    const struct {
        const char* name;
        std::vector<double> p;
        bool inside;
    } cases[] = {
        {"centre", {0.5, 0.5, 0.5}, true},
        {"far outside", {2, 0.5, 0.5}, false},
        {"near a corner inside", {0.01, 0.02, 0.03}, true},
        {"on the top face", {0.3, 0.6, 1}, true},
        {"a corner", {1, 1, 1}, true},
        {"just outside a face", {0.5, 0.5, 1.001}, false},
        {"on a face diagonal", {0.5, 0.5, 0}, true},
        {"where the first ray leaves through an edge", {0.5, 0.5, 0.8}, true},
        {"on an edge the first rays pass along", {0, 0, 0.25}, true},
    };
    for (const auto& k : cases)
        EXPECT_EQ(c.contains(vec<T>({k.p[0], k.p[1], k.p[2]})), k.inside) << k.name;

    // Random points against the closed-form answer (fixed seed).
    std::mt19937 gen(12345);
    std::uniform_real_distribution<double> u(-0.5, 1.5);
    int inside = 0;
    for (int n = 0; n < 300; ++n) {
        const double x = u(gen), y = u(gen), z = u(gen);
        const bool expected = x >= 0 && x <= 1 && y >= 0 && y <= 1 && z >= 0 && z <= 1;
        inside += expected;
        EXPECT_EQ(c.contains(vec<T>({x, y, z})), expected) << x << " " << y << " " << z;
    }
    EXPECT_GT(inside, 10);
}

// A box with each face cut into n by n squares of two triangles, outward.
// Coordinate a (0 to n) of axis c is at(c, a), the same on every face, so
// the faces meet exactly.
template <typename T, typename At>
TriMesh<T> gridBoxAt(int n, At at) {
    std::vector<T> pts;
    std::vector<std::vector<unsigned int>> tris;
    for (int axis = 0; axis < 3; ++axis)
        for (int side = 0; side < 2; ++side) {
            const int u = (axis + 1) % 3, v = (axis + 2) % 3;
            const unsigned int first = static_cast<unsigned int>(pts.size() / 3);
            for (int a = 0; a <= n; ++a)
                for (int b = 0; b <= n; ++b) {
                    T q[3];
                    q[axis] = at(axis, side * n);
                    q[u] = at(u, a);
                    q[v] = at(v, b);
                    pts.insert(pts.end(), q, q + 3);
                }
            for (unsigned int a = 0; a < static_cast<unsigned int>(n); ++a)
                for (unsigned int b = 0; b < static_cast<unsigned int>(n); ++b) {
                    const unsigned int p00 = first + a * (n + 1) + b, p10 = p00 + n + 1;
                    // u x v points along +axis.
                    if (side == 1) {
                        tris.push_back({p00, p10, p10 + 1});
                        tris.push_back({p00, p10 + 1, p00 + 1});
                    } else {
                        tris.push_back({p00, p10 + 1, p10});
                        tris.push_back({p00, p00 + 1, p10 + 1});
                    }
                }
        }
    TriMesh<T> m(3, static_cast<int>(pts.size() / 3), 0, 0);
    for (int k = 0; k < m.getNumVertices(); ++k)
        for (int j = 0; j < 3; ++j) m[k][j] = pts[static_cast<std::size_t>(3 * k + j)];
    for (const auto& t : tris) m.addTriangle(t[0], t[1], t[2]);
    return m;
}

// The box [lo, hi] so cut, with coordinate a of axis c lo + (hi - lo) a / n
// in T.
template <typename T>
TriMesh<T> gridBox(const std::vector<double>& lo, const std::vector<double>& hi, int n) {
    return gridBoxAt<T>(n, [&](int c, int a) { return static_cast<T>(lo[c] + (hi[c] - lo[c]) * a / n); });
}

// Every point of a grid of step (hi - lo) / steps over the box widened by
// one step, on faces, edges and corners included, against the box's closed
// ranges.
template <typename T>
void expectContainmentOfTheBox(const TriMesh<T>& m, const std::vector<double>& lo, const std::vector<double>& hi,
                               int n, const std::string& name, int steps = 12) {
    int wrong = 0;
    for (int i = -1; i <= steps + 1; ++i)
        for (int j = -1; j <= steps + 1; ++j)
            for (int k = -1; k <= steps + 1; ++k) {
                const int at[3] = {i, j, k};
                Vector<T> p(3);
                bool inside = true;
                for (int c = 0; c < 3; ++c) {
                    p[c] = static_cast<T>(lo[c] + (hi[c] - lo[c]) * at[c] / steps);
                    inside = inside && static_cast<T>(lo[c]) <= p[c] &&
                             p[c] <= static_cast<T>(lo[c] + (hi[c] - lo[c]) * n / n);
                }
                if (m.contains(p) != inside && ++wrong <= 3)
                    ADD_FAILURE() << name << ": (" << static_cast<double>(p[0]) << ", " << static_cast<double>(p[1])
                                  << ", " << static_cast<double>(p[2]) << ") should be " << (inside ? "in" : "out");
            }
    EXPECT_EQ(wrong, 0) << name;
}

// Rays through edges and grid lines are common here: every one must be
// noticed, on every scale.
TYPED_TEST(TriMeshMeasuresTest, ContainmentInBoxesAgainstTheirRanges) {
    using T = TypeParam;
    const struct {
        const char* name;
        std::vector<double> lo, hi;
        int n;
        int steps;
    } boxes[] = {
        {"unit cube of 12 triangles", {0, 0, 0}, {1, 1, 1}, 1, 12},
        {"unit cube cut 2 by 2", {0, 0, 0}, {1, 1, 1}, 2, 12},
        {"unit cube cut 3 by 3", {0, 0, 0}, {1, 1, 1}, 3, 12},
        {"box of sides 2, 3, 5", {0, 0, 0}, {2, 3, 5}, 2, 12},
        {"box of sides 100, 60, 30", {-40, 0, 10}, {60, 60, 40}, 3, 12},
        {"box of sides 0.01, 0.02, 0.03", {0, 0, 0}, {0.01, 0.02, 0.03}, 2, 12},
        // A lattice point on every other grid line.
        {"box cut 20 by 20", {0, 0, 0}, {2.1, 0.9, 1.3}, 20, 8},
    };
    for (const auto& b : boxes)
        expectContainmentOfTheBox(gridBox<T>(b.lo, b.hi, b.n), b.lo, b.hi, b.n, b.name, b.steps);
}

// A box with a box-shaped cavity, whose faces point into the cavity: the
// points of the cavity's open inside are out, those of its faces in.
TYPED_TEST(TriMeshMeasuresTest, ContainmentInAHollowBox) {
    using T = TypeParam;
    const TriMesh<T> outer = gridBox<T>({0, 0, 0}, {4, 4, 4}, 4);
    const TriMesh<T> inner = gridBox<T>({1, 1, 1}, {3, 2, 3}, 2);
    testkit::Points pts;
    std::vector<std::vector<unsigned int>> tris;
    for (const TriMesh<T>* part : {&outer, &inner}) {
        const unsigned int first = static_cast<unsigned int>(pts.size());
        for (int v = 0; v < part->getNumVertices(); ++v) pts.push_back(values((*part)[v]));
        for (int t = 0; t < part->getNumTriangles(); ++t) {
            const Vector<unsigned int>& c = part->getTriangleIndexes(static_cast<unsigned int>(t));
            if (part == &outer)
                tris.push_back({first + c[0], first + c[1], first + c[2]});
            else
                tris.push_back({first + c[0], first + c[2], first + c[1]});
        }
    }
    const TriMesh<T> hollow = testkit::mesh<T>(pts, tris);
    int wrong = 0;
    for (int i = -1; i <= 17; ++i)
        for (int j = -1; j <= 17; ++j)
            for (int k = -1; k <= 17; ++k) {
                const double p[3] = {i * 0.25, j * 0.25, k * 0.25};
                const bool inOuter = p[0] >= 0 && p[0] <= 4 && p[1] >= 0 && p[1] <= 4 && p[2] >= 0 && p[2] <= 4;
                const bool inCavity = p[0] > 1 && p[0] < 3 && p[1] > 1 && p[1] < 2 && p[2] > 1 && p[2] < 3;
                if (hollow.contains(vec<T>({p[0], p[1], p[2]})) != (inOuter && !inCavity) && ++wrong <= 3)
                    ADD_FAILURE() << "(" << p[0] << ", " << p[1] << ", " << p[2] << ")";
            }
    EXPECT_EQ(wrong, 0);
}

// A triangle without area cannot be crossed, wherever it is listed: the
// cube's own triangles decide. A point on its segment lies on the mesh.
TYPED_TEST(TriMeshMeasuresTest, TrianglesWithoutAreaAreNotCrossed) {
    using T = TypeParam;
    testkit::Points corners = testkit::cubeCorners();
    corners.push_back({0.5, 0.5, 0.5});
    const struct {
        const char* name;
        std::vector<unsigned int> flat;
        bool first;
    } cases[] = {
        {"repeated corner (2, 4, 4) listed first", {2, 4, 4}, true},
        {"repeated corner (2, 4, 4) listed last", {2, 4, 4}, false},
        {"collinear corners along the diagonal, first", {0, 8, 6}, true},
        {"collinear corners along the diagonal, last", {0, 8, 6}, false},
    };
    const std::vector<double> lo = {0, 0, 0}, hi = {1, 1, 1};
    for (const auto& c : cases) {
        auto tris = testkit::cubeTriangles();
        tris.insert(c.first ? tris.begin() : tris.end(), c.flat);
        const TriMesh<T> m = testkit::mesh<T>(corners, tris);
        EXPECT_TRUE(m.contains(vec<T>({0.4, 0.5, 0.8}))) << c.name;
        expectContainmentOfTheBox(m, lo, hi, 1, c.name);
    }
    // A flat triangle outside the cube, on the segment (2, 0, 0)-(2, 1, 0),
    // which widens the bounding box.
    testkit::Points more = testkit::cubeCorners();
    more.push_back({2, 0, 0});
    more.push_back({2, 1, 0});
    auto tris = testkit::cubeTriangles();
    tris.push_back({8, 9, 9});
    const TriMesh<T> m = testkit::mesh<T>(more, tris);
    EXPECT_TRUE(m.contains(vec<T>({2, 0.5, 0})));
    EXPECT_FALSE(m.contains(vec<T>({1.5, 0.5, 0.5})));
    EXPECT_FALSE(m.contains(vec<T>({2, 0.5, 0.5})));
    EXPECT_TRUE(m.contains(vec<T>({0.5, 0.5, 0.5})));
}

TYPED_TEST(TriMeshMeasuresTest, ContainmentInATetrahedronAndAnOpenSurface) {
    using T = TypeParam;
    const TriMesh<T> t = tetrahedron<T>();
    EXPECT_TRUE(t.contains(vec<T>({0.1, 0.1, 0.1})));
    EXPECT_FALSE(t.contains(vec<T>({0.5, 0.5, 0.5})));  // in the box, beyond the slanted face
    EXPECT_TRUE(t.contains(vec<T>({0.25, 0.25, 0.5})));  // on the slanted face
    // One triangle: a point in its bounding box is judged by parity alone.
    const TriMesh<T> sheet = testkit::mesh<T>({{0, 0, 0}, {1, 0, 1}, {0, 1, 1}}, {{0, 1, 2}});
    EXPECT_FALSE(sheet.contains(vec<T>({0.1, 0.1, 0.9})));
}

// ---------------------------------------------------------------------------
// Containment against the winding number

// The winding number of a closed mesh about p: the solid angles its
// triangles subtend at p (Van Oosterom and Strackee), summed over 4 pi, in
// long double from the mesh's own coordinates, scaled by 2^-e (which leaves
// the angles as they are) so that size 2^e becomes about 1. Away from the
// surface it is an integer: 0 outside, +-1 inside a consistently oriented
// surface.
template <typename T>
long double windingNumber(const TriMesh<T>& m, const Vector<T>& p, int e) {
    long double sum = 0;
    for (int t = 0; t < m.getNumTriangles(); ++t) {
        const Vector<unsigned int>& c = m.getTriangleIndexes(static_cast<unsigned int>(t));
        long double v[3][3], length[3];
        for (int k = 0; k < 3; ++k) {
            for (int i = 0; i < 3; ++i)
                v[k][i] = std::ldexp(
                    static_cast<long double>(m[static_cast<int>(c[k])][i]) - static_cast<long double>(p[i]), -e);
            length[k] = std::sqrt(v[k][0] * v[k][0] + v[k][1] * v[k][1] + v[k][2] * v[k][2]);
        }
        auto dot = [](const long double* a, const long double* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; };
        const long double det = v[0][0] * (v[1][1] * v[2][2] - v[1][2] * v[2][1]) +
                                v[0][1] * (v[1][2] * v[2][0] - v[1][0] * v[2][2]) +
                                v[0][2] * (v[1][0] * v[2][1] - v[1][1] * v[2][0]);
        const long double den = length[0] * length[1] * length[2] + dot(v[0], v[1]) * length[2] +
                                dot(v[1], v[2]) * length[0] + dot(v[2], v[0]) * length[1];
        sum += 2 * std::atan2(det, den);
    }
    return sum / (4 * std::acos(-1.0L));
}

// A mesh of the given vertices (computed in long double) and triangles,
// each vertex scaled by scale and moved by offset before it is rounded to T.
template <typename T>
TriMesh<T> meshOf(const std::vector<std::vector<long double>>& pts, const std::vector<std::vector<unsigned int>>& tris,
                  long double scale, long double offset) {
    TriMesh<T> m(3, static_cast<int>(pts.size()), 0, 0);
    for (std::size_t k = 0; k < pts.size(); ++k)
        for (int j = 0; j < 3; ++j) m[static_cast<int>(k)][j] = static_cast<T>(pts[k][j] * scale + offset);
    for (const auto& t : tris) m.addTriangle(t[0], t[1], t[2]);
    return m;
}

// A unit sphere of `rings` bands between the poles with `around` vertices on
// each ring, outward.
inline void unitSphere(int rings, int around, std::vector<std::vector<long double>>& pts,
                       std::vector<std::vector<unsigned int>>& tris) {
    const long double pi = std::acos(-1.0L);
    pts.push_back({0, 0, -1});
    for (int r = 1; r < rings; ++r)
        for (int a = 0; a < around; ++a) {
            const long double polar = pi * r / rings, phi = 2 * pi * a / around;
            pts.push_back({std::sin(polar) * std::cos(phi), std::sin(polar) * std::sin(phi), -std::cos(polar)});
        }
    pts.push_back({0, 0, 1});
    const unsigned int north = static_cast<unsigned int>(pts.size() - 1);
    auto ring = [&](int r, int a) { return static_cast<unsigned int>(1 + (r - 1) * around + a % around); };
    for (int a = 0; a < around; ++a) tris.push_back({0, ring(1, a + 1), ring(1, a)});
    for (int r = 1; r < rings - 1; ++r)
        for (int a = 0; a < around; ++a) {
            tris.push_back({ring(r, a), ring(r, a + 1), ring(r + 1, a + 1)});
            tris.push_back({ring(r, a), ring(r + 1, a + 1), ring(r + 1, a)});
        }
    for (int a = 0; a < around; ++a) tris.push_back({ring(rings - 1, a), ring(rings - 1, a + 1), north});
}

// A torus of radii 1 and 0.4 about the z axis, nu by nv vertices.
inline void unitTorus(int nu, int nv, std::vector<std::vector<long double>>& pts,
                      std::vector<std::vector<unsigned int>>& tris) {
    const long double pi = std::acos(-1.0L);
    for (int i = 0; i < nu; ++i)
        for (int j = 0; j < nv; ++j) {
            const long double u = 2 * pi * i / nu, v = 2 * pi * j / nv, w = 1 + 0.4L * std::cos(v);
            pts.push_back({w * std::cos(u), w * std::sin(u), 0.4L * std::sin(v)});
        }
    auto at = [&](int i, int j) { return static_cast<unsigned int>((i % nu) * nv + j % nv); };
    for (int i = 0; i < nu; ++i)
        for (int j = 0; j < nv; ++j) {
            tris.push_back({at(i, j), at(i + 1, j), at(i + 1, j + 1)});
            tris.push_back({at(i, j), at(i + 1, j + 1), at(i, j + 1)});
        }
}

// The octahedron |x - c| + |y - c| + |z - c| <= r, outward.
template <typename T>
TriMesh<T> octahedron(T r, T c = 0) {
    TriMesh<T> m(3, 6, 0, 0);
    for (int k = 0; k < 6; ++k) {
        m[k] = vec<T>({c, c, c});
        m[k][k / 2] = k % 2 ? c - r : c + r;  // 0: +x, 1: -x, 2: +y, ...
    }
    for (int sx = 0; sx < 2; ++sx)
        for (int sy = 0; sy < 2; ++sy)
            for (int sz = 0; sz < 2; ++sz) {
                const unsigned int x = sx, y = 2 + sy, z = 4 + sz;
                if ((sx + sy + sz) % 2 == 0)
                    m.addTriangle(x, y, z);
                else
                    m.addTriangle(x, z, y);
            }
    return m;
}

// contains against the winding number at count points: half of them
// uniform in the mesh's bounding box, half beside random points of its
// triangles, off their planes by a hundredth and a ten-thousandth of the
// box's size. Points whose winding number is not within 1e-3 of an integer
// are too near the surface for the oracle and are passed over (few).
template <typename T>
void expectContainmentByWindingNumber(const TriMesh<T>& m, int count, unsigned seed, const std::string& name) {
    std::vector<long double> low(3), high(3);
    for (int j = 0; j < 3; ++j) {
        low[j] = high[j] = static_cast<long double>(m[0][j]);
        for (int k = 1; k < m.getNumVertices(); ++k) {
            low[j] = std::min(low[j], static_cast<long double>(m[k][j]));
            high[j] = std::max(high[j], static_cast<long double>(m[k][j]));
        }
    }
    const long double size = std::max(high[0] - low[0], std::max(high[1] - low[1], high[2] - low[2]));
    const int e = std::ilogb(size);
    std::mt19937 gen(seed);
    std::uniform_real_distribution<long double> unit(0, 1);
    std::uniform_int_distribution<int> anyTriangle(0, m.getNumTriangles() - 1);
    int wrong = 0, unsure = 0, inside = 0;
    for (int n = 0; n < count; ++n) {
        Vector<T> p(3);
        if (n % 2 == 0) {
            for (int j = 0; j < 3; ++j) p[j] = static_cast<T>(low[j] + (high[j] - low[j]) * unit(gen));
        } else {
            const Vector<unsigned int>& c = m.getTriangleIndexes(static_cast<unsigned int>(anyTriangle(gen)));
            long double s = unit(gen), t = unit(gen);
            if (s + t > 1) {
                s = 1 - s;
                t = 1 - t;
            }
            // In units of 2^e, so that the products neither underflow nor
            // overflow.
            long double corner[3][3];
            for (int k = 0; k < 3; ++k)
                for (int j = 0; j < 3; ++j)
                    corner[k][j] = std::ldexp(static_cast<long double>(m[static_cast<int>(c[k])][j]), -e);
            long double edge[2][3], normal[3];
            for (int j = 0; j < 3; ++j) {
                edge[0][j] = corner[1][j] - corner[0][j];
                edge[1][j] = corner[2][j] - corner[0][j];
            }
            for (int j = 0; j < 3; ++j)
                normal[j] = edge[0][(j + 1) % 3] * edge[1][(j + 2) % 3] - edge[0][(j + 2) % 3] * edge[1][(j + 1) % 3];
            const long double length = std::sqrt(normal[0] * normal[0] + normal[1] * normal[1] + normal[2] * normal[2]);
            const long double away = (n % 4 == 1 ? 1e-2L : 1e-4L) * (unit(gen) < 0.5 ? -1 : 1) / length;
            for (int j = 0; j < 3; ++j)
                p[j] = static_cast<T>(std::ldexp(corner[0][j] + s * edge[0][j] + t * edge[1][j] + away * normal[j], e));
        }
        const long double w = windingNumber(m, p, e);
        const long double nearest = std::round(w);
        if (std::fabs(w - nearest) > 1e-3L) {
            ++unsure;
            continue;
        }
        const bool expected = nearest != 0;
        inside += expected;
        if (m.contains(p) != expected && ++wrong <= 3)
            ADD_FAILURE() << name << ": (" << static_cast<long double>(p[0]) << ", "
                          << static_cast<long double>(p[1]) << ", " << static_cast<long double>(p[2]) << ") should be "
                          << (expected ? "in" : "out");
    }
    EXPECT_EQ(wrong, 0) << name;
    EXPECT_LE(unsure, count / 50) << name;
    EXPECT_GT(inside, count / 10) << name;
    EXPECT_LT(inside, count - count / 10) << name;
}

TYPED_TEST(TriMeshMeasuresTest, ContainmentAgainstTheWindingNumber) {
    using T = TypeParam;
    std::vector<std::vector<long double>> sphere, fine, torus;
    std::vector<std::vector<unsigned int>> sphereTriangles, fineTriangles, torusTriangles;
    unitSphere(16, 32, sphere, sphereTriangles);  // 992 triangles
    unitSphere(32, 64, fine, fineTriangles);      // 3,968 triangles
    unitTorus(32, 12, torus, torusTriangles);     // 768 triangles
    // 2^(-681) and 2^682 for double (about 1e-205 and 1e205).
    const long double tiny = std::ldexp(1.0L, std::numeric_limits<T>::min_exponent * 2 / 3);
    const long double huge = std::ldexp(1.0L, std::numeric_limits<T>::max_exponent * 2 / 3);
    const struct {
        const char* name;
        TriMesh<T> mesh;
    } cases[] = {
        {"unit sphere", meshOf<T>(sphere, sphereTriangles, 1, 0)},
        {"sphere of radius 0.1", meshOf<T>(fine, fineTriangles, 0.1L, 0)},
        {"sphere of radius 1e-5", meshOf<T>(sphere, sphereTriangles, 1e-5L, 0)},
        {"unit sphere centred at 1e4", meshOf<T>(sphere, sphereTriangles, 1, 1e4L)},
        {"torus", meshOf<T>(torus, torusTriangles, 1, 0)},
        {"torus scaled by 1e6, offset by 1e6", meshOf<T>(torus, torusTriangles, 1e6L, 1e6L)},
        {"torus at a scale whose cubes underflow", meshOf<T>(torus, torusTriangles, tiny, 0)},
        {"torus at a scale whose cubes overflow", meshOf<T>(torus, torusTriangles, huge, -huge / 3)},
        {"octahedron of radius 1e-5", octahedron<T>(T(1e-5))},
    };
    unsigned seed = 1;
    for (const auto& c : cases) expectContainmentByWindingNumber(c.mesh, 100, seed++, c.name);
}

// A block of 24 x 24 x 24 voxels of size 0.3 with its corner at the origin,
// its surface cut along the voxel faces: every voxel centre is inside, the
// centres of the voxels around it outside. The centres tested are those
// with equal first and second indices: the first ray, along the diagonal,
// leaves them through the bottom face on the diagonals that the small
// triangles share there (the other two pairs of indices are the same cases
// on the other faces).
TYPED_TEST(TriMeshMeasuresTest, ContainmentOfVoxelCentres) {
    using T = TypeParam;
    const int n = 24;
    const TriMesh<T> block = gridBoxAt<T>(n, [](int, int a) { return static_cast<T>(0.3 * a); });
    int wrong = 0;
    for (int i = -1; i <= n; ++i)
        for (int j = -1; j <= n; ++j)
            for (int k = -1; k <= n; ++k) {
                if (i != j) continue;
                const int at[3] = {i, j, k};
                Vector<T> p(3);
                bool inside = true;
                for (int c = 0; c < 3; ++c) {
                    p[c] = static_cast<T>(0.3 * (at[c] + 0.5));
                    inside = inside && at[c] >= 0 && at[c] < n;
                }
                if (block.contains(p) != inside && ++wrong <= 3)
                    ADD_FAILURE() << "voxel (" << i << ", " << j << ", " << k << ") should be " << (inside ? "in" : "out");
            }
    EXPECT_EQ(wrong, 0);
}

// Points on the faces, sides and corners of a closed surface are inside;
// those a unit in the last place beyond them outside. The octahedron's face
// points c + (r/2, r/4, r/4) and side points c + (r/2, r/2, 0) lie on it
// exactly, since r/2 and r/4 are exact and so are the sums here (r = 1e-5
// about the origin, r = 1e6 about (1e6, 1e6, 1e6)). Every vertex of a sphere
// is inside.
TYPED_TEST(TriMeshMeasuresTest, PointsOnTheSurfaceAreInside) {
    using T = TypeParam;
    const T inf = std::numeric_limits<T>::infinity();
    for (const T r : {T(1e-5), T(1e6)}) {
        const T centre = r < 1 ? T(0) : r;
        const TriMesh<T> m = octahedron<T>(r, centre);
        const T half = r / 2, quarter = r / 4;
        // Offsets from the centre, and the step beyond the last one.
        const struct {
            const char* name;
            T x, y, z;
            bool nudged;  // z (or y when z is 0) moves one unit in the last place away from the centre
            bool inside;
        } cases[] = {
            {"on a face", half, quarter, quarter, false, true},
            {"on a face, other order", quarter, quarter, half, false, true},
            {"just outside a face", half, quarter, quarter, true, false},
            {"on a side", half, half, 0, false, true},
            {"just outside a side", half, half, 0, true, false},
            {"at a corner", r, 0, 0, false, true},
            {"at the centre", 0, 0, 0, false, true},
        };
        for (const auto& c : cases)
            for (int signs = 0; signs < 8; ++signs)
                for (int turn = 0; turn < 3; ++turn) {
                    const T sx = signs & 1 ? -1 : 1, sy = signs & 2 ? -1 : 1, sz = signs & 4 ? -1 : 1;
                    T q[3] = {centre + sx * c.x, centre + sy * c.y, centre + sz * c.z};
                    if (c.nudged) {
                        const int k = c.z != 0 ? 2 : 1;
                        q[k] = std::nextafter(q[k], (k == 2 ? sz : sy) > 0 ? inf : -inf);
                    }
                    const Vector<T> p = vec<T>({q[turn], q[(turn + 1) % 3], q[(turn + 2) % 3]});
                    EXPECT_EQ(m.contains(p), c.inside)
                        << c.name << " at radius " << static_cast<double>(r) << ", signs " << signs << ", turn " << turn;
                }
    }
    std::vector<std::vector<long double>> pts;
    std::vector<std::vector<unsigned int>> tris;
    unitSphere(8, 16, pts, tris);
    const TriMesh<T> sphere = meshOf<T>(pts, tris, 0.7L, 0.3L);
    for (int v = 0; v < sphere.getNumVertices(); ++v) EXPECT_TRUE(sphere.contains(sphere[v])) << "vertex " << v;
}

// Scaling every coordinate by a power of two, from subnormal to near overflow,
// and translating them by offsets they keep exactly, changes no answer.
// Coordinates are multiples of 2^(16 - digits) below 2, so that they keep
// digits - 3 bits when moved by 2^12.
TYPED_TEST(TriMeshMeasuresTest, ContainmentUnchangedByPowerOfTwoScalingAndExactTranslation) {
    using T = TypeParam;
    const int digits = std::numeric_limits<T>::digits;
    const long double quantum = std::ldexp(1.0L, 16 - digits);
    auto quantised = [&](long double x) { return std::round(x / quantum) * quantum; };
    std::vector<std::vector<long double>> pts;
    std::vector<std::vector<unsigned int>> tris;
    unitTorus(24, 10, pts, tris);
    for (auto& p : pts)
        for (auto& x : p) x = quantised(x);
    const TriMesh<T> base = meshOf<T>(pts, tris, 1, 0);
    std::mt19937 gen(77);
    std::uniform_real_distribution<long double> u(-1.5L, 1.5L), w(-0.5L, 0.5L);
    std::vector<Vector<T>> points;
    for (int n = 0; n < 60; ++n) points.push_back(vec<T>({quantised(u(gen)), quantised(u(gen)), quantised(w(gen))}));
    std::vector<bool> expected;
    for (const Vector<T>& p : points) expected.push_back(base.contains(p));
    const int lowest = std::numeric_limits<T>::min_exponent - 12;   // subnormal coordinates
    const int highest = std::numeric_limits<T>::max_exponent - 3;  // near overflow
    const struct {
        int scale;
        bool translated;
    } moves[] = {{0, true}, {lowest, false}, {lowest, true}, {-40, true}, {40, false}, {highest, false}};
    for (const auto& move : moves) {
        const long double offset[3] = {move.translated ? 4096.0L : 0, move.translated ? -2048.0L : 0,
                                       move.translated ? 1024.0L : 0};
        auto moved = [&](const Vector<T>& v) {
            Vector<T> out(3);
            for (int j = 0; j < 3; ++j) out[j] = static_cast<T>(std::ldexp(static_cast<long double>(v[j]) + offset[j], move.scale));
            return out;
        };
        TriMesh<T> m = base;
        m.detach();
        for (int v = 0; v < m.getNumVertices(); ++v) m[v] = moved(base[v]);
        int changed = 0;
        for (std::size_t n = 0; n < points.size(); ++n) changed += m.contains(moved(points[n])) != expected[n];
        EXPECT_EQ(changed, 0) << "scale 2^" << move.scale << (move.translated ? ", translated" : "");
    }
    // And the answers are right.
    int wrong = 0;
    for (std::size_t n = 0; n < points.size(); ++n) {
        const long double winding = windingNumber(base, points[n], 0);
        if (std::fabs(winding - std::round(winding)) < 1e-3L) wrong += (std::round(winding) != 0) != expected[n];
    }
    EXPECT_EQ(wrong, 0);
}

// Where the box's corner absorbs the offset of the ray's far point (1 beside
// 2^(digits + 40)), the far point must still lie below the box, and the rays
// pass by the corner, a vertex of the mesh, on grid lines of every face.
TYPED_TEST(TriMeshMeasuresTest, FarEndsLeaveABoxThatAbsorbsTheOffsets) {
    using T = TypeParam;
    const T low = std::ldexp(T(1), std::numeric_limits<T>::digits + 40);  // spacing 2^41 there
    const T step = std::ldexp(T(1), 44);
    for (const T corner : {low, -low - 12 * step}) {
        const TriMesh<T> box = gridBoxAt<T>(4, [&](int, int a) { return corner + 3 * step * a; });
        int wrong = 0;
        for (int i = -1; i <= 13; ++i)
            for (int j = -1; j <= 13; ++j)
                for (int k = -1; k <= 13; ++k) {
                    const bool inside = i >= 0 && i <= 12 && j >= 0 && j <= 12 && k >= 0 && k <= 12;
                    const Vector<T> p = vec<T>({corner + i * step, corner + j * step, corner + k * step});
                    wrong += box.contains(p) != inside;
                }
        EXPECT_EQ(wrong, 0) << static_cast<long double>(corner);
    }
}

// After setSize has shrunk a mesh, its triangles may name vertices that are
// no longer its own: the members that reach corners through them refuse.
TEST(TriMeshMeasuresTest, ShrunkMeshRefusesWhatReadsTheCorners) {
    TriMesh<double> m = testkit::mesh<double>({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 1}}, {{0, 1, 2}, {0, 2, 3}});
    m.setSize(3);
    const char* what = "A triangle names a vertex past the mesh's vertex count";
    expectError<UsageError>([&] { m.computeNormals(); }, "void TriMesh<T>::computeNormals()", what);
    EXPECT_EQ(m.getNumNormals(), 0);
    expectError<UsageError>([&] { m.smoothNormals(2); }, "void TriMesh<T>::computeNormals()", what);
    expectError<UsageError>([&] { m.contains(vec<double>({0.5, 0.25, 0})); },
                            "bool TriMesh<T>::contains(const Vector<T>&) const", what);
    expectError<UsageError>([&] { m.area(); }, "T TriMesh<T>::area() const", what);
    expectError<UsageError>([&] { m.volume(); }, "T TriMesh<T>::volume() const", what);
    expectError<UsageError>([&] { m.equivalentRadius(); }, "T TriMesh<T>::volume() const", what);
    Vector<double> q;
    expectError<UsageError>([&] { m.closestPoint(vec<double>({0, 0, 2}), q); },
                            "T TriMesh<T>::closestPoint(const Vector<T>&,Vector<T>&) const", what);
    expectError<UsageError>([&] { m.triangle(1); },
                            "Vector< unsigned int > TriMesh<T>::triangle(const unsigned int i)", what);
    EXPECT_NO_THROW(m.triangle(0));
    std::ostringstream stl;
    expectError<UsageError>([&] { m.export2AsciiSTL(stl); }, "void TriMesh<T>::export2AsciiSTL(ostream&) const",
                            what);
    EXPECT_EQ(stl.str(), "");
    // Grown back, the triangles are the mesh's again.
    m.setSize(4);
    m.computeNormals();
    EXPECT_EQ(m.getNumNormals(), 4);
    EXPECT_TRUE(m.contains(vec<double>({0.5, 0.25, 0})));
    // Triangles (0,1,2) and (0,2,3): 1/2 + |(1,1,0) x (0,1,1)|/2 = 1/2 + sqrt(3)/2.
    EXPECT_NEAR(m.area(), 0.5 + std::sqrt(3.0) / 2, 1e-15);
}

// Boxes that reach T's extreme values. The tetrahedron of corners
// (-M, -M, -M), (M, M, -M), (M, -M, M), (-M, M, M), M the largest finite
// value, spans every finite value on all three axes: no point lies outside
// its box. It holds the points with x + y + z, -x - y + z, x - y - z and
// -x + y - z all at most M.
TYPED_TEST(TriMeshMeasuresTest, ContainmentInBoxesReachingTheExtremes) {
    using T = TypeParam;
    const long double M = std::numeric_limits<T>::max();
    const TriMesh<T> whole = meshOf<T>({{-M, -M, -M}, {M, M, -M}, {M, -M, M}, {-M, M, M}},
                                       {{0, 2, 1}, {0, 1, 3}, {0, 3, 2}, {1, 2, 3}}, 1, 0);
    const T m = static_cast<T>(M), nine = static_cast<T>(M * 0.9L);
    const struct {
        const char* name;
        T x, y, z;
        bool inside;
    } cases[] = {
        {"centre", 0, 0, 0, true},
        {"near corner 0", -nine, -nine, -nine, true},
        {"near the box's corner (M, M, M)", nine, nine, nine, false},
        {"near the box's corner (-M, -M, M)", -nine, -nine, nine, false},
        {"on side 01", 0, 0, -m, true},
        {"at corner 1", m, m, -m, true},
        {"at the box's corner (M, M, M)", m, m, m, false},
        {"at the box's corner (-M, -M, M)", -m, -m, m, false},
    };
    for (const auto& c : cases) EXPECT_EQ(whole.contains(vec<T>({c.x, c.y, c.z})), c.inside) << c.name;
    // Reaching the lowest value on all three axes, the rays leave above.
    const TriMesh<T> low = meshOf<T>({{-M, -M, -M}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
                                     {{0, 2, 1}, {0, 1, 3}, {0, 3, 2}, {1, 2, 3}}, 1, 0);
    EXPECT_TRUE(low.contains(vec<T>({0.125, 0.125, 0.125})));
    EXPECT_FALSE(low.contains(vec<T>({0.5, 0.5, 0.5})));
    // The ray passes through the box's low corner less one, or through the
    // corner itself where it is T's lowest value: from that point the turn
    // alone gives the ray its direction. The tetrahedron of corners
    // (-M, 0, 0), (0, -M, 0), (0, 0, -M) and (1, 1, 1) holds the origin,
    // which lies between (1, 1, 1) and the middle of the opposite face.
    const TriMesh<T> corner = meshOf<T>({{-M, 0, 0}, {0, -M, 0}, {0, 0, -M}, {1, 1, 1}},
                                        {{0, 2, 1}, {0, 1, 3}, {0, 3, 2}, {1, 2, 3}}, 1, 0);
    EXPECT_FALSE(corner.contains(vec<T>({-m, -m, -m})));
    EXPECT_FALSE(corner.contains(vec<T>({-m, -m, 0})));
    EXPECT_TRUE(corner.contains(vec<T>({0, 0, 0})));
    EXPECT_TRUE(corner.contains(vec<T>({-m, 0, 0})));
}

// The box [lo, hi] as 12 triangles, outward, each face cut along one
// diagonal or along the other.
template <typename T>
TriMesh<T> boxOfTwelve(const T* lo, const T* hi, bool otherDiagonals) {
    TriMesh<T> m(3, 8, 0, 0);
    for (int k = 0; k < 8; ++k)
        for (int c = 0; c < 3; ++c) {
            // Corner k as the unit cube's corners run: (0,0,0), (1,0,0),
            // (1,1,0), (0,1,0), then the same at z = 1.
            const bool up = c == 0 ? (k % 4 == 1 || k % 4 == 2) : (c == 1 ? k % 4 >= 2 : k >= 4);
            m[k][c] = up ? hi[c] : lo[c];
        }
    // Each face's corners counter-clockwise seen from outside.
    const unsigned int faces[6][4] = {{0, 3, 2, 1}, {4, 5, 6, 7}, {0, 1, 5, 4},
                                      {3, 7, 6, 2}, {0, 4, 7, 3}, {1, 2, 6, 5}};
    for (const auto& f : faces) {
        if (otherDiagonals) {
            m.addTriangle(f[0], f[1], f[3]);
            m.addTriangle(f[1], f[2], f[3]);
        } else {
            m.addTriangle(f[0], f[1], f[2]);
            m.addTriangle(f[0], f[2], f[3]);
        }
    }
    return m;
}

// Boxes of 12 triangles that reach T's lowest or largest finite value on
// one, two or three axes, against the closed ranges of the box. On each
// axis the points take the box's bounds, a value between them, 0 where it
// lies between them, the values one unit in the last place inside each
// bound and, where T has them, outside: so points inside, on faces, sides
// and corners, and outside by the least step there is.
TYPED_TEST(TriMeshMeasuresTest, ContainmentInBoxesReachingTheTypesExtremes) {
    using T = TypeParam;
    const T M = std::numeric_limits<T>::max();
    const T inf = std::numeric_limits<T>::infinity();
    const T below = std::nextafter(M, T(0));
    const struct {
        const char* name;
        T lo[3], hi[3];
    } boxes[] = {
        {"lowest on x and y", {-M, -M, 0}, {1, 1, 1}},
        {"every finite value on all three axes", {-M, -M, -M}, {M, M, M}},
        {"lowest on x", {-M, 0, 0}, {1, 1, 1}},
        {"largest on y", {0, 0, 0}, {1, M, 1}},
        {"both extremes on z", {0.25, 0, -M}, {1, 3, M}},
        {"largest on x and y", {0, 0, 0}, {M, M, 1}},
        {"lowest on y and z", {0, -M, -M}, {1, 1, 1}},
        {"lowest on x, largest on y", {-M, 0, 0}, {1, M, 0.1f}},
        {"lowest on all three axes", {-M, -M, -M}, {1, 1, 1}},
        {"largest on all three axes", {-0.75, -0.75, -0.75}, {M, M, M}},
        {"lowest on all three, largest on two", {-M, -M, -M}, {M, M, 3}},
        {"every finite value on x and y", {-M, -M, 0}, {M, M, 1}},
        {"one step inside the extremes", {-below, -below, 0}, {1, below, 1}},
        {"between the lowest and half of it", {-M, 1, -M}, {-M / 2, 2, M}},
    };
    for (const auto& b : boxes) {
        std::vector<T> at[3];
        for (int c = 0; c < 3; ++c) {
            const T lo = b.lo[c], hi = b.hi[c];
            at[c] = {lo, hi, lo / 2 + hi / 2, std::nextafter(lo, inf), std::nextafter(hi, -inf)};
            if (lo < 0 && 0 < hi) at[c].push_back(0);
            if (lo != -M) at[c].push_back(std::nextafter(lo, -inf));
            if (hi != M) at[c].push_back(std::nextafter(hi, inf));
        }
        for (const bool otherDiagonals : {false, true}) {
            const TriMesh<T> box = boxOfTwelve(b.lo, b.hi, otherDiagonals);
            int wrong = 0;
            for (const T x : at[0])
                for (const T y : at[1])
                    for (const T z : at[2]) {
                        const T p[3] = {x, y, z};
                        bool inside = true;
                        for (int c = 0; c < 3; ++c) inside = inside && b.lo[c] <= p[c] && p[c] <= b.hi[c];
                        if (box.contains(vec<T>({x, y, z})) != inside && ++wrong <= 3)
                            ADD_FAILURE() << b.name << (otherDiagonals ? ", other diagonals" : "") << ": ("
                                          << static_cast<long double>(x) << ", " << static_cast<long double>(y)
                                          << ", " << static_cast<long double>(z) << ") should be "
                                          << (inside ? "in" : "out");
                    }
            EXPECT_EQ(wrong, 0) << b.name << (otherDiagonals ? ", other diagonals" : "");
        }
    }
}

// Coordinates that are not finite get one answer. A triangle's corner that
// is not finite raises MathError, whichever vertex it is and wherever the
// point lies; a vertex in no triangle changes nothing, whatever its
// coordinates; a point with a coordinate that is infinite or NaN lies
// outside. Each mesh is the unit cube with one vertex more, in no triangle,
// at (2, 2, 2), first or last; one coordinate of a corner or of that vertex
// is made infinite or NaN. Answers are those of the closed unit cube.
TYPED_TEST(TriMeshMeasuresTest, ContainmentWithCoordinatesThatAreNotFinite) {
    using T = TypeParam;
    const T inf = std::numeric_limits<T>::infinity(), nan = std::numeric_limits<T>::quiet_NaN();
    const char* where = "bool TriMesh<T>::contains(const Vector<T>&) const";
    const char* cornerWhat = "A vertex has a coordinate that is not finite";
    // The cube with the vertex (2, 2, 2) in no triangle, first or last.
    auto cubeAndOneMore = [](bool first) {
        testkit::Points corners = testkit::cubeCorners();
        auto tris = testkit::cubeTriangles();
        if (first) {
            corners.insert(corners.begin(), {2, 2, 2});
            for (auto& t : tris)
                for (auto& k : t) ++k;
        } else {
            corners.push_back({2, 2, 2});
        }
        return testkit::mesh<T>(corners, tris);
    };
    const struct {
        const char* name;
        bool extraFirst;
        int vertex;
        bool corner;
    } placements[] = {
        {"vertex 0, a corner", false, 0, true},
        {"vertex 6, a corner", false, 6, true},
        {"vertex 0, in no triangle", true, 0, false},
        {"vertex 8, in no triangle", false, 8, false},
    };
    // Points inside, on a face, at a corner, beside the cube inside the box
    // that (2, 2, 2) spans, and beyond it; then each of them with one
    // coordinate infinite or NaN.
    std::vector<std::vector<T>> points = {
        {0.5, 0.5, 0.5}, {1, 0.5, 0.25}, {0, 0, 0}, {1.5, 1.5, 1.5}, {1.5, 0.5, 0.5}, {3, 0.5, 0.5}, {-1, -1, -1},
    };
    for (const T bad : {inf, -inf, nan})
        for (int axis = 0; axis < 3; ++axis)
            for (const auto& base : {std::vector<T>{0.5, 0.5, 0.5}, std::vector<T>{3, 3, 3}}) {
                std::vector<T> q = base;
                q[axis] = bad;
                points.push_back(q);
            }
    for (const auto& placement : placements)
        for (const T bad : {inf, -inf, nan})
            for (int axis = 0; axis < 3; ++axis) {
                TriMesh<T> m = cubeAndOneMore(placement.extraFirst);
                m[placement.vertex][axis] = bad;
                for (const auto& q : points) {
                    std::ostringstream label;
                    label << placement.name << ", coordinate " << axis << " at " << static_cast<long double>(bad)
                          << "; point (" << static_cast<long double>(q[0]) << ", " << static_cast<long double>(q[1])
                          << ", " << static_cast<long double>(q[2]) << ")";
                    const Vector<T> p = vec<T>({q[0], q[1], q[2]});
                    if (placement.corner) {
                        expectError<MathError>([&] { m.contains(p); }, where, cornerWhat, labelled(label.str()));
                    } else {
                        bool inCube = true;
                        for (const T x : q) inCube = inCube && T(0) <= x && x <= T(1);
                        EXPECT_EQ(m.contains(p), inCube) << label.str();
                    }
                }
            }
}

// A vertex in no triangle that is not finite changes nothing, not even the
// ray through an open surface, whose parity depends on where the ray goes:
// the sheet z = x + y over the triangle (0, 0), (1, 0), (0, 1), with and
// without such a vertex, on a grid over its box and around it.
TYPED_TEST(TriMeshMeasuresTest, AVertexInNoTriangleThatIsNotFiniteChangesNothing) {
    using T = TypeParam;
    const T inf = std::numeric_limits<T>::infinity(), nan = std::numeric_limits<T>::quiet_NaN();
    const testkit::Points sheetCorners = {{0, 0, 0}, {1, 0, 1}, {0, 1, 1}};
    const TriMesh<T> sheet = testkit::mesh<T>(sheetCorners, {{0, 1, 2}});
    int differing = 0, inside = 0;
    for (const T bad : {inf, -inf, nan})
        for (int axis = 0; axis < 3; ++axis) {
            testkit::Points corners = sheetCorners;
            corners.push_back({0.25, 0.25, 0.25});
            TriMesh<T> m = testkit::mesh<T>(corners, {{0, 1, 2}});
            m[3][axis] = bad;
            for (int i = -2; i <= 6; ++i)
                for (int j = -2; j <= 6; ++j)
                    for (int k = -2; k <= 10; ++k) {
                        const Vector<T> p = vec<T>({0.25 * i, 0.25 * j, 0.125 * k});
                        const bool expected = sheet.contains(p);
                        inside += expected;
                        if (m.contains(p) != expected && ++differing <= 3)
                            ADD_FAILURE() << static_cast<long double>(bad) << " at coordinate " << axis << ": ("
                                          << 0.25 * i << ", " << 0.25 * j << ", " << 0.125 * k << ")";
                    }
        }
    EXPECT_EQ(differing, 0);
    // Parity alone puts some points of the box inside.
    EXPECT_GT(inside, 0);
    // With no finite vertex there is no triangle, and no point inside.
    TriMesh<T> none = testkit::mesh<T>({{0, 0, 0}, {1, 1, 1}}, {});
    none[0][0] = nan;
    none[1][2] = -inf;
    EXPECT_FALSE(none.contains(vec<T>({0, 0, 0})));
    EXPECT_FALSE(none.contains(vec<T>({1, 1, 1})));
}

// The point is checked whatever the mesh holds: of another size SizeError,
// also for a mesh without vertices, which holds no point; with a coordinate
// that is infinite or NaN it lies outside.
TYPED_TEST(TriMeshMeasuresTest, ContainmentChecksThePointFirst) {
    using T = TypeParam;
    const T inf = std::numeric_limits<T>::infinity(), nan = std::numeric_limits<T>::quiet_NaN();
    const char* where = "bool TriMesh<T>::contains(const Vector<T>&) const";
    const TriMesh<T> empty(3, 0, 0, 0);
    const TriMesh<T> c = cube<T>();
    for (const TriMesh<T>* m : {&empty, &c}) {
        const std::string name = m == &empty ? "without vertices" : "cube";
        expectError<SizeError>([&] { m->contains(vec<T>({0.5, 0.5})); }, where, "Incompatible vector dimensions",
                               labelled(name));
        EXPECT_FALSE(m->contains(vec<T>({0.5, nan, 0.5}))) << name;
        EXPECT_FALSE(m->contains(vec<T>({inf, 0.5, 0.5}))) << name;
        EXPECT_FALSE(m->contains(vec<T>({0.5, 0.5, -inf}))) << name;
    }
    EXPECT_FALSE(empty.contains(vec<T>({0, 0, 0})));
}

TYPED_TEST(TriMeshMeasuresTest, ContainmentBeyondThreeDimensions) {
    using T = TypeParam;
    // Beyond three dimensions a triangle has no face normal.
    const TriMesh<T> four = testkit::mesh<T>({{0, 0, 0, 0}, {1, 0, 0, 0}, {0, 1, 0, 0}}, {{0, 1, 2}});
    expectError<SizeError>([&] { four.contains(vec<T>({0.25, 0.25, 0, 0})); },
                           "Vector vectorProduct(const Vector&) const",
                           "At least one vector have a size different from 3");
}

}  // namespace
