// Stacked-shape files (".vs", ".cs", ".qm") through the vertex-stack, the
// curve-stack and the quad-mesh readers, for the coordinate types that read
// differently (integers, float, double). Every shape read must write and read
// back; its levels are then walked the way each kind is used.
#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>

#include "fuzz/fuzzcheck.h"
#include "stack/curvestack.h"
#include "stack/quadmesh.h"
#include "stack/vertexstack.h"

namespace {

template <class S, class Use>
void readStack(const std::string& text, Use use) {
    fuzzcheck::roundTrip<S>(text, fuzzcheck::same, [&](const S& stack) {
        // The shape vector visits every level through its index list.
        (void)stack.toVector();
        use(stack);
    });
}

// Every level of a curve stack is a curve of the stack's closure.
template <typename T>
void checkCurves(const CurveStack<T>& stack) {
    for (int i = 0; i < stack.getHeight(); ++i)
        if (stack.level(i).isOpen() != stack.isOpen())
            fuzzcheck::fail("a curve of the stack read has the other closure", std::to_string(i));
}

// Every curve of a quad mesh read has the mesh's width, and the grid of
// quadrilaterals splits into triangles naming vertices of the mesh.
template <typename T>
void checkGrid(const QuadMesh<T>& mesh) {
    checkCurves<T>(mesh);
    for (int i = 0; i < mesh.getHeight(); ++i)
        if (mesh.level(i).getNumVertices() != mesh.getWidth())
            fuzzcheck::fail("a curve of the quad mesh read is not as wide as the mesh", std::to_string(i));
    if constexpr (!std::is_integral<T>::value) {
        try {
            const TriMesh<T> triangles = mesh.toTriMesh(false);
            for (int t = 0; t < triangles.getNumTriangles(); ++t) {
                const Vector<unsigned int>& c = triangles.getTriangleIndexes(static_cast<unsigned int>(t));
                for (int k = 0; k < 3; ++k)
                    if (c[k] >= static_cast<unsigned int>(triangles.getNumVertices()))
                        fuzzcheck::fail("a triangle of the split grid names no vertex", std::to_string(t));
            }
        } catch (const Exception&) {
        }
    }
}

template <typename T>
void readAll(const std::string& text) {
    readStack<VertexStack<T>>(text, [](const VertexStack<T>&) {});
    readStack<CurveStack<T>>(text, [](const CurveStack<T>& s) { checkCurves(s); });
    readStack<QuadMesh<T>>(text, [](const QuadMesh<T>& m) { checkGrid(m); });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    readAll<float>(text);
    readAll<double>(text);
    readAll<int>(text);
    return 0;
}
