#ifndef SHAPEKIT_GEOMETRY_VERTICES_H
#define SHAPEKIT_GEOMETRY_VERTICES_H

#include <istream>
#include <ostream>
#include <string>
#include <vector>

#include "geometry/indexlist.h"
#include "shape/shape.h"

// Point set: an ordered list of vertices kept as a list of server indexes
// (entry p is the server slot of the vertex at position p). Several shapes
// may name the same slots; a coordinate changed through one is seen by all.
// Reordering, removing and resizing touch only the index list; adding a
// vertex takes the first slot past the server's size in use.
//
// File format (".vx"): "# " + type, "# " + dimension, "# " + count, then one
// line per vertex with its coordinates separated by one blank.
// Provided for int, float, double and long double.
template <typename T>
class Vertices : public Shape<T> {
public:
    // No server, empty index list.
    Vertices();
    // A new server of these values (capacity and growth take the size when
    // not positive); the index list is 0 .. size - 1; coordinates not set.
    Vertices(int space, int size, int capacity, int growth);
    // Shares other's server and copies its index list; empty name.
    Vertices(const Vertices<T>& other);
    // Reads the point-set file at path (FileReadError, FileFormatError).
    explicit Vertices(const std::string& path);
    ~Vertices() override;

    using Shape<T>::operator=;
    // Through the virtual assign(), so derived classes copy their own members.
    Vertices<T>& operator=(const Vertices<T>& other);
    // Shares other's server and copies its index list; std::bad_cast when
    // other is not a point set.
    void assign(const VertexClient<T>& other) override;

    Shape<T>* clone() const override;
    int getNumVertices() const override { return indexes.size(); }
    ShapeType getShapeType() const override { return VERTICES; }
    bool isComposite() const override { return false; }
    // The vertex at position locator[0]; unchecked.
    Vector<T>& operator[](const Vector<unsigned int>& locator) override {
        return (*this->server)[indexes[locator[0]]];
    }
    const Vector<T>& operator[](const Vector<unsigned int>& locator) const override {
        return (*this->server)[indexes[locator[0]]];
    }
    // The vertex at position i; unchecked.
    Vector<T>& operator[](int i) { return (*this->server)[indexes[i]]; }
    const Vector<T>& operator[](int i) const { return (*this->server)[indexes[i]]; }
    Vector<T>& vertex(int i) { return (*this->server)[indexes[i]]; }
    const Vector<T>& vertex(int i) const { return (*this->server)[indexes[i]]; }
    // Server index at position i; unchecked.
    int getIndex(int i) const { return indexes[i]; }
    // Sets the server index at position i (unchecked) to s. A negative s
    // names no slot (-1 is what a walk past its end reports) and is refused
    // with ValueError, the list unchanged; s is not compared with the
    // server, whose slots the walks check (requireSlots).
    void setIndex(int i, int s) {
        if (s < 0) refuseNegativeSlot();
        indexes.set(i, s);
    }

    // Resizes the index list to n. With fill, appended entries continue the
    // server indexes after the last entry (from 0 for an empty list); without
    // it they are 0. The server is not touched. ValueError, the list
    // unchanged, when the continued indexes would pass the largest int.
    void setSize(int n, bool fill);
    // Adds a new server slot holding a copy of v and appends, prepends or
    // inserts (before position pos; pos = count appends) its index.
    // SizeError when v's size differs from the space dimension or pos is out
    // of range, UsageError without a server, std::length_error when the
    // vertex count or the server size is already the largest int; nothing
    // changes then.
    void append(const Vector<T>& v);
    void prepend(const Vector<T>& v);
    void insert(int pos, const Vector<T>& v);
    // Appends o's vertices: its index entries when o shares this server
    // (no coordinate copied), else copies of its coordinates in new slots.
    // std::length_error, before any change, when the vertex count or the
    // server size would pass the int range.
    virtual void append(const Vertices<T>& o);
    // Erases position i; positions first .. last - 1 (first alone when first
    // equals last). SizeError for positions out of range.
    void remove(int i);
    void remove(int first, int last);
    void reverse();
    // Rotates the index list so that position k comes first; nothing for
    // k <= 0, a rotation by k modulo the count otherwise.
    void setOrigin(int k);

    // Reads a point-set file from its start into a new server with the
    // identity index list; returns the type number of the header. Any
    // non-blank character serves as a marker. FileFormatError for missing,
    // non-numeric, negative or non-finite values and counts the input cannot
    // hold; the point set is unchanged then.
    int read(std::istream& is) override;
    // Writes the point-set file. A stream that is already failed raises its
    // std::ios_base::failure; a failure while writing raises FileWriteError.
    void write(std::ostream& os) const override;

    // ---- matching and queries ----

    // Position of the vertex with the largest (smallest) coordinate c; the
    // first of equal extremes; 0 for fewer than two vertices. c is not
    // validated.
    int findMax(int c) const;
    int findMin(int c) const;
    // Positions i (here) and j (in other) of a closest pair of vertices, the
    // first in scan order of equally close pairs. SizeError when either point
    // set is empty.
    void closestPoints(const Vertices<T>& other, int& i, int& j) const;
    // For each position here, the position of the nearest vertex of other
    // (the smallest of equally near ones). SizeError when other is empty and
    // this point set is not.
    Vector<int> closestPointMap(const Vertices<T>& other) const;
    // The cyclic shift k maximising the sum over m of the dot products of
    // vertex (m + k) mod n here with vertex m of other, on raw coordinates.
    // SizeError "Size mismatch" for different vertex counts.
    int findMatch(const Vertices<T>& other) const;
    // setOrigin(findMatch(other)).
    void match(const Vertices<T>& other);
    // Axial mean direction of a 2-D point set seen from origin, scaled by the
    // mean resultant length; weighted by the distances when asked. Vertices
    // at origin have no direction and are left out; with none left both
    // components are NaN. ProgramError outside two dimensions; int gives an
    // empty vector.
    Vector<T> meanDirection(const Vector<T>& origin, bool weighted) const;
    // The same about the centre of gravity.
    Vector<T> meanDirection(bool weighted) const;
    // The shape's dump, then the vertex count and the index list.
    void print(const std::string& title, std::ostream& os) const override;

    ConcreteVertexIterator<T>* vertexIterator() override;
    ConcreteVertexIterator<T>* vertexIterator() const override;

    // UsageError (with the signature where) when the index list names a slot
    // past the server's capacity, which holds no coordinates (setSize with
    // fill names slots that the caller sizes the server for), or names any
    // slot while there is no server. Made once by each operation that reads
    // or writes all the vertices, before it starts; constant time unless the
    // list has changed since the last check. The vertex walk alone passes a
    // point set without a server: it yields no vertex.
    void requireSlots(const char* where) const;

    // Walks a point set in position order; the locator holds the position.
    class __ConcreteVertexIterator : public ConcreteVertexIterator<T> {
    public:
        explicit __ConcreteVertexIterator(Vertices<T>& pointSet);
        __ConcreteVertexIterator(const __ConcreteVertexIterator& other) = default;
        ~__ConcreteVertexIterator() override = default;
        ConcreteVertexIterator<T>* clone() const override;
        // The vertex is fixed by the increment (or rewind) that reached it and
        // the list is not read again until the next one; its slot vector is
        // made only when asked for.
        Vector<T>* current() override;
        const Vector<T>* current() const override;
        bool currentCoordinates(T*& data, int& size) override;
        const Vector<unsigned int>& locator() const override;
        // -1 once the walk is over.
        int currentServerIndex() const override;
        // Whether the walk is on a vertex.
        bool onVertex() const { return on; }
        void operator++(int) override;
        void operator++() override;
        void rewind() override;

    private:
        void moveTo(int p);

        Vertices<T>* pointSet;
        int position;
        // Whether position names a vertex of a point set with a server.
        bool on;
        // The current vertex's server and slot (null and -1 when not on one).
        VertexServer<T>* server;
        int slot;
    };

protected:
    IndexList indexes;

private:
    [[noreturn]] static void refuseNegativeSlot();
    // Stores v in a new slot at the end of the server and enters its index
    // at position pos (pos = count appends).
    void addVertex(int pos, const Vector<T>& v, const char* where);
};

#endif
