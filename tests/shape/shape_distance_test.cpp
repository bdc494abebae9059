/*
 * Checks the distance and nearest-neighbour queries of Shape on Vertices point sets and a
 * VertexStack: paired squared distances and their root mean square, nearest-neighbour distances
 * and locators toward another shape or within one shape, and the exact error type, reported
 * function and text of each refusal. Point-set locator results are read back through positions,
 * which turns each locator into its first component or -1. Typed suites repeat the cases for every
 * element type in GeometryTypes. A brute-force search over random integer clouds pins down the tie
 * rule, and a last test shows that each query refuses point sets that list vertices without a
 * vertex server.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <initializer_list>
#include <random>
#include <string>
#include <vector>

#include "common/builders.h"
#include "common/errortesting.h"
#include "common/typelists.h"
#include "geometry/vertices.h"
#include "shape/shape.h"
#include "stack/vertexstack.h"
#include "support/sizeerror.h"
#include "support/typeerror.h"
#include "support/usageerror.h"
#include "support/valueerror.h"

using namespace testkit;

namespace {

// The positions held by a list of point-set locators (-1 for an empty one).
std::vector<int> positions(const std::vector<Vector<unsigned int>>& locators) {
    std::vector<int> out;
    // Only component 0 is read, which is the position for a point-set locator; empty locators,
    // from vertices with no distinct neighbour, become -1 so they fit in the same expected list.
    for (const auto& l : locators) out.push_back(l.getSize() == 0 ? -1 : static_cast<int>(l[0]));
    return out;
}

template <typename T>
class ShapeDistanceTyped : public ::testing::Test {};
// Each TYPED_TEST on this fixture runs once for every type listed in GeometryTypes.
TYPED_TEST_SUITE(ShapeDistanceTyped, GeometryTypes);

TYPED_TEST(ShapeDistanceTyped, PairedSquaredDistances) {
    typedef TypeParam T;
    const Vertices<T> a = points<T>({{0, 0}, {1, 1}, {2, 0}});
    const Vertices<T> b = points<T>({{3, 4}, {1, 1}, {2, -2}});
    // Vertices are paired by index: (0,0)-(3,4) gives 9 + 16 = 25, (1,1)-(1,1) gives 0 and
    // (2,0)-(2,-2) gives 4.
    EXPECT_EQ(values(a.squareDistances(b)), (std::vector<double>{25, 0, 4}));
    // A copy on the same server is another object: all zeros.
    const Vertices<T> copy(a);
    // The refusal of a.squareDistances(a) in ErrorTexts is therefore by object identity, not by
    // equal coordinates.
    EXPECT_EQ(values(a.squareDistances(copy)), (std::vector<double>{0, 0, 0}));
    // Two shapes without vertices.
    const Vertices<T> e1(2, 0, 0, 0), e2(2, 0, 0, 0);
    // Space dimension 2 with no vertices: two empty shapes pass the size check and give an empty
    // result, while rmsDistance on them fails later in Vector::mean (see ErrorTexts).
    EXPECT_EQ(e1.squareDistances(e2).getSize(), 0);
}

TEST(ShapeDistanceTest, RootMeanSquareDistance) {
    const Vertices<double> a = points<double>({{0, 0}, {1, 1}, {2, 0}});
    const Vertices<double> b = points<double>({{3, 4}, {1, 1}, {2, -2}});
    // The mean of the squared distances 25, 0 and 4 is 29 / 3, and its root is the expected value.
    EXPECT_DOUBLE_EQ(a.rmsDistance(b), std::sqrt(29.0 / 3.0));
    const Vertices<float> fa = points<float>({{0, 0, 0}, {1, 2, 3}});
    const Vertices<float> fb = points<float>({{0, 3, 4}, {1, 2, 3}});
    // In 3-D, (0,0,0)-(0,3,4) gives 9 + 16 = 25 and the second pair gives 0, so the mean square is
    // 12.5.
    EXPECT_FLOAT_EQ(fa.rmsDistance(fb), std::sqrt(12.5f));
}

TYPED_TEST(ShapeDistanceTyped, NearestNeighbourDistancesToAnotherShape) {
    typedef TypeParam T;
    // The sizes need not agree; a coincident vertex of s gives 0.
    const Vertices<T> a = points<T>({{0, 0}, {10, 0}, {4, 4}});
    const Vertices<T> s = points<T>({{1, 2}, {10, 0}, {6, 7}, {-3, -4}});
    // (0,0) is nearest (1,2) at 1 + 4 = 5, (10,0) coincides with a vertex of s, and (4,4) is 13
    // from both (1,2) and (6,7), so a tie leaves the distance unchanged.
    EXPECT_EQ(values(a.squareNearestNeighborDistances(s)), (std::vector<double>{5, 0, 13}));
    const Vertices<T> empty(2, 0, 0, 0);
    // An empty shape against an empty s gives an empty result, whereas a nonempty shape against an
    // empty s is refused in ErrorTexts.
    EXPECT_EQ(empty.squareNearestNeighborDistances(Vertices<T>(2, 0, 0, 0)).getSize(), 0);
}

TYPED_TEST(ShapeDistanceTyped, NearestNeighbourDistancesWithinAShape) {
    typedef TypeParam T;
    const struct {
        const char* name;
        Vertices<T> shape;
        std::vector<double> expected;
    } cases[] = {
        {"no vertex", Vertices<T>(2, 0, 0, 0), {}},
        {"one vertex", points<T>({{3, 3}}), {0}},
        {"two coincident", points<T>({{3, 3}, {3, 3}}), {0, 0}},
        {"line 0 1 3", points<T>({{0}, {1}, {3}}), {1, 1, 4}},
        {"coincident pair and a far vertex", points<T>({{0, 0}, {5, 0}, {0, 0}}), {0, 25, 0}},
    };
    for (const auto& c : cases) EXPECT_EQ(values(c.shape.squareNearestNeighborDistances()), c.expected) << c.name;
}

TEST(ShapeDistanceTest, NearestNeighbourDistancesAreRoots) {
    const Vertices<double> a = points<double>({{0, 0}, {1, 1}});
    const Vertices<double> s = points<double>({{3, 4}, {1, 2}});
    // (0,0) is 25 from (3,4) and 5 from (1,2), giving sqrt(5); (1,1) is 1 from (1,2).
    EXPECT_EQ(values(a.nearestNeighborDistances(s)), (std::vector<double>{std::sqrt(5.0), 1}));
    const Vertices<long double> la = points<long double>({{0}});
    const Vertices<long double> ls = points<long double>({{2}, {-3}});
    // In long double, 0 is 2 from 2 and 3 from -3, so the root is exactly 2.
    EXPECT_EQ(la.nearestNeighborDistances(ls)[0], 2.0L);
}

TYPED_TEST(ShapeDistanceTyped, NearestNeighboursWithinAShape) {
    typedef TypeParam T;
    const struct {
        const char* name;
        Vertices<T> shape;
        std::vector<int> expected;
    } cases[] = {
        // The middle point is as near to both ends: the first one wins.
        {"line 0 1 2", points<T>({{0}, {1}, {2}}), {1, 0, 1}},
        {"all coincide", points<T>({{1, 1}, {1, 1}, {1, 1}}), {-1, -1, -1}},
        {"one vertex", points<T>({{1, 2, 3}}), {-1}},
        // Coincident vertices are never chosen, the next one out is.
        {"coincident pair", points<T>({{0}, {0}, {4}, {9}}), {2, 2, 0, 2}},
    };
    // -1 marks an empty locator: a vertex that coincides with every other vertex has no neighbour.
    // In the coincident pair, vertices 0 and 1 skip each other and reach 4 at 16; 4 is 4 from both
    // zeros and takes position 0; 9 takes 4 at 25.
    for (const auto& c : cases) EXPECT_EQ(positions(c.shape.nearestNeighbors()), c.expected) << c.name;
}

TYPED_TEST(ShapeDistanceTyped, NearestNeighboursInAnotherShape) {
    typedef TypeParam T;
    const Vertices<T> a = points<T>({{0, 0}, {5, 5}, {9, 0}});
    // (1, 0) and (0, 1) are equally near to (0, 0): the first in s wins.
    const Vertices<T> s = points<T>({{1, 0}, {0, 1}, {5, 5}, {9, 2}, {9, -2}});
    // Expected: (0,0) ties (1,0) and (0,1) at 1 and takes 0, (5,5) matches position 2, and (9,0)
    // ties (9,2) and (9,-2) at 4 and takes 3.
    const std::vector<Vector<unsigned int>> n = a.nearestNeighbors(s);
    ASSERT_EQ(n.size(), 3u);
    // A locator into a point set has exactly one component, the position.
    for (const auto& l : n) EXPECT_EQ(l.getSize(), 1);
    EXPECT_EQ(positions(n), (std::vector<int>{0, 2, 3}));
    // The distances to the named vertices are the nearest-neighbour distances.
    const Vector<T> d = a.squareNearestNeighborDistances(s);
    // Indexing s by a locator gives the named vertex, so the locators and the distances must agree
    // vertex by vertex.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(a[i].sdistance(s[n[i]]), d[i]) << i;

    // Against itself every vertex finds itself, unless an earlier one
    // coincides with it.
    const Vertices<T> twice = points<T>({{3}, {1}, {3}});
    // Unlike squareNearestNeighborDistances, nearestNeighbors accepts the same object as its
    // argument. Vertex 2 at 3 is 0 from both itself and vertex 0, and the earlier one wins the
    // tie.
    EXPECT_EQ(positions(twice.nearestNeighbors(twice)), (std::vector<int>{0, 1, 0}));
    // An empty shape has an empty list.
    EXPECT_TRUE(Vertices<T>(2, 0, 0, 0).nearestNeighbors(Vertices<T>(2, 0, 0, 0)).empty());
}

TEST(ShapeDistanceTest, NearestNeighboursAgreeWithBruteForce) {
    std::mt19937 rng(2024);
    // Small integer coordinates make equal distances frequent, so the first-index tie rule is
    // exercised, and they keep squared distances exact in double.
    std::uniform_int_distribution<int> coordinate(0, 5);
    for (int d = 1; d <= 3; ++d) {
        const int n = 40, m = 25;
        Vertices<double> a(d, n, 0, 0), s(d, m, 0, 0);
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < d; ++j) a[i][j] = coordinate(rng);
        for (int i = 0; i < m; ++i)
            for (int j = 0; j < d; ++j) s[i][j] = coordinate(rng);
        const std::vector<Vector<unsigned int>> nearest = a.nearestNeighbors(s);
        const Vector<double> squared = a.squareNearestNeighborDistances(s);
        for (int i = 0; i < n; ++i) {
            double best = a[i].sdistance(s[0]);
            int first = 0;
            // Strict < keeps the lowest index among equally near vertices, the rule the library
            // results must match.
            for (int j = 1; j < m; ++j)
                if (a[i].sdistance(s[j]) < best) {
                    best = a[i].sdistance(s[j]);
                    first = j;
                }
            EXPECT_EQ(static_cast<int>(nearest[i][0]), first) << "d " << d << " vertex " << i;
            // Exact equality holds because integer coordinates give exact squared distances.
            EXPECT_EQ(squared[i], best) << "d " << d << " vertex " << i;
        }
    }
}

// Each expectError names the exception type, the function reported as throwing and the message, so
// each case shows which check catches the mistake.
TEST(ShapeDistanceTest, ErrorTexts) {
    const Vertices<double> a = points<double>({{0, 0}, {1, 1}});
    const Vertices<double> three = points<double>({{0, 0}, {1, 1}, {2, 2}});
    const Vertices<double> flat = points<double>({{0, 0, 0}, {1, 1, 1}});
    const Vertices<double> empty(2, 0, 0, 0), empty2(2, 0, 0, 0);
    const std::string pairWhere = "Vector<T> Shape<T>::squareDistances(const Shape<T>&) const";
    const std::string nearWhere = "Vector<T> Shape<T>::squareNearestNeighborDistances(const Shape<T>&) const";

    expectError<ValueError>([&] { a.squareDistances(a); }, pairWhere, "Argument shape is equal to this",
                            labelled("paired with itself"));
    // rmsDistance reports its errors as squareDistances, so it shares the paired form's self and
    // size checks.
    expectError<ValueError>([&] { a.rmsDistance(a); }, pairWhere, "Argument shape is equal to this",
                            labelled("rms with itself"));
    expectError<SizeError>([&] { a.squareDistances(three); }, pairWhere, "The two shapes have distinct sizes",
                           labelled("paired sizes differ"));
    expectError<SizeError>([&] { three.rmsDistance(a); }, pairWhere, "The two shapes have distinct sizes",
                           labelled("rms sizes differ"));
    // Empty shapes pass every paired check, and the failure comes from the mean of an empty
    // distance vector.
    expectError<SizeError>([&] { empty.rmsDistance(empty2); }, "T Vector<T>::mean() const", "This vector is empty.",
                           labelled("rms of empty shapes"));
    // A 3-D shape of the same size passes the shape checks, and the mismatch surfaces only when a
    // vertex distance is taken.
    expectError<SizeError>([&] { a.squareDistances(flat); }, "T Vector<T>::sdistance(const Vector&) const",
                           "The two vectors have different sizes", labelled("paired dimensions differ"));
    expectError<ValueError>([&] { a.squareNearestNeighborDistances(a); }, nearWhere, "Argument s is equal to this",
                            labelled("nearest to itself"));
    // The root form reports its errors as the squared form, so it shares that form's checks.
    expectError<ValueError>([&] { a.nearestNeighborDistances(a); }, nearWhere, "Argument s is equal to this",
                            labelled("nearest distances to itself"));
    // A nonempty shape against an empty one fails in Vector::min on an empty vector rather than in
    // a shape check.
    expectError<SizeError>([&] { a.squareNearestNeighborDistances(empty); }, "T Vector<T>::min() const",
                           "This vector is empty.", labelled("nearest in an empty shape"));
    expectError<SizeError>([&] { a.nearestNeighborDistances(empty); }, "T Vector<T>::min() const",
                           "This vector is empty.", labelled("nearest distances in an empty shape"));
    expectError<SizeError>([&] { a.squareNearestNeighborDistances(flat); },
                           "T Vector<T>::sdistance(const Vector&) const", "The two vectors have different sizes",
                           labelled("nearest of another dimension"));
    // The locator form has its own empty-argument check, unlike the distance forms.
    expectError<SizeError>([&] { a.nearestNeighbors(empty); },
                           "std::vector<Vector<unsigned int> > Shape<T>::nearestNeighbors(const Shape<T>&) const",
                           "The argument shape contains no vertex", labelled("neighbours in an empty shape"));

    // int: the root distances refuse at once, the mean after its checks.
    const Vertices<int> ia = points<int>({{0}, {2}});
    const Vertices<int> ib = points<int>({{1}, {5}});
    const Vertices<int> ic = points<int>({{1}});
    // For int, the root distances are refused with TypeError before any self check, even though
    // the argument is this shape.
    expectError<TypeError>([&] { ia.nearestNeighborDistances(ia); },
                           "Vector<int> Shape<int>::nearestNeighborDistances(const Shape&) const",
                           "Method not available for type 'int'", labelled("int nearest distances"));
    expectError<ValueError>([&] { ia.rmsDistance(ia); }, pairWhere, "Argument shape is equal to this",
                            labelled("int rms with itself"));
    expectError<SizeError>([&] { ia.rmsDistance(ic); }, pairWhere, "The two shapes have distinct sizes",
                           labelled("int rms sizes differ"));
    // With distinct int shapes of equal size the shape checks pass, and the mean refuses the int
    // type.
    expectError<TypeError>([&] { ia.rmsDistance(ib); }, "int Vector<int>::mean()",
                           "Method not available for type 'int'", labelled("int rms"));
}

}  // namespace

// A point set with index entries but no server, and a stack holding one as a
// level, list vertices that their walks do not yield (no server holds
// them). The comparisons refuse them, in either place, rather than read a
// vertex that is not there or return values never computed.
TEST(ShapeDistanceTest, VerticesWithoutAServerAreRefused) {
    Vertices<double> none;
    // setSize(3, true) gives three index entries with no vertex server behind them.
    none.setSize(3, true);
    const Vertices<double> three = points<double>({{0, 0}, {1, 1}, {2, 2}});
    VertexStack<double> stack;
    // The stack lists the unserved point set as its middle level, between two served one-vertex
    // levels.
    stack.append(points<double>({{5, 5}}));
    stack.append(none);
    stack.append(points<double>({{6, 6}}));
    const Vertices<double> four = points<double>({{0, 0}, {1, 1}, {2, 2}, {3, 3}});
    // For the nearest-neighbour forms any size will do. five matches the 1 + 3 + 1 vertices the
    // stack lists, so the paired size check passes and only the missing server can refuse.
    const Vertices<double> five = points<double>({{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}});
    const std::string what = "A shape lists vertices without a vertex server";
    const std::string pairWhere = "Vector<T> Shape<T>::squareDistances(const Shape<T>&) const";
    const std::string nearWhere = "Vector<T> Shape<T>::squareNearestNeighborDistances(const Shape<T>&) const";
    const std::string ownWhere = "Vector<T> Shape<T>::squareNearestNeighborDistances() const";
    const std::string toWhere =
        "std::vector<Vector<unsigned int> > Shape<T>::nearestNeighbors(const Shape<T>&) const";
    const std::string selfWhere = "std::vector<Vector<unsigned int> > Shape<T>::nearestNeighbors() const";
    const struct {
        const char* name;
        std::function<void()> call;
        std::string where;
    } cases[] = {
        {"neighbours in it", [&] { three.nearestNeighbors(none); }, toWhere},
        {"its neighbours", [&] { none.nearestNeighbors(three); }, toWhere},
        {"its own neighbours", [&] { none.nearestNeighbors(); }, selfWhere},
        {"neighbours in the stack", [&] { four.nearestNeighbors(stack); }, toWhere},
        {"the stack's neighbours", [&] { stack.nearestNeighbors(four); }, toWhere},
        {"the stack's own neighbours", [&] { stack.nearestNeighbors(); }, selfWhere},
        {"nearest in it", [&] { three.squareNearestNeighborDistances(none); }, nearWhere},
        {"its nearest", [&] { none.squareNearestNeighborDistances(three); }, nearWhere},
        {"its own nearest", [&] { none.squareNearestNeighborDistances(); }, ownWhere},
        {"nearest in the stack", [&] { four.squareNearestNeighborDistances(stack); }, nearWhere},
        {"the stack's own nearest", [&] { stack.squareNearestNeighborDistances(); }, ownWhere},
        {"nearest distances", [&] { three.nearestNeighborDistances(none); }, nearWhere},
        {"paired with it", [&] { three.squareDistances(none); }, pairWhere},
        {"paired", [&] { none.squareDistances(three); }, pairWhere},
        {"the stack paired", [&] { stack.squareDistances(five); }, pairWhere},
        {"rms", [&] { three.rmsDistance(none); }, pairWhere},
    };
    // Each call must throw UsageError with the same text; only the reported function varies with
    // the form called.
    for (const auto& c : cases) expectError<UsageError>(c.call, c.where, what, labelled(c.name));

    // With a server sized for its entries the same point set is compared.
    Vertices<double> served(2, 3, 0, 0);
    // served has space 2 and three served vertices copied from three, so the same entries can now
    // be read and every paired distance is 0.
    for (int i = 0; i < 3; ++i) served[i] = three[i];
    EXPECT_EQ(values(served.squareDistances(three)), (std::vector<double>{0, 0, 0}));
}
