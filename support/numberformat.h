#ifndef SHAPEKIT_SUPPORT_NUMBERFORMAT_H
#define SHAPEKIT_SUPPORT_NUMBERFORMAT_H

#include <charconv>
#include <cstddef>
#include <ios>
#include <system_error>

// Number text without a stream: the exact characters `os << value` writes,
// for writers that fill a buffer and hand it to the stream in large pieces.
//
// Provided for bool, short, unsigned short, int, unsigned int, long,
// unsigned long, long long, unsigned long long, float, double and long double.
// The character types are left out: a stream prints them as characters.
//
// Integers are written in decimal. Reals are written as printf's "%.*g" (long
// double as "%.*Lg") with the format's precision, "%#.*g" with the show-point
// flag; a float is written as the double of the same value, as a stream does.
// Infinities and NaNs are "inf", "-inf", "nan" and "-nan" (the sign bit of a
// NaN is kept). Only the classic "C" locale is reproduced.

// The largest precision the formatter takes; a stream asking for more falls
// back to its own formatting.
constexpr int kMaxNumberPrecision = 40;
// A buffer of this many characters always holds the text of one value, for
// every provided type and every precision from 0 to kMaxNumberPrecision.
constexpr std::size_t kNumberTextSize = 64;

// The part of a stream's state that the formatter reproduces.
struct NumberFormat {
    // Significant digits of a real; 0 counts as 1, as in printf.
    int precision = 6;
    // Reals always show a decimal point and keep their trailing zeros.
    bool showPoint = false;
};

// Writes value as a stream in its default state writes it (precision 6, no
// flags beyond dec and skipws) into [first, last) and returns the end of the
// text; nullptr when the range is too short (kNumberTextSize always suffices).
// Nothing is terminated.
template <typename T>
char* formatNumber(char* first, char* last, T value);
// The same for a stream whose state format describes. A precision outside 0 to
// kMaxNumberPrecision returns nullptr.
template <typename T>
char* formatNumber(char* first, char* last, T value, const NumberFormat& format);

// The text of a value that a reader takes back unchanged: the fewest
// significant digits, at least format's precision (0 counting as 1), whose
// text converts back to value as the shape readers convert it (correctly
// rounded into T: std::from_chars), with its sign. This is at most 9 digits
// for float, 17 for double and 21 for long double; the text is exactly what
// formatNumber writes at that precision, so a value whose text at format's
// precision already reads back gets that very text (0.1 for the float 0.1,
// 1e+06, 1e-05). Integers, infinities and NaNs are written as formatNumber
// writes them. nullptr as for formatNumber.
template <typename T>
char* formatRoundTrip(char* first, char* last, T value, const NumberFormat& format);

// The same for a stream in any state: the precision to give a stream with
// these flags and this precision so that `os << value` writes a text that
// reads back as value, in the stream's own notation. In general notation the
// significant digits as formatRoundTrip counts them; in scientific notation
// the fewest decimals, at least precision, giving such a text, and in fixed
// notation the fewest decimals after the point, at least precision. The
// given precision itself (a negative one included, which a stream takes as
// 6) whenever it already gives such a text, and for hexadecimal notation,
// which writes every bit, integers, infinities and NaNs. The digits do not
// depend on the stream's locale, which changes only the marks around them.
template <typename T>
std::streamsize roundTripPrecision(T value, std::ios_base::fmtflags flags, std::streamsize precision);

// An integer other than bool in decimal, as formatNumber writes it (whatever
// the format: precision and show-point do not touch integers), inline for
// writers of many integer fields; nullptr when [first, last) is too short.
template <typename I>
inline char* formatDecimal(char* first, char* last, I value) {
    const std::to_chars_result r = std::to_chars(first, last, value);
    return r.ec == std::errc() ? r.ptr : nullptr;
}

// The C library's conversion of the real number text [first, last), in the
// C locale whatever the process's locale, as a stream's extraction converts:
// for the magnitudes std::from_chars refuses (beyond T's finite range, and
// long double's subnormal results). Whether the whole text was taken.
// Provided for float, double and long double.
template <typename T>
bool convertClassic(const char* first, const char* last, T& x);

// Whether os is in the default state that formatNumber(first, last, value)
// reproduces: flags exactly dec | skipws, precision 6, width 0 and the classic
// "C" locale. When false, write through the stream itself.
bool hasDefaultNumberFormat(const std::ios_base& os);
// Whether formatNumber(first, last, value, format) reproduces what os writes,
// storing os's precision and show-point flag in format: flags dec | skipws
// with show-point allowed, width 0, precision 0 to kMaxNumberPrecision and the
// classic "C" locale. format is unspecified when false.
bool streamNumberFormat(const std::ios_base& os, NumberFormat& format);

#endif
