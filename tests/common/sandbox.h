#ifndef SHAPEKIT_TESTS_COMMON_SANDBOX_H
#define SHAPEKIT_TESTS_COMMON_SANDBOX_H

// A private folder for the tests that touch files, removed with everything in
// it at the end, and the running of a program (the built command above all)
// in a folder with a given standard input, its status and streams captured.

#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

namespace testkit {

// The whole content of the file at path ("" when it cannot be read).
inline std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream os;
    os << in.rdbuf();
    return os.str();
}

// Writes text as the whole content of the file at path.
inline void writeFile(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
}

// How a program ended and what it wrote.
struct CommandRun {
    bool exited = false;  // by exit, not by a signal
    int status = -1;      // its exit status when it exited
    std::string out, err;
    std::string unread;  // what it left of its standard input
};

namespace detail {

// An unnamed temporary file, gone when closed.
class AnonymousFile {
public:
    AnonymousFile() : file(std::tmpfile()) {}
    ~AnonymousFile() {
        if (file) std::fclose(file);
    }
    AnonymousFile(const AnonymousFile&) = delete;
    AnonymousFile& operator=(const AnonymousFile&) = delete;

    int fd() const { return file ? fileno(file) : -1; }

    bool write(const std::string& text) const {
        std::size_t done = 0;
        while (done < text.size()) {
            const ssize_t n = ::write(fd(), text.data() + done, text.size() - done);
            if (n <= 0) return false;
            done += static_cast<std::size_t>(n);
        }
        return lseek(fd(), 0, SEEK_SET) == 0;
    }

    // The content from the current offset on.
    std::string rest() const {
        std::string text;
        char buffer[4096];
        ssize_t n;
        while ((n = ::read(fd(), buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<std::size_t>(n));
        return text;
    }

    std::string whole() const { return lseek(fd(), 0, SEEK_SET) == 0 ? rest() : std::string(); }

private:
    std::FILE* file;
};

// Makes every folder and file below root (root included) the owner's to
// change, so that a test that took a permission away leaves nothing behind,
// then removes them all.
inline void removeTree(const std::string& root) {
    namespace fs = std::filesystem;
    std::error_code ignored;
    fs::permissions(root, fs::perms::owner_all, fs::perm_options::add, ignored);
    std::error_code ec;
    for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
        // A link's permissions are its target's: leave it alone.
        if (!it->is_symlink(ignored)) fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
    }
    fs::remove_all(root, ignored);
}

}  // namespace detail

// Runs program (searched on the path when it holds no slash) with args after
// its own name, in the folder dir, with stdinText as its standard input.
// prepare runs in the child just before the program replaces it (to set
// limits, signal dispositions or the environment). The standard streams go
// through unnamed files, so dir holds only what the program leaves there.
inline CommandRun runProgram(const std::string& program, const std::string& dir, const std::vector<std::string>& args,
                             const std::string& stdinText, const std::function<void()>& prepare = {}) {
    CommandRun run;
    detail::AnonymousFile in, out, err;
    if (in.fd() < 0 || out.fd() < 0 || err.fd() < 0 || !in.write(stdinText)) {
        ADD_FAILURE() << "cannot make the standard streams of " << program;
        return run;
    }
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        if (chdir(dir.c_str()) != 0) _exit(126);
        if (dup2(in.fd(), 0) < 0 || dup2(out.fd(), 1) < 0 || dup2(err.fd(), 2) < 0) _exit(126);
        if (prepare) prepare();
        execvp(program.c_str(), argv.data());
        _exit(127);
    }
    int raw = 0;
    if (pid > 0 && waitpid(pid, &raw, 0) == pid) {
        run.exited = WIFEXITED(raw);
        run.status = run.exited ? WEXITSTATUS(raw) : -1;
    } else {
        ADD_FAILURE() << "cannot run " << program;
    }
    // The program shared the offset of its standard input with in.
    run.unread = in.rest();
    run.out = out.whole();
    run.err = err.whole();
    return run;
}

// Runs the built command in dir.
inline CommandRun runCommand(const std::string& dir, const std::vector<std::string>& args,
                             const std::string& stdinText, const std::function<void()>& prepare = {}) {
    return runProgram(EIGENMODEL_BIN, dir, args, stdinText, prepare);
}

// A fresh folder under the temporary folder, by its canonical path, removed
// with everything in it when the sandbox goes.
class Sandbox {
public:
    Sandbox() {
        const std::string pattern = (std::filesystem::temp_directory_path() / "shapekit-XXXXXX").string();
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back('\0');
        if (const char* made = mkdtemp(name.data()))
            root = std::filesystem::canonical(made).string();
        else
            ADD_FAILURE() << "cannot make a folder like " << pattern;
    }
    ~Sandbox() {
        if (!root.empty()) detail::removeTree(root);
    }
    Sandbox(const Sandbox&) = delete;
    Sandbox& operator=(const Sandbox&) = delete;

    const std::string& path() const { return root; }
    // The path of name in the sandbox.
    std::string operator/(const std::string& name) const { return root + "/" + name; }

    // Makes the folder at the relative path with its parents; returns its path.
    std::string folder(const std::string& relative) const {
        std::error_code ec;
        std::filesystem::create_directories(*this / relative, ec);
        return *this / relative;
    }
    // Writes text as the file name; returns its path.
    std::string write(const std::string& name, const std::string& text) const {
        writeFile(*this / name, text);
        return *this / name;
    }
    std::string read(const std::string& name) const { return readFile(*this / name); }
    bool exists(const std::string& name) const {
        std::error_code ec;
        return std::filesystem::exists(std::filesystem::symlink_status(*this / name, ec));
    }

    // The names in the sandbox, or in a folder of it.
    std::set<std::string> names(const std::string& in = "") const {
        std::set<std::string> found;
        std::error_code ec;
        for (std::filesystem::directory_iterator it(in.empty() ? root : *this / in, ec), end; !ec && it != end;
             it.increment(ec))
            found.insert(it->path().filename().string());
        return found;
    }
    // The same with the content of each ("" for a folder).
    std::map<std::string, std::string> files(const std::string& in = "") const {
        std::map<std::string, std::string> found;
        const std::string prefix = in.empty() ? "" : in + "/";
        for (const std::string& name : names(in)) found[name] = read(prefix + name);
        return found;
    }

    // Runs the built command in the sandbox, or in a folder of it.
    CommandRun run(const std::vector<std::string>& args, const std::string& stdinText, const std::string& in = "",
                   const std::function<void()>& prepare = {}) const {
        return runCommand(in.empty() ? root : *this / in, args, stdinText, prepare);
    }

private:
    std::string root;
};

}  // namespace testkit

#endif
