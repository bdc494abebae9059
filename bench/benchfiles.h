#ifndef SHAPEKIT_BENCH_BENCHFILES_H
#define SHAPEKIT_BENCH_BENCHFILES_H

// The input files of the benchmarks that read shape files, the resident size
// they measure peaks by, and their main: a failure to make the files ends
// the benchmark with a message.

#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <iostream>
#include <string>

#include <benchmark/benchmark.h>

#include "support/exception.h"
#include "tests/common/procstatus.h"

namespace benchfiles {

// A new private folder under /tmp whose name begins with prefix.
inline std::string makeDirectory(const std::string& prefix) {
    std::string pattern = "/tmp/" + prefix + ".XXXXXX";
    if (!mkdtemp(&pattern[0])) {
        std::perror("mkdtemp");
        std::exit(1);
    }
    return pattern;
}

// Writes text as the whole content of the file at path.
inline void writeFile(const std::string& path, const std::string& text) {
    std::ofstream os(path, std::ios::binary);
    os << text;
    if (!os) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        std::exit(1);
    }
}

using testkit::statusKilobytes;

// Runs this program again, in a fresh process, with the one argument given:
// what it wrote to its standard output, empty when it could not be run; ok
// tells whether it ended with status 0. A fresh process: a forked copy of
// this one would work in memory that earlier work left to its heap.
inline std::string runFresh(const std::string& argument, bool* ok = nullptr) {
    if (ok) *ok = false;
    int channel[2];
    if (pipe(channel) != 0) return std::string();
    const pid_t pid = fork();
    if (pid == 0) {
        if (dup2(channel[1], 1) < 0) _exit(1);
        execl("/proc/self/exe", "benchmark", argument.c_str(), static_cast<char*>(nullptr));
        _exit(1);
    }
    close(channel[1]);
    std::string out;
    char buffer[64];
    for (ssize_t r; pid > 0 && (r = read(channel[0], buffer, sizeof buffer)) > 0;)
        out.append(buffer, static_cast<std::size_t>(r));
    close(channel[0]);
    int status = 1;
    if (pid > 0) waitpid(pid, &status, 0);
    if (ok) *ok = pid > 0 && status == 0;
    return out;
}

// The input files' remover of runWithInputs, run once by whichever way out
// comes first.
inline void (*pendingRemove)() = nullptr;

inline void removeOnce() {
    if (void (*remove)() = pendingRemove) {
        pendingRemove = nullptr;
        remove();
    }
}

// Runs the benchmarks named on the command line after make() has written
// their input files, which remove() deletes on every way out: a return, an
// exit() (Google Benchmark's --help, a failure while making the files) and
// an exception, reported here since an uncaught one would abort past the
// exit handlers. remove() must accept files that were never made. A forked
// child leaves with _exit(), not to delete the files of its parent.
inline int runWithInputs(int argc, char** argv, void (*make)(), void (*remove)()) {
    pendingRemove = remove;
    std::atexit(removeOnce);
    try {
        make();
        benchmark::Initialize(&argc, argv);
        if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
    } catch (const Exception& e) {
        std::cerr << argv[0] << ": " << e << std::endl;
        return 1;
    } catch (const std::exception& e) {
        std::cerr << argv[0] << ": " << e.what() << std::endl;
        return 1;
    } catch (...) {
        std::cerr << argv[0] << ": an exception of unknown type" << std::endl;
        return 1;
    }
    return 0;
}

}  // namespace benchfiles

#endif
