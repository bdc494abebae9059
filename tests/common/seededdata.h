#ifndef SHAPEKIT_TESTS_COMMON_SEEDEDDATA_H
#define SHAPEKIT_TESTS_COMMON_SEEDEDDATA_H

// Fixed-seed data for the tests and the benchmarks: vectors, matrices and the
// coordinates of shape sets. A seed gives the same values on every machine
// and with every compiler: the generator is integer arithmetic, and the
// values are made from its bits by correctly rounded IEEE operations only (no
// distribution of the standard library, whose results each library chooses).

#include <cmath>
#include <cstdint>
#include <vector>

#include "linalg/vecmatmatrix.h"
#include "linalg/vecmatsquarematrix.h"
#include "linalg/vecmatvector.h"

namespace seeded {

// SplitMix64: a 64-bit state stepped by a constant, every step's bits mixed.
class Generator {
public:
    explicit Generator(std::uint64_t seed) : state(seed) {}

    std::uint64_t bits() {
        std::uint64_t z = (state += 0x9e3779b97f4a7c15u);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9u;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebu;
        return z ^ (z >> 31);
    }

    // Uniform in [lo, hi), from the top 53 bits.
    double uniform(double lo = -1.0, double hi = 1.0) {
        const double unit = static_cast<double>(bits() >> 11) * 0x1.0p-53;
        return lo + (hi - lo) * unit;
    }

    // Near-normal with mean 0 and variance 1: the sum of twelve uniform
    // values in [0, 1), less 6 (so within +-6). Additions only, so the same
    // on every machine, unlike a transform through log and cos.
    double normal() {
        double sum = 0.0;
        for (int k = 0; k < 12; ++k) sum += uniform(0.0, 1.0);
        return sum - 6.0;
    }

private:
    std::uint64_t state;
};

// n values uniform in [lo, hi).
template <typename T>
Vector<T> vector(int n, std::uint64_t seed, double lo = -1.0, double hi = 1.0) {
    Generator g(seed);
    Vector<T> v(static_cast<unsigned int>(n));
    for (int i = 0; i < n; ++i) v[i] = static_cast<T>(g.uniform(lo, hi));
    return v;
}

// rows x columns values uniform in [lo, hi), row by row.
template <typename T>
Matrix<T> matrix(int rows, int columns, std::uint64_t seed, double lo = -1.0, double hi = 1.0) {
    Generator g(seed);
    Matrix<T> m(static_cast<unsigned int>(rows), static_cast<unsigned int>(columns));
    for (int i = 0; i < rows; ++i)
        for (int j = 0; j < columns; ++j) m[i][j] = static_cast<T>(g.uniform(lo, hi));
    return m;
}

// A symmetric matrix of order n: the upper triangle uniform in [lo, hi), row
// by row, mirrored into the lower one. Its eigenvalues spread without a gap.
template <typename T>
SquareMatrix<T> symmetric(int n, std::uint64_t seed, double lo = -1.0, double hi = 1.0) {
    Generator g(seed);
    SquareMatrix<T> m(static_cast<unsigned int>(n));
    for (int i = 0; i < n; ++i)
        for (int j = i; j < n; ++j) m[i][j] = m[j][i] = static_cast<T>(g.uniform(lo, hi));
    return m;
}

// The coordinates of n shapes of d coordinates each (shape i in row i, in
// shape-vector order), as a shape set varies: a base shape uniform in
// [-50, 50), moved along five unit-length modes by amounts uniform within
// +-40, +-20, +-10, +-5 and +-2.5, plus noise within +-0.05 on every
// coordinate. The PCA of such a set has five dominant eigenvalues over a flat
// tail.
template <typename T>
Matrix<T> shapeRows(int n, int d, std::uint64_t seed) {
    const double spread[5] = {40.0, 20.0, 10.0, 5.0, 2.5};
    Generator g(seed);
    const std::size_t size = static_cast<std::size_t>(d);
    std::vector<double> base(size);
    for (double& x : base) x = g.uniform(-50.0, 50.0);
    std::vector<std::vector<double>> modes(5, std::vector<double>(size));
    for (std::vector<double>& mode : modes) {
        double squares = 0.0;
        for (double& x : mode) {
            x = g.uniform();
            squares += x * x;
        }
        const double norm = std::sqrt(squares);
        for (double& x : mode) x /= norm;
    }
    Matrix<T> rows(static_cast<unsigned int>(n), static_cast<unsigned int>(d));
    std::vector<double> amount(5);
    for (int i = 0; i < n; ++i) {
        for (int k = 0; k < 5; ++k) amount[k] = spread[k] * g.uniform();
        for (int a = 0; a < d; ++a) {
            double x = base[a] + 0.05 * g.uniform();
            for (int k = 0; k < 5; ++k) x += amount[k] * modes[k][a];
            rows[i][a] = static_cast<T>(x);
        }
    }
    return rows;
}

}  // namespace seeded

#endif
