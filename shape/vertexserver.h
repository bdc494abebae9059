#ifndef SHAPEKIT_SHAPE_VERTEXSERVER_H
#define SHAPEKIT_SHAPE_VERTEXSERVER_H

#include <cstddef>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "linalg/vecmatvector.h"

// Reference-counted store of vertex coordinates shared by shapes.
//
// Every slot holds exactly `space` elements; slots 0 to size - 1 are in use,
// the others are spare capacity. The coordinates lie in contiguous blocks,
// one per capacity increase (a server built by the constructor or copied
// holds all of its slots in one block: slot i starts i * space elements after
// slot 0). A slot's elements never move while the slot exists. The slot
// vectors handed out are shallow views into the blocks, made the first time a
// slot of their group is asked for (coordinates() reaches the elements without
// one), so their addresses and data() pointers stay valid when the capacity
// grows. A slot vector cannot be resized: setSize to another count raises
// UsageError, assigning a vector of another count SizeError, and the slot
// stays as it was.
//
// A server is created with `new` and a reference count of 0; its creator takes
// the first reference at once, and the deref() that brings the count from 1 to
// 0 deletes it. Provided for int, float, double and long double.
template <typename T>
class VertexServer {
public:
    // A slot's coordinate vector. Assigning a vector of another length than
    // the slot's raises SizeError and changes nothing; the rest is the
    // vector's own. A copy of a slot is an ordinary vector.
    class Slot : public Vector<T> {
    public:
        Slot() = default;
        Slot(const Slot& other) = default;
        Slot& operator=(const Vector<T>& v);
        Slot& operator=(const Slot& v) { return *this = static_cast<const Vector<T>&>(v); }
    };

    // A server of `size` slots in use. A capacity of 0 or less means a
    // capacity equal to the size, and a capacity below the size is raised to
    // it; a growth of 0 or less becomes the size. Slot values are not
    // initialised. A negative size or capacity raises std::bad_alloc.
    VertexServer(int space, int size, int capacity, int growth);
    // Deep copy of every capacity slot (in use or not); the copy's count is 0.
    VertexServer(const VertexServer<T>& other);
    // Deep copy as above; nothing on self-assignment.
    VertexServer<T>& operator=(const VertexServer<T>& other);
    ~VertexServer();

    // Deletes every slot and frees the storage: capacity and size become 0;
    // space, growth and the reference count stay.
    void clear();

    // Coordinate vector of slot i; i is not checked.
    Slot& operator[](int i) { return view(i); }
    const Vector<T>& operator[](int i) const { return view(i); }
    Slot& vertex(int i) { return view(i); }
    const Vector<T>& vertex(int i) const { return view(i); }

    // The getWidth() elements of slot i, where its vector shows them; null
    // when slots hold no element. i is not checked.
    T* coordinates(int i) { return elementsOf(i); }
    const T* coordinates(int i) const { return elementsOf(i); }

    int getSpace() const { return space; }
    // Elements per slot: the space dimension, or 0 when it is 0 or less.
    int getWidth() const { return space > 0 ? space : 0; }
    int getSize() const { return size; }
    int getCapacity() const { return capacity; }
    int getGrowth() const { return growth; }
    int getRefs() const { return refs; }

    void setGrowth(int g) { growth = g; }
    // Exactly n slots: shrinking deletes the slots from n on (and lowers the
    // size to n when needed), growing adds new slots of `space` uninitialised
    // elements. A negative n or a failed allocation raises std::bad_alloc and
    // changes nothing.
    void setCapacity(int n);
    // n slots in use. When n exceeds the capacity, the capacity grows by whole
    // growth steps (steps of 1 when the growth is 0 or less) until it holds n.
    // Lowering the size keeps every slot. A negative n raises ValueError.
    void setSize(int n);
    // Appends copies of the other server's slots in use after this server's.
    // ValueError when other is this server or has another space dimension,
    // std::bad_alloc when the total size would pass the int range or the
    // storage cannot be had; nothing changes then.
    void append(const VertexServer<T>& other);

    void ref() { ++refs; }
    // Drops one reference and deletes the server when the count reaches 0.
    // Nothing when the count is already 0 or less. The caller must not touch
    // the server after a deref() that may have been the last.
    void deref();

    // Diagnostic dump: the title line (when not empty), the address, refs,
    // space, capacity, size and growth lines, then one line per slot in use.
    void print(const std::string& title, std::ostream& os) const;

private:
    // Coordinates of the slots first .. first + count - 1, count * space
    // elements. The last block may hold room for slots beyond the capacity,
    // taken by the next capacity increase.
    struct Block {
        std::unique_ptr<T[]> elements;
        int first;
        int count;
    };

    // Slot vectors are made in groups of kViewGroup slots.
    static constexpr int kViewShift = 6;
    static constexpr int kViewGroup = 1 << kViewShift;

    // Raises the capacity to n (n above the capacity).
    void grow(int n);
    T* elementsOf(int i) const {
        const std::size_t w = static_cast<std::size_t>(getWidth());
        if (i < baseCount) return baseElements.get() + static_cast<std::size_t>(i) * w;
        if (!extra || extra->more.empty()) return nullptr;
        const Block* b = &extra->more.back();
        if (i < b->first) b = blockOf(i);
        return b->elements.get() + static_cast<std::size_t>(i - b->first) * w;
    }
    // The block after the first that holds slot i (i past the first block).
    const Block* blockOf(int i) const;
    Slot& view(int i) const {
        const std::size_t g = static_cast<std::size_t>(i) >> kViewShift;
        if (extra && g < extra->views.size() && extra->views[g]) return extra->views[g][i & (kViewGroup - 1)];
        return makeView(i);
    }
    // Makes the slot vectors of i's group and returns i's.
    Slot& makeView(int i) const;
    // Points the vector at slot i's elements, or leaves it empty when i is
    // not below the capacity.
    void aim(Vector<T>& v, int i) const;
    // Aims the slot vectors already made for slots from .. to - 1.
    void reaim(int from, int to);

    int space;
    int size;
    int capacity;
    int growth;
    int refs;
    // The first block: slots 0 .. baseCount - 1 (none while it has no
    // elements); the later ones are in extra->more, in slot order. Held in
    // the server itself, as most servers (a shape read from a file) have
    // only this block and never allocate the extra part.
    int baseCount = 0;
    std::unique_ptr<T[]> baseElements;
    struct Extra {
        std::vector<Block> more;
        // Groups of slot vectors, shallow views into the blocks (no storage
        // for width 0); a group that no one has asked for is null. Declared
        // last, so destroyed before the blocks they point into.
        std::vector<std::unique_ptr<Slot[]>> views;
    };
    // Made only for a second block or a first slot vector: most servers (a
    // shape read from a file and walked) never need it.
    mutable std::unique_ptr<Extra> extra;
    Extra& extras() const {
        if (!extra) extra.reset(new Extra());
        return *extra;
    }
};

#endif
