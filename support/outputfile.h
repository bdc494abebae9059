#ifndef SHAPEKIT_SUPPORT_OUTPUTFILE_H
#define SHAPEKIT_SUPPORT_OUTPUTFILE_H

#include <memory>
#include <ostream>
#include <string>

// A file written whole or not at all. The text goes to a temporary in the
// folder of the file and replaces the file by a rename in commit(), once it
// has all been written and closed without error; until then, and after any
// failure, an earlier file of that name stays as it was and the temporary is
// removed.
//
// A symbolic link is followed: the file it names is replaced and the link
// stays. A file being replaced keeps its permission bits; a new one gets
// those a plain creation gives. The text goes straight to the path instead,
// emptying the file at opening as a plain output stream does, when the path
// names something other than a regular file (a device, a pipe), a regular
// file that may not be written, or a folder where no temporary can be
// created.
//
// The stream writes numbers in the classic format and has no exception mask
// of its own. Failures keep the operating system's reason (errno) for the
// error report.
//
// The temporary being written is published, path and all, for
// removePendingTemporary(), so that a signal ending the process can remove it.
class OutputFile {
public:
    explicit OutputFile(const std::string& path);
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    // Without a successful commit(): closes the file and removes the
    // temporary; a file written straight to its path stays as written.
    ~OutputFile();

    // False when the file could not be opened; error() tells why.
    bool isOpen() const;
    std::ostream& stream() { return os; }
    // Writes out what the stream holds, closes the file and, for a temporary,
    // renames it over the file. False when the stream has failed or any of
    // these steps fails; the temporary is then removed.
    bool commit();
    // Whether writing to path would replace a file: something exists at path
    // once its symbolic links are followed, whether it can be read or not (a
    // dangling link names nothing). Every refusal to overwrite asks this.
    static bool targetExists(const std::string& path);
    // Whether the constructor would open what stands at path itself rather
    // than write a temporary beside it: something other than a regular file
    // that may be written (a folder, a file that may not be written, a
    // device, a pipe), or a path whose links cannot be followed. Looks the
    // path up only.
    static bool opensInPlace(const std::string& path);
    // Whether path is a symbolic link, dangling or not: the constructor
    // follows it, so the file written may lie in another folder than path's
    // own, which may be missing or closed. Looks the path up only.
    static bool isLink(const std::string& path);
    // The errno with which opening path would fail, told without writing
    // anything or leaving anything behind: a temporary (or, where none can be
    // made, the file itself when it does not exist) is created and removed,
    // an existing regular file is opened without being emptied. Paths whose
    // links cannot be followed (a loop of links, a folder reached through a
    // regular file or without search permission, a name too long) get the
    // errno that opening them meets. 0 when the open would succeed, and also
    // for a device or a pipe, which opening may block or disturb.
    static int openError(const std::string& path);
    // The operating system's text for an errno, empty for 0.
    static std::string reasonOf(int error);
    // Removes the temporary most recently created, unless it is already
    // renamed or removed; nothing else. Async-signal-safe: for a signal
    // handler that then ends the process.
    static void removePendingTemporary() noexcept;

    // Whether the text goes to a temporary rather than straight to the path.
    bool viaTemporary() const { return !temporary.empty(); }
    // errno of the first failed open, write, close or rename; 0 when none
    // failed or the stream failed for a reason of its own.
    int error() const;
    // The text of error(), empty when it is 0.
    std::string reason() const;

private:
    class Buffer;

    std::unique_ptr<Buffer> buffer;
    std::ostream os;
    std::string target;     // the file replaced by the rename
    std::string temporary;  // empty when writing straight to the path
};

#endif
