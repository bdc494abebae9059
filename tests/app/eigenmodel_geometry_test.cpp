// End-to-end runs of the eigenmodel command on curves and triangle meshes:
// the built binary is run in a private directory and its files are checked.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "common/sandbox.h"
#include "common/seededdata.h"
#include "linalg/plainjacobi.h"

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

// 20 shapes of 2,000 3-D vertices (6,000 coordinates) at 1e5 and 5e5 times
// their spread from the origin (scanner or geographic coordinates), as point
// sets and as triangle meshes: two modes of variation, the float rounding of
// the inputs on every other component. The eigenvalue table agrees with a
// PCA formed here in long double from the same float inputs to 1e-5 of the
// largest eigenvalue (beyond the six digits of the table), and the command
// writes the modes that PCA's 0.95 rule gives.
TEST(EigenmodelGeometryTest, ShapesFarFromTheOriginMatchAReferencePCA) {
    const int n = 20, vertices = 2000, d = 3 * vertices;
    for (const double offset : {1e5, 5e5})
        for (const char* ext : {".vx", ".tm"}) {
            const std::string label = std::to_string(offset) + " " + ext;
            Sandbox box;
            seeded::Generator g(32u);
            std::vector<double> base(d), mode0(d), mode1(d);
            for (int a = 0; a < d; ++a) {
                base[a] = g.uniform(0.0, 1.0);
                mode0[a] = 0.01 * g.normal();
                mode1[a] = 0.005 * g.normal();
            }
            std::string triangles = "# " + std::to_string(vertices - 2) + "\n";
            for (int k = 0; k + 2 < vertices; ++k)
                triangles += std::to_string(k) + " " + std::to_string(k + 1) + " " + std::to_string(k + 2) + "\n";
            triangles += "# 0\n";
            std::vector<std::vector<long double>> x(n, std::vector<long double>(d));
            std::vector<std::string> inputs;
            for (int i = 0; i < n; ++i) {
                const double s0 = g.normal(), s1 = g.normal();
                std::string text = std::string(ext == std::string(".vx") ? "# 6" : "# 8") + "\n# 3\n# " +
                                   std::to_string(vertices) + "\n";
                for (int a = 0; a < d; ++a) {
                    // Written with every digit of the float the command reads.
                    const float value = static_cast<float>(offset + base[a] + s0 * mode0[a] + s1 * mode1[a]);
                    char number[32];
                    std::snprintf(number, sizeof number, "%.9g", value);
                    x[i][a] = std::strtof(number, nullptr);
                    text += std::string(number) + (a % 3 == 2 ? "\n" : " ");
                }
                if (ext == std::string(".tm")) text += triangles;
                inputs.push_back("s" + std::to_string(i) + ext);
                box.write(inputs.back(), text);
            }

            // The reference: the Gram matrix of the centred inputs, divided
            // by n, in long double, decomposed in double.
            std::vector<long double> mean(d, 0.0L);
            for (const auto& row : x)
                for (int a = 0; a < d; ++a) mean[a] += row[a];
            for (long double& m : mean) m /= n;
            std::vector<std::vector<double>> gram(n, std::vector<double>(n));
            for (int i = 0; i < n; ++i)
                for (int j = i; j < n; ++j) {
                    long double sum = 0;
                    for (int a = 0; a < d; ++a) sum += (x[i][a] - mean[a]) * (x[j][a] - mean[a]);
                    gram[i][j] = gram[j][i] = static_cast<double>(sum / n);
                }
            std::vector<double> lambda;
            std::vector<std::vector<double>> vectors;
            testutil::plainJacobi(gram, lambda, vectors);
            double total = 0, running = 0;
            for (double l : lambda) total += l;
            int modes = 0;
            while (modes < n - 1 && !((running += lambda[modes]) / total > 0.95)) ++modes;
            ++modes;
            ASSERT_GT(std::fabs(running / total - 0.95), 1e-3) << label << ": a set on the edge of the rule";

            const CommandRun r = box.run(inputs, "far\n");
            ASSERT_EQ(r.status, 0) << label << ": " << r.err;
            std::istringstream table(box.read("far_eigenValues.data"));
            std::string header;
            std::getline(table, header);
            for (int k = 0; k < n; ++k) {
                double value = 0, proportion = 0, cumulative = 0;
                ASSERT_TRUE(static_cast<bool>(table >> value >> proportion >> cumulative)) << label << " " << k;
                EXPECT_LE(std::fabs(value - lambda[k]), 1e-5 * lambda[0] + 5e-6 * std::fabs(lambda[k]))
                    << label << ": eigenvalue " << k << " is " << value << ", the reference " << lambda[k];
            }
            for (int k = 0; k <= n; ++k) {
                const std::string mode = "far_mode" + std::to_string(k) + "_+1sigma" + ext;
                EXPECT_EQ(box.exists(mode), k < modes) << label << ": " << mode;
            }
        }
}

}  // namespace
