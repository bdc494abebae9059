#include "linalg/vecmatsquarematrix.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>
#include <vector>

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

// The rotation of one pair of elements: g and h are both read before either
// is written.
template <typename T>
inline void rotatePair(T& gRef, T& hRef, T s, T tau) {
    const T g = gRef;
    const T h = hRef;
    gRef = elem::sub(g, elem::mul(s, elem::add(h, elem::mul(g, tau))));
    hRef = elem::add(h, elem::mul(s, elem::sub(g, elem::mul(h, tau))));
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
    rotatePair(rows[i][j], rows[k][l], s, tau);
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
        // Non-finite values never let the off-diagonal sum reach 0.
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j)
                if (!std::isfinite(rows[i][j]))
                    throwError<MathError>(where, "Matrix contains NaN or infinite values");

        // Working copy held as the full symmetric matrix in one array, so
        // that a rotation of the pair (p, q) reads and writes rows p and q
        // contiguously whether the element it updates sits in row p / q or in
        // column p / q of the upper triangle: element {j, p} is updated from
        // row p and element {j, q} from row q at index j, with g from row p
        // and h from row q exactly as the pairs of the method take them. The
        // input's own lower triangle is ignored, and the diagonal of the copy
        // is not used after d and b are filled from it.
        //
        // The mirror copies are kept up to date only where they are read
        // again within the sweep. During the pass over p only rows p and up
        // are read, and a rotation (p, q) changes the elements of column q
        // through row q; its copies go into the later rows of column q. They
        // are made for a block of consecutive q at once, when the rotations
        // that read them come after the block: within the block each rotation
        // passes its row to the block's later rows at once, and the copies
        // into the other rows follow the block as one strip of contiguous
        // stores per row. Column p is copied once at the end of the pass (its
        // entries in the other rows are not read while the pass runs). An
        // element {i, k} with i < k changes for the last time in the sweep in
        // pass k, whose rows are all current then; so at the end of a sweep
        // the strictly lower triangle holds every element's final value, and
        // the upper triangle is copied back from it.
        const std::size_t nn = static_cast<std::size_t>(n);
        std::vector<T> a(nn * nn);
        for (int i = 0; i < n; ++i)
            for (int j = i; j < n; ++j) a[i * nn + j] = a[j * nn + i] = rows[i][j];
        std::vector<T> b(nn), z(nn, T(0));

        d.setSize(n);
        v.setSize(n, n);
        v.setIdentity();
        for (int i = 0; i < n; ++i) d[i] = b[i] = a[i * nn + i];

        // The eigenvectors are accumulated as the rows of v (the rotation of
        // columns p and q becomes one of rows p and q) and v is transposed
        // once at the end; the identity is its own transpose.
        //
        // The cyclic method converges quadratically and the off-diagonal sum
        // reaches exactly 0 after a handful of sweeps; the cap only guards
        // against input on which it does not.
        const int maxSweeps = 100;
        // Columns copied together: one cache line of float.
        const int copyBlock = 16;
        for (int sweep = 1;; ++sweep) {
            for (int p = 0; p < n; ++p) {
                T* rp = &a[p * nn];
                for (int q0 = p + 1; q0 < n;) {
                    const int q1 = std::min(n, (q0 / copyBlock + 1) * copyBlock);
                    for (int q = q0; q < q1; ++q) {
                        const T apq = rp[q];
                        if (apq == T(0)) continue;
                        T* rq = &a[q * nn];
                        // The constants are double literals: for float,
                        // theta, t, c and tau are formed in double precision
                        // from float operands and rounded when stored;
                        // products of float values alone stay float.
                        const T theta = static_cast<T>(0.5 * (d[q] - d[p]) / apq);
                        T t;
                        if (theta > 0)
                            t = static_cast<T>(1.0 / (theta + std::sqrt(theta * theta + 1.0)));
                        else
                            t = static_cast<T>(1.0 / (theta - std::sqrt(theta * theta + 1.0)));
                        const T c = static_cast<T>(1.0 / std::sqrt(t * t + 1.0));
                        const T s = t * c;
                        const T tau = static_cast<T>(s / (1.0 + c));
                        const T h = t * apq;
                        z[p] -= h;
                        z[q] += h;
                        d[p] -= h;
                        d[q] += h;
                        // The whole rows in one sweep of the kernel: the
                        // entries at p and q are the unused diagonal and the
                        // pair's own element, which is then set to exactly 0.
                        rowkernels::rotate(rp, rq, n, s, tau);
                        rp[q] = rq[p] = T(0);
                        for (int j = q + 1; j < q1; ++j) a[j * nn + q] = rq[j];
                        rowkernels::rotate(v[p].data(), v[q].data(), n, s, tau);
                    }
                    // Rows of the block take the later columns of the block;
                    // every other row from p + 1 on takes the whole block.
                    for (int j = q0; j < q1; ++j)
                        for (int k = j + 1; k < q1; ++k) a[j * nn + k] = a[k * nn + j];
                    for (int j = p + 1; j < n; ++j) {
                        if (j == q0) j = q1;
                        if (j >= n) break;
                        T* rj = &a[j * nn];
                        for (int k = q0; k < q1; ++k) rj[k] = a[k * nn + j];
                    }
                    q0 = q1;
                }
                for (int j = p + 1; j < n; ++j) a[j * nn + p] = rp[j];
            }
            for (int i = 0; i < n; ++i) {
                b[i] += z[i];
                d[i] = b[i];
                z[i] = T(0);
            }
            if (n == 0) break;
            // Row by row over the upper triangle, read from the lower one,
            // which is then mirrored for the next sweep.
            T sum = T(0);
            for (int i = 0; i + 1 < n; ++i) {
                T* ri = &a[i * nn];
                for (int j = i + 1; j < n; ++j) {
                    const T x = a[j * nn + i];
                    ri[j] = x;
                    sum += std::abs(x);
                }
            }
            if (sum == T(0)) break;
            if (sweep >= maxSweeps) {
                // Accept a remainder at rounding level of the spectrum.
                T scale = T(0);
                for (int i = 0; i < n; ++i) scale += std::abs(d[i]);
                if (!(sum <= static_cast<T>(n) * std::numeric_limits<T>::epsilon() * scale))
                    throwError<MathError>(where, "Jacobi eigen-decomposition did not converge");
                break;
            }
        }
        if (sort) sortEigenRows(d, v);
        transposeInPlace(v);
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
