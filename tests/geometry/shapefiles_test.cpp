/*
 * Checks that shape files load into the kind their header describes, that a bad mesh file is
 * reported with its path, that saving adds the kind's extension, that averaging meshes keeps the
 * first mesh's triangles, and that stream reading and writing follow the stream's locale. Files
 * are written to and read from a Sandbox directory, with paths joined by operator/.
 */
#include <gtest/gtest.h>

#include <memory>

#include "common/builders.h"
#include "common/errortesting.h"
#include "common/localetesting.h"
#include "common/sandbox.h"
#include "geometry/curve.h"
#include "geometry/trimesh.h"
#include "shape/shapeset.h"
#include "support/fileformaterror.h"

using namespace testkit;

namespace {

TEST(GeometryFiles, CurvesAndTriangleMeshesLoadByKind) {
    Sandbox dir;
    // In these cases the first header number goes with the kind: 0 for the closed curve, 1 for the
    // open one and 8 for the mesh. The open curve's text has no line breaks and "#1" has no space,
    // so the reader must split on any whitespace.
    const struct {
        const char* file;
        const char* text;
        ShapeType type;
        int vertices;
    } cases[] = {
        {"closed.cv", "# 0\n# 2\n# 3\n0 0\n1 0\n0 1\n", CLOSED_CURVE, 3},
        {"open.cv", "#1 #2 #2 0 0 1 1", OPEN_CURVE, 2},
        {"mesh.tm", "# 8\n# 3\n# 3\n0 0 0\n1 0 0\n0 1 0\n# 1\n0 1 2\n# 0\n", TRI_MESH, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        writeFile(dir / c.file, c.text);
        std::unique_ptr<Shape<float>> s(Shape<float>::loadFile(dir / c.file));
        EXPECT_EQ(s->getShapeType(), c.type);
        EXPECT_EQ(s->getNumVertices(), c.vertices);
        // The name is the file name up to its first dot, e.g. "closed.cv" gives "closed".
        EXPECT_EQ(s->getName(), std::string(c.file).substr(0, std::string(c.file).find('.')));
        if (c.type == TRI_MESH) {
            const TriMesh<float>& m = dynamic_cast<const TriMesh<float>&>(*s);
            EXPECT_EQ(m.getNumTriangles(), 1);
            EXPECT_EQ(m.getNumNormals(), 3);
        } else {
            EXPECT_EQ(dynamic_cast<const Curve<float>&>(*s).isOpen(), c.type == OPEN_CURVE);
        }
    }
}

TEST(GeometryFiles, MalformedMeshFilesNameTheFile) {
    Sandbox dir;
    const std::string path = dir / "bad.tm";
    writeFile(path, "# 8\n# 3\n# 3\n0 0 0\n1 0 0\n0 1 0\n# 1\n0 1 7\n# 0\n");
    // Corner 7 points past the three vertices given. The error must carry the reading method, the
    // message and the path. The delete frees the shape if loading ever returns one.
    expectError<FileFormatError>([&] { delete Shape<double>::loadFile(path); }, "int TriMesh<T>::read(istream&)",
                                 "Invalid corner number", inFile(path));
}

TEST(GeometryFiles, SavingAppendsTheExtensionOfTheKind) {
    Sandbox dir;
    const Curve<double> square = testkit::curve<double>({{0, 0}, {1, 0}, {1, 1}, {0, 1}}, false);
    // Saving "square" writes "square.cv", which must match the fixture byte for byte.
    square.save(dir / "square", false);
    EXPECT_EQ(readFile(dir / "square.cv"), readFile(std::string(SHAPEKIT_FIXTURES) + "/square.cv"));
    testkit::edge<double>({0, 0}, {1, 1}).save(dir / "e", false);
    EXPECT_EQ(readFile(dir / "e.cv"), "# 1\n# 2\n# 2\n0 0\n1 1\n");
    // A three-dimensional triangle is saved as a curve too, with the ".cv" extension and three
    // coordinates per line.
    testkit::triangle<int>({0, 0, 0}, {1, 0, 0}, {0, 1, 0}).save(dir / "t", false);
    EXPECT_EQ(readFile(dir / "t.cv"), "# 0\n# 3\n# 3\n0 0 0\n1 0 0\n0 1 0\n");

    TriMesh<double> m(std::string(SHAPEKIT_FIXTURES) + "/square.tm");
    m.save(dir / "copy", false);
    EXPECT_EQ(readFile(dir / "copy.tm"), readFile(std::string(SHAPEKIT_FIXTURES) + "/square.tm"));
    std::unique_ptr<Shape<double>> back(Shape<double>::loadFile(dir / "copy.tm"));
    EXPECT_EQ(back->getName(), "copy");
    EXPECT_EQ(dynamic_cast<TriMesh<double>&>(*back).getNumTriangles(), 2);
}

TEST(GeometryFiles, AverageOfMeshesKeepsTheFirstMeshTriangles) {
    TriMesh<float> a = testkit::mesh<float>({{0, 0, 0}, {2, 0, 0}, {0, 2, 0}}, {{0, 1, 2}});
    TriMesh<float> b = testkit::mesh<float>({{0, 0, 2}, {4, 0, 2}, {0, 4, 2}}, {{0, 2, 1}});
    a.computeNormals();
    ShapeSet<float> set;
    set.addShape(&a, false);
    set.addShape(&b, false);
    std::unique_ptr<Shape<float>> mean(set.average());
    const TriMesh<float>& m = dynamic_cast<const TriMesh<float>&>(*mean);
    // Vertex 1 is the mean of (2, 0, 0) and (4, 0, 2), which is (3, 0, 1).
    EXPECT_EQ(testkit::values(m[1]), (std::vector<double>{3, 0, 1}));
    EXPECT_EQ(testkit::values(m.getTriangleIndexes(0)), (std::vector<double>{0, 1, 2}));
    // With a's winding 0, 1, 2 the normal is (0, 0, 1); b's order 0, 2, 1 would give (0, 0, -1).
    EXPECT_EQ(testkit::values(m.getNormal(0)), (std::vector<double>{0, 0, 1}));
    EXPECT_EQ(testkit::values(a[1]), (std::vector<double>{2, 0, 0}));  // the inputs are unchanged
}

// The stream members write and read numbers in the stream's own locale, so
// a point set, a curve or a mesh written to a stream whose decimal point is
// "," and whose digits are grouped reads back from such a stream, whether it
// can tell its length or not.
TEST(GeometryFiles, StreamMembersFollowTheStreamsLocale) {
    const std::string points = "# 6\n# 2\n# 3\n1234.5 -0.25\n1e+06 3\n0.001 -7\n";
    localetesting::expectRoundTripInCommaLocale<Vertices<float>>(points, {"1.234,5 -0,25\n", "0,001 -7"});
    localetesting::expectRoundTripInCommaLocale<Vertices<double>>(points, {"1.234,5 -0,25\n"});
    // With grouping, 1234567 is written as "1.234.567".
    localetesting::expectRoundTripInCommaLocale<Vertices<int>>("# 6\n# 1\n# 2\n1234567\n-5\n", {"1.234.567\n"});
    localetesting::expectRoundTripInCommaLocale<Curve<long double>>("# 1\n# 2\n# 2\n1234.5 -0.25\n1e+06 3\n",
                                                                    {"# 1\n", "1.234,5 -0,25\n"});

    // Counts and corner numbers of four digits are grouped as well.
    std::string mesh = "# 8\n# 3\n# 1001\n";
    // The x values k + 0.5 pass 1000, so counts, coordinates and corner number 1000 all need a
    // group separator, as in "1.000,5".
    for (int k = 0; k < 1001; ++k) mesh += std::to_string(k) + ".5 0.25 " + std::to_string(k % 3) + " \n";
    mesh += "# 2\n0 1 1000\n1000 2 1\n# 0\n";
    localetesting::expectRoundTripInCommaLocale<TriMesh<double>>(mesh, {"# 1.001\n", "1.000,5 0,25 1 \n", "0 1 1.000\n"});
}

}  // namespace
