#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iomanip>
#include <ios>
#include <memory>
#include <sstream>

#include "common/builders.h"
#include "common/digitstesting.h"
#include "common/errortesting.h"
#include "common/localetesting.h"
#include "common/readertesting.h"
#include "common/sandbox.h"
#include "shape/shapeset.h"
#include "stack/vertexstack.h"
#include "support/fileformaterror.h"
#include "support/sizeerror.h"
#include "support/usageerror.h"

using namespace testkit;

namespace {

const char* const kReadWhere = "int VertexStack<T>::read(istream&)";

// Two levels in three dimensions, of two vertices and of one.
const char* const kTwoLevels =
    "# 7\n"
    "# 3\n"
    "# 2\n"
    "\n"
    "\n"
    "# 2\n"
    "1 2 3\n"
    "4 5 6\n"
    "\n"
    "\n"
    "# 1\n"
    "7 8 9\n";

}  // namespace

TEST(StackFile, WritesTheDocumentedLayout) {
    VertexStack<double> s;
    s.append(points<double>({{1, 2, 3}, {4, 5, 6}}));
    s.append(points<double>({{7, 8, 9}}));
    EXPECT_EQ(writeText(s), kTwoLevels);

    // Only the three header lines for a stack without levels; an empty level
    // keeps its two blank lines and its count.
    EXPECT_EQ(writeText(VertexStack<int>()), "# 7\n# 0\n# 0\n");
    VertexStack<int> gap;
    gap.append(points<int>({{1, -2}}));
    gap.append(Vertices<int>());
    gap.append(points<int>({{3, 4}}));
    EXPECT_EQ(writeText(gap), "# 7\n# 2\n# 3\n\n\n# 1\n1 -2\n\n\n# 0\n\n\n# 1\n3 4\n");
}

TEST(StackFile, RoundTripsInEveryElementType) {
    EXPECT_EQ(writeText(*readText<VertexStack<double>>(kTwoLevels)), kTwoLevels);
    EXPECT_EQ(writeText(*readText<VertexStack<int>>(kTwoLevels)), kTwoLevels);
    // Values written in the default format come back as they were.
    const std::string decimals = "# 7\n# 2\n# 1\n\n\n# 2\n0.1 -2.5\n1e+10 3\n";
    EXPECT_EQ(writeText(*readText<VertexStack<float>>(decimals)), decimals);
    EXPECT_EQ(writeText(*readText<VertexStack<double>>(decimals)), decimals);
    EXPECT_EQ(writeText(*readText<VertexStack<long double>>(decimals)), decimals);
}

TEST(StackFile, ReadingBuildsOneCompactServer) {
    auto s = readText<VertexStack<double>>(kTwoLevels);
    ASSERT_EQ(s->getHeight(), 2);
    EXPECT_EQ(s->getSpace(), 3);
    EXPECT_EQ(s->getNumVertices(), 3);
    ASSERT_NE(s->getServer(), nullptr);
    EXPECT_EQ(s->getServer()->getSize(), 3);
    EXPECT_EQ(s->getServer()->getRefs(), 3);
    EXPECT_EQ((*s)[1].getIndex(0), 2);
    EXPECT_EQ((*s)[1][0][2], 9.0);

    // Nothing to gather: detach keeps the server.
    const VertexServer<double>* server = s->getServer();
    s->detach();
    EXPECT_EQ(s->getServer(), server);

    auto empty = readText<VertexStack<double>>("# 7\n# 3\n# 0\n");
    EXPECT_EQ(empty->getHeight(), 0);
    ASSERT_NE(empty->getServer(), nullptr);
    EXPECT_EQ(empty->getServer()->getSize(), 0);

    auto gap = readText<VertexStack<double>>("# 7\n# 1\n# 3\n\n\n# 0\n\n\n# 2\n5\n6\n\n\n# 0\n");
    ASSERT_EQ(gap->getHeight(), 3);
    EXPECT_EQ((*gap)[0].getNumVertices(), 0);
    EXPECT_EQ((*gap)[1][1][0], 6.0);
    EXPECT_EQ((*gap)[2].getNumVertices(), 0);
}

TEST(StackFile, ServerGrowsFromLevelZeroByItsGrowthStep) {
    // The server starts with level 0's count as size, capacity and growth
    // step, and each later level adds its count; a full server takes as many
    // whole growth steps as it needs (one slot at a time for a growth of 0).
    struct Case {
        const char* counts;
        int size, capacity, growth;
    } cases[] = {
        {"4 1", 5, 8, 4},
        {"3 1 1", 5, 6, 3},
        {"2 1 3", 6, 6, 2},
        {"1 1 1", 3, 3, 1},
        {"0 2", 2, 2, 0},
        {"2 0 0", 2, 2, 2},
        {"2 3 3 3", 11, 12, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.counts);
        std::istringstream counts(c.counts);
        std::string text;
        int levels = 0;
        for (int n; counts >> n; ++levels) {
            text += "\n\n# " + std::to_string(n) + "\n";
            for (int j = 0; j < n; ++j) text += std::to_string(j) + "\n";
        }
        auto s = readText<VertexStack<double>>("# 7\n# 1\n# " + std::to_string(levels) + "\n" + text);
        ASSERT_NE(s->getServer(), nullptr);
        EXPECT_EQ(s->getServer()->getSize(), c.size);
        EXPECT_EQ(s->getServer()->getCapacity(), c.capacity);
        EXPECT_EQ(s->getServer()->getGrowth(), c.growth);
        EXPECT_EQ(s->getNumVertices(), c.size);
    }
}

TEST(StackFile, ScatteredStorageIsWrittenInStackOrder) {
    Vertices<double> pool = points<double>({{0, 0}, {1, 1}, {2, 2}, {3, 3}});
    Vertices<double> scattered(pool);
    scattered.setSize(2, false);
    scattered.setIndex(0, 3);
    scattered.setIndex(1, 1);
    VertexStack<double> s;
    s.append(points<double>({{9, 9}}));
    s.append(scattered);
    const std::string text = writeText(s);
    EXPECT_EQ(text, "# 7\n# 2\n# 2\n\n\n# 1\n9 9\n\n\n# 2\n3 3\n1 1\n");
    auto back = readText<VertexStack<double>>(text);
    EXPECT_EQ((*back)[1].getIndex(0), 1);
    EXPECT_EQ((*back)[1].getIndex(1), 2);
    EXPECT_EQ(writeText(*back), text);
}

TEST(StackFile, ReaderReturnsTheTypeWithoutJudgingIt) {
    std::unique_ptr<VertexStack<double>> s(new VertexStack<double>());
    std::istringstream is("# 3\n# 2\n# 1\n\n\n# 2\n0 0\n1 1\n");
    EXPECT_EQ(s->read(is), 3);
    EXPECT_EQ(s->getShapeType(), VERTEX_STACK);
    EXPECT_EQ(s->getHeight(), 1);
    // Any non-blank character serves as a marker.
    std::istringstream marked("x7 % 1 @1 $ 1 \n 5");
    EXPECT_EQ(s->read(marked), 7);
    EXPECT_EQ((*s)[0][0][0], 5.0);
}

TEST(StackFile, MalformedFilesAreRefusedWithTheFileName) {
    struct Case {
        const char* name;
        const char* text;
        const char* what;
    };
    const std::vector<Case> cases = {
        {"empty", "", "Unexpected end of file"},
        {"no height", "# 7\n# 3\n", "Unexpected end of file"},
        {"word for height", "# 7\n# 3\n# x\n", "Invalid stack height"},
        {"negative dimension", "# 7\n# -1\n# 0\n", "Invalid space dimension"},
        {"negative height", "# 7\n# 2\n# -1\n", "Invalid stack height"},
        {"height beyond the file", "# 7\n# 2\n# 1000000\n", "Invalid stack height"},
        {"negative count", "# 7\n# 2\n# 1\n\n\n# -3\n", "Invalid vertex count"},
        {"count beyond the file", "# 7\n# 2\n# 1\n\n\n# 1000000000\n1 2\n", "Invalid vertex count"},
        {"missing level", "# 7\n# 2\n# 2\n\n\n# 1\n1 2\n", "Unexpected end of file"},
        {"missing coordinate", "# 7\n# 2\n# 1\n\n\n# 2\n1 2\n3 \n", "Unexpected end of file"},
        {"word for coordinate", "# 7\n# 2\n# 1\n\n\n# 1\n1 a\n", "Invalid coordinate"},
        {"not a number", "# 7\n# 1\n# 1\n\n\n# 1\nnan\n", "Invalid coordinate"},
        {"overflow", "# 7\n# 1\n# 1\n\n\n# 1\n1e999\n", "Invalid coordinate"},
    };
    Sandbox dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir / "bad.vs";
        writeFile(path, c.text);
        expectError<FileFormatError>([&] { VertexStack<double> s(path); }, kReadWhere, c.what, inFile(path));
    }
    // An int reader does not take a decimal value for an integer.
    const std::string path = dir / "decimal.vs";
    writeFile(path, "# 7\n# 1\n# 1\n\n\n# 1\n2.5\n");
    expectError<FileFormatError>([&] { VertexStack<int> s(path); }, kReadWhere, "Invalid coordinate", inFile(path));
}

// The refusal of a height or a level's count that the input cannot hold, or
// of levels whose vertices together pass the int range a shape counts in,
// or of a value no height or count takes (beyond int, or negative), says
// why with the file's own figures: for the range, the running total of the
// levels read so far. What, where and offset (the count's field) are those
// of any refusal of that count.
// A stack of dimension 0 of `levels` levels of as many vertices each, whose
// line ends all come after the last level's count: each level's count alone
// finds as many bytes after it as it needs.
std::string withoutCoordinates(int levels) {
    std::string t = "# 7\n# 0\n# " + std::to_string(levels) + "\n";
    for (int l = 0; l < levels; ++l) t += "# " + std::to_string(levels) + "\n";
    return t + std::string(static_cast<std::size_t>(levels), '\n');
}

TEST(StackFile, RefusedCountsSayWhy) {
    const char* const height = "Invalid stack height";
    const char* const count = "Invalid vertex count";
    const std::string levels = " (a marker and a digit for each level's count), more than the file holds after the "
                               "stack height";
    const std::string room = " (a character for each coordinate, a blank between two), more than the file holds "
                             "after the count";
    const std::string most = "more than the 2147483647 a shape can hold";
    const std::string stackMost = "more than the 2147483647 a stack can hold";
    const std::string hundred = "1" + std::string(99, '0');
    const std::string shown = "1" + std::string(59, '0') + "...";
    const readertesting::RefusedText cases[] = {
        {"a height the file cannot hold", "# 7\n# 2\n# 99\n\n\n# 1\n0 0\n", true, height, 10,
         "99 levels take at least 198 bytes" + levels},
        {"one level and nothing after the height", "# 7\n# 2\n# 1", true, height, 10,
         "1 level takes at least 2 bytes" + levels},
        {"a second level's count the file cannot hold", "# 7\n# 2\n# 2\n\n\n# 1\n0 0\n\n\n# 5\n1 2\n", true,
         count, 26, "5 vertices of 2 coordinates take at least 19 bytes" + room},
        {"a level of vertices without coordinates", "# 7\n# 0\n# 1\n\n\n# 2000000000\n", true, count, 16,
         "2000000000 vertices without coordinates take at least 2000000000 bytes (a line end each), more than the "
         "file holds after the count"},
        {"the coordinates of one level", "# 7\n# 1000000000\n# 1\n\n\n# 3\n", true, count, 25,
         "3 vertices of 1000000000 coordinates in level 1 make 3000000000 coordinates, " + most},
        {"the coordinates of two levels", "# 7\n# 1000000000\n# 2\n\n\n# 0\n\n\n# 3\n", true, count, 31,
         "3 vertices of 1000000000 coordinates in levels 1 to 2 make 3000000000 coordinates, " + most},
        // Unseekable: the levels' vertices without coordinates are counted
        // together at a level's count, before its line ends are read.
        {"vertices without coordinates over two levels",
         "# 7\n# 0\n# 3\n\n\n# 5\n\n\n\n\n\n# 2147483643\n\n\n# 3\n", false, count, -1,
         "2147483648 vertices in levels 1 to 2 are " + most},
        // The height's field.
        {"the largest height that reads", "# 7\n# 2\n# 2147483647\n\n\n# 0\n", true, height, 10,
         "2147483647 levels take at least 4294967294 bytes" + levels},
        {"a height one past the int range", "# 7\n# 2\n# 2147483648\n\n\n# 0\n", true, height, 10,
         "2147483648 levels are " + stackMost},
        {"a height of twenty digits", "# 7\n# 2\n# 99999999999999999999\n\n\n# 0\n", true, height, 10,
         "99999999999999999999 levels are " + stackMost},
        {"a height of a hundred digits", "# 7\n# 2\n# " + hundred + "\n\n\n# 0\n", true, height, 10,
         shown + " levels are " + stackMost},
        {"a height of minus one", "# 7\n# 2\n# -1\n\n\n# 0\n", true, height, 10, "A stack height cannot be negative"},
        {"a height of minus one, unseekable", "# 7\n# 2\n# -1\n\n\n# 0\n", false, height, -1,
         "A stack height cannot be negative"},
        // A level's count's field, in the second level.
        {"the largest level count that reads", "# 7\n# 1\n# 2\n\n\n# 0\n\n\n# 2147483647\n0\n", true, count, 22,
         "2147483647 vertices of 1 coordinate take at least 4294967293 bytes" + room},
        {"a level count one past the int range", "# 7\n# 1\n# 2\n\n\n# 0\n\n\n# 2147483648\n0\n", true, count, 22,
         "2147483648 vertices are " + most},
        {"a level count of twenty digits", "# 7\n# 1\n# 2\n\n\n# 0\n\n\n# 99999999999999999999\n0\n", true,
         count, 22, "99999999999999999999 vertices are " + most},
        {"a level count of a hundred digits", "# 7\n# 1\n# 2\n\n\n# 0\n\n\n# " + hundred + "\n0\n", true, count,
         22, shown + " vertices are " + most},
        {"a level count of minus one", "# 7\n# 1\n# 2\n\n\n# 0\n\n\n# -1\n0\n", true, count, 22,
         "A vertex count cannot be negative"},
        {"a level count of minus one, unseekable", "# 7\n# 1\n# 2\n\n\n# 0\n\n\n# -1\n0\n", false, count, -1,
         "A vertex count cannot be negative"},
        // Levels without coordinates, each of whose counts the file after it
        // holds, though not all of them: at the third level's count.
        {"vertices without coordinates that no level alone is too many for", withoutCoordinates(3), true, count, 22,
         "9 vertices without coordinates in levels 1 to 3 take at least 9 bytes (a line end each), more than the "
         "file holds after the first level's count besides the other levels' counts"},
        // 77,839 bytes that declared 94,633,984 vertices.
        {"9728 levels of 9728 vertices without coordinates", withoutCoordinates(9728), true, count, 66,
         "77824 vertices without coordinates in levels 1 to 8 take at least 77824 bytes (a line end each), more "
         "than the file holds after the first level's count besides the other levels' counts"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        VertexStack<float> s;
        readertesting::expectRefusedRead(s, c.text, c.seekable, {c.what, kReadWhere, c.offset, c.remark});
        EXPECT_EQ(s.getHeight(), 0);
    }
}

// The least a stack's levels take is a marker and a digit each, with no
// blank needed between them: the tightest such file loads, and one byte
// less is refused at the height. Signs that do not make a count negative
// read as extraction reads them.
TEST(StackFile, TheTightestLevelsLoad) {
    const std::string remark = "3 levels take at least 6 bytes (a marker and a digit for each level's count), more "
                               "than the file holds after the stack height";
    readertesting::forBothStreams("#7 #2 #3#0#0#0", [](std::istream& is) {
        VertexStack<float> s;
        s.read(is);
        EXPECT_EQ(s.getHeight(), 3);
        for (int l = 0; l < 3; ++l) EXPECT_EQ(s[l].getNumVertices(), 0);
    });
    std::istringstream shorter("#7 #2 #3#0#0#");
    VertexStack<float> s;
    try {
        s.read(shorter);
        ADD_FAILURE() << "read";
    } catch (const FileFormatError& e) {
        EXPECT_EQ(e.getWhat(), "Invalid stack height");
        EXPECT_EQ(e.getOffset(), 7);
        EXPECT_EQ(e.getRemark(), remark);
    }
    readertesting::forBothStreams("# 7\n# +1\n# +2\n\n\n# -0\n\n\n# +1\n5\n", [](std::istream& is) {
        VertexStack<float> signs;
        signs.read(is);
        ASSERT_EQ(signs.getHeight(), 2);
        EXPECT_EQ(signs[0].getNumVertices(), 0);
        ASSERT_EQ(signs[1].getNumVertices(), 1);
        EXPECT_EQ(signs[1][0][0], 5.0f);
    });
    // Without coordinates, a line end for each vertex after the first
    // level's count, wherever it stands among the later counts; one less is
    // refused at the last count.
    readertesting::forBothStreams("#7 #0 #3#2\n\n#1\n#0", [](std::istream& is) {
        VertexStack<float> hollow;
        hollow.read(is);
        ASSERT_EQ(hollow.getHeight(), 3);
        EXPECT_EQ(hollow[0].getNumVertices(), 2);
        EXPECT_EQ(hollow[1].getNumVertices(), 1);
        EXPECT_EQ(hollow[2].getNumVertices(), 0);
    });
    std::istringstream lineShort("#7 #0 #3#2\n#1\n#0");
    try {
        VertexStack<float>().read(lineShort);
        ADD_FAILURE() << "read";
    } catch (const FileFormatError& e) {
        EXPECT_EQ(e.getWhat(), "Invalid vertex count");
        EXPECT_EQ(e.getOffset(), 15);
        EXPECT_EQ(e.getRemark(), "3 vertices without coordinates in levels 1 to 3 take at least 3 bytes (a line end "
                                 "each), more than the file holds after the first level's count besides the other "
                                 "levels' counts");
    }
    readertesting::forBothStreams("# 7\n# 1\n# -0\n", [](std::istream& is) {
        VertexStack<float> empty;
        empty.read(is);
        EXPECT_EQ(empty.getHeight(), 0);
    });
}

TEST(StackFile, RefusedFileLeavesTheStackAsItWas) {
    auto s = readText<VertexStack<double>>(kTwoLevels);
    const VertexServer<double>* server = s->getServer();
    std::istringstream truncated("# 7\n# 3\n# 1\n\n\n# 2\n1 2 3\n");
    expectError<FileFormatError>([&] { s->read(truncated); }, "int VertexStack<T>::read(istream&)",
                                 "Invalid vertex count");
    EXPECT_EQ(s->getServer(), server);
    EXPECT_EQ(writeText(*s), kTwoLevels);
}

TEST(StackFile, WriterRefusesVerticesOfAnotherDimension) {
    VertexStack<double> s;
    s.append(points<double>({{1, 2}}));
    s.append(points<double>({{1, 2, 3}}));
    std::ostringstream os;
    expectError<SizeError>([&] { s.write(os); }, "void VertexStack<T>::write(ostream&) const",
                           "Vertex dimension differs from the space dimension");
    EXPECT_TRUE(os.str().empty());
}

TEST(StackFile, WriterRefusesALevelNamingSlotsPastItsServer) {
    VertexStack<double> s;
    s.append(points<double>({{1, 2}, {3, 4}}));
    s.append(points<double>({{5, 6}}));
    s[1].setSize(s[1].getServer()->getCapacity() + 1000, true);
    std::ostringstream os;
    expectError<UsageError>([&] { s.write(os); }, "void VertexStack<T>::write(ostream&) const",
                            "The index list names a slot past the vertex server's capacity");
    EXPECT_TRUE(os.str().empty());
}

TEST(StackFile, WriterLetsAFailedStreamRaise) {
    VertexStack<double> s;
    s.append(points<double>({{1, 2}}));
    std::ofstream os("/nonexistent-directory/x.vs");
    EXPECT_THROW(s.write(os), std::ios_base::failure);
}

TEST(StackFile, SavedAndLoadedThroughTheShapeDispatch) {
    Sandbox dir;
    VertexStack<float> s;
    s.append(points<float>({{0.5f, 1}, {2, 3}}));
    s.save(dir / "run", false);
    EXPECT_EQ(readFile(dir / "run.vs"), "# 7\n# 2\n# 1\n\n\n# 2\n0.5 1\n2 3\n");
    std::unique_ptr<Shape<float>> loaded(Shape<float>::loadFile(dir / "run.vs"));
    ASSERT_NE(dynamic_cast<VertexStack<float>*>(loaded.get()), nullptr);
    EXPECT_EQ(loaded->getName(), "run");
    EXPECT_EQ(loaded->getNumVertices(), 2);
    EXPECT_EQ(loaded->toVector()[0], 0.5f);
}

// The stream members write and read numbers in the stream's own locale, for
// the stack kinds as for the point sets: text written to a stream whose
// decimal point is "," reads back from such a stream, seekable or not.
TEST(StackFile, StreamMembersFollowTheStreamsLocale) {
    std::string text = "# 7\n# 2\n# 2\n\n\n# 2\n1234.5 -0.25\n1e+06 3\n\n\n# 1000\n";
    for (int k = 0; k < 1000; ++k) text += std::to_string(k) + ".75 -1\n";
    localetesting::expectRoundTripInCommaLocale<VertexStack<float>>(text, {"# 1.000\n", "1.234,5 -0,25\n", "999,75 -1\n"});
    localetesting::expectRoundTripInCommaLocale<VertexStack<int>>("# 7\n# 1\n# 1\n\n\n# 1\n1234567\n", {"1.234.567\n"});
}

// The writer gathers its text in a buffer: it must give exactly what the
// stream's own insertion of each piece gives, in the default format and in
// any other state of the stream, each coordinate at the fewest digits, from
// the stream's precision on, that read back in the stream's notation.
template <typename T>
std::string streamedStack(std::ostream& (*setUp)(std::ostream&), const VertexStack<T>& s) {
    std::ostringstream os;
    setUp(os);
    os << "# " << static_cast<int>(s.getShapeType()) << '\n' << "# " << s.getSpace() << '\n'
       << "# " << s.getHeight() << '\n';
    for (int i = 0; i < s.getHeight(); ++i) {
        const Vertices<T>& level = s[i];
        os << "\n\n# " << level.getNumVertices() << '\n';
        for (int j = 0; j < level.getNumVertices(); ++j)
            for (int e = 0; e < s.getSpace(); ++e)
                os << digitstesting::fewestDigitsText(os, level[j][e]) << (e + 1 < s.getSpace() ? ' ' : '\n');
    }
    return os.str();
}

template <typename T>
void expectStreamedText() {
    // Levels of values whose text needs every rule of the formatter: signs,
    // exponents, rounding at the sixth digit, tiny and huge values, values
    // that need more digits.
    VertexStack<T> s;
    for (int i = 0; i < 300; ++i) {
        Vertices<T> level(2, i % 4, 0, 0);
        for (int j = 0; j < level.getNumVertices(); ++j) {
            level[j][0] = static_cast<T>((i - 150) * 1234.5678 / (j + 1));
            level[j][1] = static_cast<T>(std::ldexp(1.0, i % 60 - 30) * (j % 2 ? -1 : 1));
        }
        s.append(level);
    }
    std::ostream& (*const states[])(std::ostream&) = {
        [](std::ostream& os) -> std::ostream& { return os; },
        [](std::ostream& os) -> std::ostream& { return os << std::setprecision(12); },
        [](std::ostream& os) -> std::ostream& { return os << std::fixed; },
        [](std::ostream& os) -> std::ostream& { return os << std::showpos << std::showpoint; },
    };
    for (auto setUp : states) {
        std::ostringstream os;
        setUp(os);
        s.write(os);
        EXPECT_EQ(os.str(), streamedStack(setUp, s));
    }
}

TEST(StackFile, WriterGivesTheStreamsOwnText) {
    expectStreamedText<int>();
    expectStreamedText<float>();
    expectStreamedText<double>();
    expectStreamedText<long double>();
}
