/*
 * Implements the Vector<T> template, a counted array that either owns its storage or, when
 * shallow, only views storage it must never free or resize. Every member works through four
 * fields: elements, size, shallow and room. room is 0 while the capacity equals the count;
 * otherwise it holds the vectorgrowth code of a power-of-two capacity left by resize, and setSize
 * resets it to 0. Element arithmetic goes through the elem helpers, so the integral, bool and char
 * types share code with the real ones, and a member refused for a type calls refuseType before
 * computing anything. Checks throw SizeError, UsageError, ValueError or MathError with the
 * member's signature as the call entry. The end of the file instantiates the whole class for the
 * SHAPEKIT_VECMAT_TYPES list, the conversions among int, float, double and long double, and only
 * the storage and joining members for long and std::string.
 */
#include "linalg/vecmatvector.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>
#include <string>
#include <utility>

#include "linalg/binaryscaling.h"
#include "linalg/vecmatmatrix.h"
#include "support/maths.h"
#include "support/matherror.h"
#include "support/numbers.h"
#include "support/sizeerror.h"
#include "support/typeerror.h"
#include "support/usageerror.h"
#include "support/valueerror.h"
#include "support/vecmat.h"

namespace {

// Messages shared by the size checks below and by the refusals in vectorerrors.
const char* const kEmpty = "This vector is empty.";
const char* const kIncompatible = "Incompatible vector dimensions";
const char* const kDifferentSizes = "The two vectors have different sizes";

// A negative count counts as empty, so every statistic below refuses it the same way as a count of
// 0.
inline void requireElements(int n, const char* where) {
    if (n <= 0) throwError<SizeError>(where, kEmpty);
}

inline void requireSameSize(int n, int m, const char* where, const char* what) {
    if (n != m) throwError<SizeError>(where, what);
}

// Integral division needs non-zero divisors; checked before anything changes.
template <typename T>
inline void requireDivisors(const T* d, int n, const char* where) {
    // For a real T the loop compiles away, so a real zero divisor is left to floating division;
    // for the integral types every divisor is checked before the first quotient is written, so a
    // failing call changes nothing.
    if constexpr (ElementTraits<T>::isIntegral) {
        for (int i = 0; i < n; ++i)
            if (elem::isZeroDivisor(d[i])) throwError<MathError>(where, "Division by zero");
    }
}

// An uninitialised result of count n (a negative count is kept, as setSize
// keeps it).
template <typename T>
inline Vector<T> ofCount(int n) {
    Vector<T> r;
    r.setSize(n);
    return r;
}

}  // namespace

namespace vectorerrors {

// Each refusal throws SizeError with a fixed call entry; every caller in this file invokes it
// before reading or writing any element.
void refuseSum() {
    throwError<SizeError>("Vector Vector<T>::operator+(const Vector&) const", kIncompatible);
}

void refuseDifference() {
    throwError<SizeError>("Vector<T> Vector<T>::operator-(const Vector&) const", kIncompatible);
}

void refuseAddition() {
    throwError<SizeError>("void Vector<T>::operator+=(const Vector&)", kIncompatible);
}

void refuseSubtraction() {
    throwError<SizeError>("void Vector<T>::operator-=(const Vector&)", kIncompatible);
}

void refuseScalarProduct() {
    throwError<SizeError>("T Vector<T>::scalarProduct(const Vector&) const", kDifferentSizes);
}

void refuseSdistance() {
    throwError<SizeError>("T Vector<T>::sdistance(const Vector&) const", kDifferentSizes);
}

// Used by paste for a piece that does not fit, and by joined when the combined count would pass
// the largest int.
void refusePaste() {
    throwError<SizeError>("Vector Vector<T>::paste(...)", "Vector to large to be pasted at specified position");
}

}  // namespace vectorerrors

// ---------------------------------------------------------------------------
// Storage, lifetime and filling

template <typename T>
Vector<T>::Vector() : elements(nullptr), size(0), shallow(false), room(0) {}

// n is cast to int, so a count that becomes zero or negative allocates nothing, but size still
// records that count; room 0 makes the capacity equal to the count.
template <typename T>
Vector<T>::Vector(unsigned int n)
    : elements(static_cast<int>(n) > 0 ? new T[static_cast<int>(n)] : nullptr),
      size(static_cast<int>(n)),
      shallow(false),
      room(0) {}

// Always a deep copy: the new vector owns fresh storage, is never shallow and has no spare room,
// even when v is shallow or has spare capacity.
template <typename T>
Vector<T>::Vector(const Vector<T>& v)
    : elements(v.size > 0 ? new T[v.size] : nullptr), size(v.size), shallow(false), room(0) {
    // The early return skips std::copy on null storage for an empty or negative-count source.
    if (size <= 0) return;
    // An element whose copy fails (a string that cannot allocate) would
    // leave the storage to no one: a constructor that throws runs no
    // destructor.
    try {
        std::copy(v.elements, v.elements + size, elements);
    } catch (...) {
        delete[] elements;
        throw;
    }
}

template <typename T>
Vector<T>::~Vector() {
    // A shallow vector views storage owned elsewhere, so only an owning vector frees it.
    if (!shallow) delete[] elements;
}

template <typename T>
Vector<T>& Vector<T>::operator=(const Vector<T>& v) {
    // The self-check returns before setSize, which could otherwise release the very storage being
    // read.
    if (this == &v) return *this;
    // Storage is replaced only when the counts differ, so an equal-size target, shallow or not, is
    // overwritten in place. A shallow target of another size gets UsageError from setSize before
    // anything changes.
    if (size != v.size) setSize(v.size);
    if (size > 0) std::copy(v.elements, v.elements + size, elements);
    return *this;
}

template <typename T>
void Vector<T>::setSize(int n) {
    // Leaving on the same count keeps the contents and any spare capacity; every other count
    // discards the old elements, and the new ones are default-initialised.
    if (n == size) return;
    if (shallow)
        throwError<UsageError>("void Vector<T>::setSize(const int)",
                               "This is a shallow vector (cannot be resized)");
    // Allocate before releasing, so a failed allocation leaves the vector valid.
    T* fresh = n > 0 ? new T[n] : nullptr;
    delete[] elements;
    elements = fresh;
    size = n;
    room = 0;
}

namespace vectorgrowth {

// Rounds n up to the next power of two by smearing the highest set bit of n - 1 downward. Example
// n = 5: v = 4 becomes 6, then 7, and 7 + 1 = 8; n = 8 also gives 8, and n = 1 gives 1. Counts
// above 2^30 map to INT_MAX, since 2^31 is not an int.
int capacity(int n) {
    if (n <= 0) return 0;
    if (n > (1 << 30)) return INT_MAX;
    // n - 1 with every bit below its highest set, plus one.
    unsigned v = static_cast<unsigned>(n) - 1u;
    v |= v >> 1;
    v |= v >> 2;
    v |= v >> 4;
    v |= v >> 8;
    v |= v >> 16;
    return static_cast<int>(v + 1u);
}

// The code k satisfies 1 << (k - 1) >= capacity and starts at 1, so it is never 0 and room 0 can
// mean no spare room. Example: capacity 8 gives k = 4, and fromCode(4) = 1 << 3 = 8. Code 32 is
// reserved for INT_MAX.
unsigned char code(int capacity) {
    if (capacity == INT_MAX) return 32;
    unsigned char k = 1;
    while ((1 << (k - 1)) < capacity) ++k;
    return k;
}

int fromCode(unsigned char code) { return code == 32 ? INT_MAX : 1 << (code - 1); }

}  // namespace vectorgrowth

template <typename T>
int Vector<T>::capacity() const {
    // Without a growth code the capacity is the count itself, with a negative count taken as 0.
    return room != 0 ? vectorgrowth::fromCode(room) : std::max(size, 0);
}

// Unlike setSize, resize keeps the first min(old, new) elements. Growth allocates the next power
// of two and moves the old elements over; a count at or below the capacity only changes size.
// Example: size 5 with room 0 has capacity 5; resize(6) allocates 8 with code 4, then resize(3)
// and resize(8) move nothing.
template <typename T>
void Vector<T>::resize(int n) {
    if (shallow)
        throwError<UsageError>("void Vector<T>::resize(int)", "This is a shallow vector (cannot be resized)");
    // A negative count goes through setSize, which frees the storage and clears room.
    if (n < 0) {
        setSize(n);
        return;
    }
    // A count that falls keeps the storage, so that swinging across a
    // capacity does not move the storage each time.
    if (n > capacity()) {
        const int capacity = vectorgrowth::capacity(n);
        T* fresh = new T[capacity];
        std::move(elements, elements + std::max(size, 0), fresh);
        delete[] elements;
        elements = fresh;
        room = vectorgrowth::code(capacity);
    }
    size = n;
}

template <typename T>
void Vector<T>::swap(Vector<T>& v) {
    // Two owning vectors exchange storage, counts and growth codes in constant time, while each
    // object keeps its own shallow flag.
    if (!shallow && !v.shallow) {
        std::swap(size, v.size);
        std::swap(elements, v.elements);
        std::swap(room, v.room);
        return;
    }
    // With a shallow side the storage must stay where it is, so only the elements are exchanged,
    // one by one, and that needs equal counts.
    if (size != v.size)
        throwError<UsageError>("void Vector<T>::swap(Vector&)",
                               "Vector size differ and at least one of them is shallow");
    for (int i = 0; i < size; ++i) std::swap(elements[i], v.elements[i]);
}

template <typename T>
void Vector<T>::fill(T x) {
    for (int i = 0; i < size; ++i) elements[i] = x;
}

template <typename T>
void Vector<T>::setZeros() {
    fill(elem::fromInt<T>(0));
}

template <typename T>
void Vector<T>::setZeros(int n) {
    setSize(n);
    setZeros();
}

template <typename T>
void Vector<T>::setOnes() {
    fill(elem::fromInt<T>(1));
}

template <typename T>
void Vector<T>::setOnes(int n) {
    setSize(n);
    setOnes();
}

template <typename T>
void Vector<T>::setCanonical(int k) {
    // The range check comes before setZeros, so a bad index, or any index on an empty vector,
    // leaves the elements untouched.
    if (k < 0 || k >= size)
        throwError<SizeError>("void Vector<T>::setCanonical(int)", "Index out of range");
    setZeros();
    elements[k] = elem::fromInt<T>(1);
}

template <typename T>
void Vector<T>::setSequence(T step) {
    setSequence(elem::fromInt<T>(0), step);
}

template <typename T>
void Vector<T>::setSequence(T start, T step) {
    // Each element is start + i·step formed from i afresh rather than by repeated addition, so
    // rounding does not build up along the vector. Example: start 1, step 0.5 gives (1, 1.5, 2,
    // ...).
    for (int i = 0; i < size; ++i)
        elements[i] = elem::add(start, elem::mul(elem::fromInt<T>(i), step));
}

template <typename T>
void Vector<T>::apply(T (*f)(T)) {
    for (int i = 0; i < size; ++i) elements[i] = f(elements[i]);
}

// ---------------------------------------------------------------------------
// Pieces and conversion

template <typename T>
Vector<T> Vector<T>::copy(int first, int last) const {
    // last = first - 1 is allowed and gives an empty copy, even with first equal to size. Example:
    // copy(2, 4) returns the three elements 2, 3 and 4.
    if (first < 0 || last >= size || last < first - 1)
        throwError<SizeError>("Vector<T> Vector<T>::copy(int, int) const", "Index out of range");
    Vector<T> r(static_cast<unsigned>(last - first + 1));
    std::copy(elements + first, elements + last + 1, r.elements);
    return r;
}

template <typename T>
void Vector<T>::paste(int position, const Vector<T>& v) {
    // A negative piece count counts as 0, and the sum is widened so that position + m cannot
    // overflow in the test.
    const int m = std::max(v.size, 0);
    if (position < 0 || static_cast<long long>(position) + m > size)
        vectorerrors::refusePaste();
    if (&v == this) return;  // only position 0 fits: nothing moves
    std::copy(v.elements, v.elements + m, elements + position);
}

namespace {

// Joins a and b into a fresh vector of their combined count.
template <typename T>
Vector<T> joined(const Vector<T>& a, const Vector<T>& b) {
    // Both counts are clamped at 0 and their sum checked in long long, so the two pastes into t
    // always fit. The result is built before either source changes, so append(*this) reads the
    // unmodified elements and a failure leaves this vector as it was.
    const int n = std::max(a.getSize(), 0);
    const int m = std::max(b.getSize(), 0);
    if (static_cast<long long>(n) + m > INT_MAX) vectorerrors::refusePaste();
    Vector<T> t(static_cast<unsigned>(n + m));
    if (n > 0) t.paste(0, a);
    if (m > 0) t.paste(n, b);
    return t;
}

}  // namespace

template <typename T>
void Vector<T>::append(const Vector<T>& v) {
    // The shallow test comes first, so a shallow vector refuses even an empty piece.
    if (shallow)
        throwError<UsageError>("void Vector<T>::append(const Vector&)",
                               "This is a shallow vector (cannot be resized)");
    // This vector is owning here and t is fresh, so swap exchanges storage pointers; the old
    // elements are freed with t, and the growth code becomes 0.
    Vector<T> t = joined(*this, v);
    swap(t);
}

template <typename T>
void Vector<T>::prepend(const Vector<T>& v) {
    if (shallow)
        throwError<UsageError>("void Vector<T>::prepend(const Vector&)",
                               "This is a shallow vector (cannot be resized)");
    Vector<T> t = joined(v, *this);
    swap(t);
}

template <typename T>
void Vector<T>::reverse() {
    // Empty and single-element vectors pass through unchanged, since i < j never holds.
    for (int i = 0, j = size - 1; i < j; ++i, --j) std::swap(elements[i], elements[j]);
}

template <typename T>
template <typename U>
Vector<U> Vector<T>::toType() const {
    // A negative count gives an empty result; each element passes through elem::convert.
    Vector<U> r(static_cast<unsigned>(std::max(size, 0)));
    for (int i = 0; i < size; ++i) r[i] = elem::convert<U>(elements[i]);
    return r;
}

// ---------------------------------------------------------------------------
// Arithmetic and comparison

template <typename T>
bool Vector<T>::operator==(const Vector<T>& v) const {
    if (size != v.size) return false;
    // The test is !(a == b), so a NaN anywhere makes two vectors unequal, even a vector compared
    // with itself.
    for (int i = 0; i < size; ++i)
        if (!(elements[i] == v.elements[i])) return false;
    return true;
}

template <typename T>
bool Vector<T>::operator!=(const Vector<T>& v) const {
    return !(*this == v);
}

template <typename T>
Vector<T> Vector<T>::operator-() const {
    // ofCount keeps a negative count, and the loop then writes nothing.
    Vector<T> r = ofCount<T>(size);
    for (int i = 0; i < size; ++i) r.elements[i] = elem::neg(elements[i]);
    return r;
}

template <typename T>
Vector<T> Vector<T>::operator+(const Vector<T>& v) const {
    if (size != v.size) vectorerrors::refuseSum();
    Vector<T> r = ofCount<T>(size);
    for (int i = 0; i < size; ++i) r.elements[i] = elem::add(elements[i], v.elements[i]);
    return r;
}

template <typename T>
Vector<T> Vector<T>::operator-(const Vector<T>& v) const {
    if (size != v.size) vectorerrors::refuseDifference();
    Vector<T> r = ofCount<T>(size);
    for (int i = 0; i < size; ++i) r.elements[i] = elem::sub(elements[i], v.elements[i]);
    return r;
}

template <typename T>
Vector<T> Vector<T>::operator/(const Vector<T>& v) const {
    const char* where = "Vector<T> Vector<T>::operator/(const Vector&) const";
    // The size test precedes the divisor scan, and both run before the result is allocated.
    requireSameSize(size, v.size, where, kIncompatible);
    requireDivisors(v.elements, v.size, where);
    Vector<T> r = ofCount<T>(size);
    for (int i = 0; i < size; ++i) r.elements[i] = elem::div(elements[i], v.elements[i]);
    return r;
}

template <typename T>
void Vector<T>::operator+=(const Vector<T>& v) {
    if (size != v.size) vectorerrors::refuseAddition();
    for (int i = 0; i < size; ++i) elements[i] = elem::add(elements[i], v.elements[i]);
}

template <typename T>
void Vector<T>::operator-=(const Vector<T>& v) {
    if (size != v.size) vectorerrors::refuseSubtraction();
    for (int i = 0; i < size; ++i) elements[i] = elem::sub(elements[i], v.elements[i]);
}

template <typename T>
void Vector<T>::operator/=(const Vector<T>& v) {
    const char* where = "void Vector<T>::operator/=(const Vector&)";
    requireSameSize(size, v.size, where, kIncompatible);
    requireDivisors(v.elements, v.size, where);
    for (int i = 0; i < size; ++i) elements[i] = elem::div(elements[i], v.elements[i]);
}

template <typename T>
void Vector<T>::operator+=(T s) {
    for (int i = 0; i < size; ++i) elements[i] = elem::add(elements[i], s);
}

template <typename T>
void Vector<T>::operator-=(T s) {
    for (int i = 0; i < size; ++i) elements[i] = elem::sub(elements[i], s);
}

template <typename T>
void Vector<T>::operator*=(T s) {
    for (int i = 0; i < size; ++i) elements[i] = elem::mul(elements[i], s);
}

template <typename T>
void Vector<T>::operator/=(T s) {
    // The scalar divisor is checked as a one-element array, with the same integral-only rule as
    // the element-wise division.
    requireDivisors(&s, 1, "void Vector<T>::operator/=(const T)");
    for (int i = 0; i < size; ++i) elements[i] = elem::div(elements[i], s);
}

template <typename T>
Vector<T> Vector<T>::operator+(T s) const {
    Vector<T> r = ofCount<T>(size);
    for (int i = 0; i < size; ++i) r.elements[i] = elem::add(elements[i], s);
    return r;
}

template <typename T>
Vector<T> Vector<T>::operator-(T s) const {
    Vector<T> r = ofCount<T>(size);
    for (int i = 0; i < size; ++i) r.elements[i] = elem::sub(elements[i], s);
    return r;
}

template <typename T>
Vector<T> Vector<T>::operator*(T s) const {
    Vector<T> r = ofCount<T>(size);
    for (int i = 0; i < size; ++i) r.elements[i] = elem::mul(elements[i], s);
    return r;
}

template <typename T>
Vector<T> Vector<T>::operator/(T s) const {
    requireDivisors(&s, 1, "Vector<T> Vector<T>::operator/(const T) const");
    Vector<T> r = ofCount<T>(size);
    for (int i = 0; i < size; ++i) r.elements[i] = elem::div(elements[i], s);
    return r;
}

// ---------------------------------------------------------------------------
// Products, norms and distances

template <typename T>
Vector<T> Vector<T>::vectorProduct(const Vector<T>& v) const {
    if (size != 3 || v.size != 3)
        throwError<SizeError>("Vector vectorProduct(const Vector&) const",
                              "At least one vector have a size different from 3");
    const T* x = elements;
    const T* y = v.elements;
    Vector<T> r(3u);
    // The components are x1·y2 - x2·y1, x2·y0 - x0·y2 and x0·y1 - x1·y0, so (1, 0, 0) × (0, 1, 0)
    // = (0, 0, 1).
    r[0] = elem::sub(elem::mul(x[1], y[2]), elem::mul(x[2], y[1]));
    r[1] = elem::sub(elem::mul(x[2], y[0]), elem::mul(x[0], y[2]));
    r[2] = elem::sub(elem::mul(x[0], y[1]), elem::mul(x[1], y[0]));
    return r;
}

template <typename T>
Vector<T> Vector<T>::pointwiseProduct(const Vector<T>& v) const {
    requireSameSize(size, v.size, "Vector pointwiseProduct(const Vector&) const", kDifferentSizes);
    Vector<T> r = ofCount<T>(size);
    for (int i = 0; i < size; ++i) r.elements[i] = elem::mul(elements[i], v.elements[i]);
    return r;
}

template <typename T>
Matrix<T> Vector<T>::outerProduct(const Vector<T>& v) const {
    // The result has this vector's count of rows and v's count of columns, and element (i, j) is
    // x[i]·v[j]; negative counts become 0.
    Matrix<T> r(static_cast<unsigned>(std::max(size, 0)), static_cast<unsigned>(std::max(v.size, 0)));
    for (int i = 0; i < size; ++i) {
        T* row = r[i].data();
        const T xi = elements[i];
        for (int j = 0; j < v.size; ++j) row[j] = elem::mul(xi, v.elements[j]);
    }
    return r;
}

template <typename T>
T Vector<T>::scalarProduct(const Vector<T>& v) const {
    if (size != v.size) vectorerrors::refuseScalarProduct();
    // The sum starts at zero and runs in index order in T, so two empty vectors give 0 and
    // integral sums wrap like T.
    T s = elem::fromInt<T>(0);
    for (int i = 0; i < size; ++i) s = elem::add(s, elem::mul(elements[i], v.elements[i]));
    return s;
}

template <typename T>
T Vector<T>::snorm() const {
    return scalarProduct(*this);
}

template <typename T>
T Vector<T>::norm() const {
    // The refusal is decided at compile time, for every type refuses::realOnly flags.
    if constexpr (refuses::realOnly<T>) refuseType<T>("T Vector<T>::norm() const");
    return elem::sqrt(snorm());
}

template <typename T>
void Vector<T>::normalize() {
    if constexpr (refuses::realOnly<T>) refuseType<T>("void Vector<T>::normalize()");
    const T nu = norm();
    // A zero norm, or a NaN norm, fails the test, so such a vector is left unchanged rather than
    // divided.
    if (nu > elem::fromInt<T>(0))
        for (int i = 0; i < size; ++i) elements[i] = elem::div(elements[i], nu);
}

template <typename T>
T Vector<T>::sdistance(const Vector<T>& v) const {
    if (size != v.size) vectorerrors::refuseSdistance();
    T s = elem::fromInt<T>(0);
    for (int i = 0; i < size; ++i) {
        // The sum of (v[i] - x[i])², in T; it is symmetric in the two vectors apart from rounding.
        const T d = elem::sub(v.elements[i], elements[i]);
        s = elem::add(s, elem::mul(d, d));
    }
    return s;
}

template <typename T>
T Vector<T>::distance(const Vector<T>& v) const {
    if constexpr (refuses::realOrChar<T>) refuseType<T>("T Vector<T>::distance(const Vector&) const");
    return elem::sqrt(sdistance(v));
}

template <typename T>
T Vector<T>::angle(const Vector<T>& v) const {
    // norm refuses the types that norm refuses, so angle has no refusal of its own. Example: (1,
    // 0) and (0, 1) give p = 0 and ab = 1, so acos(0) = π/2.
    const T a = norm();
    const T b = v.norm();
    const T p = scalarProduct(v);
    const T ab = elem::mul(a, b);
    // An integral zero divisor (bool: a vector without a true element) can
    // only meet a zero product: the vectors share nothing, cosine 0.
    const T q = elem::isZeroDivisor(ab) ? elem::fromInt<T>(0) : elem::div(p, ab);
    return elem::acos(q);
}

template <typename T>
int Vector<T>::closestAxis() const {
    // The strict > keeps the first index among equal magnitudes. Example: (1, -3, 3) gives 1.
    requireElements(size, "int Vector<T>::closestAxis() const");
    int best = 0;
    auto bestMagnitude = elem::magnitude(elements[0]);
    for (int i = 1; i < size; ++i) {
        const auto c = elem::magnitude(elements[i]);
        if (c > bestMagnitude) {
            best = i;
            bestMagnitude = c;
        }
    }
    return best;
}

// ---------------------------------------------------------------------------
// Statistics

template <typename T>
T Vector<T>::min() const {
    requireElements(size, "T Vector<T>::min() const");
    // A NaN compares false both ways, so a NaN in the first element is returned, while a NaN
    // anywhere later is never picked; max behaves alike.
    T r = elements[0];
    for (int i = 1; i < size; ++i)
        if (elements[i] < r) r = elements[i];
    return r;
}

template <typename T>
T Vector<T>::max() const {
    requireElements(size, "T Vector<T>::max() const");
    T r = elements[0];
    for (int i = 1; i < size; ++i)
        if (elements[i] > r) r = elements[i];
    return r;
}

template <typename T>
Vector<T> Vector<T>::range() const {
    requireElements(size, "Vector<T> Vector<T>::range() const");
    Vector<T> r(2u);
    // r[0] is the minimum and r[1] the maximum. The else-if is enough, because an element above
    // the current maximum cannot lie below the current minimum.
    r[0] = r[1] = elements[0];
    for (int i = 1; i < size; ++i) {
        const T c = elements[i];
        if (c > r[1])
            r[1] = c;
        else if (c < r[0])
            r[0] = c;
    }
    return r;
}

template <typename T>
int Vector<T>::find(const T& value) const {
    // An empty vector throws SizeError instead of returning -1.
    requireElements(size, "int Vector<T>::find(const T&) const");
    for (int i = 0; i < size; ++i)
        if (elements[i] == value) return i;
    return -1;
}

template <typename T>
int Vector<T>::minPos() const {
    requireElements(size, "int Vector<T>::minPos() const");
    int pos = 0;
    // The strict < keeps the first position among equal minima; maxPos likewise keeps the first
    // maximum.
    for (int i = 1; i < size; ++i)
        if (elements[i] < elements[pos]) pos = i;
    return pos;
}

template <typename T>
int Vector<T>::maxPos() const {
    requireElements(size, "int Vector<T>::maxPos() const");
    int pos = 0;
    for (int i = 1; i < size; ++i)
        if (elements[i] > elements[pos]) pos = i;
    return pos;
}

template <typename T>
T Vector<T>::sum() const {
    requireElements(size, "T Vector<T>::sum() const");
    // The sum starts from element 0, not from zero, so one-element sums return the element as it
    // is; prod works the same way.
    T s = elements[0];
    for (int i = 1; i < size; ++i) s = elem::add(s, elements[i]);
    return s;
}

template <typename T>
T Vector<T>::prod() const {
    requireElements(size, "T Vector<T>::prod() const");
    T s = elements[0];
    for (int i = 1; i < size; ++i) s = elem::mul(s, elements[i]);
    return s;
}

namespace {

// s / n in T for the real types (n converted to T); in int for bool.
template <typename T>
inline T divideByCount(T s, int n) {
    // Integral quotients truncate toward zero. Example: s = 7 and n = 2 give 3.
    if constexpr (ElementTraits<T>::isReal) return s / static_cast<T>(n);
    else return elem::fromInt<T>(static_cast<int>(s) / n);
}

// s / d formed in the wider of T and double, stored back in T.
template <typename T>
inline T divideInDouble(T s, double d) {
    using Q = typename std::conditional<std::is_same<T, long double>::value, long double, double>::type;
    return elem::store<T>(static_cast<Q>(s) / static_cast<Q>(d));
}

// Median of the n > 0 values at s, which it reorders.
template <typename T>
T medianOf(T* s, int n) {
    // The one- and two-element cases only read s. For n > 2, nth_element places the h-th smallest
    // at s[h], with no greater value before it; for even n the other middle value is then the
    // largest of s[0..h). Example: {4, 1, 3, 2} gives h = 2 and s[2] = 3, and the lower half holds
    // 1 and 2, so the median is halfSum(2, 3).
    if (n == 1) return s[0];
    if (n == 2) return elem::halfSum(s[0], s[1]);
    const int h = n / 2;
    auto less = [](T a, T b) { return elem::orderLess(a, b); };
    std::nth_element(s, s + h, s + n, less);
    if (n % 2 == 1) return s[h];
    return elem::halfSum(*std::max_element(s, s + h, less), s[h]);
}

}  // namespace

template <typename T>
T Vector<T>::mean() const {
    if constexpr (refuses::realOnly<T>) refuseType<T>("T Vector<T>::mean()");
    requireElements(size, "T Vector<T>::mean() const");
    // The refusal and the empty check come before the sum, so the count is always at least 1 here.
    return divideByCount(sum(), size);
}

template <typename T>
T Vector<T>::median() const {
    requireElements(size, "T Vector<T>::median() const");
    // Vectors of more than two elements are copied into scratch first, because medianOf reorders
    // its input and this member is const; unique_ptr frees the copy if anything throws.
    if (size <= 2) return medianOf(elements, size);  // reads only, no reordering
    std::unique_ptr<T[]> scratch(new T[size]);
    std::copy(elements, elements + size, scratch.get());
    return medianOf(scratch.get(), size);
}

template <typename T>
T Vector<T>::sse() const {
    if constexpr (refuses::realOrChar<T>) refuseType<T>("T Vector<T>::sse() const");
    requireElements(size, "T Vector<T>::sse() const");
    // The mean is taken once, and then the squared deviations are summed in T.
    const T m = mean();
    T s = elem::fromInt<T>(0);
    for (int i = 0; i < size; ++i) {
        const T d = elem::sub(elements[i], m);
        s = elem::add(s, elem::mul(d, d));
    }
    return s;
}

template <typename T>
T Vector<T>::var() const {
    if constexpr (refuses::realOrChar<T>) refuseType<T>("T Vector<T>::var() const");
    requireElements(size, "T Vector<T>::var() const");
    // The population variance, divided by n, not n - 1. Example: (1, 2, 3) has mean 2 and sse 2,
    // so the variance is 2/3.
    return divideByCount(sse(), size);
}

template <typename T>
T Vector<T>::std() const {
    if constexpr (refuses::realOrChar<T>) refuseType<T>("T Vector<T>::std() const");
    return elem::sqrt(var());
}

template <typename T>
T Vector<T>::mad() const {
    if constexpr (refuses::realCharOrInt<T>) refuseType<T>("T Vector<T>::mad() const");
    // The median of the absolute deviations from the median, without a scale factor. median throws
    // on an empty vector before d is built. Example: (1, 2, 3, 4, 100) has median 3 and deviations
    // (2, 1, 0, 1, 97), whose median is 1.
    const T m = median();
    Vector<T> d(static_cast<unsigned>(size));
    for (int i = 0; i < size; ++i) d.elements[i] = elem::absDiff(elements[i], m);
    return medianOf(d.elements, size);
}

template <typename T>
T Vector<T>::sem(bool sample) const {
    const char* where = "T Vector<T>::sem(const bool) const";
    if constexpr (refuses::realOrChar<T>) refuseType<T>(where);
    requireElements(size, where);
    // The sample form divides by n - 1, which needs at least two values.
    if (sample && size == 1) throwError<SizeError>(where, "This vector contains a single value.");
    const T s = elem::sqrt(sse());
    // sample gives sqrt(sse) / (sqrt(n)·sqrt(n - 1)), the sample standard deviation over sqrt(n);
    // otherwise sqrt(sse) / n, the population one over sqrt(n). Example: (1, 2, 3) with sample
    // gives sqrt(2) / sqrt(6) ≈ 0.577.
    if (sample)
        return divideInDouble(s, std::sqrt(static_cast<double>(size)) *
                                     std::sqrt(static_cast<double>(size - 1)));
    if constexpr (ElementTraits<T>::isReal) return s / static_cast<T>(size);
    else return divideInDouble(s, static_cast<double>(size));
}

template <typename T>
Numbers<T> Vector<T>::numbers() const {
    Numbers<T> r;
    // Each statistic is computed again by its own member, so an empty vector throws from min, and
    // a type that mean refuses is refused here as well.
    r.setCount(static_cast<unsigned>(std::max(size, 0)));
    r.setMinimum(min());
    r.setMaximum(max());
    r.setMedian(median());
    r.setSum(sum());
    r.setMean(mean());
    return r;
}

// ---------------------------------------------------------------------------
// Sequences, sorting and order tests

template <typename T>
Vector<T> Vector<T>::csum() const {
    Vector<T> r(*this);
    // Starting from a copy leaves element 0 as it is, and each later element adds its
    // predecessor's result. Example: (1, 2, 3) gives (1, 3, 6); cprod multiplies in the same way.
    for (int i = 1; i < size; ++i) r.elements[i] = elem::add(r.elements[i - 1], elements[i]);
    return r;
}

template <typename T>
Vector<T> Vector<T>::cprod() const {
    Vector<T> r(*this);
    for (int i = 1; i < size; ++i) r.elements[i] = elem::mul(r.elements[i - 1], elements[i]);
    return r;
}

template <typename T>
Vector<T> Vector<T>::diff(const int k) const {
    const char* where = "Vector<T> Vector<T>::diff(const int) const";
    // The lag must be below the count, so an empty vector throws even for k = 0.
    if (k >= size) throwError<SizeError>(where, "This vector does not contain enough elements");
    if (k < 0) throwError<SizeError>(where, "The lag is negative");
    Vector<T> r(static_cast<unsigned>(size));
    // Element i is x[i + k] - x[i], and the last k elements are zero, so the result keeps the
    // count of this vector. Example: (1, 4, 9, 16) with k = 1 gives (3, 5, 7, 0).
    for (int i = 0; i < size - k; ++i) r.elements[i] = elem::sub(elements[i + k], elements[i]);
    for (int i = size - k; i < size; ++i) r.elements[i] = elem::fromInt<T>(0);
    return r;
}

namespace vectorbins {

// Binary search for the last bin whose lower edge first + mid·width does not pass value. Values
// below first fall into bin 0 and values past the last edge into bin nbins - 1. Example: first 0,
// width 10, 5 bins, value 37: mid 2 (edge 20) sets lo = 2, mid 3 (30) sets lo = 3, mid 4 (40) sets
// hi = 4, so the result is 3.
template <typename T>
int binOf(T value, T first, T width, int nbins) {
    int lo = 0, hi = nbins;
    while (lo + 1 < hi) {
        // lo + hi would pass the largest int for more than 2^30 bins.
        const int mid = lo + (hi - lo) / 2;
        const T t = elem::add(elem::mul(elem::fromInt<T>(mid), width), first);
        if (t > value)
            hi = mid;
        else
            lo = mid;
    }
    return lo;
}

}  // namespace vectorbins

namespace {

inline void requireBins(int nbins, int n) {
    // Zero bins are accepted only for an empty vector, whose histogram is then empty as well.
    if (nbins < 0 || (nbins == 0 && n > 0))
        throwError<SizeError>("Vectorui Vector<T>::histogram(...)",
                              "The number of bins must be at least 1");
}

}  // namespace

template <typename T>
Vector<unsigned int> Vector<T>::histogram(T first, T width, int nbins) const {
    requireBins(nbins, size);
    Vector<unsigned int> h(static_cast<unsigned>(nbins));
    h.setZeros();
    // Every element lands in some bin, so the counts add up to the vector's count.
    for (int j = 0; j < size; ++j) ++h[vectorbins::binOf(elements[j], first, width, nbins)];
    return h;
}

template <typename T>
Vector<unsigned int> Vector<T>::histogram(T first, T width, int nbins, const Vector<T>& mask) const {
    // The mask size is checked before the bin count, and only elements whose mask is not zero are
    // counted.
    requireSameSize(size, mask.size, "Vectorui Vector<T>::histogram(...)", "Incompatible mask size");
    requireBins(nbins, size);
    Vector<unsigned int> h(static_cast<unsigned>(nbins));
    h.setZeros();
    const T zero = elem::fromInt<T>(0);
    for (int j = 0; j < size; ++j)
        if (mask.elements[j] != zero) ++h[vectorbins::binOf(elements[j], first, width, nbins)];
    return h;
}

template <typename T>
void Vector<T>::sort() {
    // elem::orderLess supplies the ordering instead of <; std::sort needs a strict weak ordering.
    if (size > 1)
        std::sort(elements, elements + size, [](T a, T b) { return elem::orderLess(a, b); });
}

template <typename T>
int Vector<T>::__compare(const void* a, const void* b) {
    // A three-way comparator for qsort-style callers: -1 and 1 follow orderLess both ways, and 0
    // means neither element orders before the other.
    const T x = *static_cast<const T*>(a);
    const T y = *static_cast<const T*>(b);
    if (elem::orderLess(x, y)) return -1;
    if (elem::orderLess(y, x)) return 1;
    return 0;
}

template <typename T>
T Vector<T>::percentile(const float p) const {
    // isIncreasing also throws SizeError for an empty vector, so only sorted, non-empty vectors
    // pass.
    if (!isIncreasing())
        throwError<UsageError>("T Vector::percentile(const float) const",
                               "This vector is not sorted in increasing order");
    // The negated test also rejects a NaN percentage.
    if (!(p >= 0.0f && p <= 100.0f))
        throwError<ValueError>("T Vector::percentile(const float) const",
                               "The percentile must lie between 0 and 100");
    // The rank is p·(n - 1)/100 passed through Maths::fround, and no interpolation follows.
    // Example: n = 5 and p = 30 give q = 1.2; p = 100 gives q = 4, the last element.
    const double q = static_cast<double>(p) * (size - 1.0) / 100.0;
    return elements[Maths::fround(q)];
}

template <typename T>
bool Vector<T>::isIncreasing() const {
    requireElements(size, "bool Vector<T>::isIncreasing() const");
    // The order is not strict, so equal neighbours pass. A comparison with NaN is false, so a NaN
    // never fails the test.
    for (int i = 0; i + 1 < size; ++i)
        if (elements[i] > elements[i + 1]) return false;
    return true;
}

template <typename T>
bool Vector<T>::isDecreasing() const {
    requireElements(size, "bool Vector<T>::isDecreasing() const");
    for (int i = 0; i + 1 < size; ++i)
        if (elements[i + 1] > elements[i]) return false;
    return true;
}

template <typename T>
bool Vector<T>::isSymmetrical() const {
    // True when the vector reads the same in reverse; empty and one-element vectors are
    // symmetrical.
    for (int i = 0, j = size - 1; i < j; ++i, --j)
        if (!(elements[i] == elements[j])) return false;
    return true;
}

template <typename T>
bool Vector<T>::isAntiSymmetrical() const {
    // Vectors of at most one element are never antisymmetrical. For an odd count the middle
    // element is not read.
    if (size <= 1) return false;
    for (int i = 0, j = size - 1; i < j; ++i, --j)
        if (!elem::isNegationOf(elements[i], elements[j])) return false;
    return true;
}

// ---------------------------------------------------------------------------
// Printing and tolerance

template <typename T>
void Vector<T>::print(const std::string& title, std::ostream& os) const {
    if (!title.empty()) {
        os << title;
        // The title gets its own line only when vectors print as a column; in row form the
        // elements follow it directly.
        if (Vecmat::getIOTranspose()) os << std::endl;
    }
    // "%<width>.<precision>lf"; a negative precision counts as 0.
    const std::string format = "%" + std::to_string(Vecmat::getIOWidth()) + "." +
                               std::to_string(std::max(Vecmat::getIOPrecision(), 0)) + "lf";
    std::string text;
    for (int i = 0; i < size; ++i) {
        const double x = elem::toDouble(elements[i]);
        const double threshold = static_cast<double>(Vecmat::getIOEpsilon());
        // Magnitudes below the IO epsilon print as 0, after conversion to double.
        const double shown = threshold <= std::fabs(x) ? x : 0.0;
        // The first snprintf only measures. text then holds the length plus the terminating null,
        // and only length characters are written.
        const int length = std::snprintf(nullptr, 0, format.c_str(), shown);
        if (length > 0) {
            text.resize(static_cast<std::size_t>(length) + 1);
            std::snprintf(&text[0], text.size(), format.c_str(), shown);
            os.write(text.data(), length);
        }
        if (Vecmat::getIOTranspose()) os << std::endl;
    }
    // In row form one newline ends the line; in column form each element already ended its own
    // line.
    if (!Vecmat::getIOTranspose()) os << std::endl;
}



template <typename T>
T Vector<T>::epsilon() {
    if constexpr (refuses::realOnly<T>) refuseType<T>("T Vector<T>::epsilon()");
    // A static member: no vector is needed, and the refused types are decided at compile time.
    return elem::epsilon<T>();
}

// ---------------------------------------------------------------------------
// Householder vector

namespace {

// What the steps of a Householder vector compute before they write: a =
// x[0], sigma the sum of the squares of the later elements, and, for a
// regular vector (sigma > 0 and, for the integral types, nu not 0), nu =
// x[0] - |x| and beta.
template <typename T>
struct ReflectionSteps {
    T a, sigma, nu, beta;
    // Irregular steps make householderVector write e1 instead of x / nu.
    bool regular;
};

// Expressions combine in W (int for bool and char, T otherwise); each value
// held between steps is stored back in T.
template <typename T>
ReflectionSteps<T> reflectionSteps(const T* x, int n) {
    using W = elem::Wide<T>;
    const T zero = elem::fromInt<T>(0);
    ReflectionSteps<T> r{x[0], zero, zero, zero, false};
    for (int i = 1; i < n; ++i) r.sigma = elem::store<T>(W(r.sigma) + W(x[i]) * W(x[i]));
    // One element, or later elements whose squares sum to zero, leaves the steps irregular with nu
    // and beta 0.
    if (!(n > 1 && r.sigma > zero)) return r;
    const T mu = elem::store<T>(elem::sqrt(W(r.a) * W(r.a) + W(r.sigma)));
    // For x[0] > 0, x[0] - |x| would cancel, so nu is formed as the equal quotient -sigma / (x[0]
    // + |x|). Example: x = (3, 4) has sigma 16 and |x| = 5, so nu = -16 / 8 = -2 and beta = 2·4 /
    // (4 + 16) = 0.4.
    if (r.a > zero) {
        const W den = W(r.a) + W(mu);
        if (!elem::isZeroDivisor(den)) r.nu = elem::store<T>(-W(r.sigma) / den);
    } else {
        // For x[0] <= 0 both terms have the same sign, so the direct difference loses nothing.
        r.nu = elem::store<T>(W(r.a) - W(mu));
    }
    // An integral nu of 0 cannot divide: such a vector is not regular.
    if (elem::isZeroDivisor(r.nu)) return r;
    r.regular = true;
    // The factor 2 is a double constant: float and the integral types form
    // the numerator and the quotient in double.
    r.beta = elem::store<T>((2.0 * W(r.nu)) * W(r.nu) / (W(r.nu) * W(r.nu) + W(r.sigma)));
    return r;
}

// Whether the steps r made on the n elements x of a real type kept every
// value they depend on in the normal range of T. Beside overflow, three
// things can fail: the squares of elements far below the vector's largest go
// subnormal (so sigma, or a² + sigma, loses its digits, or vanishes while
// the later elements still matter beside x[0]); and for x[0] > 0, where nu
// is about sigma / (2·x[0]), nu and nu² go subnormal when the later elements
// are small beside x[0], which leaves beta (about 2·nu²/sigma) without its
// digits and the reflection no longer orthogonal. NaN is taken as it comes.
template <typename T>
bool keptInRange(const ReflectionSteps<T>& r, const T* x, int n) {
    const T least = std::numeric_limits<T>::min();
    const T count = static_cast<T>(n);
    if (std::isnan(r.a) || std::isnan(r.sigma)) return true;
    if (!r.regular) {
        // sigma = 0: the later elements are zero, or their squares vanished
        // beside an x[0] large enough for them not to count (below epsilon
        // times it, as their squares lie below the smallest subnormal).
        if (n == 1 || r.a * r.a >= count * least / std::numeric_limits<T>::epsilon()) return true;
        for (int i = 1; i < n; ++i)
            if (x[i] != T(0)) return false;
        return true;
    }
    // float forms beta's numerator in double.
    const auto twoNuNu = (2.0 * r.nu) * r.nu;
    using Numerator = decltype(twoNuNu);
    const T norm2 = r.a * r.a + r.sigma;
    // Overflow to infinity in |x|², in nu² + sigma or in 2nu² always sends the steps to the
    // rescaled pass.
    if (!std::isfinite(norm2) || !std::isfinite(r.nu * r.nu + r.sigma) || !std::isfinite(twoNuNu)) return false;
    // For x[0] > 0 the four lower bounds keep sigma, nu, 2nu² and beta in the normal range.
    if (r.a > T(0))
        return r.sigma >= count * least && std::abs(r.nu) >= least &&
               twoNuNu >= 2 * std::numeric_limits<Numerator>::min() && r.beta >= least;
    // x[0] <= 0: |nu| >= |x|, so nu, nu² and beta (between 1 and 2) are safe
    // once |x|² is.
    return norm2 >= count * least;
}

// The steps made again on x (n elements of a real type) scaled by the power
// of two that brings its largest element just below sqrt(max / (16·n)):
// there sigma, nu² and the sums they enter cannot overflow, and they lie as
// far above the subnormal range as they can. v and beta do not change with
// the scale. Where even then some value would leave the normal range, the
// later elements lie below sqrt(n·min) times x[0], far below its rounding,
// and count as zero, as those whose squares underflow do. A vector holding
// a non-finite element keeps the steps r made on it as it stands.
template <typename T>
ReflectionSteps<T> rescaledSteps(T* x, int n, const ReflectionSteps<T>& r) {
    if (!elem::allFinite(x, n)) return r;
    const T largest = binaryscaling::largestMagnitude(x, n);
    const T ceiling = std::sqrt(std::numeric_limits<T>::max() / (T(16) * static_cast<T>(n)));
    // The scale moves the largest magnitude to one binade below the ceiling, writing into x in
    // place; since nu scales with x, the later quotients x[i] / nu are unchanged.
    binaryscaling::scale(x, n, binaryscaling::exponent(ceiling) - 1 - binaryscaling::exponent(largest));
    ReflectionSteps<T> s = reflectionSteps(x, n);
    // Steps still out of range are marked irregular, which writes e1 with beta 0 or 2.
    if (!keptInRange(s, x, n)) s.regular = false;
    return s;
}

}  // namespace

template <typename T>
void Vector<T>::householderVector(T& beta) {
    // Both checks run before x is read; the range test and the rescaling apply to the real types
    // only.
    if constexpr (refuses::realOrChar<T>) refuseType<T>("void Vector<T>::houseHolderVector(...)");
    requireElements(size, "void Vector<T>::houseHolderVector(...)");
    T* x = elements;
    ReflectionSteps<T> r = reflectionSteps(x, size);
    if constexpr (ElementTraits<T>::isReal) {
        if (!keptInRange(r, x, size)) r = rescaledSteps(x, size, r);
    }
    // Irregular case: v = e1, and beta 2 when x[0] < 0 makes I - beta·v·vᵀ flip the sign of the
    // first component, while beta 0 gives the identity. Either way x maps to |x[0]|·e1 with no
    // non-zero later elements, as in the regular case.
    if (!r.regular) {
        const bool negative = r.a < elem::fromInt<T>(0);
        setZeros();
        x[0] = elem::fromInt<T>(1);
        beta = elem::fromInt<T>(negative ? 2 : 0);
        return;
    }
    // v = x / nu with v[0] = 1, so (I - beta·v·vᵀ)·x = |x|·e1. Example: x = (3, 4) gives v = (1,
    // -2), v·x = -5, and x + 0.4·5·(1, -2) = (5, 0).
    for (int i = 1; i < size; ++i) x[i] = elem::div(x[i], r.nu);
    x[0] = elem::fromInt<T>(1);
    beta = r.beta;
}

template <typename T>
void Vector<T>::householderVector(Vector<T>& v, T& beta) const {
    // v receives a copy through operator=, so a shallow v of another count throws, and this vector
    // is not changed.
    v = *this;
    v.householderVector(beta);
}

// ---------------------------------------------------------------------------
// Correlation and convolution

namespace {

inline void requireKernel(int m, const char* where) {
    if (m <= 0) throwError<SizeError>(where, "The kernel is empty");
}

}  // namespace

template <typename T>
Vector<T> Vector<T>::corr(const Vector<T>& kernel) const {
    requireKernel(kernel.size, "Vector<T> Vector<T>::corr(const Vector&) const");
    // The centre is at m / 2, so an even kernel reaches one element further to the left: m = 4
    // gives c = 2 and right = 1.
    const int n = size, m = kernel.size, c = m / 2, right = m - 1 - c;
    const T* x = elements;
    const T* k = kernel.elements;
    Vector<T> r(static_cast<unsigned>(std::max(n, 0)));
    // Only positions inside the vector enter the sum, so the vector is padded with zeros. The
    // paired loop adds left and right terms together, and the two tail loops add whichever side
    // reaches further. Example: x = (1, 2, 3) with the kernel (1, 1, 1) gives (3, 6, 5).
    for (int i = 0; i < n; ++i) {
        // Distances reaching inside the vector on the left and on the right.
        const int inLeft = std::min(c, i), inRight = std::min(right, n - 1 - i);
        const int paired = std::min(inLeft, inRight);
        T s = elem::mul(x[i], k[c]);
        for (int d = 1; d <= paired; ++d)
            s = elem::add(s, elem::add(elem::mul(x[i - d], k[c - d]), elem::mul(x[i + d], k[c + d])));
        for (int d = paired + 1; d <= inRight; ++d) s = elem::add(s, elem::mul(x[i + d], k[c + d]));
        for (int d = paired + 1; d <= inLeft; ++d) s = elem::add(s, elem::mul(x[i - d], k[c - d]));
        r.elements[i] = s;
    }
    return r;
}

template <typename T>
Vector<T> Vector<T>::conv(const Vector<T>& kernel) const {
    // Reversing the kernel turns correlation into convolution; the centre of the reversed kernel
    // is again at m / 2.
    Vector<T> reversed(kernel);
    reversed.reverse();
    return corr(reversed);
}

template <typename T>
Vector<T> Vector<T>::corr(const Vector<T>& kernel, const Vector<T>& mask) const {
    const char* where = "Vector<T> Vector<T>::corr(const Vector&, const Vector&) const";
    requireSameSize(size, mask.size, where, "The mask is not the same length as this vector");
    requireKernel(kernel.size, where);
    const int n = size, m = kernel.size, c = m / 2;
    const T zero = elem::fromInt<T>(0);
    const T* x = elements;
    const T* w = mask.elements;
    // Kernel element c + d; an even kernel reads a trailing zero at its end.
    auto kr = [&](int d) { return c + d < m ? kernel.elements[c + d] : zero; };
    auto kl = [&](int d) { return kernel.elements[c - d]; };
    auto usable = [&](int j) { return j >= 0 && j < n && w[j] != zero; };
    Vector<T> r(static_cast<unsigned>(std::max(n, 0)));
    for (int i = 0; i < n; ++i) {
        // Masked-out elements are copied unchanged and read no neighbours.
        if (w[i] == zero) {
            r.elements[i] = x[i];
            continue;
        }
        const int paired = std::min(c, std::min(i, n - 1 - i));
        T s = elem::mul(x[i], kernel.elements[c]);
        // Within paired both neighbours lie inside the vector, so only the mask decides. An
        // unusable left neighbour takes the right one's value for the left weight, and an unusable
        // right one takes the left one's value. With neither usable, both weights drop out, and
        // nothing rescales the rest.
        for (int d = 1; d <= paired; ++d) {
            const int L = i - d, R = i + d;
            if (usable(L))
                s = elem::add(s, elem::mul(x[L], kl(d)));
            else if (usable(R))
                s = elem::add(s, elem::mul(x[R], kl(d)));
            else
                continue;
            s = elem::add(s, elem::mul(usable(R) ? x[R] : x[L], kr(d)));
        }
        // Past paired one side lies outside the vector, so the inside neighbour, if unmasked,
        // takes both weights. Example: x = (1, 2, 3) with the kernel (1, 1, 1) and an all-ones
        // mask gives 1 + 2·2 = 5 at i = 0, where the unmasked corr gives 3.
        for (int d = paired + 1; d <= c; ++d) {
            const int L = i - d, R = i + d;
            if (L < 0 && R < n) {
                if (w[R] != zero) s = elem::add(s, elem::mul(elem::add(kl(d), kr(d)), x[R]));
            } else if (R >= n && L >= 0) {
                if (w[L] != zero) s = elem::add(s, elem::mul(elem::add(kl(d), kr(d)), x[L]));
            }
        }
        r.elements[i] = s;
    }
    return r;
}

template <typename T>
Vector<T> Vector<T>::conv(const Vector<T>& kernel, const Vector<T>& mask) const {
    // The same reversal as in the unmasked conv, now applied to the masked correlation.
    Vector<T> reversed(kernel);
    reversed.reverse();
    return corr(reversed, mask);
}

// ---------------------------------------------------------------------------
// Instantiations

#define SHAPEKIT_INSTANTIATE_VECTOR(T) template class Vector<T>;
// Every member is instantiated for each type that SHAPEKIT_VECMAT_TYPES lists, together with binOf
// and the listed toType conversions; long and std::string below get only the storage and joining
// members.
SHAPEKIT_VECMAT_TYPES(SHAPEKIT_INSTANTIATE_VECTOR)
#undef SHAPEKIT_INSTANTIATE_VECTOR

#define SHAPEKIT_INSTANTIATE_BINS(T) template int vectorbins::binOf<T>(T, T, T, int);
SHAPEKIT_VECMAT_TYPES(SHAPEKIT_INSTANTIATE_BINS)
#undef SHAPEKIT_INSTANTIATE_BINS

#define SHAPEKIT_INSTANTIATE_CONVERSION(From, To) template Vector<To> Vector<From>::toType<To>() const;
SHAPEKIT_INSTANTIATE_CONVERSION(int, float)
SHAPEKIT_INSTANTIATE_CONVERSION(int, double)
SHAPEKIT_INSTANTIATE_CONVERSION(int, long double)
SHAPEKIT_INSTANTIATE_CONVERSION(float, int)
SHAPEKIT_INSTANTIATE_CONVERSION(float, double)
SHAPEKIT_INSTANTIATE_CONVERSION(float, long double)
SHAPEKIT_INSTANTIATE_CONVERSION(double, int)
SHAPEKIT_INSTANTIATE_CONVERSION(double, float)
SHAPEKIT_INSTANTIATE_CONVERSION(double, long double)
SHAPEKIT_INSTANTIATE_CONVERSION(long double, int)
SHAPEKIT_INSTANTIATE_CONVERSION(long double, float)
SHAPEKIT_INSTANTIATE_CONVERSION(long double, double)
#undef SHAPEKIT_INSTANTIATE_CONVERSION

// Table columns: only the storage members and the joining members the table
// class uses.
#define SHAPEKIT_INSTANTIATE_COLUMN(T)                          \
    template Vector<T>::Vector();                               \
    template Vector<T>::Vector(unsigned int);                   \
    template Vector<T>::Vector(const Vector<T>&);               \
    template Vector<T>::~Vector();                              \
    template Vector<T>& Vector<T>::operator=(const Vector<T>&); \
    template void Vector<T>::setSize(int);                      \
    template void Vector<T>::resize(int);                       \
    template int Vector<T>::capacity() const;                   \
    template void Vector<T>::swap(Vector<T>&);                  \
    template void Vector<T>::paste(int, const Vector<T>&);      \
    template void Vector<T>::append(const Vector<T>&);          \
    template void Vector<T>::prepend(const Vector<T>&);         \
    template void Vector<T>::reverse();                         \
    template Vector<T> Vector<T>::copy(int, int) const;
SHAPEKIT_INSTANTIATE_COLUMN(long)
SHAPEKIT_INSTANTIATE_COLUMN(std::string)
#undef SHAPEKIT_INSTANTIATE_COLUMN
