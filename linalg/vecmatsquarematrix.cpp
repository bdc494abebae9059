#include "linalg/vecmatsquarematrix.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "linalg/binaryscaling.h"
#include "linalg/rowkernels.h"
#include "support/matherror.h"
#include "support/sizeerror.h"

// ---- construction and size ---------------------------------------------------

template <typename T>
SquareMatrix<T>::SquareMatrix() : Matrix<T>() {}

template <typename T>
SquareMatrix<T>::SquareMatrix(unsigned int n) : Matrix<T>() {
    Matrix<T>::setSize(static_cast<int>(n), static_cast<int>(n));
}

template <typename T>
SquareMatrix<T>::SquareMatrix(const Matrix<T>& m) : Matrix<T>() {
    if (m.getSize1() != m.getSize2())
        throwError<SizeError>("SquareMatrix<T>::SquareMatrix(const Matrix<T>&)", "Undocumented size error");
    SquareMatrix<T>::setSize(m.getSize1(), m.getSize1());
    for (int i = 0; i < size1; ++i) rows[i] = m[i];
}

template <typename T>
SquareMatrix<T>::~SquareMatrix() {}

template <typename T>
void SquareMatrix<T>::setSize(int n, int p) {
    if (n != p)
        throwError<SizeError>("void SquareMatrix<T>::setSize(const int, const int)",
                              "Arguments n and p have distinct values.");
    Matrix<T>::setSize(n, n);
}

template <typename T>
void SquareMatrix<T>::setSize(int n) {
    setSize(n, n);
}

template <typename T>
int SquareMatrix<T>::getSize() const {
    return size1;
}

template <typename T>
void SquareMatrix<T>::setZeros(int n) {
    setSize(n, n);
    Matrix<T>::setZeros();
}

template <typename T>
void SquareMatrix<T>::setOnes(int n) {
    setSize(n, n);
    Matrix<T>::setOnes();
}

template <typename T>
void SquareMatrix<T>::setIdentity() {
    for (int i = 0; i < size1; ++i) {
        rows[i].setZeros();
        rows[i][i] = elem::fromInt<T>(1);
    }
}

template <typename T>
void SquareMatrix<T>::setIdentity(int n) {
    setSize(n, n);
    setIdentity();
}

// ---- bands and trace ------------------------------------------------------------

template <typename T>
Vector<T> SquareMatrix<T>::diagonal() const {
    Vector<T> v(static_cast<unsigned int>(size1 > 0 ? size1 : 0));
    for (int k = 0; k < size1; ++k) v[k] = rows[k][k];
    return v;
}

template <typename T>
Vector<T> SquareMatrix<T>::upperDiagonal() const {
    Vector<T> v(static_cast<unsigned int>(size1 > 1 ? size1 - 1 : 0));
    for (int k = 0; k + 1 < size1; ++k) v[k] = rows[k][k + 1];
    return v;
}

template <typename T>
Vector<T> SquareMatrix<T>::lowerDiagonal() const {
    Vector<T> v(static_cast<unsigned int>(size1 > 1 ? size1 - 1 : 0));
    for (int k = 0; k + 1 < size1; ++k) v[k] = rows[k + 1][k];
    return v;
}

template <typename T>
T SquareMatrix<T>::trace() const {
    if (size1 <= 0) return elem::fromInt<T>(0);
    T t = rows[0][0];
    for (int i = 1; i < size1; ++i) t = elem::add(t, rows[i][i]);
    return t;
}

// ---- Jacobi eigen-decomposition ---------------------------------------------

namespace {

// The cyclic method converges quadratically and the off-diagonal sum reaches
// exactly 0 after a handful of sweeps; the cap only guards against input on
// which it does not.
constexpr int kMaxJacobiSweeps = 100;

// The rotation that annihilates the element apq of a pair (p, q), from the
// current diagonal values dp and dq: s and tau rotate the elements, h moves
// the diagonal. The constants are double literals: for float, theta, t, c
// and tau are formed in double precision from float operands and rounded
// when stored; products of float values alone stay float.
template <typename T>
struct JacobiRotation {
    T s, tau, h;

    JacobiRotation(T dp, T dq, T apq) {
        const T theta = static_cast<T>(0.5 * (dq - dp) / apq);
        T t;
        if (theta > 0)
            t = static_cast<T>(1.0 / (theta + std::sqrt(theta * theta + 1.0)));
        else
            t = static_cast<T>(1.0 / (theta - std::sqrt(theta * theta + 1.0)));
        const T c = static_cast<T>(1.0 / std::sqrt(t * t + 1.0));
        s = t * c;
        tau = static_cast<T>(s / (1.0 + c));
        h = t * apq;
    }
};

// The working copy of eigenJacobi: the symmetric matrix held whole in one
// array of n rows, and the diagonal as it stood at the start of the sweep (b)
// with the change that the sweep has made to it (z).
//
// Holding both triangles lets the rotation of a pair (p, q) run over rows p
// and q contiguously, whether the element it updates sits in row p / q or in
// column p / q of the upper triangle: element {j, p} is updated from row p and
// element {j, q} from row q at index j, with g from row p and h from row q
// exactly as the pairs of the method take them. The diagonal of the array is
// not read after b is filled from it.
//
// Invariant: when the pass over row p begins, every row from p on holds the
// current value of each of its off-diagonal elements; at the end of a sweep
// the strictly lower triangle holds every element's current value, and the
// upper triangle is restored from it. In between, the mirror copies are kept
// current only where the rest of the pass reads them: the pass over p reads
// rows p and up, and a rotation (p, q) changes column q through row q, so
// the new values of column q go to the later rows of q's block at once (the
// next rotations read them) and to the other rows after the block, as one
// strip of contiguous stores per row; column p goes to the rows below p once
// at the end of the pass (a rotation of the pass reads row q at p only as its
// pair's own element, which it sets to 0). An element {i, k}, i < k, changes
// for the last time in a sweep in pass k, whose rows are all current then.
template <typename T>
class JacobiWork {
public:
    // The diagonal and the strictly upper triangle of m (n by n); the lower
    // triangle of m plays no part.
    JacobiWork(const Matrix<T>& m, int order)
        : n(order), nn(static_cast<std::size_t>(order)), a(nn * nn), b(nn), z(nn, T(0)) {
        for (int i = 0; i < n; ++i)
            for (int j = i; j < n; ++j) a[i * nn + j] = a[j * nn + i] = m[i][j];
        for (int i = 0; i < n; ++i) b[i] = a[i * nn + i];
    }

    // d (n elements) := the diagonal at the start of the sweep.
    void diagonal(Vector<T>& d) const {
        for (int i = 0; i < n; ++i) d[i] = b[i];
    }

    // One sweep over the pairs (p, q), p < q, row by row across the upper
    // triangle, the rotations of pass p taken in blocks of columns. d follows
    // every rotation, and the rows of vt (one eigenvector each) are rotated
    // along.
    void sweep(Vector<T>& d, Matrix<T>& vt) {
        for (int p = 0; p < n; ++p) {
            for (int q0 = p + 1; q0 < n;) {
                const int q1 = std::min(n, (q0 / kCopyBlock + 1) * kCopyBlock);
                for (int q = q0; q < q1; ++q) rotatePair(p, q, q1, d, vt);
                mirrorBlock(p, q0, q1);
                q0 = q1;
            }
            mirrorColumn(p);
        }
    }

    // The end of a sweep: the changes of the sweep enter the diagonal at
    // once, b and d both take it, and z starts again from 0.
    void settleDiagonal(Vector<T>& d) {
        for (int i = 0; i < n; ++i) {
            b[i] += z[i];
            d[i] = b[i];
            z[i] = T(0);
        }
    }

    // The sum of the magnitudes of the upper triangle, row by row, read from
    // the lower triangle, which is mirrored into the upper one for the next
    // sweep on the way.
    T offDiagonalSum() {
        T sum = T(0);
        for (int i = 0; i + 1 < n; ++i) {
            T* ri = row(i);
            for (int j = i + 1; j < n; ++j) {
                const T x = a[j * nn + i];
                ri[j] = x;
                sum += std::abs(x);
            }
        }
        return sum;
    }

private:
    // Columns whose copies go to the other rows together: one cache line of
    // float.
    static constexpr int kCopyBlock = 16;

    T* row(int i) { return &a[i * nn]; }

    // The rotation of the pair (p, q), q in a block that ends before q1,
    // unless its element is exactly 0 already: d and z move by h, rows p and
    // q of the array and of vt are rotated, the pair's element becomes
    // exactly 0, and the new values of column q pass to the later rows of
    // the block.
    void rotatePair(int p, int q, int q1, Vector<T>& d, Matrix<T>& vt) {
        T* rp = row(p);
        const T apq = rp[q];
        if (apq == T(0)) return;
        T* rq = row(q);
        const JacobiRotation<T> r(d[p], d[q], apq);
        z[p] -= r.h;
        z[q] += r.h;
        d[p] -= r.h;
        d[q] += r.h;
        // The whole rows in one sweep of the kernel: the entries at p and q
        // are the unused diagonal and the pair's own element.
        rowkernels::rotate(rp, rq, n, r.s, r.tau);
        rp[q] = rq[p] = T(0);
        for (int j = q + 1; j < q1; ++j) a[j * nn + q] = rq[j];
        rowkernels::rotate(vt[p].data(), vt[q].data(), n, r.s, r.tau);
    }

    // After the rotations of pass p over the block q0..q1-1: the rows of the
    // block take its later columns, and every other row from p + 1 on takes
    // the whole block.
    void mirrorBlock(int p, int q0, int q1) {
        for (int j = q0; j < q1; ++j)
            for (int k = j + 1; k < q1; ++k) a[j * nn + k] = a[k * nn + j];
        // Rows j take a[k][j] as a[j][k], turned over a few at a time.
        const T* block[kCopyBlock];
        for (int k = q0; k < q1; ++k) block[k - q0] = row(k);
        if (p + 1 < q0) rowkernels::layOut(row(p + 1) + q0, n, block, q1 - q0, p + 1, q0 - (p + 1));
        if (q1 < n) rowkernels::layOut(row(q1) + q0, n, block, q1 - q0, q1, n - q1);
    }

    // At the end of pass p: the rows below p take column p.
    void mirrorColumn(int p) {
        const T* rp = row(p);
        for (int j = p + 1; j < n; ++j) a[j * nn + p] = rp[j];
    }

    const int n;
    const std::size_t nn;
    std::vector<T> a;
    std::vector<T> b;
    std::vector<T> z;
};

// Whether an off-diagonal sum left by the sweep cap is at the rounding level
// of the spectrum d.
template <typename T>
bool atRoundingLevel(T sum, const Vector<T>& d) {
    T scale = T(0);
    for (int i = 0; i < d.getSize(); ++i) scale += std::abs(d[i]);
    return sum <= static_cast<T>(d.getSize()) * std::numeric_limits<T>::epsilon() * scale;
}

// Selection sort of d into decreasing order, carrying the rows of vt (one
// eigenvector per row) along: each exchange of positions i < k swaps the two
// rows' storage and negates the row that moved to k. Only a strictly greater
// value replaces the running maximum, so NaN never moves and equal values
// keep the lowest position.
template <typename T>
void sortEigenRows(Vector<T>& d, Matrix<T>& vt) {
    const int n = d.getSize();
    for (int i = 0; i + 1 < n; ++i) {
        T best = d[i];
        int k = -1;
        for (int j = i + 1; j < n; ++j)
            if (d[j] > best) {
                best = d[j];
                k = j;
            }
        if (k < 0) continue;
        std::swap(d[i], d[k]);
        vt.swapRows(i, k);
        T* row = vt[k].data();
        const int len = vt[k].getSize();
        for (int j = 0; j < len; ++j) row[j] = elem::neg(row[j]);
    }
}

template <typename T>
void transposeInPlace(Matrix<T>& m) {
    const int n = m.getSize1();
    for (int i = 0; i < n; ++i)
        for (int j = i + 1; j < n; ++j) std::swap(m(i, j), m(j, i));
}

}  // namespace

template <typename T>
void SquareMatrix<T>::jacobiRotate(int i, int j, int k, int l, T s, T tau) {
    // The plain form of the row kernel: (i, j) and (k, l) may be one element.
    rowkernels::rotate<T>(&rows[i][j], &rows[k][l], 1, s, tau);
}

template <typename T>
void SquareMatrix<T>::eigenSort(Vector<T>& d, SquareMatrix<T>& v) {
    transposeInPlace(v);
    sortEigenRows(d, v);
    transposeInPlace(v);
}

template <typename T>
void SquareMatrix<T>::eigenJacobi(Vector<T>& d, SquareMatrix<T>& v, bool sort) const {
    if constexpr (ElementTraits<T>::isIntegral) {
        (void)d;
        (void)v;
        (void)sort;
        refuseType<T>("SquareMatrix<T> SquareMatrix<T>::eigenJacobi(...) const");
    } else {
        const char* where = "SquareMatrix<T> SquareMatrix<T>::eigenJacobi(...) const";
        const int n = size1 > 0 ? size1 : 0;
        // Non-finite values never let the off-diagonal sum reach 0. Only the
        // diagonal and the upper triangle are read, so only they are checked.
        for (int i = 0; i < n; ++i)
            for (int j = i; j < n; ++j)
                if (!std::isfinite(rows[i][j]))
                    throwError<MathError>(where, "Matrix contains NaN or infinite values");

        // The copy comes first: d or v may be this matrix's own storage.
        JacobiWork<T> work(*this, n);
        d.setSize(n);
        // The eigenvectors are accumulated as the rows of v (the rotation of
        // columns p and q becomes one of rows p and q) and v is transposed
        // once at the end; the identity is its own transpose.
        v.setSize(n, n);
        v.setIdentity();
        work.diagonal(d);
        for (int sweep = 1;; ++sweep) {
            work.sweep(d, v);
            work.settleDiagonal(d);
            if (n == 0) break;
            const T sum = work.offDiagonalSum();
            if (sum == T(0)) break;
            if (sweep >= kMaxJacobiSweeps) {
                // Accept a remainder at rounding level of the spectrum.
                if (!atRoundingLevel(sum, d))
                    throwError<MathError>(where, "Jacobi eigen-decomposition did not converge");
                break;
            }
        }
        if (sort) sortEigenRows(d, v);
        transposeInPlace(v);
    }
}

// The reflection H = I - beta v vᵀ with v = u sqrt(n) + sqrt(n) e_0 maps the
// ones vector to -sqrt(n) e_0, so H g H holds the rest of g in its last n - 1
// rows and columns, the restriction of g to the complement of u. Those are
// decomposed with row and column 0 set to exactly 0, which no rotation
// touches (the pairs with 0 are skipped and rotating zeros gives zeros): e_0
// stays an eigenvector of eigenvalue 0, and the others, mapped back by H, are
// orthogonal to u. The remainder is decomposed at order n, so that the rows of
// e keep the length n.
//
// The reflection forms sums of up to 2n of g's elements before beta scales
// them down, and elements of up to about 4 times g's largest, where the
// Jacobi method on g would form little beyond its eigenvalues: near the top
// of the range the reflection overflows first. A matrix whose largest
// element exceeds max / (8n) is therefore first divided by the power of two
// that brings that element to [0.5, 1), and its eigenvalues multiplied back:
// every step scales with the matrix, exactly so for a power of two wherever
// nothing leaves the normal range, and elements that a scaling down takes
// below it were negligible beside the largest. Every other matrix is used
// as it stands, bit for bit.
template <typename T>
int SquareMatrix<T>::eigenJacobiWithoutOnes(Vector<T>& d, SquareMatrix<T>& e) const {
    if constexpr (ElementTraits<T>::isIntegral) {
        (void)d;
        (void)e;
        refuseType<T>("int SquareMatrix<T>::eigenJacobiWithoutOnes(...) const");
    } else {
        const char* where = "int SquareMatrix<T>::eigenJacobiWithoutOnes(...) const";
        const int n = size1 > 0 ? size1 : 0;
        T largest = T(0);
        for (int i = 0; i < n; ++i) {
            if (!elem::allFinite(rows[i].data(), n)) throwError<MathError>(where, "Matrix contains NaN or infinite values");
            largest = std::max(largest, binaryscaling::largestMagnitude(rows[i].data(), n));
        }
        int exponent = 0;
        SquareMatrix<T> scaled;
        if (n > 0 && largest > std::numeric_limits<T>::max() / (T(8) * static_cast<T>(n))) {
            exponent = binaryscaling::exponent(largest);
            scaled = *this;
            for (int i = 0; i < n; ++i) binaryscaling::scale(scaled[i].data(), n, -exponent);
        }
        const SquareMatrix<T>& g = exponent != 0 ? scaled : *this;

        SquareMatrix<T> a(static_cast<unsigned int>(n));
        a.setZeros();
        T beta = T(0), first = T(0);
        if (n > 1) {
            // v = (1 + sqrt(n), 1, ..., 1), vᵀv = 2 (n + sqrt(n)). With
            // p = beta g v, K = beta vᵀp / 2 and q = p - K v, H g H =
            // g - v qᵀ - q vᵀ, whose element (i, j) for i, j >= 1 is
            // g[i][j] - q[i] - q[j].
            const T root = std::sqrt(static_cast<T>(n));
            first = T(1) + root;
            beta = T(1) / (static_cast<T>(n) + root);
            std::vector<T> p(static_cast<std::size_t>(n));
            for (int i = 0; i < n; ++i) {
                T sum = g[i][0] * first;
                for (int j = 1; j < n; ++j) sum += g[i][j];
                p[i] = beta * sum;
            }
            T vp = p[0] * first;
            for (int i = 1; i < n; ++i) vp += p[i];
            const T k = beta * vp / T(2);
            std::vector<T> q(static_cast<std::size_t>(n));
            for (int i = 1; i < n; ++i) q[i] = p[i] - k;
            for (int i = 1; i < n; ++i)
                for (int j = i; j < n; ++j) {
                    a[i][j] = g[i][j] - q[i] - q[j];
                    a[j][i] = a[i][j];
                }
        }
        Vector<T> values;
        SquareMatrix<T> w;
        a.eigenJacobi(values, w, true);
        if (exponent != 0) binaryscaling::scale(values.data(), n, exponent);

        // Column k of w is (0, w_k) but for e_0's, mapped back as H (0, w_k):
        // (0, w_k) less beta v times the sum of w_k.
        int ones = 0;
        SquareMatrix<T> vectors(static_cast<unsigned int>(n));
        for (int k = 0; k < n; ++k) {
            T* row = vectors[k].data();
            if (w[0][k] != T(0)) {
                ones = k;
                values[k] = T(0);
                std::fill(row, row + n, T(0));
                continue;
            }
            T sum = T(0);
            for (int i = 1; i < n; ++i) sum += w[i][k];
            const T shift = beta * sum;
            row[0] = -(first * shift);
            for (int i = 1; i < n; ++i) row[i] = w[i][k] - shift;
        }
        d.swap(values);
        e.swap(vectors);
        return ones;
    }
}

// ---- quaternion rotations, special matrices, bands and predicates --------

template <typename T>
SquareMatrix<T>::SquareMatrix(const Quaternion<T>& q, bool homogeneous) : Matrix<T>() {
    using namespace elem;
    if (homogeneous) {
        Matrix<T>::setSize(4, 4);
        this->rows[3].setZeros();
        this->rows[3][3] = fromInt<T>(1);
        for (int i = 0; i < 3; ++i) this->rows[i][3] = fromInt<T>(0);
    } else {
        setSize(3, 3);
    }
    const T two = fromInt<T>(2);
    const T s0 = mul(q.q0, q.q0), s1 = mul(q.q1, q.q1), s2 = mul(q.q2, q.q2), s3 = mul(q.q3, q.q3);
    Vector<T>* r = this->rows;
    r[0][0] = sub(sub(add(s0, s1), s2), s3);
    r[0][1] = mul(two, sub(mul(q.q1, q.q2), mul(q.q0, q.q3)));
    r[0][2] = mul(two, add(mul(q.q1, q.q3), mul(q.q0, q.q2)));
    r[1][0] = mul(two, add(mul(q.q1, q.q2), mul(q.q0, q.q3)));
    r[1][1] = sub(sub(add(s0, s2), s1), s3);
    r[1][2] = mul(two, sub(mul(q.q2, q.q3), mul(q.q0, q.q1)));
    r[2][0] = mul(two, sub(mul(q.q1, q.q3), mul(q.q0, q.q2)));
    r[2][1] = mul(two, add(mul(q.q2, q.q3), mul(q.q0, q.q1)));
    r[2][2] = add(sub(sub(s0, s1), s2), s3);
}

template <typename T>
void SquareMatrix<T>::setHilbert(int n) {
    if constexpr (!ElementTraits<T>::isReal) {
        (void)n;
        refuseType<T>("void SquareMatrix<T>::setHilbert(const int)");
    } else {
        if (n > 0) setSize(n, n);
        for (int r = 0; r < this->size1; ++r)
            for (int c = 0; c < this->size2; ++c)
                this->rows[r][c] = static_cast<T>(1.0 / static_cast<double>(r + c + 1));
    }
}

template <typename T>
void SquareMatrix<T>::setDiagonal(T d) {
    for (int i = 0; i < this->size1; ++i) {
        this->rows[i].setZeros();
        this->rows[i][i] = d;
    }
}

template <typename T>
void SquareMatrix<T>::setDiagonal(const Vector<T>& d) {
    if (d.getSize() != this->size1)
        throwError<SizeError>("void SquareMatrix<T>::setDiagonal(const Vector<T>&)",
                              SizeError().getWhat());
    setDiagonal(elem::fromInt<T>(0));
    for (int i = 0; i < this->size1; ++i) this->rows[i][i] = d[i];
}

template <typename T>
void SquareMatrix<T>::setUpperBidiagonal(const Vector<T>& d, const Vector<T>& e) {
    const int n = this->size1;
    if (d.getSize() != n || d.getSize() != e.getSize() + 1)
        throwError<SizeError>(
            "void SquareMatrix<T>::setUpperBidiagonal(const Vector<T>&, const Vector<T>&)",
            SizeError().getWhat());
    setDiagonal(d);
    for (int i = 0; i + 1 < n; ++i) this->rows[i][i + 1] = e[i];
}

template <typename T>
void SquareMatrix<T>::setLowerBidiagonal(const Vector<T>& d, const Vector<T>& e) {
    const int n = this->size1;
    if (d.getSize() != n || d.getSize() != e.getSize() + 1)
        throwError<SizeError>(
            "void SquareMatrix<T>::setLowerBidiagonal(const Vector<T>&, const Vector<T>&)",
            SizeError().getWhat());
    setDiagonal(d);
    for (int i = 0; i + 1 < n; ++i) this->rows[i + 1][i] = e[i];
}

template <typename T>
void SquareMatrix<T>::setTridiagonal(const Vector<T>& d, const Vector<T>& u, const Vector<T>& l) {
    const int n = this->size1;
    if (d.getSize() != n || d.getSize() != u.getSize() + 1 || d.getSize() != l.getSize() + 1)
        throwError<SizeError>("void SquareMatrix<T>::setTridiagonal(...)", SizeError().getWhat());
    setDiagonal(d);
    for (int i = 0; i + 1 < n; ++i) {
        this->rows[i][i + 1] = u[i];
        this->rows[i + 1][i] = l[i];
    }
}

namespace {

// Writes v along the band of the n by n rows that starts at (rowOffset,
// colOffset); v must have n - rowOffset - colOffset elements.
template <typename T>
void pasteBand(Vector<T>* rows, int n, const Vector<T>& v, int rowOffset, int colOffset,
               const char* where) {
    const int offset = rowOffset + colOffset;
    if (n != v.getSize() + offset)
        throwError<SizeError>(where, "Incompatible matrix and vector dimensions");
    for (int k = 0; k < v.getSize(); ++k) rows[k + rowOffset][k + colOffset] = v[k];
}

}  // namespace

// The band writers, each pasting v along the band that starts at row
// ROW_OFFSET, column COLUMN_OFFSET.
#define SHAPEKIT_PASTE_BAND(NAME, ROW_OFFSET, COLUMN_OFFSET)                      \
    template <typename T>                                                         \
    void SquareMatrix<T>::NAME(const Vector<T>& v) {                              \
        pasteBand(this->rows, this->size1, v, ROW_OFFSET, COLUMN_OFFSET,          \
                  "void SquareMatrix<T>::" #NAME "(...)");                        \
    }
SHAPEKIT_PASTE_BAND(pasteDiagonal, 0, 0)
SHAPEKIT_PASTE_BAND(pasteUpperDiagonal, 0, 1)
SHAPEKIT_PASTE_BAND(pasteUpperDiagonal2, 0, 2)
SHAPEKIT_PASTE_BAND(pasteLowerDiagonal, 1, 0)
SHAPEKIT_PASTE_BAND(pasteLowerDiagonal2, 2, 0)
#undef SHAPEKIT_PASTE_BAND

template <typename T>
bool SquareMatrix<T>::isSymmetrical() const {
    for (int j = 1; j < this->size1; ++j)
        for (int m = 0; m < j; ++m)
            if (!(this->rows[j][m] == this->rows[m][j])) return false;
    return true;
}

template <typename T>
bool SquareMatrix<T>::isAntiSymmetrical() const {
    for (int j = 1; j < this->size1; ++j)
        for (int m = 0; m < j; ++m)
            if (!(this->rows[j][m] == elem::neg(this->rows[m][j]))) return false;
    return true;
}

template <typename T>
bool SquareMatrix<T>::isRHSystem() const {
    const int n = this->size1;
    const unsigned int count = n > 0 ? static_cast<unsigned int>(n) : 0u;
    Vector<T> c0(count), c1(count), c2(count);
    // Columns the matrix lacks stay zero; the cross product then refuses the
    // sizes without any element outside the matrix having been read.
    for (int i = 0; i < n; ++i) {
        c0[i] = this->rows[i][0];
        c1[i] = n > 1 ? this->rows[i][1] : T(0);
        c2[i] = n > 2 ? this->rows[i][2] : T(0);
    }
    const T volume = c2.scalarProduct(c0.vectorProduct(c1));
    return static_cast<double>(volume) >= 0.0;
}

// ---- LU decomposition, determinant and inverse ----------------------------

namespace {

// Absolute pivot threshold of det() and inverse(): 5·2^-21, exact in every
// real type.
constexpr double kSingularPivot = 2.384185791015625e-06;

}  // namespace

template <typename T>
int SquareMatrix<T>::luDecomp(Vector<int>& index, T eps) {
    static const char* const where = "int SquareMatrix<T>::luDecomp(...)";
    if constexpr (!ElementTraits<T>::isReal) {
        (void)index;
        (void)eps;
        refuseType<T>(where);
    } else {
        const int n = this->size1;
        Vector<T>* a = this->rows;
        index.setSize(n);
        Vector<T> scale(n > 0 ? static_cast<unsigned int>(n) : 0u);
        for (int i = 0; i < n; ++i) {
            T big = 0;
            for (int j = 0; j < n; ++j)
                if (std::abs(a[i][j]) > big) big = std::abs(a[i][j]);
            if (big == 0) throwError<MathError>(where, "This matrix is singular");
            scale[i] = 1 / big;
        }
        int exchanges = 0;
        for (int j = 0; j < n; ++j) {
            // The search starts at the diagonal row, so a column of NaN
            // candidates still leaves a pivot row; among equal candidates
            // the last row wins.
            T big = 0;
            int pivot = j;
            for (int r = j; r < n; ++r) {
                T sum = a[r][j];
                for (int k = 0; k < j; ++k) sum -= a[r][k] * a[k][j];
                a[r][j] = sum;
                const T candidate = scale[r] * std::abs(sum);
                if (candidate >= big) {
                    big = candidate;
                    pivot = r;
                }
            }
            if (pivot != j) {
                a[j].swap(a[pivot]);
                ++exchanges;
                scale[pivot] = scale[j];
            }
            index[j] = pivot;
            if (std::abs(a[j][j]) <= eps) throwError<MathError>(where, "This matrix is singular");
            if (j < n - 1) {
                for (int r = j + 1; r < n; ++r) a[r][j] = a[r][j] / a[j][j];
                const int c = j + 1;
                for (int i = 1; i <= j; ++i) {
                    T sum = a[i][c];
                    for (int k = 0; k < i; ++k) sum -= a[i][k] * a[k][c];
                    a[i][c] = sum;
                }
            }
        }
        return exchanges % 2 == 0 ? 1 : -1;
    }
}

template <typename T>
void SquareMatrix<T>::luSolve(Vector<T>& b, const Vector<int>& index) const {
    if constexpr (!ElementTraits<T>::isReal) {
        (void)b;
        (void)index;
        refuseType<T>("void SquareMatrix<T>::luSolve(...) const");
    } else {
        const int n = this->size1;
        const Vector<T>* a = this->rows;
        for (int i = 0; i < n; ++i) {
            const int p = index[i];
            T sum = b[p];
            b[p] = b[i];
            for (int k = 0; k < i; ++k) sum -= a[i][k] * b[k];
            b[i] = sum;
        }
        for (int i = n - 1; i >= 0; --i) {
            T sum = b[i];
            for (int k = i + 1; k < n; ++k) sum -= a[i][k] * b[k];
            b[i] = sum / a[i][i];
        }
    }
}

template <typename T>
T SquareMatrix<T>::det() const {
    SquareMatrix<T> lu(*this);
    Vector<int> index;
    int parity = 1;
    try {
        parity = lu.luDecomp(index, static_cast<T>(kSingularPivot));
    } catch (const MathError&) {
        return elem::fromInt<T>(0);
    }
    T d = elem::fromInt<T>(parity);
    for (int i = 0; i < this->size1; ++i) d = elem::mul(d, lu[i][i]);
    return d;
}

template <typename T>
SquareMatrix<T> SquareMatrix<T>::inverse() const {
    const int n = this->size1;
    SquareMatrix<T> lu(*this);
    Vector<int> index;
    try {
        lu.luDecomp(index, static_cast<T>(kSingularPivot));
    } catch (MathError& e) {
        MathError raised(e);
        raised.addCall("SquareMatrix<T> SquareMatrix<T>::inverse() const");
        throw raised;
    }
    SquareMatrix<T> result(n > 0 ? static_cast<unsigned int>(n) : 0u);
    Vector<T> column(n > 0 ? static_cast<unsigned int>(n) : 0u);
    for (int i = 0; i < n; ++i) {
        column.setZeros();
        column[i] = elem::fromInt<T>(1);
        lu.luSolve(column, index);
        for (int r = 0; r < n; ++r) result[r][i] = column[r];
    }
    return result;
}

// ---- tridiagonal solvers -------------------------------------------------

namespace {

// The bands of an n by n tridiagonal matrix hold n - 1 elements each.
template <typename T>
void checkBands(const char* where, int n, const Vector<T>& u, const Vector<T>& l) {
    if (u.getSize() != n - 1 || l.getSize() != n - 1)
        throwError<SizeError>(where, "Incompatible tridiagonal band dimensions");
}

template <typename T>
void checkRightHandSide(const char* where, int n, const Vector<T>& x) {
    if (x.getSize() != n)
        throwError<SizeError>(where, "Incompatible right-hand side dimension");
}

}  // namespace

template <typename T>
void SquareMatrix<T>::tridiagSolve(Vector<T>& x, const Vector<T>& d, const Vector<T>& u,
                                   const Vector<T>& l) {
    static const char* const where = "void SquareMatrix<T>::tridiagSolve(...)";
    if constexpr (!ElementTraits<T>::isReal) {
        (void)x, (void)d, (void)u, (void)l;
        refuseType<T>(where);
    } else {
        const int n = d.getSize();
        checkRightHandSide(where, n, x);
        if (n == 0) return;
        checkBands(where, n, u, l);
        const T eps = Vector<T>::epsilon();
        Vector<T> g(static_cast<unsigned int>(n - 1));
        T bet = d[0];
        if (std::abs(bet) <= eps) throwError<MathError>(where, "Null pivoting element found.");
        x[0] = x[0] / bet;
        for (int i = 0; i + 1 < n; ++i) {
            g[i] = u[i] / bet;
            bet = d[i + 1] - g[i] * l[i];
            if (std::abs(bet) <= eps) throwError<MathError>(where, "Null pivoting element found.");
            x[i + 1] = (x[i + 1] - l[i] * x[i]) / bet;
        }
        for (int i = n - 2; i >= 0; --i) x[i] = x[i] - g[i] * x[i + 1];
    }
}

template <typename T>
void SquareMatrix<T>::tridiagInverse(SquareMatrix<T>& m, const Vector<T>& d, const Vector<T>& u,
                                     const Vector<T>& l) {
    static const char* const where = "void SquareMatrix<T>::tridiagInverse(...)";
    if constexpr (!ElementTraits<T>::isReal) {
        (void)m, (void)d, (void)u, (void)l;
        refuseType<T>(where);
    } else {
        const int n = d.getSize();
        if (n > 0) checkBands(where, n, u, l);
        m.setSize(n, n);
        if (n == 0) return;
        const T eps = Vector<T>::epsilon();
        static const char* const what = "Null pivoting element found. Try another inversion method.";
        // Every pivot is tested before the first element of m is written.
        Vector<T> bet(static_cast<unsigned int>(n));
        Vector<T> g(static_cast<unsigned int>(n - 1));
        bet[0] = d[0];
        if (std::abs(bet[0]) <= eps) throwError<Exception>(where, what);
        for (int j = 0; j + 1 < n; ++j) {
            g[j] = u[j] / bet[j];
            bet[j + 1] = d[j + 1] - l[j] * g[j];
            if (std::abs(bet[j + 1]) <= eps) throwError<Exception>(where, what);
        }
        // Column c solves A·y = e_c with these pivots.
        for (int c = 0; c < n; ++c) {
            for (int r = 0; r < c; ++r) m[r][c] = 0;
            m[c][c] = 1 / bet[c];
            for (int r = c + 1; r < n; ++r) m[r][c] = (-m[r - 1][c] * l[r - 1]) / bet[r];
            for (int r = n - 1; r >= 1; --r) m[r - 1][c] = m[r - 1][c] - g[r - 1] * m[r][c];
        }
    }
}

template <typename T>
void SquareMatrix<T>::cyclicTridiagSolve(Vector<T>& x, const Vector<T>& d, const Vector<T>& u,
                                         const Vector<T>& l, T alpha, T beta) {
    static const char* const where = "void SquareMatrix<T>::cyclicTridiagSolve(...)";
    if constexpr (!ElementTraits<T>::isReal) {
        (void)x, (void)d, (void)u, (void)l, (void)alpha, (void)beta;
        refuseType<T>(where);
    } else {
        const int n = d.getSize();
        checkRightHandSide(where, n, x);
        if (n == 0) return;
        checkBands(where, n, u, l);
        // Sherman-Morrison: A = A' + w·vᵀ with w = (gamma, 0, ..., 0, alpha)
        // and v = (1, 0, ..., 0, beta / gamma).
        const T gamma = -d[0];
        const T ratio = beta / gamma;
        Vector<T> dd(d);
        dd[0] = d[0] - gamma;
        dd[n - 1] = dd[n - 1] - alpha * ratio;
        tridiagSolve(x, dd, u, l);
        Vector<T> z(static_cast<unsigned int>(n));
        z.setZeros();
        z[0] = gamma;
        z[n - 1] = alpha;
        tridiagSolve(z, dd, u, l);
        const T den = static_cast<T>(1.0 + z[0] + ratio * z[n - 1]);
        if (std::abs(den) <= Vector<T>::epsilon())
            throwError<MathError>(where, "Singular cyclic tridiagonal matrix.");
        const T fact = (x[0] + ratio * x[n - 1]) / den;
        for (int i = 0; i < n; ++i) x[i] = x[i] - fact * z[i];
    }
}

// ---- instantiation ----------------------------------------------------------

#define SHAPEKIT_INSTANTIATE_SQUARE(T) template class SquareMatrix<T>;
SHAPEKIT_GEOMETRY_TYPES(SHAPEKIT_INSTANTIATE_SQUARE)
#undef SHAPEKIT_INSTANTIATE_SQUARE

// The other element types only have the destructor and the square resize.
#define SHAPEKIT_INSTANTIATE_NARROW_SQUARE(T)  \
    template SquareMatrix<T>::~SquareMatrix(); \
    template void SquareMatrix<T>::setSize(int, int);
SHAPEKIT_NARROW_VECMAT_TYPES(SHAPEKIT_INSTANTIATE_NARROW_SQUARE)
#undef SHAPEKIT_INSTANTIATE_NARROW_SQUARE
