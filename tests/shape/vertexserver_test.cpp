#include <gtest/gtest.h>

#include <new>
#include <sstream>

#include "shape/vertexclient.h"
#include "shape/vertexserver.h"
#include "shapetesting.h"
#include "support/valueerror.h"

using shapetesting::expectError;

namespace {

template <typename T>
class VertexServerTyped : public ::testing::Test {};
using GeometryTypes = ::testing::Types<int, float, double, long double>;
TYPED_TEST_SUITE(VertexServerTyped, GeometryTypes);

// Fills slot i with (base + i, base + i + 1, ...).
template <typename T>
void fillSlots(VertexServer<T>& s, int count, int base) {
    for (int i = 0; i < count; ++i)
        for (int c = 0; c < s.getSpace(); ++c) s[i][c] = static_cast<T>(base + 10 * i + c);
}

TYPED_TEST(VertexServerTyped, ConstructorAppliesCapacityAndGrowthDefaults) {
    using T = TypeParam;
    struct Case {
        int space, size, capacity, growth;
        int wantCapacity, wantGrowth;
    } cases[] = {
        {3, 4, 0, 0, 4, 4},     // not positive: both take the size
        {3, 4, 10, 2, 10, 2},   // given values kept
        {2, 5, -1, -7, 5, 5},   // negative means "use the size"
        {2, 5, 3, 1, 5, 1},     // a capacity below the size is raised to it
        {0, 0, 0, 0, 0, 0},     // no slot at all
    };
    for (const Case& c : cases) {
        VertexServer<T> s(c.space, c.size, c.capacity, c.growth);
        SCOPED_TRACE(testing::Message() << c.space << "," << c.size << "," << c.capacity << "," << c.growth);
        EXPECT_EQ(s.getSpace(), c.space);
        EXPECT_EQ(s.getSize(), c.size);
        EXPECT_EQ(s.getCapacity(), c.wantCapacity);
        EXPECT_EQ(s.getGrowth(), c.wantGrowth);
        EXPECT_EQ(s.getRefs(), 0);
        for (int i = 0; i < s.getCapacity(); ++i) EXPECT_EQ(s[i].getSize(), c.space);
        EXPECT_GE(s.getCapacity(), s.getSize());
    }
}

TEST(VertexServer, NegativeCapacityIsRefusedByTheAllocator) {
    EXPECT_THROW(VertexServer<float>(2, -3, 0, 0), std::bad_alloc);
    VertexServer<float> s(2, 2, 4, 0);
    EXPECT_THROW(s.setCapacity(-1), std::bad_alloc);
    EXPECT_EQ(s.getCapacity(), 4);
    EXPECT_EQ(s.getSize(), 2);
}

TEST(VertexServer, GrowthRuleAddsWholeSteps) {
    struct Case {
        int capacity, growth, newSize;
        int wantCapacity;
    } cases[] = {
        {10, 10, 11, 20}, {10, 10, 35, 40}, {10, 10, 20, 20}, {10, 10, 9, 10},
        {3, 0, 7, 7},  // growth 0 or less: one slot at a time... up to n
        {0, 0, 1, 1},  // a reader's empty server grows one slot at a time
        {4, 3, 5, 7},
    };
    for (const Case& c : cases) {
        // Built with size 0 so that capacity and growth stay as given (growth
        // 0 would otherwise become the size).
        VertexServer<double> s(2, 0, c.capacity, 1);
        s.setGrowth(c.growth);
        s.setSize(c.newSize);
        SCOPED_TRACE(testing::Message() << c.capacity << " by " << c.growth << " to " << c.newSize);
        EXPECT_EQ(s.getCapacity(), c.wantCapacity);
        EXPECT_EQ(s.getSize(), c.newSize);
    }
}

TEST(VertexServer, ReaderServerDoublesOnFirstGrowth) {
    // Built as the readers build them: capacity and growth 0 for n vertices.
    VertexServer<float> s(3, 5, 0, 0);
    s.setSize(6);
    EXPECT_EQ(s.getCapacity(), 10);
}

TEST(VertexServer, GrowingKeepsSlotAddressesAndValues) {
    VertexServer<int> s(2, 2, 0, 1);
    fillSlots(s, 2, 100);
    Vector<int>* first = &s[0];
    s.setSize(50);
    EXPECT_EQ(&s[0], first);
    EXPECT_EQ(s[1][1], 111);
    EXPECT_EQ(s[49].getSize(), 2);
}

TEST(VertexServer, ShrinkingSizeKeepsCapacitySetCapacityLowersSize) {
    VertexServer<int> s(1, 6, 8, 2);
    fillSlots(s, 6, 0);
    s.setSize(2);
    EXPECT_EQ(s.getCapacity(), 8);
    EXPECT_EQ(s.getSize(), 2);
    s.setSize(6);
    EXPECT_EQ(s[5][0], 50);  // slots beyond the size keep what they held
    s.setCapacity(3);
    EXPECT_EQ(s.getCapacity(), 3);
    EXPECT_EQ(s.getSize(), 3);
    EXPECT_EQ(s[2][0], 20);
    s.setCapacity(5);
    EXPECT_EQ(s.getSize(), 3);
    EXPECT_EQ(s[4].getSize(), 1);
}

TEST(VertexServer, NegativeSizeIsRefused) {
    VertexServer<int> s(1, 2, 0, 0);
    expectError<ValueError>([&] { s.setSize(-1); }, "void VertexServer<T>::setSize(int)", "Negative size");
    EXPECT_EQ(s.getSize(), 2);
}

TEST(VertexServer, ClearKeepsSpaceGrowthAndRefs) {
    VertexServer<float> s(3, 4, 6, 2);
    s.ref();
    s.clear();
    EXPECT_EQ(s.getCapacity(), 0);
    EXPECT_EQ(s.getSize(), 0);
    EXPECT_EQ(s.getSpace(), 3);
    EXPECT_EQ(s.getGrowth(), 2);
    EXPECT_EQ(s.getRefs(), 1);
}

TEST(VertexServer, CopyIsDeepIncludingSpareSlotsAndStartsUnreferenced) {
    VertexServer<int> s(2, 2, 4, 3);
    s.setSize(4);
    fillSlots(s, 4, 0);
    s.setSize(2);
    s.ref();
    VertexServer<int> c(s);
    EXPECT_EQ(c.getRefs(), 0);
    EXPECT_EQ(c.getSize(), 2);
    EXPECT_EQ(c.getCapacity(), 4);
    EXPECT_EQ(c.getGrowth(), 3);
    EXPECT_EQ(c[3][1], 31);  // a slot beyond the size is copied too
    c[0][0] = -5;
    EXPECT_EQ(s[0][0], 0);
    c = c;  // self-assignment changes nothing
    EXPECT_EQ(c[0][0], -5);
    EXPECT_EQ(c.getCapacity(), 4);
}

TEST(VertexServer, AppendCopiesTheOtherServersVerticesInUse) {
    VertexServer<int> a(2, 2, 0, 0);
    VertexServer<int> b(2, 3, 5, 0);
    fillSlots(a, 2, 0);
    fillSlots(b, 5, 100);
    a.append(b);
    ASSERT_EQ(a.getSize(), 5);
    EXPECT_EQ(a[0][0], 0);
    EXPECT_EQ(a[2][0], 100);
    EXPECT_EQ(a[4][1], 121);
    b[0][0] = 7;  // copies, not shared vectors
    EXPECT_EQ(a[2][0], 100);
}

TEST(VertexServer, AppendRefusesItselfAndOtherDimensions) {
    VertexServer<double> a(2, 2, 0, 0);
    VertexServer<double> b(3, 1, 0, 0);
    const char* where = "void VertexServer<T>::append(const VertexServer&)";
    expectError<ValueError>([&] { a.append(a); }, where, "Cannot append server to itself");
    expectError<ValueError>([&] { a.append(b); }, where, "Incompatible server space dimension");
    EXPECT_EQ(a.getSize(), 2);
    EXPECT_EQ(a.getCapacity(), 2);
}

TEST(VertexServer, DerefCountsDownAndFreesAtZeroOnly) {
    VertexServer<float>* s = new VertexServer<float>(1, 1, 0, 0);
    s->deref();  // count 0: nothing happens, nothing is freed
    EXPECT_EQ(s->getRefs(), 0);
    s->ref();
    s->ref();
    s->deref();
    EXPECT_EQ(s->getRefs(), 1);
    s->deref();  // 1 -> 0 frees the server (checked by the leak checker)
}

TEST(VertexServer, PrintListsFieldsAndSlotsInUse) {
    VertexServer<int> s(2, 2, 3, 0);
    fillSlots(s, 3, 1);
    s.ref();
    std::ostringstream os;
    s.print("T", os);
    std::ostringstream address;
    address << static_cast<const void*>(&s);
    // Coordinates in the default printing format: width 7, precision 2.
    EXPECT_EQ(os.str(), "T\n  address  = " + address.str() +
                            "\n  refs     = 1\n  space    = 2\n  capacity = 3\n"
                            "  size     = 2\n  growth   = 2\n"
                            "    0:    1.00   2.00\n"
                            "    1:   11.00  12.00\n");
}

// ------------------------------------------------------------------ clients

TYPED_TEST(VertexServerTyped, ClientsCountReferences) {
    using T = TypeParam;
    VertexClient<T>* a = new VertexClient<T>(3, 5, 0, 0);
    VertexServer<T>* s = a->getServer();
    EXPECT_EQ(s->getRefs(), 1);
    {
        VertexClient<T> b(*a);
        EXPECT_EQ(b.getServer(), s);
        EXPECT_EQ(s->getRefs(), 2);
        VertexClient<T> c;
        c = b;
        EXPECT_EQ(s->getRefs(), 3);
        c.setServer(*s);  // its own server: unchanged
        EXPECT_EQ(s->getRefs(), 3);
    }
    EXPECT_EQ(s->getRefs(), 1);
    delete a;  // the last reference frees the server (the leak checker sees it)
}

TEST(VertexClient, ServerlessCopiesAndAssignments) {
    VertexClient<float> none;
    EXPECT_EQ(none.getServer(), nullptr);
    VertexClient<float> copy(none);
    EXPECT_EQ(copy.getServer(), nullptr);

    VertexClient<float> a(2, 1, 0, 0);
    VertexClient<float> keeper(a);
    VertexServer<float>* s = a.getServer();
    a = none;  // drops its reference and is left without a server
    EXPECT_EQ(a.getServer(), nullptr);
    EXPECT_EQ(s->getRefs(), 1);
}

TEST(VertexClient, SetServerMovesTheReference) {
    VertexClient<int> a(1, 1, 0, 0);
    VertexClient<int> b(1, 2, 0, 0);
    VertexClient<int> bKeeper(b);
    VertexServer<int>* sb = b.getServer();
    a.setServer(*sb);  // a's old server had one reference: freed
    EXPECT_EQ(a.getServer(), sb);
    EXPECT_EQ(sb->getRefs(), 3);
}

TEST(VertexClient, DetachCopiesOnlyASharedServer) {
    VertexClient<double> a(2, 2, 5, 3);
    VertexServer<double>* s = a.getServer();
    a.detach();  // not shared: same server
    EXPECT_EQ(a.getServer(), s);
    EXPECT_EQ(s->getRefs(), 1);

    (*s)[0][0] = 1.5;
    VertexClient<double> b(a);
    b.detach();
    ASSERT_NE(b.getServer(), s);
    EXPECT_EQ(b.getServer()->getRefs(), 1);
    EXPECT_EQ(s->getRefs(), 1);
    EXPECT_EQ(b.getServer()->getCapacity(), 5);
    EXPECT_EQ(b.getServer()->getSize(), 2);
    EXPECT_EQ(b.getServer()->getGrowth(), 3);
    EXPECT_EQ(b.getServer()->getSpace(), 2);
    EXPECT_EQ((*b.getServer())[0][0], 1.5);
    (*b.getServer())[0][0] = 9;
    EXPECT_EQ((*s)[0][0], 1.5);

    VertexClient<double> none;
    none.detach();
    EXPECT_EQ(none.getServer(), nullptr);
}

TEST(VertexClient, PrintWithAndWithoutServer) {
    std::ostringstream os;
    VertexClient<int> none;
    none.print("Title", os);
    EXPECT_EQ(os.str(), "Title\n Server: (nil)\n");

    std::ostringstream os2;
    VertexClient<int> a(2, 2, 0, 0);
    a.print("", os2);
    const std::string head = " Server:\n  address  = ";
    EXPECT_EQ(os2.str().substr(0, head.size()), head);
}

}  // namespace
