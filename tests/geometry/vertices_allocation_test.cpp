// Adding vertices under allocation failures: every allocation of this test
// program can be made to fail after a budget of successful ones.

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <new>
#include <vector>

#include "geometry/vertices.h"

namespace {

// Allocations left before the next one fails; negative: no limit.
long allocationBudget = -1;

}  // namespace

void* operator new(std::size_t n) {
    if (allocationBudget == 0) throw std::bad_alloc();
    if (allocationBudget > 0) --allocationBudget;
    if (void* p = std::malloc(n > 0 ? n : 1)) return p;
    throw std::bad_alloc();
}

// Not inlined: the compiler would otherwise see free() take what operator
// new returned and warn of a mismatch.
__attribute__((noinline)) void operator delete(void* p) noexcept {
    std::free(p);
}

__attribute__((noinline)) void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}

namespace {

struct Snapshot {
    std::vector<int> indexes;
    std::vector<double> coordinates;
    int slots;
    int capacity;
};

Snapshot snapshot(const Vertices<double>& v) {
    Snapshot s;
    for (int p = 0; p < v.getNumVertices(); ++p) s.indexes.push_back(v.getIndex(p));
    const VertexServer<double>& server = *v.getServer();
    for (int i = 0; i < server.getSize(); ++i)
        for (int c = 0; c < 2; ++c) s.coordinates.push_back(server.coordinates(i)[c]);
    s.slots = server.getSize();
    s.capacity = server.getCapacity();
    return s;
}

TEST(VerticesAllocation, AFailedAllocationWhileAddingChangesNothing) {
    // Each edit is tried with 0, 1, 2, ... allocations allowed until it
    // succeeds; every failed try must leave the point set and its server as
    // they were, slot count included.
    Vector<double> p(2);
    p[0] = 7;
    p[1] = 8;
    const struct {
        const char* name;
        std::function<void(Vertices<double>&, const Vertices<double>&)> edit;
        std::vector<int> indexes;  // after success
    } cases[] = {
        {"append", [&](Vertices<double>& v, const Vertices<double>&) { v.append(p); }, {0, 1, 2, 3}},
        {"prepend", [&](Vertices<double>& v, const Vertices<double>&) { v.prepend(p); }, {3, 0, 1, 2}},
        {"insert", [&](Vertices<double>& v, const Vertices<double>&) { v.insert(1, p); }, {0, 3, 1, 2}},
        {"append a point set", [](Vertices<double>& v, const Vertices<double>& o) { v.append(o); }, {0, 1, 2, 3, 4}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        bool done = false;
        for (long budget = 0; !done && budget < 100; ++budget) {
            Vertices<double> v(2, 3, 0, 0);
            Vertices<double> other(2, 2, 0, 0);
            for (int i = 0; i < 3; ++i) {
                v.getServer()->coordinates(i)[0] = i;
                v.getServer()->coordinates(i)[1] = 10 * i;
            }
            for (int i = 0; i < 2; ++i) {
                other.getServer()->coordinates(i)[0] = 7;
                other.getServer()->coordinates(i)[1] = 8;
            }
            const Snapshot before = snapshot(v);
            allocationBudget = budget;
            try {
                c.edit(v, other);
                done = true;
            } catch (const std::bad_alloc&) {
            }
            allocationBudget = -1;
            if (!done) {
                SCOPED_TRACE(testing::Message() << "failed after " << budget << " allocations");
                const Snapshot after = snapshot(v);
                ASSERT_EQ(after.indexes, before.indexes);
                ASSERT_EQ(after.slots, before.slots);
                ASSERT_EQ(after.capacity, before.capacity);
                ASSERT_EQ(after.coordinates, before.coordinates);
                continue;
            }
            std::vector<int> indexes;
            for (int q = 0; q < v.getNumVertices(); ++q) indexes.push_back(v.getIndex(q));
            EXPECT_EQ(indexes, c.indexes);
            for (int q = 3; q < v.getServer()->getSize(); ++q) {
                EXPECT_EQ(v.getServer()->coordinates(q)[0], 7);
                EXPECT_EQ(v.getServer()->coordinates(q)[1], 8);
            }
        }
        EXPECT_TRUE(done);
    }
}

}  // namespace
