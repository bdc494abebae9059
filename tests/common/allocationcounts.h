#ifndef SHAPEKIT_TESTS_COMMON_ALLOCATIONCOUNTS_H
#define SHAPEKIT_TESTS_COMMON_ALLOCATIONCOUNTS_H

// What the allocation hook (common/allocationhook.h) counts and the limits it
// applies, for every source file of a test program one of whose files
// includes the hook.

#include <cstddef>

namespace testkit {

// Allocations left before the next one fails; negative: no limit.
inline long allocationBudget = -1;
// Whether only that one fails, the budget lifting as it does; otherwise
// every later allocation fails too, until the budget is reset.
inline bool allocationFailsOnce = false;
// Since the program started: allocations made, bytes allocated, and
// allocations not freed yet.
inline long allocations = 0;
inline std::size_t allocatedBytes = 0;
inline long liveAllocations = 0;
// The bytes of the blocks not freed yet (as the C library sizes them), and
// the most they came to since peakBytes was last set.
inline std::size_t liveBytes = 0;
inline std::size_t peakBytes = 0;
// An allocation that would take liveBytes past this fails; 0: no limit.
inline std::size_t byteCeiling = 0;

// The most bytes that call() held at once beyond those held before it, an
// allocation that would take that past `ceiling` failing (std::bad_alloc,
// which passes through).
template <class F>
std::size_t peakOf(F call, std::size_t ceiling) {
    const std::size_t before = liveBytes;
    peakBytes = before;
    byteCeiling = before + ceiling;
    try {
        call();
    } catch (...) {
        byteCeiling = 0;
        throw;
    }
    byteCeiling = 0;
    return peakBytes - before;
}

}  // namespace testkit

#endif
