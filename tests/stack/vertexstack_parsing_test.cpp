// The stack reader takes the same number texts as the point-set reader, with
// the same values bit for bit and the same errors, whether the stream can
// tell its length (coordinates parsed from memory) or not (formatted
// extraction), and wherever a level ends.

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "common/readertesting.h"
#include "common/typelists.h"
#include "geometry/vertices.h"
#include "shape/textwindow.h"
#include "stack/vertexstack.h"
#include "support/elementtraits.h"
#include "support/fileformaterror.h"

using namespace testkit;

namespace {

using readertesting::appendBits;
using readertesting::forBothStreams;
using readertesting::nextChars;
using readertesting::outcome;

const char* const kStackWhere = "int VertexStack<T>::read(istream&)";
const char* const kPointWhere = "int Vertices<T>::read(istream&)";

template <typename T>
std::string stackOutcome(const std::string& text, bool seekable) {
    return outcome<VertexStack<T>>(text, seekable, kStackWhere);
}

template <typename T>
void expectSameOutcome(const std::string& text) {
    readertesting::expectSameOutcome<VertexStack<T>>(text, kStackWhere);
}

template <typename T>
class StackParsing : public ::testing::Test {};
TYPED_TEST_SUITE(StackParsing, GeometryTypes);

template <typename T>
void everyText() {
    std::vector<std::string> texts(std::begin(readertesting::kEdgeTexts), std::end(readertesting::kEdgeTexts));
    for (const std::string& t : readertesting::longTexts()) texts.push_back(t);
    for (const std::string& s : texts) {
        // The text ending the input with and without a line end, followed
        // directly by another character, ending a level that another one
        // follows, and ending a level right before the next level's marker.
        expectSameOutcome<T>("# 7\n# 2\n# 1\n\n\n# 1\n1 " + s);
        expectSameOutcome<T>("# 7\n# 2\n# 1\n\n\n# 1\n1 " + s + "\n");
        expectSameOutcome<T>("# 7\n# 2\n# 1\n\n\n# 1\n" + s + "x 1\n");
        expectSameOutcome<T>("# 7\n# 1\n# 2\n\n\n# 1\n\t" + s + "\r\n\v\f\n# 1\n2\n");
        expectSameOutcome<T>("# 7\n# 1\n# 2\n\n\n# 1\n" + s + "# 1\n2\n");
    }
    // Blank layouts, a short input (padded, so that its length alone does not
    // refuse the count), trailing text, and an empty level in between.
    const char* layouts[] = {
        "# 7\n# 3\n# 1\n\n\n# 2\n1 2 3 4 5 6",
        "# 7 # 3 # 2 # 1 1\n2\n3\n\n# 1 4\t5  6   \n",
        "# 7\n# 3\n# 1\n\n\n# 2\n1 2 3\n4 5          ",
        "# 7\n# 3\n# 1\n\n\n# 2\n1 2 3\n4 5 6 7 8\n",
        "# 7\n# 2\n# 3\n\n\n# 1\n1 2\n\n\n# 0\n\n\n# 1\n3 4",
        "# 7\n# 2\n# 2\n\n\n# 1\n1 2\n\n\n# 1\n3 4 \n# 2\n",
    };
    for (const char* text : layouts) expectSameOutcome<T>(text);
}

template <typename T>
void crossingTexts() {
    // Blank runs of every length around a few kilobytes put the coordinates,
    // the blanks after them and the end of the level at every place of the
    // text that is read ahead; a long digit string runs past it as well.
    for (int base : {4096, 8192})
        for (int pad = base - 100; pad <= base + 100; ++pad)
            for (const char* tail : {"", "\n", " x", "\n\n\n# 1\n7 8\n"}) {
                // The last tail is a second level.
                const char* height = tail[0] == '\n' && tail[1] != '\0' ? "2" : "1";
                const std::string blanks(static_cast<std::size_t>(pad), ' ');
                expectSameOutcome<T>(std::string("# 7\n# 2\n# ") + height + "\n\n\n# 2\n1" + blanks + "1.5e-1\n-2 3" +
                                     tail);
            }
    const std::string digits(9000, '0');
    expectSameOutcome<T>("# 7\n# 1\n# 2\n\n\n# 1\n" + digits + "25\n\n\n# 1\n-" + digits + "1.5e0");
    expectSameOutcome<T>("# 7\n# 1\n# 1\n\n\n# 2\n1 " + digits + "1e" + digits);
    // Numbers and blanks at every place relative to the blocks read ahead,
    // in a level that another one follows and in the last one.
    for (int shift = 0; shift < 64; ++shift)
        for (const char* tail : {"", "\n", " x", "x", "\n\n\n# 1\n7 8 9\n"}) {
            const char* height = tail[0] == '\n' && tail[1] != '\0' ? "2" : "1";
            expectSameOutcome<T>(std::string("# 7\n# 3\n# ") + height + "\n\n\n# 20\n" +
                                 readertesting::spreadNumbers(60, shift, ElementTraits<T>::isReal) + tail);
        }
}

TYPED_TEST(StackParsing, MemoryAndStreamAgreeOnEveryText) {
    everyText<TypeParam>();
}

TYPED_TEST(StackParsing, TextsCrossingTheReadAheadAgree) {
    crossingTexts<TypeParam>();
}

// The same with the blocks read ahead as small as they go: long counts and
// coordinates are read through, and levels end at every place of a block.
TYPED_TEST(StackParsing, SmallBlocksReadTheSame) {
    readertesting::inSmallBlocks([] {
        everyText<TypeParam>();
        crossingTexts<TypeParam>();
    });
}

TEST(StackParsing, ALevelEndingWhereTheReadAheadEndsIsFollowed) {
    // A lone coordinate after blank runs longer than what is read ahead for
    // one number ends, for some run, exactly where a block read ahead ends;
    // the next level is read all the same.
    for (int shift = 0; shift <= 1200; ++shift)
        for (bool seekable : {true, false}) {
            const std::string text =
                "# 7\n# 1\n# 2\n\n\n# 1\n" + std::string(static_cast<std::size_t>(shift), ' ') + "1.5\n\n\n# 1\n2\n";
            std::string expected;
            for (double x : {1.5, 2.0}) appendBits(expected, x);
            ASSERT_EQ(stackOutcome<double>(text, seekable), expected) << shift << (seekable ? " seekable" : "");
        }
}

TYPED_TEST(StackParsing, OneLevelReadsAsThePointSetReaderDoes) {
    using T = TypeParam;
    for (const char* t : readertesting::kEdgeTexts) {
        for (const char* end : {"", "\n", "x\n"}) {
            const std::string coords = std::string("1 ") + t + end;
            EXPECT_EQ(stackOutcome<T>("# 7\n# 2\n# 1\n\n\n# 1\n" + coords, true),
                      outcome<Vertices<T>>("# 6\n# 2\n# 1\n" + coords, true, kPointWhere))
                << "coordinates: " << coords;
        }
    }
    // The text as a vertex count.
    for (const char* t : readertesting::kEdgeTexts) {
        EXPECT_EQ(stackOutcome<T>(std::string("# 7\n# 1\n# 1\n\n\n# ") + t + "\n1\n2\n3\n", true),
                  outcome<Vertices<T>>(std::string("# 6\n# 1\n# ") + t + "\n1\n2\n3\n", true, kPointWhere))
            << "count: " << t;
    }
}

TEST(StackParsing, ValuesAndErrorsOfEdgeTexts) {
    // Expected values worked out by hand from the decimal texts.
    struct Case {
        const char* text;
        double value;  // ignored when what is set
        const char* what;
    } cases[] = {
        {"+.5", 0.5, nullptr},
        {"5.", 5.0, nullptr},
        {"-.5", -0.5, nullptr},
        {"+.5e1", 5.0, nullptr},
        {"1E-3", 0.001, nullptr},
        {"007", 7.0, nullptr},
        {"1e-400", 0.0, nullptr},
        {"1e", 0, "Invalid coordinate"},
        {"1e+", 0, "Invalid coordinate"},
        {".", 0, "Invalid coordinate"},
        {"nan", 0, "Invalid coordinate"},
        {"inf", 0, "Invalid coordinate"},
        {"-inf", 0, "Invalid coordinate"},
        {"0x1p3", 0, "Invalid coordinate"},
        {"1e999", 0, "Invalid coordinate"},
        {"-1e999", 0, "Invalid coordinate"},
        {"1.5.", 0, "Invalid coordinate"},
    };
    for (const Case& c : cases) {
        for (bool seekable : {true, false}) {
            for (const char* end : {"", "\n"}) {
                SCOPED_TRACE(std::string(c.text) + (seekable ? " (seekable)" : " (stream)") + (*end ? " + line end" : ""));
                const std::string text = std::string("# 7\n# 2\n# 2\n\n\n# 1\n1 2\n\n\n# 1\n3 ") + c.text + end;
                const std::string got = stackOutcome<double>(text, seekable);
                if (c.what) {
                    EXPECT_EQ(got, std::string("error: ") + c.what);
                } else {
                    std::string expected;
                    for (double x : {1.0, 2.0, 3.0, c.value}) appendBits(expected, x);
                    EXPECT_EQ(got, expected);
                }
            }
        }
    }
    // An int stack refuses a fraction, a value beyond int, and a real syntax.
    for (const char* t : {"1.5", "2147483648", "1e3", "+.5"}) {
        SCOPED_TRACE(t);
        EXPECT_EQ(stackOutcome<int>(std::string("# 7\n# 1\n# 1\n\n\n# 1\n") + t, true), "error: Invalid coordinate");
    }
}

TEST(StackParsing, ReadingStopsJustAfterTheLastCoordinate) {
    // Whatever follows the last level stays in the stream, and the end of
    // the input is flagged when the last coordinate ends it.
    const char* cases[][2] = {
        {"# 7\n# 1\n# 2\n\n\n# 1\n1\n\n\n# 1\n1.5\n3 4\n", "\n3"},
        {"# 7\n# 1\n# 2\n\n\n# 1\n1\n\n\n# 1\n1.5", ""},
        {"# 7\n# 1\n# 2\n\n\n# 1\n1\n\n\n# 1\n1.5 tail", " t"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c[0]);
        forBothStreams(c[0], [&](std::istream& is) {
            VertexStack<float> s;
            s.read(is);
            EXPECT_EQ(s[1][0][0], 1.5f);
            EXPECT_EQ(is.eof(), std::string(c[1]).empty());
            EXPECT_EQ(nextChars(is, 2), c[1]);
        });
    }
}

}  // namespace
