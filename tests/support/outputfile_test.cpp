// Files written whole or not at all: the text goes to a temporary beside the
// file and replaces it only once complete; links, permission bits, special
// files and failures as the class promises.

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include "common/localetesting.h"
#include "common/ordinaryuser.h"
#include "common/sandbox.h"
#include "support/outputfile.h"

using namespace testkit;

namespace {

struct stat statOf(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(lstat(path.c_str(), &st), 0) << path;
    return st;
}

mode_t currentUmask() {
    const mode_t mask = umask(022);
    umask(mask);
    return mask;
}

// Text longer than the file's buffer, so it reaches the file in several
// writes before the end.
std::string longText() {
    std::string text;
    for (int k = 0; text.size() < 300000; ++k) text += "line " + std::to_string(k) + "\n";
    return text;
}

TEST(OutputFile, NewFileAppearsOnlyAtCommit) {
    Sandbox dir;
    const std::string path = dir / "new.txt";
    {
        OutputFile out(path);
        ASSERT_TRUE(out.isOpen());
        EXPECT_TRUE(out.viaTemporary());
        out.stream() << longText();
        // Nothing under the name yet; the temporary sits beside it.
        EXPECT_EQ(access(path.c_str(), F_OK), -1);
        EXPECT_EQ(dir.names().size(), 1u);
        ASSERT_TRUE(out.commit());
        EXPECT_EQ(out.error(), 0);
        EXPECT_EQ(out.reason(), "");
    }
    EXPECT_EQ(readFile(path), longText());
    EXPECT_EQ(dir.names(), std::set<std::string>{"new.txt"});
    // The permission bits a plain creation gives.
    EXPECT_EQ(statOf(path).st_mode & 07777, 0666u & ~currentUmask());
}

TEST(OutputFile, ReplacesAnExistingFileKeepingItsPermissionBits) {
    Sandbox dir;
    const std::string path = dir / "old.txt";
    writeFile(path, "old text\n");
    ASSERT_EQ(chmod(path.c_str(), 0640), 0);
    const ino_t before = statOf(path).st_ino;
    {
        OutputFile out(path);
        ASSERT_TRUE(out.viaTemporary());
        out.stream() << "new text\n";
        EXPECT_EQ(readFile(path), "old text\n");
        ASSERT_TRUE(out.commit());
    }
    EXPECT_EQ(readFile(path), "new text\n");
    EXPECT_NE(statOf(path).st_ino, before);
    EXPECT_EQ(statOf(path).st_mode & 07777, 0640u);
    EXPECT_EQ(dir.names(), std::set<std::string>{"old.txt"});
}

// A failing stream, a writer that gives up and a file system that refuses
// the text all leave the earlier file whole and no temporary behind.
TEST(OutputFile, AFailureLeavesTheEarlierFileAsItWas) {
    Sandbox dir;
    const std::string path = dir / "kept.txt";
    const struct {
        const char* name;
        void (*fail)(OutputFile&);
    } failures[] = {
        {"stream failed after part of the text",
         [](OutputFile& out) {
             out.stream() << longText();
             out.stream().setstate(std::ios::failbit);
             EXPECT_FALSE(out.commit());
             EXPECT_EQ(out.error(), 0);
         }},
        {"abandoned without commit", [](OutputFile& out) { out.stream() << longText(); }},
        {"writer raised with the stream's exception mask set",
         [](OutputFile& out) {
             out.stream().exceptions(std::ios::badbit | std::ios::failbit);
             try {
                 out.stream() << "part";
                 out.stream().setstate(std::ios::badbit);
             } catch (const std::ios_base::failure&) {
             }
             EXPECT_FALSE(out.commit());
         }},
    };
    for (const auto& f : failures) {
        writeFile(path, "complete earlier text\n");
        {
            OutputFile out(path);
            ASSERT_TRUE(out.isOpen()) << f.name;
            f.fail(out);
        }
        EXPECT_EQ(readFile(path), "complete earlier text\n") << f.name;
        EXPECT_EQ(dir.names(), std::set<std::string>{"kept.txt"}) << f.name;
    }
}

// The size limit on files makes every write past it fail with EFBIG (its
// signal ignored): the failure and its reason are kept.
TEST(OutputFile, AWriteRefusedByTheSystemKeepsItsReason) {
    Sandbox dir;
    const std::string path = dir / "limited.txt";
    writeFile(path, "complete earlier text\n");
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    if (saved.rlim_max != RLIM_INFINITY && saved.rlim_max < 4096) GTEST_SKIP() << "file size already limited";
    void (*oldHandler)(int) = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limited = saved;
    limited.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
    bool committed = true;
    int error = 0;
    std::string reason;
    {
        OutputFile out(path);
        out.stream() << longText();
        committed = out.commit();
        error = out.error();
        reason = out.reason();
    }
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_FALSE(committed);
    EXPECT_EQ(error, EFBIG);
    EXPECT_EQ(reason, "File too large");
    EXPECT_EQ(readFile(path), "complete earlier text\n");
    EXPECT_EQ(dir.names(), std::set<std::string>{"limited.txt"});
}

TEST(OutputFile, LinksAreFollowedAndStay) {
    Sandbox dir;
    ASSERT_EQ(mkdir((dir / "real").c_str(), 0700), 0);
    ASSERT_EQ(mkdir((dir / "links").c_str(), 0700), 0);
    writeFile(dir / "real/target.txt", "old\n");
    ASSERT_EQ(chmod((dir / "real/target.txt").c_str(), 0604), 0);
    // A relative link to a link to the file, and a link to a file not there yet.
    ASSERT_EQ(symlink("../real/target.txt", (dir / "links/first").c_str()), 0);
    ASSERT_EQ(symlink((dir / "links/first").c_str(), (dir / "links/second").c_str()), 0);
    ASSERT_EQ(symlink("../real/later.txt", (dir / "links/dangling").c_str()), 0);

    for (const char* name : {"links/second", "links/dangling"}) {
        OutputFile out(dir / name);
        ASSERT_TRUE(out.viaTemporary()) << name;
        out.stream() << "new\n";
        ASSERT_TRUE(out.commit()) << name;
    }
    EXPECT_EQ(readFile(dir / "real/target.txt"), "new\n");
    EXPECT_EQ(statOf(dir / "real/target.txt").st_mode & 07777, 0604u);
    EXPECT_EQ(readFile(dir / "real/later.txt"), "new\n");
    for (const char* name : {"links/first", "links/second", "links/dangling"})
        EXPECT_TRUE(S_ISLNK(statOf(dir / name).st_mode)) << name;
    EXPECT_EQ(dir.names("real"), (std::set<std::string>{"later.txt", "target.txt"}));
    EXPECT_EQ(dir.names("links"), (std::set<std::string>{"dangling", "first", "second"}));
}

// What is not a regular file is written straight, as a plain stream would:
// a pipe stays a pipe and gets the text.
TEST(OutputFile, ASpecialFileIsWrittenDirectly) {
    Sandbox dir;
    const std::string pipe = dir / "pipe";
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    const int reader = open(pipe.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    {
        OutputFile out(pipe);
        ASSERT_TRUE(out.isOpen());
        EXPECT_FALSE(out.viaTemporary());
        out.stream() << "through the pipe\n";
        EXPECT_TRUE(out.commit());
    }
    char text[64] = {};
    EXPECT_EQ(read(reader, text, sizeof text - 1), 17);
    close(reader);
    EXPECT_EQ(std::string(text), "through the pipe\n");
    EXPECT_TRUE(S_ISFIFO(statOf(pipe).st_mode));
    EXPECT_EQ(dir.names(), std::set<std::string>{"pipe"});

    // A folder under the name cannot be opened; the system says why.
    ASSERT_EQ(mkdir((dir / "folder").c_str(), 0700), 0);
    OutputFile folder(dir / "folder");
    EXPECT_FALSE(folder.isOpen());
    EXPECT_FALSE(folder.commit());
    EXPECT_EQ(folder.reason(), "Is a directory");
    EXPECT_TRUE(folder.stream().fail());
}

TEST(OutputFile, OpenFailuresKeepTheSystemsReason) {
    Sandbox dir;
    OutputFile missing(dir / "no/such/folder/file.txt");
    EXPECT_FALSE(missing.isOpen());
    EXPECT_EQ(missing.error(), ENOENT);
    EXPECT_EQ(missing.reason(), "No such file or directory");
    EXPECT_EQ(dir.names(), std::set<std::string>{});
}

// Permissions do not stop the super-user, so these cases need another one.
TEST(OutputFile, PermissionsDecideAsForAPlainStream) {
    if (geteuid() == 0) GTEST_SKIP() << "permissions do not apply to the super-user";
    Sandbox dir;
    // A file that may not be written is refused, not replaced.
    writeFile(dir / "readonly.txt", "kept\n");
    ASSERT_EQ(chmod((dir / "readonly.txt").c_str(), 0444), 0);
    {
        OutputFile out(dir / "readonly.txt");
        EXPECT_FALSE(out.isOpen());
        EXPECT_EQ(out.reason(), "Permission denied");
    }
    EXPECT_EQ(readFile(dir / "readonly.txt"), "kept\n");

    // A writable file in a folder where nothing can be created is written
    // in place.
    ASSERT_EQ(mkdir((dir / "closed").c_str(), 0700), 0);
    writeFile(dir / "closed/file.txt", "old\n");
    ASSERT_EQ(chmod((dir / "closed").c_str(), 0500), 0);
    const ino_t before = statOf(dir / "closed/file.txt").st_ino;
    {
        OutputFile out(dir / "closed/file.txt");
        ASSERT_TRUE(out.isOpen());
        EXPECT_FALSE(out.viaTemporary());
        out.stream() << "new\n";
        EXPECT_TRUE(out.commit());
    }
    EXPECT_EQ(readFile(dir / "closed/file.txt"), "new\n");
    EXPECT_EQ(statOf(dir / "closed/file.txt").st_ino, before);
    ASSERT_EQ(chmod((dir / "closed").c_str(), 0700), 0);
}

// Whether writing would replace something: whatever the path names once its
// links are followed, whether it can be read or not; nothing is opened, so a
// pipe without a reader does not block the answer. Whether the path is a
// link, which writing follows: dangling or in a loop as well.
TEST(OutputFile, TargetExistsForWhateverWritingWouldReplace) {
    Sandbox dir;
    writeFile(dir / "file", "x");
    writeFile(dir / "unreadable", "x");
    ASSERT_EQ(chmod((dir / "unreadable").c_str(), 0200), 0);
    ASSERT_EQ(mkdir((dir / "folder").c_str(), 0700), 0);
    ASSERT_EQ(mkfifo((dir / "pipe").c_str(), 0600), 0);
    ASSERT_EQ(symlink("file", (dir / "link").c_str()), 0);
    ASSERT_EQ(symlink("link", (dir / "link to link").c_str()), 0);
    ASSERT_EQ(symlink("missing", (dir / "dangling").c_str()), 0);
    ASSERT_EQ(symlink("loop", (dir / "loop").c_str()), 0);
    const struct {
        const char* name;
        bool exists;
        bool link;
    } cases[] = {
        {"file", true, false},         {"unreadable", true, false},  {"folder", true, false},
        {"folder/", true, false},      {"pipe", true, false},        {"link", true, true},
        {"link to link", true, true},  {"dangling", false, true},    {"loop", false, true},
        {"missing", false, false},     {"file/", false, false},      {"folder/missing", false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(OutputFile::targetExists(dir / c.name), c.exists) << c.name;
        EXPECT_EQ(OutputFile::isLink(dir / c.name), c.link) << c.name;
    }
    EXPECT_FALSE(OutputFile::targetExists(""));
    EXPECT_FALSE(OutputFile::isLink(""));
    // Nothing was created or changed.
    EXPECT_EQ(dir.names().size(), 8u);
}

// The names in a folder of dir with the text of each regular file and the
// inode and modification time of each, without opening anything else.
std::map<std::string, std::string> snapshot(const Sandbox& dir, const std::string& folder = "") {
    std::map<std::string, std::string> found;
    for (const std::string& name : dir.names(folder)) {
        const std::string path = dir / (folder.empty() ? name : folder + "/" + name);
        const struct stat st = statOf(path);
        found[name] = std::to_string(st.st_ino) + " " + std::to_string(st.st_mtim.tv_sec) + "." +
                      std::to_string(st.st_mtim.tv_nsec) + (S_ISREG(st.st_mode) ? " " + readFile(path) : "");
    }
    return found;
}

// check(c, dir, path) for each case c, in a fresh sandbox dir that c's
// prepare has filled and that is handed over to the ordinary user, with
// path the case's path in it.
template <class Cases, class Check>
void forEachPrepared(const Cases& cases, Check check) {
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        Sandbox dir;
        c.prepare(dir);
        handOver(dir.path());
        check(c, dir, dir / c.path);
    }
}

// Whether a file could be opened is told without writing or leaving
// anything: the answer is the errno that opening meets, and the folder and
// its files are as before. Where opening would block or disturb (a pipe) the
// answer is 0 and opening decides. Paths whose links cannot be followed are
// answered as opening them answers. Run as an ordinary user (the files handed
// over to it when the suite runs as root), so that permissions apply.
TEST(OutputFile, OpenErrorTellsWhatOpeningWouldMeetAndChangesNothing) {
    const struct {
        const char* label;
        std::string path;
        void (*prepare)(const Sandbox&);
        int error;
        bool asOpening;  // opening the file meets the same errno
    } cases[] = {
        {"new file", "new.txt", [](const Sandbox&) {}, 0, true},
        {"existing file", "old.txt", [](const Sandbox& d) { d.write("old.txt", "kept\n"); }, 0, true},
        {"missing folder", "no/such/file.txt", [](const Sandbox&) {}, ENOENT, true},
        {"folder under the name", "folder", [](const Sandbox& d) { d.folder("folder"); }, EISDIR, true},
        {"link to a file in a missing folder", "dangling",
         [](const Sandbox& d) { ASSERT_EQ(symlink("no/such/file.txt", (d / "dangling").c_str()), 0); }, ENOENT, true},
        {"link to a new file", "link", [](const Sandbox& d) { ASSERT_EQ(symlink("new.txt", (d / "link").c_str()), 0); },
         0, true},
        {"pipe without a reader", "pipe", [](const Sandbox& d) { ASSERT_EQ(mkfifo((d / "pipe").c_str(), 0600), 0); },
         0, false},
        {"loop of links", "loop", [](const Sandbox& d) { ASSERT_EQ(symlink("loop", (d / "loop").c_str()), 0); }, ELOOP,
         true},
        {"folder reached through a loop of links", "loop/new.txt",
         [](const Sandbox& d) { ASSERT_EQ(symlink("loop", (d / "loop").c_str()), 0); }, ELOOP, true},
        {"folder reached through a regular file", "file.txt/new.txt",
         [](const Sandbox& d) { d.write("file.txt", "kept\n"); }, ENOTDIR, true},
        {"folder reached through a link to a regular file", "link/new.txt",
         [](const Sandbox& d) {
             d.write("file.txt", "kept\n");
             ASSERT_EQ(symlink("file.txt", (d / "link").c_str()), 0);
         },
         ENOTDIR, true},
        {"name too long", std::string(256, 'n'), [](const Sandbox&) {}, ENAMETOOLONG, true},
        {"closed folder", "closed/new.txt",
         [](const Sandbox& d) { ASSERT_EQ(chmod(d.folder("closed").c_str(), 0500), 0); }, EACCES, true},
        {"writable file in a closed folder", "closed/old.txt",
         [](const Sandbox& d) {
             d.folder("closed");
             d.write("closed/old.txt", "kept\n");
             ASSERT_EQ(chmod((d / "closed").c_str(), 0500), 0);
         },
         0, true},
        {"folder without search permission", "closed/new.txt",
         [](const Sandbox& d) { ASSERT_EQ(chmod(d.folder("closed").c_str(), 0600), 0); }, EACCES, true},
        {"file in a folder without search permission", "closed/old.txt",
         [](const Sandbox& d) {
             d.folder("closed");
             d.write("closed/old.txt", "kept\n");
             ASSERT_EQ(chmod((d / "closed").c_str(), 0600), 0);
         },
         EACCES, true},
        {"read-only file", "readonly.txt",
         [](const Sandbox& d) { ASSERT_EQ(chmod(d.write("readonly.txt", "kept\n").c_str(), 0444), 0); }, EACCES,
         true},
    };
    forEachPrepared(cases, [](const auto& c, const Sandbox& dir, const std::string& path) {
        const std::map<std::string, std::string> before = snapshot(dir), closedBefore = snapshot(dir, "closed");
        {
            AsOrdinaryUser user;
            ASSERT_TRUE(user.taken());
            EXPECT_EQ(OutputFile::openError(path), c.error);
        }
        EXPECT_EQ(snapshot(dir), before);
        EXPECT_EQ(snapshot(dir, "closed"), closedBefore);
        if (c.asOpening) {
            AsOrdinaryUser user;
            OutputFile out(path);
            EXPECT_EQ(out.isOpen() ? 0 : out.error(), c.error);
        }
        chmod((dir / "closed").c_str(), 0700);
    });
    EXPECT_EQ(OutputFile::reasonOf(ENOENT), "No such file or directory");
    EXPECT_EQ(OutputFile::reasonOf(0), "");
}

// Whether the file is written through a temporary or opened where it stands
// is told by looking the path up only: what the constructor then does, and
// nothing created. Run as an ordinary user, so that permissions apply.
TEST(OutputFile, OpensInPlaceTellsWhereNoTemporaryIsWritten) {
    const struct {
        const char* label;
        const char* path;
        void (*prepare)(const Sandbox&);
        bool inPlace;
    } cases[] = {
        {"new file", "new.txt", [](const Sandbox&) {}, false},
        {"existing file", "old.txt", [](const Sandbox& d) { d.write("old.txt", "kept\n"); }, false},
        {"link to a new file", "link", [](const Sandbox& d) { ASSERT_EQ(symlink("new.txt", (d / "link").c_str()), 0); },
         false},
        {"folder", "folder", [](const Sandbox& d) { d.folder("folder"); }, true},
        {"link to a folder", "link",
         [](const Sandbox& d) {
             d.folder("folder");
             ASSERT_EQ(symlink("folder", (d / "link").c_str()), 0);
         },
         true},
        {"loop of links", "loop", [](const Sandbox& d) { ASSERT_EQ(symlink("loop", (d / "loop").c_str()), 0); }, true},
        {"pipe", "pipe", [](const Sandbox& d) { ASSERT_EQ(mkfifo((d / "pipe").c_str(), 0600), 0); }, true},
        {"read-only file", "readonly.txt",
         [](const Sandbox& d) { ASSERT_EQ(chmod(d.write("readonly.txt", "kept\n").c_str(), 0444), 0); }, true},
    };
    forEachPrepared(cases, [](const auto& c, const Sandbox& dir, const std::string& path) {
        const std::map<std::string, std::string> before = snapshot(dir);
        AsOrdinaryUser user;
        ASSERT_TRUE(user.taken());
        EXPECT_EQ(OutputFile::opensInPlace(path), c.inPlace);
        EXPECT_EQ(snapshot(dir), before);
        // A pipe without a reader is not opened here.
        if (std::string(c.label) == "pipe") return;
        OutputFile out(path);
        if (out.isOpen()) {
            EXPECT_EQ(out.viaTemporary(), !c.inPlace);
        }
    });
}

TEST(OutputFile, NumbersAreWrittenInTheClassicFormat) {
    Sandbox dir;
    {
        localetesting::GlobalCommaLocale comma;
        OutputFile out(dir / "n.txt");
        out.stream() << 1234.5 << ' ' << 2.25f << ' ' << 1234567;
        EXPECT_TRUE(out.commit());
    }
    EXPECT_EQ(readFile(dir / "n.txt"), "1234.5 2.25 1234567");
}

}  // namespace
