#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <locale>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "common/digitstesting.h"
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

// The text that format(first, last) writes into a buffer of the documented
// size, or "<nullptr>".
template <class Format>
std::string bufferText(Format format) {
    char buffer[kNumberTextSize];
    const char* end = format(buffer, buffer + sizeof buffer);
    if (end == nullptr) return "<nullptr>";
    return std::string(static_cast<const char*>(buffer), end);
}

template <typename T>
std::string formattedText(T value, const NumberFormat& format) {
    return bufferText([&](char* first, char* last) { return formatNumber(first, last, value, format); });
}

template <typename T>
std::string defaultText(T value) {
    return bufferText([&](char* first, char* last) { return formatNumber(first, last, value); });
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

// ------------------------------------------------- text that reads back

template <typename T>
std::string roundTripText(T value, const NumberFormat& format) {
    return bufferText([&](char* first, char* last) { return formatRoundTrip(first, last, value, format); });
}

// The round-trip text of v against the brute-force reference; a mismatch
// is reported and counted in failures.
template <typename T>
void compareWithReference(T v, int precision, bool point, int& failures) {
    const std::string got = roundTripText(v, NumberFormat{precision, point});
    const std::string expected = digitstesting::fewestGeneralDigits(v, precision, point);
    if (got == expected) return;
    ++failures;
    ADD_FAILURE() << "precision " << precision << " showpoint " << point << ": got " << got << ", expected "
                  << expected;
}

TYPED_TEST(RealFormatTest, RoundTripTextIsTheFewestDigitsThatReadBack) {
    // Against printf at a precision raised one step at a time until the C
    // library's conversion gives the value back, at every precision and
    // with and without show-point.
    using T = TypeParam;
    std::vector<T> values = digitstesting::hardValues<T>(3000, 33u);
    for (T v : trickyReals<T>()) values.push_back(v);
    int failures = 0;
    for (std::size_t i = 0; i < values.size() && failures < 10; ++i) {
        const T v = values[i];
        for (int precision : {6, static_cast<int>(i % (kMaxNumberPrecision + 1))})
            for (bool point : {false, true}) compareWithReference(v, precision, point, failures);
    }
    EXPECT_EQ(failures, 0);
}

// Values where the integer arithmetic behind the round-trip text turns, and
// raw random bits: both sides of powers of ten (the decimal exponent changes
// there, and the scaled value sits on the edge of its range), every power of
// two and its neighbours (the values below are twice as dense), dyadic values
// t / 2^b (exact decimals, among them midpoints between two candidate texts
// of the fewest digits), large integers t * 2^b (texts on the very edge of
// what reads back), subnormals. For long double every ninth exponent, to keep
// the reference quick.
template <typename T>
std::vector<T> arithmeticEdges(int randomCount, std::uint64_t seed) {
    using L = std::numeric_limits<T>;
    seeded::Generator g(seed);
    std::vector<T> values;
    const auto around = [&](T x) {
        if (!std::isfinite(x) || x == T(0)) return;
        values.push_back(x);
        values.push_back(std::nextafter(x, T(0)));
        values.push_back(-std::nextafter(x, L::infinity()));
    };
    const int stride = L::digits > 53 ? 9 : 1;
    for (int k = L::min_exponent10 - L::digits10 - 1; k <= L::max_exponent10; k += stride)
        around(digitstesting::convert<T>("1e" + std::to_string(k)));
    for (int e = L::min_exponent - L::digits; e < L::max_exponent; e += stride) around(std::ldexp(T(1), e));
    for (int b = 1; b <= 40; ++b)
        for (int i = 0; i < 6; ++i) {
            const T t = static_cast<T>((g.bits() % (1u << 21)) | 1u);
            values.push_back(std::ldexp(t, -b));
            // Beyond a float's range from b = 36 on.
            const T large = std::ldexp(t, 20 + 3 * b);
            if (std::isfinite(large)) values.push_back(large);
        }
    for (T x : {L::min(), L::denorm_min(), L::min() - L::denorm_min()}) around(x);
    for (int i = 0; i < randomCount; ++i) values.push_back(digitstesting::randomFinite<T>(g));
    return values;
}

TYPED_TEST(RealFormatTest, RoundTripTextAtTheEdgesOfItsArithmetic) {
    // Against the brute-force reference at the default precision, at one
    // below max_digits10 and at a precision of each value's own.
    using T = TypeParam;
    constexpr int most = std::numeric_limits<T>::max_digits10;
    const std::vector<T> values = arithmeticEdges<T>(sizeof(T) > sizeof(double) ? 3000 : 10000, 41u);
    int failures = 0;
    for (std::size_t i = 0; i < values.size() && failures < 10; ++i) {
        const T v = values[i];
        for (int precision : {6, most - 1, static_cast<int>(i % most)})
            compareWithReference(v, precision, i % 3 == 0, failures);
    }
    EXPECT_EQ(failures, 0);
}

TEST(FloatFormatTest, RoundTripTextOfEveryExponentAndItsEdges) {
    // Floats take exact integer arithmetic where it fits: every exponent,
    // with the significands at the ends of the binade (a power of two, where
    // the floats below are twice as dense) and random ones, at precisions 1
    // to 9.
    seeded::Generator g(20u);
    int failures = 0;
    for (int exponent = -149; exponent <= 104 && failures < 10; ++exponent)
        for (std::uint32_t significand :
             {0x800000u, 0x800001u, 0xffffffu, 0xfffffeu, 1u, 3u,
              static_cast<std::uint32_t>(g.bits() & 0xffffffu), static_cast<std::uint32_t>(g.bits() & 0xffffffu)}) {
            const float v = std::ldexp(static_cast<float>(significand), exponent);
            if (v == 0.0f || !std::isfinite(v)) continue;
            for (int precision = 1; precision <= 9; ++precision) {
                const std::string got = roundTripText(v, NumberFormat{precision, false});
                const std::string expected = digitstesting::fewestGeneralDigits(v, precision);
                if (got != expected) {
                    ++failures;
                    ADD_FAILURE() << "precision " << precision << ": got " << got << ", expected " << expected;
                }
            }
        }
    EXPECT_EQ(failures, 0);
}

TEST(NumberFormatTest, RoundTripTextKeepsWhatSixDigitsHold) {
    // Hand-checked texts: what six digits hold keeps its six-digit text
    // (even where fewer digits would do, as for the smallest float), the
    // rest gets the fewest digits that read back.
    const struct {
        std::string got;
        const char* text;
    } cases[] = {
        {roundTripText(0.1f, NumberFormat()), "0.1"},
        {roundTripText(1.5, NumberFormat()), "1.5"},
        {roundTripText(1e6, NumberFormat()), "1e+06"},
        {roundTripText(1e-5f, NumberFormat()), "1e-05"},
        {roundTripText(-0.0, NumberFormat()), "-0"},
        {roundTripText(std::numeric_limits<float>::denorm_min(), NumberFormat()), "1.4013e-45"},
        {roundTripText(std::numeric_limits<double>::infinity(), NumberFormat()), "inf"},
        {roundTripText(-std::numeric_limits<float>::quiet_NaN(), NumberFormat()), "-nan"},
        // 100000.3984375, next to 100000.4 and 100000.390625
        {roundTripText(100000.4f, NumberFormat()), "100000.4"},
        {roundTripText(16777217.0f, NumberFormat()), "16777216"},
        {roundTripText(1.0f / 3, NumberFormat()), "0.33333334"},
        {roundTripText(std::numeric_limits<float>::max(), NumberFormat()), "3.4028235e+38"},
        {roundTripText(0.1 + 0.2, NumberFormat()), "0.30000000000000004"},
        {roundTripText(1.0 / 3, NumberFormat()), "0.3333333333333333"},
        {roundTripText(123456789.0, NumberFormat()), "123456789"},
        {roundTripText(1.0 / 3, NumberFormat{6, true}), "0.3333333333333333"},
        {roundTripText(0.5f, NumberFormat{6, true}), "0.500000"},
        {roundTripText(100000.4f, NumberFormat{6, true}), "100000.4"},
        {roundTripText(100000.4f, NumberFormat{0, false}), "100000.4"},
        {roundTripText(2.0f, NumberFormat{0, false}), "2"},
        {roundTripText(0.1L, NumberFormat()), "0.1"},
        {roundTripText(-7, NumberFormat()), "-7"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.got, c.text);
    char buffer[kNumberTextSize];
    EXPECT_EQ(formatRoundTrip(buffer, buffer + sizeof buffer, 1.5, NumberFormat{-1, false}), nullptr);
    EXPECT_EQ(formatRoundTrip(buffer, buffer + 3, 1.0 / 3, NumberFormat()), nullptr);
    // A range just long enough takes the text.
    EXPECT_EQ(formatRoundTrip(buffer, buffer + 18, 1.0 / 3, NumberFormat()), buffer + 18);
}

// The precision a stream needs, against raising its precision one step at a
// time until its text reads back.
template <typename T>
void expectStreamPrecisions(const std::vector<T>& values) {
    const std::ios_base::fmtflags notations[] = {std::ios_base::fmtflags(), std::ios_base::fixed,
                                                 std::ios_base::scientific,
                                                 std::ios_base::fixed | std::ios_base::scientific};
    int failures = 0;
    for (T v : values)
        for (std::ios_base::fmtflags notation : notations)
            for (std::streamsize precision : {-1, 0, 3, 6, 12}) {
                std::ostringstream state;
                state.setf(notation, std::ios_base::floatfield);
                state.precision(precision);
                const std::streamsize p = roundTripPrecision(v, state.flags(), precision);
                std::ostringstream os;
                os.copyfmt(state);
                os.precision(p);
                os << v;
                const std::string expected = digitstesting::fewestDigitsText(state, v);
                if (os.str() != expected && failures++ < 10)
                    ADD_FAILURE() << "flags " << notation << " precision " << precision << ": precision " << p
                                  << " gives " << os.str() << ", expected " << expected;
            }
    EXPECT_EQ(failures, 0);
}

TYPED_TEST(RealFormatTest, StreamPrecisionIsTheFewestThatReadsBackInItsNotation) {
    using T = TypeParam;
    std::vector<T> values = digitstesting::hardValues<T>(40, 7u);
    // Below the subnormal range the fixed notation needs hundreds of
    // decimals, which the check takes too long to find step by step.
    values.erase(std::remove_if(values.begin(), values.end(),
                                [](T v) { return v != T(0) && std::fabs(v) < T(1e-30); }),
                 values.end());
    for (T v : {std::numeric_limits<T>::infinity(), std::numeric_limits<T>::quiet_NaN(), T(0.1), T(2.5)})
        values.push_back(v);
    expectStreamPrecisions(values);
}

TEST(NumberFormatTest, StreamPrecisionWhereTheTextAlreadyReadsBack) {
    const std::ios_base::fmtflags general{};
    // Kept as given, a negative one too.
    EXPECT_EQ(roundTripPrecision(1.5, general, -1), -1);
    EXPECT_EQ(roundTripPrecision(0.1f, general, 0), 0);
    EXPECT_EQ(roundTripPrecision(1.0 / 3, std::ios_base::fixed | std::ios_base::scientific, 3), 3);
    EXPECT_EQ(roundTripPrecision(7, std::ios_base::fixed, 3), 3);
    EXPECT_EQ(roundTripPrecision(std::numeric_limits<double>::infinity(), general, 2), 2);
    // Raised: 17 significant digits for 1/3 in double, 16 decimals after the
    // point in scientific notation, and 8 after it in fixed notation for the
    // float 1/3 (0.33333334).
    EXPECT_EQ(roundTripPrecision(1.0 / 3, general, 6), 16);
    EXPECT_EQ(roundTripPrecision(1.0 / 3, std::ios_base::scientific, 6), 15);
    EXPECT_EQ(roundTripPrecision(1.0f / 3, std::ios_base::fixed, 6), 8);
    EXPECT_EQ(roundTripPrecision(100000.4f, std::ios_base::fixed, 0), 1);
    // Tiny values in fixed notation: their digits lie far after the point.
    EXPECT_EQ(roundTripPrecision(1e-300, std::ios_base::fixed, 6), 300);
}

// Precisions at the ends of a stream's range, where one more digit (or the
// point's own) would overflow: every notation keeps them, as they give every
// digit already, and the sanitizer build sees no overflow on the way. The
// most negative ones act as -1.
TYPED_TEST(RealFormatTest, StreamPrecisionAtTheEndsOfItsRange) {
    using T = TypeParam;
    const std::streamsize largest = std::numeric_limits<std::streamsize>::max();
    const std::streamsize smallest = std::numeric_limits<std::streamsize>::min();
    const std::ios_base::fmtflags notations[] = {std::ios_base::fmtflags(), std::ios_base::fixed,
                                                 std::ios_base::scientific,
                                                 std::ios_base::fixed | std::ios_base::scientific};
    const T values[] = {T(1) / T(3), T(0.1), T(2.5), T(1e-30), std::numeric_limits<T>::max(),
                        std::numeric_limits<T>::denorm_min(), -std::numeric_limits<T>::min()};
    for (std::ios_base::fmtflags notation : notations)
        for (T v : values) {
            SCOPED_TRACE(testing::Message() << "flags " << notation << " value " << v);
            for (std::streamsize p : {largest, largest - 1, largest - 2, largest / 2})
                EXPECT_EQ(roundTripPrecision(v, notation, p), p);
            // As -1 does: kept where 6 suffices, raised as for 6 otherwise.
            const std::streamsize asSix = roundTripPrecision(v, notation, -1);
            for (std::streamsize p : {smallest, smallest + 1})
                EXPECT_EQ(roundTripPrecision(v, notation, p), asSix == -1 ? p : asSix);
        }
}

}  // namespace
