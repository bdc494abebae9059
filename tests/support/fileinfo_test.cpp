/*
 * Tests the FileInfo path helpers, in both their static and member forms: splitting a path into
 * parts, telling absolute from relative, checking that a file exists, tokenizing into simplified
 * segments and joining them back, simplifying, and finding the relative path between directories.
 * tokenize and relativePath write trace lines to std::cout; CapturedOut silences them or collects
 * them for checks. masked replaces call counters in those traces so the comparisons stay stable.
 * Tests that touch the filesystem work inside a temporary Sandbox directory.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "common/sandbox.h"
#include "support/fileinfo.h"

using namespace testkit;

namespace {

typedef std::vector<std::string> Tokens;

// Captures the trace lines that the path simplification writes.
class CapturedOut {
public:
    // The old buffer is restored in the destructor, so the object must stay alive for every call
    // whose output it should catch.
    CapturedOut() : saved(std::cout.rdbuf(buffer.rdbuf())) {}
    ~CapturedOut() { std::cout.rdbuf(saved); }
    std::string text() const { return buffer.str(); }

private:
    std::ostringstream buffer;
    std::streambuf* saved;
};

std::string currentDir() {
    char buffer[PATH_MAX];
    // Returns "" if getcwd fails; the test that uses it asserts the result is not empty.
    return getcwd(buffer, sizeof buffer) ? buffer : "";
}

// The suffix is the text after the last dot of the file name only, so a dot in the directory part
// ("a.b/c") is ignored. ".hidden" gives an empty base and the suffix "hidden", and "name." gives
// an empty suffix. The directory part keeps its trailing slashes, including the doubled one in
// "a//".
TEST(FileInfoTest, NameParts) {
    const struct {
        std::string path, file, base, suffix, dir;
    } cases[] = {
        {"/x/y.txt", "y.txt", "y", "txt", "/x/"},
        {"y.txt", "y.txt", "y", "txt", ""},
        {"dir/", "", "", "", "dir/"},
        {"", "", "", "", ""},
        {"/", "", "", "", "/"},
        {"dir/archive.tar.gz", "archive.tar.gz", "archive.tar", "gz", "dir/"},
        {".hidden", ".hidden", "", "hidden", ""},
        {"a.b/c", "c", "c", "", "a.b/"},
        {"noext", "noext", "noext", "", ""},
        {"name.", "name.", "name", "", ""},
        {"../up/shape.cv", "shape.cv", "shape", "cv", "../up/"},
        {"a//b", "b", "b", "", "a//"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("path \"" + c.path + "\"");
        EXPECT_EQ(FileInfo::fileName(c.path), c.file);
        EXPECT_EQ(FileInfo::baseName(c.path), c.base);
        EXPECT_EQ(FileInfo::suffixName(c.path), c.suffix);
        EXPECT_EQ(FileInfo::dirName(c.path), c.dir);
        const FileInfo info(c.path);
        EXPECT_EQ(info.fileName(), c.file);
        EXPECT_EQ(info.baseName(), c.base);
        EXPECT_EQ(info.suffixName(), c.suffix);
        EXPECT_EQ(info.dirName(), c.dir);
    }
}

TEST(FileInfoTest, AbsoluteAndRelative) {
    const struct {
        std::string path;
        bool absolute;
    } cases[] = {{"", false}, {"/", true}, {"/a/b", true}, {"a/b", false},
                 {"./a", false}, {" /a", false}, {"//a", true}};
    for (const auto& c : cases) {
        EXPECT_EQ(FileInfo::isAbsolutePath(c.path), c.absolute) << c.path;
        EXPECT_EQ(FileInfo::isRelativePath(c.path), !c.absolute) << c.path;
        EXPECT_EQ(FileInfo(c.path).isAbsolutePath(), c.absolute) << c.path;
        EXPECT_EQ(FileInfo(c.path).isRelativePath(), !c.absolute) << c.path;
    }
}

TEST(FileInfoTest, FileExists) {
    Sandbox tmp;
    const std::string file = tmp.path() + "/present.txt";
    std::ofstream(file) << "x\n";
    const std::string unreadable = tmp.path() + "/locked.txt";
    std::ofstream(unreadable) << "x\n";
    // Mode 0 removes every permission, so this file exists but cannot be read; fileExists is
    // expected to report false for it.
    chmod(unreadable.c_str(), 0);

    EXPECT_TRUE(FileInfo::fileExists(file));
    EXPECT_TRUE(FileInfo(file).fileExists());
    EXPECT_FALSE(FileInfo::fileExists(tmp.path() + "/absent.txt"));
    EXPECT_FALSE(FileInfo(tmp.path() + "/absent.txt").fileExists());
    EXPECT_FALSE(FileInfo::fileExists(""));
    // Root may read anything, so only check the unreadable file when that fails.
    if (geteuid() != 0) {
        EXPECT_FALSE(FileInfo::fileExists(unreadable));
    }
}

// tokenize drops empty and "." segments and lets ".." cancel the named segment before it. A ".."
// with nothing to cancel is kept, and the leading slash is lost, so "/../a" gives {"..", "a"}.
// detokenize ends every segment with "/" and puts "/" in front unless the first token is "..", and
// an empty list joins to "".
TEST(FileInfoTest, TokenizeAndDetokenize) {
    CapturedOut quiet;
    const struct {
        std::string path;
        Tokens tokens;
        std::string joined;
    } cases[] = {
        {"//a///b/", {"a", "b"}, "/a/b/"},
        {"/", {}, ""},
        {"", {}, ""},
        {"a/./b/../../c", {"c"}, "/c/"},
        {"../../a", {"..", "..", "a"}, "../../a/"},
        {"./a", {"a"}, "/a/"},
        {"a/b/../..", {}, ""},
        {"a/../../b", {"..", "b"}, "../b/"},
        {"/../a", {"..", "a"}, "../a/"},
        {"x/./././y", {"x", "y"}, "/x/y/"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FileInfo::tokenize(c.path), c.tokens) << c.path;
        EXPECT_EQ(FileInfo::detokenize(c.tokens), c.joined) << c.path;
    }
    // A first token of "." also gets no leading slash.
    EXPECT_EQ(FileInfo::detokenize({".", "a"}), "./a/");
}

TEST(FileInfoTest, SimplificationTraceLines) {
    // The trace shows that the size is re-read on every step and that t does not advance after a
    // removal.
    CapturedOut out;
    EXPECT_EQ(FileInfo::tokenize("a/./b/.."), Tokens({"a"}));
    // a . b ..: "." goes at t = 1, then b and ".." cancel at t = 2.
    EXPECT_EQ(out.text(),
              "EVAL> tokens.size() = 4\nEVAL> t = 0\nEVAL> tokens[t] = a\n"
              "EVAL> tokens.size() = 4\nEVAL> t = 1\nEVAL> tokens[t] = .\n"
              "EVAL> tokens.size() = 3\nEVAL> t = 1\nEVAL> tokens[t] = b\n"
              "EVAL> tokens.size() = 3\nEVAL> t = 2\nEVAL> tokens[t] = ..\n");
}

TEST(FileInfoTest, SimplifiedPathsNameTheSameFile) {
    CapturedOut quiet;
    const struct {
        std::string path, simplified;
    } cases[] = {
        {"/usr/./lib/../bin", "/usr/bin/"},
        {"../x/./y", "../x/y/"},
        // Relative paths stay relative, absolute ones stay below the root.
        {"a/b", "a/b/"},
        {"./a/", "a/"},
        {"a/b/../c", "a/c/"},
        {"a/../../b", "../b/"},
        {"a/..", ""},
        {".", ""},
        {"", ""},
        {"/", "/"},
        {"//a//", "/a/"},
        {"/..", "/"},
        {"/../a", "/a/"},
        {"/a/../../b", "/b/"},
        {"/x/..", "/"},
        {"/./../../.", "/"},
    };
    // Each non-empty result ends in "/", and "/" stays "/", while "." and "a/.." simplify to "".
    for (const auto& c : cases) EXPECT_EQ(FileInfo::simplifyPath(c.path), c.simplified) << c.path;
}

// The trace of relativePath with the entry count masked.
std::string masked(const std::string& trace) {
    std::string out;
    for (std::size_t i = 0; i < trace.size(); ++i) {
        std::size_t j = i + 1;
        while (trace[i] == '[' && j < trace.size() && std::isdigit(static_cast<unsigned char>(trace[j]))) ++j;
        // An entry such as "[12]" becomes "[k]", and i jumps to the ']' so the loop's ++i moves
        // past it. "[]" or "[1x" is not followed by a closing bracket after digits, so it is
        // copied unchanged.
        if (j > i + 1 && j < trace.size() && trace[j] == ']') {
            out += "[k]";
            i = j;
        } else {
            out += trace[i];
        }
    }
    return out;
}

// These lines frame each traced relativePath call; in the enter line, the call counter is masked
// to [k].
const std::string kEnter = "ENTER> string FileInfo::relativePath(const string&, const string&) [k]\n";
const std::string kLeave = "LEAVE> string FileInfo::relativePath(const string&, const string&)\n";

TEST(FileInfoTest, RelativePathOfExistingDirectories) {
    Sandbox tmp;
    // folder creates the nested directories inside the sandbox and returns their path.
    const std::string b = tmp.folder("a/b");
    const std::string d = tmp.folder("a/c/d");
    CapturedOut out;
    const struct {
        std::string source, target, relative;
    } cases[] = {
        {b, d, "../c/d/"},
        {d, b, "../../b/"},
        {b, b, ""},
        {b + "/", b + "/./", ""},
        {tmp.path() + "/a", d, "c/d/"},
        {d, tmp.path(), "../../../"},
        {b, d + "/../../b/..", "../"},
        {b, d + "/../../b", ""},
        {"/", b, tmp.path().substr(1) + "/a/b/"},
    };
    // Equal directories give "", ".." segments in the target are resolved before comparing, and a
    // source of "/" gives the target path without its leading slash.
    for (const auto& c : cases) {
        EXPECT_EQ(FileInfo::relativePath(c.source, c.target), c.relative) << c.source << " " << c.target;
        EXPECT_EQ(FileInfo(c.source).relativePath(c.target), c.relative) << c.source << " " << c.target;
    }
    // Every call leaves at the indentation of its enter line.
    const std::string trace = masked(out.text());
    EXPECT_EQ(trace.substr(0, kEnter.size()), kEnter);
    EXPECT_EQ(trace.substr(trace.size() - kLeave.size()), kLeave);
    // Body lines are indented with "|   ". Here the first case's result line runs straight into
    // its leave line and then into the next call's unindented enter line.
    EXPECT_NE(trace.find("|   EVAL> relpath = ../c/d/\n" + kLeave + kEnter), std::string::npos);
}

TEST(FileInfoTest, RelativePathThroughSymbolicLinks) {
    Sandbox tmp;
    const std::string real = tmp.folder("real/inner");
    const std::string realTop = tmp.path() + "/real";
    const std::string link = tmp.path() + "/link";
    // ASSERT stops the test if the link cannot be made, since every check below depends on it.
    ASSERT_EQ(symlink((tmp.path() + "/real").c_str(), link.c_str()), 0);
    CapturedOut quiet;
    // The link resolves to real, so link/inner is the same directory.
    EXPECT_EQ(FileInfo::relativePath(realTop, link + "/inner"), "inner/");
    EXPECT_EQ(FileInfo::relativePath(real, link + "/inner"), "");
    EXPECT_EQ(FileInfo::relativePath(link + "/inner", tmp.path()), "../../");
}

TEST(FileInfoTest, RelativeTargetComesBackUnchanged) {
    CapturedOut out;
    EXPECT_EQ(FileInfo::relativePath("/a", "x/../y"), "x/../y");
    EXPECT_EQ(FileInfo::relativePath("/a", ""), "");
    // A relative target is returned as it is, without simplifying it. Each call still traces its
    // source, target and relpath inside its own enter and leave pair.
    EXPECT_EQ(masked(out.text()),
              kEnter + "|   EVAL> source = /a\n|   EVAL> target = x/../y\n|   EVAL> relpath = x/../y\n" +
                  kLeave + kEnter + "|   EVAL> source = /a\n|   EVAL> target = \n|   EVAL> relpath = \n" +
                  kLeave);
}

TEST(FileInfoTest, RelativePathOfMissingPathsResolvesLexically) {
    Sandbox tmp;
    const std::string cwd = currentDir();
    ASSERT_FALSE(cwd.empty());
    const std::string missing = tmp.path() + "/missing";
    CapturedOut out;
    const struct {
        std::string source, target, relative;
    } cases[] = {
        {missing + "/a/b", missing + "/a/c", "../c/"},
        {missing + "/a/./b/", missing + "/a/b/../c/d", "../c/d/"},
        {tmp.path(), missing + "/x", "missing/x/"},
        {missing + "/x/y", tmp.path(), "../../../"},
        // Relative sources are taken from the current directory; an empty
        // source is the current directory itself.
        {"no_such_dir_here/sub", cwd, "../../"},
        {"", cwd + "/no_such_dir_here", "no_such_dir_here/"},
        // The root is its own parent.
        {"/", "/../../no_such_dir_here/..", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FileInfo::relativePath(c.source, c.target), c.relative) << c.source << " " << c.target;
    const std::string trace = masked(out.text());
    EXPECT_EQ(trace.substr(trace.size() - kLeave.size()), kLeave);
    // No call stays open: every enter line starts at the left margin.
    EXPECT_EQ(trace.find("|   ENTER>"), std::string::npos);
}

}  // namespace
