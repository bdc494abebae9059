#ifndef SHAPEKIT_SUPPORT_FILEINFO_H
#define SHAPEKIT_SUPPORT_FILEINFO_H

#include <string>
#include <vector>

// String operations on file paths. Each exists as a static function on a given
// path and, where it makes sense, as a const member on the stored path. Any
// string is accepted; nothing is raised.
class FileInfo {
public:
    explicit FileInfo(const std::string& path);
    ~FileInfo();

    // True when the file can be opened for reading (missing or unreadable
    // files give false). Nothing is read.
    static bool fileExists(const std::string& path);
    bool fileExists() const;

    // The part after the last "/" (the whole path when there is none).
    static std::string fileName(const std::string& path);
    std::string fileName() const;

    // The file name without its last suffix: "archive.tar" for
    // "dir/archive.tar.gz", "" for ".hidden".
    static std::string baseName(const std::string& path);
    std::string baseName() const;

    // The text after the last "." of the file name, "" when it has none.
    static std::string suffixName(const std::string& path);
    std::string suffixName() const;

    // The path up to and including its last "/", "" when there is none.
    static std::string dirName(const std::string& path);
    std::string dirName() const;

    // Absolute: not empty and starting with "/". The empty path is relative.
    static bool isAbsolutePath(const std::string& path);
    bool isAbsolutePath() const;
    static bool isRelativePath(const std::string& path);
    bool isRelativePath() const;

    // The non-empty components between "/" separators, simplified with
    // simplifyPath(tokens). Whether the path was absolute is not recorded.
    static std::vector<std::string> tokenize(const std::string& path);

    // Removes "." components and cancels each name followed by ".."; leading
    // ".." components stay. Writes trace lines for every step.
    static void simplifyPath(std::vector<std::string>& tokens);

    // Joins components, each followed by "/", behind a leading "/" unless the
    // first component is "." or "..". The empty list gives "".
    static std::string detokenize(const std::vector<std::string>& tokens);

    // The simplified form of path, naming the same file (symbolic links aside):
    // a relative path stays relative ("a/./b" gives "a/b/", "a/.." gives ""),
    // an absolute path stays absolute and cannot climb above the root
    // ("/../a" gives "/a/", "/x/.." gives "/"). Non-empty results end in "/".
    static std::string simplifyPath(const std::string& path);

    // The path of target relative to the directory source, e.g. "../c/d/" from
    // "/a/b" to "/a/c/d"; "" for the same directory. A relative target comes
    // back unchanged. Both paths are resolved with realpath; one that cannot be
    // resolved (it does not exist) is resolved lexically instead, from the
    // current directory. An empty source stands for the current directory.
    // The call is traced on standard output.
    static std::string relativePath(const std::string& source, const std::string& target);
    // The same with the stored path as the source.
    std::string relativePath(const std::string& target) const;

private:
    std::string path;
};

#endif
