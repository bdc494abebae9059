#include "shape/vertexserver.h"

#include <climits>
#include <new>

#include "support/valueerror.h"

namespace {

template <typename T>
std::unique_ptr<Vector<T>> newSlot(int space) {
    return std::unique_ptr<Vector<T>>(new Vector<T>(static_cast<unsigned int>(space > 0 ? space : 0)));
}

}  // namespace

template <typename T>
VertexServer<T>::VertexServer(int space, int size, int capacity, int growth)
    : space(space), size(size), growth(growth > 0 ? growth : size), refs(0) {
    if (capacity <= 0 || capacity < size) capacity = size;
    if (size < 0) throw std::bad_alloc();
    slots.reserve(static_cast<std::size_t>(capacity));
    for (int i = 0; i < capacity; ++i) slots.push_back(newSlot<T>(space));
}

template <typename T>
VertexServer<T>::VertexServer(const VertexServer<T>& other)
    : space(0), size(0), growth(0), refs(0) {
    *this = other;
}

template <typename T>
VertexServer<T>& VertexServer<T>::operator=(const VertexServer<T>& other) {
    if (this == &other) return *this;
    // Build the copy first so that a failed allocation leaves this server as it was.
    std::vector<std::unique_ptr<Vector<T>>> copy;
    copy.reserve(other.slots.size());
    for (const auto& slot : other.slots) copy.push_back(std::unique_ptr<Vector<T>>(new Vector<T>(*slot)));
    clear();
    refs = 0;
    space = other.space;
    size = other.size;
    growth = other.growth;
    slots.swap(copy);
    return *this;
}

template <typename T>
VertexServer<T>::~VertexServer() {
    clear();
}

template <typename T>
void VertexServer<T>::clear() {
    slots.clear();
    slots.shrink_to_fit();
    size = 0;
}

template <typename T>
void VertexServer<T>::setCapacity(int n) {
    const int capacity = getCapacity();
    if (n == capacity) return;
    if (n < 0) throw std::bad_alloc();
    if (n < capacity) {
        slots.resize(static_cast<std::size_t>(n));
        if (size > n) size = n;
        return;
    }
    slots.reserve(static_cast<std::size_t>(n));
    while (getCapacity() < n) slots.push_back(newSlot<T>(space));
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
    for (int i = 0; i < count; ++i) *slots[m + i] = *other.slots[i];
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
        slots[i]->print("", os);
    }
}

#define SHAPEKIT_INSTANTIATE(T) template class VertexServer<T>;
SHAPEKIT_GEOMETRY_TYPES(SHAPEKIT_INSTANTIATE)
#undef SHAPEKIT_INSTANTIATE
