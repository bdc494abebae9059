#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "common/builders.h"
#include "common/typelists.h"
#include "linalg/vecmatmaths.h"
#include "tests/linalg/decomp_testutil.h"

using namespace testkit;

namespace {

using namespace decomptest;

const long double kPi = 3.141592653589793238462643383279502884L;

template <typename T>
class Rotations : public ::testing::Test {};
TYPED_TEST_SUITE(Rotations, RealTypes);

TYPED_TEST(Rotations, PlaneRotationAndItsAngle) {
    using T = TypeParam;
    const long double tol = 8 * ulp<T>();
    EXPECT_LE(maxDiff(toRows(Maths::rotationMatrix<T>(0)), identity(2)), 0.0L);
    EXPECT_LE(maxDiff(toRows(Maths::rotationMatrix<T>(static_cast<T>(kPi / 2))),
                      Rows{{0, -1}, {1, 0}}),
              tol);
    // The angles stay inside (-3.1, 3.1), which lies within (-π, π), so the recovered angle can be
    // compared with the input without wrapping.
    for (long double a = -3.1L; a < 3.1L; a += 0.37L) {
        const Matrix<T> r = Maths::rotationMatrix<T>(static_cast<T>(a));
        const Rows R = toRows(r);
        EXPECT_LE(maxDiff(product(R, transposed(R, 2), 2), identity(2)), tol);
        EXPECT_NEAR(static_cast<double>(Maths::rotationAngle(r)), static_cast<double>(a),
                    static_cast<double>(tol * 4));
    }
}

TYPED_TEST(Rotations, AxisRotationsTurnCounterClockwise) {
    using T = TypeParam;
    const long double tol = 8 * ulp<T>();
    const T quarter = static_cast<T>(kPi / 2);
    // z: x axis to y axis; x: y axis to z axis; y: z axis to x axis.
    const struct {
        std::string name;
        Matrix<T> r;
        int from, to;
    } cases[] = {
        {"z", Maths::zRotationMatrix3D<T>(quarter), 0, 1},
        {"x", Maths::xRotationMatrix3D<T>(quarter), 1, 2},
        {"y", Maths::yRotationMatrix3D<T>(quarter), 2, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(static_cast<double>(c.r[i][c.from]), i == c.to ? 1.0 : 0.0,
                        static_cast<double>(tol));
        const Rows R = toRows(c.r);
        EXPECT_LE(maxDiff(product(R, transposed(R, 3), 3), identity(3)), tol);
    }
    // Each leaves its own axis unchanged, exactly.
    const T a = static_cast<T>(0.7L);
    EXPECT_EQ(Maths::xRotationMatrix3D<T>(a).getColumn(0)[0], T(1));
    EXPECT_EQ(Maths::xRotationMatrix3D<T>(a)[1][0], T(0));
    EXPECT_EQ(Maths::yRotationMatrix3D<T>(a)[1][1], T(1));
    EXPECT_EQ(Maths::zRotationMatrix3D<T>(a)[2][2], T(1));
}

// Rx(ax)·Ry(ay)·Rz(az) in long double from float angles.
Rows composed(float ax, float ay, float az) {
    const Rows x = toRows(Maths::xRotationMatrix3D<long double>(ax));
    const Rows y = toRows(Maths::yRotationMatrix3D<long double>(ay));
    const Rows z = toRows(Maths::zRotationMatrix3D<long double>(az));
    return product(product(x, y, 3), z, 3);
}

TEST(RotationDecomposition, KnownAngles) {
    float ax, ay, az;
    Maths::decomposeRotationMatrix3D(mat<float>(identity(3)), ax, ay, az);
    EXPECT_EQ(ax, 0.0f);
    EXPECT_EQ(ay, 0.0f);
    EXPECT_EQ(az, 0.0f);

    // mat<float> rounds the composed matrix to float, hence the 1e-5 tolerance on the recovered
    // angles.
    Maths::decomposeRotationMatrix3D(mat<float>(composed(0.3f, 0.2f, 0.1f)), ax, ay, az);
    EXPECT_NEAR(ax, 0.3f, 1e-5f);
    EXPECT_NEAR(ay, 0.2f, 1e-5f);
    EXPECT_NEAR(az, 0.1f, 1e-5f);

    // A half turn about x: ax = 0 and half turns for the two others.
    const Rows halfTurn = {{1, 0, 0}, {0, -1, 0}, {0, 0, -1}};
    Maths::decomposeRotationMatrix3D(mat<float>(halfTurn), ax, ay, az);
    EXPECT_EQ(ax, 0.0f);
    EXPECT_NEAR(std::fabs(ay), static_cast<float>(kPi), 1e-6f);
    EXPECT_NEAR(std::fabs(az), static_cast<float>(kPi), 1e-6f);
    // The returned angles must rebuild the half turn itself, whichever signs the two π angles
    // take.
    EXPECT_LE(maxDiff(composed(ax, ay, az), halfTurn), 1e-6L);
}

TEST(RotationDecomposition, RoundTripsThroughTheAxisRotations) {
    // Whatever angles come out, they must rebuild the same rotation.
    const Rows angles = randomRows(40, 3, 9);
    for (const auto& a : angles) {
        const float ax = static_cast<float>(a[0] * 3), ay = static_cast<float>(a[1] * 1.5L),
                    az = static_cast<float>(a[2] * 3);
        const Rows r = composed(ax, ay, az);
        float bx, by, bz;
        Maths::decomposeRotationMatrix3D(mat<float>(r), bx, by, bz);
        // Only the rebuilt matrix is compared, since different angle triples can describe the same
        // rotation.
        EXPECT_LE(maxDiff(composed(bx, by, bz), r), 1e-5L)
            << "angles " << ax << ", " << ay << ", " << az;
    }
}

TYPED_TEST(Rotations, VectorRounding) {
    using T = TypeParam;
    const Vector<T> v = vec<T>({T(-2.5), T(-0.5), T(0.5), T(2.5), T(1.49)});
    // Halves round upward: -2.5 becomes -2, -0.5 becomes 0, 0.5 becomes 1 and 2.5 becomes 3, and
    // the result holds ints.
    EXPECT_EQ(elements(Maths::fround(v)), (std::vector<int>{-2, 0, 1, 3, 1}));
    // With a step, each element goes to the nearest multiple of the step and keeps type T. For
    // example, 1.3 / 0.5 = 2.6 rounds to 3, giving 1.5, and -2.6 gives -1.5.
    const Vector<T> stepped = Maths::fround(vec<T>({T(1.3), T(-1.3), T(7.3)}), T(0.5));
    ASSERT_EQ(stepped.getSize(), 3);
    EXPECT_EQ(stepped[0], T(1.5));
    EXPECT_EQ(stepped[1], T(-1.5));
    EXPECT_EQ(stepped[2], T(7.5));
    // Empty input gives an empty result, with or without a step.
    EXPECT_EQ(Maths::fround(Vector<T>()).getSize(), 0);
    EXPECT_EQ(Maths::fround(Vector<T>(), T(2)).getSize(), 0);
}

}  // namespace
