#include "analysis/eigenmodel.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "linalg/rowkernels.h"
#include "shape/constvertexiterator.h"
#include "support/elementtraits.h"
#include "support/sizeerror.h"
#include "support/usageerror.h"
#include "support/valueerror.h"

namespace {

const char* const kNoResults = "No analysis has been run";

// Shapes whose centred vectors are combined together while the rows they
// feed stay in cache.
constexpr int kShapeGroup = 32;
// Elements in a band of coordinates across all shapes (256 KiB of float),
// kept in cache while a product runs over it.
const int kBandElements = 65536;

// The score kernel below is built for AVX-512, AVX2 and plain SSE2; the
// loader picks the form the processor runs. Vector operations are the IEEE
// operations of every lane without fused multiply-add, so each score gets
// exactly the value of the scalar loop.
#if defined(__GNUC__) && defined(__x86_64__) && !defined(__clang__)
#define SHAPEKIT_SCORE_CLONES __attribute__((target_clones("avx512f", "avx2", "default")))
#define SHAPEKIT_SCORE_INLINE __attribute__((always_inline))
#else
#define SHAPEKIT_SCORE_CLONES
#define SHAPEKIT_SCORE_INLINE
#endif

typedef float FloatBlock __attribute__((vector_size(64)));
typedef double DoubleBlock __attribute__((vector_size(64)));

// Scores of a full group of kShapeGroup shapes for K eigenvectors: with the
// group's centred vectors laid out coordinate by coordinate in x (w rows of
// kShapeGroup) and e[k] the matching coordinates of eigenvector k,
// s[k][g] := s[k][g] + x[a][g] * e[k][a] for a = 0 .. w-1 in order. The
// K x kShapeGroup sums stay in registers over the whole band. Inlined into
// each processor's form of scoreTile, so that it is compiled for it.
template <typename T, typename Block, int K>
SHAPEKIT_SCORE_INLINE inline void scoreRows(T* s, const T* const* e, const T* x, int w) {
    constexpr int lanes = static_cast<int>(sizeof(Block) / sizeof(T));
    constexpr int blocks = kShapeGroup / lanes;
    static_assert(blocks * lanes == kShapeGroup, "a group fills whole vectors");
    Block sums[K][blocks];
    for (int k = 0; k < K; ++k)
        for (int q = 0; q < blocks; ++q) std::memcpy(&sums[k][q], s + k * kShapeGroup + q * lanes, sizeof(Block));
    for (int a = 0; a < w; ++a) {
        Block xa[blocks];
        for (int q = 0; q < blocks; ++q) std::memcpy(&xa[q], x + a * kShapeGroup + q * lanes, sizeof(Block));
        for (int k = 0; k < K; ++k) {
            const T f = e[k][a];
            for (int q = 0; q < blocks; ++q) sums[k][q] = sums[k][q] + xa[q] * f;
        }
    }
    for (int k = 0; k < K; ++k)
        for (int q = 0; q < blocks; ++q) std::memcpy(s + k * kShapeGroup + q * lanes, &sums[k][q], sizeof(Block));
}

// scoreRows for eigenvectors 0 .. rows-1, s holding kShapeGroup sums per
// eigenvector.
template <typename T, typename Block>
SHAPEKIT_SCORE_INLINE inline void scoreTileWide(T* s, const T* const* e, int rows, const T* x, int w) {
    int k = 0;
    for (; k + 8 <= rows; k += 8) scoreRows<T, Block, 8>(s + k * kShapeGroup, e + k, x, w);
    for (; k + 4 <= rows; k += 4) scoreRows<T, Block, 4>(s + k * kShapeGroup, e + k, x, w);
    for (; k < rows; ++k) scoreRows<T, Block, 1>(s + k * kShapeGroup, e + k, x, w);
}

SHAPEKIT_SCORE_CLONES void scoreTile(float* s, const float* const* e, int rows, const float* x, int w) {
    scoreTileWide<float, FloatBlock>(s, e, rows, x, w);
}

SHAPEKIT_SCORE_CLONES void scoreTile(double* s, const double* const* e, int rows, const double* x, int w) {
    scoreTileWide<double, DoubleBlock>(s, e, rows, x, w);
}

template <typename T>
void scoreTile(T* s, const T* const* e, int rows, const T* x, int w) {
    for (int k = 0; k < rows; ++k)
        for (int a = 0; a < w; ++a)
            for (int g = 0; g < kShapeGroup; ++g)
                s[k * kShapeGroup + g] = s[k * kShapeGroup + g] + x[a * kShapeGroup + g] * e[k][a];
}

// The centred coordinates of one shape, read a band at a time straight from
// its vertices in the order of its shape vector, with the checks of
// Shape<T>::toVector and of the subtraction of the mean.
template <typename T>
class CentredWalk {
public:
    CentredWalk(const Shape<T>& shape, int d) : it(shape), space(shape.getSpace()), vertices(shape.getNumVertices()) {
        if (vertices * space != d)
            throwError<SizeError>("Vector<T> Vector<T>::operator-(const Vector&) const",
                                  "Incompatible vector dimensions");
        fetch();
    }

    // The next count coordinates minus mean[0 .. count-1], to out[t * stride].
    void take(T* out, std::size_t stride, int count, const T* mean) {
        for (int t = 0; t < count; ++t) {
            if (component == space) advance();
            out[t * stride] = v[component] - mean[t];
            ++component;
        }
    }

    // After the last coordinate: refuses a walk that goes on.
    void finish() {
        if (vertices > 0) advance();
    }

private:
    void advance() {
        it++;
        ++vertex;
        fetch();
    }

    // The vertex the walk is on; a vertex beyond the count, a short one or
    // a walk that ends early is refused as toVector refuses it.
    void fetch() {
        component = 0;
        int size = 0;
        const bool on = it.currentCoordinates(v, size);
        if (vertex < vertices && (!on || size < space))
            throwError<SizeError>("Vector<T> Shape<T>::toVector() const", "Incompatible vector dimensions");
        if (vertex >= vertices && on)
            throwError<SizeError>("Vector<T> Shape<T>::toVector() const", "Incompatible vector dimensions");
    }

    ConstVertexIterator<T> it;
    const int space;
    const int vertices;
    int vertex = 0;
    int component = 0;
    const T* v = nullptr;
};

// A short C format holding one %d, applied to k; 64 characters hold any int.
std::string formatIndex(const char* format, int k) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, format, k);
    return buffer;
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
void Eigenmodel<T>::requireResults(const char* where) const {
    if (!eigenvectorMatrix) throwError<UsageError>(where, kNoResults);
}

template <typename T>
Vector<T> Eigenmodel<T>::computeMean() const {
    std::unique_ptr<Shape<T>> average(shapeSet.average());
    return average->toVector();
}

template <typename T>
void Eigenmodel<T>::centred(int i, const Vector<T>& mean, T* out) const {
    const int d = mean.getSize();
    CentredWalk<T> walk(*shapeSet[i], d);
    walk.take(out, 1, d, mean.data());
    walk.finish();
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
    const int n = shapeSet.getNumShapes();
    if (n < 1) throwError<UsageError>("void Eigenmodel<T>::run()", "Empty shape set");
    // Shape 0 chooses the form; a null one is refused by the averaging, as
    // every null entry is.
    if (!shapeSet[0]) computeMean();
    const int vertices = shapeSet[0]->getNumVertices();
    const int d = vertices * shapeSet[0]->getSpace();
    if (n < d)
        runReducedForm();
    else
        runFullForm();
}

template <typename T>
void Eigenmodel<T>::runFullForm() {
    const int n = shapeSet.getNumShapes();
    if (n < 1) throwError<UsageError>("void Eigenmodel<T>::runFullForm()", "Empty shape set");
    // Everything is computed aside and committed only once all has succeeded.
    Vector<T> mean = computeMean();
    const int d = mean.getSize();

    // Sum of the outer products c_i c_i^T, in shape order. The product is
    // symmetric element by element, so the lower half mirrors the upper.
    // Shapes are taken a group at a time, so that a row of the sum receives
    // the terms of the whole group while it is in cache; each element still
    // adds its terms in shape order.
    SquareMatrix<T> cov(static_cast<unsigned int>(d));
    cov.setZeros();
    // The group's centred vectors, one after the other.
    std::vector<T> group(static_cast<std::size_t>(std::min(n, kShapeGroup)) * d);
    for (int i0 = 0; i0 < n; i0 += kShapeGroup) {
        const int g = std::min(n, i0 + kShapeGroup) - i0;
        for (int j = 0; j < g; ++j) centred(i0 + j, mean, group.data() + static_cast<std::size_t>(j) * d);
        for (int a = 0; a < d; ++a) {
            T* row = cov[a].data();
            for (int j = 0; j < g; ++j) {
                const T* c = group.data() + static_cast<std::size_t>(j) * d;
                rowkernels::addScaled(row + a, c[a], c + a, d - a);
            }
        }
    }
    const T count = static_cast<T>(n);
    for (int a = 0; a < d; ++a)
        for (int b = a; b < d; ++b) {
            cov[a][b] = cov[a][b] / count;
            cov[b][a] = cov[a][b];
        }

    Vector<T> values;
    SquareMatrix<T> vectors;
    cov.eigenJacobi(values, vectors, true);
    SquareMatrix<T>().swap(cov);
    // The eigenvectors come as columns; turned into rows in place.
    for (int a = 0; a < d; ++a)
        for (int b = a + 1; b < d; ++b) std::swap(vectors[a][b], vectors[b][a]);
    std::unique_ptr<Matrix<T>> rows(new SquareMatrix<T>());
    rows->swap(vectors);

    meanVector.swap(mean);
    eigenvalueVector.swap(values);
    eigenvectorMatrix.swap(rows);
}

template <typename T>
void Eigenmodel<T>::runReducedForm() {
    const int n = shapeSet.getNumShapes();
    if (n < 1) throwError<UsageError>("void Eigenmodel<T>::runReducedForm()", "Empty shape set");
    Vector<T> mean = computeMean();
    const int d = mean.getSize();

    // Column i of X is the centred vector of shape i, held as row i of the
    // matrix that the eigenvectors later replace band by band.
    std::unique_ptr<Matrix<T>> rows(new Matrix<T>(static_cast<unsigned int>(n),
                                                  static_cast<unsigned int>(d)));
    Matrix<T>& x = *rows;
    for (int i = 0; i < n; ++i) centred(i, mean, x[i].data());

    // Gram matrix X^T X / n, each element summed over the coordinates in
    // order, by the score kernel: for a group of kShapeGroup vectors j, the
    // band of the group is laid out coordinate by coordinate, and every
    // vector i up to the group's last takes its products with all of the
    // group at once (elements j >= i are kept), the sums staying in
    // registers over the band.
    const T count = static_cast<T>(n);
    Vector<T> values;
    SquareMatrix<T> e;
    {
        std::vector<T> sums(static_cast<std::size_t>(n) * n, T(0));
        {
            const int band = std::max(16, kBandElements / kShapeGroup);
            // Lanes past the last vector of a short group stay zero.
            std::vector<T> across(static_cast<std::size_t>(std::min(band, d)) * kShapeGroup, T(0));
            std::vector<T> group;
            std::vector<const T*> bandOf(static_cast<std::size_t>(n));
            for (int j0 = 0; j0 < n; j0 += kShapeGroup) {
                const int g = std::min(n - j0, kShapeGroup);
                const int rows = j0 + g;
                group.assign(static_cast<std::size_t>(rows) * kShapeGroup, T(0));
                for (int a0 = 0; a0 < d; a0 += band) {
                    const int w = std::min(d, a0 + band) - a0;
                    for (int jj = 0; jj < g; ++jj) {
                        const T* xj = x[j0 + jj].data() + a0;
                        for (int t = 0; t < w; ++t) across[static_cast<std::size_t>(t) * kShapeGroup + jj] = xj[t];
                    }
                    for (int i = 0; i < rows; ++i) bandOf[i] = x[i].data() + a0;
                    scoreTile(group.data(), bandOf.data(), rows, across.data(), w);
                }
                for (int i = 0; i < rows; ++i)
                    for (int jj = std::max(0, i - j0); jj < g; ++jj)
                        sums[static_cast<std::size_t>(i) * n + j0 + jj] = group[static_cast<std::size_t>(i) * kShapeGroup + jj];
            }
        }
        SquareMatrix<T> gram(static_cast<unsigned int>(n));
        for (int i = 0; i < n; ++i)
            for (int j = i; j < n; ++j) {
                gram[i][j] = sums[static_cast<std::size_t>(i) * n + j] / count;
                gram[j][i] = gram[i][j];
            }
        std::vector<T>().swap(sums);
        gram.eigenJacobi(values, e, true);
    }

    // Row k of the result is column k of X E, the covariance eigenvector of
    // eigenvalue k, normalised: row k = sum over i of e[i][k] x_i, the terms
    // added in the order of i, for every k, the rows taking the place of the
    // centred vectors. Coordinates go kShapeGroup at a time: that chunk of
    // every centred vector is laid out vector after vector, and the score
    // kernel, with the roles of shapes and coordinates exchanged, sums the
    // chunk of all rows at once while the sums stay in registers.
    {
        // The eigenvectors come as columns; turned into rows in place.
        for (int i = 0; i < n; ++i)
            for (int k = i + 1; k < n; ++k) std::swap(e[i][k], e[k][i]);
        std::vector<const T*> column(static_cast<std::size_t>(n));
        for (int k = 0; k < n; ++k) column[k] = e[k].data();
        std::vector<T> chunk(static_cast<std::size_t>(n) * kShapeGroup, T(0));
        std::vector<T> sums(static_cast<std::size_t>(n) * kShapeGroup);
        for (int a0 = 0; a0 < d; a0 += kShapeGroup) {
            // Each lane is summed on its own: in a short last chunk the
            // lanes past the end hold what they held and are dropped.
            const int w = std::min(d - a0, kShapeGroup);
            for (int i = 0; i < n; ++i)
                std::copy(x[i].data() + a0, x[i].data() + a0 + w, &chunk[static_cast<std::size_t>(i) * kShapeGroup]);
            std::fill(sums.begin(), sums.end(), T(0));
            scoreTile(sums.data(), column.data(), n, chunk.data(), n);
            for (int k = 0; k < n; ++k) {
                const T* from = &sums[static_cast<std::size_t>(k) * kShapeGroup];
                std::copy(from, from + w, x[k].data() + a0);
            }
        }
    }

    // |X e_k|^2 / n is the data's variance along row k, measured from the
    // centred vectors themselves, so it is accurate far below the rounding of
    // the Gram matrix, whose eigenvalues are uncertain by some eps * lmax. A
    // variance not above eps/2 * lmax, about half a unit in the last place
    // of lmax, is not resolvable at T's precision: the row is the null
    // direction that centring leaves (the centred vectors sum to zero) or
    // another null direction of a rank-deficient set, its eigenvector is
    // rounding noise, and normalising it would make a unit row with
    // meaningless scores, so it is set to zero. A real component carries its
    // variance however close its eigenvalue lies to the rounding, and is
    // kept. The bound follows T's precision and the largest eigenvalue, not
    // the number of shapes. Eigenvalues stay as computed, slightly negative
    // ones at the rounding floor included.
    T largest = T(0);
    for (int k = 0; k < n; ++k)
        if (values[k] > largest) largest = values[k];
    const T floor = std::numeric_limits<T>::epsilon() / T(2) * largest;
    for (int k = 0; k < n; ++k) {
        Vector<T>& v = (*rows)[k];
        T squares = T(0);
        for (int a = 0; a < d; ++a) squares = squares + v[a] * v[a];
        if (squares / count <= floor) {
            std::fill(v.data(), v.data() + d, T(0));
            continue;
        }
        const T norm = std::sqrt(squares);
        for (int a = 0; a < d; ++a) v[a] = v[a] / norm;
    }

    meanVector.swap(mean);
    eigenvalueVector.swap(values);
    eigenvectorMatrix.swap(rows);
}

template <typename T>
Shape<T>* Eigenmodel<T>::averageShape() const {
    requireResults("Shape<T>* Eigenmodel<T>::averageShape() const");
    return shapeFrom(meanVector);
}

template <typename T>
DataSet Eigenmodel<T>::eigenValues() const {
    // Before a run there is no eigenvalue: the sum of none is refused.
    const int m = eigenvalueVector.getSize();
    if (m == 0) throwError<SizeError>("T Vector<T>::sum() const", "This vector is empty.");
    // Sum and running sums added in the same order, so the last running sum
    // equals the sum and the last cumulative proportion is exactly 1.
    Vector<T> running(static_cast<unsigned int>(m));
    T sum = T(0);
    for (int k = 0; k < m; ++k) {
        sum = (k == 0) ? eigenvalueVector[0] : sum + eigenvalueVector[k];
        running[k] = sum;
    }
    Vector<T> prop(static_cast<unsigned int>(m));
    Vector<T> cprop(static_cast<unsigned int>(m));
    for (int k = 0; k < m; ++k) {
        prop[k] = eigenvalueVector[k] / sum;
        cprop[k] = running[k] / sum;
    }
    DataSet table;
    table.setValues<T>("eigenValues", eigenvalueVector);
    table.setValues<T>("propVariance", prop);
    table.setValues<T>("cpropVariance", cprop);
    return table;
}

template <typename T>
DataSet Eigenmodel<T>::scores() const {
    requireResults("DataSet Eigenmodel<T>::scores() const");
    const int n = shapeSet.getNumShapes();
    const int m = eigenvalueVector.getSize();
    const Matrix<T>& e = *eigenvectorMatrix;
    const int d = meanVector.getSize();
    // Score (i, k) = c_i . e_k, summed over the coordinates in order, built
    // in column k of the table. Shapes go a group at a time and coordinates
    // a band at a time: the band of the group's centred vectors is laid out
    // coordinate by coordinate in `across`, read straight from the shapes,
    // so that one element of e_k adds its term to the scores of the whole
    // group at once while the band stays in cache.
    DataSet table;
    for (int i = 0; i < n; ++i) {
        const std::string& name = shapeSet[i]->getName();
        table.setValue<std::string>("Shape", i, name.empty() ? formatIndex("<shape%d>", i) : name);
    }
    std::vector<Vector<T>> columns(static_cast<std::size_t>(m));
    for (Vector<T>& column : columns) {
        column.setSize(n);
        std::fill(column.data(), column.data() + n, T(0));
    }
    const int band = std::max(16, kBandElements / kShapeGroup);
    // Groups of kShapeGroup shapes; the last one, when short, is padded with
    // zeros whose scores are dropped. A smaller set is one group of n.
    const int width = std::min(n, kShapeGroup);
    std::vector<T> across(static_cast<std::size_t>(std::min(band, d)) * width, T(0));
    std::vector<T> sums;
    std::vector<const T*> bandOf(static_cast<std::size_t>(m));
    std::vector<std::unique_ptr<CentredWalk<T>>> walks;
    for (int i0 = 0; i0 < n; i0 += width) {
        const int g = std::min(n, i0 + width) - i0;
        walks.clear();
        for (int i = i0; i < i0 + g; ++i) walks.emplace_back(new CentredWalk<T>(*shapeSet[i], d));
        if (width == kShapeGroup) sums.assign(static_cast<std::size_t>(m) * kShapeGroup, T(0));
        for (int a0 = 0; a0 < d; a0 += band) {
            const int w = std::min(d, a0 + band) - a0;
            for (int j = 0; j < g; ++j) walks[j]->take(&across[j], width, w, meanVector.data() + a0);
            if (width == kShapeGroup) {
                for (int j = g; j < width; ++j)
                    for (int t = 0; t < w; ++t) across[static_cast<std::size_t>(t) * width + j] = T(0);
                for (int k = 0; k < m; ++k) bandOf[k] = e[k].data() + a0;
                scoreTile(sums.data(), bandOf.data(), m, across.data(), w);
                continue;
            }
            for (int k = 0; k < m; ++k) {
                T* s = columns[k].data();
                const T* ek = e[k].data() + a0;
                for (int t = 0; t < w; ++t)
                    rowkernels::addScaled(s, ek[t], &across[static_cast<std::size_t>(t) * width], width);
            }
        }
        for (const auto& walk : walks) walk->finish();
        if (width == kShapeGroup)
            for (int k = 0; k < m; ++k) {
                const T* from = &sums[static_cast<std::size_t>(k) * kShapeGroup];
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
    static const char* const where = "Shape<T>* Eigenmodel<T>::principalModeShape(int, float) const";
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
    return shapeFrom(p);
}

template <typename T>
SquareMatrix<T> Eigenmodel<T>::getEigenVectors() const {
    requireResults("SquareMatrix<T> Eigenmodel<T>::getEigenVectors() const");
    return SquareMatrix<T>(*eigenvectorMatrix);
}

#define SHAPEKIT_INSTANTIATE_EIGENMODEL(T) template class Eigenmodel<T>;
SHAPEKIT_REAL_TYPES(SHAPEKIT_INSTANTIATE_EIGENMODEL)
#undef SHAPEKIT_INSTANTIATE_EIGENMODEL
