// Point-set and curve files (".vx", ".cv") through their readers, for the
// coordinate types that read differently (integers, float, double).
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/fuzzcheck.h"
#include "geometry/curve.h"
#include "geometry/vertices.h"

namespace {

template <class S>
void readShape(const std::string& text) {
    fuzzcheck::roundTrip<S>(text, fuzzcheck::same, [](const S& shape) {
        // The shape vector visits every coordinate through the index list.
        (void)shape.toVector();
    });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    readShape<Vertices<float>>(text);
    readShape<Vertices<double>>(text);
    readShape<Vertices<int>>(text);
    readShape<Curve<float>>(text);
    return 0;
}
