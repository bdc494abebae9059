// The row kernels of linalg/rowkernels.h, the inner loops of the PCA: the
// Jacobi rotations of the decomposition and the multiply-adds of the
// covariance, Gram, back-projection and score sums. Each runs over the row
// lengths the PCA gives it: a few elements (score groups, short tails of a
// triangle), the orders of the Gram and covariance matrices (a hundred to a
// few hundred) and the back-projection's bands (up to a few thousand).
//
// Every benchmark runs once for each instruction set this processor has
// (its name ends in /sse2, /avx2 or /avx512), the kernels pinned to it, and
// reports multiply-adds per second (madds: a multiplication and an addition
// each, four for an element pair of a rotation) beside BM_PlainLoop, the
// rate of eight independent chains of multiply-adds on that set's
// registers, with nothing read or written: what the processor can do at
// that width.
//
// The element kernels (rotate, addScaled, tile) share one form: a workspace
// of seeded rows that stays in cache, the kernel applied once to every row
// per iteration. The PCA's kernels built on them (addOuterProducts, gram,
// combineRows) run once per iteration on the shapes of the benchmark sets
// (see eigenmodel_bench). A kernel added to linalg/rowkernels gets a
// function of its own here in one of these forms.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

#include "bench/instructionsetcontext.h"
#include "linalg/registerblocks.h"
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

// Multiply-adds per second, madds of them per iteration.
void countMultiplyAdds(benchmark::State& state, double madds) {
    state.counters["madds"] = benchmark::Counter(madds, benchmark::Counter::kIsIterationInvariantRate);
}

// The plain loop: eight independent chains of multiply-adds on registers of
// type Block, acc_i := acc_i + x_(i mod 4) * f_(i div 4), the factors kept
// in registers and hidden from the compiler at every step, so that each
// step does its eight multiplications and additions.
template <typename Block>
__attribute__((always_inline)) inline void plainChains(benchmark::State& state, int steps) {
    typedef typename std::remove_reference<decltype(Block()[0])>::type Lane;
    Block x0 = Block{} + Lane(1), x1 = Block{} + Lane(1.25), x2 = Block{} + Lane(1.5), x3 = Block{} + Lane(1.75);
    Block f0 = Block{} + Lane(0x1p-20), f1 = Block{} + Lane(0x1p-21);
    Block a0{}, a1{}, a2{}, a3{}, a4{}, a5{}, a6{}, a7{};
    for (auto _ : state) {
        for (int a = 0; a < steps; ++a) {
            asm("" : "+v"(x0), "+v"(x1), "+v"(x2), "+v"(x3), "+v"(f0), "+v"(f1));
            a0 = a0 + x0 * f0;
            a1 = a1 + x1 * f0;
            a2 = a2 + x2 * f0;
            a3 = a3 + x3 * f0;
            a4 = a4 + x0 * f1;
            a5 = a5 + x1 * f1;
            a6 = a6 + x2 * f1;
            a7 = a7 + x3 * f1;
        }
        benchmark::DoNotOptimize(a0 + a1 + a2 + a3 + a4 + a5 + a6 + a7);
    }
    countMultiplyAdds(state, 8.0 * steps * (sizeof(Block) / sizeof(Lane)));
}

using namespace registerblocks;

const int kPlainSteps = 4096;

template <typename T>
void plainSse2(benchmark::State& state) {
    plainChains<typename std::conditional<sizeof(T) == 4, Float16, Double16>::type>(state, kPlainSteps);
}

#if defined(__x86_64__)
template <typename T>
__attribute__((target("avx2"))) void plainAvx2(benchmark::State& state) {
    plainChains<typename std::conditional<sizeof(T) == 4, Float32, Double32>::type>(state, kPlainSteps);
}

template <typename T>
__attribute__((target("avx512f"))) void plainAvx512(benchmark::State& state) {
    plainChains<typename std::conditional<sizeof(T) == 4, Float64, Double64>::type>(state, kPlainSteps);
}
#endif

template <typename T>
void BM_PlainLoop(benchmark::State& state) {
    switch (rowkernels::getInstructionSet()) {
#if defined(__x86_64__)
        case rowkernels::InstructionSet::AVX512:
            plainAvx512<T>(state);
            break;
        case rowkernels::InstructionSet::AVX2:
            plainAvx2<T>(state);
            break;
#endif
        default:
            plainSse2<T>(state);
    }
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
    countMultiplyAdds(state, 4.0 * rows.count * rows.n);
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
    countMultiplyAdds(state, 1.0 * rows.count * rows.n);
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
    countMultiplyAdds(state, 1.0 * rows * w * width);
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

// The full form's covariance sum: a group of kOuterGroup centred vectors
// of d coordinates added into the upper triangle of a d x d matrix.
template <typename T>
void BM_AddOuterProducts(benchmark::State& state) {
    const int d = static_cast<int>(state.range(0)), g = rowkernels::kOuterGroup;
    const std::vector<T> c = seededValues<T>(g * d, 7);
    Block<T> sum(d, d);
    for (auto _ : state) {
        rowkernels::addOuterProducts(sum.pointers.data(), c.data(), g, d);
        benchmark::ClobberMemory();
    }
    countMultiplyAdds(state, 1.0 * g * d * (d + 1) / 2);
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
    countMultiplyAdds(state, 1.0 * x.n * (x.n + 1) / 2 * x.d);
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
    countMultiplyAdds(state, 1.0 * x.n * x.n * x.d);
}

// Each benchmark under its name and the set's, the kernels pinned to the
// set while it runs.
template <class Fn>
benchmark::internal::Benchmark* add(const std::string& name, rowkernels::InstructionSet set, Fn fn) {
    return benchmark::RegisterBenchmark((name + "/" + rowkernels::instructionSetName(set)).c_str(),
                                        [set, fn](benchmark::State& state) {
                                            rowkernels::setInstructionSet(set);
                                            fn(state);
                                        });
}

// The shapes of the benchmark sets: P1 (100 x 15,000) and P2 (400 x 6,000).
void reducedSets(benchmark::internal::Benchmark* b) {
    b->Args({100, 15000})->Args({400, 6000})->Unit(benchmark::kMillisecond);
}

void lengths(benchmark::internal::Benchmark* b) {
    for (const int n : {8, 32, 128, 512, 2048}) b->Arg(n);
}

void addAll(rowkernels::InstructionSet set) {
    add("BM_PlainLoop<float>", set, BM_PlainLoop<float>);
    add("BM_PlainLoop<double>", set, BM_PlainLoop<double>);
    add("BM_Rotate<float>", set, BM_Rotate<float>)->Apply(lengths);
    add("BM_Rotate<double>", set, BM_Rotate<double>)->Apply(lengths);
    add("BM_AddScaled<float>", set, BM_AddScaled<float>)->Apply(lengths);
    add("BM_AddScaled<double>", set, BM_AddScaled<double>)->Apply(lengths);
    // Eigenvectors in a score tile: a whole register tile and the rest.
    add("BM_Tile<float>", set, BM_Tile<float>)->Arg(1)->Arg(8)->Arg(100);
    add("BM_Tile<double>", set, BM_Tile<double>)->Arg(8)->Arg(100);
    // The covariance orders of P3 (90) and P4 (400).
    add("BM_AddOuterProducts<float>", set, BM_AddOuterProducts<float>)->Arg(90)->Arg(400);
    add("BM_Gram<float>", set, BM_Gram<float>)->Apply(reducedSets);
    add("BM_CombineRows<float>", set, BM_CombineRows<float>)->Apply(reducedSets);
}

}  // namespace

int main(int argc, char** argv) {
    // The set the kernels take by themselves here, before any is pinned.
    if (!benchcontext::addInstructionSet("rowkernels_bench")) return 1;
    for (const rowkernels::InstructionSet set :
         {rowkernels::InstructionSet::AVX512, rowkernels::InstructionSet::AVX2, rowkernels::InstructionSet::SSE2})
        if (rowkernels::isAvailable(set)) addAll(set);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
