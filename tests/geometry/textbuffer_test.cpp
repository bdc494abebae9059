#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iomanip>
#include <limits>
#include <sstream>
#include <string>

#include "common/builders.h"
#include "common/digitstesting.h"
#include "common/localetesting.h"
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

// Stream states for the writers: the default, the formats the buffer
// reproduces (another precision, show-point) and those it leaves to the
// stream (fixed, scientific and hexadecimal notation, a sign, a width, a
// locale with a decimal comma).
struct StreamState {
    const char* name;
    void (*setUp)(std::ostream&);
};
const StreamState kStates[] = {
    {"default", [](std::ostream&) {}},
    {"precision 15", [](std::ostream& os) { os << std::setprecision(15); }},
    {"precision 3 and show point", [](std::ostream& os) { os << std::setprecision(3) << std::showpoint; }},
    {"precision 0", [](std::ostream& os) { os << std::setprecision(0); }},
    {"fixed", [](std::ostream& os) { os << std::fixed; }},
    {"scientific precision 2", [](std::ostream& os) { os << std::scientific << std::setprecision(2); }},
    {"hexadecimal floats", [](std::ostream& os) { os << std::hexfloat; }},
    {"sign and show point", [](std::ostream& os) { os << std::showpos << std::showpoint; }},
    {"width for the first piece", [](std::ostream& os) { os << std::setw(12) << std::setfill('*'); }},
    {"decimal comma", [](std::ostream& os) { os.imbue(localetesting::commaLocale()); }},
};

// The point-set text with each coordinate at the fewest digits that read
// back in the stream's notation, as a stream raising its precision one step
// at a time finds them.
template <typename T>
std::string pointSetText(const StreamState& state, const Vertices<T>& v) {
    std::ostringstream os;
    state.setUp(os);
    os << "# " << static_cast<int>(v.getShapeType()) << '\n' << "# " << v.getSpace() << '\n'
       << "# " << v.getNumVertices() << '\n';
    for (int p = 0; p < v.getNumVertices(); ++p) {
        for (int i = 0; i < v.getSpace(); ++i)
            os << digitstesting::fewestDigitsText(os, v[p][i]) << (i + 1 < v.getSpace() ? " " : "");
        os << '\n';
    }
    return os.str();
}

template <typename T>
class TextBufferWriters : public ::testing::Test {};
using RealTypes = ::testing::Types<float, double, long double>;
TYPED_TEST_SUITE(TextBufferWriters, RealTypes);

TYPED_TEST(TextBufferWriters, CoordinatesReadBackInEveryStreamState) {
    // Values that six digits hold and values that need every digit, far
    // from the origin and near zero; enough to fill the buffer. Not below
    // 1e-30, whose fixed notation needs hundreds of decimals, which the
    // check would take long to find one step at a time.
    using T = TypeParam;
    std::vector<T> hard = digitstesting::hardValues<T>(60, 5u);
    hard.erase(std::remove_if(hard.begin(), hard.end(), [](T x) { return x != T(0) && std::fabs(x) < T(1e-30); }),
               hard.end());
    Vertices<T> v(3, 3000, 0, 0);
    for (int p = 0; p < 3000; ++p)
        for (int i = 0; i < 3; ++i) {
            const int k = p * 3 + i;
            v[p][i] = k % 2 ? hard[static_cast<std::size_t>(k / 2) % hard.size()]
                            : static_cast<T>(std::sqrt(static_cast<double>(k)) * (i == 1 ? -1e-3 : 1e3));
        }
    for (const StreamState& state : kStates) {
        std::ostringstream os;
        state.setUp(os);
        const std::streamsize precision = os.precision();
        v.write(os);
        EXPECT_EQ(os.str(), pointSetText(state, v)) << state.name;
        // The stream keeps its own precision.
        EXPECT_EQ(os.precision(), precision) << state.name;
    }
}

TEST(TextBuffer, MeshWriterWritesCoordinatesAndNormalsThatReadBack) {
    TriMesh<float> m = testkit::mesh<float>({{0, 0, 0}, {0.1f, 0, 0}, {0, 1.0f / 3, 0}}, {{0, 1, 2}});
    m.computeNormals();
    std::ostringstream plain, precise;
    m.write(plain);
    precise << std::setprecision(9);
    m.write(precise);
    // The float 1/3 is 0.3333333432674408, which 0.33333334 and no shorter
    // text reads back as; 0.1 and the normal (0, 0, 1) keep their text.
    EXPECT_EQ(plain.str(), "# 8\n# 3\n# 3\n0 0 0 \n0.1 0 0 \n0 0.33333334 0 \n# 1\n0 1 2\n# 1\n0 0 1 \n0 0 1 \n0 0 1 \n");
    EXPECT_EQ(precise.str(),
              "# 8\n# 3\n# 3\n0 0 0 \n0.100000001 0 0 \n0 0.333333343 0 \n# 1\n0 1 2\n# 1\n0 0 1 \n0 0 1 \n0 0 1 \n");
}

// A stream buffer that takes n characters and then refuses.
class Narrow : public std::stringbuf {
public:
    explicit Narrow(std::streamsize n) : left(n) {}

protected:
    std::streamsize xsputn(const char* s, std::streamsize n) override {
        const std::streamsize k = std::min(n, left);
        left -= k;
        return std::stringbuf::xsputn(s, k);
    }
    int_type overflow(int_type c) override {
        if (left == 0) return traits_type::eof();
        --left;
        return std::stringbuf::overflow(c);
    }

private:
    std::streamsize left;
};

TEST(TextBuffer, StreamPrecisionIsPutBackWhenWritingFails) {
    // Written straight to the stream (fixed notation), a coordinate raises
    // the precision for itself; a failure while it is written leaves the
    // stream's own precision.
    Narrow narrow(3);
    std::ostream os(&narrow);
    os << std::fixed << std::setprecision(2);
    os.exceptions(std::ios::badbit | std::ios::failbit);
    {
        TextBuffer text(os);
        EXPECT_THROW(text.roundTrip(1.0 / 3), std::ios_base::failure);
    }
    EXPECT_EQ(os.precision(), 2);
}
}  // namespace
