// Stacks grown one level at a time: appending and prepending a level, a
// quad mesh growing curve by curve, and a shape set stacked through a chain
// of extension sets. Each added level is a point set that
// shares one small server, so the cost measured is the level list's.
// Linear growth shows as a constant time per level across the sizes.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "geometry/curve.h"
#include "geometry/vertices.h"
#include "shape/shapeset.h"
#include "stack/quadmesh.h"
#include "stack/vertexstack.h"

namespace {

Vertices<float> smallLevel() {
    Vertices<float> level(3, 4, 0, 0);
    for (int p = 0; p < 4; ++p)
        for (int c = 0; c < 3; ++c) level[p][c] = static_cast<float>(p + c);
    return level;
}

// Levels added one by one at the end (atFront false) or in front.
void BM_AddLevels(benchmark::State& state, bool atFront) {
    const int n = static_cast<int>(state.range(0));
    const Vertices<float> level = smallLevel();
    for (auto _ : state) {
        VertexStack<float> s;
        for (int i = 0; i < n; ++i) {
            if (atFront)
                s.prepend(level);
            else
                s.append(level);
        }
        benchmark::DoNotOptimize(s.getHeight());
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK_CAPTURE(BM_AddLevels, Append, false)->Arg(1000)->Arg(10000)->Arg(100000);
BENCHMARK_CAPTURE(BM_AddLevels, Prepend, true)->Arg(1000)->Arg(10000)->Arg(100000);

// A stack put in front of another, level by level as the stack form does.
void BM_PrependStack(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const Vertices<float> level = smallLevel();
    VertexStack<float> front;
    for (int i = 0; i < n; ++i) front.append(level);
    for (auto _ : state) {
        VertexStack<float> s;
        s.append(level);
        s.prepend(front);
        benchmark::DoNotOptimize(s.getHeight());
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_PrependStack)->Arg(1000)->Arg(10000)->Arg(100000);

void BM_PrependCurves(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const Curve<float> ring(smallLevel(), false);
    for (auto _ : state) {
        QuadMesh<float> mesh;
        for (int i = 0; i < n; ++i) mesh.prepend(ring);
        benchmark::DoNotOptimize(mesh.getHeight());
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_PrependCurves)->Arg(1000)->Arg(10000)->Arg(100000);

// A shape set stacked with the shapes its entry's extension sets lead to: a
// chain of n point sets, each listing the next as its extension.
void BM_StackExtensionChain(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const Vertices<float> level = smallLevel();
    std::vector<std::unique_ptr<Vertices<float>>> chain;
    for (int i = 0; i < n; ++i) {
        chain.emplace_back(new Vertices<float>(level));
        if (i > 0) chain[i - 1]->getExtensions()->addShape(chain[i].get(), false);
    }
    ShapeSet<float> set;
    set.addShape(chain.front().get(), false);
    for (auto _ : state) {
        const VertexStack<float> s = set.asVertexStack();
        benchmark::DoNotOptimize(s.getHeight());
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_StackExtensionChain)->Arg(2000)->Arg(8000)->Arg(100000);

}  // namespace

BENCHMARK_MAIN();
