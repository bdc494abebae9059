// The command on each instruction set this processor has, pinned through
// the environment: every output byte is the same as with the set the
// kernels take by themselves, and a name that pins none is refused before
// the prompt.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "apptesting.h"
#include "common/instructionsets.h"
#include "common/sandbox.h"
#include "common/seededdata.h"
#include "linalg/rowkernels.h"

using apptesting::CommandBox;
using namespace testkit;

namespace {

const char* const kVariable = "SHAPEKIT_INSTRUCTION_SET";

// The environment of the command: the variable set to value, or unset.
std::function<void()> environment(const char* value) {
    return [value] {
        if (value == nullptr)
            unsetenv(kVariable);
        else
            setenv(kVariable, value, 1);
    };
}

// The example files of a folder, in order.
std::vector<std::string> examples(const std::string& folder, const std::string& prefix, const std::string& ext) {
    std::vector<std::string> paths;
    for (int i = 0; i < 100; ++i) {
        char number[8];
        std::snprintf(number, sizeof number, "%02d", i);
        const std::string path = std::string(SHAPEKIT_EXAMPLES) + "/" + folder + "/" + prefix + number + ext;
        if (!std::filesystem::exists(path)) break;
        paths.push_back(path);
    }
    return paths;
}

// n seeded 3-D point sets of v vertices far from the origin, varying along
// three modes with a little noise, written into in/ as prefix000.vx ...
std::vector<std::string> pointSets(const CommandBox& box, const std::string& prefix, int n, int v) {
    seeded::Generator g(41);
    std::vector<double> base(3 * v), modes(9 * v);
    for (double& c : base) c = 1000 + 10 * g.uniform();
    for (double& c : modes) c = g.uniform();
    std::vector<std::string> paths;
    for (int i = 0; i < n; ++i) {
        const double amplitude[3] = {5 * g.uniform(), 2 * g.uniform(), g.uniform()};
        std::string text = "# 6\n# 3\n# " + std::to_string(v) + "\n";
        for (int k = 0; k < v; ++k) {
            for (int c = 0; c < 3; ++c) {
                double x = base[3 * k + c] + 0.01 * g.uniform();
                for (int m = 0; m < 3; ++m) x += amplitude[m] * modes[(m * v + k) * 3 + c];
                char field[32];
                std::snprintf(field, sizeof field, c == 0 ? "%.9g" : " %.9g", x);
                text += field;
            }
            text += "\n";
        }
        char name[32];
        std::snprintf(name, sizeof name, "%s%03d.vx", prefix.c_str(), i);
        paths.push_back(box.input(name));
        writeFile(paths.back(), text);
    }
    return paths;
}

// Both forms of the PCA on the three example kinds and on larger sets: a
// reduced form of 70 shapes (two whole groups of tile lanes and a short
// one, tiles of every size of rows) of 2,400 coordinates (two panel bands),
// and a full form of 150 shapes of 36 coordinates.
TEST(InstructionSetCommand, EverySetWritesTheSameBytesAsTheChosenOne) {
    CommandBox box;
    const std::map<std::string, std::vector<std::string>> inputs = {
        {"landmarks", examples("landmarks", "landmarks_", ".vx")},
        {"outlines", examples("outlines", "outline_", ".cv")},
        {"spheres", examples("spheres", "sphere_", ".tm")},
        {"reduced", pointSets(box, "r", 70, 800)},
        {"full", pointSets(box, "f", 150, 12)}};
    for (const auto& [label, paths] : inputs) {
        SCOPED_TRACE(label);
        ASSERT_GE(paths.size(), 2u);
        box.folder("work/" + label);
        const CommandRun chosen = box.run(paths, "run\n", environment(nullptr), label);
        ASSERT_EQ(chosen.status, 0) << chosen.err;
        const std::map<std::string, std::string> expected = box.files("work/" + label);
        ASSERT_GE(expected.size(), 7u);
        // An empty value pins nothing, as "VAR= command" leaves it.
        std::vector<const char*> values = {""};
        for (const rowkernels::InstructionSet set : availableInstructionSets())
            values.push_back(rowkernels::instructionSetName(set));
        for (const char* value : values) {
            SCOPED_TRACE(std::string(kVariable) + "=" + value);
            const std::string folder = label + "/" + (*value ? value : "empty");
            box.folder("work/" + folder);
            const CommandRun pinned = box.run(paths, "run\n", environment(value), folder);
            ASSERT_EQ(pinned.status, 0) << pinned.err;
            EXPECT_EQ(pinned.out, chosen.out);
            EXPECT_TRUE(box.files("work/" + folder) == expected);
        }
    }
}

// A value that names no set, and a set this processor lacks, end the run
// with the error before the prompt, standard input unread, nothing written.
TEST(InstructionSetCommand, ASetThatCannotBePinnedIsRefusedBeforeThePrompt) {
    CommandBox box;
    const std::vector<std::string> paths = examples("landmarks", "landmarks_", ".vx");
    const std::string where = "  Where: InstructionSet rowkernels::getInstructionSet()\n";
    std::map<std::string, std::string> refusals = {
        {"avx3", "SHAPEKIT_INSTRUCTION_SET names no instruction set: 'avx3' (sse2, avx2 or avx512)"},
        {"AVX2", "SHAPEKIT_INSTRUCTION_SET names no instruction set: 'AVX2' (sse2, avx2 or avx512)"},
        {"avx2 ", "SHAPEKIT_INSTRUCTION_SET names no instruction set: 'avx2 ' (sse2, avx2 or avx512)"}};
    for (const rowkernels::InstructionSet set : {rowkernels::InstructionSet::AVX2, rowkernels::InstructionSet::AVX512})
        if (!rowkernels::isAvailable(set)) {
            const std::string name = rowkernels::instructionSetName(set);
            refusals[name] = "Instruction set '" + name +
                             "' named by SHAPEKIT_INSTRUCTION_SET is not available on this processor";
        }
    for (const auto& [value, what] : refusals) {
        SCOPED_TRACE(value);
        const CommandRun r = box.run(paths, "run\n", environment(value.c_str()));
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.unread, "run\n");
        EXPECT_NE(r.err.find("  What: " + what + "\n" + where), std::string::npos) << r.err;
        EXPECT_TRUE(box.outputs().empty());
    }
}

}  // namespace
