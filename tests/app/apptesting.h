#ifndef SHAPEKIT_TESTS_APP_APPTESTING_H
#define SHAPEKIT_TESTS_APP_APPTESTING_H

// The layout of the end-to-end tests of the command: a sandbox whose in/
// holds the input files and whose work/ is the folder the command runs in,
// so that work/ holds only what the command writes.

#include <array>
#include <functional>
#include <map>
#include <sstream>
#include <set>
#include <string>
#include <vector>

#include "common/designedsample.h"
#include "common/sandbox.h"

namespace apptesting {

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

// The text of a 2-D stacked-shape file of a type: one level per count,
// vertex k of level l at (k, l).
inline std::string stackText(int type, const std::vector<int>& counts) {
    std::ostringstream text;
    text << "# " << type << "\n# 2\n# " << counts.size() << "\n";
    for (std::size_t l = 0; l < counts.size(); ++l) {
        text << "\n\n# " << counts[l] << "\n";
        for (int k = 0; k < counts[l]; ++k) text << k << " " << l << "\n";
    }
    return text.str();
}

}  // namespace apptesting

#endif
