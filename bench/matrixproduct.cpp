// Matrix product of the shapes the reduced-form PCA multiplies: a 200 by
// 20000 data matrix by a 20000 by 200 one.

#include <benchmark/benchmark.h>

#include <random>

#include "linalg/vecmatmatrix.h"

namespace {

// Fills an n by p matrix with uniform values in [-1, 1) drawn as doubles and cast to T, so float
// and double runs with the same seed multiply the same values up to rounding.
template <typename T>
Matrix<T> randomMatrix(int n, int p, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    Matrix<T> m(n, p);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < p; ++j) m(i, j) = static_cast<T>(u(rng));
    return m;
}

// With the arguments 200 and 20000, the product is a 200 by 200 matrix costing 200·200·20000 = 800
// million multiply-adds per iteration.
template <typename T>
void matrixProduct(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const int p = static_cast<int>(state.range(1));
    const Matrix<T> a = randomMatrix<T>(n, p, 1);
    const Matrix<T> b = randomMatrix<T>(p, n, 2);
    for (auto _ : state) {
        Matrix<T> c = a * b;
        benchmark::DoNotOptimize(c(0, 0));
    }
}

BENCHMARK_TEMPLATE(matrixProduct, float)->Args({200, 20000})->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(matrixProduct, double)->Args({200, 20000})->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
