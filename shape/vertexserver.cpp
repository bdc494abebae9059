#include "shape/vertexserver.h"

#include <algorithm>
#include <climits>
#include <new>
#include <utility>

#include "support/sizeerror.h"
#include "support/valueerror.h"

namespace {

// Most spare slots a new block takes beyond what a capacity increase needs:
// a server growing in small steps then allocates rarely, while the unused
// room stays small.
const int kBlockRoom = 1024;

}  // namespace

template <typename T>
typename VertexServer<T>::Slot& VertexServer<T>::Slot::operator=(const Vector<T>& v) {
    // A view cannot take another length; a copy of a slot resizes as any vector.
    if (this->isShallow() && v.getSize() != this->getSize())
        throwError<SizeError>("VertexServer<T>::Slot& VertexServer<T>::Slot::operator=(const Vector<T>&)",
                              "Vector length differs from the server's space dimension");
    Vector<T>::operator=(v);
    return *this;
}

template <typename T>
VertexServer<T>::VertexServer(int space, int size, int capacity, int growth)
    : space(space), size(size), capacity(0), growth(growth > 0 ? growth : size), refs(0) {
    if (capacity <= 0 || capacity < size) capacity = size;
    if (size < 0) throw std::bad_alloc();
    if (capacity > 0) grow(capacity);
}

template <typename T>
VertexServer<T>::VertexServer(const VertexServer<T>& other)
    : space(other.space), size(other.size), capacity(0), growth(other.growth), refs(0) {
    const int n = other.capacity;
    if (n == 0) return;
    grow(n);
    const int w = getWidth();
    if (w == 0) return;
    // One block here; the other server's blocks are copied in slot order,
    // spare slots included.
    T* to = baseElements.get();
    auto copyBlock = [&](const T* elements, int first, int count) {
        count = std::min(count, n - first);
        const std::size_t offset = static_cast<std::size_t>(first) * w;
        std::copy(elements, elements + static_cast<std::size_t>(count) * w, to + offset);
    };
    copyBlock(other.baseElements.get(), 0, other.baseCount);
    if (other.extra)
        for (const Block& b : other.extra->more) copyBlock(b.elements.get(), b.first, b.count);
}

template <typename T>
VertexServer<T>& VertexServer<T>::operator=(const VertexServer<T>& other) {
    if (this == &other) return *this;
    // Copy first so that a failed allocation leaves this server as it was.
    VertexServer<T> copy(other);
    space = copy.space;
    size = copy.size;
    capacity = copy.capacity;
    growth = copy.growth;
    refs = 0;
    // Swapping the containers moves neither the views nor the blocks.
    std::swap(baseCount, copy.baseCount);
    baseElements.swap(copy.baseElements);
    extra.swap(copy.extra);
    return *this;
}

template <typename T>
VertexServer<T>::~VertexServer() {
    clear();
}

template <typename T>
void VertexServer<T>::clear() {
    // Views first: they point into the blocks.
    extra.reset();
    baseElements.reset();
    baseCount = 0;
    size = 0;
    capacity = 0;
}

template <typename T>
const typename VertexServer<T>::Block* VertexServer<T>::blockOf(int i) const {
    // The last block whose first slot is not above i.
    const std::vector<Block>& more = extra->more;
    const auto after = std::upper_bound(more.begin(), more.end(), i,
                                        [](int slot, const Block& b) { return slot < b.first; });
    return &*(after - 1);
}

template <typename T>
void VertexServer<T>::aim(Vector<T>& v, int i) const {
    v.shallow = true;
    if (i < capacity && getWidth() > 0) {
        v.elements = elementsOf(i);
        v.size = getWidth();
    } else {
        v.elements = nullptr;
        v.size = 0;
    }
}

template <typename T>
typename VertexServer<T>::Slot& VertexServer<T>::makeView(int i) const {
    const std::size_t g = static_cast<std::size_t>(i) >> kViewShift;
    std::vector<std::unique_ptr<Slot[]>>& views = extras().views;
    if (views.size() <= g) views.resize(g + 1);
    std::unique_ptr<Slot[]> group(new Slot[kViewGroup]);
    const int first = static_cast<int>(g) * kViewGroup;
    for (int k = 0; k < kViewGroup; ++k) aim(group[k], first + k);
    views[g] = std::move(group);
    return views[g][i & (kViewGroup - 1)];
}

template <typename T>
void VertexServer<T>::grow(int n) {
    const int w = getWidth();
    if (w > 0) {
        // Slots past the capacity that the last block already holds.
        const long long end = extra && !extra->more.empty()
                                  ? static_cast<long long>(extra->more.back().first) + extra->more.back().count
                                  : baseCount;
        const long long room = end - capacity;
        const long long fresh = static_cast<long long>(n) - capacity - room;
        if (fresh > 0) {
            const int count = static_cast<int>(std::max<long long>(fresh, std::min(capacity, kBlockRoom)));
            // Room for the block's entry first, so that entering it cannot
            // fail; the list of blocks doubles, so that a server grown slot
            // by slot stays linear.
            if (baseElements) {
                std::vector<Block>& more = extras().more;
                if (more.size() == more.capacity()) more.reserve(2 * more.size() + 1);
            }
            // Uninitialised, as the slot values are documented to be.
            std::unique_ptr<T[]> elements(new T[static_cast<std::size_t>(count) * static_cast<std::size_t>(w)]);
            if (baseElements) {
                extra->more.push_back(Block{std::move(elements), static_cast<int>(capacity + room), count});
            } else {
                baseElements = std::move(elements);
                baseCount = count;
            }
        }
    }
    const int old = capacity;
    capacity = n;
    reaim(old, n);
}

template <typename T>
void VertexServer<T>::reaim(int from, int to) {
    if (!extra) return;
    const std::vector<std::unique_ptr<Slot[]>>& views = extra->views;
    for (std::size_t g = static_cast<std::size_t>(from) >> kViewShift; g < views.size(); ++g) {
        // In 64 bits: the group of the largest slots ends past the int range.
        const long long first = static_cast<long long>(g) * kViewGroup;
        if (first >= to) break;
        if (!views[g]) continue;
        const long long begin = std::max<long long>(from, first);
        const long long end = std::min<long long>(to, first + kViewGroup);
        for (long long i = begin; i < end; ++i) aim(views[g][i - first], static_cast<int>(i));
    }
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
    // Groups past the new capacity go; the vectors of deleted slots left in
    // the last group are emptied.
    const std::size_t groups = (static_cast<std::size_t>(n) + kViewGroup - 1) >> kViewShift;
    if (extra && extra->views.size() > groups) extra->views.resize(groups);
    reaim(n, static_cast<int>(std::min<long long>(INT_MAX, static_cast<long long>(groups) * kViewGroup)));
    if (extra)
        while (!extra->more.empty() && extra->more.back().first >= n) extra->more.pop_back();
    if (n == 0) {
        baseElements.reset();
        baseCount = 0;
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
    // A total past the int range cannot be counted, let alone stored.
    if (count > INT_MAX - m) throw std::bad_alloc();
    setSize(m + count);
    const std::size_t w = static_cast<std::size_t>(getWidth());
    if (w == 0) return;
    for (int i = 0; i < count; ++i) {
        const T* from = other.coordinates(i);
        std::copy(from, from + w, coordinates(m + i));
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
        view(i).print("", os);
    }
}

#define SHAPEKIT_INSTANTIATE(T) template class VertexServer<T>;
SHAPEKIT_GEOMETRY_TYPES(SHAPEKIT_INSTANTIATE)
#undef SHAPEKIT_INSTANTIATE
