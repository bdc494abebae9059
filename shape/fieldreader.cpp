#include "shape/fieldreader.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <locale>
#include <system_error>
#include <type_traits>

#include "support/elementtraits.h"
#include "support/exception.h"
#include "support/fileformaterror.h"
#include "support/numberformat.h"

namespace {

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
// small for the type gives the conversion's own result in the C locale,
// which the stream accepts.
template <typename T>
bool convertNumber(const char* first, const char* last, T& x) {
    if (*first == '+') ++first;
    const std::from_chars_result r = std::from_chars(first, last, x);
    if (r.ec == std::errc() && r.ptr == last) return true;
    if constexpr (ElementTraits<T>::isReal) {
        if (r.ec == std::errc::result_out_of_range) return convertClassic(first, last, x) && std::isfinite(x);
    }
    return false;
}

// The integer text of formatted extraction into an I from p: an optional
// sign and the decimal digits up to the first other character, taken in as a
// magnitude while it stays within I's range. end is the end of the digits;
// digits tells whether there was one, and overflow whether the value passed
// I's range.
struct IntegerText {
    const char* end;
    bool negative = false;
    bool digits = false;
    bool overflow = false;
    unsigned long long magnitude = 0;
};

template <typename I>
IntegerText integerText(const char* p, const char* last) {
    IntegerText t;
    if (p < last && (*p == '+' || *p == '-')) t.negative = *p++ == '-';
    const unsigned long long limit = t.negative ? 0ULL - static_cast<unsigned long long>(std::numeric_limits<I>::min())
                                                : static_cast<unsigned long long>(std::numeric_limits<I>::max());
    const unsigned long long cut = limit / 10;
    const unsigned lastDigit = static_cast<unsigned>(limit % 10);
    const char* const first = p;
    // Accumulated in locals, which stay in registers through the loop.
    unsigned long long magnitude = 0;
    bool overflow = false;
    for (; p < last && isDigit(*p); ++p) {
        const unsigned digit = static_cast<unsigned>(*p - '0');
        if (magnitude > cut || (magnitude == cut && digit > lastDigit)) overflow = true;
        else magnitude = magnitude * 10 + digit;
    }
    t.magnitude = magnitude;
    t.overflow = overflow;
    t.digits = p != first;
    t.end = p;
    return t;
}

// The value of an int text without overflow.
inline int intValue(const IntegerText& t) {
    return t.negative ? static_cast<int>(-static_cast<long long>(t.magnitude)) : static_cast<int>(t.magnitude);
}

// Bytes read ahead at first, and per coordinate for a block that is to hold
// a run of coordinates: more than the writer spends on any value, so that one
// block usually holds a whole point set without reading far into what
// follows it.
constexpr long long kMinBlock = 256;
constexpr long long kBytesPerValue = 32;
// The same for a list of small numbers such as corner numbers.
constexpr long long kBytesPerIndex = 12;

}  // namespace

// ------------------------------------------------------------ the layout

namespace {

// The slot of a stream's pointer words that holds its layout.
const int kLayoutSlot = std::ios_base::xalloc();

// Runs that the shared list keeps room for between files.
constexpr std::size_t kKeptRuns = 4096;

// The list of runs that a thread's layouts share, and whether one holds it.
struct SharedRuns {
    std::vector<FieldReader::Run> runs;
    bool inUse = false;
};

SharedRuns& sharedRuns() {
    static thread_local SharedRuns shared;
    return shared;
}

}  // namespace

FieldReader::Layout::Layout(std::istream& is) : is(is) {
    SharedRuns& shared = sharedRuns();
    list = shared.inUse ? &own : &shared.runs;
    shared.inUse = true;
    list->clear();
    is.pword(kLayoutSlot) = this;
}

FieldReader::Layout::~Layout() {
    if (is.pword(kLayoutSlot) == this) is.pword(kLayoutSlot) = nullptr;
    if (list == &own) return;
    // A list grown for a file of many levels is not kept.
    if (list->capacity() > kKeptRuns) std::vector<Run>().swap(*list);
    sharedRuns().inUse = false;
}

FieldReader::Layout* FieldReader::Layout::of(std::istream& is) {
    return static_cast<Layout*>(is.pword(kLayoutSlot));
}

// ------------------------------------------------------------ the commit check

namespace {

// The slot of a stream's pointer words that holds its commit check.
const int kCommitSlot = std::ios_base::xalloc();

}  // namespace

FieldReader::CommitCheck::CommitCheck(std::istream& is, const void* shape) : is(is), shape(shape) {
    is.pword(kCommitSlot) = this;
}

FieldReader::CommitCheck::~CommitCheck() {
    if (is.pword(kCommitSlot) == this) is.pword(kCommitSlot) = nullptr;
}

void FieldReader::beforeCommitOf(std::istream& is, const void* shape) {
    CommitCheck* const c = static_cast<CommitCheck*>(is.pword(kCommitSlot));
    if (!c || c->shape != shape || c->done) return;
    c->check();
    c->done = true;
}

// ------------------------------------------------------------ the reader

FieldReader::FieldReader(std::istream& is, const char* where)
    : is(is),
      where(where),
      layout(Layout::of(is)),
      classic(is.getloc() == std::locale::classic() && (is.flags() & std::ios::basefield) == std::ios::dec) {}

void FieldReader::fail(const char* what) const {
    fail(what, lastInteger >= 0 ? lastInteger : here());
}

void FieldReader::fail(const char* what, long long offset) const {
    FileFormatError::raiseAt(where, what, offset);
}

void FieldReader::failAt(const char* first, bool atEnd) const {
    if (atEnd) fail("Unexpected end of file", offsetOf(text.size()));
    fail(refusal, offsetOf(first));
}

long long FieldReader::offsetOf(std::size_t p) const {
    return static_cast<long long>(static_cast<std::streamoff>(start)) + dropped + static_cast<long long>(p);
}

long long FieldReader::here() const {
    if (mode == Mode::memory) return offsetOf(at);
    return stoppedAt(is);
}

long long FieldReader::stoppedAt(std::istream& is) {
    is.clear();
    const std::istream::pos_type p = is.tellg();
    return p == std::istream::pos_type(-1) ? -1 : static_cast<long long>(static_cast<std::streamoff>(p));
}

void FieldReader::record(long long values, const Group& group) {
    if (!layout || group.size < 2) return;
    long long begin = -1;
    if (mode == Mode::memory) {
        begin = offsetOf(at);
    } else if (!is.eof()) {
        const std::istream::pos_type p = is.tellg();
        if (p != std::istream::pos_type(-1)) begin = static_cast<long long>(static_cast<std::streamoff>(p));
        is.clear(is.rdstate() & ~std::ios::failbit);
    }
    if (begin >= 0) layout->add(Run{begin, values, group});
}

// ------------------------------------------------------------ the stream itself

void FieldReader::skipStreamBlanks() {
    if (is.eof()) fail("Unexpected end of file", here());
    is >> std::ws;
    if (is.eof() || !is) fail("Unexpected end of file", here());
}

template <typename V>
V FieldReader::streamValue(const char* invalid) {
    skipStreamBlanks();
    V v;
    is >> v;
    if (is.fail()) fail(invalid, here());
    return v;
}

long long FieldReader::remaining() {
    if (mode == Mode::memory) return static_cast<long long>(text.size() - at) + unread;
    if (is.eof()) return 0;
    const std::istream::pos_type here = is.tellg();
    if (here == std::istream::pos_type(-1)) {
        is.clear();
        return -1;
    }
    // The end is looked up once: moving the stream discards its buffer.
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

// ------------------------------------------------------------ the text read ahead

bool FieldReader::readAhead() {
    if (mode == Mode::undecided) {
        const long long left = classic ? remaining() : -1;
        mode = left > 0 ? Mode::memory : Mode::stream;
        if (mode == Mode::memory) {
            start = is.tellg();
            unread = left;
            block = kMinBlock;
        }
    }
    return mode == Mode::memory;
}

void FieldReader::wantBlock(long long bytes) {
    block = std::max(block, bytes);
}

void FieldReader::readBlock() {
    // What has been parsed goes first: what stays is the start of one field
    // at most, so the text never holds much more than a block.
    if (at > 0) {
        text.erase(0, at);
        dropped += static_cast<long long>(at);
        whole = whole > at ? whole - at : 0;
        at = 0;
    }
    const std::size_t old = text.size();
    const long long want = std::min(block, unread);
    text.resize(old + static_cast<std::size_t>(want));
    is.read(&text[old], static_cast<std::streamsize>(want));
    const long long got = is.gcount();
    text.resize(old + static_cast<std::size_t>(got));
    // A short read ends the input as far as this reader is concerned.
    unread = got < want ? 0 : unread - got;
    // Blocks double in size, so the text is copied a bounded number of times.
    block *= 2;
    for (std::size_t i = text.size(); i > old; --i)
        if (isFieldBlank(text[i - 1])) {
            whole = i;
            break;
        }
}

void FieldReader::skipBlanks() {
    for (;;) {
        while (at < text.size() && isFieldBlank(text[at])) ++at;
        if (at < text.size() || unread == 0) break;
        readBlock();
    }
    if (at == text.size()) fail("Unexpected end of file", offsetOf(at));
}

void FieldReader::readUpTo(std::size_t p) {
    at = p;
    for (;;) {
        readBlock();
        while (at < text.size() && isFieldBlank(text[at])) ++at;
        if (at < whole || unread == 0) break;
    }
}

template <class Parse>
void FieldReader::parseFields(long long values, Parse parse) {
    for (long long k = 0; k < values; ++k) {
        std::size_t p = at;
        while (p < text.size() && isFieldBlank(text[p])) ++p;
        // A field is parsed only once a blank after it, or the end of the
        // input, is in the text.
        if (p >= whole && unread > 0) {
            readUpTo(p);
            p = at;
        }
        if (p == text.size()) fail("Unexpected end of file", offsetOf(p));
        const char* const first = text.data() + p;
        at = static_cast<std::size_t>(parse(first, text.data() + text.size()) - text.data());
    }
}

void FieldReader::finish() {
    if (mode != Mode::memory) return;
    is.clear();
    is.seekg(start + static_cast<std::streamoff>(dropped + static_cast<long long>(at)));
    if (at == text.size() && unread == 0) is.setstate(std::ios::eofbit);
}

// ------------------------------------------------------------ fields

char FieldReader::marker() {
    if (!readAhead()) {
        skipStreamBlanks();
        return static_cast<char>(is.get());
    }
    skipBlanks();
    return text[at++];
}

bool FieldReader::parseInt(const char* first, const char* last, int& value) {
    const IntegerText t = integerText<int>(first, last);
    if (!t.digits || t.overflow) return false;
    value = intValue(t);
    return true;
}

int FieldReader::integer(const char* invalid) {
    if (!readAhead()) {
        skipStreamBlanks();
        lastInteger = here();
        return streamValue<int>(invalid);
    }
    int value = 0;
    parseFields(1, [&](const char* first, const char* last) {
        lastInteger = offsetOf(first);
        const IntegerText t = integerText<int>(first, last);
        if (!t.digits || t.overflow) fail(invalid, lastInteger);
        value = intValue(t);
        return t.end;
    });
    return value;
}

template <typename T>
void FieldReader::coordinates(long long values, std::vector<T>& out, const Group& group, const char* invalid) {
    if (values <= 0) return;
    if (!readAhead()) {
        record(values, group);
        for (long long k = 0; k < values; ++k) {
            const T x = streamValue<T>(invalid);
            // Delimited: "2.5" is not 2 for an int reader.
            const std::istream::int_type next = is.peek();
            if (next != std::istream::traits_type::eof() && !std::isspace(next)) fail(invalid, here());
            is.clear(is.rdstate() & ~std::ios::failbit);
            if constexpr (ElementTraits<T>::isReal)
                if (!std::isfinite(x)) fail(invalid, here());
            out.push_back(x);
        }
        return;
    }
    record(values, group);
    wantBlock(values * kBytesPerValue + kMinBlock);
    // Kept by the reader rather than by the parse, which holds no more than
    // it did before refusals told their place (one instruction per value).
    refusal = invalid;
    parseFields(values, [&](const char* first, const char* last) {
        const char* stop = numberEnd<T>(first, last);
        T x;
        if (!stop || (stop < last && !isFieldBlank(*stop)) || !convertNumber(first, stop, x)) failAt(first);
        if constexpr (ElementTraits<T>::isReal)
            if (!std::isfinite(x)) failAt(first);
        out.push_back(x);
        return stop;
    });
}

void FieldReader::indexes(long long values, long long bound, const char* invalid, std::vector<unsigned int>& out,
                          const Group& group) {
    if (values <= 0) return;
    if (!readAhead()) {
        record(values, group);
        for (long long k = 0; k < values; ++k) {
            long long c;
            if (!(is >> c)) {
                const char* what = is.eof() ? "Unexpected end of file" : invalid;
                fail(what, here());
            }
            if (c < 0 || c >= bound) fail(invalid, here());
            out.push_back(static_cast<unsigned int>(c));
        }
        return;
    }
    record(values, group);
    wantBlock(values * kBytesPerIndex + kMinBlock);
    refusal = invalid;
    parseFields(values, [&](const char* first, const char* last) {
        const IntegerText t = integerText<long long>(first, last);
        // The extraction tells the end of the input when its scan reached it.
        if (!t.digits || t.overflow) failAt(first, unread == 0 && t.end == last);
        // Any value below zero is out of range; the magnitude is zero for "-0".
        if ((t.negative && t.magnitude != 0) || t.magnitude >= static_cast<unsigned long long>(bound)) failAt(first);
        out.push_back(static_cast<unsigned int>(t.magnitude));
        return t.end;
    });
}

#define SHAPEKIT_INSTANTIATE(T) \
    template void FieldReader::coordinates<T>(long long, std::vector<T>&, const Group&, const char*);
SHAPEKIT_GEOMETRY_TYPES(SHAPEKIT_INSTANTIATE)
#undef SHAPEKIT_INSTANTIATE
