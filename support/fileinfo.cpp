/*
 * Treats file paths as plain strings: it splits them into components, cancels "." and ".." among
 * them, joins them back and derives the path of one directory as seen from another. tokenize
 * always simplifies what it splits, so the string simplifyPath and canonicalTokens only restore
 * what it loses for absolute paths, by dropping leading "..". relativePath resolves both ends
 * through realpath first, and it and the component simplifier trace their work on standard output.
 */
#include "support/fileinfo.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <iostream>

#include <unistd.h>

#include "support/inputfile.h"
#include "support/trace.h"

namespace {

// Drops the ".." components that a simplified absolute path keeps at its
// front: the root is its own parent.
void dropLeadingParents(std::vector<std::string>& tokens) {
    std::size_t k = 0;
    while (k < tokens.size() && tokens[k] == "..") ++k;
    // Only the run at the front can exist: after simplifyPath a ".." never follows a name, so
    // ["..", "..", "a"] becomes ["a"].
    tokens.erase(tokens.begin(), tokens.begin() + static_cast<std::ptrdiff_t>(k));
}

std::string currentDirectory() {
    std::vector<char> buffer(PATH_MAX + 1);
    // getcwd fails with ERANGE while the buffer is too small, so the buffer is doubled and the
    // call retried; any other failure gives the root.
    while (getcwd(buffer.data(), buffer.size()) == nullptr) {
        if (errno != ERANGE) return "/";
        buffer.resize(buffer.size() * 2);
    }
    return std::string(buffer.data());
}

// The components of the canonical absolute form of path. realpath resolves
// links and needs the path to exist; when it fails the path is resolved
// lexically against the current directory.
std::vector<std::string> canonicalTokens(const std::string& path) {
    std::string absolute;
    // realpath with a null buffer allocates its result with malloc, hence the free.
    if (char* resolved = realpath(path.c_str(), nullptr)) {
        absolute = resolved;
        std::free(resolved);
    } else if (FileInfo::isAbsolutePath(path)) {
        absolute = path;
    } else {
        // A relative path that does not resolve is joined to the current directory: "x/y" in "/w"
        // gives "/w/x/y".
        absolute = currentDirectory() + "/" + path;
    }
    std::vector<std::string> tokens = FileInfo::tokenize(absolute);
    // Leading ".." left by tokenize name the root itself in an absolute path: "/../a" gives ["a"].
    dropLeadingParents(tokens);
    return tokens;
}

// Writes the leave line however the traced function ends.
class TraceScope {
public:
    explicit TraceScope(const char* name) : name(name) { Trace::enterFunction(name); }
    ~TraceScope() { Trace::leaveFunction(name); }
    TraceScope(const TraceScope&) = delete;
    TraceScope& operator=(const TraceScope&) = delete;

private:
    const char* name;
};

}  // namespace

FileInfo::FileInfo(const std::string& p) : path(p) {}
FileInfo::~FileInfo() = default;

// Tested by opening for reading, so an existing but unreadable file counts as missing while a
// directory, which opens, counts as existing.
bool FileInfo::fileExists(const std::string& p) {
    // Opened as every file the system reads is opened.
    return InputFile(p).isOpen();
}
bool FileInfo::fileExists() const { return fileExists(path); }

std::string FileInfo::fileName(const std::string& p) {
    const std::string::size_type slash = p.rfind('/');
    return slash == std::string::npos ? p : p.substr(slash + 1);
}
std::string FileInfo::fileName() const { return fileName(path); }

std::string FileInfo::baseName(const std::string& p) {
    const std::string name = fileName(p);
    const std::string::size_type dot = name.rfind('.');
    // The dot is searched in the file name only, so in "d.x/f" the dot of the directory leaves "f"
    // whole.
    return dot == std::string::npos ? name : name.substr(0, dot);
}
std::string FileInfo::baseName() const { return baseName(path); }

std::string FileInfo::suffixName(const std::string& p) {
    const std::string name = fileName(p);
    const std::string::size_type dot = name.rfind('.');
    return dot == std::string::npos ? std::string() : name.substr(dot + 1);
}
std::string FileInfo::suffixName() const { return suffixName(path); }

std::string FileInfo::dirName(const std::string& p) {
    const std::string::size_type slash = p.rfind('/');
    // The slash is kept: "a/b" gives "a/", "/f" gives "/".
    return slash == std::string::npos ? std::string() : p.substr(0, slash + 1);
}
std::string FileInfo::dirName() const { return dirName(path); }

bool FileInfo::isAbsolutePath(const std::string& p) { return !p.empty() && p[0] == '/'; }
bool FileInfo::isAbsolutePath() const { return isAbsolutePath(path); }
bool FileInfo::isRelativePath(const std::string& p) { return !isAbsolutePath(p); }
bool FileInfo::isRelativePath() const { return isRelativePath(path); }

std::vector<std::string> FileInfo::tokenize(const std::string& p) {
    std::vector<std::string> tokens;
    std::string::size_type i = 0;
    // Runs of slashes are skipped, so "//a///b/" gives the same components as "a/b".
    while (i < p.size()) {
        while (i < p.size() && p[i] == '/') ++i;
        const std::string::size_type start = i;
        while (i < p.size() && p[i] != '/') ++i;
        if (i > start) tokens.push_back(p.substr(start, i - start));
    }
    simplifyPath(tokens);
    return tokens;
}

void FileInfo::simplifyPath(std::vector<std::string>& tokens) {
    std::size_t t = 0;
    // After erasing "." t stays, as the next component moves into its place; after cancelling a
    // pair t steps back, since the name before may meet a later "..": ["a","b","..",".."] becomes
    // ["a",".."], then [].
    while (t < tokens.size()) {
        Trace::eval("tokens.size()");
        std::cout << tokens.size() << std::endl;
        Trace::eval("t");
        std::cout << t << std::endl;
        Trace::eval("tokens[t]");
        std::cout << tokens[t] << std::endl;

        // A ".." after another ".." stays, because that one could not be cancelled either; one at
        // index 0 has nothing to cancel.
        if (t > 0 && tokens[t] == ".." && tokens[t - 1] != "..") {
            tokens.erase(tokens.begin() + static_cast<std::ptrdiff_t>(t - 1),
                         tokens.begin() + static_cast<std::ptrdiff_t>(t + 1));
            --t;
        } else if (tokens[t] == ".") {
            tokens.erase(tokens.begin() + static_cast<std::ptrdiff_t>(t));
        } else {
            ++t;
        }
    }
}

std::string FileInfo::detokenize(const std::vector<std::string>& tokens) {
    std::string out;
    // Absoluteness is inferred from the first component: ["a","b"] gives "/a/b/", ["..","a"] gives
    // "../a/".
    if (!tokens.empty() && tokens[0] != ".." && tokens[0] != ".") out = "/";
    for (const std::string& token : tokens) out += token + "/";
    return out;
}

std::string FileInfo::simplifyPath(const std::string& p) {
    std::vector<std::string> tokens = tokenize(p);
    std::string out;
    // Leading ".." are dropped only for an absolute path; in a relative one they still climb, so
    // "../a" gives "../a/".
    if (isAbsolutePath(p)) {
        dropLeadingParents(tokens);
        out = "/";
    }
    for (const std::string& token : tokens) out += token + "/";
    return out;
}

std::string FileInfo::relativePath(const std::string& source, const std::string& target) {
    TraceScope scope("string FileInfo::relativePath(const string&, const string&)");
    Trace::eval("source");
    std::cout << source << std::endl;
    Trace::eval("target");
    std::cout << target << std::endl;

    std::string relpath;
    if (isRelativePath(target)) {
        relpath = target;
    } else {
        const std::vector<std::string> s = canonicalTokens(source.empty() ? "." : source);
        const std::vector<std::string> t = canonicalTokens(target);
        // k counts the shared leading components; each further source component becomes "../".
        // From "/a/b/c" to "/a": k = 1, two "../" and nothing appended, giving "../../".
        std::size_t k = 0;
        while (k < s.size() && k < t.size() && s[k] == t[k]) ++k;
        for (std::size_t i = k; i < s.size(); ++i) relpath += "../";
        for (std::size_t i = k; i < t.size(); ++i) relpath += t[i] + "/";
    }

    Trace::eval("relpath");
    std::cout << relpath << std::endl;
    return relpath;
}

std::string FileInfo::relativePath(const std::string& target) const { return relativePath(path, target); }
