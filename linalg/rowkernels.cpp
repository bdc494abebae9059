#include "linalg/rowkernels.h"

#include <cstring>

// The wide forms use the compiler's generic vector types: one operation on a
// vector is the same IEEE operation on every lane, with no fused
// multiply-add (contraction is off for the whole build), so each element gets
// exactly the value of the scalar loop. The clones give the loops AVX-512 or
// AVX2 registers where the processor has them and SSE2 otherwise; glibc picks
// the clone once, when the program is loaded.
#if defined(__GNUC__) && defined(__x86_64__) && !defined(__clang__)
#define SHAPEKIT_ROW_CLONES __attribute__((target_clones("avx512f", "avx2", "default")))
#else
#define SHAPEKIT_ROW_CLONES
#endif

namespace {

// 64 bytes: one AVX-512 register, two AVX2 or four SSE2 ones. Rows start
// anywhere inside their own arrays, so blocks are moved with memcpy, which
// the compiler turns into unaligned loads and stores.
typedef float FloatBlock __attribute__((vector_size(64)));
typedef double DoubleBlock __attribute__((vector_size(64)));

template <typename Block, typename T>
inline void load(Block& b, const T* p) {
    std::memcpy(&b, p, sizeof b);
}

template <typename Block, typename T>
inline void store(T* p, const Block& b) {
    std::memcpy(p, &b, sizeof b);
}

template <typename T, typename Block>
inline void rotateWide(T* __restrict x, T* __restrict y, int n, T s, T tau) {
    const int lanes = static_cast<int>(sizeof(Block) / sizeof(T));
    int j = 0;
    for (; j + lanes <= n; j += lanes) {
        Block g, h;
        load(g, x + j);
        load(h, y + j);
        const Block gNew = g - s * (h + g * tau);
        const Block hNew = h + s * (g - h * tau);
        store(x + j, gNew);
        store(y + j, hNew);
    }
    for (; j < n; ++j) {
        const T g = x[j];
        const T h = y[j];
        x[j] = g - s * (h + g * tau);
        y[j] = h + s * (g - h * tau);
    }
}

template <typename T, typename Block>
inline void addScaledWide(T* __restrict y, T a, const T* __restrict x, int n) {
    const int lanes = static_cast<int>(sizeof(Block) / sizeof(T));
    int j = 0;
    for (; j + lanes <= n; j += lanes) {
        Block xv, yv;
        load(xv, x + j);
        load(yv, y + j);
        yv = yv + a * xv;
        store(y + j, yv);
    }
    for (; j < n; ++j) y[j] = y[j] + a * x[j];
}

}  // namespace

namespace rowkernels {

SHAPEKIT_ROW_CLONES void rotate(float* x, float* y, int n, float s, float tau) {
    rotateWide<float, FloatBlock>(x, y, n, s, tau);
}

SHAPEKIT_ROW_CLONES void rotate(double* x, double* y, int n, double s, double tau) {
    rotateWide<double, DoubleBlock>(x, y, n, s, tau);
}

SHAPEKIT_ROW_CLONES void addScaled(float* y, float a, const float* x, int n) {
    addScaledWide<float, FloatBlock>(y, a, x, n);
}

SHAPEKIT_ROW_CLONES void addScaled(double* y, double a, const double* x, int n) {
    addScaledWide<double, DoubleBlock>(y, a, x, n);
}

}  // namespace rowkernels
