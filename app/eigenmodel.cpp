// eigenmodel <shape1> <shape2> ... <shapeN>
//
// Asks for a run id, loads the shapes, runs their PCA in float and writes, with
// names starting with the run id: the mean shape, the eigenvalue and score
// tables, and the shapes at +1, -1, +2 and -2 standard deviations along each
// leading mode, up to the first mode whose cumulative proportion of variance
// exceeds 0.95. A set whose results would not be finite in float is refused
// before anything is written.

#include <cerrno>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "analysis/dataset.h"
#include "analysis/eigenmodel.h"
#include "app/failurereport.h"
#include "app/inputshapes.h"
#include "app/interruption.h"
#include "app/resultrange.h"
#include "app/runoutputs.h"
#include "linalg/rowkernels.h"
#include "shape/shape.h"
#include "shape/shapeset.h"
#include "support/ask4.h"
#include "support/outputfile.h"
#include "support/exception.h"
#include "support/matherror.h"

namespace {

// What the run is doing when an error ends it: the file it loads or saves,
// when it is on one (an empty path is a file name like any other), and how a
// refused file differs from the first one, which input an output is, or
// which coordinate of a set too large for float lies farthest from its mean.
struct Place {
    bool onFile = false;
    std::string file;
    std::string note;
};

// Runs step on the file named name, so that an error ending the run there is
// reported with that name.
template <class Step>
void onFile(Place& place, const std::string& name, Step step) {
    place.onFile = true;
    place.file = name;
    step();
    place.onFile = false;
    place.file.clear();
}

void saveShape(const Shape<float>& shape, const std::string& name, Place& place) {
    onFile(place, shape.outputName(name), [&] { shape.save(name, true); });
}

// The mode shapes at +factor and -factor standard deviations of mode i, each
// as the coordinates of shape, a shape laid out as the first input.
void saveModePair(const Eigenmodel<float>& pca, const std::string& runId, int i, int factor, Shape<float>& shape,
                  Place& place) {
    shape.fromVector(pca.principalModeVector(i, static_cast<float>(factor)));
    saveShape(shape, runoutputs::modeName(runId, i, '+', factor), place);
    shape.fromVector(pca.principalModeVector(i, -static_cast<float>(factor)));
    saveShape(shape, runoutputs::modeName(runId, i, '-', factor), place);
}

// Refuses, once the first shape has told the outputs' extension and the
// number of modes, a run that would write over one of its inputs or could
// not write its outputs, before the other shapes are loaded and before
// anything is written: an output that is an input (found without touching
// any file), then a folder that cannot take the mean shape, with the error
// saving it would raise. The folder that takes the mean shape takes the
// other outputs, but a later name may still be too long for it: the longest
// name the run may write is refused as well when it is; and what stands
// under a table's name (a folder, a file that may not be written, a loop of
// links, a link, dangling or not, into a folder that cannot take the table)
// is refused with the error saving that table would raise, found without
// leaving anything behind. The save follows a link, so that its folder is
// not the mean shape's: a table's name is probed when it is one. (An
// obstacle under a mode file's own name, or a folder that only lets earlier
// files be written over, is met when the run reaches that file, as it may
// not.)
void checkOutputs(const std::string& runId, const Shape<float>& first, const std::vector<std::string>& inputs,
                  Place& place) {
    const int modes = runoutputs::modeLimit(static_cast<int>(inputs.size()), first);
    if (const runoutputs::Clash clash = runoutputs::findClash(runId, modes, first, inputs)) {
        place.onFile = true;
        place.file = clash.output;
        place.note = "Same file as the input " + clash.input;
        runoutputs::refuseClash(clash);
    }
    const std::string average = runoutputs::averageName(runId);
    onFile(place, first.outputName(average), [&] { first.checkSaveTarget(average); });
    const std::string longest = runoutputs::longestName(runId, modes);
    if (OutputFile::openError(first.outputName(longest)) == ENAMETOOLONG)
        onFile(place, first.outputName(longest), [&] { first.checkSaveTarget(longest); });
    for (const std::string& table : {runoutputs::eigenValuesName(runId), runoutputs::scoresName(runId)})
        if (OutputFile::opensInPlace(table) || OutputFile::isLink(table))
            onFile(place, table, [&] { DataSet::checkSaveTarget(table); });
}

// The run; place tells what it is doing whenever it loads or saves a file.
int runCommand(int argc, char** argv, Place& place) {
    // An instruction set that the environment names for the kernels and that
    // this processor lacks, or a name of none, is refused before anything is
    // asked or read.
    rowkernels::getInstructionSet();
    // The prompt comes before any file is opened.
    const std::string runId = ask4string("Run id");
    const std::vector<std::string> inputs(argv + 1, argv + argc);

    // Every shape is refused as it is loaded unless the analysis can use it
    // with the first one, so nothing is written for a set it cannot use.
    // Declared before the set and the PCA, so destroyed after both.
    std::vector<std::unique_ptr<Shape<float>>> loaded;
    ShapeSet<float> set;
    for (std::size_t a = 0; a < inputs.size(); ++a) {
        std::unique_ptr<Shape<float>> shape;
        onFile(place, inputs[a], [&] {
            shape.reset(Shape<float>::loadFile(inputs[a]));
            inputshapes::requireCoordinates(*shape);
            if (a == 0) return;
            const std::string difference = inputshapes::shapeDifference(*shape, *loaded.front());
            if (difference.empty()) return;
            place.note = "Differs from the first file " + inputs[0] + ": " + difference;
            inputshapes::refuseUnlike(*shape, *loaded.front());
        });
        // The first shape's kind gives the extension of the outputs, and its
        // size the number of modes.
        if (a == 0) checkOutputs(runId, *shape, inputs, place);
        loaded.push_back(std::move(shape));
        set.addShape(loaded.back().get(), false);
    }

    // Everything the run writes is computed, and found finite, before the
    // first file is written: a set whose variances or differences from the
    // mean pass the largest float is refused (the decomposition refuses
    // centred shapes that already do), with the file that holds the
    // coordinate farthest from its mean.
    Eigenmodel<float> pca;
    pca.setShapeSet(set);
    bool finite = true;
    try {
        pca.run();
    } catch (const MathError& e) {
        if (!resultrange::isNonFinite(e)) throw;
        finite = false;
    }
    // The mean shape, a clone of the first input, then takes each mode
    // shape's coordinates in turn: a clone per output would copy all of a
    // mesh's triangles and stars every time.
    std::unique_ptr<Shape<float>> output;
    DataSet eigenValues, scores;
    int modes = 0;
    if (finite) {
        output.reset(pca.averageShape());
        eigenValues = pca.eigenValues();
        scores = pca.scores();
        modes = resultrange::modesWritten(eigenValues.getValues<float>("cpropVariance"));
        finite = resultrange::finiteResults(pca, output->toVector(), eigenValues, scores, modes);
    }
    if (!finite) {
        const resultrange::Farthest farthest = resultrange::farthestCoordinate(loaded);
        place.onFile = true;
        place.file = inputs[farthest.shape];
        place.note = resultrange::farthestNote(farthest, *loaded[farthest.shape]);
        resultrange::refuseTooLarge();
    }

    saveShape(*output, runoutputs::averageName(runId), place);
    const std::string eigenValuesName = runoutputs::eigenValuesName(runId);
    onFile(place, eigenValuesName, [&] { eigenValues.save(eigenValuesName, true); });
    const std::string scoresName = runoutputs::scoresName(runId);
    onFile(place, scoresName, [&] { scores.save(scoresName, true); });
    for (int i = 0; i < modes; ++i) {
        saveModePair(pca, runId, i, 1, *output, place);
        saveModePair(pca, runId, i, 2, *output, place);
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::cerr << "usage: eigenmodel <shape1> <shape2> ... <shapeN>" << std::endl;
        return 1;
    }
    // An interruption leaves no temporary behind and ends the process as
    // the signal would have.
    interruption::removeTemporaryOnInterruption();
    // Every error ends the run with status 1: its description on standard
    // error, followed by the file being loaded or saved, the line and text a
    // reader refused, how the file differs from the first one, which input
    // an output is, or the file and coordinate farthest from its mean of a
    // set too large for float when that is the fault, and the system's reason
    // where there is one. Files completed before it stay; the one being
    // written is left as it was before the run.
    Place place;
    try {
        return runCommand(argc, argv, place);
    } catch (...) {
        std::cout << std::flush;
        reportFailure(std::cerr, place.onFile ? std::optional<std::string>(place.file) : std::nullopt, place.note);
    }
    return 1;
}
