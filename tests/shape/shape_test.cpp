/*
 * Google Test cases for the shape base class and the point set built on it, which share a
 * reference-counted server of vertex slots. A position list maps each position to a server slot.
 * The cases check copying and printing, the vertex and edge iterators, and vertex arithmetic that
 * follows position order. They also check transforms, extension sets reached by division, and
 * errors that must leave coordinates untouched. Each case builds its own shapes, so no state is
 * shared between them.
 */
#include <gtest/gtest.h>

#include <memory>
#include <sstream>

#include "common/builders.h"
#include "common/errortesting.h"
#include "common/typelists.h"
#include "linalg/vecmatmatrix.h"
#include "shape/concreteedgeiterator.h"
#include "shape/constvertexiterator.h"
#include "shape/shapeset.h"
#include "shape/vertexiterator.h"
#include "shapetesting.h"
#include "support/sizeerror.h"
#include "support/typeerror.h"
#include "support/usageerror.h"
#include "support/valueerror.h"

using shapetesting::BareShape;
using shapetesting::OtherKind;
using namespace testkit;

namespace {

// ------------------------------------------------------------- base class

TEST(ShapeBase, WithoutServer) {
    // A shape built with no arguments is expected to have no server, space 0 and an extension set
    // that exists but is empty, so callers may use getExtensions without a null check.
    BareShape<float> s;
    EXPECT_EQ(s.getSpace(), 0);
    EXPECT_EQ(s.getName(), "");
    EXPECT_FALSE(s.hasExtensions());
    ASSERT_NE(s.getExtensions(), nullptr);
    EXPECT_EQ(s.getExtensions()->getNumShapes(), 0);
    std::ostringstream os;
    s.print("", os);
    // The title line is left out when the title is empty, and a missing server prints as "(nil)".
    EXPECT_EQ(os.str(), "Shape: \n Server: (nil)\n");
}

// A copy or an assignment shares the server, as the reference count rising from 1 to 2 and then 3
// shows. The name and the extension set stay per object.
TEST(ShapeBase, CopiesShareTheServerButNotNameOrExtensions) {
    BareShape<double> a(3, 5);
    BareShape<double> attached;
    a.setName("a");
    a.getExtensions()->addShape(&attached, false);
    EXPECT_EQ(a.getSpace(), 3);
    EXPECT_EQ(a.getServer()->getRefs(), 1);
    EXPECT_TRUE(a.hasExtensions());

    BareShape<double> b(a);
    EXPECT_EQ(a.getServer()->getRefs(), 2);
    EXPECT_EQ(b.getName(), "");
    EXPECT_FALSE(b.hasExtensions());
    EXPECT_NE(b.getExtensions(), a.getExtensions());

    BareShape<double> c(1, 1);
    c.setName("c");
    Shape<double>& target = c;
    // Assigning through a base reference keeps the target's own name "c" and gives it no
    // extensions while it takes over a's server.
    target = a;
    EXPECT_EQ(c.getServer(), a.getServer());
    EXPECT_EQ(c.getName(), "c");
    EXPECT_FALSE(c.hasExtensions());
    EXPECT_EQ(a.getServer()->getRefs(), 3);
}

TEST(ShapeBase, DestroyingAShapeLeavesItsExtensionsAlive) {
    std::unique_ptr<Vertices<float>> cap(newPoints<float>({{4}}));
    {
        std::unique_ptr<Vertices<float>> owner(newPoints<float>({{1}}));
        // The extension is added with false as the second argument; the check below expects that
        // destroying owner leaves cap usable.
        owner->getExtensions()->addShape(cap.get(), false);
    }
    EXPECT_EQ((*cap)[0][0], 4);  // still alive (the address checker guards this)
}

TEST(ShapeBase, PrintWithTitleAndName) {
    BareShape<int> s;
    s.setName("n");
    std::ostringstream os;
    s.print("Title", os);
    EXPECT_EQ(os.str(), "Title\nShape: n\n Server: (nil)\n");
}

TEST(ShapeBase, DefaultIteratorsYieldNothing) {
    BareShape<float> s(2, 3);
    // For a shape with no vertex list, size and vertex count are expected to agree.
    EXPECT_EQ(s.getSize(), s.getNumVertices());
    std::unique_ptr<ConcreteVertexIterator<float>> it(s.vertexIterator());
    EXPECT_EQ(it->current(), nullptr);
    std::unique_ptr<ConcreteEdgeIterator<float>> e(s.edgeIterator());
    EXPECT_EQ(e->current(), nullptr);
    (*e)++;
    e->rewind();
    EXPECT_EQ(e->current(), nullptr);
    const BareShape<float>& cs = s;
    std::unique_ptr<ConcreteEdgeIterator<float>> ce(cs.edgeIterator());
    EXPECT_EQ(ce->current(), nullptr);

    // The handle types wrap the shape's iterator and report the same empty state: a null vertex,
    // server index -1 and an empty locator.
    VertexIterator<float> h(s);
    EXPECT_EQ(h.current(), nullptr);
    EXPECT_EQ(h.currentServerIndex(), -1);
    EXPECT_EQ(h.locator().getSize(), 0);
    ConstVertexIterator<float> ch(s);
    EXPECT_EQ(ch.current(), nullptr);
    EXPECT_EQ(ch.currentServerIndex(), -1);
    EXPECT_EQ(ch.locator().getSize(), 0);
}

TEST(ShapeBase, BaseIteratorStaysEmptyThroughEveryOperation) {
    // The base iterator is expected to stay empty through every increment, rewind and clone, so
    // subclasses that add no traversal are inert.
    ConcreteVertexIterator<double> it;
    it++;
    ++it;
    it.rewind();
    EXPECT_EQ(it.current(), nullptr);
    EXPECT_EQ(static_cast<const ConcreteVertexIterator<double>&>(it).current(), nullptr);
    EXPECT_EQ(it.currentServerIndex(), -1);
    EXPECT_EQ(it.locator().getSize(), 0);
    std::unique_ptr<ConcreteVertexIterator<double>> c(it.clone());
    EXPECT_EQ(c->current(), nullptr);
    EXPECT_EQ(c->locator().getSize(), 0);
    EXPECT_EQ(c->currentServerIndex(), -1);
}

// ---------------------------------------------------------- iteration handles

// A point set over slots holding 0, 10, 20, ... with the list 5, 2, 9.
std::unique_ptr<Vertices<int>> reordered() {
    // Slot s holds 10*s, and the three positions then point at slots 5, 2 and 9, so position order
    // and slot order differ.
    std::unique_ptr<Vertices<int>> v(new Vertices<int>(1, 10, 0, 0));
    for (int s = 0; s < 10; ++s) v->vertex(s)[0] = 10 * s;
    v->setSize(3, false);
    v->setIndex(0, 5);
    v->setIndex(1, 2);
    v->setIndex(2, 9);
    return v;
}

TEST(IterationHandles, BothHandlesWalkInPositionOrder) {
    std::unique_ptr<Vertices<int>> v = reordered();
    std::vector<int> seen;
    // Walking by position gives the slot values 10*5, 10*2 and 10*9, that is 50, 20, 90, not the
    // slot order 20, 50, 90.
    for (VertexIterator<int> it(*v); it.current(); it++) seen.push_back((*it.current())[0]);
    EXPECT_EQ(seen, (std::vector<int>{50, 20, 90}));

    for (bool prefix : {false, true}) {
        seen.clear();
        std::vector<int> slots;
        // Both the prefix and postfix step are run. The locator must index the shape back to the
        // very vertex the iterator returns.
        for (ConstVertexIterator<int> it(*v); it.current(); prefix ? ++it : it++) {
            seen.push_back((*it.current())[0]);
            slots.push_back(it.currentServerIndex());
            EXPECT_EQ(&(*v)[it.locator()], it.current());
        }
        EXPECT_EQ(seen, (std::vector<int>{50, 20, 90}));
        EXPECT_EQ(slots, (std::vector<int>{5, 2, 9}));
    }
}

TEST(IterationHandles, CopiesAndAssignmentsCloneThePosition) {
    std::unique_ptr<Vertices<int>> v = reordered();
    ConstVertexIterator<int> a(*v);
    a++;
    // A copy clones the position, so b starts at slot 2 and moves on to slot 9 while a stays at
    // slot 2.
    ConstVertexIterator<int> b(a);
    EXPECT_EQ(b.currentServerIndex(), 2);
    b++;
    EXPECT_EQ(b.currentServerIndex(), 9);
    EXPECT_EQ(a.currentServerIndex(), 2);

    ConstVertexIterator<int> c(*v);
    c = b;
    EXPECT_EQ(c.currentServerIndex(), 9);
    // Self-assignment must keep the position, and rewind on c must not move b.
    c = c;
    EXPECT_EQ(c.currentServerIndex(), 9);
    c.rewind();
    EXPECT_EQ(c.currentServerIndex(), 5);
    EXPECT_EQ(b.currentServerIndex(), 9);
}

TEST(IterationHandles, WritingThroughTheHandleShowsInSharers) {
    std::unique_ptr<Vertices<int>> v = reordered();
    Vertices<int> sharer(*v);
    VertexIterator<int> it(*v);
    (*it.current())[0] = -1;
    EXPECT_EQ(sharer[0][0], -1);
    EXPECT_EQ(sharer.getServer()->vertex(5)[0], -1);
}

// -------------------------------------------------------------- arithmetic

TEST(ShapeArithmetic, IncompatibleShapesAreRefusedUnchanged) {
    std::unique_ptr<Vertices<float>> a(newPoints<float>({{1, 2}, {3, 4}, {5, 6}}));
    std::unique_ptr<Vertices<float>> four(newPoints<float>({{0, 0}, {0, 0}, {0, 0}, {0, 0}}));
    std::unique_ptr<Vertices<float>> threeD(newPoints<float>({{0, 0, 0}, {0, 0, 0}, {0, 0, 0}}));
    OtherKind<float> curve(2, 3);
    // Each of these differs from a in one way: four vertices instead of three, three dimensions
    // instead of two, or another shape kind.
    const Shape<float>* others[] = {four.get(), threeD.get(), &curve};
    for (const Shape<float>* o : others) {
        // Both operators are expected to report the addition message, and a must keep its
        // coordinates after each refusal.
        expectError<UsageError>([&] { *a += *o; }, "void Shape<T>::operator+=(const Shape&)",
                                "Shapes are not compatible for addition");
        expectError<UsageError>([&] { *a -= *o; }, "void Shape<T>::operator-=(const Shape&)",
                                "Shapes are not compatible for addition");
        EXPECT_EQ(coordinates(*a), (std::vector<float>{1, 2, 3, 4, 5, 6}));
    }
}

template <typename T>
class ShapeArithmeticTyped : public ::testing::Test {};
// Each typed case runs once per type in GeometryTypes.
TYPED_TEST_SUITE(ShapeArithmeticTyped, GeometryTypes);

TYPED_TEST(ShapeArithmeticTyped, AddAndSubtractVertexByVertex) {
    using T = TypeParam;
    std::unique_ptr<Vertices<T>> a(newPoints<T>({{1, 2}, {3, 4}}));
    std::unique_ptr<Vertices<T>> b(newPoints<T>({{10, 20}, {30, 40}}));
    *a += *b;
    EXPECT_EQ(coordinates(*a), (std::vector<T>{11, 22, 33, 44}));
    *a -= *b;
    EXPECT_EQ(coordinates(*a), (std::vector<T>{1, 2, 3, 4}));
    // Pairs follow iteration order, not server slots.
    b->reverse();
    *a += *b;
    // After reverse, b's positions hold (30,40) then (10,20). Added to (1,2) and (3,4), this gives
    // 31,42 and 13,24.
    EXPECT_EQ(coordinates(*a), (std::vector<T>{31, 42, 13, 24}));
}

TYPED_TEST(ShapeArithmeticTyped, ShapeVectorRoundTrip) {
    using T = TypeParam;
    std::unique_ptr<Vertices<T>> a(newPoints<T>({{1, 2, 3}, {4, 5, 6}}));
    a->reverse();
    // toVector lists coordinates in position order, so the reversed shape gives 4,5,6,1,2,3.
    const Vector<T> x = a->toVector();
    ASSERT_EQ(x.getSize(), 6);
    EXPECT_EQ(coordinates(*a), (std::vector<T>{4, 5, 6, 1, 2, 3}));
    a->fromVector(x);
    EXPECT_EQ(coordinates(*a), (std::vector<T>{4, 5, 6, 1, 2, 3}));
    a->fromVector(vec<T>({7, 8, 9, 10, 11, 12}));
    EXPECT_EQ(a->vertex(1)[0], T(10));  // position 1 is the old first vertex
    // Position 1 maps to slot 0 after the reverse, so the 10 written there lands in the server's
    // first slot.
    EXPECT_EQ(a->getServer()->vertex(0)[0], T(10));
    expectError<UsageError>([&] { a->fromVector(vec<T>({1, 2, 3, 4, 5})); },
                            "void Shape<T>::fromVector(const Vector<T>&)",
                            "Size mismatch between this shape and the argument vector");
    // A vector of 5 entries against 6 coordinates is refused with nothing written.
    EXPECT_EQ(coordinates(*a), (std::vector<T>{7, 8, 9, 10, 11, 12}));

    Vertices<T> none;
    EXPECT_EQ(none.toVector().getSize(), 0);
}

TEST(ShapeArithmetic, CentreOfGravity) {
    std::unique_ptr<Vertices<int>> i(newPoints<int>({{1, 0}, {2, 3}}));
    const Vector<int> ci = i->cog();
    // Integer centre of gravity sums per axis and divides by the count: (1+2)/2 and (0+3)/2 both
    // truncate to 1.
    EXPECT_EQ(ci[0], 1);  // 3 / 2 truncated
    EXPECT_EQ(ci[1], 1);
    std::unique_ptr<Vertices<int>> neg(newPoints<int>({{-1}, {-2}}));
    EXPECT_EQ(neg->cog()[0], -1);  // -3 / 2 truncated toward zero

    std::unique_ptr<Vertices<double>> d(newPoints<double>({{0, 0}, {2, 4}, {4, -1}}));
    // (0+2+4)/3 = 2 and (0+4-1)/3 = 1, exact in double.
    EXPECT_EQ(d->cog()[0], 2.0);
    EXPECT_EQ(d->cog()[1], 1.0);

    Vertices<double> empty(2, 0, 0, 0);
    for (auto f : std::vector<std::function<void()>>{[&] { empty.cog(); }, [&] { empty.center(); }})
        expectError<SizeError>(f, "Vector<T> Shape<T>::cog() const", "This shape contains no vertex");
}

// A vector that is one of the shape's own vertices moves or scales every
// vertex by its value before the call.
TEST(ShapeArithmetic, AVertexOfTheShapeAsTheArgument) {
    std::unique_ptr<Vertices<float>> a(newPoints<float>({{1, 2}, {3, 5}, {-2, 4}}));
    // Every vertex moves by (1,2), vertex 0 included, so vertex 0 becomes (2,4) and not (3,6). The
    // argument is used with its value from before the call.
    a->translate((*a)[0]);
    EXPECT_EQ(coordinates(*a), (std::vector<float>{2, 4, 4, 7, -1, 6}));
    // The scale is (4,7), the value of vertex 1 after the translate; vertex 1 becomes 4*4 = 16 and
    // 7*7 = 49.
    a->scale((*a)[1]);
    EXPECT_EQ(coordinates(*a), (std::vector<float>{8, 28, 16, 49, -4, 42}));
}

TEST(ShapeArithmetic, TransformsOfAFloatPointSet) {
    std::unique_ptr<Vertices<float>> a(newPoints<float>({{0, 0}, {2, 4}}));
    // The centre of (0,0) and (2,4) is (1,2), and subtracting it gives (-1,-2) and (1,2).
    a->center();
    EXPECT_EQ(coordinates(*a), (std::vector<float>{-1, -2, 1, 2}));
    a->translate(vec<float>({1, 2}));
    EXPECT_EQ(coordinates(*a), (std::vector<float>{0, 0, 2, 4}));
    // A vector scale multiplies each axis by its own factor: x by 0.5 and y by -1.
    a->scale(vec<float>({0.5f, -1}));
    EXPECT_EQ(coordinates(*a), (std::vector<float>{0, 0, 1, -4}));
    a->scale(3.0f);
    EXPECT_EQ(coordinates(*a), (std::vector<float>{0, 0, 3, -12}));
    *a *= 2.0f;
    EXPECT_EQ(coordinates(*a), (std::vector<float>{0, 0, 6, -24}));
    *a /= 4.0f;
    EXPECT_EQ(coordinates(*a), (std::vector<float>{0, 0, 1.5f, -6}));
}

TEST(ShapeArithmetic, SizeChecksOfTransforms) {
    std::unique_ptr<Vertices<float>> a(newPoints<float>({{1, 2}, {3, 4}}));
    Vertices<float> empty(2, 0, 0, 0);
    const char* scaleWhere = "void Shape<T>::scale(const Vector<T>&)";
    expectError<SizeError>([&] { a->scale(vec<float>({1, 2, 3})); }, scaleWhere, "Incorrect number of scales");
    expectError<SizeError>([&] { empty.scale(vec<float>({1})); }, scaleWhere, "Incorrect number of scales");
    // A translation of the wrong length is refused by the vector addition itself, and a is
    // expected to keep its coordinates.
    expectError<SizeError>([&] { a->translate(vec<float>({1})); }, "void Vector<T>::operator+=(const Vector&)",
                           "Incompatible vector dimensions");
    EXPECT_EQ(coordinates(*a), (std::vector<float>{1, 2, 3, 4}));
    // With no vertex, no addition runs, so a length mismatch goes unreported.
    empty.translate(vec<float>({1, 2, 3}));  // nothing to move
}

TEST(ShapeArithmetic, MultiplyTreatsVerticesAsColumns) {
    std::unique_ptr<Vertices<int>> a(newPoints<int>({{1, 0}, {2, 3}}));
    // Each vertex is taken as a column: (1,0) becomes (0,1) and (2,3) becomes (-3,2).
    a->multiply(mat<int>({{0, -1}, {1, 0}}));  // a quarter turn
    EXPECT_EQ(coordinates(*a), (std::vector<int>{0, 1, -3, 2}));

    std::unique_ptr<Vertices<double>> b(newPoints<double>({{1, 2, 3}}));
    b->multiply(mat<double>({{1, 0, 0}, {0, 2, 0}, {1, 1, 1}}));
    // Column (1,2,3) gives rows 1, 2*2 = 4 and 1+2+3 = 6.
    EXPECT_EQ(coordinates(*b), (std::vector<double>{1, 4, 6}));
}

TEST(ShapeArithmetic, MultiplyRefusesMatricesOfAnotherOrder) {
    const char* what = "Incompatible vector and matrix dimensions";
    const struct {
        int n, p;
        const char* where;
    } cases[] = {
        {2, 3, "Vector<T> Matrix<T>::operator*(const Vector<T>&)"},
        {3, 3, "Vector<T> Matrix<T>::operator*(const Vector<T>&)"},
        {3, 2, "void Shape<T>::multiply(const Matrix<T>&)"},
        {1, 2, "void Shape<T>::multiply(const Matrix<T>&)"},
    };
    // Matrices with 3 columns fail inside the matrix-vector product. The 3-by-2 and 1-by-2 ones
    // pass that step, but they give a result of the wrong length and are refused by multiply. An
    // empty shape must raise the same error from the same place.
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.n << " by " << c.p);
        Matrix<float> m(static_cast<unsigned int>(c.n), static_cast<unsigned int>(c.p));
        m.setOnes();
        std::unique_ptr<Vertices<float>> a(newPoints<float>({{1, 2}, {3, 4}}));
        expectError<SizeError>([&] { a->multiply(m); }, c.where, what);
        EXPECT_EQ(coordinates(*a), (std::vector<float>{1, 2, 3, 4}));
        Vertices<float> empty(2, 0, 0, 0);
        expectError<SizeError>([&] { empty.multiply(m); }, c.where, what);
    }
}

TEST(ShapeArithmetic, DivisionReachesExtensionsMultiplicationDoesNot) {
    std::unique_ptr<Vertices<double>> a(newPoints<double>({{4}, {8}}));
    std::unique_ptr<Vertices<double>> cap(newPoints<double>({{2}}));
    std::unique_ptr<Vertices<double>> capOfCap(newPoints<double>({{6}}));
    a->getExtensions()->addShape(cap.get(), false);
    a->getExtensions()->addShape(nullptr, false);
    cap->getExtensions()->addShape(capOfCap.get(), false);
    *a /= 2.0;
    EXPECT_EQ(coordinates(*a), (std::vector<double>{2, 4}));
    EXPECT_EQ((*cap)[0][0], 1.0);
    EXPECT_EQ((*capOfCap)[0][0], 3.0);
    *a *= 2.0;
    EXPECT_EQ(coordinates(*a), (std::vector<double>{4, 8}));
    EXPECT_EQ((*cap)[0][0], 1.0);
}

// Extension sets that lead back to a shape they extend would make the
// division recurse without end: refused before anything changes. A shape
// reached twice without a cycle is divided each time, as its entries say.
TEST(ShapeArithmetic, DivisionRefusesExtensionCyclesBeforeAnythingChanges) {
    std::unique_ptr<Vertices<double>> a(newPoints<double>({{8}}));
    std::unique_ptr<Vertices<double>> b(newPoints<double>({{16}}));
    std::unique_ptr<Vertices<double>> c(newPoints<double>({{32}}));
    const char* where = "void Shape<T>::operator/=(T)";
    const char* what = "The extension sets lead back to a shape they extend";
    // A shape that lists itself is the shortest cycle. The check runs before any division, so a
    // keeps 8.
    a->getExtensions()->addShape(a.get(), false);
    expectError<UsageError>([&] { *a /= 2.0; }, where, what);
    EXPECT_EQ((*a)[0][0], 8.0);
    a->getExtensions()->removeShape(a.get());

    // a -> b -> c -> b: the way back starts below a.
    a->getExtensions()->addShape(b.get(), false);
    b->getExtensions()->addShape(c.get(), false);
    c->getExtensions()->addShape(b.get(), false);
    // The cycle is found though a is not on it, and none of a, b or c changes.
    expectError<UsageError>([&] { *a /= 2.0; }, where, what);
    EXPECT_EQ((*a)[0][0], 8.0);
    EXPECT_EQ((*b)[0][0], 16.0);
    EXPECT_EQ((*c)[0][0], 32.0);

    // c listed by both a and b, without a way back: divided twice.
    c->getExtensions()->removeShape(b.get());
    a->getExtensions()->addShape(c.get(), false);
    *a /= 2.0;
    EXPECT_EQ((*a)[0][0], 4.0);
    EXPECT_EQ((*b)[0][0], 8.0);
    EXPECT_EQ((*c)[0][0], 8.0);

    // A chain far longer than a call stack holds.
    std::vector<std::unique_ptr<Vertices<double>>> chain;
    // Each shape extends the next, giving a chain of 200000. The final check expects the division
    // to reach the last link, 2 becoming 1, without running out of stack.
    for (int i = 0; i < 200000; ++i) {
        chain.emplace_back(newPoints<double>({{2}}));
        if (i > 0) chain[i - 1]->getExtensions()->addShape(chain[i].get(), false);
    }
    *chain.front() /= 2.0;
    EXPECT_EQ((*chain.back())[0][0], 1.0);
}

TEST(ShapeArithmetic, IntegerDivision) {
    std::unique_ptr<Vertices<int>> a(newPoints<int>({{-3}, {7}, {-2147483647 - 1}}));
    *a /= -1;
    EXPECT_EQ(coordinates(*a), (std::vector<int>{3, -7, -2147483647 - 1}));
    *a /= 2;
    // Division truncates toward zero: 3/2 is 1, -7/2 is -3 and -2147483648/2 is -1073741824.
    EXPECT_EQ(coordinates(*a), (std::vector<int>{1, -3, -1073741824}));
    // A zero divisor is refused with a ValueError and leaves every value as it was.
    expectError<ValueError>([&] { *a /= 0; }, "void Shape<T>::operator/=(T)", "Division by zero");
    EXPECT_EQ(coordinates(*a), (std::vector<int>{1, -3, -1073741824}));
}

TEST(ShapeArithmetic, Stats) {
    std::unique_ptr<Vertices<double>> a(newPoints<double>({{3, 4}, {0, 0}}));
    double mean = -1, max = -1;
    // The norms are 5 for (3,4) and 0 for (0,0), giving a mean of 2.5 and a max of 5.
    a->stats(mean, max);
    EXPECT_EQ(mean, 2.5);
    EXPECT_EQ(max, 5.0);

    Vertices<float> empty(2, 0, 0, 0);
    float fm = -1, fx = -1;
    // With no vertex, both outputs are expected to be set to zero.
    empty.stats(fm, fx);
    EXPECT_EQ(fm, 0.0f);
    EXPECT_EQ(fx, 0.0f);

    std::unique_ptr<Vertices<int>> i(newPoints<int>({{3, 4}}));
    int im = -1, ix = -1;
    // Integer norms are not available. The outputs are still expected to read zero after the
    // error, so they are reset before any norm is taken.
    expectError<TypeError>([&] { i->stats(im, ix); }, "int Vector<int>::norm() const",
                           "Method not available for type 'int'");
    EXPECT_EQ(im, 0);
    EXPECT_EQ(ix, 0);
    Vertices<int> iempty(2, 0, 0, 0);
    iempty.stats(im, ix);  // no vertex: no norm taken, no error
}

TEST(ShapeArithmetic, ChangesShowInSharersUntilDetached) {
    std::unique_ptr<Vertices<float>> a(newPoints<float>({{1}, {2}}));
    // The copy shares a's server, so translating a shows in copy until a detaches.
    Vertices<float> copy(*a);
    a->translate(vec<float>({10}));
    EXPECT_EQ(coordinates(copy), (std::vector<float>{11, 12}));
    a->detach();
    a->translate(vec<float>({10}));
    EXPECT_EQ(coordinates(copy), (std::vector<float>{11, 12}));
    EXPECT_EQ(coordinates(*a), (std::vector<float>{21, 22}));

    // A clone that was not detached adds every vertex to itself.
    copy += copy;
    // Both operands are the same shape, so each vertex is doubled: 11 becomes 22 and 12 becomes
    // 24.
    EXPECT_EQ(coordinates(copy), (std::vector<float>{22, 24}));
}

}  // namespace
