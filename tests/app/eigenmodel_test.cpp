// End-to-end tests of the eigenmodel command: the built binary is run in a
// private directory with a given standard input, and its streams, exit status
// and files are checked.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "apptesting.h"
#include "common/digitstesting.h"
#include "common/sandbox.h"
#include "common/seededdata.h"

using apptesting::CommandBox;
using namespace testkit;

namespace {

const std::string kPrompt = "<Input> Run id: ";

// Writes the designed sample as eight 2-D point sets of two vertices, s0.vx
// .. s7.vx.
std::vector<std::string> writeDesign(const CommandBox& box, const int amplitude[4]) {
    std::vector<std::string> paths;
    for (int i = 0; i < 8; ++i) {
        const std::array<int, 4> c = designedShapes(amplitude)[i];
        std::ostringstream text;
        text << "# 6\n# 2\n# 2\n" << c[0] << " " << c[1] << "\n" << c[2] << " " << c[3] << "\n";
        paths.push_back(box.input("s" + std::to_string(i) + ".vx"));
        writeFile(paths.back(), text.str());
    }
    return paths;
}

std::set<std::string> modeFiles(const std::string& id, int modes, const std::string& ext = ".vx") {
    std::set<std::string> names;
    for (int i = 0; i < modes; ++i)
        for (const char* s : {"+1", "-1", "+2", "-2"})
            names.insert(id + "_mode" + std::to_string(i) + "_" + s + "sigma" + ext);
    return names;
}

std::set<std::string> allFiles(const std::string& id, int modes, const std::string& ext = ".vx") {
    std::set<std::string> names = modeFiles(id, modes, ext);
    names.insert(id + "_average" + ext);
    names.insert(id + "_eigenValues.data");
    names.insert(id + "_scores.data");
    return names;
}

std::string pointFile(int x0, int y0, int x1, int y1) {
    std::ostringstream text;
    text << "# 6\n# 2\n# 2\n" << x0 << " " << y0 << "\n" << x1 << " " << y1 << "\n";
    return text.str();
}

TEST(EigenmodelCommandTest, WithoutArgumentsPrintsUsageOnly) {
    CommandBox box;
    const CommandRun r = box.run({}, "r\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "usage: eigenmodel <shape1> <shape2> ... <shapeN>\n");
    // No prompt, and standard input left unread.
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.unread, "r\n");
    EXPECT_TRUE(box.outputs().empty());
}

TEST(EigenmodelCommandTest, HandComputedRunWritesEveryFile) {
    CommandBox box;
    // Eigenvalues 3249, 121, 49 and 1, summing to 3420: the first cumulative
    // proportion is 3249 / 3420 = 0.95, whose float is just below 0.95 and so
    // goes on; the second, 3370 / 3420, stops after mode 1.
    const int amplitude[4] = {57, 11, 7, 1};
    ASSERT_EQ(3249.0f / 3420.0f, 0.95f);
    ASSERT_LE(static_cast<double>(0.95f), 0.95);
    const std::vector<std::string> paths = writeDesign(box, amplitude);

    const CommandRun r = box.run(paths, "  r trailing words\n");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    // The prompt; the rest of the line is left unread.
    EXPECT_EQ(r.out, kPrompt);
    EXPECT_EQ(r.unread, " trailing words\n");
    EXPECT_EQ(box.outputs(), allFiles("r", 2));

    EXPECT_EQ(readFile(box.work("r_average.vx")), pointFile(10, 20, 30, 40));
    EXPECT_EQ(readFile(box.work("r_eigenValues.data")),
              "eigenValues\tpropVariance\tcpropVariance\n"
              "3249.00\t0.950000\t0.950000\n"
              "121.000\t0.0353801\t0.985380\n"
              "49.0000\t0.0143275\t0.999708\n"
              "1.00000\t0.000292398\t1.00000\n");
    std::string scores = "Shape\tPC0\tPC1\tPC2\tPC3\n";
    const char* fixed[] = {"57.0000", "11.0000", "7.00000", "1.00000"};
    for (int i = 0; i < 8; ++i) {
        scores += "s" + std::to_string(i);
        for (int k = 0; k < 4; ++k) scores += std::string("\t") + (designSign(i, k) < 0 ? "-" : "") + fixed[k];
        scores += "\n";
    }
    EXPECT_EQ(readFile(box.work("r_scores.data")), scores);

    // Mode 0 moves coordinate 0 by 57 per sigma, mode 1 coordinate 1 by 11.
    EXPECT_EQ(readFile(box.work("r_mode0_+1sigma.vx")), pointFile(67, 20, 30, 40));
    EXPECT_EQ(readFile(box.work("r_mode0_-1sigma.vx")), pointFile(-47, 20, 30, 40));
    EXPECT_EQ(readFile(box.work("r_mode0_+2sigma.vx")), pointFile(124, 20, 30, 40));
    EXPECT_EQ(readFile(box.work("r_mode0_-2sigma.vx")), pointFile(-104, 20, 30, 40));
    EXPECT_EQ(readFile(box.work("r_mode1_+1sigma.vx")), pointFile(10, 31, 30, 40));
    EXPECT_EQ(readFile(box.work("r_mode1_-1sigma.vx")), pointFile(10, 9, 30, 40));
    EXPECT_EQ(readFile(box.work("r_mode1_+2sigma.vx")), pointFile(10, 42, 30, 40));
    EXPECT_EQ(readFile(box.work("r_mode1_-2sigma.vx")), pointFile(10, -2, 30, 40));
}

TEST(EigenmodelCommandTest, TheMeanFarFromTheOriginIsWrittenToOneFloatRounding) {
    // 50 point sets at 1e5 from the origin whose coordinates vary by about
    // 0.4: six digits would write the mean as 100000 or 100001, half a unit
    // off. Each coordinate of the mean file is within one float rounding of
    // the exact mean of the input values: half a unit in the last place of a
    // float there (2^-8) for the mean in memory, and the same again for the
    // text, which must read back as that float.
    CommandBox box;
    const int shapes = 50;
    const int vertices = 10;
    seeded::Generator g(1905u);
    std::vector<long double> sum(2 * vertices, 0.0L);
    std::vector<std::string> paths;
    for (int i = 0; i < shapes; ++i) {
        std::string text = "# 6\n# 2\n# " + std::to_string(vertices) + "\n";
        for (int k = 0; k < 2 * vertices; ++k) {
            char number[32];
            std::snprintf(number, sizeof number, "%.4f", 1e5 + 0.41 * g.normal() + (k % 2 ? 5000.0 : 0.0));
            // The command reads floats; their sum is exact in long double.
            sum[static_cast<std::size_t>(k)] += std::strtof(number, nullptr);
            text += std::string(number) + (k % 2 ? "\n" : " ");
        }
        paths.push_back(box.input("s" + std::to_string(i) + ".vx"));
        writeFile(paths.back(), text);
    }
    const CommandRun r = box.run(paths, "far\n");
    ASSERT_EQ(r.status, 0) << r.err;
    std::istringstream mean(readFile(box.work("far_average.vx")));
    std::string header;
    for (int line = 0; line < 3; ++line) std::getline(mean, header);
    EXPECT_EQ(header, "# " + std::to_string(vertices));
    const long double tolerance = std::ldexp(1.0L, -7);
    for (int k = 0; k < 2 * vertices; ++k) {
        std::string field;
        ASSERT_TRUE(static_cast<bool>(mean >> field)) << k;
        const long double exact = sum[static_cast<std::size_t>(k)] / shapes;
        const float written = digitstesting::convert<float>(field);
        EXPECT_LE(std::fabs(written - exact), tolerance) << "coordinate " << k << ": " << field;
        // No more digits than the float needs.
        EXPECT_EQ(field, digitstesting::fewestGeneralDigits(written, 6)) << k;
    }
}

TEST(EigenmodelCommandTest, CumulativeProportionJustAbove095Stops) {
    CommandBox box;
    // Eigenvalues 635209, 29584, 3844 and 4: the float quotient of the first
    // by their sum is the float just above 0.95.
    const int amplitude[4] = {797, 172, 62, 2};
    ASSERT_EQ(635209.0f / 668641.0f, std::nextafter(0.95f, 1.0f));
    const CommandRun r = box.run(writeDesign(box, amplitude), "up\n");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(box.outputs(), allFiles("up", 1));
    EXPECT_EQ(readFile(box.work("up_mode0_-1sigma.vx")), pointFile(-787, 20, 30, 40));
}

TEST(EigenmodelCommandTest, OneShapeGivesNaNProportionsAndOnlyMode0) {
    for (int copies : {1, 2}) {
        CommandBox box;
        std::vector<std::string> paths;
        for (int i = 0; i < copies; ++i) {
            paths.push_back(box.input("p" + std::to_string(i) + ".vx"));
            writeFile(paths.back(), pointFile(1, 2, 3, 4));
        }
        const CommandRun r = box.run(paths, "one\n");
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(box.outputs(), allFiles("one", 1)) << copies;
        for (const std::string& mode : modeFiles("one", 1))
            EXPECT_EQ(readFile(box.work(mode)), pointFile(1, 2, 3, 4)) << mode;
        std::istringstream table(readFile(box.work("one_eigenValues.data")));
        std::string header, row;
        std::getline(table, header);
        std::getline(table, row);
        EXPECT_EQ(row.substr(0, 8), "0.00000\t");
        EXPECT_NE(row.find("nan"), std::string::npos) << row;
    }
}

TEST(EigenmodelCommandTest, RunIdForms) {
    const int amplitude[4] = {57, 11, 7, 1};
    const std::string longId(150, 'x');
    const struct {
        const char* label;
        std::string stdinText;
        std::string id;      // as the file names start
        std::string folder;  // where they go, below work/
        std::string unread;  // what the command leaves on standard input
    } cases[] = {
        {"empty input", "", "", "", ""},
        {"blank input", "   \n", "", "", ""},
        {"directory part", "sub/r\n", "r", "sub", "\n"},
        {"longer than any fixed buffer", longId + "\n", longId, "", "\n"},
        {"format directives taken literally", "%s%d%n%%\n", "%s%d%n%%", "", "\n"},
    };
    for (const auto& c : cases) {
        CommandBox box;
        if (!c.folder.empty()) box.folder("work/" + c.folder);
        const CommandRun r = box.run(writeDesign(box, amplitude), c.stdinText);
        EXPECT_EQ(r.status, 0) << c.label << r.err;
        EXPECT_EQ(r.out, kPrompt) << c.label;
        EXPECT_EQ(r.unread, c.unread) << c.label;
        EXPECT_EQ(box.outputs(c.folder), allFiles(c.id, 2)) << c.label;
    }
}

TEST(EigenmodelCommandTest, ExistingOutputsAreReplaced) {
    CommandBox box;
    const int amplitude[4] = {57, 11, 7, 1};
    writeFile(box.work("r_average.vx"), "old contents that are much longer than the new ones\n");
    writeFile(box.work("r_scores.data"), "old\n");
    const CommandRun r = box.run(writeDesign(box, amplitude), "r\n");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(readFile(box.work("r_average.vx")), pointFile(10, 20, 30, 40));
    EXPECT_EQ(readFile(box.work("r_scores.data")).substr(0, 6), "Shape\t");
}

// A link under a table's name, dangling or not, is followed: the table is
// written into the file it names, in a folder other than the run's, and the
// link stays.
TEST(EigenmodelCommandTest, ALinkUnderATablesNameIsWrittenThrough) {
    CommandBox box;
    const int amplitude[4] = {57, 11, 7, 1};
    box.folder("tables");
    writeFile(box / "tables/scores", "old\n");
    ASSERT_EQ(symlink("../tables/eigenvalues", box.work("r_eigenValues.data").c_str()), 0);
    ASSERT_EQ(symlink("../tables/scores", box.work("r_scores.data").c_str()), 0);
    const CommandRun r = box.run(writeDesign(box, amplitude), "r\n");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(box.outputs(), allFiles("r", 2));
    EXPECT_EQ(readFile(box / "tables/eigenvalues").substr(0, 12), "eigenValues\t");
    EXPECT_EQ(readFile(box / "tables/scores").substr(0, 6), "Shape\t");
    for (const char* table : {"r_eigenValues.data", "r_scores.data"}) {
        struct stat st;
        ASSERT_EQ(lstat(box.work(table).c_str(), &st), 0);
        EXPECT_TRUE(S_ISLNK(st.st_mode)) << table;
    }
}

// Every failure: status 1, the error on standard error, and only the files
// written before it.
TEST(EigenmodelCommandTest, FailuresEndTheRunWithStatus1) {
    const int amplitude[4] = {57, 11, 7, 1};
    const struct {
        const char* label;
        std::string runId;
        std::string extraInput;  // content of one more input file; "" for none
        bool missingInput;
        const char* blocker;  // a directory created under this output name
        std::set<std::string> written;
        std::string message;
    } cases[] = {
        {"missing input", "r", "", true, nullptr, {}, "Cannot open file for reading"},
        {"mixed sizes", "r", "# 6\n# 2\n# 3\n0 0\n1 1\n2 2\n", false, nullptr, {},
         "Shapes are not compatible for addition"},
        {"malformed header", "r", "x 6\n", false, nullptr, {}, "Invalid shape description format"},
        {"output directory missing", "nowhere/r", "", false, nullptr, {}, "Cannot open file for writing"},
        // Found before anything is written: only the folder in the way.
        {"score table not writable", "r", "", false, "r_scores.data", {"r_scores.data"},
         "Cannot open file for writing"},
        {"mode file not writable", "r", "", false, "r_mode0_-1sigma.vx",
         {"r_average.vx", "r_eigenValues.data", "r_scores.data", "r_mode0_+1sigma.vx", "r_mode0_-1sigma.vx"},
         "Cannot open file for writing"},
    };
    for (const auto& c : cases) {
        CommandBox box;
        std::vector<std::string> paths = writeDesign(box, amplitude);
        if (!c.extraInput.empty()) {
            paths.push_back(box.input("extra.vx"));
            writeFile(paths.back(), c.extraInput);
        }
        if (c.missingInput) paths.insert(paths.begin() + 3, box.input("missing.vx"));
        if (c.blocker) box.folder(std::string("work/") + c.blocker);
        const CommandRun r = box.run(paths, c.runId + "\n");
        EXPECT_EQ(r.status, 1) << c.label;
        // The prompt is answered before any file is opened.
        EXPECT_EQ(r.out, kPrompt) << c.label;
        EXPECT_EQ(r.unread, "\n") << c.label;
        EXPECT_EQ(r.err.compare(0, 18, "Exception raised:\n"), 0) << c.label << ": " << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.label << ": " << r.err;
        EXPECT_EQ(box.outputs(), c.written) << c.label;
    }
}

TEST(EigenmodelCommandTest, RunsOnTheExamplePointSets) {
    CommandBox box;
    std::vector<std::string> paths;
    for (int i = 0; i < 25; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "landmarks_%02d.vx", i);
        paths.push_back(std::string(SHAPEKIT_EXAMPLES) + "/landmarks/" + name);
    }
    const CommandRun r = box.run(paths, "landmarks\n");
    ASSERT_EQ(r.status, 0) << r.err;
    // Two modes were built into the set; the small jitter holds the rest.
    EXPECT_EQ(box.outputs(), allFiles("landmarks", 2));
    std::istringstream scores(readFile(box.work("landmarks_scores.data")));
    std::string line;
    std::getline(scores, line);
    std::getline(scores, line);
    EXPECT_EQ(line.substr(0, 13), "landmarks_00\t");
}

TEST(EigenmodelCommandTest, ExampleGeneratorReproducesTheCommittedFiles) {
    CommandBox box;
    if (runProgram("python3", box.path(), {"-c", ""}, "").status != 0) GTEST_SKIP() << "python3 not available";
    const CommandRun generated =
        runProgram("python3", box.path(), {std::string(SHAPEKIT_EXAMPLES) + "/generate.py", box.work()}, "");
    ASSERT_EQ(generated.status, 0) << generated.err;
    const CommandRun diff = runProgram(
        "diff", box.path(), {"-r", "-x", "generate.py", "-x", "*.md", SHAPEKIT_EXAMPLES, box.work()}, "");
    EXPECT_EQ(diff.status, 0) << diff.out;
}

}  // namespace
