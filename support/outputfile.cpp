#include "support/outputfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <locale>
#include <streambuf>
#include <system_error>

#include "support/fileinfo.h"

// A stream buffer over a file descriptor that keeps the errno of the first
// failed write. After a failure nothing more is written, so the file never
// has a gap in its text.
class OutputFile::Buffer : public std::streambuf {
public:
    Buffer() : space(new char[kSize]) { setp(space.get(), space.get() + kSize); }
    ~Buffer() override { closeFile(); }

    int fd = -1;
    int error = 0;

    // Hands the buffered text to the file; false once a write has failed.
    bool drain() {
        const char* p = pbase();
        const std::size_t n = static_cast<std::size_t>(pptr() - pbase());
        setp(space.get(), space.get() + kSize);
        return put(p, n);
    }
    // False (error set) when closing reports a failure, as a delayed write
    // error may be reported there. Closing after EINTR leaves nothing open.
    bool closeFile() {
        if (fd < 0) return true;
        const int r = ::close(fd);
        fd = -1;
        if (r != 0 && errno != EINTR) {
            if (error == 0) error = errno;
            failed = true;
            return false;
        }
        return true;
    }

protected:
    int_type overflow(int_type c) override {
        if (!drain()) return traits_type::eof();
        if (!traits_type::eq_int_type(c, traits_type::eof())) {
            *pptr() = traits_type::to_char_type(c);
            pbump(1);
        }
        return traits_type::not_eof(c);
    }
    std::streamsize xsputn(const char* s, std::streamsize n) override {
        if (n > epptr() - pptr()) {
            if (!drain()) return 0;
            // A piece as large as the buffer goes straight to the file.
            if (n >= kSize) return put(s, static_cast<std::size_t>(n)) ? n : 0;
        }
        std::memcpy(pptr(), s, static_cast<std::size_t>(n));
        pbump(static_cast<int>(n));
        return n;
    }
    int sync() override { return drain() ? 0 : -1; }

private:
    static constexpr std::streamsize kSize = std::streamsize(1) << 16;

    bool put(const char* p, std::size_t n) {
        if (failed || fd < 0) return n == 0 && !failed;
        while (n > 0) {
            const ssize_t w = ::write(fd, p, n);
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) {
                if (w < 0) error = errno;
                failed = true;
                return false;
            }
            p += w;
            n -= static_cast<std::size_t>(w);
        }
        return true;
    }

    std::unique_ptr<char[]> space;
    bool failed = false;
};

namespace {

// Links followed before giving up, as the system's own limit.
const int kMaxLinks = 40;
// Characters of the file name kept in the temporary's name, so that the
// temporary's name stays within the system's limit on names.
const std::size_t kKeptNameLength = 200;

// The file that path names once symbolic links are followed, and whether it
// exists (st then describes it). False when the links cannot be followed (a
// loop, a folder that cannot be searched): the caller then writes straight
// to the path, and opening it reports why.
bool followLinks(const std::string& path, std::string& target, struct stat& st, bool& exists) {
    target = path;
    for (int hops = 0; hops <= kMaxLinks; ++hops) {
        if (::lstat(target.c_str(), &st) != 0) {
            exists = false;
            return errno == ENOENT;
        }
        if (!S_ISLNK(st.st_mode)) {
            exists = true;
            return true;
        }
        std::string link(st.st_size > 0 ? static_cast<std::size_t>(st.st_size) + 1 : PATH_MAX, '\0');
        const ssize_t n = ::readlink(target.c_str(), &link[0], link.size());
        if (n < 0 || static_cast<std::size_t>(n) >= link.size()) return false;
        link.resize(static_cast<std::size_t>(n));
        target = !link.empty() && link[0] == '/' ? link : FileInfo::dirName(target) + link;
    }
    return false;
}

// The temporary that a signal handler removes: its path, complete in
// pendingPath whenever pending is 1. The path is written while pending is 0,
// so that a handler never reads half a path; a path too long for the buffer
// is not published (no file can be created under it anyway).
char pendingPath[PATH_MAX + 1];
volatile std::sig_atomic_t pending = 0;

void publish(const std::string& name) {
    pending = 0;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    if (name.size() >= sizeof pendingPath) return;
    std::memcpy(pendingPath, name.c_str(), name.size() + 1);
    std::atomic_signal_fence(std::memory_order_seq_cst);
    pending = 1;
}

// Once name is renamed or removed; a later temporary may have replaced it.
void withdraw(const std::string& name) {
    if (pending && name == pendingPath) pending = 0;
}

// A new, empty temporary beside target, open for writing, with the
// permission bits of existing when given (else those of a plain creation);
// -1 when the folder does not let one be created. name receives its path,
// published before the file is created, so that no moment passes in which
// the file exists unpublished (a file already under the name can only be a
// temporary left by an earlier process of the same number).
int createTemporary(const std::string& target, const struct stat* existing, std::string& name) {
    static unsigned counter = 0;
    const std::string stem = FileInfo::dirName(target) + "." + FileInfo::fileName(target).substr(0, kKeptNameLength) +
                             "." + std::to_string(static_cast<long>(::getpid())) + "-";
    for (int attempt = 0; attempt < 100; ++attempt) {
        name = stem + std::to_string(counter++) + ".tmp";
        publish(name);
        const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            if (existing && ::fchmod(fd, existing->st_mode & 07777) != 0) {
                ::close(fd);
                ::unlink(name.c_str());
                break;
            }
            return fd;
        }
        const int error = errno;
        withdraw(name);
        if (error != EEXIST) break;
    }
    withdraw(name);
    name.clear();
    return -1;
}

// The errno with which opening path itself for writing (O_CREAT | O_TRUNC)
// would fail, told without emptying an existing file or leaving a new one: a
// file created by the probe is removed at once. Something already under the
// name that O_EXCL does not look through (a link) is opened as it is, without
// creating or emptying it; a pipe without a reader counts as opening (the
// open would wait for one).
int directOpenError(const std::string& path) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd >= 0) {
        ::close(fd);
        ::unlink(path.c_str());
        return 0;
    }
    if (errno != EEXIST) return errno;
    fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd >= 0) {
        ::close(fd);
        return 0;
    }
    return errno == ENXIO ? 0 : errno;
}

// Whether the constructor writes path through a temporary beside target.
bool replaceable(bool exists, const std::string& target, const struct stat& st) {
    // A file that may not be written is opened as before, which refuses it.
    return !exists || (S_ISREG(st.st_mode) && ::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) == 0);
}

// Whether the constructor writes path through a temporary beside what its
// links lead to (target, whose status st is when it exists).
bool writtenViaTemporary(const std::string& path, std::string& target, struct stat& st, bool& exists) {
    return !FileInfo::fileName(path).empty() && followLinks(path, target, st, exists) &&
           replaceable(exists, target, st);
}

}  // namespace

OutputFile::OutputFile(const std::string& path) : buffer(new Buffer()), os(buffer.get()) {
    os.imbue(std::locale::classic());
    std::string resolved;
    struct stat st;
    bool exists = false;
    if (writtenViaTemporary(path, resolved, st, exists)) {
        buffer->fd = createTemporary(resolved, exists ? &st : nullptr, temporary);
        if (buffer->fd >= 0) target = resolved;
    }
    if (buffer->fd < 0) {
        buffer->fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        if (buffer->fd < 0) {
            buffer->error = errno;
            os.setstate(std::ios::badbit);
        }
    }
}

bool OutputFile::targetExists(const std::string& path) {
    std::string resolved;
    struct stat st;
    bool exists = false;
    followLinks(path, resolved, st, exists);
    return exists;
}

bool OutputFile::opensInPlace(const std::string& path) {
    std::string resolved;
    struct stat st;
    bool exists = false;
    return !writtenViaTemporary(path, resolved, st, exists);
}

bool OutputFile::isLink(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

int OutputFile::openError(const std::string& path) {
    std::string resolved;
    struct stat st;
    bool exists = false;
    // Where the constructor opens the path itself because its links cannot be
    // followed (a loop, a folder reached through a file or that cannot be
    // searched, a name too long), the open meets what the walk met.
    if (FileInfo::fileName(path).empty() || !followLinks(path, resolved, st, exists)) return directOpenError(path);
    if (exists && !S_ISREG(st.st_mode)) return S_ISDIR(st.st_mode) ? EISDIR : 0;
    if (replaceable(exists, resolved, st)) {
        std::string name;
        const int fd = createTemporary(resolved, nullptr, name);
        if (fd >= 0) {
            ::close(fd);
            ::unlink(name.c_str());
            withdraw(name);
            return 0;
        }
    }
    // Where the constructor opens the path itself: a new file is created and
    // removed, an existing one opened without O_TRUNC.
    const int fd = exists ? ::open(resolved.c_str(), O_WRONLY | O_CLOEXEC)
                          : ::open(resolved.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) return errno == EEXIST ? 0 : errno;
    ::close(fd);
    if (!exists) ::unlink(resolved.c_str());
    return 0;
}

std::string OutputFile::reasonOf(int error) {
    return error != 0 ? std::system_category().message(error) : std::string();
}

void OutputFile::removePendingTemporary() noexcept {
    if (pending) ::unlink(pendingPath);
}

OutputFile::~OutputFile() {
    buffer->closeFile();
    if (!temporary.empty()) {
        ::unlink(temporary.c_str());
        withdraw(temporary);
    }
}

bool OutputFile::isOpen() const { return buffer->fd >= 0; }

bool OutputFile::commit() {
    // A writer may have left its exception mask on the stream.
    os.exceptions(std::ios::goodbit);
    if (buffer->fd < 0) return false;
    os.flush();
    bool ok = !os.fail();
    if (!buffer->closeFile()) ok = false;
    if (ok && !temporary.empty()) {
        if (::rename(temporary.c_str(), target.c_str()) != 0) {
            buffer->error = errno;
            ok = false;
        } else {
            withdraw(temporary);
            temporary.clear();
        }
    }
    if (!ok && !temporary.empty()) {
        ::unlink(temporary.c_str());
        withdraw(temporary);
        temporary.clear();
    }
    return ok;
}

int OutputFile::error() const { return buffer->error; }

std::string OutputFile::reason() const { return reasonOf(buffer->error); }
