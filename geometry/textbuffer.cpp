#include "geometry/textbuffer.h"

#include <algorithm>
#include <cstring>

TextBuffer::TextBuffer(std::ostream& os)
    : os(os), direct(!hasDefaultNumberFormat(os)), buffer(direct ? nullptr : new char[kChunk + kNumberTextSize]), used(0) {}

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
    used = 0;
    os.write(buffer.get(), static_cast<std::streamsize>(n));
}
