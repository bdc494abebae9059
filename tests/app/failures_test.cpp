// End-to-end tests of how a run of the command ends on an error: the error
// in its printed form, then the file being loaded or saved and the system's
// reason; and no output file half written, whatever stopped the writing.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "apptesting.h"
#include "common/ordinaryuser.h"
#include "common/sandbox.h"
#include "common/sanitizer.h"

using apptesting::CommandBox;
using apptesting::stackText;
using namespace testkit;

namespace {

// What an error of the system prints, with the calls appended to its chain.
std::string printed(const std::string& what, const std::string& where, const std::vector<std::string>& calls = {}) {
    std::string chain = "[0] " + where + "\n";
    for (std::size_t k = 0; k < calls.size(); ++k)
        chain += (k > 0 ? "\n[" : "[") + std::to_string(k + 1) + "] " + calls[k];
    return "Exception raised:\n  What: " + what + "\n  Where: " + where + "\n  " + chain + "\n";
}

// 2-D point sets of two vertices, in/s0.vx and so on.
std::vector<std::string> pointSets(const CommandBox& box, int count) {
    std::vector<std::string> paths;
    for (int i = 0; i < count; ++i) {
        std::ostringstream text;
        text << "# 6\n# 2\n# 2\n" << i % 3 << " " << i % 5 << "\n" << 10 + i % 7 << " " << i % 2 << "\n";
        paths.push_back(box.input("s" + std::to_string(i) + ".vx"));
        writeFile(paths.back(), text.str());
    }
    return paths;
}

const char* const kLoadWhere = "Shape<T>* Shape<T>::loadFile(const string&)";
const char* const kSaveWhere = "void Shape::save(const string&,const bool) const";
const char* const kTableSaveWhere = "void DataSet::save(const string&, const bool) const";

// Each failure ends the run with status 1 and exactly the error's printed
// form, then "  File: " and the file the run was loading or saving, then
// "  Reason: " and the system's reason where it gave one.
TEST(CommandFailures, NameTheFileAndTheSystemsReason) {
    const bool root = geteuid() == 0;
    const struct Case {
        const char* label;
        const char* input;    // one more input in in/, after three good ones
        const char* content;  // its text; nullptr for none, "/" for a folder
        bool locked;          // the input may not be read (needs a user other than root)
        const char* runId;
        const char* blocker;  // a folder made under this output name
        bool closedWork;      // nothing may be created in work/ (not as root)
        const char* what;
        const char* where;
        const char* file;  // relative to in/ for a load, to work/ for a save
        const char* reason;
        const char* place = "";  // the lines after the File line that say where a file went wrong
    } cases[] = {
        {"missing input", "missing.vx", nullptr, false, "r", nullptr, false, "Cannot open file for reading",
         kLoadWhere, "missing.vx", "No such file or directory"},
        {"input is a folder", "folder.vx", "/", false, "r", nullptr, false, "Cannot open file for reading",
         kLoadWhere, "folder.vx", "Is a directory"},
        {"unreadable input", "locked.vx", "# 6\n# 2\n# 2\n0 0\n1 1\n", true, "r", nullptr, false,
         "Cannot open file for reading", kLoadWhere, "locked.vx", "Permission denied"},
        {"empty input", "empty.vx", "", false, "r", nullptr, false, "Invalid shape description format",
         kLoadWhere, "empty.vx", "", "  The file is empty\n"},
        {"blank input", "blank.vx", " \n\r\n", false, "r", nullptr, false, "Invalid shape description format",
         kLoadWhere, "blank.vx", "", "  The file holds only blank space\n"},
        {"a number past float's range", "big.vx", "# 6\n# 2\n# 2\n0 0\n1e39 1\n", false, "r", nullptr, false,
         "Invalid coordinate", "int Vertices<T>::read(istream&)", "big.vx", "",
         "  Line: 5\n  Text: 1e39\n  The number is outside the range of float (magnitudes up to 3.40282e+38)\n"},
        {"malformed input", "bad.vx", "# 6\n# 2\n# 2\n0 0\n1 x\n", false, "r", nullptr, false,
         "Invalid coordinate", "int Vertices<T>::read(istream&)", "bad.vx", "", "  Line: 5\n  Text: x\n"},
        {"text after the shape", "extra.vx", "# 6\n# 2\n# 2\n0 0 0.7\n1 1\n", false, "r", nullptr, false,
         "Unexpected content after the end of the shape", kLoadWhere, "extra.vx", "",
         "  Line: 5\n  Text: 1\n  Line 4 ends after 1 of a vertex's 2 coordinates\n"},
        {"error of another class while loading", "flat.tm", "# 8\n# 2\n# 3\n0 0 \n1 0 \n0 1 \n# 1\n0 1 2\n# 0\n",
         false, "r", nullptr, false, "At least one vector have a size different from 3",
         "Vector vectorProduct(const Vector&) const", "flat.tm", ""},
        {"output folder missing", "", nullptr, false, "nowhere/r", nullptr, false, "Cannot open file for writing",
         kSaveWhere, "nowhere/r_average.vx", "No such file or directory"},
        {"output folder closed", "", nullptr, false, "r", nullptr, true, "Cannot open file for writing",
         kSaveWhere, "r_average.vx", "Permission denied"},
        {"score table blocked by a folder", "", nullptr, false, "r", "r_scores.data", false,
         "Cannot open file for writing", kTableSaveWhere, "r_scores.data", "Is a directory"},
        {"mode shape blocked by a folder", "", nullptr, false, "r", "r_mode0_-1sigma.vx", false,
         "Cannot open file for writing", kSaveWhere, "r_mode0_-1sigma.vx", "Is a directory"},
    };
    for (const Case& c : cases) {
        if (root && (c.locked || c.closedWork)) continue;  // permissions do not stop root
        SCOPED_TRACE(c.label);
        CommandBox box;
        std::vector<std::string> args = pointSets(box, 3);
        std::string file = c.file;
        if (*c.input) {
            args.push_back(box.input(c.input));
            if (*c.file) file = box.input(c.file);
            if (c.content && std::string(c.content) == "/") std::filesystem::create_directory(args.back());
            else if (c.content) writeFile(args.back(), c.content);
            if (c.locked) chmod(args.back().c_str(), 0);
        }
        if (c.blocker) box.folder(std::string("work/") + c.blocker);
        if (c.closedWork) chmod(box.work("").c_str(), 0555);
        const CommandRun r = box.run(args, std::string(c.runId) + "\n");
        ASSERT_TRUE(r.exited) << r.err;
        EXPECT_EQ(r.status, 1);
        std::string expected = printed(c.what, c.where);
        if (!file.empty()) expected += "  File: " + file + "\n";
        expected += c.place;
        if (*c.reason) expected += "  Reason: " + std::string(c.reason) + "\n";
        EXPECT_EQ(r.err, expected);
        EXPECT_EQ(r.out, "<Input> Run id: ");
    }
}

// A 2-D point set of n vertices, vertex k at (k, k * k + shift).
std::string pointFile(int n, int shift = 0, int dim = 2) {
    std::ostringstream text;
    text << "# 6\n# " << dim << "\n# " << n << "\n";
    for (int k = 0; k < n; ++k) {
        text << k;
        for (int c = 1; c < dim; ++c) text << " " << k * k + shift + c;
        text << "\n";
    }
    return text.str();
}

// Shapes that the analysis cannot use together with the first one, or at
// all, are refused as they are loaded: nothing is written, the error names
// the file, and for a shape unlike the first a line says how it differs from
// the first file, named as on the command line. The error is the one the
// analysis raises for the pair (mixed kinds, the addition of unlike shapes);
// stacks whose levels differ while they hold as many vertices, which the
// analysis would pair across levels, and shapes without coordinates get
// errors of their own.
TEST(CommandFailures, ShapesTheAnalysisCannotUseAreRefusedBeforeAnyOutput) {
    const char* const notAddable = "Shapes are not compatible for addition";
    const char* const addWhere = "void Shape<T>::operator+=(const Shape&)";
    const char* const levelsWhere = "void refuseUnlike(Shape<float>&,Shape<float>&)";
    const char* const levels = "Shapes in this set do not have the same levels";
    const char* const meshWhere = "void QuadMesh<T>::operator+=(const QuadMesh&)";
    const std::string noCoordinates =
        printed("The shape has no coordinates", "void requireCoordinates(const Shape<float>&)");
    const struct {
        const char* label;
        std::vector<std::pair<std::string, std::string>> inputs;  // name in in/, text
        std::string error;                                        // printed
        const char* refused;                                      // the file named
        const char* difference;                                   // "" for no line
    } cases[] = {
        {"a vertex more in the last of four",
         {{"a.vx", pointFile(2)}, {"b.vx", pointFile(2, 1)}, {"c.vx", pointFile(2, 2)}, {"d.vx", pointFile(3)}},
         printed(notAddable, addWhere), "d.vx", "3 vertices against 2"},
        {"a vertex less", {{"a.vx", pointFile(40)}, {"b.vx", pointFile(40, 1)}, {"c.vx", pointFile(39)}},
         printed(notAddable, addWhere), "c.vx", "39 vertices against 40"},
        {"another space dimension", {{"a.vx", pointFile(3)}, {"b.vx", pointFile(3, 0, 3)}},
         printed(notAddable, addWhere), "b.vx", "space dimension 3 against 2"},
        {"another kind", {{"a.vx", pointFile(2)}, {"b.vs", stackText(7, {1, 1})}},
         printed("Shapes in this set are not of the same type", "Shape<T>& ShapeSet<T>::average() const"), "b.vs",
         "kind 7 (vertex stack) against 6 (point set)"},
        {"stack levels of 5 + 3 against 4 + 4", {{"a.vs", stackText(7, {4, 4})}, {"b.vs", stackText(7, {5, 3})}},
         printed(levels, levelsWhere), "b.vs", "level 0 has 5 vertices against 4"},
        {"three stack levels against two", {{"a.vs", stackText(7, {4, 4})}, {"b.vs", stackText(7, {4, 3, 1})}},
         printed(levels, levelsWhere), "b.vs", "3 levels against 2"},
        {"curve stack levels", {{"a.cs", stackText(3, {2, 3, 3})}, {"b.cs", stackText(3, {2, 4, 2})}},
         printed(levels, levelsWhere), "b.cs", "level 1 has 4 vertices against 3"},
        {"stack of another total", {{"a.vs", stackText(7, {4, 4})}, {"b.vs", stackText(7, {4, 5})}},
         printed(notAddable, addWhere), "b.vs", "9 vertices against 8"},
        {"quad mesh levels", {{"a.qm", stackText(4, {4, 4})}, {"b.qm", stackText(4, {2, 2, 2, 2})}},
         printed("Incompatible mesh heights", meshWhere), "b.qm", "4 levels against 2"},
        {"quad mesh width", {{"a.qm", stackText(5, {4, 4})}, {"b.qm", stackText(5, {3, 3})}},
         printed(notAddable, addWhere, {meshWhere}), "b.qm", "6 vertices against 8"},
        {"first shape without vertices", {{"a.vx", pointFile(0)}, {"b.vx", pointFile(0)}}, noCoordinates, "a.vx", ""},
        {"later shape without vertices", {{"a.vx", pointFile(2)}, {"b.vx", pointFile(0)}}, noCoordinates, "b.vx",
         ""},
        {"only shape without vertices", {{"a.vx", pointFile(0)}}, noCoordinates, "a.vx", ""},
        {"stack without levels", {{"a.vs", "# 7\n# 2\n# 0\n"}}, noCoordinates, "a.vs", ""},
        {"no coordinate per vertex", {{"a.vx", "# 6\n# 0\n# 2\n\n\n"}}, noCoordinates, "a.vx", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        CommandBox box;
        // Paths as the user may give them, relative to the folder of the run.
        std::vector<std::string> args;
        for (const auto& in : c.inputs) {
            writeFile(box.input(in.first), in.second);
            args.push_back("../in/" + in.first);
        }
        const CommandRun r = box.run(args, "r\n");
        ASSERT_TRUE(r.exited) << r.err;
        EXPECT_EQ(r.status, 1);
        std::string expected = c.error + "  File: ../in/" + c.refused + "\n";
        if (*c.difference) expected += "  Differs from the first file " + args[0] + ": " + c.difference + "\n";
        EXPECT_EQ(r.err, expected);
        EXPECT_EQ(r.out, "<Input> Run id: ");
        EXPECT_TRUE(box.outputs().empty());
    }
}

// A point set of 40 vertices (k, k) whose count is written as "40.0": the
// reader takes 40 and then ".0" as the first coordinate, every vertex after
// it one coordinate along, and the last number is left over.
std::string fortyPointZero() {
    std::string text = "# 6\n# 2\n# 40.0\n";
    for (int k = 0; k < 40; ++k) text += std::to_string(k) + " " + std::to_string(k) + "\n";
    return text;
}

// When a reader refuses a file, the report says where: "  Line: " and the
// line (counted from 1; at the end of the input, the line of the last
// field), "  Text: " and the field found there when there is one, and a
// remark where a line ended inside a vertex's coordinates, a triangle's
// corner numbers or a normal's coordinates (so that the reader took the
// rest from the next line), where the file begins with a byte-order mark,
// or where a count is refused for the bytes it needs, for passing what a
// shape can hold or for being negative. The what texts are the readers' own. Nothing is written.
TEST(CommandFailures, ReaderErrorsPointAtTheLine) {
    const char* const points = "int Vertices<T>::read(istream&)";
    const char* const mesh = "int TriMesh<T>::read(istream&)";
    const char* const stack = "int VertexStack<T>::read(istream&)";
    const std::string triangle = "# 8\n# 3\n# 3\n0 0 0 \n1 0 0 \n0 1 0 \n";  // lines 1 to 6
    const struct {
        const char* label;
        const char* name;
        std::string text;
        const char* what;
        const char* where;
        const char* place;  // the lines after the File line
    } cases[] = {
        // Point sets and curves.
        {"a coordinate with letters", "a.vx", "# 6\n# 2\n# 3\n0 0\n1.5abc 2\n2 2\n", "Invalid coordinate", points,
         "  Line: 5\n  Text: 1.5abc\n"},
        {"carriage returns before the line ends", "a.vx", "# 6\r\n# 2\r\n# 2\r\n0 0\r\n1 x\r\n", "Invalid coordinate",
         points, "  Line: 5\n  Text: x\n"},
        {"carriage returns alone as line ends", "a.vx", "# 6\r# 2\r# 3\r0 0\r1\r2 2 \r", "Unexpected end of file",
         points, "  Line: 6\n  Line 5 ends after 1 of a vertex's 2 coordinates\n"},
        {"a short vertex line", "a.vx", "# 6\n# 2\n# 3\n0 0\n1\n2 2\n", "Unexpected end of file", points,
         "  Line: 6\n  Line 5 ends after 1 of a vertex's 2 coordinates\n"},
        {"a short last line", "a.cv", "# 0\n# 3\n# 2\n0 0 0\n1 1\n", "Unexpected end of file", points,
         "  Line: 5\n  Line 5 ends after 2 of a vertex's 3 coordinates\n"},
        {"a number too many on the last line", "a.cv", "# 1\n# 2\n# 2\n0 0\n1 1 5\n",
         "Unexpected content after the end of the shape", kLoadWhere, "  Line: 5\n  Text: 5\n"},
        {"a count written as 40.0", "a.vx", fortyPointZero(), "Unexpected content after the end of the shape",
         kLoadWhere, "  Line: 43\n  Text: 39\n  Line 3 ends after 1 of a vertex's 2 coordinates\n"},
        {"a trailing note", "a.vx", "# 6\n# 1\n# 2\n0\n1\n\nend of shape\n",
         "Unexpected content after the end of the shape", kLoadWhere, "  Line: 7\n  Text: end\n"},
        // The header lines.
        {"a byte-order mark", "a.vx", "\xEF\xBB\xBF# 6\n# 2\n# 1\n0 0\n", "Invalid shape description format",
         kLoadWhere, "  Line: 1\n  Text: \\xef\\xbb\\xbf#\n  The file begins with a UTF-8 byte-order mark\n"},
        {"no marker after blank lines", "a.vx", "\n\n6 2 1\n0 0\n", "Invalid shape description format", kLoadWhere,
         "  Line: 3\n  Text: 6\n"},
        {"a kind beyond the table", "a.vx", "# 9\n# 2\n# 1\n0 0\n", "Unknown shape type", kLoadWhere,
         "  Line: 1\n  Text: 9\n"},
        {"the marker alone", "a.vx", "\n#\n\n", "Unknown shape type", kLoadWhere, "  Line: 2\n"},
        {"a space dimension in words", "a.vx", "# 6\n# two\n# 1\n0 0\n", "Invalid space dimension", points,
         "  Line: 2\n  Text: two\n"},
        {"a negative space dimension", "a.vx", "# 6\n# -2\n# 1\n0 0\n", "Invalid space dimension", points,
         "  Line: 2\n  Text: -2\n  A space dimension cannot be negative\n"},
        {"a count with a letter first", "a.vx", "# 6\n# 2\n# x3\n0 0\n", "Invalid vertex count", points,
         "  Line: 3\n  Text: x3\n"},
        {"a count the file cannot hold", "a.vx", "# 6\n# 2\n# 50\n0 0\n", "Invalid vertex count", points,
         "  Line: 3\n  Text: 50\n  50 vertices of 2 coordinates take at least 199 bytes (a character for each "
         "coordinate, a blank between two), more than the file holds after the count\n"},
        {"a dimension past what a shape can hold", "a.vx", "# 6\n# 1000000000\n# 3\n0 0\n", "Invalid vertex count",
         points,
         "  Line: 3\n  Text: 3\n  3 vertices of 1000000000 coordinates make 3000000000 coordinates, more than the "
         "2147483647 a shape can hold\n"},
        {"a count past the int range", "a.vx", "# 6\n# 2\n# 99999999999999999999\n0 0\n", "Invalid vertex count",
         points,
         "  Line: 3\n  Text: 99999999999999999999\n  99999999999999999999 vertices are more than the 2147483647 a "
         "shape can hold\n"},
        // Triangle meshes.
        {"a corner number past the vertices", "a.tm", triangle + "# 1\n0 1 3\n# 0\n", "Invalid corner number", mesh,
         "  Line: 8\n  Text: 3\n"},
        {"a short triangle line", "a.tm", triangle + "# 2\n0 1 2\n0 1\n", "Unexpected end of file", mesh,
         "  Line: 9\n  Line 9 ends after 2 of a triangle's 3 corner numbers\n"},
        {"a short mesh vertex line", "a.tm", "# 8\n# 3\n# 3\n0 0 0 \n1 0 \n0 1 0 \n# 1\n0 1 2\n# 0\n",
         "Invalid coordinate", points, "  Line: 7\n  Text: #\n  Line 5 ends after 2 of a vertex's 3 coordinates\n"},
        {"a file that ends after the vertices", "a.tm", triangle, "Unexpected end of file", mesh, "  Line: 6\n"},
        {"a negative triangle count", "a.tm", triangle + "# -3\n# 0\n", "Invalid triangle count", mesh,
         "  Line: 7\n  Text: -3\n  A triangle count cannot be negative\n"},
        {"a normals flag in words", "a.tm", triangle + "# 1\n0 1 2\n# yes\n", "Invalid normals flag", mesh,
         "  Line: 9\n  Text: yes\n"},
        {"a short normal line", "a.tm", triangle + "# 1\n0 1 2\n# 1\n0 0 1\n0 0\n0 0 1\n", "Unexpected end of file",
         mesh, "  Line: 12\n  Line 11 ends after 2 of a normal's 3 coordinates\n"},
        {"a normal in words", "a.tm", triangle + "# 1\n0 1 2\n# 1\n0 0 1\nup 0 0\n0 0 1\n", "Invalid normal", mesh,
         "  Line: 11\n  Text: up\n"},
        // Stacked shapes.
        {"a short line in a level", "a.vs", "# 7\n# 2\n# 2\n\n\n# 2\n0 0\n1\n\n\n# 1\n5 5\n", "Invalid coordinate",
         stack, "  Line: 11\n  Text: #\n  Line 8 ends after 1 of a vertex's 2 coordinates\n"},
        {"a negative level count", "a.cs", "# 3\n# 2\n# 2\n\n\n# 1\n0 0\n\n\n# -1\n", "Invalid vertex count", stack,
         "  Line: 10\n  Text: -1\n  A vertex count cannot be negative\n"},
        {"a height the file cannot hold", "a.vs", "# 7\n# 2\n# 99\n\n\n# 1\n0 0\n", "Invalid stack height", stack,
         "  Line: 3\n  Text: 99\n  99 levels take at least 198 bytes (a marker and a digit for each level's count), "
         "more than the file holds after the stack height\n"},
        {"a height past the int range", "a.vs", "# 7\n# 2\n# 2147483648\n\n\n# 1\n0 0\n", "Invalid stack height",
         stack,
         "  Line: 3\n  Text: 2147483648\n  2147483648 levels are more than the 2147483647 a stack can hold\n"},
        {"quad mesh curves of two sizes", "a.qm", "# 5\n# 2\n# 2\n\n\n# 2\n0 0\n1 1\n\n\n# 3\n5 5\n1 1\n2 2\n",
         "Curve size is not constant along the curve stack", "int QuadMesh<T>::read(istream&)",
         "  Line: 11\n  Text: 3\n"},
        {"a word after a curve stack", "a.cs", "# 2\n# 2\n# 1\n\n\n# 1\n0 0\nend\n",
         "Unexpected content after the end of the shape", kLoadWhere, "  Line: 8\n  Text: end\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        CommandBox box;
        writeFile(box.input(c.name), c.text);
        const std::string path = "../in/" + std::string(c.name);
        const CommandRun r = box.run({path}, "r\n");
        ASSERT_TRUE(r.exited) << r.err;
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, printed(c.what, c.where) + "  File: " + path + "\n" + c.place);
        EXPECT_TRUE(box.outputs().empty());
    }
}

// The empty path is a file name like any other: the report names it.
TEST(CommandFailures, TheEmptyPathIsNamed) {
    CommandBox box;
    const CommandRun r = box.run({""}, "r\n");
    ASSERT_TRUE(r.exited) << r.err;
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, printed("Cannot open file for reading", kLoadWhere) +
                         "  File: \n  Reason: No such file or directory\n");
    EXPECT_TRUE(box.outputs().empty());
}

// What a folder holds: each name with its kind, inode, modification time
// and, for a regular file, its text; and, when asked, the folder's own
// modification time, which creating or removing anything in it changes.
std::string folderState(const std::string& folder, bool withFolderTime = true) {
    std::ostringstream state;
    struct stat st;
    if (withFolderTime && lstat(folder.c_str(), &st) == 0)
        state << "folder " << st.st_mtim.tv_sec << "." << st.st_mtim.tv_nsec << "\n";
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.insert(entry.path().filename());
    for (const std::string& name : names) {
        const std::string path = folder + "/" + name;
        if (lstat(path.c_str(), &st) != 0) continue;
        state << name << " " << (st.st_mode & S_IFMT) << " " << st.st_ino << " " << st.st_mtim.tv_sec << "."
              << st.st_mtim.tv_nsec;
        if (S_ISREG(st.st_mode)) state << " [" << readFile(path) << "]";
        state << "\n";
    }
    return state.str();
}

// An output folder that cannot take the outputs is found once the first
// shape has told their extension, before the other shapes are read: a later
// shape the run would refuse is not reached, and nothing is written or left
// behind. The error is the one saving the mean shape raises (a missing or
// closed folder, a folder under its name, a folder reached through a regular
// file or a loop of links, one without search permission), or saving the
// longest name the run may write (a mode shape of the last mode the set
// allows) when only that is too long. What is written today is not refused:
// a folder where nothing can be created but whose mean-shape file may be
// written gets it written in place, and the run stops at the first output
// that cannot be created, as before. Run as an ordinary user (the files
// handed over to it when the suite runs as root), so that permissions apply.
TEST(CommandFailures, AnOutputFolderThatCannotTakeTheFilesIsFoundBeforeTheOtherShapes) {
    const char* const malformed = "# 6\n# 2\n# 2\n0 0\n1 x\n";
    const char* const unlike = "# 6\n# 2\n# 3\n0 0\n1 1\n2 2\n";
    const std::string longId(240, 'r');
    const struct {
        const char* label;
        const char* later;  // a third input after two good ones, or none
        std::string runId;
        void (*prepare)(const CommandBox&);  // in work/
        const char* where;
        std::string file;
        const char* reason;
        bool meanInPlace;  // r_average.vx gets the mean shape
    } cases[] = {
        {"missing folder, malformed shape", malformed, "nowhere/r", [](const CommandBox&) {}, kSaveWhere,
         "nowhere/r_average.vx", "No such file or directory", false},
        {"missing folder, unlike shape", unlike, "nowhere/r", [](const CommandBox&) {}, kSaveWhere,
         "nowhere/r_average.vx", "No such file or directory", false},
        {"a folder under the mean shape's name", malformed, "r",
         [](const CommandBox& b) { b.folder("work/r_average.vx"); }, kSaveWhere, "r_average.vx", "Is a directory",
         false},
        {"closed folder", unlike, "r", [](const CommandBox& b) { ASSERT_EQ(chmod(b.work().c_str(), 0555), 0); },
         kSaveWhere, "r_average.vx", "Permission denied", false},
        {"a folder reached through a regular file", malformed, "a.vx/r",
         [](const CommandBox& b) { writeFile(b.work("a.vx"), "# 6\n# 1\n# 1\n0\n"); }, kSaveWhere, "a.vx/r_average.vx",
         "Not a directory", false},
        {"a folder reached through a loop of links", unlike, "loop/r",
         [](const CommandBox& b) { ASSERT_EQ(symlink("loop", b.work("loop").c_str()), 0); }, kSaveWhere,
         "loop/r_average.vx", "Too many levels of symbolic links", false},
        {"a folder without search permission", malformed, "hidden/r",
         [](const CommandBox& b) { ASSERT_EQ(chmod(b.folder("work/hidden").c_str(), 0600), 0); }, kSaveWhere,
         "hidden/r_average.vx", "Permission denied", false},
        // Three shapes of four coordinates: modes 0 to 2. The mean's name
        // has 252 characters, the longest mode name 257.
        {"a run id too long for the last mode's name", malformed, longId, [](const CommandBox&) {}, kSaveWhere,
         longId + "_mode2_+1sigma.vx", "File name too long", false},
        {"closed folder with a writable mean-shape file", nullptr, "r",
         [](const CommandBox& b) {
             writeFile(b.work("r_average.vx"), "earlier\n");
             ASSERT_EQ(chmod(b.work().c_str(), 0555), 0);
         },
         kTableSaveWhere, "r_eigenValues.data", "Permission denied", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        CommandBox box;
        std::vector<std::string> args = pointSets(box, 2);
        if (c.later) {
            args.push_back(box.input("later.vx"));
            writeFile(args.back(), c.later);
        }
        c.prepare(box);
        handOver(box.path());
        // (Telling whether the mean shape's file can be made makes one and
        // removes it.)
        const std::string before = folderState(box.work(), false);
        const CommandRun r = box.run(args, c.runId + "\n", becomeOrdinaryUser);
        ASSERT_TRUE(r.exited) << r.err;
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, printed("Cannot open file for writing", c.where) + "  File: " + c.file + "\n  Reason: " +
                             c.reason + "\n");
        EXPECT_EQ(r.out, "<Input> Run id: ");
        if (c.meanInPlace) {
            EXPECT_EQ(box.outputs(), std::set<std::string>{"r_average.vx"});
            EXPECT_EQ(readFile(box.work("r_average.vx")).rfind("# 6\n# 2\n# 2\n", 0), 0u);
        } else {
            EXPECT_EQ(folderState(box.work(), false), before);
        }
    }
}

// What stands under a table's name and cannot be written over (a folder, a
// link to one, an earlier table that may not be written, a link into a
// folder that is missing or closed) is refused before anything is written,
// with the error saving that table raises: no mean shape, no other table, no
// mode shape, and what stood there stays as it was. Run as an ordinary user (the files handed over to it when the suite
// runs as root), so that permissions apply.
TEST(CommandFailures, ATableThatCannotBeWrittenIsRefusedBeforeAnyOutput) {
    const struct {
        const char* label;
        const char* table;  // the output name taken
        void (*prepare)(const CommandBox&, const std::string& table);
        const char* reason;
    } cases[] = {
        {"a folder under the eigenvalue table's name", "r_eigenValues.data",
         [](const CommandBox& b, const std::string& t) { b.folder("work/" + t); }, "Is a directory"},
        {"a folder under the score table's name", "r_scores.data",
         [](const CommandBox& b, const std::string& t) { b.folder("work/" + t); }, "Is a directory"},
        {"a link to a folder under the score table's name", "r_scores.data",
         [](const CommandBox& b, const std::string& t) {
             b.folder("work/tables");
             ASSERT_EQ(symlink("tables", b.work(t).c_str()), 0);
         },
         "Is a directory"},
        {"a link into a missing folder under the eigenvalue table's name", "r_eigenValues.data",
         [](const CommandBox& b, const std::string& t) { ASSERT_EQ(symlink("nowhere/x", b.work(t).c_str()), 0); },
         "No such file or directory"},
        {"a link into a closed folder under the score table's name", "r_scores.data",
         [](const CommandBox& b, const std::string& t) {
             ASSERT_EQ(chmod(b.folder("work/closed").c_str(), 0555), 0);
             ASSERT_EQ(symlink("closed/scores", b.work(t).c_str()), 0);
         },
         "Permission denied"},
        {"a loop of links under the eigenvalue table's name", "r_eigenValues.data",
         [](const CommandBox& b, const std::string& t) { ASSERT_EQ(symlink(t.c_str(), b.work(t).c_str()), 0); },
         "Too many levels of symbolic links"},
        {"an eigenvalue table that may not be written", "r_eigenValues.data",
         [](const CommandBox& b, const std::string& t) {
             writeFile(b.work(t), "earlier\n");
             ASSERT_EQ(chmod(b.work(t).c_str(), 0444), 0);
         },
         "Permission denied"},
        {"a score table that may not be written", "r_scores.data",
         [](const CommandBox& b, const std::string& t) {
             writeFile(b.work(t), "earlier\n");
             ASSERT_EQ(chmod(b.work(t).c_str(), 0444), 0);
         },
         "Permission denied"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        CommandBox box;
        const std::vector<std::string> args = pointSets(box, 3);
        c.prepare(box, c.table);
        handOver(box.path());
        const std::set<std::string> names = box.outputs();
        const std::string before = folderState(box.work(), false);
        const CommandRun r = box.run(args, "r\n", becomeOrdinaryUser);
        ASSERT_TRUE(r.exited) << r.err;
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, printed("Cannot open file for writing", kTableSaveWhere) + "  File: " + c.table +
                             "\n  Reason: " + c.reason + "\n");
        EXPECT_EQ(r.out, "<Input> Run id: ");
        // No mean shape, other table or mode shape beside what stood there.
        EXPECT_EQ(box.outputs(), names);
        EXPECT_EQ(folderState(box.work(), false), before);
    }
}

// A run that may write one of its own inputs is refused before anything is
// written, whatever names the file: the output's own name, a link under an
// output's name, a hard link, another path to it. Every file a run may
// write counts: the mean shape, the two tables and the mode shapes up to
// the last mode that the set allows (one per shape, or per coordinate when
// there are fewer). The error names the output and the input as given.
TEST(CommandFailures, AnOutputThatIsAnInputIsRefusedBeforeAnythingIsWritten) {
    const std::string shape = "# 6\n# 2\n# 2\n5 5\n6 7\n";
    const struct {
        const char* label;
        std::vector<std::string> inputs;  // relative to work/; in/ holds a.vx and b.vx
        void (*prepare)(const CommandBox&);
        const char* output;  // the output named, "" for a run that is not refused
        const char* input;
    } cases[] = {
        {"the mean shape, by its name", {"../in/a.vx", "../in/b.vx", "r_average.vx"},
         [](const CommandBox& b) { writeFile(b.work("r_average.vx"), "# 6\n# 2\n# 2\n0 1\n2 3\n"); }, "r_average.vx",
         "r_average.vx"},
        {"a link to an input under the mean shape's name", {"../in/a.vx", "../in/b.vx"},
         [](const CommandBox& b) { ASSERT_EQ(symlink("../in/b.vx", b.work("r_average.vx").c_str()), 0); },
         "r_average.vx", "../in/b.vx"},
        {"the eigenvalue table, by another path", {"../in/a.vx", "../work/r_eigenValues.data"},
         [](const CommandBox& b) { writeFile(b.work("r_eigenValues.data"), "# 6\n# 2\n# 2\n0 1\n2 3\n"); },
         "r_eigenValues.data", "../work/r_eigenValues.data"},
        {"a hard link to an input under the score table's name", {"../in/a.vx", "../in/b.vx"},
         [](const CommandBox& b) { ASSERT_EQ(link(b.input("a.vx").c_str(), b.work("r_scores.data").c_str()), 0); },
         "r_scores.data", "../in/a.vx"},
        // Three shapes of four coordinates: modes 0 to 2.
        {"a mode shape of the last mode the set allows", {"../in/a.vx", "../in/b.vx", "r_mode2_-2sigma.vx"},
         [](const CommandBox& b) { writeFile(b.work("r_mode2_-2sigma.vx"), "# 6\n# 2\n# 2\n0 1\n2 3\n"); },
         "r_mode2_-2sigma.vx", "r_mode2_-2sigma.vx"},
        {"a mode shape past the modes the set allows", {"../in/a.vx", "../in/b.vx", "r_mode3_+1sigma.vx"},
         [](const CommandBox& b) { writeFile(b.work("r_mode3_+1sigma.vx"), "# 6\n# 2\n# 2\n0 1\n2 3\n"); }, "", ""},
        {"the first input of two that are the same file", {"../in/a.vx", "../in/b.vx", "../in/./b.vx"},
         [](const CommandBox& b) { ASSERT_EQ(symlink("../in/b.vx", b.work("r_mode0_+2sigma.vx").c_str()), 0); },
         "r_mode0_+2sigma.vx", "../in/b.vx"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        CommandBox box;
        writeFile(box.input("a.vx"), shape);
        writeFile(box.input("b.vx"), "# 6\n# 2\n# 2\n1 0\n2 9\n");
        c.prepare(box);
        const std::string before = folderState(box.work()), inputsBefore = folderState(box.input(""));
        const CommandRun r = box.run(c.inputs, "r\n");
        ASSERT_TRUE(r.exited) << r.err;
        if (!*c.output) {
            EXPECT_EQ(r.status, 0) << r.err;
            EXPECT_EQ(readFile(box.work("r_mode3_+1sigma.vx")), "# 6\n# 2\n# 2\n0 1\n2 3\n");
            continue;
        }
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, printed("An output of the run would replace one of its inputs",
                                 "void refuseClash(const Clash&)") +
                             "  File: " + c.output + "\n  Same file as the input " + c.input + "\n");
        EXPECT_EQ(folderState(box.work()), before);
        EXPECT_EQ(folderState(box.input("")), inputsBefore);
    }
}

// Running the command twice over every shape file of a folder, as
// "echo r | eigenmodel *.vx" does, gives the second run the first one's
// outputs as inputs: it is refused without touching any file, or the
// folder.
TEST(CommandFailures, ARunOverItsOwnOutputsIsRefused) {
    CommandBox box;
    for (int i = 0; i < 4; ++i)
        writeFile(box.work("s" + std::to_string(i) + ".vx"),
                  "# 6\n# 2\n# 3\n0 " + std::to_string(i) + "\n1 1\n" + std::to_string(i * i) + " 2\n");
    // The shell's expansion of *.vx: the names in sorted order.
    auto glob = [&] {
        std::vector<std::string> names;
        for (const std::string& name : box.outputs())
            if (name.size() > 3 && name.compare(name.size() - 3, 3, ".vx") == 0) names.push_back(name);
        return names;
    };
    const CommandRun first = box.run(glob(), "r\n");
    ASSERT_EQ(first.status, 0) << first.err;
    ASSERT_TRUE(box.outputs().count("r_mode0_+1sigma.vx"));
    const std::string before = folderState(box.work());
    const CommandRun second = box.run(glob(), "r\n");
    ASSERT_TRUE(second.exited) << second.err;
    EXPECT_EQ(second.status, 1);
    EXPECT_EQ(second.err, printed("An output of the run would replace one of its inputs",
                                  "void refuseClash(const Clash&)") +
                              "  File: r_average.vx\n  Same file as the input r_average.vx\n");
    EXPECT_EQ(folderState(box.work()), before);
}

// An exhausted memory is reported as such, with the file being read, and the
// run still ends with status 1 rather than by a signal.
TEST(CommandFailures, RunningOutOfMemoryIsReported) {
#ifdef SHAPEKIT_UNDER_ASAN
    GTEST_SKIP() << "the sanitizer's allocator reports exhaustion itself";
#endif
    CommandBox box;
    std::vector<std::string> args = pointSets(box, 2);
    // A well-formed point set of twelve million coordinates: its values
    // alone need more memory than the run is given.
    std::string text = "# 6\n# 3\n# 4000000\n";
    for (int i = 0; i < 4000000; ++i) text += "1 2 3\n";
    args.push_back(box.input("large.vx"));
    writeFile(args.back(), text);
    const rlim_t limit = rlim_t(48) << 20;
    const CommandRun r = box.run(args, "r\n", [limit] {
        const rlimit l{limit, limit};
        setrlimit(RLIMIT_AS, &l);
    });
    ASSERT_TRUE(r.exited) << r.err;
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Exception raised:\n  What: Out of memory (std::bad_alloc)\n  File: " + args.back() + "\n");
}

// Under a limit on file sizes (its signal ignored, so that writes past it
// fail with EFBIG) a run stops at the first output larger than the limit.
// The complete files of an earlier run stay as they were, the outputs before
// the failure are complete, no temporary is left, and the error names the
// file and the reason.
TEST(CommandFailures, AFailedWriteLeavesEveryOutputWhole) {
    const struct {
        const char* label;
        int shapes;    // point sets of `vertices` 2-D vertices
        int vertices;
        rlim_t limit;  // in bytes
        const char* failing;
        const char* what;
        const char* where;
    } cases[] = {
        // The mean shape (first output) is far larger than the limit.
        {"shape file", 3, 3000, 16384, "r_average.vx", "Undocumented file write error",
         "void Vertices<T>::write(ostream&) const"},
        // Small shapes, many of them: a long score table, cut after more
        // than a buffer's worth of text has gone out.
        {"table", 1500, 2, 20000, "r_scores.data", "Cannot write file", kTableSaveWhere},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        CommandBox box;
        // Two sets of the same layout with different coordinates.
        auto writeSet = [&](const std::string& prefix, int seed) {
            std::vector<std::string> paths;
            for (int i = 0; i < c.shapes; ++i) {
                std::string text = "# 6\n# 2\n# " + std::to_string(c.vertices) + "\n";
                for (int v = 0; v < c.vertices; ++v)
                    text += std::to_string((v * 7 + i * 13 + seed) % 101) + " " +
                            std::to_string((v * 11 + i * i + seed) % 89) + "\n";
                paths.push_back(box.input(prefix + std::to_string(i) + ".vx"));
                writeFile(paths.back(), text);
            }
            return paths;
        };
        const std::vector<std::string> earlierSet = writeSet("a", 1);
        const std::vector<std::string> laterSet = writeSet("b", 5);

        // What a complete run on the later set writes, in a folder of its own.
        box.folder("work/complete");
        ASSERT_EQ(box.run(laterSet, "r\n", {}, "complete").status, 0);
        std::map<std::string, std::string> complete;
        for (const char* name : {"r_average.vx", "r_eigenValues.data", "r_scores.data"})
            complete[name] = readFile(box.work("complete/") + name);
        std::filesystem::remove_all(box.work("complete"));

        const CommandRun earlier = box.run(earlierSet, "r\n");
        ASSERT_EQ(earlier.status, 0) << earlier.err;
        const std::map<std::string, std::string> before = box.outputFiles();
        ASSERT_GT(before.at(c.failing).size(), c.limit);

        const rlim_t limit = c.limit;
        const CommandRun r = box.run(laterSet, "r\n", [limit] {
            std::signal(SIGXFSZ, SIG_IGN);
            const rlimit l{limit, limit};
            setrlimit(RLIMIT_FSIZE, &l);
        });
        ASSERT_TRUE(r.exited) << r.err;
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, printed(c.what, c.where) + "  File: " + c.failing + "\n  Reason: File too large\n");

        // Outputs in the order the command writes them: those before the
        // failing one are the later run's, complete; the failing one and all
        // after it are the earlier run's, byte for byte.
        const std::map<std::string, std::string> after = box.outputFiles();
        ASSERT_EQ(after.size(), before.size()) << "a temporary was left, or a file lost";
        // (Compared whole, reported by size: the texts are long.)
        auto expectSame = [&](const std::string& name, const std::string& expected) {
            const std::string& found = after.at(name);
            EXPECT_TRUE(found == expected) << name << ": " << found.size() << " bytes, not the " << expected.size()
                                           << " expected";
        };
        bool reached = false;
        for (const std::string name : {"r_average.vx", "r_eigenValues.data", "r_scores.data"}) {
            reached = reached || name == c.failing;
            expectSame(name, (reached ? before : complete).at(name));
        }
        for (const auto& f : before) {
            if (f.first.find("_mode") != std::string::npos) expectSame(f.first, f.second);
        }
    }
}

// Runs the command in work/ on args, answering "r" to its prompt, and sends
// it signal as soon as it has written into the temporary of its mean shape
// (r_average.vx): the folder is watched for writes, which the first write
// to the temporary reports. Returns the command's wait status, or -1 when it
// ended or stalled before writing (then killed).
int interruptedWhileWriting(const CommandBox& box, const std::vector<std::string>& args, int signal) {
    const int watch = inotify_init1(IN_CLOEXEC);
    if (watch < 0 || inotify_add_watch(watch, box.work().c_str(), IN_MODIFY) < 0) return -1;
    const std::string input = box.input("answer");
    writeFile(input, "r\n");
    std::vector<char*> argv{const_cast<char*>(EIGENMODEL_BIN)};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        const int in = open(input.c_str(), O_RDONLY);
        const int none = open("/dev/null", O_WRONLY);
        if (chdir(box.work().c_str()) != 0 || in < 0 || none < 0 || dup2(in, 0) < 0 || dup2(none, 1) < 0 ||
            dup2(none, 2) < 0)
            _exit(126);
        // Default actions whatever the test runner left, as from a terminal;
        // no core file for SIGQUIT.
        for (const int number : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) std::signal(number, SIG_DFL);
        const rlimit noCore{0, 0};
        setrlimit(RLIMIT_CORE, &noCore);
        execv(EIGENMODEL_BIN, argv.data());
        _exit(127);
    }
    if (pid < 0) return -1;
    int status = -1;
    bool sent = false, ended = false;
    const std::string temporary = ".r_average.vx.";
    // Each wait is generous; only a command that never writes meets them all.
    for (int waits = 0; !sent && !ended && waits < 600; ++waits) {
        pollfd p{watch, POLLIN, 0};
        if (poll(&p, 1, 200) > 0) {
            alignas(inotify_event) char events[4096];
            const ssize_t n = read(watch, events, sizeof events);
            for (ssize_t at = 0; at < n && !sent;) {
                const inotify_event* e = reinterpret_cast<const inotify_event*>(events + at);
                if (e->len > 0 && std::string(e->name).rfind(temporary, 0) == 0) sent = kill(pid, signal) == 0;
                at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
            }
        }
        if (!sent) ended = waitpid(pid, &status, WNOHANG) == pid;
    }
    close(watch);
    if (!ended) {
        if (!sent) kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    }
    return sent ? status : -1;
}

// Interrupted while it writes, the command leaves no temporary behind and
// ends by the signal, as it would have without handling it; the files of an
// earlier run stay whole. A pipe without a reader under the name of the
// second output holds the run there, if the signal comes after the mean
// shape is complete.
TEST(CommandFailures, AnInterruptionLeavesNoTemporary) {
    // Two copies of one point set of small integers, large enough that
    // writing its mean takes many writes: the mean is the same text.
    std::string text = "# 6\n# 3\n# 600000\n";
    for (int k = 0; k < 600000; ++k)
        text += std::to_string(k % 97) + " " + std::to_string(k % 89) + " " + std::to_string(k % 83) + "\n";
    for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
        SCOPED_TRACE(strsignal(signal));
        CommandBox box;
        writeFile(box.input("s.vx"), text);
        writeFile(box.work("r_average.vx"), "earlier\n");
        ASSERT_EQ(mkfifo(box.work("r_eigenValues.data").c_str(), 0600), 0);
        const int status = interruptedWhileWriting(box, {"../in/s.vx", "../in/s.vx"}, signal);
        ASSERT_NE(status, -1) << "the command ended or stalled before writing its mean shape";
        ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << (WIFEXITED(status) ? WEXITSTATUS(status) : -1);
        EXPECT_EQ(WTERMSIG(status), signal);
        EXPECT_EQ(box.outputs(), (std::set<std::string>{"r_average.vx", "r_eigenValues.data"}));
        const std::string average = readFile(box.work("r_average.vx"));
        EXPECT_TRUE(average == "earlier\n" || average == text) << average.size() << " bytes";
    }
}

}  // namespace
