/*
 * Implements Matrix<T>, which keeps size1 rows as an owned heap array of Vector<T>, each normally
 * of length size2. setSize is the single place that allocates: constructors, assignment and the
 * resizing fillers all go through it, and it builds the new rows before releasing the old ones.
 * Element-wise operators share the combined and combineInPlace bodies, which check the shape
 * first. Products go through multiplyInto, and per-row statistics go through perRow. Row sorting
 * orders pointers to one column and then exchanges row storage. Explicit instantiation at the end
 * fixes the element types and the toType conversion pairs.
 */
#include "linalg/vecmatmatrix.h"

#include <algorithm>
#include <limits>
#include <string>
#include <vector>

#include "support/matherror.h"
#include "support/sizeerror.h"
#include "support/vecmat.h"

// ---- construction, size and filling ----------------------------------------

template <typename T>
Matrix<T>::Matrix() : size1(0), size2(0), rows(nullptr) {}

// The matrix starts at 0 by 0 so that setSize sees a change. Matrix(0, 5) becomes a 0 by 5 matrix
// whose rows pointer stays null, because only a positive n allocates.
template <typename T>
Matrix<T>::Matrix(unsigned int n, unsigned int p) : size1(0), size2(0), rows(nullptr) {
    Matrix<T>::setSize(static_cast<int>(n), static_cast<int>(p));
}

template <typename T>
Matrix<T>::Matrix(const Matrix<T>& m) : size1(0), size2(0), rows(nullptr) {
    Matrix<T>::setSize(m.size1, m.size2);
    // setSize has already given each row m.size2 elements; each row is then taken from m through
    // Vector assignment.
    for (int i = 0; i < size1; ++i) rows[i] = m.rows[i];
}

template <typename T>
Matrix<T>::Matrix(const Vector<T>& v, bool asRow) : size1(0), size2(0), rows(nullptr) {
    const int m = v.getSize();
    if (asRow) {
        // One row even for an empty v (a 1 by 0 matrix).
        rows = new Vector<T>[1];
        size1 = 1;
        size2 = m;
        rows[0] = v;
    } else {
        // The column case is v.getSize() by 1, and element i of v becomes row i. An empty v gives
        // 0 by 1 with no row storage.
        Matrix<T>::setSize(m, 1);
        for (int i = 0; i < m; ++i) rows[i][0] = v[i];
    }
}

// delete[] runs each row's Vector destructor before freeing the array.
template <typename T>
Matrix<T>::~Matrix() {
    delete[] rows;
}

template <typename T>
Matrix<T>& Matrix<T>::operator=(const Matrix<T>& m) {
    // Assigning a matrix to itself returns at once and leaves it untouched.
    if (this == &m) return *this;
    // Equal dimensions keep the current rows, which are then overwritten. Different dimensions
    // replace them with fresh rows first.
    setSize(m.size1, m.size2);
    for (int i = 0; i < size1; ++i) rows[i] = m.rows[i];
    return *this;
}

template <typename T>
void Matrix<T>::swap(Matrix<T>& m) {
    // Only the dimensions and the rows pointer are exchanged, so no element is touched and nothing
    // is allocated.
    std::swap(size1, m.size1);
    std::swap(size2, m.size2);
    std::swap(rows, m.rows);
}

template <typename T>
void Matrix<T>::setSize(int n, int p) {
    // Same dimensions return with the contents kept. Any change discards every old row, so a 2 by
    // 3 matrix resized to 2 by 4 keeps none of its values.
    if (n == size1 && p == size2) return;
    Vector<T>* fresh = nullptr;
    // A zero or negative n leaves rows null, and every loop bounded by size1 then does nothing.
    if (n > 0) {
        fresh = new Vector<T>[n];
        // The new rows are sized before the old ones are released. If a row's setSize throws, the
        // fresh array is freed and this matrix is left as it was.
        try {
            for (int i = 0; i < n; ++i) fresh[i].setSize(p);
        } catch (...) {
            delete[] fresh;
            throw;
        }
    }
    delete[] rows;
    rows = fresh;
    size1 = n;
    size2 = p;
}

template <typename T>
void Matrix<T>::setSize(const Vector<int>& s) {
    // s[0] gives the row count and s[1] the column count. Any elements after the second are
    // ignored.
    if (s.getSize() < 2)
        throwError<SizeError>("void Matrix<T>::setSize(const Vector<int>&)",
                              "Size vector must hold two elements");
    setSize(s[0], s[1]);
}

template <typename T>
void Matrix<T>::getSize(int& n, int& p) const {
    n = size1;
    p = size2;
}

template <typename T>
int Matrix<T>::getSize(int k) const {
    // k counts from 1: 1 gives the row count, 2 the column count, and any other k gives 0.
    if (k == 1) return size1;
    if (k == 2) return size2;
    return 0;
}

template <typename T>
Vector<int> Matrix<T>::getSize() const {
    // The pair is (rows, columns), the layout that setSize(const Vector<int>&) reads back.
    Vector<int> s(2);
    s[0] = size1;
    s[1] = size2;
    return s;
}

template <typename T>
void Matrix<T>::fill(T x) {
    for (int i = 0; i < size1; ++i) rows[i].fill(x);
}

template <typename T>
void Matrix<T>::setZeros() {
    for (int i = 0; i < size1; ++i) rows[i].setZeros();
}

template <typename T>
void Matrix<T>::setOnes() {
    for (int i = 0; i < size1; ++i) rows[i].setOnes();
}

template <typename T>
void Matrix<T>::setZeros(int n, int p) {
    // The resize discards the contents whenever the dimensions change, and the zeroing then covers
    // every element.
    setSize(n, p);
    setZeros();
}

template <typename T>
void Matrix<T>::setOnes(int n, int p) {
    setSize(n, p);
    setOnes();
}

template <typename T>
void Matrix<T>::apply(T (*f)(T)) {
    // f replaces every element in place, one row at a time.
    for (int i = 0; i < size1; ++i) rows[i].apply(f);
}

// ---- access, rows, columns and blocks ----------------------------------------

template <typename T>
Vector<T> Matrix<T>::getRow(int i) const {
    // Returns row i by value; i must lie in [0, size1).
    return rows[i];
}

template <typename T>
Vector<T> Matrix<T>::getColumn(int j) const {
    Vector<T> v;
    getColumn(v, j);
    return v;
}

template <typename T>
void Matrix<T>::getColumn(Vector<T>& v, int j) const {
    // v is resized to the row count; j must be a valid index in every row.
    v.setSize(size1);
    for (int i = 0; i < size1; ++i) v[i] = rows[i][j];
}

template <typename T>
void Matrix<T>::setRow(int i, const Vector<T>& v) {
    // The length must equal size2 exactly, so a shorter vector is refused rather than padded.
    if (v.getSize() != size2)
        throwError<SizeError>("void Matrix<T>::setRow(const int,const Vector<T>&)",
                              "Incompatible matrix row and vector dimensions");
    rows[i] = v;
}

template <typename T>
void Matrix<T>::setColumn(int j, const Vector<T>& v) {
    if (v.getSize() != size1)
        throwError<SizeError>("void Matrix<T>::setColumn(const int,const Vector<T>&)",
                              "Incompatible matrix column and vector dimensions");
    // v has already been checked to hold one element per row.
    for (int i = 0; i < size1; ++i) rows[i][j] = v[i];
}

template <typename T>
void Matrix<T>::paste(int i, int j, const Matrix<T>& m) {
    // Sums in long long: a position near INT_MAX must not wrap into range.
    if (i < 0 || j < 0 || static_cast<long long>(i) + m.size1 > size1 ||
        static_cast<long long>(j) + m.size2 > size2)
        throwError<SizeError>("void Matrix<T>::paste(...)", "Cannot paste block at specified position");
    // The bounds test runs before any write, so a refused paste changes nothing. A 2 by 2 block
    // fits a 3 by 3 matrix at (1, 1) but is refused at (2, 2), since 2 + 2 > 3.
    for (int r = 0; r < m.size1; ++r) {
        const T* src = m.rows[r].data();
        T* dst = rows[i + r].data() + j;
        for (int c = 0; c < m.size2; ++c) dst[c] = src[c];
    }
}

template <typename T>
Matrix<T> Matrix<T>::copy(int i1, int i2, int j1, int j2) const {
    Matrix<T> result;
    // The bounds are inclusive, so copy(1, 2, 0, 1) gives a 2 by 2 block. Reversed bounds such as
    // i2 = i1 - 1 give a matrix with no rows and return before any read.
    result.Matrix<T>::setSize(i2 - i1 + 1, j2 - j1 + 1);
    if (i2 < i1 || j2 < j1) return result;
    for (int r = 0; r <= i2 - i1; ++r) {
        const T* src = rows[i1 + r].data() + j1;
        T* dst = result.rows[r].data();
        for (int c = 0; c <= j2 - j1; ++c) dst[c] = src[c];
    }
    return result;
}

template <typename T>
Vector<T> Matrix<T>::cat() const {
    // The count is formed in long long so that size1 * size2 is not computed in int. A 2 by 3
    // matrix gives 6 elements, with row 1 starting at position 3.
    const long long total = (size1 > 0 && size2 > 0) ? static_cast<long long>(size1) * size2 : 0;
    Vector<T> v(static_cast<unsigned int>(total));
    for (int i = 0; i < size1; ++i) {
        const long long pos = static_cast<long long>(i) * size2;
        const int len = rows[i].getSize();
        // A row grown past size2 would write beyond v, so it is refused through the vector paste
        // error instead.
        if (pos + len > total)
            vectorerrors::refusePaste();
        if (len > 0) std::copy(rows[i].data(), rows[i].data() + len, v.data() + pos);
    }
    return v;
}

template <typename T>
Matrix<T> Matrix<T>::transpose() const {
    Matrix<T> result;
    // Element (i, j) of this matrix becomes element (j, i) of the size2 by size1 result.
    result.Matrix<T>::setSize(size2, size1);
    for (int i = 0; i < size1; ++i) {
        const T* src = rows[i].data();
        for (int j = 0; j < size2; ++j) result.rows[j][i] = src[j];
    }
    return result;
}

template <typename T>
void Matrix<T>::swapRows(int i, int k) {
    // Only the two rows' storage is exchanged, so no element is copied.
    rows[i].swap(rows[k]);
}

template <typename T>
template <typename U>
Matrix<U> Matrix<T>::toType() const {
    // Each element goes through elem::convert<U>. Only the FROM and TO pairs instantiated at the
    // end of this file are compiled here.
    Matrix<U> result;
    result.Matrix<U>::setSize(size1, size2);
    for (int i = 0; i < size1; ++i) {
        const T* src = rows[i].data();
        U* dst = result[i].data();
        for (int j = 0; j < size2; ++j) dst[j] = elem::convert<U>(src[j]);
    }
    return result;
}

// ---- comparison and arithmetic ------------------------------------------------

template <typename T>
bool Matrix<T>::operator==(const Matrix<T>& m) const {
    // Dimensions are compared first, then each row's actual length. Elements are tested with !(a
    // == b), so a NaN element makes a matrix unequal even to itself.
    if (size1 != m.size1 || size2 != m.size2) return false;
    for (int i = 0; i < size1; ++i) {
        const int len = rows[i].getSize();
        if (len != m.rows[i].getSize()) return false;
        const T* a = rows[i].data();
        const T* b = m.rows[i].data();
        for (int j = 0; j < len; ++j)
            if (!(a[j] == b[j])) return false;
    }
    return true;
}

template <typename T>
bool Matrix<T>::operator!=(const Matrix<T>& m) const {
    return !(*this == m);
}

namespace {

// The two operands of an element-wise operator have the same dimensions.
template <typename T>
void requireSameShape(const Matrix<T>& a, const Matrix<T>& b, const char* where) {
    // Only the declared size1 and size2 are compared here; row lengths are checked by the callers.
    if (a.getSize1() != b.getSize1() || a.getSize2() != b.getSize2())
        throwError<SizeError>(where, "The dimensions of the two matrices differ");
}

}  // namespace

template <typename T>
template <typename Op>
Matrix<T> Matrix<T>::combined(const Matrix<T>& m, Op op, const char* where, void (*refuseRow)()) const {
    // where names the calling operator in the shape error, and refuseRow is the matching row-level
    // error.
    requireSameShape(*this, m, where);
    Matrix<T> result;
    result.Matrix<T>::setSize(size1, size2);
    for (int i = 0; i < size1; ++i) {
        const int len = rows[i].getSize();
        // Only a row resized through operator[] has another length: the
        // row operator's own error.
        if (len != m.rows[i].getSize()) refuseRow();
        Vector<T>& r = result.rows[i];
        // The result row takes this row's length, so each result row matches its operand rows.
        r.setSize(len);
        const T* a = rows[i].data();
        const T* b = m.rows[i].data();
        T* out = r.data();
        for (int j = 0; j < len; ++j) out[j] = op(a[j], b[j]);
    }
    return result;
}

template <typename T>
Matrix<T> Matrix<T>::operator-() const {
    // Negation follows each row's own length rather than size2.
    Matrix<T> result;
    result.Matrix<T>::setSize(size1, size2);
    for (int i = 0; i < size1; ++i) {
        const int len = rows[i].getSize();
        result.rows[i].setSize(len);
        const T* a = rows[i].data();
        T* out = result.rows[i].data();
        for (int j = 0; j < len; ++j) out[j] = elem::neg(a[j]);
    }
    return result;
}

template <typename T>
Matrix<T> Matrix<T>::operator+(const Matrix<T>& m) const {
    return combined(m, [](T a, T b) { return elem::add(a, b); },
                    "Matrix<T> Matrix<T>::operator+(const Matrix&) const", vectorerrors::refuseSum);
}

template <typename T>
Matrix<T> Matrix<T>::operator-(const Matrix<T>& m) const {
    return combined(m, [](T a, T b) { return elem::sub(a, b); },
                    "Matrix<T> Matrix<T>::operator-(const Matrix&) const", vectorerrors::refuseDifference);
}

template <typename T>
Matrix<T> Matrix<T>::pointwiseProduct(const Matrix<T>& m) const {
    // Each element of the result is elem::mul of the two operands' elements at the same place,
    // over size2 columns of each row.
    requireSameShape(*this, m, "Matrix<T> Matrix<T>::pointwiseProduct(const Matrix&) const");
    Matrix<T> result;
    result.Matrix<T>::setSize(size1, size2);
    for (int i = 0; i < size1; ++i) {
        const T* a = rows[i].data();
        const T* b = m.rows[i].data();
        T* out = result.rows[i].data();
        for (int j = 0; j < size2; ++j) out[j] = elem::mul(a[j], b[j]);
    }
    return result;
}

namespace {

// out[j] := out[j] + a * b[j] in T. The two rows never overlap (the result is
// a fresh matrix), which lets the compiler vectorise over j; every element
// still gets exactly one rounded product and one rounded sum.
template <typename T>
void addScaledRow(T* __restrict out, const T* __restrict b, T a, int r) {
    // For r = 20, the unrolled loop handles j = 0 to 15 in two groups of eight, and the tail loop
    // handles 16 to 19.
    int j = 0;
    // Groups of eight independent elements, written out so that the
    // compiler's straight-line vectoriser packs them.
    for (; j + 8 <= r; j += 8) {
        T* o = out + j;
        const T* x = b + j;
        o[0] = elem::add(o[0], elem::mul(a, x[0]));
        o[1] = elem::add(o[1], elem::mul(a, x[1]));
        o[2] = elem::add(o[2], elem::mul(a, x[2]));
        o[3] = elem::add(o[3], elem::mul(a, x[3]));
        o[4] = elem::add(o[4], elem::mul(a, x[4]));
        o[5] = elem::add(o[5], elem::mul(a, x[5]));
        o[6] = elem::add(o[6], elem::mul(a, x[6]));
        o[7] = elem::add(o[7], elem::mul(a, x[7]));
    }
    for (; j < r; ++j) out[j] = elem::add(out[j], elem::mul(a, b[j]));
}

}  // namespace

// The product runs i-k-j over the row storage, blocked over k so that a band
// of m's rows stays in cache while every row of this matrix passes over it.
// Each result element still receives its terms a(i, k) * m(k, j) in
// increasing k, stored in T after every step, so the values are identical to
// those of the plain i-j-k triple loop.
template <typename T>
void Matrix<T>::multiplyInto(Matrix<T>& result, const Matrix<T>& m) const {
    const int n = size1;
    const int p = size2;
    const int r = m.size2;
    result.Matrix<T>::setSize(n, r);
    result.setZeros();
    // The result is zeroed before accumulation, so an n by 0 matrix times a 0 by r matrix gives an
    // n by r matrix of zeros.
    if (n <= 0 || p <= 0 || r <= 0) return;
    // About 128 KiB of m per band.
    const int bandBytes = 128 * 1024;
    // rowBytes is capped at bandBytes so that the band holds at least one row. For double and r =
    // 1000, rowBytes is 8000 and the band is 131072 / 8000 = 16 rows of m. For r = 20000 the cap
    // applies and the band is one row.
    const int rowBytes = static_cast<int>(std::min<long long>(static_cast<long long>(r) * sizeof(T), bandBytes));
    const int band = std::max(1, bandBytes / rowBytes);
    for (int k0 = 0; k0 < p; k0 += band) {
        const int k1 = std::min(p, k0 + band);
        for (int i = 0; i < n; ++i) {
            T* out = result.rows[i].data();
            const T* a = rows[i].data();
            // Row i of the result gains a(i, k) times row k of m, for each k in the current band.
            for (int k = k0; k < k1; ++k) addScaledRow(out, m.rows[k].data(), a[k], r);
        }
    }
}

template <typename T>
Matrix<T> Matrix<T>::operator*(const Matrix<T>& m) const {
    // An n by p matrix times a p by r matrix gives an n by r matrix; any other inner pair is
    // refused.
    if (size2 != m.size1)
        throwError<SizeError>("Matrix<T> Matrix<T>::operator*(const Matrix&) const",
                              "The dimensions of the two matrices are not compatible");
    Matrix<T> result;
    multiplyInto(result, m);
    return result;
}

namespace matrixerrors {

void refuseVectorProduct() {
    throwError<SizeError>("Vector<T> Matrix<T>::operator*(const Vector<T>&)",
                          "Incompatible vector and matrix dimensions");
}

}  // namespace matrixerrors

template <typename T>
Vector<T> Matrix<T>::operator*(const Vector<T>& v) const {
    // The vector must hold exactly size2 elements, and each row is then checked again against the
    // vector's length.
    if (v.getSize() != size2) matrixerrors::refuseVectorProduct();
    Vector<T> result(static_cast<unsigned int>(std::max(size1, 0)));
    const T* x = v.data();
    for (int i = 0; i < size1; ++i) {
        const int len = rows[i].getSize();
        if (len != v.getSize()) vectorerrors::refuseScalarProduct();
        const T* a = rows[i].data();
        // Each result element starts at zero and adds a(i, j) * v(j) in increasing j.
        T s = elem::fromInt<T>(0);
        for (int j = 0; j < len; ++j) s = elem::add(s, elem::mul(a[j], x[j]));
        result[i] = s;
    }
    return result;
}

template <typename T>
template <typename Op>
void Matrix<T>::combineInPlace(const Matrix<T>& m, Op op, const char* where, void (*refuseRow)()) {
    // Rows are updated in order, so a row-length error raised at row i comes after rows 0 to i - 1
    // have already changed.
    requireSameShape(*this, m, where);
    for (int i = 0; i < size1; ++i) {
        const int len = rows[i].getSize();
        if (len != m.rows[i].getSize()) refuseRow();
        T* a = rows[i].data();
        const T* b = m.rows[i].data();
        for (int j = 0; j < len; ++j) a[j] = op(a[j], b[j]);
    }
}

template <typename T>
void Matrix<T>::operator+=(const Matrix<T>& m) {
    combineInPlace(m, [](T a, T b) { return elem::add(a, b); }, "void Matrix<T>::operator+=(const Matrix&)",
                   vectorerrors::refuseAddition);
}

template <typename T>
void Matrix<T>::operator-=(const Matrix<T>& m) {
    combineInPlace(m, [](T a, T b) { return elem::sub(a, b); }, "void Matrix<T>::operator-=(const Matrix&)",
                   vectorerrors::refuseSubtraction);
}

template <typename T>
void Matrix<T>::operator*=(const Matrix<T>& m) {
    if (m.size1 != size2)
        throwError<SizeError>("void Matrix<T>::operator*=(const Matrix&)",
                              "The dimensions of the two matrices are not compatible");
    // The product is built in a separate matrix before this one changes, so m may be this matrix
    // itself, as in a *= a.
    Matrix<T> product;
    multiplyInto(product, m);
    // A square matrix refuses a non-square product here, still unchanged.
    setSize(product.size1, product.size2);
    // The product's rows are fresh deep vectors: take them over whole.
    for (int i = 0; i < size1; ++i) rows[i].swap(product.rows[i]);
}

template <typename T>
template <typename Op>
void Matrix<T>::applyScalar(T s, Op op) {
    // Each row is processed over its own stored length.
    for (int i = 0; i < size1; ++i) {
        T* a = rows[i].data();
        const int len = rows[i].getSize();
        for (int j = 0; j < len; ++j) a[j] = op(a[j], s);
    }
}

template <typename T>
void Matrix<T>::operator+=(T s) {
    applyScalar(s, [](T a, T b) { return elem::add(a, b); });
}

template <typename T>
void Matrix<T>::operator-=(T s) {
    applyScalar(s, [](T a, T b) { return elem::sub(a, b); });
}

template <typename T>
void Matrix<T>::operator*=(T s) {
    applyScalar(s, [](T a, T b) { return elem::mul(a, b); });
}

template <typename T>
void Matrix<T>::operator/=(T s) {
    // The divisor is tested before any element changes, so a refused division leaves the matrix
    // intact.
    if (elem::isZeroDivisor(s)) throwError<MathError>("void Matrix<T>::operator/=(const T)", "Division by zero");
    applyScalar(s, [](T a, T b) { return elem::div(a, b); });
}

template <typename T>
Matrix<T> Matrix<T>::operator+(T s) const {
    // Each scalar operator copies this matrix and applies the in-place form to the copy.
    Matrix<T> result(*this);
    result += s;
    return result;
}

template <typename T>
Matrix<T> Matrix<T>::operator-(T s) const {
    Matrix<T> result(*this);
    result -= s;
    return result;
}

template <typename T>
Matrix<T> Matrix<T>::operator*(T s) const {
    Matrix<T> result(*this);
    result *= s;
    return result;
}

template <typename T>
Matrix<T> Matrix<T>::operator/(T s) const {
    // The zero test comes before the copy, so no copy is made when the division is refused.
    if (elem::isZeroDivisor(s))
        throwError<MathError>("Matrix<T> Matrix<T>::operator/(const T) const", "Division by zero");
    Matrix<T> result(*this);
    result /= s;
    return result;
}

// ---- statistics and printing ---------------------------------------------------

namespace {

// Element i of the result is f(row i); an error of a row discards the result.
template <typename T, typename F>
Vector<T> perRow(const Vector<T>* rows, int size1, F f) {
    // A zero or negative row count gives an empty vector and calls f on no row.
    Vector<T> result(static_cast<unsigned int>(size1 > 0 ? size1 : 0));
    for (int i = 0; i < size1; ++i) result[i] = f(rows[i]);
    return result;
}

// Quotient of a whole-matrix sum by the element count: a real division for
// the real types, an integer division truncating toward zero otherwise.
template <typename T>
T divideByCount(T total, int count) {
    // The integer branch truncates toward zero: a total of 7 over 2 elements gives 3, and -7 gives
    // -3.
    if constexpr (ElementTraits<T>::isReal) return total / static_cast<T>(count);
    else return static_cast<T>(static_cast<int>(total) / count);
}

}  // namespace

// The per-row statistics min, max, sum, prod, mean, var and std: element i is
// the vector member of the same name on row i.
#define SHAPEKIT_ROW_STATISTIC(NAME)                                             \
    template <typename T>                                                        \
    Vector<T> Matrix<T>::NAME() const {                                          \
        return perRow(rows, size1, [](const Vector<T>& r) { return r.NAME(); }); \
    }
// Errors for empty rows come from the Vector members themselves; perRow passes them on and
// discards its result.
SHAPEKIT_ROW_STATISTIC(min)
SHAPEKIT_ROW_STATISTIC(max)
SHAPEKIT_ROW_STATISTIC(sum)
SHAPEKIT_ROW_STATISTIC(prod)
SHAPEKIT_ROW_STATISTIC(mean)
SHAPEKIT_ROW_STATISTIC(var)
SHAPEKIT_ROW_STATISTIC(std)
#undef SHAPEKIT_ROW_STATISTIC

template <typename T>
Vector<T> Matrix<T>::range() const {
    // r[0] is the running minimum and r[1] the running maximum. Row ranges (1, 4) and (-2, 3)
    // merge to (-2, 4).
    if (size1 <= 0 || size2 <= 0)
        throwError<SizeError>("Vector<T> Matrix<T>::range() const", "This matrix is empty.");
    Vector<T> r = rows[0].range();
    for (int i = 1; i < size1; ++i) {
        const Vector<T> t = rows[i].range();
        if (t[1] > r[1]) r[1] = t[1];
        if (t[0] < r[0]) r[0] = t[0];
    }
    return r;
}

template <typename T>
T Matrix<T>::snorm() const {
    // The result is the sum of squares of all elements, built from each row's scalar product with
    // itself, with no square root.
    T s = elem::fromInt<T>(0);
    for (int i = 0; i < size1; ++i) s = elem::add(s, rows[i].scalarProduct(rows[i]));
    return s;
}

template <typename T>
T Matrix<T>::mean2() const {
    // For the types where refuses::realOrByte<T> holds, refuseType is called before anything is
    // computed.
    if constexpr (refuses::realOrByte<T>) refuseType<T>("T Matrix<T>::mean2() const");
    if (size1 < 1 || size2 < 1) return elem::fromInt<T>(0);
    // The per-row sums are added up, then divided by size1 * size2 through divideByCount.
    return divideByCount(sum().sum(), size1 * size2);
}

template <typename T>
T Matrix<T>::var2() const {
    if constexpr (refuses::realOrByte<T>) refuseType<T>("T Matrix<T>::var2() const");
    if (size1 < 1 || size2 < 1) return elem::fromInt<T>(0);
    // The variance divides by the element count, not the count minus one. Elements 1, 2 and 3 have
    // mean 2, squared deviations 1, 0 and 1, and variance 2 / 3.
    const T m = mean2();
    T s = elem::fromInt<T>(0);
    for (int i = 0; i < size1; ++i) {
        const T* a = rows[i].data();
        for (int j = 0; j < size2; ++j) {
            const T d = elem::sub(a[j], m);
            s = elem::add(s, elem::mul(d, d));
        }
    }
    return divideByCount(s, size1 * size2);
}

template <typename T>
T Matrix<T>::std2() const {
    if constexpr (refuses::realOrByte<T>) refuseType<T>("T Matrix<T>::std2() const");
    // char and unsigned char take the root in double and truncate it; a
    // negative (wrapped) variance gives 0.
    return elem::sqrt(var2());
}

template <typename T>
Vector<unsigned int> Matrix<T>::histogram(T first, T width, unsigned int nbins) const {
    // A count of zero bins is allowed only when no row holds elements. Counts above INT_MAX are
    // refused because each row's histogram takes an int.
    bool holdsElements = false;
    for (int i = 0; i < size1 && !holdsElements; ++i) holdsElements = rows[i].getSize() > 0;
    if ((nbins == 0 && holdsElements) || nbins > static_cast<unsigned int>(std::numeric_limits<int>::max()))
        throwError<SizeError>("Vector<unsigned int> Matrix<T>::histogram(T, T, unsigned int) const",
                              "Invalid number of bins");
    Vector<unsigned int> counts(nbins);
    counts.setZeros();
    for (int i = 0; i < size1; ++i) {
        if (rows[i].getSize() <= 0) continue;
        // The per-row counts are added bin by bin; empty rows contribute nothing.
        counts += rows[i].histogram(first, width, static_cast<int>(nbins));
    }
    return counts;
}

template <typename T>
void Matrix<T>::print(const std::string& title, std::ostream& os) const {
    if (!title.empty()) os << title << std::endl;
    // Each row must come out as one line; the caller's setting is restored
    // on every path.
    struct TransposeOff {
        // saved is initialised before the constructor body runs, so it holds the caller's setting
        // from before transposition is switched off.
        bool saved = Vecmat::getIOTranspose();
        TransposeOff() { Vecmat::setIOTranspose(false); }
        ~TransposeOff() { Vecmat::setIOTranspose(saved); }
    } guard;
    for (int i = 0; i < size1; ++i) rows[i].print("", os);
}

// ---- row sorting ----------------------------------------------------------------

template <typename T>
void Matrix<T>::sortRows(int c) {
    // Sorts all rows by column c; fewer than two rows need no work.
    if (size1 > 1) sortRows(0, size1 - 1, c);
}

template <typename T>
void Matrix<T>::sortRows(int r1, int r2, int c) {
    // The range r1 to r2 is inclusive and accepted in either order.
    if (r1 > r2) std::swap(r1, r2);
    const int m = r2 - r1 + 1;
    if (m <= 1) return;
    std::vector<__SortRowData<T>> keys(static_cast<std::size_t>(m));
    // Each key holds its row's offset within the range and a pointer to that row's element c, so c
    // must be valid in every row sorted.
    for (int k = 0; k < m; ++k) keys[k] = __SortRowData<T>{k, rows[r1 + k].data() + c};
    // The keys' own operator< on NaN-free keys; a NaN key is placed after
    // every number so that the order stays a strict weak ordering (which
    // std::sort needs to stay within the range).
    std::sort(keys.begin(), keys.end(), [](const __SortRowData<T>& a, const __SortRowData<T>& b) {
        // std::sort is not stable, so rows with equal keys may come out in any relative order.
        return elem::orderLess(*a.value, *b.value);
    });
    // position[k]: where input row k stands now; occupant[j]: which input row
    // stands at position j. Rows move by exchanging storage only.
    std::vector<int> position(static_cast<std::size_t>(m)), occupant(static_cast<std::size_t>(m));
    // Both maps start as the identity, since no row has moved yet.
    for (int k = 0; k < m; ++k) position[k] = occupant[k] = k;
    for (int j = 0; j + 1 < m; ++j) {
        const int want = keys[j].index;
        const int from = position[want];
        const int displaced = occupant[j];
        // Sorted indices 2, 0, 1: j = 0 swaps positions 0 and 2, leaving input row 1 at 1 and
        // input row 0 at 2. j = 1 then finds row 0 at 2 and swaps positions 1 and 2, giving 2, 0,
        // 1. The last position needs no step.
        if (from != j) rows[r1 + j].swap(rows[r1 + from]);
        position[want] = j;
        occupant[j] = want;
        position[displaced] = from;
        occupant[from] = displaced;
    }
}

// ---- instantiation ----------------------------------------------------------

#define SHAPEKIT_INSTANTIATE_MATRIX(T) template class Matrix<T>;
// Matrix is compiled here for each element type that SHAPEKIT_VECMAT_TYPES passes to the macro.
// toType is compiled only for the twelve ordered pairs of int, float, double and long double that
// follow.
SHAPEKIT_VECMAT_TYPES(SHAPEKIT_INSTANTIATE_MATRIX)
#undef SHAPEKIT_INSTANTIATE_MATRIX

#define SHAPEKIT_INSTANTIATE_TOTYPE(FROM, TO) template Matrix<TO> Matrix<FROM>::toType<TO>() const;
SHAPEKIT_INSTANTIATE_TOTYPE(int, float)
SHAPEKIT_INSTANTIATE_TOTYPE(int, double)
SHAPEKIT_INSTANTIATE_TOTYPE(int, long double)
SHAPEKIT_INSTANTIATE_TOTYPE(float, int)
SHAPEKIT_INSTANTIATE_TOTYPE(float, double)
SHAPEKIT_INSTANTIATE_TOTYPE(float, long double)
SHAPEKIT_INSTANTIATE_TOTYPE(double, int)
SHAPEKIT_INSTANTIATE_TOTYPE(double, float)
SHAPEKIT_INSTANTIATE_TOTYPE(double, long double)
SHAPEKIT_INSTANTIATE_TOTYPE(long double, int)
SHAPEKIT_INSTANTIATE_TOTYPE(long double, float)
SHAPEKIT_INSTANTIATE_TOTYPE(long double, double)
#undef SHAPEKIT_INSTANTIATE_TOTYPE
