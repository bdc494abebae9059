// The PCA as the command runs it, through Eigenmodel<float>'s public
// interface, on seeded sets of the sizes and kinds of the benchmark sets:
//
//   P1    100 point sets of 5,000 3-D vertices   reduced form, d = 15,000
//   P2    400 point sets of 2,000 3-D vertices   reduced form, d = 6,000
//   P3  2,000 point sets of 30 3-D vertices      full form, d = 90
//   P4  1,000 closed curves of 200 2-D vertices  full form, d = 400
//
// The shapes are built in memory (reader_bench times the reading).
// BM_Run times run(): the mean, the Gram matrix (reduced form) or the
// covariance matrix (full form), eigenJacobi, and in the reduced form the
// back-projection of the eigenvectors. matrix_bench times eigenJacobi alone at
// the same orders (n in the reduced form, d in the full one), so the rest of a
// run is the difference. BM_Scores times the score table, BM_Results the
// mean shape, the eigenvalue table and the mode shapes the command writes.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "analysis/dataset.h"
#include "analysis/eigenmodel.h"
#include "bench/instructionsetcontext.h"
#include "geometry/curve.h"
#include "geometry/vertices.h"
#include "shape/shapeset.h"
#include "tests/common/seededdata.h"

namespace {

struct SetSize {
    int shapes;
    int vertices;
    int space;
    bool curves;
};

const SetSize kP1{100, 5000, 3, false};
const SetSize kP2{400, 2000, 3, false};
const SetSize kP3{2000, 30, 3, false};
const SetSize kP4{1000, 200, 2, true};

// A seeded shape set of the given size, named as the command names its
// inputs; the set refers to shapes the object owns.
class SeededSet {
public:
    explicit SeededSet(const SetSize& size) {
        const Matrix<float> rows = seeded::shapeRows<float>(size.shapes, size.vertices * size.space, 5);
        for (int i = 0; i < size.shapes; ++i) {
            std::unique_ptr<Shape<float>> shape;
            if (size.curves)
                shape.reset(new Curve<float>(size.space, size.vertices, 0, 0, false));
            else
                shape.reset(new Vertices<float>(size.space, size.vertices, 0, 0));
            shape->fromVector(rows[i]);
            char name[16];
            std::snprintf(name, sizeof name, "s%05d", i);
            shape->setName(name);
            set.addShape(shape.get(), false);
            shapes.push_back(std::move(shape));
        }
    }

    const ShapeSet<float>& get() const { return set; }

private:
    std::vector<std::unique_ptr<Shape<float>>> shapes;
    ShapeSet<float> set;
};

void BM_Run(benchmark::State& state, SetSize size) {
    const SeededSet set(size);
    Eigenmodel<float> pca;
    pca.setShapeSet(set.get());
    for (auto _ : state) {
        pca.run();
        benchmark::ClobberMemory();
    }
}

// A seeded set with the PCA run on it, for the benchmarks of what a run gives.
struct RunModel {
    explicit RunModel(SetSize size) : set(size) {
        pca.setShapeSet(set.get());
        pca.run();
    }
    const SeededSet set;
    Eigenmodel<float> pca;
};

void BM_Scores(benchmark::State& state, SetSize size) {
    RunModel model(size);
    Eigenmodel<float>& pca = model.pca;
    for (auto _ : state) {
        const DataSet scores = pca.scores();
        benchmark::DoNotOptimize(scores.numRows());
    }
}

// What the command derives from a run besides the scores: the mean shape,
// the eigenvalue table, and the shapes at +-1 and +-2 standard deviations of
// each mode up to the first whose cumulative proportion exceeds 0.95.
void BM_Results(benchmark::State& state, SetSize size) {
    RunModel model(size);
    Eigenmodel<float>& pca = model.pca;
    for (auto _ : state) {
        std::unique_ptr<Shape<float>> average(pca.averageShape());
        const DataSet table = pca.eigenValues();
        const Vector<float> cumulative = table.getValues<float>("cpropVariance");
        for (int i = 0; i < cumulative.getSize(); ++i) {
            for (const float factor : {1.0f, -1.0f, 2.0f, -2.0f}) {
                std::unique_ptr<Shape<float>> mode(pca.principalModeShape(i, factor));
                benchmark::DoNotOptimize(mode.get());
            }
            if (!(static_cast<double>(cumulative[i]) <= 0.95)) break;
        }
    }
}

#define SHAPEKIT_PCA_BENCHMARK(function)                                    \
    BENCHMARK_CAPTURE(function, P1, kP1)->Unit(benchmark::kMillisecond);    \
    BENCHMARK_CAPTURE(function, P2, kP2)->Unit(benchmark::kMillisecond);    \
    BENCHMARK_CAPTURE(function, P3, kP3)->Unit(benchmark::kMillisecond);    \
    BENCHMARK_CAPTURE(function, P4, kP4)->Unit(benchmark::kMillisecond)

SHAPEKIT_PCA_BENCHMARK(BM_Run);
SHAPEKIT_PCA_BENCHMARK(BM_Scores);
SHAPEKIT_PCA_BENCHMARK(BM_Results);

}  // namespace

int main(int argc, char** argv) {
    // The PCA runs on the row kernels: on the set SHAPEKIT_INSTRUCTION_SET
    // pins, which must be one this processor has.
    if (!benchcontext::addInstructionSet("eigenmodel_bench")) return 1;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
