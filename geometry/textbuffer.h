#ifndef SHAPEKIT_GEOMETRY_TEXTBUFFER_H
#define SHAPEKIT_GEOMETRY_TEXTBUFFER_H

#include <cstddef>
#include <memory>
#include <ostream>
#include <string>

#include "support/elementtraits.h"
#include "support/numberformat.h"

// Text of a shape file gathered in memory and handed to the stream in large
// pieces, with exactly the characters that writing each piece with `os << x`
// gives (for coordinates, at the precision roundTrip chooses). When the
// stream's number format is one that support/numberformat.h reproduces
// (general notation with any precision up to kMaxNumberPrecision, show-point
// allowed), numbers are formatted here; otherwise every piece goes straight to
// the stream, in order, so that its own settings apply as before.
//
// Text is handed over whenever the buffer fills and by flush(); the
// destructor drops what is left, so a writer that fails half-way writes no
// more. Stream failures surface as the stream reports them (its exception
// mask is the caller's: ShapeText::guardedWrite for the shape writers).
class TextBuffer {
public:
    explicit TextBuffer(std::ostream& os);
    TextBuffer(const TextBuffer&) = delete;
    TextBuffer& operator=(const TextBuffer&) = delete;

    void put(char c) {
        if (direct) {
            os << c;
            return;
        }
        buffer[used++] = c;
        if (used >= kChunk) handOver();
    }
    void put(const char* s);
    void put(const std::string& s);
    // int, unsigned int, float, double and long double, as `os << x`.
    template <typename T>
    void number(T x) {
        if (direct) {
            os << x;
            return;
        }
        char* const at = buffer.get() + used;
        char* end;
        if constexpr (ElementTraits<T>::isIntegral)
            end = formatDecimal(at, at + kNumberTextSize, x);
        else
            end = formatNumber(at, at + kNumberTextSize, x, format);
        used = static_cast<std::size_t>(end - buffer.get());
        if (used >= kChunk) handOver();
    }
    // A coordinate, which the shape readers must take back unchanged: a real
    // as `os << x` writes it with the stream's precision raised just enough
    // for the text to read back as x (roundTripPrecision,
    // support/numberformat.h), and the precision then put back; so with the
    // fewest significant digits, at least the stream's precision, in general
    // notation. An int as number(x).
    template <typename T>
    void roundTrip(T x) {
        if constexpr (ElementTraits<T>::isIntegral) {
            number(x);
        } else {
            if (direct) {
                streamRoundTrip(x);
                return;
            }
            char* const at = buffer.get() + used;
            used = static_cast<std::size_t>(formatRoundTrip(at, at + kNumberTextSize, x, format) - buffer.get());
            if (used >= kChunk) handOver();
        }
    }
    // Hands the text gathered so far to the stream.
    void flush();

private:
    // Text handed over at a time; the buffer has room for one more number.
    static constexpr std::size_t kChunk = 1 << 16;

    void append(const char* s, std::size_t n);
    void handOver();
    template <typename T>
    void streamRoundTrip(T x);

    std::ostream& os;
    // The stream's number format, where the formatter reproduces it.
    NumberFormat format;
    bool direct;
    std::unique_ptr<char[]> buffer;
    std::size_t used;
};

#endif
