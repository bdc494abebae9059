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
    // intersects for a caller that counts crossings, such as a ray's parity.
    // A plane crossing within the closed-border tolerance (onBorder) is a
    // contact (2) on whichever side of the border the half-open point test
    // puts it, so that a crossing through a side that two triangles share is
    // neither lost nor counted twice. A triangle without area (a zero normal)
    // cannot be crossed: 0, point untouched.
    int crossing(Edge<T>& edge, Vector<T>& point, const Vector<T>& normal);
    // p lies on the closed triangle: on its border (onBorder), which the
    // half-open point test of contains may reject, or contained. A triangle
    // without area (a zero normal, whose plane test every point passes) holds
    // only the points of its segment or point.
    bool holds(const Vector<T>& p, const Vector<T>& normal);
    // p lies within tol of one of the three closed sides, where tol is twice
    // epsilon times the largest coordinate magnitude of p and the corners: the
    // border tolerance of intersects, taken relative to the coordinates'
    // scale, as their rounding is.
    bool onBorder(const Vector<T>& p) const;
    // Writes into q the point of the filled triangle nearest to p and returns
    // the distance. A degenerate triangle gives the nearest point of its
    // sides. int refuses it.
    T closestPoint(const Vector<T>& p, Vector<T>& q) const;

private:
    // Axes of the coordinate plane on which the triangle projects largest.
    static void projectionAxes(const Vector<T>& normal, int& i, int& j);
    // The segment against the plane: 0 or 2 as intersects gives them, or 1
    // for a single plane point (written to point) still to be placed in the
    // triangle; i and j receive the projection axes.
    int planeContact(Edge<T>& edge, Vector<T>& point, const Vector<T>& normal, int& i, int& j);
    T closestPointOnSides(const Vector<T>& p, Vector<T>& q) const;
};

#endif
