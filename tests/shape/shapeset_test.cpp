/*
 * Checks the ShapeSet container, its averaging and its saving, mostly over small point sets built
 * by newPoints. A set lists shape pointers, each with a reference flag, and null entries are
 * allowed. The tests check three things: when the set deletes what it lists, how clone and average
 * reach their results through shared servers and reference counts, and which UsageError or
 * FileWriteError each refused case raises. Unique pointers own most of the shapes, so a set that
 * deleted them itself would show up as a double delete.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <memory>

#include "common/builders.h"
#include "common/errortesting.h"
#include "common/sandbox.h"
#include "shape/shapeset.h"
#include "shapetesting.h"
#include "support/filewriteerror.h"
#include "support/sizeerror.h"
#include "support/usageerror.h"

using shapetesting::OtherKind;
using namespace testkit;

namespace {

// The location that average() reports in its own errors, shared by the "kinds" and "null" cases
// below.
const char* const averageWhere = "Shape<T>& ShapeSet<T>::average() const";

// On an empty set, both type queries answer false and average returns null rather than throwing.
TEST(ShapeSetContainer, NewSetIsEmpty) {
    ShapeSet<float> set;
    EXPECT_EQ(set.getName(), "");
    EXPECT_EQ(set.getSize(), 0);
    EXPECT_EQ(set.getNumShapes(), 0);
    EXPECT_EQ(set.numVertices(), 0);
    EXPECT_FALSE(set.onlyShapeType(VERTICES));
    EXPECT_FALSE(set.onlyReference());
    EXPECT_EQ(set.average(), nullptr);
}

// The null entry counts as an entry but adds no vertices, so numVertices is 3 + 1 = 4.
TEST(ShapeSetContainer, EntriesFlagsAndNullEntries) {
    std::unique_ptr<Vertices<int>> a(newPoints<int>({{1}, {2}, {3}}));
    std::unique_ptr<Vertices<int>> b(newPoints<int>({{4}}));
    ShapeSet<int> set;
    set.setName("s");
    set.addShape(a.get(), true);
    set.addShape(nullptr, true);
    set.addShape(b.get(), false);
    EXPECT_EQ(set.getNumShapes(), 3);
    EXPECT_EQ(set[1], nullptr);
    EXPECT_EQ(set.numVertices(), 4);
    EXPECT_TRUE(set.isReference(0));
    EXPECT_FALSE(set.isReference(2));
    EXPECT_FALSE(set.onlyReference());

    // referenceShapeSet keeps the flagged entries in order, null included, and leaves the name
    // empty.
    ShapeSet<int> refs = set.referenceShapeSet();
    EXPECT_EQ(refs.getName(), "");
    ASSERT_EQ(refs.getNumShapes(), 2);
    EXPECT_EQ(refs[0], a.get());
    EXPECT_EQ(refs[1], nullptr);
    EXPECT_TRUE(refs.onlyReference());

    ShapeSet<int> copy(set);  // lists the same shapes
    EXPECT_EQ(copy[2], b.get());
    EXPECT_EQ(copy.getName(), "s");
}

// The entries are a(true), b(false) and a(false), so a later entry sharing the pointer must not
// lend its flag to the first.
TEST(ShapeSetContainer, RemoveTakesTheFirstEntryAndItsFlag) {
    std::unique_ptr<Vertices<int>> a(newPoints<int>({{1}}));
    std::unique_ptr<Vertices<int>> b(newPoints<int>({{2}}));
    ShapeSet<int> set;
    // Removing a takes the first a and its true flag, which leaves b(false), a(false).
    set.addShape(a.get(), true);
    set.addShape(b.get(), false);
    set.addShape(a.get(), false);
    set.removeShape(a.get());
    ASSERT_EQ(set.getNumShapes(), 2);
    EXPECT_EQ(set[0], b.get());
    EXPECT_FALSE(set.isReference(0));
    EXPECT_EQ(set[1], a.get());
    EXPECT_FALSE(set.isReference(1));
    set.removeShape(nullptr);  // absent: nothing
    EXPECT_EQ(set.getNumShapes(), 2);
}

// The checks walk the entries in order and stop at the first one of another kind.
TEST(ShapeSetContainer, OnlyShapeType) {
    OtherKind<float> curve(1, 1);
    std::unique_ptr<Vertices<float>> a(newPoints<float>({{1}}));
    ShapeSet<float> set;
    set.addShape(a.get(), false);
    EXPECT_TRUE(set.onlyShapeType(VERTICES));
    set.addShape(&curve, false);
    EXPECT_FALSE(set.onlyShapeType(VERTICES));
    set.addShape(nullptr, false);
    EXPECT_FALSE(set.onlyShapeType(VERTICES));  // decided before the null entry
    // With the curve gone, the walk reaches the null entry and the query throws instead of
    // answering.
    set.removeShape(&curve);
    expectError<UsageError>([&] { set.onlyShapeType(VERTICES); },
                            "bool ShapeSet<T>::onlyShapeType(ShapeType) const", "This set contains a null shape");
}

// Going out of scope, a set leaves its shapes alone, so kept can still be read.
TEST(ShapeSetContainer, DestructionLeavesShapesClearDeletesEachOnce) {
    std::unique_ptr<Vertices<double>> kept(newPoints<double>({{1}}));
    {
        ShapeSet<double> set;
        set.addShape(kept.get(), false);
    }
    EXPECT_EQ((*kept)[0][0], 1.0);

    ShapeSet<double> set;
    set.setName("n");
    // twice is listed two times, so clear() must delete it only once and skip the null entry.
    Vertices<double>* twice = newPoints<double>({{2}});
    set.addShape(twice, false);
    set.addShape(nullptr, false);
    set.addShape(newPoints<double>({{3}}), true);
    set.addShape(twice, true);
    set.clear();  // the address and leak checkers see double or missing deletes
    EXPECT_EQ(set.getNumShapes(), 0);
    EXPECT_EQ(set.getName(), "n");
}

// A clone copies the name and the flags, and gives each entry a new shape of the same kind on the
// original's server but without its name.
TEST(ShapeSetContainer, CloneListsNewShapesOnTheSameServers) {
    std::unique_ptr<Vertices<float>> a(newPoints<float>({{1, 2}}));
    a->setName("a");
    ShapeSet<float> set;
    set.setName("s");
    set.addShape(a.get(), true);
    set.addShape(nullptr, false);
    std::unique_ptr<ShapeSet<float>> c(set.clone());
    EXPECT_EQ(c->getName(), "s");
    ASSERT_EQ(c->getNumShapes(), 2);
    EXPECT_NE((*c)[0], a.get());
    EXPECT_NE(dynamic_cast<Vertices<float>*>((*c)[0]), nullptr);
    EXPECT_EQ((*c)[0]->getServer(), a->getServer());
    EXPECT_EQ((*c)[0]->getName(), "");
    EXPECT_EQ((*c)[1], nullptr);
    EXPECT_TRUE(c->isReference(0));
    EXPECT_FALSE(c->isReference(1));
    // Clearing the clone deletes its shapes, which gives their hold on a's server back, so the
    // count returns to a's own 1.
    c->clear();
    EXPECT_EQ(a->getServer()->getRefs(), 1);
}

// ------------------------------------------------------------------ average

TEST(ShapeSetAverage, MeanOfPointSets) {
    // The mean is taken coordinate by coordinate: (0+2+1)/3 = 1, (0+2-2)/3 = 0, (4+0+2)/3 = 2 and
    // (2+0+1)/3 = 1, which gives {1, 0, 2, 1}.
    std::unique_ptr<Vertices<double>> a(newPoints<double>({{0, 0}, {4, 2}}));
    std::unique_ptr<Vertices<double>> b(newPoints<double>({{2, 2}, {0, 0}}));
    std::unique_ptr<Vertices<double>> c(newPoints<double>({{1, -2}, {2, 1}}));
    a->setName("first");
    ShapeSet<double> set;
    for (auto* s : {a.get(), b.get(), c.get()}) set.addShape(s, false);
    // The mean gets a server of its own, so the inputs and a's reference count stay as they were.
    std::unique_ptr<Shape<double>> m(set.average());
    ASSERT_NE(dynamic_cast<Vertices<double>*>(m.get()), nullptr);
    EXPECT_EQ(coordinates(*m), (std::vector<double>{1, 0, 2, 1}));
    EXPECT_EQ(m->getName(), "");
    EXPECT_NE(m->getServer(), a->getServer());
    EXPECT_EQ(coordinates(*a), (std::vector<double>{0, 0, 4, 2}));
    EXPECT_EQ(a->getServer()->getRefs(), 1);
}

TEST(ShapeSetAverage, SingleShapeIntegerAndSharedServers) {
    std::unique_ptr<Vertices<int>> a(newPoints<int>({{1}, {7}}));
    ShapeSet<int> one;
    one.addShape(a.get(), false);
    // Averaging a single shape gives a copy of it on a new server.
    std::unique_ptr<Shape<int>> m1(one.average());
    EXPECT_EQ(coordinates(*m1), (std::vector<int>{1, 7}));
    EXPECT_NE(m1->getServer(), a->getServer());

    std::unique_ptr<Vertices<int>> b(newPoints<int>({{2}, {-8}}));
    one.addShape(b.get(), false);
    std::unique_ptr<Shape<int>> m2(one.average());
    EXPECT_EQ(coordinates(*m2), (std::vector<int>{1, 0}));  // 3 / 2 and -1 / 2 truncated

    // Entries on one server, in different orders: the server is left alone.
    Vertices<int> reversed(*a);
    // The reversed copy shares a's server, and each vertex averages 1 and 7 to 8 / 2 = 4, which
    // gives {4, 4}.
    reversed.reverse();
    ShapeSet<int> shared;
    shared.addShape(a.get(), false);
    shared.addShape(&reversed, false);
    std::unique_ptr<Shape<int>> m3(shared.average());
    EXPECT_EQ(coordinates(*m3), (std::vector<int>{4, 4}));
    EXPECT_EQ(coordinates(*a), (std::vector<int>{1, 7}));
}

TEST(ShapeSetAverage, MixedKindsSizesAndNullEntriesAreRefused) {
    std::unique_ptr<Vertices<float>> a(newPoints<float>({{1, 2}, {3, 4}}));
    std::unique_ptr<Vertices<float>> three(newPoints<float>({{1, 2}, {3, 4}, {5, 6}}));
    std::unique_ptr<Vertices<float>> threeD(newPoints<float>({{1, 2, 3}, {4, 5, 6}}));
    OtherKind<float> curve(2, 2);
    const struct {
        const char* name;
        Shape<float>* second;
        const char* where;
        const char* what;
    } cases[] = {
        {"kinds", &curve, averageWhere, "Shapes in this set are not of the same type"},
        {"null", nullptr, averageWhere, "This set contains a null shape"},
        {"sizes", three.get(), "void Shape<T>::operator+=(const Shape&)", "Shapes are not compatible for addition"},
        {"dimensions", threeD.get(), "void Shape<T>::operator+=(const Shape&)",
         "Shapes are not compatible for addition"},
    };
    // Each case puts a different second entry after a. The kind and null checks come from
    // average() itself, while sizes and dimensions are refused by Shape's operator+=.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ShapeSet<float> set;
        set.addShape(a.get(), false);
        set.addShape(c.second, false);
        expectError<UsageError>([&] { delete set.average(); }, c.where, c.what);
        EXPECT_EQ(coordinates(*a), (std::vector<float>{1, 2, 3, 4}));
        EXPECT_EQ(a->getServer()->getRefs(), 1);  // the partial mean was released
    }
}

// ------------------------------------------------------------------ saving

TEST(ShapeSetSave, WritesEachNonNullEntryUnderTheDirectory) {
    // Each non-null entry goes to "<set name>-<shape name>.vx", so the unnamed shape gives
    // "train-.vx" and the null entry writes nothing.
    Sandbox dir;
    std::unique_ptr<Vertices<float>> s1(newPoints<float>({{1}}));
    s1->setName("s1");
    std::unique_ptr<Vertices<float>> unnamed(newPoints<float>({{2}}));
    ShapeSet<float> set;
    set.setName("train");
    set.addShape(s1.get(), false);
    set.addShape(nullptr, false);
    set.addShape(unnamed.get(), false);
    set.save(dir.path(), false);
    // The file holds three header lines, then one line per vertex with its coordinates.
    EXPECT_EQ(readFile(dir / "train-s1.vx"), "# 6\n# 1\n# 1\n1\n");
    EXPECT_EQ(readFile(dir / "train-.vx"), "# 6\n# 1\n# 1\n2\n");

    // A trailing "/" adds no separator; existing files stop the save.
    expectError<FileWriteError>([&] { set.save(dir.path() + "/", false); },
                                "void Shape::save(const string&,const bool) const", "File already exists");
    // With overwrite true, the same files are written again without an error.
    set.save(dir.path() + "/", true);
}

TEST(ShapeSetSave, EmptyDirectoryMeansTheCurrentDirectory) {
    Sandbox dir;
    // The working directory is kept here and restored before the text is compared, so a failed
    // comparison does not leave the process inside the sandbox.
    char previous[4096];
    ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
    ASSERT_EQ(chdir(dir.path().c_str()), 0);
    std::unique_ptr<Vertices<int>> s(newPoints<int>({{3}}));
    s->setName("x");
    ShapeSet<int> set;
    set.setName("a");
    set.addShape(s.get(), false);
    // An empty directory gives bare file names, which are resolved in the working directory.
    set.save("", false);
    const std::string text = readFile("a-x.vx");
    ASSERT_EQ(chdir(previous), 0);
    EXPECT_EQ(text, "# 6\n# 1\n# 1\n3\n");
}

}  // namespace
