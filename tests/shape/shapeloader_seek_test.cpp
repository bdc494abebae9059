// The stream that Shape<T>::load hands a reader of the user's own (a class
// derived from a shape kind) seeks, tells its position and puts characters
// back as a standard file stream over the same file does, beyond the blocks
// it holds: a reader that counts first and rewinds, or reads ahead and goes
// back, loads the same shape, and on a faulty file raises the same report,
// as a plain load. A file stream over the same file is the oracle for every
// step; on a pipe every seek fails, as it does for a file stream there.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <functional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "common/boundedrun.h"
#include "common/sandbox.h"
#include "geometry/vertices.h"
#include "shape/textwindow.h"
#include "support/fileformaterror.h"

using namespace testkit;

namespace {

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
        return "FileFormatError | " + e.getWhat() + " | " + e.getWhere() + " | " + e.getFile() + " | at " +
               std::to_string(e.getOffset()) + " | line " + std::to_string(e.getLine()) + " | [" + e.getText() +
               "] | [" + e.getRemark() + "]";
    } catch (const Exception& e) {
        return "Exception | " + e.getWhat() + " | " + e.getWhere();
    }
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
    is.clear();
    is.seekg(0);
    note(is, log, "rewound");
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
    is.clear();
    is.seekg(0);
    note(is, log, "rewound");
}

// Jumps ahead and behind, across the edges of 64 KiB blocks and of the
// window, from the start, the position and the end; reads a few characters
// at each place, then rewinds.
void jumpAround(std::istream& is, std::string& log) {
    struct Jump {
        long long offset;
        std::ios_base::seekdir dir;
    };
    const Jump jumps[] = {
        {65535, std::ios::beg},  {65536, std::ios::beg},  {-3, std::ios::cur},    {131070, std::ios::beg},
        {200000, std::ios::beg}, {-70000, std::ios::cur}, {10, std::ios::beg},    {-1, std::ios::end},
        {-65537, std::ios::end}, {0, std::ios::end},      {5, std::ios::end},     {-200, std::ios::cur},
        {300000, std::ios::beg}, {131071, std::ios::beg}, {-131072, std::ios::cur}, {-1, std::ios::beg},
        {100, std::ios::beg},    {196607, std::ios::beg}, {1, std::ios::cur},     {0, std::ios::beg},
    };
    for (const Jump& j : jumps) {
        is.clear();
        is.seekg(j.offset, j.dir);
        note(is, log, "seek " + std::to_string(j.offset) + " from " + std::to_string(static_cast<int>(j.dir)));
        noteTell(is, log);
        for (int k = 0; k < 3; ++k) noteGet(is, log);
        noteTell(is, log);
    }
    is.clear();
    is.seekg(0);
    note(is, log, "rewound");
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
    is.clear();
    is.seekg(0);
    note(is, log, "rewound");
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
    struct Case {
        const char* name;
        std::string text;
    };
    const Case cases[] = {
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
    for (const Case& c : cases) {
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

// A reader of a format with a preamble of its own before the shape: it
// passes the preamble, reads on to the end, then goes back to where the
// shape begins, far from the file's start. Its reports are those of a
// plain load of the shape alone, their lines moved by the preamble's.
TEST(ShapeLoadSeeking, LinesAreCountedOnAfterASeekFarIn) {
    const std::string text = bigText();
    struct Case {
        const char* name;
        std::string text;
    };
    const Case cases[] = {
        {"a sound shape", text},
        {"a coordinate that is not a number", withLine(text, 15003, "1.5 2.5abc 3")},
        {"a fault right after the preamble", withLine(text, 1, "#6x")},
        {"a vertex line split early, a count beyond the lines",
         withLine(withLine(text, 3, "# 20001"), 40, "1.5 2.5\n3")},
        {"text after the shape", text + "\n\n  end\n"},
    };
    const Script afterPreamble = [](std::istream& is, std::string& log) {
        std::string line;
        while (is.peek() == '%') std::getline(is, line);
        const std::streampos shape = is.tellg();
        char c;
        while (is.get(c)) {
        }
        is.clear();
        is.seekg(shape);
        log += std::to_string(static_cast<long long>(shape));
    };
    for (const char* lineEnd : {"\n", "\r\n"}) {
        std::string preamble;
        for (int k = 0; k < 6000; ++k) preamble += "% a note of the format's own" + std::string(lineEnd);
        Sandbox dir;
        for (const Case& c : cases) {
            const std::string alone = plainLoad(dir.write("alone.vx", c.text));
            const std::string path = dir.write("with.vx", preamble + c.text);
            // The plain report with its file, offset and lines moved.
            std::string expected = alone;
            const std::string aloneFile = dir / "alone.vx";
            if (expected.find(aloneFile) != std::string::npos)
                expected.replace(expected.find(aloneFile), aloneFile.size(), path);
            const std::regex number("(at |line |Line )([0-9]+)");
            std::string moved;
            std::sregex_iterator m(expected.begin(), expected.end(), number), none;
            std::size_t from = 0;
            for (; m != none; ++m) {
                const long long n = std::stoll((*m)[2]);
                const long long shift =
                    (*m)[1] == "at " ? static_cast<long long>(preamble.size()) : 6000;
                moved += expected.substr(from, m->position() - from) + (*m)[1].str() + std::to_string(n + shift);
                from = m->position() + m->length();
            }
            moved += expected.substr(from);
            for (std::size_t block : {std::size_t(1) << 16, std::size_t(100)}) {
                TextWindow::BlockSize size(block);
                std::string log;
                EXPECT_EQ(scriptedLoad(path, afterPreamble, &log), moved)
                    << c.name << ", blocks of " << block << ", line ends " << (lineEnd[0] == '\r' ? "CR LF" : "LF");
                EXPECT_EQ(log, std::to_string(preamble.size()));
            }
        }
    }
}

// Runs the script on a file stream and on a load through two pipes fed the
// same text: both logs, and the load's outcome.
struct Piped {
    std::string oracle, log, result;
};

Piped throughPipes(const std::string& text, const Script& script) {
    Sandbox dir;
    const std::string forOracle = dir / "oracle", forLoad = dir / "load";
    if (mkfifo(forOracle.c_str(), 0600) != 0 || mkfifo(forLoad.c_str(), 0600) != 0) return {"no pipe", "", ""};
    Piped p;
    {
        // The writers stop when their reader closes its end.
        FifoWriter writer(forOracle, text, "", 0);
        std::ifstream in(forOracle, std::ios::binary);
        script(in, p.oracle);
    }
    {
        FifoWriter writer(forLoad, text, "", 0);
        p.result = scriptedLoad(forLoad, script, &p.log);
    }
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

    // A reader that reads everything and cannot rewind is refused at the
    // end of the text, on its last line.
    p = throughPipes(text, readAllThenRewind);
    EXPECT_EQ(firstDifference(p.oracle, p.log), "");
    EXPECT_NE(p.log.find("rewound fail"), std::string::npos) << p.log;
    EXPECT_NE(p.result.find("Unexpected end of file"), std::string::npos) << p.result;
    EXPECT_NE(p.result.find("| at " + std::to_string(text.size()) + " | line 20003 |"), std::string::npos)
        << p.result;
}

}  // namespace
