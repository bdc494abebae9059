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

// printf's "%.*g" (and "%#.*g" with the show-point flag) in the C locale.
// The C rule: with P significant digits (0 counting as 1) and X the decimal
// exponent of the value rounded to P digits, the plain form with P - 1 - X
// decimals when -4 <= X < P, else the exponent form with P - 1 decimals;
// trailing zeros and a bare point are then removed unless show-point is set.
// to_chars in the scientific form is specified to round exactly as printf's
// "%.*e", so one conversion gives the P digits and X for both forms.
template <typename T>
char* formatReal(char* first, char* last, T value, const NumberFormat& format) {
    if (format.precision < 0 || format.precision > kMaxNumberPrecision) return nullptr;
    const int P = format.precision == 0 ? 1 : format.precision;
    char text[kNumberTextSize];
    const std::to_chars_result r =
        std::to_chars(text, text + sizeof text, value, std::chars_format::scientific, P - 1);
    if (r.ec != std::errc()) return nullptr;
    const char* p = text;
    const bool negative = *p == '-';
    if (negative) ++p;
    // Infinities and NaNs as they are.
    if (!isDigit(*p)) {
        const std::size_t n = static_cast<std::size_t>(r.ptr - text);
        if (static_cast<std::size_t>(last - first) < n) return nullptr;
        std::memcpy(first, text, n);
        return first + n;
    }
    char digits[kMaxNumberPrecision];
    digits[0] = p[0];
    for (int i = 1; i < P; ++i) digits[i] = p[i + 1];
    const char* const exponent = p + (P > 1 ? P + 1 : 1);  // at the 'e'
    const int X = exponentValue(exponent + 1, r.ptr);

    // Digits shown: all P with show-point, else without trailing zeros.
    int shown = P;
    if (!format.showPoint)
        while (shown > 1 && digits[shown - 1] == '0') --shown;

    // Longest text: sign, "0.", 4 zeros and P digits, or sign, P digits, the
    // point and an exponent of at most 5 characters past the 'e'.
    if (last - first < P + 12) {
        char wide[kNumberTextSize];
        char* end = formatReal(wide, wide + sizeof wide, value, format);
        if (!end || end - wide > last - first) return nullptr;
        std::memcpy(first, wide, static_cast<std::size_t>(end - wide));
        return first + (end - wide);
    }
    char* out = first;
    if (negative) *out++ = '-';
    if (X >= -4 && X < P) {
        if (X >= 0) {
            for (int i = 0; i <= X; ++i) *out++ = digits[i];
            if (format.showPoint || shown > X + 1) *out++ = '.';
            for (int i = X + 1; i < shown; ++i) *out++ = digits[i];
        } else {
            *out++ = '0';
            *out++ = '.';
            for (int i = 0; i < -X - 1; ++i) *out++ = '0';
            for (int i = 0; i < shown; ++i) *out++ = digits[i];
        }
        return out;
    }
    // The C library pads nothing when a value below 10^P rounds up to it
    // ("1.e+06" for 999999.5 at precision 6, not "1.00000e+06"): it chose the
    // form from the exponent before rounding. The stream prints that text.
    if (format.showPoint && X == P && belowPowerOfTen(value, P)) shown = 1;
    *out++ = digits[0];
    if (format.showPoint || shown > 1) *out++ = '.';
    for (int i = 1; i < shown; ++i) *out++ = digits[i];
    const std::size_t tail = static_cast<std::size_t>(r.ptr - exponent);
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
