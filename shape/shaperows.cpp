#include "shape/shaperows.h"

#include <cmath>
#include <vector>

#include "stack/quadmesh.h"
#include "support/elementtraits.h"
#include "support/sizeerror.h"
#include "support/usageerror.h"

namespace {

const char* const kAverage = "Shape<T>& ShapeSet<T>::average() const";

// The refusal of Shape<T>::operator+= and operator-=, each with its own
// signature.
template <typename T>
void requireCompatible(const Shape<T>& a, const Shape<T>& b, const char* where) {
    if (a.getShapeType() != b.getShapeType() || a.getSpace() != b.getSpace() || a.getSize() != b.getSize())
        throwError<UsageError>(where, "Shapes are not compatible for addition");
}

}  // namespace

template <typename T>
ShapeRows<T>::ShapeRows(const ShapeSet<T>& s) : set(s) {}

template <typename T>
void ShapeRows<T>::requireOneKind() const {
    const int n = set.getNumShapes();
    for (int i = 0; i < n; ++i)
        if (!set[i]) refuseNullShape(kAverage);
    if (!set.onlyShapeType(set[0]->getShapeType()))
        throwError<UsageError>(kAverage, "Shapes in this set are not of the same type");
}

template <typename T>
bool ShapeRows<T>::addsItsOwnWay() const {
    const ShapeType type = set[0]->getShapeType();
    return type == CLOSED_QUAD_MESH || type == OPEN_QUAD_MESH;
}

template <typename T>
Vector<T> ShapeRows<T>::mean() const {
    requireOneKind();
    if (addsItsOwnWay()) return read(*std::unique_ptr<Shape<T>>(meanShape()));
    return rowMean();
}

namespace {

// The mean row of the set's rows with every coordinate x taken as load(x),
// in two passes. The first is the plain mean: row 0 plus each other row in
// set order, divided by n. The second corrects it by the mean of the rows'
// differences from it (elem::meanOrigin, coordinate by coordinate). Far from
// the origin the plain sum rounds at n times the offset, and its error would
// come back in every centred row as a spurious component; the differences
// are exact and small, so the corrected mean is the exact one rounded about
// once. The integral types take origin 0: the plain sum and its truncated
// quotient.
template <typename T, class Load>
Vector<T> correctedMean(const ShapeSet<T>& set, Load load) {
    typedef typename ShapeRows<T>::Reader Reader;
    const Shape<T>& first = *set[0];
    const int space = first.getSpace();
    const int n = set.getNumShapes();
    Vector<T> origin(static_cast<unsigned int>(first.getNumVertices() * space));
    const int d = origin.getSize();
    T* o = origin.data();
    Reader(first).whole([&](const T* v, int at) {
        for (int c = 0; c < space; ++c) o[at + c] = load(v[c]);
    });
    for (int k = 1; k < n; ++k) {
        ShapeRows<T>::requireAddable(first, *set[k]);
        Reader(*set[k]).whole([&](const T* v, int at) {
            for (int c = 0; c < space; ++c) o[at + c] = elem::add(o[at + c], load(v[c]));
        });
    }
    const T count = static_cast<T>(n);
    for (int a = 0; a < d; ++a) o[a] = elem::meanOrigin(elem::div(o[a], count));

    Vector<T> mean(static_cast<unsigned int>(d));
    mean.setZeros();
    T* s = mean.data();
    for (int k = 0; k < n; ++k)
        Reader(*set[k]).whole([&](const T* v, int at) {
            for (int c = 0; c < space; ++c) s[at + c] = elem::add(s[at + c], elem::sub(load(v[c]), o[at + c]));
        });
    for (int a = 0; a < d; ++a) {
        const T correction = elem::div(s[a], count);
        // No correction keeps the first mean as it is, -0 included.
        s[a] = correction == T(0) ? o[a] : elem::add(o[a], correction);
    }
    return mean;
}

}  // namespace

template <typename T>
Vector<T> ShapeRows<T>::rowMean() const {
    Vector<T> mean = correctedMean(set, [](T x) { return x; });
    if constexpr (ElementTraits<T>::isReal) {
        // A sum of n coordinates, or of their differences from the first
        // mean, can pass the largest finite value where the mean itself does
        // not. Such coordinates are averaged again as x·2^-e, with 2^e >= 4n
        // so that no sum of n of them or of their differences can overflow,
        // and the mean is scaled back: exact wherever x·2^-e stays normal,
        // and below that off by at most 2^e times the smallest subnormal,
        // far under the rounding of sums that reached the largest values.
        // Where a coordinate is infinite or NaN the mean stays as it was.
        const int d = mean.getSize();
        int a = 0;
        while (a < d && std::isfinite(mean[a])) ++a;
        if (a == d) return mean;
        int e = 2;
        while ((1LL << e) < 4LL * set.getNumShapes()) ++e;
        const T down = std::ldexp(T(1), -e);
        const Vector<T> scaled = correctedMean(set, [down](T x) { return x * down; });
        for (; a < d; ++a)
            if (!std::isfinite(mean[a]) && std::isfinite(scaled[a])) mean[a] = std::ldexp(scaled[a], e);
    }
    return mean;
}

template <typename T>
void ShapeRows<T>::meshMean(QuadMesh<T>& mean) const {
    // A mesh and the set whose mean it takes, then the same for each cap it
    // kept, begin cap first and depth first; a work list rather than a call
    // per level, as caps can nest deeper than the call stack goes.
    struct Step {
        ShapeSet<T> meshes;
        QuadMesh<T>* mean;
    };
    std::vector<Step> work;
    work.push_back({set, &mean});
    while (!work.empty()) {
        const Step step = work.back();
        work.pop_back();
        write(ShapeRows<T>(step.meshes).rowMean(), *step.mean);
        const int n = step.meshes.getNumShapes();
        for (const bool begin : {false, true}) {
            QuadMesh<T>* cap = begin ? step.mean->getBeginCap() : step.mean->getEndCap();
            if (cap == nullptr) continue;
            // The mean kept this cap, so every mesh has one at this end.
            ShapeSet<T> caps;
            for (int k = 0; k < n; ++k) {
                QuadMesh<T>& mesh = dynamic_cast<QuadMesh<T>&>(*step.meshes[k]);
                caps.addShape(begin ? mesh.getBeginCap() : mesh.getEndCap(), false);
            }
            work.push_back({caps, cap});
        }
    }
}

template <typename T>
Shape<T>* ShapeRows<T>::meanShape() const {
    requireOneKind();
    const int n = set.getNumShapes();
    if (addsItsOwnWay()) {
        // The meshes' own addition decides what can be averaged (raising its
        // errors) and which caps the mean keeps: those every mesh has. Its
        // sums in T are then replaced by the means of the rows.
        std::unique_ptr<Shape<T>> mean(set[0]->clone());
        mean->detach();
        for (int k = 1; k < n; ++k) *mean += *set[k];
        *mean /= static_cast<T>(n);
        meshMean(dynamic_cast<QuadMesh<T>&>(*mean));
        return mean.release();
    }
    const Vector<T> row = rowMean();
    std::unique_ptr<Shape<T>> mean(set[0]->clone());
    mean->detach();
    write(row, *mean);
    return mean.release();
}

template <typename T>
typename ShapeRows<T>::Reader ShapeRows<T>::centred(int i, const Vector<T>& mean) const {
    const Shape<T>& shape = *set[i];
    if (shape.getNumVertices() * shape.getSpace() != mean.getSize()) vectorerrors::refuseDifference();
    return Reader(shape);
}

template <typename T>
void ShapeRows<T>::centred(int i, const Vector<T>& mean, T* out, const T* residual) const {
    const T* m = mean.data();
    const int space = set[i]->getSpace();
    if (residual)
        centred(i, mean).whole([&](const T* v, int at) {
            for (int c = 0; c < space; ++c) out[at + c] = (v[c] - m[at + c]) - residual[at + c];
        });
    else
        centred(i, mean).whole([&](const T* v, int at) {
            for (int c = 0; c < space; ++c) out[at + c] = v[c] - m[at + c];
        });
}

template <typename T>
Vector<T> ShapeRows<T>::read(const Shape<T>& shape) {
    const int space = shape.getSpace();
    Vector<T> x(static_cast<unsigned int>(shape.getNumVertices() * space));
    T* out = x.data();
    Reader(shape).whole([&](const T* v, int at) {
        for (int c = 0; c < space; ++c) out[at + c] = v[c];
    });
    return x;
}

template <typename T>
void ShapeRows<T>::write(const Vector<T>& x, Shape<T>& shape) {
    if (x.getSize() != shape.getNumVertices() * shape.getSpace())
        throwError<UsageError>("void Shape<T>::fromVector(const Vector<T>&)",
                               "Size mismatch between this shape and the argument vector");
    const int space = shape.getSpace();
    const T* in = x.data();
    Writer(shape).whole([&](T* v, int at) {
        for (int c = 0; c < space; ++c) v[c] = in[at + c];
    });
}

template <typename T>
void ShapeRows<T>::requireAddable(const Shape<T>& a, const Shape<T>& b) {
    requireCompatible(a, b, "void Shape<T>::operator+=(const Shape&)");
}

template <typename T>
void ShapeRows<T>::requireSubtractable(const Shape<T>& a, const Shape<T>& b) {
    requireCompatible(a, b, "void Shape<T>::operator-=(const Shape&)");
}

template <typename T>
void ShapeRows<T>::refuseNullShape(const char* where) {
    throwError<UsageError>(where, "This set contains a null shape");
}

template <typename T>
void ShapeRows<T>::refuseRead() {
    throwError<SizeError>("Vector<T> Shape<T>::toVector() const", "Incompatible vector dimensions");
}

template <typename T>
void ShapeRows<T>::refuseWrite() {
    throwError<SizeError>("void Shape<T>::fromVector(const Vector<T>&)", "Incompatible vector dimensions");
}

template <typename T>
ShapeRows<T>::Panel::Panel(const ShapeRows<T>& r, const Vector<T>& m, int w, int band, const T* s)
    : rows(r), mean(m), residual(s), width(w), lanes(static_cast<std::size_t>(std::max(0, std::min(band, m.getSize()))) * w) {}

template <typename T>
void ShapeRows<T>::Panel::start(int first, int count) {
    walks.clear();
    for (int i = first; i < first + count; ++i) walks.emplace_back(new Reader(rows.centred(i, mean)));
    const std::size_t height = lanes.size() / static_cast<std::size_t>(width);
    for (std::size_t t = 0; t < height; ++t)
        std::fill(&lanes[t * width] + count, &lanes[t * width] + width, T(0));
    position = 0;
}

template <typename T>
const T* ShapeRows<T>::Panel::next(int w) {
    for (std::size_t j = 0; j < walks.size(); ++j)
        walks[j]->take(&lanes[j], static_cast<std::size_t>(width), w, mean.data() + position,
                       residual ? residual + position : nullptr);
    position += w;
    return lanes.data();
}

template <typename T>
void ShapeRows<T>::Panel::finish() {
    for (const auto& walk : walks) walk->finish();
}

#define SHAPEKIT_INSTANTIATE(T) template class ShapeRows<T>;
SHAPEKIT_GEOMETRY_TYPES(SHAPEKIT_INSTANTIATE)
#undef SHAPEKIT_INSTANTIATE
