#ifndef SHAPEKIT_SHAPE_CONCRETEVERTEXITERATOR_H
#define SHAPEKIT_SHAPE_CONCRETEVERTEXITERATOR_H

#include "linalg/vecmatvector.h"

// Polymorphic vertex iterator; each shape kind derives its own.
//
// Contract of every subclass: created on the first vertex of the shape;
// current() is that vertex's coordinate vector in the server, null once the
// walk is over (and after every later increment); both increments advance;
// locator() addresses the current vertex through the shape's operator[];
// rewind() restarts; clone() copies the position. The iterator holds no
// reference: the shape must outlive it and keep its vertex list unchanged.
//
// An object of this base class iterates over nothing. Provided for int,
// float, double and long double.
template <typename T>
class ConcreteVertexIterator {
public:
    ConcreteVertexIterator();
    virtual ~ConcreteVertexIterator();
    // A new iterator in the same state; the caller owns it.
    virtual ConcreteVertexIterator<T>* clone() const;
    virtual Vector<T>* current();
    virtual const Vector<T>* current() const;
    // Locator of the current vertex (empty in the base).
    virtual const Vector<unsigned int>& locator() const;
    // Server slot of the current vertex; -1 when there is none.
    virtual int currentServerIndex() const;
    virtual void operator++(int);
    virtual void operator++();
    virtual void rewind();
    // The elements of the current vertex, where current() shows them, without
    // needing its vector: sets data and size and returns true, or returns
    // false once the walk is over. By default from current(). Declared last,
    // so that the other virtual operations keep their places in the table.
    virtual bool currentCoordinates(T*& data, int& size);

protected:
    ConcreteVertexIterator(const ConcreteVertexIterator<T>& other) = default;
    ConcreteVertexIterator<T>& operator=(const ConcreteVertexIterator<T>& other) = default;

    Vector<T>* currentVertex;
    // Filled on demand by locator() const.
    mutable Vector<unsigned int> vertexLocator;
};

#endif
