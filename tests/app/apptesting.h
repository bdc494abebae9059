#ifndef SHAPEKIT_TESTS_APP_APPTESTING_H
#define SHAPEKIT_TESTS_APP_APPTESTING_H

// File and shell helpers shared by the end-to-end tests of the command.

#include <fstream>
#include <sstream>
#include <string>

namespace apptesting {

// The whole content of the file at path (empty when it cannot be read).
inline std::string slurp(const std::string& path) {
    std::ifstream in(path.c_str());
    std::ostringstream os;
    os << in.rdbuf();
    return os.str();
}

// Writes text as the whole content of the file at path.
inline void spit(const std::string& path, const std::string& text) {
    std::ofstream out(path.c_str());
    out << text;
}

// s in single quotes for the shell (s must not hold a single quote).
inline std::string shellQuoted(const std::string& s) { return "'" + s + "'"; }

}  // namespace apptesting

#endif
