#ifndef SHAPEKIT_TESTS_COMMON_BOUNDEDRUN_H
#define SHAPEKIT_TESTS_COMMON_BOUNDEDRUN_H

// Inputs larger than any test should write, and calls whose memory is held
// to a budget: a writer that feeds a FIFO until its reader goes, and a call
// run in a child process under an address-space limit.

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <fstream>
#include <functional>
#include <new>
#include <string>
#include <thread>

#include "common/procstatus.h"
#include "common/sanitizer.h"

namespace testkit {

// Writes `head` to the FIFO at path, then copies of `tail` until the reader
// closes its end or `cap` bytes are written in all, then `last`, and closes
// it.
class FifoWriter {
public:
    FifoWriter(const std::string& path, const std::string& head, const std::string& tail, long long cap,
               const std::string& last = "")
        : worker([=] {
              // A write to a pipe whose reader has gone fails with EPIPE
              // instead of stopping the process.
              sigset_t pipe;
              sigemptyset(&pipe);
              sigaddset(&pipe, SIGPIPE);
              pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
              const int fd = ::open(path.c_str(), O_WRONLY);
              if (fd < 0) return;
              bool open = send(fd, head);
              while (open && count < cap && !tail.empty()) open = send(fd, tail);
              if (open) send(fd, last);
              ::close(fd);
          }) {}
    ~FifoWriter() {
        if (worker.joinable()) worker.join();
    }
    FifoWriter(const FifoWriter&) = delete;
    FifoWriter& operator=(const FifoWriter&) = delete;
    // The bytes written, once the writer has stopped.
    long long written() {
        worker.join();
        return count;
    }

private:
    bool send(int fd, const std::string& bytes) {
        for (std::size_t done = 0; done < bytes.size();) {
            const ssize_t r = ::write(fd, bytes.data() + done, bytes.size() - done);
            if (r < 0 && errno == EINTR) continue;
            if (r <= 0) return false;
            done += static_cast<std::size_t>(r);
            count += r;
        }
        return true;
    }

    long long count = 0;
    std::thread worker;
};

// What call() returns, computed in a child process whose memory may grow by
// `budget` bytes beyond what it starts with: its address space is limited
// to that, and its peak resident size is compared with it (the only check
// under AddressSanitizer, which reserves its shadow memory up front, so that
// no address limit applies). "out of memory" when call() ran out of it,
// "over the budget" when its peak passed the budget, "no result" when the
// child died. alongside(), if given, runs in this process meanwhile (the
// writer of a FIFO that the child reads).
inline std::string withinMemory(std::size_t budget, const std::function<std::string()>& call,
                                const std::function<void()>& alongside = {}) {
    int channel[2];
    if (pipe(channel) != 0) return "no pipe";
    const pid_t pid = fork();
    if (pid == 0) {
        close(channel[0]);
        const long long size = statusKilobytes("VmSize");
        const long long resident = statusKilobytes("VmRSS");
#ifndef SHAPEKIT_UNDER_ASAN
        const rlim_t limit = static_cast<rlim_t>(size) * 1024 + budget;
        const rlimit l{limit, limit};
        if (size < 0 || setrlimit(RLIMIT_AS, &l) != 0) _exit(126);
#else
        (void)size;
#endif
        std::string result;
        try {
            result = call();
        } catch (const std::bad_alloc&) {
            result = "out of memory";
        } catch (...) {
            result = "an unexpected exception";
        }
        const long long peak = statusKilobytes("VmHWM");
        if (resident < 0 || peak < 0 || static_cast<std::size_t>(peak - resident) * 1024 > budget)
            result = "over the budget: " + std::to_string(peak - resident) + " kB";
        for (std::size_t done = 0; done < result.size();) {
            const ssize_t w = ::write(channel[1], result.data() + done, result.size() - done);
            if (w <= 0) break;
            done += static_cast<std::size_t>(w);
        }
        _exit(0);
    }
    close(channel[1]);
    if (pid < 0) {
        close(channel[0]);
        return "no child";
    }
    std::thread side;
    if (alongside) side = std::thread(alongside);
    std::string result;
    char buffer[4096];
    for (ssize_t r; (r = ::read(channel[0], buffer, sizeof buffer)) != 0;) {
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) break;
        result.append(buffer, static_cast<std::size_t>(r));
    }
    close(channel[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (side.joinable()) side.join();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "no result";
    return result;
}

}  // namespace testkit

#endif
