#ifndef SHAPEKIT_TESTS_COMMON_DIGITSTESTING_H
#define SHAPEKIT_TESTS_COMMON_DIGITSTESTING_H

// What the shape writers must give each coordinate, found the slow way: the
// number as the C library or a stream writes it at a precision raised one
// step at a time, from the stream's own, until the C library's correctly
// rounded conversion gives the value back. Independent of the formatter
// under test (support/numberformat.h), which finds the precision by integer
// arithmetic, converting its texts back only where that leaves it open.

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ios>
#include <limits>
#include <locale>
#include <sstream>
#include <string>
#include <type_traits>
#include <vector>

#include "common/seededdata.h"

namespace digitstesting {

// The value of a number text in the C locale, correctly rounded into T.
template <typename T>
T convert(const std::string& text) {
    if constexpr (std::is_same<T, float>::value)
        return std::strtof(text.c_str(), nullptr);
    else if constexpr (std::is_same<T, double>::value)
        return std::strtod(text.c_str(), nullptr);
    else
        return std::strtold(text.c_str(), nullptr);
}

// The same value and the same sign (so -0 is not 0).
template <typename T>
bool same(T a, T b) {
    return (a == b && std::signbit(a) == std::signbit(b)) || (std::isnan(a) && std::isnan(b));
}

// The text a stream in the state of `state` writes for x at the smallest
// precision, from the state's own (a negative one counting as 6) on, whose
// text reads back as x; the state's own text for hexadecimal notation, for
// integers and for infinities and NaNs. Texts in another locale are read
// back with its decimal point taken as ".".
template <typename T>
std::string fewestDigitsText(const std::ios_base& state, T x) {
    std::ostringstream os;
    os.flags(state.flags());
    os.precision(state.precision());
    os.imbue(state.getloc());
    const auto textAt = [&](std::streamsize p) {
        os.str("");
        os.precision(p);
        os << x;
        return os.str();
    };
    const std::ios_base::fmtflags notation = state.flags() & std::ios_base::floatfield;
    if constexpr (std::is_integral<T>::value) {
        return textAt(state.precision());
    } else {
        if (!std::isfinite(x) || notation == (std::ios_base::fixed | std::ios_base::scientific))
            return textAt(state.precision());
        const char point = std::use_facet<std::numpunct<char>>(state.getloc()).decimal_point();
        const char separator = std::use_facet<std::numpunct<char>>(state.getloc()).thousands_sep();
        const auto readsBack = [&](std::string text) {
            std::string plain;
            for (char c : text)
                if (c == point)
                    plain += '.';
                else if (c != separator || point == separator)
                    plain += c;
            return same(convert<T>(plain), x);
        };
        std::streamsize p = state.precision() < 0 ? 6 : state.precision();
        // The state's own precision when its text reads back, however it
        // spells a negative one.
        if (readsBack(textAt(state.precision()))) return textAt(state.precision());
        for (;; ++p)
            if (readsBack(textAt(p))) return textAt(p);
    }
}

// The same for printf's "%.*g" ("%#.*g" with showPoint) at precision on.
template <typename T>
std::string fewestGeneralDigits(T x, int precision, bool showPoint = false) {
    std::ostringstream state;
    state.precision(precision);
    if (showPoint) state << std::showpoint;
    return fewestDigitsText(state, x);
}

// A finite value of T from raw random bits: every exponent, subnormals and
// both signs.
template <typename T>
T randomFinite(seeded::Generator& g) {
    for (;;) {
        unsigned char bytes[sizeof(T)] = {};
        for (std::size_t b = 0; b < sizeof bytes; b += 8) {
            const std::uint64_t word = g.bits();
            std::memcpy(bytes + b, &word, std::min<std::size_t>(8, sizeof bytes - b));
        }
        // The x87 format keeps its leading significand bit: set it as a
        // normal number has it and a subnormal does not, since no arithmetic
        // gives the other patterns.
        if constexpr (std::numeric_limits<T>::digits == 64) {
            const bool subnormal = bytes[8] == 0 && (bytes[9] & 0x7f) == 0;
            bytes[7] = static_cast<unsigned char>(subnormal ? bytes[7] & 0x7f : bytes[7] | 0x80);
        }
        T x;
        std::memcpy(&x, bytes, sizeof x);
        if (std::isfinite(x)) return x;
    }
}

// Values whose text needs every digit the type has, or a precise few: raw
// random bits, the subnormal range, the largest finite value, negative zero,
// and offsets of 1e5 to 1e15 with a small spread about them (scanner,
// geographic and pixel coordinates).
template <typename T>
std::vector<T> hardValues(int randomCount, std::uint64_t seed) {
    using L = std::numeric_limits<T>;
    std::vector<T> values = {L::max(),          -L::max(),          L::min(),   L::denorm_min(),
                             -L::denorm_min(),  L::min() - L::denorm_min(), -T(0), T(0),
                             T(0.1),            T(1) / T(3),        T(2) / T(3), std::nextafter(T(1), T(2)),
                             std::nextafter(T(1), T(0))};
    seeded::Generator g(seed);
    for (int i = 0; i < randomCount; ++i) values.push_back(randomFinite<T>(g));
    for (int k = 5; k <= 15; ++k)
        for (int i = 0; i < 8; ++i) {
            const T offset = std::pow(T(10), T(k));
            values.push_back(offset + static_cast<T>(g.normal() * 0.41));
            values.push_back(-offset + static_cast<T>(g.uniform(-1, 1)));
        }
    // Subnormals with all kinds of significands.
    for (int i = 0; i < randomCount / 8 + 1; ++i)
        values.push_back(std::ldexp(static_cast<T>(g.uniform(-1, 1)), L::min_exponent - 1 - static_cast<int>(g.bits() % 40)));
    return values;
}

}  // namespace digitstesting

#endif
