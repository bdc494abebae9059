/*
 * Owns exactly one concrete iterator: the constructors take it from the shape or clone it from
 * another handle, and the destructor and assignment delete the one held.
 */
#include "shape/constvertexiterator.h"

#include "shape/shape.h"

template <typename T>
ConstVertexIterator<T>::ConstVertexIterator(const Shape<T>& shape)
    : concreteIterator(shape.vertexIterator()) {}

template <typename T>
ConstVertexIterator<T>::ConstVertexIterator(const ConstVertexIterator<T>& other)
    : concreteIterator(other.concreteIterator->clone()) {}

template <typename T>
ConstVertexIterator<T>& ConstVertexIterator<T>::operator=(const ConstVertexIterator<T>& other) {
    // Self-assignment returns early, before the iterator would be cloned and then deleted.
    if (this == &other) return *this;
    // Cloning comes before the delete, so a clone that throws leaves this handle holding its old
    // iterator.
    ConcreteVertexIterator<T>* copy = other.concreteIterator->clone();
    delete concreteIterator;
    concreteIterator = copy;
    return *this;
}

template <typename T>
ConstVertexIterator<T>::~ConstVertexIterator() {
    delete concreteIterator;
}

#define SHAPEKIT_INSTANTIATE(T) template class ConstVertexIterator<T>;
SHAPEKIT_GEOMETRY_TYPES(SHAPEKIT_INSTANTIATE)
#undef SHAPEKIT_INSTANTIATE
