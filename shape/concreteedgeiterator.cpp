/*
 * Base edge iterator with no edges: current() returns the null pointer the constructor sets, and
 * the increment and rewind do nothing, so a walk over the base ends at once.
 */
#include "shape/concreteedgeiterator.h"

#include "support/elementtraits.h"

template <typename T>
ConcreteEdgeIterator<T>::ConcreteEdgeIterator() : currentEdge(nullptr) {}

template <typename T>
ConcreteEdgeIterator<T>::~ConcreteEdgeIterator() = default;

template <typename T>
Edge<T>* ConcreteEdgeIterator<T>::current() {
    return currentEdge;
}

template <typename T>
void ConcreteEdgeIterator<T>::operator++(int) {}

template <typename T>
void ConcreteEdgeIterator<T>::rewind() {}

#define SHAPEKIT_INSTANTIATE(T) template class ConcreteEdgeIterator<T>;
SHAPEKIT_GEOMETRY_TYPES(SHAPEKIT_INSTANTIATE)
#undef SHAPEKIT_INSTANTIATE
