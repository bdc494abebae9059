/*
 * Owns the concrete iterator a shape hands out and deletes it with the handle, which cannot be
 * copied.
 */
#include "shape/vertexiterator.h"

#include "shape/shape.h"

template <typename T>
VertexIterator<T>::VertexIterator(Shape<T>& shape) : concreteIterator(shape.vertexIterator()) {}

template <typename T>
VertexIterator<T>::~VertexIterator() {
    delete concreteIterator;
}

#define SHAPEKIT_INSTANTIATE(T) template class VertexIterator<T>;
SHAPEKIT_GEOMETRY_TYPES(SHAPEKIT_INSTANTIATE)
#undef SHAPEKIT_INSTANTIATE
