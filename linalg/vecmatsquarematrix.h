#ifndef SHAPEKIT_LINALG_VECMATSQUAREMATRIX_H
#define SHAPEKIT_LINALG_VECMATSQUAREMATRIX_H

#include "linalg/vecmatmatrix.h"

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
    // Refused for int (TypeError). A matrix holding NaN or infinity raises
    // MathError before any sweep; MathError also when 100 sweeps leave an
    // off-diagonal sum that is not negligible.
    void eigenJacobi(Vector<T>& d, SquareMatrix<T>& v, bool sort) const;
    // Reorders d into decreasing order by selection, exchanging the columns
    // of v along and negating the column that moves to the later position of
    // each exchange (so the determinant of v is kept). NaN never moves. v must
    // be n by n with n the size of d (not checked).
    static void eigenSort(Vector<T>& d, SquareMatrix<T>& v);
    // With g = (i, j) and h = (k, l), both read first:
    // (i, j) := g - s * (h + g * tau), (k, l) := h + s * (g - h * tau).
    // Indices are not checked.
    void jacobiRotate(int i, int j, int k, int l, T s, T tau);

private:
    using Matrix<T>::size1;
    using Matrix<T>::size2;
    using Matrix<T>::rows;
};

#endif
