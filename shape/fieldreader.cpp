#include "shape/fieldreader.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string>
#include <system_error>
#include <type_traits>

#include "support/elementtraits.h"
#include "support/exception.h"
#include "support/fileformaterror.h"

void FieldReader::fail(const char* what) const {
    throwError<FileFormatError>(where, what);
}

void FieldReader::skipBlanks() {
    if (is.eof()) fail("Unexpected end of file");
    is >> std::ws;
    if (is.eof() || !is) fail("Unexpected end of file");
}

char FieldReader::marker() {
    skipBlanks();
    return static_cast<char>(is.get());
}

template <typename V>
V FieldReader::value(const char* invalid) {
    skipBlanks();
    V v;
    is >> v;
    if (is.fail()) fail(invalid);
    return v;
}

template <typename V>
V FieldReader::delimitedValue(const char* invalid) {
    const V v = value<V>(invalid);
    const std::istream::int_type next = is.peek();
    if (next != std::istream::traits_type::eof() && !std::isspace(next)) fail(invalid);
    is.clear(is.rdstate() & ~std::ios::failbit);
    return v;
}

long long FieldReader::remaining() {
    if (is.eof()) return 0;
    const std::istream::pos_type here = is.tellg();
    if (here == std::istream::pos_type(-1)) {
        is.clear();
        return -1;
    }
    // The end is looked up once: moving the stream discards its buffer, which
    // a reader asking once per level would pay again and again.
    if (!endKnown) {
        is.seekg(0, std::ios::end);
        end = is.tellg();
        is.clear();
        is.seekg(here);
        if (!is) end = std::istream::pos_type(-1);
        is.clear();
        endKnown = true;
    }
    if (end == std::istream::pos_type(-1)) return -1;
    return static_cast<long long>(end - here);
}

template <typename T>
void FieldReader::coordinates(long long values, long long left, std::vector<T>& out) {
    if (classic && left > 0 && values > 0) {
        parseCoordinates(values, left, out);
        return;
    }
    for (long long k = 0; k < values; ++k) {
        const T x = delimitedValue<T>("Invalid coordinate");
        if constexpr (ElementTraits<T>::isReal)
            if (!std::isfinite(x)) fail("Invalid coordinate");
        out.push_back(x);
    }
}

namespace {

// Whitespace as the stream's classic ctype sees it.
inline bool isBlank(char c) {
    return c == ' ' || c == '\n' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

inline bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// The text of one number as formatted extraction accepts it, from p: an
// optional sign, then for integers decimal digits; for reals digits with at
// most one decimal point, and an exponent (e or E, an optional sign, digits)
// after at least one digit. Returns the end of the text, or null when the
// text is not a complete number (no digit, or an exponent without digits),
// which the stream reports as a failed extraction as well.
template <typename T>
const char* numberEnd(const char* p, const char* end) {
    if (p < end && (*p == '+' || *p == '-')) ++p;
    int digits = 0;
    while (p < end && isDigit(*p)) ++p, ++digits;
    if constexpr (ElementTraits<T>::isReal) {
        if (p < end && *p == '.') {
            ++p;
            while (p < end && isDigit(*p)) ++p, ++digits;
        }
        if (digits > 0 && p < end && (*p == 'e' || *p == 'E')) {
            ++p;
            if (p < end && (*p == '+' || *p == '-')) ++p;
            int exponent = 0;
            while (p < end && isDigit(*p)) ++p, ++exponent;
            if (exponent == 0) return nullptr;
        }
    }
    return digits > 0 ? p : nullptr;
}

// The value of a number text found by numberEnd, or false when the stream
// would fail on it: out of range for an integer type, or beyond the largest
// finite value of a real type. from_chars rounds correctly, as the C
// library's conversion behind the stream does; a real whose magnitude is too
// small for the type gives the conversion's own result, which the stream
// accepts.
template <typename T>
bool convertNumber(const char* first, const char* last, T& x) {
    if (*first == '+') ++first;
    const std::from_chars_result r = std::from_chars(first, last, x);
    if (r.ec == std::errc() && r.ptr == last) return true;
    if constexpr (ElementTraits<T>::isReal) {
        if (r.ec == std::errc::result_out_of_range) {
            const std::string text(first, last);
            char* stop = nullptr;
            long double v;
            if constexpr (std::is_same<T, float>::value) v = std::strtof(text.c_str(), &stop);
            else if constexpr (std::is_same<T, double>::value) v = std::strtod(text.c_str(), &stop);
            else v = std::strtold(text.c_str(), &stop);
            x = static_cast<T>(v);
            return stop == text.c_str() + text.size() && std::isfinite(x);
        }
    }
    return false;
}

// Bytes read ahead per coordinate in the first block: more than the writer
// spends on any value, so that one block usually holds a whole point set
// without reading far into what follows it.
constexpr long long kBytesPerValue = 32;
constexpr long long kMinBlock = 256;
// The same for a list of small numbers such as corner numbers.
constexpr long long kBytesPerIndex = 12;

}  // namespace

template <class Parse>
void FieldReader::parseBlocks(long long values, long long left, long long perValue, Parse parse) {
    const std::istream::pos_type start = is.tellg();
    // The text read so far; a number is parsed only once a blank after it,
    // or the end of the input, is in the buffer. Blocks double in size, so
    // the text is copied a bounded number of times.
    std::string text;
    long long unread = left;
    long long block = std::min(left, values * perValue + kMinBlock);
    std::size_t whole = 0;  // one past the last blank read
    auto readBlock = [&]() {
        const std::size_t old = text.size();
        const long long want = std::min(block, unread);
        text.resize(old + static_cast<std::size_t>(want));
        is.read(&text[old], static_cast<std::streamsize>(want));
        const long long got = is.gcount();
        text.resize(old + static_cast<std::size_t>(got));
        // A short read ends the input as far as this reader is concerned.
        unread = got < want ? 0 : unread - got;
        block *= 2;
        for (std::size_t i = text.size(); i > old; --i)
            if (isBlank(text[i - 1])) {
                whole = i;
                break;
            }
    };
    readBlock();
    std::size_t p = 0;
    for (long long k = 0; k < values; ++k) {
        for (;;) {
            while (p < text.size() && isBlank(text[p])) ++p;
            if (p < whole || unread == 0) break;
            readBlock();
        }
        const char* const first = text.data() + p;
        const char* const stop = parse(first, text.data() + text.size(), unread == 0);
        p = static_cast<std::size_t>(stop - text.data());
    }
    is.clear();
    is.seekg(start + static_cast<std::streamoff>(p));
    if (p == text.size() && unread == 0) is.setstate(std::ios::eofbit);
}

template <typename T>
void FieldReader::parseCoordinates(long long values, long long left, std::vector<T>& out) {
    parseBlocks(values, left, kBytesPerValue, [&](const char* first, const char* last, bool) {
        if (first == last) fail("Unexpected end of file");
        const char* stop = numberEnd<T>(first, last);
        T x;
        if (!stop || (stop < last && !isBlank(*stop)) || !convertNumber(first, stop, x)) fail("Invalid coordinate");
        if constexpr (ElementTraits<T>::isReal)
            if (!std::isfinite(x)) fail("Invalid coordinate");
        out.push_back(x);
        return stop;
    });
}

void FieldReader::indexes(long long values, long long left, long long bound, const char* invalid,
                          std::vector<unsigned int>& out) {
    if (classic && left > 0 && values > 0) {
        parseIndexes(values, left, bound, invalid, out);
        return;
    }
    for (long long k = 0; k < values; ++k) {
        long long c;
        if (!(is >> c)) fail(is.eof() ? "Unexpected end of file" : invalid);
        if (c < 0 || c >= bound) fail(invalid);
        out.push_back(static_cast<unsigned int>(c));
    }
}

void FieldReader::parseIndexes(long long values, long long left, long long bound, const char* invalid,
                               std::vector<unsigned int>& out) {
    parseBlocks(values, left, kBytesPerIndex, [&](const char* p, const char* last, bool ends) {
        // The extraction fails on a sign without digits and on a value beyond
        // long long; it tells the end of the input when its scan reached it.
        bool negative = false;
        if (p < last && (*p == '+' || *p == '-')) negative = *p++ == '-';
        const char* const digits = p;
        const unsigned long long limit =
            negative ? 0ULL - static_cast<unsigned long long>(LLONG_MIN) : static_cast<unsigned long long>(LLONG_MAX);
        const unsigned long long cut = limit / 10;
        const unsigned lastDigit = static_cast<unsigned>(limit % 10);
        unsigned long long v = 0;
        bool overflow = false;
        for (; p < last && isDigit(*p); ++p) {
            const unsigned digit = static_cast<unsigned>(*p - '0');
            if (v > cut || (v == cut && digit > lastDigit)) overflow = true;
            else v = v * 10 + digit;
        }
        if (p == digits || overflow) fail(ends && p == last ? "Unexpected end of file" : invalid);
        // Any value below zero is out of range; v is zero for "-0".
        if ((negative && v != 0) || v >= static_cast<unsigned long long>(bound)) fail(invalid);
        out.push_back(static_cast<unsigned int>(v));
        return p;
    });
}

#define SHAPEKIT_INSTANTIATE(T)                                                 \
    template T FieldReader::value<T>(const char*);                              \
    template T FieldReader::delimitedValue<T>(const char*);                     \
    template void FieldReader::coordinates<T>(long long, long long, std::vector<T>&);
SHAPEKIT_GEOMETRY_TYPES(SHAPEKIT_INSTANTIATE)
#undef SHAPEKIT_INSTANTIATE
