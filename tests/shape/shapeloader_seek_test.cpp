// The stream that Shape<T>::load hands a reader of the user's own (a class
// derived from a shape kind), which may read a format of its own around the
// shape, seeks, tells its position and puts characters
// back as a standard file stream over the same file does, beyond the blocks
// it holds: a reader that counts first and rewinds, or reads ahead and goes
// back, loads the same shape, and on a faulty file raises the same report,
// as a plain load. A file stream over the same file is the oracle for every
// step; on a pipe every seek fails, as it does for a file stream there.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <limits>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "common/boundedrun.h"
#include "common/sandbox.h"
#include "geometry/vertices.h"
#include "shape/textwindow.h"
#include "geometry/trimesh.h"
#include "stack/curvestack.h"
#include "stack/vertexstack.h"
#include "support/fileformaterror.h"

using namespace testkit;

namespace {

// A file's text, named for the report of a failure.
struct NamedText {
    const char* name;
    std::string text;
};

// Steps taken on a stream, each result appended to the log.
using Script = std::function<void(std::istream&, std::string&)>;

void note(std::istream& is, std::string& log, const std::string& what) {
    log += what;
    log += is.good() ? " good" : "";
    log += is.eof() ? " eof" : "";
    log += is.fail() ? " fail" : "";
    log += is.bad() ? " bad" : "";
    log += '\n';
}

void noteGet(std::istream& is, std::string& log) {
    const int c = is.get();
    note(is, log, "get " + std::to_string(c));
}

void noteTell(std::istream& is, std::string& log) {
    const std::streamoff at = is.tellg();
    note(is, log, "tell " + std::to_string(at));
}

// A place to seek to.
struct Place {
    long long offset;
    std::ios_base::seekdir dir;
};

void noteSeek(std::istream& is, std::string& log, const Place& p) {
    is.clear();
    is.seekg(p.offset, p.dir);
    note(is, log, "seek " + std::to_string(p.offset) + " from " + std::to_string(static_cast<int>(p.dir)));
}

// How every pattern ends: back at the start, for the shape's reader.
void rewind(std::istream& is, std::string& log) {
    is.clear();
    is.seekg(0);
    note(is, log, "rewound");
}

// A point set whose reader runs a script on the stream before the point
// set's own reader reads the shape from where the script left it.
class ScriptedVertices : public Vertices<double> {
public:
    explicit ScriptedVertices(Script script) : script(std::move(script)) {}
    int read(std::istream& is) override {
        script(is, log);
        return Vertices<double>::read(is);
    }
    std::string log;

private:
    Script script;
};

// Every text of a format error.
std::string reportOf(const FileFormatError& e) {
    return "FileFormatError | " + e.getWhat() + " | " + e.getWhere() + " | " + e.getFile() + " | at " +
           std::to_string(e.getOffset()) + " | line " + std::to_string(e.getLine()) + " | [" + e.getText() + "] | [" +
           e.getRemark() + "]";
}

// What a load gave: the coordinates' count and text, or every text of the
// error that it raised.
std::string outcome(const std::function<void()>& load, const Vertices<double>& v) {
    try {
        load();
        // The coordinates' text, shown in full only when short.
        std::ostringstream os;
        os.precision(17);
        for (int i = 0; i < v.getNumVertices(); ++i)
            for (int k = 0; k < v.getSpace(); ++k) os << ' ' << v[i][k];
        const std::string all = os.str();
        return std::to_string(v.getNumVertices()) + " vertices:" +
               (all.size() <= 200 ? all : " digest " + std::to_string(std::hash<std::string>()(all)));
    } catch (const FileFormatError& e) {
        return reportOf(e);
    } catch (const Exception& e) {
        return "Exception | " + e.getWhat() + " | " + e.getWhere();
    }
}

// Whether a load's outcome is the refusal of a stream that the reader left
// failed: nothing read, so no place, line or text.
bool refusedAsFailed(const std::string& result) {
    const std::string head = "FileFormatError | Stream already failed | int Vertices<T>::read(istream&) | ";
    const std::string tail = " | at -1 | line 0 | [] | [The stream had already failed when the shape's reading began]";
    return result.rfind(head, 0) == 0 && result.size() >= tail.size() &&
           result.compare(result.size() - tail.size(), tail.size(), tail) == 0;
}

std::string plainLoad(const std::string& path) {
    Vertices<double> v;
    return outcome([&] { v.load(path); }, v);
}

std::string scriptedLoad(const std::string& path, const Script& script, std::string* log = nullptr) {
    ScriptedVertices v(script);
    const std::string result = outcome([&] { v.load(path); }, v);
    if (log) *log = v.log;
    return result;
}

// The script's log on a standard file stream over the file.
std::string oracleLog(const std::string& path, const Script& script) {
    std::ifstream in(path, std::ios::binary);
    std::string log;
    script(in, log);
    return log;
}

// Where two logs part, with the lines around it.
std::string firstDifference(const std::string& a, const std::string& b) {
    std::size_t at = 0;
    while (at < a.size() && at < b.size() && a[at] == b[at]) ++at;
    if (at == a.size() && at == b.size()) return "";
    const std::size_t from = a.rfind('\n', at > 200 ? at - 200 : 0);
    const std::size_t start = from == std::string::npos ? 0 : from;
    return "file stream:\n" + a.substr(start, 400) + "\n---- window:\n" + b.substr(start, 400);
}

// 20,000 vertices of three coordinates: about 330 KB, five times the window.
std::string bigText(const std::string& lineEnd = "\n") {
    std::string t = "# 6" + lineEnd + "# 3" + lineEnd + "# 20000" + lineEnd;
    for (int i = 0; i < 20000; ++i)
        t += std::to_string(i) + ".25 " + std::to_string(-i % 97) + ".5 " + std::to_string(i % 13) + "e-3" + lineEnd;
    return t;
}

// Line n (from 1) of text replaced.
std::string withLine(const std::string& text, int n, const std::string& line) {
    std::size_t from = 0;
    for (int k = 1; k < n; ++k) from = text.find('\n', from) + 1;
    const std::size_t to = text.find('\n', from);
    return text.substr(0, from) + line + text.substr(to);
}

// ---- the readers' patterns

// Reads the whole file, then rewinds.
void readAllThenRewind(std::istream& is, std::string& log) {
    long long n = 0;
    char c;
    while (is.get(c)) ++n;
    note(is, log, "read " + std::to_string(n));
    rewind(is, log);
    noteTell(is, log);
}

// Through the whole file two characters ahead and back again, one further
// each time, then rewinds.
void stepAheadAndBack(std::istream& is, std::string& log) {
    std::string seen;
    for (;;) {
        const int a = is.get();
        const int b = is.get();
        is.unget();
        is.unget();
        const int again = is.get();
        if (!is) break;
        seen += static_cast<char>(a);
        if (again != a || (b != std::char_traits<char>::eof() && !is)) break;
    }
    note(is, log, "stepped over " + std::to_string(seen.size()) + " characters");
    log += seen.size() < 64 ? seen : std::to_string(std::hash<std::string>()(seen));
    log += '\n';
    rewind(is, log);
}

// Jumps ahead and behind, across the edges of 64 KiB blocks and of the
// window, from the start, the position and the end; reads a few characters
// at each place, then rewinds.
void jumpAround(std::istream& is, std::string& log) {
    const Place jumps[] = {
        {65535, std::ios::beg},  {65536, std::ios::beg},  {-3, std::ios::cur},    {131070, std::ios::beg},
        {200000, std::ios::beg}, {-70000, std::ios::cur}, {10, std::ios::beg},    {-1, std::ios::end},
        {-65537, std::ios::end}, {0, std::ios::end},      {5, std::ios::end},     {-200, std::ios::cur},
        {300000, std::ios::beg}, {131071, std::ios::beg}, {-131072, std::ios::cur}, {-1, std::ios::beg},
        {100, std::ios::beg},    {196607, std::ios::beg}, {1, std::ios::cur},     {0, std::ios::beg},
    };
    for (const Place& j : jumps) {
        noteSeek(is, log, j);
        noteTell(is, log);
        for (int k = 0; k < 3; ++k) noteGet(is, log);
        noteTell(is, log);
    }
    rewind(is, log);
}

// Puts characters back across block edges: the ones read, and another one,
// which is read next.
void putBack(std::istream& is, std::string& log) {
    for (long long at : {65534LL, 131070LL, 0LL, 196606LL, 65535LL}) {
        is.clear();
        is.seekg(at);
        char c1 = 0, c2 = 0, c3 = 0;
        is.get(c1).get(c2).get(c3);
        is.putback(c3).putback(c2).putback(c1);
        note(is, log, "put back three at " + std::to_string(at));
        noteTell(is, log);
        is.unget();
        note(is, log, "one more");
        noteTell(is, log);
        noteGet(is, log);
        noteGet(is, log);
        is.putback('x');
        note(is, log, "put back another character");
        noteGet(is, log);
        noteGet(is, log);
        noteTell(is, log);
    }
    rewind(is, log);
}

// Reads runs of bytes with read(), from places across the window's edges
// and past the end: small runs are taken from the window, large ones go
// straight into the caller's buffer. Logs what each gave, then rewinds.
void readBlocks(std::istream& is, std::string& log) {
    struct Run {
        Place place;
        std::streamsize size;
    };
    const Run runs[] = {
        {{0, std::ios::beg}, 3},        {{0, std::ios::cur}, 70000},     {{0, std::ios::cur}, 5},
        {{65530, std::ios::beg}, 200000}, {{-40, std::ios::end}, 100},   {{131000, std::ios::beg}, 1000},
        {{0, std::ios::cur}, 4096},     {{0, std::ios::cur}, 130000},    {{7, std::ios::beg}, 100000},
        {{-3, std::ios::cur}, 2},       {{10, std::ios::end}, 50},       {{-300000, std::ios::end}, 300001},
    };
    std::vector<char> bytes(300001);
    for (const Run& r : runs) {
        noteSeek(is, log, r.place);
        is.read(bytes.data(), r.size);
        const std::string got(bytes.data(), static_cast<std::size_t>(is.gcount()));
        note(is, log, "read " + std::to_string(is.gcount()) + " of " + std::to_string(r.size) + ": " +
                          std::to_string(std::hash<std::string>()(got)));
        is.clear();
        noteTell(is, log);
        noteGet(is, log);
    }
    rewind(is, log);
}

// Puts back where a file stream refuses it: past the end of the file, a
// second other character before the first, another one right after the
// first was read; and moves back over a character put back. No tell while
// one is pending: the file stream's then gives a wrong position.
void putBackAtTheEdges(std::istream& is, std::string& log) {
    const auto getThree = [&] {
        for (int k = 0; k < 3; ++k) noteGet(is, log);
    };
    is.seekg(5, std::ios::end);
    is.unget();
    note(is, log, "unget past the end");
    is.clear();
    noteTell(is, log);
    is.putback('x');
    note(is, log, "put back past the end");
    is.clear();
    noteTell(is, log);
    noteGet(is, log);
    is.clear();
    is.seekg(0, std::ios::end);
    is.unget();
    note(is, log, "unget at the end");
    noteTell(is, log);
    noteGet(is, log);
    for (long long at : {4LL, 65536LL, 131073LL}) {
        is.clear();
        is.seekg(at);
        noteGet(is, log);
        noteGet(is, log);
        is.putback('x');
        is.putback('y');
        note(is, log, "a second other character before the first");
        is.clear();
        getThree();
        noteTell(is, log);
        is.putback('x');
        noteGet(is, log);
        is.putback('y');
        note(is, log, "another one right after the first was read");
        is.clear();
        getThree();
        noteTell(is, log);
        is.putback('z');
        is.unget();
        note(is, log, "back over the one put back");
        getThree();
        noteTell(is, log);
        is.putback('z');
        is.putback('\n');
        is.putback(' ');
        note(is, log, "the file's own characters before one put back");
        getThree();
        noteTell(is, log);
    }
    // At the file's start: nothing to go back to, and the one put back there
    // is gone.
    is.clear();
    is.seekg(0);
    noteGet(is, log);
    is.putback('y');
    is.unget();
    note(is, log, "before the start");
    is.clear();
    noteTell(is, log);
    noteGet(is, log);
    rewind(is, log);
}

struct Pattern {
    const char* name;
    Script script;
};

const Pattern kPatterns[] = {
    {"reads all, then rewinds", readAllThenRewind},
    {"steps ahead and back", stepAheadAndBack},
    {"jumps around", jumpAround},
    {"puts back", putBack},
    {"reads blocks", readBlocks},
    {"puts back at the edges", putBackAtTheEdges},
};

// Every pattern on the file at path loads what a plain load gives, and every
// step gives what it gives on a file stream.
void expectEveryPatternAsOnAFileStream(const std::string& path, const std::string& label) {
    const std::string plain = plainLoad(path);
    ASSERT_EQ(plain.rfind("FileFormatError", 0), std::string::npos) << label << ": " << plain.substr(0, 200);
    for (const Pattern& p : kPatterns) {
        SCOPED_TRACE(label + ", " + p.name);
        std::string log;
        EXPECT_EQ(scriptedLoad(path, p.script, &log), plain);
        EXPECT_EQ(firstDifference(oracleLog(path, p.script), log), "");
    }
}

TEST(ShapeLoadSeeking, EveryStepAsFromAFileStreamAndTheShapeOfAPlainLoad) {
    Sandbox dir;
    // Twenty bytes, which the window holds whole, and five windows.
    for (const std::string& text : {std::string("# 6\n# 2\n# 2\n0 0\n1 2\n"), bigText()})
        expectEveryPatternAsOnAFileStream(dir.write("f.vx", text), std::to_string(text.size()) + " bytes");
}

TEST(ShapeLoadSeeking, SmallBlocksAndCarriageReturnsChangeNothing) {
    Sandbox dir;
    for (const char* lineEnd : {"\n", "\r\n", "\r"}) {
        const std::string path = dir.write("big.vx", bigText(lineEnd));
        for (std::size_t block : {std::size_t(64), std::size_t(1000)}) {
            TextWindow::BlockSize small(block);
            expectEveryPatternAsOnAFileStream(path, "blocks of " + std::to_string(block) + ", line end " +
                                                        std::to_string(std::string(lineEnd).size()) + " bytes");
        }
    }
}

// Faults early, late and at the end of files several windows long: every
// pattern that rewinds gets the plain load's report, line, text and remark
// included.
TEST(ShapeLoadSeeking, ARewindingReaderGetsThePlainReport) {
    const std::string text = bigText();
    const std::string crlf = bigText("\r\n");
    const NamedText cases[] = {
        {"a coordinate that is not a number, far in", withLine(text, 15003, "1.5 2.5abc 3")},
        {"a vertex line cut short near the end", withLine(text, 19990, "1.5 2.5")},
        {"a vertex line split over two early, a fault late",
         withLine(withLine(text, 15003, "1 2 x"), 40, "1.5 2.5\n3")},
        {"a count beyond the lines", withLine(text, 3, "# 20001")},
        {"text after the shape", text + "7\n"},
        {"a byte-order mark", "\xEF\xBB\xBF" + text},
        {"a fault with CR LF line ends", withLine(crlf, 12000, "x")},
        {"a vertex count that is not a number", withLine(text, 3, "# many")},
    };
    Sandbox dir;
    for (const NamedText& c : cases) {
        const std::string path = dir.write("faulty.vx", c.text);
        const std::string plain = plainLoad(path);
        ASSERT_EQ(plain.rfind("FileFormatError", 0), 0u) << c.name << ": " << plain.substr(0, 200);
        for (std::size_t block : {std::size_t(1) << 16, std::size_t(100)}) {
            TextWindow::BlockSize size(block);
            ASSERT_EQ(plainLoad(path), plain) << c.name;
            for (const Pattern& p : kPatterns)
                EXPECT_EQ(scriptedLoad(path, p.script), plain)
                    << c.name << ", " << p.name << ", blocks of " << block;
        }
    }
}

// A reader that tries the file one way, fails, rewinds and reads it again
// gets the plain report: what the first reading left is forgotten at the
// rewind.
TEST(ShapeLoadSeeking, AReaderThatFailsAndReadsAgainGetsThePlainReport) {
    const std::string faulty = withLine(withLine(bigText(), 15003, "1 2 x"), 40, "1.5 2.5\n3");
    Sandbox dir;
    const std::string path = dir.write("faulty.vx", faulty);
    const std::string plain = plainLoad(path);
    const Script readTwice = [](std::istream& is, std::string& log) {
        Vertices<double> first;
        try {
            first.read(is);
        } catch (const FileFormatError& e) {
            log += e.getWhat();
        }
        is.clear();
        is.seekg(0);
    };
    std::string log;
    EXPECT_EQ(scriptedLoad(path, readTwice, &log), plain);
    EXPECT_EQ(log, "Invalid coordinate");
    EXPECT_NE(plain.find("Line 40 ends after 2 of a vertex's 3 coordinates"), std::string::npos) << plain;
}

// The report of a plain load of a shape alone, as it reads for the shape
// placed after `bytes` bytes and `lines` line ends of other text in the file
// at path: its file, offset and lines moved.
std::string movedReport(const std::string& alone, const std::string& aloneFile, const std::string& path,
                        long long bytes, long long lines) {
    std::string expected = alone;
    if (expected.find(aloneFile) != std::string::npos)
        expected.replace(expected.find(aloneFile), aloneFile.size(), path);
    const std::regex number("(at |line |Line )([0-9]+)");
    std::string moved;
    std::sregex_iterator m(expected.begin(), expected.end(), number), none;
    std::size_t from = 0;
    for (; m != none; ++m) {
        const long long n = std::stoll((*m)[2]);
        moved += expected.substr(from, m->position() - from) + (*m)[1].str() + std::to_string(n + ((*m)[1] == "at " ? bytes : lines));
        from = m->position() + m->length();
    }
    return moved + expected.substr(from);
}

// The shape of a format whose preamble of its own fills the file up to
// `shape` bytes before its end: the stream is left there.
void seekToTheShape(std::istream& is, long long shape) {
    is.clear();
    is.seekg(-shape, std::ios::end);
}

// A reader of a format with a preamble of its own before the shape: it
// passes the preamble, reads on to the end, then goes back to where the
// shape begins, far from the file's start. Or it first reads the text one
// character at a time and puts another character back over a line end of
// the preamble, or jumps around the file reading runs of every size. Its
// reports are those of a plain load of the shape alone, their lines moved by
// the preamble's.
TEST(ShapeLoadSeeking, LinesAreCountedOnAfterASeekFarIn) {
    const std::string text = bigText();
    const NamedText cases[] = {
        {"a sound shape", text},
        {"a coordinate that is not a number", withLine(text, 15003, "1.5 2.5abc 3")},
        {"a fault right after the preamble", withLine(text, 1, "#6x")},
        {"a vertex line split early, a count beyond the lines",
         withLine(withLine(text, 3, "# 20001"), 40, "1.5 2.5\n3")},
        {"text after the shape", text + "\n\n  end\n"},
    };
    struct Reader {
        const char* name;
        std::function<void(std::istream&, long long)> steps;
    };
    const Reader readers[] = {
        {"passes the preamble, reads to the end, seeks back",
         [](std::istream& is, long long) {
             std::string line;
             while (is.peek() == '%') std::getline(is, line);
             const std::streampos shape = is.tellg();
             char c;
             while (is.get(c)) {
             }
             is.clear();
             is.seekg(shape);
         }},
        {"puts another character back over a line end, reads to the end",
         [](std::istream& is, long long shape) {
             int ends = 0;
             for (int c; (c = is.get()) != std::char_traits<char>::eof();)
                 if (c == '\n' && ++ends == 2500) is.putback('x');
             seekToTheShape(is, shape);
         }},
        {"jumps around reading runs of every size",
         [](std::istream& is, long long shape) {
             is.seekg(0, std::ios::end);
             const long long size = is.tellg();
             std::mt19937 random(20261216);
             std::vector<char> bytes(400000);
             for (int k = 0; k < 60; ++k) {
                 is.clear();
                 is.seekg(static_cast<long long>(random() % static_cast<unsigned long long>(size + 10)));
                 const std::streamsize n = static_cast<std::streamsize>(random() % (k % 3 == 0 ? 400000 : 3000));
                 is.read(bytes.data(), n);
                 if (k % 5 == 0) is.unget();
             }
             seekToTheShape(is, shape);
         }},
    };
    for (const char* lineEnd : {"\n", "\r\n"}) {
        std::string preamble;
        for (int k = 0; k < 6000; ++k) preamble += "% a note of the format's own" + std::string(lineEnd);
        Sandbox dir;
        for (const NamedText& c : cases) {
            const std::string alone = plainLoad(dir.write("alone.vx", c.text));
            const std::string path = dir.write("with.vx", preamble + c.text);
            const std::string moved =
                movedReport(alone, dir / "alone.vx", path, static_cast<long long>(preamble.size()), 6000);
            const long long shape = static_cast<long long>(c.text.size());
            for (std::size_t block : {std::size_t(1) << 16, std::size_t(100)}) {
                TextWindow::BlockSize size(block);
                for (const Reader& r : readers) {
                    const Script script = [&](std::istream& is, std::string& log) {
                        r.steps(is, shape);
                        log += std::to_string(static_cast<long long>(is.tellg()));
                    };
                    std::string log;
                    EXPECT_EQ(scriptedLoad(path, script, &log), moved)
                        << c.name << ", " << r.name << ", blocks of " << block << ", line ends "
                        << (lineEnd[0] == '\r' ? "CR LF" : "LF");
                    EXPECT_EQ(log, std::to_string(preamble.size()));
                }
            }
        }
    }
}

// A shape after a hole of a sparse file, far in: the report after a seek to
// it counts the lines before it without reading the hole, which holds no
// line end.
TEST(ShapeLoadSeeking, AHoleOfASparseFileHoldsNoLines) {
    const std::string shape = withLine(bigText(), 15003, "1.5 2.5abc 3");
    std::string preamble;
    for (int k = 0; k < 100; ++k) preamble += "% a note of the format's own\n";
    const long long hole = 1LL << 32;
    Sandbox dir;
    const std::string alone = plainLoad(dir.write("alone.vx", shape));
    const std::string path = dir.write("sparse.vx", preamble);
    {
        std::ofstream out(path, std::ios::binary | std::ios::in | std::ios::out);
        out.seekp(static_cast<std::streamoff>(preamble.size()) + hole);
        out << '\n' << shape;
        ASSERT_TRUE(out.flush()) << "no room for a sparse file";
    }
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    if (st.st_blocks * 512LL > (16LL << 20)) GTEST_SKIP() << "the file system keeps no holes";
    const Script toTheShape = [&](std::istream& is, std::string&) {
        std::string line;
        while (is.peek() == '%') std::getline(is, line);
        seekToTheShape(is, static_cast<long long>(shape.size()));
    };
    EXPECT_EQ(scriptedLoad(path, toTheShape),
              movedReport(alone, dir / "alone.vx", path, static_cast<long long>(preamble.size()) + hole + 1, 101));
}

// Runs the script on a file stream and on a load through two pipes fed the
// same text: both logs, and the load's outcome.
struct Piped {
    std::string oracle, log, result;
};

// The outcome of a load through a pipe fed text, and the script's log.
std::string pipedLoad(const std::string& text, const Script& script, std::string* log = nullptr) {
    Sandbox dir;
    const std::string path = dir / "load";
    if (mkfifo(path.c_str(), 0600) != 0) return "no pipe";
    // The writer stops when its reader closes its end.
    FifoWriter writer(path, text, "", 0);
    return scriptedLoad(path, script, log);
}

Piped throughPipes(const std::string& text, const Script& script) {
    Sandbox dir;
    const std::string forOracle = dir / "oracle";
    if (mkfifo(forOracle.c_str(), 0600) != 0) return {"no pipe", "", ""};
    Piped p;
    {
        FifoWriter writer(forOracle, text, "", 0);
        std::ifstream in(forOracle, std::ios::binary);
        script(in, p.oracle);
    }
    p.result = pipedLoad(text, script, &p.log);
    return p;
}

TEST(ShapeLoadSeeking, OnAPipeEverySeekFailsAsForAFileStream) {
    const std::string text = bigText();
    // Tells, seeks back and ahead, reads a little between, and ends where
    // the shape begins: the load then reads it.
    const Script tries = [](std::istream& is, std::string& log) {
        noteTell(is, log);
        is.seekg(0);
        note(is, log, "seek to the start");
        is.clear();
        is.seekg(0, std::ios::end);
        note(is, log, "seek to the end");
        is.clear();
        is.seekg(5, std::ios::cur);
        note(is, log, "seek ahead");
        is.clear();
        noteGet(is, log);
        is.unget();
        note(is, log, "put back");
        noteTell(is, log);
        is.clear();
    };
    Piped p = throughPipes(text, tries);
    EXPECT_EQ(firstDifference(p.oracle, p.log), "");
    EXPECT_EQ(p.result.rfind("20000 vertices:", 0), 0u) << p.result.substr(0, 300);

    // A reader that reads everything and cannot rewind leaves the stream
    // failed: the shape's reading refuses it at once, as extraction would
    // read nothing.
    p = throughPipes(text, readAllThenRewind);
    EXPECT_EQ(firstDifference(p.oracle, p.log), "");
    EXPECT_NE(p.log.find("rewound fail"), std::string::npos) << p.log;
    EXPECT_TRUE(refusedAsFailed(p.result)) << p.result;

    // A preamble of the format's own read in large runs, which pass the
    // window: the report's lines are still those of the file.
    std::string preamble;
    for (int k = 0; k < 3000; ++k) preamble += "% a note of the format's own\n";
    const Script skipPreamble = [&](std::istream& is, std::string& log) {
        std::vector<char> bytes(preamble.size());
        is.read(bytes.data(), 70000);
        is.read(bytes.data() + 70000, static_cast<std::streamsize>(preamble.size()) - 70000);
        note(is, log, "read " + std::to_string(is.gcount()));
    };
    p = throughPipes(preamble + withLine(text, 15003, "1.5 2.5abc 3"), skipPreamble);
    EXPECT_EQ(firstDifference(p.oracle, p.log), "");
    EXPECT_NE(p.result.find("Invalid coordinate"), std::string::npos) << p.result;
    EXPECT_NE(p.result.find("| line 18003 | [2.5abc]"), std::string::npos) << p.result;
}

// Every seek but a pure tell gives the file's own characters back and starts
// the reports afresh, wherever it lands, the place where the stream stands
// included: what the reader did before it is forgotten.
TEST(ShapeLoadSeeking, ASeekToWhereTheStreamStandsIsStillASeek) {
    const std::string sound = "# 6\n# 3\n# 4\n1 2 3\n4 5 6\n7 8 9\n9 10 11\n";
    const std::string faulty = withLine(sound, 7, "9 10 x");
    // Tries the text as a vertex stack first, then as a point set.
    const auto triedAsAStack = [](const std::function<void(std::istream&)>& rewind) {
        return Script([rewind](std::istream& is, std::string& log) {
            VertexStack<double> stack;
            try {
                stack.read(is);
            } catch (const FileFormatError& e) {
                log += e.getWhat();
            }
            is.clear();
            rewind(is);
        });
    };
    struct Case {
        const char* name;
        Script script;
    };
    const Case cases[] = {
        {"tried as a stack, then seekg(0)", triedAsAStack([](std::istream& is) { is.seekg(0); })},
        {"tried as a stack, then seekg(0, beg)", triedAsAStack([](std::istream& is) { is.seekg(0, std::ios::beg); })},
        {"tried as a stack, then seekg(tellg()), where it stands",
         triedAsAStack([](std::istream& is) { is.seekg(is.tellg()); })},
        {"another character put back at the start, then seekg(0)",
         [](std::istream& is, std::string&) {
             is.get();
             is.putback(' ');
             is.seekg(0);
         }},
        {"another character put back at the start, then seekg(saved)",
         [](std::istream& is, std::string&) {
             const std::streampos saved = is.tellg();
             is.get();
             is.putback('%');
             is.seekg(saved);
         }},
        {"another character put back further in, then a seek there",
         [](std::istream& is, std::string&) {
             is.seekg(5);
             is.get();
             is.putback('x');
             is.seekg(4, std::ios::beg);
             is.seekg(0);
         }},
    };
    Sandbox dir;
    for (const std::string& text : {sound, faulty}) {
        const std::string path = dir.write("f.vx", text);
        const std::string plain = plainLoad(path);
        for (const Case& c : cases) EXPECT_EQ(scriptedLoad(path, c.script), plain) << c.name;
    }
    EXPECT_EQ(plainLoad(dir.write("f.vx", sound)).rfind("4 vertices:", 0), 0u);
    const std::string refused = plainLoad(dir.write("f.vx", faulty));
    EXPECT_NE(refused.find("Invalid coordinate"), std::string::npos) << refused;
    EXPECT_NE(refused.find("| line 7 | [x] | []"), std::string::npos) << refused;
}

// A reader that left the stream failed (its own step failed) gets the
// shape's reading refused at once, whatever the stream: nothing is read,
// and the shape is as it was.
TEST(ShapeLoadSeeking, AFailedStreamIsRefusedBeforeAnythingIsRead) {
    const std::string text = "# 6\n# 2\n# 2\n0 0\n1 2\n";
    const Script preambleFails = [](std::istream& is, std::string&) {
        int version = 0;
        is >> version;
    };
    Sandbox dir;
    const std::string path = dir.write("f.vx", text);
    const std::string refused = scriptedLoad(path, preambleFails);
    EXPECT_TRUE(refusedAsFailed(refused)) << refused;

    // A stream at its end reads nothing either, where its buffer was moved
    // back to without clearing the flag: the end of the input is met there.
    const Script atTheEnd = [](std::istream& is, std::string&) {
        is.ignore(std::numeric_limits<std::streamsize>::max());
        is.rdbuf()->pubseekpos(4);
    };
    EXPECT_EQ(scriptedLoad(path, atTheEnd),
              "FileFormatError | Unexpected end of file | int Vertices<T>::read(istream&) | " + path +
                  " | at 4 | line 2 | [#] | []");

    // Any stream, the shape unchanged.
    Vertices<double> v;
    v.load(path);
    for (int bits : {int(std::ios::failbit), int(std::ios::badbit), int(std::ios::failbit | std::ios::eofbit)}) {
        std::istringstream is(text);
        is.setstate(static_cast<std::ios::iostate>(bits));
        try {
            v.read(is);
            ADD_FAILURE() << "read a failed stream";
        } catch (const FileFormatError& e) {
            EXPECT_EQ(e.getWhat(), "Stream already failed");
            EXPECT_EQ(e.getRemark(), "The stream had already failed when the shape's reading began");
            EXPECT_EQ(e.getOffset(), -1);
        }
        EXPECT_EQ(is.rdstate(), static_cast<std::ios::iostate>(bits));
        EXPECT_EQ(v.getNumVertices(), 2);
        EXPECT_EQ(v[1][1], 2.0);
    }
}

// in_avail and readsome give what the window holds and, at its end, what
// the file still holds: a readsome loop reads the whole file from any place.
TEST(ShapeLoadSeeking, ReadsomeReadsOnAcrossTheWindowsEdges) {
    const std::string text = bigText();
    const long long size = static_cast<long long>(text.size());
    for (std::size_t block : {std::size_t(1) << 16, std::size_t(1000)}) {
        TextWindow::BlockSize blocks(block);
        Sandbox dir;
        const std::string path = dir.write("big.vx", text);
        std::string log;
        const Script readsome = [&](std::istream& is, std::string&) {
            log += "at the start " + std::to_string(is.rdbuf()->in_avail()) + "\n";
            for (long long from : {0LL, static_cast<long long>(block) - 1, 2LL * static_cast<long long>(block),
                                   size - 10}) {
                is.clear();
                is.seekg(from);
                std::string got;
                char bytes[777];
                for (std::streamsize n; (n = is.readsome(bytes, sizeof bytes)) > 0;) got.append(bytes, n);
                EXPECT_EQ(got, text.substr(from)) << "from " << from << ", blocks of " << block;
                log += "at the end " + std::to_string(is.rdbuf()->in_avail()) + (is.good() ? " good\n" : "\n");
            }
            is.clear();
            is.seekg(0);
        };
        EXPECT_EQ(scriptedLoad(path, readsome), plainLoad(path));
        std::string ends;
        for (int k = 0; k < 4; ++k) ends += "at the end 0 good\n";
        EXPECT_EQ(log, "at the start " + std::to_string(size) + "\n" + ends);
    }
}

// ---- counts a class passes down

// A call that takes a count, as a class of one's own may make it: what it
// returns, when it returns a count of its own.
struct CountedCall {
    const char* name;
    std::function<std::string(std::istream&, char*, std::streamsize)> call;
};

// How the reading comes to a place before the call.
enum class Approach { seek, reading, putBackOther, unget };

// Every count a caller may pass, on every call that takes one, at places
// around the window's edges, after a seek, after reading there and with a
// character put back: the count read, what was written, the state and the
// position are a file stream's, the largest count included (a file stream
// asks the system for it, which refuses a buffer past the address space:
// badbit, nothing counted). The shape then loads as a plain load gives it.
TEST(ShapeLoadSeeking, EveryCountAsOnAFileStream) {
    const std::streamsize most = std::numeric_limits<std::streamsize>::max();
    const std::streamsize counts[] = {std::numeric_limits<std::streamsize>::min(), -3, -1, 0, 1, 2, 7, 5000, most};
    const CountedCall calls[] = {
        {"read", [](std::istream& is, char* b, std::streamsize n) { return is.read(b, n), std::string(); }},
        {"readsome",
         [](std::istream& is, char* b, std::streamsize n) { return std::to_string(is.readsome(b, n)); }},
        {"get", [](std::istream& is, char* b, std::streamsize n) { return is.get(b, n), std::string(); }},
        {"get up to a blank",
         [](std::istream& is, char* b, std::streamsize n) { return is.get(b, n, ' '), std::string(); }},
        {"getline", [](std::istream& is, char* b, std::streamsize n) { return is.getline(b, n), std::string(); }},
        {"ignore", [](std::istream& is, char*, std::streamsize n) { return is.ignore(n), std::string(); }},
        {"ignore up to a line end",
         [](std::istream& is, char*, std::streamsize n) { return is.ignore(n, '\n'), std::string(); }},
        {"sgetn",
         [](std::istream& is, char* b, std::streamsize n) {
             try {
                 return std::to_string(is.rdbuf()->sgetn(b, n));
             } catch (const std::ios_base::failure&) {
                 return std::string("threw");
             }
         }},
    };
    struct Way {
        const char* name;
        Approach approach;
    };
    const Way ways[] = {{"sought", Approach::seek},
                        {"read up to", Approach::reading},
                        {"another character put back", Approach::putBackOther},
                        {"the file's own put back", Approach::unget}};

    std::string text = "# 6\n# 3\n# 300\n";
    for (int i = 0; i < 300; ++i)
        text += std::to_string(i) + ".5 -" + std::to_string(i % 7) + " 1e" + std::to_string(i % 5) + "\n";
    const long long size = static_cast<long long>(text.size());
    Sandbox dir;
    const std::string path = dir.write("f.vx", text);
    for (std::size_t block : {std::size_t(64), std::size_t(1) << 16}) {
        TextWindow::BlockSize blocks(block);
        const long long b = static_cast<long long>(block);
        // The start, the edges of an eighth of a block read after a seek and
        // of the two blocks after, the middle and the end, and past it.
        const long long places[] = {0, 1, b / 8 - 1, b / 8, b / 8 + 1, 2 * b - 1, 2 * b, size / 2, size - 1, size,
                                    size + 5};
        const Script script = [&](std::istream& is, std::string& log) {
            std::vector<char> buffer(static_cast<std::size_t>(size) + 64);
            for (const Way& way : ways)
                for (long long at : places) {
                    if (at > size && way.approach != Approach::seek) continue;
                    if (at == 0 && (way.approach == Approach::putBackOther || way.approach == Approach::unget))
                        continue;
                    for (const CountedCall& c : calls)
                        for (std::streamsize n : counts) {
                            // What each buffer holds differs once the stream has
                            // read: readsome reads what it holds, and a refused
                            // read has consumed it.
                            const std::string name = c.name;
                            if (way.approach != Approach::seek &&
                                ((name == "readsome" && n > 0) ||
                                 ((name == "read" || name == "sgetn") && n == most)))
                                continue;
                            log += std::string(way.name) + " " + std::to_string(at) + ", " + c.name + " " +
                                   std::to_string(n) + ":";
                            is.clear();
                            switch (way.approach) {
                                case Approach::seek:
                                    is.seekg(at);
                                    break;
                                case Approach::reading:
                                    is.seekg(0);
                                    is.ignore(at);
                                    break;
                                case Approach::putBackOther:
                                case Approach::unget:
                                    is.seekg(at - 1);
                                    is.get();
                                    if (way.approach == Approach::unget) is.unget();
                                    else is.putback('x');
                                    break;
                            }
                            std::fill(buffer.begin(), buffer.end(), '@');
                            const std::string returned = c.call(is, buffer.data(), n);
                            const std::streamsize got = is.gcount();
                            note(is, log, " " + returned + " gcount " + std::to_string(got) + " [" +
                                              std::string(buffer.data(), static_cast<std::size_t>(std::min<std::streamsize>(
                                                                              std::max<std::streamsize>(got, 0) + 1, 80))) +
                                              "]");
                            is.clear();
                            // A file stream tells a wrong position while another
                            // character than the file's may be put back.
                            if (way.approach != Approach::putBackOther) noteTell(is, log);
                            for (int k = 0; k < 3; ++k) noteGet(is, log);
                        }
                }
            rewind(is, log);
        };
        SCOPED_TRACE("blocks of " + std::to_string(block));
        std::string log;
        EXPECT_EQ(scriptedLoad(path, script, &log), plainLoad(path));
        EXPECT_EQ(firstDifference(oracleLog(path, script), log), "");
        // The cases ran: the largest count refused by the system, and
        // negative counts, on both.
        EXPECT_NE(log.find("sgetn " + std::to_string(most) + ": threw"), std::string::npos);
        EXPECT_NE(log.find("sought 1, read " + std::to_string(most) + ":  gcount 0 [@] fail bad\n"), std::string::npos);
    }
}

// ---- a format of the class's own after the shape

// What a load of shape from path gave: its vertex count, or every text of
// the error that it raised.
template <class S>
std::string loadOutcome(S& shape, const std::string& path) {
    try {
        shape.load(path);
        return std::to_string(shape.getNumVertices()) + " vertices";
    } catch (const FileFormatError& e) {
        return reportOf(e);
    } catch (const Exception& e) {
        return "Exception | " + e.getWhat() + " | " + e.getWhere();
    }
}

// A point set whose format ends in a trailer of its own, "%end <count>", the
// count of its vertices, read after the point set's reader.
class TrailedVertices : public Vertices<double> {
public:
    int read(std::istream& is) override {
        const int type = Vertices<double>::read(is);
        std::string tag;
        is >> tag >> trailerCount;
        if (tag != "%end" || trailerCount != getNumVertices()) throw FileFormatError();
        return type;
    }
    int trailerCount = -1;
};

// The same trailer at the end of the file, in a field of 16 characters, read
// first: the reader seeks to it, back to the shape, and to the end after the
// shape.
class TrailerFirstVertices : public Vertices<double> {
public:
    int read(std::istream& is) override {
        is.seekg(-16, std::ios::end);
        std::string tag;
        is >> tag >> trailerCount;
        if (tag != "%end") throw FileFormatError();
        is.seekg(0);
        const int type = Vertices<double>::read(is);
        is.seekg(0, std::ios::end);
        return type;
    }
    int trailerCount = -1;
};

// A class that adds nothing to the point set's reading.
class OwnVertices : public Vertices<double> {
public:
    int read(std::istream& is) override { return Vertices<double>::read(is); }
};

// Pads "%end <count>" to 15 characters and a line end.
std::string trailer(int count) {
    std::string t = "%end " + std::to_string(count);
    return t + std::string(15 - t.size(), ' ') + "\n";
}

// What follows the shape is the reading class's: a trailer read after the
// point set's reader, or first, with a seek to the end after the shape,
// loads, from a file, from a pipe, in windows of any size. A plain load of
// the same file still refuses the trailer, and leaves the shape it had.
TEST(ShapeLoadOwnFormat, ATrailerAfterTheShapeIsTheClasssToRead) {
    const std::string shape = bigText();
    const std::string text = shape + "\n" + trailer(20000);
    Sandbox dir;
    const std::string path = dir.write("trailed.vx", text);
    for (std::size_t block : {std::size_t(1) << 16, std::size_t(100)}) {
        TextWindow::BlockSize size(block);
        TrailedVertices after;
        EXPECT_EQ(loadOutcome(after, path), "20000 vertices") << "blocks of " << block;
        EXPECT_EQ(after.trailerCount, 20000);
        TrailerFirstVertices first;
        EXPECT_EQ(loadOutcome(first, path), "20000 vertices") << "blocks of " << block;
        EXPECT_EQ(first.trailerCount, 20000);
        EXPECT_EQ(first[19999][0], 19999.25);

        Vertices<double> plain;
        plain.load(dir.write("small.vx", "# 6\n# 1\n# 2\n1\n2\n"));
        const std::string refused = loadOutcome(plain, path);
        EXPECT_EQ(refused, "FileFormatError | Unexpected content after the end of the shape | "
                           "Shape<T>::load(const string&) | " + path + " | at " +
                               std::to_string(shape.size() + 1) + " | line 20005 | [%end] | []");
        EXPECT_EQ(plain.getNumVertices(), 2);
    }
    // From a pipe, which cannot seek: the trailer read after the shape.
    const std::string fifo = dir / "pipe";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    FifoWriter writer(fifo, text, "", 0);
    TrailedVertices piped;
    EXPECT_EQ(loadOutcome(piped, fifo), "20000 vertices");
    EXPECT_EQ(piped.trailerCount, 20000);
}

// What a class's read leaves after the shape is refused when it returns,
// with the report of a plain load of the shape: class, what, where, file,
// offset, line, text and remark, the remark on a split vertex line included.
TEST(ShapeLoadOwnFormat, WhatTheClassLeavesIsRefusedAsAPlainLoadRefusesIt) {
    const std::string shape = bigText();
    const NamedText cases[] = {
        {"a number after the last vertex", shape + "7\n"},
        {"a vertex line too many", shape + "1 2 3\n"},
        {"a word after blank lines", shape + "\n\n  \t junk\n"},
        {"a vertex line split, then more text", withLine(shape, 40, "1.5 2.5\n3") + "x\n"},
        {"a field longer than a report shows", shape + std::string(100, '9') + "\n"},
        {"text after CR LF lines", bigText("\r\n") + "% a comment\r\n"},
    };
    Sandbox dir;
    for (const NamedText& c : cases) {
        const std::string path = dir.write("faulty.vx", c.text);
        for (std::size_t block : {std::size_t(1) << 16, std::size_t(100)}) {
            TextWindow::BlockSize size(block);
            Vertices<double> plain;
            const std::string expected = loadOutcome(plain, path);
            ASSERT_NE(expected.find("Unexpected content after the end of the shape"), std::string::npos)
                << c.name << ": " << expected;
            OwnVertices own;
            EXPECT_EQ(loadOutcome(own, path), expected) << c.name << ", blocks of " << block;
        }
    }
    // A trailer read, and text the class leaves after it.
    const std::string path = dir.write("trailed.vx", shape + trailer(20000) + "more\n");
    TrailedVertices after;
    EXPECT_EQ(loadOutcome(after, path),
              "FileFormatError | Unexpected content after the end of the shape | Shape<T>::load(const string&) | " +
                  path + " | at " + std::to_string(shape.size() + 16) + " | line 20005 | [more] | []");
}

// A character the class put back is not the file's: what follows the shape
// is judged on the file's own text.
TEST(ShapeLoadOwnFormat, ACharacterPutBackIsNotTextAfterTheShape) {
    class PutsBack : public Vertices<double> {
    public:
        int read(std::istream& is) override {
            const int type = Vertices<double>::read(is);
            is.get();
            is.putback('x');
            return type;
        }
    };
    Sandbox dir;
    PutsBack v;
    EXPECT_EQ(loadOutcome(v, dir.write("f.vx", "# 6\n# 1\n# 2\n1\n2\n")), "2 vertices");
}

// ---- reports after a caught refusal and after a seek that fails

// A mesh read by a class of its own that tries the text as a point set
// first, on itself, then rewinds and reads it as a mesh: the report is the
// plain mesh load's, whole.
TEST(ShapeLoadSeeking, AReportIsWholeWhateverTheClassCaughtBefore) {
    class TriesPoints : public TriMesh<float> {
    public:
        int read(std::istream& is) override {
            try {
                Vertices<float>::read(is);
            } catch (const FileFormatError&) {
            }
            is.clear();
            is.seekg(0);
            return TriMesh<float>::read(is);
        }
    };
    Sandbox dir;
    const std::string path = dir.write("m.tm", "# 8\n# 3\n# 3\n0 0 0\n1 0 0\n0 1 0\n# 1\n0 1 x\n# 0\n");
    TriMesh<float> plain;
    const std::string expected = loadOutcome(plain, path);
    EXPECT_EQ(expected.rfind("FileFormatError | Invalid corner number | ", 0), 0u) << expected;
    EXPECT_NE(expected.find(" | " + path + " | at "), std::string::npos) << expected;
    EXPECT_NE(expected.find(" | line 8 | [x] | []"), std::string::npos) << expected;
    TriesPoints own;
    EXPECT_EQ(loadOutcome(own, path), expected);

    // A large point set, tried at far places first, then as a vertex stack
    // that refuses it, then read.
    const std::string faulty = withLine(bigText(), 15003, "1 2 x");
    const std::string big = dir.write("big.vx", faulty);
    const Script tries = [](std::istream& is, std::string&) {
        for (long long at : {300000LL, 70000LL, 5LL}) {
            is.seekg(at);
            Vertices<double> aside;
            try {
                aside.read(is);
            } catch (const FileFormatError&) {
            }
            is.clear();
        }
        VertexStack<double> stack;
        try {
            stack.read(is);
        } catch (const FileFormatError&) {
        }
        is.clear();
        is.seekg(0);
    };
    const std::string whole = plainLoad(big);
    EXPECT_NE(whole.find("| line 15003 | [x] | []"), std::string::npos) << whole;
    for (std::size_t block : {std::size_t(1) << 16, std::size_t(1000)}) {
        TextWindow::BlockSize size(block);
        EXPECT_EQ(scriptedLoad(big, tries), whole) << "blocks of " << block;
    }
}

// A class that tries a kind aside, catches its refusal and reads on from
// where it stands, without a seek, up to a line "%shape" and the point set
// after it: what the try claimed (a height a pipe cannot hold) or remarked
// (a line end inside a vertex) goes with it, on a file and on a pipe. A
// refusal the class lets through, or throws again, keeps its own report.
TEST(ShapeLoadSeeking, ACaughtTryLeavesNothingBehind) {
    enum class After { readOn, throwAgain, ownError, ownRemark };
    const auto tries = [](int kind, After after) {
        return Script([kind, after](std::istream& is, std::string&) {
            try {
                if (kind == 0) {
                    VertexStack<double> stack;
                    stack.read(is);
                } else {
                    Vertices<double> aside;
                    aside.read(is);
                }
            } catch (const FileFormatError&) {
                if (after == After::throwAgain) throw;
                is.clear();
                std::string line;
                while (std::getline(is, line) && line != "%shape") {
                }
                // At the line "%shape", which the class counted to.
                if (after == After::ownError)
                    FileFormatError::raiseAt("int Preamble::read(istream&)", "The preamble is not closed", 18);
                if (after == After::ownRemark)
                    FileFormatError::raiseAt("int Preamble::read(istream&)", "The preamble is not closed", 18,
                                             "A preamble ends with a line \"%end\"");
            }
        });
    };
    const std::string shape = "%shape\n# 6\n# 2\n# 2\n1 2\n3 x\n";
    const std::string sound = "%shape\n# 6\n# 2\n# 2\n1 2\n3 4\n";
    const std::string split = "# 6\n# 3\n# 2\n1 2\n3\n";
    const std::string remark = "Line 4 ends after 2 of a vertex's 3 coordinates";
    struct Case {
        const char* name;
        std::string text;
        Script script;
        std::string expected;  // the end of the outcome's text
    };
    const Case cases[] = {
        {"a stack claiming 999999 levels, then a point set", "# 7\n# 2\n# 999999\n" + sound, tries(0, After::readOn),
         "2 vertices: 1 2 3 4"},
        {"a point set with a split vertex, then a faulty one", split + shape, tries(1, After::readOn),
         " | line 11 | [x] | []"},
        {"the same, the class's own error after it", split + shape, tries(1, After::ownError),
         " | line 6 | [%shape] | []"},
        {"the same with a remark of its own", split + shape, tries(1, After::ownRemark),
         " | line 6 | [%shape] | [A preamble ends with a line \"%end\"]"},
        {"the try's refusal thrown again", split + shape, tries(1, After::throwAgain),
         " | line 6 | [%shape] | [" + remark + "]"},
    };
    Sandbox dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string onFile = scriptedLoad(dir.write("f.vx", c.text), c.script);
        const std::string onPipe = pipedLoad(c.text, c.script);
        for (const std::string& got : {onFile, onPipe})
            EXPECT_EQ(got.substr(got.size() - std::min(got.size(), c.expected.size())), c.expected) << got;
    }
}

// A character other than the file's put back where a kind's reading begins
// its field, which the reading holds while it reads on (a marker whose
// field runs past what the window holds), stays the stream's
// put-back character only until it is read past, as on a file stream. Where
// the refused reading leaves the stream is not specified, but from there
// the class reads the file's bytes (the character put back first, where it
// stands on it), may put back another character once it has read past the
// first, and a step back onto that place gives the file's own.
TEST(ShapeLoadSeeking, ACharacterPutBackThatARefusedTryHeldEndsWhenReadPast) {
    struct Case {
        const char* name;
        std::string text;
        long long at;  // where 'x' is put back, over a blank
    };
    const std::string rest = "\n# 6\n# 2\n# 1\n1 2\n";
    const Case cases[] = {
        {"a marker whose field runs past the window", "A abcdefghijklmnopqrstuvwxyz" + rest, 1},
        {"a marker whose number passes the int range", "A 2345678901234567890123456789" + rest, 1},
    };
    Sandbox dir;
    for (const Case& c : cases)
        for (int block : {64, 65536}) {
            SCOPED_TRACE(std::string(c.name) + ", blocks of " + std::to_string(block));
            TextWindow::BlockSize size(block);
            const std::string path = dir.write("p.vx", c.text);
            const Script script = [&](std::istream& is, std::string& log) {
                is.seekg(c.at + 1);
                is.putback('x');
                try {
                    Vertices<double> tried;
                    tried.read(is);
                } catch (const FileFormatError&) {
                }
                is.clear();
                const long long from = static_cast<long long>(is.tellg());
                log += "from " + std::to_string(from) + "\n";
                // The file's bytes from there on, past the place.
                std::string read, file;
                for (long long k = from; k <= c.at + 1; ++k) {
                    read += static_cast<char>(is.get());
                    file += k == c.at ? 'x' : c.text[static_cast<std::size_t>(k)];
                }
                if (read != file && !(from == c.at && read.substr(1) == file.substr(1)))
                    log += "read [" + read + "], the file holds [" + file + "]\n";
                is.putback('y');
                note(is, log, "putback y");
                noteGet(is, log);
                is.seekg(c.at + 1);
                is.unget();
                noteGet(is, log);
                rewind(is, log);
            };
            std::string log;
            scriptedLoad(path, script, &log);
            const long long from = std::stoll(log.substr(5));
            EXPECT_GE(from, 0) << log;
            EXPECT_LE(from, c.at + 1) << log;
            const std::string expected =
                "from " + std::to_string(from) + "\nputback y good\nget 121 good\nget 32 good\nrewound good\n";
            EXPECT_EQ(log, expected);
        }
}

// A class that tries one kind, catches its refusal, moves on (a rewind,
// another kind tried, a seek past the place) and throws the first refusal
// again gets the report of a plain load: its line, text and remark. On a
// file larger than the window, a vertex split early and a fault late; on a
// pipe, where nothing can be read again, the report is whole as well.
TEST(ShapeLoadSeeking, ARefusalThrownAgainKeepsItsWholeReport) {
    // Vertex 21 on lines 24 and 25, "2x" at vertex 15,001 (line 15,005).
    std::string text = withLine(bigText(), 15004, "2x 1 2");
    text = withLine(text, 24, "20.25\n-20.5 0.007");
    // What the class does between the try and the throw.
    struct Between {
        const char* name;
        std::function<void(std::istream&)> moves;
        bool onPipe;
    };
    const auto tryAStack = [](std::istream& is) {
        try {
            VertexStack<double> stack;
            stack.read(is);
        } catch (const FileFormatError&) {
        }
    };
    const Between betweens[] = {
        {"nothing", [](std::istream&) {}, true},
        {"a rewind", [](std::istream& is) { is.clear(), is.seekg(0); }, false},
        {"a rewind, a stack tried, a seek to the end",
         [&](std::istream& is) {
             is.clear();
             is.seekg(0);
             tryAStack(is);
             is.clear();
             is.seekg(0, std::ios::end);
         },
         false},
        {"a seek back to the start of the window's block, reading on",
         [](std::istream& is) {
             is.clear();
             is.seekg(-100000, std::ios::cur);
             std::string line;
             std::getline(is, line);
         },
         false},
        {"a stack tried from where it stands", [&](std::istream& is) { is.clear(), tryAStack(is); }, true},
        {"reading on to the end", [](std::istream& is) { is.clear(), is.ignore(std::numeric_limits<std::streamsize>::max()); },
         true},
    };
    const std::string remark = "Line 24 ends after 1 of a vertex's 3 coordinates";
    Sandbox dir;
    const std::string path = dir.write("f.vx", text);
    const std::string plain = plainLoad(path);
    EXPECT_NE(plain.find("Invalid coordinate | int Vertices<T>::read(istream&)"), std::string::npos) << plain;
    EXPECT_NE(plain.find("| line 15005 | [2x] | [" + remark + "]"), std::string::npos) << plain;
    for (const Between& b : betweens)
        for (bool copy : {false, true}) {
            SCOPED_TRACE(std::string(b.name) + (copy ? ", a copy thrown" : ", thrown again"));
            const Script script = [&](std::istream& is, std::string&) {
                try {
                    Vertices<double> first;
                    first.read(is);
                } catch (const FileFormatError& e) {
                    b.moves(is);
                    if (copy) throw FileFormatError(e);
                    throw;
                }
            };
            EXPECT_EQ(scriptedLoad(path, script), plain);
            if (b.onPipe) {
                const std::string piped = pipedLoad(text, script);
                EXPECT_EQ(piped.substr(piped.find(" | at ")), plain.substr(plain.find(" | at ")));
            }
        }
}

// A refusal is known by itself, not by its place: a class that catches a
// kind's refusal, is refused again at the same place (the same kind or
// another, from the same place or after a seek), or a thousand times
// elsewhere, and throws the first again, itself or a copy, gets the first's
// report as a plain load gives it. On a pipe a count that the end of the
// input proved too large is reported as the plain load reports it, whatever
// the class tried since. On a file and a pipe, with the window's blocks as
// they are and lowered.
TEST(ShapeLoadSeeking, ARefusalIsKnownByItselfNotByItsPlace) {
    const auto tryAside = [](std::istream& is, Shape<double>&& aside) {
        try {
            aside.read(is);
        } catch (const FileFormatError&) {
        }
    };
    // Vertex 21 on lines 24 and 25, "2x" at line 15,005, in 330 KB.
    std::string big = withLine(bigText(), 15004, "2x 1 2");
    big = withLine(big, 24, "20.25\n-20.5 0.007");
    struct Case {
        const char* name;
        std::string text;
        // The kind tried first, whose refusal is thrown again, and the plain
        // load of a file of that kind.
        std::function<void(std::istream&)> first;
        std::function<std::string(const std::string&)> plain;
        std::function<void(std::istream&)> moves;
        // What the plain load must say, in part.
        const char* expected;
    };
    const auto pointSet = [](std::istream& is) { Vertices<double>().read(is); };
    const auto plainPointSet = [](const std::string& path) {
        Vertices<double> v;
        return loadOutcome(v, path);
    };
    const Case cases[] = {
        {"the same kind again after a seek to its place",
         "# 6\n# 2\n# 4\n16 13 12 5000000000 6000000000 7 8\n", pointSet, plainPointSet,
         [&](std::istream& is) {
             // On a pipe the seek fails, and the kind reads on at the end.
             is.clear();
             is.seekg(12);
             is.clear();
             tryAside(is, Vertices<double>());
         },
         "Unexpected end of file | int Vertices<T>::read(istream&) | %f | at 47 | line 4 | [] | "
         "[Line 4 ends after 1 of a vertex's 2 coordinates]"},
        {"the same kind again where the first stopped", "# 6\n# 3\n# 2\n1 2 3\n4 50", pointSet, plainPointSet,
         [&](std::istream& is) {
             is.clear();
             tryAside(is, Vertices<double>());
         },
         "Unexpected end of file | int Vertices<T>::read(istream&) | %f | at 22 | line 5 | [] | "
         "[Line 5 ends after 2 of a vertex's 3 coordinates]"},
        {"a curve stack cut in its last vertex, then a vertex stack where it stopped",
         "# 2\n# 2\n# 1\n\n\n# 2\n10 20\n30", [](std::istream& is) { CurveStack<double>().read(is); },
         [](const std::string& path) {
             CurveStack<double> s;
             return loadOutcome(s, path);
         },
         [&](std::istream& is) {
             is.clear();
             tryAside(is, VertexStack<double>());
         },
         "Unexpected end of file | %w | %f | at 26 | line 8 | [] | [Line 8 ends after 1 of a vertex's 2 coordinates]"},
        {"a thousand refusals elsewhere, then a seek past its place", big, pointSet, plainPointSet,
         [&](std::istream& is) {
             // On a pipe the seeks fail, and each stack is tried where the
             // stream stands.
             for (long long k = 0; k < 1000; ++k) {
                 is.clear();
                 is.seekg(k * 331);
                 is.clear();
                 tryAside(is, VertexStack<double>());
             }
             is.clear();
             is.seekg(0, std::ios::end);
             is.clear();
             is.ignore(std::numeric_limits<std::streamsize>::max());
         },
         "Invalid coordinate | int Vertices<T>::read(istream&) | %f | at %a | line 15005 | [2x] | "
         "[Line 24 ends after 1 of a vertex's 3 coordinates]"},
        {"a count the input is too short for, then a rewind and another kind",
         "# 6\n# 3\n# 4\n0 0 0\n1 1 1\n2 2 2\n3\n", pointSet, plainPointSet,
         [&](std::istream& is) {
             is.clear();
             is.seekg(0);
             is.clear();
             tryAside(is, VertexStack<double>());
         },
         "Invalid vertex count | int Vertices<T>::read(istream&) | %f | at 10 | line 3 | [4] | [4 vertices of 3 "
         "coordinates take at least 23 bytes (a character for each coordinate, a blank between two), more than "
         "the file holds after the count]"},
    };
    Sandbox dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.write("f.vx", c.text);
        const std::string plain = c.plain(path);
        // The plain load's report, the where text and the offset apart where
        // the case gives none.
        std::string expected = "FileFormatError | " + std::string(c.expected);
        expected.replace(expected.find("%f"), 2, path);
        std::string got = plain;
        for (const char* field : {"%w", "%a"}) {
            const std::size_t at = expected.find(field);
            if (at == std::string::npos) continue;
            const std::size_t end = got.find(" |", at);
            if (end != std::string::npos) got.replace(at, end - at, field);
        }
        EXPECT_EQ(got, expected);
        for (std::size_t block : {TextWindow::blockSize(), std::size_t(64)})
            for (bool copy : {false, true}) {
                SCOPED_TRACE(std::string(copy ? "a copy thrown" : "thrown again") + ", blocks of " +
                             std::to_string(block));
                TextWindow::BlockSize size(block);
                const Script script = [&](std::istream& is, std::string&) {
                    try {
                        c.first(is);
                    } catch (const FileFormatError& e) {
                        c.moves(is);
                        if (copy) throw FileFormatError(e);
                        throw;
                    }
                };
                EXPECT_EQ(scriptedLoad(path, script), plain);
                const std::string piped = pipedLoad(c.text, script);
                EXPECT_EQ(piped.substr(piped.find(" | at ")), plain.substr(plain.find(" | at ")));
            }
    }
}

// A file without a field says so whatever the class read of it first: a
// read the system refused, then a rewind into the window it left empty; a
// read past the window, after which the lines are counted only for a report.
TEST(ShapeLoadSeeking, AFileWithoutFieldsSaysSoWhateverTheClassReadFirst) {
    const Script refusedRead = [](std::istream& is, std::string&) {
        char byte;
        is.read(&byte, std::numeric_limits<std::streamsize>::max());
        is.clear();
        is.seekg(0);
    };
    const Script readPast = [](std::istream& is, std::string&) {
        std::vector<char> bytes(70000);
        is.read(bytes.data(), 70000);
        is.clear();
    };
    const std::string tail = " | at 0 | line 0 | [] | [The file is empty]";
    Sandbox dir;
    const std::string empty = dir.write("empty.vx", "");
    const std::string blank = dir.write("blank.vx", std::string(100000, ' ') + "\n");
    for (const Script& script : {refusedRead, readPast}) {
        const std::string onEmpty = scriptedLoad(empty, script);
        EXPECT_EQ(onEmpty.substr(onEmpty.size() - std::min(onEmpty.size(), tail.size())), tail) << onEmpty;
        const std::string onBlank = scriptedLoad(blank, script);
        EXPECT_NE(onBlank.find("| line 0 | [] | [The file holds only blank space]"), std::string::npos) << onBlank;
    }
}

// Reads the text from where is stands as a point set aside, logging what
// refused it; the stream is cleared after.
void tryAsAPointSet(std::istream& is, std::string& log) {
    Vertices<double> aside;
    try {
        aside.read(is);
    } catch (const FileFormatError& e) {
        log += e.getWhat() + "\n";
    }
    is.clear();
}

// A seek that fails starts the reports afresh as one that succeeds does:
// a reader that failed one try, seeks and fails, and reads on from where it
// stands gets the report of a reader that seeks there and succeeds.
TEST(ShapeLoadSeeking, ASeekThatFailsStartsTheReportsAfresh) {
    // A vertex line split early, a fault late: the first try's report
    // carries the split's remark.
    const std::string faulty = withLine(withLine(bigText(), 15003, "1 2 x"), 40, "1.5 2.5\n3");
    Sandbox dir;
    const std::string path = dir.write("faulty.vx", faulty);
    const auto tryThenSeek = [](const std::function<void(std::istream&)>& seek) {
        return Script([seek](std::istream& is, std::string& log) {
            tryAsAPointSet(is, log);
            seek(is);
            note(is, log, "sought");
            is.clear();
        });
    };
    std::string failedLog, sameLog;
    const std::string failed = scriptedLoad(path, tryThenSeek([](std::istream& is) { is.seekg(-1); }), &failedLog);
    const std::string same = scriptedLoad(path, tryThenSeek([](std::istream& is) { is.seekg(is.tellg()); }), &sameLog);
    EXPECT_EQ(failedLog, "Invalid coordinate\nsought fail\n");
    EXPECT_EQ(sameLog, "Invalid coordinate\nsought good\n");
    EXPECT_EQ(failed, same);
    EXPECT_EQ(failed.find("Line 40"), std::string::npos) << failed;

    // On a pipe every seek fails: a count the first try claimed goes with
    // it, and does not refuse the shape read after it.
    const std::string text = "# 6\n# 2\n# 999999\n1 x\n%shape\n# 6\n# 2\n# 2\n0 0\n1 2\n";
    const Script toTheShape = [](std::istream& is, std::string& log) {
        tryAsAPointSet(is, log);
        is.seekg(0);
        note(is, log, "rewound");
        is.clear();
        std::string line;
        while (std::getline(is, line) && line != "%shape") {
        }
    };
    const Piped p = throughPipes(text, toTheShape);
    EXPECT_EQ(p.log, "Invalid coordinate\nrewound fail\n");
    EXPECT_EQ(p.result, "2 vertices: 0 0 1 2");
    // From a file the seek to the start succeeds; one before it fails.
    const std::string file = dir.write("f.vx", text);
    const Script beforeTheStart = [&](std::istream& is, std::string& log) {
        toTheShape(is, log);
        is.seekg(-1000, std::ios::cur);
        note(is, log, "before the start");
        is.clear();
    };
    std::string fileLog;
    EXPECT_EQ(scriptedLoad(file, beforeTheStart, &fileLog), "2 vertices: 0 0 1 2");
    EXPECT_EQ(fileLog, "Invalid vertex count\nrewound good\nbefore the start fail\n");
}

// A report at the file's first bytes carries the byte-order mark's remark
// when the file begins with one, whatever was read before a seek there.
TEST(ShapeLoadSeeking, TheMarksRemarkDoesNotDependOnWhatWasReadBefore) {
    // The header's marker is the first character that is not blank space,
    // its type number what follows it: after a seek to 1 or 2 the two make
    // one field, reported at the marker, within the mark; after one to 3 the
    // type number is the field after a line end, at 5, past it.
    const std::string text = "\xEF\xBB\xBF%\n# 6\n# 1\n# 2\n1\n2\n";
    const std::string mark = "[The file begins with a UTF-8 byte-order mark]";
    Sandbox dir;
    const std::string path = dir.write("marked.vx", text);
    EXPECT_NE(plainLoad(path).find(mark), std::string::npos) << plainLoad(path);
    for (long long at : {1LL, 2LL, 3LL}) {
        const auto seekThere = [at](int readBefore) {
            return Script([at, readBefore](std::istream& is, std::string&) {
                for (int k = 0; k < readBefore; ++k) is.get();
                is.seekg(at);
            });
        };
        const std::string direct = scriptedLoad(path, seekThere(0));
        EXPECT_NE(direct.find("| at " + std::to_string(at < 3 ? at : 5) + " |"), std::string::npos) << direct;
        EXPECT_EQ(direct.find(mark) != std::string::npos, at < 3) << direct;
        for (int readBefore : {1, 2, 3, 20}) EXPECT_EQ(scriptedLoad(path, seekThere(readBefore)), direct) << at;
    }
}

}  // namespace
