#ifndef SHAPEKIT_LINALG_BINARYSCALING_H
#define SHAPEKIT_LINALG_BINARYSCALING_H

// Scaling by powers of two, with which the Householder vectors and the
// decompositions keep the squares and products they form inside the normal
// range of a real element type. Multiplying by 2^e changes no digit of a
// value whose result stays normal, so a computation made on scaled values and
// scaled back gives what it would give with unlimited exponents.

#include <algorithm>
#include <cmath>
#include <limits>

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

// The power of two e (at least 1) for which values of magnitude at most
// largest (> 0 and finite), scaled by 2^-e, keep every sum of up to terms
// products of two of them below a quarter of the largest finite value (and
// so below it after their rounding): the scaling with which sums of products
// that passed the largest finite value are formed again.
template <typename T>
int productShift(T largest, long long terms) {
    int bits = 0;  // terms < 2^bits
    while (bits < 62 && (1LL << bits) <= terms) ++bits;
    // |x| < 2^room after the scaling, so a sum is below 2^(2 room + bits)
    // <= 2^(max_exponent - 2).
    const int room = (std::numeric_limits<T>::max_exponent - 2 - bits) / 2;
    return std::max(1, exponent(largest) - room);
}

// x[i] := x[i]·2^e for i = 0 .. n-1 (exact wherever the result is normal).
template <typename T>
void scale(T* x, int n, int e) {
    for (int i = 0; i < n; ++i) x[i] = std::ldexp(x[i], e);
}

}  // namespace binaryscaling

#endif
