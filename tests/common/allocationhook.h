#ifndef SHAPEKIT_TESTS_COMMON_ALLOCATIONHOOK_H
#define SHAPEKIT_TESTS_COMMON_ALLOCATIONHOOK_H

// Counts every allocation of a test program and the bytes held, and can make
// them fail after a budget of successful ones or past a ceiling of bytes
// held. It replaces the global operator new and delete: include it in
// exactly one source file of a test program (the others of the program may
// include common/allocationcounts.h).

#include <gtest/gtest.h>

#include <malloc.h>

#include <cstddef>
#include <cstdlib>
#include <functional>
#include <new>

#include "common/allocationcounts.h"

namespace testkit {

// Tries call with 0, 1, 2, ... allocations allowed, the allocation past
// them failing (alone when once is set, else every one after it too), until
// call succeeds or `most` tries have failed. After every failed try, state()
// (anything EXPECT_EQ compares) is what it was before the try, and nothing
// that the try allocated is left. Returns the tries that failed.
template <class State>
long failEachAllocation(const std::function<void()>& call, State state, bool once = false, long most = 100000) {
    SCOPED_TRACE(once ? "one allocation failing" : "every allocation from one on failing");
    long budget = 0;
    for (; budget < most; ++budget) {
        const auto before = state();
        const long live = liveAllocations;
        bool done = false;
        allocationFailsOnce = once;
        allocationBudget = budget;
        try {
            call();
            done = true;
        } catch (const std::bad_alloc&) {
        }
        allocationBudget = -1;
        allocationFailsOnce = false;
        if (done) break;
        const long left = liveAllocations - live;
        SCOPED_TRACE(testing::Message() << "failed after " << budget << " allocations");
        EXPECT_EQ(left, 0);
        EXPECT_EQ(state(), before);
        if (testing::Test::HasFailure()) break;
    }
    return budget;
}

}  // namespace testkit

void* operator new(std::size_t n) {
    using namespace testkit;
    if (allocationBudget == 0) {
        if (allocationFailsOnce) allocationBudget = -1;
        throw std::bad_alloc();
    }
    if (byteCeiling > 0 && liveBytes + n > byteCeiling) throw std::bad_alloc();
    if (allocationBudget > 0) --allocationBudget;
    if (void* p = std::malloc(n > 0 ? n : 1)) {
        ++allocations;
        allocatedBytes += n;
        ++liveAllocations;
        liveBytes += malloc_usable_size(p);
        if (liveBytes > peakBytes) peakBytes = liveBytes;
        return p;
    }
    throw std::bad_alloc();
}

// Not inlined: the compiler would otherwise see free() take what operator
// new returned and warn of a mismatch.
__attribute__((noinline)) void operator delete(void* p) noexcept {
    if (p != nullptr) {
        --testkit::liveAllocations;
        testkit::liveBytes -= malloc_usable_size(p);
    }
    std::free(p);
}

__attribute__((noinline)) void operator delete(void* p, std::size_t) noexcept {
    operator delete(p);
}

// Arrays through the same budget: a sanitizer's run-time library would
// otherwise serve them itself.
void* operator new[](std::size_t n) {
    return operator new(n);
}

__attribute__((noinline)) void operator delete[](void* p) noexcept {
    operator delete(p);
}

__attribute__((noinline)) void operator delete[](void* p, std::size_t) noexcept {
    operator delete(p);
}

#endif
