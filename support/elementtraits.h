#ifndef SHAPEKIT_SUPPORT_ELEMENTTRAITS_H
#define SHAPEKIT_SUPPORT_ELEMENTTRAITS_H

// Every element-type rule of the system lives here: which types are integral
// or real, how integral arithmetic wraps, the display names used in error
// texts, and the lists that drive explicit instantiation. No other file tests
// std::is_integral or compares type names on its own.

#include <climits>
#include <cmath>
#include <limits>
#include <string>
#include <type_traits>

#include "support/typeerror.h"

// Platform assumptions the arithmetic relies on.
static_assert(std::numeric_limits<char>::is_signed, "char must be signed");
static_assert(sizeof(int) == 4 && CHAR_BIT == 8, "int must be 32 bits");
static_assert(sizeof(short) == 2, "short must be 16 bits");
static_assert(std::numeric_limits<long double>::digits == 64,
              "long double must be the x87 80-bit extended type");
static_assert(std::numeric_limits<float>::is_iec559 && std::numeric_limits<double>::is_iec559,
              "float and double must be IEEE 754");

// Explicit-instantiation lists. Use as LIST(MACRO) with MACRO(T) expanding to
// one instantiation.
#define SHAPEKIT_VECMAT_TYPES(X) \
    X(bool) X(char) X(unsigned char) X(short) X(unsigned short) X(int) X(unsigned int) \
    X(float) X(double) X(long double)
#define SHAPEKIT_NARROW_VECMAT_TYPES(X) \
    X(bool) X(char) X(unsigned char) X(short) X(unsigned short) X(unsigned int)
#define SHAPEKIT_GEOMETRY_TYPES(X) X(int) X(float) X(double) X(long double)
#define SHAPEKIT_REAL_TYPES(X) X(float) X(double) X(long double)

template <typename T>
struct ElementTraits;

#define SHAPEKIT_TRAITS(TYPE, NAME)                                                   \
    template <>                                                                       \
    struct ElementTraits<TYPE> {                                                      \
        static constexpr const char* name = NAME;                                     \
        static constexpr bool isBool = std::is_same<TYPE, bool>::value;               \
        static constexpr bool isIntegral = std::is_integral<TYPE>::value;             \
        static constexpr bool isReal = std::is_floating_point<TYPE>::value;           \
        /* computed in int and converted back when stored */                          \
        static constexpr bool isPromoted =                                            \
            std::is_integral<TYPE>::value && !std::is_same<TYPE, bool>::value &&      \
            sizeof(TYPE) < sizeof(int);                                               \
    };
SHAPEKIT_TRAITS(bool, "bool")
SHAPEKIT_TRAITS(char, "char")
SHAPEKIT_TRAITS(unsigned char, "unsigned char")
SHAPEKIT_TRAITS(short, "short")
SHAPEKIT_TRAITS(unsigned short, "unsigned short")
SHAPEKIT_TRAITS(int, "int")
SHAPEKIT_TRAITS(unsigned int, "unsigned int")
SHAPEKIT_TRAITS(long, "long")
SHAPEKIT_TRAITS(float, "float")
SHAPEKIT_TRAITS(double, "double")
SHAPEKIT_TRAITS(long double, "long double")
#undef SHAPEKIT_TRAITS

// Replaces every standalone "T" of a signature pattern with the type's name:
// "T Vector<T>::norm() const" -> "int Vector<int>::norm() const".
template <typename T>
std::string signatureFor(const std::string& pattern) {
    std::string out;
    out.reserve(pattern.size() + 16);
    auto isWord = [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    };
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        const bool standalone = pattern[i] == 'T' && (i == 0 || !isWord(pattern[i - 1])) &&
                                (i + 1 == pattern.size() || !isWord(pattern[i + 1]));
        if (standalone)
            out += ElementTraits<T>::name;
        else
            out += pattern[i];
    }
    return out;
}

// Raises the TypeError of a member that the element type refuses: where is the
// pattern with T replaced by the type's name, what "Method not available for
// type '<name>'". `verb` selects the other wording some algorithms use
// ("undefined" gives "Method undefined for type '<name>'").
template <typename T>
[[noreturn]] void refuseType(const std::string& wherePattern, const char* verb = "not available") {
    throwError<TypeError>(signatureFor<T>(wherePattern),
                          std::string("Method ") + verb + " for type '" + ElementTraits<T>::name + "'");
}

// The same refusal for the few members whose where text is not the pattern
// with T replaced (it keeps a literal "T", or names no type): the where text
// is used as it stands.
template <typename T>
[[noreturn]] void refuseTypeVerbatim(const std::string& where, const char* verb = "not available") {
    throwError<TypeError>(where, std::string("Method ") + verb + " for type '" + ElementTraits<T>::name + "'");
}

// Which element types refuse the members that need real arithmetic. bool
// never refuses: it runs them with boolean arithmetic. char runs several of
// them in its own 8-bit arithmetic, and int runs the median deviation.
namespace refuses {
// every integral type but bool (means, norms, tolerances)
template <typename T>
constexpr bool realOnly = ElementTraits<T>::isIntegral && !ElementTraits<T>::isBool;
// ... except char (deviations, distances, Householder vectors)
template <typename T>
constexpr bool realOrChar = realOnly<T> && !std::is_same<T, char>::value;
// ... except char and int (median absolute deviation)
template <typename T>
constexpr bool realCharOrInt = realOrChar<T> && !std::is_same<T, int>::value;
// every integral type, bool included, except char and unsigned char (Givens
// rotations, the pseudo-inverse and the whole-matrix mean, variance and
// deviation, which the two byte types run in their own integer arithmetic)
template <typename T>
constexpr bool realOrByte = ElementTraits<T>::isIntegral && !std::is_same<T, char>::value &&
                            !std::is_same<T, unsigned char>::value;
}  // namespace refuses

// Element arithmetic. Every step uses the element type's own operation and
// stores the result in that type: the narrow integral types compute in int and
// wrap when stored, int wraps in two's complement (done in unsigned arithmetic,
// as signed overflow is undefined in C++), bool uses or / xor / and.
namespace elem {

template <typename T>
inline T add(T a, T b) {
    if constexpr (ElementTraits<T>::isBool) return a || b;
    else if constexpr (std::is_same<T, int>::value)
        return static_cast<int>(static_cast<unsigned>(a) + static_cast<unsigned>(b));
    else if constexpr (ElementTraits<T>::isPromoted)
        return static_cast<T>(static_cast<int>(a) + static_cast<int>(b));
    else return a + b;
}

template <typename T>
inline T sub(T a, T b) {
    if constexpr (ElementTraits<T>::isBool) return a != b;
    else if constexpr (std::is_same<T, int>::value)
        return static_cast<int>(static_cast<unsigned>(a) - static_cast<unsigned>(b));
    else if constexpr (ElementTraits<T>::isPromoted)
        return static_cast<T>(static_cast<int>(a) - static_cast<int>(b));
    else return a - b;
}

template <typename T>
inline T mul(T a, T b) {
    if constexpr (ElementTraits<T>::isBool) return a && b;
    else if constexpr (ElementTraits<T>::isIntegral && sizeof(T) <= sizeof(int))
        // unsigned product: the low 32 bits equal the int product's, without UB
        // (unsigned short * unsigned short can overflow int).
        return static_cast<T>(static_cast<unsigned>(a) * static_cast<unsigned>(b));
    else return a * b;
}

// Integral divisors must be non-zero (callers check and raise MathError);
// the smallest int divided by -1 gives the smallest int again.
template <typename T>
inline T div(T a, T b) {
    if constexpr (ElementTraits<T>::isBool) return a;
    else if constexpr (std::is_same<T, int>::value)
        return (b == -1) ? static_cast<int>(0u - static_cast<unsigned>(a)) : a / b;
    else if constexpr (ElementTraits<T>::isPromoted)
        return static_cast<T>(static_cast<int>(a) / static_cast<int>(b));
    else return a / b;
}

template <typename T>
inline T neg(T a) {
    if constexpr (ElementTraits<T>::isBool) return a;
    else if constexpr (ElementTraits<T>::isIntegral && sizeof(T) <= sizeof(int))
        return static_cast<T>(0u - static_cast<unsigned>(a));
    else return -a;
}

// True when b is a divisor that integral division cannot take.
template <typename T>
inline bool isZeroDivisor(T b) {
    if constexpr (ElementTraits<T>::isIntegral) return b == T(0);
    else return false;
}

// An int result stored into T: bool is true for any non-zero value, the narrow
// types keep the value modulo their width.
template <typename T>
inline T fromInt(int v) {
    if constexpr (ElementTraits<T>::isBool) return v != 0;
    else return static_cast<T>(v);
}

// Converts a value to another element type. Into an integral type a real value
// is truncated and saturated at the type's limits, and NaN becomes 0.
template <typename To, typename From>
inline To convert(From x) {
    if constexpr (std::is_floating_point<From>::value && std::is_integral<To>::value &&
                  !std::is_same<To, bool>::value) {
        if (std::isnan(x)) return To(0);
        // Compare in long double: exact for every integral limit up to 64 bits.
        const long double v = static_cast<long double>(x);
        if (v <= static_cast<long double>(std::numeric_limits<To>::min()))
            return std::numeric_limits<To>::min();
        if (v >= static_cast<long double>(std::numeric_limits<To>::max()))
            return std::numeric_limits<To>::max();
        return static_cast<To>(x);
    } else {
        return static_cast<To>(x);
    }
}


// The arithmetic in which T's values combine within one expression: the
// narrow integral types and bool are promoted to int, the others stay.
template <typename T>
using Wide = typename std::conditional<ElementTraits<T>::isBool || ElementTraits<T>::isPromoted,
                                       int, T>::type;

// A value computed in wider arithmetic stored back into T. bool is true for
// any non-zero value; an integral type takes a real value truncated toward
// zero (saturated at the int limits, NaN as 0) and then, like an int value,
// modulo its width.
template <typename T, typename From>
inline T store(From v) {
    if constexpr (ElementTraits<T>::isBool) return v != From(0);
    else if constexpr (ElementTraits<T>::isIntegral && std::is_floating_point<From>::value)
        return static_cast<T>(convert<Wide<T>>(v));
    else return static_cast<T>(v);
}

// Square root in T's precision; the integral types and bool take the root in
// double and store it back (a negative value gives 0, not an undefined cast).
template <typename T>
inline T sqrt(T x) {
    if constexpr (ElementTraits<T>::isReal) return std::sqrt(x);
    else return store<T>(std::sqrt(static_cast<double>(x)));
}

// Arc cosine of a cosine clamped to [-1, 1], so that rounding just outside
// the interval gives 0 or pi instead of NaN (NaN stays NaN).
template <typename T>
inline T acos(T q) {
    if constexpr (ElementTraits<T>::isReal) {
        if (q > T(1)) q = T(1);
        if (q < T(-1)) q = T(-1);
        return std::acos(q);
    } else {
        double d = static_cast<double>(q);
        if (d > 1.0) d = 1.0;
        if (d < -1.0) d = -1.0;
        return store<T>(std::acos(d));
    }
}

// (a + b) / 2 without overflow: the integral types form the sum in 64 bits and
// truncate toward zero, bool is true only when both are, the real types
// multiply the sum in T by one half.
template <typename T>
inline T halfSum(T a, T b) {
    if constexpr (ElementTraits<T>::isBool) return a && b;
    else if constexpr (ElementTraits<T>::isIntegral)
        return static_cast<T>((static_cast<long long>(a) + static_cast<long long>(b)) / 2);
    else return (a + b) * T(0.5);
}

// The origin from which a mean is summed a second time, given its first
// estimate (the plain sum divided by the count): for the real types that
// estimate, so that the mean becomes the estimate corrected by the mean
// difference from it. Far from zero the differences are exact and small,
// where the plain sum rounds at n times the offset; near zero they sum to
// about nothing, where the plain sum wanders. An infinite or NaN estimate
// gives 0 (its differences would be NaN): the plain mean again. For the
// integral types it is 0: their mean is the plain sum truncated.
template <typename T>
inline T meanOrigin(T estimate) {
    if constexpr (ElementTraits<T>::isReal) return std::isfinite(estimate) ? estimate : T(0);
    else return T(0);
}

// Magnitude of a value, in a type in which every magnitude is representable
// and ordered: unsigned for the signed integral types (the most negative
// value ranks highest), the value itself for unsigned types and bool.
template <typename T>
inline auto magnitude(T x) {
    if constexpr (ElementTraits<T>::isIntegral && std::is_signed<T>::value) {
        const unsigned u = static_cast<unsigned>(static_cast<int>(x));
        return x >= T(0) ? u : 0u - u;
    } else if constexpr (ElementTraits<T>::isReal) {
        return x >= T(0) ? x : -x;
    } else {
        return x;
    }
}

// |a - b| as the absolute deviations of a median use it: in T for the real
// types, in int wrapped through unsigned for int, and for the other integral
// types and bool the int difference made absolute in double and stored back
// in T (modulo its width: a char deviation of 200 is -56).
template <typename T>
inline T absDiff(T a, T b) {
    if constexpr (ElementTraits<T>::isReal) return std::fabs(a - b);
    else if constexpr (std::is_same<T, int>::value) {
        const int d = sub(a, b);
        return d >= 0 ? d : neg(d);
    } else {
        const long long d = static_cast<long long>(a) - static_cast<long long>(b);
        return fromInt<T>(static_cast<int>(std::fabs(static_cast<double>(d))));
    }
}

// The order used for sorting and medians: the values' own order, with NaN
// after every number and equal to NaN (a strict weak order for every type).
template <typename T>
inline bool orderLess(T a, T b) {
    if constexpr (ElementTraits<T>::isReal) return a < b || (!std::isnan(a) && std::isnan(b));
    else return a < b;
}

// Whether b is the negation of a: for the real types -b == a; for int and
// unsigned int the 32-bit wrapped sum is zero; the narrower types and bool
// add in int, so that only a pair of zeros passes for the unsigned ones.
template <typename T>
inline bool isNegationOf(T a, T b) {
    if constexpr (ElementTraits<T>::isReal) return -b == a;
    else if constexpr (std::is_same<T, int>::value || std::is_same<T, unsigned>::value)
        return add(a, b) == T(0);
    else return static_cast<int>(a) + static_cast<int>(b) == 0;
}

// The numerical tolerance of an element type (callers refuse the integral
// types other than bool): long double takes the double constant 1e-18.
template <typename T>
inline T epsilon() {
    if constexpr (std::is_same<T, float>::value) return 1e-6f;
    else if constexpr (std::is_same<T, double>::value) return 1e-15;
    else if constexpr (std::is_same<T, long double>::value) return static_cast<long double>(1e-18);
    else return fromInt<T>(1);
}

// A value converted to double for printing; a long double beyond the double
// range becomes an infinity of its sign.
template <typename T>
inline double toDouble(T x) {
    if constexpr (std::is_same<T, long double>::value) {
        if (x > static_cast<long double>(std::numeric_limits<double>::max()))
            return std::numeric_limits<double>::infinity();
        if (x < -static_cast<long double>(std::numeric_limits<double>::max()))
            return -std::numeric_limits<double>::infinity();
    }
    return static_cast<double>(x);
}

// Whether the n real values at x are all finite.
template <typename T>
inline bool allFinite(const T* x, int n) {
    for (int k = 0; k < n; ++k)
        if (!std::isfinite(x[k])) return false;
    return true;
}

}  // namespace elem

#endif
