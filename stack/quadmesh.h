#ifndef SHAPEKIT_STACK_QUADMESH_H
#define SHAPEKIT_STACK_QUADMESH_H

#include <istream>
#include <string>
#include <vector>

#include "geometry/trimesh.h"
#include "linalg/vecmatmatrix.h"
#include "stack/colormap.h"
#include "stack/curvestack.h"

// A curve stack whose curves all have the same number of vertices (the
// width), read as a grid of quadrilaterals: vertex i of curve l, its
// successor and the matching vertices of curve l + 1; a closed mesh also
// joins the last vertex of each curve to the first. A closed mesh may own a
// begin and an end cap (small closed meshes shrinking the first and the last
// curve to a point, listed in the extension set so that dividing the mesh
// divides them too) and a colour mesh with one (red, green, blue) vertex per
// vertex. Files (".qm") hold the curves only.
//
// The grid operations need every curve to have getWidth() vertices; only the
// constructor from a curve stack, the sized constructor, the curve
// insertions and the reader check it. Provided for int, float, double and
// long double.
template <typename T>
class QuadMesh : public CurveStack<T> {
public:
    // No curves, closed, no caps, no colours.
    QuadMesh();
    // height closed or open curves of width vertices over one new server.
    QuadMesh(int space, int height, int width, int capacity, int growth, bool open);
    // A copy of the curve stack (shared server). SizeError "Curve size is not
    // constant along the curve stack" when the curves differ in size.
    explicit QuadMesh(const CurveStack<T>& stack);
    // Reads the stacked-shape file at path; FileFormatError for curves of
    // unequal width.
    explicit QuadMesh(const std::string& path);
    // Shares the curves' server; the caps, and theirs to any depth, are
    // copied into new caps (sharing the copied caps' servers), each listed
    // in its owner's extension set, begin cap first; the colours are not
    // copied. A failure leaves nothing allocated.
    QuadMesh(const QuadMesh<T>& other);
    ~QuadMesh() override;

    using CurveStack<T>::operator=;
    // Curves and closure of other, copies of its caps as the copy makes
    // them, listed after the other entries of the extension set; this mesh's
    // colours stay. Self-assignment changes nothing; other may be one of
    // this mesh's caps, or this mesh one of other's. A failure leaves the
    // mesh as it was.
    QuadMesh<T>& operator=(const QuadMesh<T>& other);
    QuadMesh<T>* clone() const override;

    // OPEN_QUAD_MESH when open, else CLOSED_QUAD_MESH.
    ShapeType getShapeType() const override { return this->open ? OPEN_QUAD_MESH : CLOSED_QUAD_MESH; }
    // Vertex count of the first curve; 0 without curves.
    int getWidth() const { return this->getHeight() == 0 ? 0 : this->getFirstCurve().getNumVertices(); }
    // The check of the operations that walk the grid, made before they read
    // or write (with their signature as where): SizeError "Curve size is not
    // constant along the mesh" unless every curve has getWidth() vertices
    // (a curve stack assigned to the mesh, or the curve stack's own
    // insertions, give it curves of any size), and the UsageError of
    // Vertices<T>::requireSlots for a curve that names slots its server does
    // not hold or lists vertices without a server.
    void requireGrid(const char* where) const;

    bool hasBeginCap() const { return beginCap != nullptr; }
    bool hasEndCap() const { return endCap != nullptr; }
    QuadMesh<T>* getBeginCap() { return beginCap; }
    const QuadMesh<T>* getBeginCap() const { return beginCap; }
    QuadMesh<T>* getEndCap() { return endCap; }
    const QuadMesh<T>* getEndCap() const { return endCap; }
    // Remove the cap from the extension set and delete it, with the caps
    // beneath it; nothing (and nothing allocated) without one.
    void destroyBeginCap();
    void destroyEndCap();
    void destroyCaps();

    // Curve insertions keeping the width: SizeError "Incompatible curve size"
    // for a curve of another size (an empty mesh takes any), TypeError
    // "Closure mismatch" for the other closure; nothing changes then. The cap
    // on the end that the curve replaces is removed; the curve may be one of
    // that cap's rows.
    using CurveStack<T>::prepend;
    using CurveStack<T>::append;
    using CurveStack<T>::insert;
    void prepend(const Curve<T>& curve);
    void append(const Curve<T>& curve);
    // pos within 0 to the height, not checked.
    void insert(int pos, const Curve<T>& curve);
    void insert(unsigned int pos, const Curve<T>& curve);

    // Curve by curve, then cap by cap (a cap that other lacks is removed).
    // std::bad_cast when other is not a quad mesh; SizeError "Incompatible
    // mesh heights" before anything changes; later errors come back as a
    // plain Exception with this operation appended to the call chain. other
    // may be one of this mesh's caps.
    void operator+=(const Shape<T>& other) override;
    void operator-=(const Shape<T>& other) override;

    // The curve-stack reader, then setOpen(type == 5). FileFormatError for
    // curves of unequal width (the mesh unchanged).
    int read(std::istream& is) override;
    // The stack's detach(), then the caps'.
    void detach() override;

    // Triangles (a+k-1, a+k, b+k-1) and (b+k-1, a+k, b+k) per quadrilateral
    // between curves l-1 (first vertex a) and l (first vertex b), plus the
    // closing quadrilateral of a closed mesh; normals are not computed. The
    // flag has no effect. int raises TypeError.
    TriMesh<T> toTriMesh(bool flag) const;

    // ---- caps (closed meshes only; int raises TypeError) ----

    // Fills cap (n + 1 rows of the curve's size) with the curve (row 0), its
    // copy scaled by 0.01 about its centre of gravity (row n) and the rows
    // between at 1 - sqrt((n - i) / n) of the way; the cap gets one server of
    // its own and is listed in the extension set, once however often it is
    // filled. ValueError "A mesh cannot be a cap of itself" when cap is this
    // mesh or lists it (through its own extensions), SizeError for a cap of
    // fewer than two rows; nothing changes then. A cap the mesh does not own
    // stays listed until it is removed from the set: it must outlive the
    // mesh or be removed first.
    void buildCap(const Curve<T>& curve, QuadMesh<T>& cap);
    // (Re)build a ten-row cap on the first or the last curve. SizeError "This
    // mesh contains no contour" without curves; nothing for an open mesh. A
    // build that fails (the errors of buildCap, such as the SizeError of
    // cog() for an end curve without vertices) leaves the cap the mesh had.
    void buildBeginCap();
    void buildEndCap();
    void buildCaps();
    // Makes the caps' rows (but their first) curves of the mesh, in front
    // (reversed) and at the end, then removes the caps.
    void extendToCaps();

    // ---- vertex colours ----

    // Gives the mesh colors (owned from then on; null removes the colours).
    // SizeError "Incompatible color array dimensions" when its height or width
    // differs (the mesh is left without colours, colors with the caller).
    // Passing the colour mesh already held changes nothing.
    void setVertexColors(QuadMesh<int>* colors);
    QuadMesh<int>* getVertexColors() { return vertexColors; }
    const QuadMesh<int>* getVertexColors() const { return vertexColors; }
    bool hasVertexColors() const { return vertexColors != nullptr; }
    // A closed colour mesh with one vertex per element of values: the colour
    // of entry floor((v - lo) / (hi - lo) * 255), clamped to 0 .. 255, of the
    // colour map (0 when all values are equal or v is not finite). SizeError
    // for a colour map of fewer than 256 entries or an empty matrix.
    static QuadMesh<int> buildVertexColors(const Matrix<T>& values, const Colormap& colormap);

    // ---- matching and averaging ----

    // The cyclic shift s that maximises the sum over all vertices of
    // (l, (k + s) mod w) . other(l, k); ties keep the smaller. SizeError
    // "Incompatible mesh dimensions" for other heights or widths, TypeError
    // "Cannot match open meshes".
    unsigned int findMatch(const QuadMesh<T>& other) const;
    // Rotates every curve and every cap curve by findMatch(other); returns it.
    int match(const QuadMesh<T>& other);
    // The mean of the meshes with mean caps (a cap survives only when every
    // mesh has it); an empty mesh for an empty list. Errors come back as a
    // plain Exception with this operation appended to the call chain.
    static QuadMesh<T> mean(std::vector<const QuadMesh<T>*>& meshes);
    // h by w matrix of the mean squared distance between each vertex of the
    // meshes and of the reference. SizeError for a mesh smaller than the
    // reference; an empty list gives NaN (int: SizeError).
    static Matrix<T> varianceMap(const QuadMesh<T>& reference, const std::vector<const QuadMesh<T>*>& meshes);
    // The curve stack's closest-point map as a closed int quad mesh.
    QuadMesh<int> closestPointMap(const QuadMesh<T>& other) const;

private:
    template <typename U>
    friend class QuadMesh;

    // Caps own caps to any depth, and colour meshes colour meshes: a chain
    // built through the public members can be longer than the call stack
    // allows, so the members below walk, copy and delete caps in loops, never
    // with a call per level.

    struct CurvesOnly {};
    // The curve-stack copy of other (shared server), without caps or colours.
    QuadMesh(const QuadMesh<T>& other, CurvesOnly);

    // Whether m is a cap of this mesh or of one of its caps: such an argument
    // goes with the cap it lives in, so it is copied first.
    bool holds(const QuadMesh<T>& m) const;
    // Calls visit on every cap beneath mesh (its caps, their caps and so on),
    // each before the caps beneath it and a begin cap's before the end
    // cap's; stops and returns true as soon as visit does.
    template <class Mesh, class Visit>
    static bool walkCaps(Mesh& mesh, Visit visit);
    // Adds or subtracts other curve by curve and cap by cap.
    void accumulate(const Shape<T>& other, bool add, const char* where);
    // SizeError "Incompatible curve size" unless curve fits the width.
    void checkWidth(const Curve<T>& curve, const char* where) const;
    // Copies of other's caps, and of theirs to any depth, each entered in the
    // extension set of the copy that holds it; this mesh has no caps before.
    // For a mesh being made: a failure deletes the copies made and leaves
    // this mesh without caps, but its set may still list them.
    void copyCaps(const QuadMesh<T>& other);
    // A new copy of cap with copies of the caps beneath it; the caller owns
    // it. A failure leaves nothing allocated.
    static QuadMesh<T>* copyCap(const QuadMesh<T>& cap);
    // Takes the cap in slot (beginCap or endCap) out of the extension set,
    // deletes it and empties the slot; nothing when the slot is empty.
    void destroyCap(QuadMesh<T>*& slot) noexcept;
    // Deletes cap and every cap beneath it without allocating (destructors
    // call it); cap's owner still lists it.
    static void deleteCap(QuadMesh<T>* cap) noexcept;
    // Takes cap out of the extension set, where it is listed.
    void unlist(QuadMesh<T>* cap) noexcept;
    // Builds a ten-row cap on curve into the member slot.
    void buildCapOn(bool begin, const char* where);

    QuadMesh<int>* vertexColors;
    QuadMesh<T>* beginCap;
    QuadMesh<T>* endCap;
};

#endif
