#ifndef SHAPEKIT_TESTS_COMMON_UNREADABLEFILES_H
#define SHAPEKIT_TESTS_COMMON_UNREADABLEFILES_H

// Things in the file system that exist but cannot be opened for reading: a
// bound Unix socket (which nobody, not even the super-user, can open as a
// file) and, for other users than the super-user, a file without read
// permission holding "kept". Both are made in a given folder; the socket is
// closed with the object, the folder is the caller's to remove.

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

class UnreadableFiles {
public:
    // Named "socket" and "locked", each followed by extension.
    UnreadableFiles(const std::string& dir, const std::string& extension) : socketPath(dir + "/socket" + extension) {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        if (fd >= 0 && socketPath.size() < sizeof address.sun_path) {
            std::snprintf(address.sun_path, sizeof address.sun_path, "%s", socketPath.c_str());
            if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) all.push_back(socketPath);
        }
        if (geteuid() != 0) {
            const std::string locked = dir + "/locked" + extension;
            std::ofstream(locked) << "kept";
            if (::chmod(locked.c_str(), 0200) == 0) all.push_back(locked);
        }
    }
    ~UnreadableFiles() {
        if (fd >= 0) ::close(fd);
    }
    UnreadableFiles(const UnreadableFiles&) = delete;
    UnreadableFiles& operator=(const UnreadableFiles&) = delete;

    // Whether the socket is there; made() lists it first when it is.
    bool hasSocket() const { return !all.empty() && all.front() == socketPath; }
    const std::vector<std::string>& made() const { return all; }
    // Whether the socket is still a socket.
    bool socketKept() const {
        struct stat st;
        return ::lstat(socketPath.c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
    }

private:
    std::string socketPath;
    int fd = -1;
    std::vector<std::string> all;
};

#endif
