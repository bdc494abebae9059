#ifndef SHAPEKIT_GEOMETRY_INDEXLIST_H
#define SHAPEKIT_GEOMETRY_INDEXLIST_H

#include <climits>
#include <memory>
#include <vector>

// A point set's server indexes, position by position. A list that counts
// 0, 1, ..., n - 1 (what every point set built on a fresh server or read from
// a file holds) is kept as its length alone; the first change that breaks the
// count stores the entries. Positions are not checked. Kept small: a point
// set holds one, and sets of many small shapes are common.
class IndexList {
public:
    IndexList() = default;
    // The list 0 .. n - 1; n must not be negative.
    explicit IndexList(int n) : counted(n) {}
    IndexList(const IndexList& other);
    IndexList& operator=(const IndexList& other);
    // A list moved from is left empty.
    IndexList(IndexList&& other) noexcept;
    IndexList& operator=(IndexList&& other) noexcept;

    int size() const { return counting() ? counted : static_cast<int>(entries->size()); }
    // Whether every entry is below bound (an empty list's are). Constant time
    // for a counting list, and for a stored one while its largest entry is
    // known: a change that may lower it leaves the next call to scan.
    bool below(int bound) const;
    int operator[](int p) const { return counting() ? p : (*entries)[static_cast<std::size_t>(p)]; }
    void set(int p, int slot);

    // n entries; the entries added are 0. A negative n raises
    // std::length_error and changes nothing.
    void resize(int n);
    // n entries (n above the size); the entries added continue from the last
    // entry + 1 (from 0 for an empty list), wrapping past the largest int.
    void extend(int n);
    // Room for n entries, so that adding up to n entries cannot fail; the
    // entries are stored. Room grows at least twofold, so that adding entries
    // one at a time stays linear.
    void reserve(int n);
    // Room to append first, first + 1, ..., first + count - 1 with
    // appendRun() without fail: none needed when they continue a counting
    // list, reserve(size() + count) otherwise.
    void reserveRun(int first, int count);
    // Appends first, first + 1, ..., first + count - 1; a counting list that
    // they continue keeps counting.
    void appendRun(int first, int count);
    // Appends other's entries (other may be this list), keeping a counting
    // list counting when they continue it. On failure nothing changes.
    void append(const IndexList& other);
    void push_back(int slot) { appendRun(slot, 1); }
    // p = size() appends.
    void insert(int p, int slot);
    // Removes the entries first .. last - 1.
    void erase(int first, int last);
    void reverse();
    // Rotates left so that entry k comes first.
    void rotate(int k);
    void swap(IndexList& other);

private:
    bool counting() const { return counted >= 0; }
    // Stores the counted entries.
    void store() { store(0); }
    // The same, with room for at least room entries.
    void store(int room);

    // No largest entry known.
    static constexpr int kUnknown = INT_MIN;
    // The largest entry of a stored list raised to x (nothing while unknown).
    void raiseLargest(int x) {
        if (largest != kUnknown && x > largest) largest = x;
    }

    // The length of a counting list, or -1 when the entries are stored.
    int counted = 0;
    // The largest entry of a stored list, or kUnknown (as it is for an empty
    // list, and for one whose entries are all kUnknown: it is then scanned
    // again each time).
    mutable int largest = kUnknown;
    // The stored entries; null while the list counts.
    std::unique_ptr<std::vector<int>> entries;
};

#endif
