#ifndef SHAPEKIT_TESTS_COMMON_ORDINARYUSER_H
#define SHAPEKIT_TESTS_COMMON_ORDINARYUSER_H

// Permissions do not stop the super-user, so tests of what they refuse would
// have nothing to test when the suite runs as root. These helpers let such a
// test act as an ordinary user instead: the unprivileged "nobody" account
// (uid and gid 65534 where the system has none of that name) owns the files
// the test made, and the calls or the program under test run with its ids.
// When the suite already runs as an ordinary user, they do nothing.

#include <grp.h>
#include <pwd.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace testkit {

// The ids of the unprivileged account.
inline uid_t ordinaryUid() {
    const passwd* p = getpwnam("nobody");
    return p ? p->pw_uid : 65534;
}
inline gid_t ordinaryGid() {
    const passwd* p = getpwnam("nobody");
    return p ? p->pw_gid : 65534;
}

// Whether the suite runs as the super-user, whose files the helpers below
// hand over.
inline bool runningAsRoot() { return geteuid() == 0; }

// Gives root and everything below it to the unprivileged account (links
// themselves, not what they name), so that it meets the permission bits the
// test set as their owner would. Nothing happens when not running as root.
inline void handOver(const std::string& root) {
    if (!runningAsRoot()) return;
    namespace fs = std::filesystem;
    const uid_t uid = ordinaryUid();
    const gid_t gid = ordinaryGid();
    if (lchown(root.c_str(), uid, gid) != 0) return;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(root, fs::directory_options::none, ec), end; !ec && it != end;
         it.increment(ec))
        if (lchown(it->path().c_str(), uid, gid) != 0) return;
}

// For the child of a fork, just before it runs the program under test: takes
// the unprivileged account's ids for good. Nothing happens when not running
// as root; a child that cannot drop them ends at once with status 125.
inline void becomeOrdinaryUser() {
    if (!runningAsRoot()) return;
    const gid_t gid = ordinaryGid();
    if (setgroups(0, nullptr) != 0 || setgid(gid) != 0 || setuid(ordinaryUid()) != 0) _exit(125);
}

// While it lives, the process acts with the unprivileged account's effective
// ids; the real ids stay, so that the destructor takes the super-user's back.
// Nothing happens when not running as root. For a few calls made by the test
// itself, on files given to the account with handOver.
class AsOrdinaryUser {
public:
    AsOrdinaryUser() : active(runningAsRoot()) {
        if (!active) return;
        if (setegid(ordinaryGid()) != 0 || seteuid(ordinaryUid()) != 0) {
            restore();
            active = false;
            ok = false;
        }
    }
    ~AsOrdinaryUser() {
        if (active) restore();
    }
    AsOrdinaryUser(const AsOrdinaryUser&) = delete;
    AsOrdinaryUser& operator=(const AsOrdinaryUser&) = delete;

    // False when the ids could not be taken (the calls then run as before).
    bool taken() const { return ok; }

private:
    // The rest of the suite cannot run without the privileges it had.
    static void restore() {
        if (seteuid(0) != 0 || setegid(0) != 0) std::abort();
    }
    bool active;
    bool ok = true;
};

}  // namespace testkit

#endif
