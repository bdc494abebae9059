#include "shape/vertexserver.h"

#include <algorithm>
#include <climits>
#include <new>
#include <utility>

#include "support/valueerror.h"

namespace {

// Most spare slots a new block takes beyond what a capacity increase needs:
// a server growing in small steps then allocates rarely (the block doubles the
// capacity up to this many slots), while the unused room stays bounded.
const int kBlockRoom = 1024;

}  // namespace

template <typename T>
VertexServer<T>::VertexServer(int space, int size, int capacity, int growth)
    : space(space), size(size), growth(growth > 0 ? growth : size), refs(0), capacity(0), head(nullptr),
      headCount(0) {
    if (capacity <= 0 || capacity < size) capacity = size;
    if (size < 0) throw std::bad_alloc();
    if (capacity > 0) grow(capacity);
}

template <typename T>
VertexServer<T>::VertexServer(const VertexServer<T>& other)
    : space(other.space), size(other.size), growth(other.growth), refs(0), capacity(0), head(nullptr),
      headCount(0) {
    const int n = other.capacity;
    if (n == 0) return;
    grow(n);
    const std::size_t w = static_cast<std::size_t>(width());
    if (w == 0) return;
    // One block here; the other server's blocks are copied in slot order,
    // spare slots included.
    T* to = blocks.front().elements.get();
    for (const Block& b : other.blocks) {
        const int count = std::min(b.count, n - b.first);
        std::copy(b.elements.get(), b.elements.get() + static_cast<std::size_t>(count) * w,
                  to + static_cast<std::size_t>(b.first) * w);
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
    std::swap(capacity, copy.capacity);
    std::swap(head, copy.head);
    std::swap(headCount, copy.headCount);
    // Swapping moves neither the views nor the elements.
    blocks.swap(copy.blocks);
    return *this;
}

template <typename T>
VertexServer<T>::~VertexServer() {
    clear();
}

template <typename T>
void VertexServer<T>::clear() {
    std::vector<Block>().swap(blocks);
    capacity = 0;
    head = nullptr;
    headCount = 0;
    size = 0;
}

template <typename T>
Vector<T>& VertexServer<T>::laterSlot(int i) const {
    // The last block whose first slot is not beyond i.
    const auto after = std::upper_bound(blocks.begin(), blocks.end(), i,
                                        [](int slot, const Block& b) { return slot < b.first; });
    const Block& b = *(after - 1);
    return b.views[static_cast<std::size_t>(i - b.first)];
}

template <typename T>
void VertexServer<T>::grow(int n) {
    const long long room =
        blocks.empty() ? 0 : static_cast<long long>(blocks.back().first) + blocks.back().count - capacity;
    const long long fresh = static_cast<long long>(n) - capacity - room;
    if (fresh > 0) {
        const int count = static_cast<int>(std::max<long long>(fresh, std::min(capacity, kBlockRoom)));
        const std::size_t w = static_cast<std::size_t>(width());
        blocks.reserve(blocks.size() + 1);
        // Elements uninitialised, as the slot values are documented to be.
        std::unique_ptr<T[]> elements(w > 0 ? new T[static_cast<std::size_t>(count) * w] : nullptr);
        std::unique_ptr<Vector<T>[]> views(new Vector<T>[static_cast<std::size_t>(count)]);
        for (int k = 0; k < count; ++k) {
            Vector<T>& v = views[static_cast<std::size_t>(k)];
            v.shallow = true;
            if (w > 0) {
                v.elements = elements.get() + static_cast<std::size_t>(k) * w;
                v.size = static_cast<int>(w);
            }
        }
        if (blocks.empty()) {
            head = views.get();
            headCount = count;
        }
        blocks.push_back(Block{std::move(elements), std::move(views), static_cast<int>(capacity + room), count});
    }
    capacity = n;
}

template <typename T>
void VertexServer<T>::setCapacity(int n) {
    if (n == capacity) return;
    if (n < 0) throw std::bad_alloc();
    if (n > capacity) {
        grow(n);
        return;
    }
    capacity = n;
    while (!blocks.empty() && blocks.back().first >= n) blocks.pop_back();
    if (blocks.empty()) {
        head = nullptr;
        headCount = 0;
    }
    if (size > n) size = n;
}

template <typename T>
void VertexServer<T>::setSize(int n) {
    if (n < 0) throwError<ValueError>("void VertexServer<T>::setSize(int)", "Negative size");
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
        std::copy(from, from + w, (*this)[m + i].elements);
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
        (*this)[i].print("", os);
    }
}

#define SHAPEKIT_INSTANTIATE(T) template class VertexServer<T>;
SHAPEKIT_GEOMETRY_TYPES(SHAPEKIT_INSTANTIATE)
#undef SHAPEKIT_INSTANTIATE
