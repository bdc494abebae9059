#include "support/inputfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

InputFile::InputFile(const std::string& path) : fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC)), error(0), size(-1) {
    if (fd < 0) {
        error = errno;
        return;
    }
    struct stat st;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) size = static_cast<long long>(st.st_size);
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

std::size_t InputFile::readSome(char* to, std::size_t n) {
    while (!failed()) {
        const ssize_t r = ::read(fd, to, n);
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
        step = text.size();
    }
}

std::string InputFile::reason() const {
    return error != 0 ? std::system_category().message(error) : std::string();
}
