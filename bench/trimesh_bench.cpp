// Point containment in a closed triangle mesh: a unit sphere of 19,800
// triangles (100 rings of 100 vertices between the poles), queried with four
// points inside and outside the sphere but within its bounding box, as it is
// and with one triangle without area listed last: (south pole, north pole,
// north pole), whose segment the rays of most points pass in projection. Were
// such a contact to leave each ray undecided, every ray would walk all the
// triangles; the ray test passes over it, so both meshes should answer in the
// time of a few rays per point. The same sphere in float, centred at
// (1e4, 1e4, 1e4), where float's spacing is about 1e-3: a test that took
// its rounding for contact with the triangles would leave every ray
// undecided; the exact test answers as fast as at the origin.

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "geometry/trimesh.h"

namespace {

const int kRings = 100;
const int kAround = 100;

// The sphere's vertices: the south pole, kRings - 1 rings of kAround vertices,
// the north pole, moved by centre. Triangles run counter-clockwise seen from
// outside. With degenerate set, the triangle (south pole, north pole, north
// pole) comes last.
template <typename T>
TriMesh<T> sphere(bool degenerate, double centre) {
    const int n = 2 + (kRings - 1) * kAround;
    TriMesh<T> m(3, n, 0, 0);
    auto put = [&](int v, double x, double y, double z) {
        m[v][0] = static_cast<T>(x + centre);
        m[v][1] = static_cast<T>(y + centre);
        m[v][2] = static_cast<T>(z + centre);
    };
    put(0, 0, 0, -1);
    for (int r = 1; r < kRings; ++r) {
        const double polar = M_PI * r / kRings;
        for (int a = 0; a < kAround; ++a) {
            const double phi = 2 * M_PI * a / kAround;
            put(1 + (r - 1) * kAround + a, std::sin(polar) * std::cos(phi), std::sin(polar) * std::sin(phi),
                -std::cos(polar));
        }
    }
    put(n - 1, 0, 0, 1);
    auto ring = [](int r, int a) { return static_cast<unsigned int>(1 + (r - 1) * kAround + a % kAround); };
    const unsigned int north = static_cast<unsigned int>(n - 1);
    for (int a = 0; a < kAround; ++a) m.addTriangle(0, ring(1, a + 1), ring(1, a));
    for (int r = 1; r < kRings - 1; ++r)
        for (int a = 0; a < kAround; ++a) {
            m.addTriangle(ring(r, a), ring(r, a + 1), ring(r + 1, a + 1));
            m.addTriangle(ring(r, a), ring(r + 1, a + 1), ring(r + 1, a));
        }
    for (int a = 0; a < kAround; ++a)
        m.addTriangle(ring(kRings - 1, a), ring(kRings - 1, a + 1), north);
    if (degenerate) m.addTriangle(0, north, north);
    return m;
}

template <typename T>
std::vector<Vector<T>> points(double centre) {
    const double p[][3] = {{0.1, 0.2, 0.3}, {-0.4, 0.5, -0.2}, {0.6, -0.6, 0.1}, {0.9, 0.9, 0.0}};
    std::vector<Vector<T>> q;
    for (const auto& c : p) {
        Vector<T> v(3);
        for (int j = 0; j < 3; ++j) v[j] = static_cast<T>(c[j] + centre);
        q.push_back(v);
    }
    return q;
}

template <typename T>
void containment(benchmark::State& state, bool degenerate, double centre) {
    const TriMesh<T> m = sphere<T>(degenerate, centre);
    const std::vector<Vector<T>> q = points<T>(centre);
    for (auto _ : state)
        for (const auto& p : q) benchmark::DoNotOptimize(m.contains(p));
    state.SetItemsProcessed(state.iterations() * static_cast<long long>(q.size()));
}

void BM_SphereContains(benchmark::State& state) { containment<double>(state, false, 0); }
void BM_SphereWithFlatTriangleContains(benchmark::State& state) { containment<double>(state, true, 0); }
void BM_FloatSphereFarFromOriginContains(benchmark::State& state) { containment<float>(state, false, 1e4); }

BENCHMARK(BM_SphereContains)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SphereWithFlatTriangleContains)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FloatSphereFarFromOriginContains)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
