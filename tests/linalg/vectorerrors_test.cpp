// The error helpers that loops elsewhere raise in place of a vector or
// matrix operation: the operation and its helper raise the same SizeError,
// with the texts the operators' callers read.

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "common/errortesting.h"
#include "linalg/vecmatmatrix.h"
#include "linalg/vecmatvector.h"
#include "support/sizeerror.h"

using namespace testkit;

namespace {

// Element-wise operators report incompatible dimensions; scalarProduct and sdistance report
// different sizes.
const char* const kIncompatible = "Incompatible vector dimensions";
const char* const kDifferentSizes = "The two vectors have different sizes";

// Each case pairs an operation on mismatched sizes with the vectorerrors or matrixerrors helper
// that raises on its own. The helper is a plain function pointer taking no arguments, and both the
// operation and the helper must raise a SizeError with the same function and message texts.
TEST(OperationErrors, EachOperationAndItsHelperRaiseTheOperationsTexts) {
    Vector<float> two(2), three(3);
    two.fill(1);
    three.fill(1);
    Matrix<float> m(2, 3);
    const struct {
        const char* label;
        std::function<void()> operation;
        void (*helper)();
        const char* where;
        const char* what;
    } cases[] = {
        {"operator+", [&] { two + three; }, vectorerrors::refuseSum, "Vector Vector<T>::operator+(const Vector&) const",
         kIncompatible},
        {"operator-", [&] { two - three; }, vectorerrors::refuseDifference,
         "Vector<T> Vector<T>::operator-(const Vector&) const", kIncompatible},
        {"operator+=", [&] { two += three; }, vectorerrors::refuseAddition, "void Vector<T>::operator+=(const Vector&)",
         kIncompatible},
        {"operator-=", [&] { two -= three; }, vectorerrors::refuseSubtraction,
         "void Vector<T>::operator-=(const Vector&)", kIncompatible},
        {"scalarProduct", [&] { two.scalarProduct(three); }, vectorerrors::refuseScalarProduct,
         "T Vector<T>::scalarProduct(const Vector&) const", kDifferentSizes},
        {"sdistance", [&] { two.sdistance(three); }, vectorerrors::refuseSdistance,
         "T Vector<T>::sdistance(const Vector&) const", kDifferentSizes},
        {"paste", [&] { two.paste(0, three); }, vectorerrors::refusePaste, "Vector Vector<T>::paste(...)",
         "Vector to large to be pasted at specified position"},
        {"matrix times vector", [&] { m * two; }, matrixerrors::refuseVectorProduct,
         "Vector<T> Matrix<T>::operator*(const Vector<T>&)", "Incompatible vector and matrix dimensions"},
    };
    // labelled tags each expectation, so a failure names the case and whether the operation or the
    // helper failed.
    for (const auto& c : cases) {
        expectError<SizeError>(c.operation, c.where, c.what, labelled(std::string(c.label) + " itself"));
        expectError<SizeError>(c.helper, c.where, c.what, labelled(std::string(c.label) + " helper"));
    }
}

// The matrix operators raise the row operators' errors when a row was
// resized through operator[].
TEST(OperationErrors, MatrixRowsOfAnotherLength) {
    Matrix<double> a(2, 2), b(2, 2);
    a.setZeros();
    b.setZeros();
    // setZeros runs first, so the resize of row 1 is the only mismatch between a and b. Each
    // matrix operator must then raise the error of the Vector operator it applies to that row.
    b[1].setSize(3);
    const struct {
        const char* label;
        std::function<void()> call;
        const char* where;
    } cases[] = {
        {"a + b", [&] { a + b; }, "Vector Vector<T>::operator+(const Vector&) const"},
        {"a - b", [&] { a - b; }, "Vector<T> Vector<T>::operator-(const Vector&) const"},
        {"a += b", [&] { a += b; }, "void Vector<T>::operator+=(const Vector&)"},
        {"a -= b", [&] { a -= b; }, "void Vector<T>::operator-=(const Vector&)"},
    };
    // Every case expects the same incompatible-dimensions message and differs only in the function
    // text.
    for (const auto& c : cases) expectError<SizeError>(c.call, c.where, kIncompatible, labelled(c.label));
}

}  // namespace
