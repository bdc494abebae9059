// Speed of the coordinate text that reads back (formatRoundTrip at the
// default precision 6) for float, double and long double, on two kinds of
// values: those whose 6-digit text reads back (decimals of at most six
// digits, as most coordinates typed or measured are), and those that need
// every digit the type has (max_digits10: 9, 17 and 21); each at ordinary
// magnitudes and at tiny ones (about 1e-30, beyond the range where the
// formatter's integer arithmetic is exact). Beside them the standard library's
// own conversions of the same values: the 6-digit text (std::to_chars in
// general notation at precision 6, the same text for the first kind) and the
// shortest text that reads back (std::to_chars without a precision). The
// goal: within 10 % of the first on the first kind, within 1.5 times the
// second on the second. Each iteration formats a batch of 4,096 values from a
// fixed seed; for instruction counts run one benchmark under valgrind
// --tool=callgrind --toggle-collect='*formatBatch*' and divide by the
// iterations and the batch size.

#include <benchmark/benchmark.h>

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>
#include <type_traits>
#include <vector>

#include "support/numberformat.h"
#include "tests/common/seededdata.h"

namespace {

const std::size_t kBatch = 4096;

template <typename T>
T convert(const char* text) {
    if constexpr (std::is_same<T, float>::value)
        return std::strtof(text, nullptr);
    else if constexpr (std::is_same<T, double>::value)
        return std::strtod(text, nullptr);
    else
        return std::strtold(text, nullptr);
}

// The significant digits of the shortest text of x that reads back.
template <typename T>
int shortestLength(T x) {
    char text[kNumberTextSize];
    const std::to_chars_result r = std::to_chars(text, text + sizeof text, x, std::chars_format::scientific);
    int digits = 0;
    for (const char* p = text; p != r.ptr && *p != 'e'; ++p) digits += *p >= '0' && *p <= '9';
    return digits;
}

// Decimals of six significant digits between 1e-3 and 1e4 in magnitude (or
// 1e-33 to 1e-26 when tiny), of either sign, read correctly rounded into T.
template <typename T>
std::vector<T> sixDigitValues(bool tiny) {
    seeded::Generator g(61u);
    std::vector<T> values;
    char text[64];
    while (values.size() < kBatch) {
        const unsigned long digits = 100000 + g.bits() % 900000;
        const int exponent = static_cast<int>(g.bits() % 8) - (tiny ? 33 : 3);
        std::snprintf(text, sizeof text, "%s%lue%d", g.bits() % 2 ? "-" : "", digits, exponent - 5);
        values.push_back(convert<T>(text));
    }
    return values;
}

// Values spread uniformly over [-50, 50) (or over [-50e-30, 50e-30) when
// tiny), every bit of the significand random, kept when their shortest text
// has max_digits10 digits.
template <typename T>
std::vector<T> everyDigitValues(bool tiny) {
    seeded::Generator g(62u);
    std::vector<T> values;
    const T scale = tiny ? T(1e-28) : T(100);
    while (values.size() < kBatch) {
        const T unit = static_cast<T>(g.bits() >> 11) * T(0x1.0p-53) + static_cast<T>(g.bits() >> 11) * T(0x1.0p-106);
        const T x = scale * (unit - T(0.5));
        if (shortestLength(x) == std::numeric_limits<T>::max_digits10) values.push_back(x);
    }
    return values;
}

// The first argument chooses the values that need every digit, the second
// tiny ones.
template <typename T>
std::vector<T> valuesOfKind(const benchmark::State& state) {
    const bool tiny = state.range(1) != 0;
    return state.range(0) == 0 ? sixDigitValues<T>(tiny) : everyDigitValues<T>(tiny);
}

// Formats every value of the batch with format(first, last, x).
template <typename T, class Format>
[[gnu::noinline]] std::size_t formatBatch(const std::vector<T>& values, Format format) {
    char buffer[kNumberTextSize];
    std::size_t characters = 0;
    for (T x : values) {
        char* end = format(buffer, buffer + sizeof buffer, x);
        benchmark::DoNotOptimize(end);
        characters += static_cast<std::size_t>(end - buffer);
    }
    return characters;
}

template <typename T, class Format>
void runBatches(benchmark::State& state, const std::vector<T>& values, Format format) {
    for (auto _ : state) benchmark::DoNotOptimize(formatBatch(values, format));
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(values.size()));
}

template <typename T>
void BM_RoundTripText(benchmark::State& state) {
    runBatches(state, valuesOfKind<T>(state),
               [](char* first, char* last, T x) { return formatRoundTrip(first, last, x, NumberFormat()); });
}

// For a float the 6-digit text is that of the double of the same value, as a
// stream prints it, and the shortest text is the float's own.
template <typename T>
void BM_ToCharsPrecision6(benchmark::State& state) {
    runBatches(state, valuesOfKind<T>(state), [](char* first, char* last, T x) {
        return std::to_chars(first, last, x, std::chars_format::general, 6).ptr;
    });
}

template <typename T>
void BM_ToCharsShortest(benchmark::State& state) {
    runBatches(state, valuesOfKind<T>(state), [](char* first, char* last, T x) { return std::to_chars(first, last, x).ptr; });
}

// Every kind of value, ordinary magnitudes first.
void kinds(benchmark::internal::Benchmark* b) {
    b->ArgNames({"every_digit", "tiny"});
    for (int tiny : {0, 1})
        for (int every : {0, 1}) b->Args({every, tiny});
}

#define SHAPEKIT_FORMAT_BENCHMARKS(T)                          \
    BENCHMARK_TEMPLATE(BM_RoundTripText, T)->Apply(kinds);     \
    BENCHMARK_TEMPLATE(BM_ToCharsPrecision6, T)->Apply(kinds); \
    BENCHMARK_TEMPLATE(BM_ToCharsShortest, T)->Apply(kinds);
SHAPEKIT_FORMAT_BENCHMARKS(float)
SHAPEKIT_FORMAT_BENCHMARKS(double)
SHAPEKIT_FORMAT_BENCHMARKS(long double)
#undef SHAPEKIT_FORMAT_BENCHMARKS

}  // namespace

BENCHMARK_MAIN();
