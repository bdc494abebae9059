#ifndef SHAPEKIT_SUPPORT_INPUTFILE_H
#define SHAPEKIT_SUPPORT_INPUTFILE_H

#include <cstddef>
#include <string>

// A file opened for reading through the operating system's own calls, so
// that a failed open or read keeps the system's reason (errno) for the error
// report. A folder opens but cannot be read ("Is a directory").
class InputFile {
public:
    explicit InputFile(const std::string& path);
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;
    ~InputFile();

    // False when the file could not be opened; reason() tells why.
    bool isOpen() const { return fd >= 0; }
    // The size of a regular file when it was opened, -1 for anything else.
    long long sizeHint() const { return size; }
    // Reads up to n bytes into to and returns how many were read: fewer than
    // n only at the end of the file or after a failure (failed()).
    std::size_t read(char* to, std::size_t n);
    // The same into a buffer of a caller's: a range that the system refuses
    // as not the process's (EFAULT, a count beyond the address space) stops
    // the reading with `refused` set, and is the caller's fault, not the
    // file's: failed() stays false.
    std::size_t readInto(char* to, std::size_t n, bool& refused);
    // Reads what one read of the system gives, up to n bytes (n above 0),
    // without waiting for more: from a pipe, what has been written so far.
    // 0 only at the end of the file or after a failure.
    std::size_t readSome(char* to, std::size_t n);
    // Appends the rest of the file to text; false after a failure.
    bool readAll(std::string& text);
    // Whether the file can be positioned (not a pipe, a socket or a
    // terminal).
    bool seekable() const { return canSeek; }
    // Moves the position of the next read to offset; false, nothing
    // changed, when the system refuses it.
    bool seekTo(long long offset);
    // The offset of the end of the file as it is now, -1 when it cannot be
    // told.
    long long endOffset() const;
    // Reads up to n bytes from offset on into to, leaving the position of
    // the next read as it was: fewer than n only at the end of the file or
    // after a failure (failed()).
    std::size_t readAt(long long offset, char* to, std::size_t n);
    // The stretch of data at or after offset in a file that may hold holes
    // (a sparse file, whose holes read as zeros and take no reading):
    // [begin, end), end the first hole after begin (the file's end, or the
    // largest offset when the system cannot tell holes). False when only a
    // hole, or nothing, lies after offset. The position of the next read is
    // left as it was.
    bool dataAfter(long long offset, long long& begin, long long& end);
    // The bytes that a pipe, a socket or a terminal holds ready to be read,
    // 0 when it cannot tell.
    long long pending() const;
    // Whether the open or a read failed.
    bool failed() const { return fd < 0 || error != 0; }
    // The text of the system's reason for the failure, empty when none.
    std::string reason() const;

private:
    int fd;
    int error;
    long long size;
    bool canSeek;
};

#endif
