// Vertex storage: building, copying and growing servers, and reading every
// coordinate through the slot vectors or straight from the blocks, at the
// sizes of the benchmark sets.
#include <benchmark/benchmark.h>

#include "shape/vertexserver.h"

namespace {

void BM_BuildServer(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    for (auto _ : state) {
        VertexServer<float> s(3, n, 0, 0);
        benchmark::DoNotOptimize(s[n - 1].data());
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_BuildServer)->Arg(2)->Arg(30)->Arg(5000);

void BM_CopyServer(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    VertexServer<float> s(3, n, 0, 0);
    for (int i = 0; i < n; ++i)
        for (int c = 0; c < 3; ++c) s[i][c] = static_cast<float>(i + c);
    for (auto _ : state) {
        VertexServer<float> copy(s);
        benchmark::DoNotOptimize(copy[n - 1].data());
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_CopyServer)->Arg(30)->Arg(5000);

// One slot at a time from an empty server, as point sets grow by append.
void BM_GrowByOne(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    for (auto _ : state) {
        VertexServer<float> s(3, 0, 0, 0);
        for (int i = 1; i <= n; ++i) s.setSize(i);
        benchmark::DoNotOptimize(s[n - 1].data());
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_GrowByOne)->Arg(5000);

void BM_SumThroughSlots(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    VertexServer<float> s(3, 0, 0, 0);
    s.setSize(n);  // grown in steps: several blocks when the growth is small
    for (int i = 0; i < n; ++i)
        for (int c = 0; c < 3; ++c) s[i][c] = 1.0f;
    for (auto _ : state) {
        float sum = 0;
        for (int i = 0; i < n; ++i) sum += s[i][0] + s[i][1] + s[i][2];
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_SumThroughSlots)->Arg(5000);

void BM_SumThroughCoordinates(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    VertexServer<float> s(3, 0, 0, 0);
    s.setSize(n);
    for (int i = 0; i < n; ++i)
        for (int c = 0; c < 3; ++c) s.coordinates(i)[c] = 1.0f;
    for (auto _ : state) {
        float sum = 0;
        for (int i = 0; i < n; ++i) {
            const float* x = s.coordinates(i);
            sum += x[0] + x[1] + x[2];
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_SumThroughCoordinates)->Arg(5000);

}  // namespace

BENCHMARK_MAIN();
