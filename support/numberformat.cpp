#include "support/numberformat.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <locale>
#include <locale.h>
#include <stdlib.h>
#include <string>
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

// Powers of ten and of five that fit 64 bits.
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
constexpr int kMaxPowerOfFive = 27;
constexpr std::array<std::uint64_t, kMaxPowerOfFive + 1> powersOfFive() {
    std::array<std::uint64_t, kMaxPowerOfFive + 1> p{};
    p[0] = 1;
    for (int k = 1; k <= kMaxPowerOfFive; ++k) p[k] = 5 * p[k - 1];
    return p;
}
constexpr std::array<std::uint64_t, kMaxPowerOfFive + 1> kPowersOfFive = powersOfFive();
const std::uint64_t kAllBits = ~std::uint64_t(0);

// m * 2^e * 10^k as the exact fraction n / d, when both fit 64 bits. The
// factor 2^k of 10^k joins 2^e, so that only 5^k widens the numbers.
bool exactRatio(std::uint64_t m, int e, int k, std::uint64_t& n, std::uint64_t& d) {
    n = m;
    d = 1;
    if (k >= 0) {
        if (k > kMaxPowerOfFive || kPowersOfFive[k] > kAllBits / n) return false;
        n *= kPowersOfFive[k];
    } else {
        if (-k > kMaxPowerOfFive) return false;
        d = kPowersOfFive[-k];
    }
    const int s = e + k;
    if (s >= 0) {
        if (s > 63 || n > (kAllBits >> s)) return false;
        n <<= s;
    } else {
        if (-s > 63 || d > (kAllBits >> -s)) return false;
        d <<= -s;
    }
    return true;
}

// Two decimal digits of each number below 100.
const char kTwoDigits[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

void putTwoDigits(std::uint32_t pair, char* at) { std::memcpy(at, kTwoDigits + 2 * pair, 2); }

// The nine decimal digits of q (below 10^9, leading zeros included) into
// digits.
void putNineDigits(std::uint32_t q, char* digits) {
    const std::uint32_t low = q % 100000000;
    digits[0] = static_cast<char>('0' + q / 100000000);
    const std::uint32_t high4 = low / 10000;
    const std::uint32_t low4 = low % 10000;
    putTwoDigits(high4 / 100, digits + 1);
    putTwoDigits(high4 % 100, digits + 3);
    putTwoDigits(low4 / 100, digits + 5);
    putTwoDigits(low4 % 100, digits + 7);
}

// Room that the text of P digits needs in the writers below, which copy
// digits in blocks of kBlock and may so write up to kBlock - 1 characters past
// the end of the text: at most a sign, "0.000" and the digits, or a sign, the
// digits, a point and an exponent of at most 6 characters, and a block.
constexpr int kBlock = 16;
constexpr int room(int P) { return P + 6 + kBlock; }
static_assert(room(kMaxNumberPrecision) <= static_cast<int>(kNumberTextSize), "a number's text fits its buffer");
// Digits of a value, with room to copy them in blocks.
using DigitBuffer = char[kMaxNumberPrecision + kBlock];

// Copies n digits from `from` to `to` in blocks, writing and reading up to
// kBlock - 1 characters more.
void copyDigits(char* to, const char* from, int n) {
    for (int i = 0; i < n; i += kBlock) std::memcpy(to + i, from + i, kBlock);
}

// The digits of q before its last k (k <= 8): a division by a constant in
// each case, which costs far less than by a variable power of ten.
std::uint32_t leadingDigits(std::uint32_t q, int k) {
    switch (k) {
        case 0: return q;
        case 1: return q / 10;
        case 2: return q / 100;
        case 3: return q / 1000;
        case 4: return q / 10000;
        case 5: return q / 100000;
        case 6: return q / 1000000;
        case 7: return q / 10000000;
        default: return q / 100000000;
    }
}

// A float's digits from exact integer arithmetic (its 24-bit significand
// keeps the products within 64 bits over the usual magnitudes), rounding half
// to even as printf does: the digits of "%.*e" with c significant digits for
// the first count c from least to most (1 <= least <= most <= 9) whose digits
// convert back to value, or with most digits when none of the counts before
// does (only most is tried when least == most). The digits go to digits, the
// decimal exponent to X, and the count is returned; 0 for zero, infinities
// and NaNs, and where the products would not fit.
//
// Digits convert back to value, rounded to nearest with ties to even as
// std::from_chars rounds, when they lie within half a unit in the last place
// of value, or within a quarter below a power of two above the subnormal
// range, where the floats below are twice as dense.
int floatDigits(float value, int least, int most, char* digits, int& X) {
    std::uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    const int biased = static_cast<int>((bits >> 23) & 0xffu);
    if (biased == 0xff) return 0;
    // |value| = m * 2^e, with m counted in units in the last place of value.
    const std::uint32_t m = biased == 0 ? bits & 0x7fffffu : (bits & 0x7fffffu) | 0x800000u;
    if (m == 0) return 0;
    const int e = biased == 0 ? -149 : biased - 150;
    // |value| lies in [2^(binary - 1), 2^binary); 1233 / 4096 is log10(2)
    // closely enough that the estimate of floor(log10 |value|) from it is at
    // most one off, which the loop corrects.
    const int binary = 32 - __builtin_clz(m) + e;
    int guess = ((binary - 1) * 1233) >> 12;
    const bool denserBelow = m == 0x800000u && biased > 1;
    for (int attempt = 0; attempt < 3; ++attempt) {
        // Nine digits: value * 10^(8 - guess) = n / d.
        std::uint64_t n = 0;
        std::uint64_t d = 0;
        if (!exactRatio(m, e, 8 - guess, n, d)) return 0;
        const std::uint64_t all = n / d;
        const std::uint64_t r = n % d;
        if (all >= kPowersOfTen[9]) {
            ++guess;
            continue;
        }
        if (all < kPowersOfTen[8]) {
            --guess;
            continue;
        }
        const std::uint32_t nine = static_cast<std::uint32_t>(all);
        for (int c = least;; ++c) {
            // value * 10^(c - 1 - guess) = n / (d * 10^(9 - c)) = q + rest / unit.
            const std::uint32_t scale = static_cast<std::uint32_t>(kPowersOfTen[9 - c]);
            std::uint32_t q = leadingDigits(nine, 9 - c);
            const unsigned __int128 unit = static_cast<unsigned __int128>(d) * scale;
            const unsigned __int128 rest = static_cast<unsigned __int128>(nine - q * scale) * d + r;
            const bool up = rest > unit - rest || (rest == unit - rest && (q & 1u));
            if (c < most) {
                // The decimal lies gap / unit from n / unit, whose unit in the
                // last place is n / (unit * m).
                const bool below = !up && rest != 0 && denserBelow;
                const unsigned __int128 gap = (up ? unit - rest : rest) * m * (below ? 4u : 2u);
                // A tie goes to the even significand: value's, unless it is
                // odd; below a power of two the float under it is odd.
                if (!(gap < n || (gap == n && (below || m % 2 == 0)))) continue;
            }
            if (up) ++q;
            X = guess;
            if (q == kPowersOfTen[c]) {
                q = static_cast<std::uint32_t>(kPowersOfTen[c - 1]);
                ++X;
            }
            // The c digits of q first, zeros after them.
            putNineDigits(q * scale, digits);
            return c;
        }
    }
    return 0;
}

// The text a reader converts from, for reals: a stream prints a float as the
// double of the same value.
template <typename T>
using Printed = typename std::conditional<std::is_same<T, float>::value, double, T>::type;

// "%.*e" of value with P significant digits into text (kNumberTextSize
// characters), its digits into digits and its exponent into X; the end of
// the text. For infinities and NaNs the text alone, with X unset.
template <typename T>
char* scientificText(char* text, T value, int P, char* digits, int& X) {
    const std::to_chars_result r = std::to_chars(text, text + kNumberTextSize, static_cast<Printed<T>>(value),
                                                 std::chars_format::scientific, P - 1);
    const char* p = text;
    if (*p == '-') ++p;
    if (isDigit(*p)) {
        digits[0] = p[0];
        for (int i = 1; i < P; ++i) digits[i] = p[i + 1];
        const char* const exponent = p + (P > 1 ? P + 1 : 1);  // at the 'e'
        X = exponentValue(exponent + 1, r.ptr);
    }
    return r.ptr;
}

}  // namespace

template <typename T>
bool convertClassic(const char* first, const char* last, T& x) {
    static const locale_t classic = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    const std::string text(first, last);
    char* stop = nullptr;
    if constexpr (std::is_same<T, float>::value)
        x = strtof_l(text.c_str(), &stop, classic);
    else if constexpr (std::is_same<T, double>::value)
        x = strtod_l(text.c_str(), &stop, classic);
    else
        x = strtold_l(text.c_str(), &stop, classic);
    return stop == text.c_str() + text.size();
}

template bool convertClassic<float>(const char*, const char*, float&);
template bool convertClassic<double>(const char*, const char*, double&);
template bool convertClassic<long double>(const char*, const char*, long double&);

namespace {

// Whether the number text [first, last) converts back to value (its sign
// included), correctly rounded as the shape readers convert it.
template <typename T>
bool readsBack(const char* first, const char* last, T value) {
    T back;
    const std::from_chars_result r = std::from_chars(first, last, back);
    if (r.ec == std::errc::result_out_of_range) {
        if (!convertClassic(first, last, back)) return false;
    } else if (r.ec != std::errc() || r.ptr != last)
        return false;
    return back == value && std::signbit(back) == std::signbit(value);
}

// The significant digits of the shortest text that reads back as the finite
// value (to_chars's shortest form: of the fewest digits that read back, those
// nearest the value, ties going to the even digit), into digits (a
// DigitBuffer), and its decimal exponent.
template <typename T>
int shortestDigits(T value, char* digits, int& X) {
    char text[kNumberTextSize];
    const std::to_chars_result r = std::to_chars(text, text + sizeof text, value, std::chars_format::scientific);
    const char* p = text;
    if (*p == '-') ++p;
    // "d", or "d." and the further digits, before the 'e'.
    digits[0] = *p++;
    int count = 1;
    if (*p == '.')
        for (++p; *p != 'e'; ++p) digits[count++] = *p;
    X = exponentValue(p + 1, r.ptr);
    return count;
}

// The fewest significant digits q, at least P, whose "%.*e" text reads back
// as the finite value (P itself from max_digits10 on, which always does),
// with those q digits in digits and their exponent in X; each count checked
// by converting its text back. 1 <= P <= kMaxNumberPrecision. Out of line,
// so that the float path before it stays small enough to be inlined.
template <typename T>
[[gnu::noinline]] int roundTripDigitsByConversion(T value, int P, char* digits, int& X) {
    constexpr int most = std::numeric_limits<T>::max_digits10;
    char text[kNumberTextSize];
    const char* end = scientificText(text, value, P, digits, X);
    if (P >= most || readsBack(text, end, value)) return P;
    // No count below the shortest text's reads back.
    int shortestX = 0;
    int q = std::max(P + 1, shortestDigits(value, digits, shortestX));
    for (;; ++q) {
        end = scientificText(text, value, q, digits, X);
        if (q >= most || readsBack(text, end, value)) return q;
    }
}

// Whether the values of T next below the finite |value| lie half as far from
// it as those above: a power of two above the smallest normal value.
bool denserBelow(double value) {
    static_assert(std::numeric_limits<double>::is_iec559, "double is binary64");
    std::uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return (bits & ((std::uint64_t(1) << 52) - 1)) == 0 && ((bits >> 52) & 0x7ffu) > 1;
}
template <typename T>
bool denserBelow(T value) {
    const T magnitude = std::fabs(value);
    int e = 0;
    return std::frexp(magnitude, &e) == T(0.5) && magnitude > std::numeric_limits<T>::min();
}

// The same as roundTripDigitsByConversion for a double or a long double,
// from the shortest text's k digits d, without converting back where these
// rules decide (R: the reals that read back as value; c(q): the "%.*e" text
// of q digits, the multiple of 10^(X - q + 1) nearest value, ties to even):
// - R is an interval holding value and d, and no text of fewer than k digits
//   lies in it. d's exponent is X or X + 1 (a power of ten above value) but
//   never X - 1, as 10^X would then be shorter; so d is a multiple of
//   10^(X - q + 1) for every q >= k, and |c(q) - value| <= |d - value|.
// - Away from a power of two R is symmetric about value, both ends in or
//   both out, so c(q) lies in R with d: q = max(P, k). For k > P c(k) is d,
//   both being the nearest multiple (ties to even in both).
// - For a normal value |d - value| is at most half the gap above, at most
//   value * 2^-(digits - 1) / 2 < 10^(X + 1 - P) / 2 for P <= digits10
//   (2^-(digits - 1) <= 10^-digits10): d is then strictly the nearest
//   multiple of 10^(X - P + 1), and c(P) is d followed by zeros, whether or
//   not R is symmetric.
// Left to the conversion: P >= max_digits10 and, next to a power of two, the
// counts beyond k or beyond digits10.
template <typename T>
int roundTripDigitsFromShortest(T value, int P, char* digits, int& X) {
    using L = std::numeric_limits<T>;
    if (P >= L::max_digits10) return roundTripDigitsByConversion(value, P, digits, X);
    const int k = shortestDigits(value, digits, X);
    if (k <= P) {
        if (P <= L::digits10 && (value == T(0) || !(std::fabs(value) < L::min()))) {
            std::memset(digits + k, '0', static_cast<std::size_t>(P - k));
            return P;
        }
        if (denserBelow(value)) return roundTripDigitsByConversion(value, P, digits, X);
        char text[kNumberTextSize];
        scientificText(text, value, P, digits, X);
        return P;
    }
    if (denserBelow(value)) return roundTripDigitsByConversion(value, P, digits, X);
    return k;
}

// The same, for a float exactly and without a conversion back where the
// integers fit, and for the wider types from the shortest text.
template <typename T>
int roundTripDigits(T value, int P, char* digits, int& X) {
    if constexpr (std::is_same<T, float>::value) {
        constexpr int most = std::numeric_limits<float>::max_digits10;
        const int q = P < most ? floatDigits(value, P, most, digits, X) : 0;
        if (q > 0) return q;
        return roundTripDigitsByConversion(value, P, digits, X);
    } else {
        return roundTripDigitsFromShortest(value, P, digits, X);
    }
}

// The text of general notation from the P significant digits of value and
// their exponent X (digits a DigitBuffer), at out (room(P) characters).
//
// The C rule: with P significant digits (0 counting as 1) and X the decimal
// exponent of the value rounded to P digits, the plain form with P - 1 - X
// decimals when -4 <= X < P, else the exponent form with P - 1 decimals;
// trailing zeros and a bare point are then removed unless show-point is set.
template <typename T>
char* writeGeneral(char* out, T value, const char* digits, int P, int X, bool showPoint) {
    // Digits shown: all P with show-point, else without trailing zeros.
    int shown = P;
    if (!showPoint)
        while (shown > 1 && digits[shown - 1] == '0') --shown;

    if (std::signbit(value)) *out++ = '-';
    if (X >= -4 && X < P) {
        if (X >= 0) {
            // The digits before the point, then those after it, each copy
            // cut at its end by the next or by the end of the text.
            copyDigits(out, digits, X + 1);
            out += X + 1;
            if (!showPoint && shown <= X + 1) return out;
            *out++ = '.';
            copyDigits(out, digits + X + 1, shown - X - 1);
            return out + (shown - X - 1);
        }
        std::memcpy(out, "0.000", 5);
        out += 1 - X;
        copyDigits(out, digits, shown);
        return out + shown;
    }
    // The C library pads nothing when a value below 10^P rounds up to it
    // ("1.e+06" for 999999.5 at precision 6, not "1.00000e+06"): it chose the
    // form from the exponent before rounding. The stream prints that text.
    if (showPoint && X == P && belowPowerOfTen(value, P)) shown = 1;
    *out++ = digits[0];
    if (showPoint || shown > 1) *out++ = '.';
    copyDigits(out, digits + 1, shown - 1);
    out += shown - 1;
    // At least two exponent digits, as printf writes them.
    *out++ = 'e';
    *out++ = X < 0 ? '-' : '+';
    const int magnitude = X < 0 ? -X : X;
    if (magnitude < 100) {
        putTwoDigits(static_cast<std::uint32_t>(magnitude), out);
        return out + 2;
    }
    char reversed[8];
    int count = 0;
    for (int v = magnitude; v > 0; v /= 10) reversed[count++] = static_cast<char>('0' + v % 10);
    while (count > 0) *out++ = reversed[--count];
    return out;
}

// Makes the text of P digits with make(out) at first when [first, last) has
// room(P) characters, else in a buffer of its own and copies it when it fits.
template <class Make>
char* withRoom(char* first, char* last, int P, Make make) {
    if (last - first >= room(P)) return make(first);
    char wide[kNumberTextSize];
    char* end = make(wide);
    if (!end || end - wide > last - first) return nullptr;
    std::memcpy(first, wide, static_cast<std::size_t>(end - wide));
    return first + (end - wide);
}

// printf's "%.*g" (and "%#.*g" with the show-point flag) in the C locale.
// to_chars in the scientific form is specified to round exactly as printf's
// "%.*e", so one conversion gives the P digits and X for both forms. A float
// may take the integer path instead.
template <typename T>
char* formatReal(char* first, char* last, T value, const NumberFormat& format) {
    if (format.precision < 0 || format.precision > kMaxNumberPrecision) return nullptr;
    const int P = format.precision == 0 ? 1 : format.precision;
    return withRoom(first, last, P, [&](char* out) {
        DigitBuffer digits;
        int X = 0;
        bool exact = false;
        if constexpr (std::is_same<T, float>::value) exact = P <= 9 && floatDigits(value, P, P, digits, X) > 0;
        if (!exact) {
            char text[kNumberTextSize];
            const char* end = scientificText(text, value, P, digits, X);
            // Infinities and NaNs as they are.
            if (!std::isfinite(value)) {
                const std::size_t n = static_cast<std::size_t>(end - text);
                std::memcpy(out, text, n);
                return out + n;
            }
        }
        return writeGeneral(out, value, digits, P, X, format.showPoint);
    });
}

// The fewest decimals, at least p, at which "%.*f" of the finite value reads
// back.
template <typename T>
std::streamsize fixedRoundTripPrecision(T value, std::streamsize p) {
    constexpr int most = std::numeric_limits<T>::max_digits10;
    DigitBuffer digits;
    int X = 0;
    const int k = shortestDigits(value, digits, X);
    // From the value's first digit at 10^X, decimals down to 10^-(most - 1 - X)
    // give most significant digits, which always read back; one more where
    // the shortest text rounded up to the next power of ten.
    const std::streamsize enough = most - static_cast<std::streamsize>(X);
    if (p >= enough) return p;
    std::string text;
    const auto readsBackAt = [&](std::streamsize q) {
        text.resize(static_cast<std::size_t>(std::numeric_limits<T>::max_exponent10 + 8 + q));
        const std::to_chars_result r = std::to_chars(&text[0], &text[0] + text.size(), static_cast<Printed<T>>(value),
                                                     std::chars_format::fixed, static_cast<int>(q));
        return readsBack(text.data(), r.ptr, value);
    };
    if (readsBackAt(p)) return p;
    // The shortest text's k digits reach 10^(X - k + 1).
    std::streamsize q = std::max<std::streamsize>(p + 1, k - 1 - static_cast<std::streamsize>(X));
    while (q < enough && !readsBackAt(q)) ++q;
    return q;
}

template <typename T>
char* formatInteger(char* first, char* last, T value) {
    if constexpr (std::is_same<T, bool>::value) {
        // A stream without boolalpha prints a bool as the integer it converts to.
        return formatInteger<int>(first, last, value ? 1 : 0);
    } else {
        return formatDecimal(first, last, value);
    }
}

}  // namespace

template <typename T>
char* formatNumber(char* first, char* last, T value, const NumberFormat& format) {
    if constexpr (std::is_floating_point<T>::value) {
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

template <typename T>
char* formatRoundTrip(char* first, char* last, T value, const NumberFormat& format) {
    if constexpr (std::is_floating_point<T>::value) {
        if (format.precision < 0 || format.precision > kMaxNumberPrecision) return nullptr;
        const int P = format.precision == 0 ? 1 : format.precision;
        if (!std::isfinite(value) || P >= std::numeric_limits<T>::max_digits10)
            return formatReal(first, last, value, format);
        return withRoom(first, last, std::numeric_limits<T>::max_digits10, [&](char* out) {
            DigitBuffer digits;
            int X = 0;
            const int q = roundTripDigits(value, P, digits, X);
            return writeGeneral(out, value, digits, q, X, format.showPoint);
        });
    } else {
        return formatNumber(first, last, value, format);
    }
}

template <typename T>
std::streamsize roundTripPrecision(T value, std::ios_base::fmtflags flags, std::streamsize precision) {
    if constexpr (std::is_floating_point<T>::value) {
        if (!std::isfinite(value)) return precision;
        const std::ios_base::fmtflags notation = flags & std::ios_base::floatfield;
        // Hexadecimal notation writes every bit whatever the precision.
        if (notation == (std::ios_base::fixed | std::ios_base::scientific)) return precision;
        // A stream takes a negative precision as 6.
        const std::streamsize p = precision < 0 ? 6 : precision;
        if (notation == std::ios_base::fixed) {
            const std::streamsize q = fixedRoundTripPrecision(value, p);
            return q == p ? precision : q;
        }
        // Significant digits: p + 1 in scientific notation, p in general
        // notation (0 counting as 1).
        const std::streamsize shown = notation == std::ios_base::scientific ? p + 1 : std::max<std::streamsize>(p, 1);
        if (shown >= std::numeric_limits<T>::max_digits10) return precision;
        DigitBuffer digits;
        int X = 0;
        const int q = roundTripDigits(value, static_cast<int>(shown), digits, X);
        if (q == shown) return precision;
        return notation == std::ios_base::scientific ? q - 1 : q;
    } else {
        return precision;
    }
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

#define SHAPEKIT_NUMBERFORMAT(T)                                                                 \
    template char* formatNumber<T>(char*, char*, T);                                             \
    template char* formatNumber<T>(char*, char*, T, const NumberFormat&);                        \
    template char* formatRoundTrip<T>(char*, char*, T, const NumberFormat&);                     \
    template std::streamsize roundTripPrecision<T>(T, std::ios_base::fmtflags, std::streamsize);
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
