// The field reader parses the text of a stream that can tell its length from
// blocks read ahead, and any other stream by formatted extraction. Both must
// give the same fields and the same errors, and leave the stream at the same
// place, wherever a field falls relative to the blocks.

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <ios>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "common/readertesting.h"
#include "common/sandbox.h"
#include "fuzz/truefilebuf.h"
#include "geometry/curve.h"
#include "geometry/trimesh.h"
#include "geometry/vertices.h"
#include "shape/fieldreader.h"
#include "shape/textwindow.h"
#include "stack/curvestack.h"
#include "stack/quadmesh.h"
#include "stack/vertexstack.h"
#include "support/fileformaterror.h"

namespace {

const char* const kWhere = "int Reader<T>::read(istream&)";

// What a reader of a small format reads from is: a marker and an int
// (repeated `pairs` times), two double coordinates and a corner number below
// 100, then the stream's state once finished (end-of-file flag and the next
// two characters). An error gives "error: " and its what text.
std::string outcome(std::istream& is, int pairs) {
    std::ostringstream out;
    FieldReader in(is, kWhere);
    try {
        for (int k = 0; k < pairs; ++k) {
            out << '[' << in.marker() << ']';
            out << in.integer("Invalid count") << ' ';
        }
        std::vector<double> coordinates;
        in.coordinates(2, coordinates);
        out << coordinates[0] << ' ' << coordinates[1] << ' ';
        std::vector<unsigned int> corners;
        in.indexes(1, 100, "Invalid corner", corners);
        out << corners[0];
        in.finish();
    } catch (const FileFormatError& e) {
        EXPECT_EQ(e.getWhere(), kWhere);
        return "error: " + e.getWhat();
    }
    out << (is.eof() ? " end" : " more");
    return out.str() + " [" + readertesting::nextChars(is, 2) + "]";
}

// The outcome on a stream that can tell its length and on one that cannot,
// which must agree; the first is returned.
std::string bothWays(const std::string& text, int pairs) {
    std::vector<std::string> outcomes;
    readertesting::forBothStreams(text, [&](std::istream& is) { outcomes.push_back(outcome(is, pairs)); });
    EXPECT_EQ(outcomes[0], outcomes[1]) << "text: " << text;
    return outcomes[0];
}

// Integer texts as extraction takes or refuses them: signs, leading zeros,
// the limits of int, digits followed by other characters, no digit at all.
const char* const kIntegerTexts[] = {
    "0",           "7",           "+7",          "-7",           "-0",   "007", "2147483647", "-2147483648",
    "2147483648",  "-2147483649", "99999999999999999999",         "1.5",  "1e3", "12abc",      "0x10",
    "+",           "-",           "+-1",         "--1",          "x",    "#",   ".5",         "\xc3\xa9",
    "00000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000005",
};

void integerTexts() {
    std::vector<std::string> texts(std::begin(kIntegerTexts), std::end(kIntegerTexts));
    for (const std::string& t : readertesting::longTexts()) texts.push_back(t);
    for (const std::string& t : texts) {
        SCOPED_TRACE(t.substr(0, 20));
        // In the first field, in the second one written right after its
        // marker, and ending the input.
        bothWays("# " + t + "\n# 2\n1.5 -2 7 tail", 2);
        bothWays("# 1 #" + t + " 1.5 -2 7", 2);
        bothWays("# 1\n# " + t, 2);
    }
    // Values worked out by hand.
    EXPECT_EQ(bothWays("# +7 #-0 1 2 3", 2), "[#]7 [#]0 1 2 3 end []");
    EXPECT_EQ(bothWays("x-2147483648 $2147483647 1 2 3\n", 2), "[x]-2147483648 [$]2147483647 1 2 3 more [\n]");
    EXPECT_EQ(bothWays("#12abc 1 2 3", 1), "error: Invalid coordinate");
    EXPECT_EQ(bothWays("# 2147483648 1 2 3", 1), "error: Invalid count");
    EXPECT_EQ(bothWays("# +", 1), "error: Invalid count");
    EXPECT_EQ(bothWays("# 7 #", 2), "error: Unexpected end of file");
    EXPECT_EQ(bothWays(" \n\t ", 1), "error: Unexpected end of file");
}

void fieldsAcrossBlocks() {
    // Blank runs of every length up to past the first blocks put every
    // marker, integer and coordinate at every place relative to where a
    // block ends, and a long run of zeros makes an integer cross it.
    for (int shift = 0; shift <= 1100; ++shift) {
        const std::string blanks(static_cast<std::size_t>(shift), shift % 3 ? ' ' : '\n');
        SCOPED_TRACE(shift);
        EXPECT_EQ(bothWays(blanks + "#12" + blanks + "# -7 " + blanks + "1.5 " + blanks + "-2 3", 2),
                  "[#]12 [#]-7 1.5 -2 3 end []");
        EXPECT_EQ(bothWays("# 1" + blanks + "#" + std::string(static_cast<std::size_t>(shift), '0') + "42\n0.5 1 2\n#",
                           2),
                  "[#]1 [#]42 0.5 1 2 more [\n#]");
    }
    // Many fields one after another, read through several doubling blocks.
    std::string many;
    std::string expected;
    for (int k = 0; k < 400; ++k) {
        many += "# " + std::to_string(k * 37) + std::string(static_cast<std::size_t>(k % 17), ' ') + "\n";
        expected += "[#]" + std::to_string(k * 37) + " ";
    }
    EXPECT_EQ(bothWays(many + "1 2 99", 400), expected + "1 2 99 end []");
}

TEST(FieldReader, IntegersReadAsExtractionReadsThem) {
    integerTexts();
}

TEST(FieldReader, FieldsAcrossTheBlocksReadAhead) {
    fieldsAcrossBlocks();
}

// The same with the blocks read ahead as small as they go: integers,
// markers and blank runs longer than the buffer are read through, and the
// stream is left where extraction leaves it.
TEST(FieldReader, SmallBlocksReadTheSame) {
    readertesting::inSmallBlocks([] {
        integerTexts();
        fieldsAcrossBlocks();
    });
}

TEST(FieldReader, IntegersInAnotherBaseAreReadByExtraction) {
    // The stream's own extraction decides, as it would field by field.
    std::istringstream hex("# 10 1 2 1a");
    hex >> std::hex;
    EXPECT_EQ(outcome(hex, 1), "[#]16 1 2 26 end []");
}

// A character put back before the reading begins, other than the file's,
// is read first, as extraction reads it, though the reader looks up where
// the file ends (a seek, which discards it) before reading ahead: within
// the first block read and after it. On a file stream whose position is
// told right while the character is put back, the stream is then left
// where extraction leaves it.
TEST(FieldReader, ACharacterPutBackIsReadFirst) {
    testkit::Sandbox dir;
    const std::string path = dir / "f.txt";
    for (const std::string& tail : {std::string(), std::string(1000, ' ') + "#"}) {
        SCOPED_TRACE(tail.size());
        testkit::writeFile(path, "#7 1.5 -2 7" + tail);
        {
            std::ifstream in(path, std::ios::binary);
            in.get();
            in.putback('$');
            FieldReader r(in, kWhere);
            EXPECT_EQ(r.marker(), '$');
            EXPECT_EQ(r.integer("Invalid count"), 7);
        }
        TrueFileBuf file(path);
        std::istream in(&file);
        in.get();
        in.putback('$');
        EXPECT_EQ(outcome(in, 1), tail.empty() ? "[$]7 1.5 -2 7 end []" : "[$]7 1.5 -2 7 more [  ]");
    }
}

// With a character other than the file's put back on the caller's own file
// stream (which then tells wrongly where it stands), every kind reads as it
// reads the file holding that character: the same shape and the stream left
// at the same place, or the same refusal at the same offset; at the file's
// start and past the file stream's buffer of 8 KiB.
TEST(FieldReader, EveryKindReadsACharacterPutBackOnAFileStreamAsTheFileHoldingIt) {
    struct Kind {
        const char* name;
        std::function<Shape<float>*()> make;
        std::string text;
    };
    // Longer than the first block the reader reads.
    std::string many = "# 6\n# 2\n# 300\n";
    for (int k = 0; k < 300; ++k) many += std::to_string(k) + ".5 " + std::to_string(k % 7) + "\n";
    const Kind kinds[] = {
        {"point set", [] { return new Vertices<float>(); }, "# 6\n# 2\n# 2\n1.5 2\n3 4\n"},
        {"point set of 3 KB", [] { return new Vertices<float>(); }, many},
        {"curve", [] { return new Curve<float>(); }, "# 0\n# 2\n# 3\n0 0\n1 0\n0 1\n"},
        {"triangle mesh", [] { return new TriMesh<float>(); },
         "# 8\n# 3\n# 3\n0 0 0\n1 0 0\n0 1 0\n# 1\n0 1 2\n# 1\n0 0 1\n0 0 1\n0 0 1\n"},
        {"vertex stack", [] { return new VertexStack<float>(); }, "# 7\n# 2\n# 2\n\n\n# 1\n1 2\n\n\n# 2\n3 4\n5 6\n"},
        {"curve stack", [] { return new CurveStack<float>(); },
         "# 3\n# 2\n# 2\n\n\n# 2\n0 0\n1 1\n\n\n# 2\n2 2\n3 3\n"},
        {"quad mesh", [] { return new QuadMesh<float>(); },
         "# 5\n# 3\n# 2\n\n\n# 2\n0 0 0\n1 0 0\n\n\n# 2\n0 1 0\n1 1 0\n"},
    };
    // What reading from the stream gave: the shape as written and where the
    // stream stands with the word after it, or the refusal and its offset.
    const auto readFrom = [](const Kind& kind, std::istream& in) {
        std::unique_ptr<Shape<float>> shape(kind.make());
        try {
            shape->read(in);
        } catch (const FileFormatError& e) {
            return e.getWhat() + " at " + std::to_string(e.getOffset());
        }
        std::ostringstream written;
        shape->write(written);
        const std::streamoff at = in.tellg();
        std::string word;
        in >> word;
        return written.str() + "stands at " + std::to_string(at) + " before [" + word + "]";
    };
    testkit::Sandbox dir;
    for (const Kind& kind : kinds)
        for (bool refused : {false, true})
            for (std::size_t before : {std::size_t(0), std::size_t(10000)}) {
                SCOPED_TRACE(std::string(kind.name) + (refused ? ", refused" : "") + ", after " +
                             std::to_string(before) + " bytes");
                std::string text = kind.text;
                // The last coordinate (or flag) made unreadable.
                if (refused) text.insert(text.size() - 1, "q");
                const std::string prefix(before, '%');
                const std::string holding = dir.write("holding.txt", prefix + text + "TAIL\n");
                const std::string other = dir.write("other.txt", prefix + "Z" + text.substr(1) + "TAIL\n");
                std::ifstream plain(holding, std::ios::binary);
                plain.ignore(static_cast<std::streamsize>(before));
                const std::string expected = readFrom(kind, plain);
                EXPECT_EQ(expected.find(refused ? " at " : "before [TAIL]") == std::string::npos, false) << expected;
                std::ifstream in(other, std::ios::binary);
                in.ignore(static_cast<std::streamsize>(before));
                EXPECT_EQ(in.get(), 'Z');
                in.putback('#');
                EXPECT_EQ(readFrom(kind, in), expected);
            }
}

}  // namespace
