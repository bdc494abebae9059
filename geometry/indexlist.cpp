#include "geometry/indexlist.h"

#include <algorithm>

IndexList::IndexList(const IndexList& other)
    : counted(other.counted), entries(other.entries ? new std::vector<int>(*other.entries) : nullptr) {}

IndexList& IndexList::operator=(const IndexList& other) {
    IndexList copy(other);
    swap(copy);
    return *this;
}

IndexList::IndexList(IndexList&& other) noexcept : counted(other.counted), entries(std::move(other.entries)) {
    other.counted = 0;
}

IndexList& IndexList::operator=(IndexList&& other) noexcept {
    if (this != &other) {
        counted = other.counted;
        entries = std::move(other.entries);
        other.counted = 0;
    }
    return *this;
}

void IndexList::store(int room) {
    if (!counting()) return;
    std::unique_ptr<std::vector<int>> list(new std::vector<int>());
    list->reserve(static_cast<std::size_t>(std::max(room, counted)));
    for (int p = 0; p < counted; ++p) list->push_back(p);
    entries = std::move(list);
    counted = -1;
}

void IndexList::set(int p, int slot) {
    if (counting() && slot == p) return;
    store();
    (*entries)[static_cast<std::size_t>(p)] = slot;
}

void IndexList::resize(int n) {
    if (counting() && n >= 0 && n <= counted) {
        counted = n;
        return;
    }
    // A negative n meets the container's own refusal before any change.
    if (n < 0) std::vector<int>().resize(static_cast<std::size_t>(n), 0);
    store();
    entries->resize(static_cast<std::size_t>(n), 0);
}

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
}

void IndexList::reserve(int n) {
    store(n);
    const std::size_t room = entries->capacity();
    if (static_cast<std::size_t>(n) > room) entries->reserve(std::max(static_cast<std::size_t>(n), 2 * room));
}

void IndexList::reserveRun(int first, int count) {
    if (counting() && first == counted) return;
    reserve(size() + count);
}

void IndexList::appendRun(int first, int count) {
    if (counting() && first == counted) {
        counted += count;
        return;
    }
    const int n = size();
    reserve(n + count);
    for (int j = 0; j < count; ++j) entries->push_back(first + j);
}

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
    for (int j = 0; j < c; ++j) entries->push_back(other[j]);
}

void IndexList::insert(int p, int slot) {
    if (p == size()) {
        push_back(slot);
        return;
    }
    reserve(size() + 1);
    entries->insert(entries->begin() + p, slot);
}

void IndexList::erase(int first, int last) {
    if (counting() && last == counted) {
        counted = first;
        return;
    }
    store();
    entries->erase(entries->begin() + first, entries->begin() + last);
}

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
    entries.swap(other.entries);
}
