/*
 * Gathers text in a heap buffer of kChunk bytes plus room for one number and writes it to the
 * stream a chunk at a time. When the constructor finds the stream's number format unsupported,
 * each piece is passed straight through instead, and streamRoundTrip does the direct path for
 * coordinates.
 */
#include "geometry/textbuffer.h"

#include <algorithm>
#include <cstring>

TextBuffer::TextBuffer(std::ostream& os)
    : os(os),
      direct(!streamNumberFormat(os, format)),
      buffer(direct ? nullptr : new char[kChunk + kNumberTextSize]),
      used(0) {}

void TextBuffer::put(const char* s) {
    if (direct) {
        os << s;
        return;
    }
    append(s, std::strlen(s));
}

void TextBuffer::put(const std::string& s) {
    if (direct) {
        os << s;
        return;
    }
    append(s.data(), s.size());
}

void TextBuffer::append(const char* s, std::size_t n) {
    while (n > 0) {
        // Copies only up to the chunk boundary, so string text never spills into the room kept for
        // a number.
        const std::size_t k = std::min(n, kChunk - used);
        std::memcpy(buffer.get() + used, s, k);
        used += k;
        s += k;
        n -= k;
        if (used >= kChunk) handOver();
    }
}

void TextBuffer::flush() {
    if (used > 0) handOver();
}

void TextBuffer::handOver() {
    const std::size_t n = used;
    // Emptied before the write, so a write that throws leaves nothing for flush to send a second
    // time.
    used = 0;
    os.write(buffer.get(), static_cast<std::streamsize>(n));
}

template <typename T>
void TextBuffer::streamRoundTrip(T x) {
    const std::streamsize precision = os.precision();
    const std::streamsize wanted = roundTripPrecision(x, os.flags(), precision);
    if (wanted == precision) {
        os << x;
        return;
    }
    // Put back also when the insertion raises the stream's failure.
    struct Restore {
        std::ostream& os;
        std::streamsize precision;
        ~Restore() { os.precision(precision); }
    } restore{os, precision};
    os.precision(wanted);
    os << x;
}

template void TextBuffer::streamRoundTrip<float>(float);
template void TextBuffer::streamRoundTrip<double>(double);
template void TextBuffer::streamRoundTrip<long double>(long double);
