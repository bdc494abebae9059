#ifndef SHAPEKIT_LINALG_VECMATMATRIX_H
#define SHAPEKIT_LINALG_VECMATMATRIX_H

#include <iostream>
#include <string>

#include "linalg/vecmatvector.h"
#include "support/elementtraits.h"

template <typename T>
class SquareMatrix;

// Sort key of one row: its position within the sorted range and the address
// of its element in the key column (inside the row's own storage, not owned).
template <typename T>
struct __SortRowData {
    int index;
    T* value;

    // Compares the pointed-to keys with the element type's own operators, so
    // a NaN key is neither less than, greater than nor equal to anything.
    bool operator<(const __SortRowData<T>& other) const { return *value < *other.value; }
    bool operator==(const __SortRowData<T>& other) const { return *value == *other.value; }
};

// Dense n by p matrix stored by rows: an owned array of n row vectors of p
// elements each. Provided for bool, char, unsigned char, short, unsigned
// short, int, unsigned int, float, double and long double.
//
// Invariant relied on by most members: every row holds size2 elements. Row and
// element access, and the block bounds of copy() and swapRows(), are not
// checked. Counts are stored as passed, also when zero or negative; a matrix
// with size1 <= 0 has no rows (a 0 by 5 matrix still reports 5 columns).
//
// Members that build a new result size a plain Matrix<T> with the base
// setSize; members that resize an existing object go through the virtual
// setSize(int, int), so a SquareMatrix refuses to become non-square.
//
// Defined in two files: vecmatmatrix.cpp holds the members down to the row
// sorting, vecmatdecompositions.cpp the Householder reflections, the Givens
// rotations, the bidiagonalisation, svd, pinverse and solve.
template <typename T>
class Matrix {
public:
    // ---- construction, size and filling ------------------------------------

    // 0 by 0, no rows.
    Matrix();
    // n rows of p uninitialised elements.
    Matrix(unsigned int n, unsigned int p);
    // Deep copy.
    Matrix(const Matrix<T>& m);
    // asRow true: the 1 by m matrix whose row is v; false: the m by 1 matrix
    // whose column is v (m the size of v).
    Matrix(const Vector<T>& v, bool asRow);
    virtual ~Matrix();

    // Deep copy through the virtual resize; self-assignment does nothing.
    Matrix<T>& operator=(const Matrix<T>& m);
    // Exchanges sizes and row storage in constant time; checks nothing (do not
    // exchange a square matrix with a non-square one).
    void swap(Matrix<T>& m);

    // Resizes to n by p. An unchanged shape keeps everything; any other shape
    // discards all elements (new elements are not initialised). The new
    // storage is built before the old is released, so a failed allocation
    // leaves the matrix as it was.
    virtual void setSize(int n, int p);
    // The virtual setSize(s[0], s[1]); SizeError when s holds fewer than two
    // elements.
    void setSize(const Vector<int>& s);
    void getSize(int& n, int& p) const;
    // size1 for k = 1, size2 for k = 2, 0 otherwise.
    int getSize(int k) const;
    int getSize1() const { return size1; }
    int getSize2() const { return size2; }
    // (size1, size2).
    Vector<int> getSize() const;

    // Fill members walk every row over its own length.
    void fill(T x);
    void setZeros();
    void setOnes();
    // Virtual setSize(n, p), then every element 0 or 1.
    void setZeros(int n, int p);
    void setOnes(int n, int p);
    // x := f(x) for every element, rows in order, each row from index 0.
    void apply(T (*f)(T));

    // ---- access, rows, columns and blocks ----------------------------------

    // Row i itself (unchecked); resizing it breaks the invariant.
    Vector<T>& operator[](int i) { return rows[i]; }
    const Vector<T>& operator[](int i) const { return rows[i]; }
    // Element (i, j) itself (unchecked).
    T& operator()(int i, int j) { return rows[i][j]; }
    const T& operator()(int i, int j) const { return rows[i][j]; }

    // Copy of row i.
    Vector<T> getRow(int i) const;
    // Column j as a new vector of size1 elements.
    Vector<T> getColumn(int j) const;
    // v resized to size1 (contents lost when its size changes), then column j.
    void getColumn(Vector<T>& v, int j) const;
    // Row i := v; SizeError unless v has size2 elements.
    void setRow(int i, const Vector<T>& v);
    // Column j := v; SizeError unless v has size1 elements.
    void setColumn(int j, const Vector<T>& v);
    // Writes m with its element (0, 0) at (i, j); SizeError when the block
    // does not fit or the position is negative. Nothing is written then.
    void paste(int i, int j, const Matrix<T>& m);
    // New matrix of rows i1..i2 and columns j1..j2, bounds included; the
    // bounds are not checked against this matrix. i2 < i1 gives no rows,
    // j2 < j1 rows without elements.
    Matrix<T> copy(int i1, int i2, int j1, int j2) const;
    // All elements row after row; SizeError when a row was made longer than
    // size2 through operator[].
    Vector<T> cat() const;

    // New size2 by size1 matrix.
    Matrix<T> transpose() const;
    // Exchanges the storage of rows i and k (unchecked).
    void swapRows(int i, int k);
    // Element-wise conversion, provided between int, float, double and long
    // double. Real to int truncates toward zero, saturates at the limits of
    // int and turns NaN into 0.
    template <typename U>
    Matrix<U> toType() const;

    // ---- comparison and arithmetic -----------------------------------------
    // Element arithmetic is the element type's own (wrap-around for the
    // integral types, or / xor / and for bool). Results are plain matrices.

    // Same shape and elements equal under T's ==, so a NaN makes a matrix
    // unequal to itself.
    bool operator==(const Matrix<T>& m) const;
    bool operator!=(const Matrix<T>& m) const;

    Matrix<T> operator-() const;
    // Element-wise; SizeError unless m has this shape.
    Matrix<T> operator+(const Matrix<T>& m) const;
    Matrix<T> operator-(const Matrix<T>& m) const;
    Matrix<T> pointwiseProduct(const Matrix<T>& m) const;
    // n by p times p by r; each element sums its terms in increasing k, every
    // step rounded to T. SizeError unless m has size2 rows.
    Matrix<T> operator*(const Matrix<T>& m) const;
    // n elements, element i the scalar product of row i with v; SizeError
    // unless v has size2 elements.
    Vector<T> operator*(const Vector<T>& v) const;

    // In place; SizeError (nothing changed) unless m has this shape. m may be
    // this matrix itself.
    void operator+=(const Matrix<T>& m);
    void operator-=(const Matrix<T>& m);
    // This matrix becomes this times m (resized through the virtual setSize,
    // so a square matrix refuses a non-square product and stays unchanged).
    void operator*=(const Matrix<T>& m);

    // Every element combined with s (the matrix is the left operand). For the
    // integral types a zero divisor raises MathError before anything changes;
    // the smallest int divided by -1 gives the smallest int.
    void operator+=(T s);
    void operator-=(T s);
    void operator*=(T s);
    void operator/=(T s);
    Matrix<T> operator+(T s) const;
    Matrix<T> operator-(T s) const;
    Matrix<T> operator*(T s) const;
    Matrix<T> operator/(T s) const;

    // ---- statistics and printing --------------------------------------------

    // One value per row (size1 elements, empty without rows), each the vector
    // member of the same name on that row; the vector's errors pass through
    // (SizeError for a row without elements, TypeError where the vector
    // member refuses the type).
    Vector<T> min() const;
    Vector<T> max() const;
    Vector<T> sum() const;
    Vector<T> prod() const;
    Vector<T> mean() const;
    // Population variance and standard deviation of each row.
    Vector<T> var() const;
    Vector<T> std() const;
    // (least, greatest) element of the whole matrix; SizeError when it has no
    // rows or no columns. Equal values and NaN never replace a held value.
    Vector<T> range() const;
    // Sum of the squares of all elements, in T; 0 when empty.
    T snorm() const;
    // Mean, population variance and standard deviation of all elements, in
    // T; 0 for an empty matrix. char and unsigned char divide as integers
    // (their sums wrap); bool, short, unsigned short, int and unsigned int
    // refuse them (TypeError, also when empty).
    T mean2() const;
    T var2() const;
    T std2() const;
    // Counts of all elements in nbins bins of the given width starting at
    // first (the vector histogram of each row, summed). SizeError when nbins
    // is 0 for a matrix holding elements, or beyond the int range.
    Vector<unsigned int> histogram(T first, T width, unsigned int nbins) const;

    // Writes a non-empty title and a line end, then each row on one line with
    // the vector printer (the transposed-output setting is off meanwhile and
    // restored afterwards).
    void print(const std::string& title = "", std::ostream& os = std::cout) const;

    // ---- row sorting -------------------------------------------------------

    // Reorders whole rows (storage exchanged, no element copied) so that
    // column c ascends; a NaN key sorts after every number. Rows with equal
    // keys come in no particular order. Indices are not checked.
    void sortRows(int c);
    // The same over rows r1..r2 inclusive (either order); other rows stay.
    void sortRows(int r1, int r2, int c);

    // ---- Householder reflections, Givens rotations, bidiagonalisation ------
    // A reflection is a vector v and a factor beta standing for
    // H = I - beta·v·vᵀ (v as made by Vector<T>::householderVector, though any
    // v and beta are accepted). A rotation (c, s) maps a pair (x, y) to
    // (c·x - s·y, s·x + c·y). All of them work in place in the arithmetic of
    // T (bool: and / or / xor; the integral types wrap).

    // A <- H·A. v must have getSize1() elements, else SizeError.
    void leftHouseholderTransform(const Vector<T>& v, T beta);
    // H applied from the left to the block of rows r1..r2 and columns c1..c2
    // (bounds inclusive); v must have r2 - r1 + 1 elements, else SizeError
    // (checked before anything else). Elements outside the block are neither
    // read nor written. The bounds are not checked against the matrix.
    void leftHouseholderTransform(const Vector<T>& v, T beta, int r1, int r2, int c1, int c2);
    // A <- A·H. v must have getSize2() elements, else SizeError.
    void rightHouseholderTransform(const Vector<T>& v, T beta);
    // H applied from the right to the block of rows r1..r2 and columns c1..c2;
    // v must have c2 - c1 + 1 elements, else SizeError. Bounds unchecked.
    void rightHouseholderTransform(const Vector<T>& v, T beta, int r1, int r2, int c1, int c2);
    // Rotates rows i (as x) and k (as y) over all columns. c and s are read
    // anew for every element, so they may refer into this matrix. Indices
    // unchecked.
    void leftGivensRotate(const T& c, const T& s, int i, int k);
    // Rotates columns i (as x) and k (as y) over all rows. Indices unchecked.
    void rightGivensRotate(const T& c, const T& s, int i, int k);
    // The rotation (c, s) with s·a + c·b = 0, so that (a, b) maps to (r, 0).
    // float forms 1 + t² and its root in double. char and unsigned char run
    // the steps in integer arithmetic; bool, short, unsigned short, int and
    // unsigned int raise TypeError.
    static void givens(T& c, T& s, T a, T b);
    // Reduces this n by p matrix (n >= p, else SizeError) in place to upper
    // bidiagonal form B. U (when not null) becomes the n by n product of the
    // left reflections and V (when not null) the p by p product of the right
    // ones, so that U·A·V = B. One matrix for both U and V raises
    // UsageError "U and V must be different matrices", and this matrix as U
    // or V UsageError "U and V must be different from this matrix", before
    // anything changes. A matrix whose squares would overflow, or leave the
    // normal range at the small end, is reduced scaled by a power of two and
    // B scaled back (U and V do not change with the scale); every other
    // matrix is reduced as it stands. Integral types raise TypeError.
    void householderBidiag(SquareMatrix<T>* U, SquareMatrix<T>* V);

    // ---- singular value decomposition and least squares --------------------

    // Singular values of this n by p matrix (n >= p, else SizeError); the
    // matrix is unchanged. U (n by n) and V (p by p), when not null, receive
    // the transforms applied from the left and from the right, so that
    // U·A·V = diag(s): the left singular vectors are the rows of U, the right
    // ones the columns of V. The values are non-negative and come in the
    // order the iteration leaves them on the diagonal (not sorted).
    // Where the regular shift would not finish within its iteration budget
    // (it can cycle, for instance on equal singular values), the iteration
    // goes back to where the stall began and finishes with an exceptional
    // shift; wherever it does finish, the result is that of the regular
    // steps, bit for bit. A matrix whose squares would overflow, or leave
    // the normal range at the small end, is decomposed scaled exactly by a
    // power of two, its values scaled back (U and V do not change with the
    // scale); every other matrix is decomposed as it stands. One matrix for
    // both U and V raises UsageError "U and V must be different matrices",
    // and a matrix holding NaN or infinity MathError, before anything is
    // touched (this matrix may be U or V: it is read first); an iteration
    // that still fails to converge raises MathError too. p = 0 gives an
    // empty vector.
    // Integral types raise TypeError.
    Vector<T> svd(SquareMatrix<T>* U, SquareMatrix<T>* V) const;
    // p by n Moore-Penrose pseudo-inverse; singular values below
    // n·max(s)·epsilon count as zero. A matrix that svd scales is inverted
    // in its scale and the result scaled back. The left transforms are
    // applied in factored form, without svd's n by n factor: O(n·p²) time
    // and O(n·p) memory; the result agrees with the one formed from svd's
    // factors up to rounding. Errors of the decomposition are raised again as
    // a plain Exception with this member's call entry. bool, short, unsigned
    // short, int and unsigned int raise TypeError.
    Matrix<T> pinverse() const;
    // Minimum-norm least-squares solution (p elements) of A·x = b; b must
    // have n elements. A matrix that svd scales is used in its scale, and b
    // scaled by the power of two that brings its largest element to
    // [0.5, 1), and the solution scaled back. The left reflections are
    // applied to b itself: O(n·p²) time, O(n·p) memory.
    // Errors of the decomposition come first, raised again as a plain
    // Exception with this member's call entry (so a wide matrix or an
    // integral type gives that whatever b is); a b of the wrong length then
    // raises the SizeError of the scalar product, or this member's own
    // SizeError when every singular value counts as zero and b is not read.
    Vector<T> solve(const Vector<T>& b) const;

protected:
    int size1;
    int size2;
    Vector<T>* rows;

private:
    // Element-wise kernels shared by the operators: m must have this shape
    // (SizeError at where) and each row its row's length (else refuseRow
    // raises the row operation's error, possible only after a row was
    // resized through operator[]).
    template <typename Op>
    Matrix<T> combined(const Matrix<T>& m, Op op, const char* where, void (*refuseRow)()) const;
    template <typename Op>
    void combineInPlace(const Matrix<T>& m, Op op, const char* where, void (*refuseRow)());
    template <typename Op>
    void applyScalar(T s, Op op);
    void multiplyInto(Matrix<T>& result, const Matrix<T>& m) const;
};

namespace matrixerrors {
// SizeError "Incompatible vector and matrix dimensions" of operator* with a
// vector, for the loops elsewhere that multiply vertices in its stead.
[[noreturn]] void refuseVectorProduct();
}  // namespace matrixerrors

#endif
