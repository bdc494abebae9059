#ifndef SHAPEKIT_SHAPE_CONSTVERTEXITERATOR_H
#define SHAPEKIT_SHAPE_CONSTVERTEXITERATOR_H

#include "shape/concretevertexiterator.h"

template <typename T>
class Shape;

// Owning handle on a shape's vertex iterator for read-only walks. Copies
// clone the iterator and then advance independently. An operation that gives
// the shape another server or other levels invalidates it as
// shape/concretevertexiterator.h describes.
template <typename T>
class ConstVertexIterator {
public:
    // Takes ownership of shape.vertexIterator() const.
    explicit ConstVertexIterator(const Shape<T>& shape);
    ConstVertexIterator(const ConstVertexIterator<T>& other);
    ConstVertexIterator<T>& operator=(const ConstVertexIterator<T>& other);
    ~ConstVertexIterator();

    // Null once the walk is over. Forwards to the iterator's non-const
    // current(), so a subclass overriding only that form is seen the same way
    // through both handles.
    const Vector<T>* current() const { return concreteIterator->current(); }
    // The current vertex's elements without its vector; false once the walk
    // is over.
    bool currentCoordinates(const T*& data, int& size) const {
        T* d = nullptr;
        if (!concreteIterator->currentCoordinates(d, size)) return false;
        data = d;
        return true;
    }
    const Vector<unsigned int>& locator() const { return concreteIterator->locator(); }
    int currentServerIndex() const { return concreteIterator->currentServerIndex(); }
    void operator++(int) { (*concreteIterator)++; }
    void operator++() { ++(*concreteIterator); }
    void rewind() { concreteIterator->rewind(); }

private:
    ConcreteVertexIterator<T>* concreteIterator;
};

#endif
