#ifndef SHAPEKIT_TESTS_APP_APPTESTING_H
#define SHAPEKIT_TESTS_APP_APPTESTING_H

// The layout of the end-to-end tests of the command: a sandbox whose in/
// holds the input files and whose work/ is the folder the command runs in,
// so that work/ holds only what the command writes.

#include <array>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "common/sandbox.h"

namespace apptesting {

// The sign of shape i on coordinate a in the designed sample: the
// Sylvester-Hadamard columns 1, 2, 4 and 7 of the 8 x 8 matrix, mutually
// orthogonal and summing to zero.
inline int designSign(int i, int a) {
    const int column[4] = {1, 2, 4, 7};
    int bits = i & column[a], parity = 0;
    for (; bits; bits >>= 1) parity ^= bits & 1;
    return parity ? -1 : 1;
}

// The designed sample: eight shapes of four coordinates, coordinate a of shape
// i being mean[a] + designSign(i, a) * amplitude[a] with the mean (10, 20, 30,
// 40). Its covariance (divided by 8) is diagonal with the squared amplitudes
// on it, and the centred shape vectors are the signed amplitudes along the
// axes.
inline std::array<std::array<int, 4>, 8> designedShapes(const int amplitude[4]) {
    const int mean[4] = {10, 20, 30, 40};
    std::array<std::array<int, 4>, 8> shapes;
    for (int i = 0; i < 8; ++i)
        for (int a = 0; a < 4; ++a) shapes[i][a] = mean[a] + designSign(i, a) * amplitude[a];
    return shapes;
}

class CommandBox : public testkit::Sandbox {
public:
    CommandBox() {
        folder("in");
        folder("work");
    }

    std::string input(const std::string& name) const { return *this / ("in/" + name); }
    std::string work(const std::string& name = "") const { return *this / ("work/" + name); }

    // Runs the command in work/ (or in a folder below it).
    testkit::CommandRun run(const std::vector<std::string>& args, const std::string& stdinText,
                            const std::function<void()>& prepare = {}, const std::string& below = "") const {
        return Sandbox::run(args, stdinText, below.empty() ? "work" : "work/" + below, prepare);
    }

    // The names in work/ (or in a folder below it).
    std::set<std::string> outputs(const std::string& below = "") const {
        return names(below.empty() ? "work" : "work/" + below);
    }
    // The files in work/ with their contents.
    std::map<std::string, std::string> outputFiles() const { return files("work"); }
};

}  // namespace apptesting

#endif
