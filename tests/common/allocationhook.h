#ifndef SHAPEKIT_TESTS_COMMON_ALLOCATIONHOOK_H
#define SHAPEKIT_TESTS_COMMON_ALLOCATIONHOOK_H

// Counts every allocation of a test program, and can make them fail after a
// budget of successful ones. It replaces the global operator new and
// delete: include it in exactly one source file of a test program.

#include <cstddef>
#include <cstdlib>
#include <new>

namespace testkit {

// Allocations left before the next one fails; negative: no limit.
long allocationBudget = -1;
// Whether only that one fails, the budget lifting as it does; otherwise
// every later allocation fails too, until the budget is reset.
bool allocationFailsOnce = false;
// Since the program started: allocations made, bytes allocated, and
// allocations not freed yet.
long allocations = 0;
std::size_t allocatedBytes = 0;
long liveAllocations = 0;

}  // namespace testkit

void* operator new(std::size_t n) {
    using namespace testkit;
    if (allocationBudget == 0) {
        if (allocationFailsOnce) allocationBudget = -1;
        throw std::bad_alloc();
    }
    if (allocationBudget > 0) --allocationBudget;
    if (void* p = std::malloc(n > 0 ? n : 1)) {
        ++allocations;
        allocatedBytes += n;
        ++liveAllocations;
        return p;
    }
    throw std::bad_alloc();
}

// Not inlined: the compiler would otherwise see free() take what operator
// new returned and warn of a mismatch.
__attribute__((noinline)) void operator delete(void* p) noexcept {
    if (p != nullptr) --testkit::liveAllocations;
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
