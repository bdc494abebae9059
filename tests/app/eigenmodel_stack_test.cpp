// End-to-end runs of the eigenmodel command on stacked shapes: the built
// binary runs in a private directory on stack files, and its output files are
// compared with the hand-computed result of a designed sample.

#include <gtest/gtest.h>

#include <array>
#include <sstream>
#include <string>
#include <vector>

#include "apptesting.h"
#include "common/sandbox.h"

using namespace testkit;

namespace {

// A stacked-shape file of the given type: two levels of one 2-D vertex each,
// (c0, c1) and (c2, c3).
std::string stackFile(int type, const std::array<int, 4>& c) {
    std::ostringstream text;
    text << "# " << type << "\n# 2\n# 2\n\n\n# 1\n" << c[0] << " " << c[1] << "\n\n\n# 1\n" << c[2] << " " << c[3]
         << "\n";
    return text.str();
}

// The designed sample with the amplitudes 57, 11, 7 and 1: its covariance
// (divided by 8) is diagonal with 3249, 121, 49 and 1 on it, so mode 0 moves
// coordinate 0 by 57 per standard deviation, mode 1 coordinate 1 by 11, and
// the cumulative proportion passes 0.95 at mode 1.
void runDesign(int type, const std::string& extension) {
    Sandbox dir;
    const int amplitude[4] = {57, 11, 7, 1};
    std::vector<std::string> names;
    for (int i = 0; i < 8; ++i) {
        names.push_back("s" + std::to_string(i) + extension);
        dir.write(names.back(), stackFile(type, designedShapes(amplitude)[i]));
    }
    const CommandRun run = dir.run(names, "run\n");
    ASSERT_TRUE(run.exited);
    ASSERT_EQ(run.status, 0) << run.err;

    const std::array<int, 4> average = {10, 20, 30, 40};
    EXPECT_EQ(dir.read("run_average" + extension), stackFile(type, average));
    const std::array<int, 4> plusOne = {67, 20, 30, 40};
    EXPECT_EQ(dir.read("run_mode0_+1sigma" + extension), stackFile(type, plusOne));
    const std::array<int, 4> minusTwo = {10, -2, 30, 40};
    EXPECT_EQ(dir.read("run_mode1_-2sigma" + extension), stackFile(type, minusTwo));
    EXPECT_FALSE(dir.exists("run_mode2_+1sigma" + extension));
    const std::string values = dir.read("run_eigenValues.data");
    EXPECT_EQ(values.substr(0, values.find('\n', values.find('\n') + 1) + 1),
              "eigenValues\tpropVariance\tcpropVariance\n3249.00\t0.950000\t0.950000\n");
}

}  // namespace

TEST(EigenmodelOnStacks, VertexStacks) {
    runDesign(7, ".vs");
}

TEST(EigenmodelOnStacks, CurveStacks) {
    runDesign(2, ".cs");
    runDesign(3, ".cs");
}

TEST(EigenmodelOnStacks, QuadMeshes) {
    runDesign(4, ".qm");
    runDesign(5, ".qm");
}
