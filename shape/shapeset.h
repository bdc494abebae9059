#ifndef SHAPEKIT_SHAPE_SHAPESET_H
#define SHAPEKIT_SHAPE_SHAPESET_H

#include <string>
#include <vector>

#include "shape/shape.h"

template <typename T>
class VertexStack;
template <typename T>
class Matrix;
template <typename T>
class SquareMatrix;

// Named list of shape pointers with a reference flag each. The set does not
// own its shapes: destroying or copying it leaves them alone; only clear()
// deletes them. Entries may be null, and a shape may be listed twice.
// Indexes are not checked. Provided for int, float, double and long double.
//
// Defined in two files: shapeset.cpp holds the list and the shape-level
// members, shapesetstacks.cpp those that gather, average, match, compare and
// register stacked shapes.
template <typename T>
class ShapeSet {
public:
    ShapeSet() = default;
    ~ShapeSet() = default;
    // Copies name, pointers and flags: both sets then list the same shapes.
    ShapeSet(const ShapeSet<T>& other) = default;
    ShapeSet<T>& operator=(const ShapeSet<T>& other) = default;

    void setName(const std::string& n) { name = n; }
    const std::string& getName() const { return name; }
    // Number of entries, null entries included.
    int getSize() const { return static_cast<int>(shapes.size()); }
    int getNumShapes() const { return static_cast<int>(shapes.size()); }
    // Entry i (possibly null).
    Shape<T>* operator[](int i) const { return shapes[i]; }

    // Appends the pointer (null and repeated pointers accepted) and its flag.
    void addShape(Shape<T>* shape, bool reference);
    // Removes the first entry equal to shape, with its flag; the shape is not
    // deleted. Nothing when shape is absent.
    void removeShape(Shape<T>* shape);
    // Deletes every distinct non-null shape once, then empties the set; the
    // name stays.
    void clear();
    // Sum of the vertex counts of the non-null entries.
    int numVertices() const;
    // True when the set is non-empty and every entry has that kind.
    // UsageError for a null entry.
    bool onlyShapeType(ShapeType type) const;
    bool isReference(int i) const { return referenceFlags[i]; }
    // True when the set is non-empty and every flag is set.
    bool onlyReference() const;
    // The entries whose flag is set, flagged, in a new unnamed set.
    ShapeSet<T> referenceShapeSet() const;
    // A new set (same name and flags) listing clones of the entries; null
    // entries stay null. The caller owns the set and, through its clear(),
    // the clones.
    ShapeSet<T>* clone() const;

    // The mean shape: a detached clone of entry 0 holding the mean of the
    // entries' shape vectors: their sum in entry order divided by their
    // number, corrected by the mean of their differences from it, so that it
    // keeps its accuracy however far the shapes lie from the origin (int:
    // the plain sum divided by the count). A vertex that entry 0 visits
    // twice takes its mean once; quad meshes are added through their own
    // operator+=, which decides their errors and keeps the caps that every
    // mesh has, each cap the mean of those. Null for an
    // empty set; the caller owns the result. UsageError "Shapes in this set
    // are not of the same type" for mixed kinds, "This set contains a null
    // shape" for a null entry, and the UsageError "Shapes are not compatible
    // for addition" of Shape<T>::operator+= for mixed sizes. The set and its
    // shapes are unchanged when it raises.
    Shape<T>* average() const;
    // Saves every non-null entry as dir + "/" + set name + "-" + shape name
    // (no "/" added when dir ends in one, nor when dir is empty: the current
    // directory) through Shape<T>::save, which appends the kind's extension.
    // Nothing creates dir; the errors of Shape<T>::save pass through.
    void save(const std::string& dir, bool overwrite) const;

    // ---- members standing on stacks (see stack/) ----

    // Every non-null entry stacked in order: the levels of a composite entry,
    // a point set as one level, each followed by the shapes its extension
    // set leads to, stacked the same way (a shape listed twice is stacked
    // twice). The levels share the entries' servers. UsageError "The
    // extension sets lead back to a shape they extend" when the sets loop,
    // std::bad_cast for a composite entry that is not a vertex stack or
    // another entry that is not a point set.
    VertexStack<T> asVertexStack() const;
    // A set named "mean" whose entry b is the mean (QuadMesh<T>::mean) of the
    // quad meshes at entry b of the sets, named after the first of them and
    // flagged as it is there; null where no set holds a quad mesh. Entries
    // that a set lacks count as null. The caller owns the new meshes.
    static ShapeSet<T> computeMean(const std::vector<ShapeSet<T>*>& sets);
    // Element i: the shift with which entry i, a closed quad mesh, was
    // matched onto entry i of other (QuadMesh<T>::match); 0 for any other
    // pair. SizeError when other has fewer entries.
    Vector<int> matchSurfaces(const ShapeSet<T>& other);

    // ---- distances and registration between two sets, entry i with entry i ----
    // Each raises SizeError when set has fewer entries than this set.

    // rmsDistance and squareDistances of every pair; UsageError for a null
    // entry on either side.
    Vector<T> rmsDistances(const ShapeSet<T>& set) const;
    std::vector<Vector<T>> squareDistances(const ShapeSet<T>& set) const;
    // For two quad meshes, the h by w matrix of squared distances between
    // corresponding vertices (dimensions from this set's mesh; SizeError when
    // the other is smaller); an empty matrix for any other pair.
    std::vector<Matrix<T>> sdistance(const ShapeSet<T>& set) const;
    // Shape<T>::nearestNeighbors of every pair; empty where either is null.
    std::vector<std::vector<Vector<unsigned int>>> nearestNeighbors(const ShapeSet<T>& set) const;
    // The principal-axes transformation of all entries gathered into one
    // stack (every non-null entry must be a vertex stack: std::bad_cast), and
    // its application to every entry in place.
    void computePAT(Vector<T>& t, SquareMatrix<T>& R) const;
    void applyPAT();
    // Rigid registration of this set onto set, the gathered vertices paired
    // in order.
    void computeLSRegistration(const ShapeSet<T>& set, Vector<T>& t, SquareMatrix<T>& R) const;
    // One closest-point step: every vertex paired with its nearest vertex in
    // the corresponding entry of set. UsageError for a null entry.
    void computeICPLSRegistration(const ShapeSet<T>& set, Vector<T>& t, SquareMatrix<T>& R) const;

private:
    std::string name;
    std::vector<Shape<T>*> shapes;
    std::vector<bool> referenceFlags;
};

#endif
