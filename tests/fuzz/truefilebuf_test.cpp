// The stream fuzzer's oracle: each fault of the standard file stream that it
// mends, shown on std::ifstream alone, and the true answer, from the file's
// own text, given by the mended buffer; a file larger than the file stream's
// buffer shows where the fault does not arise.
#include "fuzz/truefilebuf.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "common/sandbox.h"

namespace {

using testkit::Sandbox;
using testkit::writeFile;

// What a file stream over path and the mended buffer over it answer to the
// same steps.
struct Answers {
    std::string fileStream, mended;
};
Answers both(const std::string& path, const std::function<std::string(std::istream&)>& steps) {
    Answers a;
    {
        std::ifstream in(path, std::ios::binary);
        a.fileStream = steps(in);
    }
    TrueFileBuf file(path);
    std::istream in(&file);
    a.mended = steps(in);
    return a;
}

std::string stateOf(const std::istream& is) {
    return is.good() ? "good" : is.bad() ? "bad" : is.fail() ? "fail" : "eof";
}

// A small file, whose first line is read, and a '7' put back in place of
// its line end: the put-back buffer in use.
const std::string kSmall = "8 39\n7 31 28\n39 28\n";
void putBackASeven(std::istream& is) {
    std::string line;
    std::getline(is, line);
    is.putback('7');
}

// Letters in a row, far larger than a file stream's buffer.
std::string letters(std::size_t n) {
    std::string s;
    for (std::size_t i = 0; i < n; ++i) s += static_cast<char>('a' + i % 26);
    return s;
}

TEST(TrueFileBuf, TellsWhereTheReadingStandsWhileAnotherCharacterIsPutBack) {
    Sandbox dir;
    for (const std::string& text : {kSmall, kSmall + letters(20000)}) {
        const std::string path = dir / "f.txt";
        writeFile(path, text);
        const Answers a = both(path, [](std::istream& is) {
            putBackASeven(is);
            std::string told = std::to_string(static_cast<long long>(is.tellg()));
            is.get();
            told += " " + std::to_string(static_cast<long long>(is.tellg()));
            return told;
        });
        SCOPED_TRACE(std::to_string(text.size()) + " bytes");
        // The '7' stands in for the line end at offset 4.
        EXPECT_EQ(a.mended, "4 5");
        // The file stream counts back from the end of what its buffer holds:
        // the whole file, or its first 8191 bytes.
        const long long held = std::min<long long>(static_cast<long long>(text.size()), BUFSIZ - 1);
        EXPECT_EQ(a.fileStream, std::to_string(held - 1) + " " + std::to_string(held));
    }
}

TEST(TrueFileBuf, CountsWhatIsLeftWhileAnotherCharacterIsPutBack) {
    Sandbox dir;
    struct Case {
        std::string text;
        // What the file stream answers: in_avail, then after readsome(-2) a
        // put-back of '2' and two gets.
        std::string fileStream;
    };
    const std::string big = kSmall + letters(20000);
    const Case cases[] = {
        // It counts only what its buffer does not hold. The whole file in its
        // buffer: nothing left, and the put-back buffer
        // stays in use: the '2' is refused with badbit.
        {kSmall, "0 bad -1 -1"},
        // A larger file: the bytes its buffer does not hold, not zero, so the
        // put-back buffer goes, and the '2' takes the line end's place.
        {big, std::to_string(big.size() - (BUFSIZ - 1)) + " good 50 55"},
    };
    for (const Case& c : cases) {
        const std::string path = dir / "f.txt";
        writeFile(path, c.text);
        const Answers a = both(path, [](std::istream& is) {
            putBackASeven(is);
            is.get();
            std::string told = std::to_string(is.rdbuf()->in_avail());
            char buffer[4];
            is.readsome(buffer, -2);
            is.putback('2');
            told += " " + stateOf(is);
            const int first = is.get();
            const int second = is.get();
            return told + " " + std::to_string(first) + " " + std::to_string(second);
        });
        SCOPED_TRACE(std::to_string(c.text.size()) + " bytes");
        EXPECT_EQ(a.fileStream, c.fileStream);
        // True: the bytes after offset 5, and the '2' then the file's '7'.
        EXPECT_EQ(a.mended, std::to_string(c.text.size() - 5) + " good 50 55");
    }

    // Without the readsome, every file stream keeps its put-back buffer and
    // refuses a second character; so does the mended one.
    const std::string path = dir / "f.txt";
    writeFile(path, kSmall);
    const Answers a = both(path, [](std::istream& is) {
        putBackASeven(is);
        is.get();
        is.putback('2');
        return stateOf(is);
    });
    EXPECT_EQ(a.fileStream, "bad");
    EXPECT_EQ(a.mended, "bad");
}

TEST(TrueFileBuf, StepsBackIntoTheFileAfterAReadPastItsBuffer) {
    Sandbox dir;
    const std::string text = letters(20000);
    const std::string path = dir / "f.txt";
    writeFile(path, text);
    struct Read {
        const char* name;
        std::function<void(std::istream&, char*, std::streamsize)> call;
    };
    const Read reads[] = {
        {"read", [](std::istream& is, char* b, std::streamsize n) { is.read(b, n); }},
        {"sgetn", [](std::istream& is, char* b, std::streamsize n) { is.rdbuf()->sgetn(b, n); }},
    };
    // Steps back from offset 17,530, and what they give: the file's bytes,
    // and the file stream's, from where its buffer was last filled (bytes 0
    // to 8,190).
    struct StepBack {
        const char* name;
        std::function<char(std::istream&)> call;
        char truth, fileStream;
    };
    const StepBack steps[] = {
        {"unget, get", [](std::istream& is) { return static_cast<char>(is.unget().get()); }, text[17529], text[8190]},
        {"sungetc, sbumpc",
         [](std::istream& is) {
             is.rdbuf()->sungetc();
             return static_cast<char>(is.rdbuf()->sbumpc());
         },
         text[17529], text[8190]},
        // The old buffer's byte put back is taken for the file's own there.
        {"putback, unget, get",
         [&](std::istream& is) { return static_cast<char>(is.putback(text[8190]).unget().get()); }, text[17528],
         text[8189]},
    };
    for (const Read& r : reads)
        for (const StepBack& s : steps) {
            SCOPED_TRACE(std::string(r.name) + ", then " + s.name);
            const Answers a = both(path, [&](std::istream& is) {
                // The buffer filled from the start, then bytes 1 to 17,529
                // read, most of them past it.
                is.get();
                std::vector<char> bytes(17529);
                r.call(is, bytes.data(), 17529);
                const char c = s.call(is);
                return std::string(1, c) + " " + stateOf(is);
            });
            EXPECT_EQ(a.mended, std::string(1, s.truth) + " good");
            EXPECT_EQ(a.fileStream, std::string(1, s.fileStream) + " good");
        }
}

}  // namespace
