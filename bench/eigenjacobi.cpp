// Sorted Jacobi eigen-decomposition of random symmetric matrices, the hot
// path of the shape PCA.

#include <benchmark/benchmark.h>

#include <random>

#include "linalg/vecmatsquarematrix.h"

namespace {

// A symmetric matrix of order n, entries uniform in [-1, 1) cast to T; the fixed seed makes every
// call, and every run, decompose the same matrix.
template <typename T>
SquareMatrix<T> randomSymmetric(int n) {
    std::mt19937 rng(42);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    SquareMatrix<T> a(n);
    for (int i = 0; i < n; ++i)
        for (int j = i; j < n; ++j) a(i, j) = a(j, i) = static_cast<T>(u(rng));
    return a;
}

template <typename T>
void eigenJacobi(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    // d and v are declared once outside the loop, so every iteration after the first writes into
    // storage the last one filled.
    const SquareMatrix<T> a = randomSymmetric<T>(n);
    Vector<T> d;
    SquareMatrix<T> v;
    for (auto _ : state) {
        a.eigenJacobi(d, v, true);
        // Keeps the results observed so the timed decomposition is not optimised away.
        benchmark::DoNotOptimize(d.data());
        benchmark::ClobberMemory();
    }
}

// Orders double at each step, so the ratio of the times shows how the cost grows with n.
BENCHMARK_TEMPLATE(eigenJacobi, float)->Arg(100)->Arg(200)->Arg(400)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(eigenJacobi, double)->Arg(100)->Arg(200)->Arg(400)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
