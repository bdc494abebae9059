// Every kind read from a stream that cannot tell its length, a FIFO opened
// as a std::ifstream or a stream buffer without seeks: no count is judged by
// the bytes such an input holds, so what a reader allocates must grow with
// what it has read, whatever a count declares (the peak is measured by the
// allocation hook of this program), and a vertex without coordinates is read
// as its line end. A shape the library wrote reads as from a file.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <functional>
#include <memory>
#include <new>
#include <sstream>
#include <string>
#include <vector>

#include "common/allocationcounts.h"
#include "common/boundedrun.h"
#include "common/readertesting.h"
#include "common/sandbox.h"
#include "geometry/curve.h"
#include "geometry/trimesh.h"
#include "geometry/vertices.h"
#include "stack/curvestack.h"
#include "stack/quadmesh.h"
#include "stack/vertexstack.h"
#include "support/fileformaterror.h"

using namespace testkit;

namespace {

enum class Kind { pointSet, curve, triMesh, vertexStack, curveStack, quadMesh };

std::unique_ptr<Shape<float>> emptyShape(Kind kind) {
    switch (kind) {
        case Kind::pointSet: return std::unique_ptr<Shape<float>>(new Vertices<float>());
        case Kind::curve: return std::unique_ptr<Shape<float>>(new Curve<float>());
        case Kind::triMesh: return std::unique_ptr<Shape<float>>(new TriMesh<float>());
        case Kind::vertexStack: return std::unique_ptr<Shape<float>>(new VertexStack<float>());
        case Kind::curveStack: return std::unique_ptr<Shape<float>>(new CurveStack<float>());
        case Kind::quadMesh: return std::unique_ptr<Shape<float>>(new QuadMesh<float>());
    }
    return nullptr;
}

enum class Source { fifo, noSeek, file };

const char* sourceName(Source s) {
    return s == Source::fifo ? "a FIFO" : s == Source::noSeek ? "a stream buffer without seeks" : "a file";
}

// Calls use(is) with a stream over text from source: a FIFO that a thread
// writes text to (opened as a std::ifstream), a stream buffer that refuses
// seeks, or a file. The stream and its buffer are made before use() runs.
void withStream(Source source, const std::string& text, const std::function<void(std::istream&)>& use) {
    if (source == Source::noSeek) {
        readertesting::NoSeek buffer(text);
        std::istream is(&buffer);
        use(is);
        return;
    }
    Sandbox dir;
    const std::string path = dir / "shape";
    if (source == Source::file) {
        std::ifstream is(dir.write("shape", text));
        use(is);
        return;
    }
    ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
    // Declared first: the reader's end closes before the writer is joined,
    // which then stops at a text the reader leaves unread.
    FifoWriter writer(path, text, "", 0);
    std::ifstream is(path);
    use(is);
}

// A small input that declares a large count, and what it is refused with:
// offset -1 (such a stream cannot tell where it stands).
struct Declared {
    const char* label;
    Kind kind;
    std::string text;
    const char* what;
    std::string remark;
};

std::string hollowRemark(const std::string& vertices, const std::string& found) {
    return vertices + " vertices without coordinates take a line end each, but " + found + " the count";
}

// The input of the stack issue: 2,000 levels of 100,000 vertices without
// coordinates each, their counts side by side, then the line ends of one
// level: 114 KB that declare 200,000,000 vertices.
std::string stackedCounts() {
    std::string text = "#7#0#2000";
    for (int k = 0; k < 2000; ++k) text += "#100000";
    return text + std::string(100000, '\n');
}

const char* const kEnd = "Unexpected end of file";
const char* const kCount = "Invalid vertex count";

std::vector<Declared> declaredCases() {
    return {
        // Vertices without coordinates: each takes its line end.
        {"a mesh of 1e8 vertices without coordinates", Kind::triMesh, "# 8\n# 0\n# 100000000\n# 0\n# 0\n", kCount,
         hollowRemark("100000000", "only 1 blank character follows")},
        {"2,000 levels of 1e5 vertices without coordinates", Kind::vertexStack, stackedCounts(), kCount,
         hollowRemark("100000", "no blank character follows")},
        {"a point set of 2e9 vertices without coordinates, cut", Kind::pointSet, "# 6\n# 0\n# 2000000000\n\n\n", kEnd,
         ""},
        {"a point set of 2e9 vertices without coordinates, then a word", Kind::pointSet,
         "# 6\n# 0\n# 2000000000\n\nword\n", kCount, hollowRemark("2000000000", "only 2 blank characters follow")},
        {"a curve of 1e8 vertices without coordinates", Kind::curve, "# 1\n# 0\n# 100000000\n# 0\n", kCount,
         hollowRemark("100000000", "only 1 blank character follows")},
        {"one vertex without coordinates and no line end", Kind::curve, "# 0\n# 0\n# 1#", kCount,
         "1 vertex without coordinates takes a line end, but no blank character follows the count"},
        {"a mesh of 1e9 vertices without coordinates, cut", Kind::triMesh, "# 8\n# 0\n# 1000000000\n\n\n\n", kEnd,
         ""},
        {"a later level of 1e9 vertices without coordinates", Kind::vertexStack,
         "# 7\n# 0\n# 2\n# 1\n\n# 1000000000\n\n", kEnd, ""},
        {"a curve stack level of 2e9 vertices without coordinates", Kind::curveStack,
         "# 3\n# 0\n# 2\n# 2\n\n\n# 2000000000\n", kEnd, ""},
        {"a quad mesh level of 5e7 vertices without coordinates", Kind::quadMesh, "# 5\n# 0\n# 2\n# 50000000\n#1\n",
         kCount, hollowRemark("50000000", "only 1 blank character follows")},
        {"a quad mesh's second level of 1e9 vertices without coordinates", Kind::quadMesh,
         "# 4\n# 0\n# 2\n# 1\n\n# 1000000000\n", kEnd, ""},
        // Vertices with coordinates, triangles, normals and levels.
        {"a point set of 1e8 vertices", Kind::pointSet, "# 6\n# 3\n# 100000000\n1 2 3\n4 5 6\n", kEnd, ""},
        {"a curve of 1e9 vertices", Kind::curve, "# 0\n# 2\n# 1000000000\n0 0\n", kEnd, ""},
        {"a mesh of 5e8 vertices", Kind::triMesh, "# 8\n# 3\n# 500000000\n0 0 0\n", kEnd, ""},
        {"a mesh of 2e9 triangles", Kind::triMesh, "# 8\n# 3\n# 3\n0 0 0\n1 0 0\n0 1 0\n# 2000000000\n0 1 2\n", kEnd,
         ""},
        {"2e9 triangles over vertices without coordinates", Kind::triMesh,
         "# 8\n# 0\n# 3\n\n\n\n# 2000000000\n0 1 2\n0 1 2\n", kEnd, ""},
        {"a mesh's normals cut", Kind::triMesh, "# 8\n# 3\n# 3\n0 0 0\n1 0 0\n0 1 0\n# 1\n0 1 2\n# 1\n0 0 1\n", kEnd,
         ""},
        {"a vertex stack of 2e9 levels", Kind::vertexStack, "# 7\n# 2\n# 2000000000\n# 1\n0 0\n", kEnd, ""},
        {"a vertex stack level of 1e9 vertices", Kind::vertexStack, "# 7\n# 2\n# 2\n# 1\n0 0\n# 1000000000\n1 1\n",
         kEnd, ""},
        {"a curve stack of 2e9 levels", Kind::curveStack, "# 2\n# 3\n# 2000000000\n# 1\n0 0 0\n# 1\n", kEnd, ""},
        {"a curve stack level of 7e8 vertices", Kind::curveStack, "# 3\n# 3\n# 1\n# 700000000\n0 0 0\n", kEnd, ""},
        {"a quad mesh of 2e9 levels", Kind::quadMesh, "# 4\n# 3\n# 2000000000\n# 1\n0 0 0\n", kEnd, ""},
        {"a quad mesh level of 1e9 vertices", Kind::quadMesh, "# 4\n# 2\n# 2\n# 2\n0 0\n1 1\n# 1000000000\n0 0\n",
         kEnd, ""},
    };
}

// The most a reading may hold at once: a small multiple of its input, and a
// few kilobytes for the reader and the shape it reads into, far below what
// any of the counts declared would take.
std::size_t bound(const std::string& text) {
    return 4 * text.size() + 4096;
}

TEST(ShapeTextNoLength, LargeCountsTakeMemoryOnlyForWhatIsRead) {
    for (const Declared& c : declaredCases()) {
        for (const Source source : {Source::fifo, Source::noSeek}) {
            SCOPED_TRACE(std::string(c.label) + ", from " + sourceName(source));
            std::unique_ptr<Shape<float>> shape = emptyShape(c.kind);
            std::string outcome;
            std::size_t peak = 0;
            const long before = allocations;
            withStream(source, c.text, [&](std::istream& is) {
                try {
                    peak = peakOf(
                        [&] {
                            try {
                                shape->read(is);
                                outcome = "read";
                            } catch (const FileFormatError& e) {
                                outcome = e.getWhat() + " | " + e.getRemark() + " | " +
                                          std::to_string(e.getOffset());
                            }
                        },
                        bound(c.text));
                } catch (const std::bad_alloc&) {
                    outcome = "more memory than " + std::to_string(bound(c.text)) + " bytes";
                }
            });
            EXPECT_EQ(outcome, std::string(c.what) + " | " + c.remark + " | -1");
            // The hook counts in this program.
            EXPECT_GT(allocations, before);
            EXPECT_LE(peak, bound(c.text));
        }
    }
}

// A file of every kind as the library writes it, with and without
// coordinates: stacks whose levels differ in size or are empty, a mesh with
// its normals, one without coordinates (its vertices and normals empty
// lines). Each is read back and written again to the same text first.
std::vector<std::pair<Kind, std::string>> writtenFiles() {
    return {
        {Kind::pointSet, "# 6\n# 0\n# 3\n\n\n\n"},
        {Kind::pointSet, "# 6\n# 2\n# 3\n1 2\n-3.5 4\n0.25 1e+10\n"},
        {Kind::pointSet, "# 6\n# 0\n# 0\n"},
        {Kind::curve, "# 1\n# 0\n# 2\n\n\n"},
        {Kind::curve, "# 0\n# 3\n# 2\n1 2 3\n4 5 6\n"},
        {Kind::triMesh, "# 8\n# 0\n# 4\n\n\n\n\n# 2\n0 1 2\n2 1 3\n# 1\n\n\n\n\n"},
        {Kind::triMesh, "# 8\n# 3\n# 3\n0 0 0 \n1 0 0 \n0 1 0 \n# 1\n0 1 2\n# 1\n0 0 1 \n0 0 1 \n0 0 1 \n"},
        {Kind::vertexStack, "# 7\n# 0\n# 4\n\n\n# 2\n\n\n\n\n# 0\n\n\n# 3\n\n\n\n\n\n# 1\n\n"},
        {Kind::vertexStack, "# 7\n# 2\n# 2\n\n\n# 1\n1 2\n\n\n# 2\n3 4\n5 6\n"},
        {Kind::curveStack, "# 3\n# 0\n# 2\n\n\n# 3\n\n\n\n\n\n# 1\n\n"},
        {Kind::curveStack, "# 2\n# 2\n# 1\n\n\n# 2\n1 2\n3 4\n"},
        {Kind::quadMesh, "# 5\n# 0\n# 3\n\n\n# 2\n\n\n\n\n# 2\n\n\n\n\n# 2\n\n\n"},
        {Kind::quadMesh, "# 4\n# 3\n# 2\n\n\n# 2\n0 0 0\n1 0 0\n\n\n# 2\n0 1 0\n1 1 0\n"},
    };
}

std::string written(const Shape<float>& shape) {
    std::ostringstream os;
    shape.write(os);
    return os.str();
}

// All of them one after the other in one stream, from a file, a FIFO and a
// stream buffer without seeks: each reads as the library wrote it, so that
// the reader of a shape without coordinates moves past its line ends and no
// further.
TEST(ShapeTextNoLength, WrittenShapesReadAsFromAFile) {
    const std::vector<std::pair<Kind, std::string>> files = writtenFiles();
    std::string all;
    for (const auto& f : files) {
        std::istringstream is(f.second);
        std::unique_ptr<Shape<float>> shape = emptyShape(f.first);
        shape->read(is);
        ASSERT_EQ(written(*shape), f.second);
        all += f.second;
    }
    for (const Source source : {Source::file, Source::fifo, Source::noSeek}) {
        SCOPED_TRACE(sourceName(source));
        withStream(source, all, [&](std::istream& is) {
            for (const auto& f : files) {
                std::unique_ptr<Shape<float>> shape = emptyShape(f.first);
                ASSERT_NO_THROW(shape->read(is)) << f.second;
                EXPECT_EQ(written(*shape), f.second);
            }
            // Only blank space is left.
            std::string rest;
            EXPECT_FALSE(is >> rest) << rest;
        });
    }
}

}  // namespace
