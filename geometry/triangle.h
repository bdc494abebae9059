#ifndef SHAPEKIT_GEOMETRY_TRIANGLE_H
#define SHAPEKIT_GEOMETRY_TRIANGLE_H

#include "geometry/curve.h"
#include "geometry/edge.h"
#include "linalg/vecmatvector.h"

// The triangle: a closed curve of three vertices P0, P1, P2 (positions 0, 1,
// 2) on a vertex server. Face normals, containment and intersection assume
// three coordinates per vertex. Provided for int, float, double and long
// double; int refuses the tolerance-based and nearest-point members.
template <typename T>
class Triangle : public Curve<T> {
public:
    // No server, no positions.
    Triangle();
    // Three uninitialised vertices of space coordinates over a new server.
    explicit Triangle(int space);
    // Shares v's server; its vertices are those at positions a, b and c of v.
    Triangle(const Vertices<T>& v, int a, int b, int c);
    Triangle(const Triangle<T>& other);
    ~Triangle() override;

    Triangle<T>* clone() const override;

    // (P1 - P0) x (P2 - P1), of length twice the area; normalised when unit is
    // set (a zero normal stays zero).
    Vector<T> normal(bool unit) const;
    // p lies in the triangle's plane (|(P0 - p) . normal| below epsilon) and
    // inside the triangle, tested in the coordinate plane on which the
    // triangle has the largest area.
    bool contains(const Vector<T>& p, const Vector<T>& normal);
    bool contains(const Vector<T>& p);
    // Intersection with the closed segment edge: 0 none, 1 a clean crossing of
    // the interior (written to point), 2 a contact that is not a clean
    // crossing (in the plane meeting a side, or crossing on or near a side).
    // point receives the segment's plane intersection whenever there is one.
    int intersects(Edge<T>& edge, Vector<T>& point, const Vector<T>& normal);
    int intersects(Edge<T>& edge, Vector<T>& point);
    // Writes into q the point of the filled triangle nearest to p and returns
    // the distance. A degenerate triangle gives the nearest point of its
    // sides. int refuses it.
    T closestPoint(const Vector<T>& p, Vector<T>& q) const;

private:
    // Axes of the coordinate plane on which the triangle projects largest.
    static void projectionAxes(const Vector<T>& normal, int& i, int& j);
    T closestPointOnSides(const Vector<T>& p, Vector<T>& q) const;
};

#endif
