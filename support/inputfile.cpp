/*
 * Wraps one POSIX descriptor, opened read-only in the constructor and closed in the destructor,
 * and keeps the errno of a failed call in error. failed() then stops every read loop. Sequential
 * reads share the descriptor's position, while readAt, endOffset and dataAfter put it back as they
 * found it.
 */
#include "support/inputfile.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <limits>
#include <system_error>

InputFile::InputFile(const std::string& path)
    : fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC)), error(0), size(-1), canSeek(false) {
    if (fd < 0) {
        error = errno;
        return;
    }
    struct stat st;
    // Only a regular file's size is kept; for pipes and devices st_size tells nothing, so size
    // stays -1.
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) size = static_cast<long long>(st.st_size);
    // Asking for the current position tells pipes, sockets and terminals apart, since lseek fails
    // on them.
    canSeek = ::lseek(fd, 0, SEEK_CUR) >= 0;
}

InputFile::~InputFile() {
    if (fd >= 0) ::close(fd);
}

std::size_t InputFile::read(char* to, std::size_t n) {
    std::size_t got = 0;
    while (got < n) {
        const std::size_t r = readSome(to + got, n - got);
        if (r == 0) break;
        got += r;
    }
    return got;
}

std::size_t InputFile::readInto(char* to, std::size_t n, bool& refused) {
    refused = false;
    const int before = error;
    const std::size_t got = read(to, n);
    // Only an EFAULT raised by this call becomes refused; an earlier error stays, and read then
    // returns at once.
    if (error == EFAULT && before == 0) {
        error = 0;
        refused = true;
    }
    return got;
}

std::size_t InputFile::readSome(char* to, std::size_t n) {
    while (!failed()) {
        const ssize_t r = ::read(fd, to, n);
        // A read interrupted by a signal is retried; any other failure is stored, which makes
        // failed() true and ends the loop.
        if (r >= 0) return static_cast<std::size_t>(r);
        if (errno != EINTR) error = errno;
    }
    return 0;
}

bool InputFile::readAll(std::string& text) {
    // One read past the expected size meets the end of the file.
    std::size_t step = size >= 0 ? static_cast<std::size_t>(size) + 1 : std::size_t(1) << 16;
    for (;;) {
        const std::size_t old = text.size();
        text.resize(old + step);
        const std::size_t got = read(&text[old], step);
        text.resize(old + got);
        if (got < step) return !failed();
        // Each full read doubles the text: with an unknown size, 65536 bytes, then 131072 more,
        // and so on.
        step = text.size();
    }
}

bool InputFile::seekTo(long long offset) {
    // The exact offset must come back, so a partial or failed seek counts as refused.
    return canSeek && offset >= 0 && ::lseek(fd, static_cast<off_t>(offset), SEEK_SET) == static_cast<off_t>(offset);
}

long long InputFile::endOffset() const {
    if (!canSeek) return -1;
    struct stat st;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) return static_cast<long long>(st.st_size);
    // Not a regular file: where the system puts its end, the position kept.
    const off_t here = ::lseek(fd, 0, SEEK_CUR);
    const off_t end = ::lseek(fd, 0, SEEK_END);
    if (here >= 0) ::lseek(fd, here, SEEK_SET);
    return end >= 0 ? static_cast<long long>(end) : -1;
}

std::size_t InputFile::readAt(long long offset, char* to, std::size_t n) {
    std::size_t got = 0;
    while (got < n && !failed()) {
        // pread takes the offset itself and leaves the descriptor's position alone; each round
        // asks for the rest at offset + got.
        const ssize_t r = ::pread(fd, to + got, n - got, static_cast<off_t>(offset) + static_cast<off_t>(got));
        if (r > 0) got += static_cast<std::size_t>(r);
        else if (r == 0) break;
        else if (errno != EINTR) error = errno;
    }
    return got;
}

bool InputFile::dataAfter(long long offset, long long& begin, long long& end) {
    begin = offset;
    end = std::numeric_limits<long long>::max();
    if (!canSeek) return true;
    const off_t here = ::lseek(fd, 0, SEEK_CUR);
    bool found = true;
    // SEEK_DATA and SEEK_HOLE move the position, so it is saved above and restored below.
    const off_t data = ::lseek(fd, static_cast<off_t>(offset), SEEK_DATA);
    if (data >= 0) {
        begin = static_cast<long long>(data);
        const off_t hole = ::lseek(fd, data, SEEK_HOLE);
        if (hole >= 0) end = static_cast<long long>(hole);
    } else if (errno == ENXIO) {
        // No data at or after offset.
        found = false;
    }
    // Other failures: holes are not told, everything is data.
    if (here >= 0) ::lseek(fd, here, SEEK_SET);
    return found;
}

long long InputFile::pending() const {
    int n = 0;
    // FIONREAD is asked only of a descriptor that cannot seek; a failed or negative answer gives
    // 0.
    if (canSeek || fd < 0 || ::ioctl(fd, FIONREAD, &n) != 0 || n < 0) return 0;
    return n;
}

std::string InputFile::reason() const {
    return error != 0 ? std::system_category().message(error) : std::string();
}
