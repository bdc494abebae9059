// The point-set reader parses the coordinates of a stream that can tell its
// length from memory, and those of any other stream by formatted extraction.
// Both must give the same values bit for bit and the same errors, for every
// number text the stream's extraction accepts or refuses.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "common/readertesting.h"
#include "common/typelists.h"
#include "geometry/vertices.h"
#include "shape/textwindow.h"
#include "support/elementtraits.h"
#include "support/fileformaterror.h"

using namespace testkit;

namespace {

using readertesting::forBothStreams;
using readertesting::nextChars;

template <typename T>
void expectSameOutcome(const std::string& text) {
    readertesting::expectSameOutcome<Vertices<T>>(text, "int Vertices<T>::read(istream&)");
}

template <typename T>
class CoordinateParsing : public ::testing::Test {};
TYPED_TEST_SUITE(CoordinateParsing, GeometryTypes);

template <typename T>
void everyText() {
    std::vector<std::string> texts(std::begin(readertesting::kEdgeTexts), std::end(readertesting::kEdgeTexts));
    for (const std::string& t : readertesting::longTexts()) texts.push_back(t);
    for (const std::string& t : texts) {
        // The text alone at the end of the input, followed by a line end, and
        // followed directly by another character.
        expectSameOutcome<T>("# 6\n# 2\n# 1\n1 " + t);
        expectSameOutcome<T>("# 6\n# 2\n# 1\n1 " + t + "\n");
        expectSameOutcome<T>("# 6\n# 2\n# 1\n" + t + "x 1\n");
        expectSameOutcome<T>("# 6\n# 1\n# 2\n\t" + t + "\r\n\v\f 2\n");
    }
    // Blank layouts, a short input (padded, so that its length alone does
    // not refuse the count) and trailing text after the last value.
    const char* layouts[] = {"# 6\n# 3\n# 2\n1 2 3 4 5 6", "# 6 # 3 # 2 1\n2\n3\n\n4\t5  6   \n", "# 6\n# 3\n# 2\n1 2 3\n4 5          ",
                             "# 6\n# 3\n# 2\n1 2 3\n4 5 6 7 8\n", "# 6\n# 2\n# 2\n1 2\n3 4\n# 2\n"};
    for (const char* text : layouts) expectSameOutcome<T>(text);
}

template <typename T>
void crossingTexts() {
    // Blank runs of every length around a few kilobytes put the coordinates
    // and the blanks after them at every place of the text that is read
    // ahead; a long digit string runs past it as well.
    for (int base : {4096, 8192})
        for (int pad = base - 100; pad <= base + 100; ++pad)
            for (const char* tail : {"", "\n", " x"})
                expectSameOutcome<T>("# 6\n# 2\n# 2\n1" + std::string(static_cast<std::size_t>(pad), ' ') +
                                     "1.5e-1\n-2 3" + tail);
    const std::string digits(9000, '0');
    expectSameOutcome<T>("# 6\n# 1\n# 2\n" + digits + "25\n-" + digits + "1.5e0");
    expectSameOutcome<T>("# 6\n# 1\n# 2\n1 " + digits + "1e" + digits);
    // Numbers and blanks at every place relative to the blocks read ahead.
    for (int shift = 0; shift < 64; ++shift)
        for (const char* tail : {"", "\n", " x", "x"})
            expectSameOutcome<T>("# 6\n# 3\n# 20\n" +
                                 readertesting::spreadNumbers(60, shift, ElementTraits<T>::isReal) + tail);
}

TYPED_TEST(CoordinateParsing, MemoryAndStreamAgreeOnEveryText) {
    everyText<TypeParam>();
}

TYPED_TEST(CoordinateParsing, TextsCrossingTheReadAheadAgree) {
    crossingTexts<TypeParam>();
}

// The same with the blocks read ahead as small as they go, so that long
// numbers, long blank runs and their ends meet the blocks' edges everywhere:
// the numbers longer than the buffer are read through.
TYPED_TEST(CoordinateParsing, SmallBlocksReadTheSame) {
    readertesting::inSmallBlocks([] {
        everyText<TypeParam>();
        crossingTexts<TypeParam>();
    });
}

TEST(CoordinateParsing, StreamIsLeftJustAfterTheLastCoordinate) {
    // Readers of kinds that follow the vertices with more fields go on where
    // the point-set reader stopped.
    const char* cases[][2] = {
        {"# 6\n# 2\n# 1\n1.5 2\n3 4\n", "\n3"},
        {"# 6\n# 2\n# 1\n1.5 2", ""},
        {"# 6\n# 2\n# 1\n1.5 2 tail", " tail"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c[0]);
        forBothStreams(c[0], [&](std::istream& is) {
            Vertices<float> v;
            v.read(is);
            EXPECT_EQ(is.eof(), std::strlen(c[1]) == 0);
            EXPECT_EQ(nextChars(is, 2), std::string(c[1]).substr(0, 2));
        });
    }
    // The same when the last coordinate ends where a block read ahead ends:
    // blank runs longer than what is read ahead for one number put it there
    // for some run.
    for (int shift = 0; shift <= 1200; ++shift) {
        const std::string text = "# 6\n# 1\n# 1\n" + std::string(static_cast<std::size_t>(shift), ' ') + "1.5 tail";
        std::istringstream is(text);
        Vertices<float> v;
        v.read(is);
        ASSERT_EQ(v[0][0], 1.5f) << shift;
        ASSERT_FALSE(is.eof()) << shift;
        ASSERT_EQ(nextChars(is, 2), " t") << shift;
    }
}

}  // namespace
