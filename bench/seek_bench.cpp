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
// - SparseTail: a sparse file of 10 GiB (a valid header, a hole after it):
//   its last 200 bytes, then its last 300,000;
// - ThenAReport: the RandomRuns, then a seek back near the end of the file
//   and a point set read there that is refused, whose report needs the line
//   of the place (counted once, from the nearest place known before it).

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/benchfiles.h"
#include "geometry/vertices.h"
#include "support/fileformaterror.h"

namespace {

std::string directory;
std::string pointsPath, sparsePath;
long long pointsSize = 0;
const long long kSparseSize = 10LL << 30;

using Steps = std::function<void(std::istream&)>;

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

void randomRuns(std::istream& is, long long size, std::streamsize run) {
    std::vector<char> bytes(static_cast<std::size_t>(run));
    Offsets offsets(size);
    for (int k = 0; k < 2000; ++k) {
        is.clear();
        is.seekg(offsets.next());
        is.read(bytes.data(), run);
        benchmark::DoNotOptimize(bytes.data());
    }
    is.clear();
    is.seekg(0, std::ios::end);
}

void backwards(std::istream& is, long long size) {
    const std::streamsize run = 1 << 20;
    std::vector<char> bytes(static_cast<std::size_t>(run));
    for (long long at = (size - 1) / run * run; at >= 0; at -= run) {
        is.clear();
        is.seekg(at);
        is.read(bytes.data(), run);
        benchmark::DoNotOptimize(bytes.data());
    }
    is.clear();
    is.seekg(0, std::ios::end);
}

void sparseTail(std::istream& is) {
    std::vector<char> bytes(300000);
    is.seekg(-200, std::ios::end);
    is.read(bytes.data(), 200);
    is.clear();
    is.seekg(-300000, std::ios::end);
    is.read(bytes.data(), 300000);
    benchmark::DoNotOptimize(bytes.data());
    is.clear();
    is.seekg(0, std::ios::end);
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

double seconds(const std::function<void()>& work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Times the steps through a load's stream and through a file stream, the two
// in turn, and reports both and their ratio.
void sideBySide(benchmark::State& state, const std::string& path, const Steps& steps, bool readsOn = false) {
    double window = 0, fileStream = 0;
    for (auto _ : state) {
        window += seconds([&] {
            SteppedVertices v(steps, readsOn);
            try {
                v.load(path);
            } catch (const FileFormatError& e) {
                benchmark::DoNotOptimize(e.getLine());
            }
        });
        fileStream += seconds([&] {
            std::ifstream in(path, std::ios::binary);
            steps(in);
            if (readsOn) {
                // The same reading by formatted extraction, to its fault.
                float x;
                while (in >> x) benchmark::DoNotOptimize(x);
            }
        });
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["window_ms"] = 1e3 * window / n;
    state.counters["file_stream_ms"] = 1e3 * fileStream / n;
    state.counters["ratio"] = window / fileStream;
}

void BM_RandomRuns(benchmark::State& state) {
    sideBySide(state, pointsPath, [](std::istream& is) { randomRuns(is, pointsSize, 200000); });
}

void BM_SmallRandomReads(benchmark::State& state) {
    sideBySide(state, pointsPath, [](std::istream& is) { randomRuns(is, pointsSize, 100); });
}

void BM_Backwards(benchmark::State& state) {
    sideBySide(state, pointsPath, [](std::istream& is) { backwards(is, pointsSize); });
}

void BM_SparseTail(benchmark::State& state) {
    sideBySide(state, sparsePath, sparseTail);
}

void BM_ThenAReport(benchmark::State& state) {
    sideBySide(
        state, pointsPath,
        [](std::istream& is) {
            randomRuns(is, pointsSize, 200000);
            // Near the end: a vertex line, read as a point set's header.
            is.clear();
            is.seekg(-1000, std::ios::end);
        },
        true);
}

BENCHMARK(BM_RandomRuns)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SmallRandomReads)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Backwards)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SparseTail)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ThenAReport)->Unit(benchmark::kMillisecond);

// About 45 MB: 1,400,000 vertices of three coordinates.
void makeInputs() {
    directory = benchfiles::makeDirectory("seek-bench");
    pointsPath = directory + "/points.vx";
    const int n = 1400000;
    std::string text = "# 6\n# 3\n# " + std::to_string(n) + "\n";
    text.reserve(46u << 20);
    Offsets values(1000000);
    for (int i = 0; i < n; ++i) {
        for (int k = 0; k < 3; ++k) {
            text += std::to_string(values.next() - 500000) + "." + std::to_string(values.next() % 1000);
            text += k < 2 ? ' ' : '\n';
        }
    }
    benchfiles::writeFile(pointsPath, text);
    pointsSize = static_cast<long long>(text.size());

    sparsePath = directory + "/sparse.vx";
    benchfiles::writeFile(sparsePath, "# 6\n# 3\n# 1\n");
    if (truncate(sparsePath.c_str(), kSparseSize) != 0) {
        std::perror("truncate");
        std::exit(1);
    }
}

void removeInputs() {
    unlink(pointsPath.c_str());
    unlink(sparsePath.c_str());
    rmdir(directory.c_str());
}

}  // namespace

int main(int argc, char** argv) {
    return benchfiles::runWithInputs(argc, argv, makeInputs, removeInputs);
}
