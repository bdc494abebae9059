// The decompositions of Matrix<T>: Householder reflections, Givens
// rotations, the bidiagonalisation, and on them the singular value
// decomposition with the pseudo-inverse and the least-squares solve.

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "linalg/binaryscaling.h"
#include "linalg/vecmatmatrix.h"
#include "linalg/vecmatsquarematrix.h"
#include "support/matherror.h"
#include "support/sizeerror.h"
#include "support/usageerror.h"

// ---- Householder reflections, Givens rotations and bidiagonalisation -----

namespace {

// x(k) := x(k) - v[k]·(beta·Σ x(j)·v[j]) for the v.getSize() elements x(k)
// of one row of a block: the whole sum is formed before any of them changes.
template <typename T, typename Element>
void reflect(const Vector<T>& v, T beta, Element x) {
    const int m = v.getSize();
    T sum = elem::fromInt<T>(0);
    for (int k = 0; k < m; ++k) sum = elem::add(sum, elem::mul(x(k), v[k]));
    const T f = elem::mul(sum, beta);
    for (int k = 0; k < m; ++k) x(k) = elem::sub(x(k), elem::mul(f, v[k]));
}

// Columns of a block left reflection handled together: their sums live on
// the stack while the rows are walked in storage order.
constexpr int kReflectionBand = 64;

// Whether v is one of m's rows: a block transform then works from a copy,
// as the row changes under it. Every row owns its storage and no other vector
// shares it (a shallow vector only ever views a vertex server's block), so
// v's elements lie in a row exactly when v is that row, and one comparison of
// addresses tells: a scan of the rows' storage would make each of a long run
// of small reflections cost the whole height of the matrix.
template <typename T>
bool isRowOf(const Vector<T>& v, const Matrix<T>& m) {
    if (m.getSize1() <= 0) return false;
    const std::less<const Vector<T>*> before;
    const Vector<T>* first = &m[0];
    return !before(&v, first) && before(&v, first + m.getSize1());
}

}  // namespace

template <typename T>
void Matrix<T>::leftHouseholderTransform(const Vector<T>& v, T beta) {
    if (v.getSize() != size1)
        throwError<SizeError>("Matrix<T> Matrix<T>::leftHouseholderTransform(...)",
                              SizeError().getWhat());
    // w = beta·(Aᵀ·v): beta is applied after the product.
    Vector<T> w = transpose() * v;
    for (int j = 0; j < w.getSize(); ++j) w[j] = elem::mul(w[j], beta);
    *this -= v.outerProduct(w);
}

template <typename T>
void Matrix<T>::rightHouseholderTransform(const Vector<T>& v, T beta) {
    if (v.getSize() != size2)
        throwError<SizeError>("Matrix<T> Matrix<T>::rightHouseholderTransform(...)",
                              SizeError().getWhat());
    // w = (beta·A)·v: beta is applied to the matrix before the product.
    Matrix<T> scaled(*this);
    for (int i = 0; i < size1; ++i)
        for (int j = 0; j < size2; ++j) scaled[i][j] = elem::mul(scaled[i][j], beta);
    const Vector<T> w = scaled * v;
    *this -= w.outerProduct(v);
}

template <typename T>
void Matrix<T>::leftHouseholderTransform(const Vector<T>& v, T beta, int r1, int r2, int c1,
                                         int c2) {
    const int m = r2 - r1 + 1;
    if (m != v.getSize())
        throwError<SizeError>("Matrix<T> Matrix<T>::leftHouseholderTransform(...)",
                              SizeError().getWhat());
    if (isRowOf(v, *this)) {
        const Vector<T> own(v);
        leftHouseholderTransform(own, beta, r1, r2, c1, c2);
        return;
    }
    // The rows are separate allocations, so a walk down one column at a time
    // would touch a new row for every element. The columns go in bands
    // instead, each band walked row by row in storage order: first the sums
    // of all its columns, then the update of all its elements. Every column
    // still forms its sum over the rows in increasing order before any of
    // its elements changes, and updates them in the same order, so the
    // results are those of the column-by-column walk, bit for bit.
    for (int first = c1; first <= c2; first += kReflectionBand) {
        const int width = std::min(kReflectionBand, c2 - first + 1);
        T f[kReflectionBand];
        for (int c = 0; c < width; ++c) f[c] = elem::fromInt<T>(0);
        for (int k = 0; k < m; ++k) {
            const T* row = rows[r1 + k].data() + first;
            const T vk = v[k];
            for (int c = 0; c < width; ++c) f[c] = elem::add(f[c], elem::mul(row[c], vk));
        }
        for (int c = 0; c < width; ++c) f[c] = elem::mul(f[c], beta);
        for (int k = 0; k < m; ++k) {
            T* row = rows[r1 + k].data() + first;
            const T vk = v[k];
            for (int c = 0; c < width; ++c) row[c] = elem::sub(row[c], elem::mul(f[c], vk));
        }
    }
}

template <typename T>
void Matrix<T>::rightHouseholderTransform(const Vector<T>& v, T beta, int r1, int r2, int c1,
                                          int c2) {
    const int m = c2 - c1 + 1;
    if (m != v.getSize())
        throwError<SizeError>("Matrix<T> Matrix<T>::rightHouseholderTransform(...)",
                              "Incompatible block and Householder vector dimensions");
    if (isRowOf(v, *this)) {
        const Vector<T> own(v);
        rightHouseholderTransform(own, beta, r1, r2, c1, c2);
        return;
    }
    for (int i = r1; i <= r2; ++i) {
        Vector<T>& row = rows[i];
        reflect(v, beta, [&](int k) -> T& { return row[c1 + k]; });
    }
}

template <typename T>
void Matrix<T>::leftGivensRotate(const T& cosine, const T& sine, int i, int k) {
    // Copied first: either may be an element of the rows it rotates.
    const T c = cosine;
    const T s = sine;
    for (int j = 0; j < size2; ++j) {
        const T x = rows[i][j];
        const T y = rows[k][j];
        rows[i][j] = elem::sub(elem::mul(c, x), elem::mul(s, y));
        rows[k][j] = elem::add(elem::mul(x, s), elem::mul(y, c));
    }
}

template <typename T>
void Matrix<T>::rightGivensRotate(const T& cosine, const T& sine, int i, int k) {
    // Copied first: either may be an element of the columns it rotates.
    const T c = cosine;
    const T s = sine;
    for (int r = 0; r < size1; ++r) {
        Vector<T>& row = rows[r];
        const T x = row[i];
        const T y = row[k];
        row[i] = elem::sub(elem::mul(c, x), elem::mul(s, y));
        row[k] = elem::add(elem::mul(x, s), elem::mul(y, c));
    }
}

template <typename T>
void Matrix<T>::givens(T& c, T& s, T a, T b) {
    if constexpr (ElementTraits<T>::isReal) {
        if (b == 0) {
            c = 1;
            s = 0;
        } else if (std::abs(a) > std::abs(b)) {
            const T t = -b / a;
            const T tt = t * t;
            // The constant 1 makes the root double precision for float.
            c = static_cast<T>(1.0 / std::sqrt(1.0 + tt));
            s = t * c;
        } else {
            const T t = -a / b;
            const T tt = t * t;
            s = static_cast<T>(1.0 / std::sqrt(1.0 + tt));
            c = t * s;
        }
    } else if constexpr (!refuses::realOrByte<T>) {
        // Integer quotients truncate, so only three outcomes exist:
        // (1, 0) for |a| > |b| or b = 0, (0, 1) for |a| < |b|, (0, 0) for a tie.
        const int ai = a;
        const int bi = b;
        auto reciprocalRoot = [](T t) {
            const int tt = 1 + static_cast<int>(t) * static_cast<int>(t);
            return static_cast<T>(static_cast<int>(1.0 / std::sqrt(static_cast<double>(tt))));
        };
        if (bi == 0) {
            c = 1;
            s = 0;
        } else if (std::fabs(static_cast<double>(ai)) > std::fabs(static_cast<double>(bi))) {
            const T t = static_cast<T>(-bi / ai);
            c = reciprocalRoot(t);
            s = static_cast<T>(static_cast<int>(t) * static_cast<int>(c));
        } else {
            const T t = static_cast<T>(-ai / bi);
            s = reciprocalRoot(t);
            c = static_cast<T>(static_cast<int>(t) * static_cast<int>(s));
        }
    } else {
        (void)c;
        (void)s;
        (void)a;
        (void)b;
        refuseType<T>("void Matrix<T>::givens(...)");
    }
}

namespace {

// The left reflections of a bidiagonalisation in the order it makes them:
// reflection j acts on rows j..n-1 of the n by n left factor.
template <typename T>
struct LeftReflections {
    std::vector<Vector<T>> vectors;
    std::vector<T> betas;
};

// Columns of the left factor taken through all the reflections together.
constexpr int kFactorBand = 64;

// Reduces the n by p matrix a (n >= p) in place to upper bidiagonal form.
// The right reflections are applied to V (when not null, the p by p
// identity) as they are made; the left ones are kept in left (when not
// null), to be applied to the left factor afterwards: nothing in the
// reduction depends on that factor.
template <typename T>
void reduceToBidiagonal(Matrix<T>& a, SquareMatrix<T>* V, LeftReflections<T>* left) {
    const int n = a.getSize1();
    const int p = a.getSize2();
    if (left) {
        left->vectors.reserve(static_cast<std::size_t>(std::max(p, 0)));
        left->betas.reserve(static_cast<std::size_t>(std::max(p, 0)));
    }
    Vector<T> x;
    T beta;
    for (int j = 0; j < p; ++j) {
        // Column j from the diagonal down becomes (r, 0, ..., 0).
        x.setSize(n - j);
        for (int i = j; i < n; ++i) x[i - j] = a[i][j];
        x.householderVector(beta);
        a.leftHouseholderTransform(x, beta, j, n - 1, j, p - 1);
        for (int i = j + 1; i < n; ++i) a[i][j] = 0;
        if (left) {
            left->vectors.push_back(x);
            left->betas.push_back(beta);
        }
        // Row j right of the superdiagonal becomes zero; the last two
        // columns need no right reflection.
        if (j < p - 2) {
            x.setSize(p - 1 - j);
            for (int k = j + 1; k < p; ++k) x[k - j - 1] = a[j][k];
            x.householderVector(beta);
            a.rightHouseholderTransform(x, beta, j, n - 1, j + 1, p - 1);
            for (int k = j + 2; k < p; ++k) a[j][k] = 0;
            if (V) V->rightHouseholderTransform(x, beta, 0, p - 1, j + 1, p - 1);
        }
    }
}

// Columns first..last of the left factor f (n rows, those columns of the
// identity on entry) taken through every reflection in turn. A reflection
// from the left treats each column apart from the others, so the factor can
// be made a band of columns at a time, each band staying in the cache from
// the first reflection to the last: every element sees the same operations
// in the same order as when each reflection runs over the whole factor.
template <typename T>
void reflectBand(const LeftReflections<T>& left, Matrix<T>& f, int first, int last) {
    const int n = f.getSize1();
    for (std::size_t j = 0; j < left.vectors.size(); ++j)
        f.leftHouseholderTransform(left.vectors[j], left.betas[j], static_cast<int>(j), n - 1, first, last);
}

// U, the n by n identity, becomes the product of the reflections.
template <typename T>
void makeLeftFactor(const LeftReflections<T>& left, SquareMatrix<T>& U) {
    const int n = U.getSize1();
    for (int first = 0; first < n; first += kFactorBand)
        reflectBand(left, U, first, std::min(first + kFactorBand, n) - 1);
}

// The steps of householderBidiag after its refusals, on a matrix that needs
// no scaling (or has been scaled).
template <typename T>
void bidiagonalise(Matrix<T>& a, SquareMatrix<T>* U, SquareMatrix<T>* V) {
    if (U) U->setIdentity(a.getSize1());
    if (V) V->setIdentity(a.getSize2());
    if (a.getSize2() <= 0) return;
    LeftReflections<T> left;
    reduceToBidiagonal(a, V, U ? &left : nullptr);
    if (U) makeLeftFactor(left, *U);
}

// The smallest magnitude of a matrix's largest element at which the
// decompositions run on the matrix as it stands. Their steps form squares and
// products of elements, and those of elements down to what a rounding error
// of the largest can notice (epsilon times it) must stay in the normal
// range: below it they lose their precision and at last vanish, so that the
// bidiagonalisation takes sub-columns whose squares sum to 0 for zero.
template <typename T>
T smallestUnscaled() {
    return std::sqrt(std::numeric_limits<T>::min()) / std::numeric_limits<T>::epsilon();
}

// m·2^e and v·2^e, element by element (exact wherever the result is normal).
template <typename T>
void scaleByPowerOfTwo(Matrix<T>& m, int e) {
    for (int i = 0; i < m.getSize1(); ++i) binaryscaling::scale(m[i].data(), m.getSize2(), e);
}
template <typename T>
void scaleByPowerOfTwo(Vector<T>& v, int e) {
    binaryscaling::scale(v.data(), v.getSize(), e);
}

// The power of two 2^e by which the bidiagonalisation and the decomposition
// divide the n by p matrix a before they work on it, and by which they scale
// their results back. Every step of the methods scales with the matrix,
// exactly so for a power of two, wherever nothing overflows or underflows. A
// matrix whose squares would come near the type's largest (where the
// bidiagonalisation and the shifts give wrong values or never converge), or
// whose largest element lies below smallestUnscaled, therefore gets the e
// that brings its largest element to [0.5, 1): scaling up to there cannot
// overflow, as no element exceeds the largest; elements that a scaling down
// takes below the normal range are negligible beside it. Every other matrix,
// the zero matrix and one holding an infinity included, gets e = 0 and is
// used as it stands, bit for bit.
template <typename T>
int scalingExponent(const Matrix<T>& a) {
    const int n = a.getSize1();
    const int p = a.getSize2();
    T largest = 0;
    for (int i = 0; i < n; ++i) largest = std::max(largest, binaryscaling::largestMagnitude(a[i].data(), p));
    if (!std::isfinite(largest)) return 0;
    const T limit = std::sqrt(std::numeric_limits<T>::max() / (T(16) * T(n) * T(p)));
    if (largest > limit || (largest > 0 && largest < smallestUnscaled<T>())) return binaryscaling::exponent(largest);
    return 0;
}

// The UsageError of a decomposition given one matrix for both factors: each
// factor is built on its own, so one matrix would end up holding whatever
// the last step wrote into it, whatever the shape.
template <typename T>
void refuseSharedFactors(const SquareMatrix<T>* U, const SquareMatrix<T>* V, const char* where) {
    if (U && U == V) throwError<UsageError>(where, "U and V must be different matrices");
}

}  // namespace

template <typename T>
void Matrix<T>::householderBidiag(SquareMatrix<T>* U, SquareMatrix<T>* V) {
    static const char* const where = "Matrix<T> Matrix<T>::householderBidiag(...) const";
    if constexpr (!ElementTraits<T>::isReal) {
        (void)U;
        (void)V;
        refuseType<T>(where);
    } else {
        if (size1 < size2) throwError<SizeError>(where, "Cannot perform bidiagonalization of (n,p) matrix with p > n");
        refuseSharedFactors(U, V, where);
        // The matrix becomes B in place while the factors are built.
        if (U == this || V == this) throwError<UsageError>(where, "U and V must be different from this matrix");
        // U and V do not change with the scale; B is scaled back.
        const int exponent = scalingExponent(*this);
        if (exponent != 0) scaleByPowerOfTwo(*this, -exponent);
        bidiagonalise(*this, U, V);
        if (exponent != 0) scaleByPowerOfTwo(*this, exponent);
    }
}

// ---- singular value decomposition ------------------------------------------

namespace {

// Iterations of the singular value iteration per singular value within
// which the regular shift must finish. Convergence is quadratic to cubic
// once a value separates, so a healthy run stays far below it; a run that
// would not finish within it has stalled. The exceptional shift gets as many
// iterations again before the decomposition gives up.
constexpr long kSvdIterationsPerValue = 100;

// Shift steps on one block without a deflation after which the iteration
// saves its state, to come back to should the regular shift not finish
// within its budget. Slow runs of this length are common and cost only the
// copy; a stall then loses no more than these steps.
constexpr long kSvdStallSteps = 10;

// The implicit-shift iteration on the p by p upper bidiagonal matrix B of a
// reduced copy, accumulating its rotations into U (from the left) and V
// (from the right) when they are given. It only ever annihilates elements
// exactly (negligible ones, and those a chase clears); the rounding residues
// that the rotations of a shift step leave off the band stay in B, and the
// regular shift reads one of them.
template <typename T>
class BidiagonalIteration {
public:
    BidiagonalIteration(SquareMatrix<T>& b, Matrix<T>* u, SquareMatrix<T>* v)
        : B(b), U(u), V(v), p(b.getSize1()), eps(Vector<T>::epsilon()), tol(eps * frobeniusNorm(b)) {}

    // Iterates until every superdiagonal element is negligible. The regular
    // iteration is given a budget of iterations; wherever it finishes within
    // it, every step taken is the regular one. A run of shift steps on one
    // block without a deflation may be a stall (the regular shift can cycle
    // for ever, for instance on the equal values of a multiple of an
    // orthogonal matrix), or merely slow: runs of hundreds of steps that do
    // end in a deflation are common, so nothing short of the budget tells the
    // two apart. The first such run saves the state, and the regular
    // iteration goes on. If it has not finished when the budget is spent, the
    // saved state comes back and the exceptional step takes over from there,
    // so that the stalled steps leave no rounding behind in U and V. MathError
    // (at where) when even that does not finish within a second budget.
    void run(const char* where) {
        const long budget = kSvdIterationsPerValue * p;
        bool exceptional = false;
        ShiftRun shifts;
        Checkpoint saved;
        for (long iteration = 0;; ++iteration) {
            if (iteration >= 2 * budget) throwError<MathError>(where, "SVD did not converge");
            int l = 0, q = 0;
            const Next next = deflate(l, q);
            if (next == Next::finished) return;
            if (next == Next::again) {
                shifts.broken();
                continue;
            }
            if (!exceptional) {
                if (iteration >= budget) {
                    if (saved.taken) restore(saved, l, q);
                    exceptional = true;
                } else if (shifts.count(l, q) > kSvdStallSteps && !saved.taken) {
                    save(saved, l, q);
                }
            }
            if (exceptional)
                exceptionalStep(l, q);
            else
                regularStep(l, q);
        }
    }

private:
    // What is left to do after the negligibility tests.
    enum class Next { finished, again, shift };

    // The shift steps taken on one block since the last deflation or chase.
    struct ShiftRun {
        int l = -1, q = -1;
        long steps = 0;
        void broken() { l = -1; }
        // Counts one more step on the block l..q; a new block starts a new run.
        long count(int blockL, int blockQ) {
            if (blockL != l || blockQ != q) {
                l = blockL;
                q = blockQ;
                steps = 0;
            }
            return ++steps;
        }
    };

    // The state that the exceptional step starts from.
    struct Checkpoint {
        bool taken = false;
        SquareMatrix<T> B, V;
        Matrix<T> U;
        int l = 0, q = 0;
    };

    void save(Checkpoint& c, int l, int q) const {
        c.B = B;
        if (U) c.U = *U;
        if (V) c.V = *V;
        c.l = l;
        c.q = q;
        c.taken = true;
    }

    void restore(const Checkpoint& c, int& l, int& q) {
        B = c.B;
        if (U) *U = c.U;
        if (V) *V = c.V;
        l = c.l;
        q = c.q;
    }

    // sqrt(sum of the squared diagonal + sum of the squared superdiagonal).
    static T frobeniusNorm(const SquareMatrix<T>& b) {
        const int n = b.getSize1();
        T sumD = 0;
        for (int i = 0; i < n; ++i) sumD += b[i][i] * b[i][i];
        T sumF = 0;
        for (int i = 0; i + 1 < n; ++i) sumF += b[i][i + 1] * b[i][i + 1];
        return std::sqrt(sumD + sumF);
    }

    bool negligible(T diagonal) const { return tol > std::abs(diagonal); }

    // The negligibility tests and the chases of one iteration: deflation of
    // the whole superdiagonal, the block l..q to work on, and the chases of
    // its negligible diagonal elements. Says whether the iteration is
    // finished, starts again after a chase, or makes a shift step on l..q.
    Next deflate(int& l, int& q) {
        dropNegligibleSuperdiagonal();
        if (!findBlock(l, q)) return Next::finished;
        bool chased = false;
        for (int k = l; k <= q - 1; ++k) {
            if (!negligible(B[k][k])) continue;
            chaseRowRight(k);
            chased = true;
        }
        if (negligible(B[q][q])) {
            chaseColumnUp(q);
            return Next::again;
        }
        return chased ? Next::again : Next::shift;
    }

    // Superdiagonal elements negligible beside their two diagonal
    // neighbours become 0, over the whole matrix.
    void dropNegligibleSuperdiagonal() {
        for (int i = 0; i + 1 < p; ++i)
            if ((std::abs(B[i][i]) + std::abs(B[i + 1][i + 1])) * eps > std::abs(B[i][i + 1]))
                B[i][i + 1] = 0;
    }

    // The block l..q: the last run of non-zero superdiagonal elements
    // (l..q-1). False when there is none.
    bool findBlock(int& l, int& q) const {
        q = p - 1;
        while (q >= 1 && B[q - 1][q] == 0) --q;
        if (q == 0) return false;
        l = q - 1;
        while (l > 0 && B[l - 1][l] != 0) --l;
        return true;
    }

    // A negligible diagonal element at k: the superdiagonal element of its
    // row is chased to the right edge, by rotations from the left.
    void chaseRowRight(int k) {
        for (int j = k + 1; j < p; ++j) {
            T c, s;
            Matrix<T>::givens(c, s, B[j][j], B[k][j]);
            B[j][j] = B[j][j] * c - B[k][j] * s;
            B[k][j] = 0;
            if (j < p - 1) {
                B[k][j + 1] = B[j][j + 1] * s;
                B[j][j + 1] = B[j][j + 1] * c;
            }
            if (U) U->leftGivensRotate(c, s, j, k);
        }
    }

    // A negligible last diagonal element of the block: its column is chased
    // up to the top row, by rotations from the right.
    void chaseColumnUp(int q) {
        for (int m = q - 1; m >= 0; --m) {
            T c, s;
            Matrix<T>::givens(c, s, B[m][m], B[m][q]);
            B[m][m] = B[m][m] * c - B[m][q] * s;
            B[m][q] = 0;
            if (m > 0) {
                B[m - 1][q] = B[m - 1][m] * s;
                B[m - 1][m] = B[m - 1][m] * c;
            }
            if (V) V->rightGivensRotate(c, s, m, q);
        }
    }

    // The regular shift step. g is the element below the diagonal in row
    // q - 1 (a rounding residue of earlier rotations, or 0); the shift is the
    // eigenvalue of [[fm² + g², dm·fm], [dm·fm, fm² + dq²]] nearer to
    // fm² + dq². For float, W and the roots are formed in double.
    void regularStep(int l, int q) {
        const T dq = B[q][q];
        const T dm = B[q - 1][q - 1];
        const T fm = B[q - 1][q];
        const T g = q >= 2 ? B[q - 1][q - 2] : T(0);
        const T D = g * g - dq * dq;
        const T W = static_cast<T>(2.0 * dm * fm);
        const T F = (fm + fm) * fm + g * g + dq * dq;
        const T a22 = fm * fm + dq * dq;
        T R = 0;
        if (std::abs(D) > std::abs(W)) {
            const T r = W / D;
            const T rr = r * r;
            R = static_cast<T>(std::abs(D) * std::sqrt(1.0 + rr));
        } else if (W != 0) {
            const T r = D / W;
            const T rr = r * r;
            R = static_cast<T>(std::abs(W) * std::sqrt(1.0 + rr));
        }
        const T lp = static_cast<T>((F + R) * 0.5);
        const T lm = static_cast<T>((F - R) * 0.5);
        const T mu = std::abs(lp - a22) < std::abs(lm - a22) ? lp : lm;
        chaseBulge(l, q, B[l][l] * B[l][l] - mu, B[l][l] * B[l][l + 1]);
    }

    // The exceptional step, for a run on which the regular one has been
    // shown to stall.
    void exceptionalStep(int l, int q) {
        // Where the superdiagonal is tiny, the bulge that carries the shift
        // down the block is tinier still, and the rounding residues that the
        // regular steps leave off the band would swamp it: the step works on
        // the block made exactly bidiagonal (the residues are rounding errors
        // of the matrix).
        for (int i = l; i <= q; ++i)
            for (int j = 0; j < p; ++j) {
                if (j != i && j != i + 1) B[i][j] = 0;
                if (j != i && j != i - 1) B[j][i] = 0;
            }
        // The standard shift: the eigenvalue of the trailing 2 x 2 block of
        // B·Bᵀ nearer to dq², with dl² - shift formed from (dl + dq)(dl - dq)
        // so that it stays accurate when dl and dq are close (where the
        // regular shift cycles), on values scaled by the largest of them.
        const T scale = std::max({std::abs(B[q][q]), std::abs(B[q - 1][q - 1]), std::abs(B[q - 1][q]),
                                  std::abs(B[l][l]), std::abs(B[l][l + 1])});
        const T sq = B[q][q] / scale, sm = B[q - 1][q - 1] / scale;
        const T em = B[q - 1][q] / scale;
        const T sl = B[l][l] / scale, el = B[l][l + 1] / scale;
        const T half = ((sm + sq) * (sm - sq) + em * em) / 2;
        const T c = (sq * em) * (sq * em);
        T shift = 0;
        if (half != 0 || c != 0) {
            shift = std::sqrt(half * half + c);
            if (half < 0) shift = -shift;
            shift = c / (half + shift);
        }
        chaseBulge(l, q, (sl + sq) * (sl - sq) + shift, sl * el);
    }

    // The sweep of a shift step over the block l..q, from the first pair
    // (y, z) of the shifted first column: each rotation from the right makes
    // a bulge below the diagonal that the next one from the left removes.
    void chaseBulge(int l, int q, T y, T z) {
        for (int k = l; k < q; ++k) {
            T c, s;
            Matrix<T>::givens(c, s, y, z);
            B.rightGivensRotate(c, s, k, k + 1);
            if (V) V->rightGivensRotate(c, s, k, k + 1);
            y = B[k][k];
            z = B[k + 1][k];
            Matrix<T>::givens(c, s, y, z);
            B.leftGivensRotate(c, s, k, k + 1);
            if (U) U->leftGivensRotate(c, s, k, k + 1);
            if (k < q - 1) {
                y = B[k][k + 1];
                z = B[k][k + 2];
            }
        }
    }

    SquareMatrix<T>& B;
    Matrix<T>* const U;
    SquareMatrix<T>* const V;
    const int p;
    const T eps;
    const T tol;
};

// The diagonal of B made non-negative, each negation carried into the row of
// U that belongs to it.
template <typename T>
Vector<T> nonNegativeDiagonal(const SquareMatrix<T>& B, Matrix<T>* U) {
    const int p = B.getSize1();
    Vector<T> s(p);
    for (int k = 0; k < p; ++k) s[k] = B[k][k];
    for (int k = 0; k < p; ++k) {
        if (s[k] < 0) {
            s[k] = -s[k];
            if (U)
                for (int j = 0; j < U->getSize2(); ++j) (*U)[k][j] = -(*U)[k][j];
        }
    }
    return s;
}

const char* const kSvdWhere = "Vector<T> Matrix<T>::svd(...) const";

// svd's refusals, before anything is touched: a matrix wider than tall, one
// matrix given for both factors, and non-finite values, which never pass the
// negligibility tests, so that the iteration would not end.
template <typename T>
void refuseUndecomposable(const Matrix<T>& a, const SquareMatrix<T>* U, const SquareMatrix<T>* V) {
    const int n = a.getSize1();
    const int p = a.getSize2();
    if (n < p) throwError<SizeError>(kSvdWhere, "Cannot perform svd of (n,p) matrix with p > n");
    refuseSharedFactors(U, V, kSvdWhere);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < p; ++j)
            if (!std::isfinite(a[i][j])) throwError<MathError>(kSvdWhere, "Matrix contains NaN or infinite values");
}

// The decomposition under pinverse and solve, raising svd's errors, with the
// left transforms kept in factored form: nothing of size n by n is made. For
// the scaled matrix a·2^-exponent, s holds the singular values and V the
// right transforms as svd gives them; the left factor of svd is
// diag(Q, I)·H(p-1)···H(0), H(j) the reflections in left and Q the p by p
// product of the iteration's rotations (with its sign changes), so that its
// first p rows, all that the solve and the pseudo-inverse read, are Q times
// those of the product of the reflections.
template <typename T>
struct LeastSquaresFactors {
    LeftReflections<T> left;
    SquareMatrix<T> Q, V;
    Vector<T> s;
    int exponent = 0;

    explicit LeastSquaresFactors(const Matrix<T>& a) {
        refuseUndecomposable<T>(a, nullptr, nullptr);
        const int p = a.getSize2();
        V.setIdentity(p);
        Q.setIdentity(p);
        SquareMatrix<T> B;
        {
            Matrix<T> work(a);
            exponent = scalingExponent(work);
            if (exponent != 0) scaleByPowerOfTwo(work, -exponent);
            reduceToBidiagonal(work, &V, &left);
            if (p == 0) return;
            B = work.copy(0, p - 1, 0, p - 1);
        }
        BidiagonalIteration<T>(B, &Q, &V).run(kSvdWhere);
        s = nonNegativeDiagonal(B, &Q);
    }

    // x := H(p-1)···H(0)·x for x of n elements.
    void applyReflections(Vector<T>& x) const {
        for (std::size_t j = 0; j < left.vectors.size(); ++j) {
            const int first = static_cast<int>(j);
            reflect(left.vectors[j], left.betas[j], [&](int k) -> T& { return x[first + k]; });
        }
    }

    // The n by p matrix W whose columns are the first p rows of H(p-1)···H(0),
    // that is H(0)···H(p-1) applied to the first p columns of the identity.
    // Reflection j changes only rows j.. and, of those columns, only j..
    // (the earlier ones are unit vectors above row j): O(n·p²) in all.
    Matrix<T> firstRowsTransposed(int n) const {
        const int p = static_cast<int>(left.vectors.size());
        Matrix<T> w(static_cast<unsigned int>(n), static_cast<unsigned int>(p));
        w.setZeros();
        for (int k = 0; k < p; ++k) w[k][k] = T(1);
        for (int j = p - 1; j >= 0; --j) w.leftHouseholderTransform(left.vectors[j], left.betas[j], j, n - 1, j, p - 1);
        return w;
    }
};

}  // namespace

template <typename T>
Vector<T> Matrix<T>::svd(SquareMatrix<T>* U, SquareMatrix<T>* V) const {
    if constexpr (!ElementTraits<T>::isReal) {
        (void)U;
        (void)V;
        refuseType<T>("Matrix<T> Matrix<T>::svd(...) const");
    } else {
        refuseUndecomposable(*this, U, V);
        // The values of the scaled matrix are scaled back; U and V do not
        // change with the scale.
        Matrix<T> work(*this);
        const int exponent = scalingExponent(work);
        if (exponent != 0) scaleByPowerOfTwo(work, -exponent);
        bidiagonalise(work, U, V);
        const int p = size2;
        if (p == 0) return Vector<T>();
        SquareMatrix<T> B(work.copy(0, p - 1, 0, p - 1));
        BidiagonalIteration<T>(B, U, V).run(kSvdWhere);
        Vector<T> s = nonNegativeDiagonal<T>(B, U);
        if (exponent != 0) scaleByPowerOfTwo(s, exponent);
        return s;
    }
}

// ---- pseudo-inverse and least squares --------------------------------------

namespace {

// run() for a caller of the decomposition: an error of it gets the caller's
// signature and is raised again as a copy of static type Exception (the
// texts and call chain stay, the class goes).
template <typename Run>
auto relayed(const char* call, Run run) -> decltype(run()) {
    try {
        return run();
    } catch (const Exception& e) {
        Exception plain(e);
        plain.addCall(call);
        throw plain;
    }
}

// Whether the solve and the pseudo-inverse count singular value j: not when
// it lies below n times the largest, times eps, or is 0.
template <typename T>
std::vector<bool> countedSingularValues(int n, const Vector<T>& s) {
    std::vector<bool> counted(static_cast<std::size_t>(s.getSize()), false);
    if (s.getSize() == 0) return counted;
    const T tol = (static_cast<T>(n) * s.max()) * Vector<T>::epsilon();
    for (int j = 0; j < s.getSize(); ++j) counted[j] = !(tol > s[j] || s[j] == 0);
    return counted;
}

}  // namespace

template <typename T>
Matrix<T> Matrix<T>::pinverse() const {
    static const char* const call = "Matrix<T> Matrix<T>::pinverse() const";
    if constexpr (ElementTraits<T>::isReal) {
        const int n = size1;
        const int p = size2;
        const LeastSquaresFactors<T> f = relayed(call, [&] { return LeastSquaresFactors<T>(*this); });
        // No columns: the pseudo-inverse has no rows.
        if (p == 0) return Matrix<T>(0, static_cast<unsigned int>(n));
        // V·diag(1/s)·(first p rows of the left factor), formed for the scaled
        // matrix a·2^-exponent, whose pseudo-inverse is 2^exponent times a's:
        // first the p by p matrix M = V·diag(1/s)·Q, the values that do not
        // count left out, then M times the first p rows of the product of the
        // reflections.
        const std::vector<bool> counted = countedSingularValues(n, f.s);
        Matrix<T> m(static_cast<unsigned int>(p), static_cast<unsigned int>(p));
        for (int r = 0; r < p; ++r)
            for (int k = 0; k < p; ++k) {
                T sum = 0;
                for (int j = 0; j < p; ++j)
                    if (counted[j]) sum += f.V[r][j] * (f.Q[j][k] / f.s[j]);
                m[r][k] = sum;
            }
        const Matrix<T> w = f.firstRowsTransposed(n);
        Matrix<T> x(static_cast<unsigned int>(p), static_cast<unsigned int>(n));
        for (int i = 0; i < n; ++i) {
            const T* wi = w[i].data();
            for (int r = 0; r < p; ++r) {
                const T* mr = m[r].data();
                T sum = 0;
                for (int k = 0; k < p; ++k) sum += mr[k] * wi[k];
                x[r][i] = sum;
            }
        }
        if (f.exponent != 0) scaleByPowerOfTwo(x, -f.exponent);
        return x;
    } else if constexpr (!refuses::realOrByte<T>) {
        // The decomposition refuses the type; its error leaves as a plain
        // Exception carrying this member's call entry.
        relayed(call, [&] { return svd(nullptr, nullptr); });
        return Matrix<T>();
    } else {
        refuseType<T>(call);
    }
}

template <typename T>
Vector<T> Matrix<T>::solve(const Vector<T>& b) const {
    static const char* const call = "Vector<T> Matrix<T>::solve(...) const";
    if constexpr (ElementTraits<T>::isReal) {
        const int n = size1;
        const int p = size2;
        const LeastSquaresFactors<T> f = relayed(call, [&] { return LeastSquaresFactors<T>(*this); });
        const std::vector<bool> counted = countedSingularValues(n, f.s);
        const bool readB = std::find(counted.begin(), counted.end(), true) != counted.end();
        // b of the wrong length: the error of the scalar product with the
        // left singular vectors where b is read, solve's own where every
        // singular value counts as zero and it is not.
        if (b.getSize() != n) {
            if (readB) vectorerrors::refuseScalarProduct();
            throwError<SizeError>(call, "The two vectors have different sizes");
        }
        if (p == 0) return Vector<T>();
        Vector<T> y(p);
        y.setZeros();
        if (readB) {
            // The solution is formed for the scaled matrix a·2^-exponent and
            // b scaled by the power of two 2^-bExponent that brings its
            // largest element to [0.5, 1), and scaled back by
            // 2^(bExponent - exponent): a tiny b would lose its precision in
            // the products with the reflections, and a huge one overflow in
            // them or in the quotients by the singular values.
            Vector<T> c(b);
            int bExponent = 0;
            const T largest = binaryscaling::largestMagnitude(c.data(), n);
            if (largest > 0 && std::isfinite(largest)) bExponent = binaryscaling::exponent(largest);
            if (bExponent != 0) scaleByPowerOfTwo(c, -bExponent);
            // The first p elements of the left factor times b.
            f.applyReflections(c);
            for (int j = 0; j < p; ++j) {
                if (!counted[j]) continue;
                T sum = 0;
                for (int k = 0; k < p; ++k) sum += f.Q[j][k] * c[k];
                y[j] = sum / f.s[j];
            }
            Vector<T> x = f.V * y;
            if (bExponent != f.exponent) scaleByPowerOfTwo(x, bExponent - f.exponent);
            return x;
        }
        return f.V * y;
    } else {
        // The decomposition refuses the type (see pinverse).
        (void)b;
        relayed(call, [&] { return svd(nullptr, nullptr); });
        return Vector<T>();
    }
}

// ---- instantiation ----------------------------------------------------------

#define SHAPEKIT_INSTANTIATE_DECOMPOSITIONS(T)                                                       \
    template void Matrix<T>::leftHouseholderTransform(const Vector<T>&, T);                          \
    template void Matrix<T>::leftHouseholderTransform(const Vector<T>&, T, int, int, int, int);      \
    template void Matrix<T>::rightHouseholderTransform(const Vector<T>&, T);                         \
    template void Matrix<T>::rightHouseholderTransform(const Vector<T>&, T, int, int, int, int);     \
    template void Matrix<T>::leftGivensRotate(const T&, const T&, int, int);                         \
    template void Matrix<T>::rightGivensRotate(const T&, const T&, int, int);                        \
    template void Matrix<T>::givens(T&, T&, T, T);                                                   \
    template void Matrix<T>::householderBidiag(SquareMatrix<T>*, SquareMatrix<T>*);                  \
    template Vector<T> Matrix<T>::svd(SquareMatrix<T>*, SquareMatrix<T>*) const;                     \
    template Matrix<T> Matrix<T>::pinverse() const;                                                  \
    template Vector<T> Matrix<T>::solve(const Vector<T>&) const;
SHAPEKIT_VECMAT_TYPES(SHAPEKIT_INSTANTIATE_DECOMPOSITIONS)
#undef SHAPEKIT_INSTANTIATE_DECOMPOSITIONS
