#include "linalg/rowkernels.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "linalg/binaryscaling.h"
#include "linalg/registerblocks.h"
#include "support/exception.h"
#include "support/valueerror.h"

// The wide forms use the compiler's generic vector types: one operation on a
// vector is the same IEEE operation on every lane, with no fused
// multiply-add (contraction is off for the whole build), so each element gets
// exactly the value of the scalar loop. Each instruction set has a form of
// every kernel of its own, compiled with that set's target attribute at its
// registers' width, the helpers always inlined into it; one table of forms
// is chosen once per process.
#if defined(__x86_64__)
#define SHAPEKIT_ROW_X86 1
#include <immintrin.h>
#define SHAPEKIT_TARGET_AVX512 __attribute__((target("avx512f")))
#define SHAPEKIT_TARGET_AVX2 __attribute__((target("avx2")))
#else
#define SHAPEKIT_ROW_X86 0
#define SHAPEKIT_TARGET_AVX512
#define SHAPEKIT_TARGET_AVX2
#endif
#define SHAPEKIT_ROW_INLINE inline __attribute__((always_inline))

namespace {

using rowkernels::InstructionSet;

using namespace registerblocks;

// Rows start anywhere inside their own arrays, so blocks are moved with
// memcpy, which the compiler turns into unaligned loads and stores.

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

constexpr int kFull = rowkernels::kTileWidth;

// tile() at the full width for K rows e[k] and the Q registers of lanes
// that s and x point at, inside rows of kFull: the K x Q sums stay in
// registers over the whole panel, beside the panel's Q registers of a step
// and the factor e[k][a] spread over one.
template <typename T, typename Block, int K, int Q>
SHAPEKIT_ROW_INLINE void tileRegisters(T* s, const T* const* e, const T* x, int w) {
    constexpr int lanes = static_cast<int>(sizeof(Block) / sizeof(T));
    Block sums[K][Q];
    const T* rows[K];
#pragma GCC unroll 16
    for (int k = 0; k < K; ++k) {
        rows[k] = e[k];
#pragma GCC unroll 16
        for (int q = 0; q < Q; ++q) load(sums[k][q], s + k * kFull + q * lanes);
    }
    for (int a = 0; a < w; ++a, x += kFull) {
        Block xa[Q];
#pragma GCC unroll 16
        for (int q = 0; q < Q; ++q) load(xa[q], x + q * lanes);
#pragma GCC unroll 16
        for (int k = 0; k < K; ++k) {
            const T f = rows[k][a];
#pragma GCC unroll 16
            for (int q = 0; q < Q; ++q) sums[k][q] = sums[k][q] + xa[q] * f;
        }
    }
#pragma GCC unroll 16
    for (int k = 0; k < K; ++k)
#pragma GCC unroll 16
        for (int q = 0; q < Q; ++q) store(s + k * kFull + q * lanes, sums[k][q]);
}

// tile() at the full width for K rows e[k], the lanes Q registers at a
// time.
template <typename T, typename Block, int K, int Q>
SHAPEKIT_ROW_INLINE void tileRows(T* s, const T* const* e, const T* x, int w) {
    constexpr int span = Q * static_cast<int>(sizeof(Block) / sizeof(T));
    static_assert(kFull % span == 0, "the lanes of a tile fill whole registers");
    for (int l0 = 0; l0 < kFull; l0 += span) tileRegisters<T, Block, K, Q>(s + l0, e, x + l0, w);
}

// The last r rows (fewer than those of a whole tile): K of them if there
// are as many, then the rest the same way by halves, one at a time at the
// end.
template <typename T, typename Block, int K, int Q>
SHAPEKIT_ROW_INLINE void tileLastRows(int r, T* s, const T* const* e, const T* x, int w) {
    if constexpr (K > 1) {
        if (r >= K) {
            tileRows<T, Block, K, Q>(s, e, x, w);
            r -= K;
            s += K * kFull;
            e += K;
        }
        tileLastRows<T, Block, K / 2, Q>(r, s, e, x, w);
    } else {
        for (; r > 0; --r, s += kFull, ++e) tileRows<T, Block, 1, Q>(s, e, x, w);
    }
}

// tile() for any width: at the full width the rows e[k] K at a time, then
// the rest at once; the multiply-adds of addScaled below it.
template <typename T, typename Block, int K, int Q>
SHAPEKIT_ROW_INLINE void tileWide(T* s, const T* const* e, int rows, const T* x, int w, int width) {
    if (width != kFull) {
        for (int k = 0; k < rows; ++k)
            for (int a = 0; a < w; ++a)
                addScaledWide<T, Block>(s + k * width, e[k][a], x + static_cast<std::ptrdiff_t>(a) * width, width);
        return;
    }
    int k = 0;
    for (; k + K <= rows; k += K) tileRows<T, Block, K, Q>(s + k * kFull, e + k, x, w);
    tileLastRows<T, Block, K / 2, Q>(rows - k, s + k * kFull, e + k, x, w);
}

// The kernels of one instruction set.
struct Forms {
    InstructionSet set;
    void (*rotateFloat)(float*, float*, int, float, float);
    void (*rotateDouble)(double*, double*, int, double, double);
    void (*addScaledFloat)(float*, float, const float*, int);
    void (*addScaledDouble)(double*, double, const double*, int);
    void (*tileFloat)(float*, const float* const*, int, const float*, int, int);
    void (*tileDouble)(double*, const double* const*, int, const double*, int, int);
};

// The forms of instruction set SET under TARGET, with registers of type F
// and D, and KF x QF (float) and KD x QD (double) registers of sums in a
// tile. Of the 16 registers of SSE2 and AVX2, 6 x 2 sums leave the panel's
// two and two more (the factor and a product). Of AVX-512's 32, 8 x 2: 12
// rows ran no faster, needed more address registers than there are, and
// split the 32 rows of the Gram matrix's groups less evenly.
#define SHAPEKIT_ROW_FORMS(NAME, SET, TARGET, F, D, KF, QF, KD, QD)                                         \
    namespace NAME {                                                                                        \
    TARGET void rotateFloat(float* x, float* y, int n, float s, float tau) {                                \
        rotateWide<float, F>(x, y, n, s, tau);                                                              \
    }                                                                                                       \
    TARGET void rotateDouble(double* x, double* y, int n, double s, double tau) {                           \
        rotateWide<double, D>(x, y, n, s, tau);                                                             \
    }                                                                                                       \
    TARGET void addScaledFloat(float* y, float a, const float* x, int n) { addScaledWide<float, F>(y, a, x, n); } \
    TARGET void addScaledDouble(double* y, double a, const double* x, int n) {                              \
        addScaledWide<double, D>(y, a, x, n);                                                               \
    }                                                                                                       \
    TARGET void tileFloat(float* s, const float* const* e, int rows, const float* x, int w, int width) {    \
        tileWide<float, F, KF, QF>(s, e, rows, x, w, width);                                                \
    }                                                                                                       \
    TARGET void tileDouble(double* s, const double* const* e, int rows, const double* x, int w, int width) { \
        tileWide<double, D, KD, QD>(s, e, rows, x, w, width);                                               \
    }                                                                                                       \
    const Forms forms = {SET, rotateFloat, rotateDouble, addScaledFloat, addScaledDouble, tileFloat, tileDouble}; \
    }

SHAPEKIT_ROW_FORMS(sse2, InstructionSet::SSE2, , Float16, Double16, 6, 2, 6, 2)
#if SHAPEKIT_ROW_X86
SHAPEKIT_ROW_FORMS(avx2, InstructionSet::AVX2, SHAPEKIT_TARGET_AVX2, Float32, Double32, 6, 2, 6, 2)
SHAPEKIT_ROW_FORMS(avx512, InstructionSet::AVX512, SHAPEKIT_TARGET_AVX512, Float64, Double64, 8, 2, 8, 2)
#endif
#undef SHAPEKIT_ROW_FORMS

const Forms& formsOf(InstructionSet set) {
#if SHAPEKIT_ROW_X86
    if (set == InstructionSet::AVX512) return avx512::forms;
    if (set == InstructionSet::AVX2) return avx2::forms;
#endif
    (void)set;
    return sse2::forms;
}

const char* const kVariable = "SHAPEKIT_INSTRUCTION_SET";
const InstructionSet kSets[] = {InstructionSet::SSE2, InstructionSet::AVX2, InstructionSet::AVX512};

// The first choice of forms, and why the environment's choice was refused,
// if it was.
struct Choice {
    const Forms* forms;
    std::string refusal;
};

Choice chooseFirst() {
    InstructionSet widest = InstructionSet::SSE2;
    for (const InstructionSet set : kSets)
        if (rowkernels::isAvailable(set)) widest = set;
    Choice choice{&formsOf(widest), std::string()};
    const char* value = std::getenv(kVariable);
    // Set empty, as "VAR= command" leaves it, it chooses nothing.
    if (value == nullptr || *value == '\0') return choice;
    const std::string name(value);
    for (const InstructionSet set : kSets)
        if (name == rowkernels::instructionSetName(set)) {
            if (rowkernels::isAvailable(set))
                choice.forms = &formsOf(set);
            else
                choice.refusal = std::string("Instruction set '") + name + "' named by " + kVariable +
                                 " is not available on this processor";
            return choice;
        }
    choice.refusal = std::string(kVariable) + " names no instruction set: '" + name + "' (" +
                     rowkernels::instructionSetName(kSets[0]) + ", " + rowkernels::instructionSetName(kSets[1]) +
                     " or " + rowkernels::instructionSetName(kSets[2]) + ")";
    return choice;
}

// Made once, by whichever thread asks first; never changed.
const Choice& firstChoice() {
    static const Choice chosen = chooseFirst();
    return chosen;
}

// The forms in use: put in place by the first call of a kernel (or of
// getInstructionSet) unless setInstructionSet was first, replaced whole by
// setInstructionSet. After that a kernel call costs a load of this, a test
// and a jump through the table, about what a call through the program's
// linkage table does; the acquiring load is a plain load on x86.
std::atomic<const Forms*> active{nullptr};
// Whether setInstructionSet has pinned a set, which lifts the refusal of the
// environment's choice.
std::atomic<bool> pinned{false};

// Out of line, so that the kernels' calls inline only the test of forms().
__attribute__((noinline)) const Forms& chosen() {
    const Forms* in = nullptr;
    const Forms* first = firstChoice().forms;
    // A set that another thread pinned meanwhile is kept.
    if (active.compare_exchange_strong(in, first, std::memory_order_acq_rel, std::memory_order_acquire)) return *first;
    return *in;
}

SHAPEKIT_ROW_INLINE const Forms& forms() {
    const Forms* in = active.load(std::memory_order_acquire);
    return in != nullptr ? *in : chosen();
}

}  // namespace

namespace rowkernels {

const char* instructionSetName(InstructionSet set) {
    switch (set) {
        case InstructionSet::AVX512:
            return "avx512";
        case InstructionSet::AVX2:
            return "avx2";
        default:
            return "sse2";
    }
}

bool isAvailable(InstructionSet set) {
#if SHAPEKIT_ROW_X86
    __builtin_cpu_init();
    if (set == InstructionSet::AVX512) return __builtin_cpu_supports("avx512f");
    if (set == InstructionSet::AVX2) return __builtin_cpu_supports("avx2");
#endif
    return set == InstructionSet::SSE2;
}

InstructionSet getInstructionSet() {
    if (!pinned.load(std::memory_order_acquire)) {
        const Choice& c = firstChoice();
        if (!c.refusal.empty()) throwError<ValueError>("InstructionSet rowkernels::getInstructionSet()", c.refusal);
    }
    return forms().set;
}

void setInstructionSet(InstructionSet set) {
    if (!isAvailable(set))
        throwError<ValueError>("void rowkernels::setInstructionSet(InstructionSet)",
                               std::string("Instruction set '") + instructionSetName(set) +
                                   "' is not available on this processor");
    active.store(&formsOf(set), std::memory_order_release);
    pinned.store(true, std::memory_order_release);
}

void rotate(float* x, float* y, int n, float s, float tau) { forms().rotateFloat(x, y, n, s, tau); }

void rotate(double* x, double* y, int n, double s, double tau) { forms().rotateDouble(x, y, n, s, tau); }

void addScaled(float* y, float a, const float* x, int n) { forms().addScaledFloat(y, a, x, n); }

void addScaled(double* y, double a, const double* x, int n) { forms().addScaledDouble(y, a, x, n); }

void tile(float* s, const float* const* e, int rows, const float* x, int w, int width) {
    forms().tileFloat(s, e, rows, x, w, width);
}

void tile(double* s, const double* const* e, int rows, const double* x, int w, int width) {
    forms().tileDouble(s, e, rows, x, w, width);
}

namespace {

// Blocks of 4 x 4 floats or 2 x 2 doubles are turned over in registers of
// 16 bytes (every x86-64 processor has them), the rest one at a time.
template <typename T>
void layOutOneByOne(T* panel, int stride, const T* const* x, int j0, int j1, int a0, int t0, int t1) {
    for (int jj = j0; jj < j1; ++jj)
        for (int t = t0; t < t1; ++t) panel[static_cast<std::size_t>(t) * stride + jj] = x[jj][a0 + t];
}

template <typename T>
void layOutAcross(T* panel, int stride, const T* const* x, int width, int a0, int w) {
    layOutOneByOne(panel, stride, x, 0, width, a0, 0, w);
}

#if SHAPEKIT_ROW_X86
void layOutAcross(float* panel, int stride, const float* const* x, int width, int a0, int w) {
    const int j4 = width - width % 4, t4 = w - w % 4;
    for (int jj = 0; jj < j4; jj += 4) {
        const float *x0 = x[jj] + a0, *x1 = x[jj + 1] + a0, *x2 = x[jj + 2] + a0, *x3 = x[jj + 3] + a0;
        for (int t = 0; t < t4; t += 4) {
            __m128 r0 = _mm_loadu_ps(x0 + t), r1 = _mm_loadu_ps(x1 + t);
            __m128 r2 = _mm_loadu_ps(x2 + t), r3 = _mm_loadu_ps(x3 + t);
            _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
            float* to = panel + static_cast<std::size_t>(t) * stride + jj;
            _mm_storeu_ps(to, r0);
            _mm_storeu_ps(to + stride, r1);
            _mm_storeu_ps(to + 2 * static_cast<std::size_t>(stride), r2);
            _mm_storeu_ps(to + 3 * static_cast<std::size_t>(stride), r3);
        }
    }
    layOutOneByOne(panel, stride, x, 0, j4, a0, t4, w);
    layOutOneByOne(panel, stride, x, j4, width, a0, 0, w);
}

void layOutAcross(double* panel, int stride, const double* const* x, int width, int a0, int w) {
    const int j2 = width - width % 2, t2 = w - w % 2;
    for (int jj = 0; jj < j2; jj += 2) {
        const double *x0 = x[jj] + a0, *x1 = x[jj + 1] + a0;
        for (int t = 0; t < t2; t += 2) {
            const __m128d r0 = _mm_loadu_pd(x0 + t), r1 = _mm_loadu_pd(x1 + t);
            double* to = panel + static_cast<std::size_t>(t) * stride + jj;
            _mm_storeu_pd(to, _mm_unpacklo_pd(r0, r1));
            _mm_storeu_pd(to + stride, _mm_unpackhi_pd(r0, r1));
        }
    }
    layOutOneByOne(panel, stride, x, 0, j2, a0, t2, w);
    layOutOneByOne(panel, stride, x, j2, width, a0, 0, w);
}
#endif

}  // namespace

template <typename T>
void layOut(T* to, int stride, const T* const* rows, int count, int a0, int w) {
    layOutAcross(to, stride, rows, count, a0, w);
}

namespace {

// The groups of kTileWidth of n columns, the short one first, where it has
// the fewest rows to take (a tile runs over all its lanes, used or not):
// f(first, width) for each, in order.
template <class F>
void forColumnGroups(int n, F f) {
    const int shortWidth = n % kTileWidth;
    for (int first = 0; first < n;) {
        const int width = first == 0 && shortWidth != 0 ? shortWidth : kTileWidth;
        f(first, width);
        first += width;
    }
}

// The part on and above the diagonal of the columns first .. first+width-1
// of the rows 0 .. first+width-1 of a matrix m, and the rows of kTileWidth
// sums that a tile forms it in: from m to the sums, and back.
template <typename T>
void upperToSums(const T* const* m, int first, int width, T* sums) {
    for (int i = 0; i < first + width; ++i) {
        const int from = std::max(0, i - first);
        std::copy(m[i] + first + from, m[i] + first + width, sums + static_cast<std::size_t>(i) * kTileWidth + from);
    }
}

template <typename T>
void sumsToUpper(const T* sums, int first, int width, T* const* m) {
    for (int i = 0; i < first + width; ++i) {
        const int from = std::max(0, i - first);
        const T* row = sums + static_cast<std::size_t>(i) * kTileWidth;
        std::copy(row + from, row + width, m[i] + first + from);
    }
}

}  // namespace

template <typename T>
void addOuterProducts(T* const* r, const T* c, int g, int d) {
    if (g <= 0 || d <= 0) return;
    // A block of kTileWidth columns b at a time: the block's elements of the
    // rows c_j are a panel of g steps, and every row a up to the block's
    // last takes its terms c_j[a] c_j[b] with the whole block at once, from
    // a row of the elements c_j[a] (only those with b >= a are kept). Each
    // element adds its terms in the order of j, its product the same
    // (multiplication is commutative) as c_j[a] times c_j[b].
    std::vector<const T*> rows(static_cast<std::size_t>(std::max(d, g)));
    for (int j = 0; j < g; ++j) rows[j] = c + static_cast<std::size_t>(j) * d;
    std::vector<T> across(static_cast<std::size_t>(d) * g);
    layOut(across.data(), g, rows.data(), g, 0, d);
    for (int a = 0; a < d; ++a) rows[a] = &across[static_cast<std::size_t>(a) * g];
    // Lanes past the last column of the short block hold zeros.
    std::vector<T> panel(static_cast<std::size_t>(g) * kTileWidth, T(0));
    // Lanes of a row a past the block or before a hold what they held;
    // their sums are dropped.
    std::vector<T> sums(static_cast<std::size_t>(d) * kTileWidth, T(0));
    forColumnGroups(d, [&](int b0, int width) {
        for (int j = 0; j < g; ++j) {
            const T* from = c + static_cast<std::size_t>(j) * d + b0;
            std::copy(from, from + width, &panel[static_cast<std::size_t>(j) * kTileWidth]);
        }
        upperToSums(r, b0, width, sums.data());
        tile(sums.data(), rows.data(), b0 + width, panel.data(), g, kTileWidth);
        sumsToUpper(sums.data(), b0, width, r);
    });
}

template <typename T>
void gram(T* const* g, const T* const* x, int n, int d) {
    // A group of kTileWidth rows j at a time: a panel of the group's
    // elements is laid out element by element, and every row i up to the
    // group's last takes its products with the whole group at once (only
    // those with j >= i are kept).
    const int panelRows = std::min(kPanelRows, d);
    // Lanes past the last row of the short group hold zeros; their sums are
    // dropped.
    std::vector<T> panel(static_cast<std::size_t>(std::max(panelRows, 0)) * kTileWidth, T(0));
    std::vector<T> sums;
    std::vector<const T*> bands(static_cast<std::size_t>(n));
    forColumnGroups(n, [&](int j0, int width) {
        const int rows = j0 + width;
        sums.assign(static_cast<std::size_t>(rows) * kTileWidth, T(0));
        for (int a0 = 0; a0 < d; a0 += kPanelRows) {
            const int w = std::min(d - a0, kPanelRows);
            layOut(panel.data(), kTileWidth, x + j0, width, a0, w);
            for (int i = 0; i < rows; ++i) bands[i] = x[i] + a0;
            tile(sums.data(), bands.data(), rows, panel.data(), w, kTileWidth);
        }
        sumsToUpper(sums.data(), j0, width, g);
    });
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
    std::vector<T> c(static_cast<std::size_t>(std::min(n, kOuterGroup)) * d);
    auto form = [&](int shift) {
        for (int a = 0; a < d; ++a) std::fill(r[a] + a, r[a] + d, T(0));
        for (int i0 = 0; i0 < n; i0 += kOuterGroup) {
            const int g = std::min(n - i0, kOuterGroup);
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
    template void layOut<T>(T*, int, const T* const*, int, int, int);                               \
    template void addOuterProducts<T>(T* const*, const T*, int, int);                               \
    template void gram<T>(T* const*, const T* const*, int, int);                                    \
    template void combineRows<T>(T* const*, const T* const*, int, int);                             \
    template int outerProductsInRange<T>(T* const*, int, int, const std::function<void(int, T*)>&); \
    template int gramInRange<T>(T* const*, T* const*, int, int);
SHAPEKIT_REAL_TYPES(SHAPEKIT_INSTANTIATE_PCA_KERNELS)
#undef SHAPEKIT_INSTANTIATE_PCA_KERNELS

}  // namespace rowkernels
