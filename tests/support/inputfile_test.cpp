// Files read through the system's own calls: whole contents, and the
// system's reason when opening or reading fails.

#include <gtest/gtest.h>

#include <stdlib.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

// From a pipe, readSome gives what has been written so far without waiting
// for more, where read waits to fill its count; both meet the end once the
// writer is gone.
TEST(InputFile, ReadSomeTakesWhatAPipeHolds) {
    Sandbox box;
    const std::string fifo = box.path() + "/fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // Opened for reading and writing, the writer's end waits for no reader.
    const int writer = open(fifo.c_str(), O_RDWR);
    ASSERT_GE(writer, 0);
    ASSERT_EQ(write(writer, "abc", 3), 3);
    InputFile in(fifo);
    ASSERT_TRUE(in.isOpen());
    EXPECT_EQ(in.sizeHint(), -1);
    EXPECT_FALSE(in.seekable());
    EXPECT_EQ(in.pending(), 3);
    char bytes[100];
    EXPECT_EQ(in.readSome(bytes, sizeof bytes), 3u);
    EXPECT_EQ(std::string(bytes, 3), "abc");
    ASSERT_EQ(write(writer, "defg", 4), 4);
    EXPECT_EQ(in.readSome(bytes, 2), 2u);
    EXPECT_EQ(std::string(bytes, 2), "de");
    close(writer);
    EXPECT_EQ(in.read(bytes, sizeof bytes), 2u);
    EXPECT_EQ(std::string(bytes, 2), "fg");
    EXPECT_EQ(in.readSome(bytes, sizeof bytes), 0u);
    EXPECT_FALSE(in.failed());
}

// A sparse file: the stretches of data between its holes, the position of
// the next read left where it was; after the last data only a hole.
TEST(InputFile, DataAfterFindsTheStretchesBetweenHoles) {
    Sandbox box;
    const std::string path = box.path() + "/sparse";
    const long long hole = 1LL << 30;
    {
        std::ofstream out(path, std::ios::binary);
        out << "head";
        out.seekp(hole);
        out << "tail";
        ASSERT_TRUE(out.flush());
    }
    ASSERT_EQ(truncate(path.c_str(), 3 * hole), 0);
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    if (st.st_blocks * 512LL > (16LL << 20)) GTEST_SKIP() << "the file system keeps no holes";
    InputFile in(path);
    ASSERT_TRUE(in.seekable());
    EXPECT_EQ(in.pending(), 0);
    char bytes[4];
    ASSERT_EQ(in.read(bytes, 2), 2u);
    long long begin = -1, end = -1;
    ASSERT_TRUE(in.dataAfter(0, begin, end));
    EXPECT_EQ(begin, 0);
    // Holes are told by blocks of the file system.
    EXPECT_GE(end, 4);
    EXPECT_LE(end, hole);
    ASSERT_TRUE(in.dataAfter(end, begin, end));
    EXPECT_LE(begin, hole);
    EXPECT_GT(begin, 4);
    EXPECT_GE(end, hole + 4);
    EXPECT_LT(end, 2 * hole);
    EXPECT_FALSE(in.dataAfter(end, begin, end));
    EXPECT_FALSE(in.dataAfter(3 * hole + 10, begin, end));
    // The next read goes on where the reading stood.
    ASSERT_EQ(in.read(bytes, 2), 2u);
    EXPECT_EQ(std::string(bytes, 2), "ad");
}

}  // namespace
