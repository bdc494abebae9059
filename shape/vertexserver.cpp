#include "shape/vertexserver.h"

#include <algorithm>
#include <climits>
#include <new>
#include <utility>

#include "support/valueerror.h"

namespace {

// Most spare slots a new block takes beyond what a capacity increase needs:
// a server growing in small steps then allocates rarely, while the unused
// room stays small next to the slot vectors themselves.
const int kBlockRoom = 1024;

}  // namespace

template <typename T>
VertexServer<T>::VertexServer(int space, int size, int capacity, int growth)
    : space(space), size(size), growth(growth > 0 ? growth : size), refs(0) {
    if (capacity <= 0 || capacity < size) capacity = size;
    if (size < 0) throw std::bad_alloc();
    if (capacity > 0) grow(capacity);
}

template <typename T>
VertexServer<T>::VertexServer(const VertexServer<T>& other)
    : space(other.space), size(other.size), growth(other.growth), refs(0) {
    const int capacity = other.getCapacity();
    if (capacity == 0) return;
    grow(capacity);
    const int w = width();
    if (w == 0) return;
    // One block here; the other server's blocks are copied in slot order,
    // spare slots included.
    T* to = blocks.front().elements.get();
    for (const Block& b : other.blocks) {
        const int count = std::min(b.count, capacity - b.first);
        const std::size_t offset = static_cast<std::size_t>(b.first) * w;
        std::copy(b.elements.get(), b.elements.get() + static_cast<std::size_t>(count) * w, to + offset);
    }
}

template <typename T>
VertexServer<T>& VertexServer<T>::operator=(const VertexServer<T>& other) {
    if (this == &other) return *this;
    // Copy first so that a failed allocation leaves this server as it was.
    VertexServer<T> copy(other);
    space = copy.space;
    size = copy.size;
    growth = copy.growth;
    refs = 0;
    // Swapping the containers moves neither the views nor the blocks.
    slots.swap(copy.slots);
    blocks.swap(copy.blocks);
    return *this;
}

template <typename T>
VertexServer<T>::~VertexServer() {
    clear();
}

template <typename T>
void VertexServer<T>::clear() {
    // Views first: they point into the blocks.
    std::deque<Vector<T>>().swap(slots);
    std::vector<Block>().swap(blocks);
    size = 0;
}

template <typename T>
void VertexServer<T>::grow(int n) {
    const int capacity = getCapacity();
    const int w = width();
    bool added = false;
    std::size_t b = 0;
    if (w > 0) {
        const long long room =
            blocks.empty() ? 0 : static_cast<long long>(blocks.back().first) + blocks.back().count - capacity;
        const long long fresh = static_cast<long long>(n) - capacity - room;
        if (fresh > 0) {
            const int count = static_cast<int>(std::max<long long>(fresh, std::min(capacity, kBlockRoom)));
            blocks.reserve(blocks.size() + 1);
            // Uninitialised, as the slot values are documented to be.
            std::unique_ptr<T[]> elements(new T[static_cast<std::size_t>(count) * static_cast<std::size_t>(w)]);
            blocks.push_back(Block{std::move(elements), static_cast<int>(capacity + room), count});
            added = true;
        }
        // The block holding slot `capacity`: the last one, or the one before a
        // block just added when the old last block still had room.
        b = blocks.size() - 1;
        if (added && room > 0) --b;
    }
    try {
        for (int i = capacity; i < n; ++i) {
            slots.emplace_back();
            Vector<T>& v = slots.back();
            v.shallow = true;
            if (w > 0) {
                if (i - blocks[b].first >= blocks[b].count) ++b;
                v.elements = blocks[b].elements.get() + static_cast<std::size_t>(i - blocks[b].first) * w;
                v.size = w;
            }
        }
    } catch (...) {
        while (getCapacity() > capacity) slots.pop_back();
        if (added) blocks.pop_back();
        throw;
    }
}

template <typename T>
void VertexServer<T>::setCapacity(int n) {
    const int capacity = getCapacity();
    if (n == capacity) return;
    if (n < 0) throw std::bad_alloc();
    if (n > capacity) {
        grow(n);
        return;
    }
    while (getCapacity() > n) slots.pop_back();
    while (!blocks.empty() && blocks.back().first >= n) blocks.pop_back();
    if (size > n) size = n;
}

template <typename T>
void VertexServer<T>::setSize(int n) {
    if (n < 0) throwError<ValueError>("void VertexServer<T>::setSize(int)", "Negative size");
    const int capacity = getCapacity();
    if (n > capacity) {
        // The smallest capacity + k * step (k >= 1) that holds n, in 64 bits so
        // that a large step cannot overflow.
        const long long step = growth > 0 ? growth : 1;
        const long long k = (static_cast<long long>(n) - capacity + step - 1) / step;
        const long long grown = capacity + k * step;
        setCapacity(grown > INT_MAX ? n : static_cast<int>(grown));
    }
    size = n;
}

template <typename T>
void VertexServer<T>::append(const VertexServer<T>& other) {
    const char* where = "void VertexServer<T>::append(const VertexServer&)";
    if (&other == this) throwError<ValueError>(where, "Cannot append server to itself");
    if (other.space != space) throwError<ValueError>(where, "Incompatible server space dimension");
    const int m = size;
    const int count = other.size;
    setSize(m + count);
    const std::size_t w = static_cast<std::size_t>(width());
    for (int i = 0; i < count; ++i) {
        const T* from = other[i].elements;
        std::copy(from, from + w, slots[static_cast<std::size_t>(m + i)].elements);
    }
}

template <typename T>
void VertexServer<T>::deref() {
    if (refs <= 0) return;
    if (--refs == 0) delete this;
}

template <typename T>
void VertexServer<T>::print(const std::string& title, std::ostream& os) const {
    if (!title.empty()) os << title << std::endl;
    os << "  address  = " << static_cast<const void*>(this) << std::endl;
    os << "  refs     = " << refs << std::endl;
    os << "  space    = " << space << std::endl;
    os << "  capacity = " << getCapacity() << std::endl;
    os << "  size     = " << size << std::endl;
    os << "  growth   = " << growth << std::endl;
    for (int i = 0; i < size; ++i) {
        os << "    " << i << ": ";
        slots[static_cast<std::size_t>(i)].print("", os);
    }
}

#define SHAPEKIT_INSTANTIATE(T) template class VertexServer<T>;
SHAPEKIT_GEOMETRY_TYPES(SHAPEKIT_INSTANTIATE)
#undef SHAPEKIT_INSTANTIATE
