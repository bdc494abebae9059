#ifndef SHAPEKIT_TESTS_COMMON_PROCSTATUS_H
#define SHAPEKIT_TESTS_COMMON_PROCSTATUS_H

// The process's own memory as the system counts it, for the tests and
// benchmarks that bound or measure it (no test framework needed).

#include <fstream>
#include <string>

namespace testkit {

// A field of /proc/self/status in kB ("VmSize", "VmRSS", "VmHWM"); -1 when
// not found.
inline long long statusKilobytes(const char* name) {
    std::ifstream status("/proc/self/status");
    const std::string prefix = std::string(name) + ":";
    for (std::string line; std::getline(status, line);)
        if (line.compare(0, prefix.size(), prefix) == 0) return std::stoll(line.substr(prefix.size()));
    return -1;
}

}  // namespace testkit

#endif
