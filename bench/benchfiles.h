#ifndef SHAPEKIT_BENCH_BENCHFILES_H
#define SHAPEKIT_BENCH_BENCHFILES_H

// The input files of the benchmarks that read shape files, the resident size
// they measure peaks by, and their main: a failure to make the files ends
// the benchmark with a message.

#include <signal.h>
#include <stdlib.h>
#include <string.h>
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

// What makeDirectory and writeFile made, removed by removeMade: copies of
// their paths, noted before the folder or file is made, so that a signal
// handler can remove them with no allocation. A slot is filled before the
// count takes it in; both are volatile so that the compiler keeps that order.
const int kMostFiles = 64;
inline const char* volatile madeFiles[kMostFiles] = {};
inline volatile sig_atomic_t madeFileCount = 0;
inline const char* volatile madeFolder = nullptr;
// The process that made them: a forked child never removes them.
inline volatile pid_t maker = 0;
// The child that runFresh waits for, if any.
inline volatile pid_t freshChild = 0;

// The signals that end the program by default and that a user sends to stop
// it: Ctrl-C, kill, a closed terminal, Ctrl-\.
const int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

inline void blockEndingSignals(int how) {
    sigset_t set;
    sigemptyset(&set);
    for (int s : kEndingSignals) sigaddset(&set, s);
    sigprocmask(how, &set, nullptr);
}

// Deletes the files made, the last first, then their folder; files never
// made or already gone are no error. Async-signal-safe.
inline void removeMade() {
    if (getpid() != maker) return;
    for (sig_atomic_t i = madeFileCount; i > 0; --i) unlink(madeFiles[i - 1]);
    if (const char* folder = madeFolder) rmdir(folder);
}

// A new private folder under /tmp whose name begins with prefix, removed
// with the files made in it; one per program.
inline std::string makeDirectory(const std::string& prefix) {
    if (madeFolder) {
        std::fprintf(stderr, "cannot make a second folder for the input files\n");
        std::exit(1);
    }
    char* path = strdup(("/tmp/" + prefix + ".XXXXXX").c_str());
    if (!path) {
        std::perror("strdup");
        std::exit(1);
    }
    // No signal between making the folder and noting it.
    blockEndingSignals(SIG_BLOCK);
    const bool made = mkdtemp(path) != nullptr;
    if (made) madeFolder = path;
    blockEndingSignals(SIG_UNBLOCK);
    if (!made) {
        std::perror("mkdtemp");
        std::exit(1);
    }
    return path;
}

// Notes path among the files to remove, before it is made.
inline void noteFile(const std::string& path) {
    for (sig_atomic_t i = 0; i < madeFileCount; ++i)
        if (path == madeFiles[i]) return;
    char* copy = madeFileCount < kMostFiles ? strdup(path.c_str()) : nullptr;
    if (!copy) {
        std::fprintf(stderr, "cannot note %s among the input files to remove\n", path.c_str());
        std::exit(1);
    }
    madeFiles[madeFileCount] = copy;
    madeFileCount = madeFileCount + 1;
}

// Writes text as the whole content of the file at path, which is removed on
// the program's way out.
inline void writeFile(const std::string& path, const std::string& text) {
    noteFile(path);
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
    if (pid > 0) freshChild = pid;
    close(channel[1]);
    std::string out;
    char buffer[64];
    for (ssize_t r; pid > 0 && (r = read(channel[0], buffer, sizeof buffer)) > 0;)
        out.append(buffer, static_cast<std::size_t>(r));
    close(channel[0]);
    int status = 1;
    if (pid > 0) waitpid(pid, &status, 0);
    freshChild = 0;
    if (ok) *ok = pid > 0 && status == 0;
    return out;
}

// On one of the ending signals: removes the files made, kills the child
// that measures if one runs, then ends by the signal with its default
// action, so that the exit status tells it. The signal, raised while the
// handler blocks it, is delivered as the handler returns.
inline void endBySignal(int signal) {
    removeMade();
    if (const pid_t child = freshChild) kill(child, SIGKILL);
    struct sigaction fallback = {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    sigaction(signal, &fallback, nullptr);
    raise(signal);
}

// Has the ending signals run endBySignal, all of them blocked while it runs.
// One ignored when the program started (under nohup, say) stays ignored.
inline void removeMadeOnEndingSignals() {
    struct sigaction action = {};
    action.sa_handler = endBySignal;
    sigemptyset(&action.sa_mask);
    for (int s : kEndingSignals) sigaddset(&action.sa_mask, s);
    for (int s : kEndingSignals) {
        struct sigaction previous;
        if (sigaction(s, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN) continue;
        sigaction(s, &action, nullptr);
    }
}

// Runs the benchmarks named on the command line after make() has written
// their input files with makeDirectory and writeFile, which are deleted on
// every way out: a return, an exit() (Google Benchmark's --help, a failure
// while making the files), an exception, reported here since an uncaught
// one would abort past the exit handlers, and an ending signal. A forked
// child leaves with _exit(), and would not delete its parent's files anyway.
inline int runWithInputs(int argc, char** argv, void (*make)()) {
    maker = getpid();
    removeMadeOnEndingSignals();
    std::atexit(removeMade);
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
