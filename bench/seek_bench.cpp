// What seeking costs a reader of its own through the stream that a shape's
// load hands it, side by side with a standard file stream doing the same
// steps on the same file in the same iteration: window_ms and
// file_stream_ms per run of the steps, and their ratio (the goal: within 3).
//
// The steps, each ending at the end of the file (the load then finds no
// text after the shape):
// - RandomRuns: 2,000 seeks to offsets of a fixed seed in a point set of
//   about 45 MB, 200 KB read at each;
// - Backwards: the same file read from its end to its start in 1 MB runs;
// - SmallRandomReads: 2,000 seeks as above, 100 bytes read at each;
// - SmallReads: the file's first 8 MB read from its start in reads of 1, 2
//   and so on up to 100 bytes, in turn;
// - SparseTail: a sparse file of 10 GiB (a valid header, a hole after it,
//   and 100 bytes of text at its end): its last 200 bytes, then its last
//   300,000;
// - ThenAReport: the RandomRuns, then a seek back near the end of the file
//   and a point set read there that is refused, whose report needs the line
//   of the place (counted once, from the nearest place known before it); the
//   file stream reads the same field and counts the lines up to it.
//
// Each side checks every read against the content the file was made with,
// and the refusal against the field and line found in that content: a wrong
// read ends the benchmark with an error. The checks are not timed.

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/benchfiles.h"
#include "geometry/vertices.h"
#include "support/exception.h"
#include "support/fileformaterror.h"

namespace {

// A file the benchmarks read: its first bytes as written, then zeros (the
// hole of a sparse file), then its last bytes as written, `size` in all.
struct Content {
    std::string head, tail;
    long long size = 0;
};

std::string directory;
std::string pointsPath, sparsePath;
Content points, sparse;
const long long kSparseSize = 10LL << 30;

// Where the point set read after ThenAReport's seek is refused, found in the
// generated text: the reader takes the first character at or after the place
// sought as the header's marker, and refuses the field after it, which is
// not the integer it wants; that field's text and line.
struct Refusal {
    std::string text;
    long long line = 0;
};
Refusal nearTheEnd;

using Steps = std::function<void(std::istream&)>;

// The first thing a side found wrong in its run of the steps; empty while all
// is right. And the time the checks took, which the side's time leaves out.
std::string misread;
double checkSeconds = 0;

void fail(const std::string& what) {
    if (misread.empty()) misread = what;
}

// Checks that a read of `wanted` bytes at offset `at` of the file gave what
// the file holds there: as many bytes as it has left, up to `wanted`.
void checkRead(std::istream& is, const Content& file, long long at, std::streamsize wanted, const char* bytes) {
    const auto start = std::chrono::steady_clock::now();
    const long long expected = std::min<long long>(wanted, std::max(0LL, file.size - at));
    const long long got = is.gcount();
    if (got != expected) {
        fail(std::to_string(got) + " bytes read at offset " + std::to_string(at) + " instead of " +
             std::to_string(expected));
    } else {
        const long long headEnd = static_cast<long long>(file.head.size());
        const long long tailStart = file.size - static_cast<long long>(file.tail.size());
        // The head, the hole and the tail, in turn.
        for (long long i = 0, length = 0; i < got; i += length) {
            const long long o = at + i;
            const char* read = bytes + i;
            bool same;
            if (o < headEnd) {
                length = std::min(got - i, headEnd - o);
                same = std::memcmp(read, file.head.data() + o, static_cast<std::size_t>(length)) == 0;
            } else if (o < tailStart) {
                length = std::min(got - i, tailStart - o);
                same = std::all_of(read, read + length, [](char c) { return c == 0; });
            } else {
                length = got - i;
                same = std::memcmp(read, file.tail.data() + (o - tailStart), static_cast<std::size_t>(length)) == 0;
            }
            if (!same) {
                fail("other bytes than the file's read at offset " + std::to_string(at));
                break;
            }
        }
    }
    checkSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// A fixed-seed generator of offsets (a linear congruential one, the same
// on every machine).
class Offsets {
public:
    explicit Offsets(long long bound) : bound(bound) {}
    long long next() {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<long long>((state >> 17) % static_cast<unsigned long long>(bound));
    }

private:
    unsigned long long state = 20261216;
    long long bound;
};

// Reads n bytes at offset `at` from `dir` (the file's start or end) into
// bytes, and checks them.
void readAt(std::istream& is, const Content& file, long long at, std::ios::seekdir dir, std::streamsize n,
            char* bytes) {
    is.clear();
    is.seekg(at, dir);
    is.read(bytes, n);
    checkRead(is, file, dir == std::ios::end ? file.size + at : at, n, bytes);
}

// Leaves the stream at the end of the file: the load then finds no text
// after the steps.
void toTheEnd(std::istream& is) {
    is.clear();
    is.seekg(0, std::ios::end);
}

void randomRuns(std::istream& is, const Content& file, std::streamsize run) {
    std::vector<char> bytes(static_cast<std::size_t>(run));
    Offsets offsets(file.size);
    for (int k = 0; k < 2000; ++k) readAt(is, file, offsets.next(), std::ios::beg, run, bytes.data());
    toTheEnd(is);
}

void backwards(std::istream& is, const Content& file) {
    const std::streamsize run = 1 << 20;
    std::vector<char> bytes(static_cast<std::size_t>(run));
    for (long long at = (file.size - 1) / run * run; at >= 0; at -= run)
        readAt(is, file, at, std::ios::beg, run, bytes.data());
    toTheEnd(is);
}

// From the start, reads of 1 to 100 bytes in turn, as a reader of a format
// of its own takes its fields, over the first `length` bytes.
void smallReads(std::istream& is, const Content& file, long long length) {
    char bytes[100];
    is.clear();
    is.seekg(0);
    for (long long at = 0, k = 0; at < length; at += is.gcount(), k = (k + 1) % 100) {
        is.read(bytes, k + 1);
        checkRead(is, file, at, k + 1, bytes);
    }
    toTheEnd(is);
}

void sparseTail(std::istream& is) {
    std::vector<char> bytes(300000);
    readAt(is, sparse, -200, std::ios::end, 200, bytes.data());
    readAt(is, sparse, -300000, std::ios::end, 300000, bytes.data());
    toTheEnd(is);
}

// A point set whose reader runs the steps on the stream it is given, then
// reads the shape from where they left it when `readsOn`.
class SteppedVertices : public Vertices<float> {
public:
    SteppedVertices(const Steps& steps, bool readsOn) : steps(steps), readsOn(readsOn) {}
    int read(std::istream& is) override {
        steps(is);
        return readsOn ? Vertices<float>::read(is) : 0;
    }

private:
    const Steps& steps;
    bool readsOn;
};

// The seconds that work takes, less those of the checks it made.
double seconds(const std::function<void()>& work) {
    checkSeconds = 0;
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() - checkSeconds;
}

// The number of the line, counted from 1, that holds the byte at `place`,
// from the file stream's own reading of the file up to there.
long long lineOf(std::istream& is, long long place) {
    std::vector<char> block(1 << 16);
    long long line = 1;
    is.clear();
    is.seekg(0);
    for (long long at = 0; at < place && is;) {
        is.read(block.data(), std::min<long long>(place - at, static_cast<long long>(block.size())));
        line += std::count(block.data(), block.data() + is.gcount(), '\n');
        at += is.gcount();
    }
    return line;
}

// Times the steps through a load's stream and through a file stream, the two
// in turn, and reports both and their ratio. With a refusal the steps are
// followed by a point set's read, which must be refused there: the load's
// report gives the line, and the file stream reads a marker and the field
// after it, as the reader does, and counts the lines up to that field.
void sideBySide(benchmark::State& state, const std::string& path, const Steps& steps,
                const Refusal* refusal = nullptr) {
    double window = 0, fileStream = 0;
    misread.clear();
    for (auto _ : state) {
        window += seconds([&] {
            SteppedVertices v(steps, refusal != nullptr);
            try {
                v.load(path);
                if (refusal) fail("the load's stream: the point set read after the steps was not refused");
            } catch (const FileFormatError& e) {
                if (!refusal || e.getText() != refusal->text || e.getLine() != refusal->line) {
                    std::ostringstream os;
                    os << "the load's stream: refused on \"" << e.getText() << "\" at line " << e.getLine();
                    if (refusal) os << " instead of \"" << refusal->text << "\" at line " << refusal->line;
                    os << ": " << e;
                    fail(os.str());
                }
            } catch (const Exception& e) {
                std::ostringstream os;
                os << "the load's stream: " << e;
                fail(os.str());
            }
        });
        if (!misread.empty()) break;
        fileStream += seconds([&] {
            std::ifstream in(path, std::ios::binary);
            steps(in);
            if (refusal) {
                char marker;
                std::string field;
                in >> marker >> std::ws;
                const long long place = in.tellg();
                in >> field;
                const long long line = lineOf(in, place);
                if (field != refusal->text || line != refusal->line)
                    fail("the file stream: \"" + field + "\" at line " + std::to_string(line) + " instead of \"" +
                         refusal->text + "\" at line " + std::to_string(refusal->line));
            }
        });
        if (!misread.empty()) break;
    }
    if (!misread.empty()) {
        state.SkipWithError(misread.c_str());
        return;
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["window_ms"] = 1e3 * window / n;
    state.counters["file_stream_ms"] = 1e3 * fileStream / n;
    state.counters["ratio"] = window / fileStream;
}

void BM_RandomRuns(benchmark::State& state) {
    sideBySide(state, pointsPath, [](std::istream& is) { randomRuns(is, points, 200000); });
}

void BM_SmallRandomReads(benchmark::State& state) {
    sideBySide(state, pointsPath, [](std::istream& is) { randomRuns(is, points, 100); });
}

void BM_SmallReads(benchmark::State& state) {
    sideBySide(state, pointsPath, [](std::istream& is) { smallReads(is, points, 8 << 20); });
}

void BM_Backwards(benchmark::State& state) {
    sideBySide(state, pointsPath, [](std::istream& is) { backwards(is, points); });
}

void BM_SparseTail(benchmark::State& state) {
    sideBySide(state, sparsePath, sparseTail);
}

// From this end offset, the point set read lands among the vertex lines.
const long long kReportBack = 1000;

void BM_ThenAReport(benchmark::State& state) {
    sideBySide(
        state, pointsPath,
        [](std::istream& is) {
            randomRuns(is, points, 200000);
            // Near the end: a vertex line, read as a point set's header.
            is.clear();
            is.seekg(-kReportBack, std::ios::end);
        },
        &nearTheEnd);
}

BENCHMARK(BM_RandomRuns)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SmallRandomReads)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SmallReads)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Backwards)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SparseTail)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ThenAReport)->Unit(benchmark::kMillisecond);

// About 45 MB: 1,400,000 vertices of three coordinates.
void makeInputs() {
    directory = benchfiles::makeDirectory("seek-bench");
    pointsPath = directory + "/points.vx";
    const int n = 1400000;
    std::string& text = points.head;
    text = "# 6\n# 3\n# " + std::to_string(n) + "\n";
    text.reserve(46u << 20);
    Offsets values(1000000);
    for (int i = 0; i < n; ++i) {
        for (int k = 0; k < 3; ++k) {
            text += std::to_string(values.next() - 500000) + "." + std::to_string(values.next() % 1000);
            text += k < 2 ? ' ' : '\n';
        }
    }
    benchfiles::writeFile(pointsPath, text);
    points.size = static_cast<long long>(text.size());
    // The marker: the first character there that is not blank (a digit, a
    // sign or a point of a coordinate); the field after it.
    std::size_t place = text.find_first_not_of(" \n", text.size() - kReportBack);
    place = text.find_first_not_of(" \n", place + 1);
    const std::size_t fieldEnd = text.find_first_of(" \n", place);
    nearTheEnd.text = text.substr(place, fieldEnd - place);
    nearTheEnd.line = 1 + std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(place), '\n');

    sparsePath = directory + "/sparse.vx";
    sparse.head = "# 6\n# 3\n# 1\n";
    for (int k = 0; k < 100; ++k) sparse.tail += static_cast<char>('a' + k % 26);
    sparse.size = kSparseSize;
    benchfiles::writeFile(sparsePath, sparse.head);
    if (truncate(sparsePath.c_str(), kSparseSize - static_cast<long long>(sparse.tail.size())) != 0) {
        std::perror("truncate");
        std::exit(1);
    }
    std::ofstream tail(sparsePath, std::ios::binary | std::ios::app);
    tail << sparse.tail;
    if (!tail.flush()) {
        std::fprintf(stderr, "cannot write %s\n", sparsePath.c_str());
        std::exit(1);
    }
}

}  // namespace

int main(int argc, char** argv) {
    return benchfiles::runWithInputs(argc, argv, makeInputs);
}
