#ifndef SHAPEKIT_GEOMETRY_CURVE_H
#define SHAPEKIT_GEOMETRY_CURVE_H

#include <istream>
#include <string>

#include "geometry/vertices.h"
#include "linalg/vecmatvector.h"
#include "shape/concreteedgeiterator.h"

template <typename T>
class Edge;

// A point set with an open flag: a closed polygon (shape type 0) whose last
// vertex joins back to the first, or an open polyline (shape type 1). Its
// edges run between consecutive positions, plus the closing edge (n-1, 0) of
// a closed curve. Provided for int, float, double and long double.
//
// The planar members take two axis indexes i and j: coordinate i of every
// vertex is the abscissa, coordinate j the ordinate, the others are ignored.
// The axes are not validated.
template <typename T>
class Curve : public Vertices<T> {
public:
    class __ConcreteEdgeIterator;

    // Closed curve without a vertex server.
    Curve();
    // size vertices over a new server, identity index list.
    Curve(int space, int size, int capacity, int growth, bool open);
    // Shares the point set's server and copies its index list.
    Curve(const Vertices<T>& points, bool open);
    Curve(const Curve<T>& other);
    // Reads the curve from a ".cv" file; the open flag comes from its type.
    explicit Curve(const std::string& path);
    ~Curve() override;

    Curve<T>* clone() const override;
    Curve<T>& operator=(const Curve<T>& other);
    // The source must be a curve (std::bad_cast otherwise): shares its server,
    // copies its index list and its open flag.
    void assign(const VertexClient<T>& other) override;

    void setOpen(bool isOpen) { open = isOpen; }
    bool isOpen() const { return open; }
    bool isClosed() const { return !open; }
    // OPEN_CURVE when open, CLOSED_CURVE otherwise.
    ShapeType getShapeType() const override;
    // The point-set reader; the open flag is set when the type read is 1.
    int read(std::istream& is) override;

    // A new iterator over the edges, already on the first one; the caller owns it.
    ConcreteEdgeIterator<T>* edgeIterator() override;
    ConcreteEdgeIterator<T>* edgeIterator() const override;

    // ---- measures and spatial queries ----

    // Perimeter of a closed curve, length of an open one (all coordinates).
    // int refuses it as soon as a distance is needed.
    T length() const;
    // Twice the signed area in the (i, j) plane (shoelace sum, closing edge
    // first); 0 for an open curve or fewer than three vertices.
    T twiceArea(int i, int j) const;
    // twiceArea(i, j) < 0.
    bool isClockwise(int i, int j) const;
    // Reverses the index list when the orientation is not the wanted one; a
    // zero area changes nothing.
    void setClockwise(bool clockwise, int i, int j);
    // Squared distance of every vertex from the centre of gravity.
    Vector<T> signature() const;
    // A new 2-D point set of n unit normals in the (i, j) plane: the unit
    // tangent turned a quarter turn counter-clockwise. A one-vertex curve has
    // the zero normal. int refuses it (normalisation) for n >= 1.
    Vertices<T> normals(int i, int j) const;
    // Writes into q the point of the curve nearest to p (first edge wins a
    // tie). A curve without edges leaves q unchanged. int refuses it.
    void closestPoint(const Vector<T>& p, Vector<T>& q);
    // A new closed curve of N + M + 2 vertices that walks this curve, crosses
    // to other at the closest pair, walks it and comes back. Both curves need
    // a vertex (SizeError otherwise).
    Curve<T> join(const Curve<T>& other) const;
    // Some edge of this curve meets some edge of other in the (i, j) plane.
    bool intersects(const Curve<T>& other, int i, int j) const;
    // Two edges that are neither the same nor adjacent meet in the plane.
    bool selfIntersects(int i, int j);
    // Crossing-count containment of a point (lower edge ends included, upper
    // excluded); an open curve contains nothing.
    bool contains(const Vector<T>& p, int i, int j) const;
    // Every vertex of other lies inside this closed curve and the two curves
    // do not intersect in the (i, j) plane.
    bool contains(const Curve<T>& other, int i, int j) const;

    // ---- resampling (int refuses these) ----
    // The algorithms are those of CurveResampling<T> (curveresampling.h).

    // Resamples into target (its vertex count is kept), with this curve's flag.
    void resample(Curve<T>& target) const;
    // A new curve of m vertices resampled from this one.
    Curve<T> resample(int m) const;
    // CurveResampling<T>::apply into target with m = its vertex count.
    void resamplePolygon(Curve<T>& target) const;
    // Uniform resampling along this curve as a polyline, ends kept, directly
    // into target: neither its size nor its flag changes.
    void resamplePolyline(Curve<T>& target) const;
    // One value per vertex of this curve: the distance in the (i, j) plane
    // from the vertex to the line of the segment of resampled that matches it
    // by arc length. resampled needs at least two vertices (SizeError).
    void resamplingError(const Curve<T>& resampled, Vector<T>& error, int i, int j) const;

protected:
    bool open;
};

// Walks the edges of a curve as one reused Edge<T> over the curve's server:
// (0, 1), (1, 2), ..., (n-2, n-1), then (n-1, 0) for a closed curve.
template <typename T>
class Curve<T>::__ConcreteEdgeIterator : public ConcreteEdgeIterator<T> {
public:
    explicit __ConcreteEdgeIterator(const Curve<T>& c);
    ~__ConcreteEdgeIterator() override;

    void operator++(int) override;
    void rewind() override;

    // The other iterator must be a curve edge iterator (std::bad_cast
    // otherwise); equal when both walk the same curve at the same position.
    bool operator==(const ConcreteEdgeIterator<T>& other) const;
    bool operator!=(const ConcreteEdgeIterator<T>& other) const;
    // This edge comes immediately before (after) the other's on the same
    // curve; the closing edge precedes edge 0 of a closed curve.
    bool isPrevious(const __ConcreteEdgeIterator& other) const;
    bool isNext(const __ConcreteEdgeIterator& other) const;
    bool isAdjacent(const __ConcreteEdgeIterator& other) const;

    int getPosition() const { return position; }

private:
    __ConcreteEdgeIterator(const __ConcreteEdgeIterator&) = delete;
    __ConcreteEdgeIterator& operator=(const __ConcreteEdgeIterator&) = delete;

    int position;
    const Curve<T>* curve;
    bool closingEdgePending;
};

#endif
