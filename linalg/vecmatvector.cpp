#include "linalg/vecmatvector.h"

#include <algorithm>
#include <string>
#include <utility>

#include "support/sizeerror.h"
#include "support/usageerror.h"

template <typename T>
Vector<T>::Vector() : size(0), elements(nullptr), shallow(false) {}

template <typename T>
Vector<T>::Vector(unsigned int n)
    : size(static_cast<int>(n)), elements(n > 0 ? new T[n] : nullptr), shallow(false) {}

template <typename T>
Vector<T>::Vector(const Vector<T>& v)
    : size(v.size), elements(v.size > 0 ? new T[v.size] : nullptr), shallow(false) {
    if (size > 0) std::copy(v.elements, v.elements + size, elements);
}

template <typename T>
Vector<T>::~Vector() {
    if (!shallow) delete[] elements;
}

template <typename T>
Vector<T>& Vector<T>::operator=(const Vector<T>& v) {
    if (this == &v) return *this;
    if (size != v.size) setSize(v.size);
    if (size > 0) std::copy(v.elements, v.elements + size, elements);
    return *this;
}

template <typename T>
void Vector<T>::setSize(int n) {
    if (n == size) return;
    if (shallow)
        throwError<UsageError>("void Vector<T>::setSize(const int)",
                               "This is a shallow vector (cannot be resized)");
    // Allocate before releasing, so a failed allocation leaves the vector valid.
    T* fresh = n > 0 ? new T[n] : nullptr;
    delete[] elements;
    elements = fresh;
    size = n;
}

template <typename T>
void Vector<T>::swap(Vector<T>& v) {
    if (!shallow && !v.shallow) {
        std::swap(size, v.size);
        std::swap(elements, v.elements);
        return;
    }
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
    for (int i = 0; i < size; ++i) {
        if constexpr (ElementTraits<T>::isReal) {
            elements[i] = start + static_cast<T>(i) * step;
        } else if constexpr (std::is_same<T, unsigned int>::value) {
            elements[i] = start + static_cast<unsigned int>(i) * step;
        } else {
            // int arithmetic (bool as 0/1), wrapped through unsigned.
            const unsigned r = static_cast<unsigned>(static_cast<int>(start)) +
                               static_cast<unsigned>(i) * static_cast<unsigned>(static_cast<int>(step));
            elements[i] = elem::fromInt<T>(static_cast<int>(r));
        }
    }
}

template <typename T>
void Vector<T>::apply(T (*f)(T)) {
    for (int i = 0; i < size; ++i) elements[i] = f(elements[i]);
}

#define SHAPEKIT_INSTANTIATE_VECTOR(T) template class Vector<T>;
SHAPEKIT_VECMAT_TYPES(SHAPEKIT_INSTANTIATE_VECTOR)
#undef SHAPEKIT_INSTANTIATE_VECTOR

// Table columns: only the storage members the table class uses.
#define SHAPEKIT_INSTANTIATE_COLUMN(T)                       \
    template Vector<T>::Vector();                            \
    template Vector<T>::Vector(unsigned int);                \
    template Vector<T>::Vector(const Vector<T>&);            \
    template Vector<T>::~Vector();                           \
    template Vector<T>& Vector<T>::operator=(const Vector<T>&); \
    template void Vector<T>::setSize(int);                   \
    template void Vector<T>::swap(Vector<T>&);
SHAPEKIT_INSTANTIATE_COLUMN(long)
SHAPEKIT_INSTANTIATE_COLUMN(std::string)
#undef SHAPEKIT_INSTANTIATE_COLUMN
