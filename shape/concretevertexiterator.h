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
// Invalidation, as for the standard containers: an operation that gives the
// walked shape (or a level of a walked stack) another vertex server, or that
// deletes level objects, invalidates the shape's iterators and every vertex
// pointer they returned: read() (and load()), assignment, setServer() and
// detach() of the shape, and for a stack also remove() of a level. Until it
// is rewound, an invalidated iterator's current(), currentCoordinates(),
// locator(), currentServerIndex() and increments may read freed memory;
// rewind() and destruction are safe and restart the walk on the shape as it
// is now. Changes to the index list alone (setSize, adding or removing a
// vertex) and the reordering of levels keep the iterator valid: the vertex it
// stands on stays, and the next increment reads the list afresh. Checking
// this on every step would cost each walk, and only a reference on the
// server could make it certain, which the walks do not take.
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
