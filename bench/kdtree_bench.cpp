// Nearest-vertex queries: the k-d tree against an exhaustive scan, on 100,000
// random 3-D vertices and 10,000 random query points (fixed seeds). The tree
// is expected to answer at least 50 times faster than the scan. The k-nearest
// search is timed for one and for sixteen neighbours.

#include <benchmark/benchmark.h>

#include <vector>

#include "geometry/vertices.h"
#include "shape/kdtree.h"
#include "tests/common/seededdata.h"

namespace {

const int kVertices = 100000;
const int kQueries = 10000;

Vertices<double> cloud() {
    const Matrix<double> c = seeded::matrix<double>(kVertices, 3, 20240611u);
    Vertices<double> s(3, kVertices, 0, 0);
    for (int i = 0; i < kVertices; ++i)
        for (int j = 0; j < 3; ++j) s[i][j] = c[i][j];
    return s;
}

std::vector<Vector<double>> queries() {
    const Matrix<double> c = seeded::matrix<double>(kQueries, 3, 97u, -1.1, 1.1);
    std::vector<Vector<double>> q;
    for (int i = 0; i < kQueries; ++i) q.push_back(c[i]);
    return q;
}

// The exhaustive answer: the first vertex at the smallest squared distance.
const Vector<double>& scanNearest(const Vertices<double>& s, const Vector<double>& p) {
    int best = 0;
    double bestDistance = s[0].sdistance(p);
    for (int i = 1; i < s.getSize(); ++i) {
        const double d = s[i].sdistance(p);
        if (d < bestDistance) {
            bestDistance = d;
            best = i;
        }
    }
    return s[best];
}

// The cloud, the queries and a tree built over the cloud.
struct Indexed {
    Vertices<double> s = cloud();
    const std::vector<Vector<double>> q = queries();
    KDTree<double> tree;
    Indexed() {
        tree.setShape(s);
        tree.build();
    }
};

void BM_TreeNearestVertex(benchmark::State& state) {
    Indexed x;
    for (auto _ : state)
        for (const auto& p : x.q) benchmark::DoNotOptimize(&x.tree.nearestVertex(p));
    state.SetItemsProcessed(state.iterations() * kQueries);
}
BENCHMARK(BM_TreeNearestVertex)->Unit(benchmark::kMillisecond);

void BM_TreeNearestVertices(benchmark::State& state) {
    Indexed x;
    const int k = static_cast<int>(state.range(0));
    Vertices<double> result;
    for (auto _ : state)
        for (const auto& p : x.q) {
            x.tree.nearestVertices(result, p, k);
            benchmark::DoNotOptimize(result.getIndex(0));
        }
    state.SetItemsProcessed(state.iterations() * kQueries);
}
BENCHMARK(BM_TreeNearestVertices)->Arg(1)->Arg(16)->Unit(benchmark::kMillisecond);

void BM_ScanNearestVertex(benchmark::State& state) {
    const Vertices<double> s = cloud();
    const std::vector<Vector<double>> q = queries();
    for (auto _ : state)
        for (const auto& p : q) benchmark::DoNotOptimize(&scanNearest(s, p));
    state.SetItemsProcessed(state.iterations() * kQueries);
}
BENCHMARK(BM_ScanNearestVertex)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_TreeBuild(benchmark::State& state) {
    Vertices<double> s = cloud();
    KDTree<double> tree;
    tree.setShape(s);
    for (auto _ : state) tree.build();
}
BENCHMARK(BM_TreeBuild)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
