#include <gtest/gtest.h>

#include <memory>
#include <typeinfo>

#include "shape/shapeset.h"
#include "stack/vertexstack.h"
#include "stacktesting.h"
#include "support/filewriteerror.h"
#include "support/sizeerror.h"

using namespace stacktesting;

TEST(ShapeSetStacking, GathersEntriesLevelAfterLevel) {
    Vertices<double> a = points<double>({{1, 0}, {2, 0}});
    VertexStack<double> s;
    s.append(points<double>({{3, 0}}));
    s.append(points<double>({{4, 0}, {5, 0}}));
    Vertices<double> attached = points<double>({{6, 0}});
    s.getExtensions()->addShape(&attached, false);

    ShapeSet<double> set;
    set.addShape(&a, false);
    set.addShape(nullptr, false);
    set.addShape(&s, true);
    VertexStack<double> all = set.asVertexStack();
    ASSERT_EQ(all.getHeight(), 4);
    const Vector<double> x = all.toVector();
    ASSERT_EQ(x.getSize(), 12);
    for (int k = 0; k < 6; ++k) EXPECT_EQ(x[2 * k], k + 1.0);
    // Levels share the entries' storage.
    EXPECT_EQ(all[0].getServer(), a.getServer());
    EXPECT_EQ(all[3].getServer(), attached.getServer());
    all[1][0][1] = 9;
    EXPECT_EQ(s[0][0][1], 9.0);

    EXPECT_EQ(ShapeSet<double>().asVertexStack().getHeight(), 0);
}

namespace {

// A composite shape that is no stack.
class FakeComposite : public Vertices<double> {
public:
    using Vertices<double>::Vertices;
    bool isComposite() const override { return true; }
};

}  // namespace

TEST(ShapeSetStacking, RefusesCompositesThatAreNoStacks) {
    FakeComposite fake;
    ShapeSet<double> set;
    set.addShape(&fake, false);
    EXPECT_THROW(set.asVertexStack(), std::bad_cast);
}

TEST(Deformations, WritesStartsAndDisplacements) {
    TempDir dir;
    const std::string path = dir.file("moves.txt");
    Vertices<double> from = points<double>({{1, 2}});
    Vertices<double> to = points<double>({{1.5, 2}});
    from.saveDeformations(to, path, false);
    EXPECT_EQ(readFile(path), "1\t2\t0.5\t0\t\n");

    // Integer shapes, several vertices, a shape paired with itself.
    Vertices<int> p = points<int>({{1, 2, 3}, {-4, 5, 6}});
    p.saveDeformations(p, path, true);
    EXPECT_EQ(readFile(path), "1\t2\t3\t0\t0\t0\t\n-4\t5\t6\t0\t0\t0\t\n");

    Vertices<float> none = points<float>({});
    none.saveDeformations(none, path, true);
    EXPECT_EQ(readFile(path), "");
}

TEST(Deformations, RefusesMismatchesAndExistingFiles) {
    TempDir dir;
    const std::string path = dir.file("moves.txt");
    const char* where = "void Shape<T>::saveDeformations(const Shape&,const string&) const";
    Vertices<double> flat = points<double>({{1, 2}});
    Vertices<double> solid = points<double>({{1, 2, 3}});
    Vertices<double> two = points<double>({{1, 2}, {3, 4}});
    expectError<SizeError>([&] { flat.saveDeformations(solid, path, true); }, where,
                           "Space or size mismatch between shapes");
    expectError<SizeError>([&] { flat.saveDeformations(two, path, true); }, where,
                           "Space or size mismatch between shapes");
    EXPECT_FALSE(std::filesystem::exists(path));

    writeFile(path, "kept");
    expectError<FileWriteError>([&] { flat.saveDeformations(flat, path, false); }, where,
                                "File " + path + " already exists", "");
    EXPECT_EQ(readFile(path), "kept");

    const std::string unwritable = dir.file("missing/moves.txt");
    expectError<FileWriteError>([&] { flat.saveDeformations(flat, unwritable, true); }, where,
                                "Cannot open file for writing", unwritable.c_str());
}
