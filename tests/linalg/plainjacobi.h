#ifndef SHAPEKIT_TESTS_LINALG_PLAINJACOBI_H
#define SHAPEKIT_TESTS_LINALG_PLAINJACOBI_H

// The cyclic Jacobi method written out step by step on plain arrays, as the
// reference that the decomposition must match bit for bit.

#include <cmath>
#include <utility>
#include <vector>

namespace testutil {

// The method on the upper triangle of a plain copy of input (the lower
// triangle plays no part), with the three index ranges of a rotation written
// out and the eigenvectors in the columns of v. With sort, a selection sort
// by decreasing value follows; the column moved to the later position of an
// exchange is negated.
template <typename T>
void plainJacobi(const std::vector<std::vector<T>>& input, std::vector<T>& d, std::vector<std::vector<T>>& v,
                 bool sort = true) {
    const int n = static_cast<int>(input.size());
    std::vector<std::vector<T>> a = input;
    std::vector<T> b(n), z(n, T(0));
    d.assign(n, T(0));
    v.assign(n, std::vector<T>(n, T(0)));
    for (int i = 0; i < n; ++i) v[i][i] = T(1);
    for (int i = 0; i < n; ++i) d[i] = b[i] = a[i][i];
    auto rotate = [](T& x, T& y, T s, T tau) {
        const T g = x;
        const T h = y;
        x = g - s * (h + g * tau);
        y = h + s * (g - h * tau);
    };
    for (;;) {
        for (int p = 0; p < n; ++p)
            for (int q = p + 1; q < n; ++q) {
                if (a[p][q] == T(0)) continue;
                const T theta = static_cast<T>(0.5 * (d[q] - d[p]) / a[p][q]);
                const T t = theta > 0 ? static_cast<T>(1.0 / (theta + std::sqrt(theta * theta + 1.0)))
                                      : static_cast<T>(1.0 / (theta - std::sqrt(theta * theta + 1.0)));
                const T c = static_cast<T>(1.0 / std::sqrt(t * t + 1.0));
                const T s = t * c;
                const T tau = static_cast<T>(s / (1.0 + c));
                const T h = t * a[p][q];
                z[p] -= h;
                z[q] += h;
                d[p] -= h;
                d[q] += h;
                a[p][q] = T(0);
                for (int j = 0; j < p; ++j) rotate(a[j][p], a[j][q], s, tau);
                for (int j = p + 1; j < q; ++j) rotate(a[p][j], a[j][q], s, tau);
                for (int j = q + 1; j < n; ++j) rotate(a[p][j], a[q][j], s, tau);
                for (int j = 0; j < n; ++j) rotate(v[j][p], v[j][q], s, tau);
            }
        for (int i = 0; i < n; ++i) {
            b[i] += z[i];
            d[i] = b[i];
            z[i] = T(0);
        }
        if (n == 0) break;
        T sum = T(0);
        for (int i = 0; i + 1 < n; ++i)
            for (int j = i + 1; j < n; ++j) sum += std::abs(a[i][j]);
        if (sum == T(0)) break;
    }
    if (!sort) return;
    for (int i = 0; i + 1 < n; ++i) {
        int k = -1;
        T best = d[i];
        for (int j = i + 1; j < n; ++j)
            if (d[j] > best) {
                best = d[j];
                k = j;
            }
        if (k < 0) continue;
        std::swap(d[i], d[k]);
        for (int r = 0; r < n; ++r) {
            std::swap(v[r][i], v[r][k]);
            v[r][k] = -v[r][k];
        }
    }
}

}  // namespace testutil

#endif
