#include "shape/fieldreader.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <locale>
#include <sstream>
#include <system_error>
#include <type_traits>

#include "shape/textwindow.h"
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
template <typename T, bool Terminated = false>
const char* numberEnd(const char* p, const char* end) {
    // With Terminated set, a blank that ends the scan lies before end, and
    // the scan need not look for end.
    const auto held = [&] { return Terminated || p < end; };
    if (held() && (*p == '+' || *p == '-')) ++p;
    // Digits are told by where their runs end, not counted one by one.
    const char* const integer = p;
    while (held() && isDigit(*p)) ++p;
    bool digits = p != integer;
    if constexpr (ElementTraits<T>::isReal) {
        if (held() && *p == '.') {
            const char* const fraction = ++p;
            while (held() && isDigit(*p)) ++p;
            digits = digits || p != fraction;
        }
        if (digits && held() && (*p == 'e' || *p == 'E')) {
            ++p;
            if (held() && (*p == '+' || *p == '-')) ++p;
            const char* const exponent = p;
            while (held() && isDigit(*p)) ++p;
            if (p == exponent) return nullptr;
        }
    }
    return digits ? p : nullptr;
}

// The value of a number text found by numberEnd, or false when the stream
// would fail on it: out of range for an integer type, or beyond the largest
// finite value of a real type. from_chars rounds correctly, as the C
// library's conversion behind the stream does; a real whose magnitude is too
// small for the type gives the conversion's own result in the C locale,
// which the stream accepts.
template <typename T>
[[gnu::always_inline]] inline bool convertNumber(const char* first, const char* last, T& x) {
    if (*first == '+') ++first;
    const std::from_chars_result r = std::from_chars(first, last, x);
    if (r.ec == std::errc() && r.ptr == last) return true;
    if constexpr (ElementTraits<T>::isReal) {
        if (r.ec == std::errc::result_out_of_range) return convertClassic(first, last, x) && std::isfinite(x);
    }
    return false;
}

// The remark of a coordinate field [first, last) that is a whole number
// outside T's range (a float file's 1e39, say), empty for any other.
template <typename T>
std::string outsideRange(const char* first, const char* last) {
    if (numberEnd<T>(first, last) != last) return std::string();
    T x;
    if (convertNumber(first, last, x)) {
        if constexpr (!ElementTraits<T>::isReal) return std::string();
        else if (std::isfinite(x)) return std::string();
    }
    std::ostringstream remark;
    remark.imbue(std::locale::classic());
    remark << "The number is outside the range of " << ElementTraits<T>::name;
    if constexpr (ElementTraits<T>::isReal) {
        remark.precision(6);
        remark << " (magnitudes up to " << std::numeric_limits<T>::max() << ")";
    } else {
        remark << " (" << std::numeric_limits<T>::min() << " to " << std::numeric_limits<T>::max() << ")";
    }
    return remark.str();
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

template <typename I, bool Terminated = false>
IntegerText integerText(const char* p, const char* last) {
    IntegerText t;
    if ((Terminated || p < last) && (*p == '+' || *p == '-')) t.negative = *p++ == '-';
    const char* const first = p;
    // Accumulated in a local, which stays in a register through the loop; in
    // unsigned arithmetic, which wraps on a run too long, taken again below.
    unsigned long long magnitude = 0;
    for (; Terminated || p < last; ++p) {
        const unsigned digit = static_cast<unsigned>(static_cast<unsigned char>(*p)) - '0';
        if (digit > 9) break;
        magnitude = magnitude * 10 + digit;
    }
    t.digits = p != first;
    t.end = p;
    // A run of digits10 digits or fewer is within I's range.
    if (p - first > std::numeric_limits<I>::digits10) {
        const unsigned long long limit = t.negative
                                             ? 0ULL - static_cast<unsigned long long>(std::numeric_limits<I>::min())
                                             : static_cast<unsigned long long>(std::numeric_limits<I>::max());
        const unsigned long long cut = limit / 10;
        const unsigned lastDigit = static_cast<unsigned>(limit % 10);
        magnitude = 0;
        for (const char* d = first; d < p; ++d) {
            const unsigned digit = static_cast<unsigned>(*d - '0');
            if (magnitude > cut || (magnitude == cut && digit > lastDigit)) {
                t.overflow = true;
                break;
            }
            magnitude = magnitude * 10 + digit;
        }
    }
    t.magnitude = magnitude;
    return t;
}

// The value of an int text without overflow.
inline int intValue(const IntegerText& t) {
    return t.negative ? static_cast<int>(-static_cast<long long>(t.magnitude)) : static_cast<int>(t.magnitude);
}

// The most digits of a number that a value's remark shows, as a report
// shows a field's text: the first ones, then "...".
constexpr std::size_t kDigitsShown = 60;

// The significant digits of the integer text [p, end) (a sign, then digits
// only), as a value's remark shows them.
[[gnu::cold, gnu::noinline]] std::string shownDigits(const char* p, const char* end) {
    if (p < end && (*p == '+' || *p == '-')) ++p;
    while (p < end && *p == '0') ++p;
    if (p == end) return "0";
    const std::size_t n = static_cast<std::size_t>(end - p);
    return n <= kDigitsShown ? std::string(p, end) : std::string(p, kDigitsShown) + "...";
}

// The refusal of an integer field for its value, with remark's remark.
// Cold and apart: off the reading's path.
[[noreturn, gnu::cold, gnu::noinline]] void refuseValue(const char* where, const char* invalid, long long field,
                                                       FieldReader::ValueRemark remark, bool negative,
                                                       const std::string& digits) {
    FileFormatError::raiseAt(where, invalid, field, remark(negative, digits));
}

// ------------------------------------------------------------ long fields

// The number text of a field too long for the buffer, taken in character by
// character as numberEnd reads it (for an integer grammar: a sign and
// digits; for a real one the point and the exponent as well), and kept as a
// short text of the same value: the leading zeros dropped, the significant
// digits kept up to kKeptDigits with a last digit 1 standing for any nonzero
// ones after them, and the decimal exponent worked out. No decimal value of
// fewer significant digits lies strictly between the long text's value and
// the short one's, and every boundary of rounding to a float, double or long
// double (the halfway points, down among the subnormal numbers of long
// double) has fewer, so the conversion rounds both alike, and tells alike
// whether they are out of range.
class LongNumber {
public:
    explicit LongNumber(bool real) : real(real) {}

    // Takes in the characters of [p, q) that continue the number text:
    // returns the first that does not, or null when all of them do.
    const char* scan(const char* p, const char* q) {
        for (; p < q; ++p)
            if (!take(*p)) return p;
        return nullptr;
    }
    // Whether the text is a number, as numberEnd tells: digits, and digits
    // after an exponent's mark.
    bool complete() const { return digits && state != State::exponentMark && state != State::exponentSign; }
    bool isNegative() const { return negative; }
    // For an integer grammar: the significant digits as a value's remark
    // shows them (shownDigits).
    std::string shownDigits() const {
        if (significant.empty()) return "0";
        if (significant.size() <= kDigitsShown && scale == 0) return significant;
        return significant.substr(0, kDigitsShown) + "...";
    }
    // The short text of the same value (for an integer grammar: the sign and
    // the significant digits, so that integerText reads the same value or
    // overflow).
    std::string text() const {
        std::string t;
        if (negative) t += '-';
        else if (plus && !real) t += '+';
        if (significant.empty()) return t + (digits ? "0" : "");
        t += significant;
        if (!real) return t;
        if (sticky) t += '1';
        // Far beyond any finite value or rounding to zero, whatever the
        // digits: kept within what the conversion takes in.
        const long long bound = 100000000;
        long long e = scale + (exponentNegative ? -exponent : exponent) - (sticky ? 1 : 0);
        e = std::max(-bound, std::min(bound, e));
        return t + "e" + std::to_string(e);
    }

private:
    // More significant digits than any boundary of rounding has (long double
    // halfway points among its subnormals have about 11,500), and for an
    // integer more than any 64-bit value and than a value's remark shows.
    static constexpr std::size_t kKeptDigits = 16384;
    static constexpr std::size_t kKeptIntegerDigits = kDigitsShown + 4;
    static constexpr long long kExponentCap = 1000000000000LL;

    enum class State { start, integer, fraction, exponentMark, exponentSign, exponent };

    bool take(char c) {
        const bool digit = isDigit(c);
        switch (state) {
            case State::start:
                state = State::integer;
                if (c == '+' || c == '-') {
                    negative = c == '-';
                    plus = c == '+';
                    return true;
                }
                return take(c);
            case State::integer:
                if (digit) return addDigit(c, false);
                if (!real) return false;
                if (c == '.') {
                    state = State::fraction;
                    return true;
                }
                return exponentStart(c);
            case State::fraction:
                if (digit) return addDigit(c, true);
                return exponentStart(c);
            case State::exponentMark:
                if (c == '+' || c == '-') {
                    exponentNegative = c == '-';
                    state = State::exponentSign;
                    return true;
                }
                if (!digit) return false;
                state = State::exponent;
                return addExponent(c);
            case State::exponentSign:
                if (!digit) return false;
                state = State::exponent;
                return addExponent(c);
            case State::exponent:
                return digit && addExponent(c);
        }
        return false;
    }
    bool exponentStart(char c) {
        if (!digits || (c != 'e' && c != 'E')) return false;
        state = State::exponentMark;
        return true;
    }
    bool addDigit(char c, bool fraction) {
        digits = true;
        const std::size_t kept = real ? kKeptDigits : kKeptIntegerDigits;
        if (significant.empty() && c == '0') {
            if (fraction) --scale;
        } else if (significant.size() < kept) {
            significant += c;
            if (fraction) --scale;
        } else {
            if (!fraction) ++scale;
            if (c != '0') sticky = true;
        }
        return true;
    }
    bool addExponent(char c) {
        exponent = std::min(kExponentCap, exponent * 10 + (c - '0'));
        return true;
    }

    const bool real;
    State state = State::start;
    bool negative = false;
    bool plus = false;
    bool digits = false;
    std::string significant;
    bool sticky = false;
    // The value is significant * 10^(scale + exponent).
    long long scale = 0;
    bool exponentNegative = false;
    long long exponent = 0;
};

// The digits of c's magnitude, for a remark.
[[gnu::cold, gnu::noinline]] std::string magnitudeDigits(long long c) {
    return std::to_string(c < 0 ? 0ULL - static_cast<unsigned long long>(c) : static_cast<unsigned long long>(c));
}

inline bool hasLineEnd(const char* p, const char* q) {
    for (; p < q; ++p)
        if (*p == '\n' || *p == '\r') return true;
    return false;
}

}  // namespace

// ------------------------------------------------------------ text windows

namespace {

// The first block a reader of a stream reads: small, so that a short shape
// followed by other text is read without reading far into it.
constexpr std::size_t kFirstBlock = 256;

}  // namespace

namespace {

// The text of a stream that can tell its length, read into a buffer of the
// reader's own: blocks doubling from kFirstBlock up to the block size, and
// the stream put back at the reader's position when it stops.
class StreamText : public TextWindow {
public:
    // start: where the stream tells it stands, which is where it was left
    // when the text cannot be read ahead after all.
    StreamText(std::istream& is, std::istream::pos_type start)
        : is(is), start(start), anchor(start), block(std::min(kFirstBlock, blockSize())) {
        base = static_cast<long long>(static_cast<std::streamoff>(start));
    }

    // Reads the first block, then looks up the end of the stream, unless the
    // block ended it: false, the stream where it was, when there is nothing
    // to read or the end cannot be looked up. The block comes first because
    // the seeks that look up the end discard a character that the caller
    // put back and has not read, which extraction would read first. Its
    // offsets are counted back from where the stream tells it stands after
    // the block: while such a character is pending, a file stream tells
    // wrongly where it stands, and once the block has read it, truly.
    bool begin() {
        advance(first);
        if (last == first) {
            is.clear();
            return false;
        }
        // A block that ended the input left the stream failed at its end.
        is.clear();
        const std::istream::pos_type after = is.tellg();
        std::istream::pos_type end = after;
        if (!ended && after != std::istream::pos_type(-1)) {
            is.seekg(0, std::ios::end);
            end = is.tellg();
            is.clear();
            is.seekg(after);
        }
        if (after == std::istream::pos_type(-1) || end == std::istream::pos_type(-1) || !is) {
            is.clear();
            is.seekg(start);
            is.clear();
            return false;
        }
        const long long read = static_cast<long long>(last - first);
        anchor = after;
        base = static_cast<long long>(static_cast<std::streamoff>(after)) - read;
        if (!ended) {
            unread = static_cast<long long>(end - after);
            ended = unread <= 0;
        }
        return true;
    }

    bool advance(const char* keep) override {
        const std::size_t kept = static_cast<std::size_t>(last - keep);
        const std::ptrdiff_t dropped = keep - first;
        const std::size_t limit = 2 * blockSize();
        // While the end is not looked up, as much as a block.
        const long long left = unread < 0 ? std::numeric_limits<long long>::max() : unread;
        const std::size_t want = static_cast<std::size_t>(
            std::min<long long>(left, static_cast<long long>(std::min(block, limit > kept ? limit - kept : 0))));
        // A larger buffer first, before anything changes: allocating may fail.
        if (kept + want > capacity) {
            const std::size_t larger = std::max(kept + want, std::min(limit, 2 * capacity));
            std::unique_ptr<char[]> grown(new char[larger]);
            if (kept > 0) std::memcpy(grown.get(), keep, kept);
            buffer.swap(grown);
            capacity = larger;
        } else if (kept > 0 && keep != buffer.get()) {
            std::memmove(buffer.get(), keep, kept);
        }
        base += dropped;
        std::size_t got = 0;
        if (want > 0) {
            is.read(buffer.get() + kept, static_cast<std::streamsize>(want));
            got = static_cast<std::size_t>(is.gcount());
            // A short read ends the input as far as this reader is concerned.
            unread = got < want ? 0 : unread < 0 ? -1 : unread - static_cast<long long>(got);
            block = std::min(2 * block, blockSize());
        }
        first = buffer.get();
        last = first + kept + got;
        ended = unread == 0;
        return got > 0;
    }
    long long remaining(long long offset) const override {
        return unread < 0 ? -1 : offsetOf(last) - offset + unread;
    }
    const char* position() const override { return first; }
    void stopAt(const char* p, std::istream& s) override {
        s.clear();
        s.seekg(anchor + static_cast<std::streamoff>(offsetOf(p) - static_cast<std::streamoff>(anchor)));
        if (p == last && ended) s.setstate(std::ios::eofbit);
    }

private:
    std::istream& is;
    std::istream::pos_type start;
    // A position the stream told truly, from which the others are counted.
    std::istream::pos_type anchor;
    // What the stream holds after the text read; -1 until the end is looked up.
    long long unread = -1;
    std::size_t block;
    std::unique_ptr<char[]> buffer;
    std::size_t capacity = 0;
};

}  // namespace

// ------------------------------------------------------------ the commit check

namespace {

// The slot of a stream's pointer words that holds its commit check.
const int kCommitSlot = std::ios_base::xalloc();
// The slot of a stream's integer words that holds a marked field's offset,
// plus one (0: none).
const int kMarkSlot = std::ios_base::xalloc();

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

TextWindow* FieldReader::attemptBegins(std::istream& is, int& outer) {
    TextWindow* const window = dynamic_cast<TextWindow*>(is.rdbuf());
    if (window) outer = window->attemptBegins();
    return window;
}

void FieldReader::attemptEnds(TextWindow* window, int outer, bool refused, FileFormatError* refusal) {
    window->attemptEnds(outer, refused, refusal);
}

// ------------------------------------------------------------ the reader

FieldReader::FieldReader(std::istream& is, const char* where)
    : is(is),
      where(where),
      classic(is.getloc() == std::locale::classic() && (is.flags() & std::ios::basefield) == std::ios::dec) {}

FieldReader::~FieldReader() = default;

long long FieldReader::countPlace() const {
    return lastPlace >= 0 ? lastPlace : here();
}

void FieldReader::fail(const char* what) const {
    fail(what, countPlace());
}

void FieldReader::fail(const char* what, long long offset) const {
    FileFormatError::raiseAt(where, what, offset);
}

void FieldReader::fail(const char* what, const std::string& remark) const {
    FileFormatError::raiseAt(where, what, countPlace(), remark);
}

void FieldReader::fail(const char* what, long long offset, const std::string& remark) const {
    FileFormatError::raiseAt(where, what, offset, remark);
}

void FieldReader::failAt(long long field, bool atEnd) {
    // The field's text is read at `field`, its report named at `place`.
    const long long place = fieldAt(field);
    if (!atEnd && valueRemark) {
        // An index whose digits read is refused for its value: a long one's
        // text has gone, and a short one is still held (the parse reads
        // nothing on before it refuses a field).
        if (longValue) {
            const LongNumber& n = *static_cast<const LongNumber*>(longValue);
            const std::string s = n.text();
            const IntegerText t = integerText<long long>(s.data(), s.data() + s.size());
            if (t.digits) refuseValue(where, refusal, place, valueRemark, t.negative, n.shownDigits());
        } else if (field >= text->origin() && field < text->offsetOf(text->end())) {
            const char* const p = text->begin() + (field - text->origin());
            const IntegerText t = integerText<long long>(p, text->end());
            if (t.digits) refuseValue(where, refusal, place, valueRemark, t.negative, shownDigits(p, t.end));
        }
    }
    if (!atEnd && rangeRemark && field >= text->origin() && field < text->offsetOf(text->end())) {
        // A coordinate: the remark tells when it is a number outside the
        // type's range (one the parse took whole, held up to a blank or the
        // end of the input).
        const char* const p = text->begin() + (field - text->origin());
        const char* e = p;
        while (e < text->end() && !isFieldBlank(*e)) ++e;
        if (e < text->end() || !text->more()) FileFormatError::raiseAt(where, refusal, place, rangeRemark(p, e));
    }
    if (atEnd) {
        // The field reached the end of the input: the item it is in ended
        // there too, on the field's line (an item on two lines was told of
        // already).
        if (tracking) {
            const int f = static_cast<int>(fieldInRun % run.size) + 1;
            if (f < run.size) text->itemCut(field, f, run);
        }
        fail("Unexpected end of file", offsetOf(text->end()));
    }
    fail(refusal, place);
}

void FieldReader::refuseIndex(const char* invalid, long long c) const {
    const long long at = here();
    if (valueRemark) refuseValue(where, invalid, at, valueRemark, c < 0, magnitudeDigits(c));
    fail(invalid, at);
}

long long FieldReader::offsetOf(const char* p) const {
    return text->offsetOf(p);
}

long long FieldReader::here() const {
    if (mode == Mode::memory) return offsetOf(at);
    return stoppedAt(is);
}

long long FieldReader::stoppedAt(std::istream& is) {
    is.clear();
    // The loader's window knows where it stands, on a pipe as well, where a
    // tell fails.
    if (const TextWindow* window = dynamic_cast<const TextWindow*>(is.rdbuf()))
        return window->offsetOf(window->position());
    const std::istream::pos_type p = is.tellg();
    return p == std::istream::pos_type(-1) ? -1 : static_cast<long long>(static_cast<std::streamoff>(p));
}

void FieldReader::record(long long values, const Group& group) {
    tracking = false;
    if (mode != Mode::memory || group.size < 2) return;
    text->runBegins(offsetOf(at), values, group);
    tracking = text->tracksItems();
    run = group;
    fieldInRun = 0;
    runFields = values;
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
    if (mode == Mode::memory) return text->remaining(offsetOf(at));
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

bool FieldReader::lengthUnknown() {
    return !readAhead() && remaining() < 0;
}

long long FieldReader::passBlanks(long long count) {
    if (readAhead()) return 0;
    const std::ctype<char>& blank = std::use_facet<std::ctype<char>>(is.getloc());
    typedef std::istream::traits_type Traits;
    long long passed = 0;
    for (; passed < count; ++passed) {
        const Traits::int_type c = is.peek();
        if (Traits::eq_int_type(c, Traits::eof())) fail("Unexpected end of file", here());
        if (!blank.is(std::ctype_base::space, Traits::to_char_type(c))) break;
        is.ignore();
    }
    return passed;
}

FieldReader::Room FieldReader::room(long long least, bool hollow) {
    readAhead();
    const long long left = remaining();
    if (left >= 0) return least > left ? Room::lacking : Room::held;
    if (mode != Mode::memory) return Room::held;
    // Held already: nothing to judge later (a stack's levels mostly are).
    if (text->end() - at >= least) return Room::held;
    if (!hollow) return Room::later;
    const long long from = offsetOf(at);
    const bool held = text->reach(from + least);
    at = text->begin() + (from - text->origin());
    findWhole();
    return held ? Room::held : Room::lacking;
}

void FieldReader::refuseRoom(Room found, long long least, const char* invalid, const std::string& remark) {
    if (found == Room::lacking) fail(invalid, remark);
    FileFormatError refused;
    refused.setWhere(where);
    refused.setWhat(invalid);
    refused.setOffset(countPlace());
    refused.setRemark(remark);
    text->claim(least, offsetOf(at), refused);
}

// ------------------------------------------------------------ the text read ahead

bool FieldReader::readAhead() {
    if (mode == Mode::undecided) {
        // As extraction reads nothing from a failed stream, nothing is read
        // from one that its caller left failed (a seek of its own that
        // failed, say): the text there is not the shape's.
        if (is.fail())
            FileFormatError::raiseAt(where, "Stream already failed", -1,
                                     "The stream had already failed when the shape's reading began");
        mode = Mode::stream;
        // Nor from one at its end: extraction reads nothing there either,
        // wherever its buffer was moved to since.
        if (classic && !is.eof()) {
            text = dynamic_cast<TextWindow*>(is.rdbuf());
            if (!text) {
                const std::istream::pos_type start = is.tellg();
                if (start == std::istream::pos_type(-1)) {
                    is.clear();
                } else {
                    std::unique_ptr<StreamText> read(new StreamText(is, start));
                    if (read->begin()) {
                        own = std::move(read);
                        text = own.get();
                    }
                }
            }
            if (text) {
                mode = Mode::memory;
                at = text->position();
                findWhole();
            }
        }
    }
    return mode == Mode::memory;
}

void FieldReader::findWhole() {
    const char* q = text->end();
    while (q > at && !isFieldBlank(q[-1])) --q;
    whole = q;
}

bool FieldReader::readOn(const char*& keep) {
    if (tracking) text->keepLineOf(lineMark);
    // A count may be refused once what follows it is read (fail()).
    if (lastPlace >= text->origin() && lastPlace < offsetOf(keep) && lastPlace != watched) {
        text->watch(lastPlace, false);
        watched = lastPlace;
    }
    const bool read = text->advance(keep);
    keep = at = text->begin();
    findWhole();
    return read;
}

void FieldReader::skipBlanks() {
    for (;;) {
        const char* const e = text->end();
        while (at < e && isFieldBlank(*at)) ++at;
        if (at < e || !text->more()) break;
        readOn(at);
    }
    if (at == text->end()) fail("Unexpected end of file", offsetOf(at));
}

const char* FieldReader::nextField() {
    const char* p = at;
    crossed = false;
    // The line the blank space begins on, for a report of an item split.
    if (tracking) lineMark = offsetOf(at);
    for (;;) {
        const char* q = p;
        const char* const e = text->end();
        while (q < e && isFieldBlank(*q)) ++q;
        if (tracking && !crossed) crossed = hasLineEnd(p, q);
        p = q;
        if (p < whole || !text->more()) break;
        // Nothing more read: the input ended, or the field fills the buffer.
        if (!readOn(p)) break;
    }
    return p;
}

template <bool Glued, class Parse, class ParseLong>
void FieldReader::parseFields(long long values, Parse parse, ParseLong parseLong) {
    // The items of a run followed: a line end in the blank space before a
    // field that is not the first of its item splits the item; the item's
    // fields before it are on the line the blank space begins on. The field
    // is number first + k of the run.
    const long long first = fieldInRun;
    for (long long k = 0; k < values; ++k) {
        // Mostly the blanks before the field and a blank after it are held,
        // and the field is parsed where it is.
        const char* p = at;
        bool lineEnd = false;
        for (; p < whole; ++p) {
            const char c = *p;
            if (!isFieldBlank(c)) break;
            lineEnd |= c == '\n' || c == '\r';
        }
        bool fills = false;
        long long lineAt;
        // No blank before the field: the value before it ended inside a
        // field.
        if (p < whole) {
            if (Glued && p == at && k > 0 && tracking) glued(first + k);
            lineEnd = lineEnd && tracking;
            lineAt = lineEnd ? offsetOf(at) : -1;
        } else {
            if (Glued && at < text->end() && !isFieldBlank(*at) && k > 0 && tracking) glued(first + k);
            p = nextField();
            lineEnd = crossed;
            lineAt = lineMark;
            if (p == text->end() && !text->more()) {
                const int f = tracking ? static_cast<int>((first + k) % run.size) : 0;
                if (f > 0) text->itemCut(lineAt, f, run);
                fail("Unexpected end of file", offsetOf(p));
            }
            fills = p >= whole && text->more();
        }
        if (lineEnd && (first + k) % run.size > 0) {
            text->itemSplit(offsetOf(p), lineAt, static_cast<int>((first + k) % run.size), run);
            tracking = false;
        }
        // For a refusal at the end of the input, which tells of the item.
        if (Glued) fieldInRun = first + k;
        // A field that fills the buffer is read through, unless its number
        // ends in the text held.
        const char* stop = fills ? parseLong(p) : nullptr;
        at = stop ? stop : parse(p, text->end(), p < whole);
    }
    fieldInRun = first + values;
    if (Glued && tracking && values > 0 && at < text->end() && !isFieldBlank(*at)) glued(fieldInRun);
}

void FieldReader::glued(long long next) {
    // The value before `at` ended inside a field (a corner number followed
    // by another without a blank): the fields of the text are to be followed
    // from the text, from inside that field on, whose line the item is on.
    text->itemsDiverge(offsetOf(at), offsetOf(at), static_cast<int>(next % run.size), runFields - next, run);
    tracking = false;
}

template <typename V>
void FieldReader::makeRoom(std::vector<V>& out, long long left) const {
    if (out.size() < out.capacity()) return;
    // As many as are held already (out may gather many runs), or of the
    // values left as many as the text held could still hold (a value and a
    // blank take two characters): room grows with what is read, whatever
    // count was declared.
    const long long held = static_cast<long long>(text->end() - at) / 2;
    const long long room = std::max(static_cast<long long>(out.size()), std::min(left, std::max(held, 1024LL)));
    out.reserve(out.size() + static_cast<std::size_t>(room));
}

void FieldReader::finish() {
    if (mode != Mode::memory) return;
    text->stopAt(at, is);
}

// ------------------------------------------------------------ fields

bool FieldReader::takeHeader(int& type) {
    return readAhead() && text->takeHeader(type);
}

char FieldReader::marker() {
    if (!readAhead()) {
        skipStreamBlanks();
        const char c = static_cast<char>(is.get());
        // Told only for a marker whose field a number may share.
        if (c != '#') noteMarker(c, stoppedAt(is) - 1);
        else markerAt = -1;
        return c;
    }
    skipBlanks();
    noteMarker(*at, offsetOf(at));
    if (markerAt >= 0) holdMarkersField();
    return *at++;
}

void FieldReader::noteMarker(char c, long long offset) {
    markerAt = c != '#' && offset >= 0 ? offset : -1;
}

void FieldReader::holdMarkersField() {
    // Mostly a blank after it is held already.
    while (at >= whole && text->more())
        if (!readOn(at)) break;
    // A field that fills the buffer goes from its marker on as the number
    // is read through: its report is kept first.
    if (at >= whole && text->more()) text->watch(markerAt, false);
}

bool FieldReader::parseInt(const char* first, const char* last, int& value) {
    const IntegerText t = integerText<int>(first, last);
    if (!t.digits || t.overflow) return false;
    value = intValue(t);
    return true;
}

namespace {

// The characters of a long field's number text that fit the text held from
// first on, for a parse in place: null when they run to its end.
inline const char* numberEndsIn(bool real, const char* first, const char* last) {
    LongNumber n(real);
    return n.scan(first, last);
}

}  // namespace

int FieldReader::integer(const char* invalid, ValueRemark remark) {
    if (!readAhead()) {
        skipStreamBlanks();
        lastInteger = here();
        lastPlace = fieldAt(lastInteger);
        int v;
        is >> v;
        // Where the stream stopped: the field's place when nothing was taken.
        if (is.fail()) fail(invalid, fieldAt(here()));
        return v;
    }
    int value = 0;
    const auto parse = [&](const char* first, const char* last, bool) {
        lastInteger = offsetOf(first);
        lastPlace = fieldAt(lastInteger);
        const IntegerText t = integerText<int>(first, last);
        if (!t.digits || t.overflow) {
            if (t.digits && remark)
                refuseValue(where, invalid, lastPlace, remark, t.negative, shownDigits(first, t.end));
            fail(invalid, lastPlace);
        }
        value = intValue(t);
        return t.end;
    };
    parseFields<false>(1, parse, [&](const char* first) {
        if (numberEndsIn(false, first, text->end())) return static_cast<const char*>(nullptr);
        lastInteger = offsetOf(first);
        lastPlace = fieldAt(lastInteger);
        LongNumber n(false);
        bool atEnd;
        const char* stop = readThrough(n, first, atEnd);
        const std::string t = n.text();
        if (!parseInt(t.data(), t.data() + t.size(), value)) {
            if (n.complete() && remark)
                refuseValue(where, invalid, lastPlace, remark, n.isNegative(), n.shownDigits());
            fail(invalid, lastPlace);
        }
        return stop;
    });
    return value;
}

template <class Number>
const char* FieldReader::readThrough(Number& n, const char* first, bool& atEnd) {
    // The field's report, for its refusal once its text has gone.
    text->watch(offsetOf(first), false);
    const char* stop = n.scan(first, text->end());
    while (!stop) {
        const char* keep = text->end();
        if (!readOn(keep)) {
            atEnd = true;
            return at;
        }
        stop = n.scan(at, text->end());
    }
    atEnd = false;
    return stop;
}

bool FieldReader::optionalNumber(const char* invalid, long long& value) {
    if (!readAhead()) {
        char marker;
        if (!(is >> marker)) {
            if (!is.eof()) fail(invalid, stoppedAt(is));
            return false;
        }
        if (marker != '#') noteMarker(marker, stoppedAt(is) - 1);
        else markerAt = -1;
        is >> std::ws;
        const long long numberAt = is.eof() ? -1 : stoppedAt(is);
        if (!(is >> value)) {
            if (is.eof()) fail("Unexpected end of file", stoppedAt(is));
            fail(invalid, fieldAt(numberAt));
        }
        return true;
    }
    for (;;) {
        const char* const e = text->end();
        while (at < e && isFieldBlank(*at)) ++at;
        if (at < e || !text->more()) break;
        readOn(at);
    }
    if (at == text->end()) return false;
    noteMarker(*at, offsetOf(at));
    if (markerAt >= 0) holdMarkersField();
    ++at;
    // Extraction tells the end of the input when its scan reached it.
    const auto take = [&](const IntegerText& t, long long field, bool atEnd) {
        if (!t.digits || t.overflow) {
            if (atEnd) fail("Unexpected end of file", offsetOf(text->end()));
            fail(invalid, fieldAt(field));
        }
        value = t.negative ? static_cast<long long>(0ULL - t.magnitude) : static_cast<long long>(t.magnitude);
    };
    const auto parse = [&](const char* first, const char* last, bool) {
        const IntegerText t = integerText<long long>(first, last);
        take(t, offsetOf(first), !text->more() && t.end == last);
        return t.end;
    };
    parseFields<false>(1, parse, [&](const char* first) {
        return longField(false, first, [&](const LongNumber& n, long long field, bool atEnd, const char*) {
            const std::string s = n.text();
            take(integerText<long long>(s.data(), s.data() + s.size()), field, atEnd);
        });
    });
    return true;
}

template <class Use>
const char* FieldReader::longField(bool real, const char* first, Use use) {
    if (numberEndsIn(real, first, text->end())) return nullptr;
    const long long field = offsetOf(first);
    LongNumber n(real);
    bool atEnd;
    const char* stop = readThrough(n, first, atEnd);
    use(n, field, atEnd, stop);
    return stop;
}

template <bool Glued, typename V, class Parse, class ParseLong>
void FieldReader::parseInto(long long values, std::vector<V>& out, Parse parse, ParseLong parseLong) {
    for (long long left = values; left > 0;) {
        makeRoom(out, left);
        const long long n = std::min(left, static_cast<long long>(out.capacity() - out.size()));
        parseFields<Glued>(n, parse, parseLong);
        left -= n;
    }
    tracking = false;
}

template <typename T>
void FieldReader::coordinates(long long values, std::vector<T>& out, const Group& group, const char* invalid) {
    if (values <= 0) return;
    if (!readAhead()) {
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
    // Kept by the reader rather than by the parse, which holds no more than
    // it did before refusals told their place (one instruction per value).
    refusal = invalid;
    rangeRemark = &outsideRange<T>;
    valueRemark = nullptr;
    constexpr bool real = ElementTraits<T>::isReal;
    const auto parse = [&](const char* first, const char* last, bool terminated) {
        const char* stop = terminated ? numberEnd<T, true>(first, last) : numberEnd<T>(first, last);
        T x;
        if (!stop || (stop < last && !isFieldBlank(*stop)) || !convertNumber(first, stop, x)) failAt(offsetOf(first));
        if constexpr (real)
            if (!std::isfinite(x)) failAt(offsetOf(first));
        out.push_back(x);
        return stop;
    };
    const auto parseLong = [&](const char* first) {
        return longField(real, first, [&](const LongNumber& n, long long field, bool atEnd, const char* stop) {
            const std::string s = n.text();
            T x;
            if (!n.complete() || (!atEnd && !isFieldBlank(*stop))) failAt(field);
            // The text of the same value tells whether it lies outside T's
            // range.
            bool held = convertNumber(s.data(), s.data() + s.size(), x);
            if constexpr (real) held = held && std::isfinite(x);
            if (!held) FileFormatError::raiseAt(where, refusal, field, outsideRange<T>(s.data(), s.data() + s.size()));
            out.push_back(x);
        });
    };
    parseInto<false>(values, out, parse, parseLong);
}

void FieldReader::readIndexes(long long values, long long bound, const char* invalid, std::vector<unsigned int>& out,
                              const Group& group) {
    if (values <= 0) return;
    if (!readAhead()) {
        for (long long k = 0; k < values; ++k) {
            long long c;
            if (!(is >> c)) {
                if (is.eof()) fail("Unexpected end of file", here());
                fail(invalid, fieldAt(here()));
            }
            if (c < 0 || c >= bound) refuseIndex(invalid, c);
            out.push_back(static_cast<unsigned int>(c));
        }
        return;
    }
    record(values, group);
    refusal = invalid;
    rangeRemark = nullptr;
    const auto take = [&](const IntegerText& t, long long field, bool atEnd) {
        // The extraction tells the end of the input when its scan reached it.
        if (!t.digits || t.overflow) failAt(field, atEnd);
        // Any value below zero is out of range; the magnitude is zero for "-0".
        if ((t.negative && t.magnitude != 0) || t.magnitude >= static_cast<unsigned long long>(bound)) failAt(field);
        out.push_back(static_cast<unsigned int>(t.magnitude));
    };
    const auto parse = [&](const char* first, const char* last, bool terminated) {
        const IntegerText t =
            terminated ? integerText<long long, true>(first, last) : integerText<long long>(first, last);
        take(t, offsetOf(first), !text->more() && t.end == last);
        return t.end;
    };
    const auto parseLong = [&](const char* first) {
        return longField(false, first, [&](const LongNumber& n, long long field, bool atEnd, const char*) {
            const std::string s = n.text();
            // For the remark of its refusal (failAt).
            longValue = &n;
            take(integerText<long long>(s.data(), s.data() + s.size()), field, atEnd);
            longValue = nullptr;
        });
    };
    parseInto<true>(values, out, parse, parseLong);
}

void FieldReader::indexes(long long values, long long bound, const char* invalid, std::vector<unsigned int>& out,
                          const Group& group) {
    valueRemark = nullptr;
    readIndexes(values, bound, invalid, out, group);
}

void FieldReader::indexes(long long values, long long bound, const char* invalid, std::vector<unsigned int>& out,
                          const Group& group, ValueRemark remark) {
    valueRemark = remark;
    longValue = nullptr;
    readIndexes(values, bound, invalid, out, group);
}

void FieldReader::markLastField() {
    is.iword(kMarkSlot) = static_cast<long>(lastPlace + 1);
    if (mode == Mode::memory && lastPlace >= 0) text->watch(lastPlace, true);
}

long long FieldReader::marked(std::istream& is) {
    return static_cast<long long>(is.iword(kMarkSlot)) - 1;
}

void FieldReader::unmark(std::istream& is) {
    is.iword(kMarkSlot) = 0;
}

#define SHAPEKIT_INSTANTIATE(T) \
    template void FieldReader::coordinates<T>(long long, std::vector<T>&, const Group&, const char*);
SHAPEKIT_GEOMETRY_TYPES(SHAPEKIT_INSTANTIATE)
#undef SHAPEKIT_INSTANTIATE
