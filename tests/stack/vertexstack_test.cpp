/*
 * Checks how VertexStack, a composite shape whose levels are point sets that may share one vertex
 * server, shares, gathers, orders and compares its levels, and how its vertex iterator walks them.
 * Stacks are built by the sized constructor, append, prepend, clone and assignment, then inspected
 * through getServer, getRefs and each level's index list, which show which storage a level uses
 * and how many holders it has. detach and cat are followed from sharing to a compact copy. The
 * error cases check that the refused calls raise their error before any server, index list or
 * reference count changes. Most contents are compared through firstCoordinates, which reads in
 * stack order.
 */
#include "stack/vertexstack.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <sstream>
#include <string>
#include <typeinfo>

#include "shape/boundingbox.h"
#include "shape/constvertexiterator.h"
#include "shape/vertexiterator.h"
#include "stack/curvestack.h"
#include "stack/quadmesh.h"
#include "support/sizeerror.h"
#include "support/usageerror.h"
#include "support/valueerror.h"
#include "common/builders.h"
#include "common/errortesting.h"
#include "common/sandbox.h"

using namespace testkit;

namespace {

// Coordinate 0 of every vertex in stack order.
template <typename T>
std::vector<double> firstCoordinates(const VertexStack<T>& s) {
    // Cast to double so that int stacks, such as closest-point maps, compare against the same
    // vector type.
    std::vector<double> out;
    ConstVertexIterator<T> it(s);
    // current() turns null once the walk passes the last vertex of the last level; that is the
    // only end test, so empty levels in between do not stop the loop.
    for (; it.current() != nullptr; it++) out.push_back(static_cast<double>((*it.current())[0]));
    return out;
}

}  // namespace

TEST(VertexStack, DefaultStackIsAnEmptyCompositeShape) {
    VertexStack<double> s;
    EXPECT_EQ(s.getHeight(), 0);
    EXPECT_EQ(s.getNumVertices(), 0);
    EXPECT_EQ(s.getSpace(), 0);
    EXPECT_EQ(s.getShapeType(), VERTEX_STACK);
    EXPECT_TRUE(s.isComposite());
    std::ostringstream os;
    s.print("", os);
    const std::string text = os.str();
    // Guards the substr below: " Height: 0\n" is 11 characters, and a shorter print would make
    // substr throw instead of failing the comparison.
    ASSERT_GE(text.size(), std::string(" Height: 0\n").size());
    EXPECT_EQ(text.substr(text.size() - 11), " Height: 0\n");
}

TEST(VertexStack, SizedConstructorLaysLevelsOnOneServer) {
    // Read by the checks below as space 3, height 2, width 4: the server holds 2 × 4 = 8 slots
    // with capacity and growth 8. Refs 3 fits one reference for the stack and one per level, the
    // same count as the 2 × 2 + 2 of the clone case.
    VertexStack<float> s(3, 2, 4, 0, 0);
    const VertexServer<float>* server = s.getServer();
    ASSERT_NE(server, nullptr);
    EXPECT_EQ(server->getSize(), 8);
    EXPECT_EQ(server->getCapacity(), 8);
    EXPECT_EQ(server->getGrowth(), 8);
    EXPECT_EQ(server->getRefs(), 3);
    // Levels are laid one after another on the shared server: level 0 takes slots 0–3, level 1
    // takes slots 4–7.
    EXPECT_EQ(indexList(s[0]), (std::vector<int>{0, 1, 2, 3}));
    EXPECT_EQ(indexList(s[1]), (std::vector<int>{4, 5, 6, 7}));
    EXPECT_EQ(s.getNumVertices(), 8);
    EXPECT_EQ(s.getSpace(), 3);
    for (int l = 0; l < 2; ++l) EXPECT_EQ(s[l].getServer(), server);

    // Detaching a stack that already owns its server changes nothing.
    s.detach();
    EXPECT_EQ(s.getServer(), server);
    EXPECT_EQ(indexList(s[1]), (std::vector<int>{4, 5, 6, 7}));

    // Height 0 still creates a server, with size 0; width 0 with height 3 gives three levels that
    // hold no vertices.
    VertexStack<int> empty(2, 0, 5, 0, 0);
    EXPECT_EQ(empty.getHeight(), 0);
    ASSERT_NE(empty.getServer(), nullptr);
    EXPECT_EQ(empty.getServer()->getSize(), 0);
    VertexStack<int> flat(2, 3, 0, 0, 0);
    EXPECT_EQ(flat.getHeight(), 3);
    EXPECT_EQ(flat.getNumVertices(), 0);
}

TEST(VertexStack, NegativeSizesAreRefused) {
    const struct {
        int height, width;
    } cases[] = {{-1, 2}, {2, -1}, {-2, -2}};
    // Each case must raise ValueError with the constructor signature as the place; labelled names
    // the failing pair in the report.
    for (const auto& c : cases)
        expectError<ValueError>([&] { VertexStack<double>(3, c.height, c.width, 0, 0); },
                                "VertexStack<T>::VertexStack(const int,const int,const int,const int,const int)",
                                "Negative stack height or width",
                                labelled(std::to_string(c.height) + " x " + std::to_string(c.width)));
}

TEST(VertexStack, CloneSharesUntilDetached) {
    VertexStack<double> s(2, 2, 3, 0, 0);
    // Coordinate 0 of slot k is set to k, so the index lists can be checked by value after
    // copying: level 1 reads 3, 4, 5.
    for (int k = 0; k < 6; ++k) (*s.getServer())[k][0] = k;
    std::unique_ptr<VertexStack<double>> copy(s.clone());
    EXPECT_EQ(copy->getServer(), s.getServer());
    // Both stacks hold the same server: 2 stacks × (1 + 2 levels) = 6 references. The clone starts
    // with an empty name.
    EXPECT_EQ(s.getServer()->getRefs(), 2 * 2 + 2);
    EXPECT_TRUE(copy->getName().empty());

    // After detach the clone owns a fresh server of exactly 6 slots, and each server drops to 3
    // references. The writes after it show that the two no longer share coordinates.
    copy->detach();
    EXPECT_NE(copy->getServer(), s.getServer());
    EXPECT_EQ(copy->getServer()->getSize(), 6);
    EXPECT_EQ(copy->getServer()->getCapacity(), 6);
    EXPECT_EQ(copy->getServer()->getRefs(), 3);
    EXPECT_EQ(s.getServer()->getRefs(), 3);
    EXPECT_EQ(indexList((*copy)[1]), (std::vector<int>{3, 4, 5}));

    (*copy)[0][0][0] = 100.0;
    EXPECT_EQ(s[0][0][0], 0.0);
    EXPECT_EQ(firstCoordinates(*copy), (std::vector<double>{100, 1, 2, 3, 4, 5}));
}

TEST(VertexStack, DetachGathersScatteredSlotsOnlyWhenShared) {
    Vertices<double> pool = points<double>({{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}, {6, 0}, {7, 0}, {8, 0}, {9, 0}});
    Vertices<double> level(pool);
    // The level keeps the pool's server of 10 vertices but lists only slots 5, 2 and 9, in that
    // order.
    level.setSize(3, false);
    level.setIndex(0, 5);
    level.setIndex(1, 2);
    level.setIndex(2, 9);

    {
        // The pool still uses the server: detach makes a compact copy.
        VertexStack<double> s;
        s.append(level);
        // The pool still holds the server, so detach copies the three listed vertices, in list
        // order, into a new server of size 3 and renumbers them 0, 1, 2.
        s.detach();
        EXPECT_NE(s.getServer(), pool.getServer());
        EXPECT_EQ(s.getServer()->getSize(), 3);
        EXPECT_EQ(indexList(s[0]), (std::vector<int>{0, 1, 2}));
        EXPECT_EQ(firstCoordinates(s), (std::vector<double>{5, 2, 9}));
    }
    {
        // Nobody else uses the server: the stack keeps it and its slots.
        VertexStack<double> s;
        s.append(level);
        Vertices<double> moved(level);
        pool = Vertices<double>();
        level = Vertices<double>();
        moved = Vertices<double>();
        const VertexServer<double>* server = s.getServer();
        // With pool, level and moved emptied, only the stack and its one level hold the server,
        // which gives 2 references. detach then keeps the server and the scattered indices 5, 2, 9
        // unchanged.
        ASSERT_EQ(server->getRefs(), 2);
        s.detach();
        EXPECT_EQ(s.getServer(), server);
        EXPECT_EQ(indexList(s[0]), (std::vector<int>{5, 2, 9}));
    }
}

TEST(VertexStack, InsertionAdoptsTheFirstServerAndDetachGathersAll) {
    Vertices<double> a = points<double>({{1, 1}, {2, 2}});
    Vertices<double> b = points<double>({{3, 3}});
    VertexStack<double> s;
    s.append(a);
    // The first level appended lends its server to the stack; a later level keeps its own server
    // until detach.
    EXPECT_EQ(s.getServer(), a.getServer());
    s.append(b);
    EXPECT_EQ(s.getServer(), a.getServer());
    EXPECT_EQ(s[1].getServer(), b.getServer());
    EXPECT_EQ(s.getNumVertices(), 3);

    s.detach();
    EXPECT_NE(s.getServer(), a.getServer());
    EXPECT_EQ(s[0].getServer(), s.getServer());
    EXPECT_EQ(s[1].getServer(), s.getServer());
    // After gathering, one new server holds all three vertices, with 3 references: the stack and
    // its two levels.
    EXPECT_EQ(s.getServer()->getRefs(), 3);
    EXPECT_EQ(firstCoordinates(s), (std::vector<double>{1, 2, 3}));
    // The sources keep their storage.
    s[1][0][0] = 30;
    EXPECT_EQ(b[0][0], 3.0);
}

TEST(VertexStack, DetachOfAStackWithoutServerGathersItsLevels) {
    VertexStack<double> s;
    Vertices<double> empty;
    s.append(empty);
    // Appending a level with no server leaves the stack without one, yet detach still creates a
    // server and puts the empty level on it.
    EXPECT_EQ(s.getServer(), nullptr);
    s.detach();
    ASSERT_NE(s.getServer(), nullptr);
    EXPECT_EQ(s[0].getServer(), s.getServer());
    EXPECT_EQ(s.getNumVertices(), 0);
}

TEST(VertexStack, StackInsertionsKeepTheLevelOrder) {
    Vertices<double> A = points<double>({{1}});
    Vertices<double> B = points<double>({{2}});
    Vertices<double> C = points<double>({{3}});
    VertexStack<double> ab;
    ab.append(A);
    ab.append(B);

    VertexStack<double> front;
    front.append(C);
    // prepend inserts all of ab's levels, in their own order, ahead of C, giving 1, 2, 3; the
    // append below gives 3, 1, 2.
    front.prepend(ab);
    EXPECT_EQ(firstCoordinates(front), (std::vector<double>{1, 2, 3}));

    VertexStack<double> back;
    back.append(C);
    back.append(ab);
    EXPECT_EQ(firstCoordinates(back), (std::vector<double>{3, 1, 2}));

    // A stack added to itself takes its own levels as they were.
    VertexStack<double> self;
    self.append(A);
    self.append(B);
    // Adding a stack to itself copies the levels as they were before the call: 1, 2 becomes 1, 2,
    // 1, 2 rather than growing while it copies. The prepend then doubles that to eight levels.
    self.append(self);
    EXPECT_EQ(firstCoordinates(self), (std::vector<double>{1, 2, 1, 2}));
    self.prepend(self);
    EXPECT_EQ(firstCoordinates(self), (std::vector<double>{1, 2, 1, 2, 1, 2, 1, 2}));
}

TEST(VertexStack, RemoveReverseAndLevelsOfStacks) {
    Vertices<double> A = points<double>({{1}});
    Vertices<double> B = points<double>({{2}, {3}});
    VertexStack<double> s;
    s.append(A);
    s.append(B);
    // Reversing [A(1), B(2, 3)] swaps the levels, not the vertices inside them, so the order is 2,
    // 3, 1; remove(0) then drops B.
    s.reverse();
    EXPECT_EQ(firstCoordinates(s), (std::vector<double>{2, 3, 1}));
    s.remove(0);
    EXPECT_EQ(firstCoordinates(s), (std::vector<double>{1}));
    const VertexServer<double>* server = s.getServer();
    s.remove(0);
    EXPECT_EQ(s.getHeight(), 0);
    // Removing the last level leaves height 0, but the stack keeps the server it had.
    EXPECT_EQ(s.getServer(), server);
}

TEST(VertexStack, SortOrdersLevelsByTheirFirstVertex) {
    struct Case {
        const char* name;
        std::vector<double> keys;
        std::vector<double> marks;  // second coordinate, identifying the level
        std::vector<double> expected;
    };
    const std::vector<Case> cases = {
        {"distinct", {3, 1, 2}, {30, 10, 20}, {10, 20, 30}},
        // Selection sort: c is swapped with a, so b and a end reversed.
        {"ties", {1, 1, 0}, {1, 2, 3}, {3, 2, 1}},
        {"nan never wins", {2, NAN, 1}, {20, 99, 10}, {10, 99, 20}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VertexStack<double> s;
        for (std::size_t i = 0; i < c.keys.size(); ++i) s.append(points<double>({{0, c.marks[i], c.keys[i]}}));
        // Key is coordinate 2 of each level's first vertex. Ties: keys 1, 1, 0 — the minimum c is
        // swapped into place 0 (c, b, a), and b then stays ahead of a, giving marks 3, 2, 1. NaN:
        // keys 2, NaN, 1 — 1 is swapped first, and 2 < NaN is false, so NaN stays in the middle:
        // 10, 99, 20.
        s.sort(2);
        std::vector<double> got;
        for (int l = 0; l < s.getHeight(); ++l) got.push_back(s[l][0][1]);
        EXPECT_EQ(got, c.expected);
    }
}

TEST(VertexStack, SortRefusesLevelsWithoutKey) {
    VertexStack<double> s;
    s.append(points<double>({{0, 0, 1}}));
    s.append(Vertices<double>());
    // An empty level has no first vertex to give a key, so sort raises SizeError.
    expectError<SizeError>([&] { s.sort(2); }, "void VertexStack<T>::sort(const int)", "A level has no vertex");
    VertexStack<double> t;
    t.append(points<double>({{0, 0, 1}}));
    t.append(points<double>({{0, 0, 0}}));
    // Key 3 is past the three coordinates. The order is unchanged afterwards, since t[0] still has
    // key 1 although t[1] has key 0.
    expectError<SizeError>([&] { t.sort(3); }, "void VertexStack<T>::sort(const int)", "Coordinate out of range");
    EXPECT_EQ(t[0][0][2], 1.0);
    // A single level needs no key.
    VertexStack<double> one;
    one.append(Vertices<double>());
    // With one level nothing is compared, so neither the empty level nor key 5 is checked.
    EXPECT_NO_THROW(one.sort(5));
}

TEST(VertexStack, CatCopiesEveryVertexInStackOrder) {
    VertexStack<double> s;
    s.append(points<double>({{1, 10}, {2, 20}}));
    s.append(points<double>({{3, 30}, {4, 40}, {5, 50}}));
    Vertices<double> all = s.cat();
    ASSERT_EQ(all.getNumVertices(), 5);
    // cat copies into a point set on its own server, different from the stack's and from any
    // level's, so the write to s below does not reach all.
    EXPECT_NE(all.getServer(), s.getServer());
    EXPECT_NE(all.getServer(), s[1].getServer());
    for (int p = 0; p < 5; ++p) EXPECT_EQ(all[p][1], 10.0 * (p + 1));
    s[1][0][1] = -1;
    EXPECT_EQ(all[2][1], 30.0);
}

TEST(VertexStack, ClosestPointMapNamesTheNearestVertex) {
    VertexStack<double> s;
    s.append(points<double>({{0, 0}, {10, 0}}));
    s.append(points<double>({{0, 10}}));
    s.append(points<double>({{10, 10}, {5, 5}}));
    // Mapped against itself, each vertex names its own place: entry 0 is the level and entry 1 the
    // position. The map has the same height and vertex count as s and space 2.
    VertexStack<int> self = s.closestPointMap(s);
    ASSERT_EQ(self.getHeight(), 3);
    ASSERT_EQ(self.getNumVertices(), 5);
    EXPECT_EQ(self.getSpace(), 2);
    // The entries are counted as in use on the map's server.
    EXPECT_EQ(self.getServer()->getSize(), 5);
    for (int l = 0; l < 3; ++l)
        for (int p = 0; p < s[l].getNumVertices(); ++p) {
            EXPECT_EQ(self[l][p][0], l);
            EXPECT_EQ(self[l][p][1], p);
        }

    // Ties go to the lower level, then to the lower position.
    VertexStack<double> other;
    other.append(points<double>({{9, 0}}));
    other.append(points<double>({{1, 0}, {-1, 0}}));
    VertexStack<double> query;
    query.append(points<double>({{0, 0}, {5, 0}, {8, 0}}));
    VertexStack<int> map = query.closestPointMap(other);
    // Query (0, 0) is 1 from both (1, 0) and (−1, 0) in level 1, so the lower position wins: {1,
    // 0}. Query (5, 0) is 4 from (9, 0) in level 0 and 4 from (1, 0) in level 1, so the lower
    // level wins: {0, 0}. Query (8, 0) is nearest to (9, 0).
    const std::vector<std::vector<int>> expected = {{1, 0}, {0, 0}, {0, 0}};
    for (int p = 0; p < 3; ++p) EXPECT_EQ((std::vector<int>{map[0][p][0], map[0][p][1]}), expected[p]) << p;
}

TEST(VertexStack, ClosestPointMapRefusesWhatItCannotCompare) {
    VertexStack<double> query;
    query.append(points<double>({{0, 0}}));
    VertexStack<double> none;
    expectError<SizeError>([&] { query.closestPointMap(none); },
                           "VertexStack<int> VertexStack<T>::closestPointMap(const VertexStack&) const",
                           "The other stack has no first vertex");
    VertexStack<double> emptyFirst;
    // An empty first level is refused like an empty stack, even though a later level has a vertex.
    emptyFirst.append(Vertices<double>());
    emptyFirst.append(points<double>({{1, 1}}));
    expectError<SizeError>([&] { query.closestPointMap(emptyFirst); },
                           "VertexStack<int> VertexStack<T>::closestPointMap(const VertexStack&) const",
                           "The other stack has no first vertex");
    // Nothing to look up: an empty map.
    VertexStack<double> empty;
    // An empty query gives a height-0 map without the error that the same empty other stack raised
    // for a non-empty query.
    EXPECT_EQ(empty.closestPointMap(none).getHeight(), 0);

    VertexStack<double> flat;
    flat.append(points<double>({{0, 0, 0}}));
    // A 3-D level against 2-D queries fails in the vector subtraction, so the error names Vector's
    // operator- as its place.
    expectError<SizeError>([&] { query.closestPointMap(flat); }, "Vector<T> Vector<T>::operator-(const Vector&) const",
                           "Incompatible vector dimensions");
}

TEST(VertexStack, AssignmentSharesAndRefusesOtherKinds) {
    VertexStack<double> s(2, 2, 2, 0, 0);
    s.setName("kept");
    VertexStack<double> t;
    // Assignment shares the server and the levels but not the name; self-assignment keeps both the
    // levels and the name.
    t = s;
    EXPECT_EQ(t.getServer(), s.getServer());
    EXPECT_EQ(t.getHeight(), 2);
    EXPECT_TRUE(t.getName().empty());
    s = s;
    EXPECT_EQ(s.getHeight(), 2);
    EXPECT_EQ(s.getName(), "kept");

    Vertices<double> p = points<double>({{1, 2}});
    Shape<double>& asShape = t;
    // Through a Shape reference, assigning a point set throws std::bad_cast and leaves t's levels
    // as they were.
    EXPECT_THROW(asShape = p, std::bad_cast);
    EXPECT_EQ(t.getHeight(), 2);

    // A stack without a server leaves the target without one.
    VertexStack<double> bare;
    // Assigning a stack without a server drops t's server too: null, with height 0.
    t = bare;
    EXPECT_EQ(t.getServer(), nullptr);
    EXPECT_EQ(t.getHeight(), 0);
}

TEST(VertexStack, ShapeVectorFollowsTheStackOrder) {
    VertexStack<double> s;
    s.append(points<double>({{1, 2}, {3, 4}}));
    s.append(Vertices<double>());
    s.append(points<double>({{5, 6}}));
    // The shape vector lists every vertex's coordinates in stack order, and the empty level adds
    // nothing: (1, 2), (3, 4), (5, 6) gives 1 to 6.
    const Vector<double> x = s.toVector();
    ASSERT_EQ(x.getSize(), 6);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(x[i], i + 1.0);
    Vector<unsigned int> loc(2);
    loc[0] = 2;
    loc[1] = 0;
    // A locator of (level, position) = (2, 0) picks the level-2 vertex (5, 6); its coordinate 1 is
    // 6.
    EXPECT_EQ(s[loc][1], 6.0);
}

// ------------------------------------------------------------------ iterator

TEST(StackVertexIterator, WalksLevelsInOrderSkippingEmptyOnes) {
    VertexStack<double> s;
    s.append(points<double>({{0}, {1}}));
    s.append(Vertices<double>());
    s.append(points<double>({{2}, {3}, {4}}));
    std::unique_ptr<ConcreteVertexIterator<double>> it(s.vertexIterator());
    // The locator pairs are (level, position), and level 1 is skipped because it is empty.
    const std::vector<std::pair<unsigned, unsigned>> expected = {{0, 0}, {0, 1}, {2, 0}, {2, 1}, {2, 2}};
    for (std::size_t k = 0; k < expected.size(); ++k) {
        ASSERT_NE(it->current(), nullptr) << k;
        EXPECT_EQ((*it->current())[0], static_cast<double>(k));
        EXPECT_EQ(it->locator()[0], expected[k].first);
        EXPECT_EQ(it->locator()[1], expected[k].second);
        (*it)++;
    }
    EXPECT_EQ(it->current(), nullptr);
    // Past the end there is no vertex and the server index is −1.
    EXPECT_EQ(it->currentServerIndex(), -1);
    // Exhausted: a fixed locator past the last level, whatever the increments.
    const Vector<unsigned int> end = it->locator();
    ++(*it);
    EXPECT_EQ(it->locator()[0], end[0]);
    EXPECT_EQ(it->locator()[1], end[1]);
    // The exhausted locator is (height, 0) = (3, 0), and further increments leave it there.
    EXPECT_EQ(end[0], 3u);
    EXPECT_EQ(end[1], 0u);
}

TEST(StackVertexIterator, EmptyStartsAndRewinds) {
    VertexStack<double> s;
    s.append(Vertices<double>());
    s.append(points<double>({{7}}));
    ConstVertexIterator<double> it(s);
    ASSERT_NE(it.current(), nullptr);
    EXPECT_EQ((*it.current())[0], 7.0);
    // An empty first level is skipped at the start, so the walk begins at level 1.
    EXPECT_EQ(it.locator()[0], 1u);

    // A stack with no levels and one with three empty levels both give a null current, before and
    // after rewind.
    for (VertexStack<double>* stack : {new VertexStack<double>(), new VertexStack<double>(1, 3, 0, 0, 0)}) {
        std::unique_ptr<VertexStack<double>> owned(stack);
        ConstVertexIterator<double> none(*stack);
        EXPECT_EQ(none.current(), nullptr);
        EXPECT_EQ(none.currentServerIndex(), -1);
        none.rewind();
        EXPECT_EQ(none.current(), nullptr);
    }

    it++;
    EXPECT_EQ(it.current(), nullptr);
    // Rewinding twice is the same as once: the walk goes back to the first vertex that exists, 7.
    it.rewind();
    it.rewind();
    ASSERT_NE(it.current(), nullptr);
    EXPECT_EQ((*it.current())[0], 7.0);
}

TEST(StackVertexIterator, ReportsServerIndexesOfEachLevelsOwnServer) {
    Vertices<double> pool = points<double>({{0}, {1}, {2}, {3}, {4}});
    Vertices<double> level(pool);
    level.setSize(3, false);
    level.setIndex(0, 4);
    level.setIndex(1, 0);
    level.setIndex(2, 3);
    Vertices<double> other = points<double>({{9}});
    VertexStack<double> s;
    s.append(other);
    // Level 1 lists pool slots 4, 0 and 3, while level 0 sits on the server of other.
    s.append(level);
    std::unique_ptr<ConcreteVertexIterator<double>> it(s.vertexIterator());
    double* first = nullptr;
    int width = 0;
    ASSERT_TRUE(it->currentCoordinates(first, width));
    EXPECT_EQ(first, other.getServer()->coordinates(0));
    EXPECT_EQ(it->current(), &(*other.getServer())[0]);
    (*it)++;
    (*it)++;
    (*it)++;
    // Three steps go from (0, 0) through (1, 0) and (1, 1) to (1, 2), which is pool slot 3. The
    // index and the coordinate pointer refer to the level's own server, not the stack's, which is
    // other's.
    EXPECT_EQ(it->locator()[0], 1u);
    EXPECT_EQ(it->locator()[1], 2u);
    EXPECT_EQ(it->currentServerIndex(), 3);
    double* data = nullptr;
    int size = 0;
    ASSERT_TRUE(it->currentCoordinates(data, size));
    EXPECT_EQ(data, pool.getServer()->coordinates(3));
    // The width is the vertex's own coordinate count, 1 for these 1-D points.
    EXPECT_EQ(size, 1);
    EXPECT_EQ(it->current(), &(*pool.getServer())[3]);
    // The const form reports the same vertex.
    const ConcreteVertexIterator<double>& constant = *it;
    EXPECT_EQ(constant.current(), &(*pool.getServer())[3]);
    (*it)++;
    // Past the last vertex currentCoordinates returns false.
    EXPECT_FALSE(it->currentCoordinates(data, size));
}

TEST(StackVertexIterator, ClonesAdvanceIndependently) {
    VertexStack<double> s;
    s.append(points<double>({{0}}));
    s.append(points<double>({{1}, {2}}));
    std::unique_ptr<ConcreteVertexIterator<double>> it(s.vertexIterator());
    (*it)++;
    // The clone starts at the original's place, (1, 0), and moves on its own: the copy reaches 2
    // while the original stays at 1.
    std::unique_ptr<ConcreteVertexIterator<double>> copy(it->clone());
    EXPECT_EQ(copy->locator()[0], 1u);
    EXPECT_EQ(copy->locator()[1], 0u);
    (*copy)++;
    EXPECT_EQ((*copy->current())[0], 2.0);
    EXPECT_EQ((*it->current())[0], 1.0);
    (*it)++;
    (*it)++;
    std::unique_ptr<ConcreteVertexIterator<double>> done(it->clone());
    // Cloning an exhausted iterator gives an exhausted one.
    EXPECT_EQ(done->current(), nullptr);

    // Prefix increments through the const handle visit every vertex once.
    int count = 0;
    for (ConstVertexIterator<double> c(s); c.current() != nullptr; ++c) ++count;
    // Three vertices over two levels: each prefix increment moves by one vertex.
    EXPECT_EQ(count, s.getNumVertices());
}

TEST(VertexStack, LevelsOfAnotherDimensionAreRefusedBeforeAnythingMoves) {
    const char* what = "A level's space dimension differs from the stack's";
    Vertices<double> flat = points<double>({{1, 10}, {2, 20}});
    Vertices<double> solid = points<double>({{3, 30, 300}, {4, 40, 400}, {5, 50, 500}});
    for (bool flatFirst : {true, false}) {
        SCOPED_TRACE(flatFirst ? "2-D level first" : "3-D level first");
        VertexStack<double> s;
        s.append(flatFirst ? flat : solid);
        s.append(flatFirst ? solid : flat);
        const std::vector<double> before = firstCoordinates(s);
        const VertexServer<double>* server = s.getServer();
        const int flatRefs = flat.getServer()->getRefs();
        const int solidRefs = solid.getServer()->getRefs();

        // Mixing 2-D and 3-D levels makes detach raise SizeError in either order. The checks below
        // show that the stack server, each level's server, the index lists, both reference counts
        // and the coordinates stay as before.
        expectError<SizeError>([&] { s.detach(); }, "void VertexStack<T>::detach()", what);
        EXPECT_EQ(s.getServer(), server);
        EXPECT_EQ(s[0].getServer(), (flatFirst ? flat : solid).getServer());
        EXPECT_EQ(s[1].getServer(), (flatFirst ? solid : flat).getServer());
        EXPECT_EQ(indexList(s[0]), indexList(flatFirst ? flat : solid));
        EXPECT_EQ(indexList(s[1]), indexList(flatFirst ? solid : flat));
        EXPECT_EQ(flat.getServer()->getRefs(), flatRefs);
        EXPECT_EQ(solid.getServer()->getRefs(), solidRefs);
        EXPECT_EQ(firstCoordinates(s), before);

        expectError<SizeError>([&] { s.cat(); }, "Vertices<T> VertexStack<T>::cat() const", what);
    }
}

TEST(VertexStack, EmptyLevelsOfAnotherDimensionGatherAsTheyAre) {
    Vertices<double> flat = points<double>({{1, 10}, {2, 20}});
    Vertices<double> solid = points<double>({{3, 30, 300}});
    // An emptied 3-D level lists no vertices, so it does not count against the 2-D levels.
    solid.setSize(0, false);
    VertexStack<double> s;
    s.append(flat);
    s.append(solid);
    s.append(flat);
    s.detach();
    EXPECT_EQ(s.getSpace(), 2);
    EXPECT_EQ(s[1].getServer(), s.getServer());
    // Gathering takes 2 + 0 + 2 = 4 slots, and the flat level appended twice is copied twice.
    EXPECT_EQ(s.getServer()->getSize(), 4);
    EXPECT_EQ(firstCoordinates(s), (std::vector<double>{1, 2, 1, 2}));
    const Vertices<double> all = s.cat();
    ASSERT_EQ(all.getNumVertices(), 4);
    EXPECT_EQ(all[3][1], 20.0);
}

// A level taken from a point set of a lower dimension holds vertices shorter
// than the stack's space dimension. What reads getSpace() coordinates of
// every vertex refuses them before it reads, writes or opens anything, as
// the shape vector, the centre of gravity and the writer do.
TEST(VertexStack, ShortVerticesAreRefusedBeforeAnythingIsRead) {
    const char* shorter = "A vertex has fewer coordinates than the space dimension";
    const char* boxWhere = "BoundingBox<T> Shape<T>::boundingBox() const";
    const char* saveWhere = "void Shape<T>::saveDeformations(const Shape&,const string&) const";
    Vertices<double> flat = points<double>({{1, 10}, {2, 20}});
    Vertices<double> solid = points<double>({{3, 30, 300}, {4, 40, 400}, {5, 50, 500}});
    // The short level after the stack's first, or before it (the first vertex
    // of the walk then starts the box).
    VertexStack<double> after;
    // In after, the 3-D level comes first; in before, flat is prepended, so its short vertices
    // come first in the walk.
    after.append(solid);
    after.append(flat);
    VertexStack<double> before;
    before.append(solid);
    before.prepend(flat);
    Vertices<double> five = points<double>({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 1, 1}});
    Sandbox dir;
    const std::string path = dir / "moves.txt";

    const struct {
        const char* name;
        std::function<void()> call;
        const char* where;
        const char* what;
    } cases[] = {
        {"box, short level last", [&] { after.boundingBox(); }, boxWhere, shorter},
        {"box, short level first", [&] { before.boundingBox(); }, boxWhere, shorter},
        {"deformations from it", [&] { after.saveDeformations(five, path, true); }, saveWhere, shorter},
        {"deformations onto it", [&] { five.saveDeformations(before, path, true); }, saveWhere, shorter},
        // As the shape vector already refused them.
        {"shape vector", [&] { after.toVector(); }, "Vector<T> Shape<T>::toVector() const",
         "Incompatible vector dimensions"},
    };
    for (const auto& c : cases) expectError<SizeError>(c.call, c.where, c.what, labelled(c.name));
    // The refused saveDeformations calls leave no file in the sandbox.
    EXPECT_TRUE(dir.names().empty());

    // A longer level is read on the stack's axes.
    VertexStack<double> longer;
    longer.append(flat);
    longer.append(solid);
    // With the 2-D level first the stack has space 2, so the 3-D vertices are read on their first
    // two axes only: the box runs from (1, 10) to (5, 50).
    const BoundingBox<double> box = longer.boundingBox();
    EXPECT_EQ(values(box.getVertex1()), (std::vector<double>{1, 10}));
    EXPECT_EQ(values(box.getVertex2()), (std::vector<double>{5, 50}));
}

// A level whose index list names slots that no server holds: past its
// server's capacity (setSize with fill), or without a server at all. The
// members that read every level's vertices refuse it before anything is
// read or moved.
TEST(VertexStack, LevelsNamingUnheldSlotsAreRefused) {
    const char* pastCapacity = "The index list names a slot past the vertex server's capacity";
    const char* noServer = "A shape lists vertices without a vertex server";
    const Vertices<double> solid = points<double>({{3, 30, 0}, {4, 40, 1}, {5, 50, 2}});
    Vertices<double> beyond = points<double>({{1, 10, 3}, {2, 20, 4}});
    // The filled size lists slots 0 to 3 on a server that holds only the two vertices given.
    beyond.setSize(4, true);
    Vertices<double> none;
    // The filled size gives an index list of two slots with no server behind it.
    none.setSize(2, true);
    Curve<double> beyondCurve(beyond, false);
    Curve<double> noneCurve(none, false);
    for (bool noServerLevel : {false, true}) {
        const char* what = noServerLevel ? noServer : pastCapacity;
        VertexStack<double> s;
        s.append(solid);
        s.append(noServerLevel ? none : beyond);
        CurveStack<double> curves;
        curves.append(Curve<double>(solid, false));
        curves.append(noServerLevel ? noneCurve : beyondCurve);
        VertexStack<double> good;
        good.append(solid);
        CurveStack<double> rings;
        rings.append(circle<double>(6, 1, 0));
        rings.append(circle<double>(6, 1, 2));
        // Two rings resampled as 3 by 4 give a mesh that serves only as interpolate's argument.
        const QuadMesh<double> mesh = rings.resample(3, 4);
        unsigned int h = 0, w = 0;
        const struct {
            const char* name;
            std::function<void()> call;
            const char* where;
        } cases[] = {
            {"sort", [&] { s.sort(0); }, "void VertexStack<T>::sort(const int)"},
            {"closest points of it", [&] { s.closestPointMap(good); },
             "VertexStack<int> VertexStack<T>::closestPointMap(const VertexStack&) const"},
            {"closest points in it", [&] { good.closestPointMap(s); },
             "VertexStack<int> VertexStack<T>::closestPointMap(const VertexStack&) const"},
            {"branching", [&] { curves.isBranching(); }, "bool CurveStack<T>::isBranching() const"},
            {"interpolation", [&] { curves.interpolate(mesh); },
             "QuadMesh<T> CurveStack<T>::interpolate(const QuadMesh<T>&) const"},
            {"resolution search", [&] { curves.optimalResampling(0.5, h, w); },
             "T CurveStack<T>::optimalResampling(const T,unsigned int&,unsigned int&) const"},
        };
        // Every call reading the levels' vertices must raise UsageError with the fault of the bad
        // level, whether it is searched, sorted or interpolated.
        for (const auto& c : cases)
            expectError<UsageError>(c.call, c.where, what,
                                    labelled(std::string(c.name) + (noServerLevel ? ", no server" : "")));
        if (!noServerLevel) {
            // Gathering reads every level too; a level without a server is
            // refused there for its dimension first.
            const VertexServer<double>* server = s.getServer();
            expectError<UsageError>([&] { s.detach(); }, "void VertexStack<T>::detach()", what);
            expectError<UsageError>([&] { s.cat(); }, "Vertices<T> VertexStack<T>::cat() const", what);
            // After the refusals the stack keeps its server, and level 1 its filled index list 0
            // to 3.
            EXPECT_EQ(s.getServer(), server);
            EXPECT_EQ(indexList(s[1]), (std::vector<int>{0, 1, 2, 3}));
        }
        // The good first level is still readable and unchanged after every refusal.
        EXPECT_EQ(s[0][0][0], 3.0);
    }
}
