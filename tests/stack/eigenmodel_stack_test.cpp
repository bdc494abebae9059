// End-to-end runs of the eigenmodel command on stacked shapes: the built
// binary runs in a private directory on stack files, and its output files are
// compared with the hand-computed result of a designed sample.

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "stacktesting.h"

#ifdef EIGENMODEL_BIN

using namespace stacktesting;

namespace {

// Sylvester-Hadamard sign: columns 1, 2, 4 and 7 of the 8 x 8 matrix are
// mutually orthogonal and sum to zero.
int hadamard(int i, int j) {
    int bits = i & j, parity = 0;
    for (; bits; bits >>= 1) parity ^= bits & 1;
    return parity ? -1 : 1;
}

// A stacked-shape file of the given type: two levels of one 2-D vertex each,
// (c0, c1) and (c2, c3).
std::string stackFile(int type, const int c[4]) {
    std::ostringstream text;
    text << "# " << type << "\n# 2\n# 2\n\n\n# 1\n" << c[0] << " " << c[1] << "\n\n\n# 1\n" << c[2] << " " << c[3]
         << "\n";
    return text.str();
}

// Eight shapes: coordinate a of shape i is mean[a] + sign(i, pattern a) *
// amplitude[a]. The covariance (divided by 8) is diagonal with the squared
// amplitudes 3249, 121, 49 and 1: mode 0 moves coordinate 0 by 57 per
// standard deviation, mode 1 coordinate 1 by 11, and the cumulative
// proportion passes 0.95 at mode 1.
void runDesign(int type, const std::string& extension) {
    TempDir dir;
    const int mean[4] = {10, 20, 30, 40};
    const int amplitude[4] = {57, 11, 7, 1};
    const int pattern[4] = {1, 2, 4, 7};
    std::string command = "cd '" + dir.path() + "' && echo run | '" + std::string(EIGENMODEL_BIN) + "'";
    for (int i = 0; i < 8; ++i) {
        int c[4];
        for (int a = 0; a < 4; ++a) c[a] = mean[a] + hadamard(i, pattern[a]) * amplitude[a];
        const std::string name = "s" + std::to_string(i) + extension;
        writeFile(dir / name, stackFile(type, c));
        command += " " + name;
    }
    command += " > out.txt 2> err.txt";
    const int raw = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(raw));
    ASSERT_EQ(WEXITSTATUS(raw), 0) << readFile(dir / "err.txt");

    const int average[4] = {10, 20, 30, 40};
    EXPECT_EQ(readFile(dir / ("run_average" + extension)), stackFile(type, average));
    const int plusOne[4] = {67, 20, 30, 40};
    EXPECT_EQ(readFile(dir / ("run_mode0_+1sigma" + extension)), stackFile(type, plusOne));
    const int minusTwo[4] = {10, -2, 30, 40};
    EXPECT_EQ(readFile(dir / ("run_mode1_-2sigma" + extension)), stackFile(type, minusTwo));
    EXPECT_FALSE(std::filesystem::exists(dir / ("run_mode2_+1sigma" + extension)));
    const std::string values = readFile(dir / "run_eigenValues.data");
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

#endif
