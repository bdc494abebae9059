// The fast paths of the dense kernels (the Jacobi decomposition with its
// mirrored working copy and vector row updates, the blocked matrix product)
// must give exactly the values of the plain algorithms, rounding included: the
// command's output files are compared byte for byte across versions. Each
// test here runs the plain algorithm written out step by step and compares
// every bit of the results.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "common/builders.h"
#include "common/instructionsets.h"
#include "common/seededdata.h"
#include "common/typelists.h"
#include "linalg/rowkernels.h"
#include "linalg/vecmatmatrix.h"
#include "linalg/vecmatsquarematrix.h"
#include "plainjacobi.h"
#include "tests/linalg/decomp_testutil.h"

using namespace testkit;

namespace {

using seeded::Generator;
using testutil::plainJacobi;

using decomptest::sameBits;

// Symmetric test matrices of order n: a sample covariance of a few strong
// directions (the PCA's case, with clustered small eigenvalues), and a plain
// random symmetric matrix with a lower triangle that differs from the upper
// one (which the method ignores).
template <typename T>
std::vector<std::vector<T>> testMatrix(int n, int kind, std::uint32_t seed) {
    Generator rng(seed);
    std::vector<std::vector<T>> a(n, std::vector<T>(n, T(0)));
    if (kind == 0) {
        const int samples = n + 3;
        std::vector<std::vector<double>> x(samples, std::vector<double>(n));
        std::vector<double> mode1(n), mode2(n);
        for (int j = 0; j < n; ++j) {
            mode1[j] = rng.uniform();
            mode2[j] = rng.uniform();
        }
        for (auto& row : x) {
            const double w1 = 30 * rng.uniform(), w2 = 5 * rng.uniform();
            for (int j = 0; j < n; ++j) row[j] = w1 * mode1[j] + w2 * mode2[j] + 0.01 * rng.uniform();
        }
        for (int i = 0; i < n; ++i)
            for (int j = i; j < n; ++j) {
                T s = T(0);
                for (int k = 0; k < samples; ++k) s = s + static_cast<T>(x[k][i]) * static_cast<T>(x[k][j]);
                a[i][j] = a[j][i] = s / static_cast<T>(samples);
            }
    } else {
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j) a[i][j] = static_cast<T>(10 * rng.uniform());
    }
    return a;
}

template <typename T>
class JacobiRounding : public ::testing::Test {};
TYPED_TEST_SUITE(JacobiRounding, RealTypes);

TYPED_TEST(JacobiRounding, EveryBitAsThePlainMethod) {
    using T = TypeParam;
    testkit::forEachInstructionSet([&] {
        // Orders around the widths of the vector registers and of the blocks of
        // copied columns, a few larger ones, and both kinds of matrix.
        const int orders[] = {1, 2, 3, 5, 8, 15, 16, 17, 31, 33, 47, 64, 70};
        for (const int n : orders)
            for (int kind = 0; kind < 2; ++kind) {
                SCOPED_TRACE("n = " + std::to_string(n) + ", kind " + std::to_string(kind));
                const auto input = testMatrix<T>(n, kind, 11u + static_cast<std::uint32_t>(n));
                SquareMatrix<T> m(static_cast<unsigned>(n));
                for (int i = 0; i < n; ++i)
                    for (int j = 0; j < n; ++j) m(i, j) = input[i][j];
                Vector<T> d;
                SquareMatrix<T> v;
                m.eigenJacobi(d, v, true);

                std::vector<T> dRef;
                std::vector<std::vector<T>> vRef;
                plainJacobi(input, dRef, vRef);
                ASSERT_EQ(d.getSize(), n);
                ASSERT_EQ(v.getSize1(), n);
                int wrong = 0;
                for (int i = 0; i < n; ++i) {
                    if (!sameBits(d[i], dRef[i])) ++wrong;
                    for (int j = 0; j < n; ++j)
                        if (!sameBits(v(i, j), vRef[i][j])) ++wrong;
                }
                EXPECT_EQ(wrong, 0);
                // The input is left alone.
                for (int i = 0; i < n; ++i)
                    for (int j = 0; j < n; ++j) ASSERT_TRUE(sameBits(m(i, j), input[i][j]));
            }
    });
}

// The row kernels against their one-element formulas, on every instruction
// set this processor has, over lengths that leave every possible tail behind
// the wide blocks, on rows that start at odd offsets.
template <typename T>
class RowKernelRounding : public ::testing::Test {};
TYPED_TEST_SUITE(RowKernelRounding, RealTypes);

TYPED_TEST(RowKernelRounding, EveryBitAsOneElementAtATime) {
    testkit::forEachInstructionSet([&] {
        using T = TypeParam;
        Generator rng(3);
        const T s = static_cast<T>(0.3 * rng.uniform()), tau = static_cast<T>(0.2 * rng.uniform());
        const T scale = static_cast<T>(rng.uniform());
        for (int n = 0; n <= 40; ++n) {
            SCOPED_TRACE("n = " + std::to_string(n));
            std::vector<T> x(n + 1), y(n + 1);
            for (int j = 0; j <= n; ++j) {
                x[j] = static_cast<T>(100 * rng.uniform());
                y[j] = static_cast<T>(rng.uniform() * 1e-3);
            }
            std::vector<T> x1 = x, y1 = y, y2 = y;
            rowkernels::rotate(x1.data() + 1, y1.data() + 1, n, s, tau);
            rowkernels::addScaled(y2.data() + 1, scale, x.data() + 1, n);
            EXPECT_TRUE(sameBits(x1[0], x[0]) && sameBits(y1[0], y[0]) && sameBits(y2[0], y[0]));
            for (int j = 1; j <= n; ++j) {
                const T g = x[j], h = y[j];
                const T xr = g - s * (h + g * tau);
                const T yr = h + s * (g - h * tau);
                const T ar = h + scale * g;
                EXPECT_TRUE(sameBits(x1[j], xr) && sameBits(y1[j], yr)) << "rotate at " << j;
                EXPECT_TRUE(sameBits(y2[j], ar)) << "addScaled at " << j;
            }
        }
    });
}

// The matrix product against the i-j-k triple loop with a running sum that
// starts at 0, element by element.
template <typename T>
class ProductRounding : public ::testing::Test {};
TYPED_TEST_SUITE(ProductRounding, RealTypes);

TYPED_TEST(ProductRounding, EveryBitAsTheTripleLoop) {
    using T = TypeParam;
    const int shapes[][3] = {{1, 1, 1}, {3, 5, 2}, {7, 33, 17}, {20, 300, 19}, {16, 1200, 40}};
    Generator rng(5);
    for (const auto& sh : shapes) {
        const int n = sh[0], p = sh[1], r = sh[2];
        SCOPED_TRACE(std::to_string(n) + " x " + std::to_string(p) + " x " + std::to_string(r));
        Matrix<T> a(n, p), b(p, r);
        for (int i = 0; i < n; ++i)
            for (int k = 0; k < p; ++k) a(i, k) = static_cast<T>(rng.uniform() * 1e3);
        for (int k = 0; k < p; ++k)
            for (int j = 0; j < r; ++j) b(k, j) = static_cast<T>(rng.uniform());
        const Matrix<T> c = a * b;
        int wrong = 0;
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < r; ++j) {
                T sum = T(0);
                for (int k = 0; k < p; ++k) sum = sum + a(i, k) * b(k, j);
                if (!sameBits(c(i, j), sum)) ++wrong;
            }
        EXPECT_EQ(wrong, 0);
    }
}

}  // namespace
