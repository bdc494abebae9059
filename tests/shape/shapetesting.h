#ifndef SHAPEKIT_TESTS_SHAPE_SHAPETESTING_H
#define SHAPEKIT_TESTS_SHAPE_SHAPETESTING_H

// Shape kinds made for the shape-core tests: one that keeps every default of
// the base class, and a point set that reports another kind.

#include <istream>
#include <ostream>

#include "geometry/vertices.h"

namespace shapetesting {

// A kind that keeps every default of Shape<T>: no vertex, no edge.
template <typename T>
class BareShape : public Shape<T> {
public:
    BareShape() = default;
    BareShape(int space, int size) : Shape<T>(space, size, 0, 0) {}
    Shape<T>* clone() const override { return new BareShape<T>(*this); }
    int getNumVertices() const override { return 0; }
    ShapeType getShapeType() const override { return VERTEX_STACK; }
    bool isComposite() const override { return true; }
    Vector<T>& operator[](const Vector<unsigned int>&) override { return (*this->server)[0]; }
    const Vector<T>& operator[](const Vector<unsigned int>&) const override { return (*this->server)[0]; }
    int read(std::istream&) override { return VERTEX_STACK; }
    void write(std::ostream&) const override {}
};

// A point set that reports another kind, to mix kinds in one set.
template <typename T>
class OtherKind : public Vertices<T> {
public:
    OtherKind(int space, int size) : Vertices<T>(space, size, 0, 0) {}
    OtherKind(const OtherKind<T>& other) = default;
    Shape<T>* clone() const override { return new OtherKind<T>(*this); }
    ShapeType getShapeType() const override { return OPEN_CURVE; }
};

}  // namespace shapetesting

#endif
