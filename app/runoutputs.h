#ifndef SHAPEKIT_APP_RUNOUTPUTS_H
#define SHAPEKIT_APP_RUNOUTPUTS_H

// The files a run of the command may write, by name, and the refusal of a run
// that would write over one of its own inputs.

#include <sys/stat.h>

#include <algorithm>
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "shape/shape.h"
#include "support/exception.h"
#include "support/usageerror.h"

namespace runoutputs {

inline std::string averageName(const std::string& runId) { return runId + "_average"; }
inline std::string eigenValuesName(const std::string& runId) { return runId + "_eigenValues.data"; }
inline std::string scoresName(const std::string& runId) { return runId + "_scores.data"; }

// The name, before the extension, of the mode shape at sign (+ or -) factor
// standard deviations along mode. Composed as a string: a run id of any
// length, never used as a format.
inline std::string modeName(const std::string& runId, int mode, char sign, int factor) {
    return runId + "_mode" + std::to_string(mode) + "_" + sign + std::to_string(factor) + "sigma";
}

// The largest number of modes whose shapes a run over `shapes` shapes laid
// out as first may write. The analysis returns one eigenvalue per row of the
// matrix it diagonalises: the shapes' Gram matrix, one row per shape, when
// there are fewer shapes than coordinates per shape, else the covariance
// matrix, one row per coordinate. The mode loop stops at the last eigenvalue
// at the latest, so no run writes more modes than the smaller of the two.
inline int modeLimit(int shapes, const Shape<float>& first) {
    const long long coordinates = static_cast<long long>(first.getNumVertices()) * first.getSpace();
    return static_cast<int>(std::min<long long>(shapes, coordinates));
}

// The longest name a run over `modes` modes may write, before the
// extension: the mode shape of the last mode (run id + "_mode" + its number +
// "_+1sigma"; with the extension as long as run id + "_eigenValues.data" for
// a number of one digit, longer for more, and longer than the other names).
// The other mode shapes of that mode are as long.
inline std::string longestName(const std::string& runId, int modes) {
    return modeName(runId, modes > 0 ? modes - 1 : 0, '+', 1);
}

// Calls visit with the name of every file a run over `modes` modes may
// write, extension included, in the order the run writes them: the mean
// shape, the eigenvalue and score tables, then the four mode shapes of each
// mode. Stops once visit returns true.
template <class Visit>
void forEachOutput(const std::string& runId, int modes, const Shape<float>& first, Visit visit) {
    if (visit(first.outputName(averageName(runId))) || visit(eigenValuesName(runId)) || visit(scoresName(runId)))
        return;
    for (int i = 0; i < modes; ++i)
        for (const int factor : {1, 2})
            for (const char sign : {'+', '-'})
                if (visit(first.outputName(modeName(runId, i, sign, factor)))) return;
}

// An output of a run that is the same file as one of its inputs: both names,
// the input as given.
struct Clash {
    std::string output;
    std::string input;
    explicit operator bool() const { return !output.empty(); }
};

// The first output, in the order forEachOutput visits them, that is the same
// file as one of inputs (the same device and inode once links are followed:
// a link to an input, another path to it, a hard link), with the first such
// input; empty when none is. Only existing files are compared: a file that
// does not exist is no input, and the inputs are looked at only when some
// output exists. Nothing is opened, created or changed.
inline Clash findClash(const std::string& runId, int modes, const Shape<float>& first,
                       const std::vector<std::string>& inputs) {
    using FileId = std::pair<dev_t, ino_t>;
    std::vector<std::pair<FileId, std::string>> existing;
    forEachOutput(runId, modes, first, [&](const std::string& output) {
        struct stat st;
        if (::stat(output.c_str(), &st) == 0) existing.push_back({{st.st_dev, st.st_ino}, output});
        return false;
    });
    Clash clash;
    if (existing.empty()) return clash;
    std::vector<std::pair<FileId, std::size_t>> files;  // each input's file, with its position
    files.reserve(inputs.size());
    for (std::size_t k = 0; k < inputs.size(); ++k) {
        struct stat st;
        if (::stat(inputs[k].c_str(), &st) == 0) files.push_back({{st.st_dev, st.st_ino}, k});
    }
    for (const auto& output : existing)
        for (const auto& file : files)
            if (file.first == output.first) {
                clash.output = output.second;
                clash.input = inputs[file.second];
                return clash;
            }
    return clash;
}

// UsageError "An output of the run would replace one of its inputs", for a
// run in which findClash found a clash.
[[noreturn]] inline void refuseClash(const Clash&) {
    throwError<UsageError>("void refuseClash(const Clash&)", "An output of the run would replace one of its inputs");
}

}  // namespace runoutputs

#endif
