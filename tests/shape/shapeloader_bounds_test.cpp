// A shape file is judged as it is read: the loader holds a few blocks of it
// however long it is, a fault in the body is reported when the reader comes
// to it, text after the shape is refused at its first character that is not
// blank, room for a declared count grows with what has been read, and a
// field longer than the blocks is read through without being held whole.
// Each case runs in a child process whose memory may grow by a few tens of
// megabytes only, on inputs of a gigabyte or more: sparse files, which cost
// nothing to make, and FIFOs fed by a writer that stops when the reader goes.
// Before, the whole file was read first: a valid header over a gigabyte of
// NUL bytes took 2 GB and 22 s before its error on line 4.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/boundedrun.h"
#include "common/builders.h"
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
const char* const meshWhere = "int TriMesh<T>::read(istream&)";
const char* const stackWhere = "int VertexStack<T>::read(istream&)";

const long long kGigabyte = 1LL << 30;
// What a loader may take beyond what it starts with (the blocks are 64 KiB).
const std::size_t kBudget = std::size_t(48) << 20;

// What a call gave: the what and where texts, the line, text and remark of a
// FileFormatError; or the coordinates of the shape it loaded.
std::string reportOf(const std::function<std::vector<float>()>& load) {
    try {
        std::string loaded = "loaded:";
        for (float x : load()) loaded += " " + std::to_string(x);
        return loaded;
    } catch (const FileFormatError& e) {
        return e.getWhat() + " | " + e.getWhere() + " | line " + std::to_string(e.getLine()) + " | [" +
               e.getText() + "] | [" + e.getRemark() + "]";
    } catch (const Exception& e) {
        return e.getWhat() + " | " + e.getWhere();
    }
}

std::string report(const char* what, const char* where, long long line, const std::string& text,
                   const std::string& remark = "") {
    return std::string(what) + " | " + where + " | line " + std::to_string(line) + " | [" + text + "] | [" + remark +
           "]";
}

// The ways into a file: the dispatch, and loads into a kind.
std::function<std::vector<float>()> byDispatch(const std::string& path) {
    return [=] {
        std::unique_ptr<Shape<float>> s(Shape<float>::loadFile(path));
        return coordinates(*s);
    };
}
template <class S>
std::function<std::vector<float>()> into(const std::string& path) {
    return [=] {
        S s;
        s.load(path);
        return coordinates(s);
    };
}

// The field shown for one of NUL bytes or of one character repeated past the
// 60 a report shows.
std::string longField(const std::string& start, char repeated) {
    return start + std::string(60 - start.size(), repeated) + "...";
}
const std::string nuls = longField("", '\0');

// A file of `size` bytes that begins with head and goes on with NUL bytes,
// sparse where the file system allows (its path, or "" when it cannot be
// made so large).
std::string sparseFile(const Sandbox& dir, const std::string& name, const std::string& head, long long size) {
    const std::string path = dir.write(name, head);
    return truncate(path.c_str(), size) == 0 ? path : std::string();
}

TEST(ShapeFileBounds, AGigabyteOfNulsIsJudgedAtItsFirstBytes) {
    Sandbox dir;
    const std::string points = "# 6\n# 3\n# 2\n0 0 0\n1 1 1\n";
    std::string thousand;
    for (int k = 0; k < 1000; ++k) thousand += "1 2 3\n";
    const std::string triangle = "# 8\n# 3\n# 3\n0 0 0 \n1 0 0 \n0 1 0 \n";
    const struct {
        const char* label;
        std::string head;
        long long size;
        std::function<std::vector<float>()> (*way)(const std::string&);
        std::string expected;
    } cases[] = {
        // A crash that left NULs after a valid header: the first coordinate.
        {"a header over NULs, dispatched", "# 6\n# 3\n# 2\n", kGigabyte, byDispatch,
         report("Invalid coordinate", pointsWhere, 4, nuls)},
        {"a header over NULs, into a point set", "# 6\n# 3\n# 2\n", kGigabyte, into<Vertices<float>>,
         report("Invalid coordinate", pointsWhere, 4, nuls)},
        // Counts of a hundred million: no room is made for them ahead.
        {"a hundred million vertices", "# 6\n# 3\n# 100000000\n" + thousand, kGigabyte, byDispatch,
         report("Invalid coordinate", pointsWhere, 1004, nuls)},
        {"a hundred million triangles", triangle + "# 100000000\n0 1 2\n", kGigabyte, byDispatch,
         report("Invalid corner number", meshWhere, 9, nuls)},
        {"a hundred million levels", "# 7\n# 3\n# 100000000\n\n\n# 1\n0 0 0\n", kGigabyte, into<VertexStack<float>>,
         report("Invalid vertex count", stackWhere, 8, nuls)},
        // A complete shape followed by NULs: refused at the first of them.
        {"a point set and NULs, dispatched", points, kGigabyte, byDispatch,
         report("Unexpected content after the end of the shape", loadFileWhere, 6, nuls)},
        {"a point set and NULs, loaded", points, kGigabyte, into<Vertices<float>>,
         report("Unexpected content after the end of the shape", loadWhere, 6, nuls)},
        {"a point set at the start of a terabyte", points, kGigabyte << 10, byDispatch,
         report("Unexpected content after the end of the shape", loadFileWhere, 6, nuls)},
        // Files that are no shapes, whose fields happen to be numbers where
        // the readers look for them: an xz archive and binary images, loaded
        // into a kind (the dispatch refuses their first character). The
        // archive's dimension is its marker "z" and what follows it.
        {"an xz archive", std::string("\xFD" "7zXZ\0", 6), kGigabyte, into<Vertices<float>>,
         report("Invalid space dimension", pointsWhere, 1, longField("zXZ", '\0'))},
        {"an xz archive, dispatched", std::string("\xFD" "7zXZ\0", 6), kGigabyte, byDispatch,
         report("Invalid shape description format", loadFileWhere, 1, longField("\xFD" "7zXZ", '\0'))},
        {"a binary grey image", "P5\n640 480\n255\n", kGigabyte, into<Vertices<float>>,
         report("Invalid coordinate", pointsWhere, 4, nuls, "Line 3 ends after 1 of a vertex's 40 coordinates")},
        {"a binary colour image", "P6\n640 480\n255\n", kGigabyte, into<Vertices<float>>,
         report("Invalid coordinate", pointsWhere, 4, nuls, "Line 3 ends after 1 of a vertex's 40 coordinates")},
        {"a binary colour image, dispatched", "P6\n640 480\n255\n", kGigabyte, byDispatch,
         report("Invalid shape description format", loadFileWhere, 1, "P6")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string path = sparseFile(dir, "big", c.head, c.size);
        if (path.empty()) {
            // A terabyte is more than some file systems allow.
            EXPECT_GT(c.size, kGigabyte);
            continue;
        }
        const auto load = c.way(path);
        EXPECT_EQ(withinMemory(kBudget, [&] { return reportOf(load); }), c.expected);
    }
}

// A FIFO fed without end: reading stops at the first fault, and the writer
// meets a closed pipe long before it has sent what it would.
TEST(ShapeFileBounds, APipeWithoutEndIsJudgedAsItIsRead) {
    const struct {
        const char* label;
        std::string head;
        std::string tail;
        std::function<std::vector<float>()> (*way)(const std::string&);
        std::string expected;
    } cases[] = {
        // The sixth coordinate "#" of a point set of dimension 6.
        {"# 6 lines", "", "# 6\n", byDispatch, report("Invalid coordinate", pointsWhere, 4, "#")},
        {"# 8 lines", "", "# 8\n", byDispatch, report("Invalid coordinate", pointsWhere, 4, "#")},
        {"# 7 lines", "", "# 7\n", byDispatch, report("Invalid coordinate", stackWhere, 5, "#")},
        {"# 6 lines, into a point set", "", "# 6\n", into<Vertices<float>>,
         report("Invalid coordinate", pointsWhere, 4, "#")},
        {"NULs after a header", "# 6\n# 2\n# 1\n", std::string(4096, '\0'), byDispatch,
         report("Invalid coordinate", pointsWhere, 4, nuls)},
        {"a point set and lines after it", "# 6\n# 2\n# 1\n3 4\n", "5 6\n", byDispatch,
         report("Unexpected content after the end of the shape", loadFileWhere, 5, "5")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        Sandbox dir;
        const std::string fifo = dir / "fifo";
        ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
        long long written = 0;
        const auto load = c.way(fifo);
        EXPECT_EQ(withinMemory(kBudget, [&] { return reportOf(load); },
                               [&] {
                                   FifoWriter writer(fifo, c.head, c.tail, kGigabyte);
                                   written = writer.written();
                               }),
                  c.expected);
        EXPECT_LT(written, 8LL << 20);
    }
}

// A field many times longer than the blocks, without a blank: a number is
// read through to its value, and anything else is refused at its start,
// showing its first characters. 64 MB fields under a budget of 16 MB.
TEST(ShapeFileBounds, ALongFieldIsReadThroughNotHeld) {
    const std::size_t budget = std::size_t(16) << 20;
    const std::size_t length = std::size_t(64) << 20;
    const std::string zeros(1 << 20, '0');
    const struct {
        const char* label;
        std::string head;
        std::string repeated;  // 64 MB of it
        std::string rest;
        std::function<std::vector<float>()> (*way)(const std::string&);
        std::string expected;
    } cases[] = {
        {"a coordinate of letters", "# 6\n# 2\n# 1\n", std::string(1 << 20, 'x'), "\n", byDispatch,
         report("Invalid coordinate", pointsWhere, 4, longField("", 'x'))},
        {"a coordinate behind leading zeros", "# 6\n# 2\n# 1\n", zeros, "5 7\n", byDispatch,
         "loaded: 5.000000 7.000000"},
        {"a coordinate with a long fraction", "# 6\n# 2\n# 1\n0.", zeros, "25 -1.5\n", byDispatch,
         "loaded: 0.000000 -1.500000"},
        {"a corner number behind leading zeros", "# 8\n# 2\n# 3\n0 0 \n1 0 \n0 1 \n# 1\n1 ", zeros,
         "2 0\n# 1\n0 0 \n0 0 \n0 0 \n", byDispatch, "loaded: 0.000000 0.000000 1.000000 0.000000 0.000000 1.000000"},
        {"a type number behind leading zeros", "#", zeros, "6 # 1 # 1 7\n", byDispatch, "loaded: 7.000000"},
        {"a type number behind leading zeros, loaded", "#", zeros, "6 # 1 # 1 7\n", into<Vertices<float>>,
         "loaded: 7.000000"},
        {"a vertex count past the int range", "# 6\n# 1\n# ", std::string(1 << 20, '9'), "\n", byDispatch,
         report("Invalid vertex count", pointsWhere, 3, longField("", '9'),
                longField("", '9') + " vertices are more than the 2147483647 a shape can hold")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        Sandbox dir;
        const std::string fifo = dir / "fifo";
        ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
        const auto load = c.way(fifo);
        EXPECT_EQ(withinMemory(budget, [&] { return reportOf(load); },
                               [&] {
                                   // The head, 64 MB of the repeated text, then the rest.
                                   FifoWriter writer(fifo, c.head, c.repeated,
                                                     static_cast<long long>(c.head.size() + length), c.rest);
                                   writer.written();
                               }),
                  c.expected);
    }
}

}  // namespace
