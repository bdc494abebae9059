#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <random>
#include <stdexcept>
#include <utility>
#include <vector>

#include "geometry/indexlist.h"

namespace {

std::vector<int> contents(const IndexList& list) {
    std::vector<int> v;
    for (int p = 0; p < list.size(); ++p) v.push_back(list[p]);
    return v;
}

std::vector<int> counting(int n) {
    std::vector<int> v(static_cast<std::size_t>(n));
    for (int p = 0; p < n; ++p) v[static_cast<std::size_t>(p)] = p;
    return v;
}

// Random edits applied to a list and to a plain vector side by side: the
// list must read like the vector after each one, whether it still counts or
// has stored its entries. Slots are drawn near the positions, so that many
// edits keep a counting list counting.
TEST(IndexList, ReadsLikeAPlainVectorUnderRandomEdits) {
    std::mt19937 random(7);
    for (int run = 0; run < 200; ++run) {
        const int start = static_cast<int>(random() % 6);
        IndexList list(start);
        std::vector<int> model = counting(start);
        for (int step = 0; step < 40; ++step) {
            const int n = static_cast<int>(model.size());
            const int op = static_cast<int>(random() % 11);
            const int p = n > 0 ? static_cast<int>(random() % n) : 0;
            const int slot = static_cast<int>(random() % 3) == 0 ? static_cast<int>(random() % 10) : n;
            switch (op) {
                case 0:
                    if (n > 0) {
                        const int s = static_cast<int>(random() % 2) ? p : slot;
                        list.set(p, s);
                        model[static_cast<std::size_t>(p)] = s;
                    }
                    break;
                case 1: {
                    const int m = static_cast<int>(random() % 8);
                    list.resize(m);
                    model.resize(static_cast<std::size_t>(m), 0);
                    break;
                }
                case 2: {
                    const int m = n + 1 + static_cast<int>(random() % 4);
                    const int next = n > 0 ? model.back() + 1 : 0;
                    list.extend(m);
                    for (int q = n; q < m; ++q) model.push_back(next + (q - n));
                    break;
                }
                case 3:
                    list.push_back(slot);
                    model.push_back(slot);
                    break;
                case 4: {
                    const int at = static_cast<int>(random() % (n + 1));
                    list.insert(at, slot);
                    model.insert(model.begin() + at, slot);
                    break;
                }
                case 5:
                    if (n > 0) {
                        const int last = p + 1 + static_cast<int>(random() % (n - p));
                        list.erase(p, last);
                        model.erase(model.begin() + p, model.begin() + last);
                    }
                    break;
                case 6:
                    list.reverse();
                    std::reverse(model.begin(), model.end());
                    break;
                case 7:
                    list.rotate(p);
                    std::rotate(model.begin(), model.begin() + p, model.end());
                    break;
                case 8: {
                    IndexList other(3);
                    other.push_back(9);
                    list.swap(other);
                    ASSERT_EQ(contents(other), model);
                    list.swap(other);
                    list.reserve(n + 2);
                    break;
                }
                case 9: {
                    const int count = static_cast<int>(random() % 4);
                    list.reserveRun(slot, count);
                    list.appendRun(slot, count);
                    for (int j = 0; j < count; ++j) model.push_back(slot + j);
                    break;
                }
                case 10:
                    if (random() % 2) {
                        // Itself: the entries double.
                        list.append(list);
                        const std::vector<int> copy = model;
                        model.insert(model.end(), copy.begin(), copy.end());
                    } else {
                        // Entries that continue a counting list half of the time.
                        IndexList other(n + 2);
                        other.erase(0, n);
                        if (random() % 2) other.set(1, 0);
                        list.append(other);
                        for (int p2 = 0; p2 < other.size(); ++p2) model.push_back(other[p2]);
                    }
                    break;
            }
            ASSERT_EQ(list.size(), static_cast<int>(model.size())) << "run " << run << " step " << step;
            ASSERT_EQ(contents(list), model) << "run " << run << " step " << step << " op " << op;
            // Asked after some edits only, so that what the list knows of its
            // largest entry is carried through several edits, not only one.
            if (random() % 2) {
                const int top = model.empty() ? 0 : *std::max_element(model.begin(), model.end());
                for (const int bound : {top, top + 1, 0, 5}) {
                    const bool below = std::all_of(model.begin(), model.end(), [&](int x) { return x < bound; });
                    ASSERT_EQ(list.below(bound), below)
                        << "run " << run << " step " << step << " op " << op << " bound " << bound;
                }
            }
        }
    }
}

TEST(IndexList, EdgeCases) {
    // Default and zero-length lists are empty; a counting list reads its positions.
    EXPECT_EQ(IndexList().size(), 0);
    EXPECT_EQ(contents(IndexList(0)), std::vector<int>{});
    EXPECT_EQ(contents(IndexList(4)), counting(4));

    // A negative size is refused before any change, counting or stored.
    IndexList c(3);
    EXPECT_THROW(c.resize(-1), std::length_error);
    EXPECT_EQ(contents(c), counting(3));
    IndexList s(3);
    s.set(0, 8);
    EXPECT_THROW(s.resize(-2), std::length_error);
    EXPECT_EQ(contents(s), (std::vector<int>{8, 1, 2}));

    // Extending a stored list that ends at the largest int wraps.
    IndexList top(1);
    top.set(0, INT_MAX);
    top.extend(3);
    EXPECT_EQ(contents(top), (std::vector<int>{INT_MAX, INT_MIN, INT_MIN + 1}));

    // Copies are independent in both forms.
    IndexList a(3);
    IndexList b(a);
    b.set(1, 7);
    EXPECT_EQ(contents(a), counting(3));
    EXPECT_EQ(contents(b), (std::vector<int>{0, 7, 2}));
    IndexList d(b);
    d.set(0, 5);
    EXPECT_EQ(contents(b), (std::vector<int>{0, 7, 2}));
    a = d;
    d.set(2, 6);
    EXPECT_EQ(contents(a), (std::vector<int>{5, 7, 2}));
    a = IndexList(2);
    EXPECT_EQ(contents(a), counting(2));

    // A list moved from is empty, whichever form it had.
    IndexList moved(std::move(d));
    EXPECT_EQ(contents(moved), (std::vector<int>{5, 7, 6}));
    EXPECT_EQ(d.size(), 0);
    IndexList target;
    target = std::move(moved);
    EXPECT_EQ(contents(target), (std::vector<int>{5, 7, 6}));
    EXPECT_EQ(moved.size(), 0);
}

}  // namespace
