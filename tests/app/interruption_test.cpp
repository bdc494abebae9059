// How the command ends when interrupted: a child process writes a file
// through its temporary with the command's handlers installed and raises a
// signal at a chosen point, so that the signal comes while the temporary
// exists (or, for contrast, after it is renamed), at no moment left to
// chance.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <set>
#include <string>

#include "app/interruption.h"
#include "common/sandbox.h"
#include "support/outputfile.h"

using namespace testkit;

namespace {

// More than the file's buffer holds, so part of it is in the temporary.
std::string longText() {
    std::string text;
    for (int k = 0; text.size() < 200000; ++k) text += "line " + std::to_string(k) + "\n";
    return text;
}

TEST(Interruption, TheTemporaryGoesAndTheSignalEndsTheProcess) {
    const struct {
        const char* label;
        int signal;
        bool ignored;      // ignored before the handlers are installed
        bool committed;    // the signal comes once the file is renamed into place
        bool ends;         // the process ends by the signal
        const char* text;  // the file's text afterwards
    } cases[] = {
        {"interrupted while writing", SIGINT, false, false, true, "earlier\n"},
        {"terminated while writing", SIGTERM, false, false, true, "earlier\n"},
        {"hung up while writing", SIGHUP, false, false, true, "earlier\n"},
        {"quit while writing", SIGQUIT, false, false, true, "earlier\n"},
        {"terminated after the rename", SIGTERM, false, true, true, nullptr},
        {"an ignored signal stays ignored", SIGINT, true, false, false, nullptr},
    };
    const std::string written = longText();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        Sandbox dir;
        const std::string path = dir / "out.txt";
        writeFile(path, "earlier\n");
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            // Whatever the test runner left: default actions, nothing blocked,
            // no core file for SIGQUIT.
            for (const int number : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) signal(number, SIG_DFL);
            const rlimit noCore{0, 0};
            setrlimit(RLIMIT_CORE, &noCore);
            sigset_t none;
            sigemptyset(&none);
            sigprocmask(SIG_SETMASK, &none, nullptr);
            if (c.ignored) signal(c.signal, SIG_IGN);
            interruption::removeTemporaryOnInterruption();
            OutputFile out(path);
            out.stream() << written;
            out.stream().flush();
            if (c.committed && !out.commit()) _exit(2);
            // The temporary beside the file, with text in it, unless renamed.
            if (dir.names().size() != (c.committed ? 1u : 2u)) _exit(3);
            raise(c.signal);
            if (!c.committed && !out.commit()) _exit(2);
            _exit(0);
        }
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        if (c.ends) {
            ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << (WIFEXITED(status) ? WEXITSTATUS(status) : -1);
            EXPECT_EQ(WTERMSIG(status), c.signal);
        } else {
            ASSERT_TRUE(WIFEXITED(status));
            EXPECT_EQ(WEXITSTATUS(status), 0);
        }
        EXPECT_EQ(dir.names(), std::set<std::string>{"out.txt"});
        EXPECT_EQ(readFile(path), c.text ? std::string(c.text) : written);
    }
}

}  // namespace
