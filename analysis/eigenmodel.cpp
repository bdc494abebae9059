#include "analysis/eigenmodel.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "linalg/binaryscaling.h"
#include "linalg/rowkernels.h"
#include "shape/shaperows.h"
#include "support/elementtraits.h"
#include "support/usageerror.h"
#include "support/valueerror.h"

namespace {

// A short C format holding one %d, applied to k; 64 characters hold any int.
std::string formatIndex(const char* format, int k) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, format, k);
    return buffer;
}

// The first elements of the rows of m, for the kernels.
template <typename T>
std::vector<T*> rowsOf(Matrix<T>& m) {
    std::vector<T*> rows(static_cast<std::size_t>(m.getSize1()));
    for (int i = 0; i < m.getSize1(); ++i) rows[i] = m[i].data();
    return rows;
}

// Divides the upper triangle of the square matrix m by count and mirrors it
// into the lower one.
template <typename T>
void scaleSymmetric(SquareMatrix<T>& m, T count) {
    const int n = m.getSize1();
    for (int a = 0; a < n; ++a)
        for (int b = a; b < n; ++b) {
            m[a][b] = m[a][b] / count;
            m[b][a] = m[a][b];
        }
}

// The mean of the n rows that row(i) points to, d elements each, summed in
// order in T: the residual that centring on a rounded mean leaves, which is
// zero in exact arithmetic. Far from the origin x_i - mean is exact while the
// mean is rounded, so every centred vector carries the same error, the mean's
// rounding, which this measures to the rounding of the centred values. Where
// the sum is not finite (the data are not, or so large that their squares
// are not either) the correction is left out: 0.
template <typename T, class Row>
Vector<T> meanOfRows(int n, int d, Row row) {
    Vector<T> r(static_cast<unsigned int>(d));
    r.setZeros();
    T* s = r.data();
    for (int i = 0; i < n; ++i) {
        const T* x = row(i);
        for (int a = 0; a < d; ++a) s[a] += x[a];
    }
    const T count = static_cast<T>(n);
    for (int a = 0; a < d; ++a) s[a] = std::isfinite(s[a]) ? s[a] / count : T(0);
    return r;
}

// The eigenvectors come as the columns of m; turned into its rows in place.
template <typename T>
void transposeSquare(SquareMatrix<T>& m) {
    const int n = m.getSize1();
    for (int a = 0; a < n; ++a)
        for (int b = a + 1; b < n; ++b) std::swap(m[a][b], m[b][a]);
}

}  // namespace

template <typename T>
Eigenmodel<T>::Eigenmodel() = default;

template <typename T>
Eigenmodel<T>::~Eigenmodel() = default;

template <typename T>
void Eigenmodel<T>::setShapeSet(const ShapeSet<T>& set) {
    shapeSet = set;
}

template <typename T>
void Eigenmodel<T>::requireShapes(const char* where) const {
    if (shapeSet.getNumShapes() < 1) throwError<UsageError>(where, "Empty shape set");
}

template <typename T>
void Eigenmodel<T>::requireResults(const char* where) const {
    if (!eigenvectorMatrix) throwError<UsageError>(where, "No analysis has been run");
}

template <typename T>
Shape<T>* Eigenmodel<T>::shapeFrom(const Vector<T>& coordinates) const {
    std::unique_ptr<Shape<T>> shape(shapeSet[0]->clone());
    shape->detach();
    shape->fromVector(coordinates);
    return shape.release();
}

template <typename T>
void Eigenmodel<T>::run() {
    requireShapes("void Eigenmodel<T>::run()");
    // Shape 0 chooses the form; a set the mean refuses is refused first.
    ShapeRows<T>(shapeSet).requireOneKind();
    const int d = shapeSet[0]->getNumVertices() * shapeSet[0]->getSpace();
    if (shapeSet.getNumShapes() < d)
        runReducedForm();
    else
        runFullForm();
}

template <typename T>
void Eigenmodel<T>::runFullForm() {
    requireShapes("void Eigenmodel<T>::runFullForm()");
    const int n = shapeSet.getNumShapes();
    // Everything is computed aside and committed only once all has succeeded.
    const ShapeRows<T> rows(shapeSet);
    Vector<T> mean = rows.mean();
    const int d = mean.getSize();

    // The centred vectors are taken less their own mean, so that they sum
    // to zero to their own rounding and not to the mean's.
    std::vector<T> one(static_cast<std::size_t>(d));
    Vector<T> residual = meanOfRows<T>(n, d, [&](int i) {
        rows.centred(i, mean, one.data());
        return one.data();
    });

    // Sum of the outer products c_i c_i^T of the centred vectors, in shape
    // order, formed again from the vectors times 2^-shift when it passes the
    // largest finite value; the lower half mirrors the upper.
    SquareMatrix<T> cov(static_cast<unsigned int>(d));
    const int shift = rowkernels::outerProductsInRange<T>(rowsOf<T>(cov).data(), n, d, [&](int i, T* c) {
        rows.centred(i, mean, c, residual.data());
    });
    scaleSymmetric(cov, static_cast<T>(n));

    Vector<T> values;
    SquareMatrix<T> vectors;
    cov.eigenJacobi(values, vectors, true);
    SquareMatrix<T>().swap(cov);
    // Scaled back: a variance past the largest finite value becomes an
    // infinity.
    if (shift != 0) binaryscaling::scale(values.data(), d, 2 * shift);
    transposeSquare(vectors);
    std::unique_ptr<Matrix<T>> result(new SquareMatrix<T>());
    result->swap(vectors);

    meanVector.swap(mean);
    centringResidual.swap(residual);
    eigenvalueVector.swap(values);
    eigenvectorMatrix.swap(result);
}

template <typename T>
void Eigenmodel<T>::runReducedForm() {
    requireShapes("void Eigenmodel<T>::runReducedForm()");
    const int n = shapeSet.getNumShapes();
    const ShapeRows<T> rows(shapeSet);
    Vector<T> mean = rows.mean();
    const int d = mean.getSize();

    // Row i of x is the centred vector of shape i (column i of X), taken
    // less the mean of the centred vectors so that they sum to zero to their
    // own rounding; the eigenvectors later take the rows' place.
    std::unique_ptr<Matrix<T>> result(new Matrix<T>(static_cast<unsigned int>(n), static_cast<unsigned int>(d)));
    Matrix<T>& x = *result;
    for (int i = 0; i < n; ++i) rows.centred(i, mean, x[i].data());
    Vector<T> residual = meanOfRows<T>(n, d, [&](int i) { return x[i].data(); });
    for (int i = 0; i < n; ++i) x[i] -= residual;
    const std::vector<T*> xRows = rowsOf(x);

    // Gram matrix X^T X / n, decomposed with the direction in which all
    // shapes move alike split off: row k of e is its eigenvector of
    // eigenvalue k, the ones direction's row zero.
    const T count = static_cast<T>(n);
    Vector<T> values;
    SquareMatrix<T> e;
    int ones;
    // The rows of x are the centred vectors times 2^-shift, and the
    // eigenvalues the variances times 2^(-2 shift), until they are scaled
    // back at the end: a shape far out, |c_i|^2 being up to n times the
    // variance, passes the largest finite value first.
    int shift = 0;
    {
        SquareMatrix<T> gram(static_cast<unsigned int>(n));
        shift = rowkernels::gramInRange(rowsOf<T>(gram).data(), xRows.data(), n, d);
        scaleSymmetric(gram, count);
        ones = gram.eigenJacobiWithoutOnes(values, e);
    }

    // Row k becomes column k of X E, the covariance eigenvector of
    // eigenvalue k: the sum over i of e[k][i] x_i, in the order of i.
    rowkernels::combineRows(xRows.data(), rowsOf<T>(e).data(), n, d);
    x[ones].setZeros();

    // |X e_k|^2 / n is the data's variance along row k, measured from the
    // centred vectors themselves, far more accurately than the Gram matrix's
    // eigenvalues (uncertain by some eps * lmax). A variance not above
    // eps/2 * lmax is not resolvable at T's precision: the row is a null
    // direction of a rank-deficient set, its eigenvector rounding noise, so
    // it is set to zero rather than normalised into meaningless scores. The
    // bound follows T's precision and the largest eigenvalue, not the number
    // of shapes; eigenvalues stay as computed, slightly negative ones at the
    // rounding floor included.
    T largest = T(0);
    for (int k = 0; k < n; ++k)
        if (values[k] > largest) largest = values[k];
    const T floor = std::numeric_limits<T>::epsilon() / T(2) * largest;
    for (int k = 0; k < n; ++k) {
        Vector<T>& v = x[k];
        const T squares = v.snorm();
        if (!std::isfinite(squares)) {
            // Past the largest finite value (a variance near the top of the
            // range, far above the floor): normalised once scaled by the
            // power of two that brings its largest element below 1.
            const T big = binaryscaling::largestMagnitude(v.data(), d);
            binaryscaling::scale(v.data(), d, -binaryscaling::exponent(big));
            v /= std::sqrt(v.snorm());
        } else if (squares / count <= floor) {
            v.setZeros();
        } else {
            v /= std::sqrt(squares);
        }
    }
    // Scaled back: a variance past the largest finite value becomes an
    // infinity.
    if (shift != 0) binaryscaling::scale(values.data(), n, 2 * shift);

    meanVector.swap(mean);
    centringResidual.swap(residual);
    eigenvalueVector.swap(values);
    eigenvectorMatrix.swap(result);
}

template <typename T>
Shape<T>* Eigenmodel<T>::averageShape() const {
    requireResults("Shape<T>* Eigenmodel<T>::averageShape() const");
    return shapeFrom(meanVector);
}

template <typename T>
DataSet Eigenmodel<T>::eigenValues() const {
    // The sum refuses an empty vector (before a run). The running sums add
    // in its order, so the last cumulative proportion is exactly 1.
    const T sum = eigenvalueVector.sum();
    DataSet table;
    table.setValues<T>("eigenValues", eigenvalueVector);
    table.setValues<T>("propVariance", eigenvalueVector / sum);
    table.setValues<T>("cpropVariance", eigenvalueVector.csum() / sum);
    return table;
}

template <typename T>
DataSet Eigenmodel<T>::scores() const {
    requireResults("DataSet Eigenmodel<T>::scores() const");
    const int n = shapeSet.getNumShapes();
    const int m = eigenvalueVector.getSize();
    const Matrix<T>& e = *eigenvectorMatrix;
    const int d = meanVector.getSize();
    DataSet table;
    for (int i = 0; i < n; ++i) {
        const std::string& name = shapeSet[i]->getName();
        table.setValue<std::string>("Shape", i, name.empty() ? formatIndex("<shape%d>", i) : name);
    }

    // Score (i, k) = c_i . e_k, summed over the coordinates in order. Shapes
    // go a group at a time and coordinates a band at a time: the band of the
    // group's centred vectors is read straight from the shapes into a panel,
    // one lane per shape, so that one element of e_k adds its term to the
    // scores of the whole group at once while the panel stays in cache. A
    // short last group is padded with zeros whose scores are dropped; a set
    // smaller than a group is one group of n lanes.
    const int width = std::min(n, rowkernels::kTileWidth);
    const int band = rowkernels::kPanelRows;
    const ShapeRows<T> rows(shapeSet);
    typename ShapeRows<T>::Panel panel(rows, meanVector, width, band, centringResidual.data());
    std::vector<T> sums(static_cast<std::size_t>(m) * width);
    std::vector<const T*> bands(static_cast<std::size_t>(m));
    std::vector<Vector<T>> columns(static_cast<std::size_t>(m));
    for (Vector<T>& column : columns) column.setSize(n);
    for (int i0 = 0; i0 < n; i0 += width) {
        const int g = std::min(n - i0, width);
        panel.start(i0, g);
        std::fill(sums.begin(), sums.end(), T(0));
        for (int a0 = 0; a0 < d; a0 += band) {
            const int w = std::min(d - a0, band);
            for (int k = 0; k < m; ++k) bands[k] = e[k].data() + a0;
            rowkernels::tile(sums.data(), bands.data(), m, panel.next(w), w, width);
        }
        panel.finish();
        for (int k = 0; k < m; ++k) {
            const T* from = &sums[static_cast<std::size_t>(k) * width];
            std::copy(from, from + g, columns[k].data() + i0);
        }
    }
    // Each column moves into the table without a copy, in order, after the
    // names; the table already counts n rows.
    for (int k = 0; k < m; ++k) table.data<T>(formatIndex("PC%d", k)).swap(columns[k]);
    return table;
}

template <typename T>
Shape<T>* Eigenmodel<T>::principalModeShape(int k, float factor) const {
    return shapeFrom(modeVector(k, factor, "Shape<T>* Eigenmodel<T>::principalModeShape(int, float) const"));
}

template <typename T>
Vector<T> Eigenmodel<T>::principalModeVector(int k, float factor) const {
    return modeVector(k, factor, "Vector<T> Eigenmodel<T>::principalModeVector(int, float) const");
}

template <typename T>
Vector<T> Eigenmodel<T>::modeVector(int k, float factor, const char* where) const {
    requireResults(where);
    if (k < 0 || k >= eigenvalueVector.getSize()) throwError<ValueError>(where, "Mode index out of range");
    const T s = std::sqrt(eigenvalueVector[k]);
    const T f = static_cast<T>(factor);
    const Vector<T>& ek = (*eigenvectorMatrix)[k];
    const int d = meanVector.getSize();
    Vector<T> p(static_cast<unsigned int>(d));
    for (int a = 0; a < d; ++a) {
        T w = ek[a] * f;
        w = w * s;
        p[a] = meanVector[a] + w;
    }
    return p;
}

template <typename T>
SquareMatrix<T> Eigenmodel<T>::getEigenVectors() const {
    requireResults("SquareMatrix<T> Eigenmodel<T>::getEigenVectors() const");
    return SquareMatrix<T>(*eigenvectorMatrix);
}

#define SHAPEKIT_INSTANTIATE_EIGENMODEL(T) template class Eigenmodel<T>;
SHAPEKIT_REAL_TYPES(SHAPEKIT_INSTANTIATE_EIGENMODEL)
#undef SHAPEKIT_INSTANTIATE_EIGENMODEL
