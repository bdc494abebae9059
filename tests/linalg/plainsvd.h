#ifndef SHAPEKIT_TESTS_LINALG_PLAINSVD_H
#define SHAPEKIT_TESTS_LINALG_PLAINSVD_H

// The singular value decomposition written out step by step on plain arrays
// (Householder vectors, bidiagonalisation, Givens rotations and the
// implicit-shift iteration with its own shift), as the reference that the
// decomposition must match bit for bit wherever this plain iteration
// converges. It shares no code with the library.

#include <cmath>
#include <vector>

namespace testutil {

template <typename T>
using PlainRows = std::vector<std::vector<T>>;

// The negligibility epsilon of the decomposition.
template <typename T>
T plainSvdEpsilon() {
    if constexpr (sizeof(T) == sizeof(float)) return T(1e-6f);
    else if constexpr (sizeof(T) == sizeof(double)) return T(1e-15);
    else return T(1e-18L);
}

// x becomes v (v[0] = 1) and beta the factor of I - beta·v·vᵀ that maps x
// onto (|x|, 0, ..., 0). float forms beta's numerator and quotient in double.
template <typename T>
void plainHouseholderVector(std::vector<T>& x, T& beta) {
    const int n = static_cast<int>(x.size());
    const T a = x[0];
    T sigma = T(0);
    for (int i = 1; i < n; ++i) sigma = sigma + x[i] * x[i];
    if (n == 1 || !(sigma > T(0))) {
        for (T& e : x) e = T(0);
        x[0] = T(1);
        beta = a < T(0) ? T(2) : T(0);
        return;
    }
    const T mu = std::sqrt(a * a + sigma);
    const T nu = a > T(0) ? T(-sigma / (a + mu)) : T(a - mu);
    for (int i = 1; i < n; ++i) x[i] = x[i] / nu;
    x[0] = T(1);
    const T den = nu * nu + sigma;
    beta = static_cast<T>((2.0 * nu) * nu / den);
}

// Rows r1..r2, columns c1..c2 of a replaced by H·block.
template <typename T>
void plainLeftReflect(PlainRows<T>& a, const std::vector<T>& v, T beta, int r1, int r2, int c1, int c2) {
    for (int j = c1; j <= c2; ++j) {
        T sum = T(0);
        for (int k = 0; k <= r2 - r1; ++k) sum = sum + a[r1 + k][j] * v[k];
        sum = sum * beta;
        for (int k = 0; k <= r2 - r1; ++k) a[r1 + k][j] = a[r1 + k][j] - v[k] * sum;
    }
}

// Rows r1..r2, columns c1..c2 of a replaced by block·H.
template <typename T>
void plainRightReflect(PlainRows<T>& a, const std::vector<T>& v, T beta, int r1, int r2, int c1, int c2) {
    for (int r = r1; r <= r2; ++r) {
        T sum = T(0);
        for (int k = 0; k <= c2 - c1; ++k) sum = sum + a[r][c1 + k] * v[k];
        sum = sum * beta;
        for (int k = 0; k <= c2 - c1; ++k) a[r][c1 + k] = a[r][c1 + k] - v[k] * sum;
    }
}

// (c, s) with s·a + c·b = 0. float adds 1 and takes the root in double.
template <typename T>
void plainGivens(T& c, T& s, T a, T b) {
    if (b == T(0)) {
        c = T(1);
        s = T(0);
    } else if (std::fabs(a) > std::fabs(b)) {
        const T t = -b / a;
        const T tt = t * t;
        c = static_cast<T>(1.0 / std::sqrt(1.0 + tt));
        s = t * c;
    } else {
        const T t = -a / b;
        const T tt = t * t;
        s = static_cast<T>(1.0 / std::sqrt(1.0 + tt));
        c = t * s;
    }
}

// Rows i and k of m: x at i, y at k become c·x - s·y and x·s + y·c.
template <typename T>
void plainRotateRows(PlainRows<T>& m, T c, T s, int i, int k) {
    for (std::size_t j = 0; j < m[i].size(); ++j) {
        const T x = m[i][j], y = m[k][j];
        m[i][j] = c * x - s * y;
        m[k][j] = x * s + y * c;
    }
}

// Columns i and k of m, likewise.
template <typename T>
void plainRotateColumns(PlainRows<T>& m, T c, T s, int i, int k) {
    for (auto& row : m) {
        const T x = row[i], y = row[k];
        row[i] = c * x - s * y;
        row[k] = x * s + y * c;
    }
}

template <typename T>
PlainRows<T> plainIdentity(int n) {
    PlainRows<T> m(n, std::vector<T>(n, T(0)));
    for (int i = 0; i < n; ++i) m[i][i] = T(1);
    return m;
}

// The decomposition of the n x p matrix a (n >= p >= 1): s receives the
// values, U and V (when not null) the left and right transforms. Stops after
// cap iterations; returns whether the iteration finished by then.
template <typename T>
bool plainSvd(PlainRows<T> a, std::vector<T>& s, PlainRows<T>* U, PlainRows<T>* V, long cap) {
    const T eps = plainSvdEpsilon<T>();
    const int n = static_cast<int>(a.size());
    const int p = static_cast<int>(a[0].size());
    PlainRows<T> uu = plainIdentity<T>(n), vv = plainIdentity<T>(p);

    // Bidiagonalisation.
    std::vector<T> x;
    T beta;
    for (int j = 0; j < p; ++j) {
        x.assign(n - j, T(0));
        for (int i = j; i < n; ++i) x[i - j] = a[i][j];
        plainHouseholderVector(x, beta);
        plainLeftReflect(a, x, beta, j, n - 1, j, p - 1);
        for (int i = j + 1; i < n; ++i) a[i][j] = T(0);
        plainLeftReflect(uu, x, beta, j, n - 1, 0, n - 1);
        if (j < p - 2) {
            x.assign(p - 1 - j, T(0));
            for (int k = j + 1; k < p; ++k) x[k - j - 1] = a[j][k];
            plainHouseholderVector(x, beta);
            plainRightReflect(a, x, beta, j, n - 1, j + 1, p - 1);
            for (int k = j + 2; k < p; ++k) a[j][k] = T(0);
            plainRightReflect(vv, x, beta, 0, p - 1, j + 1, p - 1);
        }
    }

    PlainRows<T> B(p, std::vector<T>(p));
    for (int i = 0; i < p; ++i)
        for (int j = 0; j < p; ++j) B[i][j] = a[i][j];
    T sumD = T(0), sumF = T(0);
    for (int i = 0; i < p; ++i) sumD = sumD + B[i][i] * B[i][i];
    for (int i = 0; i + 1 < p; ++i) sumF = sumF + B[i][i + 1] * B[i][i + 1];
    const T tol = eps * std::sqrt(sumD + sumF);

    bool finished = false;
    for (long iteration = 0; iteration < cap; ++iteration) {
        for (int i = 0; i + 1 < p; ++i)
            if ((std::fabs(B[i][i]) + std::fabs(B[i + 1][i + 1])) * eps > std::fabs(B[i][i + 1])) B[i][i + 1] = T(0);
        if (p == 1) {
            finished = true;
            break;
        }
        int q = -1;
        for (int k = p - 1; k >= 1; --k)
            if (B[k - 1][k] != T(0)) {
                q = k;
                break;
            }
        if (q < 0) {
            finished = true;
            break;
        }
        int l = q - 1;
        while (l > 0 && B[l - 1][l] != T(0)) --l;

        bool chased = false;
        for (int k = l; k <= q - 1; ++k) {
            if (!(tol > std::fabs(B[k][k]))) continue;
            for (int j = k + 1; j <= p - 1; ++j) {
                T c, sn;
                plainGivens(c, sn, B[j][j], B[k][j]);
                B[j][j] = B[j][j] * c - B[k][j] * sn;
                B[k][j] = T(0);
                if (j < p - 1) {
                    B[k][j + 1] = B[j][j + 1] * sn;
                    B[j][j + 1] = B[j][j + 1] * c;
                }
                plainRotateRows(uu, c, sn, j, k);
            }
            chased = true;
        }
        if (tol > std::fabs(B[q][q])) {
            for (int m = q - 1; m >= 0; --m) {
                T c, sn;
                plainGivens(c, sn, B[m][m], B[m][q]);
                B[m][m] = B[m][m] * c - B[m][q] * sn;
                B[m][q] = T(0);
                if (m > 0) {
                    B[m - 1][q] = B[m - 1][m] * sn;
                    B[m - 1][m] = B[m - 1][m] * c;
                }
                plainRotateColumns(vv, c, sn, m, q);
            }
            continue;
        }
        if (chased) continue;

        // The shift: the eigenvalue of [[fm² + g², dm·fm], [dm·fm, fm² + dq²]]
        // nearer to fm² + dq², g being the element below the diagonal.
        const T dq = B[q][q], dm = B[q - 1][q - 1], fm = B[q - 1][q];
        const T g = q >= 2 ? B[q - 1][q - 2] : T(0);
        const T D = g * g - dq * dq;
        const T W = static_cast<T>(2.0 * dm * fm);
        const T F = (fm + fm) * fm + g * g + dq * dq;
        const T a22 = fm * fm + dq * dq;
        T R = T(0);
        if (std::fabs(D) > std::fabs(W)) {
            const T r = W / D;
            const T rr = r * r;
            R = static_cast<T>(std::fabs(D) * std::sqrt(1.0 + rr));
        } else if (W != T(0)) {
            const T r = D / W;
            const T rr = r * r;
            R = static_cast<T>(std::fabs(W) * std::sqrt(1.0 + rr));
        }
        const T lp = static_cast<T>((F + R) * 0.5);
        const T lm = static_cast<T>((F - R) * 0.5);
        const T mu = std::fabs(lp - a22) < std::fabs(lm - a22) ? lp : lm;

        T y = B[l][l] * B[l][l] - mu;
        T z = B[l][l] * B[l][l + 1];
        for (int k = l; k <= q - 1; ++k) {
            T c, sn;
            plainGivens(c, sn, y, z);
            plainRotateColumns(B, c, sn, k, k + 1);
            plainRotateColumns(vv, c, sn, k, k + 1);
            y = B[k][k];
            z = B[k + 1][k];
            plainGivens(c, sn, y, z);
            plainRotateRows(B, c, sn, k, k + 1);
            plainRotateRows(uu, c, sn, k, k + 1);
            if (k < q - 1) {
                y = B[k][k + 1];
                z = B[k][k + 2];
            }
        }
    }
    if (!finished) return false;

    s.assign(p, T(0));
    for (int k = 0; k < p; ++k) s[k] = B[k][k];
    for (int k = 0; k < p; ++k)
        if (s[k] < T(0)) {
            s[k] = -s[k];
            for (int j = 0; j < n; ++j) uu[k][j] = -uu[k][j];
        }
    if (U) *U = uu;
    if (V) *V = vv;
    return true;
}

}  // namespace testutil

#endif
