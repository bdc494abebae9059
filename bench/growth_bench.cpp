// Growing shapes one vertex at a time: a point set built by single appends
// (while its index list counts, and once it stores its entries), by appending
// one-vertex point sets, and a vertex store grown slot by slot, at several
// sizes. Growth is linear when the time per vertex stays flat as the size
// grows.
#include <benchmark/benchmark.h>

#include "geometry/vertices.h"
#include "shape/vertexserver.h"

namespace {

Vector<float> point() {
    Vector<float> p(3);
    p[0] = 1.0f;
    p[1] = 2.0f;
    p[2] = 3.0f;
    return p;
}

// From an empty point set, as a reader or a builder adds vertices.
void BM_AppendVertex(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const Vector<float> p = point();
    for (auto _ : state) {
        Vertices<float> v(3, 0, 0, 0);
        for (int i = 0; i < n; ++i) v.append(p);
        benchmark::DoNotOptimize(v.getIndex(n - 1));
    }
    state.SetItemsProcessed(state.iterations() * n);
}

// The same on a list that no longer counts (reversed first).
void BM_AppendVertexToStoredList(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const Vector<float> p = point();
    for (auto _ : state) {
        Vertices<float> v(3, 2, 0, 0);
        v.reverse();
        for (int i = 0; i < n; ++i) v.append(p);
        benchmark::DoNotOptimize(v.getIndex(n - 1));
    }
    state.SetItemsProcessed(state.iterations() * n);
}

// Point sets of one vertex on their own server, appended one by one.
void BM_AppendPointSet(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    Vertices<float> one(3, 1, 0, 0);
    one[0] = point();
    for (auto _ : state) {
        Vertices<float> v(3, 0, 0, 0);
        for (int i = 0; i < n; ++i) v.append(one);
        benchmark::DoNotOptimize(v.getIndex(n - 1));
    }
    state.SetItemsProcessed(state.iterations() * n);
}

void BM_GrowServerBySlot(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    for (auto _ : state) {
        VertexServer<float> s(3, 0, 0, 0);
        for (int i = 1; i <= n; ++i) s.setSize(i);
        benchmark::DoNotOptimize(s.coordinates(n - 1));
    }
    state.SetItemsProcessed(state.iterations() * n);
}

#define GROWTH_SIZES ->Arg(1000)->Arg(10000)->Arg(50000)->Arg(100000)->Arg(200000)->Arg(1000000)
BENCHMARK(BM_AppendVertex) GROWTH_SIZES->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AppendVertexToStoredList) GROWTH_SIZES->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AppendPointSet) GROWTH_SIZES->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GrowServerBySlot) GROWTH_SIZES->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
