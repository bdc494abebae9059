// The system's outputs as other programs read them: the ASCII STL export of an
// example mesh through Debian's admesh, and the command's tables through
// numpy's genfromtxt. Each test is skipped when its reader is not installed.

#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "apptesting.h"

#include "geometry/trimesh.h"
#include "shape/shape.h"

using apptesting::shellQuoted;
using apptesting::slurp;

namespace {

const char* const kAdmesh = "/usr/bin/admesh";
// Debian's interpreter, which python3-numpy installs into (another python3 on
// the path may lack numpy).
const char* const kPython = "/usr/bin/python3";

// Exit status of a shell command, -1 when it did not exit normally.
int shell(const std::string& cmd) {
    const int raw = std::system(cmd.c_str());
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

class TempDir {
public:
    TempDir() {
        char tmpl[] = "/tmp/shapekit-interopXXXXXX";
        path = mkdtemp(tmpl) ? tmpl : "";
    }
    ~TempDir() {
        if (!path.empty()) (void)shell("rm -rf " + shellQuoted(path));
    }
    std::string operator/(const std::string& name) const { return path + "/" + name; }
    std::string path;
};

std::vector<std::string> filesIn(const std::string& dir, const std::string& suffix) {
    std::vector<std::string> names;
    if (DIR* d = opendir(dir.c_str())) {
        while (const dirent* e = readdir(d)) {
            const std::string n = e->d_name;
            if (n.size() > suffix.size() && n.compare(n.size() - suffix.size(), suffix.size(), suffix) == 0)
                names.push_back(n);
        }
        closedir(d);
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

        TempDir dir;
        {
            std::ofstream os((dir / "mesh.stl").c_str());
            mesh.export2AsciiSTL(os);
        }
        // Only the normal check: admesh compares every facet normal with the
        // one its corners give, and reports each that differs as fixed.
        const int status = shell(std::string(kAdmesh) + " --normal-values " + shellQuoted(dir / "mesh.stl") + " > " +
                                 shellQuoted(dir / "report") + " 2> " + shellQuoted(dir / "errors"));
        const std::string report = slurp(dir / "report");
        EXPECT_EQ(status, 0) << report;
        EXPECT_EQ(slurp(dir / "errors"), "");
        EXPECT_NE(report.find("File type          : ASCII STL file"), std::string::npos) << report;
        EXPECT_NE(report.find("Header             : solid " + shape->getName()), std::string::npos) << report;
        EXPECT_EQ(reportCounts(report, "Number of facets").first, facets) << report;
        EXPECT_EQ(reportCounts(report, "Degenerate facets").first, 0) << report;
        EXPECT_EQ(reportCounts(report, "Normals fixed").first, 0) << report;
    }
}

#ifdef EIGENMODEL_BIN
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
    TempDir dir;
    const std::string examples = std::string(SHAPEKIT_EXAMPLES) + "/landmarks";
    const std::vector<std::string> inputs = filesIn(examples, ".vx");
    ASSERT_GE(inputs.size(), 3u);
    std::string cmd = "cd " + shellQuoted(dir.path) + " && echo ex | " + shellQuoted(EIGENMODEL_BIN);
    for (const std::string& n : inputs) cmd += " " + shellQuoted(examples + "/" + n);
    ASSERT_EQ(shell(cmd + " > /dev/null 2> " + shellQuoted(dir / "errors")), 0) << slurp(dir / "errors");

    const std::vector<std::string> tables = filesIn(dir.path, ".data");
    ASSERT_EQ(tables, (std::vector<std::string>{"ex_eigenValues.data", "ex_scores.data"}));
    std::ofstream(dir / "check.py") << kGenfromtxtCheck;
    std::string check = std::string(kPython) + " " + shellQuoted(dir / "check.py");
    for (const std::string& table : tables) check += " " + shellQuoted(dir / table);
    const int status = shell(check + " > " + shellQuoted(dir / "shapes") + " 2> " + shellQuoted(dir / "errors"));
    if (status == 77) GTEST_SKIP() << kPython << " has no numpy";
    ASSERT_EQ(status, 0) << slurp(dir / "errors");

    // Columns and rows as numpy saw them: three columns, one row per mode; a
    // name and one score per mode for every input shape.
    std::istringstream shapes(slurp(dir / "shapes"));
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
#endif

}  // namespace
