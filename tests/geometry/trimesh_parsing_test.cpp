// The mesh reader parses the corner numbers of a stream that can tell its
// length from memory, and those of any other stream by formatted extraction.
// Both must give the same triangles and the same errors for every text, and
// the normals computed for a file without them must be the normalised sums of
// the triangles' own unit face normals.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "common/builders.h"
#include "common/errortesting.h"
#include "common/readertesting.h"
#include "common/typelists.h"
#include "geometry/trimesh.h"
#include "shape/textwindow.h"
#include "support/fileformaterror.h"

using namespace testkit;

namespace {

using readertesting::forBothStreams;

// Four vertices, then the triangle block.
const std::string kVertices = "# 8\n# 3\n# 4\n0 0 0 \n1 0 0 \n1 1 0 \n0 1 5 \n";

// The triangles, stars and normals read from text (as bytes), or the error's
// what text.
template <typename T>
std::string outcome(std::istream& is) {
    TriMesh<T> m;
    const Raised error = raisedBy([&] { m.read(is); });
    if (error) {
        // The what text is for the caller to compare.
        expectRaised<FileFormatError>(error, anyText, anyText);
        return "error: " + error.what;
    }
    std::ostringstream os;
    for (int t = 0; t < m.getNumTriangles(); ++t) {
        const Vector<unsigned int>& c = m.getTriangleIndexes(static_cast<unsigned int>(t));
        os << c[0] << ' ' << c[1] << ' ' << c[2] << ';';
    }
    os << '|';
    for (unsigned int v = 0; v < static_cast<unsigned int>(m.getNumVertices()); ++v) {
        for (unsigned int t : m.star(v)) os << t << ',';
        os << ';';
    }
    os << '|';
    std::string bytes = os.str();
    for (int v = 0; v < m.getNumNormals(); ++v)
        for (int c = 0; c < m.getNormal(static_cast<unsigned int>(v)).getSize(); ++c)
            readertesting::appendBits(bytes, m.getNormal(static_cast<unsigned int>(v))[c]);
    return bytes;
}

template <typename T>
void expectSameOutcome(const std::string& text) {
    std::vector<std::string> outcomes;
    forBothStreams(text, [&](std::istream& is) { outcomes.push_back(outcome<T>(is)); });
    EXPECT_EQ(outcomes[0], outcomes[1]) << "text:\n" << text;
}

// Integer texts at the edges of extraction into a long long, and of the
// corner range [0, 4).
const char* const kCornerTexts[] = {
    "0", "3", "4", "-0", "+0", "+3", "-1", "0003", "-", "+", "--1", "+-1", "x", "3x", "3.5", ".5", "0x1",
    "9223372036854775807", "9223372036854775808", "-9223372036854775808", "-9223372036854775809",
    "18446744073709551616", "99999999999999999999999", "-99999999999999999999999", "4294967296", "4294967299",
    "00000000000000000000000000000000000000003",
};

// Real types: an int mesh refuses to compute normals.
template <typename T>
class CornerParsing : public ::testing::Test {};
TYPED_TEST_SUITE(CornerParsing, RealTypes);

template <typename T>
void everyText() {
    std::vector<std::string> texts(std::begin(kCornerTexts), std::end(kCornerTexts));
    texts.insert(texts.end(), std::begin(readertesting::kEdgeTexts), std::end(readertesting::kEdgeTexts));
    for (const std::string& t : readertesting::longTexts()) texts.push_back(t);
    for (const std::string& t : texts) {
        // The last corner at the end of the input, before a line end and the
        // normals flag, directly before another character, before a flag
        // with normals, and a first corner followed by too few others.
        const std::string block = kVertices + "# 2\n0 1 2\n1 2 ";
        expectSameOutcome<T>(block + t);
        expectSameOutcome<T>(block + t + "\n# 0\n");
        expectSameOutcome<T>(block + t + "# 0\n");
        expectSameOutcome<T>(block + t + "\n# 1\n0 0 1\n1 0 0\n0 1 0\n0 0 2\n");
        expectSameOutcome<T>(kVertices + "# 1\n\t" + t + "\r\n\v\f 2");
    }
    // Counts the input cannot hold, blank layouts and files ending early.
    const char* layouts[] = {"# 0\n", "# 0", "# 0\n# 0\n", "# 3\n0 1 2\n", "# 1000000000\n0 1 2\n",
                             "# 2147483647\n0 1 2 0 2 3", "# 1\n0 1 2", "# 1\n0\n1\n\n2   ", "# 1\n0 1 2 # 0",
                             "# 1\n0 1 2\n#", "# 1\n0 1 2\n# x", "# 1\n0 1 2\n2 1 0", "# 2\n0 1 2 \n 2 3 0\n# 0 "};
    for (const char* layout : layouts) expectSameOutcome<T>(kVertices + layout);
}

template <typename T>
void crossingTexts() {
    // Blank runs past the sizes read ahead put the corners and the blanks
    // after them at every place of the first blocks' ends; long digit strings
    // run past them.
    for (int pad = 250; pad <= 1050; ++pad)
        for (const char* tail : {"", "\n# 0\n", "x"})
            expectSameOutcome<T>(kVertices + "# 2\n0 1" + std::string(static_cast<std::size_t>(pad), ' ') +
                                 "2\n1 3 2" + tail);
    const std::string zeros(9000, '0');
    expectSameOutcome<T>(kVertices + "# 1\n" + zeros + "1 2 " + zeros + "3\n# 0\n");
    expectSameOutcome<T>(kVertices + "# 1\n0 1 " + zeros + "9");
    expectSameOutcome<T>(kVertices + "# 1\n0 1 " + std::string(9000, '9'));
}

TYPED_TEST(CornerParsing, MemoryAndStreamAgreeOnEveryText) {
    everyText<TypeParam>();
}

TYPED_TEST(CornerParsing, TextsCrossingTheReadAheadAgree) {
    crossingTexts<TypeParam>();
}

// The same with the blocks read ahead as small as they go: long corner
// numbers and counts are read through.
TYPED_TEST(CornerParsing, SmallBlocksReadTheSame) {
    readertesting::inSmallBlocks([] {
        everyText<TypeParam>();
        crossingTexts<TypeParam>();
    });
}

TEST(CornerParsing, ErrorsNameTheFirstFaultOfTheFile) {
    // Independent of the parse from memory: what each malformed block is
    // told as, in the order the fields come.
    const char* cases[][2] = {
        {"# 1\n0 1 4\n", "Invalid corner number"},
        {"# 1\n0 -1 2\n", "Invalid corner number"},
        {"# 1\n0 1 -", "Unexpected end of file"},
        {"# 1\n0 1 99999999999999999999", "Unexpected end of file"},
        {"# 1\n0 1 99999999999999999999\n", "Invalid corner number"},
        {"# 2\n0 1 2\n0 1", "Unexpected end of file"},
        {"# 2\n0 9 2\n0 1", "Invalid corner number"},
        {"# 1\n0 1 2.5\n# 0\n", "Invalid normal"},
        {"# 1\n0 1 2\n# x\n", "Invalid normals flag"},
    };
    for (const auto& c : cases) {
        std::istringstream is(kVertices + c[0]);
        TriMesh<float> m;
        expectError<FileFormatError>([&] { m.read(is); }, "int TriMesh<T>::read(istream&)", c[1], labelled(c[0]));
    }
}

template <typename T>
class ComputedNormals : public ::testing::Test {};
TYPED_TEST_SUITE(ComputedNormals, RealTypes);

TYPED_TEST(ComputedNormals, AreTheNormalisedSumsOfTheUnitFaceNormals) {
    using T = TypeParam;
    // Random corners, and triangles at scales whose edge products overflow,
    // underflow or vanish, so that every kind of face takes its own path.
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> u(-10.0, 10.0);
    const int n = 40;
    TriMesh<T> m(3, n, 0, 0);
    const T big = std::numeric_limits<T>::max() / 64;
    const T tiny = std::numeric_limits<T>::min() * 8;
    for (int v = 0; v < n; ++v)
        for (int c = 0; c < 3; ++c) {
            T x = static_cast<T>(u(rng));
            if (v >= 30 && v < 33) x = x * big;
            if (v >= 33 && v < 36) x = x * tiny;
            m[v][c] = x;
        }
    for (int c = 0; c < 3; ++c) m[36][c] = m[37][c] = T(1);
    std::uniform_int_distribution<unsigned int> corner(0, 29);
    for (int t = 0; t < 60; ++t) m.addTriangle(corner(rng), corner(rng), corner(rng));
    m.addTriangle(30, 31, 32);
    m.addTriangle(33, 34, 35);
    m.addTriangle(36, 37, 38);
    m.addTriangle(30, 33, 1);
    m.computeNormals();
    for (unsigned int v = 0; v < static_cast<unsigned int>(n); ++v) {
        Vector<T> sum(3u);
        sum.setZeros(3);
        for (unsigned int t : m.star(v)) sum += m.triangle(t).normal(true);
        const Vector<T>& got = m.getNormal(v);
        const T s = sum.snorm();
        if (s == T(0)) {
            for (int c = 0; c < 3; ++c) EXPECT_EQ(got[c], T(0)) << "vertex " << v;
            continue;
        }
        // A finite sum of unit vectors: its normalised form is exact to
        // compare, element for element.
        ASSERT_TRUE(std::isfinite(s) && s >= std::numeric_limits<T>::min());
        sum.normalize();
        for (int c = 0; c < 3; ++c) EXPECT_EQ(got[c], sum[c]) << "vertex " << v << ", axis " << c;
        EXPECT_NEAR(static_cast<double>(got.norm()), 1.0, 1e-6);
    }
}

}  // namespace
