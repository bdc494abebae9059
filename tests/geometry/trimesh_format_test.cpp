#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "common/builders.h"
#include "common/errortesting.h"
#include "common/readertesting.h"
#include "common/sandbox.h"
#include "common/typelists.h"
#include "geometry/trimesh.h"
#include "support/fileformaterror.h"
#include "support/filewriteerror.h"
#include "support/sizeerror.h"
#include "support/typeerror.h"
#include "support/usageerror.h"

using namespace testkit;

namespace {

const std::string kSquare =
    "# 8\n# 3\n# 4\n0 0 0 \n1 0 0 \n1 1 0 \n0 1 0 \n# 2\n0 1 2\n0 2 3\n# 1\n0 0 1 \n0 0 1 \n0 0 1 \n0 0 1 \n";

std::string fixture(const std::string& name) {
    return std::string(SHAPEKIT_FIXTURES) + "/" + name;
}

template <typename T>
TriMesh<T> readText(const std::string& text) {
    TriMesh<T> m;
    std::istringstream is(text);
    m.read(is);
    return m;
}

template <typename T>
class TriMeshFormatTest : public ::testing::Test {};
TYPED_TEST_SUITE(TriMeshFormatTest, RealTypes);

TYPED_TEST(TriMeshFormatTest, TheExampleFileReadsAndWritesBackUnchanged) {
    using T = TypeParam;
    TriMesh<T> m(fixture("square.tm"));
    EXPECT_EQ(m.getNumVertices(), 4);
    EXPECT_EQ(m.getNumTriangles(), 2);
    EXPECT_EQ(m.getNumNormals(), 4);
    EXPECT_EQ(m.star(0), (std::list<unsigned int>{0, 1}));
    EXPECT_EQ(writeText(m), kSquare);
    EXPECT_EQ(readFile(fixture("square.tm")), kSquare);
}

TEST(TriMeshFormatTest, SmallMeshesByteForByte) {
    TriMesh<double> empty(3, 0, 0, 0);
    EXPECT_EQ(writeText(empty), "# 8\n# 3\n# 0\n# 0\n# 0\n");

    // Without normals the flag is 0; float coordinates are written through double.
    TriMesh<float> tri = testkit::mesh<float>({{0.1, 0, 1.5}, {1e6, 0, 0}, {0, 1e-5, 0}}, {{0, 1, 2}});
    EXPECT_EQ(writeText(tri), "# 8\n# 3\n# 3\n0.1 0 1.5 \n1e+06 0 0 \n0 1e-05 0 \n# 1\n0 1 2\n# 0\n");

    TriMesh<int> im = testkit::mesh<int>({{0, 0, 0}, {2, 0, 0}, {0, -3, 0}}, {{0, 2, 1}});
    EXPECT_EQ(writeText(im), "# 8\n# 3\n# 3\n0 0 0 \n2 0 0 \n0 -3 0 \n# 1\n0 2 1\n# 0\n");
}

TEST(TriMeshFormatTest, NormalsThatDoNotMatchTheVerticesAreWrittenAsMissing) {
    TriMesh<double> m = testkit::mesh<double>({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}});
    m.computeNormals();
    m.append(testkit::points<double>({{0, 0, 0}}, 3));
    const std::string text = writeText(m);
    EXPECT_EQ(text, "# 8\n# 3\n# 4\n0 0 0 \n1 0 0 \n0 1 0 \n0 0 0 \n# 1\n0 1 2\n# 0\n");
    const TriMesh<double> back = readText<double>(text);
    EXPECT_EQ(back.getNumNormals(), 4);
}

TYPED_TEST(TriMeshFormatTest, NormalsAreNormalisedOrComputedOnReading) {
    using T = TypeParam;
    const std::string head = "# 8\n# 3\n# 3\n0 0 0\n1 0 0\n0 1 0\n# 1\n0 1 2\n";
    const TriMesh<T> given = readText<T>(head + "# 1\n0 0 2\n0 0 0\n0 3 4\n");
    EXPECT_EQ(values(given.getNormal(0)), (std::vector<double>{0, 0, 1}));
    EXPECT_EQ(values(given.getNormal(1)), (std::vector<double>{0, 0, 0}));
    EXPECT_NEAR(static_cast<double>(given.getNormal(2)[1]), 0.6, 1e-7);
    const TriMesh<T> seven = readText<T>(head + "# 7\n0 0 2\n0 0 2\n0 0 2\n");
    EXPECT_EQ(values(seven.getNormal(2)), (std::vector<double>{0, 0, 1}));

    for (const std::string& tail : {std::string("# 0\n"), std::string(""), std::string("\n\n  ")}) {
        const TriMesh<T> computed = readText<T>(head + tail);
        ASSERT_EQ(computed.getNumNormals(), 3) << "tail '" << tail << "'";
        for (unsigned int v = 0; v < 3; ++v) EXPECT_EQ(values(computed.getNormal(v)), (std::vector<double>{0, 0, 1}));
        EXPECT_EQ(writeText(computed),
                  "# 8\n# 3\n# 3\n0 0 0 \n1 0 0 \n0 1 0 \n# 1\n0 1 2\n# 1\n0 0 1 \n0 0 1 \n0 0 1 \n");
    }
}

// Expected unit normal of each vertex, from the fixtures' geometry.
struct ExpectedNormal {
    double x, y, z;
};

// Every normal is finite, unit length (or zero where expected) and points as
// expected; the mesh writes a text that reads back with the same normals.
template <typename T>
void expectNormals(const TriMesh<T>& m, const std::vector<ExpectedNormal>& expected) {
    ASSERT_EQ(m.getNumNormals(), static_cast<int>(expected.size()));
    for (unsigned int v = 0; v < expected.size(); ++v) {
        const Vector<T>& n = m.getNormal(v);
        ASSERT_EQ(n.getSize(), 3);
        double length = 0;
        for (int c = 0; c < 3; ++c) {
            EXPECT_TRUE(std::isfinite(static_cast<double>(n[c]))) << "vertex " << v;
            length += static_cast<double>(n[c]) * static_cast<double>(n[c]);
        }
        const ExpectedNormal& e = expected[v];
        const bool zero = e.x == 0 && e.y == 0 && e.z == 0;
        EXPECT_NEAR(std::sqrt(length), zero ? 0.0 : 1.0, 1e-6) << "vertex " << v;
        EXPECT_NEAR(static_cast<double>(n[0]), e.x, 1e-6) << "vertex " << v;
        EXPECT_NEAR(static_cast<double>(n[1]), e.y, 1e-6) << "vertex " << v;
        EXPECT_NEAR(static_cast<double>(n[2]), e.z, 1e-6) << "vertex " << v;
    }
    const std::string text = writeText(m);
    EXPECT_EQ(text.find("nan"), std::string::npos) << text;
    EXPECT_EQ(text.find("inf"), std::string::npos) << text;
    const TriMesh<T> back = readText<T>(text);
    EXPECT_EQ(writeText(back), text);
}

// Coordinates whose edge products overflow (or whose edges themselves do) or
// underflow in float still give unit normals, and the mesh written reads back.
TYPED_TEST(TriMeshFormatTest, ExtremeCoordinatesGiveUnitNormals) {
    using T = TypeParam;
    const TriMesh<T> m(fixture("fuzz/huge_coordinates.tm"));
    // Each triangle has its own corners: a corner's normal is its face's.
    expectNormals(m, {{0, 0, 1}, {0, 0, 1}, {0, 0, 1},
                      {0, -1, 0}, {0, -1, 0}, {0, -1, 0},
                      {1, 0, 0}, {1, 0, 0}, {1, 0, 0}});
    std::ostringstream stl;
    m.export2AsciiSTL(stl);
    EXPECT_NE(stl.str().find("facet normal 0 -1 0\n"), std::string::npos) << stl.str();
    EXPECT_EQ(stl.str().find("nan"), std::string::npos) << stl.str();
}

// Normals in the file whose squared length overflows or underflows are
// normalised all the same; a zero normal stays zero.
TYPED_TEST(TriMeshFormatTest, ExtremeNormalsInTheFileAreNormalised) {
    using T = TypeParam;
    const TriMesh<T> m(fixture("fuzz/huge_normals.tm"));
    expectNormals(m, {{1, 0, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, 0}});
}

TEST(TriMeshFormatTest, ReadingKeepsTheFileAsItIs) {
    // Markers are not tested, the type is returned, duplicates stay.
    TriMesh<double> m;
    std::istringstream is("x 5 y 3 z 3 0 0 0 1 0 0 0 1 0 * 2 0 1 2 0 1 2 & 0");
    EXPECT_EQ(m.read(is), 5);
    EXPECT_EQ(m.getNumTriangles(), 2);
    EXPECT_EQ(m.star(1), (std::list<unsigned int>{0, 1}));
    EXPECT_EQ(m.getShapeType(), TRI_MESH);
}

TEST(TriMeshFormatTest, RoundTrip) {
    TriMesh<double> cube = testkit::mesh<double>(testkit::cubeCorners(), testkit::cubeTriangles());
    cube.smoothNormals(2);
    const std::string text = writeText(cube);
    const TriMesh<double> back = readText<double>(text);
    EXPECT_EQ(back.getNumTriangles(), 12);
    EXPECT_NE(back.getServer(), cube.getServer());
    // The normals come back exactly as written, then scaled to unit length
    // by the reader as any normals in a file are: as from a file holding
    // every digit of them.
    std::ostringstream full;
    full.precision(17);
    cube.write(full);
    const TriMesh<double> fromFull = readText<double>(full.str());
    for (int i = 0; i < 8; ++i)
        for (int c = 0; c < 3; ++c) {
            EXPECT_EQ(back[i][c], cube[i][c]);
            EXPECT_EQ(back.getNormal(i)[c], fromFull.getNormal(i)[c]);
        }
}

// Malformed files are refused with the file name and leave the mesh as it was.
TEST(TriMeshFormatTest, MalformedFilesAreRefused) {
    const std::string head = "# 8\n# 3\n# 3\n0 0 0\n1 0 0\n0 1 0\n";
    const struct {
        const char* name;
        std::string text;
    } cases[] = {
        {"corner beyond the vertex count", head + "# 1\n0 1 3\n# 0\n"},
        {"negative corner", head + "# 1\n0 -1 2\n# 0\n"},
        {"non-numeric corner", head + "# 1\n0 x 2\n# 0\n"},
        {"negative triangle count", head + "# -1\n# 0\n"},
        {"huge triangle count", head + "# 4294967295\n0 1 2\n"},
        {"count beyond int", head + "# 99999999999\n0 1 2\n"},
        {"truncated triangles", head + "# 2\n0 1 2\n0 1"},
        {"missing triangle count", head},
        {"non-numeric triangle count", head + "# many\n"},
        {"flag without a number", head + "# 1\n0 1 2\n#"},
        {"non-numeric flag", head + "# 1\n0 1 2\n# yes\n"},
        {"truncated normals", head + "# 1\n0 1 2\n# 1\n0 0 1\n0 0 1\n"},
        {"non-finite normal", head + "# 1\n0 1 2\n# 1\n0 0 1\n0 0 nan\n0 0 1\n"},
        {"truncated vertices", "# 8\n# 3\n# 3\n0 0 0\n1 0\n"},
    };
    Sandbox dir;
    const std::string path = dir / "malformed.tm";
    for (const auto& c : cases) {
        writeFile(path, c.text);
        expectError<FileFormatError>([&] { TriMesh<double> m(path); }, anyText, anyText,
                                     labelled(c.name).inFile(path));
        // Read into a mesh that holds something: it is left unchanged.
        TriMesh<double> kept = testkit::mesh<double>({{5, 5, 5}, {6, 6, 6}, {7, 7, 7}, {8, 8, 8}}, {{0, 1, 2}});
        VertexServer<double>* server = kept.getServer();
        std::istringstream is(c.text);
        expectError<FileFormatError>([&] { kept.read(is); }, anyText, anyText, labelled(c.name));
        EXPECT_EQ(kept.getServer(), server) << c.name;
        EXPECT_EQ(kept.getNumVertices(), 4) << c.name;
        EXPECT_EQ(kept.getNumTriangles(), 1) << c.name;
        EXPECT_EQ(kept.getNumNormals(), 0) << c.name;
    }
}

// A triangle count refused for its value (past the int range a mesh counts
// its triangles in, or negative) carries a remark that says so; what, where
// and offset (the count's field) are those of any refusal of the count. A
// count that reads is taken, and a file too short for it ends too soon. On
// a stream that cannot tell its length, read by extraction, a value that
// reads as a whole number has its remark too; one past that range (and its
// text) is gone.
TEST(TriMeshFormatTest, RefusedCountsSayWhy) {
    const std::string head = "# 8\n# 3\n# 3\n0 0 0\n1 0 0\n0 1 0\n";  // 30 bytes
    const char* const invalid = "Invalid triangle count";
    const std::string most = " triangles are more than the 2147483647 a mesh can hold";
    const std::string hundred = "1" + std::string(99, '0');
    const readertesting::RefusedText cases[] = {
        {"the largest count that reads", head + "# 2147483647\n0 1 2\n", true, "Unexpected end of file", 49, ""},
        {"one past the int range", head + "# 2147483648\n0 1 2\n", true, invalid, 32, "2147483648" + most},
        {"one past the int range, unseekable", head + "# 2147483648\n0 1 2\n", false, invalid, -1,
         "2147483648" + most},
        {"the largest unsigned int", head + "# 4294967295\n0 1 2\n", true, invalid, 32, "4294967295" + most},
        {"twenty digits", head + "# 99999999999999999999\n0 1 2\n", true, invalid, 32,
         "99999999999999999999" + most},
        {"twenty digits, unseekable", head + "# 99999999999999999999\n0 1 2\n", false, invalid, -1, ""},
        {"twenty digits ending the input", head + "# 99999999999999999999", true, "Unexpected end of file", 52, ""},
        {"a hundred digits", head + "# " + hundred + "\n0 1 2\n", true, invalid, 32,
         "1" + std::string(59, '0') + "..." + most},
        {"minus one", head + "# -1\n# 0\n", true, invalid, 32, "A triangle count cannot be negative"},
        {"minus one, unseekable", head + "# -1\n# 0\n", false, invalid, -1, "A triangle count cannot be negative"},
        {"negative past every range", head + "# -99999999999999999999\n# 0\n", true, invalid, 32,
         "A triangle count cannot be negative"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        TriMesh<double> m;
        readertesting::expectRefusedRead(m, c.text, c.seekable,
                                         {c.what, "int TriMesh<T>::read(istream&)", c.offset, c.remark});
        EXPECT_EQ(m.getNumVertices(), 0);
    }
    // Signs that do not make the count negative.
    const struct {
        std::string text;
        int triangles;
    } signs[] = {{head + "# -0\n# 0\n", 0}, {head + "# +1\n0 1 2\n# 0\n", 1}};
    for (const auto& c : signs)
        readertesting::forBothStreams(c.text, [&](std::istream& is) {
            TriMesh<double> m;
            m.read(is);
            EXPECT_EQ(m.getNumTriangles(), c.triangles) << c.text;
        });
}

TEST(TriMeshFormatTest, IntMeshesRefuseReadingAfterwards) {
    expectError<TypeError>([&] { readText<int>("# 8\n# 3\n# 3\n0 0 0\n1 0 0\n0 1 0\n# 1\n0 1 2\n# 0\n"); },
                           "void Vector<int>::normalize()", "Method not available for type 'int'");
    expectError<TypeError>([&] { readText<int>("# 8\n# 3\n# 1\n0 0 0\n# 0\n# 1\n0 0 1\n"); },
                           "void Vector<int>::normalize()", "Method not available for type 'int'");
    const TriMesh<int> empty = readText<int>("# 8\n# 3\n# 0\n# 0\n# 0\n");
    EXPECT_EQ(empty.getNumVertices(), 0);
}

TEST(TriMeshFormatTest, TwoDimensionalTrianglesNeedNormalsInTheFile) {
    expectError<SizeError>([&] { readText<double>("# 8\n# 2\n# 3\n0 0\n1 0\n0 1\n# 1\n0 1 2\n# 0\n"); },
                           "Vector vectorProduct(const Vector&) const",
                           "At least one vector have a size different from 3");
    const TriMesh<double> ok = readText<double>("# 8\n# 2\n# 3\n0 0\n1 0\n0 1\n# 1\n0 1 2\n# 1\n0 2\n0 2\n0 2\n");
    EXPECT_EQ(values(ok.getNormal(0)), (std::vector<double>{0, 1}));
}

TEST(TriMeshFormatTest, WritersReportAFailedStream) {
    TriMesh<double> m = testkit::mesh<double>({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}});
    m.computeNormals();
    // Failing while writing: FileWriteError.
    for (int writer = 0; writer < 2; ++writer) {
        std::ofstream full("/dev/full");
        ASSERT_TRUE(full.good());
        expectError<FileWriteError>(
            [&] {
                if (writer == 0)
                    m.write(full);
                else
                    m.export2AsciiSTL(full);
            },
            writer == 0 ? "void TriMesh<T>::write(ostream&) const" : "void TriMesh<T>::export2AsciiSTL(ostream&) const",
            "Undocumented file write error");
    }
    // A stream that failed before: its own failure, nothing written.
    std::ostringstream failed;
    failed.setstate(std::ios::failbit);
    EXPECT_THROW(m.write(failed), std::ios_base::failure);
    EXPECT_EQ(failed.str(), "");
    // A good stream keeps its exception mask.
    std::ostringstream good;
    m.write(good);
    EXPECT_EQ(good.exceptions(), std::ios::goodbit);
}

// After setSize has shrunk a mesh under its triangles, its file would name
// corners that its reader refuses: the writer refuses it before a byte is
// written, and save leaves no file and an earlier file as it was.
TEST(TriMeshFormatTest, AShrunkMeshIsRefusedBeforeAnythingIsWritten) {
    TriMesh<double> m = testkit::mesh<double>({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 1}}, {{0, 1, 2}, {0, 2, 3}});
    m.computeNormals();
    Sandbox dir;
    m.save(dir / "earlier", false);
    const std::string earlier = dir.read("earlier.tm");
    m.setSize(3);
    const char* where = "void TriMesh<T>::write(ostream&) const";
    const char* what = "A triangle names a vertex past the mesh's vertex count";
    std::ostringstream os;
    expectError<UsageError>([&] { m.write(os); }, where, what);
    EXPECT_EQ(os.str(), "");
    expectError<UsageError>([&] { m.save(dir / "shrunk", false); }, where, what);
    expectError<UsageError>([&] { m.save(dir / "earlier", true); }, where, what);
    EXPECT_EQ(dir.names(), (std::set<std::string>{"earlier.tm"}));
    EXPECT_EQ(dir.read("earlier.tm"), earlier);
    // Grown back, the triangles are the mesh's again: its file reads back.
    m.setSize(4);
    const TriMesh<double> back = readText<double>(writeText(m));
    EXPECT_EQ(back.getNumVertices(), 4);
    EXPECT_EQ(back.getNumTriangles(), 2);
}

TEST(TriMeshSTLTest, OneTriangleNamedTri) {
    TriMesh<double> m = testkit::mesh<double>({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}});
    m.setName("tri");
    std::ostringstream os;
    m.export2AsciiSTL(os);
    EXPECT_EQ(os.str(),
              "solid tri\n"
              "  facet normal 0 0 1\n"
              "    outer loop\n"
              "      vertex 0 0 0\n"
              "      vertex 1 0 0\n"
              "      vertex 0 1 0\n"
              "    endloop\n"
              "  endfacet\n"
              "endsolid tri\n");
}

TEST(TriMeshSTLTest, NegativeZeroNormalsAreWrittenAsZero) {
    // The face normal of this triangle computes to (-0, 0, 1).
    TriMesh<float> m = testkit::mesh<float>({{0, 1, 0}, {1, 0, 0}, {1, 1, 0}}, {{0, 1, 2}});
    const Vector<float> n = m.triangle(0).normal(true);
    ASSERT_TRUE(std::signbit(n[0]));
    std::ostringstream os;
    m.export2AsciiSTL(os);
    EXPECT_EQ(os.str(),
              "solid \n"
              "  facet normal 0 0 1\n"
              "    outer loop\n"
              "      vertex 0 1 0\n"
              "      vertex 1 0 0\n"
              "      vertex 1 1 0\n"
              "    endloop\n"
              "  endfacet\n"
              "endsolid \n");
}

TEST(TriMeshSTLTest, MeshesWithoutTrianglesAndErrors) {
    TriMesh<double> none(2, 3, 0, 0);
    none.setName("flat");
    std::ostringstream os;
    none.export2AsciiSTL(os);
    EXPECT_EQ(os.str(), "solid flat\nendsolid flat\n");

    TriMesh<double> flat = testkit::mesh<double>({{0, 0}, {1, 0}, {0, 1}}, {{0, 1, 2}});
    std::ostringstream partial;
    expectError<SizeError>([&] { flat.export2AsciiSTL(partial); }, "Vector vectorProduct(const Vector&) const",
                           "At least one vector have a size different from 3");
    EXPECT_EQ(partial.str(), "solid \n");
    EXPECT_EQ(partial.exceptions(), std::ios::goodbit);

    TriMesh<int> im = testkit::mesh<int>({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}});
    std::ostringstream ios;
    expectError<TypeError>([&] { im.export2AsciiSTL(ios); }, "void Vector<int>::normalize()",
                           "Method not available for type 'int'");
}

TEST(TriMeshSTLTest, CubeHasTwelveFacetsWithOutwardNormals) {
    TriMesh<double> cube(fixture("cube.tm"));
    std::ostringstream os;
    cube.export2AsciiSTL(os);
    std::istringstream lines(os.str());
    std::string line;
    int facets = 0, outward = 0;
    while (std::getline(lines, line)) {
        if (line.rfind("  facet normal ", 0) != 0) continue;
        ++facets;
        double n[3];
        std::istringstream(line.substr(15)) >> n[0] >> n[1] >> n[2];
        // One of the faces x, y, z = 0 or 1: the normal points out of it.
        if (std::fabs(n[0]) + std::fabs(n[1]) + std::fabs(n[2]) == 1.0) ++outward;
    }
    EXPECT_EQ(facets, 12);
    EXPECT_EQ(outward, 12);
    EXPECT_EQ(cube.getName(), "");
}

}  // namespace
