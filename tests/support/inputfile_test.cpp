// Files read through the system's own calls: whole contents, and the
// system's reason when opening or reading fails.

#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "common/sandbox.h"
#include "support/inputfile.h"

using namespace testkit;

namespace {

// Text longer than one read of the file.
std::string longText() {
    std::string text;
    for (int k = 0; text.size() < 300000; ++k) text += "line " + std::to_string(k) + "\n";
    return text;
}

TEST(InputFile, ReadsWholeFilesAndKeepsTheReasonOfAFailure) {
    Sandbox box;
    const std::string dir = box.path();
    writeFile(dir + "/text.txt", longText());
    {
        InputFile in(dir + "/text.txt");
        ASSERT_TRUE(in.isOpen());
        EXPECT_EQ(in.sizeHint(), static_cast<long long>(longText().size()));
        std::string text = "kept:";
        EXPECT_TRUE(in.readAll(text));
        EXPECT_EQ(text, "kept:" + longText());
        EXPECT_FALSE(in.failed());
    }
    {
        InputFile missing(dir + "/missing.txt");
        EXPECT_FALSE(missing.isOpen());
        EXPECT_TRUE(missing.failed());
        EXPECT_EQ(missing.reason(), "No such file or directory");
    }
    {
        // A folder opens but cannot be read.
        InputFile folder(dir);
        EXPECT_TRUE(folder.isOpen());
        EXPECT_EQ(folder.sizeHint(), -1);
        std::string text;
        EXPECT_FALSE(folder.readAll(text));
        EXPECT_EQ(text, "");
        EXPECT_EQ(folder.reason(), "Is a directory");
    }
}

}  // namespace
