// Triangle-mesh files (".tm") through the mesh reader, for float and double
// coordinates. A mesh read must write and read back, and its STL export must
// reach every corner that its triangles name.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "fuzz/fuzzcheck.h"
#include "geometry/trimesh.h"

namespace {

template <typename T>
void readMesh(const std::string& text) {
    fuzzcheck::roundTrip<TriMesh<T>>(text, fuzzcheck::withoutNormals, [](const TriMesh<T>& mesh) {
        if (mesh.getSpace() != 3) return;
        std::ostringstream os;
        mesh.export2AsciiSTL(os);
    });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    readMesh<float>(text);
    readMesh<double>(text);
    return 0;
}
