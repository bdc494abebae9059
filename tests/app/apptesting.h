#ifndef SHAPEKIT_TESTS_APP_APPTESTING_H
#define SHAPEKIT_TESTS_APP_APPTESTING_H

// File, shell and process helpers shared by the end-to-end tests of the
// command.

#include <fcntl.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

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

// How a program run in a child process ended, and what it wrote.
struct ChildRun {
    bool exited = false;  // by exit, not by a signal
    int status = -1;      // its exit status when it exited
    std::string out, err;
};

// Runs program with args (after its own name) in the folder dir, with
// stdinText as its standard input; prepare runs in the child just before the
// program replaces it (to set limits or signal dispositions). The standard
// streams go through files outside dir, so dir holds only what the program
// leaves there.
inline ChildRun runChild(const std::string& program, const std::string& dir, const std::vector<std::string>& args,
                         const std::string& stdinText, const std::function<void()>& prepare = {}) {
    char inName[] = "/tmp/childrun-inXXXXXX";
    char outName[] = "/tmp/childrun-outXXXXXX";
    char errName[] = "/tmp/childrun-errXXXXXX";
    const int in = mkstemp(inName);
    const int out = mkstemp(outName);
    const int err = mkstemp(errName);
    ChildRun run;
    if (in < 0 || out < 0 || err < 0) return run;
    if (write(in, stdinText.data(), stdinText.size()) != static_cast<ssize_t>(stdinText.size())) return run;
    lseek(in, 0, SEEK_SET);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        if (chdir(dir.c_str()) != 0) _exit(126);
        dup2(in, 0);
        dup2(out, 1);
        dup2(err, 2);
        if (prepare) prepare();
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    int raw = 0;
    if (pid > 0 && waitpid(pid, &raw, 0) == pid) {
        run.exited = WIFEXITED(raw);
        run.status = run.exited ? WEXITSTATUS(raw) : -1;
    }
    run.out = slurp(outName);
    run.err = slurp(errName);
    for (int fd : {in, out, err}) close(fd);
    for (const char* name : {inName, outName, errName}) unlink(name);
    return run;
}

}  // namespace apptesting

#endif
