#include <gtest/gtest.h>

#include "common/builders.h"
#include "common/errortesting.h"
#include "linalg/vecmatvector.h"
#include "shape/vertexserver.h"
#include "support/sizeerror.h"

using namespace testkit;

// A slot holds exactly the server's space dimension: a vector of another
// length is refused and the slot keeps its values; one of that length is
// copied into the slot's own storage.
TEST(VertexServerSlots, AssignmentTakesOnlyTheSpaceDimension) {
    VertexServer<double> s(3, 2, 0, 0);
    VertexServer<double> flat(2, 1, 0, 0);
    for (int c = 0; c < 3; ++c) s[0][c] = 1 + c;
    flat[0][0] = flat[0][1] = 7;
    Vector<double> two(2u), four(4u), three(3u);
    two.fill(-1);
    four.fill(-1);
    three.fill(-2);
    const char* where = "VertexServer<T>::Slot& VertexServer<T>::Slot::operator=(const Vector<T>&)";
    const char* what = "Vector length differs from the server's space dimension";
    expectError<SizeError>([&] { s[0] = two; }, where, what);
    expectError<SizeError>([&] { s.vertex(0) = four; }, where, what);
    expectError<SizeError>([&] { s[0] = Vector<double>(); }, where, what);
    expectError<SizeError>([&] { s[0] = flat[0]; }, where, what);
    EXPECT_EQ(s[0][0], 1.0);
    EXPECT_EQ(s[0][2], 3.0);
    EXPECT_EQ(s[0].getSize(), 3);

    const double* at = s[0].data();
    s[0] = three;
    s[1] = s[0];
    EXPECT_EQ(s[0].data(), at);
    EXPECT_EQ(s[1][2], -2.0);
    // A copy of a slot is an ordinary vector that takes any length.
    auto copy = s[1];
    copy = four;
    EXPECT_EQ(copy.getSize(), 4);
    EXPECT_EQ(s[1].getSize(), 3);
}
