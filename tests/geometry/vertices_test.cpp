/*
 * Tests a point set as an index list over a vertex server that copies may share. The tests cover
 * building, copying and assigning a set; editing its list and walking it; refusing index entries
 * that name slots the server does not hold, in the set and in curves and meshes built on it; and
 * writing and reading its text format. withList builds a set whose slot s holds the value s, so
 * each vertex read back shows its slot. Most tests check the list (indexList) and the server size
 * separately, to tell list edits from server growth. Refusals are checked by type, place and
 * message, and by the state being left unchanged.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <functional>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <typeinfo>

#include "common/builders.h"
#include "common/errortesting.h"
#include "common/localetesting.h"
#include "common/readertesting.h"
#include "geometry/curve.h"
#include "geometry/trimesh.h"
#include "geometry/vertices.h"
#include "shape/constvertexiterator.h"
#include "shape/vertexiterator.h"
#include "support/fileformaterror.h"
#include "support/filewriteerror.h"
#include "support/sizeerror.h"
#include "support/usageerror.h"
#include "support/valueerror.h"

using namespace testkit;

namespace {

// A point set whose index list is exactly `list`, on a server of `slots` slots.
Vertices<float> withList(std::vector<int> list, int slots = 16) {
    // The space is 1 and the server holds `slots` slots. setSize without fill adds entries of 0,
    // and each is then overwritten. The server keeps its size whatever slots the list names.
    Vertices<float> v(1, slots, 0, 0);
    for (int s = 0; s < slots; ++s) v.vertex(s)[0] = static_cast<float>(s);
    v.setSize(static_cast<int>(list.size()), false);
    for (std::size_t i = 0; i < list.size(); ++i) v.setIndex(static_cast<int>(i), list[i]);
    return v;
}

// ------------------------------------------------------------ construction

TEST(Vertices, DefaultIsServerless) {
    // A default point set has no server and no space, and its clone has none either.
    Vertices<double> v;
    EXPECT_EQ(v.getNumVertices(), 0);
    EXPECT_EQ(v.getServer(), nullptr);
    EXPECT_EQ(v.getSpace(), 0);
    EXPECT_EQ(v.getShapeType(), VERTICES);
    EXPECT_FALSE(v.isComposite());
    std::unique_ptr<Shape<double>> c(v.clone());
    EXPECT_EQ(c->getServer(), nullptr);
    EXPECT_EQ(c->getNumVertices(), 0);
}

TEST(Vertices, SizedConstructorGivesIdentityListAndGrowsByItsSize) {
    // Three vertices give the identity list and a server whose capacity and growth step are both
    // 3. The fourth vertex therefore raises the capacity from 3 to 6, not to 4.
    Vertices<float> v(2, 3, 0, 0);
    EXPECT_EQ(indexList(v), (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(v.getServer()->getCapacity(), 3);
    EXPECT_EQ(v.getServer()->getGrowth(), 3);
    Vector<float> p(2);
    p[0] = 7;
    p[1] = 8;
    v.append(p);
    EXPECT_EQ(v.getServer()->getSize(), 4);
    EXPECT_EQ(v.getServer()->getCapacity(), 6);
    EXPECT_EQ(indexList(v), (std::vector<int>{0, 1, 2, 3}));
    EXPECT_EQ(v[3][1], 8);

    Vertices<float> empty(2, 0, 0, 0);
    // With a zero growth step the capacity climbs by one per append: 1, 2, 3.
    for (int k = 1; k <= 3; ++k) {
        empty.append(p);
        EXPECT_EQ(empty.getServer()->getCapacity(), k);
    }
}

TEST(Vertices, CopiesShareTheServerUntilDetached) {
    // A copy shares the server (two references) but not the name, so a write through b shows in a.
    // After detach, b writes to its own server and keeps its list 0, 1.
    std::unique_ptr<Vertices<int>> a(newPoints<int>({{1, 2}, {3, 4}}));
    a->setName("a");
    Vertices<int> b(*a);
    EXPECT_EQ(b.getServer(), a->getServer());
    EXPECT_EQ(a->getServer()->getRefs(), 2);
    EXPECT_EQ(b.getName(), "");
    b[0][0] = 10;
    EXPECT_EQ((*a)[0][0], 10);
    b.detach();
    b[0][0] = 20;
    EXPECT_EQ((*a)[0][0], 10);
    EXPECT_EQ(b.getIndex(1), 1);
}

TEST(Vertices, AssignSharesAndCopiesTheListOrRefusesOtherKinds) {
    // Assignment takes the other set's server and copies its list, but the name stays the
    // receiver's own.
    Vertices<float> a = withList({5, 2, 9});
    Vertices<float> b(1, 1, 0, 0);
    b.setName("kept");
    b = a;
    EXPECT_EQ(b.getServer(), a.getServer());
    EXPECT_EQ(indexList(b), (std::vector<int>{5, 2, 9}));
    EXPECT_EQ(b.getName(), "kept");

    // Through the base-class operator: a kind that is not a point set.
    struct NotAPointSet : Shape<float> {
        // Minimal overrides make the local type concrete; its kind is VERTEX_STACK rather than
        // VERTICES.
        Shape<float>* clone() const override { return nullptr; }
        int getNumVertices() const override { return 0; }
        ShapeType getShapeType() const override { return VERTEX_STACK; }
        bool isComposite() const override { return true; }
        Vector<float>& operator[](const Vector<unsigned int>&) override { return dummy; }
        const Vector<float>& operator[](const Vector<unsigned int>&) const override { return dummy; }
        int read(std::istream&) override { return 7; }
        void write(std::ostream&) const override {}
        Vector<float> dummy;
    } other;
    // Assigning through the base-class reference to a shape of another kind throws bad_cast, and
    // b's list is left as it was.
    Shape<float>& asShape = b;
    EXPECT_THROW(asShape = other, std::bad_cast);
    EXPECT_EQ(indexList(b), (std::vector<int>{5, 2, 9}));
}

// ---------------------------------------------------------------- editing

TEST(Vertices, SetSizeWithAndWithoutFill) {
    // list is the starting index list, n the new size and fill the choice for new entries. With
    // fill, new entries continue from the last entry (7 gives 8, 9, 10); without it they are 0. An
    // empty list with fill starts at 0.
    struct Case {
        std::vector<int> list;
        int n;
        bool fill;
        std::vector<int> want;
    } cases[] = {
        {{4, 7}, 5, true, {4, 7, 8, 9, 10}},
        {{4, 7}, 5, false, {4, 7, 0, 0, 0}},
        {{4, 7}, 1, true, {4}},
        {{}, 3, true, {0, 1, 2}},
    };
    for (const Case& c : cases) {
        Vertices<float> v = withList(c.list);
        v.setSize(c.n, c.fill);
        EXPECT_EQ(indexList(v), c.want);
        EXPECT_EQ(v.getServer()->getSize(), 16);  // the server is not touched
    }
    Vertices<float> v = withList({1});
    // A negative size throws and keeps the list.
    EXPECT_ANY_THROW(v.setSize(-1, false));
    EXPECT_EQ(indexList(v), (std::vector<int>{1}));
}

TEST(Vertices, ReorderingMembers) {
    // a, b, c, d, e stand for the server indexes 0 .. 4.
    struct Case {
        const char* name;
        std::function<void(Vertices<float>&)> edit;
        std::vector<int> want;
    } cases[] = {
        {"setOrigin(2)", [](Vertices<float>& v) { v.setOrigin(2); }, {2, 3, 4, 0, 1}},
        {"setOrigin(1)", [](Vertices<float>& v) { v.setOrigin(1); }, {1, 2, 3, 4, 0}},
        {"setOrigin(0)", [](Vertices<float>& v) { v.setOrigin(0); }, {0, 1, 2, 3, 4}},
        {"setOrigin(-3)", [](Vertices<float>& v) { v.setOrigin(-3); }, {0, 1, 2, 3, 4}},
        {"setOrigin(5)", [](Vertices<float>& v) { v.setOrigin(5); }, {0, 1, 2, 3, 4}},
        {"setOrigin(7)", [](Vertices<float>& v) { v.setOrigin(7); }, {2, 3, 4, 0, 1}},
        {"remove(1, 3)", [](Vertices<float>& v) { v.remove(1, 3); }, {0, 3, 4}},
        {"remove(2, 2)", [](Vertices<float>& v) { v.remove(2, 2); }, {0, 1, 3, 4}},
        {"remove(0)", [](Vertices<float>& v) { v.remove(0); }, {1, 2, 3, 4}},
        {"remove(0, 5)", [](Vertices<float>& v) { v.remove(0, 5); }, {}},
        {"reverse()", [](Vertices<float>& v) { v.reverse(); }, {4, 3, 2, 1, 0}},
    };
    // Each case starts from the list 0 to 4 over 16 slots. setOrigin rotates the list so that the
    // given position comes first: 7 acts as 2, while 5 and -3 leave the order. No reordering
    // touches the server.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Vertices<float> v = withList({0, 1, 2, 3, 4});
        c.edit(v);
        EXPECT_EQ(indexList(v), c.want);
        EXPECT_EQ(v.getServer()->getSize(), 16);
    }
}

TEST(Vertices, EditingOutOfRangeIsRefusedWithoutChange) {
    Vector<float> p(1);
    p[0] = 1;
    Vector<float> wide(2);
    // Each edit is tried on the list 0, 1, 2 of a one-dimensional set. insert takes positions 0 to
    // 3, the last one appending, so 4 is past the end. A two-coordinate vector is refused by every
    // adding method.
    const struct {
        const char* where;
        const char* what;
        std::function<void(Vertices<float>&)> edit;
    } cases[] = {
        {"void Vertices<T>::remove(int)", "Position out of range", [](Vertices<float>& v) { v.remove(3); }},
        {"void Vertices<T>::remove(int)", "Position out of range", [](Vertices<float>& v) { v.remove(-1); }},
        {"void Vertices<T>::remove(int, int)", "Position out of range", [](Vertices<float>& v) { v.remove(2, 1); }},
        {"void Vertices<T>::remove(int, int)", "Position out of range", [](Vertices<float>& v) { v.remove(1, 4); }},
        {"void Vertices<T>::insert(int, const Vector<T>&)", "Position out of range",
         [&](Vertices<float>& v) { v.insert(4, p); }},
        {"void Vertices<T>::insert(int, const Vector<T>&)", "Position out of range",
         [&](Vertices<float>& v) { v.insert(-1, p); }},
        {"void Vertices<T>::append(const Vector<T>&)", "Incompatible vector dimensions",
         [&](Vertices<float>& v) { v.append(wide); }},
        {"void Vertices<T>::prepend(const Vector<T>&)", "Incompatible vector dimensions",
         [&](Vertices<float>& v) { v.prepend(wide); }},
        {"void Vertices<T>::insert(int, const Vector<T>&)", "Incompatible vector dimensions",
         [&](Vertices<float>& v) { v.insert(1, wide); }},
    };
    // After each refusal the list is unchanged and the server still holds its 16 slots, so nothing
    // was added before the check.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.where);
        Vertices<float> v = withList({0, 1, 2});
        expectError<SizeError>([&] { c.edit(v); }, c.where, c.what);
        EXPECT_EQ(indexList(v), (std::vector<int>{0, 1, 2}));
        EXPECT_EQ(v.getServer()->getSize(), 16);
    }
    // A default set has no server to put the vertex in, which is a usage error rather than a size
    // error.
    Vertices<float> none;
    expectError<UsageError>([&] { none.append(p); }, "void Vertices<T>::append(const Vector<T>&)",
                            "This shape has no vertex server");
}

// A negative server index names no slot (-1 is what a walk reports past its
// end): refused where it would enter the list, by setIndex or by setSize
// continuing a list that ends at the largest int, so that no walk or writer
// reads before the start of the storage. A slot past the capacity is still
// taken: the walks refuse it (requireSlots).
TEST(Vertices, NegativeSlotsAreRefusedWhereTheyAreSet) {
    const struct {
        const char* name;
        std::vector<int> list;
        std::function<void(Vertices<float>&)> edit;
        const char* where;
        const char* what;
    } cases[] = {
        {"-1", {0, 1, 2}, [](Vertices<float>& v) { v.setIndex(1, -1); }, "void Vertices<T>::setIndex(int, int)",
         "A server index cannot be negative"},
        {"the smallest int", {0, 1, 2}, [](Vertices<float>& v) { v.setIndex(0, INT_MIN); },
         "void Vertices<T>::setIndex(int, int)", "A server index cannot be negative"},
        {"a run past the largest int", {3, INT_MAX - 1}, [](Vertices<float>& v) { v.setSize(4, true); },
         "void Vertices<T>::setSize(int, bool)", "The continued server indexes would pass the largest int"},
        {"a run from the largest int", {INT_MAX}, [](Vertices<float>& v) { v.setSize(2, true); },
         "void Vertices<T>::setSize(int, bool)", "The continued server indexes would pass the largest int"},
    };
    // Continuing {3, INT_MAX - 1} to four entries would need INT_MAX and then INT_MAX + 1, so the
    // whole setSize is refused. Every refusal leaves the list as given.
    for (const auto& c : cases) {
        Vertices<float> v = withList(c.list);
        expectError<ValueError>([&] { c.edit(v); }, c.where, c.what, labelled(c.name));
        EXPECT_EQ(indexList(v), c.list) << c.name;
    }

    // Up to the largest int the run goes on; the walks refuse the slots.
    Vertices<float> v = withList({5, INT_MAX - 2});
    // The run stops exactly at INT_MAX without overflowing.
    v.setSize(4, true);
    EXPECT_EQ(indexList(v), (std::vector<int>{5, INT_MAX - 2, INT_MAX - 1, INT_MAX}));
    // setIndex accepts any non-negative slot, even the largest int. cog then refuses the set,
    // because its slots lie past the 16-slot capacity.
    v.setIndex(0, INT_MAX);
    expectError<UsageError>([&] { v.cog(); }, anyText, "The index list names a slot past the vertex server's capacity");
}

TEST(Vertices, AddedVerticesTakeTheFirstFreeSlot) {
    // The server holds 10 slots, so the new vertex takes slot 10 and the server grows to 11. This
    // holds whatever slots the list already names, and even though the vertex goes first in the
    // list.
    Vector<float> p(1);
    p[0] = 42;
    Vertices<float> a = withList({3, 4}, 10);
    a.prepend(p);
    EXPECT_EQ(indexList(a), (std::vector<int>{10, 3, 4}));
    EXPECT_EQ(a.getServer()->getSize(), 11);
    EXPECT_EQ(a[0][0], 42);

    Vertices<float> b = withList({3, 4}, 10);
    b.insert(1, p);
    EXPECT_EQ(indexList(b), (std::vector<int>{3, 10, 4}));
    // Inserting at the position equal to the size appends, and the next free slot is 11.
    b.insert(3, p);
    EXPECT_EQ(indexList(b), (std::vector<int>{3, 10, 4, 11}));

    // Appending one of its own vertices copies it even when the server grows.
    Vertices<float> c = withList({0, 1}, 2);
    // c[1] refers to slot 1 of a full two-slot server, yet the value 1 still arrives in the new
    // slot 2.
    c.append(c[1]);
    EXPECT_EQ(c[2][0], 1);
}

TEST(Vertices, AppendPointSetOnSameOrOtherServer) {
    // same shares a's server, so appending it adds its entries 1, 2 and 4 without new slots.
    // Appending a to itself then doubles the list to 10 entries, the last being 4.
    Vertices<float> a = withList({1, 2}, 5);
    Vertices<float> same(a);
    same.setSize(3, false);
    same.setIndex(2, 4);
    a.append(same);
    EXPECT_EQ(indexList(a), (std::vector<int>{1, 2, 1, 2, 4}));
    EXPECT_EQ(a.getServer()->getSize(), 5);

    a.append(a);  // itself: the list doubles
    EXPECT_EQ(a.getNumVertices(), 10);
    EXPECT_EQ(a.getIndex(9), 4);

    // other has its own server, so its vertices are copied into b's new slots 2, 3 and 4. They are
    // copied in other's list order, which the reversal makes 9, 8, 7.
    std::unique_ptr<Vertices<float>> other(newPoints<float>({{7}, {8}, {9}}));
    other->reverse();
    Vertices<float> b = withList({0}, 2);
    b.append(*other);
    EXPECT_EQ(b.getServer()->getSize(), 5);
    EXPECT_EQ(indexList(b), (std::vector<int>{0, 2, 3, 4}));
    EXPECT_EQ(b[1][0], 9);
    EXPECT_EQ(b[3][0], 7);
    (*other)[0][0] = -1;  // copied, not shared
    EXPECT_EQ(b[1][0], 9);

    // A two-coordinate set cannot be appended to a one-coordinate set, and the refusal leaves b's
    // four entries.
    std::unique_ptr<Vertices<float>> flat(newPoints<float>({{1, 2}}));
    expectError<SizeError>([&] { b.append(*flat); }, "void Vertices<T>::append(const Vertices<T>&)",
                           "Incompatible vector dimensions");
    EXPECT_EQ(b.getNumVertices(), 4);
}

TEST(Vertices, AddingPastTheIntRangeIsRefusedWithoutChange) {
    // Space 0: neither the slots nor a counting index list hold storage, so a
    // point set can reach the largest int count of vertices or slots cheaply.
    const Vector<float> none;
    const struct {
        const char* name;
        int positions;  // the index list keeps its first positions
        std::function<void(Vertices<float>&)> edit;
    } cases[] = {
        {"append to a full list", INT_MAX, [&](Vertices<float>& v) { v.append(none); }},
        {"prepend to a full list", INT_MAX, [&](Vertices<float>& v) { v.prepend(none); }},
        {"insert into a full list", INT_MAX, [&](Vertices<float>& v) { v.insert(1, none); }},
        {"append to a full server", 2, [&](Vertices<float>& v) { v.append(none); }},
        {"insert into a full server", 2, [&](Vertices<float>& v) { v.insert(1, none); }},
        {"append itself", INT_MAX, [](Vertices<float>& v) { v.append(v); }},
        {"append a sharer", INT_MAX - 1,
         [](Vertices<float>& v) {
             // A sharer cut to two entries: INT_MAX - 1 + 2 passes the int range, though neither
             // list does alone.
             Vertices<float> two(v);
             two.setSize(2, false);
             v.append(two);
         }},
        {"append another server's list", INT_MAX,
         [](Vertices<float>& v) { v.append(Vertices<float>(0, 1, 0, 0)); }},
        {"append another server's list to a full server", 2,
         [](Vertices<float>& v) { v.append(Vertices<float>(0, 1, 0, 0)); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A space-0 server of INT_MAX slots, with the list cut to `positions`. Each edit would
        // push either the list or the server past INT_MAX and must throw length_error. In the
        // cases with positions 2, only the full server is at its limit.
        Vertices<float> v(0, INT_MAX, 0, 0);
        v.setSize(c.positions, false);
        EXPECT_THROW(c.edit(v), std::length_error);
        EXPECT_EQ(v.getNumVertices(), c.positions);
        EXPECT_EQ(v.getServer()->getSize(), INT_MAX);
        EXPECT_EQ(v.getServer()->getCapacity(), INT_MAX);
        // Cutting the identity list keeps its first entries, so the last kept entry equals its
        // position, showing that none was rewritten.
        EXPECT_EQ(v.getIndex(c.positions - 1), c.positions - 1);
    }
}

// ---------------------------------------------------------------- iteration

TEST(VerticesIterator, WalksTheIndexListInPositionOrder) {
    // The walk follows positions 0, 1, 2 and reports slots 5, 2, 9. Its locator is a one-element
    // vector holding the position, so v[locator] gives back the current vertex.
    Vertices<float> v = withList({5, 2, 9});
    std::unique_ptr<ConcreteVertexIterator<float>> it(v.vertexIterator());
    const int slots[] = {5, 2, 9};
    float* data = nullptr;
    int size = -1;
    for (int p = 0; p < 3; ++p) {
        // The elements are reached with or without the slot vector.
        ASSERT_TRUE(it->currentCoordinates(data, size));
        EXPECT_EQ(data, v.getServer()->coordinates(slots[p]));
        EXPECT_EQ(size, v.getSpace());
        ASSERT_NE(it->current(), nullptr);
        EXPECT_EQ(it->current()->data(), data);
        EXPECT_EQ((*it->current())[0], static_cast<float>(slots[p]));
        EXPECT_EQ(it->current(), &v.vertex(p));
        ASSERT_EQ(it->locator().getSize(), 1);
        EXPECT_EQ(it->locator()[0], static_cast<unsigned int>(p));
        EXPECT_EQ(&v[it->locator()], it->current());
        EXPECT_EQ(it->currentServerIndex(), slots[p]);
        // The prefix and postfix increments are used alternately, so both are checked.
        if (p % 2) ++(*it); else (*it)++;
    }
    // Past the end, the current vertex is null and the server index -1. A further increment stays
    // there, and rewind returns to slot 5.
    EXPECT_EQ(it->current(), nullptr);
    EXPECT_EQ(it->currentServerIndex(), -1);
    EXPECT_FALSE(it->currentCoordinates(data, size));
    ++(*it);
    EXPECT_EQ(it->current(), nullptr);
    it->rewind();
    EXPECT_EQ(it->currentServerIndex(), 5);
}

TEST(VerticesIterator, CloneContinuesIndependently) {
    Vertices<float> v = withList({5, 2, 9});
    // The clone starts at the position reached (1, slot 2) and then moves on its own, leaving the
    // original at position 1.
    std::unique_ptr<ConcreteVertexIterator<float>> it(v.vertexIterator());
    (*it)++;
    std::unique_ptr<ConcreteVertexIterator<float>> c(it->clone());
    EXPECT_EQ(c->currentServerIndex(), 2);
    (*c)++;
    EXPECT_EQ(c->currentServerIndex(), 9);
    EXPECT_EQ(it->currentServerIndex(), 2);
    EXPECT_EQ(c->locator()[0], 2u);
    EXPECT_EQ(it->locator()[0], 1u);
}

// The current vertex is fixed by the increment that reached it: changing the
// index list afterwards moves neither it nor its server index; only the next
// increment reads the list again.
TEST(VerticesIterator, TheCurrentVertexIsFixedAtTheIncrement) {
    const struct {
        const char* name;
        int steps;
        std::function<void(Vertices<float>&)> change;
        int slot;      // the current vertex's slot, in the original server
        int nextSlot;  // after one more increment, in the walked point set; -1: the end
    } cases[] = {
        {"remove an earlier position", 1, [](Vertices<float>& v) { v.remove(0); }, 2, -1},
        {"assign a one-entry point set", 2, [](Vertices<float>& v) { v = withList({1}, 2); }, 9, -1},
        {"reverse", 0, [](Vertices<float>& v) { v.reverse(); }, 5, 2},
        {"empty the list", 1, [](Vertices<float>& v) { v.setSize(0, false); }, 2, -1},
        {"prepend", 1, [](Vertices<float>& v) { v.prepend(v[2]); }, 2, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Vertices<float> v = withList({5, 2, 9});
        // Keeps the original server alive whatever the change does to v.
        const Vertices<float> keep(v);
        // Slots are looked up in the original server, since an assignment may give v another one.
        const VertexServer<float>& server = *keep.getServer();
        std::unique_ptr<ConcreteVertexIterator<float>> it(v.vertexIterator());
        for (int k = 0; k < c.steps; ++k) ++(*it);
        c.change(v);

        const ConcreteVertexIterator<float>& constIt = *it;
        EXPECT_EQ(constIt.current(), &server.vertex(c.slot));
        EXPECT_EQ(it->current(), &server.vertex(c.slot));
        EXPECT_EQ(it->currentServerIndex(), c.slot);
        float* data = nullptr;
        int size = 0;
        ASSERT_TRUE(it->currentCoordinates(data, size));
        EXPECT_EQ(data, server.coordinates(c.slot));
        EXPECT_EQ(size, 1);
        EXPECT_EQ(it->locator()[0], static_cast<unsigned int>(c.steps));

        // The increment reads position steps + 1 of the list as it now is. After reverse the list
        // is 9, 2, 5, so position 1 gives slot 2. After prepend it is the new slot, 5, 2, 9, so
        // position 2 gives slot 2 as well.
        ++(*it);
        if (c.nextSlot < 0) {
            EXPECT_EQ(it->current(), nullptr);
        } else {
            ASSERT_NE(it->current(), nullptr);
            EXPECT_EQ(it->current(), &v.getServer()->vertex(c.nextSlot));
        }
    }
}

TEST(VerticesIterator, EmptyAndServerlessPointSetsYieldNothing) {
    // An empty set yields no vertex, even after rewind. A serverless set given entries by setSize
    // yields none either, and the const walk's currentCoordinates reports false.
    Vertices<float> empty(2, 0, 0, 0);
    std::unique_ptr<ConcreteVertexIterator<float>> it(empty.vertexIterator());
    EXPECT_EQ(it->current(), nullptr);
    it->rewind();
    EXPECT_EQ(it->current(), nullptr);

    Vertices<float> none;
    none.setSize(2, true);  // entries but no server: nothing to walk
    ConstVertexIterator<float> h(none);
    EXPECT_EQ(h.current(), nullptr);
    const float* data = nullptr;
    int size = 0;
    EXPECT_FALSE(h.currentCoordinates(data, size));
}

// --------------------------------------------------- slots past the capacity

const char* const pastCapacity = "The index list names a slot past the vertex server's capacity";
// Operations that reach the vertices through a walk report their refusal from the concrete walk's
// constructor.
const char* const walkWhere = "Vertices<T>::__ConcreteVertexIterator::__ConcreteVertexIterator(Vertices<T>&)";

// Shapes whose index lists name slots past their servers' capacity: setSize
// with fill continues the list, and nobody sized the server. Every operation
// that reads or writes all their vertices refuses them before it starts,
// and leaves them and its other arguments as they were.
TEST(VerticesSlots, EveryReaderRefusesSlotsPastTheCapacity) {
    // v lists slots 0 to 4 on a capacity of 2. grown lists 1000 slots past its capacity. flat, c
    // and open do the same for a two-dimensional set, a closed curve and an open curve. m has a
    // fourth entry past its three-slot server.
    Vertices<double> v = points<double>({{1, 2, 3}, {4, 5, 6}});
    v.setSize(5, true);  // slots 2 to 4 on a server of capacity 2
    // A server that has grown in blocks: the slots past it lie past the end
    // of its last block, not at a null one.
    Vertices<double> grown(3, 0, 0, 0);
    for (int k = 0; k < 70; ++k) grown.append(vec<double>({1, 2, 3}));
    grown.setSize(grown.getServer()->getCapacity() + 1000, true);
    Vertices<double> flat = points<double>({{1, 0}, {0, 1}});
    flat.setSize(3, true);
    Vertices<double> five = points<double>({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 1, 1}});
    Curve<double> square = curve<double>({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, false);
    Curve<double> c = square;
    c.setSize(6, true);
    Curve<double> open = curve<double>({{0, 0, 0}, {1, 0, 0}}, true);
    open.setSize(3, true);
    TriMesh<double> m = mesh<double>({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}});
    m.setSize(4);
    // served begins on five, which stays valid throughout. walk begins on later, which only then
    // gains a slot past five's capacity, so rewinding it must refuse.
    std::unique_ptr<ConcreteVertexIterator<double>> served(five.vertexIterator());
    Vertices<double> later = five;
    std::unique_ptr<ConcreteVertexIterator<double>> walk(later.vertexIterator());
    later.setSize(6, true);

    std::ostringstream out;
    // x holds 15 values, three for each of v's five entries, so fromVector fails on the slots and
    // not on a size mismatch.
    Vector<double> x(15), q, error;
    x.setZeros(15);
    int i = 0, j = 0;
    const struct {
        const char* name;
        std::function<void()> call;
        std::string where;
    } cases[] = {
        {"write", [&] { v.write(out); }, "void Vertices<T>::write(ostream&) const"},
        {"write a grown server", [&] { grown.write(out); }, "void Vertices<T>::write(ostream&) const"},
        {"centre of gravity", [&] { v.cog(); }, walkWhere},
        {"centre of gravity of a grown server", [&] { grown.cog(); }, walkWhere},
        {"shape vector", [&] { v.toVector(); }, walkWhere},
        {"from a shape vector", [&] { v.fromVector(x); }, walkWhere},
        {"translate", [&] { v.translate(vec<double>({1, 1, 1})); }, walkWhere},
        {"scale", [&] { v *= 2.0; }, walkWhere},
        {"add to it", [&] { v += five; }, walkWhere},
        {"add it", [&] { five += v; }, walkWhere},
        {"distance", [&] { five.rmsDistance(v); }, walkWhere},
        {"rewind a walk", [&] { walk->rewind(); }, "void Vertices<T>::__ConcreteVertexIterator::rewind()"},
        {"append it", [&] { five.append(v); }, "void Vertices<T>::append(const Vertices<T>&)"},
        {"largest coordinate", [&] { v.findMax(0); }, "int Vertices<T>::findMax(int) const"},
        {"smallest coordinate", [&] { v.findMin(0); }, "int Vertices<T>::findMin(int) const"},
        {"closest points", [&] { five.closestPoints(v, i, j); },
         "void Vertices<T>::closestPoints(const Vertices&,int&,int&) const"},
        {"closest point map", [&] { v.closestPointMap(five); },
         "Vector<int> Vertices<T>::closestPointMap(const Vertices&) const"},
        {"match", [&] { five.findMatch(v); }, "int Vertices<T>::findMatch(const Vertices&) const"},
        {"mean direction", [&] { flat.meanDirection(vec<double>({0, 0}), false); },
         "Vector<T> Vertices<T>::meanDirectionVector(...) const"},
        {"curve length", [&] { c.length(); }, "T Curve<T>::length() const"},
        {"curve area", [&] { c.isClockwise(0, 1); }, "T Curve<T>::twiceArea(int,int) const"},
        {"curve normals", [&] { c.normals(0, 1); }, "Vertices<T> Curve<T>::normals(int,int) const"},
        {"curve edges", [&] { c.contains(vec<double>({0.5, 0.5, 0}), 0, 1); },
         "void Curve<T>::__ConcreteEdgeIterator::rewind()"},
        {"curve in a curve", [&] { square.contains(c, 0, 1); },
         "bool Curve<T>::contains(const Curve<T>&,int,int) const"},
        {"resample a polygon", [&] { c.resample(7); },
         "void CurveResampling<T>::resamplePolygon(const Curve<T>&,Curve<T>&,int)"},
        {"resample a polyline", [&] { open.resample(7); }, "void Curve<T>::resamplePolyline(Curve&) const"},
        {"resample into it", [&] { square.resample(c); },
         "void CurveResampling<T>::resamplePolygon(const Curve<T>&,Curve<T>&,int)"},
        {"resampling error", [&] { square.resamplingError(c, error, 0, 1); },
         "void Curve<T>::resamplingError(...) const"},
        {"mesh write", [&] { m.write(out); }, "void TriMesh<T>::write(ostream&) const"},
        {"mesh STL", [&] { m.export2AsciiSTL(out); }, "void TriMesh<T>::export2AsciiSTL(ostream&) const"},
        {"mesh normals", [&] { m.computeNormals(); }, "void TriMesh<T>::computeNormals()"},
        {"mesh area", [&] { m.area(); }, "T TriMesh<T>::area() const"},
        {"mesh volume", [&] { m.volume(); }, walkWhere},
        {"mesh closest point", [&] { m.closestPoint(vec<double>({0, 0, 1}), q); },
         "T TriMesh<T>::closestPoint(const Vector<T>&,Vector<T>&) const"},
        {"mesh containment", [&] { m.contains(vec<double>({0.1, 0.1, 0})); },
         "bool TriMesh<T>::contains(const Vector<T>&) const"},
    };
    // Each case must throw UsageError with the slot message, from the place listed beside it.
    for (const auto& k : cases) expectError<UsageError>(k.call, k.where, pastCapacity, labelled(k.name));

    // Nothing was read into or written from anywhere.
    EXPECT_EQ(out.str(), "");
    EXPECT_EQ(indexList(v), (std::vector<int>{0, 1, 2, 3, 4}));
    EXPECT_EQ(v.getServer()->getCapacity(), 2);
    EXPECT_EQ(values(v.getServer()->vertex(0)), (std::vector<double>{1, 2, 3}));
    EXPECT_EQ(values(v.getServer()->vertex(1)), (std::vector<double>{4, 5, 6}));
    EXPECT_EQ(five.getNumVertices(), 5);
    EXPECT_EQ(five.getServer()->getSize(), 5);
    // The cog of five, (0 + 1 + 0 + 0 + 1) / 5 = 0.4 on each axis, shows that the refused
    // additions and appends left its vertices unchanged.
    EXPECT_EQ(values(five.cog()), (std::vector<double>{0.4, 0.4, 0.4}));
    // The refused computeNormals stored no normals.
    EXPECT_EQ(m.getNumNormals(), 0);
    EXPECT_EQ(served->currentServerIndex(), 0);  // a walk begun before the change goes on
}

// Index entries without a server (setSize on a point set that has none yet)
// name slots that nothing holds: refused as slots past a capacity are, by
// every operation that reads the vertices through the server. The walk alone
// yields no vertex for them (VerticesIterator.EmptyAndServerlessPointSetsYieldNothing).
TEST(VerticesSlots, EveryReaderRefusesAListWithoutAServer) {
    // none, loose and openLoose have index entries but no server. Each case passes one of them, as
    // receiver or as argument.
    Vertices<double> none;
    none.setSize(3, true);
    Curve<double> loose;
    loose.setSize(4, true);
    Curve<double> openLoose;
    openLoose.setOpen(true);
    openLoose.setSize(3, true);
    const Vertices<double> three = points<double>({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
    Curve<double> square = curve<double>({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, false);
    std::ostringstream out;
    Vector<double> error;
    int i = 0, j = 0;
    const struct {
        const char* name;
        std::function<void()> call;
        std::string where;
    } cases[] = {
        {"write", [&] { none.write(out); }, "void Vertices<T>::write(ostream&) const"},
        {"largest coordinate", [&] { none.findMax(0); }, "int Vertices<T>::findMax(int) const"},
        {"smallest coordinate", [&] { none.findMin(0); }, "int Vertices<T>::findMin(int) const"},
        {"closest points", [&] { three.closestPoints(none, i, j); },
         "void Vertices<T>::closestPoints(const Vertices&,int&,int&) const"},
        {"closest point map", [&] { none.closestPointMap(three); },
         "Vector<int> Vertices<T>::closestPointMap(const Vertices&) const"},
        {"closest point map onto it", [&] { three.closestPointMap(none); },
         "Vector<int> Vertices<T>::closestPointMap(const Vertices&) const"},
        {"match", [&] { three.findMatch(none); }, "int Vertices<T>::findMatch(const Vertices&) const"},
        {"curve length", [&] { loose.length(); }, "T Curve<T>::length() const"},
        {"curve area", [&] { loose.isClockwise(0, 1); }, "T Curve<T>::twiceArea(int,int) const"},
        {"curve normals", [&] { loose.normals(0, 1); }, "Vertices<T> Curve<T>::normals(int,int) const"},
        {"curve edges", [&] { loose.contains(vec<double>({0.5, 0.5, 0}), 0, 1); },
         "void Curve<T>::__ConcreteEdgeIterator::rewind()"},
        {"curve in a curve", [&] { square.contains(loose, 0, 1); },
         "bool Curve<T>::contains(const Curve<T>&,int,int) const"},
        {"resample a polygon", [&] { loose.resample(7); },
         "void CurveResampling<T>::resamplePolygon(const Curve<T>&,Curve<T>&,int)"},
        {"resample a polyline", [&] { openLoose.resample(7); }, "void Curve<T>::resamplePolyline(Curve&) const"},
        {"resampling error", [&] { square.resamplingError(loose, error, 0, 1); },
         "void Curve<T>::resamplingError(...) const"},
    };
    // The message differs from the past-capacity one, while the places match those of that test.
    for (const auto& k : cases)
        expectError<UsageError>(k.call, k.where, "A shape lists vertices without a vertex server",
                                labelled(k.name));
    EXPECT_EQ(out.str(), "");
    EXPECT_EQ(indexList(none), (std::vector<int>{0, 1, 2}));
}

// Sized to hold them, the server serves the same slots.
TEST(VerticesSlots, ASizedServerServesTheSlots) {
    // Growing the server to 4 makes slots 2 and 3 real, so the entries added by setSize now read
    // and write. cog is (1+4+7+0)/4 = 3, (2+5+8+1)/4 = 4 and (3+6+9+0)/4 = 4.5.
    Vertices<double> v = points<double>({{1, 2, 3}, {4, 5, 6}});
    v.setSize(4, true);
    v.getServer()->setSize(4);
    v[2] = vec<double>({7, 8, 9});
    v[3] = vec<double>({0, 1, 0});
    EXPECT_EQ(values(v.cog()), (std::vector<double>{3, 4, 4.5}));
    std::ostringstream out;
    v.write(out);
    // The format is three header lines, "# 6", the space and the vertex count, then one line per
    // vertex with blank-separated coordinates.
    EXPECT_EQ(out.str(), "# 6\n# 3\n# 4\n1 2 3\n4 5 6\n7 8 9\n0 1 0\n");
}

// ---------------------------------------------------------------- file format

TEST(VerticesFile, WritesTheWorkedExampleByteForByte) {
    // 0.25 and 1.5 are exact in float, so the default format prints them as written.
    std::unique_ptr<Vertices<float>> v(newPoints<float>({{0, 0}, {1.5f, 2}, {-3, 0.25f}}));
    std::ostringstream os;
    v->write(os);
    EXPECT_EQ(os.str(), "# 6\n# 2\n# 3\n0 0\n1.5 2\n-3 0.25\n");
}

TEST(VerticesFile, WritesInPositionOrderWithDefaultNumberFormat) {
    // Six significant digits where they read back as the value; 1/3 in
    // double needs 16 (0.33333333333333331483...), 123456789 all nine.
    std::unique_ptr<Vertices<double>> v(newPoints<double>({{1e6, 0.00001, 0.1}, {1.0 / 3, -2, 123456789}}));
    // Reversing the list writes the second vertex first, since write follows positions, not slots.
    v->reverse();
    std::ostringstream os;
    v->write(os);
    EXPECT_EQ(os.str(), "# 6\n# 3\n# 2\n0.3333333333333333 -2 123456789\n1e+06 1e-05 0.1\n");

    std::unique_ptr<Vertices<float>> f(newPoints<float>({{0.1f}}));
    std::ostringstream fs;
    f->write(fs);
    EXPECT_EQ(fs.str(), "# 6\n# 1\n# 1\n0.1\n");

    std::unique_ptr<Vertices<int>> i(newPoints<int>({{-7, 2147483647}}));
    std::ostringstream is;
    i->write(is);
    EXPECT_EQ(is.str(), "# 6\n# 2\n# 1\n-7 2147483647\n");

    // An empty set writes only the header, with a count of 0.
    Vertices<long double> empty(3, 0, 0, 0);
    std::ostringstream es;
    empty.write(es);
    EXPECT_EQ(es.str(), "# 6\n# 3\n# 0\n");
}

// A thousand three-coordinate vertices give 3 header lines and 1000 vertex lines, 1003 line ends.
// The buffer is synced once for the whole write.
TEST(VerticesFile, WriterFlushesOnceForTheWholeFile) {
    struct CountingBuf : std::stringbuf {
        int syncs = 0;
        int sync() override {
            ++syncs;
            return std::stringbuf::sync();
        }
    } buf;
    std::ostream os(&buf);
    Vertices<double> v(3, 1000, 0, 0);
    for (int p = 0; p < 1000; ++p)
        for (int i = 0; i < 3; ++i) v[p][i] = p + i;
    v.write(os);
    EXPECT_EQ(buf.syncs, 1);
    const std::string text = buf.str();
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1003);
}

// write may change the exception mask while it runs, but the caller's badbit mask must be back
// afterwards.
TEST(VerticesFile, WriterRestoresTheExceptionMask) {
    std::unique_ptr<Vertices<float>> v(newPoints<float>({{1}}));
    std::ostringstream os;
    os.exceptions(std::ios::badbit);
    v->write(os);
    EXPECT_EQ(os.exceptions(), std::ios::badbit);
}

// A stream that has already failed makes write throw std::ios_base::failure before any byte
// reaches the buffer.
TEST(VerticesFile, WritingToAFailedStreamRaisesTheStreamFailure) {
    std::unique_ptr<Vertices<float>> v(newPoints<float>({{1}}));
    std::ostringstream os;
    os.setstate(std::ios::failbit);
    EXPECT_THROW(v->write(os), std::ios_base::failure);
    EXPECT_EQ(os.str(), "");
}

// The buffer has no array, so each character goes through overflow. The sixth returns eof, the
// write fails partway, and the failure surfaces as FileWriteError.
TEST(VerticesFile, AFailureWhileWritingBecomesFileWriteError) {
    // A stream buffer that accepts a few bytes and then refuses.
    struct Tiny : std::streambuf {
        int left = 5;
        int overflow(int c) override { return left-- > 0 ? c : traits_type::eof(); }
    } buf;
    std::ostream os(&buf);
    std::unique_ptr<Vertices<float>> v(newPoints<float>({{1}, {2}, {3}}));
    expectError<FileWriteError>([&] { v->write(os); }, "void Vertices<T>::write(ostream&) const",
                                "Undocumented file write error");
}

// Any character serves as a header marker, and blanks and line ends are interchangeable. read
// returns the first header number as the type. The new server has exactly the count's capacity and
// one reference.
TEST(VerticesFile, ReadsHeaderVariantsAndReturnsTheType) {
    struct Case {
        const char* name;
        const char* text;
        int type, d, n;
        std::vector<float> coords;
    } cases[] = {
        {"written form", "# 6\n# 2\n# 3\n0 0\n1.5 2\n-3 0.25\n", 6, 2, 3, {0, 0, 1.5f, 2, -3, 0.25f}},
        {"one line", "#6 #2 #3 0 0 1.5 2 -3 0.25", 6, 2, 3, {0, 0, 1.5f, 2, -3, 0.25f}},
        {"other markers", "x1\n$2\n%1\n4 5", 1, 2, 1, {4, 5}},
        {"curve type", "# 0\n# 1\n# 2\n1\n2\n", 0, 1, 2, {1, 2}},
        {"tabs and blank lines", "\n\n#\t6\n#\t1\n#\t1\n\t-0.5e1\n\n", 6, 1, 1, {-5}},
        {"no vertex", "# 6\n# 3\n# 0\n", 6, 3, 0, {}},
        {"no vertex, no line end", "# 6\n# 3\n# 0", 6, 3, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::istringstream is(c.text);
        Vertices<float> v;
        EXPECT_EQ(v.read(is), c.type);
        EXPECT_EQ(v.getSpace(), c.d);
        EXPECT_EQ(v.getNumVertices(), c.n);
        EXPECT_EQ(testkit::coordinates(v), c.coords);
        EXPECT_EQ(v.getServer()->getRefs(), 1);
        EXPECT_EQ(v.getServer()->getCapacity(), c.n);
    }
}

TEST(VerticesFile, RoundTripGivesIdentityListOnACompactServer) {
    // The list 2, 0 over four slots writes only those two vertices, in list order. Reading back
    // gives a two-slot server with the identity list, and coordinates (2.5, -2) then (0.5, 0).
    Vertices<double> v = Vertices<double>(2, 4, 10, 5);
    for (int p = 0; p < 4; ++p) {
        v[p][0] = p + 0.5;
        v[p][1] = -p;
    }
    v.setSize(2, false);
    v.setIndex(0, 2);
    v.setIndex(1, 0);
    std::stringstream ss;
    v.write(ss);
    Vertices<double> back;
    back.read(ss);
    EXPECT_EQ(back.getServer()->getCapacity(), 2);
    EXPECT_EQ(back.getIndex(0), 0);
    EXPECT_EQ(back.getIndex(1), 1);
    EXPECT_EQ(testkit::coordinates(back), (std::vector<double>{2.5, -2, 0.5, 0}));
}

TEST(VerticesFile, ReadReplacesTheServerAndLeavesSharersAlone) {
    // b shares a's server until read gives b a new one, which drops a's references to 1 and leaves
    // a's values as they were.
    std::unique_ptr<Vertices<int>> a(newPoints<int>({{1}, {2}}));
    Vertices<int> b(*a);
    std::istringstream is("# 6\n# 1\n# 1\n9\n");
    b.read(is);
    EXPECT_NE(b.getServer(), a->getServer());
    EXPECT_EQ(a->getServer()->getRefs(), 1);
    EXPECT_EQ(b[0][0], 9);
    EXPECT_EQ((*a)[1][0], 2);
}

TEST(VerticesFile, MalformedInputIsRefusedAndLeavesThePointSetUnchanged) {
    struct Case {
        const char* text;
        const char* what;
    } cases[] = {
        {"", "Unexpected end of file"},
        {"   \n", "Unexpected end of file"},
        {"#", "Unexpected end of file"},
        {"# 6\n# 2", "Unexpected end of file"},
        {"# six\n# 2\n# 1\n0 0\n", "Invalid file header"},
        {"# 6\n# two\n# 1\n0 0\n", "Invalid space dimension"},
        {"# 6\n# -2\n# 1\n0 0\n", "Invalid space dimension"},
        {"# 6\n# 2\n# -1\n", "Invalid vertex count"},
        {"# 6\n# 2\n# x\n", "Invalid vertex count"},
        {"# 6\n# 2\n# 99999999999\n", "Invalid vertex count"},
        {"# 6\n# 2\n# 2000000000\n0 0\n", "Invalid vertex count"},
        {"# 6\n# 0\n# 2000000000\n", "Invalid vertex count"},
        {"# 6\n# 0\n# 3\n", "Invalid vertex count"},
        {"# 6\n# 65536\n# 65536\n1\n", "Invalid vertex count"},
        {"# 6\n# 2\n# 3\n0 0\n1 1\n", "Invalid vertex count"},
        {"# 6\n# 2\n# 2\n100 100\n1000 ", "Unexpected end of file"},
        {"# 6\n# 2\n# 2\n0 0\n1 a 1 1 1\n", "Invalid coordinate"},
        {"# 6\n# 2\n# 2\n0 0\n1 nan\n", "Invalid coordinate"},
        {"# 6\n# 2\n# 2\n0 0\n1 inf\n", "Invalid coordinate"},
        {"# 6\n# 2\n# 2\n0 0\n1 -inf\n", "Invalid coordinate"},
        {"# 6\n# 2\n# 2\n0 0\n1 1e999\n", "Invalid coordinate"},
    };
    // Each text throws FileFormatError from read with the listed message, and leaves the server
    // and the values 4, 5 in place. Counts are checked against what follows them. For example, 3
    // vertices of 2 coordinates need at least 11 bytes (6 characters, 5 blanks), but only 9 follow
    // "# 3". A count of 2 with "1000 " at the end passes that check, then runs out of input.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::unique_ptr<Vertices<double>> v(newPoints<double>({{4}, {5}}));
        VertexServer<double>* before = v->getServer();
        std::istringstream is(c.text);
        expectError<FileFormatError>([&] { v->read(is); }, "int Vertices<T>::read(istream&)", c.what);
        EXPECT_EQ(v->getServer(), before);
        EXPECT_EQ(testkit::coordinates(*v), (std::vector<double>{4, 5}));
    }
}

// The int reader refuses a fraction and a value beyond int as coordinates, and the refused read
// leaves a fresh set without a server.
TEST(VerticesFile, IntReaderRefusesFractionsAndOverflow) {
    const char* texts[] = {"# 6\n# 1\n# 2\n1\n2.5\n", "# 6\n# 1\n# 1\n3000000000\n"};
    for (const char* text : texts) {
        std::istringstream is(text);
        Vertices<int> v;
        expectError<FileFormatError>([&] { v.read(is); }, "int Vertices<T>::read(istream&)", "Invalid coordinate");
        EXPECT_EQ(v.getServer(), nullptr);
    }
    std::istringstream ok("# 6\n# 2\n# 1\n-3 12\n");
    Vertices<int> v;
    v.read(ok);
    EXPECT_EQ(testkit::coordinates(v), (std::vector<int>{-3, 12}));
}

TEST(VerticesFile, ReadsFromAStreamThatCannotSeek) {
    // A stream buffer without positioning: counts cannot be checked against
    // the input length up front, but a short input is still refused.
    using readertesting::NoSeek;
    NoSeek good("# 6\n# 2\n# 2\n1 2\n3 4\n");
    std::istream gs(&good);
    Vertices<float> v;
    v.read(gs);
    EXPECT_EQ(testkit::coordinates(v), (std::vector<float>{1, 2, 3, 4}));

    // Without seeking, the huge count is taken until the coordinates run out. The refused read
    // leaves v with its two earlier vertices.
    NoSeek shortInput("# 6\n# 2\n# 1000000000\n1 2\n");
    std::istream ss(&shortInput);
    expectError<FileFormatError>([&] { v.read(ss); }, "int Vertices<T>::read(istream&)", "Unexpected end of file");
    EXPECT_EQ(v.getNumVertices(), 2);
}

// A count refused for the input it needs, or for passing the int range a
// shape counts its coordinates in, or for a value no count takes (beyond
// int, or negative), carries a remark with the file's own figures; its
// what, where and offset (the count's field) are those of any refusal of
// the count. The int range and a negative count are judged on a stream that
// cannot tell its length as well; a value beyond int that such a stream's
// extraction refuses has no text left to show, and no remark.
TEST(VerticesFile, RefusedCountsSayWhy) {
    const char* const count = "Invalid vertex count";
    const char* const space = "Invalid space dimension";
    const std::string room = " (a character for each coordinate, a blank between two), more than the file holds "
                             "after the count";
    const std::string most = "more than the 2147483647 a shape can hold";
    // Texts longer than a remark shows are cut to their first 60 characters followed by "...".
    const std::string hundred = "1" + std::string(99, '0');
    const std::string shown = "1" + std::string(59, '0') + "...";
    // Offsets point at the refused field's digits: 10 for the count after "# 6\n# 2\n# ", 6 for
    // the dimension, and 19 for a count after a ten-digit dimension. Unseekable cases expect -1.
    // The bytes needed are two per coordinate less one: 4 vertices of 3 coordinates give 12
    // characters and 11 blanks, 23 bytes.
    const readertesting::RefusedText cases[] = {
        {"four vertices cut inside the last line", "# 6\n# 3\n# 4\n0 0 0\n1 1 1\n2 2 2\n3\n", true, count, 10,
         "4 vertices of 3 coordinates take at least 23 bytes" + room},
        {"one vertex, nothing after its count", "# 6\n# 2\n# 1", true, count, 10,
         "1 vertex of 2 coordinates takes at least 3 bytes" + room},
        {"two vertices of one coordinate, one given", "# 6\n# 1\n# 2\n5", true, count, 10,
         "2 vertices of 1 coordinate take at least 3 bytes" + room},
        {"vertices without coordinates", "# 6\n# 0\n# 3\n\n", true, count, 10,
         "3 vertices without coordinates take at least 3 bytes (a line end each), more than the file holds after "
         "the count"},
        {"a dimension line # 1000000000", "# 6\n# 1000000000\n# 3\n", true, count, 19,
         "3 vertices of 1000000000 coordinates make 3000000000 coordinates, " + most},
        {"a dimension line # 1000000000, unseekable", "# 6\n# 1000000000\n# 3\n", false, count, -1,
         "3 vertices of 1000000000 coordinates make 3000000000 coordinates, " + most},
        {"the largest counts", "# 6\n# 2147483647\n# 2147483647\n", true, count, 19,
         "2147483647 vertices of 2147483647 coordinates make 4611686014132420609 coordinates, " + most},
        // The vertex count's field.
        {"the largest count that reads", "# 6\n# 1\n# 2147483647\n0\n", true, count, 10,
         "2147483647 vertices of 1 coordinate take at least 4294967293 bytes" + room},
        {"one past the int range", "# 6\n# 2\n# 2147483648\n0 0\n", true, count, 10,
         "2147483648 vertices are " + most},
        {"twenty digits", "# 6\n# 2\n# 99999999999999999999\n0 0\n", true, count, 10,
         "99999999999999999999 vertices are " + most},
        {"a hundred digits, cut as the field's text", "# 6\n# 2\n# " + hundred + "\n0 0\n", true, count, 10,
         shown + " vertices are " + most},
        {"a sign and leading zeros, dropped", "# 6\n# 2\n# +0002147483648\n0 0\n", true, count, 10,
         "2147483648 vertices are " + most},
        {"at the end of the input", "# 6\n# 2\n# 2147483648", true, count, 10, "2147483648 vertices are " + most},
        {"minus one", "# 6\n# 2\n# -1\n0 0\n", true, count, 10, "A vertex count cannot be negative"},
        {"minus one, unseekable", "# 6\n# 2\n# -1\n0 0\n", false, count, -1, "A vertex count cannot be negative"},
        {"negative past the int range", "# 6\n# 2\n# -99999999999999999999\n0 0\n", true, count, 10,
         "A vertex count cannot be negative"},
        {"one past the int range, unseekable", "# 6\n# 2\n# 2147483648\n0 0\n", false, count, -1, ""},
        // The space dimension's field, refused once the count is read.
        {"the largest dimension that reads", "# 6\n# 2147483647\n# 1\n0\n", true, count, 19,
         "1 vertex of 2147483647 coordinates takes at least 4294967293 bytes" + room},
        {"a dimension past the int range", "# 6\n# 2147483648\n# 1\n0\n", true, space, 6,
         "2147483648 dimensions are more than the 2147483647 a shape can have"},
        {"a dimension of twenty digits", "# 6\n# 99999999999999999999\n# 1\n0\n", true, space, 6,
         "99999999999999999999 dimensions are more than the 2147483647 a shape can have"},
        {"a dimension of a hundred digits", "# 6\n# " + hundred + "\n# 1\n0\n", true, space, 6,
         shown + " dimensions are more than the 2147483647 a shape can have"},
        {"a negative dimension", "# 6\n# -1\n# 1\n0\n", true, space, 6, "A space dimension cannot be negative"},
        {"a negative dimension, unseekable", "# 6\n# -1\n# 1\n0\n", false, space, -1,
         "A space dimension cannot be negative"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        Vertices<float> v;
        readertesting::expectRefusedRead(v, c.text, c.seekable,
                                         {c.what, "int Vertices<T>::read(istream&)", c.offset, c.remark});
        // However the count is refused, a fresh set ends without a server.
        EXPECT_EQ(v.getServer(), nullptr);
    }
}

// A stream in another locale is read by its own extraction: a negative count
// or dimension is refused with its remark as from any stream, at the
// field; a count past the int range at the place the extraction stopped,
// without a remark, its text gone (here grouped: "2.147.483.648").
TEST(VerticesFile, CountsReadByExtractionInAnotherLocale) {
    const struct {
        const char* label;
        const char* text;
        const char* what;
        long long offset;
        const char* remark;
    } cases[] = {
        {"a negative count", "# 6\n# 2\n# -1\n0 0\n", "Invalid vertex count", 10, "A vertex count cannot be negative"},
        {"a negative dimension", "# 6\n# -1\n# 1\n0\n", "Invalid space dimension", 6,
         "A space dimension cannot be negative"},
        {"a count past the int range", "# 6\n# 2\n# 2.147.483.648\n0 0\n", "Invalid vertex count", 23, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        std::istringstream is(c.text);
        is.imbue(localetesting::commaLocale());
        Vertices<float> v;
        try {
            v.read(is);
            ADD_FAILURE() << "read";
        } catch (const FileFormatError& e) {
            EXPECT_EQ(e.getWhat(), c.what);
            EXPECT_EQ(e.getOffset(), c.offset);
            EXPECT_EQ(e.getRemark(), c.remark);
        }
    }
}

// Counts whose sign does not make them negative read as extraction reads
// them: "-0" is 0 and "+5" is 5, for the dimension and the count alike.
TEST(VerticesFile, SignedCountsThatReadAreTaken) {
    const struct {
        const char* text;
        int space, vertices;
    } cases[] = {
        {"# 6\n# 2\n# -0\n", 2, 0},
        {"# 6\n# 1\n# +5\n1 2 3 4 5\n", 1, 5},
        {"# 6\n# -0\n# 2\n\n\n", 0, 2},
        {"# 6\n# +2\n# 1\n7 8\n", 2, 1},
    };
    for (const auto& c : cases) {
        readertesting::forBothStreams(c.text, [&](std::istream& is) {
            Vertices<float> v;
            v.read(is);
            EXPECT_EQ(v.getSpace(), c.space) << c.text;
            EXPECT_EQ(v.getNumVertices(), c.vertices) << c.text;
        });
    }
}

TEST(VerticesFile, ZeroDimensionalPointSetRoundTrips) {
    // A zero-dimensional set writes each vertex as an empty line, so reading back restores the
    // space 0 and all three vertices.
    Vertices<float> v(0, 3, 0, 0);
    std::stringstream ss;
    v.write(ss);
    Vertices<float> back;
    back.read(ss);
    EXPECT_EQ(back.getSpace(), 0);
    EXPECT_EQ(back.getNumVertices(), 3);
}

}  // namespace
