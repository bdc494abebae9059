/*
 * Checks the triangle mesh built on the point set: construction, the star of each vertex (the
 * numbers of the triangles naming it, in the order they were added), removing triangles and
 * vertices with renumbering, triangle windows onto the shared coordinates, computed and smoothed
 * normals, cloning, and the errors each call raises. Two helpers serve most tests: flatSquare
 * gives a small known mesh, and allStars gathers every star so that one comparison checks them
 * all. Each test builds its own mesh, so no state passes between tests.
 */
#include <gtest/gtest.h>

#include <list>
#include <sstream>

#include "common/builders.h"
#include "common/errortesting.h"
#include "geometry/trimesh.h"
#include "support/sizeerror.h"
#include "support/typeerror.h"
#include "support/valueerror.h"

using namespace testkit;

namespace {

using List = std::list<unsigned int>;

// Two triangles over four vertices of a flat square at z = 0, both
// counter-clockwise seen from +z.
template <typename T>
TriMesh<T> flatSquare() {
    return testkit::mesh<T>({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {{0, 1, 2}, {0, 2, 3}});
}

// Vertex v's star lands at position v, so a mismatch names the vertex by its place in the printed
// list.
template <typename T>
std::vector<List> allStars(const TriMesh<T>& m) {
    std::vector<List> out;
    for (int v = 0; v < m.getNumVertices(); ++v) out.push_back(m.star(static_cast<unsigned int>(v)));
    return out;
}

TEST(TriMeshTest, ConstructionAndStars) {
    TriMesh<double> empty;
    EXPECT_EQ(empty.getNumTriangles(), 0);
    EXPECT_EQ(empty.getNumNormals(), 0);
    EXPECT_EQ(empty.getShapeType(), TRI_MESH);
    EXPECT_EQ(empty.getNumVertices(), 0);

    TriMesh<double> m(3, 4, 0, 0);
    EXPECT_EQ(m.getNumVertices(), 4);
    EXPECT_EQ(m.getNumTriangles(), 0);
    EXPECT_EQ(m.getNumNormals(), 0);
    EXPECT_EQ(allStars(m), (std::vector<List>{{}, {}, {}, {}}));
    m.addTriangle(0, 1, 2);
    m.addTriangle(0, 2, 3);
    // Vertex 0 is a corner of both triangles, so its star is {0, 1}; vertex 1 is only in triangle
    // 0 and vertex 3 only in triangle 1.
    EXPECT_EQ(allStars(m), (std::vector<List>{{0, 1}, {0}, {0, 1}, {1}}));
    // Neighbours are the other corners of a vertex's triangles, each named once: vertex 0 reaches
    // 1 and 2 through triangle 0, and 2 again and 3 through triangle 1.
    EXPECT_EQ(m.neighbours(0), (List{1, 2, 3}));
    EXPECT_EQ(m.neighbours(1), (List{0, 2}));
    EXPECT_EQ(values(m.getTriangleIndexes(1)), (std::vector<double>{0, 2, 3}));

    Vertices<double> pts = testkit::points<double>({{0, 0, 0}, {1, 1, 1}}, 3);
    TriMesh<double> fromPoints(pts);
    // A mesh made from a point set uses the same server, and each of its vertices starts with an
    // empty star.
    EXPECT_EQ(fromPoints.getServer(), pts.getServer());
    EXPECT_EQ(allStars(fromPoints), (std::vector<List>{{}, {}}));
}

TEST(TriMeshTest, RemovingTriangles) {
    TriMesh<float> m = flatSquare<float>();
    // Removing triangle 0 moves triangle 1 down to number 0, so the stars name 0 where they named
    // 1, and vertex 1 is left with an empty star.
    m.removeTriangle(0);
    ASSERT_EQ(m.getNumTriangles(), 1);
    EXPECT_EQ(values(m.getTriangleIndexes(0)), (std::vector<double>{0, 2, 3}));
    EXPECT_EQ(allStars(m), (std::vector<List>{{0}, {}, {0}, {0}}));
    // Only triangle 0 remains, so number 1 is out of range; the failed call leaves the count at 1.
    expectError<ValueError>([&] { m.removeTriangle(1); },
                            "Vector< unsigned int > TriMesh<T>::removeTriangle(unsigned int i)",
                            "Wrong value for removing a Triangle");
    EXPECT_EQ(m.getNumTriangles(), 1);
}

TEST(TriMeshTest, RemovingAVertexRenumbersTheRest) {
    TriMesh<double> m = flatSquare<double>();
    m.computeNormals();
    // Triangle (0, 1, 2) names vertex 1 and goes with it; vertices 2 and 3 move down to 1 and 2,
    // and the normals shrink with the vertices from 4 to 3.
    m.remove(1);
    EXPECT_EQ(m.getNumVertices(), 3);
    EXPECT_EQ(m.getNumNormals(), 3);
    ASSERT_EQ(m.getNumTriangles(), 1);
    // The old triangle (0, 2, 3) names the same points under their new numbers.
    EXPECT_EQ(values(m.getTriangleIndexes(0)), (std::vector<double>{0, 1, 2}));
    EXPECT_EQ(allStars(m), (std::vector<List>{{0}, {0}, {0}}));
    const Triangle<double> t = m.triangle(0);
    EXPECT_EQ(values(t[1]), (std::vector<double>{1, 1, 0}));
    EXPECT_EQ(values(t[2]), (std::vector<double>{0, 1, 0}));
    // The written mesh names only existing vertices.
    EXPECT_EQ(writeText(m), "# 8\n# 3\n# 3\n0 0 0 \n1 1 0 \n0 1 0 \n# 1\n0 1 2\n# 1\n0 0 1 \n0 0 1 \n0 0 1 \n");
}

TEST(TriMeshTest, RemovingAVertexNamedTwiceByOneTriangle) {
    // Triangle 0 names vertex 0 twice; triangle 1 does not touch it.
    TriMesh<double> m = testkit::mesh<double>({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {{0, 0, 1}, {1, 2, 3}});
    // A corner named twice puts the triangle into that vertex's star twice.
    EXPECT_EQ(m.star(0), (List{0, 0}));
    // Triangle 0 goes with vertex 0, and triangle (1, 2, 3) becomes (0, 1, 2) under the shifted
    // numbers.
    m.remove(0);
    ASSERT_EQ(m.getNumTriangles(), 1);
    EXPECT_EQ(values(m.getTriangleIndexes(0)), (std::vector<double>{0, 1, 2}));
    EXPECT_EQ(allStars(m), (std::vector<List>{{0}, {0}, {0}}));
}

TEST(TriMeshTest, RemovingAVertexWithoutTriangles) {
    TriMesh<double> m = testkit::mesh<double>({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {5, 5, 5}}, {{0, 1, 2}});
    // Vertex 3 is in no triangle, so the triangle keeps its corners; only vertices 0 to 2 are
    // left, so a second remove(3) fails.
    m.remove(3);
    EXPECT_EQ(m.getNumVertices(), 3);
    EXPECT_EQ(m.getNumTriangles(), 1);
    EXPECT_EQ(values(m.getTriangleIndexes(0)), (std::vector<double>{0, 1, 2}));
    expectError<ValueError>([&] { m.remove(3); }, "void TriMesh<T>::remove(unsigned int)",
                            "Wrong value for removing a vertex");
}

TEST(TriMeshTest, TriangleWindowsShareTheCoordinates) {
    TriMesh<double> m = flatSquare<double>();
    Triangle<double> t = m.triangle(1);
    EXPECT_TRUE(t.isClosed());
    EXPECT_EQ(t.getServer(), m.getServer());
    EXPECT_EQ(values(t[2]), (std::vector<double>{0, 1, 0}));
    // Triangle 1's third corner is vertex 3, so writing through the window changes the mesh's own
    // coordinate.
    t[2][2] = 4;
    EXPECT_EQ(m[3][2], 4);
    expectError<ValueError>([&] { m.triangle(2); }, "Vector< unsigned int > TriMesh<T>::triangle(const unsigned int i)",
                            "Wrong value for searching a Triangle");
}

TEST(TriMeshTest, SetTrianglesRebuildsTheStars) {
    TriMesh<int> m(3, 4, 0, 0);
    std::vector<Vector<unsigned int>> list = {testkit::vec<unsigned int>({0, 1, 2}),
                                              testkit::vec<unsigned int>({2, 3, 0})};
    m.setTriangles(list);
    // Setting the same list a second time gives the same stars, so stars are rebuilt rather than
    // added to.
    m.setTriangles(list);
    EXPECT_EQ(allStars(m), (std::vector<List>{{0, 1}, {0}, {0, 1}, {1}}));
    // A corner beyond the vertices is refused before anything changes.
    std::vector<Vector<unsigned int>> bad = {testkit::vec<unsigned int>({0, 1, 4})};
    expectError<ValueError>([&] { m.setTriangles(bad); },
                            "void TriMesh<T>::setTriangles(const vector<Vector<unsigned int> >&)",
                            "Wrong value for setting a Triangle");
    expectError<ValueError>([&] { m.addTriangle(0, 9, 1); },
                            "void TriMesh<T>::addTriangle(unsigned int,unsigned int,unsigned int)",
                            "Wrong value for adding a Triangle");
    // Both refused calls leave the two triangles set before.
    EXPECT_EQ(m.getNumTriangles(), 2);
}

TEST(TriMeshTest, GrowingKeepsOneStarPerVertex) {
    TriMesh<double> m = flatSquare<double>();
    m.setSize(6);
    EXPECT_EQ(m.getNumVertices(), 6);
    // The grown vertices continue the index count, and each gets an empty star.
    EXPECT_EQ(m.getIndex(5), 5);
    EXPECT_EQ(m.star(5), List{});
    Vertices<double> more = testkit::points<double>({{2, 2, 2}}, 3);
    TriMesh<double> n = flatSquare<double>();
    n.append(more);
    EXPECT_EQ(n.getNumVertices(), 5);
    n.addTriangle(4, 0, 1);
    // The appended vertex gets a star of its own; triangle 2 is the third triangle added.
    EXPECT_EQ(n.star(4), List{2});
    EXPECT_EQ(values(n[4]), (std::vector<double>{2, 2, 2}));
}

TEST(TriMeshTest, NormalsOfAFlatSquare) {
    TriMesh<double> m = testkit::mesh<double>({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {7, 7, 7}},
                                             {{0, 1, 2}, {0, 2, 3}});
    m.computeNormals();
    ASSERT_EQ(m.getNumNormals(), 5);
    for (unsigned int v = 0; v < 4; ++v) EXPECT_EQ(values(m.getNormal(v)), (std::vector<double>{0, 0, 1})) << v;
    // A vertex in no triangle gets the zero normal, and smoothing leaves it at zero.
    EXPECT_EQ(values(m.getNormal(4)), (std::vector<double>{0, 0, 0}));  // no triangle
    m.smoothNormals(3);
    for (unsigned int v = 0; v < 4; ++v) EXPECT_EQ(values(m.getNormal(v)), (std::vector<double>{0, 0, 1})) << v;
    EXPECT_EQ(values(m.getNormal(4)), (std::vector<double>{0, 0, 0}));
}

TEST(TriMeshTest, NormalsOfAFoldAreAveraged) {
    // Two faces at a right angle along the edge 0-1, normals -y and -z.
    TriMesh<double> m = testkit::mesh<double>({{0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {0, 1, 0}},
                                             {{0, 1, 2}, {0, 3, 1}});
    m.computeNormals();
    const double h = std::sqrt(0.5);
    // Vertices 2 and 3 each lie in one face only, so they take that face's normal exactly;
    // vertices 0 and 1 lie in both, giving (0, -1, -1) normalised, with h = sqrt(0.5), about
    // 0.7071, in each nonzero component.
    EXPECT_EQ(values(m.getNormal(2)), (std::vector<double>{0, -1, 0}));
    EXPECT_EQ(values(m.getNormal(3)), (std::vector<double>{0, 0, -1}));
    EXPECT_NEAR(m.getNormal(0)[1], -h, 1e-15);
    EXPECT_NEAR(m.getNormal(0)[2], -h, 1e-15);
    // One smoothing pass: vertex 2 averages itself with 0 and 1.
    TriMesh<double> s = m;
    s.smoothNormals(1);
    // The expected value is built from m's unsmoothed normals, so one pass averages with the
    // neighbours' values from before that pass.
    Vector<double> expected = m.getNormal(2);
    expected += m.getNormal(0);
    expected += m.getNormal(1);
    expected.normalize();
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(s.getNormal(2)[c], expected[c], 1e-15) << c;
    // smoothNormals(0) is computeNormals.
    s.smoothNormals(0);
    for (unsigned int v = 0; v < 4; ++v) EXPECT_EQ(values(s.getNormal(v)), values(m.getNormal(v))) << v;
}

TEST(TriMeshTest, CloneSharesUntilDetached) {
    TriMesh<float> m = flatSquare<float>();
    m.computeNormals();
    TriMesh<float>* c = m.clone();
    EXPECT_EQ(c->getShapeType(), TRI_MESH);
    // The clone shares the server until detach gives it a copy.
    EXPECT_EQ(c->getServer(), m.getServer());
    EXPECT_EQ(c->getNumTriangles(), 2);
    EXPECT_EQ(c->getNumNormals(), 4);
    c->detach();
    EXPECT_NE(c->getServer(), m.getServer());
    (*c)[0][0] = 9;
    c->setNormal(0, vec<float>({1, 0, 0}));
    EXPECT_EQ(m[0][0], 0.0f);
    EXPECT_EQ(values(m.getNormal(0)), (std::vector<double>{0, 0, 1}));  // normals detached too
    *c += m;
    EXPECT_EQ((*c)[0][0], 9.0f);
    EXPECT_EQ((*c)[2][0], 2.0f);
    delete c;
}

TEST(TriMeshTest, NormalsErrors) {
    TriMesh<double> flat = testkit::mesh<double>({{0, 0}, {1, 0}, {0, 1}}, {{0, 1, 2}});
    // Two-coordinate points cannot form the cross product that a face normal needs.
    expectError<SizeError>([&] { flat.computeNormals(); }, "Vector vectorProduct(const Vector&) const",
                           "At least one vector have a size different from 3");
    TriMesh<int> im = testkit::mesh<int>({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}});
    expectError<TypeError>([&] { im.computeNormals(); }, "void Vector<int>::normalize()",
                           "Method not available for type 'int'");
    // An int mesh refuses smoothing even when it has no triangles.
    expectError<TypeError>([&] { TriMesh<int>(3, 2, 0, 0).smoothNormals(1); }, "void Vector<int>::normalize()",
                           "Method not available for type 'int'");
    TriMesh<int> none(3, 0, 0, 0);
    // With no vertices, computeNormals on an int mesh raises nothing and leaves no normals.
    none.computeNormals();
    EXPECT_EQ(none.getNumNormals(), 0);
}

}  // namespace
