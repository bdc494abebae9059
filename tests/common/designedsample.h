#ifndef SHAPEKIT_TESTS_COMMON_DESIGNEDSAMPLE_H
#define SHAPEKIT_TESTS_COMMON_DESIGNEDSAMPLE_H

// A sample whose PCA is known in closed form: eight shapes of four
// coordinates moved from a mean by orthogonal sign patterns.

#include <array>

namespace testkit {

// The mean of the designed sample.
inline constexpr int designMean[4] = {10, 20, 30, 40};

// The sign of shape i on coordinate a in the designed sample: the
// Sylvester-Hadamard columns 1, 2, 4 and 7 of the 8 x 8 matrix, mutually
// orthogonal and summing to zero.
inline int designSign(int i, int a) {
    const int column[4] = {1, 2, 4, 7};
    int bits = i & column[a], parity = 0;
    for (; bits; bits >>= 1) parity ^= bits & 1;
    return parity ? -1 : 1;
}

// The designed sample: eight shapes of four coordinates, coordinate a of shape
// i being designMean[a] + designSign(i, a) * amplitude[a]. Its covariance
// (divided by 8) is diagonal with the squared amplitudes on it, and the
// centred shape vectors are the signed amplitudes along the axes.
inline std::array<std::array<int, 4>, 8> designedShapes(const int amplitude[4]) {
    std::array<std::array<int, 4>, 8> shapes;
    for (int i = 0; i < 8; ++i)
        for (int a = 0; a < 4; ++a) shapes[i][a] = designMean[a] + designSign(i, a) * amplitude[a];
    return shapes;
}

}  // namespace testkit

#endif
