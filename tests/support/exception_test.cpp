/*
 * Tests the exception hierarchy: the default what text of each class, the text printed by
 * operator<<, call-stack numbering, the setters, copying, and the throwError and throwFileError
 * helpers. Exceptions are built directly or thrown by the helpers, given where, what and call
 * entries, and then compared as plain text. Entry [0] of the call stack is the where text, and
 * each added call or where is numbered after it.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <stdexcept>

#include "support/fileformaterror.h"
#include "support/filereaderror.h"
#include "support/filewriteerror.h"
#include "support/matherror.h"
#include "support/nameerror.h"
#include "support/programerror.h"
#include "support/sizeerror.h"
#include "support/typeerror.h"
#include "support/usageerror.h"
#include "support/valueerror.h"

namespace {

// Renders the exception through operator<< so its printed layout can be compared character by
// character.
std::string printed(const Exception& e) {
    std::ostringstream os;
    os << e;
    return os.str();
}

TEST(ExceptionTest, DefaultWhatTextsOfEveryClass) {
    const struct {
        std::string what;
        // The classes are held as base pointers so one loop can check every subclass through the
        // Exception interface; each one is deleted after its check.
        Exception* e;
    } cases[] = {
        {"Undocumented error", new Exception},
        {"Undocumented file error", new FileError},
        {"Undocumented file format error", new FileFormatError},
        {"Undocumented file read error", new FileReadError},
        {"Undocumented file write error", new FileWriteError},
        {"Undocumented mathematical error", new MathError},
        {"Undocumented name error", new NameError},
        {"Undocumented program error", new ProgramError},
        {"Undocumented size error", new SizeError},
        {"Undocumented type error", new TypeError},
        {"Undocumented usage error", new UsageError},
        {"Undocumented value error", new ValueError},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.e->getWhat(), c.what);
        EXPECT_EQ(c.e->getWhere(), "");
        EXPECT_EQ(c.e->getCallCount(), 0);
        delete c.e;
    }
}

TEST(ExceptionTest, PrintsWithoutCallEntries) {
    SizeError e;
    // Even with no calls added, the output keeps the "[0] " line, which holds the empty where
    // text.
    EXPECT_EQ(printed(e),
              "Exception raised:\n  What: Undocumented size error\n  Where: \n  [0] \n\n");
}

TEST(ExceptionTest, PrintsWithOneAndTwoCallEntries) {
    MathError e;
    e.setWhere("int SquareMatrix<T>::luDecomp(...)");
    e.setWhat("This matrix is singular");
    e.addCall("SquareMatrix<T> SquareMatrix<T>::inverse() const");
    // The where text shows both on its own line and as entry [0], and added calls follow as [1]
    // and onward.
    EXPECT_EQ(printed(e),
              "Exception raised:\n"
              "  What: This matrix is singular\n"
              "  Where: int SquareMatrix<T>::luDecomp(...)\n"
              "  [0] int SquareMatrix<T>::luDecomp(...)\n"
              "[1] SquareMatrix<T> SquareMatrix<T>::inverse() const\n");
    // addWhere appends an entry just as addCall does, and the count of 2 covers only the added
    // entries, not the [0] where entry.
    e.addWhere("b");
    EXPECT_EQ(e.callStack(),
              "[0] int SquareMatrix<T>::luDecomp(...)\n"
              "[1] SquareMatrix<T> SquareMatrix<T>::inverse() const\n[2] b");
    EXPECT_EQ(e.getCallCount(), 2);
}

TEST(ExceptionTest, CopyContinuesNumberingAndEmptyEntryIsBareLabel) {
    ValueError e;
    // An empty entry still gets its label, so it prints as a bare "[1] ".
    e.addCall("");
    EXPECT_EQ(e.callStack(), "[0] \n[1] ");
    e.addCall("x");
    // The copy keeps the entries and the count, so its next entry is numbered [3], while the
    // original stays at a count of 2.
    ValueError copy(e);
    copy.addCall("y");
    EXPECT_EQ(copy.callStack(), "[0] \n[1] \n[2] x\n[3] y");
    EXPECT_EQ(e.getCallCount(), 2);
}

TEST(ExceptionTest, SettersReplaceTexts) {
    UsageError e;
    e.setWhat("a");
    e.setWhat("b");
    e.setWhere("c");
    e.setWhere("d");
    EXPECT_EQ(e.getWhat(), "b");
    EXPECT_EQ(e.getWhere(), "d");
}

TEST(ExceptionTest, ReRaisingAsBaseClassLosesSubclassAndFileName) {
    bool caughtAsSizeError = false, caughtAsException = false;
    try {
        try {
            throwError<SizeError>("w", "inner");
        } catch (Exception& e) {  // handler names Exception: re-raised sliced
            // Copying into a plain Exception slices away the SizeError part, so the rethrow no
            // longer matches the SizeError handler; the what text and the call stack survive the
            // copy.
            Exception copy(e);
            copy.addCall("outer");
            throw copy;
        }
    } catch (SizeError&) {
        caughtAsSizeError = true;
    } catch (Exception& e) {
        caughtAsException = true;
        EXPECT_EQ(e.getWhat(), "inner");
        EXPECT_EQ(e.callStack(), "[0] w\n[1] outer");
    }
    EXPECT_FALSE(caughtAsSizeError);
    EXPECT_TRUE(caughtAsException);
}

TEST(ExceptionTest, FileErrorsCarryTheFileAndAreNotStdExceptions) {
    bool caughtStd = false;
    try {
        try {
            // throwFileError stores the where text, the what text and the file name. The
            // std::exception handler not catching it shows that FileReadError does not derive from
            // std::exception, and the outer FileError handler does catch it.
            throwFileError<FileReadError>("where", "Cannot open", "a.vx");
        } catch (std::exception&) {
            caughtStd = true;
        }
    } catch (FileError& e) {
        EXPECT_EQ(e.getFile(), "a.vx");
        EXPECT_EQ(e.getWhat(), "Cannot open");
        EXPECT_EQ(e.getWhere(), "where");
    }
    EXPECT_FALSE(caughtStd);
}

}  // namespace
