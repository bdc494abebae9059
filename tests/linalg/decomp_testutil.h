#ifndef SHAPEKIT_TESTS_LINALG_DECOMP_TESTUTIL_H
#define SHAPEKIT_TESTS_LINALG_DECOMP_TESTUTIL_H

// Shared builders and property checks for the decomposition tests. The
// checks compute their products and norms in long double from the elements
// themselves, so they do not lean on the matrix operators under test.

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <limits>
#include <string>
#include <vector>

#include "common/seededdata.h"
#include "linalg/vecmatmatrix.h"
#include "linalg/vecmatsquarematrix.h"

namespace decomptest {

using Rows = std::vector<std::vector<long double>>;

template <typename T>
Matrix<T> makeMatrix(const Rows& rows, int columns = -1) {
    const int n = static_cast<int>(rows.size());
    const int p = columns >= 0 ? columns : (n > 0 ? static_cast<int>(rows[0].size()) : 0);
    Matrix<T> m(static_cast<unsigned>(n), static_cast<unsigned>(p));
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < p; ++j) m[i][j] = static_cast<T>(rows[i][j]);
    return m;
}

template <typename T>
SquareMatrix<T> makeSquare(const Rows& rows) {
    return SquareMatrix<T>(makeMatrix<T>(rows));
}

template <typename T>
Vector<T> makeVector(std::initializer_list<long double> values) {
    Vector<T> v(static_cast<unsigned>(values.size()));
    int i = 0;
    for (long double x : values) v[i++] = static_cast<T>(x);
    return v;
}

template <typename T>
Vector<T> makeVector(const std::vector<long double>& values) {
    Vector<T> v(static_cast<unsigned>(values.size()));
    for (std::size_t i = 0; i < values.size(); ++i) v[static_cast<int>(i)] = static_cast<T>(values[i]);
    return v;
}

template <typename T>
Rows toRows(const Matrix<T>& m) {
    Rows r(static_cast<std::size_t>(std::max(m.getSize1(), 0)));
    for (int i = 0; i < m.getSize1(); ++i)
        for (int j = 0; j < m.getSize2(); ++j) r[i].push_back(static_cast<long double>(m[i][j]));
    return r;
}

// Uniform values in [-1, 1) from a fixed seed.
inline Rows randomRows(int n, int p, unsigned seed) {
    seeded::Generator gen(seed);
    Rows r(n, std::vector<long double>(p));
    for (auto& row : r)
        for (auto& x : row) x = gen.uniform();
    return r;
}

inline Rows product(const Rows& a, const Rows& b, int inner) {
    Rows r(a.size(), std::vector<long double>(b.empty() ? 0 : b[0].size(), 0.0L));
    for (std::size_t i = 0; i < a.size(); ++i)
        for (std::size_t j = 0; j < r[i].size(); ++j)
            for (int k = 0; k < inner; ++k) r[i][j] += a[i][k] * b[k][j];
    return r;
}

inline Rows transposed(const Rows& a, int columns) {
    Rows r(columns, std::vector<long double>(a.size()));
    for (std::size_t i = 0; i < a.size(); ++i)
        for (int j = 0; j < columns; ++j) r[j][i] = a[i][j];
    return r;
}

inline Rows identity(int n) {
    Rows r(n, std::vector<long double>(n, 0.0L));
    for (int i = 0; i < n; ++i) r[i][i] = 1;
    return r;
}

inline long double frobenius(const Rows& a) {
    long double s = 0;
    for (const auto& row : a)
        for (long double x : row) s += x * x;
    return std::sqrt(s);
}

// Largest |a - b| over all elements (the shapes must agree).
inline long double maxDiff(const Rows& a, const Rows& b) {
    long double d = 0;
    for (std::size_t i = 0; i < a.size(); ++i)
        for (std::size_t j = 0; j < a[i].size(); ++j) d = std::max(d, std::fabs(a[i][j] - b[i][j]));
    return d;
}

// Unit roundoff of T.
template <typename T>
long double ulp() {
    return static_cast<long double>(std::numeric_limits<T>::epsilon());
}

// A named input for the tables of hard cases.
struct Case {
    std::string name;
    Rows rows;
    int columns;  // explicit so that n x 0 matrices can be described
};

}  // namespace decomptest

#endif
