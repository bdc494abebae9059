// Dense matrix kernels: the sorted Jacobi eigen-decomposition that the PCA
// runs on its Gram or covariance matrix, the matrix product, and the
// least-squares solve and pseudo-inverse of tall matrices.
//
// The decomposition runs on the Gram matrix of a seeded shape set (a few
// dominant eigenvalues over a flat tail, as the PCA sees it) and on a plain
// random symmetric matrix (eigenvalues spread without a gap, more sweeps).
// With SHAPEKIT_JACOBI_MATRIX naming a text file (the order, then the
// elements row by row) BM_EigenJacobiFile times the float decomposition of
// that matrix, so that another program can be timed on the same one
// (bench/run_yardstick.sh does so for the set P4).

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "bench/instructionsetcontext.h"
#include "linalg/vecmatmatrix.h"
#include "linalg/vecmatsquarematrix.h"
#include "tests/common/seededdata.h"

namespace {

// X X^T / d for the centred coordinates X of n shapes of d = 3n coordinates.
template <typename T>
SquareMatrix<T> gramMatrix(int n) {
    const int d = 3 * n;
    Matrix<T> x = seeded::shapeRows<T>(n, d, 7);
    for (int a = 0; a < d; ++a) {
        T mean = T(0);
        for (int i = 0; i < n; ++i) mean = mean + x[i][a];
        mean = mean / static_cast<T>(n);
        for (int i = 0; i < n; ++i) x[i][a] = x[i][a] - mean;
    }
    SquareMatrix<T> g(x * x.transpose());
    g /= static_cast<T>(d);
    return g;
}

template <typename T>
void decompose(benchmark::State& state, const SquareMatrix<T>& a) {
    Vector<T> values;
    SquareMatrix<T> vectors;
    for (auto _ : state) {
        a.eigenJacobi(values, vectors, true);
        benchmark::DoNotOptimize(values.data());
        benchmark::ClobberMemory();
    }
}

// The order of the matrix as the argument.
template <typename T>
void BM_EigenJacobiGram(benchmark::State& state) {
    decompose(state, gramMatrix<T>(static_cast<int>(state.range(0))));
}
BENCHMARK_TEMPLATE(BM_EigenJacobiGram, float)->Arg(50)->Arg(100)->Arg(200)->Arg(400)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_EigenJacobiGram, double)->Arg(100)->Arg(400)->Unit(benchmark::kMillisecond);

template <typename T>
void BM_EigenJacobiSpread(benchmark::State& state) {
    decompose(state, seeded::symmetric<T>(static_cast<int>(state.range(0)), 42));
}
BENCHMARK_TEMPLATE(BM_EigenJacobiSpread, float)->Arg(100)->Arg(400)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_EigenJacobiSpread, double)->Arg(100)->Arg(400)->Unit(benchmark::kMillisecond);

void BM_EigenJacobiFile(benchmark::State& state, const std::string& path) {
    std::ifstream in(path);
    int n = 0;
    in >> n;
    SquareMatrix<float> a(static_cast<unsigned>(n > 0 ? n : 0));
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) in >> a(i, j);
    if (!in || n <= 0) {
        state.SkipWithError("cannot read the matrix file");
        return;
    }
    decompose(state, a);
    state.SetLabel("n = " + std::to_string(n));
}

// The n x p matrix of n seeded shapes times its transpose; multiply-adds
// count as two flops each.
template <typename T>
void BM_MatrixProduct(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const int p = static_cast<int>(state.range(1));
    const Matrix<T> a = seeded::shapeRows<T>(n, p, 1);
    const Matrix<T> b = a.transpose();
    for (auto _ : state) {
        Matrix<T> c = a * b;
        benchmark::DoNotOptimize(c[0].data());
    }
    state.counters["FLOP/s"] = benchmark::Counter(2.0 * n * n * p, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK_TEMPLATE(BM_MatrixProduct, float)
    ->Args({100, 15000})
    ->Args({200, 20000})
    ->Args({400, 6000})
    ->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_MatrixProduct, double)->Args({200, 20000})->Unit(benchmark::kMillisecond);

// The least-squares solve and the pseudo-inverse of a tall n x p matrix of
// uniform values (rows and columns as the arguments). Both apply the left
// reflections of the bidiagonalisation in factored form, so they cost
// O(n·p²) time and O(n·p) memory; bench/lstsq_numpy.py times numpy's lstsq
// and pinv on the same sizes.
template <typename T>
void BM_Solve(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const int p = static_cast<int>(state.range(1));
    const Matrix<T> a = seeded::matrix<T>(n, p, 3);
    const Vector<T> b = seeded::vector<T>(n, 4);
    for (auto _ : state) {
        Vector<T> x = a.solve(b);
        benchmark::DoNotOptimize(x.data());
    }
}
BENCHMARK_TEMPLATE(BM_Solve, double)
    ->Args({3000, 20})
    ->Args({5000, 20})
    ->Args({40000, 3})
    ->Args({200000, 10})
    ->Unit(benchmark::kMillisecond);

template <typename T>
void BM_PseudoInverse(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const int p = static_cast<int>(state.range(1));
    const Matrix<T> a = seeded::matrix<T>(n, p, 3);
    for (auto _ : state) {
        Matrix<T> x = a.pinverse();
        benchmark::DoNotOptimize(x[0].data());
    }
}
BENCHMARK_TEMPLATE(BM_PseudoInverse, double)
    ->Args({3000, 20})
    ->Args({5000, 20})
    ->Args({40000, 3})
    ->Args({200000, 10})
    ->Unit(benchmark::kMillisecond);

// A run of small block reflections down a tall matrix: reflection i acts on
// rows i and i+1 of an n x 4 matrix, for i = 0 .. n-2 (the rows as the
// argument). Each costs a few operations, so anything that grows with the
// height of the matrix, such as looking for the vector among its rows,
// dominates.
void BM_SmallReflections(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    Matrix<double> a = seeded::matrix<double>(n, 4, 5);
    Vector<double> v(2);
    v[0] = 1;
    v[1] = -0.5;
    const double beta = 2 / 1.25;
    for (auto _ : state) {
        for (int i = 0; i + 1 < n; ++i) a.leftHouseholderTransform(v, beta, i, i + 1, 0, 3);
        benchmark::DoNotOptimize(a[0].data());
    }
    state.SetItemsProcessed(state.iterations() * (n - 1));
}
BENCHMARK(BM_SmallReflections)->Arg(80000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // The decomposition and the product run on the row kernels: on the set
    // SHAPEKIT_INSTRUCTION_SET pins, which must be one this processor has.
    if (!benchcontext::addInstructionSet("matrix_bench")) return 1;
    if (const char* path = std::getenv("SHAPEKIT_JACOBI_MATRIX"))
        benchmark::RegisterBenchmark("BM_EigenJacobiFile", BM_EigenJacobiFile, std::string(path))
            ->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
