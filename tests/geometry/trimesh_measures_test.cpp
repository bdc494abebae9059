#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>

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
