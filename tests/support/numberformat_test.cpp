#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <locale>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "support/numberformat.h"

// The reference throughout is the text an std::ostringstream writes in the
// same state: the formatter exists to reproduce it.

namespace {

template <typename T>
std::string streamText(T value, const NumberFormat& format) {
    std::ostringstream os;
    os.precision(format.precision);
    if (format.showPoint) os << std::showpoint;
    os << value;
    return os.str();
}

template <typename T>
std::string formattedText(T value, const NumberFormat& format) {
    char buffer[kNumberTextSize];
    const char* end = formatNumber(buffer, buffer + sizeof buffer, value, format);
    if (end == nullptr) return "<nullptr>";
    return std::string(static_cast<const char*>(buffer), end);
}

template <typename T>
std::string defaultText(T value) {
    char buffer[kNumberTextSize];
    const char* end = formatNumber(buffer, buffer + sizeof buffer, value);
    if (end == nullptr) return "<nullptr>";
    return std::string(static_cast<const char*>(buffer), end);
}

// Every precision from 0 to the largest, with and without show-point.
std::vector<NumberFormat> allFormats() {
    std::vector<NumberFormat> formats;
    for (int p = 0; p <= kMaxNumberPrecision; ++p)
        for (bool point : {false, true}) formats.push_back(NumberFormat{p, point});
    return formats;
}

template <typename T>
std::vector<T> trickyReals() {
    using L = std::numeric_limits<T>;
    const T inf = L::infinity();
    const T nan = L::quiet_NaN();
    std::vector<T> values = {T(0),          -T(0),         T(1),          T(-1),          T(0.5),
            T(0.1),        T(1e-4),       T(1e-5),       T(9.99995e-5),  T(0.000123456789),
            T(99999.95),   T(999999.4),   T(999999.5),   T(1e6),         T(123456),
            T(1234567),    T(9.9999949),  T(9.9999951),  T(2.5),         T(3.5),
            T(1e15),       T(1e16),       T(1e-30),      T(1e30),        T(100),
            T(0.001),      L::min(),      -L::min(),     L::denorm_min(), -L::denorm_min(),
            L::max(),      -L::max(),     L::epsilon(),  inf,            -inf,
            nan,           -nan,          std::nextafter(T(1), T(2)),    std::nextafter(T(1), T(0))};
    // Exact ties at a few digits, which round to the even digit.
    for (T tie : {T(0.125), T(0.375), T(1.5), T(2.5), T(8.5), T(9.5), T(123456.5), T(123457.5),
                  T(1048576.5), T(0.0009765625)})
        values.push_back(tie);
    // Values that round up to a power of ten, where the choice between the
    // plain and the exponent form turns.
    T power = 1;
    for (int k = 1; k <= 30; ++k) {
        power *= T(10);
        values.push_back(std::nextafter(power, T(0)));
        values.push_back(-power * T(1 - 4e-7));
        values.push_back(T(1) / power * T(1 - 4e-7));
    }
    return values;
}

template <typename T>
class RealFormatTest : public ::testing::Test {};
using RealTypes = ::testing::Types<float, double, long double>;
TYPED_TEST_SUITE(RealFormatTest, RealTypes);

TYPED_TEST(RealFormatTest, TrickyValuesMatchTheStreamInEveryFormat) {
    for (TypeParam v : trickyReals<TypeParam>()) {
        EXPECT_EQ(defaultText(v), streamText(v, NumberFormat())) << "value " << v;
        for (const NumberFormat& f : allFormats())
            EXPECT_EQ(formattedText(v, f), streamText(v, f))
                << "value " << v << " precision " << f.precision << " showpoint " << f.showPoint;
    }
}

TYPED_TEST(RealFormatTest, RandomBitPatternsMatchTheStream) {
    // Raw bit patterns reach every exponent, subnormals and NaN payloads of
    // either sign; the seed is fixed so a failure repeats.
    std::mt19937_64 random(20261214u);
    std::ostringstream os;
    int failures = 0;
    for (int i = 0; i < 300000 && failures < 10; ++i) {
        TypeParam v;
        unsigned char bytes[sizeof(TypeParam)];
        for (std::size_t b = 0; b < sizeof bytes; b += 8) {
            const std::uint64_t word = random();
            std::memcpy(bytes + b, &word, std::min<std::size_t>(8, sizeof bytes - b));
        }
        std::memcpy(&v, bytes, sizeof v);

        os.str("");
        os.flags(std::ios_base::dec | std::ios_base::skipws);
        os.precision(6);
        os << v;
        const std::string expected = os.str();
        const std::string got = defaultText(v);
        if (got != expected) {
            ++failures;
            ADD_FAILURE() << "default: got " << got << ", stream " << expected;
        }

        // The same value under a precision and show-point flag of its own.
        const NumberFormat f{static_cast<int>(i % (kMaxNumberPrecision + 1)), (i / 7) % 2 == 1};
        os.str("");
        os.precision(f.precision);
        if (f.showPoint) os << std::showpoint;
        os << v;
        const std::string expectedFormatted = os.str();
        const std::string gotFormatted = formattedText(v, f);
        if (gotFormatted != expectedFormatted) {
            ++failures;
            ADD_FAILURE() << "precision " << f.precision << " showpoint " << f.showPoint << ": got "
                          << gotFormatted << ", stream " << expectedFormatted;
        }
    }
    EXPECT_EQ(failures, 0);
}

TYPED_TEST(RealFormatTest, NonFiniteValuesAreSpelledInLowerCaseWithTheirSign) {
    using L = std::numeric_limits<TypeParam>;
    const struct {
        TypeParam value;
        const char* text;
    } cases[] = {{L::infinity(), "inf"},
                 {-L::infinity(), "-inf"},
                 {L::quiet_NaN(), "nan"},
                 {std::copysign(L::quiet_NaN(), TypeParam(-1)), "-nan"},
                 {-TypeParam(0), "-0"},
                 {TypeParam(0.5), "0.5"},
                 {TypeParam(1e6), "1e+06"}};
    for (const auto& c : cases) {
        EXPECT_EQ(defaultText(c.value), c.text);
        EXPECT_EQ(formattedText(c.value, NumberFormat{6, true}),
                  std::isfinite(c.value) ? streamText(c.value, NumberFormat{6, true}) : c.text);
    }
    EXPECT_EQ(formattedText(-TypeParam(0), NumberFormat{6, true}), "-0.00000");
    EXPECT_EQ(formattedText(TypeParam(1e6), NumberFormat{1, true}), "1.e+06");
}

TEST(FloatFormatTest, FloatsOfEverydayMagnitudesMatchTheStream) {
    // Floats are printed from exact integer arithmetic over the magnitudes
    // where it fits; every significand and exponent there, and the edges
    // around it, under precisions up to 12 with and without show-point.
    std::mt19937 random(4021u);
    std::ostringstream os;
    int failures = 0;
    for (int i = 0; i < 300000 && failures < 10; ++i) {
        const std::uint32_t significand = random() & 0xffffffu;
        const int exponent = static_cast<int>(random() % 161u) - 80;
        float v = std::ldexp(static_cast<float>(significand), exponent - 24);
        if (i % 2) v = -v;
        const NumberFormat f{static_cast<int>(random() % 13u), random() % 2u == 1u};
        os.str("");
        os.precision(f.precision);
        os.flags(f.showPoint ? std::ios_base::dec | std::ios_base::skipws | std::ios_base::showpoint
                             : std::ios_base::dec | std::ios_base::skipws);
        os << v;
        const std::string got = formattedText(v, f);
        if (got != os.str()) {
            ++failures;
            ADD_FAILURE() << "precision " << f.precision << " showpoint " << f.showPoint << ": got " << got
                          << ", stream " << os.str();
        }
    }
    EXPECT_EQ(failures, 0);
}

template <typename T>
class IntegerFormatTest : public ::testing::Test {};
using IntegerTypes = ::testing::Types<bool, short, unsigned short, int, unsigned int, long,
                                      unsigned long, long long, unsigned long long>;
TYPED_TEST_SUITE(IntegerFormatTest, IntegerTypes);

TYPED_TEST(IntegerFormatTest, ExtremesAndSmallValuesMatchTheStream) {
    using L = std::numeric_limits<TypeParam>;
    std::vector<TypeParam> values = {L::min(), L::max(), TypeParam(0), TypeParam(1),
                                     TypeParam(L::max() - 1), TypeParam(L::min() + 1)};
    if constexpr (!std::is_same<TypeParam, bool>::value) {
        for (long long v : {9LL, 10LL, 99LL, 100LL, -1LL, -10LL, 12345LL})
            if (v >= static_cast<long long>(L::min()) && v <= static_cast<long long>(L::max()))
                values.push_back(static_cast<TypeParam>(v));
    }
    for (TypeParam v : values) {
        EXPECT_EQ(defaultText(v), streamText(v, NumberFormat()));
        // Precision and show-point do not touch integers.
        EXPECT_EQ(formattedText(v, NumberFormat{0, true}), streamText(v, NumberFormat{0, true}));
    }
}

TEST(NumberFormatTest, ShortBuffersAndUnsupportedPrecisionsGiveNullptr) {
    char buffer[kNumberTextSize];
    EXPECT_EQ(formatNumber(buffer, buffer + 3, -123456), nullptr);
    EXPECT_EQ(formatNumber(buffer, buffer + 4, 0.015625), nullptr);
    EXPECT_EQ(formatNumber(buffer, buffer + 4, 1.5, NumberFormat{6, true}), nullptr);
    EXPECT_EQ(formatNumber(buffer, buffer + sizeof buffer, 1.5, NumberFormat{-1, false}), nullptr);
    EXPECT_EQ(formatNumber(buffer, buffer + sizeof buffer, 1.5,
                           NumberFormat{kMaxNumberPrecision + 1, false}),
              nullptr);
    // The documented size holds the longest texts.
    const long double widest = -std::numeric_limits<long double>::denorm_min();
    EXPECT_NE(formatNumber(buffer, buffer + sizeof buffer, widest,
                           NumberFormat{kMaxNumberPrecision, true}),
              nullptr);
    EXPECT_NE(formatNumber(buffer, buffer + sizeof buffer, -0.000123456789,
                           NumberFormat{kMaxNumberPrecision, true}),
              nullptr);
}

TEST(NumberFormatTest, StreamStatesTheFormatterReproduces) {
    const struct {
        const char* name;
        void (*set)(std::ostringstream&);
        bool isDefault;
        bool reproduced;
        int precision;
        bool showPoint;
    } cases[] = {
        {"fresh", [](std::ostringstream&) {}, true, true, 6, false},
        {"showpoint", [](std::ostringstream& os) { os << std::showpoint; }, false, true, 6, true},
        {"precision 12", [](std::ostringstream& os) { os.precision(12); }, false, true, 12, false},
        {"precision 0", [](std::ostringstream& os) { os.precision(0); }, false, true, 0, false},
        {"precision too large", [](std::ostringstream& os) { os.precision(kMaxNumberPrecision + 1); },
         false, false, 0, false},
        {"negative precision", [](std::ostringstream& os) { os.precision(-1); }, false, false, 0, false},
        {"width", [](std::ostringstream& os) { os.width(8); }, false, false, 0, false},
        {"fixed", [](std::ostringstream& os) { os << std::fixed; }, false, false, 0, false},
        {"scientific", [](std::ostringstream& os) { os << std::scientific; }, false, false, 0, false},
        {"hex", [](std::ostringstream& os) { os << std::hex; }, false, false, 0, false},
        {"showpos", [](std::ostringstream& os) { os << std::showpos; }, false, false, 0, false},
        {"uppercase", [](std::ostringstream& os) { os << std::uppercase; }, false, false, 0, false},
        {"boolalpha", [](std::ostringstream& os) { os << std::boolalpha; }, false, false, 0, false},
        {"noskipws", [](std::ostringstream& os) { os << std::noskipws; }, false, false, 0, false},
        // A locale whose name differs from "C" even where it formats like it.
        {"other locale",
         [](std::ostringstream& os) {
             os.imbue(std::locale(std::locale::classic(), new std::numpunct<char>()));
         },
         false, false, 0, false},
    };
    for (const auto& c : cases) {
        std::ostringstream os;
        c.set(os);
        EXPECT_EQ(hasDefaultNumberFormat(os), c.isDefault) << c.name;
        NumberFormat f{-5, false};
        EXPECT_EQ(streamNumberFormat(os, f), c.reproduced) << c.name;
        if (c.reproduced) {
            EXPECT_EQ(f.precision, c.precision) << c.name;
            EXPECT_EQ(f.showPoint, c.showPoint) << c.name;
        }
    }
}

}  // namespace
