// The command under a 2 GiB address-space limit on files whose headers claim
// sizes no input can hold: it must refuse them with its own error and status
// 1, never by running out of memory on an allocation sized from the claim.

#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/resource.h>
#include <unistd.h>

#include <set>
#include <string>

#include "common/sandbox.h"
#include "common/sanitizer.h"

using namespace testkit;

namespace {

const rlim_t kAddressLimit = rlim_t(2) << 30;

struct Outcome {
    bool exited = false;
    int status = -1;
    std::string err;
    std::set<std::string> files;  // what the run left in its directory
};

// Runs the command on one input file, in a fresh folder holding only that
// file, with "run" on standard input and the address space limited. Under
// AddressSanitizer (which reserves terabytes of shadow memory, so no address
// limit can apply) the allocator is capped at the same size instead: any
// larger single request aborts with the sanitizer's report.
Outcome runLimited(const std::string& fileName, const std::string& text) {
    Sandbox box;
    box.write(fileName, text);
    const CommandRun run = box.run({fileName}, "run\n", "", [] {
#ifdef SHAPEKIT_UNDER_ASAN
        std::string opts = getenv("ASAN_OPTIONS") ? getenv("ASAN_OPTIONS") : "";
        opts += std::string(opts.empty() ? "" : ":") + "max_allocation_size_mb=2048:allocator_may_return_null=0";
        setenv("ASAN_OPTIONS", opts.c_str(), 1);
#else
        const rlimit limit{kAddressLimit, kAddressLimit};
        if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(126);
#endif
    });
    Outcome o;
    o.exited = run.exited;
    o.status = run.status;
    o.err = run.err;
    o.files = box.names();
    return o;
}

struct Claim {
    const char* name;
    const char* file;
    const char* text;
};

// Two billion vertices (or levels, or triangles), and a space dimension of two
// billion, for every kind the command loads. Each file is otherwise well
// formed and short.
const Claim kClaims[] = {
    {"point set, vertex count", "claim.vx", "# 6\n# 3\n# 2000000000\n0 0 0\n1 1 1\n"},
    {"point set, space dimension", "claim.vx", "# 6\n# 2000000000\n# 2\n0\n1\n"},
    {"point set, both", "claim.vx", "# 6\n# 2000000000\n# 2000000000\n0\n"},
    {"vertex stack, height", "claim.vs", "# 7\n# 3\n# 2000000000\n\n\n# 1\n0 0 0\n"},
    {"vertex stack, level size", "claim.vs", "# 7\n# 3\n# 1\n\n\n# 2000000000\n0 0 0\n"},
    {"vertex stack, later level size", "claim.vs", "# 7\n# 3\n# 2\n\n\n# 1\n0 0 0\n\n\n# 2000000000\n1 1 1\n"},
    {"vertex stack, space dimension", "claim.vs", "# 7\n# 2000000000\n# 1\n\n\n# 2\n0\n1\n"},
    {"curve, vertex count", "claim.cv", "# 0\n# 2\n# 2000000000\n0 0\n1 0\n1 1\n"},
    {"curve, space dimension", "claim.cv", "# 1\n# 2000000000\n# 2\n0\n1\n"},
    {"triangle mesh, vertex count", "claim.tm", "# 8\n# 3\n# 2000000000\n0 0 0 \n1 0 0 \n0 1 0 \n# 1\n0 1 2\n# 0\n"},
    {"triangle mesh, triangle count", "claim.tm", "# 8\n# 3\n# 3\n0 0 0 \n1 0 0 \n0 1 0 \n# 2000000000\n0 1 2\n# 0\n"},
    {"triangle mesh, space dimension", "claim.tm", "# 8\n# 2000000000\n# 3\n0 \n1 \n2 \n# 1\n0 1 2\n# 0\n"},
    {"curve stack, level size", "claim.cs", "# 2\n# 2\n# 1\n\n\n# 2000000000\n0 0\n1 0\n"},
    {"curve stack, space dimension", "claim.cs", "# 3\n# 2000000000\n# 1\n\n\n# 2\n0\n1\n"},
    {"quad mesh, height", "claim.qm", "# 4\n# 3\n# 2000000000\n\n\n# 3\n0 0 0\n1 0 0\n0 1 0\n"},
    {"quad mesh, space dimension", "claim.qm", "# 5\n# 2000000000\n# 1\n\n\n# 2\n0\n1\n"},
};

TEST(CommandLimits, ClaimedSizesEndWithTheSystemsErrorUnderAnAddressLimit) {
    for (const Claim& c : kClaims) {
        SCOPED_TRACE(c.name);
        const Outcome o = runLimited(c.file, c.text);
        ASSERT_TRUE(o.exited) << "killed by a signal; standard error:\n" << o.err;
        EXPECT_EQ(o.status, 1) << o.err;
        // The command's own error: the error classes print a where line; an
        // exhausted allocator gives a standard exception (no where line) or a
        // sanitizer report.
        EXPECT_EQ(o.err.rfind("Exception raised:\n  What: ", 0), 0u) << o.err;
        EXPECT_NE(o.err.find("\n  Where: "), std::string::npos) << o.err;
        EXPECT_EQ(o.err.find("bad_alloc"), std::string::npos) << o.err;
        EXPECT_EQ(o.err.find("Sanitizer"), std::string::npos) << o.err;
        EXPECT_EQ(o.files, std::set<std::string>{c.file}) << "the run wrote output";
    }
}

// The limit leaves room for an ordinary run, so the refusals above come from
// the readers and not from the limit.
TEST(CommandLimits, AnOrdinaryRunSucceedsUnderTheSameLimit) {
    const Outcome o = runLimited("one.vx", "# 6\n# 2\n# 3\n0 0\n1 0\n0 1\n");
    ASSERT_TRUE(o.exited) << o.err;
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_TRUE(o.files.count("run_average.vx")) << o.err;
}

}  // namespace
