#ifndef SHAPEKIT_GEOMETRY_TEXTBUFFER_H
#define SHAPEKIT_GEOMETRY_TEXTBUFFER_H

#include <cstddef>
#include <memory>
#include <ostream>
#include <string>

#include "support/numberformat.h"

// Text of a shape file gathered in memory and handed to the stream in large
// pieces, with exactly the characters that writing each piece with `os << x`
// gives. When the stream is in its default number format, numbers are
// formatted here (support/numberformat.h); otherwise every piece goes straight
// to the stream, in order, so that its own settings apply as before.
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
    // int, unsigned int, float, double and long double.
    template <typename T>
    void number(T x) {
        if (direct) {
            os << x;
            return;
        }
        char* const at = buffer.get() + used;
        used = static_cast<std::size_t>(formatNumber(at, at + kNumberTextSize, x) - buffer.get());
        if (used >= kChunk) handOver();
    }
    // Hands the text gathered so far to the stream.
    void flush();

private:
    // Text handed over at a time; the buffer has room for one more number.
    static constexpr std::size_t kChunk = 1 << 16;

    void append(const char* s, std::size_t n);
    void handOver();

    std::ostream& os;
    bool direct;
    std::unique_ptr<char[]> buffer;
    std::size_t used;
};

#endif
