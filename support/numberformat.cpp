#include "support/numberformat.h"

#include <charconv>
#include <cmath>
#include <cstdint>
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

// Powers of ten that fit 64 bits.
const std::uint64_t kPowersOfTen[] = {1ull,
                                      10ull,
                                      100ull,
                                      1000ull,
                                      10000ull,
                                      100000ull,
                                      1000000ull,
                                      10000000ull,
                                      100000000ull,
                                      1000000000ull,
                                      10000000000ull,
                                      100000000000ull,
                                      1000000000000ull,
                                      10000000000000ull,
                                      100000000000000ull,
                                      1000000000000000ull,
                                      10000000000000000ull,
                                      100000000000000000ull,
                                      1000000000000000000ull,
                                      10000000000000000000ull};
const std::uint64_t kAllBits = ~std::uint64_t(0);

// m * 2^e * 10^k as the exact fraction n / d, when both fit 64 bits.
bool exactRatio(std::uint64_t m, int e, int k, std::uint64_t& n, std::uint64_t& d) {
    n = m;
    d = 1;
    if (k >= 0) {
        if (k > 19 || kPowersOfTen[k] > kAllBits / n) return false;
        n *= kPowersOfTen[k];
    } else {
        if (-k > 19) return false;
        d = kPowersOfTen[-k];
    }
    if (e >= 0) {
        if (e > 63 || n > (kAllBits >> e)) return false;
        n <<= e;
    } else {
        if (-e > 63 || d > (kAllBits >> -e)) return false;
        d <<= -e;
    }
    return true;
}

// The P significant digits of "%.*e" for a nonzero finite float (its 24-bit
// significand keeps the products within 64 bits over the usual magnitudes)
// and the exponent X, by exact integer arithmetic and rounding half to even
// as printf does; false where the products would not fit or P > 9.
bool floatDigits(float value, int P, char* digits, int& X) {
    if (P > 9 || !std::isfinite(value) || value == 0.0f) return false;
    int binary = 0;
    const float fraction = std::frexp(std::fabs(value), &binary);
    // |value| = f * 2^binary with f in [0.5, 1): 24 bits of significand.
    const std::uint64_t m = static_cast<std::uint64_t>(std::ldexp(fraction, 24));
    const int e = binary - 24;
    // An estimate of floor(log10 |value|), corrected below when one off.
    int guess = static_cast<int>(std::floor((binary - 1) * 0.30102999566398120));
    for (int attempt = 0; attempt < 3; ++attempt) {
        std::uint64_t n = 0;
        std::uint64_t d = 0;
        if (!exactRatio(m, e, P - 1 - guess, n, d)) return false;
        std::uint64_t q = n / d;
        const std::uint64_t r = n % d;
        if (q >= kPowersOfTen[P]) {
            ++guess;
            continue;
        }
        if (q < kPowersOfTen[P - 1]) {
            --guess;
            continue;
        }
        if (r > d - r || (r == d - r && (q & 1u))) ++q;
        X = guess;
        if (q == kPowersOfTen[P]) {
            q = kPowersOfTen[P - 1];
            ++X;
        }
        for (int i = P - 1; i >= 0; --i) {
            digits[i] = static_cast<char>('0' + q % 10);
            q /= 10;
        }
        return true;
    }
    return false;
}

// printf's "%.*g" (and "%#.*g" with the show-point flag) in the C locale.
// The C rule: with P significant digits (0 counting as 1) and X the decimal
// exponent of the value rounded to P digits, the plain form with P - 1 - X
// decimals when -4 <= X < P, else the exponent form with P - 1 decimals;
// trailing zeros and a bare point are then removed unless show-point is set.
// to_chars in the scientific form is specified to round exactly as printf's
// "%.*e", so one conversion gives the P digits and X for both forms. A value
// that came from a float (narrow) may take the integer path instead.
template <typename T>
char* formatReal(char* first, char* last, T value, const NumberFormat& format, const float* narrow = nullptr) {
    if (format.precision < 0 || format.precision > kMaxNumberPrecision) return nullptr;
    const int P = format.precision == 0 ? 1 : format.precision;
    // Longest text: sign, "0.", 4 zeros and P digits, or sign, P digits, the
    // point and an exponent of at most 6 characters.
    if (last - first < P + 12) {
        char wide[kNumberTextSize];
        char* end = formatReal(wide, wide + sizeof wide, value, format, narrow);
        if (!end || end - wide > last - first) return nullptr;
        std::memcpy(first, wide, static_cast<std::size_t>(end - wide));
        return first + (end - wide);
    }

    char digits[kMaxNumberPrecision];
    int X = 0;
    const bool negative = std::signbit(value);
    if (!(narrow && floatDigits(*narrow, P, digits, X))) {
        char text[kNumberTextSize];
        const std::to_chars_result r =
            std::to_chars(text, text + sizeof text, value, std::chars_format::scientific, P - 1);
        if (r.ec != std::errc()) return nullptr;
        const char* p = text;
        if (*p == '-') ++p;
        // Infinities and NaNs as they are.
        if (!isDigit(*p)) {
            const std::size_t n = static_cast<std::size_t>(r.ptr - text);
            std::memcpy(first, text, n);
            return first + n;
        }
        digits[0] = p[0];
        for (int i = 1; i < P; ++i) digits[i] = p[i + 1];
        const char* const exponent = p + (P > 1 ? P + 1 : 1);  // at the 'e'
        X = exponentValue(exponent + 1, r.ptr);
    }

    // Digits shown: all P with show-point, else without trailing zeros.
    int shown = P;
    if (!format.showPoint)
        while (shown > 1 && digits[shown - 1] == '0') --shown;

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
    // At least two exponent digits, as printf writes them.
    *out++ = 'e';
    *out++ = X < 0 ? '-' : '+';
    const int magnitude = X < 0 ? -X : X;
    char reversed[8];
    int count = 0;
    for (int v = magnitude; v > 0 || count < 2; v /= 10) reversed[count++] = static_cast<char>('0' + v % 10);
    while (count > 0) *out++ = reversed[--count];
    return out;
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
        if constexpr (std::is_same<T, float>::value)
            return formatReal(first, last, static_cast<double>(value), format, &value);
        else
            return formatReal(first, last, value, format);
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
