#ifndef SHAPEKIT_LINALG_BINARYSCALING_H
#define SHAPEKIT_LINALG_BINARYSCALING_H

// Scaling by powers of two, with which the Householder vectors and the
// decompositions keep the squares and products they form inside the normal
// range of a real element type. Multiplying by 2^e changes no digit of a
// value whose result stays normal, so a computation made on scaled values and
// scaled back gives what it would give with unlimited exponents.

#include <algorithm>
#include <cmath>

namespace binaryscaling {

// The power of two e for which x·2^-e lies in [0.5, 1) (x > 0 and finite).
template <typename T>
int exponent(T x) {
    int e = 0;
    std::frexp(x, &e);
    return e;
}

// The largest |x[i]| for i = 0 .. n-1 (0 for n = 0): the element that a
// scaling brings into range. An infinity counts; a NaN is passed over.
template <typename T>
T largestMagnitude(const T* x, int n) {
    T largest = T(0);
    for (int i = 0; i < n; ++i) largest = std::max(largest, std::abs(x[i]));
    return largest;
}

// x[i] := x[i]·2^e for i = 0 .. n-1 (exact wherever the result is normal).
template <typename T>
void scale(T* x, int n, int e) {
    for (int i = 0; i < n; ++i) x[i] = std::ldexp(x[i], e);
}

}  // namespace binaryscaling

#endif
