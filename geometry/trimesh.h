#ifndef SHAPEKIT_GEOMETRY_TRIMESH_H
#define SHAPEKIT_GEOMETRY_TRIMESH_H

#include <istream>
#include <list>
#include <ostream>
#include <string>
#include <vector>

#include "geometry/triangle.h"
#include "geometry/vertices.h"
#include "linalg/vecmatvector.h"

// A triangle mesh (shape type 8, ".tm" files): a point set whose vertices are
// joined by triangles of three corner numbers, with one normal per vertex and
// per vertex the ascending list of the triangles that use it (its star).
//
// A corner number is a vertex number, that is a position of the point set;
// its coordinates are those of the server slot that position names. Reading
// and the sized constructor give the identity index list, so positions and
// slots coincide there. Provided for int, float, double and long double; int
// refuses the members that need real arithmetic.
template <typename T>
class TriMesh : public Vertices<T> {
public:
    // No server, no vertices, no triangles, no normals, no stars.
    TriMesh();
    // Shares the points' server and copies their index list; one empty star
    // per vertex.
    explicit TriMesh(const Vertices<T>& points);
    // size vertices over a new server; size empty stars.
    TriMesh(int space, int size, int capacity, int growth);
    // Reads a ".tm" file.
    explicit TriMesh(const std::string& path);
    TriMesh(const TriMesh<T>& other);
    ~TriMesh() override;

    // Copy sharing the vertex server and the normals' server.
    TriMesh<T>* clone() const override;
    // A private copy of the vertex server and of the normals' server.
    void detach() override;

    ShapeType getShapeType() const override;
    int getNumTriangles() const { return static_cast<int>(triangles.size()); }
    // Triangle i's three corner numbers; i is not validated.
    const Vector<unsigned int>& getTriangleIndexes(unsigned int i) const { return triangles[i]; }
    // Triangle i as a Triangle<T> sharing the mesh's coordinates; ValueError
    // when i is not below the triangle count, UsageError when it names a
    // vertex past the vertex count (after setSize has shrunk the mesh).
    Triangle<T> triangle(unsigned int i) const;
    // Appends the triangle (a, b, c) and enters it in the corners' stars.
    // A corner beyond the star table raises ValueError.
    void addTriangle(unsigned int a, unsigned int b, unsigned int c);
    // Replaces the triangles and rebuilds the stars. A triangle without three
    // corners or with a corner beyond the star table raises ValueError before
    // anything changes.
    void setTriangles(const std::vector<Vector<unsigned int>>& list);
    // Removes triangle i and renumbers the stars; ValueError when i is not
    // below the triangle count.
    void removeTriangle(unsigned int i);
    // Removes vertex v, its triangles (each once), its normal and its star;
    // corner numbers above v move down by one. ValueError when v is not a
    // vertex.
    void remove(unsigned int v);
    // A copy of vertex v's star (empty beyond the star table).
    std::list<unsigned int> star(unsigned int v) const;
    // The vertices sharing a triangle with v, ascending, without repeats.
    std::list<unsigned int> neighbours(unsigned int v) const;

    // Resizes the index list with numbering continued after the last index,
    // and the star table with it; triangles and normals are not changed.
    void setSize(unsigned int n);
    // Point-set append, then one empty star per new vertex.
    void append(const Vertices<T>& points) override;

    // The stored normal at position i (not validated).
    const Vector<T>& getNormal(unsigned int i) const { return normals[i]; }
    void setNormal(int i, const Vector<T>& v) { normals[i] = v; }
    int getNumNormals() const { return normals.getNumVertices(); }
    // One unit normal per vertex: the normalised sum of the unit face normals
    // of its triangles (zero for a vertex without a proper triangle).
    // UsageError when a triangle names a vertex past the vertex count (after
    // setSize has shrunk the mesh under its triangles).
    void computeNormals();
    // computeNormals, then iterations passes each replacing every normal by
    // the normalised sum of itself and its neighbours' normals.
    void smoothNormals(int iterations);

    // ---- ".tm" format and STL ----

    // Replaces this mesh by the one read from is; returns the type number of
    // the header. A malformed file raises FileFormatError and leaves the mesh
    // unchanged.
    int read(std::istream& is) override;
    // Writes the ".tm" text; FileWriteError when the stream fails. Normals
    // that do not match the vertex count are written as flag 0. UsageError,
    // before anything is written, when a triangle names a vertex past the
    // vertex count.
    void write(std::ostream& os) const override;
    // Writes the mesh as an ASCII STL solid named after the mesh. UsageError,
    // before anything is written, when a triangle names a vertex past the
    // vertex count.
    void export2AsciiSTL(std::ostream& os) const;

    // ---- measures and queries ----
    // Those that read the triangles' corners raise UsageError when a
    // triangle names a vertex past the vertex count.

    // Sum of the triangle areas.
    T area() const;
    // Signed enclosed volume about the centre of gravity (positive for
    // outward counter-clockwise triangles). SizeError below three dimensions.
    T volume() const;
    // Radius of the sphere of volume |volume()|. SizeError outside three
    // dimensions.
    T equivalentRadius() const;
    // Distance from p to the nearest point of the triangles, or of vertex 0
    // when nearer; q receives that point. SizeError on an empty mesh; int
    // refuses it.
    T closestPoint(const Vector<T>& p, Vector<T>& q) const;
    // p lies inside the closed surface or on a triangle, by the parity of
    // the crossings of one ray from p through a point below the low corner
    // of the vertices' bounding box (at T's lowest value on an axis where
    // the corner has it); a point outside the box is outside. The ray is
    // turned by an infinitely small angle (Predicates::Ray), so that it
    // passes through no side or corner and lies in no triangle's plane,
    // wherever the box lies, up to T's extreme values. Every step is decided
    // by exact orientation signs (geometry/predicates.h), so the answer is
    // exact for all finite coordinates and unchanged by power-of-two scaling
    // and exact translation. Triangles without area are never crossed; p on
    // one lies on the mesh. An open surface is judged by parity alone.
    // Coordinates that are not finite: a triangle's corner with one raises
    // MathError wherever p lies (no sign tells the side of such a triangle);
    // a vertex in no triangle with one is left out of the box, so that it
    // changes nothing; p with a coordinate that is infinite or NaN lies
    // outside (the box is finite and holds no NaN). SizeError below three
    // dimensions and for p of another size, also for a mesh without
    // vertices (which holds no point), the vector product's SizeError above
    // three; UsageError when a triangle names a vertex past the vertex
    // count. int refuses it.
    bool contains(const Vector<T>& p) const;

protected:
    std::vector<Vector<unsigned int>> triangles;
    Vertices<T> normals;
    // Each vertex's star; a list only when a caller asks for one.
    std::vector<std::vector<unsigned int>> stars;

private:
    // A closed three-position window on the mesh's server.
    Triangle<T> window() const;
    // Points the window at the corners of triangle t.
    void aim(Triangle<T>& w, unsigned int t) const;
    void rebuildStars(std::size_t vertexCount);
    // UsageError (with the signature where) when a triangle names a vertex at
    // or past the vertex count, whose slot is no longer the mesh's.
    void requireCorners(const char* where) const;
};

#endif
