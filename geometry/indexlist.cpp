/*
 * Keeps an IndexList either counting, with entries null and counted holding the length, or stored,
 * with counted set to -1 and the vector in entries. Every mutator first tries to stay counting and
 * calls store() only when the result would break the count. For a stored list, largest caches the
 * maximum entry: it is raised as entries are added and set to kUnknown when a change may lower it,
 * and below() then rescans.
 */
#include "geometry/indexlist.h"

#include <algorithm>

// A counting source copies as counting, with entries staying null; a stored one gets its own
// vector.
IndexList::IndexList(const IndexList& other)
    : counted(other.counted),
      largest(other.largest),
      entries(other.entries ? new std::vector<int>(*other.entries) : nullptr) {}

// Copy and swap: when the copy throws, this list is left unchanged.
IndexList& IndexList::operator=(const IndexList& other) {
    IndexList copy(other);
    swap(copy);
    return *this;
}

// The moved-from list becomes an empty counting list, with counted 0 and entries null.
IndexList::IndexList(IndexList&& other) noexcept
    : counted(other.counted), largest(other.largest), entries(std::move(other.entries)) {
    other.counted = 0;
    other.largest = kUnknown;
}

IndexList& IndexList::operator=(IndexList&& other) noexcept {
    if (this != &other) {
        counted = other.counted;
        largest = other.largest;
        entries = std::move(other.entries);
        other.counted = 0;
        other.largest = kUnknown;
    }
    return *this;
}

// The vector is built before it is installed, so a failed allocation leaves the list counting.
// Example: counted 3 gives {0, 1, 2}, largest 2 and counted -1.
void IndexList::store(int room) {
    if (!counting()) return;
    std::unique_ptr<std::vector<int>> list(new std::vector<int>());
    list->reserve(static_cast<std::size_t>(std::max(room, counted)));
    for (int p = 0; p < counted; ++p) list->push_back(p);
    entries = std::move(list);
    largest = counted > 0 ? counted - 1 : kUnknown;
    counted = -1;
}

bool IndexList::below(int bound) const {
    if (counting()) return counted <= bound;
    // largest is mutable so that this lazy rescan can run in a const call.
    if (largest == kUnknown)
        for (int slot : *entries) largest = std::max(largest, slot);
    return entries->empty() || largest < bound;
}

// Example: with largest 5, writing 2 over the entry 5 makes largest unknown, because another entry
// may still be the maximum.
void IndexList::set(int p, int slot) {
    if (counting() && slot == p) return;
    store();
    int& entry = (*entries)[static_cast<std::size_t>(p)];
    if (largest != kUnknown) {
        if (slot >= largest)
            largest = slot;
        else if (entry == largest)
            largest = kUnknown;
    }
    entry = slot;
}

// Only shrinking keeps a list counting; growing stores the list and pads it with zeros, hence
// raiseLargest(0).
void IndexList::resize(int n) {
    if (counting() && n >= 0 && n <= counted) {
        counted = n;
        return;
    }
    // A negative n meets the container's own refusal before any change.
    if (n < 0) std::vector<int>().resize(static_cast<std::size_t>(n), 0);
    store();
    if (n < size())
        largest = kUnknown;
    else if (n > size())
        raiseLargest(0);
    entries->resize(static_cast<std::size_t>(n), 0);
}

// Example: the stored list {4, 7} with n = 4 becomes {4, 7, 8, 9}.
void IndexList::extend(int n) {
    // A counting list continues its count.
    if (counting()) {
        counted = n;
        return;
    }
    const int m = size();
    // In 64 bits: a list ending at the largest int wraps instead of
    // overflowing.
    const long long next = m < 1 ? 0 : static_cast<long long>(entries->back()) + 1;
    entries->resize(static_cast<std::size_t>(n), 0);
    for (int p = m; p < n; ++p) (*entries)[static_cast<std::size_t>(p)] = static_cast<int>(next + (p - m));
    // The run may have wrapped.
    if (n > m) largest = kUnknown;
}

// Example: capacity 8 and n = 9 reserve 16 rather than 9.
void IndexList::reserve(int n) {
    store(n);
    const std::size_t room = entries->capacity();
    if (static_cast<std::size_t>(n) > room) entries->reserve(std::max(static_cast<std::size_t>(n), 2 * room));
}

void IndexList::reserveRun(int first, int count) {
    if (counting() && first == counted) return;
    reserve(size() + count);
}

// Reserving first stores the list and leaves push_back nothing to allocate; the run's largest
// entry is its last, first + count - 1.
void IndexList::appendRun(int first, int count) {
    if (counting() && first == counted) {
        counted += count;
        return;
    }
    const int n = size();
    reserve(n + count);
    for (int j = 0; j < count; ++j) entries->push_back(first + j);
    if (count > 0) raiseLargest(first + count - 1);
}

// Example: a counting list of 3 with other {3, 4} becomes a counting list of 5 without storing
// anything.
void IndexList::append(const IndexList& other) {
    const int a = size();
    const int c = other.size();
    if (counting()) {
        bool continues = true;
        for (int j = 0; j < c && continues; ++j) continues = other[j] == a + j;
        if (continues) {
            counted = a + c;
            return;
        }
    }
    // Room first: the entries then go in without fail. When other is this
    // list, its first c entries stay as they were while they are copied.
    reserve(a + c);
    for (int j = 0; j < c; ++j) {
        const int slot = other[j];
        entries->push_back(slot);
        raiseLargest(slot);
    }
}

void IndexList::insert(int p, int slot) {
    // Routed through push_back, so a counting list that slot continues keeps counting.
    if (p == size()) {
        push_back(slot);
        return;
    }
    reserve(size() + 1);
    entries->insert(entries->begin() + p, slot);
    raiseLargest(slot);
}

void IndexList::erase(int first, int last) {
    // Cutting off a counting list's tail keeps it counting.
    if (counting() && last == counted) {
        counted = first;
        return;
    }
    store();
    entries->erase(entries->begin() + first, entries->begin() + last);
    if (last > first) largest = kUnknown;
}

// Reversing and rotating reorder the entries but leave their maximum, so largest is kept.
void IndexList::reverse() {
    if (size() < 2) return;
    store();
    std::reverse(entries->begin(), entries->end());
}

void IndexList::rotate(int k) {
    if (k == 0) return;
    store();
    std::rotate(entries->begin(), entries->begin() + k, entries->end());
}

void IndexList::swap(IndexList& other) {
    std::swap(counted, other.counted);
    std::swap(largest, other.largest);
    entries.swap(other.entries);
}
