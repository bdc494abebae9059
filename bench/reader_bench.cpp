// Speed of the shape-file readers and writers, in bytes of file text per
// second. Read: a point set of 5,000 3-D vertices through the loading dispatch
// (Shape<float>::loadFile) and through Vertices<float>::read on an in-memory
// stream, a closed curve, a triangle mesh and a vertex stack through the
// loading dispatch, and a table through DataSet::load; and large files, a
// point set of 1,000,000 vertices and a mesh of 200,000 triangles, whose
// loads also report the peak memory they take (peak_MiB: the growth of the
// resident size of a child process that loads the file once). Written: the
// point set, the mesh and the stack, each by its own writer to an in-memory
// stream. The files are written at start-up into a temporary directory with
// fixed seeds and removed at exit, or on Ctrl-C or kill. Coordinates are
// float values written with "%.6g", as the benchmark sets are; the goal for
// shape files is at least 200 MB/s.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "analysis/dataset.h"
#include "bench/benchfiles.h"
#include "geometry/vertices.h"
#include "shape/shape.h"
#include "tests/common/gridmesh.h"
#include "tests/common/seededdata.h"

namespace {

const int kVertices = 5000;
const int kMeshSide = 70;
const int kLevels = 50;
const int kLevelWidth = 100;
const int kTableRows = 1000;
const int kTableColumns = 40;
const int kLargeVertices = 1000000;
const int kLargeTriangles = 200000;
const int kLargeSide = 318;

std::string directory;

std::string pathOf(const char* name) { return directory + "/" + name; }

// Uniform float coordinates in [-50, 50) from a fixed seed.
class Coordinates {
public:
    explicit Coordinates(unsigned seed) : generator(seed) {}
    float next() { return static_cast<float>(generator.uniform(-50.0, 50.0)); }

private:
    seeded::Generator generator;
};

// A float as the benchmark sets write it: widened to double, "%.6g".
void appendNumber(std::string& text, float x) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.6g", static_cast<double>(x));
    text += buffer;
}

// Header lines of a shape file: "# " and each number.
std::string header(int type, int space, int count) {
    return "# " + std::to_string(type) + "\n# " + std::to_string(space) + "\n# " + std::to_string(count) + "\n";
}

// count vertex lines of space coordinates separated by blanks; with
// trailingBlank each coordinate is followed by one (the mesh layout).
void appendVertices(std::string& text, Coordinates& c, int count, int space, bool trailingBlank) {
    for (int i = 0; i < count; ++i) {
        for (int j = 0; j < space; ++j) {
            if (j > 0 && !trailingBlank) text += ' ';
            appendNumber(text, c.next());
            if (trailingBlank) text += ' ';
        }
        text += '\n';
    }
}

std::string pointSetText() {
    Coordinates c(11);
    std::string text = header(6, 3, kVertices);
    appendVertices(text, c, kVertices, 3, false);
    return text;
}

// A closed 2-D curve of 10,000 vertices (as many coordinates as the point set).
std::string curveText() {
    Coordinates c(12);
    const int count = 3 * kVertices / 2;
    std::string text = header(0, 2, count);
    appendVertices(text, c, count, 2, false);
    return text;
}

// A square grid of vertices, two triangles per cell, no normals.
std::string meshText() {
    const int side = kMeshSide;
    Coordinates c(13);
    std::string text = header(8, 3, side * side);
    appendVertices(text, c, side * side, 3, true);
    return text + testkit::gridTriangleText(side, side);
}

// A grid of side x side vertices, the first `triangles` triangles of two per
// cell, no normals.
std::string gridMeshText(int side, int triangles, unsigned seed) {
    Coordinates c(seed);
    std::string text = header(8, 3, side * side);
    appendVertices(text, c, side * side, 3, true);
    return text + testkit::gridTriangleText(side, side, triangles);
}

// A vertex stack of kLevels levels of kLevelWidth 3-D vertices.
std::string stackText() {
    const int levels = kLevels, width = kLevelWidth;
    Coordinates c(14);
    std::string text = header(7, 3, levels);
    for (int i = 0; i < levels; ++i) {
        text += "\n\n# " + std::to_string(width) + "\n";
        appendVertices(text, c, width, 3, false);
    }
    return text;
}

// A score-like table: a name column and kTableColumns float columns, tab
// separated.
std::string tableText() {
    const int rows = kTableRows, columns = kTableColumns;
    Coordinates c(15);
    std::string text = "Shape";
    for (int k = 0; k < columns; ++k) text += "\tPC" + std::to_string(k);
    text += '\n';
    char name[16];
    for (int i = 0; i < rows; ++i) {
        std::snprintf(name, sizeof name, "s%05d", i);
        text += name;
        for (int k = 0; k < columns; ++k) {
            text += '\t';
            appendNumber(text, c.next());
        }
        text += '\n';
    }
    return text;
}

using benchfiles::statusKilobytes;

void writeFile(const char* name, const std::string& text) {
    benchfiles::writeFile(pathOf(name), text);
}

void makeInputs() {
    directory = benchfiles::makeDirectory("reader_bench");
    writeFile("points.vx", pointSetText());
    writeFile("curve.cv", curveText());
    writeFile("mesh.tm", meshText());
    writeFile("stack.vs", stackText());
    writeFile("table.data", tableText());
    {
        Coordinates c(16);
        std::string text = header(6, 3, kLargeVertices);
        appendVertices(text, c, kLargeVertices, 3, false);
        writeFile("large.vx", text);
    }
    // 318 x 318 vertices hold the 200,000 triangles.
    writeFile("large.tm", gridMeshText(kLargeSide, kLargeTriangles, 17));
}

long long fileSize(const std::string& path) {
    std::ifstream is(path, std::ios::binary | std::ios::ate);
    return static_cast<long long>(is.tellg());
}

// Runs checkAndRelease (check the result read, then free it) with timing
// paused; when the check fails, marks the run failed and returns false so the
// loop stops.
template <class CheckAndRelease>
bool resultComplete(benchmark::State& state, CheckAndRelease checkAndRelease, const char* failure) {
    state.PauseTiming();
    const bool ok = checkAndRelease();
    state.ResumeTiming();
    if (!ok) state.SkipWithError(failure);
    return ok;
}

// Loads the file through the dispatch; checking and releasing the shape are
// not timed.
void loadShape(benchmark::State& state, const char* name, int vertices) {
    const std::string path = pathOf(name);
    for (auto _ : state) {
        std::unique_ptr<Shape<float>> shape(Shape<float>::loadFile(path));
        benchmark::DoNotOptimize(shape.get());
        if (!resultComplete(state, [&] {
                const bool ok = shape->getNumVertices() == vertices;
                shape.reset();
                return ok;
            }, "the shape read has another vertex count"))
            break;
    }
    state.SetBytesProcessed(state.iterations() * fileSize(path));
}

// The memory that loading the file at path takes at its peak, in MiB (-1
// when it cannot be told): how far the resident size of a fresh process
// grows while it loads the file once (benchfiles::runFresh).
double peakOfLoading(const std::string& path) {
    const std::string out = benchfiles::runFresh("--load-peak=" + path);
    return out.empty() ? -1.0 : std::atof(out.c_str());
}

// What peakOfLoading measures, in the fresh process: written to standard
// output.
int measurePeak(const std::string& path) {
    const long long before = statusKilobytes("VmRSS");
    std::unique_ptr<Shape<float>> shape(Shape<float>::loadFile(path));
    const long long peak = statusKilobytes("VmHWM");
    std::printf("%.3f\n", static_cast<double>(peak - before) / 1024.0);
    return 0;
}

// A large file loaded through the dispatch, and the peak memory of one load.
void loadLarge(benchmark::State& state, const char* name, int vertices) {
    loadShape(state, name, vertices);
    state.counters["peak_MiB"] = peakOfLoading(pathOf(name));
}

void BM_LoadPointSet(benchmark::State& state) { loadShape(state, "points.vx", kVertices); }
void BM_LoadLargePointSet(benchmark::State& state) { loadLarge(state, "large.vx", kLargeVertices); }
void BM_LoadLargeTriMesh(benchmark::State& state) { loadLarge(state, "large.tm", kLargeSide * kLargeSide); }
void BM_LoadCurve(benchmark::State& state) { loadShape(state, "curve.cv", 3 * kVertices / 2); }
void BM_LoadTriMesh(benchmark::State& state) { loadShape(state, "mesh.tm", kMeshSide * kMeshSide); }
void BM_LoadVertexStack(benchmark::State& state) { loadShape(state, "stack.vs", kLevels * kLevelWidth); }

// The point-set reader alone on a stream over text held in memory; making the
// stream and releasing the result are not timed.
void BM_ReadPointSetStream(benchmark::State& state) {
    const std::string text = pointSetText();
    for (auto _ : state) {
        state.PauseTiming();
        std::istringstream is(text);
        std::unique_ptr<Vertices<float>> points(new Vertices<float>());
        state.ResumeTiming();
        benchmark::DoNotOptimize(points->read(is));
        if (!resultComplete(state, [&] {
                const bool ok = points->getNumVertices() == kVertices;
                points.reset();
                return ok;
            }, "the point set read has another vertex count"))
            break;
    }
    state.SetBytesProcessed(state.iterations() * static_cast<long long>(text.size()));
}

void BM_LoadTable(benchmark::State& state) {
    const std::string path = pathOf("table.data");
    for (auto _ : state) {
        DataSet table;
        table.load(path);
        benchmark::DoNotOptimize(table.numRows());
        if (!resultComplete(state, [&] {
                const bool ok = table.numRows() == kTableRows && table.size()[1] == kTableColumns + 1;
                table.clear();
                return ok;
            }, "the table read has another size"))
            break;
    }
    state.SetBytesProcessed(state.iterations() * fileSize(path));
}

// The shape read from the file written again by its kind's writer; making
// the stream is not timed.
void writeShape(benchmark::State& state, const char* name) {
    const std::unique_ptr<Shape<float>> shape(Shape<float>::loadFile(pathOf(name)));
    long long bytes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::ostringstream os;
        state.ResumeTiming();
        shape->write(os);
        bytes += static_cast<long long>(os.tellp());
    }
    state.SetBytesProcessed(bytes);
}

void BM_WritePointSet(benchmark::State& state) { writeShape(state, "points.vx"); }
void BM_WriteTriMesh(benchmark::State& state) { writeShape(state, "mesh.tm"); }
void BM_WriteVertexStack(benchmark::State& state) { writeShape(state, "stack.vs"); }

BENCHMARK(BM_LoadPointSet)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReadPointSetStream)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LoadCurve)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LoadTriMesh)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LoadVertexStack)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LoadTable)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LoadLargePointSet)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadLargeTriMesh)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WritePointSet)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WriteTriMesh)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WriteVertexStack)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    const std::string peak = "--load-peak=";
    if (argc == 2 && std::string(argv[1]).compare(0, peak.size(), peak) == 0)
        return measurePeak(std::string(argv[1]).substr(peak.size()));
    return benchfiles::runWithInputs(argc, argv, makeInputs);
}
