/*
 * Tests a k-d tree over the vertices of a shape's server, used in the order setShape, then build,
 * then nearestVertex or nearestVertices. Searches are checked against brute-force sorted squared
 * distances on random clouds, including coarse grid clouds full of ties. The node arrays are read
 * directly, so the implicit binary layout can be checked: slot k has its children at 2k+1 and
 * 2k+2, and empty slots are negative. Other tests fix the exact arrays of tiny trees, the order in
 * which ties are kept, rebuilds, the tree keeping the server alive, NaN and overflowing distances,
 * and each error's texts.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <limits>
#include <random>
#include <typeinfo>
#include <set>
#include <string>
#include <vector>

#include "common/builders.h"
#include "common/errortesting.h"
#include "common/typelists.h"
#include "geometry/vertices.h"
#include "shape/constvertexiterator.h"
#include "shape/kdtree.h"
#include "stack/vertexstack.h"
#include "support/sizeerror.h"
#include "support/usageerror.h"
#include "support/valueerror.h"

using namespace testkit;

// Read access to the node arrays, which no public member shows.
template <typename T>
struct KDTreeTestAccess {
    // One entry per slot: the server index of the vertex stored there, or a negative value for an
    // empty slot.
    static const Vector<int>& nodeIndex(const KDTree<T>& t) { return t.nodeIndex; }
    // One split axis per slot. Leaves and empty slots carry the space dimension d; only a
    // one-vertex root keeps axis 0.
    static const Vector<int>& nodeAxis(const KDTree<T>& t) { return t.nodeAxis; }
};

namespace {

// n random d-dimensional vertices. On a coarse integer grid many vertices
// coincide and many distances tie; otherwise coordinates are continuous.
template <typename T>
Vertices<T> randomCloud(std::mt19937& rng, int d, int n, bool grid) {
    Vertices<T> s(d, n, 0, 0);
    // Seven values per axis, so a 1-dimensional cloud of more than 7 vertices must hold coincident
    // ones.
    std::uniform_int_distribution<int> cell(0, 6);
    std::uniform_real_distribution<double> real(-50.0, 50.0);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < d; ++j) s[i][j] = static_cast<T>(grid ? cell(rng) : real(rng));
    return s;
}

template <typename T>
Vector<T> randomPoint(std::mt19937& rng, int d, bool grid) {
    // Both ranges reach past the cloud's own (0..6 and ±50), so some queries fall outside its
    // bounding box.
    std::uniform_int_distribution<int> cell(-2, 8);
    std::uniform_real_distribution<double> real(-60.0, 60.0);
    Vector<T> p(static_cast<unsigned int>(d));
    for (int j = 0; j < d; ++j) p[j] = static_cast<T>(grid ? cell(rng) : real(rng));
    return p;
}

// Squared distances from p to every vertex, ascending.
template <typename T>
std::vector<T> bruteDistances(const Vertices<T>& s, const Vector<T>& p) {
    std::vector<T> d;
    // The list is sorted, so brute[i] is the i-th smallest distance. Comparing distances rather
    // than vertices lets tied vertices come in either order.
    for (int i = 0; i < s.getSize(); ++i) d.push_back(s[i].sdistance(p));
    std::sort(d.begin(), d.end());
    return d;
}

template <typename T>
class KDTreeTyped : public ::testing::Test {};
// Each typed test runs once for every element type in GeometryTypes.
TYPED_TEST_SUITE(KDTreeTyped, GeometryTypes);

TYPED_TEST(KDTreeTyped, SearchesAgreeWithBruteForce) {
    typedef TypeParam T;
    for (unsigned seed : {1u, 2u, 3u}) {
        for (int d = 1; d <= 3; ++d) {
            for (bool grid : {true, false}) {
                // Integral element types are tried on grid clouds only.
                if (grid == false && ElementTraits<T>::isIntegral) continue;
                // The seed depends only on seed and d, so a run is repeatable, and the grid and
                // continuous clouds of one combination start from the same generator state.
                std::mt19937 rng(seed * 100 + d);
                // n lies between 1 and 200.
                const int n = 1 + static_cast<int>(rng() % 200);
                Vertices<T> cloud = randomCloud<T>(rng, d, n, grid);
                KDTree<T> tree;
                tree.setShape(cloud);
                tree.build();
                for (int q = 0; q < 40; ++q) {
                    // Some queries sit exactly on a vertex.
                    const Vector<T> p = (q % 5 == 0) ? cloud[q % n] : randomPoint<T>(rng, d, grid);
                    const std::vector<T> brute = bruteDistances(cloud, p);
                    const std::string where = "seed " + std::to_string(seed) + " d " + std::to_string(d) +
                                              " n " + std::to_string(n) + " grid " + std::to_string(grid) +
                                              " query " + std::to_string(q);
                    // Distances are compared rather than vertices, since a grid cloud can have
                    // several vertices at the nearest distance.
                    EXPECT_EQ(tree.nearestVertex(p).sdistance(p), brute[0]) << where;

                    // k = n asks for every vertex. A k above n is skipped, e.g. 7 when n = 5.
                    for (int k : {1, 2, 7, n}) {
                        if (k > n) continue;
                        Vertices<T> result;
                        tree.nearestVertices(result, p, k);
                        ASSERT_EQ(result.getSize(), k) << where;
                        // The result must name vertices of the cloud's own server, not copies on
                        // another.
                        EXPECT_EQ(result.getServer(), cloud.getServer()) << where;
                        std::set<int> distinct;
                        for (int i = 0; i < k; ++i) {
                            EXPECT_EQ(result[i].sdistance(p), brute[i]) << where << " k " << k << " rank " << i;
                            distinct.insert(result.getIndex(i));
                        }
                        // Equal distances alone would not catch a vertex returned twice; distinct
                        // indexes do.
                        EXPECT_EQ(static_cast<int>(distinct.size()), k) << where << " k " << k;
                    }
                }
            }
        }
    }
}

// Every vertex sits in exactly one filled slot, left subtrees hold no larger
// and right subtrees no smaller coordinates on the node's axis, the left
// child of an inner node is filled, and leaves and empty slots carry axis d.
template <typename T>
void checkTreeInvariants(const KDTree<T>& tree, const Vertices<T>& s, const std::string& name) {
    const Vector<int>& index = KDTreeTestAccess<T>::nodeIndex(tree);
    const Vector<int>& axis = KDTreeTestAccess<T>::nodeAxis(tree);
    const int slots = index.getSize();
    const int d = s.getSpace();
    ASSERT_EQ(axis.getSize(), slots) << name;
    // A multiset, so a vertex stored in two slots counts twice and the comparison fails.
    std::multiset<int> filled;
    for (int k = 0; k < slots; ++k)
        if (index[k] >= 0) filled.insert(index[k]);
    std::multiset<int> expected;
    // Server indexes, not positions, since nodeIndex holds server indexes.
    for (int i = 0; i < s.getSize(); ++i) expected.insert(s.getIndex(i));
    EXPECT_EQ(filled, expected) << name;

    // Coordinates are looked up through the server for the same reason.
    const VertexServer<T>& server = *s.getServer();
    for (int k = 0; k < slots; ++k) {
        const int left = 2 * k + 1, right = 2 * k + 2;
        // SlotCounts shows slot counts of the form 2^m − 1, and with those, left < slots implies
        // right < slots. For example, with 7 slots, slot 2 has children 5 and 6.
        const bool hasChildren = left < slots && (index[left] >= 0 || index[right] >= 0);
        if (index[k] < 0 || !hasChildren) {
            // The root of a one-vertex tree is the only node without children
            // that keeps a split axis.
            if (!(k == 0 && s.getSize() == 1)) {
                EXPECT_EQ(axis[k], d) << name << " slot " << k;
            }
            // An empty slot's left child must be empty too. Together with the filled-left-child
            // rule, no vertex hangs below a gap.
            if (index[k] < 0 && left < slots) {
                EXPECT_LT(index[left], 0) << name << " below empty slot " << k;
            }
            continue;
        }
        // An inner node always has a filled left child, even when only one side has vertices.
        EXPECT_GE(index[left], 0) << name << " left child of " << k;
        const int a = axis[k];
        // The test stops here on a bad axis, before that axis is used to index a coordinate.
        ASSERT_LT(a, d) << name << " slot " << k;
        const T key = server[index[k]][a];
        // Walk both subtrees.
        for (int side : {left, right}) {
            // The whole subtree is walked, not just the children, because the ordering on this
            // node's axis must hold for every descendant.
            std::vector<int> stack{side};
            while (!stack.empty()) {
                const int m = stack.back();
                stack.pop_back();
                // Children pushed past the array end, or into empty slots, are skipped.
                if (m >= slots || index[m] < 0) continue;
                const T x = server[index[m]][a];
                if (side == left) {
                    // The comparisons are not strict: on grid clouds, coordinates equal to the key
                    // may lie on either side.
                    EXPECT_LE(x, key) << name << " slot " << m << " under " << k;
                } else {
                    EXPECT_GE(x, key) << name << " slot " << m << " under " << k;
                }
                stack.push_back(2 * m + 1);
                stack.push_back(2 * m + 2);
            }
        }
    }
}

TYPED_TEST(KDTreeTyped, TreeLayoutInvariantsOnRandomClouds) {
    typedef TypeParam T;
    for (unsigned seed : {11u, 12u}) {
        for (int d = 1; d <= 3; ++d) {
            // The sizes include 31 and 64, on either side of a full level, and 1, 2 and 3, the
            // smallest trees.
            for (int n : {1, 2, 3, 5, 8, 31, 64, 100}) {
                // Each combination of seed, d and n gets its own generator seed.
                std::mt19937 rng(seed + 7 * d + 13 * n);
                Vertices<T> cloud = randomCloud<T>(rng, d, n, true);
                KDTree<T> tree;
                tree.setShape(cloud);
                tree.build();
                checkTreeInvariants(tree, cloud,
                                    "seed " + std::to_string(seed) + " d " + std::to_string(d) + " n " +
                                        std::to_string(n));
            }
        }
    }
}

TEST(KDTreeTest, NodeArraysOfSmallTrees) {
    // One vertex: three slots, the root with axis 0 and two empty children.
    {
        Vertices<double> s = points<double>({{5, 5}});
        KDTree<double> t;
        t.setShape(s);
        t.build();
        // Slot 0 holds vertex 0, and slots 1 and 2 are empty.
        EXPECT_EQ(values(KDTreeTestAccess<double>::nodeIndex(t)), (std::vector<double>{0, -1, -1}));
        // Empty slots carry axis 2, the space dimension.
        EXPECT_EQ(values(KDTreeTestAccess<double>::nodeAxis(t)), (std::vector<double>{0, 2, 2}));
        // With one vertex, even a far query gets it back.
        EXPECT_EQ(values(t.nearestVertex(vec<double>({-100, 3}))), (std::vector<double>{5, 5}));
    }
    // Two vertices: split on axis 0 (equal extents), the upper vertex at the
    // root, the lower one as its left leaf.
    {
        Vertices<double> s = points<double>({{0, 0}, {1, 1}});
        KDTree<double> t;
        t.setShape(s);
        t.build();
        // Vertex 1, at (1, 1), sits at the root, and vertex 0 is its left child.
        EXPECT_EQ(values(KDTreeTestAccess<double>::nodeIndex(t)), (std::vector<double>{1, 0, -1}));
        EXPECT_EQ(values(KDTreeTestAccess<double>::nodeAxis(t)), (std::vector<double>{0, 2, 2}));
        // Squared distance 2 to (0, 0) against 4 to (1, 1).
        EXPECT_EQ(&t.nearestVertex(vec<double>({1, -1})), &s[0]);
    }
    // Four vertices on a line: the upper middle one at the root.
    {
        Vertices<double> s = points<double>({{0}, {1}, {2}, {3}});
        KDTree<double> t;
        t.setShape(s);
        t.build();
        // Four vertices take seven slots. Vertex 2 is at the root, vertex 1 is its left child with
        // vertex 0 below it, and vertex 3 is the right leaf.
        EXPECT_EQ(values(KDTreeTestAccess<double>::nodeIndex(t)), (std::vector<double>{2, 1, 3, 0, -1, -1, -1}));
        // Slot 1 still splits on axis 0 because it has a child. Leaf 3 and all empty slots carry
        // axis 1, since d = 1.
        EXPECT_EQ(values(KDTreeTestAccess<double>::nodeAxis(t)), (std::vector<double>{0, 0, 1, 1, 1, 1, 1}));
    }
}

// Whatever order the values come in, the middle value 5 is at the root, with 0 on the left and 9
// on the right.
TEST(KDTreeTest, ThreeVerticesInAnyOrder) {
    const std::vector<std::vector<double>> orders = {{0, 5, 9}, {0, 9, 5}, {5, 0, 9},
                                                     {5, 9, 0}, {9, 0, 5}, {9, 5, 0}};
    for (const auto& o : orders) {
        Vertices<float> s = points<float>({{o[0]}, {o[1]}, {o[2]}});
        KDTree<float> t;
        t.setShape(s);
        t.build();
        const Vector<int>& index = KDTreeTestAccess<float>::nodeIndex(t);
        // Three vertices take seven slots, leaving slots 3 to 6 empty.
        ASSERT_EQ(index.getSize(), 7);
        EXPECT_EQ(s[index[0]][0], 5) << o[0] << o[1] << o[2];
        EXPECT_EQ(s[index[1]][0], 0) << o[0] << o[1] << o[2];
        EXPECT_EQ(s[index[2]][0], 9) << o[0] << o[1] << o[2];
        for (int k = 3; k < 7; ++k) EXPECT_EQ(index[k], -1);
    }
}

TEST(KDTreeTest, SlotCounts) {
    const struct {
        int n, slots;
    } cases[] = {{1, 3}, {2, 3}, {3, 7}, {6, 7}, {7, 15}, {14, 15}, {15, 31}, {30, 31}, {31, 63}};
    for (const auto& c : cases) {
        Vertices<double> s(1, c.n, 0, 0);
        // Coordinates 0..n−1 are all distinct, so no ties affect the layout.
        for (int i = 0; i < c.n; ++i) s[i][0] = i;
        KDTree<double> t;
        t.setShape(s);
        t.build();
        EXPECT_EQ(KDTreeTestAccess<double>::nodeIndex(t).getSize(), c.slots) << "n " << c.n;
        EXPECT_EQ(KDTreeTestAccess<double>::nodeAxis(t).getSize(), c.slots) << "n " << c.n;
    }
}

TEST(KDTreeTest, TiesGoToTheFirstVertexFound) {
    // Tree over 0, 1, 2, 3: root (2) with left node (1) over the leaf (0),
    // right leaf (3).
    Vertices<double> s = points<double>({{0}, {1}, {2}, {3}});
    KDTree<double> t;
    t.setShape(s);
    t.build();
    const struct {
        double query;
        int vertex;
    } nearest[] = {
        {2.5, 2},  // (2) and (3) tie: the root wins
        {1.5, 2},  // (1) and (2) tie: the root wins
        {0.5, 0},  // (0) and (1) tie: the leaf (0) is visited before its parent (1)
        {3.0, 3},  // on a vertex
    };
    // Addresses are compared so that tied vertices are told apart.
    for (const auto& c : nearest) EXPECT_EQ(&t.nearestVertex(vec<double>({c.query})), &s[c.vertex]) << c.query;

    // All four around 1.5: (0) is found first, then (1) before it, then (3)
    // after (0) at the same distance, then the root (2) after (1).
    Vertices<double> all;
    t.nearestVertices(all, vec<double>({1.5}), 4);
    ASSERT_EQ(all.getSize(), 4);
    // Distances are 0.25, 0.25, 2.25 and 2.25. Vertices at equal distances keep the order
    // described above.
    EXPECT_EQ(indexList(all), (std::vector<int>{1, 2, 0, 3}));

    // Fewer places around 1.5. A full list takes only a strictly nearer
    // vertex: with one place the root (2) does not displace (1), found first
    // at the same distance, although nearestVertex, which starts from the
    // root, answers (2); with three places (3) ties with the last entry (0)
    // and stays out.
    const struct {
        int k;
        std::vector<int> indexes;
    } fewer[] = {{1, {1}}, {2, {1, 2}}, {3, {1, 2, 0}}};
    for (const auto& c : fewer) {
        Vertices<double> some;
        t.nearestVertices(some, vec<double>({1.5}), c.k);
        EXPECT_EQ(indexList(some), c.indexes) << "k " << c.k;
    }
}

TEST(KDTreeTest, ResultsAreServerVerticesOfTheIndexedShape) {
    // A point set whose positions name the server slots in another order.
    Vertices<double> s = points<double>({{0, 0}, {10, 0}, {0, 10}, {10, 10}});
    s.reverse();
    KDTree<double> t;
    t.setShape(s);
    t.build();
    // (9, 1) is nearest to (10, 0), server slot 1. The server's element is used, whatever position
    // s now gives it.
    EXPECT_EQ(&t.nearestVertex(vec<double>({9, 1})), &(*s.getServer())[1]);
    Vertices<double> two;
    // From (9, 8), (10, 10) is at squared distance 5, (10, 0) at 65 and (0, 10) at 85, giving
    // server slots 3 then 1.
    t.nearestVertices(two, vec<double>({9, 8}), 2);
    EXPECT_EQ(two.getIndex(0), 3);
    EXPECT_EQ(two.getIndex(1), 1);
    // The result is indexed on the shape's own server.
    EXPECT_EQ(two.getServer(), s.getServer());
}

TEST(KDTreeTest, RebuildFollowsChangedCoordinates) {
    Vertices<double> s = points<double>({{0, 0}, {5, 5}, {10, 10}});
    KDTree<double> t;
    t.setShape(s);
    t.build();
    // (10, 10) is at squared distance 2, against 32 for (5, 5).
    EXPECT_EQ(&t.nearestVertex(vec<double>({9, 9})), &s[2]);
    // Coordinates are changed in place on the server. The second build reads them again without
    // another setShape.
    s[2] = vec<double>({-10, -10});
    s[0] = vec<double>({9, 8});
    t.build();
    // (9, 8) is now at distance 1, against 32 for (5, 5).
    EXPECT_EQ(&t.nearestVertex(vec<double>({9, 9})), &s[0]);
    // (−10, −10) is at distance 5; (0, 0) is at 145.
    EXPECT_EQ(&t.nearestVertex(vec<double>({-8, -9})), &s[2]);
    checkTreeInvariants(t, s, "rebuilt");
}

TEST(KDTreeTest, TreeOutlivesItsShapeObject) {
    KDTree<double> t;
    {
        Vertices<double> s = points<double>({{1}, {4}});
        t.setShape(s);
        t.build();
        // The shape and the tree each hold a reference to the server.
        EXPECT_EQ(s.getServer()->getRefs(), 2);
    }
    // The tree still holds the server.
    EXPECT_EQ(values(t.nearestVertex(vec<double>({3}))), (std::vector<double>{4}));
}

TEST(KDTreeTest, NaNCoordinatesNeitherHideRealVerticesNorEscapeTheResult) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    std::mt19937 rng(77);
    const int n = 60;
    Vertices<double> s = randomCloud<double>(rng, 2, n, false);
    std::vector<int> finite;
    for (int i = 0; i < n; ++i) {
        // i = 3, 10, …, 59: nine vertices get one NaN coordinate, on alternating axes, leaving 51
        // real ones.
        if (i % 7 == 3) s[i][i % 2] = nan;
        else finite.push_back(i);
    }
    KDTree<double> t;
    t.setShape(s);
    t.build();
    for (int q = 0; q < 30; ++q) {
        const Vector<double> p = randomPoint<double>(rng, 2, false);
        double best = std::numeric_limits<double>::infinity();
        for (int i : finite) best = std::min(best, s[i].sdistance(p));
        // The nearest vertex must be a real one at the brute-force best distance; a NaN vertex
        // must not stand in for it.
        EXPECT_EQ(t.nearestVertex(p).sdistance(p), best) << "query " << q;

        Vertices<double> all;
        // Asking for all 60 includes the NaN vertices, which must still appear once each, with
        // valid indexes.
        t.nearestVertices(all, p, n);
        std::set<int> seen;
        for (int i = 0; i < n; ++i) {
            ASSERT_GE(all.getIndex(i), 0);
            ASSERT_LT(all.getIndex(i), n);
            seen.insert(all.getIndex(i));
        }
        EXPECT_EQ(static_cast<int>(seen.size()), n);
        // The real vertices come first, nearest first.
        for (int i = 0; i + 1 < static_cast<int>(finite.size()); ++i)
            EXPECT_LE(all[i].sdistance(p), all[i + 1].sdistance(p)) << "query " << q << " rank " << i;
    }

    // A NaN query still yields k distinct vertices.
    Vertices<double> some;
    // Every distance to this query is NaN, yet five distinct valid vertices are expected.
    t.nearestVertices(some, vec<double>({nan, 0}), 5);
    std::set<int> seen;
    for (int i = 0; i < 5; ++i) seen.insert(some.getIndex(i));
    EXPECT_EQ(seen.size(), 5u);
    EXPECT_EQ(seen.count(-1), 0u);
}

TEST(KDTreeTest, OverflowingDistancesStillFillTheResult) {
    // Squared distances overflow to infinity in double.
    Vertices<double> s = points<double>({{-1e300}, {1e300}, {0}, {3e299}});
    KDTree<double> t;
    t.setShape(s);
    t.build();
    Vertices<double> all;
    t.nearestVertices(all, vec<double>({-2e300}), 4);
    std::set<int> seen;
    for (int i = 0; i < 4; ++i) seen.insert(all.getIndex(i));
    // Every vertex must still appear once, though no distance orders them.
    EXPECT_EQ(seen, (std::set<int>{0, 1, 2, 3}));
}

// A point set that reports itself as made of levels.
template <typename T>
class CompositePointSet : public Vertices<T> {
public:
    CompositePointSet(int d, int n) : Vertices<T>(d, n, 0, 0) {}
    // Calling itself composite while not being a stack makes setShape fail with bad_cast.
    bool isComposite() const override { return true; }
};

TEST(KDTreeTest, ErrorTexts) {
    Vertices<float> empty(2, 0, 0, 0);
    Vertices<float> s = points<float>({{0, 0}, {1, 1}, {2, 0}});
    CompositePointSet<float> stack(2, 3);
    // Space dimension 0 with three vertices.
    Vertices<float> flat(0, 3, 0, 0);
    Vertices<float> result;

    KDTree<float> fresh;
    // expectError checks the error type, the where text and the what text.
    expectError<UsageError>([&] { fresh.setShape(empty); }, "void KDTree<T>::setShape(Shape<T>&)",
        "The shape is empty", labelled("empty shape"));
    // A composite shape must be a stack whose levels share its server.
    EXPECT_THROW(fresh.setShape(stack), std::bad_cast);
    VertexStack<float> twoServers;
    twoServers.append(s);
    twoServers.append(points<float>({{5, 5}}));
    expectError<UsageError>([&] { fresh.setShape(twoServers); }, "void KDTree<T>::setShape(Shape<T>&)",
        "The shape is indexed on several servers", labelled("stack on two servers"));
    // The refused calls record no shape.
    EXPECT_EQ(fresh.getShape(), nullptr);
    // Once detached, the stack passes the one-server check, and the tree built on it finds (5, 5)
    // from (4, 4).
    twoServers.detach();
    KDTree<float> stackTree;
    stackTree.setShape(twoServers);
    stackTree.build();
    EXPECT_EQ(stackTree.nearestVertex(vec<float>({4, 4}))[0], 5.0f);
    // build requires a prior setShape.
    expectError<UsageError>([&] { fresh.build(); }, "void KDTree<T>::build()", "No shape has been set",
                            labelled("build without a shape"));
    expectError<UsageError>([&] { fresh.nearestVertex(vec<float>({0, 0})); },
        "const Vector<T>& KDTree<T>::nearestVertex(const Vector<T>&) const",
        "The tree has not been built", labelled("nearest vertex before build"));
    expectError<UsageError>([&] { fresh.nearestVertices(result, vec<float>({0, 0}), 1); },
        "void KDTree<T>::nearestVertices(Vertices<T>&, const Vector<T>&, int)",
        "The tree has not been built", labelled("nearest vertices before build"));

    KDTree<float> zeroSpace;
    zeroSpace.setShape(flat);
    // A zero-dimensional build fails inside Vector<T>::maxPos on an empty vector, and that
    // SizeError comes through as it is.
    expectError<SizeError>([&] { zeroSpace.build(); }, "int Vector<T>::maxPos() const",
        "This vector is empty.", labelled("space dimension 0"));
    // The failed build leaves no half-made tree behind.
    expectError<UsageError>([&] { zeroSpace.nearestVertex(Vector<float>()); },
        "const Vector<T>& KDTree<T>::nearestVertex(const Vector<T>&) const",
        "The tree has not been built", labelled("search after a failed build"));

    KDTree<float> t;
    t.setShape(s);
    EXPECT_EQ(t.getShape(), &s);
    t.build();
    // The shape has three vertices, so k must lie between 1 and 3.
    for (int k : {0, -1, 4})
        expectError<ValueError>([&] { t.nearestVertices(result, vec<float>({0, 0}), k); },
            "void KDTree<T>::nearestVertices(Vertices<T>&, const Vector<T>&, int)",
            "The number of vertices asked for is out of range", labelled("k out of range"));
    // The refused calls leave result empty and unbound to any server.
    EXPECT_EQ(result.getSize(), 0);
    EXPECT_EQ(result.getServer(), nullptr);
    // Points of size 1 and 3 against a 2-dimensional tree fail in the distance computation.
    for (auto p : {vec<float>({0}), vec<float>({0, 0, 0})}) {
        expectError<SizeError>([&] { t.nearestVertex(p); }, "T Vector<T>::sdistance(const Vector&) const",
            "The two vectors have different sizes", labelled("point of another size"));
        expectError<SizeError>([&] { t.nearestVertices(result, p, 2); }, "T Vector<T>::sdistance(const Vector&) const",
                               "The two vectors have different sizes", labelled("points of another size"));
    }
    EXPECT_EQ(result.getSize(), 0);

    // A shape that lost its vertices after it was recorded.
    Vertices<float> shrinking = points<float>({{0, 0}});
    KDTree<float> u;
    u.setShape(shrinking);
    // build checks the size again, so a shape emptied after setShape is refused.
    shrinking.setSize(0, false);
    expectError<UsageError>([&] { u.build(); }, "void KDTree<T>::build()", "The shape is empty",
                            labelled("build on an emptied shape"));
}

TEST(KDTreeTest, StacksAreIndexedOnTheirOwnServer) {
    // Levels of one stack server: every vertex is found.
    VertexStack<double> stack(2, 3, 4, 0, 0);
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> u(-5.0, 5.0);
    for (int level = 0; level < 3; ++level)
        for (int k = 0; k < 4; ++k) stack[level][k] = vec<double>({u(rng), u(rng)});
    KDTree<double> t;
    t.setShape(stack);
    t.build();
    for (int q = 0; q < 20; ++q) {
        const Vector<double> p = vec<double>({u(rng), u(rng)});
        double best = std::numeric_limits<double>::max();
        // The iterator visits every vertex of every level, giving the brute-force best.
        for (ConstVertexIterator<double> it(stack); it.current() != nullptr; it++)
            best = std::min(best, it.current()->sdistance(p));
        EXPECT_EQ(t.nearestVertex(p).sdistance(p), best) << "query " << q;
    }

    const std::string where = "void KDTree<T>::setShape(Shape<T>&)";
    const std::string what = "The shape is indexed on several servers";
    // Levels on two servers.
    Vertices<double> a = points<double>({{0, 0}, {1, 1}});
    Vertices<double> b = points<double>({{5, 5}});
    VertexStack<double> twoServers;
    twoServers.append(a);
    twoServers.append(b);
    expectError<UsageError>([&] { t.setShape(twoServers); }, where, what, labelled("levels on two servers"));
    // All levels on one server, but not on the stack's own.
    VertexStack<double> elsewhere(2, 0, 0, 0, 0);
    elsewhere.append(a);
    expectError<UsageError>([&] { t.setShape(elsewhere); }, where, what, labelled("levels off the stack's server"));
    // Both refused calls keep the stack set earlier.
    EXPECT_EQ(t.getShape(), &stack);
}

TEST(KDTreeTest, AFailedSetShapeKeepsTheBuiltTree) {
    Vertices<int> s = points<int>({{0, 0}, {3, 4}});
    Vertices<int> empty(2, 0, 0, 0);
    KDTree<int> t;
    t.setShape(s);
    t.build();
    expectError<UsageError>([&] { t.setShape(empty); }, "void KDTree<T>::setShape(Shape<T>&)", "The shape is empty");
    EXPECT_EQ(t.getShape(), &s);
    // (3, 4) is at squared distance 1 from (3, 3), against 18 for (0, 0).
    EXPECT_EQ(&t.nearestVertex(vec<int>({3, 3})), &s[1]);
}

}  // namespace
