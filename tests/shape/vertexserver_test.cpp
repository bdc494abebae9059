#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <new>
#include <sstream>
#include <vector>

#include "common/builders.h"
#include "common/errortesting.h"
#include "common/typelists.h"
#include "shape/vertexclient.h"
#include "shape/vertexserver.h"
#include "support/usageerror.h"
#include "support/valueerror.h"

using namespace testkit;

namespace {

template <typename T>
class VertexServerTyped : public ::testing::Test {};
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

// What a caller may hold on to for slot i: the vector's address, its element
// pointer and its values.
struct SlotRecord {
    const void* vector;
    const void* elements;
    std::vector<double> values;
};

template <typename T>
std::vector<SlotRecord> record(const VertexServer<T>& s) {
    std::vector<SlotRecord> r;
    for (int i = 0; i < s.getCapacity(); ++i)
        r.push_back({&s[i], s[i].data(), std::vector<double>(s[i].data(), s[i].data() + s[i].getSize())});
    return r;
}

template <typename T>
void expectKept(const VertexServer<T>& s, const std::vector<SlotRecord>& before) {
    ASSERT_GE(s.getCapacity(), static_cast<int>(before.size()));
    for (std::size_t i = 0; i < before.size(); ++i) {
        const Vector<T>& v = s[static_cast<int>(i)];
        SCOPED_TRACE(testing::Message() << "slot " << i);
        EXPECT_EQ(static_cast<const void*>(&v), before[i].vector);
        EXPECT_EQ(static_cast<const void*>(v.data()), before[i].elements);
        EXPECT_EQ(std::vector<double>(v.data(), v.data() + v.getSize()), before[i].values);
    }
}

TEST(VertexServer, GrowingInEveryStepSizeKeepsEverySlot) {
    // Steps of one slot, small steps, a large step and steps after a shrink:
    // each adds slots next to the earlier ones without moving any.
    VertexServer<double> s(3, 0, 0, 1);
    std::vector<SlotRecord> kept;
    const int sizes[] = {1, 2, 3, 7, 40, 41, 3000, 3001, 5000};
    int filled = 0;
    for (int n : sizes) {
        s.setSize(n);
        SCOPED_TRACE(testing::Message() << "size " << n);
        expectKept(s, kept);
        for (int i = filled; i < s.getCapacity(); ++i) {
            EXPECT_EQ(s[i].getSize(), 3);
            for (int c = 0; c < 3; ++c) s[i][c] = 10.0 * i + c;
        }
        filled = s.getCapacity();
        kept = record(s);
    }
    // No two slots share elements.
    for (int i = 0; i < s.getCapacity(); ++i)
        ASSERT_EQ(s[i][2], 10.0 * i + 2) << i;
}

TEST(VertexServer, ShrinkAndRegrowKeepTheSurvivingSlots) {
    VertexServer<float> s(2, 10, 0, 5);
    fillSlots(s, 10, 0);
    s.setSize(25);  // a second block
    fillSlots(s, 25, 0);
    const std::vector<SlotRecord> all = record(s);
    for (int n : {20, 12, 3, 0}) {
        s.setCapacity(n);
        SCOPED_TRACE(testing::Message() << "capacity " << n);
        EXPECT_EQ(s.getCapacity(), n);
        EXPECT_EQ(s.getSize(), n);
        expectKept(s, std::vector<SlotRecord>(all.begin(), all.begin() + n));
    }
    s.setCapacity(4);
    s.setSize(3);
    fillSlots(s, 4, 500);
    const std::vector<SlotRecord> first = record(s);
    s.setCapacity(30);
    expectKept(s, first);
    for (int i = 0; i < 30; ++i) EXPECT_EQ(s[i].getSize(), 2);
    fillSlots(s, 30, 1000);
    EXPECT_EQ(s[3][1], 1031.0f);
    EXPECT_EQ(s[29][0], 1290.0f);
}

TEST(VertexServer, FreshAndCopiedServersAreOneBlock) {
    // Slot i starts i * space elements after slot 0 in a server that was
    // built or copied: readers fill it as one array.
    VertexServer<long double> s(3, 4, 6, 1);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(s[i].data(), s[0].data() + 3 * i);
    s.setSize(9);
    s.setSize(12);
    fillSlots(s, 12, 0);
    VertexServer<long double> c(s);
    for (int i = 0; i < 12; ++i) {
        EXPECT_EQ(c[i].data(), c[0].data() + 3 * i);
        EXPECT_EQ(c[i][2], static_cast<long double>(10 * i + 2));
    }
}

TEST(VertexServer, SlotVectorsMadeLateShowTheSlotsElements) {
    // Slots written through coordinates() before any slot vector exists,
    // spread over several blocks; vectors asked for afterwards, after a
    // shrink and after regrowing, show the same elements.
    VertexServer<double> s(3, 0, 0, 1);
    for (int n : {1, 2, 50, 70, 200, 1500}) s.setSize(n);
    const int n = s.getCapacity();
    for (int i = 0; i < n; ++i)
        for (int c = 0; c < 3; ++c) s.coordinates(i)[c] = 10.0 * i + c;
    for (int i = 0; i < n; ++i) {
        SCOPED_TRACE(testing::Message() << "slot " << i);
        ASSERT_EQ(s[i].data(), s.coordinates(i));
        ASSERT_EQ(s[i].getSize(), 3);
        ASSERT_TRUE(s[i].isShallow());
        ASSERT_EQ(s[i][2], 10.0 * i + 2);
    }

    // A group of vectors cut by a shrink: the survivors keep their addresses,
    // and the slots added again in that group are shown by the same vectors.
    VertexServer<float> t(2, 100, 0, 1);
    fillSlots(t, 100, 0);
    Vector<float>* kept = &t[64];
    Vector<float>* cut = &t[70];
    t.setCapacity(66);
    EXPECT_EQ(&t[64], kept);
    EXPECT_EQ(t[65][1], 651.0f);
    t.setCapacity(300);
    EXPECT_EQ(&t[70], cut);
    EXPECT_EQ(t[70].data(), t.coordinates(70));
    EXPECT_EQ(t[70].getSize(), 2);
    fillSlots(t, 300, 7);
    EXPECT_EQ(t[70][0], 707.0f);
    EXPECT_EQ(t[299][1], 2998.0f);
    EXPECT_EQ(t[64][1], 648.0f);

    // Space 0: no elements to reach, empty vectors.
    VertexServer<int> flat(0, 5, 0, 0);
    EXPECT_EQ(flat.coordinates(4), nullptr);
    EXPECT_EQ(flat.getWidth(), 0);
    EXPECT_EQ(flat[4].getSize(), 0);
}

TEST(VertexServer, CopyOfAGrownServerIsIndependent) {
    VertexServer<int> s(2, 3, 0, 1);
    s.setSize(4);  // one slot at a time: spread over several blocks
    s.setSize(8);
    fillSlots(s, s.getCapacity(), 0);
    s.setSize(5);
    VertexServer<int> c(s);
    VertexServer<int> d(1, 1, 0, 0);
    d = s;
    for (VertexServer<int>* copy : {&c, &d}) {
        ASSERT_EQ(copy->getCapacity(), s.getCapacity());
        EXPECT_EQ(copy->getSize(), 5);
        EXPECT_EQ(copy->getSpace(), 2);
        for (int i = 0; i < s.getCapacity(); ++i) {
            EXPECT_NE((*copy)[i].data(), s[i].data());
            EXPECT_EQ((*copy)[i], s[i]) << i;
        }
    }
    fillSlots(s, s.getCapacity(), 1000);
    c[7][1] = -1;
    EXPECT_EQ(c[7][1], -1);
    EXPECT_EQ(d[7][1], 71);
    EXPECT_EQ(d[0][0], 0);
    EXPECT_EQ(s[7][1], 1071);
}

TEST(VertexServer, SlotVectorsCannotBeResized) {
    VertexServer<double> s(3, 2, 0, 0);
    fillSlots(s, 2, 1);
    Vector<double> two(2u), three(3u);
    two.fill(-1);
    three.fill(-2);
    const char* setSize = "void Vector<T>::setSize(const int)";
    const char* resized = "This is a shallow vector (cannot be resized)";
    struct Case {
        const char* name;
        std::function<void()> call;
        const char* where;
        const char* what;
    } cases[] = {
        {"setSize", [&] { s[0].setSize(4); }, setSize, resized},
        {"resize", [&] { s[0].resize(4); }, "void Vector<T>::resize(int)", resized},
        {"setZeros of another size", [&] { s[0].setZeros(5); }, setSize, resized},
        {"append", [&] { s[0].append(two); }, "void Vector<T>::append(const Vector&)", resized},
        {"prepend", [&] { s[0].prepend(two); }, "void Vector<T>::prepend(const Vector&)", resized},
        {"swap with another size", [&] { s[0].swap(two); }, "void Vector<T>::swap(Vector&)",
         "Vector size differ and at least one of them is shallow"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        expectError<UsageError>(c.call, c.where, c.what);
        EXPECT_EQ(s[0].getSize(), 3);
        EXPECT_EQ(s[0][0], 1.0);
        EXPECT_EQ(s[0][2], 3.0);
    }
    // The same size is fine: values go into the slot's storage.
    const double* at = s[0].data();
    s[0] = three;
    s[1].swap(three);
    EXPECT_EQ(s[0].data(), at);
    EXPECT_EQ(s[0][1], -2.0);
    EXPECT_EQ(s[1][1], -2.0);
    EXPECT_EQ(three[1], 12.0);
    // A copy of a slot is an ordinary vector.
    Vector<double> copy(s[1]);
    copy.setSize(7);
    EXPECT_EQ(copy.getSize(), 7);
}

TEST(VertexServer, SpaceZeroHoldsEmptySlots) {
    VertexServer<float> s(0, 3, 5, 0);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(s[i].getSize(), 0);
        EXPECT_EQ(s[i].data(), nullptr);
    }
    s.setSize(9);
    EXPECT_EQ(s[8].getSize(), 0);
    VertexServer<float> other(0, 4, 0, 0);
    s.append(other);
    EXPECT_EQ(s.getSize(), 13);
    VertexServer<float> c(s);
    EXPECT_EQ(c.getCapacity(), s.getCapacity());
    EXPECT_EQ(c[12].getSize(), 0);
    expectError<UsageError>([&] { s[0].setSize(1); }, "void Vector<T>::setSize(const int)",
                            "This is a shallow vector (cannot be resized)");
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

TEST(VertexServer, AppendGrowingIntoNewStorageKeepsEarlierSlots) {
    VertexServer<double> a(3, 4, 0, 1);
    fillSlots(a, 4, 0);
    const std::vector<SlotRecord> kept = record(a);
    VertexServer<double> b(3, 600, 0, 0);
    fillSlots(b, 600, 100000);
    a.append(b);
    a.append(b);
    ASSERT_EQ(a.getSize(), 1204);
    expectKept(a, kept);
    for (int i = 0; i < 600; ++i) {
        EXPECT_EQ(a[4 + i], b[i]);
        EXPECT_EQ(a[604 + i], b[i]);
    }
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

TEST(VertexServer, AppendPastTheIntRangeIsRefusedWithoutChange) {
    // Slots of space 0 hold no elements, so a server can count up to the
    // largest int of them; a total past it cannot be counted.
    const struct {
        int size;
        int added;
        bool fits;
    } cases[] = {
        {INT_MAX, 0, true},      {INT_MAX - 3, 3, true}, {INT_MAX - 3, 4, false},
        {INT_MAX, 1, false},     {1, INT_MAX, false},    {INT_MAX, INT_MAX, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.size << " + " << c.added);
        VertexServer<double> a(0, c.size, 0, 0);
        const VertexServer<double> b(0, c.added, 0, 0);
        if (c.fits) {
            a.append(b);
            EXPECT_EQ(a.getSize(), c.size + c.added);
        } else {
            EXPECT_THROW(a.append(b), std::bad_alloc);
            EXPECT_EQ(a.getSize(), c.size);
            EXPECT_EQ(a.getCapacity(), c.size);
        }
    }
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
