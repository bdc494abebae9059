#ifndef SHAPEKIT_LINALG_VECMATVECTOR_H
#define SHAPEKIT_LINALG_VECMATVECTOR_H

#include <ostream>
#include <string>

#include "support/elementtraits.h"

template <typename T>
class Matrix;
template <typename T>
class Numbers;
template <typename T>
class VertexServer;

// Dense vector of an int element count owning its element array.
// Provided for bool, char, unsigned char, short, unsigned short, int,
// unsigned int, float, double and long double; the storage members, paste,
// append and prepend also serve long and std::string columns of tables.
//
// Element arithmetic is the element type's own (see support/elementtraits.h):
// narrow integral types compute in int and wrap when stored, bool uses
// or / xor / and. Members that need real arithmetic refuse some integral
// types with TypeError before looking at any size; each comment names them.
// Element access is unchecked.
template <typename T>
class Vector {
public:
    // Empty vector, no storage.
    Vector();
    // n uninitialised elements (a count beyond the int range is stored as
    // the negative int it converts to, with no storage).
    explicit Vector(unsigned int n);
    // Deep copy.
    Vector(const Vector<T>& v);
    virtual ~Vector();

    // Copies v's elements; resizes first when the counts differ.
    Vector<T>& operator=(const Vector<T>& v);

    // Resizes without keeping the contents; the same count keeps everything.
    // A negative count is stored and the vector then holds no storage.
    void setSize(int n);
    // Resizes keeping the first min(n, count) elements; the others are
    // unset. The storage grows geometrically (vectorgrowth::capacity) and is
    // kept, with what it holds, when the count falls, so growing one element
    // at a time takes amortised constant time and a count swinging up and
    // down constant time. A negative n acts as setSize(n). A shallow vector
    // raises UsageError.
    void resize(int n);
    // Exchanges contents with v in constant time.
    void swap(Vector<T>& v);
    int getSize() const { return size; }
    // The element count the storage holds: resize up to it allocates
    // nothing and moves nothing, so it cannot fail. At least the count,
    // none for a negative count.
    int capacity() const;

    T* data() { return elements; }
    const T* data() const { return elements; }
    T& operator[](int i) { return elements[i]; }
    const T& operator[](int i) const { return elements[i]; }
    bool isShallow() const { return shallow; }

    // Fill members: never change the size.
    void fill(T x);
    void setZeros();
    void setZeros(int n);
    void setOnes();
    void setOnes(int n);
    // Unit vector k in the current size; k outside the vector raises SizeError.
    void setCanonical(int k);
    // element i := i * step, or start + i * step, in the element type's arithmetic.
    void setSequence(T step);
    void setSequence(T start, T step);
    // element i := f(element i), first to last.
    void apply(T (*f)(T));

    // --- Pieces and conversion ---

    // Elements first..last, both included; copy(k, k - 1) is empty. Bounds
    // outside the vector raise SizeError.
    Vector<T> copy(int first, int last) const;
    // Overwrites elements position.. with v's; v must fit (SizeError
    // otherwise, also for a negative position). Never resizes.
    void paste(int position, const Vector<T>& v);
    // This vector followed by v (v may be this vector). New storage of the
    // combined size; a combined size beyond the int range raises SizeError.
    void append(const Vector<T>& v);
    // v followed by this vector.
    void prepend(const Vector<T>& v);
    // Reverses the order in place.
    void reverse();
    // Element-wise conversion between int, float, double and long double:
    // real to int truncates toward zero, saturates at the int limits and
    // turns NaN into 0.
    template <typename U>
    Vector<U> toType() const;

    // --- Arithmetic and comparison ---
    // Vector operands must have this vector's count (SizeError). Integral
    // division by a zero element or scalar (false for bool) raises MathError
    // before anything changes; real division follows IEEE.

    bool operator==(const Vector<T>& v) const;
    bool operator!=(const Vector<T>& v) const;
    Vector<T> operator-() const;
    Vector<T> operator+(const Vector<T>& v) const;
    Vector<T> operator-(const Vector<T>& v) const;
    Vector<T> operator/(const Vector<T>& v) const;
    void operator+=(const Vector<T>& v);
    void operator-=(const Vector<T>& v);
    void operator/=(const Vector<T>& v);
    void operator+=(T s);
    void operator-=(T s);
    void operator*=(T s);
    void operator/=(T s);
    Vector<T> operator+(T s) const;
    Vector<T> operator-(T s) const;
    Vector<T> operator*(T s) const;
    Vector<T> operator/(T s) const;

    // --- Products, norms and distances ---
    // Sums start from 0 and run in index order in T.

    // Cross product; both vectors must have 3 elements.
    Vector<T> vectorProduct(const Vector<T>& v) const;
    // r[i] = x[i] * v[i]; equal counts.
    Vector<T> pointwiseProduct(const Vector<T>& v) const;
    // n by m matrix of x[i] * v[j], for any two counts.
    Matrix<T> outerProduct(const Vector<T>& v) const;
    // Sum of x[i] * v[i]; equal counts.
    T scalarProduct(const Vector<T>& v) const;
    // scalarProduct(*this).
    T snorm() const;
    // Square root of snorm() in T. Refused by the integral types but bool.
    T norm() const;
    // Divides every element by norm() when it is greater than 0. Refused by
    // the integral types but bool.
    void normalize();
    // Sum of (v[i] - x[i])^2; equal counts.
    T sdistance(const Vector<T>& v) const;
    // Square root of sdistance(v). Refused by the integral types but bool
    // and char (char takes the root in double and truncates).
    T distance(const Vector<T>& v) const;
    // Angle in radians between x and v; the cosine is clamped to [-1, 1].
    // A zero vector gives NaN for the real types. Refused as norm() is.
    T angle(const Vector<T>& v) const;
    // Index of the first element of largest magnitude. Empty: SizeError.
    int closestAxis() const;

    // --- Statistics ---
    // The empty vector raises SizeError "This vector is empty.".

    T min() const;
    T max() const;
    // (smallest, largest) in one scan.
    Vector<T> range() const;
    // First index equal to value, -1 when none.
    int find(const T& value) const;
    int minPos() const;
    int maxPos() const;
    // Accumulated from x[0] in index order.
    T sum() const;
    T prod() const;
    // sum() / n. Refused by the integral types but bool.
    T mean() const;
    // Middle element, or half-sum of the two middle ones, in sorted order
    // (NaN after every number). The vector is left unchanged.
    T median() const;
    // Sum of squared deviations from mean(). Refused by the integral types
    // but bool and char (char then fails in mean()).
    T sse() const;
    // Population variance sse() / n; refused as sse().
    T var() const;
    // Square root of var(); refused as sse().
    T std() const;
    // Median of the absolute deviations from median(). Refused by the
    // integral types but bool, char and int.
    T mad() const;
    // Standard error of the mean: sample based (divisor n - 1, needs two
    // elements) when sample is set, population based otherwise. Refused as
    // sse().
    T sem(bool sample) const;
    // Count, minimum, maximum, median, sum and mean; no standard deviation.
    Numbers<T> numbers() const;

    // --- Sequences, sorting and order tests ---

    // Running sums / products, stored in T.
    Vector<T> csum() const;
    Vector<T> cprod() const;
    // r[i] = x[i + k] - x[i], then k zeros; needs 0 <= k < n (SizeError).
    Vector<T> diff(const int k) const;
    // Counts per bin [first + k width, first + (k + 1) width), found by
    // bisection; bin 0 also takes what lies below, the last bin what lies
    // above and NaN. nbins must be at least 1 for a non-empty vector.
    Vector<unsigned int> histogram(T first, T width, int nbins) const;
    // The same counting only elements whose mask value is non-zero; the mask
    // must have this vector's count.
    Vector<unsigned int> histogram(T first, T width, int nbins, const Vector<T>& mask) const;
    // Sorts into increasing order in place, NaN last.
    void sort();
    // Three-way comparison of two elements for qsort: -1, 0 or 1, NaN after
    // every number and equal to NaN.
    static int __compare(const void* a, const void* b);
    // Element at the p-th percentile position of a vector sorted in
    // increasing order (nearest index, halves up). Unsorted: UsageError;
    // p outside [0, 100]: ValueError.
    T percentile(const float p) const;
    // No element greater (isDecreasing: less) than its successor; a pair with
    // NaN never fails. Empty: SizeError.
    bool isIncreasing() const;
    bool isDecreasing() const;
    // Mirror tests; the middle element of an odd count is not examined.
    bool isSymmetrical() const;
    bool isAntiSymmetrical() const;

    // --- Printing and tolerance ---

    // Writes title, then the values with the C format "%<width>.<precision>lf"
    // of the Vecmat settings (magnitudes below the zero threshold and NaN as
    // 0), then a line end; with transposition on, one value per line.
    void print(const std::string& title, std::ostream& os) const;
    // Tolerance of the element type: 1e-6 float, 1e-15 double, 1e-18 long
    // double, true for bool. Refused by the other integral types.
    static T epsilon();

    // --- Householder vector ---
    // Turns x (non-empty, else SizeError) into v with v[0] = 1 and beta such
    // that (I - beta v v^T) x = (|x|, 0, ..., 0). Where the steps would take
    // a value they depend on out of the normal range (squares of small
    // elements, nu and beta for later elements small beside x[0], squares
    // that overflow), the real types make them on x scaled by a power of
    // two, which leaves v and beta as they are; later elements too small
    // beside x[0] for any scale count as zero. Refused by the integral types
    // but bool and char.
    void householderVector(T& beta);
    // The same into v (assigned a copy of this vector first).
    void householderVector(Vector<T>& v, T& beta) const;

    // --- Correlation and convolution ---
    // Result of this vector's count; the kernel must not be empty (SizeError).
    // Kernel element c = m / 2 lies over the filtered element.

    // Zero-padded correlation.
    Vector<T> corr(const Vector<T>& kernel) const;
    // Correlation with the reversed kernel.
    Vector<T> conv(const Vector<T>& kernel) const;
    // Masked correlation: masked-out elements are kept; unusable neighbours
    // are replaced by their mirror image. An even kernel is padded with a
    // trailing zero. The mask must have this vector's count.
    Vector<T> corr(const Vector<T>& kernel, const Vector<T>& mask) const;
    Vector<T> conv(const Vector<T>& kernel, const Vector<T>& mask) const;

private:
    // The vertex server keeps its slot vectors as shallow views into its own
    // coordinate blocks.
    template <typename>
    friend class VertexServer;

    T* elements;
    int size;
    bool shallow;
    // Set by resize: the storage holds vectorgrowth::fromCode(room)
    // elements, at least the count, kept when the count falls. 0: it holds
    // exactly the count, as every other member allocates. (One byte rather
    // than a capacity keeps the vector, of which a shape has one per vertex,
    // at its size.)
    unsigned char room;
};

typedef Vector<unsigned int> Vectorui;

namespace vectorgrowth {
// The element count of the storage that Vector<T>::resize allocates for a
// count n: the smallest power of two not below n, so that the storage
// doubles, until one more doubling would pass the largest int (above 2^30);
// from there the largest int. 0 for n <= 0. Constant time.
int capacity(int n);
// A capacity of the rule above (not 0) as one byte, 1 to 32, and back.
unsigned char code(int capacity);
int fromCode(unsigned char code);
}  // namespace vectorgrowth

namespace vectorbins {
// The bin of value among nbins >= 1 bins of the given width starting at
// first, as histogram counts it: a bisection over the bin starts
// first + k * width (computed in T's arithmetic) finds the last start not
// above value, 0 when there is none (value below first, or NaN never above).
// About log2(nbins) steps for any nbins up to the largest int.
template <typename T>
int binOf(T value, T first, T width, int nbins);
}  // namespace vectorbins

// The errors of the vector operations that loops elsewhere do on raw
// elements in their stead, one helper per operation: each raises exactly
// what the operation raises (SizeError with the operation's signature as
// where text and its message), and the operation raises through it too, so
// that each text is written once.
namespace vectorerrors {
// "Incompatible vector dimensions" of operator+, operator-, operator+= and
// operator-= with a vector of another count.
[[noreturn]] void refuseSum();
[[noreturn]] void refuseDifference();
[[noreturn]] void refuseAddition();
[[noreturn]] void refuseSubtraction();
// "The two vectors have different sizes" of scalarProduct and sdistance.
[[noreturn]] void refuseScalarProduct();
[[noreturn]] void refuseSdistance();
// The vector that paste (or append, prepend) cannot fit.
[[noreturn]] void refusePaste();
}  // namespace vectorerrors

#endif
