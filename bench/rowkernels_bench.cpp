// The row kernels of linalg/rowkernels.h, the inner loops of the PCA: the
// Jacobi rotations of the decomposition and the multiply-adds of the
// covariance, Gram, back-projection and score sums. Each runs over the row
// lengths the PCA gives it: a few elements (score groups, short tails of a
// triangle), the orders of the Gram and covariance matrices (a hundred to a
// few hundred) and the back-projection's bands (up to a few thousand).
//
// One benchmark per kernel, all in the same form: a workspace of seeded rows
// that stays in cache, the kernel applied once to every row per iteration,
// elements per second reported. A kernel added to linalg/rowkernels gets a
// function of its own here in that form.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "linalg/rowkernels.h"
#include "tests/common/seededdata.h"

namespace {

// Elements in each array of the workspace (128 KiB of float).
const int kWorkspace = 32768;

// Two arrays of kWorkspace seeded elements, seen as rows of the length
// benchmarked.
template <typename T>
struct Rows {
    explicit Rows(int length) : n(length), count(kWorkspace / length), x(kWorkspace), y(kWorkspace) {
        seeded::Generator g(3);
        for (T& v : x) v = static_cast<T>(g.uniform());
        for (T& v : y) v = static_cast<T>(g.uniform());
    }
    T* xRow(int r) { return x.data() + static_cast<std::size_t>(r) * n; }
    T* yRow(int r) { return y.data() + static_cast<std::size_t>(r) * n; }

    const int n;
    const int count;
    std::vector<T> x, y;
};

template <typename T>
void countElements(benchmark::State& state, const Rows<T>& rows) {
    state.SetItemsProcessed(state.iterations() * rows.count * rows.n);
}

// A rotation by the angle of cosine 0.8 and sine 0.6, as the Jacobi method
// gives it (tau = s / (1 + c)): the rows keep their size however often it
// runs.
template <typename T>
void BM_Rotate(benchmark::State& state) {
    Rows<T> rows(static_cast<int>(state.range(0)));
    const T s = T(0.6), tau = T(0.6) / T(1.8);
    for (auto _ : state) {
        for (int r = 0; r < rows.count; ++r) rowkernels::rotate(rows.xRow(r), rows.yRow(r), rows.n, s, tau);
        benchmark::ClobberMemory();
    }
    countElements(state, rows);
}

// y += a x with a small a: the sums grow slowly and stay normal numbers.
template <typename T>
void BM_AddScaled(benchmark::State& state) {
    Rows<T> rows(static_cast<int>(state.range(0)));
    const T a = T(1e-3);
    for (auto _ : state) {
        for (int r = 0; r < rows.count; ++r) rowkernels::addScaled(rows.yRow(r), a, rows.xRow(r), rows.n);
        benchmark::ClobberMemory();
    }
    countElements(state, rows);
}

void lengths(benchmark::internal::Benchmark* b) {
    for (const int n : {8, 32, 128, 512, 2048}) b->Arg(n);
}

BENCHMARK_TEMPLATE(BM_Rotate, float)->Apply(lengths);
BENCHMARK_TEMPLATE(BM_Rotate, double)->Apply(lengths);
BENCHMARK_TEMPLATE(BM_AddScaled, float)->Apply(lengths);
BENCHMARK_TEMPLATE(BM_AddScaled, double)->Apply(lengths);

}  // namespace

BENCHMARK_MAIN();
