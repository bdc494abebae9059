// Loading triangle meshes as the command loads them, against the same
// vertices as point sets. N meshes of 50,000 3-D vertices (a grid of 250 x 200
// vertices, two triangles per cell: 99,102 triangles, no normals), and N
// point sets holding the very vertex lines of the meshes' files, are loaded
// through the loading dispatch into a shape set that keeps them all, in a
// fresh process each time: a process that has loaded and freed shapes before
// would serve the next ones from memory its heap already holds, as one
// mesh loaded again and again is. Each iteration loads the point sets, then
// the meshes, each in a process of its own, and reports
//   mesh_ms, points_ms   the time of the loads alone (per shape);
//   ratio                the meshes' time over the point sets';
//   mesh_MiB, points_MiB how far the loads raised the process's peak
//                        resident size (all N shapes), and their ratio.
// The benchmark's own time is the meshes'. The files are written at
// start-up into a temporary directory with fixed seeds and removed at exit,
// or on Ctrl-C or kill.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "bench/benchfiles.h"
#include "shape/shape.h"
#include "shape/shapeset.h"
#include "tests/common/gridmesh.h"
#include "tests/common/seededdata.h"

namespace {

const int kRows = 250;
const int kColumns = 200;
const int kMostShapes = 20;

std::string directory;

std::string pathOf(const std::string& kind, int i) {
    char name[32];
    std::snprintf(name, sizeof name, "/s%02d.%s", i, kind.c_str());
    return directory + name;
}

// The vertex lines of a mesh file: float coordinates in [-50, 50) written
// with "%.6g" and a blank after each, as the benchmark sets are.
std::string vertexLines(unsigned seed) {
    seeded::Generator generator(seed);
    std::string text;
    char buffer[32];
    for (int v = 0; v < kRows * kColumns; ++v) {
        for (int c = 0; c < 3; ++c) {
            const float x = static_cast<float>(generator.uniform(-50.0, 50.0));
            std::snprintf(buffer, sizeof buffer, "%.6g ", static_cast<double>(x));
            text += buffer;
        }
        text += '\n';
    }
    return text;
}

using benchfiles::statusKilobytes;
using benchfiles::writeFile;

void makeInputs() {
    directory = benchfiles::makeDirectory("meshset_bench");
    const std::string header = "\n# 3\n# " + std::to_string(kRows * kColumns) + "\n";
    const std::string triangles = testkit::gridTriangleText(kRows, kColumns);
    for (int i = 0; i < kMostShapes; ++i) {
        const std::string vertices = vertexLines(100 + static_cast<unsigned>(i));
        writeFile(pathOf("tm", i), "# 8" + header + vertices + triangles);
        writeFile(pathOf("vx", i), "# 6" + header + vertices);
    }
}

// In the fresh process: loads `count` files of the kind into a set that
// keeps them, as the command does, and writes the seconds the loads took and
// the growth of the peak resident size in MiB.
int measureLoads(const std::string& kind, int count, const std::string& dir) {
    directory = dir;
    std::vector<std::string> paths;
    for (int i = 0; i < count; ++i) paths.push_back(pathOf(kind, i));
    std::vector<std::unique_ptr<Shape<float>>> loaded;
    loaded.reserve(paths.size());
    ShapeSet<float> set;
    const long long before = statusKilobytes("VmRSS");
    const auto start = std::chrono::steady_clock::now();
    for (const std::string& path : paths) {
        loaded.emplace_back(Shape<float>::loadFile(path));
        set.addShape(loaded.back().get(), false);
    }
    const std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - start;
    const long long peak = statusKilobytes("VmHWM");
    if (set.numVertices() != count * kRows * kColumns) return 1;
    std::printf("%.9f %.3f\n", seconds.count(), static_cast<double>(peak - before) / 1024.0);
    return 0;
}

struct Loads {
    double seconds = -1;
    double mebibytes = -1;
};

// measureLoads in a new process: this one's heap holds what the benchmark
// library and the set-up left to it.
Loads loadInFreshProcess(const char* kind, int count) {
    bool ok = false;
    const std::string out =
        benchfiles::runFresh(std::string("--load=") + kind + ":" + std::to_string(count) + ":" + directory, &ok);
    Loads loads;
    if (!ok || std::sscanf(out.c_str(), "%lf %lf", &loads.seconds, &loads.mebibytes) != 2) return Loads();
    return loads;
}

void BM_LoadMeshesAgainstPointSets(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    double meshSeconds = 0, pointSeconds = 0, meshMiB = 0, pointMiB = 0;
    for (auto _ : state) {
        const Loads points = loadInFreshProcess("vx", count);
        const Loads meshes = loadInFreshProcess("tm", count);
        if (points.seconds < 0 || meshes.seconds < 0) {
            state.SkipWithError("a load failed");
            break;
        }
        state.SetIterationTime(meshes.seconds);
        meshSeconds += meshes.seconds;
        pointSeconds += points.seconds;
        meshMiB += meshes.mebibytes;
        pointMiB += points.mebibytes;
    }
    const double loads = static_cast<double>(state.iterations()) * count;
    if (loads == 0) return;
    state.counters["mesh_ms"] = 1e3 * meshSeconds / loads;
    state.counters["points_ms"] = 1e3 * pointSeconds / loads;
    state.counters["ratio"] = meshSeconds / pointSeconds;
    state.counters["mesh_MiB"] = meshMiB / static_cast<double>(state.iterations());
    state.counters["points_MiB"] = pointMiB / static_cast<double>(state.iterations());
    state.counters["MiB_ratio"] = meshMiB / pointMiB;
}

BENCHMARK(BM_LoadMeshesAgainstPointSets)->Arg(1)->Arg(kMostShapes)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    const std::string load = "--load=";
    if (argc == 2 && std::string(argv[1]).compare(0, load.size(), load) == 0) {
        // kind:count:directory
        const std::string spec = std::string(argv[1]).substr(load.size());
        const std::size_t a = spec.find(':'), b = spec.find(':', a + 1);
        if (a == std::string::npos || b == std::string::npos) return 1;
        return measureLoads(spec.substr(0, a), std::atoi(spec.substr(a + 1, b - a - 1).c_str()), spec.substr(b + 1));
    }
    return benchfiles::runWithInputs(argc, argv, makeInputs);
}
