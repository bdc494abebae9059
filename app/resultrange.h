#ifndef SHAPEKIT_APP_RESULTRANGE_H
#define SHAPEKIT_APP_RESULTRANGE_H

// Whether what a run would write is finite, and the refusal of a set whose
// coordinates are too large for the command's float arithmetic. The inputs
// are finite (the readers refuse others), so a result that is not can only
// have passed the largest float: a variance, or a difference from the mean,
// beyond it. Everything is computed and judged before the first file is
// written.

#include <cmath>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "analysis/dataset.h"
#include "analysis/eigenmodel.h"
#include "linalg/vecmatvector.h"
#include "shape/shape.h"
#include "support/elementtraits.h"
#include "support/exception.h"
#include "support/matherror.h"
#include "support/numberformat.h"

namespace resultrange {

// The text of the library's error for a matrix holding a value that is not
// finite, which the decomposition raises when the centred shapes are not.
inline const char* nonFiniteMatrix() { return "Matrix contains NaN or infinite values"; }

// Whether e is that error: the analysis met a value past the largest float.
inline bool isNonFinite(const MathError& e) { return e.getWhat() == nonFiniteMatrix(); }

// The number of modes whose shapes the run writes: up to the first whose
// cumulative proportion of variance is not at most 0.95 (widened to double
// and compared with the double 0.95, so that NaN stops), the last at the
// latest.
inline int modesWritten(const Vector<float>& cumulative) {
    const int modes = cumulative.getSize();
    for (int i = 0; i < modes; ++i)
        if (!(static_cast<double>(cumulative[i]) <= 0.95)) return i + 1;
    return modes;
}

// Whether every value the run writes is finite: the mean shape, the
// eigenvalues, their sum and the proportions of the eigenvalue table (which
// a sum of 0, a set without variance, makes NaN by design), every score,
// and the shapes at +1, -1, +2 and -2 standard deviations of modes 0 to
// modes - 1. The mode shapes are formed one at a time and dropped: the
// run forms them again as it writes them, which costs far less than writing.
inline bool finiteResults(const Eigenmodel<float>& pca, const Vector<float>& mean, const DataSet& eigenValues,
                          const DataSet& scores, int modes) {
    if (!elem::allFinite(mean.data(), mean.getSize())) return false;
    const Vector<float>& values = eigenValues.getValues<float>("eigenValues");
    const int m = values.getSize();
    if (!elem::allFinite(values.data(), m)) return false;
    const float sum = values.sum();
    if (!std::isfinite(sum)) return false;
    if (sum != 0.0f) {
        for (const char* column : {"propVariance", "cpropVariance"}) {
            const Vector<float>& p = eigenValues.getValues<float>(column);
            if (!elem::allFinite(p.data(), p.getSize())) return false;
        }
    }
    for (int k = 0; k < m; ++k) {
        const Vector<float>& s = scores.getValues<float>("PC" + std::to_string(k));
        if (!elem::allFinite(s.data(), s.getSize())) return false;
    }
    for (int i = 0; i < modes; ++i)
        for (const float factor : {1.0f, -1.0f, 2.0f, -2.0f}) {
            const Vector<float> p = pca.principalModeVector(i, factor);
            if (!elem::allFinite(p.data(), p.getSize())) return false;
        }
    return true;
}

// Where the coordinate farthest from its mean lies, the mean over the
// shapes of the coordinate at that place (the mean shape's coordinate): the
// shape (the first that holds it on a tie), its place in the shape vector
// and its value. A value that every shape holds at one place carries no
// variance however large it is; the one farthest from its mean is the one
// that makes the variance pass the largest float.
struct Farthest {
    std::size_t shape = 0;
    int index = 0;
    float value = 0.0f;
};

// The shapes are laid out alike. The means and differences are taken in
// long double: those of floats near the largest one can pass it, never
// long double's.
inline Farthest farthestCoordinate(const std::vector<std::unique_ptr<Shape<float>>>& shapes) {
    std::vector<long double> mean;
    for (const auto& shape : shapes) {
        const Vector<float> x = shape->toVector();
        mean.resize(static_cast<std::size_t>(x.getSize()), 0.0L);
        for (int a = 0; a < x.getSize(); ++a) mean[a] += x[a];
    }
    for (long double& m : mean) m /= static_cast<long double>(shapes.size());
    Farthest farthest;
    long double distance = -1.0L;
    for (std::size_t i = 0; i < shapes.size(); ++i) {
        const Vector<float> x = shapes[i]->toVector();
        for (int a = 0; a < x.getSize(); ++a) {
            const long double d = std::fabs(x[a] - mean[a]);
            if (d > distance) {
                distance = d;
                farthest = {i, a, x[a]};
            }
        }
    }
    return farthest;
}

// The line that follows the file's name in the report, for a coordinate of
// shape: "Coordinate farthest from the mean: 3e+38 (vertex 2 of 3)", the
// value as it reads back, the vertex counted from 1 in the shape's own
// order (a stack's levels one after another).
inline std::string farthestNote(const Farthest& farthest, const Shape<float>& shape) {
    char text[kNumberTextSize];
    char* end = formatRoundTrip(text, text + sizeof text, farthest.value, NumberFormat());
    const int space = shape.getSpace() > 0 ? shape.getSpace() : 1;
    return "Coordinate farthest from the mean: " + std::string(text, end) + " (vertex " +
           std::to_string(farthest.index / space + 1) + " of " + std::to_string(shape.getNumVertices()) + ")";
}

// MathError "The coordinates are too large for the command's float
// arithmetic": the mean, the variances or the mode shapes of the set would
// pass the largest float.
[[noreturn]] inline void refuseTooLarge() {
    throwError<MathError>("void refuseTooLarge()", "The coordinates are too large for the command's float arithmetic");
}

}  // namespace resultrange

#endif
