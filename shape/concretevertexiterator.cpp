/*
 * Base vertex iterator that walks nothing: currentVertex stays null, so both forms of current()
 * return null, the increments and rewind do nothing, and currentServerIndex() reports -1.
 */
#include "shape/concretevertexiterator.h"

template <typename T>
ConcreteVertexIterator<T>::ConcreteVertexIterator() : currentVertex(nullptr) {}

template <typename T>
ConcreteVertexIterator<T>::~ConcreteVertexIterator() = default;

template <typename T>
ConcreteVertexIterator<T>* ConcreteVertexIterator<T>::clone() const {
    // The copy is made through the protected copy constructor, so it carries this object's
    // currentVertex and vertexLocator.
    return new ConcreteVertexIterator<T>(*this);
}

template <typename T>
Vector<T>* ConcreteVertexIterator<T>::current() {
    return currentVertex;
}

template <typename T>
const Vector<T>* ConcreteVertexIterator<T>::current() const {
    return currentVertex;
}

template <typename T>
bool ConcreteVertexIterator<T>::currentCoordinates(T*& data, int& size) {
    Vector<T>* v = current();
    // Once current() is null, data and size are left as the caller passed them.
    if (!v) return false;
    data = v->data();
    size = v->getSize();
    return true;
}

template <typename T>
const Vector<unsigned int>& ConcreteVertexIterator<T>::locator() const {
    // Returned as it is; the base never fills it, so it stays empty.
    return vertexLocator;
}

template <typename T>
int ConcreteVertexIterator<T>::currentServerIndex() const {
    return -1;
}

template <typename T>
void ConcreteVertexIterator<T>::operator++(int) {}

template <typename T>
void ConcreteVertexIterator<T>::operator++() {}

template <typename T>
void ConcreteVertexIterator<T>::rewind() {}

#define SHAPEKIT_INSTANTIATE(T) template class ConcreteVertexIterator<T>;
SHAPEKIT_GEOMETRY_TYPES(SHAPEKIT_INSTANTIATE)
#undef SHAPEKIT_INSTANTIATE
