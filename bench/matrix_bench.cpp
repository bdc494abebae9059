// Dense kernels on the PCA's road: the matrix product that forms Gram
// matrices and the Jacobi eigen-decomposition of a covariance-like matrix.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#include "linalg/vecmatmatrix.h"
#include "linalg/vecmatsquarematrix.h"

namespace {

// Fixed-seed values in [-1, 1).
class Lcg {
public:
    explicit Lcg(std::uint32_t seed) : state(seed) {}
    float next() {
        state = state * 1664525u + 1013904223u;
        return static_cast<float>(state >> 8) / 8388608.0f - 1.0f;
    }

private:
    std::uint32_t state;
};

// n samples of dimension d around five strong directions plus noise, as the
// centred shape vectors of a PCA: rows are samples.
Matrix<float> samples(int n, int d) {
    Lcg rng(7);
    Matrix<float> modes(5, static_cast<unsigned>(d));
    for (int k = 0; k < 5; ++k)
        for (int j = 0; j < d; ++j) modes(k, j) = rng.next();
    Matrix<float> x(static_cast<unsigned>(n), static_cast<unsigned>(d));
    const float scale[5] = {40.0f, 20.0f, 10.0f, 5.0f, 2.5f};
    for (int i = 0; i < n; ++i) {
        float w[5];
        for (int k = 0; k < 5; ++k) w[k] = scale[k] * rng.next();
        for (int j = 0; j < d; ++j) {
            float v = 0.05f * rng.next();
            for (int k = 0; k < 5; ++k) v += w[k] * modes(k, j);
            x(i, j) = v;
        }
    }
    return x;
}

// X X^T / d for samples X of n rows: symmetric, positive semi-definite, with
// a few dominant eigenvalues and a tail, like the PCA's Gram matrices.
SquareMatrix<float> gramLike(int n) {
    const Matrix<float> x = samples(n, 3 * n);
    SquareMatrix<float> g(x * x.transpose());
    g /= static_cast<float>(3 * n);
    return g;
}

void BM_EigenJacobiFloat(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const SquareMatrix<float> a = gramLike(n);
    Vector<float> d;
    SquareMatrix<float> v;
    for (auto _ : state) {
        a.eigenJacobi(d, v, true);
        benchmark::DoNotOptimize(d.data());
    }
}
BENCHMARK(BM_EigenJacobiFloat)->Arg(50)->Arg(100)->Arg(400)->Unit(benchmark::kMillisecond);

void BM_EigenJacobiDouble(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const SquareMatrix<double> a(gramLike(n).toType<double>());
    Vector<double> d;
    SquareMatrix<double> v;
    for (auto _ : state) {
        a.eigenJacobi(d, v, true);
        benchmark::DoNotOptimize(d.data());
    }
}
BENCHMARK(BM_EigenJacobiDouble)->Arg(100)->Unit(benchmark::kMillisecond);

// The matrix of the text file named by SHAPEKIT_JACOBI_MATRIX (its order,
// then its elements row by row), so that the decomposition can be timed on a
// matrix that another program decomposes as well; registered only when the
// variable is set.
void BM_EigenJacobiFile(benchmark::State& state, const std::string& path) {
    std::ifstream in(path);
    int n = 0;
    in >> n;
    SquareMatrix<float> a(static_cast<unsigned>(n));
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) in >> a(i, j);
    if (!in) {
        state.SkipWithError("cannot read the matrix file");
        return;
    }
    Vector<float> d;
    SquareMatrix<float> v;
    for (auto _ : state) {
        a.eigenJacobi(d, v, true);
        benchmark::DoNotOptimize(d.data());
    }
    state.SetLabel("n = " + std::to_string(n));
}

// n by p times p by n; reports multiply-adds as two flops each.
void BM_MatrixProductFloat(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const int p = static_cast<int>(state.range(1));
    const Matrix<float> a = samples(n, p);
    const Matrix<float> b = a.transpose();
    for (auto _ : state) {
        Matrix<float> c = a * b;
        benchmark::DoNotOptimize(c[0].data());
    }
    state.counters["FLOP/s"] = benchmark::Counter(2.0 * n * n * p, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_MatrixProductFloat)->Args({100, 15000})->Args({400, 6000})->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    if (const char* path = std::getenv("SHAPEKIT_JACOBI_MATRIX"))
        benchmark::RegisterBenchmark("BM_EigenJacobiFile", BM_EigenJacobiFile, std::string(path))
            ->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
