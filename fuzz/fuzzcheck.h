// Checks shared by the reader harnesses. A harness feeds its input to a
// reader; an orderly refusal (an error of the library's own classes) is a
// correct answer. Anything else that escapes, every sanitizer report and every
// broken round trip is a failure: under libFuzzer it ends the run and the
// input is kept, under the replay main (replay_main.cpp) the input is
// reported and the run goes on.
#ifndef SHAPEKIT_FUZZ_FUZZCHECK_H
#define SHAPEKIT_FUZZ_FUZZCHECK_H

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

#include "support/exception.h"

namespace fuzzcheck {

// What fail() throws. Not an Exception (which the harnesses take as an orderly
// refusal) nor a std::exception, so that no handler of a harness takes it;
// under libFuzzer it ends in std::terminate, which libFuzzer reports as a
// crash.
struct Failure {
    const char* what;
};

// The detail is written whole, NUL bytes of the input's text included.
[[noreturn]] inline void fail(const char* what, const std::string& detail) {
    std::fprintf(stderr, "\n*** %s\n", what);
    std::fwrite(detail.data(), 1, detail.size(), stderr);
    std::fputc('\n', stderr);
    throw Failure{what};
}

inline std::string describe(const Exception& e) {
    std::ostringstream os;
    os << e;
    return os.str();
}

template <class S>
std::string written(const S& shape) {
    std::ostringstream os;
    shape.write(os);
    return os.str();
}

inline std::string same(const std::string& text) { return text; }

// A triangle-mesh file text without its normal lines: every reading
// normalises the normals again, so their last written digit may move.
inline std::string withoutNormals(const std::string& text) {
    std::istringstream is(text);
    std::string kept, line;
    auto keepLine = [&]() {
        if (!std::getline(is, line)) return false;
        kept += line + "\n";
        return true;
    };
    auto count = [&]() -> long {
        if (!keepLine() || line.size() < 2) return -1;
        return std::strtol(line.c_str() + 1, nullptr, 10);
    };
    if (!keepLine() || !keepLine()) return text;
    for (int section = 0; section < 2; ++section) {
        const long n = count();
        if (n < 0) return text;
        for (long i = 0; i < n; ++i)
            if (!keepLine()) return text;
    }
    keepLine();  // the normals flag
    return kept;
}

// Reads text into a fresh S. When the reader accepts it, the shape's own file
// text must read back without an error and write the same text again: a file
// the system writes is always one it reads. `comparable` drops what a second
// reading may legitimately change (re-normalised normals, say). `use` then
// exercises the shape read, for what the writer alone would not touch.
template <class S, class Use>
void roundTrip(const std::string& text, std::string (*comparable)(const std::string&), Use use) {
    S shape;
    {
        std::istringstream is(text);
        try {
            shape.read(is);
        } catch (const Exception&) {
            return;
        }
    }
    const std::string first = written(shape);
    S again;
    std::istringstream is(first);
    try {
        again.read(is);
    } catch (const Exception& e) {
        fail("the reader refuses the text its writer wrote", first + "\n" + describe(e));
    }
    const std::string second = written(again);
    if (comparable(first) != comparable(second))
        fail("writing, reading and writing again changes the text", first + "\n--- became ---\n" + second);
    use(shape);
}

template <class S>
void roundTrip(const std::string& text) {
    roundTrip<S>(text, same, [](const S&) {});
}

}  // namespace fuzzcheck

#endif
