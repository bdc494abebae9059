// A refusal raised by another load keeps the report that its own load gave
// it (file, offset, line, text and remark) when it passes through this one,
// whatever this load's text holds at that offset: a class whose read loads a
// file of its own and lets the refusal through, or throws a refusal kept
// from an earlier load. The other load may read another path or this very
// one (the name alike, the text another), from a file or from a pipe.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "common/boundedrun.h"
#include "common/sandbox.h"
#include "geometry/vertices.h"
#include "support/fileformaterror.h"

using namespace testkit;

namespace {

// The other load's text: "oops" at offset 22, on line 6, after a vertex
// split over lines 4 and 5, which the remark tells of.
const std::string otherText = "# 6\n# 3\n# 2\n1 2\n3\n4 5 oops\n";
// This load's: a line of its own format, then a point set; the line end
// after "7" at offset 22.
const std::string ownText = "%include\n# 6\n# 1\n# 3\n7\n8\n9\n";

// Every text of the format error that load raised.
std::string reportOf(const std::function<void()>& load) {
    try {
        load();
    } catch (const FileFormatError& e) {
        return e.getWhat() + " | " + e.getWhere() + " | " + e.getFile() + " | at " + std::to_string(e.getOffset()) +
               " | line " + std::to_string(e.getLine()) + " | [" + e.getText() + "] | [" + e.getRemark() + "]";
    }
    return "loaded";
}

// A point set whose read takes steps of its own on the stream first.
class Stepping : public Vertices<double> {
public:
    explicit Stepping(std::function<void(std::istream&)> steps) : steps(std::move(steps)) {}
    int read(std::istream& is) override {
        steps(is);
        return Vertices<double>::read(is);
    }

private:
    std::function<void(std::istream&)> steps;
};

// Reads the first line of the class's own format, which brings the whole
// text into the load's window: a pipe's as well, written at once.
void readTheFirstLine(std::istream& is) {
    std::string line;
    std::getline(is, line);
    EXPECT_EQ(line, "%include");
}

// Where the loads read: files, or FIFOs that a writer feeds for each load.
class Places {
public:
    explicit Places(bool pipes) : pipes(pipes) {}
    ~Places() {
        for (auto& w : writers) finish(w);
    }
    Places(const Places&) = delete;
    Places& operator=(const Places&) = delete;

    // The path of name, a FIFO for pipes.
    std::string make(const std::string& name) {
        const std::string path = dir / name;
        if (pipes) {
            EXPECT_EQ(mkfifo(path.c_str(), 0600), 0) << path;
        }
        return path;
    }
    // Makes text what the next load of path reads.
    void feed(const std::string& path, const std::string& text) {
        if (!pipes) {
            replace(path, text);
            return;
        }
        // The last load's writer is done first, so that the FIFO's ends are
        // all closed and this load reads the text alone.
        for (auto& w : writers)
            if (w.first == path) finish(w);
        writers.emplace_back(path, std::unique_ptr<FifoWriter>(new FifoWriter(path, text, "", 0)));
    }
    // The same while a load of path is reading it and has taken all that
    // was written for it, for a load that `during` makes: a new file put in
    // its place, which the reading load does not see; or the text written
    // down the FIFO, which the reading load holds open, by a writer that
    // stays until `during` has returned.
    void feedDuring(const std::string& path, const std::string& text, const std::function<void()>& during) {
        if (!pipes) {
            replace(path, text);
            during();
            return;
        }
        struct Writer {
            int fd;
            ~Writer() {
                if (fd >= 0) ::close(fd);
            }
        } writer{::open(path.c_str(), O_WRONLY | O_NONBLOCK)};
        ASSERT_GE(writer.fd, 0);
        ASSERT_EQ(::write(writer.fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
        during();
    }

private:
    // Waits for a writer to be done. One whose reader never came is let go:
    // a reader opens its FIFO, without waiting, until it is.
    static void finish(std::pair<std::string, std::unique_ptr<FifoWriter>>& w) {
        if (!w.second) return;
        const int fd = ::open(w.first.c_str(), O_RDONLY | O_NONBLOCK);
        w.second.reset();
        if (fd >= 0) ::close(fd);
    }

    void replace(const std::string& path, const std::string& text) {
        const std::string next = path + ".next";
        std::ofstream(next, std::ios::binary) << text;
        ASSERT_EQ(std::rename(next.c_str(), path.c_str()), 0);
    }

    Sandbox dir;
    bool pipes;
    std::vector<std::pair<std::string, std::unique_ptr<FifoWriter>>> writers;
};

// A class whose read loads another file and lets its refusal through, and
// one that throws the refusal of an earlier load: either gives the report of
// the other load alone, the other file at another path or at this one.
TEST(ShapeLoadOtherLoadsRefusal, KeepsTheReportItsOwnLoadGaveIt) {
    for (bool pipes : {false, true})
        for (bool samePath : {false, true}) {
            SCOPED_TRACE(std::string(pipes ? "pipes" : "files") + (samePath ? " at one path" : " at two paths"));
            Places places(pipes);
            const std::string own = places.make("own.vx");
            const std::string other = samePath ? own : places.make("other.vx");

            // The other load alone.
            places.feed(other, otherText);
            FileFormatError earlier;
            const std::string alone = reportOf([&] {
                try {
                    Vertices<double>().load(other);
                } catch (const FileFormatError& e) {
                    earlier = e;
                    throw;
                }
            });
            ASSERT_EQ(alone, "Invalid coordinate | int Vertices<T>::read(istream&) | " + other +
                                 " | at 22 | line 6 | [oops] | [Line 4 ends after 2 of a vertex's 3 coordinates]");

            places.feed(own, ownText);
            Stepping loads([&](std::istream& is) {
                readTheFirstLine(is);
                const auto loadOther = [&] { Vertices<double>().load(other); };
                if (samePath) {
                    places.feedDuring(own, otherText, loadOther);
                } else {
                    places.feed(other, otherText);
                    loadOther();
                }
            });
            EXPECT_EQ(reportOf([&] { loads.load(own); }), alone) << "let through";

            places.feed(own, ownText);
            Stepping throws([&](std::istream& is) {
                readTheFirstLine(is);
                throw earlier;
            });
            EXPECT_EQ(reportOf([&] { throws.load(own); }), alone) << "kept from an earlier load";
        }
}

// The other way round: this load's refusal, which the class caught and has
// a load of another file throw, stays this load's, its file and its report
// those of a plain load.
TEST(ShapeLoadOtherLoadsRefusal, ThisLoadsRefusalStaysItsOwnThroughAnother) {
    for (bool pipes : {false, true}) {
        SCOPED_TRACE(pipes ? "pipes" : "files");
        Places places(pipes);
        const std::string own = places.make("own.vx");
        const std::string other = places.make("other.vx");
        places.feed(own, otherText);
        const std::string plain = reportOf([&] { Vertices<double>().load(own); });
        ASSERT_EQ(plain, "Invalid coordinate | int Vertices<T>::read(istream&) | " + own +
                             " | at 22 | line 6 | [oops] | [Line 4 ends after 2 of a vertex's 3 coordinates]");

        places.feed(own, otherText);
        Stepping passes([&](std::istream& is) {
            FileFormatError caught;
            try {
                Vertices<double>().read(is);
            } catch (const FileFormatError& e) {
                caught = e;
            }
            places.feed(other, ownText);
            Stepping throws([&](std::istream&) { throw caught; });
            throws.load(other);
        });
        EXPECT_EQ(reportOf([&] { passes.load(own); }), plain);
    }
}

}  // namespace
