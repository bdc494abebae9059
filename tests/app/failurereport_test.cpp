// The command's report of the error that ended a run, for every kind of
// exception a run may meet.

#include <gtest/gtest.h>

#include <functional>
#include <ios>
#include <new>
#include <sstream>
#include <stdexcept>
#include <string>
#include <typeinfo>

#include "app/failurereport.h"
#include "support/filereaderror.h"
#include "support/sizeerror.h"

namespace {

// The report of what raise throws, with file as the file being worked on.
std::string reportOf(const std::function<void()>& raise, const std::string& file) {
    std::ostringstream err;
    try {
        raise();
    } catch (...) {
        reportFailure(err, file);
    }
    return err.str();
}

TEST(FailureReport, EveryKindOfExceptionIsDescribed) {
    const std::string sizeError = "Exception raised:\n  What: Bad size\n  Where: f()\n  [0] f()\n\n";
    const std::string readError = "Exception raised:\n  What: Cannot open file for reading\n  Where: g()\n  [0] g()\n\n";
    const struct {
        const char* label;
        std::function<void()> raise;
        const char* file;
        std::string report;
    } cases[] = {
        {"error of the system, while loading", [] { throwError<SizeError>("f()", "Bad size"); }, "in/a.vx",
         sizeError + "  File: in/a.vx\n"},
        {"error of the system, outside any file", [] { throwError<SizeError>("f()", "Bad size"); }, "", sizeError},
        {"file error with the system's reason",
         [] { throwFileError<FileReadError>("g()", "Cannot open file for reading", "b.vx", "Permission denied"); },
         "b.vx", readError + "  File: b.vx\n  Reason: Permission denied\n"},
        {"file error outside a file the run names",
         [] { throwFileError<FileReadError>("g()", "Cannot open file for reading", "c.vx"); }, "",
         readError + "  File: c.vx\n"},
        {"exhausted memory", [] { throw std::bad_alloc(); }, "in/a.vx",
         "Exception raised:\n  What: Out of memory (std::bad_alloc)\n  File: in/a.vx\n"},
        {"failed down-cast", [] { throw std::bad_cast(); }, "",
         "Exception raised:\n  What: A shape is not of the kind the operation needs (std::bad_cast)\n"},
        {"stream failure", [] { throw std::ios_base::failure("stream"); }, "out.vx",
         "Exception raised:\n  What: Input or output failure (stream: iostream error)\n  File: out.vx\n"},
        {"length beyond the limit", [] { throw std::length_error("vector::reserve"); }, "",
         "Exception raised:\n  What: Size beyond what can be held (vector::reserve)\n"},
        {"other standard exception", [] { throw std::runtime_error("odd"); }, "",
         "Exception raised:\n  What: Internal error (odd)\n"},
        {"anything else", [] { throw 42; }, "x.tm", "Exception raised:\n  What: Unknown error\n  File: x.tm\n"},
    };
    for (const auto& c : cases) EXPECT_EQ(reportOf(c.raise, c.file), c.report) << c.label;
}

}  // namespace
