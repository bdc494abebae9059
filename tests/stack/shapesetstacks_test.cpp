/*
 * Checks how a ShapeSet<double> gathers its entries into one VertexStack, and the set and shape
 * members built on that. asVertexStack walks each entry, then depth-first through the extension
 * sets reached from it, and refuses extension loops. Shape::saveDeformations and
 * Shape::deformations pair two shapes vertex by vertex and must refuse size, server and dimension
 * mismatches before any file is touched. The entry-wise members (computeMean, matchSurfaces, the
 * distance members, the registrations and the principal-axes pair) take quad meshes and vertex
 * stacks built by ringTube and spread. Each refusal is checked through expectError against the
 * member's signature text and message.
 */
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <typeinfo>
#include <vector>

#include "common/builders.h"
#include "common/errortesting.h"
#include "common/sandbox.h"
#include "linalg/vecmatmatrix.h"
#include "linalg/vecmatsquarematrix.h"
#include "shape/shapeset.h"
#include "stack/curvestack.h"
#include "stack/quadmesh.h"
#include "stack/vertexstack.h"
#include "support/filewriteerror.h"
#include "support/sizeerror.h"
#include "support/usageerror.h"

using namespace testkit;

// A point set, a null entry and a two-level stack whose extension set holds one more point set;
// each vertex's first coordinate numbers it from 1 to 6 in the order stacking should give.
TEST(ShapeSetStacking, GathersEntriesLevelAfterLevel) {
    Vertices<double> a = points<double>({{1, 0}, {2, 0}});
    VertexStack<double> s;
    s.append(points<double>({{3, 0}}));
    s.append(points<double>({{4, 0}, {5, 0}}));
    Vertices<double> attached = points<double>({{6, 0}});
    // Added to s's extension set, so its level comes right after s's two levels.
    s.getExtensions()->addShape(&attached, false);

    ShapeSet<double> set;
    set.addShape(&a, false);
    // A null entry yields no level: the height of 4 counts a, s's two levels and attached.
    set.addShape(nullptr, false);
    set.addShape(&s, true);
    VertexStack<double> all = set.asVertexStack();
    ASSERT_EQ(all.getHeight(), 4);
    const Vector<double> x = all.toVector();
    // Six vertices of two coordinates each give 12 values.
    ASSERT_EQ(x.getSize(), 12);
    // Even positions hold the first coordinates, which must run 1, 2, …, 6 in level order.
    for (int k = 0; k < 6; ++k) EXPECT_EQ(x[2 * k], k + 1.0);
    // Levels share the entries' storage.
    EXPECT_EQ(all[0].getServer(), a.getServer());
    EXPECT_EQ(all[3].getServer(), attached.getServer());
    // Level 1 is s's first level; the write shows through s, so the stacked levels are not copies.
    all[1][0][1] = 9;
    EXPECT_EQ(s[0][0][1], 9.0);

    // A set with no entries stacks to height 0.
    EXPECT_EQ(ShapeSet<double>().asVertexStack().getHeight(), 0);
}

namespace {

// count 2-D point sets of one vertex, the vertex of point set i at (i, 0).
std::vector<std::unique_ptr<Vertices<double>>> numberedPoints(int count) {
    // Each point set lives on the heap, so the addresses put into extension sets stay put while
    // the vector grows; the unique_ptrs free them at the end of the test.
    std::vector<std::unique_ptr<Vertices<double>>> p;
    for (int i = 0; i < count; ++i) p.emplace_back(newPoints<double>({{double(i), 0}}));
    return p;
}

}  // namespace

// Extension sets nest: each entry is followed by the shapes its set lists,
// each with its own before the next; a shape listed twice, or reached
// through two sets, is stacked each time. Every shape here is one vertex
// whose first coordinate names it.
TEST(ShapeSetStacking, AttachedShapesFollowTheirOwnerDepthFirst) {
    const std::vector<std::unique_ptr<Vertices<double>>> p = numberedPoints(5);
    Vertices<double>& a = *p[0];
    Vertices<double>& b = *p[1];
    Vertices<double>& c = *p[2];
    Vertices<double>& d = *p[3];
    Vertices<double>& e = *p[4];
    VertexStack<double> s;
    s.append(points<double>({{5, 0}}));
    s.append(points<double>({{6, 0}}));
    a.getExtensions()->addShape(&b, false);
    a.getExtensions()->addShape(&c, false);
    b.getExtensions()->addShape(&d, false);
    // The null entry in c's set adds nothing, so c is followed only by d and d's own e.
    c.getExtensions()->addShape(nullptr, false);
    c.getExtensions()->addShape(&d, false);
    d.getExtensions()->addShape(&e, false);
    // s's extension b, with everything below it, follows both of s's levels.
    s.getExtensions()->addShape(&b, false);

    ShapeSet<double> set;
    set.addShape(&a, false);
    set.addShape(nullptr, false);
    set.addShape(&s, false);
    // Listing a a second time stacks all seven of its levels again: 7 + 2 + 3 + 7 = 19 levels.
    set.addShape(&a, false);
    // a (b (d (e)) c (d (e))), s's two levels (b (d (e))), then a again.
    const std::vector<double> order{0, 1, 3, 4, 2, 3, 4, 5, 6, 1, 3, 4, 0, 1, 3, 4, 2, 3, 4};
    const VertexStack<double> all = set.asVertexStack();
    ASSERT_EQ(all.getHeight(), static_cast<int>(order.size()));
    for (int l = 0; l < all.getHeight(); ++l) EXPECT_EQ(all[l][0][0], order[l]) << "level " << l;
    // The stack reports the server of its first level, which is a's own.
    EXPECT_EQ(all.getServer(), a.getServer());
    // Level 4 is c, which follows a, b, d and e.
    EXPECT_EQ(all[4].getServer(), c.getServer());

    // The extension set of a shape stacks alone what follows that shape.
    const VertexStack<double> below = a.getExtensions()->asVertexStack();
    // b, d, e, c, d, e: the six levels after a in the full order.
    ASSERT_EQ(below.getHeight(), 6);
    for (int l = 0; l < 6; ++l) EXPECT_EQ(below[l][0][0], order[l + 1]) << "level " << l;
}

// Extension sets that lead back to a shape they extend would stack without
// end: refused as the division refuses them. A chain of extensions far
// longer than a call stack holds is stacked in order.
TEST(ShapeSetStacking, RefusesExtensionLoopsAndStacksLongChains) {
    const char* where = "VertexStack<T> ShapeSet<T>::asVertexStack() const";
    const char* what = "The extension sets lead back to a shape they extend";
    const std::vector<std::unique_ptr<Vertices<double>>> p = numberedPoints(4);
    Vertices<double>& a = *p[0];
    Vertices<double>& b = *p[1];
    Vertices<double>& c = *p[2];
    Vertices<double>& d = *p[3];
    // The chain a → b → c has no loop; each case below adds one link and takes it out again.
    a.getExtensions()->addShape(&b, false);
    b.getExtensions()->addShape(&c, false);
    ShapeSet<double> first;
    first.addShape(&a, false);
    ShapeSet<double> later;
    later.addShape(&d, false);
    // b comes second here, so the loop is reached only from a later entry.
    later.addShape(&b, false);
    const struct {
        const char* name;
        Shape<double>* from;
        Shape<double>* to;
        const ShapeSet<double>* set;
    } cases[] = {
        {"a shape listing itself", &a, &a, &first},
        {"the last link back to the first", &c, &a, &first},
        {"a loop below the first link", &c, &b, &first},
        {"a loop from a later entry", &c, &b, &later},
        {"an extension set of a shape in the loop", &c, &a, b.getExtensions()},
    };
    for (const auto& k : cases) {
        // Adding from → to closes a loop, e.g. c → a gives a → b → c → a.
        k.from->getExtensions()->addShape(k.to, false);
        expectError<UsageError>([&] { k.set->asVertexStack(); }, where, what, labelled(k.name));
        // Removing the link restores the chain a → b → c for the next case.
        k.from->getExtensions()->removeShape(k.to);
    }
    // After every removal the plain chain stacks again: a, b and c, height 3.
    EXPECT_EQ(first.asVertexStack().getHeight(), 3);

    std::vector<std::unique_ptr<Vertices<double>>> chain;
    // Each link nests one deeper than the one before, so levels 0 to n−1 must still come out in
    // chain order however deep the chain runs.
    const int n = 200000;
    for (int i = 0; i < n; ++i) {
        // One-coordinate points whose single coordinate is their place in the chain.
        chain.emplace_back(newPoints<double>({{double(i)}}));
        if (i > 0) chain[i - 1]->getExtensions()->addShape(chain[i].get(), false);
    }
    ShapeSet<double> set;
    set.addShape(chain.front().get(), false);
    const VertexStack<double> all = set.asVertexStack();
    ASSERT_EQ(all.getHeight(), n);
    int inOrder = 0;
    // Counting the levels in place, rather than checking each one, keeps a failure from printing
    // up to 200000 messages.
    for (int l = 0; l < n; ++l) inOrder += all[l][0][0] == l;
    EXPECT_EQ(inOrder, n);
}

namespace {

// Messages shared by the distance and registration tests below.
const char* const kFewerShapes = "The argument set has fewer shapes than this set";
const char* const kNullShape = "Null shape in the set";

// A composite shape that is no stack.
class FakeComposite : public Vertices<double> {
public:
    using Vertices<double>::Vertices;
    // Claims to be composite while being only a point set, so stacking cannot treat it as a stack.
    bool isComposite() const override { return true; }
};

}  // namespace

TEST(ShapeSetStacking, RefusesCompositesThatAreNoStacks) {
    FakeComposite fake;
    ShapeSet<double> set;
    set.addShape(&fake, false);
    // The failed conversion surfaces as std::bad_cast, not as one of the library's own errors.
    EXPECT_THROW(set.asVertexStack(), std::bad_cast);
}

TEST(Deformations, WritesStartsAndDisplacements) {
    Sandbox dir;
    const std::string path = dir / "moves.txt";
    Vertices<double> from = points<double>({{1, 2}});
    Vertices<double> to = points<double>({{1.5, 2}});
    // One line per vertex: start coordinates, then the displacement to − from, each followed by a
    // tab; (1, 2) → (1.5, 2) gives 1, 2, 0.5, 0.
    from.saveDeformations(to, path, false);
    EXPECT_EQ(readFile(path), "1\t2\t0.5\t0\t\n");

    // Integer shapes, several vertices, a shape paired with itself.
    Vertices<int> p = points<int>({{1, 2, 3}, {-4, 5, 6}});
    // Overwriting is allowed here, and a shape paired with itself has zero displacements.
    p.saveDeformations(p, path, true);
    EXPECT_EQ(readFile(path), "1\t2\t3\t0\t0\t0\t\n-4\t5\t6\t0\t0\t0\t\n");

    // Zero vertices of dimension 0: the file is still created, with no lines.
    Vertices<float> none = points<float>({}, 0);
    none.saveDeformations(none, path, true);
    EXPECT_EQ(readFile(path), "");
}

TEST(Deformations, RefusesMismatchesAndExistingFiles) {
    Sandbox dir;
    const std::string path = dir / "moves.txt";
    const char* where = "void Shape<T>::saveDeformations(const Shape&,const string&) const";
    Vertices<double> flat = points<double>({{1, 2}});
    Vertices<double> solid = points<double>({{1, 2, 3}});
    Vertices<double> two = points<double>({{1, 2}, {3, 4}});
    // Two coordinates against three: refused as a space mismatch.
    expectError<SizeError>([&] { flat.saveDeformations(solid, path, true); }, where,
                           "Space or size mismatch between shapes");
    // One vertex against two: refused as a size mismatch under the same message.
    expectError<SizeError>([&] { flat.saveDeformations(two, path, true); }, where,
                           "Space or size mismatch between shapes");
    // Both refusals came before the file was opened.
    EXPECT_FALSE(std::filesystem::exists(path));

    writeFile(path, "kept");
    // Without overwrite an existing file is refused and its text is left as it was.
    expectError<FileWriteError>([&] { flat.saveDeformations(flat, path, false); }, where,
                                "File " + path + " already exists", inFile(""));
    EXPECT_EQ(readFile(path), "kept");

    const std::string unwritable = dir / "missing/moves.txt";
    // The directory does not exist, so opening fails and the error names the path.
    expectError<FileWriteError>([&] { flat.saveDeformations(flat, unwritable, true); }, where,
                                "Cannot open file for writing", inFile(unwritable));
}

// A stack holding a level with index entries but no server counts vertices
// that its walk does not yield: refused before the file is opened, or before
// the segments are filled.
TEST(Deformations, VerticesWithoutAServerAreRefused) {
    Sandbox dir;
    const std::string path = dir / "moves.txt";
    Vertices<double> none;
    // Three index entries with no server behind them.
    none.setSize(3, true);
    VertexStack<double> stack;
    stack.append(points<double>({{0, 0}, {1, 1}}));
    // The stack counts 2 + 3 = 5 vertices, matching five, so only the missing server can cause the
    // refusal.
    stack.append(none);
    const Vertices<double> five = points<double>({{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}});
    const char* what = "A shape lists vertices without a vertex server";
    const char* saveWhere = "void Shape<T>::saveDeformations(const Shape&,const string&) const";
    const char* stackWhere = "CurveStack<T> Shape<T>::deformations(const Shape&) const";
    // Refused whichever side the stack is on, by both members.
    expectError<UsageError>([&] { stack.saveDeformations(five, path, true); }, saveWhere, what);
    expectError<UsageError>([&] { five.saveDeformations(stack, path, true); }, saveWhere, what);
    expectError<UsageError>([&] { stack.deformations(five); }, stackWhere, what);
    expectError<UsageError>([&] { five.deformations(stack); }, stackWhere, what);
    // No file was ever created in the sandbox.
    EXPECT_TRUE(dir.names().empty());
}

// A stack level taken from a point set of another dimension holds vertices
// of another length than the stack's space dimension: they have no place in
// the d columns of a file line or the d coordinates of a segment end. Both
// members refuse them with the same SizeError before anything is written,
// opened or built: no file appears, and an existing one keeps its text.
TEST(Deformations, VerticesOfAnotherLengthAreRefusedBeforeAnythingIsWritten) {
    Sandbox dir;
    const std::string path = dir / "moves.txt";
    const std::string kept = dir / "kept.txt";
    writeFile(kept, "kept");
    const char* saveWhere = "void Shape<T>::saveDeformations(const Shape&,const string&) const";
    const char* stackWhere = "CurveStack<T> Shape<T>::deformations(const Shape&) const";
    const char* fewer = "A vertex has fewer coordinates than the space dimension";
    const char* more = "A vertex has more coordinates than the space dimension";
    const Vertices<double> flat = points<double>({{1, 10}, {2, 20}});
    const Vertices<double> solid = points<double>({{3, 30, 300}, {4, 40, 400}});
    // The stack's space dimension is that of its first level.
    VertexStack<double> longer;
    // longer has space dimension 2 but its second level has three coordinates per vertex, while
    // its four vertices match plane's count.
    longer.append(flat);
    longer.append(solid);
    VertexStack<double> shorter;
    // shorter has space dimension 3 but its second level has two coordinates, while its four
    // vertices match space's count.
    shorter.append(solid);
    shorter.append(flat);
    const Vertices<double> plane = points<double>({{0, 0}, {1, 0}, {0, 1}, {1, 1}});
    const Vertices<double> space = points<double>({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}});
    const struct {
        const char* name;
        const Shape<double>& from;
        const Shape<double>& to;
        const char* what;
    } cases[] = {
        {"longer from", longer, plane, more},
        {"longer onto", plane, longer, more},
        {"shorter from", shorter, space, fewer},
        {"shorter onto", space, shorter, fewer},
    };
    for (const auto& c : cases) {
        // Refused the same way with and without overwrite.
        for (const bool overwrite : {false, true})
            expectError<SizeError>([&] { c.from.saveDeformations(c.to, path, overwrite); }, saveWhere, c.what,
                                   labelled(c.name));
        // An existing file must keep its text through the refusal.
        expectError<SizeError>([&] { c.from.saveDeformations(c.to, kept, true); }, saveWhere, c.what,
                               labelled(std::string(c.name) + ", over a file"));
        expectError<SizeError>([&] { c.from.deformations(c.to); }, stackWhere, c.what, labelled(c.name));
    }
    // Only the file written beforehand remains.
    EXPECT_EQ(dir.names(), std::set<std::string>{"kept.txt"});
    EXPECT_EQ(readFile(kept), "kept");
}

// ------------------------------------------------------- stacked shape sets

namespace {

// A closed tube of square rings (width 4) at heights 0, 1, ..., shifted by dx.
QuadMesh<double> ringTube(int h, double dx, int w = 4) {
    // Ring l has w vertices on a circle of radius 1 + l at height l.
    CurveStack<double> rings;
    for (int l = 0; l < h; ++l) {
        Curve<double> ring = circle<double>(w, 1.0 + l, l);
        rings.append(ring);
    }
    QuadMesh<double> mesh(rings);
    mesh.detach();
    Vector<double> shift(3);
    shift.setZeros();
    shift[0] = dx;
    // Only x moves, so ringTube(h, 4) is ringTube(h, 0) moved 4 along x.
    mesh.translate(shift);
    return mesh;
}

// A vertex stack of two levels of points spread in three dimensions.
VertexStack<double> spread(double dx, double dy, double dz) {
    VertexStack<double> s;
    // Two levels, of three vertices and of two, each offset by (dx, dy, dz); two spreads differ by
    // a pure translation.
    s.append(points<double>({{0 + dx, 0 + dy, 0 + dz}, {4 + dx, 1 + dy, 0 + dz}, {1 + dx, 5 + dy, 1 + dz}}));
    s.append(points<double>({{2 + dx, 2 + dy, 7 + dz}, {6 + dx, 3 + dy, 3 + dz}}));
    s.detach();
    return s;
}

}  // namespace

TEST(ShapeSetQuadMeshes, EntryWiseMeans) {
    QuadMesh<double> a = ringTube(2, 0);
    QuadMesh<double> b = ringTube(2, 4);
    a.setName("first");
    Vertices<double> p = points<double>({{1, 1, 1}});
    ShapeSet<double> s1, s2, shorter;
    s1.addShape(&a, true);
    s1.addShape(&p, false);
    s2.addShape(&b, false);
    s2.addShape(&p, false);
    // A set with one null entry, shorter than the other two.
    shorter.addShape(nullptr, false);
    // The meshes are a and b, the same tube 4 apart along x.
    ShapeSet<double> mean = ShapeSet<double>::computeMean({&s1, &s2, &shorter});
    EXPECT_EQ(mean.getName(), "mean");
    ASSERT_EQ(mean.getNumShapes(), 2);
    ASSERT_NE(mean[0], nullptr);
    EXPECT_EQ(mean[1], nullptr);
    EXPECT_TRUE(mean.isReference(0));
    EXPECT_FALSE(mean.isReference(1));
    // The mean entry takes the name of the first set's entry.
    EXPECT_EQ(mean[0]->getName(), "first");
    const Vector<double> va = a.toVector(), vm = mean[0]->toVector();
    // Every x coordinate (index divisible by 3) lies 2 past a's, halfway to b's shift of 4; y and
    // z match a.
    for (int i = 0; i < va.getSize(); ++i) EXPECT_DOUBLE_EQ(vm[i], va[i] + (i % 3 == 0 ? 2.0 : 0.0));
    mean.clear();
    // An empty list of sets gives a set with no entries.
    EXPECT_EQ(ShapeSet<double>::computeMean({}).getNumShapes(), 0);
}

TEST(ShapeSetQuadMeshes, MatchingEntryByEntry) {
    QuadMesh<double> reference = ringTube(2, 0, 8);
    QuadMesh<double> rotated(reference);
    rotated.detach();
    // Moving each ring's origin by 3 of its 8 vertices means a shift of 5 brings it back to the
    // reference's start.
    for (int l = 0; l < 2; ++l) rotated[l].setOrigin(3);
    QuadMesh<double> open = ringTube(2, 0, 8);
    open.setOpen(true);
    Vertices<double> p = points<double>({{1, 1, 1}});
    ShapeSet<double> mine, theirs;
    mine.addShape(&rotated, false);
    mine.addShape(&open, false);
    mine.addShape(&p, false);
    mine.addShape(&reference, false);
    theirs.addShape(&reference, false);
    theirs.addShape(&reference, false);
    theirs.addShape(&p, false);
    theirs.addShape(&p, false);
    // One shift per entry of mine, paired by index with theirs.
    const Vector<int> shifts = mine.matchSurfaces(theirs);
    ASSERT_EQ(shifts.getSize(), 4);
    EXPECT_EQ(shifts[0], 5);
    // The open mesh, the point set and the reference paired with itself all need no shift.
    EXPECT_EQ(shifts[1], 0);
    EXPECT_EQ(shifts[2], 0);
    EXPECT_EQ(shifts[3], 0);
    // Matching rotated mine's entry in place, so it now equals the reference vertex for vertex.
    EXPECT_EQ(rotated.toVector(), reference.toVector());

    ShapeSet<double> shorter;
    // An argument set with fewer entries is refused.
    expectError<SizeError>([&] { mine.matchSurfaces(shorter); },
                           "Vector<int> ShapeSet<T>::matchSurfaces(const ShapeSet&)", kFewerShapes);
}

TEST(ShapeSetDistances, PairsEntriesByIndex) {
    QuadMesh<double> a = ringTube(3, 0);
    QuadMesh<double> b = ringTube(3, 2);
    Vertices<double> p = points<double>({{1, 1, 1}, {2, 2, 2}});
    ShapeSet<double> s1, s2;
    s1.addShape(&a, false);
    s1.addShape(&p, false);
    s2.addShape(&b, false);
    s2.addShape(&p, false);
    // b is a moved 2 along x; the distances below hold 4.0, the square of that 2.
    const std::vector<Matrix<double>> d = s1.sdistance(s2);
    ASSERT_EQ(d.size(), 2u);
    ASSERT_EQ(d[0].getSize1(), 3);
    // One row per ring and one column per ring vertex: 3 rings of 4.
    ASSERT_EQ(d[0].getSize2(), 4);
    for (int l = 0; l < 3; ++l)
        for (int k = 0; k < 4; ++k) EXPECT_DOUBLE_EQ(d[0][l][k], 4.0);
    // The point-set pair gives an empty matrix.
    EXPECT_EQ(d[1].getSize1(), 0);

    // a is 2 from b at every vertex; p is paired with itself.
    ShapeSet<double> m1, m2;
    m1.addShape(&a, false);
    m2.addShape(&b, false);
    const Vector<double> rms = m1.rmsDistances(m2);
    ASSERT_EQ(rms.getSize(), 1);
    EXPECT_DOUBLE_EQ(rms[0], 2.0);
    const std::vector<Vector<double>> sq = m1.squareDistances(m2);
    ASSERT_EQ(sq.size(), 1u);
    // 3 rings of 4 vertices give 12 values.
    EXPECT_EQ(sq[0].getSize(), 12);

    ShapeSet<double> withNull;
    withNull.addShape(nullptr, false);
    expectError<UsageError>([&] { withNull.rmsDistances(m2); },
                            "Vector<T> ShapeSet<T>::rmsDistances(const ShapeSet&) const", kNullShape);
    expectError<UsageError>([&] { m1.squareDistances(withNull); },
                            "std::vector<Vector<T> > ShapeSet<T>::squareDistances(const ShapeSet&) const", kNullShape);
    // nearestNeighbors and sdistance give empty results for a null entry, where rmsDistances and
    // squareDistances refuse it.
    EXPECT_TRUE(withNull.nearestNeighbors(m2)[0].empty());
    EXPECT_EQ(withNull.sdistance(m2)[0].getSize1(), 0);
    ShapeSet<double> empty;
    expectError<SizeError>([&] { m1.rmsDistances(empty); },
                           "Vector<T> ShapeSet<T>::rmsDistances(const ShapeSet&) const", kFewerShapes);
    expectError<SizeError>([&] { m1.sdistance(empty); },
                           "std::vector<Matrix<T> > ShapeSet<T>::sdistance(const ShapeSet&) const", kFewerShapes);
    expectError<SizeError>(
        [&] { m1.nearestNeighbors(empty); },
        "std::vector<std::vector<Vector<unsigned int> > > ShapeSet<T>::nearestNeighbors(const ShapeSet&) const",
        kFewerShapes);
    // Two empty sets give empty results rather than a refusal.
    EXPECT_EQ(empty.rmsDistances(empty).getSize(), 0);
    EXPECT_TRUE(empty.squareDistances(empty).empty());

    // A smaller mesh on the other side is refused.
    QuadMesh<double> low = ringTube(2, 0);
    ShapeSet<double> lows;
    lows.addShape(&low, false);
    expectError<SizeError>([&] { m1.sdistance(lows); },
                           "std::vector<Matrix<T> > ShapeSet<T>::sdistance(const ShapeSet&) const",
                           "A mesh of the argument set is smaller");
}

TEST(ShapeSetRegistration, GatheredStacks) {
    // b and d are a and c moved by (10, −3, 2), so the registration must find no rotation and that
    // translation.
    VertexStack<double> a = spread(0, 0, 0), b = spread(10, -3, 2);
    VertexStack<double> c = spread(1, 1, 1), d = spread(11, -2, 3);
    ShapeSet<double> mine, moved;
    mine.addShape(&a, false);
    mine.addShape(&c, false);
    moved.addShape(&b, false);
    moved.addShape(&d, false);
    Vector<double> t;
    SquareMatrix<double> R;
    mine.computeLSRegistration(moved, t, R);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) EXPECT_NEAR(R[i][j], i == j ? 1.0 : 0.0, 1e-9);
    EXPECT_NEAR(t[0], 10, 1e-9);
    EXPECT_NEAR(t[1], -3, 1e-9);
    EXPECT_NEAR(t[2], 2, 1e-9);

    // Small moves: every vertex pairs with its own moved copy, also in the
    // second entry, whose levels come after the first entry's.
    VertexStack<double> e = spread(0.1, 0.2, -0.1), f = spread(1.1, 1.2, 0.9);
    ShapeSet<double> near;
    near.addShape(&e, false);
    near.addShape(&f, false);
    // e and f are a and c moved by (0.1, 0.2, −0.1), small enough that the nearest-point pairing
    // finds each vertex's own copy.
    mine.computeICPLSRegistration(near, t, R);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) EXPECT_NEAR(R[i][j], i == j ? 1.0 : 0.0, 1e-9);
    EXPECT_NEAR(t[0], 0.1, 1e-9);
    EXPECT_NEAR(t[1], 0.2, 1e-9);
    EXPECT_NEAR(t[2], -0.1, 1e-9);

    ShapeSet<double> withNull;
    withNull.addShape(&e, false);
    // A null entry is refused even though the first entry pairs.
    withNull.addShape(nullptr, false);
    expectError<UsageError>(
        [&] { mine.computeICPLSRegistration(withNull, t, R); },
        "void ShapeSet<T>::computeICPLSRegistration(const ShapeSet&,Vector<T>&,SquareMatrix<T>&) const", kNullShape);
    ShapeSet<double> one;
    // One entry against mine's two.
    one.addShape(&e, false);
    expectError<SizeError>(
        [&] { mine.computeICPLSRegistration(one, t, R); },
        "void ShapeSet<T>::computeICPLSRegistration(const ShapeSet&,Vector<T>&,SquareMatrix<T>&) const", kFewerShapes);
}

TEST(ShapeSetRegistration, PrincipalAxesOfTheWholeSet) {
    VertexStack<double> a = spread(0, 0, 0);
    ShapeSet<double> set;
    set.addShape(&a, false);
    Vector<double> t, tOwn;
    SquareMatrix<double> R, ROwn;
    set.computePAT(t, R);
    a.computePAT(tOwn, ROwn);
    // With one entry, the set's translation is that entry's own.
    EXPECT_EQ(t, tOwn);
    VertexStack<double> own(a);
    own.detach();
    own.applyPAT();
    // Moving the set's entry must move a exactly as a detached copy moves by its own principal
    // axes.
    set.applyPAT();
    const Vector<double> x = a.toVector(), y = own.toVector();
    for (int i = 0; i < x.getSize(); ++i) EXPECT_NEAR(x[i], y[i], 1e-12);

    Vertices<double> p = points<double>({{1, 2, 3}, {4, 5, 7}});
    ShapeSet<double> plain;
    plain.addShape(&p, false);
    // A plain point set cannot take the transform; p is left unchanged, as the next check shows.
    EXPECT_THROW(plain.applyPAT(), std::bad_cast);
    EXPECT_EQ(p[0][0], 1.0);
    ShapeSet<double> empty;
    // The set's centre comes through Shape::cog, which refuses a set with no vertices.
    expectError<SizeError>([&] { empty.computePAT(t, R); }, "Vector<T> Shape<T>::cog() const",
                           "This shape contains no vertex");
}

TEST(Deformations, StackOfSegments) {
    Vertices<double> from = points<double>({{0, 0}, {1, 1}, {2, 0}});
    Vertices<double> to = points<double>({{0, 1}, {1, 2}, {2, 3}});
    // One open two-vertex curve per vertex, running from its start to its end.
    CurveStack<double> segments = from.deformations(to);
    EXPECT_EQ(segments.getShapeType(), OPEN_CURVE_STACK);
    ASSERT_EQ(segments.getHeight(), 3);
    EXPECT_EQ(segments.getNumVertices(), 6);
    // Level 2 runs from from's third vertex (2, 0) to to's (2, 3).
    EXPECT_EQ(values(segments[2][0]), (std::vector<double>{2, 0}));
    EXPECT_EQ(values(segments[2][1]), (std::vector<double>{2, 3}));
    segments[0][0][0] = 50;
    // The segments hold their own coordinates; writing into them leaves from unchanged.
    EXPECT_EQ(from[0][0], 0.0);
    // Two shapes of zero vertices give a stack of height 0.
    EXPECT_EQ(Vertices<double>(2, 0, 0, 0).deformations(Vertices<double>(2, 0, 0, 0)).getHeight(), 0);
    // Three coordinates against two: refused as a space mismatch.
    expectError<SizeError>([&] { from.deformations(points<double>({{0, 0, 0}, {1, 1, 1}, {2, 2, 2}})); },
                           "CurveStack<T> Shape<T>::deformations(const Shape&) const",
                           "Space or size mismatch between shapes");
}
