#include "linalg/vecmatmatrix.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "linalg/vecmatsquarematrix.h"
#include "support/matherror.h"
#include "support/sizeerror.h"
#include "support/vecmat.h"

// ---- construction, size and filling ----------------------------------------

template <typename T>
Matrix<T>::Matrix() : size1(0), size2(0), rows(nullptr) {}

template <typename T>
Matrix<T>::Matrix(unsigned int n, unsigned int p) : size1(0), size2(0), rows(nullptr) {
    Matrix<T>::setSize(static_cast<int>(n), static_cast<int>(p));
}

template <typename T>
Matrix<T>::Matrix(const Matrix<T>& m) : size1(0), size2(0), rows(nullptr) {
    Matrix<T>::setSize(m.size1, m.size2);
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
        Matrix<T>::setSize(m, 1);
        for (int i = 0; i < m; ++i) rows[i][0] = v[i];
    }
}

template <typename T>
Matrix<T>::~Matrix() {
    delete[] rows;
}

template <typename T>
Matrix<T>& Matrix<T>::operator=(const Matrix<T>& m) {
    if (this == &m) return *this;
    setSize(m.size1, m.size2);
    for (int i = 0; i < size1; ++i) rows[i] = m.rows[i];
    return *this;
}

template <typename T>
void Matrix<T>::swap(Matrix<T>& m) {
    std::swap(size1, m.size1);
    std::swap(size2, m.size2);
    std::swap(rows, m.rows);
}

template <typename T>
void Matrix<T>::setSize(int n, int p) {
    if (n == size1 && p == size2) return;
    Vector<T>* fresh = nullptr;
    if (n > 0) {
        fresh = new Vector<T>[n];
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
    if (k == 1) return size1;
    if (k == 2) return size2;
    return 0;
}

template <typename T>
Vector<int> Matrix<T>::getSize() const {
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
    for (int i = 0; i < size1; ++i) rows[i].apply(f);
}

// ---- access, rows, columns and blocks ----------------------------------------

template <typename T>
Vector<T> Matrix<T>::getRow(int i) const {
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
    v.setSize(size1);
    for (int i = 0; i < size1; ++i) v[i] = rows[i][j];
}

template <typename T>
void Matrix<T>::setRow(int i, const Vector<T>& v) {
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
    for (int i = 0; i < size1; ++i) rows[i][j] = v[i];
}

template <typename T>
void Matrix<T>::paste(int i, int j, const Matrix<T>& m) {
    // Sums in long long: a position near INT_MAX must not wrap into range.
    if (i < 0 || j < 0 || static_cast<long long>(i) + m.size1 > size1 ||
        static_cast<long long>(j) + m.size2 > size2)
        throwError<SizeError>("void Matrix<T>::paste(...)", "Cannot paste block at specified position");
    for (int r = 0; r < m.size1; ++r) {
        const T* src = m.rows[r].data();
        T* dst = rows[i + r].data() + j;
        for (int c = 0; c < m.size2; ++c) dst[c] = src[c];
    }
}

template <typename T>
Matrix<T> Matrix<T>::copy(int i1, int i2, int j1, int j2) const {
    Matrix<T> result;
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
    const long long total = (size1 > 0 && size2 > 0) ? static_cast<long long>(size1) * size2 : 0;
    Vector<T> v(static_cast<unsigned int>(total));
    for (int i = 0; i < size1; ++i) {
        const long long pos = static_cast<long long>(i) * size2;
        const int len = rows[i].getSize();
        if (pos + len > total)
            vectorerrors::refusePaste();
        if (len > 0) std::copy(rows[i].data(), rows[i].data() + len, v.data() + pos);
    }
    return v;
}

template <typename T>
Matrix<T> Matrix<T>::transpose() const {
    Matrix<T> result;
    result.Matrix<T>::setSize(size2, size1);
    for (int i = 0; i < size1; ++i) {
        const T* src = rows[i].data();
        for (int j = 0; j < size2; ++j) result.rows[j][i] = src[j];
    }
    return result;
}

template <typename T>
void Matrix<T>::swapRows(int i, int k) {
    rows[i].swap(rows[k]);
}

template <typename T>
template <typename U>
Matrix<U> Matrix<T>::toType() const {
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
    if (a.getSize1() != b.getSize1() || a.getSize2() != b.getSize2())
        throwError<SizeError>(where, "The dimensions of the two matrices differ");
}

}  // namespace

template <typename T>
template <typename Op>
void Matrix<T>::combineInto(Matrix<T>& result, const Matrix<T>& m, Op op, void (*refuseRow)()) const {
    result.Matrix<T>::setSize(size1, size2);
    for (int i = 0; i < size1; ++i) {
        const int len = rows[i].getSize();
        // Only a row resized through operator[] has another length: the
        // row operator's own error.
        if (len != m.rows[i].getSize()) refuseRow();
        Vector<T>& r = result.rows[i];
        r.setSize(len);
        const T* a = rows[i].data();
        const T* b = m.rows[i].data();
        T* out = r.data();
        for (int j = 0; j < len; ++j) out[j] = op(a[j], b[j]);
    }
}

template <typename T>
Matrix<T> Matrix<T>::operator-() const {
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
    requireSameShape(*this, m, "Matrix<T> Matrix<T>::operator+(const Matrix&) const");
    Matrix<T> result;
    combineInto(result, m, [](T a, T b) { return elem::add(a, b); }, vectorerrors::refuseSum);
    return result;
}

template <typename T>
Matrix<T> Matrix<T>::operator-(const Matrix<T>& m) const {
    requireSameShape(*this, m, "Matrix<T> Matrix<T>::operator-(const Matrix&) const");
    Matrix<T> result;
    combineInto(result, m, [](T a, T b) { return elem::sub(a, b); }, vectorerrors::refuseDifference);
    return result;
}

template <typename T>
Matrix<T> Matrix<T>::pointwiseProduct(const Matrix<T>& m) const {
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
    if (n <= 0 || p <= 0 || r <= 0) return;
    // About 128 KiB of m per band.
    const int bandBytes = 128 * 1024;
    const int rowBytes = static_cast<int>(std::min<long long>(static_cast<long long>(r) * sizeof(T), bandBytes));
    const int band = std::max(1, bandBytes / rowBytes);
    for (int k0 = 0; k0 < p; k0 += band) {
        const int k1 = std::min(p, k0 + band);
        for (int i = 0; i < n; ++i) {
            T* out = result.rows[i].data();
            const T* a = rows[i].data();
            for (int k = k0; k < k1; ++k) addScaledRow(out, m.rows[k].data(), a[k], r);
        }
    }
}

template <typename T>
Matrix<T> Matrix<T>::operator*(const Matrix<T>& m) const {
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
    if (v.getSize() != size2) matrixerrors::refuseVectorProduct();
    Vector<T> result(static_cast<unsigned int>(std::max(size1, 0)));
    const T* x = v.data();
    for (int i = 0; i < size1; ++i) {
        const int len = rows[i].getSize();
        if (len != v.getSize()) vectorerrors::refuseScalarProduct();
        const T* a = rows[i].data();
        T s = elem::fromInt<T>(0);
        for (int j = 0; j < len; ++j) s = elem::add(s, elem::mul(a[j], x[j]));
        result[i] = s;
    }
    return result;
}

template <typename T>
template <typename Op>
void Matrix<T>::combineInPlace(const Matrix<T>& m, Op op, void (*refuseRow)()) {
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
    requireSameShape(*this, m, "void Matrix<T>::operator+=(const Matrix&)");
    combineInPlace(m, [](T a, T b) { return elem::add(a, b); }, vectorerrors::refuseAddition);
}

template <typename T>
void Matrix<T>::operator-=(const Matrix<T>& m) {
    requireSameShape(*this, m, "void Matrix<T>::operator-=(const Matrix&)");
    combineInPlace(m, [](T a, T b) { return elem::sub(a, b); }, vectorerrors::refuseSubtraction);
}

template <typename T>
void Matrix<T>::operator*=(const Matrix<T>& m) {
    if (m.size1 != size2)
        throwError<SizeError>("void Matrix<T>::operator*=(const Matrix&)",
                              "The dimensions of the two matrices are not compatible");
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
    if (elem::isZeroDivisor(s)) throwError<MathError>("void Matrix<T>::operator/=(const T)", "Division by zero");
    applyScalar(s, [](T a, T b) { return elem::div(a, b); });
}

template <typename T>
Matrix<T> Matrix<T>::operator+(T s) const {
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
    Vector<T> result(static_cast<unsigned int>(size1 > 0 ? size1 : 0));
    for (int i = 0; i < size1; ++i) result[i] = f(rows[i]);
    return result;
}

// Quotient of a whole-matrix sum by the element count: a real division for
// the real types, an integer division truncating toward zero otherwise.
template <typename T>
T divideByCount(T total, int count) {
    if constexpr (ElementTraits<T>::isReal) return total / static_cast<T>(count);
    else return static_cast<T>(static_cast<int>(total) / count);
}

}  // namespace

template <typename T>
Vector<T> Matrix<T>::min() const {
    return perRow(rows, size1, [](const Vector<T>& r) { return r.min(); });
}

template <typename T>
Vector<T> Matrix<T>::max() const {
    return perRow(rows, size1, [](const Vector<T>& r) { return r.max(); });
}

template <typename T>
Vector<T> Matrix<T>::sum() const {
    return perRow(rows, size1, [](const Vector<T>& r) { return r.sum(); });
}

template <typename T>
Vector<T> Matrix<T>::prod() const {
    return perRow(rows, size1, [](const Vector<T>& r) { return r.prod(); });
}

template <typename T>
Vector<T> Matrix<T>::mean() const {
    return perRow(rows, size1, [](const Vector<T>& r) { return r.mean(); });
}

template <typename T>
Vector<T> Matrix<T>::var() const {
    return perRow(rows, size1, [](const Vector<T>& r) { return r.var(); });
}

template <typename T>
Vector<T> Matrix<T>::std() const {
    return perRow(rows, size1, [](const Vector<T>& r) { return r.std(); });
}

template <typename T>
Vector<T> Matrix<T>::range() const {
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
    T s = elem::fromInt<T>(0);
    for (int i = 0; i < size1; ++i) s = elem::add(s, rows[i].scalarProduct(rows[i]));
    return s;
}

template <typename T>
T Matrix<T>::mean2() const {
    if constexpr (refuses::realOrByte<T>) refuseType<T>("T Matrix<T>::mean2() const");
    if (size1 < 1 || size2 < 1) return elem::fromInt<T>(0);
    return divideByCount(sum().sum(), size1 * size2);
}

template <typename T>
T Matrix<T>::var2() const {
    if constexpr (refuses::realOrByte<T>) refuseType<T>("T Matrix<T>::var2() const");
    if (size1 < 1 || size2 < 1) return elem::fromInt<T>(0);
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
    bool holdsElements = false;
    for (int i = 0; i < size1 && !holdsElements; ++i) holdsElements = rows[i].getSize() > 0;
    if ((nbins == 0 && holdsElements) || nbins > static_cast<unsigned int>(std::numeric_limits<int>::max()))
        throwError<SizeError>("Vector<unsigned int> Matrix<T>::histogram(T, T, unsigned int) const",
                              "Invalid number of bins");
    Vector<unsigned int> counts(nbins);
    counts.setZeros();
    for (int i = 0; i < size1; ++i) {
        if (rows[i].getSize() <= 0) continue;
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
        bool saved = Vecmat::getIOTranspose();
        TransposeOff() { Vecmat::setIOTranspose(false); }
        ~TransposeOff() { Vecmat::setIOTranspose(saved); }
    } guard;
    for (int i = 0; i < size1; ++i) rows[i].print("", os);
}

// ---- row sorting ----------------------------------------------------------------

template <typename T>
void Matrix<T>::sortRows(int c) {
    if (size1 > 1) sortRows(0, size1 - 1, c);
}

template <typename T>
void Matrix<T>::sortRows(int r1, int r2, int c) {
    if (r1 > r2) std::swap(r1, r2);
    const int m = r2 - r1 + 1;
    if (m <= 1) return;
    std::vector<__SortRowData<T>> keys(static_cast<std::size_t>(m));
    for (int k = 0; k < m; ++k) keys[k] = __SortRowData<T>{k, rows[r1 + k].data() + c};
    // The keys' own operator< on NaN-free keys; a NaN key is placed after
    // every number so that the order stays a strict weak ordering (which
    // std::sort needs to stay within the range).
    std::sort(keys.begin(), keys.end(), [](const __SortRowData<T>& a, const __SortRowData<T>& b) {
        return elem::orderLess(*a.value, *b.value);
    });
    // position[k]: where input row k stands now; occupant[j]: which input row
    // stands at position j. Rows move by exchanging storage only.
    std::vector<int> position(static_cast<std::size_t>(m)), occupant(static_cast<std::size_t>(m));
    for (int k = 0; k < m; ++k) position[k] = occupant[k] = k;
    for (int j = 0; j + 1 < m; ++j) {
        const int want = keys[j].index;
        const int from = position[want];
        const int displaced = occupant[j];
        if (from != j) rows[r1 + j].swap(rows[r1 + from]);
        position[want] = j;
        occupant[j] = want;
        position[displaced] = from;
        occupant[from] = displaced;
    }
}

// ---- Householder reflections, Givens rotations and bidiagonalisation -----

namespace {

// Adds the caller's signature to an error of the decomposition and raises a
// copy of static type Exception: the texts and call chain stay, the class goes.
[[noreturn]] void rethrowAsException(const Exception& e, const std::string& call) {
    Exception plain(e);
    plain.addCall(call);
    throw plain;
}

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

// The bound below which the solve and the pseudo-inverse count a singular
// value as zero: n times the largest, times eps. Where n times the largest
// overflows, the other order gives the bound.
template <typename T>
T negligibleSingularValue(int n, T largest) {
    const T bound = (static_cast<T>(n) * largest) * Vector<T>::epsilon();
    return std::isinf(bound) ? static_cast<T>(n) * (largest * Vector<T>::epsilon()) : bound;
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
    for (int j = c1; j <= c2; ++j) {
        // The whole column sum is formed before the column changes.
        T sum = elem::fromInt<T>(0);
        for (int k = 0; k < m; ++k) sum = elem::add(sum, elem::mul(rows[r1 + k][j], v[k]));
        const T f = elem::mul(sum, beta);
        for (int k = 0; k < m; ++k)
            rows[r1 + k][j] = elem::sub(rows[r1 + k][j], elem::mul(f, v[k]));
    }
}

template <typename T>
void Matrix<T>::rightHouseholderTransform(const Vector<T>& v, T beta, int r1, int r2, int c1,
                                          int c2) {
    const int m = c2 - c1 + 1;
    if (m != v.getSize())
        throwError<SizeError>("Matrix<T> Matrix<T>::rightHouseholderTransform(...)",
                              "Incompatible block and Householder vector dimensions");
    for (int i = r1; i <= r2; ++i) {
        Vector<T>& row = rows[i];
        T sum = elem::fromInt<T>(0);
        for (int k = 0; k < m; ++k) sum = elem::add(sum, elem::mul(row[c1 + k], v[k]));
        const T f = elem::mul(sum, beta);
        for (int k = 0; k < m; ++k) row[c1 + k] = elem::sub(row[c1 + k], elem::mul(f, v[k]));
    }
}

template <typename T>
void Matrix<T>::leftGivensRotate(const T& c, const T& s, int i, int k) {
    for (int j = 0; j < size2; ++j) {
        const T x = rows[i][j];
        const T y = rows[k][j];
        rows[i][j] = elem::sub(elem::mul(c, x), elem::mul(s, y));
        rows[k][j] = elem::add(elem::mul(x, s), elem::mul(y, c));
    }
}

template <typename T>
void Matrix<T>::rightGivensRotate(const T& c, const T& s, int i, int k) {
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

template <typename T>
void Matrix<T>::householderBidiag(SquareMatrix<T>* U, SquareMatrix<T>* V) {
    if constexpr (!ElementTraits<T>::isReal) {
        (void)U;
        (void)V;
        refuseType<T>("Matrix<T> Matrix<T>::householderBidiag(...) const");
    } else {
        const int n = size1;
        const int p = size2;
        if (n < p)
            throwError<SizeError>("Matrix<T> Matrix<T>::householderBidiag(...) const",
                                  "Cannot perform bidiagonalization of (n,p) matrix with p > n");
        if (U) U->setIdentity(n);
        if (V) V->setIdentity(p);
        if (p <= 0) return;
        Vector<T> x;
        T beta;
        for (int j = 0; j < p; ++j) {
            // Column j from the diagonal down becomes (r, 0, ..., 0).
            x.setSize(n - j);
            for (int i = j; i < n; ++i) x[i - j] = rows[i][j];
            x.householderVector(beta);
            leftHouseholderTransform(x, beta, j, n - 1, j, p - 1);
            for (int i = j + 1; i < n; ++i) rows[i][j] = 0;
            if (U) U->leftHouseholderTransform(x, beta, j, n - 1, 0, n - 1);
            // Row j right of the superdiagonal becomes zero; the last two
            // columns need no right reflection.
            if (j < p - 2) {
                x.setSize(p - 1 - j);
                for (int k = j + 1; k < p; ++k) x[k - j - 1] = rows[j][k];
                x.householderVector(beta);
                rightHouseholderTransform(x, beta, j, n - 1, j + 1, p - 1);
                for (int k = j + 2; k < p; ++k) rows[j][k] = 0;
                if (V) V->rightHouseholderTransform(x, beta, 0, p - 1, j + 1, p - 1);
            }
        }
    }
}

// ---- singular value decomposition and least squares ----------------------

template <typename T>
Vector<T> Matrix<T>::svd(SquareMatrix<T>* U, SquareMatrix<T>* V) const {
    if constexpr (!ElementTraits<T>::isReal) {
        (void)U;
        (void)V;
        refuseType<T>("Matrix<T> Matrix<T>::svd(...) const");
    } else {
        static const char* const where = "Vector<T> Matrix<T>::svd(...) const";
        const T eps = Vector<T>::epsilon();
        const int n = size1;
        const int p = size2;
        if (n < p)
            throwError<SizeError>(where, "Cannot perform svd of (n,p) matrix with p > n");
        // Non-finite values never pass the negligibility tests, so the
        // iteration would not end: refuse them before touching U and V.
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < p; ++j)
                if (!std::isfinite(rows[i][j]))
                    throwError<MathError>(where, "Matrix contains NaN or infinite values");

        // Values whose squares come near the type's largest overflow in
        // the bidiagonalisation and the shifts, which then give wrong values
        // or never converge. Every step of the method scales with the matrix,
        // exactly so for a power of two, so such a matrix is decomposed
        // scaled down to where nothing overflows, and its singular values are
        // scaled back; every other matrix is decomposed as it stands.
        Matrix<T> work(*this);
        int exponent = 0;
        {
            T largest = 0;
            for (int i = 0; i < n; ++i)
                for (int j = 0; j < p; ++j) largest = std::max(largest, std::abs(rows[i][j]));
            const T limit = std::sqrt(std::numeric_limits<T>::max() / (T(16) * T(n) * T(p)));
            if (largest > limit) {
                std::frexp(largest, &exponent);
                for (int i = 0; i < n; ++i)
                    for (int j = 0; j < p; ++j) work[i][j] = std::ldexp(work[i][j], -exponent);
            }
        }
        work.householderBidiag(U, V);
        if (p == 0) return Vector<T>();

        SquareMatrix<T> B(work.copy(0, p - 1, 0, p - 1));
        T sumD = 0;
        for (int i = 0; i < p; ++i) sumD += B[i][i] * B[i][i];
        T sumF = 0;
        for (int i = 0; i + 1 < p; ++i) sumF += B[i][i + 1] * B[i][i + 1];
        const T norm = std::sqrt(sumD + sumF);
        const T tol = eps * norm;

        // One iteration of the regular method up to its shift step, on a
        // given matrix and transforms: the negligibility tests and the chases.
        // Returns 0 when the iteration finishes, 1 after a chase, and 2 when
        // the block l..q needs a shift step.
        auto reduce = [&](SquareMatrix<T>& bd, SquareMatrix<T>* left, SquareMatrix<T>* right,
                          int& l, int& q) -> int {
            // Negligible superdiagonal elements, over the whole matrix.
            for (int i = 0; i + 1 < p; ++i)
                if ((std::abs(bd[i][i]) + std::abs(bd[i + 1][i + 1])) * eps >
                    std::abs(bd[i][i + 1]))
                    bd[i][i + 1] = 0;
            if (p == 1) return 0;
            // Block l..q: the last run of non-zero superdiagonal elements.
            q = p - 1;
            while (q >= 1 && bd[q - 1][q] == 0) --q;
            if (q == 0) return 0;
            l = q - 1;
            while (l > 0 && bd[l - 1][l] != 0) --l;

            // A negligible diagonal element inside the block: chase its row's
            // superdiagonal element to the right edge.
            bool chased = false;
            for (int k = l; k <= q - 1; ++k) {
                if (!(tol > std::abs(bd[k][k]))) continue;
                for (int j = k + 1; j < p; ++j) {
                    T c, s;
                    givens(c, s, bd[j][j], bd[k][j]);
                    bd[j][j] = bd[j][j] * c - bd[k][j] * s;
                    bd[k][j] = 0;
                    if (j < p - 1) {
                        bd[k][j + 1] = bd[j][j + 1] * s;
                        bd[j][j + 1] = bd[j][j + 1] * c;
                    }
                    if (left) left->leftGivensRotate(c, s, j, k);
                }
                chased = true;
            }
            // A negligible last diagonal element: chase its column upwards.
            if (tol > std::abs(bd[q][q])) {
                for (int m = q - 1; m >= 0; --m) {
                    T c, s;
                    givens(c, s, bd[m][m], bd[m][q]);
                    bd[m][m] = bd[m][m] * c - bd[m][q] * s;
                    bd[m][q] = 0;
                    if (m > 0) {
                        bd[m - 1][q] = bd[m - 1][m] * s;
                        bd[m - 1][m] = bd[m - 1][m] * c;
                    }
                    if (right) right->rightGivensRotate(c, s, m, q);
                }
                return 1;
            }
            return chased ? 1 : 2;
        };

        // The implicit-shift step on the block l..q, from the first pair
        // (y, z) of the shifted first column.
        auto chaseBulge = [&](SquareMatrix<T>& bd, SquareMatrix<T>* left, SquareMatrix<T>* right,
                              int l, int q, T y, T z) {
            for (int k = l; k < q; ++k) {
                T c, s;
                givens(c, s, y, z);
                bd.rightGivensRotate(c, s, k, k + 1);
                if (right) right->rightGivensRotate(c, s, k, k + 1);
                y = bd[k][k];
                z = bd[k + 1][k];
                givens(c, s, y, z);
                bd.leftGivensRotate(c, s, k, k + 1);
                if (left) left->leftGivensRotate(c, s, k, k + 1);
                if (k < q - 1) {
                    y = bd[k][k + 1];
                    z = bd[k][k + 2];
                }
            }
        };

        // The regular shift step. g is the element below the diagonal in
        // row q - 1 (a rounding residue of earlier rotations, or 0); the
        // shift is the eigenvalue of [[fm² + g², dm·fm], [dm·fm, fm² + dq²]]
        // nearer to fm² + dq².
        auto regularStep = [&](SquareMatrix<T>& bd, SquareMatrix<T>* left,
                                 SquareMatrix<T>* right, int l, int q) {
            const T dq = bd[q][q];
            const T dm = bd[q - 1][q - 1];
            const T fm = bd[q - 1][q];
            const T g = q >= 2 ? bd[q - 1][q - 2] : T(0);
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
            chaseBulge(bd, left, right, l, q, bd[l][l] * bd[l][l] - mu,
                       bd[l][l] * bd[l][l + 1]);
        };

        // The exceptional step, for a run on which the regular one has
        // been shown to stall.
        auto exceptionalStep = [&](SquareMatrix<T>& bd, SquareMatrix<T>* left,
                                   SquareMatrix<T>* right, int l, int q) {
            // Where the superdiagonal is tiny, the bulge that carries the
            // shift down the block is tinier still, and the rounding residues
            // that the regular steps leave off the band would swamp it: the
            // step works on the block made exactly bidiagonal (the residues
            // are rounding errors of the matrix).
            for (int i = l; i <= q; ++i)
                for (int j = 0; j < p; ++j) {
                    if (j != i && j != i + 1) bd[i][j] = 0;
                    if (j != i && j != i - 1) bd[j][i] = 0;
                }
            // The standard shift: the eigenvalue of the trailing 2 x 2 block
            // of B·Bᵀ nearer to dq², with dl² - shift formed from
            // (dl + dq)(dl - dq) so that it stays accurate when dl and dq are
            // close (where the regular shift cycles), on values scaled by
            // the largest of them.
            const T scale = std::max({std::abs(bd[q][q]), std::abs(bd[q - 1][q - 1]),
                                      std::abs(bd[q - 1][q]), std::abs(bd[l][l]),
                                      std::abs(bd[l][l + 1])});
            const T sq = bd[q][q] / scale, sm = bd[q - 1][q - 1] / scale;
            const T em = bd[q - 1][q] / scale;
            const T sl = bd[l][l] / scale, el = bd[l][l + 1] / scale;
            const T half = ((sm + sq) * (sm - sq) + em * em) / 2;
            const T c = (sq * em) * (sq * em);
            T shift = 0;
            if (half != 0 || c != 0) {
                shift = std::sqrt(half * half + c);
                if (half < 0) shift = -shift;
                shift = c / (half + shift);
            }
            chaseBulge(bd, left, right, l, q, (sl + sq) * (sl - sq) + shift, sl * el);
        };

        // The regular iteration is given a budget of iterations; wherever
        // it finishes within it, every step taken is the regular one. A
        // run of shift steps on one block without a deflation may be a
        // stall (the regular shift can cycle for ever, for instance on the
        // equal values of a multiple of an orthogonal matrix), or merely
        // slow: runs of hundreds of steps that do end in a deflation are
        // common, so nothing short of the budget tells the two apart. The
        // first such run saves the state, and the regular iteration goes
        // on. If it has not finished when the budget is spent, the saved
        // state comes back and the exceptional step takes over from there,
        // so that the stalled steps leave no rounding behind in U and V.
        const long budget = kSvdIterationsPerValue * p;
        bool exceptional = false;
        int runL = -1, runQ = -1;  // block of the current run of shift steps
        long runSteps = 0;         // shift steps taken in that run
        bool saved = false;
        SquareMatrix<T> savedB, savedU, savedV;
        int savedL = 0, savedQ = 0;
        for (long iteration = 0;; ++iteration) {
            if (iteration >= 2 * budget) throwError<MathError>(where, "SVD did not converge");
            int l = 0, q = 0;
            const int state = reduce(B, U, V, l, q);
            if (state == 0) break;
            if (state == 1) {
                runL = -1;
                continue;
            }
            if (!exceptional) {
                if (l != runL || q != runQ) {
                    runL = l;
                    runQ = q;
                    runSteps = 0;
                }
                if (iteration >= budget) {
                    if (saved) {
                        B = savedB;
                        if (U) *U = savedU;
                        if (V) *V = savedV;
                        l = savedL;
                        q = savedQ;
                    }
                    exceptional = true;
                } else if (++runSteps > kSvdStallSteps && !saved) {
                    savedB = B;
                    if (U) savedU = *U;
                    if (V) savedV = *V;
                    savedL = l;
                    savedQ = q;
                    saved = true;
                }
            }
            if (exceptional)
                exceptionalStep(B, U, V, l, q);
            else
                regularStep(B, U, V, l, q);
        }

        Vector<T> s(p);
        for (int k = 0; k < p; ++k) s[k] = B[k][k];
        for (int k = 0; k < p; ++k) {
            if (s[k] < 0) {
                s[k] = -s[k];
                if (U)
                    for (int j = 0; j < n; ++j) (*U)[k][j] = -(*U)[k][j];
            }
        }
        if (exponent != 0)
            for (int k = 0; k < p; ++k) s[k] = std::ldexp(s[k], exponent);
        return s;
    }
}

template <typename T>
Matrix<T> Matrix<T>::pinverse() const {
    static const char* const call = "Matrix<T> Matrix<T>::pinverse() const";
    if constexpr (ElementTraits<T>::isReal) {
        const int n = size1;
        const int p = size2;
        SquareMatrix<T> U, V;
        Vector<T> s;
        try {
            s = svd(&U, &V);
        } catch (const Exception& e) {
            rethrowAsException(e, call);
        }
        // No columns: the pseudo-inverse has no rows.
        if (p == 0) return Matrix<T>(0, static_cast<unsigned int>(n));
        const T tol = negligibleSingularValue(n, s.max());
        for (int j = 0; j < p; ++j) {
            if (tol > s[j] || s[j] == 0)
                U[j].setZeros();
            else
                for (int i = 0; i < n; ++i) U[j][i] = U[j][i] / s[j];
        }
        return V * U.copy(0, p - 1, 0, n - 1);
    } else if constexpr (!refuses::realOrByte<T>) {
        // The decomposition refuses the type; its error leaves as a plain
        // Exception carrying this member's call entry.
        try {
            svd(nullptr, nullptr);
        } catch (const Exception& e) {
            rethrowAsException(e, call);
        }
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
        SquareMatrix<T> U, V;
        Vector<T> s;
        try {
            s = svd(&U, &V);
        } catch (const Exception& e) {
            rethrowAsException(e, call);
        }
        // A b of the wrong length is refused by the first scalar product;
        // where every singular value counts as zero b is never read, so it
        // is refused here instead.
        bool readB = false;
        Vector<T> y(p);
        if (p > 0) {
            const T tol = negligibleSingularValue(n, s.max());
            for (int j = 0; j < p; ++j) {
                if (tol > s[j] || s[j] == 0) {
                    y[j] = T(0);
                } else {
                    y[j] = U[j].scalarProduct(b) / s[j];
                    readB = true;
                }
            }
        }
        if (!readB && b.getSize() != n)
            throwError<SizeError>(call, "The two vectors have different sizes");
        if (p == 0) return Vector<T>();
        return V * y;
    } else {
        (void)b;
        try {
            svd(nullptr, nullptr);
        } catch (const Exception& e) {
            rethrowAsException(e, call);
        }
        return Vector<T>();
    }
}

// ---- instantiation ----------------------------------------------------------

#define SHAPEKIT_INSTANTIATE_MATRIX(T) template class Matrix<T>;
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
