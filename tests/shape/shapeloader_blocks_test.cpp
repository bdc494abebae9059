// The loader reads a file through a window of two blocks and keeps, as the
// text slides by, what an error report needs: the report must not depend on
// where the blocks end, nor on whether the input is a regular file, whose
// length is known, or a pipe, which is judged on what has come so far. Files
// of every kind, with every small fault at every place, give the same
// outcome with blocks of 64 and 100 bytes as with the usual 64 KiB, and
// through a pipe as from the file.

#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "common/builders.h"
#include "common/readertesting.h"
#include "common/sandbox.h"
#include "geometry/curve.h"
#include "geometry/trimesh.h"
#include "geometry/vertices.h"
#include "shape/textwindow.h"
#include "stack/curvestack.h"
#include "stack/quadmesh.h"
#include "stack/vertexstack.h"
#include "support/fileformaterror.h"

using namespace testkit;

namespace {

// What a load gave: every text of a FileFormatError with its offset, the
// what and where texts of another error, or the loaded shape's type and the
// bits of its coordinates.
std::string outcomeOf(const std::function<const Shape<float>&()>& load) {
    try {
        const Shape<float>& s = load();
        std::string bits = "type " + std::to_string(s.getShapeType()) + ":";
        for (float x : coordinates(s)) readertesting::appendBits(bits, x);
        return bits;
    } catch (const FileFormatError& e) {
        return e.getWhat() + " | " + e.getWhere() + " | at " + std::to_string(e.getOffset()) + " | line " +
               std::to_string(e.getLine()) + " | [" + e.getText() + "] | [" + e.getRemark() + "]";
    } catch (const Exception& e) {
        return e.getWhat() + " | " + e.getWhere();
    }
}

// The outcomes of loading the file at path through the dispatch and into S.
template <class S>
std::string loadings(const std::string& path) {
    std::unique_ptr<Shape<float>> dispatched;
    S loaded;
    return outcomeOf([&]() -> const Shape<float>& {
               dispatched.reset(Shape<float>::loadFile(path));
               return *dispatched;
           }) +
           " // " + outcomeOf([&]() -> const Shape<float>& {
               loaded.load(path);
               return loaded;
           });
}

// The same with the text sent through a pipe, in pieces of every size.
template <class S>
std::string pipedLoadings(const std::string& text) {
    std::string both;
    for (int way = 0; way < 2; ++way) {
        int fds[2];
        if (pipe(fds) != 0) return "no pipe";
        std::thread writer([&, fd = fds[1]] {
            // A reader that has gone makes the write fail, not stop the
            // process.
            sigset_t pipeSignal;
            sigemptyset(&pipeSignal);
            sigaddset(&pipeSignal, SIGPIPE);
            pthread_sigmask(SIG_BLOCK, &pipeSignal, nullptr);
            for (std::size_t done = 0, piece = 1; done < text.size(); piece = piece % 7 + 1) {
                const ssize_t w = ::write(fd, text.data() + done, std::min(piece, text.size() - done));
                if (w <= 0) break;
                done += static_cast<std::size_t>(w);
            }
            ::close(fd);
        });
        const std::string path = "/dev/fd/" + std::to_string(fds[0]);
        std::unique_ptr<Shape<float>> dispatched;
        S loaded;
        const std::string outcome = outcomeOf([&]() -> const Shape<float>& {
            if (way == 0) {
                dispatched.reset(Shape<float>::loadFile(path));
                return *dispatched;
            }
            loaded.load(path);
            return loaded;
        });
        ::close(fds[0]);
        writer.join();
        both += way == 0 ? outcome + " // " : outcome;
    }
    return both;
}

// The texts made from text by one small change at each place: a letter, a
// line end, a sign or a carriage return put in, a character taken out.
std::vector<std::string> changed(const std::string& text) {
    std::vector<std::string> all{text};
    for (std::size_t at = 0; at <= text.size(); ++at) {
        for (const char* put : {"x", "\n", "+", "\r"}) all.push_back(text.substr(0, at) + put + text.substr(at));
        if (at < text.size()) all.push_back(text.substr(0, at) + text.substr(at + 1));
    }
    return all;
}

template <class S>
void expectTheSameEverywhere(const char* label, const std::string& text) {
    SCOPED_TRACE(label);
    Sandbox dir;
    int checked = 0;
    for (const std::string& t : changed(text)) {
        const std::string path = dir.write("f", t);
        const std::string expected = loadings<S>(path);
        for (std::size_t block : {64, 100}) {
            TextWindow::BlockSize small(block);
            ASSERT_EQ(loadings<S>(path), expected) << "blocks of " << block << ", text:\n" << t;
        }
        // Through a pipe for every third text: threads are dear.
        if (checked++ % 3 == 0) {
            ASSERT_EQ(pipedLoadings<S>(t), expected) << "through a pipe, text:\n" << t;
            TextWindow::BlockSize small(64);
            ASSERT_EQ(pipedLoadings<S>(t), expected) << "through a pipe in blocks of 64, text:\n" << t;
        }
    }
}

TEST(ShapeFileBlocks, ReportsDoNotDependOnWhereTheBlocksEnd) {
    const std::string zeros(150, '0');
    expectTheSameEverywhere<Vertices<float>>("point set, CRLF", "# 6\r\n# 2\r\n# 3\r\n0 0\r\n1.5 2\r\n-3 0.25\r\n");
    expectTheSameEverywhere<Vertices<float>>("point set, a long coordinate",
                                             "# 6\n# 2\n# 2\n" + zeros + "1.5 2\n3 " + zeros + "\n");
    expectTheSameEverywhere<Vertices<float>>("point set, a byte-order mark", "\xEF\xBB\xBF# 6\n# 1\n# 1\n5\n");
    expectTheSameEverywhere<Curve<float>>("open curve, CR", "# 1\r# 3\r# 2\r1 2 3\r4 5 6\r");
    expectTheSameEverywhere<TriMesh<float>>("mesh with normals", "# 8\n# 3\n# 3\n0 0 0 \n1 0 0 \n0 1 0 \n# 1\n0 1 2\n"
                                                                 "# 1\n0 0 1 \n0 0 1 \n0 0 1 \n");
    expectTheSameEverywhere<TriMesh<float>>("mesh without normals", "# 8\n# 3\n# 4\n0 0 0 \n1 0 0 \n0 1 0 \n1 1 0 \n"
                                                                    "# 2\n0 1 2\n2 1 3\n# 0\n");
    expectTheSameEverywhere<VertexStack<float>>("vertex stack", "# 7\n# 2\n# 2\n\n\n# 2\n1 2\n3 4\n\n\n# 1\n5 6\n");
    expectTheSameEverywhere<CurveStack<float>>("curve stack", "# 3\n# 2\n# 2\n\n\n# 2\n0 0\n1 0\n\n\n# 2\n0 1\n1 1\n");
    expectTheSameEverywhere<QuadMesh<float>>("quad mesh", "# 4\n# 2\n# 3\n\n\n# 2\n0 0\n1 0\n\n\n# 2\n0 1\n1 1\n"
                                                          "\n\n# 2\n0 2\n1 2\n");
}

// Corner numbers may follow each other without a blank ("0+1" is 0 and
// +1): the remark then names the items as the text's fields make them, one
// field for the two numbers, so that the first triangle below takes the
// flag's marker on the next line as its third corner; and an input that ends
// inside an item names it, with blocks of any size and through a pipe.
TEST(ShapeFileBlocks, CornerNumbersRunTogetherAreTheTextsFields) {
    const std::string meshWhere = "int TriMesh<T>::read(istream&)";
    const std::string vertices = "# 8\n# 2\n# 3\n0 0 \n1 0 \n0 1 \n";
    const struct {
        const char* label;
        std::string text;
        std::string dispatched;
    } cases[] = {
        {"an input that ends inside a triangle", vertices + "# 3\n2 0 +1 1",
         "Unexpected end of file | " + meshWhere + " | at 39 | line 8 | [] | [Line 8 ends after 1 of a triangle's 3 "
                                                   "corner numbers]"},
        {"two corner numbers in one field", vertices + "# 1\n2 0+1\n# 1\n0 1 \n#\n",
         "Invalid normal | " + meshWhere + " | at 46 | line 11 | [#] | [Line 8 ends after 2 of a triangle's 3 corner "
                                           "numbers]"},
    };
    Sandbox dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string filed = loadings<TriMesh<float>>(dir.write("f", c.text));
        EXPECT_EQ(filed.substr(0, filed.find(" // ")), c.dispatched);
        expectTheSameEverywhere<TriMesh<float>>(c.label, c.text);
    }
}

// A count that the rest of the input cannot hold is refused at the count,
// before any fault after it: from a file, whose length is known, at once;
// from a pipe once its end is found (the reader goes on meanwhile, and what
// it finds comes second), and at once for vertices without coordinates,
// which the reader sizes the shape from before reading anything of them.
// The remark says why, in words as true of the pipe as of the file.
TEST(ShapeFileBlocks, CountsArePipedAsTheyAreFiled) {
    const std::string pointsWhere = "int Vertices<T>::read(istream&)";
    const std::string stackWhere = "int VertexStack<T>::read(istream&)";
    const auto refused = [](const std::string& what, const std::string& where, int offset, int line,
                            const std::string& text, const std::string& remark) {
        return what + " | " + where + " | at " + std::to_string(offset) + " | line " + std::to_string(line) + " | [" +
               text + "] | [" + remark + "]";
    };
    const std::string afterCount = ", more than the file holds after the count";
    const struct {
        const char* label;
        std::string text;
        std::string dispatched;
    } cases[] = {
        {"vertices past the end", "# 6\n# 3\n# 1000\n1 2 3\n",
         refused("Invalid vertex count", pointsWhere, 10, 3, "1000",
                 "1000 vertices of 3 coordinates take at least 5999 bytes (a character for each coordinate, a blank "
                 "between two)" + afterCount)},
        {"vertices past the end, before a fault", "# 6\n# 3\n# 1000\n1 2 x\n",
         refused("Invalid vertex count", pointsWhere, 10, 3, "1000",
                 "1000 vertices of 3 coordinates take at least 5999 bytes (a character for each coordinate, a blank "
                 "between two)" + afterCount)},
        {"levels past the end", "# 7\n# 3\n# 1000\n\n\n# 1\n0 0 0\n",
         refused("Invalid stack height", stackWhere, 10, 3, "1000",
                 "1000 levels take at least 2000 bytes (a marker and a digit for each level's count), more than the "
                 "file holds after the stack height")},
        {"vertices without coordinates past the end", "# 6\n# 0\n# 100\n" + std::string(50, ' '),
         refused("Invalid vertex count", pointsWhere, 10, 3, "100",
                 "100 vertices without coordinates take at least 100 bytes (a line end each)" + afterCount)},
        {"a billion vertices without coordinates", "# 8\n# 0\n# 1000000000\n# 0\n# 0\n",
         refused("Invalid vertex count", pointsWhere, 10, 3, "1000000000",
                 "1000000000 vertices without coordinates take at least 1000000000 bytes (a line end each)" +
                     afterCount)},
        {"vertices without coordinates", "# 6\n# 0\n# 100\n" + std::string(100, ' '), "type 6:"},
    };
    Sandbox dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // The dispatch's outcome, then a load into a point set.
        const std::string filed = loadings<Vertices<float>>(dir.write("f", c.text));
        EXPECT_EQ(filed.substr(0, filed.find(" // ")), c.dispatched);
        EXPECT_EQ(pipedLoadings<Vertices<float>>(c.text), filed);
        TextWindow::BlockSize small(64);
        EXPECT_EQ(pipedLoadings<Vertices<float>>(c.text), filed);
    }
}

}  // namespace
