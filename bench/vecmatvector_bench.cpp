// Inner loops of shape arithmetic and of the PCA on float vectors, and the
// growth of a vector one element at a time.
#include <benchmark/benchmark.h>

#include "linalg/vecmatmatrix.h"
#include "linalg/vecmatvector.h"

namespace {

Vector<float> ramp(int n) {
    Vector<float> v(static_cast<unsigned>(n));
    v.setSequence(0.5f, 0.25f);
    return v;
}

void BM_VectorInPlaceSum(benchmark::State& state) {
    Vector<float> a = ramp(static_cast<int>(state.range(0)));
    const Vector<float> b = ramp(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        a += b;
        a -= b;
        benchmark::DoNotOptimize(a.data());
    }
}
BENCHMARK(BM_VectorInPlaceSum)->Arg(3)->Arg(3000)->Arg(300000);

void BM_VectorDifference(benchmark::State& state) {
    const Vector<float> a = ramp(static_cast<int>(state.range(0)));
    const Vector<float> b = ramp(static_cast<int>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize((a - b).data());
}
BENCHMARK(BM_VectorDifference)->Arg(3)->Arg(3000)->Arg(300000);

void BM_VectorScalarProduct(benchmark::State& state) {
    const Vector<float> a = ramp(static_cast<int>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(a.scalarProduct(a));
}
BENCHMARK(BM_VectorScalarProduct)->Arg(3)->Arg(3000)->Arg(300000);

void BM_VectorOuterProduct(benchmark::State& state) {
    const Vector<float> a = ramp(static_cast<int>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(a.outerProduct(a).getSize1());
}
BENCHMARK(BM_VectorOuterProduct)->Arg(30)->Arg(300);

void BM_VectorMedian(benchmark::State& state) {
    Vector<double> a(static_cast<unsigned>(state.range(0)));
    for (int i = 0; i < a.getSize(); ++i) a[i] = (i * 7919) % 1000;
    for (auto _ : state) benchmark::DoNotOptimize(a.median());
}
BENCHMARK(BM_VectorMedian)->Arg(1001)->Arg(100001);

// Growing a vector one element at a time to the argument's count, as a
// table column grows row by row: the cost per resize.
void BM_VectorResizeGrowth(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    for (auto _ : state) {
        Vector<int> v;
        for (int k = 1; k <= n; ++k) {
            v.resize(k);
            v[k - 1] = k;
        }
        benchmark::DoNotOptimize(v.data());
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_VectorResizeGrowth)->Arg(1000)->Arg(1000000);

// A vector swinging by one element across a capacity, as a buffer that
// grows and shrinks around a power of two: the cost per grow and shrink
// pair, which must not depend on the count.
void BM_VectorResizeSwing(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    Vector<int> v;
    v.resize(n + 1);
    for (auto _ : state) {
        v.resize(n);
        v.resize(n + 1);
        benchmark::DoNotOptimize(v.data());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_VectorResizeSwing)->Arg(1 << 10)->Arg(1 << 20);

}  // namespace

BENCHMARK_MAIN();
