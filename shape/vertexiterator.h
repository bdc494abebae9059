#ifndef SHAPEKIT_SHAPE_VERTEXITERATOR_H
#define SHAPEKIT_SHAPE_VERTEXITERATOR_H

#include "shape/concretevertexiterator.h"

template <typename T>
class Shape;

// Owning handle on a shape's vertex iterator for walks that may change
// coordinates: current() gives the coordinate vector in the server, so a
// change shows in every shape sharing that server. Not copyable. An
// operation that gives the shape another server or other levels invalidates
// it as shape/concretevertexiterator.h describes.
template <typename T>
class VertexIterator {
public:
    // Takes ownership of shape.vertexIterator().
    explicit VertexIterator(Shape<T>& shape);
    VertexIterator(const VertexIterator<T>&) = delete;
    VertexIterator<T>& operator=(const VertexIterator<T>&) = delete;
    ~VertexIterator();

    // Null once the walk is over.
    Vector<T>* current() { return concreteIterator->current(); }
    // The current vertex's elements without its vector; false once the walk
    // is over.
    bool currentCoordinates(T*& data, int& size) { return concreteIterator->currentCoordinates(data, size); }
    const Vector<unsigned int>& locator() const { return concreteIterator->locator(); }
    int currentServerIndex() const { return concreteIterator->currentServerIndex(); }
    void operator++(int) { (*concreteIterator)++; }
    void rewind() { concreteIterator->rewind(); }

private:
    ConcreteVertexIterator<T>* concreteIterator;
};

#endif
