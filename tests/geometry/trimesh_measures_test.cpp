#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "common/builders.h"
#include "common/errortesting.h"
#include "common/typelists.h"
#include "geometry/trimesh.h"
#include "support/sizeerror.h"
#include "support/typeerror.h"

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

// The box [lo, hi] with each face cut into n by n squares of two triangles,
// outward. Coordinate a of axis c is lo + (hi - lo) a / n in T, the same on
// every face, so the faces meet exactly.
template <typename T>
TriMesh<T> gridBox(const std::vector<double>& lo, const std::vector<double>& hi, int n) {
    auto at = [&](int c, int a) { return static_cast<double>(static_cast<T>(lo[c] + (hi[c] - lo[c]) * a / n)); };
    testkit::Points pts;
    std::vector<std::vector<unsigned int>> tris;
    for (int axis = 0; axis < 3; ++axis)
        for (int side = 0; side < 2; ++side) {
            const int u = (axis + 1) % 3, v = (axis + 2) % 3;
            const unsigned int first = static_cast<unsigned int>(pts.size());
            for (int a = 0; a <= n; ++a)
                for (int b = 0; b <= n; ++b) {
                    std::vector<double> q(3);
                    q[axis] = at(axis, side * n);
                    q[u] = at(u, a);
                    q[v] = at(v, b);
                    pts.push_back(q);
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
    return testkit::mesh<T>(pts, tris);
}

// Every point of a grid of step (hi - lo) / 12 over the box widened by one
// step, on faces, edges and corners included, against the box's closed
// ranges.
template <typename T>
void expectContainmentOfTheBox(const TriMesh<T>& m, const std::vector<double>& lo, const std::vector<double>& hi,
                               int n, const std::string& name) {
    const int steps = 12;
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
    } boxes[] = {
        {"unit cube of 12 triangles", {0, 0, 0}, {1, 1, 1}, 1},
        {"unit cube cut 2 by 2", {0, 0, 0}, {1, 1, 1}, 2},
        {"unit cube cut 3 by 3", {0, 0, 0}, {1, 1, 1}, 3},
        {"box of sides 2, 3, 5", {0, 0, 0}, {2, 3, 5}, 2},
        {"box of sides 100, 60, 30", {-40, 0, 10}, {60, 60, 40}, 3},
        {"box of sides 0.01, 0.02, 0.03", {0, 0, 0}, {0.01, 0.02, 0.03}, 2},
    };
    for (const auto& b : boxes) expectContainmentOfTheBox(gridBox<T>(b.lo, b.hi, b.n), b.lo, b.hi, b.n, b.name);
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

}  // namespace
