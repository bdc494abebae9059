// End-to-end tests of the command on coordinates near the top of the float
// range: a set whose results would not be finite is refused before anything
// is written, naming the file that holds the coordinate farthest from its
// mean; a set whose results are finite runs, even where the sums the
// analysis forms on the way pass the largest float.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "apptesting.h"
#include "common/designedsample.h"
#include "common/digitstesting.h"
#include "common/sandbox.h"

using apptesting::CommandBox;
using namespace testkit;

namespace {

const std::string kPrompt = "<Input> Run id: ";
const std::string kRefusal =
    "Exception raised:\n  What: The coordinates are too large for the command's float arithmetic\n"
    "  Where: void refuseTooLarge()\n  [0] void refuseTooLarge()\n\n";

// A point set file of space-dimensional vertices, each coordinate written
// with nine significant digits, which read back as the same float.
std::string points(int space, const std::vector<double>& coordinates) {
    std::ostringstream text;
    text << "# 6\n# " << space << "\n# " << coordinates.size() / space << "\n";
    for (std::size_t k = 0; k < coordinates.size(); ++k) {
        char number[32];
        std::snprintf(number, sizeof number, "%.9g", coordinates[k]);
        text << number << ((k + 1) % space == 0 ? "\n" : " ");
    }
    return text.str();
}

typedef std::vector<std::pair<std::string, std::string>> Inputs;  // name in in/, text

// Writes the inputs into in/ and returns their paths as given to the
// command, relative to work/.
std::vector<std::string> writeInputs(const CommandBox& box, const Inputs& inputs) {
    std::vector<std::string> args;
    for (const auto& in : inputs) {
        writeFile(box.input(in.first), in.second);
        args.push_back("../in/" + in.first);
    }
    return args;
}

// The designed sample (eight 2-D point sets of two vertices, covariance
// diag(3249, 121, 49, 1)) times 2^scale, with the vertices of extra after
// its own in every file: s0.vx .. s7.vx.
Inputs designTimes(int scale, const std::vector<double>& extra = {}) {
    const int amplitude[4] = {57, 11, 7, 1};
    const std::array<std::array<int, 4>, 8> shapes = designedShapes(amplitude);
    Inputs inputs;
    for (int i = 0; i < 8; ++i) {
        std::vector<double> c;
        for (const int x : shapes[i]) c.push_back(std::ldexp(x, scale));
        c.insert(c.end(), extra.begin(), extra.end());
        inputs.push_back({"s" + std::to_string(i) + ".vx", points(2, c)});
    }
    return inputs;
}

// The numbers of a written file after its first `skip` lines, and the
// float each reads back as.
std::vector<float> numbers(const std::string& text, int skip) {
    std::istringstream in(text);
    std::string line;
    for (int k = 0; k < skip; ++k) std::getline(in, line);
    std::vector<float> values;
    for (std::string field; in >> field;) values.push_back(digitstesting::convert<float>(field));
    return values;
}

// The table's numeric fields, row by row (the first column skipped when it
// holds the shape names).
std::vector<std::vector<float>> table(const std::string& text, bool named) {
    std::istringstream in(text);
    std::string line;
    std::getline(in, line);
    std::vector<std::vector<float>> rows;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string field;
        if (named) fields >> field;
        rows.emplace_back();
        while (fields >> field) rows.back().push_back(digitstesting::convert<float>(field));
    }
    return rows;
}

std::set<std::string> allFiles(const std::string& id, int modes) {
    std::set<std::string> names{id + "_average.vx", id + "_eigenValues.data", id + "_scores.data"};
    for (int i = 0; i < modes; ++i)
        for (const char* s : {"+1", "-1", "+2", "-2"})
            names.insert(id + "_mode" + std::to_string(i) + "_" + s + "sigma.vx");
    return names;
}

// A value written with six significant digits is within 5e-6 of it.
#define EXPECT_SIX_DIGITS(written, exact) EXPECT_LE(std::fabs((written) / (exact) - 1.0L), 5e-6L)

// Sets whose variances or differences from the mean pass the largest float
// are refused once loaded and analysed, before any file is written: status
// 1, the error, the file holding the coordinate farthest from its mean, the
// mean over the files of its place (the first such file on a tie), and that
// coordinate with its vertex, counted from 1 (over a stack's levels one
// after another). A value that every file holds at one place, however
// large, is at its mean and is not named.
TEST(CommandLargeCoordinates, SetsWhoseResultsWouldNotBeFiniteAreRefused) {
    // 2-D point sets of three vertices near the origin.
    const std::vector<double> a{0, 0, 1, 0, 0, 1}, b{0.5, 0, 1, 0.5, 0, 1}, d{0.25, 0, 1, 0, 0, 1.5};
    auto with = [](std::vector<double> c, int at, double value) {
        c[static_cast<std::size_t>(at)] = value;
        return c;
    };
    // Six sets of ten 2-D vertices spread over -1e19 to 1e19 (a variance of
    // about 4e37 in each of 20 coordinates), the largest magnitude put in
    // s4.vx.
    Inputs spread;
    for (int i = 0; i < 6; ++i) {
        std::vector<double> c;
        for (int k = 0; k < 20; ++k) c.push_back(1e19 * ((7 * i + 3 * k) % 11 - 5) / 5);
        if (i == 4) c[7] = -1.5e19;
        spread.push_back({"s" + std::to_string(i) + ".vx", points(2, c)});
    }
    // 1-D point sets of one vertex: more shapes than coordinates.
    Inputs single;
    for (const double x : {0.0, 1.0, 2.0, 1e20, 3.0})
        single.push_back({"p" + std::to_string(single.size()) + ".vx", points(1, {x})});
    // Twenty sets of 2,000 3-D vertices near easting 5.1e5 and northing
    // 5.4e6, one coordinate of a vertex of s13.vx a 3e38 sentinel; in
    // farShared every file also holds 3e38 at vertex 5.
    Inputs far, farShared;
    for (int i = 0; i < 20; ++i) {
        std::vector<double> c;
        for (int v = 0; v < 2000; ++v)
            for (const double origin : {5.1e5, 5.4e6, 120.0})
                c.push_back(origin + 0.001 * ((37 * v + 11 * i + 5 * static_cast<int>(c.size() % 3)) % 1000));
        if (i == 13) c[3 * 1499 + 2] = 3e38;
        far.push_back({"s" + std::to_string(i) + ".vx", points(3, c)});
        c[3 * 4 + 1] = 3e38;
        farShared.push_back({"s" + std::to_string(i) + ".vx", points(3, c)});
    }
    // Four 2-D point sets of 40 vertices near the origin, each holding 3e38
    // at vertex 5 (x), c.vx also at vertex 7 (y).
    Inputs shared;
    for (const char* name : {"a.vx", "b.vx", "c.vx", "d.vx"}) {
        std::vector<double> c;
        for (int k = 0; k < 80; ++k) c.push_back(0.01 * ((13 * k + static_cast<int>(shared.size())) % 17));
        c[2 * 4] = 3e38;
        if (name[0] == 'c') c[2 * 6 + 1] = 3e38;
        shared.push_back({name, points(2, c)});
    }
    const std::string stack = "# 7\n# 2\n# 2\n\n\n# 2\n0 0\n1 0\n\n\n# 2\n3e38 1\n1 1\n";
    const std::string flatStack = "# 7\n# 2\n# 2\n\n\n# 2\n0 0\n1 0\n\n\n# 2\n0 1\n1 1\n";

    const struct {
        const char* label;
        Inputs inputs;
        const char* file;
        const char* note;
    } cases[] = {
        {"a 3e38 sentinel in one file of four",
         {{"a.vx", points(2, a)},
          {"b.vx", points(2, b)},
          {"c.vx", points(2, with(a, 3, 3e38))},
          {"d.vx", points(2, d)}},
         "c.vx", "Coordinate farthest from the mean: 3e+38 (vertex 2 of 3)"},
        {"a negative sentinel in the last file",
         {{"a.vx", points(2, a)},
          {"b.vx", points(2, b)},
          {"c.vx", points(2, a)},
          {"d.vx", points(2, with(d, 4, -3e38))}},
         "d.vx", "Coordinate farthest from the mean: -3e+38 (vertex 3 of 3)"},
        // Place 7: mean -1.5e18, s4.vx 1.35e19 from it; elsewhere at most
        // 1.15e19 from a mean.
        {"a set spreading over about 1e19, its farthest coordinate in a later file", spread, "s4.vx",
         "Coordinate farthest from the mean: -1.5e+19 (vertex 4 of 10)"},
        // Both 2.25e38 from their means, to long double's rounding.
        {"the first of two files holding coordinates as far from their means",
         {{"a.vx", points(2, a)}, {"b.vx", points(2, with(b, 0, -3e38))}, {"c.vx", points(2, a)},
          {"d.vx", points(2, with(d, 5, 3e38))}},
         "b.vx", "Coordinate farthest from the mean: -3e+38 (vertex 1 of 3)"},
        // The mean 0.75e38: the last shape lies 3.75e38 from it, b.vx and
        // c.vx 2.25e38.
        {"a difference from the mean past the largest float",
         {{"a.vx", points(2, a)}, {"b.vx", points(2, with(a, 0, 3e38))}, {"c.vx", points(2, with(b, 0, 3e38))},
          {"d.vx", points(2, with(d, 0, -3e38))}},
         "d.vx", "Coordinate farthest from the mean: -3e+38 (vertex 1 of 3)"},
        // The mean 2.25e38: the 0 lies 2.25e38 from it, each 3e38 0.75e38.
        {"a 0 among values near the top",
         {{"a.vx", points(2, with(a, 1, 3e38))}, {"b.vx", points(2, with(b, 1, 3e38))},
          {"c.vx", points(2, a)}, {"d.vx", points(2, with(d, 1, 3e38))}},
         "c.vx", "Coordinate farthest from the mean: 0 (vertex 1 of 3)"},
        {"more shapes than coordinates", single, "p3.vx", "Coordinate farthest from the mean: 1e+20 (vertex 1 of 1)"},
        {"3e38 at vertex 5 of every file and at vertex 7 of one", shared, "c.vx",
         "Coordinate farthest from the mean: 3e+38 (vertex 7 of 40)"},
        {"a sentinel among 6,000 coordinates far from the origin", far, "s13.vx",
         "Coordinate farthest from the mean: 3e+38 (vertex 1500 of 2000)"},
        {"the same, every file also holding 3e38 at vertex 5", farShared, "s13.vx",
         "Coordinate farthest from the mean: 3e+38 (vertex 1500 of 2000)"},
        {"a vertex stack, its vertices counted over its levels",
         {{"a.vs", flatStack}, {"b.vs", flatStack}, {"c.vs", stack}}, "c.vs",
         "Coordinate farthest from the mean: 3e+38 (vertex 3 of 4)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        CommandBox box;
        const CommandRun r = box.run(writeInputs(box, c.inputs), "r\n");
        ASSERT_TRUE(r.exited) << r.err;
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, kRefusal + "  File: ../in/" + c.file + "\n  " + c.note + "\n");
        EXPECT_EQ(r.out, kPrompt);
        EXPECT_TRUE(box.outputs().empty());
    }
}

// Each file of a folder with its inode, modification time and text.
std::string folderState(const std::string& folder) {
    std::ostringstream state;
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.insert(entry.path().filename());
    for (const std::string& name : names) {
        struct stat st;
        if (lstat((folder + "/" + name).c_str(), &st) != 0) continue;
        state << name << " " << st.st_ino << " " << st.st_mtim.tv_sec << "." << st.st_mtim.tv_nsec << " ["
              << readFile(folder + "/" + name) << "]\n";
    }
    return state.str();
}

// A refused run under the run id of an earlier one leaves that run's files
// as they were: not one is written, replaced or touched.
TEST(CommandLargeCoordinates, ARefusedRunLeavesAnEarlierRunsFilesUntouched) {
    CommandBox box;
    const CommandRun earlier = box.run(writeInputs(box, designTimes(0)), "r\n");
    ASSERT_EQ(earlier.status, 0) << earlier.err;
    ASSERT_EQ(box.outputs(), allFiles("r", 2));
    const std::string before = folderState(box.work());

    Inputs sentinel = designTimes(0);
    sentinel[5].second = points(2, {10, 20, 30, 3e38});
    const CommandRun r = box.run(writeInputs(box, sentinel), "r\n");
    ASSERT_TRUE(r.exited) << r.err;
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, kRefusal + "  File: ../in/s5.vx\n  Coordinate farthest from the mean: 3e+38 (vertex 2 of 2)\n");
    EXPECT_EQ(folderState(box.work()), before);
}

// The designed sample times 2^58 lies just inside the limit: its
// eigenvalues 3249, 121, 49 and 1 times 2^116 sum to 2.8e38 (the sums of
// products the covariance divides by 8 pass the largest float). The run
// writes what the sample gives by hand, times powers of two: the mean
// (10, 20, 30, 40) 2^58 and the mode shapes moved by the amplitudes 57 and
// 11 times 2^58, exactly; the tables to their six digits. Times 2^59 the
// eigenvalues sum to 1.1e39, and the set is refused, naming the first file
// that holds a coordinate farthest from its mean.
TEST(CommandLargeCoordinates, TheDesignedSampleJustInsideTheLimitAndOneStepBeyond) {
    const long double unit = std::ldexp(1.0L, 58);
    {
        CommandBox box;
        const CommandRun r = box.run(writeInputs(box, designTimes(58)), "r\n");
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(box.outputs(), allFiles("r", 2));

        const std::vector<std::vector<float>> ev = table(readFile(box.work("r_eigenValues.data")), false);
        const long double lambda[4] = {3249, 121, 49, 1};
        ASSERT_EQ(ev.size(), 4u);
        for (int k = 0; k < 4; ++k) {
            EXPECT_SIX_DIGITS(ev[k][0], lambda[k] * unit * unit) << k;
            EXPECT_SIX_DIGITS(ev[k][1], lambda[k] / 3420) << k;
        }
        const std::vector<std::vector<float>> scores = table(readFile(box.work("r_scores.data")), true);
        const long double amplitude[4] = {57, 11, 7, 1};
        ASSERT_EQ(scores.size(), 8u);
        for (int i = 0; i < 8; ++i)
            for (int k = 0; k < 4; ++k)
                EXPECT_SIX_DIGITS(std::fabs(scores[i][k]), amplitude[k] * unit) << i << " " << k;

        auto shape = [&](std::array<long double, 4> c) {
            std::vector<float> values;
            for (const long double x : c) values.push_back(static_cast<float>(x * unit));
            return values;
        };
        EXPECT_EQ(numbers(readFile(box.work("r_average.vx")), 3), shape({10, 20, 30, 40}));
        // The eigenvectors' signs are free: each pair of mode files holds
        // both sides.
        const struct {
            const char* plus;
            const char* minus;
            std::array<long double, 4> a, b;
        } modes[] = {
            {"r_mode0_+1sigma.vx", "r_mode0_-1sigma.vx", {67, 20, 30, 40}, {-47, 20, 30, 40}},
            {"r_mode0_+2sigma.vx", "r_mode0_-2sigma.vx", {124, 20, 30, 40}, {-104, 20, 30, 40}},
            {"r_mode1_+1sigma.vx", "r_mode1_-1sigma.vx", {10, 31, 30, 40}, {10, 9, 30, 40}},
            {"r_mode1_+2sigma.vx", "r_mode1_-2sigma.vx", {10, 42, 30, 40}, {10, -2, 30, 40}},
        };
        for (const auto& m : modes) {
            const std::set<std::vector<float>> written{numbers(readFile(box.work(m.plus)), 3),
                                                       numbers(readFile(box.work(m.minus)), 3)};
            EXPECT_EQ(written, (std::set<std::vector<float>>{shape(m.a), shape(m.b)})) << m.plus;
        }
    }
    {
        CommandBox box;
        const Inputs inputs = designTimes(59);
        const CommandRun r = box.run(writeInputs(box, inputs), "r\n");
        ASSERT_TRUE(r.exited) << r.err;
        EXPECT_EQ(r.status, 1);
        // The coordinate farthest from its mean, found here from the sample
        // itself (the first file, then the first place, on a tie): every
        // file lies 57 2^59 from the mean on its first coordinate, s0.vx at
        // 67 2^59.
        const int amplitude[4] = {57, 11, 7, 1};
        const std::array<std::array<int, 4>, 8> shapes = designedShapes(amplitude);
        int mean[4] = {0, 0, 0, 0};
        for (const auto& shape : shapes)
            for (int a = 0; a < 4; ++a) mean[a] += shape[a];
        int first = 0, place = 0, distance = -1;
        for (int i = 0; i < 8; ++i)
            for (int a = 0; a < 4; ++a)
                if (std::abs(8 * shapes[i][a] - mean[a]) > distance) {
                    distance = std::abs(8 * shapes[i][a] - mean[a]);
                    first = i;
                    place = a;
                }
        const std::string head =
            kRefusal + "  File: ../in/s" + std::to_string(first) + ".vx\n  Coordinate farthest from the mean: ";
        ASSERT_EQ(r.err.compare(0, head.size(), head), 0) << r.err;
        const std::string rest = r.err.substr(head.size());
        const std::string tail = " (vertex " + std::to_string(place / 2 + 1) + " of 2)\n";
        ASSERT_GT(rest.size(), tail.size()) << r.err;
        EXPECT_EQ(rest.substr(rest.size() - tail.size()), tail) << r.err;
        EXPECT_EQ(digitstesting::convert<float>(rest.substr(0, rest.size() - tail.size())),
                  static_cast<float>(std::ldexp(static_cast<long double>(shapes[first][place]), 59)));
        EXPECT_TRUE(box.outputs().empty());
    }
}

// Four 2-D point sets of three vertices at the origin but for the first
// coordinate of d.vx, D = 2^65: the variance 3 D^2 / 16 = 2.6e38 is finite,
// while d.vx lies 3 D / 4 from the mean, whose square (7.7e38) passes the
// largest float. By hand: the eigenvalue 3 D^2 / 16, the mean D / 4 on that
// coordinate, the scores 3 D / 4 for d.vx and -D / 4 for the others (up to
// one sign), and the mode shapes the mean moved by f sqrt(3) D / 4 along
// that axis; one mode is written. With D = 2^66 the variance passes the
// largest float, and the set is refused.
TEST(CommandLargeCoordinates, AShapeFarOutWithAFiniteVarianceRuns) {
    auto inputs = [](double D) {
        const std::vector<double> zero(6, 0.0);
        std::vector<double> far = zero;
        far[0] = D;
        return Inputs{{"a.vx", points(2, zero)}, {"b.vx", points(2, zero)}, {"c.vx", points(2, zero)},
                      {"d.vx", points(2, far)}};
    };
    const long double D = std::ldexp(1.0L, 65);
    {
        CommandBox box;
        const CommandRun r = box.run(writeInputs(box, inputs(static_cast<double>(D))), "r\n");
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(box.outputs(), allFiles("r", 1));
        const std::vector<std::vector<float>> ev = table(readFile(box.work("r_eigenValues.data")), false);
        ASSERT_EQ(ev.size(), 4u);
        EXPECT_SIX_DIGITS(ev[0][0], 3 * D * D / 16);
        EXPECT_SIX_DIGITS(ev[0][2], 1.0L);
        for (std::size_t k = 1; k < ev.size(); ++k) EXPECT_LE(std::fabs(ev[k][0]), 1e-6L * ev[0][0]) << k;

        const std::vector<std::vector<float>> scores = table(readFile(box.work("r_scores.data")), true);
        ASSERT_EQ(scores.size(), 4u);
        const long double sign = scores[3][0] > 0 ? 1 : -1;
        EXPECT_SIX_DIGITS(sign * scores[3][0], 3 * D / 4);
        for (int i = 0; i < 3; ++i) EXPECT_SIX_DIGITS(-sign * scores[i][0], D / 4) << i;

        const std::vector<float> mean = numbers(readFile(box.work("r_average.vx")), 3);
        EXPECT_EQ(mean, (std::vector<float>{static_cast<float>(D / 4), 0, 0, 0, 0, 0}));
        for (const int f : {1, -1, 2, -2}) {
            const std::string name =
                std::string("r_mode0_") + (f > 0 ? "+" : "-") + std::to_string(std::abs(f)) + "sigma.vx";
            const std::vector<float> p = numbers(readFile(box.work(name)), 3);
            ASSERT_EQ(p.size(), 6u) << name;
            const long double expected = D / 4 + sign * f * std::sqrt(3.0L) * D / 4;
            EXPECT_LE(std::fabs(p[0] - expected), 1e-6L * D) << name;
            for (int a = 1; a < 6; ++a) EXPECT_EQ(p[a], 0.0f) << name << " " << a;
        }
    }
    {
        CommandBox box;
        const CommandRun r = box.run(writeInputs(box, inputs(static_cast<double>(2 * D))), "r\n");
        ASSERT_TRUE(r.exited) << r.err;
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, kRefusal + "  File: ../in/d.vx\n  Coordinate farthest from the mean: 7.378698e+19 (vertex 1 of 3)\n");
        EXPECT_TRUE(box.outputs().empty());
    }
}

// A sentinel that every file holds at the same place carries no variance:
// the designed sample with a third vertex (3e38, -3e38) in each file runs
// and gives the sample's own tables, exactly; the mean and mode shapes hold
// the sentinel unchanged.
TEST(CommandLargeCoordinates, ASentinelSharedByEveryFileAddsNoVariance) {
    CommandBox box;
    const CommandRun r = box.run(writeInputs(box, designTimes(0, {3e38, -3e38})), "r\n");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(box.outputs(), allFiles("r", 2));
    EXPECT_EQ(readFile(box.work("r_eigenValues.data")),
              "eigenValues\tpropVariance\tcpropVariance\n"
              "3249.00\t0.950000\t0.950000\n"
              "121.000\t0.0353801\t0.985380\n"
              "49.0000\t0.0143275\t0.999708\n"
              "1.00000\t0.000292398\t1.00000\n"
              "0.00000\t0.00000\t1.00000\n"
              "0.00000\t0.00000\t1.00000\n");
    EXPECT_EQ(readFile(box.work("r_average.vx")), "# 6\n# 2\n# 3\n10 20\n30 40\n3e+38 -3e+38\n");
    for (const std::string& name : allFiles("r", 2)) {
        if (name.find("_mode") == std::string::npos) continue;
        const std::vector<float> p = numbers(readFile(box.work(name)), 3);
        ASSERT_EQ(p.size(), 6u) << name;
        EXPECT_EQ(p[4], 3e38f) << name;
        EXPECT_EQ(p[5], -3e38f) << name;
    }
}

}  // namespace
