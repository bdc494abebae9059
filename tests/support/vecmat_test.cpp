#include <gtest/gtest.h>

#include "support/vecmat.h"

namespace {

// Each test runs in a process of its own, so the initial values are seen here.
TEST(VecmatTest, InitialSettings) {
    EXPECT_EQ(Vecmat::getIOWidth(), 7);
    EXPECT_EQ(Vecmat::getIOPrecision(), 2);
    EXPECT_EQ(Vecmat::getIOEpsilon(), 0.0f);
    EXPECT_FALSE(Vecmat::getIOTranspose());
}

TEST(VecmatTest, SettersStoreTheirArgumentUnchanged) {
    const int width = Vecmat::getIOWidth();
    const int precision = Vecmat::getIOPrecision();
    const float epsilon = Vecmat::getIOEpsilon();
    const bool transpose = Vecmat::getIOTranspose();

    Vecmat::setIOWidth(10);
    EXPECT_EQ(Vecmat::getIOWidth(), 10);
    EXPECT_EQ(Vecmat::__io_width, 10);
    Vecmat::setIOWidth(-3);  // no validation
    EXPECT_EQ(Vecmat::getIOWidth(), -3);
    Vecmat::setIOPrecision(0);
    EXPECT_EQ(Vecmat::__io_precision, 0);
    Vecmat::setIOEpsilon(1e-4f);
    EXPECT_EQ(Vecmat::getIOEpsilon(), 1e-4f);
    Vecmat::setIOTranspose(true);
    EXPECT_TRUE(Vecmat::__io_transpose);
    // The settings are independent of one another.
    EXPECT_EQ(Vecmat::getIOWidth(), -3);
    EXPECT_EQ(Vecmat::getIOPrecision(), 0);

    // Writing the variables is seen by the getters.
    Vecmat::__io_precision = 5;
    EXPECT_EQ(Vecmat::getIOPrecision(), 5);

    Vecmat::setIOWidth(width);
    Vecmat::setIOPrecision(precision);
    Vecmat::setIOEpsilon(epsilon);
    Vecmat::setIOTranspose(transpose);
}

}  // namespace
