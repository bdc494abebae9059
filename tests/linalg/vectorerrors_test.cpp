// The error helpers that loops elsewhere raise in place of a vector or
// matrix operation: each must raise exactly what its operation raises.

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "linalg/vecmatmatrix.h"
#include "linalg/vecmatvector.h"
#include "support/sizeerror.h"

namespace {

// Where and what of the SizeError that f raises, "none" without one.
std::string raised(const std::function<void()>& f) {
    try {
        f();
    } catch (const SizeError& e) {
        return e.getWhere() + " | " + e.getWhat();
    }
    return "none";
}

TEST(OperationErrors, EachHelperRaisesWhatItsOperationRaises) {
    Vector<float> two(2), three(3);
    two.fill(1);
    three.fill(1);
    Matrix<float> m(2, 3);
    const struct {
        const char* label;
        std::function<void()> operation;
        void (*helper)();
    } cases[] = {
        {"operator+", [&] { two + three; }, vectorerrors::refuseSum},
        {"operator-", [&] { two - three; }, vectorerrors::refuseDifference},
        {"operator+=", [&] { two += three; }, vectorerrors::refuseAddition},
        {"operator-=", [&] { two -= three; }, vectorerrors::refuseSubtraction},
        {"scalarProduct", [&] { two.scalarProduct(three); }, vectorerrors::refuseScalarProduct},
        {"sdistance", [&] { two.sdistance(three); }, vectorerrors::refuseSdistance},
        {"paste", [&] { two.paste(0, three); }, vectorerrors::refusePaste},
        {"matrix times vector", [&] { m * two; }, matrixerrors::refuseVectorProduct},
    };
    for (const auto& c : cases) {
        const std::string expected = raised(c.operation);
        EXPECT_NE(expected, "none") << c.label;
        EXPECT_EQ(raised(c.helper), expected) << c.label;
    }
    // The texts themselves, as the operators' callers read them.
    EXPECT_EQ(raised(vectorerrors::refuseDifference),
              "Vector<T> Vector<T>::operator-(const Vector&) const | Incompatible vector dimensions");
    EXPECT_EQ(raised(vectorerrors::refuseSum), "Vector Vector<T>::operator+(const Vector&) const | Incompatible vector dimensions");
}

// The matrix operators raise the row operators' errors through the same
// helpers when a row was resized through operator[].
TEST(OperationErrors, MatrixRowsOfAnotherLength) {
    Matrix<double> a(2, 2), b(2, 2);
    a.setZeros();
    b.setZeros();
    b[1].setSize(3);
    EXPECT_EQ(raised([&] { a + b; }), raised(vectorerrors::refuseSum));
    EXPECT_EQ(raised([&] { a - b; }), raised(vectorerrors::refuseDifference));
    EXPECT_EQ(raised([&] { a += b; }), raised(vectorerrors::refuseAddition));
    EXPECT_EQ(raised([&] { a -= b; }), raised(vectorerrors::refuseSubtraction));
}

}  // namespace
