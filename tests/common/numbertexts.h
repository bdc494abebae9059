#ifndef SHAPEKIT_TESTS_COMMON_NUMBERTEXTS_H
#define SHAPEKIT_TESTS_COMMON_NUMBERTEXTS_H

// Number texts at the edges of what the shape-file readers accept, and a
// stream buffer that makes a reader fall back to formatted extraction.

#include <sstream>
#include <string>

namespace numbertexts {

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

}  // namespace numbertexts

#endif
