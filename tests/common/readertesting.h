#ifndef SHAPEKIT_TESTS_COMMON_READERTESTING_H
#define SHAPEKIT_TESTS_COMMON_READERTESTING_H

// Checks shared by the shape-file reader tests: number texts at the edges of
// what the readers accept, and the outcome of a reading on a stream that can
// tell its length and on one that cannot.

#include <gtest/gtest.h>

#include <cstddef>
#include <sstream>
#include <string>
#include <vector>

#include "common/errortesting.h"
#include "shape/textwindow.h"
#include "support/fileformaterror.h"

namespace readertesting {

// A stream buffer without positioning: the reader cannot tell the input
// length and extracts every value from the stream.
struct NoSeek : std::stringbuf {
    explicit NoSeek(const std::string& s) : std::stringbuf(s) {}
    pos_type seekoff(off_type, std::ios_base::seekdir, std::ios_base::openmode) override { return pos_type(-1); }
};

// Coordinate texts at the edges of what extraction accepts: signs, missing
// digits, exponents with and without digits, more than one point, other
// number syntaxes, values beyond the range of float, double and long double,
// below float's smallest normal value and far below its smallest subnormal
// value, halfway cases, and long digit strings.
const char* const kEdgeTexts[] = {
    "1.5", "+2", "-0", "-0.0", "5.", ".5", "-.5", "+.5", "+.5e1", "007", "1e5", "1E-3", "5.e3", "1e+2", "1e-2",
    "1e", "1e+", "1e-", "e5", ".", "-", "+", "+-1", "--1", "1.2.3", "1e5.5", "1e5e5", "0x10", "0X1p3", "0x1p3",
    "inf", "-inf", "nan", "infinity", "1,5", "1;", "3.4028235e38", "3.4028236e38", "-3.5e38", "1e39", "1e-38",
    "1e-40", "1e-45", "7e-46", "1e-50", "-1e-50", "1e-400", "1e310", "1e999", "-1e999", "1e4932", "1e4933",
    "1e-4950", "1e-99999", "1e99999", "0.1", "0.3", "16777217", "16777219", "9007199254740993",
    "2.00000011920928955078125", "0.000000000000000000000000000000000000000000001",
    "123456789012345678901234567890", "2147483647", "2147483648", "-2147483648", "-2147483649", "12abc",
};

// Number texts far longer than the blocks that tests shrink the readers'
// buffers to (TextWindow::BlockSize): leading and trailing zeros, long
// fractions and exponents, halfway cases decided by a last digit far out
// (past 17,000 digits, more than any rounding boundary of long double has),
// values beyond every range, and long texts that are no numbers.
inline std::vector<std::string> longTexts() {
    const std::string z(300, '0');
    const std::string far(17000, '0');
    std::string mixed;
    for (int k = 0; k < 40; ++k) mixed += "123456789";
    return {z + "1.5",
            "1.5" + z,
            "0." + z + "15e302",
            "-" + z,
            "+" + z + "e5",
            "." + z,
            z + "7",
            "16777217." + z + "1",
            "16777217." + z,
            "9007199254740993." + z + "1",
            "16777217." + far + "1",
            "16777217" + far + "1e-17001",
            "9007199254740993." + far + "1",
            "-36893488147419103233." + far + "1",
            "0." + std::string(20000, '9'),
            "9007199254740993" + z + "e-300",
            "1e" + z + "3",
            "2e-" + z + "1",
            "1" + std::string(400, '0'),
            "1" + std::string(5000, '0'),
            "0." + std::string(5000, '0') + "1",
            "0." + std::string(400, '9'),
            mixed + "e-350",
            "1." + z + "x",
            "1" + z + "e",
            "1" + z + "e+",
            z + "2147483647",
            z + "2147483648",
            "-" + z + "2147483648",
            std::string(300, '9'),
            std::string(300, 'x')};
}

// values coordinates (as text for a real element type when real is set, as
// integers otherwise) spread over a text many times longer than their digits,
// after shift blanks: blank runs of about two hundred characters between
// them, and every seventh written with three hundred leading zeros. Shifting
// moves every number across the places where a reader that reads ahead in
// blocks has to read on. No blank follows the last number.
inline std::string spreadNumbers(int values, int shift, bool real) {
    const char* const reals[] = {"1.5e-1", "-2", "3.", "0.000123", "7E+2", "-.5"};
    const char* const integers[] = {"15", "-2", "3", "+123", "700", "-5"};
    std::string text(static_cast<std::size_t>(shift), ' ');
    for (int k = 0; k < values; ++k) {
        if (k > 0) text += std::string(static_cast<std::size_t>(180 + k % 41), k % 2 ? ' ' : '\n');
        if (k % 7 == 3) text += std::string(300, '0') + "25";
        else text += (real ? reals : integers)[k % 6];
    }
    return text;
}

// Appends the value bits of x (long double has padding bytes).
template <typename T>
void appendBits(std::string& bytes, T x) {
    const std::size_t size = sizeof(T) > 8 ? 10 : sizeof(T);
    bytes.append(reinterpret_cast<const char*>(&x), size);
}

// What a fresh S reads from text: the value bits of its coordinates in
// iteration order, or "error: " and the what text of the FileFormatError,
// whose where text must be the given one. The stream can tell its length when
// seekable is set, else every value is extracted from it.
template <class S>
std::string outcome(const std::string& text, bool seekable, const char* where) {
    std::istringstream stream(text);
    NoSeek buffer(text);
    std::istream plain(&buffer);
    std::istream& is = seekable ? static_cast<std::istream&>(stream) : plain;
    S s;
    const testkit::Raised error = testkit::raisedBy([&] { s.read(is); });
    if (error) {
        // The what text is for the caller to compare.
        testkit::expectRaised<FileFormatError>(error, where, error.what);
        return "error: " + error.what;
    }
    std::string bytes;
    const auto x = s.toVector();
    for (int i = 0; i < x.getSize(); ++i) appendBits(bytes, x[i]);
    return bytes;
}

// Calls f with a seekable stream over text, then with one that cannot tell
// its length.
template <class F>
void forBothStreams(const std::string& text, F f) {
    std::istringstream seekable(text);
    NoSeek buffer(text);
    std::istream plain(&buffer);
    f(static_cast<std::istream&>(seekable));
    f(plain);
}

// Both kinds of stream give S the same outcome on text.
template <class S>
void expectSameOutcome(const std::string& text, const char* where) {
    EXPECT_EQ(outcome<S>(text, true, where), outcome<S>(text, false, where)) << "text:\n" << text;
}

// A refusal a reading is expected to raise: its what and where texts, offset
// and remark.
struct Refusal {
    std::string what, where;
    long long offset;
    std::string remark;
};

// A text that a reader refuses, read from a stream that can tell its length
// (seekable set) or from one that cannot: the refusal's what text, offset
// and remark.
struct RefusedText {
    const char* label;
    std::string text;
    bool seekable;
    const char* what;
    long long offset;
    std::string remark;
};

// shape reads text from a stream that can tell its length (seekable set) or
// from one that cannot, and is refused with exactly `expected`.
template <class S>
void expectRefusedRead(S& shape, const std::string& text, bool seekable, const Refusal& expected) {
    std::istringstream stream(text);
    NoSeek buffer(text);
    std::istream plain(&buffer);
    try {
        shape.read(seekable ? static_cast<std::istream&>(stream) : plain);
        ADD_FAILURE() << "read";
    } catch (const FileFormatError& e) {
        EXPECT_EQ(e.getWhat(), expected.what);
        EXPECT_EQ(e.getWhere(), expected.where);
        EXPECT_EQ(e.getOffset(), expected.offset);
        EXPECT_EQ(e.getRemark(), expected.remark);
    }
}

// Up to n characters left in is once its state is cleared.
inline std::string nextChars(std::istream& is, std::size_t n) {
    is.clear();
    std::string rest(n, '\0');
    is.read(&rest[0], static_cast<std::streamsize>(n));
    rest.resize(static_cast<std::size_t>(is.gcount()));
    return rest;
}

// f() with the blocks read ahead as small as they go (64 and 100 bytes), so
// that long fields, long blank runs and their ends meet the blocks' edges
// everywhere.
template <class F>
void inSmallBlocks(F f) {
    for (std::size_t block : {64, 100}) {
        SCOPED_TRACE(block);
        TextWindow::BlockSize small(block);
        f();
    }
}

}  // namespace readertesting

#endif
