// Caps and resolution search on quad meshes of the sizes contours give.
//
// BuildCaps rebuilds both caps of a closed tube of h rings of w vertices: a
// cap's cost should follow w alone, whatever h. OptimalResampling searches
// the resolution of a stack of h rings of w vertices (radius 10, one unit
// apart) for the bound 0.05; its first trial mesh has about
// (h - 1) * w * w / (20 * pi) vertices. Peak memory is read from the outside
// (e.g. /usr/bin/time -v with --benchmark_filter).
#include <benchmark/benchmark.h>

#include <cmath>

#include "geometry/curve.h"
#include "stack/curvestack.h"
#include "stack/quadmesh.h"

namespace {

// Ring l of w vertices on the circle of radius 10 at height l, written into
// curve.
void ring(Curve<double>& curve, int l, int w) {
    for (int k = 0; k < w; ++k) {
        const double a = 2.0 * M_PI * k / w;
        curve[k][0] = 10.0 * std::cos(a);
        curve[k][1] = 10.0 * std::sin(a);
        curve[k][2] = l;
    }
}

void BM_BuildCaps(benchmark::State& state) {
    const int h = static_cast<int>(state.range(0));
    const int w = static_cast<int>(state.range(1));
    QuadMesh<double> mesh(3, h, w, 0, 0, false);
    for (int l = 0; l < h; ++l) ring(mesh[l], l, w);
    for (auto _ : state) {
        mesh.buildCaps();
        benchmark::DoNotOptimize(mesh.getEndCap());
    }
    state.SetItemsProcessed(state.iterations() * 2 * 10 * w);
}
BENCHMARK(BM_BuildCaps)->Args({10, 2000})->Args({1000, 2000})->Unit(benchmark::kMillisecond);

void BM_OptimalResampling(benchmark::State& state) {
    const int h = static_cast<int>(state.range(0));
    const int w = static_cast<int>(state.range(1));
    CurveStack<double> stack;
    for (int l = 0; l < h; ++l) {
        Curve<double> c(3, w, 0, 0, false);
        ring(c, l, w);
        stack.append(c);
    }
    for (auto _ : state) {
        unsigned int rows = 0, columns = 0;
        benchmark::DoNotOptimize(stack.optimalResampling(0.05, rows, columns));
        state.counters["rows"] = rows;
        state.counters["columns"] = columns;
    }
}
BENCHMARK(BM_OptimalResampling)->Args({50, 1500})->Args({100, 3000})->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
