#ifndef SHAPEKIT_LINALG_VECMATSQUAREMATRIX_H
#define SHAPEKIT_LINALG_VECMATSQUAREMATRIX_H

#include "linalg/vecmatmatrix.h"

// A quaternion q0 + q1·i + q2·j + q3·k as a plain record, scalar part first.
template <typename T>
struct Quaternion {
    T q0;
    T q1;
    T q2;
    T q3;
};

// A Matrix<T> whose row count always equals its column count: the virtual
// setSize(int, int) refuses two different counts, so every member that resizes
// an existing matrix keeps it square. Results built by the inherited members
// (products, sums, transposes) are plain Matrix<T> objects.
//
// Complete for int, float, double and long double. For bool, char, unsigned
// char, short, unsigned short and unsigned int only the destructor and
// setSize(int, int) exist.
template <typename T>
class SquareMatrix : public Matrix<T> {
public:
    // 0 by 0.
    SquareMatrix();
    // n by n, elements not initialised.
    explicit SquareMatrix(unsigned int n);
    // Square copy of m; SizeError when m is not square.
    SquareMatrix(const Matrix<T>& m);
    ~SquareMatrix() override;

    // Assignment from any matrix goes through the virtual resize, so a
    // non-square source raises SizeError and leaves this matrix unchanged.
    using Matrix<T>::operator=;

    // SizeError when n differs from p, before anything changes.
    void setSize(int n, int p) override;
    using Matrix<T>::setSize;
    // n by n.
    void setSize(int n);
    using Matrix<T>::getSize;
    // The order n.
    int getSize() const;

    using Matrix<T>::setZeros;
    using Matrix<T>::setOnes;
    // Resized to n by n, then all 0 or all 1.
    void setZeros(int n);
    void setOnes(int n);
    // Identity of the current order (no resize).
    void setIdentity();
    // Resized to n by n, then the identity.
    void setIdentity(int n);

    // Element k is (k, k); n elements.
    Vector<T> diagonal() const;
    // Element k is (k, k + 1); n - 1 elements, empty for n <= 1.
    Vector<T> upperDiagonal() const;
    // Element k is (k + 1, k); n - 1 elements, empty for n <= 1.
    Vector<T> lowerDiagonal() const;
    // Sum of the diagonal in index order, in T; 0 for n <= 0.
    T trace() const;

    // Eigenvalues d and unit eigenvectors (the columns of v) of this
    // symmetric matrix by the cyclic Jacobi method; only the diagonal and the
    // strictly upper triangle are read, and this matrix is not changed. d is
    // resized to n, v to n by n. With sort, eigenSort(d, v) follows.
    // Refused for int (TypeError). NaN or infinity on the diagonal or in
    // the upper triangle raises MathError before any sweep; MathError also
    // when 100 sweeps leave an off-diagonal sum that is not negligible.
    void eigenJacobi(Vector<T>& d, SquareMatrix<T>& v, bool sort) const;
    // The decomposition of the Gram matrix g of n centred vectors (this
    // matrix, n by n) with the direction of the ones vector u = (1, ..., 1) /
    // sqrt(n) split off first. Centred vectors sum to zero, so g u = 0 in
    // exact arithmetic, but g's rounding would let the Jacobi method mix u
    // into every eigenvector whose eigenvalue is of that rounding's size.
    // Computes the eigenvalues d (resized to n, decreasing) and the unit
    // eigenvectors, as the rows of e (resized to n by n), of
    // (I - u uᵀ) g (I - u uᵀ): one of them belongs to u itself, with the
    // eigenvalue exactly 0 and a row of zeros, and its position is returned
    // (0 for n = 0 and n = 1); every other row is orthogonal to u to
    // rounding. Elements near the largest finite value are scaled by a power
    // of two first, so nothing overflows unless an eigenvalue would. The
    // whole matrix is read and must be symmetric; neither
    // that nor g u = 0 is checked (a g u that is not zero is dropped with
    // the ones direction). Refused for int (TypeError); NaN or infinity
    // anywhere raises MathError, and so does a remainder on which 100 sweeps
    // do not converge; d and e are then unchanged.
    int eigenJacobiWithoutOnes(Vector<T>& d, SquareMatrix<T>& e) const;
    // Reorders d into decreasing order by selection, exchanging the columns
    // of v along and negating the column that moves to the later position of
    // each exchange (so the determinant of v is kept). NaN never moves. v must
    // be n by n with n the size of d (not checked).
    static void eigenSort(Vector<T>& d, SquareMatrix<T>& v);
    // With g = (i, j) and h = (k, l), both read first:
    // (i, j) := g - s * (h + g * tau), (k, l) := h + s * (g - h * tau).
    // Indices are not checked.
    void jacobiRotate(int i, int j, int k, int l, T s, T tau);

    // ---- quaternion rotations, special matrices, bands and predicates ------
    // (int, float, double and long double)

    // 3 by 3 rotation matrix of q acting on column vectors, or with
    // homogeneous set its 4 by 4 form with last row and column (0, 0, 0, 1).
    // q is not normalised: a quaternion of norm r gives r² times a rotation.
    SquareMatrix(const Quaternion<T>& q, bool homogeneous);

    // Resizes to n by n when n > 0 (keeps the size otherwise) and sets
    // [r][c] = 1 / (r + c + 1), the quotient taken in double for every T.
    // int raises TypeError.
    void setHilbert(int n);
    // Keeps the size; every element 0, then d on the diagonal.
    void setDiagonal(T d);
    // d must have n elements (SizeError); every element 0, d on the diagonal.
    void setDiagonal(const Vector<T>& d);
    // d (n elements) on the diagonal, e (n - 1) above it, 0 elsewhere.
    void setUpperBidiagonal(const Vector<T>& d, const Vector<T>& e);
    // d (n elements) on the diagonal, e (n - 1) below it, 0 elsewhere.
    void setLowerBidiagonal(const Vector<T>& d, const Vector<T>& e);
    // d (n) on the diagonal, u (n - 1) above it and l (n - 1) below it,
    // 0 elsewhere: the band order of the tridiagonal solvers.
    void setTridiagonal(const Vector<T>& d, const Vector<T>& u, const Vector<T>& l);

    // Band writers: change only the band named. v must have n, n - 1 or
    // n - 2 elements for the diagonal, the first and the second off-diagonal
    // (SizeError otherwise).
    void pasteDiagonal(const Vector<T>& v);
    void pasteUpperDiagonal(const Vector<T>& v);
    void pasteUpperDiagonal2(const Vector<T>& v);
    void pasteLowerDiagonal(const Vector<T>& v);
    void pasteLowerDiagonal2(const Vector<T>& v);

    // True when [j][m] == [m][j] for every m < j (exact; NaN is unequal).
    bool isSymmetrical() const;
    // True when [j][m] == -[m][j] for every m < j; the diagonal is not read.
    bool isAntiSymmetrical() const;
    // True when (c0 x c1) . c2 >= 0 for the first three columns: a proper
    // rotation or a degenerate system. n must be 3 (SizeError otherwise).
    bool isRHSystem() const;

    // ---- LU decomposition, determinant and inverse -------------------------
    // float, double and long double; int raises TypeError.

    // Crout factorisation with partial pivoting and implicit row scaling, in
    // place: below the diagonal L (unit diagonal not stored), on and above it
    // U, with P·A = L·U. index receives the row exchanged at each step; the
    // result is the parity of the exchanges (+1 or -1). A zero row or a
    // pivot of magnitude <= eps (absolute) raises MathError, leaving the
    // matrix as far as it got.
    int luDecomp(Vector<int>& index, T eps);
    // Replaces b (n values) by the solution of A·x = b, using the factors and
    // index of luDecomp. Sizes are not checked.
    void luSolve(Vector<T>& b, const Vector<int>& index) const;
    // Determinant; 0 when the factorisation finds a pivot of magnitude
    // <= 2.384185791015625e-06. 1 for a 0 by 0 matrix.
    T det() const;
    // Inverse; MathError (with this member's call entry) when the
    // factorisation finds the matrix singular at 2.384185791015625e-06.
    SquareMatrix<T> inverse() const;

    // ---- tridiagonal solvers ----------------------------------------------
    // The n by n matrix is given by its diagonal d (n
    // elements), upper band u and lower band l (n - 1 each); wrong band or
    // right-hand side sizes raise SizeError, and n = 0 returns at once.
    // Pivots of magnitude <= Vector<T>::epsilon() fail. int raises TypeError.

    // x holds b on entry and the solution on return (Thomas algorithm, no
    // pivoting). A small pivot raises MathError, x holding partial results.
    static void tridiagSolve(Vector<T>& x, const Vector<T>& d, const Vector<T>& u,
                             const Vector<T>& l);
    // m becomes the n by n inverse. A small pivot raises a plain Exception
    // (not MathError) before any element of m is written.
    static void tridiagInverse(SquareMatrix<T>& m, const Vector<T>& d, const Vector<T>& u,
                               const Vector<T>& l);
    // The same system with alpha at [n-1][0] and beta at [0][n-1], by the
    // Sherman-Morrison correction of two tridiagonal solves. A singular
    // correction raises MathError; so do the pivots of the inner solves.
    static void cyclicTridiagSolve(Vector<T>& x, const Vector<T>& d, const Vector<T>& u,
                                   const Vector<T>& l, T alpha, T beta);

private:
    using Matrix<T>::size1;
    using Matrix<T>::size2;
    using Matrix<T>::rows;
};

#endif
