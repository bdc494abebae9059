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

// The eight decimal digits of q (below 10^8, leading zeros included), all at
// once in the bytes of a 64-bit word (least significant byte first: the
// first digit): its halves of four digits in 32-bit lanes, split into pairs
// in 16-bit lanes by a multiplication that divides each lane by 100, then
// into digits in bytes by one that divides by 10 (x * 10486 >> 20 is x / 100
// for x below 10^4, x * 103 >> 10 is x / 10 below 100, and no lane's
// product reaches the next lane).
inline void putEightDigits(std::uint32_t q, char* digits) {
    static_assert(sizeof(std::uint64_t) == 8, "eight digits fill a word");
    const std::uint64_t halves = (q / 10000) | (std::uint64_t(q % 10000) << 32);
    const std::uint64_t highPairs = ((halves * 10486) >> 20) & 0x0000007f0000007fu;
    const std::uint64_t pairs = ((halves - 100 * highPairs) << 16) + highPairs;
    std::uint64_t tens = ((pairs * 103) >> 10) & 0x000f000f000f000fu;
    tens += (pairs - 10 * tens) << 8;
    tens |= 0x3030303030303030u;
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    std::memcpy(digits, &tens, 8);
#else
    for (int i = 0; i < 8; ++i) digits[i] = static_cast<char>(tens >> (8 * i));
#endif
}

// The nine decimal digits of q (below 10^9, leading zeros included).
inline void putNineDigits(std::uint32_t q, char* digits) {
    digits[0] = static_cast<char>('0' + q / 100000000);
    putEightDigits(q % 100000000, digits + 1);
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

// |value| = m * 2^e, with 2^e the gap between value and the next larger
// value of T and m below 2^digits, for a finite value other than zero; false
// for zero, infinities and NaNs (and the x87 patterns no arithmetic gives).
bool splitBinary(float value, std::uint64_t& m, int& e) {
    std::uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    const int biased = static_cast<int>((bits >> 23) & 0xffu);
    m = bits & 0x7fffffu;
    if (biased == 0xff || (biased == 0 && m == 0)) return false;
    if (biased != 0) m |= 0x800000u;
    e = biased == 0 ? -149 : biased - 150;
    return true;
}
bool splitBinary(double value, std::uint64_t& m, int& e) {
    static_assert(std::numeric_limits<double>::is_iec559, "double is binary64");
    std::uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    const int biased = static_cast<int>((bits >> 52) & 0x7ffu);
    m = bits & ((std::uint64_t(1) << 52) - 1);
    if (biased == 0x7ff || (biased == 0 && m == 0)) return false;
    if (biased != 0) m |= std::uint64_t(1) << 52;
    e = biased == 0 ? -1074 : biased - 1075;
    return true;
}
[[maybe_unused]] bool splitBinary(long double value, std::uint64_t& m, int& e) {
    using L = std::numeric_limits<long double>;
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    constexpr bool little = true;
#else
    constexpr bool little = false;
#endif
    if constexpr (L::digits == 64 && L::max_exponent == 16384 && little) {
        // x87: an explicit leading bit beside 15 bits of exponent, the
        // significand in the first eight bytes.
        unsigned char bytes[sizeof(long double)];
        std::memcpy(bytes, &value, sizeof bytes);
        std::memcpy(&m, bytes, sizeof m);
        const int biased = (bytes[8] | (bytes[9] << 8)) & 0x7fff;
        const bool leading = (m >> 63) != 0;
        if (biased == 0x7fff || m == 0 || leading != (biased != 0)) return false;
        e = biased == 0 ? -16445 : biased - 16446;
        return true;
    } else if constexpr (L::digits > 64) {
        // A significand wider than 64 bits is left to the conversion.
        (void)value;
        (void)m;
        (void)e;
        return false;
    } else {
        if (!std::isfinite(value) || value == 0) return false;
        int exponent = 0;
        const long double fraction = std::frexp(std::fabs(value), &exponent);
        m = static_cast<std::uint64_t>(std::ldexp(fraction, L::digits));
        e = exponent - L::digits;
        const int least = L::min_exponent - L::digits;
        if (e < least) {
            m >>= least - e;
            e = least;
        }
        return true;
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
    std::uint64_t wide = 0;
    int e = 0;
    if (!splitBinary(value, wide, e)) return 0;
    const std::uint32_t m = static_cast<std::uint32_t>(wide);
    // |value| lies in [2^(binary - 1), 2^binary); 1233 / 4096 is log10(2)
    // closely enough that the estimate of floor(log10 |value|) from it is at
    // most one off, which the loop corrects.
    const int binary = 32 - __builtin_clz(m) + e;
    int guess = ((binary - 1) * 1233) >> 12;
    const bool denserBelow = m == 0x800000u && e > -149;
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

// The digits of a float, a double or a long double of any magnitude, from a
// 128-bit approximation of a power of ten.
using Wide = unsigned __int128;

constexpr int kMaxWidePowerOfTen = 21;
constexpr std::array<Wide, kMaxWidePowerOfTen + 1> widePowersOfTen() {
    std::array<Wide, kMaxWidePowerOfTen + 1> p{};
    p[0] = 1;
    for (int k = 1; k <= kMaxWidePowerOfTen; ++k) p[k] = 10 * p[k - 1];
    return p;
}
constexpr std::array<Wide, kMaxWidePowerOfTen + 1> kWidePowersOfTen = widePowersOfTen();

constexpr int bitLength(Wide x) {
    int n = 0;
    for (; x != 0; x >>= 1) ++n;
    return n;
}

// 10^s = M * 2^B with M in [2^127, 2^128): exactly for 0 <= s < kPowerStep
// (5^s has at most 128 bits), else with M <= 10^s * 2^-B < M + 5.
struct PowerOfTen {
    Wide M;
    int B;
};
constexpr int kPowerStep = 56;

constexpr std::array<PowerOfTen, kPowerStep> exactPowersOfTen() {
    std::array<PowerOfTen, kPowerStep> p{};
    Wide five = 1;
    for (int b = 0; b < kPowerStep; ++b) {
        const int shift = 128 - bitLength(five);
        p[b] = PowerOfTen{five << shift, b - shift};
        five *= 5;
    }
    return p;
}
constexpr std::array<PowerOfTen, kPowerStep> kExactPowersOfTen = exactPowersOfTen();

// A number of 192 bits, w[2] the most significant word, normalised so that
// its top bit is set, times 2^exponent.
struct Approximation {
    std::uint64_t w[3];
    int exponent;
};

// x * 10, the bits beyond 192 cut off.
constexpr void timesTen(Approximation& x) {
    std::uint64_t carry = 0;
    for (int i = 0; i < 3; ++i) {
        const Wide t = Wide(x.w[i]) * 10 + carry;
        x.w[i] = static_cast<std::uint64_t>(t);
        carry = static_cast<std::uint64_t>(t >> 64);
    }
    const int shift = bitLength(carry);
    for (int i = 0; i < 3; ++i) {
        const std::uint64_t above = i < 2 ? x.w[i + 1] : carry;
        x.w[i] = (x.w[i] >> shift) | (above << (64 - shift));
    }
    x.exponent += shift;
}

// x / 10, the bits beyond 192 cut off.
constexpr void tenth(Approximation& x) {
    std::uint64_t rest = 0;
    for (int i = 2; i >= 0; --i) {
        const Wide t = (Wide(rest) << 64) | x.w[i];
        x.w[i] = static_cast<std::uint64_t>(t / 10);
        rest = static_cast<std::uint64_t>(t % 10);
    }
    const int shift = 64 - bitLength(x.w[2]);
    x.w[2] = (x.w[2] << shift) | (x.w[1] >> (64 - shift));
    x.w[1] = (x.w[1] << shift) | (x.w[0] >> (64 - shift));
    // The bits below continue the division.
    x.w[0] = (x.w[0] << shift) | static_cast<std::uint64_t>((Wide(rest) << shift) / 10);
    x.exponent -= shift;
}

// 10^(kPowerStep * a) for a from -kPowerSteps to kPowerSteps, reaching the
// decimal exponents of every long double: each from 1 by multiplications or
// divisions by ten in 192 bits, cut off at each step (so from below, by less
// than 5,000 * 2^-191 in all), then to its leading 128 bits: M <= 10^s * 2^-B
// < M + 2.
constexpr int kPowerSteps = 89;
constexpr std::array<PowerOfTen, 2 * kPowerSteps + 1> steppedPowersOfTen() {
    std::array<PowerOfTen, 2 * kPowerSteps + 1> p{};
    for (int sign : {1, -1}) {
        Approximation x{{0, 0, std::uint64_t(1) << 63}, -191};
        for (int a = 0; a <= kPowerSteps; ++a) {
            p[kPowerSteps + sign * a] = PowerOfTen{(Wide(x.w[2]) << 64) | x.w[1], x.exponent + 64};
            for (int k = 0; k < kPowerStep; ++k) {
                if (sign > 0)
                    timesTen(x);
                else
                    tenth(x);
            }
        }
    }
    return p;
}
constexpr std::array<PowerOfTen, 2 * kPowerSteps + 1> kSteppedPowersOfTen = steppedPowersOfTen();

// The leading 128 bits of x * y (both in [2^127, 2^128)), cut off, and the
// power of two of the bits dropped.
Wide leadingProduct(Wide x, Wide y, int& dropped) {
    const Wide mask = ~std::uint64_t(0);
    const Wide x1 = x >> 64, x0 = x & mask, y1 = y >> 64, y0 = y & mask;
    const Wide low = x0 * y0;
    const Wide middle1 = x1 * y0;
    const Wide middle2 = x0 * y1;
    const Wide middle = (low >> 64) + (middle1 & mask) + (middle2 & mask);
    const Wide high = x1 * y1 + (middle1 >> 64) + (middle2 >> 64) + (middle >> 64);
    const std::uint64_t below = static_cast<std::uint64_t>(middle);
    if (high >> 127) {
        dropped = 128;
        return high;
    }
    dropped = 127;
    return (high << 1) | (below >> 63);
}

// 10^(kPowerStep * a + b) as M * 2^B, from below; false beyond the table.
[[gnu::noinline]] bool steppedPowerOfTen(int a, int b, PowerOfTen& p) {
    if (a < -kPowerSteps || a > kPowerSteps) return false;
    // From below by less than 2 * 2^128 / 2^127 + 1 units: the table entry's
    // shortfall times the exact factor, and the cut.
    const PowerOfTen& stepped = kSteppedPowersOfTen[kPowerSteps + a];
    const PowerOfTen& small = kExactPowersOfTen[b];
    int dropped = 0;
    p.M = leadingProduct(stepped.M, small.M, dropped);
    p.B = stepped.B + small.B + dropped;
    return true;
}

// 10^s as M * 2^B; whether exactly. False beyond the table.
inline bool powerOfTen(int s, PowerOfTen& p, bool& exact) {
    exact = s >= 0 && s < kPowerStep;
    if (exact) {
        p = kExactPowersOfTen[s];
        return true;
    }
    const int a = (s >= 0 ? s : s - (kPowerStep - 1)) / kPowerStep;
    return steppedPowerOfTen(a, s - a * kPowerStep, p);
}

// x / 10^j for x below 2^57 and j up to 17, as x * M_j / 2^k_j with M_j =
// ceil(2^k_j / 10^j) and k_j = 57 + ceil(log2 10^j): x * M_j / 2^k_j exceeds
// x / 10^j by less than x / 2^k_j < 10^-j, too little to reach the next
// integer. Far cheaper than a division by a variable.
struct Reciprocal {
    std::uint64_t M;
    int k;
};
constexpr int kMaxReciprocal = 17;
constexpr std::array<Reciprocal, kMaxReciprocal + 1> reciprocalsOfTen() {
    std::array<Reciprocal, kMaxReciprocal + 1> r{};
    for (int j = 0; j <= kMaxReciprocal; ++j) {
        const Wide d = kWidePowersOfTen[j];
        const int k = 57 + bitLength(d - 1);
        r[j] = Reciprocal{static_cast<std::uint64_t>(((Wide(1) << k) + d - 1) / d), k};
    }
    return r;
}
constexpr std::array<Reciprocal, kMaxReciprocal + 1> kReciprocalsOfTen = reciprocalsOfTen();

std::uint64_t dividePowerOfTen(std::uint64_t x, int j) {
    return static_cast<std::uint64_t>((Wide(x) * kReciprocalsOfTen[j].M) >> kReciprocalsOfTen[j].k);
}
[[maybe_unused]] Wide dividePowerOfTen(Wide x, int j) { return x / kWidePowersOfTen[j]; }

// The 17 digits of x < 10^17, and the 21 of x < 10^21, leading zeros included.
void putAllDigits(std::uint64_t x, char* digits) {
    const std::uint64_t tail = x % 10000000000000000u;
    digits[0] = static_cast<char>('0' + x / 10000000000000000u);
    putEightDigits(static_cast<std::uint32_t>(tail / 100000000u), digits + 1);
    putEightDigits(static_cast<std::uint32_t>(tail % 100000000u), digits + 9);
}
[[maybe_unused]] void putAllDigits(Wide x, char* digits) {
    const std::uint64_t head = static_cast<std::uint64_t>(x / kPowersOfTen[16]);
    const std::uint64_t tail = static_cast<std::uint64_t>(x % kPowersOfTen[16]);
    digits[0] = static_cast<char>('0' + head / 10000);
    putTwoDigits(static_cast<std::uint32_t>(head / 100 % 100), digits + 1);
    putTwoDigits(static_cast<std::uint32_t>(head % 100), digits + 3);
    putEightDigits(static_cast<std::uint32_t>(tail / 100000000u), digits + 5);
    putEightDigits(static_cast<std::uint32_t>(tail % 100000000u), digits + 13);
}

// V, |value| scaled to `most` digits before the point (V = whole + below /
// 2^fraction), and the gap f between value and its upper neighbour in the
// same units of 2^-fraction. With exact false both are known only from
// below, by less than kMargin units.
template <typename Scaled>
struct ScaledValue {
    Scaled whole;
    Wide below;
    Wide f;
    bool denser;
    bool evenTies;
};
constexpr Wide kMargin = 8;

// The count c of exactDigits and its digits q, rounded to c digits; 0 when the
// approximation leaves it open.
template <bool exact, int most, int fraction, typename Scaled>
int searchDigits(const ScaledValue<Scaled>& v, int least, Scaled& q) {
    constexpr Wide margin = exact ? 0 : kMargin;
    // Rounds V to c digits into q: whether they convert back, 1 or 0, or -1
    // when the approximation leaves it open; with check false only rounds
    // (0, or -1 as before). Inlined at each call, where c and check are often
    // known constants.
    const auto convertsBack = [&](int c, bool check = true) __attribute__((always_inline)) {
        const int j = most - c;
        q = dividePowerOfTen(v.whole, j);
        const Wide unit = kWidePowersOfTen[j] << fraction;
        const Wide rest = (Wide(v.whole - q * static_cast<Scaled>(kWidePowersOfTen[j])) << fraction) | v.below;
        // Whether V rounds up (a tie to the even q where V is exact), read
        // from the borrow of unit - 2 * rest rather than decided by a branch,
        // which random values mispredict half the time; both lie below 2^127.
        // Open where V, known from below, may lie on either side of the half.
        const Wide toHalf = unit - 2 * rest;
        if (!exact && toHalf <= 2 * margin) return -1;
        const unsigned up = static_cast<unsigned>((exact ? toHalf - (q & 1u) : toHalf) >> 127);
        q += up;
        if (!check) return 0;
        // The distance from V to the multiple it rounds to, on the side
        // chosen by a mask for the same reason. Below a power of two the side
        // must be known.
        const Wide side = Wide(0) - up;
        const Wide toNext = unit - rest;
        const Wide distance = (toNext & side) | (rest & ~side);
        if (exact) {
            Wide reach = distance << 1;
            if (v.denser && !up && distance != 0) reach <<= 1;
            return (reach < v.f) | ((reach == v.f) & v.evenTies);
        }
        // Bitwise, so that no branch waits on up.
        if ((unsigned(v.denser) & up & unsigned(toNext <= margin)) != 0) return -1;
        // V, and so the distance, is known to within the margin either way,
        // the gap f from below.
        const int shift = v.denser && !up ? 2 : 1;
        const Wide reach = distance << shift;
        const Wide spread = margin << shift;
        if (reach + spread < v.f) return 1;
        return reach > v.f + margin + spread ? 0 : -1;
    };
    int found = convertsBack(least);
    if (found != 0) return found > 0 ? least : 0;
    if (v.denser) {
        for (int c = least + 1; c < most; ++c) {
            found = convertsBack(c);
            if (found != 0) return found > 0 ? c : 0;
        }
        return convertsBack(most, false) < 0 ? 0 : most;
    }
    // The count sought lies in [low, high]; high converts back.
    int low = least + 1;
    int high = most;
    while (high > low && (kWidePowersOfTen[most - high + 1] << fraction) < v.f) --high;
    Scaled highDigits = 0;
    bool known = false;
    int steps = 0;
    if (high == most && low < high) {
        // The first probe, where most values that need many digits end,
        // taken out of the loop so that its divisions are by constants.
        found = convertsBack(most - 1);
        if (found < 0) return 0;
        if (found == 0) return convertsBack(most, false) < 0 ? 0 : most;
        high = most - 1;
        highDigits = q;
        known = true;
        steps = 1;
    }
    while (low < high) {
        const int probe = steps < 2 ? high - 1 : (low + high) / 2;
        found = convertsBack(probe);
        if (found < 0) return 0;
        if (found > 0) {
            high = probe;
            highDigits = q;
            known = true;
            ++steps;
        } else {
            low = probe + 1;
            steps = 2;
        }
    }
    if (known)
        q = highDigits;
    else if (convertsBack(high, false) < 0)
        return 0;
    return high;
}

// The digits of "%.*e" with c significant digits for the first count c from
// least on (least < max_digits10) whose digits convert back to value, with
// max_digits10 digits when none before does; as floatDigits, for a value of
// T of any magnitude. 0 for zero, infinities and NaNs, and where the
// approximation leaves the answer open (a value within a few units in the
// 2^-fraction place below of a rounding or reading boundary, which only
// values whose products are not exact come near).
//
// V = |value| * 10^(most - 1 - X) has most = max_digits10 digits before the
// point, and is taken to the fixed point of `fraction` bits, V * 2^fraction,
// as m * M * 2^(e + B + fraction) = m * M / 2^R, and so the gap between value
// and its upper neighbour, f = M / 2^R. Exactly where 0 <= most - 1 - X <
// kPowerStep and the shifts by R drop no bits (the ordinary magnitudes);
// else from below by less than 3.5 units each (M by less than 5, m / 2^R <
// 1/2 as V has at most 126 bits), and every conclusion is drawn only when it
// holds across kMargin units above. The c-digit text lies dist from V: it converts back
// to value when 2 dist < f (4 dist < f below a power of two, where the
// values below are twice as dense), or at equality when value's significand
// is even (a text halfway to a neighbour goes to the even one: value).
// Away from a power of two the counts that convert back are all those from
// the shortest text's on: the search starts from the count at which a step
// of the grid is shorter than the gap (so that a multiple lies within it),
// steps down one count at a time, twice at most (the shortest text mostly
// lies within two counts of it), and then bisects what is left. Next to a
// power of two the counts are tried one at a time.
template <typename T>
int exactDigits(T value, int least, char* digits, int& X) {
    using L = std::numeric_limits<T>;
    constexpr int most = L::max_digits10;
    static_assert(most <= kMaxWidePowerOfTen, "the digits fit the table");
    // V in 64 bits where it fits, and the bits of its fraction: 2 * 10^most
    // * 2^fraction below 2^127.
    using Scaled = typename std::conditional<(most <= 19), std::uint64_t, Wide>::type;
    static_assert(most == 9 || most == 17 || most == 21, "putAllDigits writes them");
    static_assert(std::is_same<Scaled, Wide>::value || kWidePowersOfTen[most] <= (Wide(1) << 57),
                  "dividePowerOfTen takes V");
    constexpr int fraction = most <= 17 ? 64 : 56;
    static_assert(kWidePowersOfTen[most] < (Wide(1) << (126 - fraction)), "V's fixed point fits 128 bits");

    std::uint64_t m = 0;
    int e = 0;
    if (least >= most || !splitBinary(value, m, e)) return 0;
    ScaledValue<Scaled> v{};
    v.denser = m == (std::uint64_t(1) << (L::digits - 1)) && e > L::min_exponent - L::digits;
    v.evenTies = m % 2 == 0;
    // log2 |value| = binary + log2(1 + t) with t in [0, 1) the bits of m below
    // its leading one, and log2(1 + t) - t in [0, 0.09): the estimate of the
    // decimal exponent from (binary + t) * log10(2) (78913 / 2^18, within
    // 0.02 over the exponents of a long double) is mostly right, else one
    // off, which the loop corrects.
    const int leading = 63 - __builtin_clzll(m);
    const std::int64_t binary = std::int64_t(leading + e) * 65536 + std::int64_t(((m << (63 - leading)) >> 47) & 0xffffu);
    int guess = static_cast<int>((binary * 78913) >> 34);
    for (int attempt = 0; attempt < 3; ++attempt) {
        PowerOfTen power{};
        bool exact = false;
        if (!powerOfTen(most - 1 - guess, power, exact)) return 0;
        const int R = -(e + power.B + fraction);
        if (R <= 0 || R >= 128) return 0;
        // m * M in 192 bits: high * 2^64 + low; then V and f.
        const Wide mask = ~std::uint64_t(0);
        const Wide lowProduct = Wide(m) * (power.M & mask);
        const Wide high = Wide(m) * (power.M >> 64) + (lowProduct >> 64);
        const std::uint64_t low = static_cast<std::uint64_t>(lowProduct);
        Wide fixed;
        if (R < 64) {
            if ((high >> (64 + R)) != 0) return 0;
            fixed = (high << (64 - R)) | (low >> R);
            exact = exact && (low & ((std::uint64_t(1) << R) - 1)) == 0;
        } else {
            fixed = high >> (R - 64);
            exact = exact && low == 0 && (high & ((Wide(1) << (R - 64)) - 1)) == 0;
        }
        v.f = power.M >> R;
        exact = exact && (power.M & ((Wide(1) << R) - 1)) == 0;

        const Wide whole = fixed >> fraction;
        if (whole >= kWidePowersOfTen[most]) {
            ++guess;
            continue;
        }
        if (whole < kWidePowersOfTen[most - 1]) {
            // Unless V might reach it: then X itself is open.
            if (!exact && ((fixed + kMargin) >> fraction) >= kWidePowersOfTen[most - 1]) return 0;
            --guess;
            continue;
        }
        if (!exact && ((fixed + kMargin) >> fraction) >= kWidePowersOfTen[most]) return 0;
        v.whole = static_cast<Scaled>(whole);
        v.below = fixed & ((Wide(1) << fraction) - 1);
        Scaled q = 0;
        const int c = exact ? searchDigits<true, most, fraction>(v, least, q)
                            : searchDigits<false, most, fraction>(v, least, q);
        if (c == 0) return 0;
        X = guess;
        if (q == static_cast<Scaled>(kWidePowersOfTen[c])) {
            q = static_cast<Scaled>(kWidePowersOfTen[c - 1]);
            ++X;
        }
        if (most <= 9 || c <= 9)
            putNineDigits(static_cast<std::uint32_t>(q) * static_cast<std::uint32_t>(kPowersOfTen[9 - c]), digits);
        else
            putAllDigits(q * static_cast<Scaled>(kWidePowersOfTen[most - c]), digits);
        return c;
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

// The count of significant digits of the shortest text that reads back as
// the finite value, and its decimal exponent.
template <typename T>
int shortestDigits(T value, int& X) {
    char text[kNumberTextSize];
    const std::to_chars_result r = std::to_chars(text, text + sizeof text, value, std::chars_format::scientific);
    const char* p = text;
    if (*p == '-') ++p;
    int count = 0;
    for (; *p != 'e'; ++p)
        if (isDigit(*p)) ++count;
    X = exponentValue(p + 1, r.ptr);
    return count;
}

// The fewest significant digits q, at least P, whose "%.*e" text reads back
// as the finite value (P itself from max_digits10 on, which always does),
// with those q digits in digits and their exponent in X; each count checked
// by converting its text back. 1 <= P <= kMaxNumberPrecision. What the
// integer arithmetic below leaves open comes here: rarely taken, out of line.
template <typename T>
[[gnu::noinline]] int roundTripDigitsByConversion(T value, int P, char* digits, int& X) {
    constexpr int most = std::numeric_limits<T>::max_digits10;
    char text[kNumberTextSize];
    const char* end = scientificText(text, value, P, digits, X);
    if (P >= most || readsBack(text, end, value)) return P;
    // No count below the shortest text's reads back.
    int shortestX = 0;
    int q = std::max(P + 1, shortestDigits(value, shortestX));
    for (;; ++q) {
        end = scientificText(text, value, q, digits, X);
        if (q >= most || readsBack(text, end, value)) return q;
    }
}

// The same, without a conversion back where exactDigits decides. Out of
// line, so that the float path before it stays small enough to be inlined.
template <typename T>
[[gnu::noinline]] int roundTripDigitsByArithmetic(T value, int P, char* digits, int& X) {
    if (value == T(0)) {
        std::memset(digits, '0', static_cast<std::size_t>(P));
        X = 0;
        return P;
    }
    // The arithmetic takes the binary formats of 24, 53 and 64 bits; a wider
    // long double (of 106 or 113 bits) is left to the conversion.
    using L = std::numeric_limits<T>;
    if constexpr (L::digits <= 64 && (L::max_digits10 == 9 || L::max_digits10 == 17 || L::max_digits10 == 21)) {
        const int q = exactDigits(value, P, digits, X);
        if (q > 0) return q;
    }
    return roundTripDigitsByConversion(value, P, digits, X);
}

// The same, for a float first exactly in 64 bits where the products fit.
template <typename T>
int roundTripDigits(T value, int P, char* digits, int& X) {
    if constexpr (std::is_same<T, float>::value) {
        const int q = P < std::numeric_limits<float>::max_digits10 ? floatDigits(value, P, 9, digits, X) : 0;
        if (q > 0) return q;
    }
    return roundTripDigitsByArithmetic(value, P, digits, X);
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

    // The sign without a branch: half of random values are negative.
    *out = '-';
    out += std::signbit(value);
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
    int X = 0;
    const int k = shortestDigits(value, X);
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
        // notation (0 counting as 1). p is clamped first, so that the sum
        // cannot overflow: every count from max_digits10 on reads back.
        constexpr std::streamsize most = std::numeric_limits<T>::max_digits10;
        const std::streamsize clamped = std::min(p, most);
        const std::streamsize shown =
            notation == std::ios_base::scientific ? clamped + 1 : std::max<std::streamsize>(clamped, 1);
        if (shown >= most) return precision;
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
