#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <iterator>
#include <limits>
#include <string>
#include <type_traits>
#include <typeinfo>
#include <utility>
#include <vector>

#include "common/builders.h"
#include "common/errortesting.h"
#include "common/seededdata.h"
#include "common/typelists.h"
#include "linalg/vecmatmatrix.h"
#include "linalg/vecmatsquarematrix.h"
#include "support/matherror.h"
#include "support/sizeerror.h"
#include "support/typeerror.h"
#include "tests/linalg/decomp_testutil.h"
#include "tests/linalg/plainsvd.h"

using namespace testkit;

namespace {

using namespace decomptest;

// Hard inputs, as exact long double rows converted to each element type.
std::vector<Case> hardCases() {
    auto scaled = [](Rows r, long double f) {
        for (auto& row : r)
            for (auto& x : row) x *= f;
        return r;
    };
    const long double h = 0.5L;
    // Orthogonal 4 x 4 (half a Hadamard matrix): every singular value is 1.
    const Rows hadamard = {{h, h, h, h}, {h, -h, h, -h}, {h, h, -h, -h}, {h, -h, -h, h}};
    // Q·diag(1, 1 + 1e-4, 1 - 1e-4, 2)·Qᵀ: nearly repeated values, full matrix.
    Rows nearly(4, std::vector<long double>(4, 0.0L));
    const long double d[4] = {1.0L, 1.0L + 1e-4L, 1.0L - 1e-4L, 2.0L};
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            for (int k = 0; k < 4; ++k) nearly[i][j] += hadamard[i][k] * d[k] * hadamard[j][k];
    Rows rankDeficient = randomRows(5, 3, 7);
    for (auto& row : rankDeficient) row[1] = 2 * row[0];
    Rows graded = randomRows(4, 4, 11);
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) graded[i][j] *= std::pow(1e-3L, i + j);
    return {
        {"1x1 negative", {{-3}}, 1},
        {"1x1 zero", {{0}}, 1},
        {"2x2 diagonal", {{1, 0}, {0, 3}}, 2},
        {"2x2 general", {{4, 0}, {3, -5}}, 2},
        {"2x2 zero", {{0, 0}, {0, 0}}, 2},
        {"3x2 zero", {{0, 0}, {0, 0}, {0, 0}}, 2},
        {"3x3 identity", identity(3), 3},
        {"column 3 4", {{3}, {4}}, 1},
        {"3x2 one to six", {{1, 2}, {3, 4}, {5, 6}}, 2},
        {"rank one 2x2", {{1, 1}, {1, 1}}, 2},
        {"repeated values", hadamard, 4},
        {"nearly repeated values", nearly, 4},
        {"rank deficient 5x3", rankDeficient, 3},
        {"zero row and column", {{1, 0, 2}, {0, 0, 0}, {3, 0, 4}}, 3},
        {"graded", graded, 4},
        {"tall random 7x4", randomRows(7, 4, 1), 4},
        {"square random 6x6", randomRows(6, 6, 2), 6},
        {"tall random 9x5", randomRows(9, 5, 3), 5},
        {"large scale", scaled(randomRows(5, 4, 4), 1e12L), 4},
        {"tiny scale", scaled(randomRows(5, 4, 5), 1e-12L), 4},
        {"already bidiagonal", {{1, 2, 0}, {0, 3, 4}, {0, 0, 5}}, 3},
        {"no columns", {{}, {}, {}}, 0},
        {"empty", {}, 0},
    };
}

template <typename T>
class SvdProperties : public ::testing::Test {};
TYPED_TEST_SUITE(SvdProperties, RealTypes);

TYPED_TEST(SvdProperties, HoldOnHardInputs) {
    for (const Case& c : hardCases()) checkSvd(mat<TypeParam>(c.rows, c.columns), c.name);
}

TYPED_TEST(SvdProperties, HoldOnManyRandomShapes) {
    unsigned seed = 100;
    for (int n = 1; n <= 8; ++n)
        for (int p = 1; p <= n; ++p) {
            ++seed;
            checkSvd(mat<TypeParam>(randomRows(n, p, seed)),
                     std::to_string(n) + "x" + std::to_string(p) + " seed " + std::to_string(seed));
        }
}

TYPED_TEST(SvdProperties, RankDeficientMatrixHasNegligibleValues) {
    using T = TypeParam;
    // Rank 2: the third column is the sum of the first two.
    Rows r = randomRows(6, 3, 21);
    for (auto& row : r) row[2] = row[0] + row[1];
    const Matrix<T> a = mat<T>(r);
    const Vector<T> s = a.svd(nullptr, nullptr);
    int small = 0;
    for (int k = 0; k < 3; ++k)
        if (s[k] <= svdTolerance<T>(6, 3) * frobenius(r)) ++small;
    EXPECT_EQ(small, 1);
}

TYPED_TEST(SvdProperties, PseudoInverseSatisfiesMoorePenrose) {
    using T = TypeParam;
    Rows rankDeficient = randomRows(5, 3, 31);
    for (auto& row : rankDeficient) row[2] = row[0] - row[1];
    const Case cases[] = {
        {"tall random", randomRows(6, 4, 30), 4},
        {"square random", randomRows(4, 4, 32), 4},
        {"rank deficient", rankDeficient, 3},
        {"rank one", {{1, 1}, {1, 1}}, 2},
        {"zero", {{0, 0}, {0, 0}, {0, 0}}, 2},
        {"1x1", {{-3}}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        expectMoorePenrose(mat<T>(c.rows, c.columns));
    }
}

TYPED_TEST(SvdProperties, SolveGivesLeastSquaresSolution) {
    using T = TypeParam;
    // Over-determined: the residual of the solution is orthogonal to the
    // columns (the normal equations Aᵀ·(A·x - b) = 0).
    const Rows A = randomRows(8, 3, 40);
    const Rows B = randomRows(8, 1, 41);
    std::vector<long double> b(8);
    for (int i = 0; i < 8; ++i) b[i] = B[i][0];
    const Vector<T> x = mat<T>(A).solve(vec<T>(b));
    ASSERT_EQ(x.getSize(), 3);
    std::vector<long double> residual(8);
    for (int i = 0; i < 8; ++i) {
        residual[i] = -b[i];
        for (int j = 0; j < 3; ++j) residual[i] += A[i][j] * x[j];
    }
    for (int j = 0; j < 3; ++j) {
        long double g = 0;
        for (int i = 0; i < 8; ++i) g += A[i][j] * residual[i];
        EXPECT_NEAR(static_cast<double>(g), 0.0, static_cast<double>(10 * svdTolerance<T>(8, 3)))
            << "column " << j;
    }

    // A consistent square system is solved exactly.
    const Matrix<T> square = mat<T>({{2, 1, 0}, {1, 3, 1}, {0, 1, 4}});
    const Vector<T> y = square.solve(vec<T>({3, 5, 5}));
    for (int j = 0; j < 3; ++j) EXPECT_NEAR(static_cast<double>(y[j]), 1.0, 1e-5);

    // Rank deficient: the minimum-norm solution of [[1, 1], [1, 1]]·x = (2, 2).
    const Vector<T> z = mat<T>({{1, 1}, {1, 1}}).solve(vec<T>({2, 2}));
    EXPECT_NEAR(static_cast<double>(z[0]), 1.0, 1e-5);
    EXPECT_NEAR(static_cast<double>(z[1]), 1.0, 1e-5);
}

TYPED_TEST(SvdProperties, NonFiniteInputIsRefusedBeforeIterating) {
    using T = TypeParam;
    const T values[] = {std::numeric_limits<T>::quiet_NaN(), std::numeric_limits<T>::infinity(),
                        -std::numeric_limits<T>::infinity()};
    for (T bad : values) {
        Matrix<T> a = mat<T>({{1, 2}, {3, 4}, {5, 6}});
        a[2][1] = bad;
        SquareMatrix<T> U = square<T>({{7}});
        SCOPED_TRACE(bad);
        const std::string svd = "Vector<T> Matrix<T>::svd(...) const";
        const std::string what = "Matrix contains NaN or infinite values";
        expectError<MathError>([&] { a.svd(&U, nullptr); }, svd, what);
        EXPECT_EQ(U.getSize1(), 1) << "U was touched";
        // The callers pass it on as a plain Exception with their entry.
        expectError<Exception>([&] { a.pinverse(); }, svd, what,
                               withCalls({"Matrix<T> Matrix<T>::pinverse() const"}));
    }
}

// ---------------------------------------------------------------------------
// Stalls of the regular shift, and bit-identity wherever it finishes.

// The iteration budget within which the regular shift must finish.
long plainBudget(int p) { return 100L * p; }

// 2·Q with Q orthogonal, made by one pass of Gram-Schmidt in T from uniform
// values of a fixed seed: every singular value is 2 up to the orthogonality
// that this pass reaches in T, which is where the regular shift cycles.
template <typename T>
Rows twiceOrthogonal(int n, unsigned seed) {
    seeded::Generator gen(seed);
    std::vector<std::vector<T>> q(n, std::vector<T>(n));
    for (auto& row : q)
        for (T& x : row) x = static_cast<T>(gen.uniform());
    for (int j = 0; j < n; ++j) {
        for (int k = 0; k < j; ++k) {
            T dot = 0;
            for (int i = 0; i < n; ++i) dot += q[i][j] * q[i][k];
            for (int i = 0; i < n; ++i) q[i][j] -= dot * q[i][k];
        }
        T norm = 0;
        for (int i = 0; i < n; ++i) norm += q[i][j] * q[i][j];
        norm = std::sqrt(norm);
        for (int i = 0; i < n; ++i) q[i][j] /= norm;
    }
    Rows r(n, std::vector<long double>(n));
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) r[i][j] = 2 * static_cast<long double>(q[i][j]);
    return r;
}

// Q1·diag(values)·Q2ᵀ for an n x p matrix whose values, drawn from 1, 2 and
// 3, repeat; Q1 and Q2 as in twiceOrthogonal, in T.
template <typename T>
Rows repeatedValues(int n, int p, unsigned seed) {
    auto orthogonal = [](int m, unsigned s) {
        Rows q = twiceOrthogonal<T>(m, s);
        for (auto& row : q)
            for (auto& x : row) x /= 2;
        return q;
    };
    const Rows q1 = orthogonal(n, seed), q2 = orthogonal(p, seed + 1);
    seeded::Generator gen(seed + 2);
    std::vector<long double> values(p);
    for (auto& v : values) v = static_cast<long double>(1 + gen.bits() % 3);
    Rows r(n, std::vector<long double>(p, 0.0L));
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < p; ++j)
            for (int k = 0; k < p; ++k) r[i][j] += q1[i][k] * values[k] * q2[j][k];
    return r;
}

template <typename T>
testutil::PlainRows<T> plainRows(const Matrix<T>& a) {
    testutil::PlainRows<T> r(a.getSize1(), std::vector<T>(a.getSize2()));
    for (int i = 0; i < a.getSize1(); ++i)
        for (int j = 0; j < a.getSize2(); ++j) r[i][j] = a[i][j];
    return r;
}

// Whether the regular iteration, written out step by step, stalls on a.
template <typename T>
bool plainStalls(const Matrix<T>& a) {
    std::vector<T> s;
    return !testutil::plainSvd<T>(plainRows(a), s, nullptr, nullptr, plainBudget(a.getSize2()));
}

template <typename T>
class SvdStalls : public ::testing::Test {};
TYPED_TEST_SUITE(SvdStalls, RealTypes);

TYPED_TEST(SvdStalls, TwiceAnOrthogonalMatrixDecomposes) {
    using T = TypeParam;
    int stalls = 0;
    for (int n = 8; n <= 40; ++n)
        for (unsigned seed = 0; seed < 10; ++seed) {
            const Matrix<T> a = mat<T>(twiceOrthogonal<T>(n, 1000 * n + seed));
            const std::string name = "order " + std::to_string(n) + " seed " + std::to_string(seed);
            if (plainStalls(a)) ++stalls;
            checkSvd(a, name);
        }
    // The inputs do reach the stall.
    EXPECT_GT(stalls, 0);
}

TYPED_TEST(SvdStalls, RepeatedSingularValuesDecompose) {
    using T = TypeParam;
    // A sweep of small cases, then seeds on which the regular shift
    // stalls in double or long double on a block whose superdiagonal is
    // tiny (there the exceptional step must first clear the rounding
    // residues off the band).
    struct Input {
        int n, p;
        unsigned seed;
    };
    std::vector<Input> inputs;
    for (int p = 4; p <= 12; ++p)
        for (int extra : {0, 3})
            for (unsigned seed = 0; seed < 4; ++seed)
                inputs.push_back({p + extra, p, 100 * static_cast<unsigned>(p) + seed});
    const Input stalling[] = {{16, 16, 1615}, {20, 17, 1722}, {18, 18, 1851}, {21, 21, 2133}, {25, 22, 2217},
                              {26, 23, 2344}, {28, 25, 2505}, {26, 26, 2610}, {29, 26, 2619}, {27, 27, 2704},
                              {31, 28, 2813}, {33, 30, 3003}, {22, 19, 1937}, {21, 21, 2123}, {30, 27, 2729},
                              {29, 29, 2900}, {29, 29, 2923}, {32, 29, 2940}, {30, 30, 3058}};
    inputs.insert(inputs.end(), std::begin(stalling), std::end(stalling));
    int stalls = 0;
    for (const Input& in : inputs) {
        const Matrix<T> a = mat<T>(repeatedValues<T>(in.n, in.p, in.seed));
        if (plainStalls(a)) ++stalls;
        checkSvd(a, std::to_string(in.n) + "x" + std::to_string(in.p) + " seed " +
                        std::to_string(in.seed));
    }
    // float rounds these inputs to matrices on which the regular shift
    // finishes.
    if (!std::is_same<T, float>::value) {
        EXPECT_GT(stalls, 0);
    }
}

// Wherever the step-by-step iteration finishes within its budget, the
// decomposition gives the same bits: values, U and V.
template <typename T>
void expectSameBitsAsPlain(const Matrix<T>& a, const std::string& name, int& compared) {
    SCOPED_TRACE(name);
    std::vector<T> sRef;
    testutil::PlainRows<T> uRef, vRef;
    if (!testutil::plainSvd(plainRows(a), sRef, &uRef, &vRef, plainBudget(a.getSize2()))) return;
    ++compared;
    SquareMatrix<T> U, V;
    const Vector<T> s = a.svd(&U, &V);
    int wrong = 0;
    for (int k = 0; k < a.getSize2(); ++k)
        if (!sameBits(s[k], sRef[k])) ++wrong;
    for (int i = 0; i < a.getSize1(); ++i)
        for (int j = 0; j < a.getSize1(); ++j)
            if (!sameBits(U[i][j], uRef[i][j])) ++wrong;
    for (int i = 0; i < a.getSize2(); ++i)
        for (int j = 0; j < a.getSize2(); ++j)
            if (!sameBits(V[i][j], vRef[i][j])) ++wrong;
    EXPECT_EQ(wrong, 0);
}

TYPED_TEST(SvdStalls, BitIdenticalToTheStepByStepMethodWhereItFinishes) {
    using T = TypeParam;
    int compared = 0, total = 0;
    unsigned seed = 500;
    for (int n = 1; n <= 14; ++n)
        for (int p = 1; p <= n; ++p)
            for (int r = 0; r < 3; ++r, ++total, ++seed)
                expectSameBitsAsPlain(mat<T>(randomRows(n, p, seed)),
                                      std::to_string(n) + "x" + std::to_string(p) + " seed " +
                                          std::to_string(seed),
                                      compared);
    for (int n = 8; n <= 24; ++n)
        for (unsigned s = 0; s < 6; ++s, ++total)
            expectSameBitsAsPlain(mat<T>(twiceOrthogonal<T>(n, 1000 * n + s)),
                                  "2Q order " + std::to_string(n) + " seed " + std::to_string(s),
                                  compared);
    for (int p = 4; p <= 16; ++p)
        for (unsigned s = 0; s < 4; ++s, ++total)
            expectSameBitsAsPlain(mat<T>(repeatedValues<T>(p + 3, p, 100 * p + 30 + s)),
                                  "repeated " + std::to_string(p) + " seed " + std::to_string(s),
                                  compared);
    // Nearly every input finishes within the budget and is compared.
    EXPECT_GT(compared, total * 9 / 10);
}

// The left factor is made a band of columns at a time: tall matrices, whose
// factor spans several bands and ends inside one, still give the factors of
// the step-by-step method bit for bit.
TYPED_TEST(SvdStalls, TallMatricesBitIdenticalToTheStepByStepMethod) {
    using T = TypeParam;
    const int shapes[][2] = {{65, 1}, {70, 3}, {128, 4}, {130, 6}, {200, 2}, {90, 90}};
    int compared = 0;
    unsigned seed = 900;
    for (const auto& shape : shapes)
        expectSameBitsAsPlain(mat<T>(randomRows(shape[0], shape[1], ++seed)),
                              std::to_string(shape[0]) + "x" + std::to_string(shape[1]), compared);
    EXPECT_EQ(compared, static_cast<int>(std::size(shapes)));
}

// pinverse and solve apply the left reflections in factored form and never
// make svd's n by n left factor; their results must be those of the literal
// steps on svd's full factors up to rounding: tol = eps·(n·max(s)), the rows
// of U divided by their values (or zeroed), then the products with V.
TYPED_TEST(SvdStalls, PseudoInverseAndSolveFollowTheFullFactors) {
    using T = TypeParam;
    Rows rankDeficient = randomRows(80, 4, 950);
    for (auto& row : rankDeficient) row[3] = row[0] - row[2];
    const Case cases[] = {
        {"1x1", {{-3}}, 1},
        {"3x2 one to six", {{1, 2}, {3, 4}, {5, 6}}, 2},
        {"zero", {{0, 0}, {0, 0}, {0, 0}}, 2},
        {"square random", randomRows(6, 6, 951), 6},
        {"tall random", randomRows(150, 5, 952), 5},
        {"tall rank deficient", rankDeficient, 4},
        {"square over several bands", randomRows(70, 70, 953), 70},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Matrix<T> a = mat<T>(c.rows, c.columns);
        const int n = a.getSize1(), p = a.getSize2();
        const Rows bRows = randomRows(1, n, 960);
        const Vector<T> b = vec<T>(bRows[0]);
        SquareMatrix<T> U, V;
        const Vector<T> s = a.svd(&U, &V);
        T largest = s[0];
        for (int k = 1; k < p; ++k)
            if (s[k] > largest) largest = s[k];
        const T tol = Vector<T>::epsilon() * (static_cast<T>(n) * largest);
        std::vector<std::vector<T>> m(p, std::vector<T>(n));
        std::vector<T> y(p);
        for (int j = 0; j < p; ++j) {
            const bool zero = tol > s[j] || s[j] == 0;
            T dot = 0;
            for (int i = 0; i < n; ++i) {
                m[j][i] = zero ? T(0) : U[j][i] / s[j];
                dot = dot + U[j][i] * b[i];
            }
            y[j] = zero ? T(0) : dot / s[j];
        }
        const Matrix<T> x = a.pinverse();
        const Vector<T> solution = a.solve(b);
        ASSERT_EQ(x.getSize1(), p);
        ASSERT_EQ(x.getSize2(), n);
        ASSERT_EQ(solution.getSize(), p);
        Rows xRef(p, std::vector<long double>(n)), solutionRef(p, std::vector<long double>(1));
        for (int r = 0; r < p; ++r) {
            for (int k = 0; k < p; ++k) solutionRef[r][0] += static_cast<long double>(V[r][k]) * y[k];
            for (int i = 0; i < n; ++i)
                for (int k = 0; k < p; ++k) xRef[r][i] += static_cast<long double>(V[r][k]) * m[k][i];
        }
        Rows solutionRows(p, std::vector<long double>(1));
        for (int r = 0; r < p; ++r) solutionRows[r][0] = solution[r];
        const long double bound = svdTolerance<T>(n, p);
        EXPECT_LE(maxDiff(toRows(x), xRef), bound * frobenius(xRef)) << "pinverse";
        EXPECT_LE(maxDiff(solutionRows, solutionRef), bound * frobenius(solutionRef)) << "solve";
    }
}

// ---------------------------------------------------------------------------
// Hand-computed cases, including the order in which the values come out.

template <typename T>
void expectMatrixNear(const Matrix<T>& m, const Rows& expected, double tol) {
    ASSERT_EQ(m.getSize1(), static_cast<int>(expected.size()));
    for (int i = 0; i < m.getSize1(); ++i) {
        ASSERT_EQ(m.getSize2(), static_cast<int>(expected[i].size()));
        for (int j = 0; j < m.getSize2(); ++j)
            EXPECT_NEAR(static_cast<double>(m[i][j]), static_cast<double>(expected[i][j]), tol)
                << "(" << i << ", " << j << ")";
    }
}

TYPED_TEST(SvdProperties, KnownDecompositions) {
    using T = TypeParam;
    const double tol = 1e-5;
    struct Known {
        std::string name;
        Rows a;
        std::vector<long double> s;
        Rows U, V;
    };
    const Known cases[] = {
        {"1x1 negative", {{-3}}, {3}, {{-1}}, {{1}}},
        {"diagonal keeps its order", {{1, 0}, {0, 3}}, {1, 3}, identity(2), identity(2)},
        {"negative diagonal flips a row of U", {{-2, 0}, {0, 1}}, {2, 1}, {{-1, 0}, {0, 1}},
         identity(2)},
        {"column 3 4", {{3}, {4}}, {5}, {{0.6L, 0.8L}, {0.8L, -0.6L}}, {{1}}},
        {"zero", {{0, 0}, {0, 0}}, {0, 0}, identity(2), identity(2)},
    };
    for (const Known& c : cases) {
        SCOPED_TRACE(c.name);
        SquareMatrix<T> U, V;
        const Vector<T> s = mat<T>(c.a).svd(&U, &V);
        ASSERT_EQ(s.getSize(), static_cast<int>(c.s.size()));
        for (int k = 0; k < s.getSize(); ++k)
            EXPECT_NEAR(static_cast<double>(s[k]), static_cast<double>(c.s[k]), tol);
        expectMatrixNear(U, c.U, tol);
        expectMatrixNear(V, c.V, tol);
    }
}

TYPED_TEST(SvdProperties, KnownPseudoInverses) {
    using T = TypeParam;
    expectMatrixNear(mat<T>({{-3}}).pinverse(), {{-1.0L / 3}}, 1e-6);
    expectMatrixNear(mat<T>({{1, 2}, {3, 4}, {5, 6}}).pinverse(),
                     {{-4.0L / 3, -1.0L / 3, 2.0L / 3}, {13.0L / 12, 1.0L / 3, -5.0L / 12}}, 1e-5);
    expectMatrixNear(mat<T>({{1, 1}, {1, 1}}).pinverse(), {{0.25, 0.25}, {0.25, 0.25}},
                     1e-6);
    expectMatrixNear(mat<T>({{0, 0}, {0, 0}}).pinverse(), {{0, 0}, {0, 0}}, 0);
    const Vector<T> zero = mat<T>({{0, 0}, {0, 0}}).solve(vec<T>({1, 2}));
    ASSERT_EQ(zero.getSize(), 2);
    EXPECT_EQ(zero[0], T(0));
    EXPECT_EQ(zero[1], T(0));
}

TYPED_TEST(SvdProperties, MatrixWithoutColumnsGivesEmptyResults) {
    using T = TypeParam;
    const Matrix<T> a(3, 0);
    SquareMatrix<T> U, V;
    EXPECT_EQ(a.svd(&U, &V).getSize(), 0);
    expectMatrixNear(U, identity(3), 0);
    EXPECT_EQ(V.getSize1(), 0);
    const Matrix<T> x = a.pinverse();
    EXPECT_EQ(x.getSize1(), 0);
    EXPECT_EQ(x.getSize2(), 3);
    EXPECT_EQ(a.solve(vec<T>({1, 2, 3})).getSize(), 0);
    expectError<SizeError>([&] { a.solve(vec<T>({1, 2})); }, "Vector<T> Matrix<T>::solve(...) const",
                           "The two vectors have different sizes");
}

// ---------------------------------------------------------------------------
// Errors.

TEST(SvdErrors, WideMatrixIsRefused) {
    const Matrix<double> wide = mat<double>({{1, 2, 3}, {4, 5, 6}});
    SquareMatrix<double> U = square<double>({{9}});
    const std::string svd = "Vector<T> Matrix<T>::svd(...) const";
    const std::string what = "Cannot perform svd of (n,p) matrix with p > n";
    expectError<SizeError>([&] { wide.svd(&U, nullptr); }, svd, what);
    EXPECT_EQ(U[0][0], 9.0) << "U was touched";

    const struct {
        std::string call;
        std::function<void()> run;
    } callers[] = {
        {"Matrix<T> Matrix<T>::pinverse() const", [&] { wide.pinverse(); }},
        {"Vector<T> Matrix<T>::solve(...) const", [&] { wide.solve(vec<double>({1, 2})); }},
    };
    for (const auto& c : callers)
        expectError<Exception>(c.run, svd, what, labelled(c.call).withCalls({c.call}));
}

TEST(SvdStalls, FiniteValuesWhoseSquaresOverflowDecompose) {
    // In float the squares of these values overflow in the bidiagonalisation
    // and the shifts: 1e18 gave wrong values, larger scales no convergence.
    const std::vector<std::vector<long double>> rows = {{1, 2, 3}, {4, -5, 6}, {7, 8, -9.5L}};
    const Vector<float> plain = mat<float>(rows).svd(nullptr, nullptr);
    for (const float scale : {1e18f, 1e20f, 1e37f}) {
        SCOPED_TRACE(scale);
        Matrix<float> a = mat<float>(rows);
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) a[i][j] *= scale;
        checkSvd(a, "a 3 x 3 matrix scaled up");
        const Vector<float> s = a.svd(nullptr, nullptr);
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(s[k] / scale, plain[k], 1e-5f * plain[0]) << "s" << k;
        // The least-squares solve goes through: A·x = b for this regular matrix.
        const Vector<float> b = vec<float>({scale, 2 * scale, 3 * scale});
        const Vector<float> x = a.solve(b);
        for (int i = 0; i < 3; ++i) {
            long double ax = 0;
            for (int j = 0; j < 3; ++j) ax += static_cast<long double>(a[i][j]) * x[j];
            EXPECT_NEAR(static_cast<double>(ax / scale), static_cast<double>(b[i] / scale), 1e-4) << "row " << i;
        }
        // So does the pseudo-inverse: pinv(A)·A = I.
        const Matrix<float> pinv = a.pinverse();
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) {
                long double e = 0;
                for (int k = 0; k < 3; ++k) e += static_cast<long double>(pinv[i][k]) * a[k][j];
                EXPECT_NEAR(static_cast<double>(e), i == j ? 1.0 : 0.0, 1e-4) << i << ", " << j;
            }
    }
}

// ---------------------------------------------------------------------------
// Matrices of tiny magnitude: the squares that the bidiagonalisation and the
// shifts form leave the normal range of T.

template <typename T>
Rows scaledBy(Rows r, long double f) {
    for (auto& row : r)
        for (auto& x : row) x *= f;
    return r;
}

// Scales of T's own range: the squares of the elements subnormal, the
// squares vanishing, the elements themselves subnormal; and a decimal scale
// well inside the second.
template <typename T>
std::vector<std::pair<std::string, long double>> tinyScales() {
    const long double smallest = std::numeric_limits<T>::min();
    const long double tiniest = std::numeric_limits<T>::denorm_min();
    const long double decimal = std::is_same<T, float>::value ? 1e-30L : std::is_same<T, double>::value ? 1e-200L : 1e-3000L;
    return {{"squares subnormal", std::sqrt(smallest) / 16},
            {"squares vanish", std::sqrt(tiniest) / 16},
            {"decimal", decimal},
            {"subnormal elements", smallest / 16}};
}

TYPED_TEST(SvdProperties, HoldOnTinyScales) {
    using T = TypeParam;
    Rows rankDeficient = randomRows(5, 3, 70);
    for (auto& row : rankDeficient) row[2] = row[0] + row[1];
    const Case cases[] = {
        {"3x2 one to six", {{1, 2}, {3, 4}, {5, 6}}, 2},
        {"tall random 7x4", randomRows(7, 4, 71), 4},
        {"square random 6x6", randomRows(6, 6, 72), 6},
        {"rank deficient 5x3", rankDeficient, 3},
        {"graded column", {{1, 1e-3L}, {1e-3L, 1e-6L}, {2, 3}}, 2},
    };
    for (const auto& scale : tinyScales<T>())
        for (const Case& c : cases)
            checkSvd(mat<T>(scaledBy<T>(c.rows, scale.second), c.columns), c.name + ", " + scale.first);
}

// The values scale with the matrix: [[1, 2], [3, 4]]·c has the singular
// values c·sqrt(15 ± sqrt(221)), the roots of s⁴ - 30·s² + 4 = 0.
TYPED_TEST(SvdProperties, TinyMatrixHasTheValuesOfItsScale) {
    using T = TypeParam;
    const long double big = std::sqrt(15 + std::sqrt(221.0L)), small = std::sqrt(15 - std::sqrt(221.0L));
    for (const auto& scale : tinyScales<T>()) {
        SCOPED_TRACE(scale.first);
        const long double c = scale.second;
        const Matrix<T> a = mat<T>(scaledBy<T>({{1, 2}, {3, 4}}, c));
        const Vector<T> s = a.svd(nullptr, nullptr);
        ASSERT_EQ(s.getSize(), 2);
        const long double lo = std::min<long double>(s[0], s[1]) / c, hi = std::max<long double>(s[0], s[1]) / c;
        const long double tol = 100 * ulp<T>();
        EXPECT_LE(std::fabs(hi / big - 1), tol) << static_cast<double>(hi);
        EXPECT_LE(std::fabs(lo / small - 1), tol) << static_cast<double>(lo);
    }
}

// [[1, 2], [3, 4]]·x = (1, 1) has the solution (-1, 1); the matrix and b
// scaled by a and b give (-1, 1)·b/a, for tiny and subnormal scales, the
// scales of b and of the matrix apart or together.
TYPED_TEST(SvdProperties, TinySystemsAreSolved) {
    using T = TypeParam;
    const long double vanish = std::sqrt(static_cast<long double>(std::numeric_limits<T>::denorm_min())) / 16;
    const long double subnormal = static_cast<long double>(std::numeric_limits<T>::min()) / (1 << 20);
    const long double decimal = tinyScales<T>()[2].second;
    const struct {
        std::string name;
        long double a, b;
    } cases[] = {
        {"decimal matrix and b", decimal, decimal},
        {"matrix and b whose squares vanish", vanish, vanish},
        {"tiny matrix, b of one", vanish, 1},
        {"ordinary matrix, subnormal b, normal solution", 0x1p-24L, subnormal},
        {"subnormal matrix and b", subnormal, subnormal},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Matrix<T> a = mat<T>(scaledBy<T>({{1, 2}, {3, 4}}, c.a));
        const Vector<T> b = vec<T>(std::vector<long double>{c.b, c.b});
        const Vector<T> x = a.solve(b);
        ASSERT_EQ(x.getSize(), 2);
        const long double unit = c.b / c.a, tol = 1000 * ulp<T>();
        EXPECT_LE(std::fabs(x[0] / unit + 1), tol) << static_cast<double>(x[0] / unit);
        EXPECT_LE(std::fabs(x[1] / unit - 1), tol) << static_cast<double>(x[1] / unit);
    }
}

// The Moore-Penrose identities hold for tiny matrices whose pseudo-inverse
// T can hold.
TYPED_TEST(SvdProperties, TinyPseudoInverseSatisfiesMoorePenrose) {
    using T = TypeParam;
    Rows rankDeficient = randomRows(5, 3, 80);
    for (auto& row : rankDeficient) row[2] = row[0] - row[1];
    const Case cases[] = {
        {"tall random", randomRows(6, 4, 81), 4},
        {"rank deficient", rankDeficient, 3},
        {"1x1", {{-3}}, 1},
    };
    for (const auto& scale : tinyScales<T>()) {
        if (1 / scale.second > static_cast<long double>(std::numeric_limits<T>::max()) / 1e3L) continue;
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name + ", " + scale.first);
            expectMoorePenrose(mat<T>(scaledBy<T>(c.rows, scale.second), c.columns));
        }
    }
}

// Huge and tiny elements together: the scaling follows the largest, so
// nothing overflows, and the tiny elements are negligible beside it.
TYPED_TEST(SvdProperties, HugeAndTinyElementsTogether) {
    using T = TypeParam;
    const long double smallest = std::numeric_limits<T>::min();
    const long double huge = std::sqrt(static_cast<long double>(std::numeric_limits<T>::max())) / 4;
    const long double vanish = std::sqrt(static_cast<long double>(std::numeric_limits<T>::denorm_min())) / 16;
    const Case cases[] = {
        {"one beside tiny", {{1, vanish}, {2 * vanish, 3 * vanish}, {-vanish, 0.5L}}, 2},
        {"huge beside subnormal", {{huge, smallest / 4}, {smallest / 2, smallest}, {-smallest, huge / 2}}, 2},
        {"huge beside tiny", {{huge, vanish}, {vanish, huge / 3}}, 2},
    };
    for (const Case& c : cases) checkSvd(mat<T>(c.rows, c.columns), c.name);
}

template <typename T>
class SolveErrors : public ::testing::Test {};
TYPED_TEST_SUITE(SolveErrors, RealTypes);

TYPED_TEST(SolveErrors, RightHandSideOfTheWrongLength) {
    using T = TypeParam;
    // The decomposition runs first and its errors come out as a plain
    // Exception with solve's entry; a wrong b is then refused by the scalar
    // product with its own class and texts, or by solve itself where no
    // singular value counts and b is never read.
    const std::string scalarProduct = "T Vector<T>::scalarProduct(const Vector&) const";
    const std::string solve = "Vector<T> Matrix<T>::solve(...) const";
    const std::string svd = "Vector<T> Matrix<T>::svd(...) const";
    const std::string sizes = "The two vectors have different sizes";
    const std::string wide = "Cannot perform svd of (n,p) matrix with p > n";
    const struct {
        std::string name;
        Rows a;
        int columns;
        std::vector<long double> b;
        bool sizeError;  // else a plain Exception carrying solve's entry
        std::string where, what;
    } cases[] = {
        {"full rank, b short", {{1, 2}, {3, 4}, {5, 6}}, 2, {1, 2}, true, scalarProduct, sizes},
        {"full rank, b long", {{1, 2}, {3, 4}, {5, 6}}, 2, {1, 2, 3, 4}, true, scalarProduct, sizes},
        {"rank one, b short", {{1, 1}, {1, 1}}, 2, {1}, true, scalarProduct, sizes},
        {"zero matrix", {{0, 0}, {0, 0}, {0, 0}}, 2, {1, 2}, true, solve, sizes},
        {"no columns", {{}, {}, {}}, 0, {1, 2}, true, solve, sizes},
        {"wide, b short", {{1, 2, 3}}, 3, {1, 2}, false, svd, wide},
        {"wide, b long", {{1, 2, 3}}, 3, {1, 2, 3, 4}, false, svd, wide},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Matrix<T> a = mat<T>(c.a, c.columns);
        const auto run = [&] { a.solve(vec<T>(c.b)); };
        if (c.sizeError)
            expectError<SizeError>(run, c.where, c.what, withCalls({}));
        else
            expectError<Exception>(run, c.where, c.what, withCalls({solve}));
    }
}

template <typename T>
void expectTypeError(const std::function<void()>& run, const std::string& where,
                     const std::string& type) {
    expectError<TypeError>(run, where, "Method not available for type '" + type + "'");
}

// The plain Exception that pinverse or solve makes of the decomposition's
// TypeError.
void expectRelayedTypeError(const std::function<void()>& run, const std::string& type,
                            const std::string& call) {
    const std::string svd = "Matrix<" + type + "> Matrix<" + type + ">::svd(...) const";
    expectError<Exception>(run, svd, "Method not available for type '" + type + "'",
                           labelled(call).withCalls({call}));
}

template <typename T>
void checkIntegralRefusals(const std::string& type, bool pinverseRuns) {
    SCOPED_TRACE(type);
    Matrix<T> a(2, 2);
    a.setZeros();
    SquareMatrix<T>* none = nullptr;
    expectTypeError<T>([&] { a.svd(none, none); },
                       "Matrix<" + type + "> Matrix<" + type + ">::svd(...) const", type);
    expectTypeError<T>([&] { a.householderBidiag(none, none); },
                       "Matrix<" + type + "> Matrix<" + type + ">::householderBidiag(...) const",
                       type);
    if (pinverseRuns)
        expectRelayedTypeError([&] { a.pinverse(); }, type, "Matrix<T> Matrix<T>::pinverse() const");
    else
        expectTypeError<T>([&] { a.pinverse(); },
                           "Matrix<" + type + "> Matrix<" + type + ">::pinverse() const", type);
    // Whatever the length of b: the decomposition's refusal comes first.
    for (int size : {2, 1, 3}) {
        Vector<T> b(size);
        b.setZeros();
        expectRelayedTypeError([&] { a.solve(b); }, type, "Vector<T> Matrix<T>::solve(...) const");
    }
    // Even an empty matrix is refused before its size is looked at.
    const Matrix<T> empty;
    expectTypeError<T>([&] { empty.svd(none, none); },
                       "Matrix<" + type + "> Matrix<" + type + ">::svd(...) const", type);
}

TEST(SvdErrors, IntegralTypesAreRefused) {
    checkIntegralRefusals<bool>("bool", false);
    checkIntegralRefusals<char>("char", true);
    checkIntegralRefusals<unsigned char>("unsigned char", true);
    checkIntegralRefusals<short>("short", false);
    checkIntegralRefusals<unsigned short>("unsigned short", false);
    checkIntegralRefusals<int>("int", false);
    checkIntegralRefusals<unsigned int>("unsigned int", false);
}

}  // namespace
