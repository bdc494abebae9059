// Stacked-shape files (".vs", ".cs", ".qm") through the stack readers, for the
// coordinate types that read differently (integers, float, double).
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/fuzzcheck.h"
#include "stack/vertexstack.h"
#if __has_include("stack/curvestack.h")
#include "stack/curvestack.h"
#define SHAPEKIT_FUZZ_CURVE_STACKS 1
#endif
#if __has_include("stack/quadmesh.h")
#include "stack/quadmesh.h"
#define SHAPEKIT_FUZZ_QUAD_MESHES 1
#endif

namespace {

template <class S>
void readStack(const std::string& text) {
    fuzzcheck::roundTrip<S>(text, fuzzcheck::same, [](const S& stack) {
        // The shape vector visits every level through its index list.
        (void)stack.toVector();
    });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    readStack<VertexStack<float>>(text);
    readStack<VertexStack<double>>(text);
    readStack<VertexStack<int>>(text);
#ifdef SHAPEKIT_FUZZ_CURVE_STACKS
    readStack<CurveStack<float>>(text);
#endif
#ifdef SHAPEKIT_FUZZ_QUAD_MESHES
    readStack<QuadMesh<float>>(text);
#endif
    return 0;
}
