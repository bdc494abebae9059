#ifndef SHAPEKIT_LINALG_VECMATVECTOR_H
#define SHAPEKIT_LINALG_VECMATVECTOR_H

#include "support/elementtraits.h"

template <typename T>
class Matrix;

// Dense vector of an int element count owning its element array.
// Provided for bool, char, unsigned char, short, unsigned short, int,
// unsigned int, float, double and long double; the storage members also serve
// long and std::string columns of tables. Element access is unchecked.
template <typename T>
class Vector {
public:
    // Empty vector, no storage.
    Vector();
    // n uninitialised elements.
    explicit Vector(unsigned int n);
    // Deep copy.
    Vector(const Vector<T>& v);
    virtual ~Vector();

    // Copies v's elements; resizes first when the counts differ.
    Vector<T>& operator=(const Vector<T>& v);

    // Resizes without keeping the contents; the same count keeps everything.
    // A negative count is stored and the vector then holds no storage.
    void setSize(int n);
    // Exchanges contents with v in constant time.
    void swap(Vector<T>& v);
    int getSize() const { return size; }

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

private:
    int size;
    T* elements;
    bool shallow;
};

typedef Vector<unsigned int> Vectorui;

#endif
