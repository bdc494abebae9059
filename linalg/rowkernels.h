#ifndef SHAPEKIT_LINALG_ROWKERNELS_H
#define SHAPEKIT_LINALG_ROWKERNELS_H

// Loops over contiguous rows that the dense kernels (products, Jacobi
// rotations, the PCA's covariance, Gram, back-projection and score sums)
// spend their time in. Every element is computed on its own with the written
// order of operations, each step rounded to the element type, so the results
// do not depend on how many elements a machine instruction handles at once:
// the float and double forms run wide vector code chosen for the processor
// at run time, the other types a plain loop with the same order.

#include <functional>

#include "support/elementtraits.h"

namespace rowkernels {

// The instruction sets the float and double kernels have a form for, each
// working at its own registers' width (16, 32 and 64 bytes). Every form
// computes every element with the same operations in the same order, so all
// give the same bytes; only their speed differs.
enum class InstructionSet { SSE2, AVX2, AVX512 };

// "sse2", "avx2", "avx512".
const char* instructionSetName(InstructionSet set);

// Whether this processor, and the system's saving of its registers, runs
// the form of set. SSE2 runs on every x86-64 processor; elsewhere it names
// the plain form of the same 16-byte width, the only one there.
bool isAvailable(InstructionSet set);

// The form the kernels use. Chosen once per process, at the first use of a
// kernel or of this call, unless setInstructionSet() came first: the set
// that the environment variable SHAPEKIT_INSTRUCTION_SET names ("sse2",
// "avx2", "avx512") when it is set, otherwise the widest this processor
// runs. A value that names no set, or a set the processor lacks, is refused
// here with a ValueError that says so, on every call until
// setInstructionSet() pins a set (the command refuses it before it reads
// anything); the kernels keep to the widest set meanwhile.
InstructionSet getInstructionSet();

// Pins the kernels to set, for a test or a benchmark; a ValueError, and
// nothing changed, when this processor lacks it. Safe from any thread at
// any time, also while other threads run kernels or make the process's
// first kernel call: each kernel call runs whole on the form of one set, a
// kernel call or getInstructionSet() that begins after this returns (in
// this thread, or in one that has synchronised with it since) uses set, and
// the first choice made by another thread does not undo it. A call that
// overlaps it uses either set; all give the same bytes.
void setInstructionSet(InstructionSet set);

// With g = x[j] and h = y[j] read first, for j = 0 .. n-1:
// x[j] := g - s * (h + g * tau), y[j] := h + s * (g - h * tau).
// x and y must not overlap.
void rotate(float* x, float* y, int n, float s, float tau);
void rotate(double* x, double* y, int n, double s, double tau);

// y[j] := y[j] + a * x[j] for j = 0 .. n-1; x and y must not overlap.
void addScaled(float* y, float a, const float* x, int n);
void addScaled(double* y, double a, const double* x, int n);

// Lanes of tile(): the shapes, or coordinates, whose sums it carries
// together.
constexpr int kTileWidth = 32;
// Rows of a panel of kTileWidth lanes that stays in cache while tile() runs
// over it (256 KiB of float).
constexpr int kPanelRows = 2048;

// For k = 0 .. rows-1 and lane g = 0 .. width-1:
// s[k * width + g] := s[k * width + g] + x[a * width + g] * e[k][a], for
// a = 0 .. w-1 in order. x is a panel of w rows of width lanes, each e[k] a
// row of w elements; width is at most kTileWidth. At the full width the sums
// of a tile of rows e[k] (six or eight, with as many lanes as the
// instruction set's registers leave room for) stay in registers over the
// whole panel. s must not overlap x or the rows e[k].
void tile(float* s, const float* const* e, int rows, const float* x, int w, int width);
void tile(double* s, const double* const* e, int rows, const double* x, int w, int width);

// Rows c_i that outerProductsInRange() adds at a time: enough terms for
// each element of the sum to pay for its way into the tiles and back.
constexpr int kOuterGroup = 128;

// Elements a0 .. a0+w-1 of the rows rows[0 .. count-1] laid out across,
// element a0 + t of row r at to[t * stride + r]: the panels of the kernels
// below, and the copies of a matrix's columns into rows. to must not
// overlap the elements read.
template <typename T>
void layOut(T* to, int stride, const T* const* rows, int count, int a0, int w);

// The kernels of the PCA, built on the ones above; provided for float,
// double and long double.

// For j = 0 .. g-1 in order, with c_j = c + j * d the j-th of g rows of d
// elements: r[a][b] := r[a][b] + c_j[a] * c_j[b] for 0 <= a <= b < d, the
// upper triangle of the sum of the outer products c_j c_j^T. r holds d rows
// of at least d elements, apart from c.
template <typename T>
void addOuterProducts(T* const* r, const T* c, int g, int d);

// The upper triangle of the Gram matrix of the n rows x[i] of d elements:
// g[i][j] := x[i][0] * x[j][0] + ... + x[i][d-1] * x[j][d-1], summed from 0
// in that order, for 0 <= i <= j < n. g holds n rows of at least n elements,
// apart from the rows x; the lower triangle is left as it is.
template <typename T>
void gram(T* const* g, const T* const* x, int n, int d);

// In place, for the n rows x[i] of d elements and the n rows e[k] of n
// weights: x[k] := e[k][0] * x[0] + ... + e[k][n-1] * x[n-1], each element
// summed from 0 in that order, for k = 0 .. n-1 (the rows of E X: the
// back-projection of the Gram matrix's eigenvectors). The rows e[k] must
// not overlap the rows x[i].
template <typename T>
void combineRows(T* const* x, const T* const* e, int n, int d);

// The two sums of the PCA kept inside the range of T. A sum of products
// passes the largest finite value once its values lie beyond about its
// square root, while the sum divided by the number of shapes, a covariance,
// may well be finite: such a sum is formed again from its values times
// 2^-shift, exactly, with shift = binaryscaling::productShift(largest
// magnitude of the values, number of terms), and the caller scales what it
// derives back by 2^(2 shift). Both return that shift, 0 when the first sum
// was finite, or when the values are not finite themselves or all zero (the
// sum is then left as first formed, for the decomposition to refuse).

// The upper triangle of the sum of the outer products c_i c_i^T of the n
// rows c_i of d elements that row(i, c) writes into c, as addOuterProducts()
// adds them to zeros, in the order of i, a group of kOuterGroup rows at a
// time. r holds d rows of at least d elements; the lower triangle is left
// as it is. row is asked for every row in order once, three times when the
// sum is formed again (its largest magnitude, then the scaled sum); it must
// give the same row each time.
template <typename T>
int outerProductsInRange(T* const* r, int n, int d, const std::function<void(int, T*)>& row);

// The upper triangle of the Gram matrix of the n rows x[i] of d elements,
// as gram() forms it. When formed again, the rows themselves are left
// scaled by 2^-shift, so that what is derived from them is scaled as the
// Gram matrix is.
template <typename T>
int gramInRange(T* const* g, T* const* x, int n, int d);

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

template <typename T>
inline void tile(T* s, const T* const* e, int rows, const T* x, int w, int width) {
    for (int k = 0; k < rows; ++k)
        for (int a = 0; a < w; ++a) addScaled(s + k * width, e[k][a], x + a * width, width);
}

}  // namespace rowkernels

#endif
