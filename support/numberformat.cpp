#include "support/numberformat.h"

#include <charconv>
#include <cstring>
#include <locale>
#include <system_error>
#include <type_traits>

namespace {

const std::ios_base::fmtflags kDefaultFlags = std::ios_base::dec | std::ios_base::skipws;

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The signed decimal exponent in [first, last).
int exponentValue(const char* first, const char* last) {
    const bool negative = first != last && *first == '-';
    if (first != last && (*first == '-' || *first == '+')) ++first;
    int e = 0;
    for (; first != last; ++first) e = 10 * e + (*first - '0');
    return negative ? -e : e;
}

// Whether |value| < 10^p. Exact while long double holds 10^p; beyond that
// (spacing above one unit there) the values of T near 10^p are integers, none
// of which rounds up to 10^p at p digits, and the answer false is harmless.
template <typename T>
bool belowPowerOfTen(T value, int p) {
    long double power = 1.0L;
    for (int k = 0; k < p; ++k) power *= 10.0L;
    const long double magnitude = value < T(0) ? -static_cast<long double>(value)
                                                : static_cast<long double>(value);
    if (power - 1.0L == power) return false;
    return magnitude < power;
}

// to_chars with a precision is specified to give printf's "%.*g" text in the
// C locale, including "inf", "nan" and their signed forms; the show-point
// flag ("%#.*g") is not offered, so its padding is added here: a decimal point
// always, and trailing zeros up to the precision's count of significant digits.
template <typename T>
char* formatReal(char* first, char* last, T value, const NumberFormat& format) {
    if (format.precision < 0 || format.precision > kMaxNumberPrecision) return nullptr;
    if (!format.showPoint) {
        const std::to_chars_result r =
            std::to_chars(first, last, value, std::chars_format::general, format.precision);
        return r.ec == std::errc() ? r.ptr : nullptr;
    }

    char text[kNumberTextSize];
    const std::to_chars_result r = std::to_chars(text, text + sizeof text, value,
                                                 std::chars_format::general, format.precision);
    if (r.ec != std::errc()) return nullptr;
    const char* const end = r.ptr;
    const char* p = text;
    if (*p == '-') ++p;
    // Infinities and NaNs take no padding.
    if (!isDigit(*p)) {
        const std::size_t n = static_cast<std::size_t>(end - text);
        if (static_cast<std::size_t>(last - first) < n) return nullptr;
        std::memcpy(first, text, n);
        return first + n;
    }
    const char* exponent = p;
    while (exponent != end && *exponent != 'e') ++exponent;

    // Significant digits shown: leading zeros do not count, but a zero value
    // shows one significant zero.
    int significant = 0;
    bool seenNonZero = false;
    bool hasPoint = false;
    for (const char* q = p; q != exponent; ++q) {
        if (*q == '.') {
            hasPoint = true;
        } else {
            seenNonZero = seenNonZero || *q != '0';
            if (seenNonZero) ++significant;
        }
    }
    if (!seenNonZero) significant = 1;
    const int wanted = format.precision == 0 ? 1 : format.precision;
    std::size_t zeros = significant < wanted ? static_cast<std::size_t>(wanted - significant) : 0;
    // The C library pads nothing when a value below 10^precision rounds up to
    // it ("1.e+06" for 999999.5 at precision 6, not "1.00000e+06"): it chose
    // the style from the exponent before rounding. The stream prints that text.
    if (exponent != end && significant == 1 && exponent - p == 1 && *p == '1' &&
        exponentValue(exponent + 1, end) == wanted && belowPowerOfTen(value, wanted))
        zeros = 0;

    const std::size_t head = static_cast<std::size_t>(exponent - text);
    const std::size_t tail = static_cast<std::size_t>(end - exponent);
    const std::size_t total = head + (hasPoint ? 0 : 1) + zeros + tail;
    if (static_cast<std::size_t>(last - first) < total) return nullptr;
    char* out = first;
    std::memcpy(out, text, head);
    out += head;
    if (!hasPoint) *out++ = '.';
    std::memset(out, '0', zeros);
    out += zeros;
    std::memcpy(out, exponent, tail);
    return out + tail;
}

template <typename T>
char* formatInteger(char* first, char* last, T value) {
    if constexpr (std::is_same<T, bool>::value) {
        // A stream without boolalpha prints a bool as the integer it converts to.
        return formatInteger<int>(first, last, value ? 1 : 0);
    } else {
        const std::to_chars_result r = std::to_chars(first, last, value);
        return r.ec == std::errc() ? r.ptr : nullptr;
    }
}

}  // namespace

template <typename T>
char* formatNumber(char* first, char* last, T value, const NumberFormat& format) {
    if constexpr (std::is_floating_point<T>::value) {
        // A stream prints a float as the double of the same value.
        using Printed = typename std::conditional<std::is_same<T, float>::value, double, T>::type;
        return formatReal(first, last, static_cast<Printed>(value), format);
    } else {
        if (format.precision < 0 || format.precision > kMaxNumberPrecision) return nullptr;
        return formatInteger(first, last, value);
    }
}

template <typename T>
char* formatNumber(char* first, char* last, T value) {
    return formatNumber(first, last, value, NumberFormat());
}

bool hasDefaultNumberFormat(const std::ios_base& os) {
    return os.flags() == kDefaultFlags && os.precision() == 6 && os.width() == 0 &&
           os.getloc() == std::locale::classic();
}

bool streamNumberFormat(const std::ios_base& os, NumberFormat& format) {
    const std::ios_base::fmtflags flags = os.flags();
    if ((flags & ~std::ios_base::showpoint) != kDefaultFlags) return false;
    if (os.precision() < 0 || os.precision() > kMaxNumberPrecision || os.width() != 0) return false;
    if (!(os.getloc() == std::locale::classic())) return false;
    format.precision = static_cast<int>(os.precision());
    format.showPoint = (flags & std::ios_base::showpoint) != 0;
    return true;
}

#define SHAPEKIT_NUMBERFORMAT(T)                                                   \
    template char* formatNumber<T>(char*, char*, T);                               \
    template char* formatNumber<T>(char*, char*, T, const NumberFormat&);
SHAPEKIT_NUMBERFORMAT(bool)
SHAPEKIT_NUMBERFORMAT(short)
SHAPEKIT_NUMBERFORMAT(unsigned short)
SHAPEKIT_NUMBERFORMAT(int)
SHAPEKIT_NUMBERFORMAT(unsigned int)
SHAPEKIT_NUMBERFORMAT(long)
SHAPEKIT_NUMBERFORMAT(unsigned long)
SHAPEKIT_NUMBERFORMAT(long long)
SHAPEKIT_NUMBERFORMAT(unsigned long long)
SHAPEKIT_NUMBERFORMAT(float)
SHAPEKIT_NUMBERFORMAT(double)
SHAPEKIT_NUMBERFORMAT(long double)
#undef SHAPEKIT_NUMBERFORMAT
