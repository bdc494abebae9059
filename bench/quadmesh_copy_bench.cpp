// Copying, assigning, adding and destroying quad meshes with and without
// caps. Copies share the curves' server, so what is measured is the level
// lists and the caps' structure, not coordinates: small meshes show the
// fixed cost of each operation, the larger ones the cost per level.
#include <benchmark/benchmark.h>

#include <cmath>

#include "stack/quadmesh.h"

namespace {

// A closed tube of h rings of w vertices (radius 10, one unit apart), with
// both caps when capped.
QuadMesh<double> tube(int h, int w, bool capped) {
    QuadMesh<double> mesh(3, h, w, 0, 0, false);
    for (int l = 0; l < h; ++l)
        for (int k = 0; k < w; ++k) {
            const double a = 2.0 * M_PI * k / w;
            mesh[l][k][0] = 10.0 * std::cos(a);
            mesh[l][k][1] = 10.0 * std::sin(a);
            mesh[l][k][2] = l;
        }
    if (capped) mesh.buildCaps();
    return mesh;
}

// A copy made and destroyed.
void BM_CopyMesh(benchmark::State& state, bool capped) {
    const QuadMesh<double> mesh = tube(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)), capped);
    for (auto _ : state) {
        QuadMesh<double> copy(mesh);
        benchmark::DoNotOptimize(copy.getEndCap());
    }
}
BENCHMARK_CAPTURE(BM_CopyMesh, Bare, false)->Args({2, 4})->Args({100, 50});
BENCHMARK_CAPTURE(BM_CopyMesh, Capped, true)->Args({2, 4})->Args({100, 50});

// op(target, mesh) on two meshes of the same shape.
template <class Op>
void onPair(benchmark::State& state, bool capped, Op op) {
    const int h = static_cast<int>(state.range(0));
    const int w = static_cast<int>(state.range(1));
    const QuadMesh<double> mesh = tube(h, w, capped);
    QuadMesh<double> target = tube(h, w, capped);
    for (auto _ : state) {
        op(target, mesh);
        benchmark::DoNotOptimize(target.getEndCap());
    }
}

// Assigned to a mesh that has caps of its own, so that they are replaced.
void BM_AssignMesh(benchmark::State& state, bool capped) {
    onPair(state, capped, [](QuadMesh<double>& target, const QuadMesh<double>& mesh) { target = mesh; });
}
BENCHMARK_CAPTURE(BM_AssignMesh, Bare, false)->Args({2, 4})->Args({100, 50});
BENCHMARK_CAPTURE(BM_AssignMesh, Capped, true)->Args({2, 4})->Args({100, 50});

// Added curve by curve and cap by cap.
void BM_AddMesh(benchmark::State& state, bool capped) {
    onPair(state, capped, [](QuadMesh<double>& sum, const QuadMesh<double>& mesh) { sum += mesh; });
}
BENCHMARK_CAPTURE(BM_AddMesh, Bare, false)->Args({2, 4})->Args({100, 50});
BENCHMARK_CAPTURE(BM_AddMesh, Capped, true)->Args({2, 4})->Args({100, 50});

}  // namespace

BENCHMARK_MAIN();
