#ifndef SHAPEKIT_STACK_CURVESTACK_H
#define SHAPEKIT_STACK_CURVESTACK_H

#include <istream>
#include <string>

#include "geometry/curve.h"
#include "stack/vertexstack.h"

template <typename T>
class QuadMesh;

// A vertex stack whose levels are curves of one closure: all closed polygons
// (shape type 2) or all open polylines (shape type 3). A level's height is
// the third coordinate of its first vertex. Files take the extension ".cs".
// Provided for int, float, double and long double.
template <typename T>
class CurveStack : public VertexStack<T> {
public:
    // No server, no levels, closed.
    CurveStack();
    // height curves of width vertices with closure open over one new server
    // (capacity and growth take height * width when not positive); curve j
    // names slots j * width to j * width + width - 1.
    CurveStack(int space, int height, int width, int capacity, int growth, bool open);
    // Reads the stacked-shape file at path; the closure comes from its type.
    explicit CurveStack(const std::string& path);
    // Shares other's server; one curve copy per level, same closure.
    CurveStack(const CurveStack<T>& other);
    // Curves over the levels of any vertex stack (shared server, copied
    // index lists), all with closure open.
    CurveStack(const VertexStack<T>& stack, bool open);
    ~CurveStack() override;

    using VertexStack<T>::operator=;
    CurveStack<T>& operator=(const CurveStack<T>& other);
    // std::bad_cast unless other is a curve stack; nothing changes then.
    void assign(const VertexClient<T>& other) override;
    CurveStack<T>* clone() const override;

    // OPEN_CURVE_STACK when open, else CLOSED_CURVE_STACK.
    ShapeType getShapeType() const override { return open ? OPEN_CURVE_STACK : CLOSED_CURVE_STACK; }
    bool isOpen() const { return open; }
    // Sets the flag and the closure of every level.
    void setOpen(bool isOpen);

    // Level i as a curve; std::bad_cast when it is not one. Unchecked.
    using VertexStack<T>::operator[];
    Curve<T>& operator[](int i) { return dynamic_cast<Curve<T>&>(*this->levels[i]); }
    const Curve<T>& operator[](int i) const { return dynamic_cast<const Curve<T>&>(*this->levels[i]); }
    Curve<T>& level(int i) { return (*this)[i]; }
    const Curve<T>& level(int i) const { return (*this)[i]; }
    // Level 0 and the last level; the stack must have a level.
    Curve<T>& getFirstCurve() { return (*this)[0]; }
    const Curve<T>& getFirstCurve() const { return (*this)[0]; }
    Curve<T>& getLastCurve() { return (*this)[this->getHeight() - 1]; }
    const Curve<T>& getLastCurve() const { return (*this)[this->getHeight() - 1]; }

    // True when two consecutive levels start at the same height. False for
    // fewer than two levels; SizeError for an empty level or vertices of
    // fewer than three coordinates.
    bool isBranching() const;
    // The vertex stack's closest-point map as a closed curve stack of int
    // (level, position) vectors.
    CurveStack<int> closestPointMap(const CurveStack<T>& other) const;

    // A new empty curve with the stack's closure; the caller owns it.
    Vertices<T>* newLevel() const override;
    // Inserts before level pos a curve sharing the given curve's server, with
    // a copy of its index list. std::bad_cast when level is not a curve,
    // TypeError "Closure mismatch" for the other closure; nothing changes
    // then. A stack without a server adopts the new level's.
    void insert(int pos, const Vertices<T>& level);
    // The plain insertion is routed to the checked one.
    void insert(unsigned int pos, const Vertices<T>& level) override;
    using VertexStack<T>::append;
    using VertexStack<T>::prepend;
    void append(const Vertices<T>& level) override;
    void prepend(const Vertices<T>& level) override;

    // The vertex-stack reader with curve levels, then setOpen(type == 3).
    int read(std::istream& is) override;

    // ---- resampling into quad meshes (int: see each member) ----

    // Fills mesh (its height and width kept) from this stack: every level
    // resampled to the mesh's width, aligned with the level below, then every
    // column resampled along its length to the mesh's height. Each row is
    // written into its own curve, whatever server holds it, with the values
    // resample(height, width) gives. The mesh takes this stack's closure.
    // SizeError for a mesh of fewer than two curves; a row on a server of
    // another space dimension refuses its vertices as a vertex that would
    // need resizing does (UsageError "This is a shallow vector (cannot be
    // resized)").
    void resample(QuadMesh<T>& mesh) const;
    // A new mesh of that height and width filled as above.
    QuadMesh<T> resample(int height, int width) const;
    // The mesh cut at the heights of this stack's levels (one row per
    // level, on the segment of each column that brackets the height).
    // SizeError for a mesh of fewer than two curves.
    QuadMesh<T> interpolate(const QuadMesh<T>& mesh) const;
    // Per level, the largest distance from its vertices to the interpolated
    // mesh's vertices. int raises TypeError; a level without vertices the
    // SizeError "This vector is empty." of the empty maximum.
    Vector<T> resamplingError(const QuadMesh<T>& mesh) const;
    // The smallest resolution (height, width) whose resampling error stays
    // below maxError, and that error. ValueError for a bound of zero or less
    // or a reference curve whose first two resampled vertices coincide;
    // SizeError when a trial mesh has more vertices than a mesh can count
    // (or infinitely many rows), and when the bound is still not met where
    // one more doubling would pass 2^26 vertices.
    T optimalResampling(T maxError, unsigned int& height, unsigned int& width) const;

protected:
    bool open;

private:
    // Appends a new level made by the caller; deleted when that fails.
    void adopt(Curve<T>* level);
    // Row count for a width: the stack's vertical extent over the spacing of
    // the reference curve resampled to that width (at least 2). SizeError
    // when a mesh of that many rows by width columns cannot be counted.
    unsigned int rowsFor(const Curve<T>& reference, int width, T extent) const;
};

#endif
