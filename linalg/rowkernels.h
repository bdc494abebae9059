#ifndef SHAPEKIT_LINALG_ROWKERNELS_H
#define SHAPEKIT_LINALG_ROWKERNELS_H

// Element-wise loops over contiguous rows that the dense kernels (products,
// Jacobi rotations, covariance sums) spend their time in. Every element is
// computed on its own with the written order of operations, each step
// rounded to the element type, so the results do not depend on how many
// elements a machine instruction handles at once: the float and double
// forms run wide vector code chosen for the processor at run time, the other
// types a plain loop.

#include "support/elementtraits.h"

namespace rowkernels {

// With g = x[j] and h = y[j] read first, for j = 0 .. n-1:
// x[j] := g - s * (h + g * tau), y[j] := h + s * (g - h * tau).
// x and y must not overlap.
void rotate(float* x, float* y, int n, float s, float tau);
void rotate(double* x, double* y, int n, double s, double tau);

// y[j] := y[j] + a * x[j] for j = 0 .. n-1; x and y must not overlap.
void addScaled(float* y, float a, const float* x, int n);
void addScaled(double* y, double a, const double* x, int n);

template <typename T>
inline void rotate(T* x, T* y, int n, T s, T tau) {
    for (int j = 0; j < n; ++j) {
        const T g = x[j];
        const T h = y[j];
        x[j] = elem::sub(g, elem::mul(s, elem::add(h, elem::mul(g, tau))));
        y[j] = elem::add(h, elem::mul(s, elem::sub(g, elem::mul(h, tau))));
    }
}

template <typename T>
inline void addScaled(T* y, T a, const T* x, int n) {
    for (int j = 0; j < n; ++j) y[j] = elem::add(y[j], elem::mul(a, x[j]));
}

}  // namespace rowkernels

#endif
