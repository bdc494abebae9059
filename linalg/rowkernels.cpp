#include "linalg/rowkernels.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <vector>

#include "linalg/binaryscaling.h"

// The wide forms use the compiler's generic vector types: one operation on a
// vector is the same IEEE operation on every lane, with no fused
// multiply-add (contraction is off for the whole build), so each element gets
// exactly the value of the scalar loop. The clones give the loops AVX-512 or
// AVX2 registers where the processor has them and SSE2 otherwise; glibc picks
// the clone once, when the program is loaded. The helpers are always inlined
// into the clones, so that each is compiled for the clone's instruction set.
#if defined(__GNUC__) && defined(__x86_64__) && !defined(__clang__)
#define SHAPEKIT_ROW_CLONES __attribute__((target_clones("avx512f", "avx2", "default")))
#define SHAPEKIT_ROW_INLINE inline __attribute__((always_inline))
#else
#define SHAPEKIT_ROW_CLONES
#define SHAPEKIT_ROW_INLINE inline
#endif

namespace {

// 64 bytes: one AVX-512 register, two AVX2 or four SSE2 ones. Rows start
// anywhere inside their own arrays, so blocks are moved with memcpy, which
// the compiler turns into unaligned loads and stores.
typedef float FloatBlock __attribute__((vector_size(64)));
typedef double DoubleBlock __attribute__((vector_size(64)));

template <typename Block, typename T>
SHAPEKIT_ROW_INLINE void load(Block& b, const T* p) {
    std::memcpy(&b, p, sizeof b);
}

template <typename Block, typename T>
SHAPEKIT_ROW_INLINE void store(T* p, const Block& b) {
    std::memcpy(p, &b, sizeof b);
}

template <typename T, typename Block>
SHAPEKIT_ROW_INLINE void rotateWide(T* __restrict x, T* __restrict y, int n, T s, T tau) {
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
SHAPEKIT_ROW_INLINE void addScaledWide(T* __restrict y, T a, const T* __restrict x, int n) {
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

// tile() at the full width for K rows e[k], the K x kTileWidth sums held in
// registers over the whole panel.
template <typename T, typename Block, int K>
SHAPEKIT_ROW_INLINE void tileRows(T* s, const T* const* e, const T* x, int w) {
    constexpr int width = rowkernels::kTileWidth;
    constexpr int lanes = static_cast<int>(sizeof(Block) / sizeof(T));
    constexpr int blocks = width / lanes;
    static_assert(blocks * lanes == width, "the tile fills whole vectors");
    Block sums[K][blocks];
    for (int k = 0; k < K; ++k)
        for (int q = 0; q < blocks; ++q) load(sums[k][q], s + k * width + q * lanes);
    for (int a = 0; a < w; ++a) {
        Block xa[blocks];
        for (int q = 0; q < blocks; ++q) load(xa[q], x + a * width + q * lanes);
        for (int k = 0; k < K; ++k) {
            const T f = e[k][a];
            for (int q = 0; q < blocks; ++q) sums[k][q] = sums[k][q] + xa[q] * f;
        }
    }
    for (int k = 0; k < K; ++k)
        for (int q = 0; q < blocks; ++q) store(s + k * width + q * lanes, sums[k][q]);
}

// tile() for any width: the rows e[k] eight, four, then one at a time at the
// full width, the multiply-adds of addScaled below it.
template <typename T, typename Block>
SHAPEKIT_ROW_INLINE void tileWide(T* s, const T* const* e, int rows, const T* x, int w, int width) {
    constexpr int full = rowkernels::kTileWidth;
    if (width != full) {
        for (int k = 0; k < rows; ++k)
            for (int a = 0; a < w; ++a) addScaledWide<T, Block>(s + k * width, e[k][a], x + a * width, width);
        return;
    }
    int k = 0;
    for (; k + 8 <= rows; k += 8) tileRows<T, Block, 8>(s + k * full, e + k, x, w);
    for (; k + 4 <= rows; k += 4) tileRows<T, Block, 4>(s + k * full, e + k, x, w);
    for (; k < rows; ++k) tileRows<T, Block, 1>(s + k * full, e + k, x, w);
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

SHAPEKIT_ROW_CLONES void tile(float* s, const float* const* e, int rows, const float* x, int w, int width) {
    tileWide<float, FloatBlock>(s, e, rows, x, w, width);
}

SHAPEKIT_ROW_CLONES void tile(double* s, const double* const* e, int rows, const double* x, int w, int width) {
    tileWide<double, DoubleBlock>(s, e, rows, x, w, width);
}

template <typename T>
void addOuterProducts(T* const* r, const T* c, int g, int d) {
    // Row a receives the terms of all g rows while it is in cache; each
    // element still adds its terms in the order of j.
    for (int a = 0; a < d; ++a)
        for (int j = 0; j < g; ++j) {
            const T* cj = c + static_cast<std::size_t>(j) * d;
            addScaled(r[a] + a, cj[a], cj + a, d - a);
        }
}

template <typename T>
void gram(T* const* g, const T* const* x, int n, int d) {
    // A group of kTileWidth rows j at a time: a panel of the group's
    // elements is laid out element by element, and every row i up to the
    // group's last takes its products with the whole group at once (only
    // those with j >= i are kept).
    const int panelRows = std::min(kPanelRows, d);
    // Lanes past the last row of a short group hold what they held; their
    // sums are dropped.
    std::vector<T> panel(static_cast<std::size_t>(std::max(panelRows, 0)) * kTileWidth, T(0));
    std::vector<T> sums;
    std::vector<const T*> bands(static_cast<std::size_t>(n));
    for (int j0 = 0; j0 < n; j0 += kTileWidth) {
        const int width = std::min(n - j0, kTileWidth);
        const int rows = j0 + width;
        sums.assign(static_cast<std::size_t>(rows) * kTileWidth, T(0));
        for (int a0 = 0; a0 < d; a0 += kPanelRows) {
            const int w = std::min(d - a0, kPanelRows);
            for (int jj = 0; jj < width; ++jj) {
                const T* xj = x[j0 + jj] + a0;
                for (int t = 0; t < w; ++t) panel[static_cast<std::size_t>(t) * kTileWidth + jj] = xj[t];
            }
            for (int i = 0; i < rows; ++i) bands[i] = x[i] + a0;
            tile(sums.data(), bands.data(), rows, panel.data(), w, kTileWidth);
        }
        for (int i = 0; i < rows; ++i)
            for (int jj = std::max(0, i - j0); jj < width; ++jj)
                g[i][j0 + jj] = sums[static_cast<std::size_t>(i) * kTileWidth + jj];
    }
}

template <typename T>
void combineRows(T* const* x, const T* const* e, int n, int d) {
    // kTileWidth elements at a time: that chunk of every row is laid out row
    // after row, and tile(), with the roles of rows and elements exchanged,
    // sums the chunk of all results at once before it replaces the chunk.
    std::vector<T> chunk(static_cast<std::size_t>(n) * kTileWidth, T(0));
    std::vector<T> sums(static_cast<std::size_t>(n) * kTileWidth);
    for (int a0 = 0; a0 < d; a0 += kTileWidth) {
        // Each lane is summed on its own: in a short last chunk the lanes
        // past the end hold what they held and are dropped.
        const int w = std::min(d - a0, kTileWidth);
        for (int i = 0; i < n; ++i) std::copy(x[i] + a0, x[i] + a0 + w, &chunk[static_cast<std::size_t>(i) * kTileWidth]);
        std::fill(sums.begin(), sums.end(), T(0));
        tile(sums.data(), e, n, chunk.data(), n, kTileWidth);
        for (int k = 0; k < n; ++k) {
            const T* from = &sums[static_cast<std::size_t>(k) * kTileWidth];
            std::copy(from, from + w, x[k] + a0);
        }
    }
}

namespace {

// The shift with which a sum of up to terms products, whose upper triangle
// the m rows s hold, is formed again: 0 when every element of that triangle
// is finite, or when largest(), the largest magnitude of the values it was
// formed from, is not finite or is 0.
template <typename T, class Largest>
int shiftInRange(const T* const* s, int m, long long terms, Largest largest) {
    bool finite = true;
    for (int a = 0; a < m && finite; ++a) finite = elem::allFinite(s[a] + a, m - a);
    if (finite) return 0;
    const T big = largest();
    return big > T(0) && std::isfinite(big) ? binaryscaling::productShift(big, terms) : 0;
}

}  // namespace

template <typename T>
int outerProductsInRange(T* const* r, int n, int d, const std::function<void(int, T*)>& row) {
    std::vector<T> c(static_cast<std::size_t>(std::min(n, kTileWidth)) * d);
    auto form = [&](int shift) {
        for (int a = 0; a < d; ++a) std::fill(r[a] + a, r[a] + d, T(0));
        for (int i0 = 0; i0 < n; i0 += kTileWidth) {
            const int g = std::min(n - i0, kTileWidth);
            for (int j = 0; j < g; ++j) row(i0 + j, c.data() + static_cast<std::size_t>(j) * d);
            if (shift != 0) binaryscaling::scale(c.data(), g * d, -shift);
            addOuterProducts(r, c.data(), g, d);
        }
    };
    form(0);
    const int shift = shiftInRange(r, d, n, [&] {
        T largest = T(0);
        for (int i = 0; i < n; ++i) {
            row(i, c.data());
            largest = std::max(largest, binaryscaling::largestMagnitude(c.data(), d));
        }
        return largest;
    });
    if (shift != 0) form(shift);
    return shift;
}

template <typename T>
int gramInRange(T* const* g, T* const* x, int n, int d) {
    gram(g, x, n, d);
    const int shift = shiftInRange(g, n, d, [&] {
        T largest = T(0);
        for (int i = 0; i < n; ++i) largest = std::max(largest, binaryscaling::largestMagnitude(x[i], d));
        return largest;
    });
    if (shift != 0) {
        for (int i = 0; i < n; ++i) binaryscaling::scale(x[i], d, -shift);
        gram(g, x, n, d);
    }
    return shift;
}

#define SHAPEKIT_INSTANTIATE_PCA_KERNELS(T)                                                          \
    template void addOuterProducts<T>(T* const*, const T*, int, int);                               \
    template void gram<T>(T* const*, const T* const*, int, int);                                    \
    template void combineRows<T>(T* const*, const T* const*, int, int);                             \
    template int outerProductsInRange<T>(T* const*, int, int, const std::function<void(int, T*)>&); \
    template int gramInRange<T>(T* const*, T* const*, int, int);
SHAPEKIT_REAL_TYPES(SHAPEKIT_INSTANTIATE_PCA_KERNELS)
#undef SHAPEKIT_INSTANTIATE_PCA_KERNELS

}  // namespace rowkernels
