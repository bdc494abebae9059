// The header of a shape file is judged on the first bytes read: a file that
// it rules out is refused without being read further, however long it is,
// and with the report a whole reading would give. Where the header lies
// behind long blank space, or its number runs on, the reading goes on as far
// as needed. Line numbers count every kind of line end.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "common/boundedrun.h"
#include "common/builders.h"
#include "common/errortesting.h"
#include "common/localetesting.h"
#include "common/sandbox.h"
#include "geometry/trimesh.h"
#include "geometry/vertices.h"
#include "stack/quadmesh.h"
#include "stack/vertexstack.h"
#include "support/fileformaterror.h"

using namespace testkit;

namespace {

const char* const loadFileWhere = "Shape<T>* Shape<T>::loadFile(const string&)";
const char* const loadWhere = "Shape<T>::load(const string&)";
const char* const pointsWhere = "int Vertices<T>::read(istream&)";

// What a call raised, as one line: the what and where texts, then the line,
// text and remark of a FileFormatError.
std::string reportOf(const std::function<void()>& call) {
    try {
        call();
    } catch (const FileFormatError& e) {
        return e.getWhat() + " | " + e.getWhere() + " | line " + std::to_string(e.getLine()) + " | [" +
               e.getText() + "] | [" + e.getRemark() + "]";
    } catch (const Exception& e) {
        return e.getWhat() + " | " + e.getWhere();
    }
    return "no error";
}

std::string report(const char* what, const char* where, long long line, const std::string& text,
                   const std::string& remark = "") {
    return std::string(what) + " | " + where + " | line " + std::to_string(line) + " | [" + text + "] | [" + remark +
           "]";
}

// The two ways into a file: the dispatch, and a load into a point set.
std::string loadFileReport(const std::string& path) {
    return reportOf([&] { delete Shape<float>::loadFile(path); });
}
std::string loadReport(const std::string& path) {
    return reportOf([&] { Vertices<float>().load(path); });
}

// A header that rules the file out is judged on what a pipe has sent so
// far: the loader stops reading (the writer then meets a closed pipe, long
// before it has sent all it would), and reports what it reports for a
// regular file that begins with the same bytes. Before, the whole input was
// read first, however long (an archive caught by a glob: 1 GB read in 11 s
// before the refusal).
TEST(ShapeFileHeader, AWrongFileIsNotReadPastItsFirstBytes) {
    const std::string zip("PK\x03\x04\x14\x00\x08\x00", 8);
    const struct {
        const char* label;
        std::string head;
        std::string tail;
        std::function<std::string(const std::string&)> load;
        std::string expected;  // the report for a regular file
    } cases[] = {
        {"an archive, through the dispatch", zip, std::string(4096, 'z'), loadFileReport,
         report("Invalid shape description format", loadFileWhere, 1,
                zip + std::string(52, 'z') + "...")},
        {"a kind beyond the table", "\n# 9\n# 2\n", "1 2\n", loadFileReport,
         report("Unknown shape type", loadFileWhere, 2, "9")},
        {"a byte-order mark", "\xEF\xBB\xBF# 6\n# 2\n", "1 2\n", loadFileReport,
         report("Invalid shape description format", loadFileWhere, 1, "\xEF\xBB\xBF#",
                "The file begins with a UTF-8 byte-order mark")},
        {"an archive, into a point set", zip, std::string(4096, 'z'), loadReport,
         report("Invalid file header", pointsWhere, 1, zip + std::string(52, 'z') + "...")},
        {"a type number past the int range", "# 99999999999\n# 2\n", "1 2\n",
         [](const std::string& path) { return reportOf([&] { TriMesh<double>().load(path); }); },
         report("Invalid file header", pointsWhere, 1, "99999999999")},
        {"a word for the type number", "#\n\nsix\n", "1 2\n",
         [](const std::string& path) { return reportOf([&] { QuadMesh<int>().load(path); }); },
         report("Invalid file header", "int VertexStack<T>::read(istream&)", 3, "six")},
    };
    const long long cap = 64LL << 20;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        Sandbox dir;
        std::string whole = c.head;
        while (whole.size() < 300000) whole += c.tail;
        EXPECT_EQ(c.load(dir.write("regular", whole)), c.expected);

        const std::string fifo = dir / "fifo";
        ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
        FifoWriter writer(fifo, c.head, c.tail, cap);
        EXPECT_EQ(c.load(fifo), c.expected);
        EXPECT_LT(writer.written(), 4 << 20);
    }
}

// A regular file of any size: one that a wrong header rules out is refused
// without its size being read or held (a sparse file of a terabyte, where
// the file system allows one).
TEST(ShapeFileHeader, AHugeFileWithAWrongHeaderIsRefusedAtOnce) {
    Sandbox dir;
    const std::string path = dir.write("huge.zip", std::string("PK\x03\x04", 4));
    if (truncate(path.c_str(), 1LL << 40) != 0) GTEST_SKIP() << "no sparse file of 1 TB here";
    // The field from its marker on, whichever reader refuses it.
    const std::string shown = std::string("PK\x03\x04", 4) + std::string(56, '\0') + "...";
    EXPECT_EQ(loadFileReport(path), report("Invalid shape description format", loadFileWhere, 1, shown));
    EXPECT_EQ(loadReport(path), report("Invalid file header", pointsWhere, 1, shown));
}

// Blank space of `length` bytes: `lead` (blanks), then `unit` repeated, then
// blanks; and the lines it ends.
struct Blank {
    std::string text;
    long long lines;
};

Blank blankSpace(const std::string& lead, const std::string& unit, int unitLines, std::size_t length) {
    Blank b{lead, 0};
    while (b.text.size() + unit.size() <= length) {
        b.text += unit;
        b.lines += unitLines;
    }
    b.text.append(length - b.text.size(), ' ');
    return b;
}

// Blank space before the header, of lengths on both sides of the sizes that
// a reader in blocks passes (powers of two), of every kind of blank and line
// end, with carriage return and line feed pairs split at every other
// boundary: the header is found behind it, the file is read as if it were
// not there, and every report counts its lines. A file of nothing but blank
// space is refused as an empty one is.
TEST(ShapeFileHeader, BlankSpaceBeforeTheHeader) {
    const struct {
        const char* label;
        std::string lead;
        std::string unit;
        int lines;
    } units[] = {{"line feeds", "", "\n", 1},
                 {"carriage returns", "", "\r", 1},
                 {"carriage returns and line feeds", "", "\r\n", 1},
                 {"carriage returns and line feeds after a blank", " ", "\r\n", 1},
                 {"carriage return pairs before a line feed", "", "\r\r\n", 2},
                 {"every blank", "", " \t\r\n\v\r\f\n\r\t", 4}};
    const std::size_t lengths[] = {1, 65535, 65536, 65537, 131071, 131072, 131073, 300001};
    const std::string points = "# 6\n# 2\n# 3\n0 0\n1 x\n2 2\n";  // x on line 5
    Sandbox dir;
    for (const auto& u : units)
        for (std::size_t length : lengths) {
            const Blank blank = blankSpace(u.lead, u.unit, u.lines, length);
            SCOPED_TRACE(std::string(u.label) + ", " + std::to_string(length) + " bytes");
            const std::string good = dir.write("good.vx", blank.text + "# 6\n# 2\n# 3\n0 0\n1 1.5\n2 2\n");
            std::unique_ptr<Shape<double>> loaded(Shape<double>::loadFile(good));
            EXPECT_EQ(coordinates(*loaded), (std::vector<double>{0, 0, 1, 1.5, 2, 2}));
            Vertices<double> read;
            read.load(good);
            EXPECT_EQ(coordinates(read), (std::vector<double>{0, 0, 1, 1.5, 2, 2}));

            const std::string bad = dir.write("bad.vx", blank.text + points);
            const std::string invalid = report("Invalid coordinate", pointsWhere, blank.lines + 5, "x");
            EXPECT_EQ(loadFileReport(bad), invalid);
            EXPECT_EQ(loadReport(bad), invalid);

            const std::string noMarker = dir.write("x.vx", blank.text + "x9 1\n");
            EXPECT_EQ(loadFileReport(noMarker),
                      report("Invalid shape description format", loadFileWhere, blank.lines + 1, "x9"));
            const std::string noType = dir.write("t.vx", blank.text + "#" + blank.text + "x9\n");
            EXPECT_EQ(loadFileReport(noType), report("Unknown shape type", loadFileWhere, 2 * blank.lines + 1, "x9"));
            EXPECT_EQ(loadReport(noType), report("Invalid file header", pointsWhere, 2 * blank.lines + 1, "x9"));

            const std::string empty = dir.write("empty.vx", blank.text);
            const std::string blankOnly = "The file holds only blank space";
            EXPECT_EQ(loadFileReport(empty),
                      report("Invalid shape description format", loadFileWhere, 0, "", blankOnly));
            EXPECT_EQ(loadReport(empty), report("Unexpected end of file", pointsWhere, 0, "", blankOnly));
            const std::string marker = dir.write("marker.vx", blank.text + "#" + blank.text);
            EXPECT_EQ(loadFileReport(marker), report("Unknown shape type", loadFileWhere, blank.lines + 1, ""));
            EXPECT_EQ(loadReport(marker), report("Unexpected end of file", pointsWhere, blank.lines + 1, ""));
        }
}

// The type number as the dispatch reads it, with an int extraction: a sign,
// leading zeros however many (past the first block read), and a value past
// the int range however long its digits run (the report shows its first
// 60 characters).
TEST(ShapeFileHeader, TypeNumbersOfEveryLength) {
    const std::string body = "\n# 1\n# 1\n7\n";
    const std::string zeros(100000, '0');
    const std::string nines(100000, '9');
    Sandbox dir;
    const struct {
        std::string header;
        ShapeType type;  // VERTICES or CLOSED_CURVE when the file loads
        std::string dispatch;
        std::string load;
    } cases[] = {
        {"#+6", VERTICES, "", ""},
        {"# -0", CLOSED_CURVE, "", ""},
        {"#" + zeros + "6", VERTICES, "", ""},
        {"# -" + zeros, CLOSED_CURVE, "", ""},
        {"# 2147483647", VERTICES, report("Unknown shape type", loadFileWhere, 1, "2147483647"), ""},
        {"# 2147483648", VERTICES, report("Unknown shape type", loadFileWhere, 1, "2147483648"),
         report("Invalid file header", pointsWhere, 1, "2147483648")},
        {"# -2147483649", VERTICES, report("Unknown shape type", loadFileWhere, 1, "-2147483649"),
         report("Invalid file header", pointsWhere, 1, "-2147483649")},
        {"#" + zeros + "12", VERTICES, report("Unknown shape type", loadFileWhere, 1, zeros.substr(0, 60) + "..."), ""},
        {"#" + nines, VERTICES, report("Unknown shape type", loadFileWhere, 1, nines.substr(0, 60) + "..."),
         report("Invalid file header", pointsWhere, 1, nines.substr(0, 60) + "...")},
        {"# +-6", VERTICES, report("Unknown shape type", loadFileWhere, 1, "+-6"),
         report("Invalid file header", pointsWhere, 1, "+-6")},
        {"# -", VERTICES, report("Unknown shape type", loadFileWhere, 1, "-"),
         report("Invalid file header", pointsWhere, 1, "-")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.header.substr(0, 20));
        const std::string path = dir.write("n.vx", c.header + body);
        if (c.dispatch.empty()) {
            std::unique_ptr<Shape<float>> s(Shape<float>::loadFile(path));
            EXPECT_EQ(s->getShapeType(), c.type);
            EXPECT_EQ(coordinates(*s), std::vector<float>{7});
        } else {
            EXPECT_EQ(loadFileReport(path), c.dispatch);
        }
        if (c.load.empty()) {
            Vertices<float> v;
            v.load(path);
            EXPECT_EQ(coordinates(v), std::vector<float>{7});
        } else {
            EXPECT_EQ(loadReport(path), c.load);
        }
    }
}

// A marker other than "#" and the number after it without a blank are one
// field: a reader that refuses the number names the field at the marker and
// shows it whole ("INDEX", as the dispatch shows it), in a load from a file
// or a pipe and in a read from a caller's stream, read ahead or by
// extraction (another locale); so for every field a marker begins, the
// header's three, a stack level's count, a mesh's triangle count and its
// normals flag.
TEST(ShapeFileHeader, ANumberThatItsMarkerBeginsIsShownFromTheMarker) {
    const auto points = [] { return std::unique_ptr<Shape<double>>(new Vertices<double>()); };
    const auto stack = [] { return std::unique_ptr<Shape<double>>(new VertexStack<double>()); };
    const auto mesh = [] { return std::unique_ptr<Shape<double>>(new TriMesh<double>()); };
    const struct {
        const char* label;
        std::string text;
        std::function<std::unique_ptr<Shape<double>>()> make;
        const char* what;
        long long offset;
        int line;
        const char* field;
        const char* remark;
    } cases[] = {
        {"a word for the header", "INDEX 6\n# 2\n# 1\n1 2\n", points, "Invalid file header", 0, 1, "INDEX", ""},
        {"a file of one word", "abc\n", points, "Invalid file header", 0, 1, "abc", ""},
        {"the space dimension", "# 6\ndim2\n# 1\n1 2\n", points, "Invalid space dimension", 4, 2, "dim2", ""},
        {"a vertex count below zero", "# 6\n# 2\nn-1\n1 2\n", points, "Invalid vertex count", 8, 3, "n-1",
         "A vertex count cannot be negative"},
        {"a level's count", "# 7\n# 2\n# 2\n\n\n# 1\n1 2\n\n\nlevel 1\n3 4\n", stack, "Invalid vertex count", 24, 10,
         "level", ""},
        {"a triangle count", "# 8\n# 2\n# 3\n0 0\n1 0\n0 1\ntri 1\n0 1 2\n# 0\n", mesh, "Invalid triangle count", 24,
         7, "tri", ""},
        {"the normals flag", "# 8\n# 2\n# 3\n0 0\n1 0\n0 1\n# 1\n0 1 2\nflag\n", mesh, "Invalid normals flag", 34, 9,
         "flag", ""},
    };
    const auto placed = [](const char* what, long long offset, int line, const std::string& field,
                           const std::string& remark) {
        return std::string(what) + " | at " + std::to_string(offset) + " | line " + std::to_string(line) + " | [" +
               field + "] | [" + remark + "]";
    };
    const auto placedBy = [&](const std::function<void()>& call) {
        try {
            call();
        } catch (const FileFormatError& e) {
            return placed(e.getWhat().c_str(), e.getOffset(), static_cast<int>(e.getLine()), e.getText(),
                          e.getRemark());
        }
        return std::string("no error");
    };
    Sandbox dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string loaded = placed(c.what, c.offset, c.line, c.field, c.remark);
        const std::string path = dir.write("f", c.text);
        EXPECT_EQ(placedBy([&] { c.make()->load(path); }), loaded) << "from a file";
        const std::string fifo = dir / "pipe";
        unlink(fifo.c_str());
        ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
        {
            FifoWriter writer(fifo, c.text, "", 0);
            EXPECT_EQ(placedBy([&] { c.make()->load(fifo); }), loaded) << "from a pipe";
        }
        const std::string read = placed(c.what, c.offset, 0, "", c.remark);
        std::istringstream ahead(c.text);
        EXPECT_EQ(placedBy([&] { c.make()->read(ahead); }), read) << "from a caller's stream";
        std::istringstream extracted(c.text);
        extracted.imbue(localetesting::commaLocale());
        EXPECT_EQ(placedBy([&] { c.make()->read(extracted); }), read) << "by extraction";
    }
}

// A carriage return ends a line as a line feed does, and a carriage return
// followed by a line feed ends one line: every report of a file counts its
// lines so, whatever ends them (before, a file with carriage returns alone
// was all line 1).
TEST(ShapeFileHeader, LineNumbersCountEveryLineEnd) {
    const struct {
        const char* label;
        std::vector<std::string> ends;  // used in turn between the lines
        int lines;                      // the lines each of them ends
    } styles[] = {
        {"line feeds", {"\n"}, 1},
        {"carriage returns and line feeds", {"\r\n"}, 1},
        {"carriage returns", {"\r"}, 1},
        {"all three in turn", {"\r", "\n", "\r\n"}, 1},
        {"a carriage return before each pair", {"\r\r\n"}, 2},
        {"a line feed before each carriage return", {"\n\r"}, 2},
    };
    // The lines of a file (none empty, so that line ends never meet), the
    // report expected (its line numbers for line feeds) and the reader that
    // refuses it.
    const struct {
        const char* label;
        std::vector<std::string> lines;
        const char* what;
        const char* where;
        int line;
        const char* text;
        int remarkLine;  // the line a remark names; 0 for no remark
    } files[] = {
        {"a coordinate with letters", {"# 6", "# 2", "# 3", "0 0", "1 x", "2 2"}, "Invalid coordinate", pointsWhere, 5,
         "x", 0},
        {"a short vertex line", {"# 6", "# 2", "# 3", "0 0", "1", "2 2 "}, "Unexpected end of file", pointsWhere, 6,
         "", 5},
        {"a number too many", {"# 6", "# 2", "# 2", "0 0", "1 1 5"}, "Unexpected content after the end of the shape",
         loadFileWhere, 5, "5", 0},
        {"a corner past the vertices",
         {"# 8", "# 3", "# 3", "0 0 0", "1 0 0", "0 1 0", "# 1", "0 1 3", "# 0"},
         "Invalid corner number", "int TriMesh<T>::read(istream&)", 8, "3", 0},
        {"a level count in words", {"# 7", "# 2", "# 2", "# 1", "0 0", "# one", "1 1"}, "Invalid vertex count",
         "int VertexStack<T>::read(istream&)", 6, "one", 0},
    };
    Sandbox dir;
    for (const auto& s : styles)
        for (const auto& f : files) {
            SCOPED_TRACE(std::string(s.label) + ": " + f.label);
            std::string text;
            for (std::size_t k = 0; k < f.lines.size(); ++k) {
                text += f.lines[k];
                if (k + 1 < f.lines.size()) text += s.ends[k % s.ends.size()];
            }
            // Line k of the file starts after k - 1 of its line ends.
            const auto lineOf = [&](int k) { return 1 + (k - 1) * s.lines; };
            const std::string remark = f.remarkLine == 0 ? std::string()
                                                         : "Line " + std::to_string(lineOf(f.remarkLine)) +
                                                               " ends after 1 of a vertex's 2 coordinates";
            EXPECT_EQ(loadFileReport(dir.write("f", text)), report(f.what, f.where, lineOf(f.line), f.text, remark));
        }
}

}  // namespace

namespace {

// A load into a point set of element type T.
template <typename T>
std::string loadAs(const std::string& path) {
    return reportOf([&] { Vertices<T>().load(path); });
}

}  // namespace

// A coordinate that is a number, but one the element type does not hold, is
// refused with a remark that says so, whatever else the window would remark
// (a line end inside the vertex before it), and however long its text; a
// file that holds no field at all says whether it is empty or blank, from a
// pipe as from a file.
TEST(ShapeFileHeader, RemarksOfANumberOutOfRangeAndOfAFileWithoutFields) {
    const std::string floatRange = "The number is outside the range of float (magnitudes up to 3.40282e+38)";
    const std::string doubleRange = "The number is outside the range of double (magnitudes up to 1.79769e+308)";
    const std::string intRange = "The number is outside the range of int (-2147483648 to 2147483647)";
    const std::string head = "# 6\n# 2\n# 2\n0 0\n";
    // 1 and 70,000 zeros: longer than the window, read through.
    const std::string huge = "1" + std::string(70000, '0');
    const struct {
        const char* label;
        std::string text;
        std::function<std::string(const std::string&)> load;
        std::string expected;
    } cases[] = {
        {"1e39 in a float file", head + "1e39 1\n", loadAs<float>,
         report("Invalid coordinate", pointsWhere, 5, "1e39", floatRange)},
        {"-1e39 by the dispatch", head + "2 -1e39\n", loadFileReport,
         report("Invalid coordinate", pointsWhere, 5, "-1e39", floatRange)},
        {"1e39 in a double file", head + "1e39 1\n", loadAs<double>, "no error"},
        {"1e309 in a double file", head + "1e309 1\n", loadAs<double>,
         report("Invalid coordinate", pointsWhere, 5, "1e309", doubleRange)},
        {"3e9 in an int file", head + "3000000000 1\n", loadAs<int>,
         report("Invalid coordinate", pointsWhere, 5, "3000000000", intRange)},
        {"2.5 in an int file: not an int at all", head + "2.5 1\n", loadAs<int>,
         report("Invalid coordinate", pointsWhere, 5, "2.5")},
        {"1e-50 in a float file: the stream takes it as 0", head + "1e-50 1\n", loadAs<float>, "no error"},
        {"1e39 after a vertex split over two lines", "# 6\n# 2\n# 2\n0\n0 1e39\n", loadAs<float>,
         report("Invalid coordinate", pointsWhere, 5, "1e39", floatRange)},
        {"70,000 digits", head + huge + " 1\n", loadAs<float>,
         report("Invalid coordinate", pointsWhere, 5, huge.substr(0, 60) + "...", floatRange)},
        {"70,000 digits, a fraction after them", head + huge + ".5 1\n", loadAs<double>,
         report("Invalid coordinate", pointsWhere, 5, huge.substr(0, 60) + "...", doubleRange)},
        {"an empty file", "", loadFileReport,
         report("Invalid shape description format", loadFileWhere, 0, "", "The file is empty")},
        {"an empty file, loaded as a point set", "", loadReport,
         report("Unexpected end of file", pointsWhere, 0, "", "The file is empty")},
        {"a blank file", "\n \t\r\n", loadFileReport,
         report("Invalid shape description format", loadFileWhere, 0, "", "The file holds only blank space")},
        {"a header and nothing else is not blank", "# 6\n", loadReport,
         report("Unexpected end of file", pointsWhere, 1, "")},
    };
    Sandbox dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(c.load(dir.write("f.vx", c.text)), c.expected);
        const std::string fifo = dir / "pipe";
        unlink(fifo.c_str());
        ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
        FifoWriter writer(fifo, c.text, "", 0);
        EXPECT_EQ(c.load(fifo), c.expected);
    }
}
