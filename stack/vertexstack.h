#ifndef SHAPEKIT_STACK_VERTEXSTACK_H
#define SHAPEKIT_STACK_VERTEXSTACK_H

#include <deque>
#include <istream>
#include <ostream>
#include <string>
#include <vector>

#include "geometry/vertices.h"
#include "shape/shape.h"

// A shape made of an ordered list of point-set levels (level 0 first). The
// stack owns its level objects; their coordinates normally live on the
// stack's one vertex server, but a level inserted from a point set keeps that
// point set's server until detach() gathers every level into one compact
// server. Vertices are addressed by (level, position) locators and walked
// level by level, each level by position; that order is the shape vector's
// and the file's.
//
// File format (".vs", and ".cs"/".qm" for the subclasses): "# " + type,
// "# " + dimension, "# " + height, then per level two empty lines, "# " +
// count and one line of coordinates per vertex.
// Provided for int, float, double and long double.
template <typename T>
class VertexStack : public Shape<T> {
public:
    class __ConcreteVertexIterator;

    // No server, no levels.
    VertexStack();
    // height levels of width vertices on one new server of height * width
    // slots (capacity and growth take that count when not positive); level j
    // names slots j * width to j * width + width - 1. Coordinates not set.
    // ValueError for a negative height or width.
    VertexStack(int space, int height, int width, int capacity, int growth);
    // Reads the stacked-shape file at path.
    explicit VertexStack(const std::string& path);
    // Shares other's server and copies its levels as the assignment does.
    VertexStack(const VertexStack<T>& other);
    ~VertexStack() override;

    using Shape<T>::operator=;
    VertexStack<T>& operator=(const VertexStack<T>& other);
    // Shares other's server and makes one new level (newLevel()) per level of
    // other, assigned from it. std::bad_cast when other is not a vertex stack;
    // nothing changes then. Name and extensions stay.
    void assign(const VertexClient<T>& other) override;
    VertexStack<T>* clone() const override;
    // Gathers the stack and its levels on one new compact server (slot k is
    // the k-th vertex in stack order) unless they already are the only users
    // of one server. SizeError, before anything moves, when a level with
    // vertices has another space dimension than getSpace(): one server
    // holds one length of vertex.
    void detach() override;

    // The server's space dimension; without a server, level 0's; else 0.
    int getSpace() const override;
    // Sum of the levels' vertex counts.
    int getNumVertices() const override;
    ShapeType getShapeType() const override { return VERTEX_STACK; }
    bool isComposite() const override { return true; }
    // The vertex at (level, position); unchecked.
    Vector<T>& operator[](const Vector<unsigned int>& locator) override {
        return (*levels[locator[0]])[static_cast<int>(locator[1])];
    }
    const Vector<T>& operator[](const Vector<unsigned int>& locator) const override {
        return (*levels[locator[0]])[static_cast<int>(locator[1])];
    }
    // Level i itself; unchecked.
    Vertices<T>& operator[](int i) { return *levels[i]; }
    const Vertices<T>& operator[](int i) const { return *levels[i]; }
    int getHeight() const { return static_cast<int>(levels.size()); }

    // A new point set with copies of all vertices in stack order, on a server
    // of its own. SizeError as for detach() when the levels differ in space
    // dimension.
    Vertices<T> cat() const;
    // For every vertex of this stack, the (level, position) of the nearest
    // vertex of other (squared distance; the first in stack order wins ties),
    // as a stack of two-component int vectors with this stack's level sizes.
    // SizeError when this stack has a vertex and other has none at (0, 0);
    // the SizeError of the vector difference for different dimensions.
    VertexStack<int> closestPointMap(const VertexStack<T>& other) const;
    // Shape dump, " Height: " + height, then every level's own dump.
    void print(const std::string& title, std::ostream& os) const override;

    ConcreteVertexIterator<T>* vertexIterator() override;
    ConcreteVertexIterator<T>* vertexIterator() const override;

    // Adds every level of s at the end (in order) or in front (keeping their
    // order), through the single-level forms; s may be this stack.
    virtual void append(const VertexStack<T>& s);
    virtual void prepend(const VertexStack<T>& s);
    // insert(height, v) and insert(0, v).
    virtual void append(const Vertices<T>& v);
    virtual void prepend(const Vertices<T>& v);
    // Inserts before level pos (pos = height appends) a point set sharing v's
    // server with a copy of its index list. A stack without a server adopts
    // the new level's. pos is not checked.
    virtual void insert(unsigned int pos, const Vertices<T>& v);
    // A new empty level of the stack's kind; the caller owns it.
    virtual Vertices<T>* newLevel() const;
    // Deletes level i and closes the gap; the server keeps its slots.
    // i is not checked.
    void remove(unsigned int i);
    // Reverses the order of the levels.
    void reverse();
    // Orders the levels by coordinate c of their first vertex (selection
    // sort, ascending; a NaN key never wins). SizeError when a level is empty
    // or c lies outside that vertex, checked before anything moves.
    void sort(int c);

    // Reads a stacked-shape file from its start into one new server; returns
    // the type number of the header. FileFormatError for a malformed file;
    // the stack is unchanged then.
    int read(std::istream& is) override;
    // Writes the stacked-shape file. SizeError when a vertex does not have
    // getSpace() coordinates (nothing written); a stream that is already
    // failed raises its std::ios_base::failure, a failure while writing
    // raises FileWriteError.
    void write(std::ostream& os) const override;

protected:
    struct NoLevels {};
    // The sized server of the sized constructor without any level; the
    // subclass adds its own levels with buildLevels().
    VertexStack(int space, int height, int width, int capacity, int growth, NoLevels);
    // height levels from newLevel(), level j naming slots j * width to
    // j * width + width - 1 of the stack's server.
    void buildLevels(int height, int width);

    // The refusal of Vertices<T>::requireSlots (with where) for a level that
    // names slots its server does not hold, or has no server.
    void requireLevelSlots(const char* where) const;
    // Takes over the server and the levels of other, a stack just read
    // aside, which gets this stack's levels to delete; allocates nothing.
    void takeOver(VertexStack<T>& other);

    // Levels are added at either end one at a time (prepend as often as
    // append): a deque takes both in constant time.
    std::deque<Vertices<T>*> levels;

private:
    // Whether every level with vertices is stored at this width.
    bool levelsHaveWidth(int width) const;
    // SizeError (with where) when a level with vertices is not on a server of
    // this stack's space dimension.
    void requireOneDimension(const char* where) const;
    // Snapshot of another stack's level pointers, safe when it is this stack.
    static std::vector<const Vertices<T>*> levelList(const VertexStack<T>& s);
};

// Walks a stack level by level through a point-set walker over the current
// level; locators are (level, position). The stack must outlive it.
template <typename T>
class VertexStack<T>::__ConcreteVertexIterator : public ConcreteVertexIterator<T> {
public:
    explicit __ConcreteVertexIterator(VertexStack<T>& stack);
    __ConcreteVertexIterator(const __ConcreteVertexIterator& other);
    __ConcreteVertexIterator& operator=(const __ConcreteVertexIterator&) = delete;
    ~__ConcreteVertexIterator() override;

    ConcreteVertexIterator<T>* clone() const override;
    // Null once the walk is over.
    Vector<T>* current() override;
    const Vector<T>* current() const override;
    bool currentCoordinates(T*& data, int& size) override;
    // (level, position); once the walk is over, (level the walk ended on, 0).
    const Vector<unsigned int>& locator() const override;
    // Entry of the current level's index list; -1 once the walk is over.
    int currentServerIndex() const override;
    void operator++(int) override;
    void operator++() override;
    void rewind() override;

private:
    using LevelWalker = typename Vertices<T>::__ConcreteVertexIterator;

    void enterLevel(int l);
    void findVertexFrom(int l);

    VertexStack<T>* stack;
    int level;
    LevelWalker* levelIterator;
};

#endif
