// eigenmodel <shape1> <shape2> ... <shapeN>
//
// Asks for a run id, loads the shapes, runs their PCA in float and writes, with
// names starting with the run id: the mean shape, the eigenvalue and score
// tables, and the shapes at +1, -1, +2 and -2 standard deviations along each
// leading mode, up to the first mode whose cumulative proportion of variance
// exceeds 0.95.

#include <exception>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "analysis/dataset.h"
#include "analysis/eigenmodel.h"
#include "shape/shape.h"
#include "shape/shapeset.h"
#include "support/ask4.h"
#include "support/exception.h"

namespace {

// The mode shapes at +factor and -factor standard deviations of mode i.
void saveModePair(const Eigenmodel<float>& pca, const std::string& runId, int i, int factor) {
    // Composed as strings: a run id of any length, never used as a format.
    const std::string stem = runId + "_mode" + std::to_string(i) + "_";
    const std::string sigma = std::to_string(factor) + "sigma";
    std::unique_ptr<Shape<float>> plus(pca.principalModeShape(i, static_cast<float>(factor)));
    plus->save(stem + "+" + sigma, true);
    std::unique_ptr<Shape<float>> minus(pca.principalModeShape(i, -static_cast<float>(factor)));
    minus->save(stem + "-" + sigma, true);
}

int runCommand(int argc, char** argv) {
    // The prompt comes before any file is opened.
    const std::string runId = ask4string("Run id");

    // Declared before the set and the PCA, so destroyed after both.
    std::vector<std::unique_ptr<Shape<float>>> loaded;
    ShapeSet<float> set;
    for (int a = 1; a < argc; ++a) {
        loaded.emplace_back(Shape<float>::loadFile(argv[a]));
        set.addShape(loaded.back().get(), false);
    }

    Eigenmodel<float> pca;
    pca.setShapeSet(set);
    pca.run();

    std::unique_ptr<Shape<float>> average(pca.averageShape());
    average->save(runId + "_average", true);
    average.reset();

    const DataSet eigenValues = pca.eigenValues();
    eigenValues.save(runId + "_eigenValues.data", true);
    pca.scores().save(runId + "_scores.data", true);

    const Vector<float> cumulative = eigenValues.getValues<float>("cpropVariance");
    const int modes = cumulative.getSize();
    for (int i = 0; i < modes; ++i) {
        saveModePair(pca, runId, i, 1);
        saveModePair(pca, runId, i, 2);
        // Widened to double and compared with the double 0.95; NaN stops.
        const double p = static_cast<double>(cumulative[i]);
        if (!(p <= 0.95)) break;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::cerr << "usage: eigenmodel <shape1> <shape2> ... <shapeN>" << std::endl;
        return 1;
    }
    // Every error ends the run with status 1 and its description on standard
    // error; files written before it stay.
    try {
        return runCommand(argc, argv);
    } catch (const Exception& e) {
        std::cout << std::flush;
        std::cerr << e;
    } catch (const std::exception& e) {
        std::cout << std::flush;
        std::cerr << "Exception raised:\n  What: " << e.what() << std::endl;
    } catch (...) {
        std::cout << std::flush;
        std::cerr << "Exception raised:\n  What: Unknown error" << std::endl;
    }
    return 1;
}
