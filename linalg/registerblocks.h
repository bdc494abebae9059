#ifndef SHAPEKIT_LINALG_REGISTERBLOCKS_H
#define SHAPEKIT_LINALG_REGISTERBLOCKS_H

// One vector register of each instruction set the row kernels have a form
// for, as the compiler's generic vector types: SSE2 (16 bytes), AVX2 (32)
// and AVX-512 (64). An operation on one is the same IEEE operation on every
// lane.

namespace registerblocks {

typedef float Float16 __attribute__((vector_size(16)));
typedef float Float32 __attribute__((vector_size(32)));
typedef float Float64 __attribute__((vector_size(64)));
typedef double Double16 __attribute__((vector_size(16)));
typedef double Double32 __attribute__((vector_size(32)));
typedef double Double64 __attribute__((vector_size(64)));

}  // namespace registerblocks

#endif
