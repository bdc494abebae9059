#ifndef SHAPEKIT_SHAPE_CONCRETEEDGEITERATOR_H
#define SHAPEKIT_SHAPE_CONCRETEEDGEITERATOR_H

template <typename T>
class Edge;

// Polymorphic edge iterator. Subclasses are created on the first edge;
// operator++(int) moves on, current() is null after the last edge, rewind()
// restarts. The edges are the subclass's to create and delete; the base
// deletes nothing and iterates over nothing. Provided for int, float, double
// and long double.
template <typename T>
class ConcreteEdgeIterator {
public:
    ConcreteEdgeIterator();
    // Edges belong to the subclass, so iterators are not copied.
    ConcreteEdgeIterator(const ConcreteEdgeIterator<T>&) = delete;
    ConcreteEdgeIterator<T>& operator=(const ConcreteEdgeIterator<T>&) = delete;
    virtual ~ConcreteEdgeIterator();
    virtual Edge<T>* current();
    virtual void operator++(int);
    virtual void rewind();

protected:
    Edge<T>* currentEdge;
};

#endif
