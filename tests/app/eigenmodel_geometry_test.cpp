// End-to-end runs of the eigenmodel command on curves and triangle meshes:
// the built binary is run in a private directory and its files are checked.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "common/sandbox.h"

using namespace testkit;

namespace {

// The numbers of a shape file after its three header lines, in file order.
std::vector<double> numbersAfterHeader(const std::string& text) {
    std::istringstream is(text);
    std::string line;
    for (int k = 0; k < 3; ++k) std::getline(is, line);
    std::vector<double> out;
    double x;
    while (is >> x) out.push_back(x);
    return out;
}

TEST(EigenmodelGeometryTest, ClosedCurvesShiftedAlongOneAxis) {
    Sandbox box;
    // A 3-4-5 triangle shifted by +1, -1, +1, -1 along x: one mode, the
    // shift, of variance 3 (three vertices each moved by 1).
    const int shift[4] = {1, -1, 1, -1};
    std::vector<std::string> inputs;
    for (int i = 0; i < 4; ++i) {
        std::ostringstream text;
        text << "# 0\n# 2\n# 3\n" << shift[i] << " 0\n" << 4 + shift[i] << " 0\n" << shift[i] << " 3\n";
        inputs.push_back("c" + std::to_string(i) + ".cv");
        box.write(inputs.back(), text.str());
    }
    const CommandRun r = box.run(inputs, "run\n");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(box.read("run_average.cv"), "# 0\n# 2\n# 3\n0 0\n4 0\n0 3\n");
    std::istringstream values(box.read("run_eigenValues.data"));
    std::string header;
    std::getline(values, header);
    double eigenvalue = 0;
    values >> eigenvalue;
    EXPECT_NEAR(eigenvalue, 3.0, 1e-5);
    // Only mode 0; its +1 and -1 sigma shapes are the triangle shifted by one
    // unit either way (the sign of the mode is the decomposition's).
    EXPECT_FALSE(box.exists("run_mode1_+1sigma.cv"));
    const std::vector<double> plus = numbersAfterHeader(box.read("run_mode0_+1sigma.cv"));
    const std::vector<double> minus = numbersAfterHeader(box.read("run_mode0_-1sigma.cv"));
    ASSERT_EQ(plus.size(), 6u);
    ASSERT_EQ(minus.size(), 6u);
    const double s = plus[0] > 0 ? 1 : -1;
    const double expected[6] = {0, 0, 4, 0, 0, 3};
    for (int k = 0; k < 6; ++k) {
        const double d = k % 2 == 0 ? s : 0;
        EXPECT_NEAR(plus[k], expected[k] + d, 1e-5) << k;
        EXPECT_NEAR(minus[k], expected[k] - d, 1e-5) << k;
    }
    EXPECT_EQ(box.read("run_mode0_+2sigma.cv").substr(0, 4), "# 0\n");
}

TEST(EigenmodelGeometryTest, TriangleMeshesKeepTheFirstMeshTriangles) {
    Sandbox box;
    // One triangle lifted to z = 0, 2 and 4; the later meshes list their
    // corners in another order and the last one brings normals of its own.
    const char* texts[3] = {
        "# 8\n# 3\n# 3\n0 0 0\n1 0 0\n0 1 0\n# 1\n0 1 2\n# 0\n",
        "# 8\n# 3\n# 3\n0 0 2\n1 0 2\n0 1 2\n# 1\n0 2 1\n# 0\n",
        "# 8\n# 3\n# 3\n0 0 4\n1 0 4\n0 1 4\n# 1\n2 1 0\n# 1\n1 0 0\n1 0 0\n1 0 0\n",
    };
    std::vector<std::string> inputs;
    for (int i = 0; i < 3; ++i) {
        inputs.push_back("m" + std::to_string(i) + ".tm");
        box.write(inputs.back(), texts[i]);
    }
    const CommandRun r = box.run(inputs, "run\n");
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string tail = "# 1\n0 1 2\n# 1\n0 0 1 \n0 0 1 \n0 0 1 \n";
    EXPECT_EQ(box.read("run_average.tm"), "# 8\n# 3\n# 3\n0 0 2 \n1 0 2 \n0 1 2 \n" + tail);
    // Variance 8: three vertices each 2 from the mean in two of three meshes.
    std::istringstream values(box.read("run_eigenValues.data"));
    std::string header;
    std::getline(values, header);
    double eigenvalue = 0;
    values >> eigenvalue;
    EXPECT_NEAR(eigenvalue, 8.0, 1e-4);
    for (const char* mode : {"+1", "-1", "+2", "-2"}) {
        const std::string text = box.read(std::string("run_mode0_") + mode + "sigma.tm");
        ASSERT_GE(text.size(), tail.size()) << mode;
        EXPECT_EQ(text.substr(text.size() - tail.size()), tail) << mode;
        EXPECT_EQ(text.substr(0, 4), "# 8\n") << mode;
    }
    EXPECT_FALSE(box.exists("run_mode1_+1sigma.tm"));
}

TEST(EigenmodelGeometryTest, CurvesAndMeshesDoNotMix) {
    Sandbox box;
    box.write("c.cv", "# 0\n# 3\n# 3\n0 0 0\n1 0 0\n0 1 0\n");
    box.write("m.tm", "# 8\n# 3\n# 3\n0 0 0\n1 0 0\n0 1 0\n# 1\n0 1 2\n# 0\n");
    const CommandRun r = box.run({"c.cv", "m.tm"}, "run\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_FALSE(box.exists("run_average.cv"));
    EXPECT_NE(r.err.find("Shapes in this set are not of the same type"), std::string::npos);
}

TEST(EigenmodelGeometryTest, RunsOnTheExampleOutlinesAndMeshes) {
    const struct {
        const char* folder;
        const char* prefix;
        const char* ext;
    } sets[] = {{"outlines", "outline_", ".cv"}, {"spheres", "sphere_", ".tm"}};
    for (const auto& set : sets) {
        SCOPED_TRACE(set.folder);
        Sandbox box;
        std::vector<std::string> inputs;
        for (int i = 0; i < 100; ++i) {
            char number[8];
            std::snprintf(number, sizeof number, "%02d", i);
            const std::string name = std::string(SHAPEKIT_EXAMPLES) + "/" + set.folder + "/" + set.prefix +
                                     number + set.ext;
            if (!std::filesystem::exists(name)) break;
            inputs.push_back(name);
        }
        ASSERT_GE(inputs.size(), 2u);
        const CommandRun r = box.run(inputs, "run\n");
    ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(box.exists(std::string("run_average") + set.ext));
        EXPECT_TRUE(box.exists(std::string("run_mode0_+1sigma") + set.ext));
    }
}

}  // namespace
