// The row kernels of linalg/rowkernels.h, the inner loops of the PCA: the
// Jacobi rotations of the decomposition and the multiply-adds of the
// covariance, Gram, back-projection and score sums. Each runs over the row
// lengths the PCA gives it: a few elements (score groups, short tails of a
// triangle), the orders of the Gram and covariance matrices (a hundred to a
// few hundred) and the back-projection's bands (up to a few thousand).
//
// The element kernels (rotate, addScaled, tile) share one form: a workspace
// of seeded rows that stays in cache, the kernel applied once to every row
// per iteration, elements per second reported. The PCA's kernels built on
// them (addOuterProducts, gram, combineRows) run once per iteration on the
// shapes of the benchmark sets (see eigenmodel_bench), multiply-adds per
// second reported. A kernel added to linalg/rowkernels gets a function of its
// own here in one of these forms.

#include <benchmark/benchmark.h>

#include <algorithm>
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
std::vector<T> seededValues(int n, std::uint64_t seed) {
    seeded::Generator g(seed);
    std::vector<T> v(static_cast<std::size_t>(n));
    for (T& x : v) x = static_cast<T>(g.uniform());
    return v;
}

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

// The score tile at the full width: `rows` eigenvector bands against a panel
// of kPanelRows coordinates of a group of shapes, as the scores and the Gram
// matrix run it.
template <typename T>
void BM_Tile(benchmark::State& state) {
    const int rows = static_cast<int>(state.range(0));
    const int w = rowkernels::kPanelRows, width = rowkernels::kTileWidth;
    const std::vector<T> x = seededValues<T>(w * width, 4);
    const std::vector<T> e = seededValues<T>(rows * w, 5);
    std::vector<const T*> eRows(static_cast<std::size_t>(rows));
    for (int k = 0; k < rows; ++k) eRows[k] = e.data() + static_cast<std::size_t>(k) * w;
    std::vector<T> s(static_cast<std::size_t>(rows) * width, T(0));
    for (auto _ : state) {
        rowkernels::tile(s.data(), eRows.data(), rows, x.data(), w, width);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * rows * w * width);
}

// n rows of d elements, seeded; multiply-adds per second.
template <typename T>
struct Block {
    Block(int rows, int length) : n(rows), d(length), values(seededValues<T>(rows * length, 6)) {
        for (int i = 0; i < n; ++i) pointers.push_back(values.data() + static_cast<std::size_t>(i) * d);
    }
    const int n, d;
    std::vector<T> values;
    std::vector<T*> pointers;
};

// The full form's covariance sum: a group of kTileWidth centred vectors of
// d coordinates added into the upper triangle of a d x d matrix.
template <typename T>
void BM_AddOuterProducts(benchmark::State& state) {
    const int d = static_cast<int>(state.range(0)), g = rowkernels::kTileWidth;
    const std::vector<T> c = seededValues<T>(g * d, 7);
    Block<T> sum(d, d);
    for (auto _ : state) {
        rowkernels::addOuterProducts(sum.pointers.data(), c.data(), g, d);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * g * d * (d + 1) / 2);
}

// The reduced form's Gram matrix of n centred vectors of d coordinates.
template <typename T>
void BM_Gram(benchmark::State& state) {
    const Block<T> x(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    Block<T> g(x.n, x.n);
    const std::vector<const T*> rows(x.pointers.begin(), x.pointers.end());
    for (auto _ : state) {
        rowkernels::gram(g.pointers.data(), rows.data(), x.n, x.d);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(x.n) * (x.n + 1) / 2 * x.d);
}

// The reduced form's back-projection of n eigenvectors of the Gram matrix
// onto n rows of d coordinates. The rows it replaces are restored, untimed,
// before each run.
template <typename T>
void BM_CombineRows(benchmark::State& state) {
    Block<T> x(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    const std::vector<T> rows = x.values;
    const Block<T> e(x.n, x.n);
    const std::vector<const T*> weights(e.pointers.begin(), e.pointers.end());
    for (auto _ : state) {
        state.PauseTiming();
        std::copy(rows.begin(), rows.end(), x.values.begin());
        state.ResumeTiming();
        rowkernels::combineRows(x.pointers.data(), weights.data(), x.n, x.d);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(x.n) * x.n * x.d);
}

// The shapes of the benchmark sets: P1 (100 x 15,000) and P2 (400 x 6,000).
void reducedSets(benchmark::internal::Benchmark* b) {
    b->Args({100, 15000})->Args({400, 6000})->Unit(benchmark::kMillisecond);
}

void lengths(benchmark::internal::Benchmark* b) {
    for (const int n : {8, 32, 128, 512, 2048}) b->Arg(n);
}

BENCHMARK_TEMPLATE(BM_Rotate, float)->Apply(lengths);
BENCHMARK_TEMPLATE(BM_Rotate, double)->Apply(lengths);
BENCHMARK_TEMPLATE(BM_AddScaled, float)->Apply(lengths);
BENCHMARK_TEMPLATE(BM_AddScaled, double)->Apply(lengths);
// Eigenvectors in a score tile: the register blocks of 8, of 4 and the rest.
BENCHMARK_TEMPLATE(BM_Tile, float)->Arg(1)->Arg(8)->Arg(100);
BENCHMARK_TEMPLATE(BM_Tile, double)->Arg(8)->Arg(100);
// The covariance orders of P3 (90) and P4 (400).
BENCHMARK_TEMPLATE(BM_AddOuterProducts, float)->Arg(90)->Arg(400);
BENCHMARK_TEMPLATE(BM_Gram, float)->Apply(reducedSets);
BENCHMARK_TEMPLATE(BM_CombineRows, float)->Apply(reducedSets);

}  // namespace

BENCHMARK_MAIN();
