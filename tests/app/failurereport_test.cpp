// The command's report of the error that ended a run, for every kind of
// exception a run may meet.

#include <gtest/gtest.h>

#include <functional>
#include <ios>
#include <new>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <typeinfo>

#include "app/failurereport.h"
#include "support/fileformaterror.h"
#include "support/filereaderror.h"
#include "support/sizeerror.h"

namespace {

// The report of what raise throws, with file as the file being worked on
// (none: not on a file).
std::string reportOf(const std::function<void()>& raise, const std::optional<std::string>& file) {
    // The report goes to a string stream so that each case can compare the whole text at once,
    // blank lines included.
    std::ostringstream err;
    try {
        raise();
    } catch (...) {
        // reportFailure is given no exception, so it is called inside the catch-all handler, where
        // the thrown object is still the one being handled; every kind reaches it, even an int.
        reportFailure(err, file);
    }
    // A raise that throws nothing leaves the report empty, so its case fails against the expected
    // text.
    return err.str();
}

// A FileFormatError of e.vx as the loader leaves it, at a line (0: none),
// with the text found there and a remark.
[[noreturn]] void throwAt(long long line, const std::string& text, const std::string& remark) {
    // Where and what match formatError below, so the format cases differ only in the lines after
    // File.
    FileFormatError e;
    e.setWhere("h()");
    e.setWhat("Invalid coordinate");
    // e.vx is reported only when no run file is given (the nullopt case); otherwise the run's
    // file, d.vx, takes its place.
    e.setFile("e.vx");
    // A line of 0 drops the Line entry, and an empty text or remark drops its own line: throwAt(3,
    // "", "") adds only "  File: d.vx\n  Line: 3\n" after the header.
    e.setLine(line);
    e.setText(text);
    e.setRemark(remark);
    throw e;
}

TEST(FailureReport, EveryKindOfExceptionIsDescribed) {
    // SizeError, FileReadError and FileFormatError print What, Where and a one-call chain "[0]
    // ...", ended by a blank line; the standard exceptions below print only What and File.
    const std::string sizeError = "Exception raised:\n  What: Bad size\n  Where: f()\n  [0] f()\n\n";
    const std::string readError = "Exception raised:\n  What: Cannot open file for reading\n  Where: g()\n  [0] g()\n\n";
    const std::string formatError = "Exception raised:\n  What: Invalid coordinate\n  Where: h()\n  [0] h()\n\n";
    const struct {
        const char* label;
        std::function<void()> raise;
        // An optional keeps "no file" apart from the empty path: nullopt prints no File line,
        // while "" prints "  File: " with nothing after it.
        std::optional<std::string> file;
        std::string report;
    } cases[] = {
        {"error of the system, while loading", [] { throwError<SizeError>("f()", "Bad size"); }, "in/a.vx",
         sizeError + "  File: in/a.vx\n"},
        {"error of the system, outside any file", [] { throwError<SizeError>("f()", "Bad size"); }, std::nullopt,
         sizeError},
        {"error of the system, on the empty path", [] { throwError<SizeError>("f()", "Bad size"); }, "",
         sizeError + "  File: \n"},
        {"file error with the system's reason",
         [] { throwFileError<FileReadError>("g()", "Cannot open file for reading", "b.vx", "Permission denied"); },
         "b.vx", readError + "  File: b.vx\n  Reason: Permission denied\n"},
        {"file error outside a file the run names",
         [] { throwFileError<FileReadError>("g()", "Cannot open file for reading", "c.vx"); }, std::nullopt,
         readError + "  File: c.vx\n"},
        {"format error at a line, with text and remark", [] { throwAt(7, "1.5abc", "Line 6 ends early"); }, "d.vx",
         formatError + "  File: d.vx\n  Line: 7\n  Text: 1.5abc\n  Line 6 ends early\n"},
        {"format error at the end of the input", [] { throwAt(3, "", ""); }, "d.vx",
         formatError + "  File: d.vx\n  Line: 3\n"},
        {"format error without a place", [] { throwAt(0, "", ""); }, "d.vx", formatError + "  File: d.vx\n"},
        {"format error outside a file the run names", [] { throwAt(2, "x", ""); }, std::nullopt,
         formatError + "  File: e.vx\n  Line: 2\n  Text: x\n"},
        {"bytes that would not show as themselves",
         [] { throwAt(1, "\xEF\xBB\xBF#\x1b[2J\\\x7f\xc3\xa9", ""); }, "d.vx",
         formatError + "  File: d.vx\n  Line: 1\n  Text: \\xef\\xbb\\xbf#\\x1b[2J\\\\\\x7f\\xc3\\xa9\n"},
        {"exhausted memory", [] { throw std::bad_alloc(); }, "in/a.vx",
         "Exception raised:\n  What: Out of memory (std::bad_alloc)\n  File: in/a.vx\n"},
        {"failed down-cast", [] { throw std::bad_cast(); }, std::nullopt,
         "Exception raised:\n  What: A shape is not of the kind the operation needs (std::bad_cast)\n"},
        {"stream failure", [] { throw std::ios_base::failure("stream"); }, "out.vx",
         "Exception raised:\n  What: Input or output failure (stream: iostream error)\n  File: out.vx\n"},
        {"length beyond the limit", [] { throw std::length_error("vector::reserve"); }, std::nullopt,
         "Exception raised:\n  What: Size beyond what can be held (vector::reserve)\n"},
        {"other standard exception", [] { throw std::runtime_error("odd"); }, std::nullopt,
         "Exception raised:\n  What: Internal error (odd)\n"},
        {"anything else", [] { throw 42; }, "x.tm", "Exception raised:\n  What: Unknown error\n  File: x.tm\n"},
    };
    // The label goes with each failure, so the broken case is named while the loop goes on to the
    // rest.
    for (const auto& c : cases) EXPECT_EQ(reportOf(c.raise, c.file), c.report) << c.label;
}

}  // namespace
