#ifndef SHAPEKIT_TESTS_COMMON_INSTRUCTIONSETS_H
#define SHAPEKIT_TESTS_COMMON_INSTRUCTIONSETS_H

// Runs a test's steps once for every instruction set this processor has,
// the row kernels pinned to it, and gives the kernels back the set they had.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "linalg/rowkernels.h"

namespace testkit {

inline std::vector<rowkernels::InstructionSet> availableInstructionSets() {
    std::vector<rowkernels::InstructionSet> sets;
    for (const rowkernels::InstructionSet set :
         {rowkernels::InstructionSet::SSE2, rowkernels::InstructionSet::AVX2, rowkernels::InstructionSet::AVX512})
        if (rowkernels::isAvailable(set)) sets.push_back(set);
    return sets;
}

inline void forEachInstructionSet(const std::function<void()>& steps) {
    const rowkernels::InstructionSet before = rowkernels::getInstructionSet();
    for (const rowkernels::InstructionSet set : availableInstructionSets()) {
        SCOPED_TRACE(std::string("instruction set ") + rowkernels::instructionSetName(set));
        rowkernels::setInstructionSet(set);
        steps();
    }
    rowkernels::setInstructionSet(before);
}

}  // namespace testkit

#endif
