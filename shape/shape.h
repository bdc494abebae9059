#ifndef SHAPEKIT_SHAPE_SHAPE_H
#define SHAPEKIT_SHAPE_SHAPE_H

#include <istream>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "linalg/vecmatvector.h"
#include "shape/concreteedgeiterator.h"
#include "shape/concretevertexiterator.h"
#include "shape/vertexclient.h"

template <typename T>
class ShapeSet;
template <typename T>
class CurveStack;
template <typename T>
class Matrix;
template <typename T>
class SquareMatrix;
template <typename T>
class BoundingBox;

// The shape kinds; the number opens every shape file.
enum ShapeType {
    CLOSED_CURVE = 0,
    OPEN_CURVE = 1,
    CLOSED_CURVE_STACK = 2,
    OPEN_CURVE_STACK = 3,
    CLOSED_QUAD_MESH = 4,
    OPEN_QUAD_MESH = 5,
    VERTICES = 6,
    VERTEX_STACK = 7,
    TRI_MESH = 8
};

// Abstract shape: a vertex client with a name and an extension set of
// attached shapes (listed, not owned). Shape-level algorithms walk the
// vertices through the kind's vertex iterator, so they work on every kind.
//
// None of the members detaches: a change is seen by every shape sharing the
// server; callers that must not disturb them call detach() first.
// Provided for int, float, double and long double.
//
// Defined in three files: shape.cpp holds the members that work on the
// vertices, shapeloader.cpp loadFile, load, save and outputName (the files by
// kind), shapedeformation.cpp deformations and saveDeformations.
template <typename T>
class Shape : public VertexClient<T> {
public:
    // No server, empty name, empty extension set.
    Shape();
    // A new server built with these values (first reference held).
    Shape(int space, int size, int capacity, int growth);
    // Shares other's server; the name is empty and the extension set new and
    // empty, not copies of other's.
    Shape(const Shape<T>& other);
    // Deletes the extension set (not the shapes listed in it).
    ~Shape() override;

    using VertexClient<T>::operator=;
    // Storage only, through the kind's assign(); name and extensions stay.
    virtual Shape<T>& operator=(const Shape<T>& other);

    // A new shape of the same kind sharing this shape's server, with an empty
    // name; the caller owns it.
    virtual Shape<T>* clone() const = 0;
    // Coordinates per vertex; 0 without a server.
    virtual int getSpace() const;
    // Number of vertices a vertex iterator yields.
    virtual int getNumVertices() const = 0;
    virtual ShapeType getShapeType() const = 0;
    // True for kinds made of levels.
    virtual bool isComposite() const = 0;
    // Coordinate vector of the vertex the locator addresses; unchecked.
    virtual Vector<T>& operator[](const Vector<unsigned int>& locator) = 0;
    virtual const Vector<T>& operator[](const Vector<unsigned int>& locator) const = 0;
    // Coordinate-wise sum and difference, vertex by vertex in iteration order.
    // UsageError "Shapes are not compatible for addition" unless both shapes
    // have the same kind, space dimension and vertex count (nothing changes);
    // SizeError "Incompatible vector dimensions" for vertices of different
    // sizes (the vertices visited before keep their new values).
    virtual void operator+=(const Shape<T>& other);
    virtual void operator-=(const Shape<T>& other);
    // Reads the whole file of the kind, header included, into a new server;
    // returns the type number of the header.
    virtual int read(std::istream& is) = 0;
    // Writes the whole file of the kind, header included.
    virtual void write(std::ostream& os) const = 0;
    // The title line (when not empty), "Shape: " + name, then the server dump.
    virtual void print(const std::string& title, std::ostream& os) const;
    // A new iterator on the first vertex; the caller owns it. The base class
    // yields no vertex.
    virtual ConcreteVertexIterator<T>* vertexIterator();
    virtual ConcreteVertexIterator<T>* vertexIterator() const;
    // A new edge iterator; the caller owns it. The base class yields no edge.
    virtual ConcreteEdgeIterator<T>* edgeIterator();
    virtual ConcreteEdgeIterator<T>* edgeIterator() const;

    // getNumVertices().
    int getSize() const { return getNumVertices(); }
    const std::string& getName() const { return name; }
    void setName(const std::string& n) { name = n; }
    // True when the extension set lists at least one entry.
    bool hasExtensions() const;
    // The extension set, made empty the first time it is asked for (the
    // const form shows an empty set until then).
    ShapeSet<T>* getExtensions();
    const ShapeSet<T>* getExtensions() const;

    // Centre of gravity: the vertex sum divided by the vertex count (integer
    // division for int). SizeError "This shape contains no vertex" when empty.
    Vector<T> cog() const;
    // Adds t to every vertex; SizeError at the first vertex of another size.
    void translate(const Vector<T>& t);
    // Multiplies coordinate i of every vertex by s[i]; SizeError "Incorrect
    // number of scales" unless s has getSpace() elements (also when empty).
    void scale(const Vector<T>& s);
    // Multiplies every coordinate by f.
    void scale(const T& f);
    // Replaces every vertex v by m v (v as a column vector). m must be d by d
    // for the space dimension d: SizeError "Incompatible vector and matrix
    // dimensions" otherwise, before any vertex changes (also when empty).
    void multiply(const Matrix<T>& m);
    // Translates the shape so that its centre of gravity is the origin.
    void center();
    // Multiplies every coordinate by f; the extension set is left alone.
    void operator*=(T f);
    // Divides every coordinate by f, then every shape of the extension set
    // (recursively). ValueError "Division by zero" for an int divisor of 0,
    // and UsageError when the extension sets lead back to a shape they
    // extend (the division would never end), before anything changes.
    void operator/=(T f);
    // All coordinates, vertex after vertex in iteration order:
    // element k * d + i is coordinate i of the k-th vertex.
    Vector<T> toVector() const;
    // The inverse of toVector(); UsageError "Size mismatch between this shape
    // and the argument vector" unless x has getNumVertices() * getSpace()
    // elements (nothing changes then).
    void fromVector(const Vector<T>& x);
    // Mean and maximum of the vertices' Euclidean norms; both 0 for a shape
    // without vertices. int shapes with a vertex raise TypeError (both 0).
    void stats(T& mean, T& max);

    // A new shape of the kind named in the file's header, read from the file
    // in the classic number format and named after its base name; the caller
    // owns it. FileReadError when the file cannot be opened or read (with the
    // system's reason), FileFormatError for a bad header or a kind that
    // cannot be loaded (judged on the first bytes read, before the rest of
    // the file is read), and FileFormatError "Unexpected content after the end
    // of the shape" when anything but blank space (blanks, tabs, line ends,
    // carriage returns, vertical tabs, form feeds) follows the content that
    // the file's headers declare; the reader's errors pass through, their
    // file errors carrying the path. A FileFormatError also tells where the
    // file went wrong, when its offset is known: the line, the field found
    // there and, where a line ended inside a vertex's coordinates (or a
    // triangle's or a normal's) or the file begins with a byte-order mark, a
    // remark saying so (FileFormatError::getLine, getText, getRemark).
    static Shape<T>* loadFile(const std::string& path);
    // Reads this shape from the file through the virtual read(); called by
    // the path constructors of the kinds. Errors as for loadFile, the
    // header's being the reader's (a file whose header the reader refuses is
    // not read further). A load that fails leaves the shape as it was: every
    // kind's reader reads aside, and the text after the shape is refused
    // before the reader takes over what it read (FieldReader::CommitCheck).
    // A refusal of another load that read() lets through (a file of its own
    // that it loads, or a refusal it kept) passes as that load gave it.
    void load(const std::string& path);
    // Writes this shape to path, extended by "." and the kind's extension
    // unless path already ends in it, in the classic number format and
    // through a temporary renamed over the file once complete
    // (support/outputfile.h), so that a failure leaves an earlier file whole.
    // FileWriteError "File already exists" when the file exists and overwrite
    // is false, "Cannot open file for writing" when it cannot be opened,
    // written or closed; the writer's own errors pass through. File errors
    // carry the output name and the system's reason where it gave one.
    void save(const std::string& path, bool overwrite) const;
    // The name save(path, ...) writes: path, extended as save extends it.
    std::string outputName(const std::string& path) const;
    // Raises the FileWriteError "Cannot open file for writing" that
    // save(path, ...) would raise because its output cannot be opened (a
    // missing or closed folder, a folder under the name, a folder reached
    // through a regular file or a loop of links or without search
    // permission, a name too long), told without writing anything or leaving
    // anything behind (OutputFile::openError).
    void checkSaveTarget(const std::string& path) const;

    // Writes one line per vertex pair (this shape's k-th vertex v, s's k-th
    // vertex w): the coordinates of v, then those of w - v, each followed by
    // a tab. SizeError "Space or size mismatch between shapes" unless both
    // shapes have the same space dimension and vertex count; FileWriteError
    // when the file exists and overwrite is false, or cannot be written.
    // Before the file is opened, SizeError "A vertex has fewer coordinates
    // than the space dimension" or "A vertex has more coordinates than the
    // space dimension" (a stack level from a point set of another
    // dimension) and UsageError "A shape lists vertices without a vertex
    // server" (index entries without a server, which the walk does not
    // yield).
    void saveDeformations(const Shape<T>& s, const std::string& path, bool overwrite) const;
    // One open two-vertex curve per vertex pair (v, w), on a new server of
    // its own. Refuses what saveDeformations refuses before it opens the
    // file, with the same errors, before the stack is built.
    CurveStack<T> deformations(const Shape<T>& s) const;

    // ---- Distances and nearest neighbours ----
    // Exhaustive comparisons of the vertices of this shape with those of s
    // (or with its own), in iteration order; element i of a result belongs
    // to the i-th vertex of this shape. Distances are squared Euclidean
    // distances in the arithmetic of T. A vertex of another size than the one
    // it is compared with raises the SizeError of Vector<T>::sdistance. A
    // shape (either one) that counts vertices its walk does not yield (index
    // entries without a server) raises UsageError "A shape lists vertices
    // without a vertex server" with the member's signature.

    // Squared distance between the i-th vertices of this shape and s.
    // ValueError when s is this object, SizeError for different vertex
    // counts.
    Vector<T> squareDistances(const Shape<T>& s) const;
    // Root of the mean of squareDistances(s); SizeError when both shapes are
    // empty. int: the checks of squareDistances, then TypeError.
    T rmsDistance(const Shape<T>& s) const;
    // For each vertex, the smallest squared distance to a vertex of s.
    // ValueError when s is this object; SizeError when s is empty and this
    // shape is not.
    Vector<T> squareNearestNeighborDistances(const Shape<T>& s) const;
    // Square roots of squareNearestNeighborDistances(s). TypeError for int.
    Vector<T> nearestNeighborDistances(const Shape<T>& s) const;
    // For each vertex, the smallest squared distance to a vertex at another
    // iteration position (0 for a single vertex).
    Vector<T> squareNearestNeighborDistances() const;
    // For each vertex, the locator of the nearest vertex of this shape at a
    // distance above zero (first in iteration order on ties); an empty
    // locator when there is none.
    std::vector<Vector<unsigned int>> nearestNeighbors() const;
    // For each vertex, the locator in s of the nearest vertex of s (zero
    // distances count; first in the iteration order of s on ties). SizeError
    // when s is empty and this shape is not.
    std::vector<Vector<unsigned int>> nearestNeighbors(const Shape<T>& s) const;

    // ---- Alignment and registration ----
    // d is getSpace(); matrices are d by d. A principal-axes transformation
    // (t, R) acts as v -> R (v + t), a registration as p -> R p + t. Shapes
    // without vertices raise the SizeError of cog().

    // Scatter matrix of the vertices about their centre of gravity (not
    // divided by the vertex count); c receives the centre.
    SquareMatrix<T> inertia(Vector<T>& c) const;
    SquareMatrix<T> inertia() const;
    // Unit principal axes as columns, by decreasing variance; values receives
    // the variances. TypeError for int.
    SquareMatrix<T> principalAxes(Vector<T>& values) const;
    SquareMatrix<T> principalAxes() const;
    // t = minus the centre of gravity, rows of R the principal axes, major
    // axis first. TypeError for int (t holds the centre then).
    void computePAT(Vector<T>& t, SquareMatrix<T>& R) const;
    // Moves this shape into its principal-axes frame (in place, shared
    // servers included). TypeError for int, the shape unchanged.
    void applyPAT();
    // Least-squares rigid registration of this shape onto s, vertex i paired
    // with vertex i of s: R is a proper rotation (a reflection is replaced by
    // the best rotation). SizeError when s has fewer vertices than this shape
    // or another space dimension. TypeError for int.
    void computeLSRegistration(Vector<T>& t, SquareMatrix<T>& R, const Shape<T>& s) const;
    // The same with vertex i paired with the vertex of s that locator i of the
    // list addresses; entries past this shape's vertex count are not read.
    // Checked before anything is computed or written: SizeError for a
    // shorter list or an empty locator, ValueError for a locator that
    // addresses no vertex of s (s reads no component past those it needs).
    void computeLSRegistration(Vector<T>& t, SquareMatrix<T>& R, const Shape<T>& s,
                               const std::vector<Vector<unsigned int>>& correspondence) const;

    // ---- Bounding box ----

    // The smallest axis-aligned box around the vertices: corners at the
    // origin for a shape without vertices, an empty box without a server.
    // SizeError "A vertex has fewer coordinates than the space dimension"
    // for a vertex shorter than getSpace() (a stack level from a point set
    // of a lower dimension); a longer one is read on the first getSpace()
    // axes.
    BoundingBox<T> boundingBox() const;

protected:
    // UsageError "A shape lists vertices without a vertex server" with the
    // signature where: a walk ended before the vertex count, or a point set
    // names slots without a server (a point set, or a stack level, with
    // index entries but no server yields no vertex).
    [[noreturn]] static void refuseUnservedWalk(const char* where);
    // SizeError "A vertex has fewer coordinates than the space dimension"
    // with the signature where (a stack level taken from a point set of a
    // lower dimension has them).
    [[noreturn]] static void refuseShortVertex(const char* where);

private:
    std::unique_ptr<ShapeSet<T>> extensions;
    std::string name;
};

#endif
