#include <gtest/gtest.h>

#include <cmath>
#include <iomanip>
#include <limits>
#include <sstream>
#include <string>

#include "common/builders.h"
#include "geometry/textbuffer.h"
#include "geometry/trimesh.h"
#include "geometry/vertices.h"

namespace {

// Values whose text a stream makes in every way it can: integers at the
// limits, reals needing exponents, rounding at the sixth digit, signed zero,
// subnormals, infinities and NaN.
template <typename T>
std::vector<T> hardValues() {
    if constexpr (std::is_integral<T>::value) {
        return {T(0), T(1), static_cast<T>(-1), T(9), T(10), T(123456789), std::numeric_limits<T>::max(), std::numeric_limits<T>::min()};
    } else {
        using L = std::numeric_limits<T>;
        return {T(0), -T(0), T(1), T(-2.5), T(0.1), T(1) / T(3), T(123456.5), T(999999.5), T(1e-5), T(1e-4),
                T(1e15), L::max(), L::lowest(), L::min(), L::denorm_min(), L::infinity(), -L::infinity(),
                L::quiet_NaN()};
    }
}

// The same pieces through the buffer and through the stream's own insertion;
// enough of them to fill the buffer several times.
template <typename T>
void expectStreamText(void (*setUp)(std::ostream&), const char* name) {
    std::ostringstream buffered, streamed;
    setUp(buffered);
    setUp(streamed);
    {
        TextBuffer text(buffered);
        while (streamed.tellp() <= (3 << 16))
            for (T x : hardValues<T>()) {
                text.number(x);
                text.put(' ');
                streamed << x << ' ';
            }
        text.put("line\n");
        text.put(std::string("a\0b", 3));
        text.flush();
    }
    streamed << "line\n" << std::string("a\0b", 3);
    EXPECT_EQ(buffered.str(), streamed.str()) << name;
}

template <typename T>
class TextBufferTyped : public ::testing::Test {};
using NumberTypes = ::testing::Types<int, unsigned int, float, double, long double>;
TYPED_TEST_SUITE(TextBufferTyped, NumberTypes);

TYPED_TEST(TextBufferTyped, GivesTheStreamsOwnText) {
    using T = TypeParam;
    const struct {
        const char* name;
        void (*setUp)(std::ostream&);
    } states[] = {
        {"default", [](std::ostream&) {}},
        {"precision 12", [](std::ostream& os) { os << std::setprecision(12); }},
        {"scientific", [](std::ostream& os) { os << std::scientific; }},
        {"show point and sign", [](std::ostream& os) { os << std::showpoint << std::showpos; }},
        {"hexadecimal", [](std::ostream& os) { os << std::hex; }},
        {"width for the first piece", [](std::ostream& os) { os << std::setw(9) << std::setfill('*'); }},
    };
    for (const auto& s : states) expectStreamText<T>(s.setUp, s.name);
}

TEST(TextBuffer, DropsWhatIsNotFlushed) {
    std::ostringstream os;
    {
        TextBuffer text(os);
        text.put("kept\n");
        text.flush();
        text.put("dropped");
        text.number(1.5);
    }
    EXPECT_EQ(os.str(), "kept\n");
}

// The writers against the stream's own formatting of each coordinate.
std::string pointSetText(std::ostream& (*setUp)(std::ostream&), const Vertices<double>& v) {
    std::ostringstream os;
    setUp(os);
    os << "# " << static_cast<int>(v.getShapeType()) << '\n' << "# " << v.getSpace() << '\n'
       << "# " << v.getNumVertices() << '\n';
    for (int p = 0; p < v.getNumVertices(); ++p) {
        for (int i = 0; i < v.getSpace(); ++i) os << v[p][i] << (i + 1 < v.getSpace() ? " " : "");
        os << '\n';
    }
    return os.str();
}

TEST(TextBuffer, PointSetWriterKeepsTheStreamsSettings) {
    Vertices<double> v(3, 4000, 0, 0);
    for (int p = 0; p < 4000; ++p)
        for (int i = 0; i < 3; ++i) v[p][i] = std::sqrt(static_cast<double>(p * 3 + i)) * (i == 1 ? -1e-3 : 1e3);
    std::ostream& (*const states[])(std::ostream&) = {
        [](std::ostream& os) -> std::ostream& { return os; },
        [](std::ostream& os) -> std::ostream& { return os << std::setprecision(15); },
        [](std::ostream& os) -> std::ostream& { return os << std::fixed; },
    };
    for (auto setUp : states) {
        std::ostringstream os;
        setUp(os);
        v.write(os);
        EXPECT_EQ(os.str(), pointSetText(setUp, v));
    }
}

TEST(TextBuffer, MeshWriterKeepsTheStreamsSettings) {
    TriMesh<float> m = testkit::mesh<float>({{0, 0, 0}, {0.1f, 0, 0}, {0, 1.0f / 3, 0}}, {{0, 1, 2}});
    m.computeNormals();
    std::ostringstream plain, precise;
    m.write(plain);
    precise << std::setprecision(9);
    m.write(precise);
    // The normal of this triangle is (0, 0, 1), written as a float widened to double.
    EXPECT_EQ(plain.str(), "# 8\n# 3\n# 3\n0 0 0 \n0.1 0 0 \n0 0.333333 0 \n# 1\n0 1 2\n# 1\n0 0 1 \n0 0 1 \n0 0 1 \n");
    EXPECT_EQ(precise.str(),
              "# 8\n# 3\n# 3\n0 0 0 \n0.100000001 0 0 \n0 0.333333343 0 \n# 1\n0 1 2\n# 1\n0 0 1 \n0 0 1 \n0 0 1 \n");
}

}  // namespace
