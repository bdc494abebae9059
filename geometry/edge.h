#ifndef SHAPEKIT_GEOMETRY_EDGE_H
#define SHAPEKIT_GEOMETRY_EDGE_H

#include "geometry/curve.h"
#include "linalg/vecmatvector.h"

// The line segment: an open curve of two vertices (A at position 0, B at
// position 1) on a vertex server. Coordinates are never copied into the edge.
// Provided for int, float, double and long double.
template <typename T>
class Edge : public Curve<T> {
public:
    // No server, no positions.
    Edge();
    // Two uninitialised vertices of space coordinates over a new server.
    explicit Edge(int space);
    // Shares v's server; its vertices are those at positions a and b of v
    // (positions, not server indexes; not validated).
    Edge(const Vertices<T>& v, int a, int b);
    Edge(const Edge<T>& other);
    ~Edge() override;

    Edge<T>* clone() const override;

    // Writes into q the point of the closed segment nearest to p and returns
    // the projection parameter t on the line AB (0 at A, 1 at B), unclamped.
    // For int, t is the integer quotient. A zero-length edge gives A and 0.
    T closestPoint(const Vector<T>& p, Vector<T>& q) const;
    // Whether the two closed segments meet when projected on the axes i and j
    // (parallel projections never do). When they meet and point is not null,
    // *point becomes the 2-element intersection (coordinate i, coordinate j),
    // computed with a single-precision parameter.
    bool projectionIntersects(const Edge<T>& other, int i, int j, Vector<T>* point) const;
    // The same between this closed segment and the infinite line through the
    // two vertices of line.
    bool projectionIntersectsLine(const Edge<T>& line, int i, int j, Vector<T>* point) const;
    // Intersection with the plane x . normal = offset: 0 none, 1 one point
    // (written to point), 2 the segment lies in the plane (A written). Exact
    // comparisons. int refuses it.
    int intersects(const Vector<T>& normal, T offset, Vector<T>& point) const;

private:
    bool projectedTest(const Edge<T>& other, int i, int j, Vector<T>* point, bool bothBounded) const;
};

#endif
