#include "analysis/shapeinterpolation.h"

#include "shape/constvertexiterator.h"
#include "shape/vertexiterator.h"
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
    output = *sourceShape;
    output.detach();
    if (!(step > T(0))) return;

    VertexIterator<T> out(output);
    ConstVertexIterator<T> source(*sourceShape);
    ConstVertexIterator<T> target(*targetShape);
    for (; out.current() != nullptr && target.current() != nullptr; out++, source++, target++) {
        const Vector<T>& s = *source.current();
        const Vector<T>& g = *target.current();
        Vector<T>& o = *out.current();
        const int d = s.getSize();
        if (g.getSize() != d)
            throwError<SizeError>("Vector<T> Vector<T>::operator-(const Vector&) const",
                                  "Incompatible vector dimensions");
        if (o.getSize() != d)
            throwError<SizeError>("void Vector<T>::operator+=(const Vector&)",
                                  "Incompatible vector dimensions");
        for (int c = 0; c < d; ++c) {
            // Rounded after the difference, the product and the sum, in T.
            T q = g[c] - s[c];
            q = step * q;
            o[c] = o[c] + q;
        }
    }
}

#define SHAPEKIT_INSTANTIATE_INTERPOLATION(T) template class ShapeInterpolation<T>;
SHAPEKIT_REAL_TYPES(SHAPEKIT_INSTANTIATE_INTERPOLATION)
#undef SHAPEKIT_INSTANTIATE_INTERPOLATION
