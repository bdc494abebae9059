#ifndef SHAPEKIT_BENCH_INSTRUCTIONSETCONTEXT_H
#define SHAPEKIT_BENCH_INSTRUCTIONSETCONTEXT_H

// The instruction set that the row kernels take by themselves in a
// benchmark program (the widest this processor has, or the one
// SHAPEKIT_INSTRUCTION_SET pins), put into the context of its report.

#include <benchmark/benchmark.h>

#include <cstdio>

#include "linalg/rowkernels.h"
#include "support/valueerror.h"

namespace benchcontext {

// False, after one line on standard error that says why, when the
// environment's value pins no set (a name of none, or a set this processor
// lacks): the program then ends with status 1 rather than time a set it
// was not asked for.
inline bool addInstructionSet(const char* program) {
    try {
        benchmark::AddCustomContext("instruction set",
                                    rowkernels::instructionSetName(rowkernels::getInstructionSet()));
        return true;
    } catch (const ValueError& e) {
        std::fprintf(stderr, "%s: %s\n", program, e.getWhat().c_str());
        return false;
    }
}

}  // namespace benchcontext

#endif
