#ifndef SHAPEKIT_ANALYSIS_SHAPEINTERPOLATION_H
#define SHAPEKIT_ANALYSIS_SHAPEINTERPOLATION_H

#include "shape/shape.h"

// Linear interpolation of vertex positions between a source and a target shape
// of one vertex layout: step 0 reproduces the source, step 1 the target.
//
// Both shapes are held by address only; they must outlive the interpolation
// and stay unchanged while apply() is used. Provided for float, double and
// long double.
template <typename T>
class ShapeInterpolation {
public:
    // No source and no target.
    ShapeInterpolation();
    // Releases nothing.
    ~ShapeInterpolation();

    void setSourceShape(const Shape<T>& shape);
    void setTargetShape(const Shape<T>& shape);

    // Makes output the interpolated shape: it takes the source's layout (the
    // target's for step 1) with storage of its own, and vertex k becomes
    // s + step * (g - s) for the k-th source and target vertices s and g.
    // A NaN step gives the source. Raises, before output changes:
    // ProgramError when source or target is missing, UsageError for a step
    // outside [0, 1], SizeError when the target has fewer vertices than the
    // source, and the shape assignment's std::bad_cast for a kind output
    // cannot take. A target of another space dimension raises the SizeError
    // of Vector<T>::operator- with the output already a copy of the source.
    // The output may be the source or the target itself.
    void apply(const T step, Shape<T>& output);

private:
    const Shape<T>* sourceShape;
    const Shape<T>* targetShape;
};

#endif
