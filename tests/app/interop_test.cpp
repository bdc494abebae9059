// The system's outputs as other programs read them: the ASCII STL export of an
// example mesh through Debian's admesh, and the command's tables through
// numpy's genfromtxt. Each test is skipped when its reader is not installed.

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "common/sandbox.h"
#include "geometry/trimesh.h"
#include "shape/shape.h"

using namespace testkit;

namespace {

const char* const kAdmesh = "/usr/bin/admesh";
// Debian's interpreter, which python3-numpy installs into (another python3 on
// the path may lack numpy).
const char* const kPython = "/usr/bin/python3";

// The names in the folder dir that end with suffix, in order.
std::vector<std::string> filesIn(const std::string& dir, const std::string& suffix) {
    std::vector<std::string> names;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string n = it->path().filename().string();
        if (n.size() > suffix.size() && n.compare(n.size() - suffix.size(), suffix.size(), suffix) == 0)
            names.push_back(n);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// The two counts ("Original" and "Final") of an admesh report line.
std::pair<long, long> reportCounts(const std::string& report, const std::string& label) {
    const std::regex line(label + R"( *: *(-?\d+)(?: +(-?\d+))?)");
    std::smatch m;
    if (!std::regex_search(report, m, line)) return {-1, -1};
    return {std::stol(m[1]), m[2].matched ? std::stol(m[2]) : -1};
}

TEST(Interoperability, AdmeshReadsEveryFacetOfTheStlExport) {
    if (access(kAdmesh, X_OK) != 0) GTEST_SKIP() << kAdmesh << " is not installed";
    for (const char* example : {"sphere_00.tm", "sphere_07.tm"}) {
        SCOPED_TRACE(example);
        std::unique_ptr<Shape<float>> shape(Shape<float>::loadFile(std::string(SHAPEKIT_EXAMPLES) + "/spheres/" + example));
        const TriMesh<float>& mesh = dynamic_cast<const TriMesh<float>&>(*shape);
        const long facets = mesh.getNumTriangles();
        ASSERT_GT(facets, 0);

        Sandbox dir;
        {
            std::ofstream os((dir / "mesh.stl").c_str());
            mesh.export2AsciiSTL(os);
        }
        // Only the normal check: admesh compares every facet normal with the
        // one its corners give, and reports each that differs as fixed.
        const CommandRun run = runProgram(kAdmesh, dir.path(), {"--normal-values", dir / "mesh.stl"}, "");
        const std::string& report = run.out;
        EXPECT_EQ(run.status, 0) << report;
        EXPECT_EQ(run.err, "");
        EXPECT_NE(report.find("File type          : ASCII STL file"), std::string::npos) << report;
        EXPECT_NE(report.find("Header             : solid " + shape->getName()), std::string::npos) << report;
        EXPECT_EQ(reportCounts(report, "Number of facets").first, facets) << report;
        EXPECT_EQ(reportCounts(report, "Degenerate facets").first, 0) << report;
        EXPECT_EQ(reportCounts(report, "Normals fixed").first, 0) << report;
    }
}

// Reads a table as numpy's users do, then again with missing values masked:
// no warning, the header's names and the file's rows all present, and not one
// value missing.
const char* const kGenfromtxtCheck = R"(
import sys, warnings
try:
    import numpy
except ImportError:
    sys.exit(77)
warnings.simplefilter("error")
for path in sys.argv[1:]:
    with open(path) as f:
        header = f.readline().rstrip("\n").split("\t")
        rows = sum(1 for _ in f)
    table = numpy.atleast_1d(numpy.genfromtxt(path, delimiter="\t", names=True, dtype=None, encoding="utf-8"))
    assert list(table.dtype.names) == header, (path, table.dtype.names, header)
    assert table.shape == (rows,), (path, table.shape, rows)
    masked = numpy.atleast_1d(numpy.genfromtxt(path, delimiter="\t", names=True, dtype=None, encoding="utf-8",
                                               usemask=True))
    for name in header:
        column = table[name]
        assert not masked.mask[name].any(), (path, "missing values in " + name)
        assert column.dtype.kind in "iufU", (path, name, column.dtype)
        if column.dtype.kind == "f":
            assert numpy.isfinite(column).all(), (path, "non-finite values in " + name)
        if column.dtype.kind == "U":
            assert all(len(v) > 0 for v in column), (path, "empty texts in " + name)
    print(path.rsplit("/", 1)[-1], len(header), rows)
)";

TEST(Interoperability, NumpyReadsEveryValueOfTheCommandsTables) {
    if (access(kPython, X_OK) != 0) GTEST_SKIP() << kPython << " is not installed";
    Sandbox dir;
    const std::string examples = std::string(SHAPEKIT_EXAMPLES) + "/landmarks";
    const std::vector<std::string> inputs = filesIn(examples, ".vx");
    ASSERT_GE(inputs.size(), 3u);
    std::vector<std::string> paths;
    for (const std::string& n : inputs) paths.push_back(examples + "/" + n);
    const CommandRun pca = dir.run(paths, "ex\n");
    ASSERT_EQ(pca.status, 0) << pca.err;

    const std::vector<std::string> tables = filesIn(dir.path(), ".data");
    ASSERT_EQ(tables, (std::vector<std::string>{"ex_eigenValues.data", "ex_scores.data"}));
    std::vector<std::string> check = {dir.write("check.py", kGenfromtxtCheck)};
    for (const std::string& table : tables) check.push_back(dir / table);
    const CommandRun numpy = runProgram(kPython, dir.path(), check, "");
    if (numpy.status == 77) GTEST_SKIP() << kPython << " has no numpy";
    ASSERT_EQ(numpy.status, 0) << numpy.err;

    // Columns and rows as numpy saw them: three columns, one row per mode; a
    // name and one score per mode for every input shape.
    std::istringstream shapes(numpy.out);
    std::string name;
    int columns = 0, rows = 0, modes = 0;
    ASSERT_TRUE(shapes >> name >> columns >> rows);
    EXPECT_EQ(name, "ex_eigenValues.data");
    EXPECT_EQ(columns, 3);
    EXPECT_GT(rows, 0);
    modes = rows;
    ASSERT_TRUE(shapes >> name >> columns >> rows);
    EXPECT_EQ(name, "ex_scores.data");
    EXPECT_EQ(rows, static_cast<int>(inputs.size()));
    EXPECT_EQ(columns, 1 + modes);
}

}  // namespace
