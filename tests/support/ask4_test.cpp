/*
 * Tests the ask4 prompt-and-read helpers by pointing std::cin at a string and capturing std::cout
 * through a Console guard. Each test builds a Console, calls ask4string, ask4int, ask4uint or
 * ask4float, and then checks four things: the returned value, the "<Input> label: " prompt text,
 * the fail state of std::cin and the input left unread. A Console must outlive the calls it
 * covers, because its destructor puts the original buffers back.
 */
#include <gtest/gtest.h>

#include <iostream>
#include <sstream>
#include <string>

#include "support/ask4.h"

namespace {

// Feeds standard input from a string and captures standard output.
class Console {
public:
    explicit Console(const std::string& input)
        : in(input), savedIn(std::cin.rdbuf(in.rdbuf())), savedOut(std::cout.rdbuf(out.rdbuf())) {
        // A failed read earlier in the same test binary can leave failbit set on std::cin, so each
        // Console starts from a good stream state.
        std::cin.clear();
    }
    ~Console() {
        std::cin.rdbuf(savedIn);
        std::cout.rdbuf(savedOut);
        // Clearing again on exit keeps this test's failed reads from reaching later code that uses
        // the real std::cin.
        std::cin.clear();
    }
    std::string prompt() const { return out.str(); }
    std::string rest() {
        std::string r;
        // Using '\0' as the delimiter reads everything left to the end of the input, which shows
        // exactly what a helper left unconsumed.
        std::getline(in, r, '\0');
        return r;
    }

private:
    std::istringstream in;
    std::ostringstream out;
    std::streambuf* savedIn;
    std::streambuf* savedOut;
};

TEST(Ask4Test, StringPromptsAndReadsOneWord) {
    Console console("  abc def\n");
    EXPECT_EQ(ask4string("Run id"), "abc");
    EXPECT_EQ(console.prompt(), "<Input> Run id: ");
    // Only one whitespace-delimited word is taken after the leading spaces are skipped, so the
    // space before "def" and the newline stay in the stream.
    EXPECT_EQ(console.rest(), " def\n");
}

TEST(Ask4Test, StringAtEndOfInputIsEmpty) {
    for (const char* input : {"", "   \n\t "}) {
        Console console(input);
        EXPECT_EQ(ask4string("Name"), "") << '"' << input << '"';
        // Input that is empty or only whitespace gives no word: the result is "" and failbit stays
        // set.
        EXPECT_TRUE(std::cin.fail());
    }
}

TEST(Ask4Test, NumbersAndTheirFailedReads) {
    const struct {
        const char* input;
        int i;
        unsigned u;
        float f;
        bool ok;  // whether the int read succeeds
    } cases[] = {
        {"42", 42, 42u, 42.0f, true},
        {"  -7 rest", -7, 4294967289u, -7.0f, true},
        {"2.5", 2, 2u, 2.5f, true},
        {"abc", 0, 0u, 0.0f, false},
        {"", 0, 0u, 0.0f, false},
        {"99999999999", 0, 0u, 99999999999.0f, false},
    };
    // A fresh Console for each reader keeps one read's failure from affecting the next. "-7" read
    // as unsigned gives 4294967289, which is 2^32 - 7. "2.5" stops the integer reads at the dot,
    // giving 2. "99999999999" is too large for int and unsigned, so those reads fail with 0, while
    // float still reads it.
    for (const auto& c : cases) {
        {
            Console console(c.input);
            EXPECT_EQ(ask4int("Count"), c.i) << c.input;
            EXPECT_EQ(console.prompt(), "<Input> Count: ");
            EXPECT_EQ(std::cin.fail(), !c.ok) << c.input;
        }
        {
            Console console(c.input);
            EXPECT_EQ(ask4uint("Index"), c.u) << c.input;
            EXPECT_EQ(console.prompt(), "<Input> Index: ");
        }
        {
            Console console(c.input);
            EXPECT_EQ(ask4float("Scale"), c.f) << c.input;
            EXPECT_EQ(console.prompt(), "<Input> Scale: ");
        }
    }
}

TEST(Ask4Test, FailureStaysInTheStream) {
    Console console("x 5 word");
    EXPECT_EQ(ask4int("First"), 0);
    // The failed state is left alone, so later reads get nothing either.
    EXPECT_EQ(ask4int("Second"), 0);
    // None of the helpers clears failbit, so even the string read after the failed int read gets
    // nothing.
    EXPECT_EQ(ask4string("Third"), "");
    EXPECT_EQ(console.prompt(), "<Input> First: <Input> Second: <Input> Third: ");
}

TEST(Ask4Test, SuccessiveAnswers) {
    Console console("shape 3 0.25\n");
    EXPECT_EQ(ask4string("Name"), "shape");
    EXPECT_EQ(ask4uint("Levels"), 3u);
    EXPECT_EQ(ask4float("Step"), 0.25f);
    EXPECT_EQ(console.prompt(), "<Input> Name: <Input> Levels: <Input> Step: ");
}

}  // namespace
