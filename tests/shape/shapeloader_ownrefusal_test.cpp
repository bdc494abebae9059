// A class of one's own that refuses a format of its own with the place, as
// the README tells it to: blank space skipped first, then the offset of the
// field told and given to FileFormatError::raiseAt. The load's report then
// names the field's own line and text, whatever blank space and line ends
// stand before it, in windows of any size.

#include <gtest/gtest.h>

#include <string>

#include "common/sandbox.h"
#include "geometry/vertices.h"
#include "shape/textwindow.h"
#include "support/fileformaterror.h"

using namespace testkit;

namespace {

// A point set after a preamble "%index <number>", the number on the same
// line or a later one.
class IndexedVertices : public Vertices<double> {
public:
    int read(std::istream& is) override {
        static const char* const where = "int Indexed::read(istream&)";
        std::string word;
        is >> word;
        if (word != "%index") FileFormatError::raiseAt(where, "Missing index", 0);
        // The offset of the field itself, not of the blank space before it.
        is >> std::ws;
        const std::streamoff offset = is.tellg();
        is >> word;
        if (!is || word.find_first_not_of("0123456789") != std::string::npos)
            FileFormatError::raiseAt(where, "Invalid index", offset);
        index = std::stol(word);
        return Vertices<double>::read(is);
    }
    long index = -1;
};

// What loading path gave: the index and the vertex count, or the error's
// texts and place.
std::string outcome(const std::string& path) {
    IndexedVertices v;
    try {
        v.load(path);
        return "index " + std::to_string(v.index) + ", " + std::to_string(v.getNumVertices()) + " vertices";
    } catch (const FileFormatError& e) {
        return e.getWhat() + " | " + e.getWhere() + " | " + e.getFile() + " | line " + std::to_string(e.getLine()) +
               " | [" + e.getText() + "]";
    }
}

TEST(ShapeLoadOwnRefusal, TheReportNamesTheRefusedFieldsLineAndText) {
    const std::string shape = "# 6\n# 2\n# 2\n1 2\n3 4\n";
    const struct {
        const char* name;
        std::string text;
        std::string expected;  // "line <n> | [<text>]", or the loaded shape
    } cases[] = {
        {"a sound file", "%index\n42\n" + shape, "index 42, 2 vertices"},
        {"the field on the same line", "%index  12z\n" + shape, "line 1 | [12z]"},
        {"the field on the next line", "%index\nabc\n" + shape, "line 2 | [abc]"},
        {"after an empty line and blanks, CR LF line ends", "%index\r\n\r\n \t x7 9\r\n" + shape,
         "line 3 | [x7]"},
        {"after more empty lines than a window holds", "%index" + std::string(300, '\n') + "-5\n" + shape,
         "line 301 | [-5]"},
    };
    Sandbox dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.write("indexed.vx", c.text);
        const std::string expected = c.expected.rfind("line ", 0) == 0
                                         ? "Invalid index | int Indexed::read(istream&) | " + path + " | " + c.expected
                                         : c.expected;
        for (std::size_t block : {std::size_t(1) << 16, std::size_t(100)}) {
            TextWindow::BlockSize size(block);
            EXPECT_EQ(outcome(path), expected) << "blocks of " << block;
        }
    }
}

}  // namespace
