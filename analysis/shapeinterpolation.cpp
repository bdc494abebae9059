#include "analysis/shapeinterpolation.h"

#include <memory>

#include "shape/shaperows.h"
#include "support/elementtraits.h"
#include "support/programerror.h"
#include "support/sizeerror.h"
#include "support/usageerror.h"

template <typename T>
ShapeInterpolation<T>::ShapeInterpolation() : sourceShape(nullptr), targetShape(nullptr) {}

template <typename T>
ShapeInterpolation<T>::~ShapeInterpolation() = default;

template <typename T>
void ShapeInterpolation<T>::setSourceShape(const Shape<T>& shape) {
    sourceShape = &shape;
}

template <typename T>
void ShapeInterpolation<T>::setTargetShape(const Shape<T>& shape) {
    targetShape = &shape;
}

template <typename T>
void ShapeInterpolation<T>::apply(const T step, Shape<T>& output) {
    static const char* const where = "void ShapeInterpolation<T>::apply(const T, Shape<T>&)";
    if (sourceShape == nullptr || targetShape == nullptr)
        throwError<ProgramError>(where, "Missing source and/or target shape");
    if (step < T(0) || step > T(1))
        throwError<UsageError>(where, "Interpolation step out of [0-1] range");
    // The walk follows the source's vertices; a shorter target would run out.
    if (targetShape->getNumVertices() < sourceShape->getNumVertices())
        throwError<SizeError>(where, "The target shape has fewer vertices than the source shape");

    if (step == T(1)) {
        output = *targetShape;
        output.detach();
        return;
    }
    // The output may be the target: then the target is read from a copy
    // taken before the output becomes the source's copy.
    std::unique_ptr<Shape<T>> targetCopy;
    const Shape<T>* targetRead = targetShape;
    if (&output == targetShape && step > T(0)) {
        targetCopy.reset(targetShape->clone());
        targetCopy->detach();
        targetRead = targetCopy.get();
    }
    output = *sourceShape;
    output.detach();
    if (!(step > T(0))) return;

    // Coordinate c of the output, a copy of the source, becomes
    // s[c] + step * (g[c] - s[c]), rounded after the difference, the product
    // and the sum; the target's vertices past the source's count are not read.
    if (targetRead->getSpace() != sourceShape->getSpace()) vectorerrors::refuseDifference();
    const Vector<T> s = ShapeRows<T>::read(*sourceShape);
    Vector<T> x(static_cast<unsigned int>(s.getSize()));
    typename ShapeRows<T>::Reader target(*targetRead);
    target.take(x.data(), 1, x.getSize());
    for (int c = 0; c < x.getSize(); ++c) {
        T q = x[c] - s[c];
        q = step * q;
        x[c] = s[c] + q;
    }
    output.fromVector(x);
}

#define SHAPEKIT_INSTANTIATE_INTERPOLATION(T) template class ShapeInterpolation<T>;
SHAPEKIT_REAL_TYPES(SHAPEKIT_INSTANTIATE_INTERPOLATION)
#undef SHAPEKIT_INSTANTIATE_INTERPOLATION
