#ifndef SHAPEKIT_SHAPE_KDTREE_H
#define SHAPEKIT_SHAPE_KDTREE_H

#include "geometry/vertices.h"
#include "linalg/vecmatmatrix.h"
#include "linalg/vecmatvector.h"

template <typename T>
class Shape;

// Nearest-vertex index over the vertices of one shape: a balanced binary tree
// stored in heap order (the children of slot k are 2k+1 on the lower side and
// 2k+2 on the upper side). Each node holds one vertex, the median of its range
// along the axis on which that range is widest.
//
// The tree keeps server indexes, not coordinates: it holds a reference on the
// indexed shape's vertex server and reads coordinates there at query time, so
// after the shape's coordinates change it must be built again. Both searches
// are exact (squared Euclidean distance); ties go to the first vertex found.
//
// Use: setShape, build, then any number of queries. Provided for int, float,
// double and long double; for int, squared distances must fit in an int.
template <typename T>
class KDTree {
public:
    // No shape, no server, empty node arrays.
    KDTree();
    // Drops the reference on the vertex server; the shape is left alone.
    ~KDTree();

    // Records the shape to index; does not build. UsageError for a shape
    // without vertices and for a stack with a level holding vertices on a
    // server other than the stack's own; std::bad_cast for a composite
    // shape that is not a stack. Nothing changes on error.
    void setShape(Shape<T>& s);
    // The recorded shape, null before the first setShape.
    Shape<T>* getShape() { return shape; }
    // Builds the tree over the recorded shape's current vertices. UsageError
    // without a recorded shape or when it has lost its vertices; SizeError
    // for space dimension 0, for a vertex whose size is not the space
    // dimension, and (float) for server indexes that float cannot hold.
    void build();

    // The coordinate vector, in the vertex server, of the indexed vertex
    // nearest to p. UsageError before build; SizeError unless p has the
    // tree's dimension.
    const Vector<T>& nearestVertex(const Vector<T>& p) const;
    // Makes result a point set on the indexed shape's server holding the k
    // vertices nearest to p, nearest first (equal distances in the order they
    // were found). UsageError before build; ValueError unless 1 <= k <= the
    // number of indexed vertices; SizeError unless p has the tree's
    // dimension. result is untouched on error.
    void nearestVertices(Vertices<T>& result, const Vector<T>& p, int k);

    // Steps of the build and the searches. They check nothing: they expect a
    // tree whose node arrays and server are in place, ranges inside the sort
    // matrix and lists of k entries.

    // Sizes m to n rows and d + 1 columns: row i holds the server index of the
    // i-th vertex (converted to T) and that vertex's coordinates.
    void initSortMatrix(Matrix<T>& m);
    // The axis of largest extent over rows first..last (inclusive) of the sort
    // matrix; the lowest axis among equal extents.
    int maxExtensionAxis(int first, int last, const Matrix<T>& m);
    // Builds the subtree at slot node from rows first..last of the sort matrix.
    void rbuild(int node, int first, int last, Matrix<T>& m);
    // Single-nearest search below slot node: best is the slot of the nearest
    // vertex found so far, bestDistance its squared distance to p.
    void nearestNeighbour(int& best, T& bestDistance, int node, const Vector<T>& p) const;
    // k-nearest search below slot node: indexes (server indexes, -1 for a free
    // place) and distances are kept in ascending order of distance.
    void kNearestNeighbours(Vector<int>& indexes, Vector<T>& distances, int node, const Vector<T>& p,
                            int k) const;

private:
    template <typename U>
    friend struct KDTreeTestAccess;

    // The walk of both searches below slot node: at each inner node the side
    // of p first, then the other side when results may still take a vertex
    // from it (bound: the squared distance from p to the split), then the
    // node's own vertex. Results is the result set: wantsFarSide(bound) and
    // offer(node, squaredDistance).
    template <class Results>
    void search(Results& results, int node, const Vector<T>& p) const;
    // The coordinate vector of the vertex held in slot node.
    const Vector<T>& nodeVertex(int node) const;
    // UsageError unless build has run; where names the caller.
    void checkBuilt(const char* where) const;
    // SizeError unless p has the tree's dimension.
    void checkPoint(const Vector<T>& p) const;

    Shape<T>* shape;
    Vertices<T> treeVertices;
    Vector<int> nodeIndex;
    Vector<int> nodeAxis;
};

#endif
