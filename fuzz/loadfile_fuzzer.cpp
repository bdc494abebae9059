// The loading dispatch: the input's bytes as a shape file, loaded by its
// header with Shape<float>::loadFile as the command loads its inputs. A shape
// that loads is saved and loaded again and must save the same text.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "fuzz/fuzzcheck.h"
#include "shape/shape.h"

namespace {

std::string inputPath;
std::string outputPath;

std::string fileText(const std::string& path) {
    std::ifstream is(path.c_str(), std::ios::binary);
    std::ostringstream os;
    os << is.rdbuf();
    return os.str();
}

// The file that save() wrote for a path given without extension.
std::string savedAs(const Shape<float>& shape, const std::string& path) {
    static const char* const letters[] = {"cv", "cv", "cs", "cs", "qm", "qm", "vx", "vs", "tm"};
    return path + "." + letters[static_cast<int>(shape.getShapeType())];
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    const char* dir = std::getenv("TMPDIR");
    const std::string base = std::string(dir && *dir ? dir : "/tmp") + "/shapekit-fuzz-" +
                             std::to_string(static_cast<long>(getpid()));
    inputPath = base + "-in";
    outputPath = base + "-out";
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    {
        std::ofstream os(inputPath.c_str(), std::ios::binary | std::ios::trunc);
        os.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
        if (!os) fuzzcheck::fail("cannot write the input file", inputPath);
    }
    std::unique_ptr<Shape<float>> shape;
    try {
        shape.reset(Shape<float>::loadFile(inputPath));
    } catch (const Exception&) {
        return 0;
    }
    std::string first;
    try {
        shape->save(outputPath, true);
        first = fileText(savedAs(*shape, outputPath));
        std::unique_ptr<Shape<float>> again(Shape<float>::loadFile(savedAs(*shape, outputPath)));
        if (again->getShapeType() != shape->getShapeType())
            fuzzcheck::fail("a saved shape loads as another kind", first);
        again->save(outputPath, true);
    } catch (const Exception& e) {
        fuzzcheck::fail("a loaded shape does not save and load again", first + "\n" + fuzzcheck::describe(e));
    }
    const std::string second = fileText(savedAs(*shape, outputPath));
    // Triangle-mesh normals are normalised on every reading, so the last digit
    // of a written normal may move; the rest of the text may not.
    const auto comparable = shape->getShapeType() == TRI_MESH ? fuzzcheck::withoutNormals : fuzzcheck::same;
    if (comparable(first) != comparable(second))
        fuzzcheck::fail("saving, loading and saving again changes the file", first + "\n--- became ---\n" + second);
    return 0;
}
