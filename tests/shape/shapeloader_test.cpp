#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <typeinfo>
#include <vector>

#include "common/boundedrun.h"
#include "common/builders.h"
#include "common/errortesting.h"
#include "common/localetesting.h"
#include "common/ordinaryuser.h"
#include "common/sandbox.h"
#include "common/readertesting.h"
#include "common/unreadablefiles.h"
#include "geometry/curve.h"
#include "geometry/trimesh.h"
#include "shape/textwindow.h"
#include "shapetesting.h"
#include "stack/curvestack.h"
#include "stack/quadmesh.h"
#include "stack/vertexstack.h"
#include "support/fileformaterror.h"
#include "support/filereaderror.h"
#include "support/filewriteerror.h"

using namespace testkit;

namespace {

const char* const loadFileWhere = "Shape<T>* Shape<T>::loadFile(const string&)";
const char* const saveWhere = "void Shape::save(const string&,const bool) const";

const char* const pointSetBody = "# 2\n# 2\n1 2\n3 4\n";

// The system's reason carried by the file error that f raises ("no error"
// when it raises none).
std::string reasonOf(const std::function<void()>& f) {
    const Raised error = raisedBy(f);
    return error ? error.reason : "no error";
}

TEST(ShapeLoading, HeaderVariantsOfAPointSet) {
    Sandbox dir;
    const char* texts[] = {
        "#6\n# 2\n# 2\n1 2\n3 4\n",
        "# 6\n# 2\n# 2\n1 2\n3 4\n",
        "\n\n  #\t6\n# 2\n# 2\n1 2\n3 4\n",
        "# 6 # 2 # 2 1 2 3 4",
    };
    int k = 0;
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        const std::string path = dir / ("p" + std::to_string(k++) + ".vx");
        writeFile(path, text);
        std::unique_ptr<Shape<float>> s(Shape<float>::loadFile(path));
        ASSERT_NE(dynamic_cast<Vertices<float>*>(s.get()), nullptr);
        EXPECT_EQ(s->getShapeType(), VERTICES);
        EXPECT_EQ(coordinates(*s), (std::vector<float>{1, 2, 3, 4}));
        EXPECT_EQ(s->getServer()->getRefs(), 1);
    }
}

TEST(ShapeLoading, FixtureLoadsAsANamedPointSet) {
    std::unique_ptr<Shape<double>> s(Shape<double>::loadFile(SHAPEKIT_FIXTURES "/pointset2d.vx"));
    EXPECT_EQ(s->getName(), "pointset2d");
    EXPECT_EQ(s->getSpace(), 2);
    EXPECT_EQ(coordinates(*s), (std::vector<double>{0, 0, 1.5, 2, -3, 0.25}));
}

TEST(ShapeLoading, NamedAfterTheBaseName) {
    Sandbox dir;
    ASSERT_EQ(mkdir((dir / "data").c_str(), 0700), 0);
    const struct {
        const char* file;
        const char* name;
    } cases[] = {{"data/a.b.vx", "a.b"}, {"data/run.1.vx", "run.1"}, {"data/plain", "plain"}, {"data/.vx", ""}};
    for (const auto& c : cases) {
        writeFile(dir / c.file, std::string("# 6\n") + pointSetBody);
        std::unique_ptr<Shape<double>> s(Shape<double>::loadFile(dir / c.file));
        EXPECT_EQ(s->getName(), c.name);
    }
}

TEST(ShapeLoading, HeaderErrors) {
    Sandbox dir;
    const struct {
        const char* text;
        const char* what;
    } cases[] = {
        {"", "Invalid shape description format"},
        {"   \n\t\n", "Invalid shape description format"},
        {"x9\n", "Invalid shape description format"},
        {"6\n# 2\n", "Invalid shape description format"},
        {"#", "Unknown shape type"},
        {"# word\n", "Unknown shape type"},
        {"# 9\n# 2\n# 0\n", "Unknown shape type"},
        {"# -1\n# 2\n# 0\n", "Unknown shape type"},
        {"# 99999999999\n", "Unknown shape type"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const std::string path = dir / "bad.vx";
        writeFile(path, c.text);
        expectError<FileFormatError>([&] { delete Shape<float>::loadFile(path); }, loadFileWhere, c.what, inFile(path));
    }
}

TEST(ShapeLoading, StackedKindsAreLoadedByType) {
    struct Case {
        int type;
        bool curves;
        bool mesh;
        bool open;
    };
    const Case cases[] = {{2, true, false, false}, {3, true, false, true}, {4, true, true, false},
                          {5, true, true, true},   {7, false, false, false}};
    Sandbox dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        const std::string path = dir / "kind.x";
        writeFile(path, "# " + std::to_string(c.type) + "\n# 2\n# 1\n\n\n# 2\n1 2\n3 4\n");
        std::unique_ptr<Shape<double>> shape(Shape<double>::loadFile(path));
        EXPECT_EQ(static_cast<int>(shape->getShapeType()), c.type);
        EXPECT_EQ(shape->getName(), "kind");
        EXPECT_EQ(shape->getNumVertices(), 2);
        EXPECT_NE(dynamic_cast<VertexStack<double>*>(shape.get()), nullptr);
        CurveStack<double>* curves = dynamic_cast<CurveStack<double>*>(shape.get());
        EXPECT_EQ(curves != nullptr, c.curves);
        EXPECT_EQ(dynamic_cast<QuadMesh<double>*>(shape.get()) != nullptr, c.mesh);
        if (curves) {
            EXPECT_EQ(curves->isOpen(), c.open);
            EXPECT_EQ((*curves)[0].isOpen(), c.open);
        }
    }
}

TEST(ShapeLoading, LargeFilesAndDirectories) {
    Sandbox dir;
    // Far longer than one read of the file: every coordinate must arrive.
    const int n = 40000;
    std::string text = "# 6\n# 3\n# " + std::to_string(n) + "\n";
    for (int p = 0; p < n; ++p)
        text += std::to_string(p) + " " + std::to_string(-p) + " " + std::to_string(p % 97) + ".5\n";
    const std::string path = dir / "large.vx";
    writeFile(path, text);
    std::unique_ptr<Shape<double>> s(Shape<double>::loadFile(path));
    ASSERT_EQ(s->getNumVertices(), n);
    const std::vector<double> c = coordinates(*s);
    EXPECT_EQ(c[3 * 12345], 12345.0);
    EXPECT_EQ(c[3 * 12345 + 1], -12345.0);
    EXPECT_EQ(c[3 * (n - 1) + 2], (n - 1) % 97 + 0.5);

    // A directory opens but cannot be read: the system's reason goes with
    // the error.
    const std::string sub = dir / "sub.vx";
    ASSERT_EQ(mkdir(sub.c_str(), 0700), 0);
    expectError<FileReadError>([&] { delete Shape<float>::loadFile(sub); }, loadFileWhere,
                               "Cannot open file for reading", inFile(sub));
    expectError<FileReadError>([&] { Vertices<float> v(sub); }, "Shape<T>::load(const string&)",
                               "Cannot open file for reading", inFile(sub));
    EXPECT_EQ(reasonOf([&] { delete Shape<float>::loadFile(sub); }), "Is a directory");
}

TEST(ShapeLoading, MissingFiles) {
    Sandbox dir;
    const std::string path = dir / "missing.vx";
    expectError<FileReadError>([&] { delete Shape<int>::loadFile(path); }, loadFileWhere,
                               "Cannot open file for reading", inFile(path));
    expectError<FileReadError>([&] { Vertices<int> v(path); }, "Shape<T>::load(const string&)",
                               "Cannot open file for reading", inFile(path));
    EXPECT_EQ(reasonOf([&] { delete Shape<int>::loadFile(path); }), "No such file or directory");
    EXPECT_EQ(reasonOf([&] { Vertices<int> v(path); }), "No such file or directory");

    // Permissions do not stop the super-user.
    if (geteuid() != 0) {
        const std::string locked = dir / "locked.vx";
        writeFile(locked, "# 6\n# 1\n# 1\n5\n");
        ASSERT_EQ(chmod(locked.c_str(), 0200), 0);
        expectError<FileReadError>([&] { delete Shape<int>::loadFile(locked); }, loadFileWhere,
                                   "Cannot open file for reading", inFile(locked));
        EXPECT_EQ(reasonOf([&] { delete Shape<int>::loadFile(locked); }), "Permission denied");
    }
}

TEST(ShapeLoading, ReaderErrorsCarryTheFileName) {
    Sandbox dir;
    const struct {
        const char* text;
        const char* what;
    } cases[] = {
        {"# 6\n# 2\n# 3\n1 2\n3 4\n", "Invalid vertex count"},
        {"# 6\n# 2\n# 2\n1 2\n3 nan\n", "Invalid coordinate"},
        {"# 6\n# 2\n# 2\n1000 2\n3", "Unexpected end of file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const std::string path = dir / "broken.vx";
        writeFile(path, c.text);
        expectError<FileFormatError>([&] { delete Shape<float>::loadFile(path); },
                                     "int Vertices<T>::read(istream&)", c.what, inFile(path));
        Vertices<float> kept(1, 1, 0, 0);
        VertexServer<float>* before = kept.getServer();
        expectError<FileFormatError>([&] { kept.load(path); }, "int Vertices<T>::read(istream&)", c.what, inFile(path));
        EXPECT_EQ(kept.getServer(), before);
    }
}

// A format error tells where reading stopped: the reader the offset in its
// stream, where it knows it (-1 on a stream that cannot tell its position),
// and the loading of a file the line, the field found there and a remark on
// the layout, worked out from the file.
TEST(ShapeLoading, FormatErrorsTellWhereTheFileWentWrong) {
    Sandbox dir;
    // The x is the 19th character, on line 5.
    const std::string text = "# 6\n# 2\n# 2\n0 0\n1 x\n";
    const std::string path = dir.write("bad.vx", text);
    auto placeOf = [](const std::function<void()>& read) {
        try {
            read();
        } catch (const FileFormatError& e) {
            return std::to_string(e.getOffset()) + " " + std::to_string(e.getLine()) + " [" + e.getText() + "] [" +
                   e.getRemark() + "]";
        }
        return std::string("no error");
    };
    EXPECT_EQ(placeOf([&] { delete Shape<float>::loadFile(path); }), "18 5 [x] []");
    EXPECT_EQ(placeOf([&] { Vertices<float>().load(path); }), "18 5 [x] []");
    std::istringstream seekable(text);
    EXPECT_EQ(placeOf([&] { Vertices<float>().read(seekable); }), "18 0 [] []");
    readertesting::NoSeek buffer(text);
    std::istream plain(&buffer);
    EXPECT_EQ(placeOf([&] { Vertices<float>().read(plain); }), "-1 0 [] []");
    // The end of the input: the line of the last field, no text.
    writeFile(path, "# 6\n# 2\n# 2\n0 0\n1\n\n");
    EXPECT_EQ(placeOf([&] { delete Shape<float>::loadFile(path); }),
              "19 5 [] [Line 5 ends after 1 of a vertex's 2 coordinates]");
    // A field longer than a report shows is cut.
    writeFile(path, "# 6\n# 1\n# 1\n" + std::string(100, '7') + "x\n");
    EXPECT_EQ(placeOf([&] { delete Shape<float>::loadFile(path); }), "12 4 [" + std::string(60, '7') + "...] []");
}

// A shape read in parts, each by a reader of its own (a mesh's triangles
// and flag, then its normals), whose input ends right after a part is
// reported alike from a file and from a pipe (where the stream cannot tell
// its place): at the end, on the line of the last field.
TEST(ShapeLoading, AnEndAfterAPartIsReportedAlikeFromAFileAndAPipe) {
    const struct {
        const char* label;
        std::string text;
        const char* expected;
    } cases[] = {
        {"the normals flag without a line end", "# 8\n# 3\n# 1\n1 2 3\n# 0\n# 1",
         "Unexpected end of file at 25 | line 6 | [] | []"},
        {"the normals flag and a line end", "# 8\n# 3\n# 1\n1 2 3\n# 0\n# 1\n",
         "Unexpected end of file at 26 | line 6 | [] | []"},
        {"the normals flag and blank space", "# 8\n# 3\n# 1\n1 2 3\n# 0\n# 1 \n\n",
         "Unexpected end of file at 28 | line 6 | [] | []"},
    };
    const auto reportOf = [](const std::string& path) {
        try {
            delete Shape<float>::loadFile(path);
        } catch (const FileFormatError& e) {
            return e.getWhat() + " at " + std::to_string(e.getOffset()) + " | line " + std::to_string(e.getLine()) +
                   " | [" + e.getText() + "] | [" + e.getRemark() + "]";
        }
        return std::string("no error");
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        Sandbox dir;
        EXPECT_EQ(reportOf(dir.write("m.tm", c.text)), c.expected);
        const std::string fifo = dir / "pipe.tm";
        ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
        FifoWriter writer(fifo, c.text, "", 0);
        EXPECT_EQ(reportOf(fifo), c.expected);
    }
}

// One small file of every kind, split around the line that the cases below
// change: the head, that line (without its line end), then the rest of the
// file. For the point set and the curve it is the first vertex line, so that
// a number too many there shifts every later vertex by one coordinate; for
// the other kinds it is the first line of the file's last section (the last
// level, the normals, the normals flag), where a shift reaches nothing but
// the end of the file.
struct KindFile {
    const char* file;
    const char* head;
    const char* line;
    const char* rest;
    std::vector<float> coordinates;  // those the file holds, in vertex order
    std::function<Shape<float>*()> empty;
    std::string text() const { return std::string(head) + line + "\n" + rest; }
};

const std::vector<KindFile>& kindFiles() {
    static const std::vector<KindFile> files = {
        {"points.vx", "# 6\n# 3\n# 3\n", "-0.328 0.255 1.003", "1 2 3\n4 5 6\n",
         {-0.328f, 0.255f, 1.003f, 1, 2, 3, 4, 5, 6}, [] { return new Vertices<float>(); }},
        {"curve.cv", "# 1\n# 2\n# 3\n", "0 0", "1 0\n1 1\n", {0, 0, 1, 0, 1, 1}, [] { return new Curve<float>(); }},
        {"normals.tm", "# 8\n# 3\n# 3\n0 0 0 \n1 0 0 \n0 1 0 \n# 1\n0 1 2\n# 1\n", "0 0 1 ", "0 0 1 \n0 0 1 \n",
         {0, 0, 0, 1, 0, 0, 0, 1, 0}, [] { return new TriMesh<float>(); }},
        {"flag.tm", "# 8\n# 3\n# 3\n0 0 0 \n1 0 0 \n0 1 0 \n# 1\n0 1 2\n", "# 0", "", {0, 0, 0, 1, 0, 0, 0, 1, 0},
         [] { return new TriMesh<float>(); }},
        {"stack.vs", "# 7\n# 2\n# 2\n\n\n# 1\n1 2\n\n\n# 2\n", "3 4", "5 6\n", {1, 2, 3, 4, 5, 6},
         [] { return new VertexStack<float>(); }},
        {"curves.cs", "# 3\n# 2\n# 2\n\n\n# 1\n1 2\n\n\n# 2\n", "3 4", "5 6\n", {1, 2, 3, 4, 5, 6},
         [] { return new CurveStack<float>(); }},
        {"quads.qm", "# 4\n# 2\n# 2\n\n\n# 2\n1 2\n3 4\n\n\n# 2\n", "5 6", "7 8\n", {1, 2, 3, 4, 5, 6, 7, 8},
         [] { return new QuadMesh<float>(); }},
    };
    return files;
}

std::string replaced(std::string text, const std::string& from, const std::string& to) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// A count refused for the bytes its content needs, for passing the int range
// a shape counts its coordinates in, or for a value no count takes (past
// the int range, or negative), carries a remark that says why,
// the same from a file, whose length is known at the count, as from a pipe,
// whose refusal is prepared at the count and raised once its end shows it
// too short (the reading goes on meanwhile, to an end of file inside the
// last vertex or past the first block). Line and text are the count's, as
// for any refusal of it; a stack's level count is refused as a point set's.
TEST(ShapeLoading, RefusedCountsSayWhyFromAFileAndFromAPipe) {
    const char* const pointsWhere = "int Vertices<T>::read(istream&)";
    const char* const stackWhere = "int VertexStack<T>::read(istream&)";
    const char* const meshWhere = "int TriMesh<T>::read(istream&)";
    const std::string coordinates = " (a character for each coordinate, a blank between two), more than the file "
                                    "holds after the count";
    const std::string levels = " (a marker and a digit for each level's count), more than the file holds after the "
                               "stack height";
    const std::string most = "more than the 2147483647 a shape can hold";
    const std::string hundred = "1" + std::string(99, '0');
    const std::string twoHundred = "1" + std::string(199, '0');
    const std::string shown = "1" + std::string(59, '0') + "...";
    const std::string triangle = "# 8\n# 3\n# 3\n0 0 0\n1 0 0\n0 1 0\n";  // lines 1 to 6
    std::string halfOfIt;
    for (int k = 0; k < 50000; ++k) halfOfIt += "7\n";
    const struct {
        const char* label;
        const char* name;
        std::string text;
        const char* what;
        const char* where;
        long long line;
        const char* field;
        std::string remark;
    } cases[] = {
        {"four vertices cut inside the last line", "a.vx", "# 6\n# 3\n# 4\n0 0 0\n1 1 1\n2 2 2\n3\n",
         "Invalid vertex count", pointsWhere, 3, "4",
         "4 vertices of 3 coordinates take at least 23 bytes" + coordinates},
        {"half the vertices, past the first block", "a.vx", "# 6\n# 1\n# 100000\n" + halfOfIt,
         "Invalid vertex count", pointsWhere, 3, "100000",
         "100000 vertices of 1 coordinate take at least 199999 bytes" + coordinates},
        {"a level cut inside its last vertex", "a.cs", "# 2\n# 2\n# 1\n\n\n# 3\n0 0\n1 1\n2", "Invalid vertex count",
         stackWhere, 6, "3", "3 vertices of 2 coordinates take at least 11 bytes" + coordinates},
        {"levels without coordinates whose line ends all follow the last count", "a.vs",
         "# 7\n# 0\n# 3\n# 3\n# 3\n# 3\n\n\n\n", "Invalid vertex count", stackWhere, 6, "3",
         "9 vertices without coordinates in levels 1 to 3 take at least 9 bytes (a line end each), more than the file "
         "holds after the first level's count besides the other levels' counts"},
        {"a dimension line # 1000000000", "a.vx", "# 6\n# 1000000000\n# 3\n0 0\n", "Invalid vertex count",
         pointsWhere, 3, "3",
         "3 vertices of 1000000000 coordinates make 3000000000 coordinates, more than the 2147483647 a shape can "
         "hold"},
        // Counts of every kind refused for their value, and the largest that
        // read, refused for the bytes they need.
        {"the largest vertex count", "a.vx", "# 6\n# 1\n# 2147483647\n0\n", "Invalid vertex count", pointsWhere, 3,
         "2147483647", "2147483647 vertices of 1 coordinate take at least 4294967293 bytes" + coordinates},
        {"a vertex count past the int range", "a.vx", "# 6\n# 2\n# 2147483648\n0 0\n", "Invalid vertex count",
         pointsWhere, 3, "2147483648", "2147483648 vertices are " + most},
        {"a vertex count of twenty digits", "a.cv", "# 1\n# 2\n# 99999999999999999999\n0 0\n",
         "Invalid vertex count", pointsWhere, 3, "99999999999999999999", "99999999999999999999 vertices are " + most},
        {"a vertex count of a hundred digits", "a.vx", "# 6\n# 2\n# " + hundred + "\n0 0\n", "Invalid vertex count",
         pointsWhere, 3, shown.c_str(), shown + " vertices are " + most},
        {"a negative vertex count", "a.vx", "# 6\n# 2\n# -1\n0 0\n", "Invalid vertex count", pointsWhere, 3, "-1",
         "A vertex count cannot be negative"},
        {"a space dimension past the int range", "a.vx", "# 6\n# 2147483648\n# 1\n0\n", "Invalid space dimension",
         pointsWhere, 2, "2147483648", "2147483648 dimensions are more than the 2147483647 a shape can have"},
        {"a negative space dimension", "a.cs", "# 2\n# -1\n# 1\n\n\n# 0\n", "Invalid space dimension", stackWhere,
         2, "-1", "A space dimension cannot be negative"},
        {"the largest stack height", "a.vs", "# 7\n# 2\n# 2147483647\n\n\n# 0\n", "Invalid stack height",
         stackWhere, 3, "2147483647", "2147483647 levels take at least 4294967294 bytes" + levels},
        {"the tightest levels less a byte", "a.vs", "#7 #2 #3#0#0#", "Invalid stack height", stackWhere, 1, "3#0#0#",
         "3 levels take at least 6 bytes" + levels},
        {"a stack height past the int range", "a.cs", "# 3\n# 2\n# 2147483648\n\n\n# 0\n", "Invalid stack height",
         stackWhere, 3, "2147483648", "2147483648 levels are more than the 2147483647 a stack can hold"},
        {"a negative quad mesh height", "a.qm", "# 4\n# 2\n# -1\n\n\n# 0\n", "Invalid stack height", stackWhere,
         3, "-1", "A stack height cannot be negative"},
        {"a level count past the int range", "a.qm", "# 5\n# 2\n# 2\n\n\n# 1\n0 0\n\n\n# 2147483648\n0 0\n",
         "Invalid vertex count", stackWhere, 10, "2147483648", "2147483648 vertices are " + most},
        {"a negative level count", "a.vs", "# 7\n# 2\n# 1\n\n\n# -1\n0 0\n", "Invalid vertex count", stackWhere,
         6, "-1", "A vertex count cannot be negative"},
        {"a triangle count past the int range", "a.tm", triangle + "# 2147483648\n0 1 2\n", "Invalid triangle count",
         meshWhere, 7, "2147483648", "2147483648 triangles are more than the 2147483647 a mesh can hold"},
        {"a triangle count of 200 digits", "a.tm", triangle + "# " + twoHundred + "\n0 1 2\n",
         "Invalid triangle count", meshWhere, 7, shown.c_str(),
         shown + " triangles are more than the 2147483647 a mesh can hold"},
        {"a vertex count of 200 digits", "a.vx", "# 6\n# 2\n# " + twoHundred + "\n0 0\n", "Invalid vertex count",
         pointsWhere, 3, shown.c_str(), shown + " vertices are " + most},
        {"a negative triangle count", "a.tm", triangle + "# -1\n# 0\n", "Invalid triangle count", meshWhere, 7,
         "-1", "A triangle count cannot be negative"},
    };
    const auto reportOf = [](const std::string& path) {
        try {
            delete Shape<float>::loadFile(path);
        } catch (const FileFormatError& e) {
            return e.getWhat() + " | " + e.getWhere() + " | line " + std::to_string(e.getLine()) + " | [" +
                   e.getText() + "] | [" + e.getRemark() + "]";
        }
        return std::string("no error");
    };
    // Also in blocks of 64 bytes, where a count of 200 digits fills the
    // buffer and is read through.
    for (const std::size_t block : {std::size_t(0), std::size_t(64)})
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.label) + (block ? ", small blocks" : ""));
            std::unique_ptr<TextWindow::BlockSize> small(block ? new TextWindow::BlockSize(block) : nullptr);
            const std::string expected = std::string(c.what) + " | " + c.where + " | line " +
                                         std::to_string(c.line) + " | [" + c.field + "] | [" + c.remark + "]";
            Sandbox dir;
            EXPECT_EQ(reportOf(dir.write(c.name, c.text)), expected);
            const std::string fifo = dir / (std::string("pipe.") + c.name);
            ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
            FifoWriter writer(fifo, c.text, "", 0);
            EXPECT_EQ(reportOf(fifo), expected);
        }
    // The tightest levels load, from a file and from a pipe.
    Sandbox dir;
    const std::string tightest = "#7 #2 #3#0#0#0";
    std::unique_ptr<Shape<float>> filed(Shape<float>::loadFile(dir.write("t.vs", tightest)));
    EXPECT_EQ(dynamic_cast<VertexStack<float>&>(*filed).getHeight(), 3);
    const std::string fifo = dir / "pipe.vs";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    FifoWriter writer(fifo, tightest, "", 0);
    std::unique_ptr<Shape<float>> piped(Shape<float>::loadFile(fifo));
    EXPECT_EQ(dynamic_cast<VertexStack<float>&>(*piped).getHeight(), 3);
}

// A file holds its shape and nothing else but blanks and line ends: text
// after the content that the headers declare is refused, however the lines
// are laid out.
TEST(ShapeLoading, TextAfterTheDeclaredContentIsRefused) {
    const char* const tail = "Unexpected content after the end of the shape";
    const struct {
        const char* label;
        std::function<std::string(const KindFile&)> text;
        bool loads;
    } cases[] = {
        {"a number too many on a line",
         [](const KindFile& k) { return std::string(k.head) + k.line + " 0.7\n" + k.rest; }, false},
        {"one line more than the count", [](const KindFile& k) { return k.text() + k.line + "\n"; }, false},
        {"a trailing line of words", [](const KindFile& k) { return k.text() + "end of shape\n"; }, false},
        {"a number after trailing blank lines", [](const KindFile& k) { return k.text() + "\n\n \t0\n"; }, false},
        {"blanks, tabs and line ends after the shape", [](const KindFile& k) { return k.text() + " \t\r\n\n\t "; },
         true},
        {"form feeds and vertical tabs after the shape", [](const KindFile& k) { return k.text() + "\f\n\v \f"; },
         true},
        {"carriage returns before every line end", [](const KindFile& k) { return replaced(k.text(), "\n", "\r\n"); },
         true},
        {"every number on one line", [](const KindFile& k) { return replaced(k.text(), "\n", " "); }, true},
        {"no line end after the last number",
         [](const KindFile& k) { return k.text().substr(0, k.text().find_last_not_of(" \n") + 1); }, true},
    };
    Sandbox dir;
    for (const KindFile& kind : kindFiles())
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(kind.file) + ": " + c.label);
            const std::string path = dir / kind.file;
            writeFile(path, c.text(kind));
            if (c.loads) {
                std::unique_ptr<Shape<float>> loaded(Shape<float>::loadFile(path));
                EXPECT_EQ(coordinates(*loaded), kind.coordinates);
                std::unique_ptr<Shape<float>> read(kind.empty());
                read->load(path);
                EXPECT_EQ(coordinates(*read), kind.coordinates);
            } else {
                expectError<FileFormatError>([&] { delete Shape<float>::loadFile(path); }, loadFileWhere, tail,
                                             inFile(path));
                std::unique_ptr<Shape<float>> read(kind.empty());
                expectError<FileFormatError>([&] { read->load(path); }, "Shape<T>::load(const string&)", tail,
                                             inFile(path));
            }
        }
}

// What follows a shape in a stream is the caller's: every kind's reader
// stops right after the last field of its shape and leaves the rest unread,
// on a stream that can tell its length and on one that cannot.
TEST(ShapeLoading, StreamReadersLeaveWhatFollowsTheShape) {
    for (const KindFile& kind : kindFiles()) {
        SCOPED_TRACE(kind.file);
        const std::string text = kind.text();
        // From the blank after the shape's last field on.
        const std::string after = text.substr(text.find_last_not_of(" \n") + 1) + "# 6 next";
        readertesting::forBothStreams(text + "# 6 next", [&](std::istream& is) {
            std::unique_ptr<Shape<float>> shape(kind.empty());
            shape->read(is);
            EXPECT_EQ(coordinates(*shape), kind.coordinates);
            EXPECT_FALSE(is.eof());
            EXPECT_EQ(readertesting::nextChars(is, after.size() + 1), after);
        });
    }
}

TEST(ShapeSaving, OutputNames) {
    Sandbox dir;
    ASSERT_EQ(mkdir((dir / "x.d").c_str(), 0700), 0);
    const struct {
        const char* path;
        const char* written;
    } cases[] = {
        {"run_average", "run_average.vx"},
        {"out.vx", "out.vx"},
        {"out.VX", "out.VX.vx"},
        {"x.d/out", "x.d/out.vx"},
        {"a.cv", "a.cv.vx"},
    };
    std::unique_ptr<Vertices<float>> v(newPoints<float>({{0, 0}, {1.5f, 2}, {-3, 0.25f}}));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        v->save(dir / c.path, false);
        EXPECT_EQ(readFile(dir / c.written), "# 6\n# 2\n# 3\n0 0\n1.5 2\n-3 0.25\n");
    }
    // The extension comes from the kind the shape reports.
    shapetesting::OtherKind<float> curve(1, 0);
    curve.save(dir / "c.vx", false);
    EXPECT_EQ(readFile(dir / "c.vx.cv"), "# 1\n# 1\n# 0\n");
}

TEST(ShapeSaving, RefusesToOverwriteUnlessTold) {
    Sandbox dir;
    std::unique_ptr<Vertices<int>> v(newPoints<int>({{5}}));
    writeFile(dir / "out.vx", "old");
    const std::string written = dir / "out.vx";
    expectError<FileWriteError>([&] { v->save(dir / "out", false); }, saveWhere, "File already exists",
                                inFile(written));
    EXPECT_EQ(readFile(written), "old");

    // An existing file that cannot be read is still an existing file.
    ASSERT_EQ(chmod(written.c_str(), 0200), 0);
    expectError<FileWriteError>([&] { v->save(dir / "out", false); }, saveWhere, "File already exists",
                                inFile(written));
    ASSERT_EQ(chmod(written.c_str(), 0600), 0);

    v->save(dir / "out", true);
    EXPECT_EQ(readFile(written), "# 6\n# 1\n# 1\n5\n");
}

// Something the system cannot open for reading is still there to be
// overwritten: a socket (which nobody, not even the super-user, can open as
// a file), and for other users a file without read permission. Saving a
// shape or its deformations refuses both when told not to overwrite, and
// leaves them as they were.
TEST(ShapeSaving, AnExistingFileThatCannotBeReadIsNotOverwritten) {
    Sandbox dir;
    const UnreadableFiles taken(dir.path(), ".vx");
    ASSERT_TRUE(taken.hasSocket());
    Vertices<double> v(2, 1, 0, 0);
    v[0][0] = 1;
    v[0][1] = 2;
    for (const std::string& path : taken.made()) {
        SCOPED_TRACE(path);
        try {
            v.save(path.substr(0, path.size() - 3), false);
            ADD_FAILURE() << "saved";
        } catch (const FileWriteError& e) {
            EXPECT_EQ(e.getWhat(), "File already exists");
            EXPECT_EQ(e.getFile(), path);
        }
        try {
            v.saveDeformations(v, path, false);
            ADD_FAILURE() << "saved";
        } catch (const FileWriteError& e) {
            EXPECT_EQ(e.getWhat(), "File " + path + " already exists");
        }
    }
    EXPECT_TRUE(taken.socketKept());
}

// checkSaveTarget raises what save raises for an output it cannot open,
// whatever stands in the way, and leaves the folder as it was. Run as an
// ordinary user (the files handed over to it when the suite runs as root),
// so that permissions apply.
TEST(ShapeSaving, UnwritableOutputRaisesFileWriteError) {
    const struct {
        const char* label;
        std::string path;  // given to save, in the sandbox
        void (*prepare)(const Sandbox&);
        std::string written;  // the output name, in the sandbox
        const char* reason;
    } cases[] = {
        {"missing folder", "no/such/dir/out", [](const Sandbox&) {}, "no/such/dir/out.vx",
         "No such file or directory"},
        {"folder under the name", "taken", [](const Sandbox& d) { d.folder("taken.vx"); }, "taken.vx",
         "Is a directory"},
        {"closed folder", "ro/out", [](const Sandbox& d) { ASSERT_EQ(chmod(d.folder("ro").c_str(), 0500), 0); },
         "ro/out.vx", "Permission denied"},
        {"folder without search permission", "hidden/out",
         [](const Sandbox& d) { ASSERT_EQ(chmod(d.folder("hidden").c_str(), 0600), 0); }, "hidden/out.vx",
         "Permission denied"},
        {"folder reached through a regular file", "a.vx/r", [](const Sandbox& d) { d.write("a.vx", "kept\n"); },
         "a.vx/r.vx", "Not a directory"},
        {"folder reached through a loop of links", "loop/r",
         [](const Sandbox& d) { ASSERT_EQ(symlink("loop", (d / "loop").c_str()), 0); }, "loop/r.vx",
         "Too many levels of symbolic links"},
        {"output name a loop of links", "cycle",
         [](const Sandbox& d) { ASSERT_EQ(symlink("cycle.vx", (d / "cycle.vx").c_str()), 0); }, "cycle.vx",
         "Too many levels of symbolic links"},
        {"name too long", std::string(253, 'n'), [](const Sandbox&) {}, std::string(253, 'n') + ".vx",
         "File name too long"},
    };
    std::unique_ptr<Vertices<double>> v(newPoints<double>({{5}}));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        Sandbox dir;
        c.prepare(dir);
        handOver(dir.path());
        const std::set<std::string> before = dir.names();
        AsOrdinaryUser user;
        ASSERT_TRUE(user.taken());
        for (const char* call : {"checkSaveTarget", "save"}) {
            const std::string path = dir / c.path;
            expectError<FileWriteError>(
                [&] {
                    if (std::string(call) == "save") v->save(path, true);
                    else v->checkSaveTarget(path);
                },
                saveWhere, "Cannot open file for writing", labelled(call).inFile(dir / c.written).withReason(c.reason));
            EXPECT_EQ(dir.names(), before) << call;
        }
    }

    // Where the output can be opened, nothing is left behind.
    Sandbox dir;
    ASSERT_EQ(mkdir((dir / "open").c_str(), 0700), 0);
    v->checkSaveTarget(dir / "open/out");
    EXPECT_TRUE(std::filesystem::is_empty(dir / "open"));
}

TEST(ShapeSaving, AFullDeviceRaisesFileWriteErrorWithTheFileName) {
    if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
    Sandbox dir;
    const std::string link = dir / "full.vx";
    ASSERT_EQ(symlink("/dev/full", link.c_str()), 0);
    std::unique_ptr<Vertices<double>> v(newPoints<double>({{5}}));
    expectError<FileWriteError>([&] { v->save(link, true); }, "void Vertices<T>::write(ostream&) const",
                                "Undocumented file write error", inFile(link));
    EXPECT_EQ(reasonOf([&] { v->save(link, true); }), "No space left on device");
    // The device is written directly: the link is still a link.
    struct stat st;
    ASSERT_EQ(lstat(link.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
}

TEST(ShapeSaving, SavedFileLoadsBack) {
    Sandbox dir;
    std::unique_ptr<Vertices<long double>> v(newPoints<long double>({{1, 2, 3}, {-4, 5.5L, 6}}));
    v->reverse();
    v->save(dir / "round", false);
    std::unique_ptr<Shape<long double>> back(Shape<long double>::loadFile(dir / "round.vx"));
    EXPECT_EQ(back->getName(), "round");
    EXPECT_EQ(coordinates(*back), (std::vector<long double>{-4, 5.5L, 6, 1, 2, 3}));
}

// Shape files are read and written in the classic number format whatever the
// global locale (other programs read them): under a locale with "," as its
// decimal point and "." between digit groups, every kind loads its file and
// writes it back byte for byte.
TEST(ShapeFiles, ClassicNumberFormatWhateverTheGlobalLocale) {
    Sandbox dir;
    const struct {
        const char* name;
        const char* text;
    } files[] = {
        {"points.vx", "# 6\n# 2\n# 2\n1234.5 -0.25\n1e+06 3\n"},
        {"curve.cv", "# 1\n# 2\n# 2\n1234.5 -0.25\n1e+06 3\n"},
        {"mesh.tm", "# 8\n# 3\n# 3\n1234.5 0 0 \n0 1.5 0 \n0 0 2.25 \n# 1\n0 1 2\n# 1\n0.6 0.8 0 \n0 0 1 \n0 0 1 \n"},
        {"stack.vs", "# 7\n# 2\n# 2\n\n\n# 1\n1234.5 -0.25\n\n\n# 1\n1e+06 3\n"},
        {"stack.cs", "# 3\n# 2\n# 1\n\n\n# 2\n1234.5 -0.25\n1e+06 3\n"},
    };
    for (const auto& f : files) {
        SCOPED_TRACE(f.name);
        writeFile(dir / f.name, f.text);
        localetesting::GlobalCommaLocale comma;
        std::unique_ptr<Shape<float>> shape(Shape<float>::loadFile(dir / f.name));
        EXPECT_EQ(coordinates(*shape)[0], 1234.5f);
        shape->save(dir / (std::string("again-") + f.name), false);
        EXPECT_EQ(readFile(dir / (std::string("again-") + f.name)), f.text);
    }
}

}  // namespace
