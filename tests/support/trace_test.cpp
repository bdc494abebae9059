/*
 * Tests Trace by pointing std::cout at a string buffer that counts its syncs, then checking the
 * captured text or the flush count. Each test builds a CapturedOut before any trace call, and its
 * destructor restores the old buffer when the test ends. Nesting depth and per-name entry counts
 * carry over between calls, so each test pairs its enters with leaves.
 */
#include <gtest/gtest.h>

#include <iostream>
#include <sstream>
#include <string>

#include "support/trace.h"

namespace {

// Captures standard output and counts its flushes.
class CapturedOut {
public:
    // rdbuf installs the member buffer and returns the previous one, which the destructor puts
    // back.
    CapturedOut() : saved(std::cout.rdbuf(&buffer)) {}
    ~CapturedOut() { std::cout.rdbuf(saved); }
    std::string text() const { return buffer.str(); }
    int flushes() const { return buffer.syncs; }

private:
    struct CountingBuf : std::stringbuf {
        int syncs = 0;
        // std::endl and std::flush reach this through pubsync, so each flushed line adds one.
        int sync() override {
            ++syncs;
            return std::stringbuf::sync();
        }
    };
    // Declared before saved, so it is constructed before saved's initializer takes its address.
    CountingBuf buffer;
    std::streambuf* saved;
};

TEST(TraceTest, NestedCallsIndentByFourCharactersPerLevel) {
    CapturedOut out;
    Trace::enterFunction("outer (nesting)");
    Trace::enterFunction("inner (nesting)");
    Trace::print("hello");
    Trace::leaveFunction("inner (nesting)");
    Trace::print("back");
    Trace::leaveFunction("outer (nesting)");
    Trace::print("top");
    // Depth 2 gives two "|   " prefixes, eight characters, before "PRINT> hello".
    EXPECT_EQ(out.text(),
              "ENTER> outer (nesting) [1]\n"
              "|   ENTER> inner (nesting) [1]\n"
              "|   |   PRINT> hello\n"
              "|   LEAVE> inner (nesting)\n"
              "|   PRINT> back\n"
              "LEAVE> outer (nesting)\n"
              "PRINT> top\n");
}

TEST(TraceTest, EntryCountsArePerName) {
    CapturedOut out;
    for (int i = 0; i < 2; ++i) {
        Trace::enterFunction("counted (a)");
        Trace::enterFunction("counted (b)");
        Trace::leaveFunction("counted (b)");
        Trace::leaveFunction("counted (a)");
    }
    Trace::enterFunction("counted (b)");
    Trace::leaveFunction("counted (b)");
    // The final entry shows [3] because "counted (b)" was already entered twice in the loop.
    EXPECT_EQ(out.text(),
              "ENTER> counted (a) [1]\n|   ENTER> counted (b) [1]\n|   LEAVE> counted (b)\n"
              "LEAVE> counted (a)\n"
              "ENTER> counted (a) [2]\n|   ENTER> counted (b) [2]\n|   LEAVE> counted (b)\n"
              "LEAVE> counted (a)\n"
              "ENTER> counted (b) [3]\nLEAVE> counted (b)\n");
}

TEST(TraceTest, EvalLeavesTheLineOpenAndUnflushed) {
    CapturedOut out;
    Trace::enterFunction("evaluating");
    // Taken after enterFunction so that only eval's flushes are compared.
    const int before = out.flushes();
    Trace::eval("x + 1");
    EXPECT_EQ(out.flushes(), before);
    // The value and endl finish the open EVAL line.
    std::cout << 42 << std::endl;
    Trace::leaveFunction("evaluating");
    EXPECT_NE(out.text().find("\n|   EVAL> x + 1 = 42\nLEAVE> evaluating\n"), std::string::npos)
        << out.text();
}

TEST(TraceTest, EveryLineEndFlushes) {
    CapturedOut out;
    Trace::enterFunction("flushing");
    Trace::print("p");
    // Writes two lines, each flushed.
    OBSOLETE("old()", "new()");
    Trace::leaveFunction("flushing");
    // enter, print, two warning lines, leave
    EXPECT_EQ(out.flushes(), 5);
}

TEST(TraceTest, ObsoleteIndentsOnlyItsFirstLine) {
    CapturedOut out;
    Trace::enterFunction("warning");
    OBSOLETE("void f()", "void g()");
    Trace::leaveFunction("warning");
    EXPECT_EQ(out.text(),
              "ENTER> warning [1]\n"
              "|   *** WARNING: Obsolete call to void f()\n"
              "***   Replace by call to: void g()\n"
              "LEAVE> warning\n");
}

TEST(TraceTest, NegativeDepthWritesNoIndentation) {
    CapturedOut out;
    // Leaving at depth 0 goes to -1, where print and traceIndent add no bars.
    Trace::leaveFunction("unbalanced");  // depth -1
    Trace::print("p");
    traceIndent();
    Trace::enterFunction("unbalanced");  // back to 0
    Trace::print("q");
    EXPECT_EQ(out.text(), "LEAVE> unbalanced\nPRINT> p\nENTER> unbalanced [1]\nPRINT> q\n");
}

}  // namespace
