#ifndef SHAPEKIT_SHAPE_BOUNDINGBOX_H
#define SHAPEKIT_SHAPE_BOUNDINGBOX_H

#include "linalg/vecmatvector.h"

template <typename T>
class Shape;
template <typename T>
class Vertices;

// Axis-aligned box given by two corner vectors. The box is not kept in order:
// the constructors and setters store the corners as given, and rectify()
// puts the smaller coordinate of every axis into the first corner. The
// dimension d of a box is the size of its first corner; a box whose corners
// both have no element is empty.
//
// Members that walk the axes read the first d elements of the second corner
// and of a point, and raise SizeError only when these have fewer; axis
// indexes are checked against d. Provided for int, float, double and long
// double.
template <typename T>
class BoundingBox {
public:
    // Empty box: both corners without elements.
    BoundingBox();
    // Copies of both corners; neither compared nor rectified.
    BoundingBox(const Vector<T>& v1, const Vector<T>& v2);
    ~BoundingBox();

    // True when the first corner has elements and the second as many.
    bool isValid() const;
    const Vector<T>& getVertex1() const { return vertex1; }
    const Vector<T>& getVertex2() const { return vertex2; }
    // Replace one corner by a copy of v; the other is not looked at.
    void setVertex1(const Vector<T>& v);
    void setVertex2(const Vector<T>& v);

    // The smaller and the larger corner coordinate on axis i, and their
    // distance |vertex2[i] - vertex1[i]| taken in T. SizeError for an axis
    // outside 0 .. d-1 or past the second corner.
    T min(int i) const;
    T max(int i) const;
    T width(int i) const;
    // d elements, element i being width(i).
    Vector<T> widths() const;
    // Distance between the corners. TypeError for int.
    T diagonal() const;
    // (vertex1 + vertex2) / 2; integer division for int.
    Vector<T> cog() const;

    // Whether p lies in the closed box, by its first d coordinates. A box of
    // dimension 0 contains every point; otherwise p needs at least d
    // coordinates (SizeError). No point lies in a box inverted on some axis.
    bool contains(const Vector<T>& p) const;
    // Whether some vertex of s lies in the box; false for a shape without
    // vertices.
    bool containsAny(const Shape<T>& s) const;
    // The 2^d corners as a new point set: position j takes coordinate i from
    // vertex1 when bit i of j is set, else from vertex2. An empty box gives one
    // vertex without coordinates. SizeError above 30 dimensions.
    Vertices<T> vertices() const;

    // Exchanges the corner coordinates of every axis where vertex1 > vertex2.
    void rectify();
    // vertex1 -= amount and vertex2 += amount on every coordinate; a negative
    // amount shrinks the box and may invert it.
    void expand(T amount);
    // vertex1 -= v, then vertex2 += v (the vector operators' SizeError when v
    // does not match a corner; vertex1 has moved when only vertex2 mismatches).
    void expand(const Vector<T>& v);
    // Grows every axis symmetrically to a whole number of cells of edge r and
    // returns the cell count per axis (0 for an axis of width 0). ValueError
    // when r is not greater than zero.
    Vector<int> adjustToResolution(T r);
    // New box covering both boxes (first corners against first corners,
    // second against second). An empty box is neutral; otherwise both boxes
    // must have one dimension (SizeError).
    BoundingBox<T> merge(const BoundingBox<T>& other) const;

private:
    // SizeError unless both corners have d elements; where names the caller.
    void checkCorners(const char* where) const;
    // SizeError when the second corner has fewer than d elements.
    void checkSecondCorner(const char* where) const;
    // SizeError unless 0 <= i < d and the second corner has element i.
    void checkAxis(int i, const char* where) const;

    Vector<T> vertex1;
    Vector<T> vertex2;
};

#endif
