#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <sstream>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "analysis/eigenmodel.h"
#include "common/builders.h"
#include "common/designedsample.h"
#include "common/errortesting.h"
#include "common/seededdata.h"
#include "common/typelists.h"
#include "geometry/trimesh.h"
#include "geometry/vertices.h"
#include "stack/quadmesh.h"
#include "support/matherror.h"
#include "support/sizeerror.h"
#include "support/usageerror.h"
#include "support/valueerror.h"

using namespace testkit;

namespace {

// Owns the point sets of a test and lists them in a shape set.
template <typename T>
struct PointSets {
    std::vector<std::unique_ptr<Vertices<T>>> owned;
    ShapeSet<T> set;

    // A point set of coordinates.size() / space vertices.
    Vertices<T>& add(int space, const std::vector<double>& coordinates, const std::string& name = "") {
        const int n = static_cast<int>(coordinates.size()) / space;
        owned.emplace_back(new Vertices<T>(space, n, 0, 0));
        Vertices<T>& v = *owned.back();
        for (int k = 0; k < n; ++k)
            for (int c = 0; c < space; ++c) v.vertex(k)[c] = static_cast<T>(coordinates[k * space + c]);
        v.setName(name);
        set.addShape(&v, false);
        return v;
    }
};

// The designed sample as eight 2-D point sets of two vertices (d = 4), with
// amplitudes 57, 11, 7 and 1: by construction the covariance (divided by n)
// is diag(3249, 121, 49, 1).
const int kAmplitude[4] = {57, 11, 7, 1};

template <typename T>
void addDesign(PointSets<T>& sets) {
    const std::array<std::array<int, 4>, 8> shapes = designedShapes(kAmplitude);
    for (int i = 0; i < 8; ++i)
        sets.add(2, std::vector<double>(shapes[i].begin(), shapes[i].end()), "s" + std::to_string(i));
}

// A set of n point sets with 3 vertices in 2-D (d = 6), of fixed seed.
template <typename T>
void addScattered(PointSets<T>& sets, int n) {
    seeded::Generator g(12345u);
    auto next = [&g] { return g.uniform(-0.5, 0.5); };
    for (int i = 0; i < n; ++i) {
        std::vector<double> c(6);
        for (double& x : c) x = next();
        // Two strong directions so eigenvalues are well apart.
        const double a = 3.0 * next(), b = 1.5 * next();
        c[0] += a;
        c[3] -= a;
        c[1] += b;
        c[5] += b;
        sets.add(2, c);
    }
}

template <typename T>
T tolerance() {
    return static_cast<T>(1000) * std::numeric_limits<T>::epsilon();
}

// |a - b| <= tol, compared in long double.
#define EXPECT_CLOSE(a, b, tol) \
    EXPECT_LE(std::fabs(static_cast<long double>(a) - static_cast<long double>(b)), static_cast<long double>(tol))

// columnTypes() of k numeric columns of T.
template <typename T>
std::string numericTypes(int k) {
    const char* one = std::is_same<T, float>::value ? "%f" : std::is_same<T, double>::value ? "%lf" : "";
    std::string s;
    for (int i = 0; i < k; ++i) s += one;
    return s;
}

template <typename T>
class EigenmodelTest : public ::testing::Test {};
TYPED_TEST_SUITE(EigenmodelTest, RealTypes);

TYPED_TEST(EigenmodelTest, HandComputedFullForm) {
    typedef TypeParam T;
    PointSets<T> sets;
    addDesign(sets);
    Eigenmodel<T> pca;
    pca.setShapeSet(sets.set);
    pca.run();  // n = 8 >= d = 4: full form

    const DataSet ev = pca.eigenValues();
    const Vector<T>& values = ev.getValues<T>("eigenValues");
    ASSERT_EQ(values.getSize(), 4);
    for (int k = 0; k < 4; ++k) EXPECT_EQ(values[k], static_cast<T>(kAmplitude[k] * kAmplitude[k]));
    const Vector<T>& prop = ev.getValues<T>("propVariance");
    const Vector<T>& cprop = ev.getValues<T>("cpropVariance");
    EXPECT_EQ(prop[0], static_cast<T>(3249) / static_cast<T>(3420));
    EXPECT_EQ(cprop[1], static_cast<T>(3370) / static_cast<T>(3420));
    EXPECT_EQ(cprop[3], static_cast<T>(1));

    // Eigenvector k is axis k (up to sign); scores are the signed amplitudes.
    const SquareMatrix<T> e = pca.getEigenVectors();
    ASSERT_EQ(e.getSize1(), 4);
    for (int k = 0; k < 4; ++k)
        for (int a = 0; a < 4; ++a) EXPECT_EQ(std::fabs(e[k][a]), a == k ? T(1) : T(0)) << k << a;

    const DataSet sc = pca.scores();
    EXPECT_EQ(sc.numRows(), 8);
    EXPECT_EQ(sc.columnTypes(), "%s" + numericTypes<T>(4));
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(sc.getValue<std::string>("Shape", i), "s" + std::to_string(i));
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(sc.getValue<T>("PC" + std::to_string(k), i),
                      static_cast<T>(designSign(i, k) * kAmplitude[k]) * e[k][k])
                << i << k;
    }

    std::unique_ptr<Shape<T>> mean(pca.averageShape());
    const Vector<T> m = mean->toVector();
    for (int a = 0; a < 4; ++a) EXPECT_EQ(m[a], static_cast<T>(designMean[a]));
    EXPECT_EQ(mean->getName(), "");
    EXPECT_EQ(mean->getShapeType(), VERTICES);

    // Mode 0 at +2 sigma: the mean moved by 2 * 57 along eigenvector 0.
    std::unique_ptr<Shape<T>> mode(pca.principalModeShape(0, 2.0f));
    const Vector<T> p = mode->toVector();
    EXPECT_EQ(p[0], static_cast<T>(10 + 114 * e[0][0]));
    for (int a = 1; a < 4; ++a) EXPECT_EQ(p[a], static_cast<T>(designMean[a]));
}

TYPED_TEST(EigenmodelTest, FormChoiceByShapeCount) {
    typedef TypeParam T;
    // Three sets of 2 vertices in 2-D (n = 3 < d = 4) give the reduced form:
    // 3 eigenvalues; four (n = d) the full form: 4.
    for (int n : {3, 4}) {
        PointSets<T> sets;
        for (int i = 0; i < n; ++i) sets.add(2, {double(i), double(i * i), 1.0 - i, 2.0 * (i % 2)});
        Eigenmodel<T> pca;
        pca.setShapeSet(sets.set);
        pca.run();
        EXPECT_EQ(pca.eigenValues().numRows(), n == 3 ? 3 : 4) << n;
        EXPECT_EQ(pca.scores().variableNames().size(), static_cast<std::size_t>(1 + (n == 3 ? 3 : 4)));
    }
}

// Covariance C = sum c_i c_i^T / n computed here in long double, independently
// of the class.
template <typename T>
std::vector<std::vector<long double>> covariance(const ShapeSet<T>& set) {
    const int n = set.getNumShapes();
    const int d = set[0]->toVector().getSize();
    std::vector<long double> mean(d, 0.0L);
    for (int i = 0; i < n; ++i) {
        const Vector<T> x = set[i]->toVector();
        for (int a = 0; a < d; ++a) mean[a] += x[a];
    }
    for (long double& m : mean) m /= n;
    std::vector<std::vector<long double>> c(d, std::vector<long double>(d, 0.0L));
    for (int i = 0; i < n; ++i) {
        const Vector<T> x = set[i]->toVector();
        for (int a = 0; a < d; ++a)
            for (int b = 0; b < d; ++b) c[a][b] += (x[a] - mean[a]) * (x[b] - mean[b]) / n;
    }
    return c;
}

TYPED_TEST(EigenmodelTest, ReducedAndFullFormsAgree) {
    typedef TypeParam T;
    PointSets<T> sets;
    addScattered(sets, 4);  // n = 4 < d = 6
    Eigenmodel<T> reduced, full;
    reduced.setShapeSet(sets.set);
    full.setShapeSet(sets.set);
    reduced.run();
    full.runFullForm();

    const Vector<T> lr = reduced.eigenValues().template getValues<T>("eigenValues");
    const Vector<T> lf = full.eigenValues().template getValues<T>("eigenValues");
    ASSERT_EQ(lr.getSize(), 4);
    ASSERT_EQ(lf.getSize(), 6);
    const T scale = lf[0];
    const T tol = tolerance<T>() * scale;
    // Rank n - 1 = 3: the leading three agree, the rest are zero.
    for (int k = 0; k < 3; ++k) EXPECT_CLOSE(lr[k], lf[k], tol) << k;
    EXPECT_CLOSE(lr[3], 0, tol);
    for (int k = 3; k < 6; ++k) EXPECT_CLOSE(lf[k], 0, tol) << k;

    const SquareMatrix<T> ef = full.getEigenVectors();
    // Reduced eigenvectors through the mode shapes: (mode(k, 1) - mean) / sqrt(l_k).
    std::unique_ptr<Shape<T>> mean(reduced.averageShape());
    const Vector<T> m = mean->toVector();
    const auto c = covariance(sets.set);
    for (int k = 0; k < 3; ++k) {
        std::unique_ptr<Shape<T>> mode(reduced.principalModeShape(k, 1.0f));
        const Vector<T> p = mode->toVector();
        std::vector<long double> v(6);
        long double dot = 0, norm = 0;
        for (int a = 0; a < 6; ++a) {
            v[a] = (static_cast<long double>(p[a]) - m[a]) / std::sqrt(static_cast<long double>(lr[k]));
            dot += v[a] * ef[k][a];
            norm += v[a] * v[a];
        }
        EXPECT_CLOSE(norm, 1, 10 * tolerance<T>()) << k;
        EXPECT_CLOSE(std::fabs(dot), 1, 10 * tolerance<T>()) << k;
        // C v = l v, with C computed independently.
        for (int a = 0; a < 6; ++a) {
            long double cv = 0;
            for (int b = 0; b < 6; ++b) cv += c[a][b] * v[b];
            EXPECT_CLOSE(cv, lr[k] * v[a], 10 * tol) << k << a;
        }
    }
}

TYPED_TEST(EigenmodelTest, FullFormSatisfiesEigenIdentity) {
    typedef TypeParam T;
    PointSets<T> sets;
    addScattered(sets, 9);  // n = 9 >= d = 6
    Eigenmodel<T> pca;
    pca.setShapeSet(sets.set);
    pca.run();
    const Vector<T> l = pca.eigenValues().template getValues<T>("eigenValues");
    const SquareMatrix<T> e = pca.getEigenVectors();
    const auto c = covariance(sets.set);
    const T tol = tolerance<T>() * l[0];
    for (int k = 0; k < 6; ++k) {
        if (k > 0) {
            EXPECT_GE(l[k - 1], l[k]);
        }
        long double norm = 0;
        for (int a = 0; a < 6; ++a) {
            long double cv = 0;
            for (int b = 0; b < 6; ++b) cv += c[a][b] * e[k][b];
            EXPECT_CLOSE(cv, l[k] * e[k][a], tol) << k << a;
            norm += static_cast<long double>(e[k][a]) * e[k][a];
        }
        EXPECT_CLOSE(norm, 1, tolerance<T>()) << k;
    }
}

TYPED_TEST(EigenmodelTest, ScoreVarianceIsTheEigenvalue) {
    typedef TypeParam T;
    for (int n : {4, 9}) {  // reduced and full form
        PointSets<T> sets;
        addScattered(sets, n);
        Eigenmodel<T> pca;
        pca.setShapeSet(sets.set);
        pca.run();
        const DataSet sc = pca.scores();
        const Vector<T> l = pca.eigenValues().template getValues<T>("eigenValues");
        const T tol = tolerance<T>() * l[0];
        for (int k = 0; k < l.getSize(); ++k) {
            const Vector<T>& s = sc.getValues<T>("PC" + std::to_string(k));
            long double sum = 0, squares = 0;
            for (int i = 0; i < n; ++i) {
                sum += s[i];
                squares += static_cast<long double>(s[i]) * s[i];
            }
            EXPECT_CLOSE(sum / n, 0, tol) << n << " " << k;
            EXPECT_CLOSE(squares / n, l[k], tol) << n << " " << k;
        }
    }
}

// Sets large enough to span several groups of shapes and several bands of
// coordinates in the blocked sums, including a short last group and a set
// smaller than one group. Checked against facts formed here in long double:
// the score of shape i on mode k is the scalar product of its centred vector
// with eigenvector k (recovered from the mode shape), scores of different
// modes are uncorrelated with variance l_k, C v = l v for C = X^T X / n, and
// the scores on the null direction of the reduced form are exactly zero.
TYPED_TEST(EigenmodelTest, LargeSetsSpanningBlocks) {
    typedef TypeParam T;
    struct Case {
        int shapes, vertices;
    };
    for (const Case& size : {Case{45, 700}, Case{20, 700}, Case{70, 3}}) {
        const int n = size.shapes, d = 3 * size.vertices;
        seeded::Generator g(977u);
        auto next = [&g] { return g.uniform(-0.5, 0.5); };
        PointSets<T> sets;
        for (int i = 0; i < n; ++i) {
            const double r1 = 8 * next(), r2 = 3 * next();
            std::vector<double> c(d);
            for (int a = 0; a < d; ++a) c[a] = next() + r1 * ((a * 7 % 11) - 5) / 5.0 + r2 * ((a * 3 % 7) - 3) / 3.0;
            sets.add(3, c);
        }
        Eigenmodel<T> pca;
        pca.setShapeSet(sets.set);
        pca.run();
        const int m = std::min(n, d);
        const Vector<T> l = pca.eigenValues().template getValues<T>("eigenValues");
        ASSERT_EQ(l.getSize(), m);
        const DataSet sc = pca.scores();
        ASSERT_EQ(sc.numRows(), n);

        std::unique_ptr<Shape<T>> average(pca.averageShape());
        const Vector<T> mean = average->toVector();
        std::vector<std::vector<long double>> x(n, std::vector<long double>(d));
        for (int i = 0; i < n; ++i) {
            const Vector<T> v = sets.set[i]->toVector();
            for (int a = 0; a < d; ++a) x[i][a] = static_cast<long double>(v[a]) - mean[a];
        }
        const T tol = tolerance<T>() * l[0];
        const std::string label = std::to_string(n) + " x " + std::to_string(d);
        for (int k = 0; k < m; ++k) {
            const Vector<T>& s = sc.getValues<T>("PC" + std::to_string(k));
            if (n < d && k == m - 1) {
                for (int i = 0; i < n; ++i) EXPECT_EQ(s[i], T(0)) << label << " " << i;
                continue;
            }
            std::unique_ptr<Shape<T>> mode(pca.principalModeShape(k, 1.0f));
            const Vector<T> p = mode->toVector();
            const long double root = std::sqrt(static_cast<long double>(l[k]));
            std::vector<long double> v(d);
            for (int a = 0; a < d; ++a) v[a] = (static_cast<long double>(p[a]) - mean[a]) / root;
            // y = X v, then X^T y / n = l v.
            std::vector<long double> y(n, 0.0L), cv(d, 0.0L);
            for (int i = 0; i < n; ++i) {
                for (int a = 0; a < d; ++a) y[i] += x[i][a] * v[a];
                EXPECT_CLOSE(s[i], y[i], tol) << label << " shape " << i << " mode " << k;
            }
            for (int i = 0; i < n; ++i)
                for (int a = 0; a < d; ++a) cv[a] += x[i][a] * y[i] / n;
            long double worst = 0;
            for (int a = 0; a < d; ++a) worst = std::max(worst, std::fabs(cv[a] - l[k] * v[a]));
            EXPECT_LE(worst, tol) << label << " mode " << k;
            const Vector<T>& first = sc.getValues<T>("PC0");
            long double product = 0;
            for (int i = 0; i < n; ++i) product += static_cast<long double>(first[i]) * s[i];
            EXPECT_CLOSE(product / n, k == 0 ? l[0] : T(0), tol) << label << " mode " << k;
        }
    }
}

TYPED_TEST(EigenmodelTest, NullDirectionOfReducedFormIsZero) {
    typedef TypeParam T;
    PointSets<T> sets;
    addScattered(sets, 5);  // n = 5 < d = 6: the fifth direction is null
    Eigenmodel<T> pca;
    pca.setShapeSet(sets.set);
    pca.run();
    const DataSet sc = pca.scores();
    const Vector<T>& last = sc.getValues<T>("PC4");
    for (int i = 0; i < 5; ++i) EXPECT_EQ(last[i], T(0)) << i;
    // The other components are untouched: their scores are not all zero.
    const Vector<T>& first = sc.getValues<T>("PC3");
    bool nonzero = false;
    for (int i = 0; i < 5; ++i) nonzero = nonzero || first[i] != T(0);
    EXPECT_TRUE(nonzero);
}

// Closed outlines of 20 vertices in 2-D: circles of radius 10 at
// translations of standard deviation 100 per axis, noise 0.5 per coordinate,
// not aligned. The two translation modes dominate (largest eigenvalue about
// 2e5), the outline's own modes lie down to about 2 eps(float) times that.
template <typename T>
void addUnalignedCircles(PointSets<T>& sets, int n) {
    seeded::Generator random(20u);
    const int vertices = 20;
    for (int i = 0; i < n; ++i) {
        const double tx = 100 * random.normal(), ty = 100 * random.normal();
        std::vector<double> c(2 * vertices);
        for (int k = 0; k < vertices; ++k) {
            const double t = 6.283185307179586 * k / vertices;
            c[2 * k] = tx + 10 * std::cos(t) + 0.5 * random.normal();
            c[2 * k + 1] = ty + 10 * std::sin(t) + 0.5 * random.normal();
        }
        sets.add(2, c);
    }
}

// Aligned outlines of 40 vertices in 2-D: a circle of radius 10 whose radius
// varies by six harmonics of amplitudes 1, 1/2, ..., 1/32, noise 0.02 per
// coordinate. The noise components lie between a few and a few tens of
// eps(float) times the largest eigenvalue.
template <typename T>
void addAlignedOutlines(PointSets<T>& sets, int n) {
    seeded::Generator random(3u);
    const int vertices = 40;
    for (int i = 0; i < n; ++i) {
        double amplitude[6];
        for (int m = 0; m < 6; ++m) amplitude[m] = random.normal() / (1 << m);
        std::vector<double> c(2 * vertices);
        for (int k = 0; k < vertices; ++k) {
            const double t = 6.283185307179586 * k / vertices;
            double r = 10;
            for (int m = 0; m < 6; ++m) r += amplitude[m] * std::cos(m * t + m);
            c[2 * k] = r * std::cos(t) + 0.02 * random.normal();
            c[2 * k + 1] = r * std::sin(t) + 0.02 * random.normal();
        }
        sets.add(2, c);
    }
}

// 3-D point sets with one dominant mode (standard deviation 1000 along a
// fixed unit direction) over noise 0.5 per coordinate: every other
// component lies at a few eps(float) times the largest eigenvalue.
template <typename T>
void addDominantMode(PointSets<T>& sets, int n, int vertices) {
    seeded::Generator random(5u);
    const int d = 3 * vertices;
    std::vector<double> direction(d);
    double norm = 0;
    for (double& x : direction) {
        x = random.normal();
        norm += x * x;
    }
    for (double& x : direction) x /= std::sqrt(norm);
    for (int i = 0; i < n; ++i) {
        const double g = 1000 * random.normal();
        std::vector<double> c(d);
        for (int a = 0; a < d; ++a) c[a] = 50 + a % 7 + g * direction[a] + 0.5 * random.normal();
        sets.add(3, c);
    }
}

// Shapes that are exact combinations of four modes (rank 4 once centred):
// every further direction is null, not only the one that centring leaves.
template <typename T>
void addFourModes(PointSets<T>& sets, int n) {
    seeded::Generator random(9u);
    const int d = 40;
    std::vector<std::vector<double>> modes(4, std::vector<double>(d));
    for (auto& mode : modes)
        for (double& x : mode) x = random.normal();
    for (int i = 0; i < n; ++i) {
        std::vector<double> c(d);
        double g[4];
        for (int m = 0; m < 4; ++m) g[m] = 10 * random.normal() / std::pow(3.0, m);
        for (int a = 0; a < d; ++a) {
            c[a] = 5 + 0.1 * a;
            for (int m = 0; m < 4; ++m) c[a] += g[m] * modes[m][a];
        }
        sets.add(2, c);
    }
}

// The score table against the eigenvalues: for every component k the mean
// square of score column k equals lambda_k (relative 1e-2, plus 4 eps(T)
// lambda_max for components at the rounding floor), and a column of zeros
// belongs to a null direction, whose eigenvalue lies at that floor. Returns
// the number of components whose scores are not all zero.
template <typename T>
int checkScoreVariances(const Eigenmodel<T>& pca, const std::string& label) {
    const DataSet sc = pca.scores();
    const Vector<T> l = pca.eigenValues().template getValues<T>("eigenValues");
    const int n = sc.numRows();
    const long double floor = 4 * std::numeric_limits<T>::epsilon() * static_cast<long double>(l[0]);
    int components = 0;
    for (int k = 0; k < l.getSize(); ++k) {
        const Vector<T>& s = sc.getValues<T>("PC" + std::to_string(k));
        long double squares = 0;
        bool zero = true;
        for (int i = 0; i < n; ++i) {
            squares += static_cast<long double>(s[i]) * s[i];
            zero = zero && s[i] == T(0);
        }
        const long double lambda = l[k];
        if (zero) {
            EXPECT_LE(std::fabs(lambda), floor) << label << ": component " << k << " set to zero";
            continue;
        }
        ++components;
        EXPECT_LE(std::fabs(squares / n - lambda), 1e-2L * std::fabs(lambda) + floor)
            << label << ": component " << k << " of " << l.getSize();
    }
    return components;
}

// Components whose eigenvalues lie a few or a few tens of eps(T) times the
// largest are resolved and kept, whatever the number of shapes; only the
// null direction that centring leaves is zero. Unaligned and aligned
// outlines, a dominant mode over 200 shapes, and the full form.
template <typename T>
class ResolvedComponentsTest : public ::testing::Test {};
typedef ::testing::Types<float, double> FloatAndDouble;
TYPED_TEST_SUITE(ResolvedComponentsTest, FloatAndDouble);

TYPED_TEST(ResolvedComponentsTest, EveryComponentAboveTheRoundingFloorIsKept) {
    typedef TypeParam T;
    struct Case {
        const char* label;
        std::function<void(PointSets<T>&)> build;
        int eigenvalues, components;
    };
    const Case cases[] = {
        {"unaligned circles", [](PointSets<T>& s) { addUnalignedCircles(s, 20); }, 20, 19},
        {"aligned outlines", [](PointSets<T>& s) { addAlignedOutlines(s, 60); }, 60, 59},
        {"dominant mode", [](PointSets<T>& s) { addDominantMode(s, 200, 150); }, 200, 199},
        {"full form", [](PointSets<T>& s) { addUnalignedCircles(s, 50); }, 40, 40},
    };
    for (const Case& c : cases) {
        PointSets<T> sets;
        c.build(sets);
        Eigenmodel<T> pca;
        pca.setShapeSet(sets.set);
        pca.run();
        EXPECT_EQ(pca.eigenValues().numRows(), c.eigenvalues) << c.label;
        EXPECT_EQ(checkScoreVariances(pca, c.label), c.components) << c.label;
    }
}

// A rank-deficient set: the null directions beyond the centring one are
// rounding noise too, and their rows are zero rather than noise blown up to
// unit length (whose scores would copy the real modes).
TYPED_TEST(ResolvedComponentsTest, NullDirectionsOfARankDeficientSetAreZero) {
    typedef TypeParam T;
    PointSets<T> sets;
    addFourModes(sets, 30);  // n = 30 < d = 40
    Eigenmodel<T> pca;
    pca.setShapeSet(sets.set);
    pca.run();
    EXPECT_EQ(checkScoreVariances(pca, "four modes"), 4);
}

TYPED_TEST(EigenmodelTest, ModeShapesAroundTheMean) {
    typedef TypeParam T;
    PointSets<T> sets;
    addScattered(sets, 4);
    Eigenmodel<T> pca;
    pca.setShapeSet(sets.set);
    pca.run();
    std::unique_ptr<Shape<T>> mean(pca.averageShape());
    const Vector<T> m = mean->toVector();
    const Vector<T> before = sets.set[0]->toVector();
    for (int k = 0; k < 3; ++k) {
        std::unique_ptr<Shape<T>> zero(pca.principalModeShape(k, 0.0f));
        std::unique_ptr<Shape<T>> plus(pca.principalModeShape(k, 2.0f));
        std::unique_ptr<Shape<T>> minus(pca.principalModeShape(k, -2.0f));
        const Vector<T> z = zero->toVector(), p = plus->toVector(), q = minus->toVector();
        for (int a = 0; a < 6; ++a) {
            EXPECT_EQ(z[a], m[a]);
            // Symmetric about the mean, up to the rounding of the two sums.
            const T scale = std::fabs(m[a]) + std::fabs(p[a] - m[a]);
            EXPECT_CLOSE(p[a] - m[a], m[a] - q[a], 4 * std::numeric_limits<T>::epsilon() * scale);
        }
        EXPECT_EQ(plus->getName(), "");
        // The result has storage of its own.
        Vector<unsigned int> at(1);
        at[0] = 0;
        (*plus)[at][0] = T(1000);
    }
    const Vector<T> after = sets.set[0]->toVector();
    for (int a = 0; a < 6; ++a) EXPECT_EQ(after[a], before[a]);
}

// A mode's coordinates without the shape are the mode shape's, and a shape
// laid out as shape 0 that takes them in turn writes each mode shape's text:
// a mesh made the mean, then given one mode's coordinates after another,
// keeps shape 0's triangles and normals. Both forms refuse alike.
TYPED_TEST(EigenmodelTest, ModeVectorsAreTheModeShapesCoordinates) {
    typedef TypeParam T;
    // Four cubes, their corners moved by a fixed seed.
    seeded::Generator g(77u);
    std::vector<std::unique_ptr<TriMesh<T>>> meshes;
    ShapeSet<T> set;
    for (int i = 0; i < 4; ++i) {
        Points corners = cubeCorners();
        for (auto& c : corners)
            for (double& x : c) x += 0.1 * g.uniform();
        meshes.emplace_back(new TriMesh<T>(mesh<T>(corners, cubeTriangles())));
        meshes.back()->computeNormals();
        set.addShape(meshes.back().get(), false);
    }
    Eigenmodel<T> pca;
    expectError<UsageError>([&] { pca.principalModeVector(0, 1.0f); },
                            "Vector<T> Eigenmodel<T>::principalModeVector(int, float) const",
                            "No analysis has been run");
    pca.setShapeSet(set);
    pca.run();
    std::unique_ptr<Shape<T>> reused(pca.averageShape());
    for (int k = 0; k < 4; ++k)
        for (const float f : {1.0f, -1.0f, 2.0f, -2.0f, 0.0f}) {
            SCOPED_TRACE(testing::Message() << "mode " << k << " at " << f);
            const std::unique_ptr<Shape<T>> shape(pca.principalModeShape(k, f));
            const Vector<T> v = pca.principalModeVector(k, f);
            EXPECT_EQ(elements(v), elements(shape->toVector()));
            reused->fromVector(v);
            EXPECT_EQ(writeText(*reused), writeText(*shape));
        }
    for (int k : {-1, 4})
        expectError<ValueError>([&] { pca.principalModeVector(k, 1.0f); },
                                "Vector<T> Eigenmodel<T>::principalModeVector(int, float) const",
                                "Mode index out of range", labelled(std::to_string(k)));
}

// Also with the coordinates times u = 2^(emax - 3), at the top of the
// range: two copies of 4 u sum past the largest finite value, and the mean
// that centres them must not.
TYPED_TEST(EigenmodelTest, OneShapeAndIdenticalShapesGiveNaNProportions) {
    typedef TypeParam T;
    for (const T unit : {T(1), std::ldexp(T(1), std::numeric_limits<T>::max_exponent - 3)}) {
        for (int copies : {1, 2}) {
            PointSets<T> sets;
            for (int i = 0; i < copies; ++i) sets.add(2, {1.5, -2.0, 3.25, 4.0}).scale(unit);
            Eigenmodel<T> pca;
            pca.setShapeSet(sets.set);
            pca.run();
            const DataSet ev = pca.eigenValues();
            const Vector<T>& l = ev.getValues<T>("eigenValues");
            ASSERT_EQ(l.getSize(), copies);
            for (int k = 0; k < copies; ++k) {
                EXPECT_EQ(l[k], T(0));
                EXPECT_TRUE(std::isnan(ev.getValue<T>("propVariance", k)));
                EXPECT_TRUE(std::isnan(ev.getValue<T>("cpropVariance", k)));
            }
            // Every eigenvector row is zero, and so is every score.
            const DataSet sc = pca.scores();
            for (int k = 0; k < copies; ++k)
                for (int i = 0; i < copies; ++i) EXPECT_EQ(sc.getValue<T>("PC" + std::to_string(k), i), T(0));
            std::unique_ptr<Shape<T>> mode(pca.principalModeShape(0, 2.0f));
            const Vector<T> p = mode->toVector();
            const double expected[] = {1.5, -2.0, 3.25, 4.0};
            for (int a = 0; a < 4; ++a) EXPECT_EQ(p[a], static_cast<T>(expected[a]) * unit) << unit;
        }
    }
}

// Two shapes x and -x whose variance |x|^2 lies near the largest finite
// value: by hand, the one component has the eigenvalue |x|^2, the unit
// eigenvector x / |x| and the scores |x| and -|x|, and the mode shape at f
// standard deviations f x. The squares of the eigenvector before it is
// normalised overflow; nothing else does.
TYPED_TEST(EigenmodelTest, TwoShapesAtTheTopOfTheRange) {
    typedef TypeParam T;
    // 19 coordinates, and 2,000 vertices of three.
    for (const int count : {19, 6000}) {
        SCOPED_TRACE(std::to_string(count) + " coordinates");
        std::vector<double> w;
        long double squares = 0;
        for (int i = 0; i < count; ++i) {
            w.push_back((i % 2 ? -1.0 : 1.0) * (0.5 + (i % 37) / 74.0));
            squares += static_cast<long double>(w.back()) * w.back();
        }
        // x = a w with a a power of two that puts |x|^2 within [max / 4, max).
        const int e = (std::numeric_limits<T>::max_exponent - 1 - std::ilogb(static_cast<T>(squares))) / 2;
        const T a = std::ldexp(T(1), e);
        const int space = count % 3 == 0 ? 3 : 1;
        PointSets<T> sets;
        std::vector<double> minus;
        for (double c : w) minus.push_back(-c);
        sets.add(space, w, "x").scale(a);
        sets.add(space, minus, "-x").scale(a);
        Eigenmodel<T> pca;
        pca.setShapeSet(sets.set);
        pca.run();

        const long double norm = std::sqrt(squares) * std::ldexp(1.0L, e);
        const long double lambda = norm * norm;
        ASSERT_GT(lambda, std::numeric_limits<T>::max() / 4);
        // Sums of `count` terms of one sign.
        const long double tol = 4 * count * static_cast<long double>(std::numeric_limits<T>::epsilon());
        const DataSet ev = pca.eigenValues();
        EXPECT_CLOSE(static_cast<long double>(ev.getValue<T>("eigenValues", 0)), lambda, tol * lambda);
        EXPECT_EQ(ev.getValue<T>("eigenValues", 1), T(0));
        const DataSet sc = pca.scores();
        EXPECT_CLOSE(std::fabs(static_cast<long double>(sc.getValue<T>("PC0", 0))), norm, tol * norm);
        EXPECT_CLOSE(static_cast<long double>(sc.getValue<T>("PC0", 1)),
                     -static_cast<long double>(sc.getValue<T>("PC0", 0)), tol * norm);
        // The mean is 0; the eigenvector's sign, free, is that of shape x's
        // score.
        const long double sign = sc.getValue<T>("PC0", 0) > 0 ? 1 : -1;
        for (float f : {1.0f, -2.0f}) {
            std::unique_ptr<Shape<T>> mode(pca.principalModeShape(0, f));
            const Vector<T> p = mode->toVector();
            ASSERT_EQ(p.getSize(), count);
            long double worst = 0;
            for (int i = 0; i < count; ++i) {
                const long double expected = sign * f * w[i] * std::ldexp(1.0L, e);
                worst = std::max(worst, std::fabs(static_cast<long double>(p[i]) - expected) / std::fabs(expected));
            }
            EXPECT_LE(worst, tol) << "f " << f;
        }
    }
}

// n shapes at the origin but for coordinate 0 of the last, D = 2^(emax/2 +
// 1): the one component's variance D^2 (n - 1) / n^2 lies below the largest
// finite value, the last shape's squared distance from the mean, (D (n - 1)
// / n)^2, beyond it, so that the sums of products the covariance and the
// Gram matrix divide by n pass the top. By hand: the mean is D / n on
// coordinate 0, the unit eigenvector the axis of coordinate 0, the scores
// D (n - 1) / n for the last shape and -D / n for the others (up to one
// sign), every other eigenvalue 0, and the mode shape at f standard
// deviations the mean moved by f D sqrt(n - 1) / n along that axis.
TYPED_TEST(EigenmodelTest, AShapeWhoseSquaredDistancePassesTheTop) {
    typedef TypeParam T;
    const int emax = std::numeric_limits<T>::max_exponent;
    const T D = std::ldexp(T(1), emax / 2 + 1);
    const T eps = std::numeric_limits<T>::epsilon();
    const struct {
        const char* label;
        int n, space, vertices;
    } forms[] = {{"reduced form", 4, 2, 3}, {"full form", 8, 2, 2}};
    for (const auto& f : forms) {
        SCOPED_TRACE(f.label);
        const int n = f.n, d = f.space * f.vertices;
        // (D (n - 1) / n)^2 >= 2^emax: the sum of squares overflows.
        ASSERT_GE(2.0 * (emax / 2 + 1) + 2.0 * std::log2((n - 1.0) / n), emax);
        PointSets<T> sets;
        for (int i = 0; i < n; ++i) {
            std::vector<double> c(static_cast<std::size_t>(d), 0.0);
            if (i == n - 1) c[0] = 1.0;
            sets.add(f.space, c).scale(D);
        }
        Eigenmodel<T> pca;
        pca.setShapeSet(sets.set);
        pca.run();

        // D^2 (n - 1) / n^2, formed without D^2.
        const T lambda = std::ldexp(static_cast<T>(n - 1) / static_cast<T>(n * n), emax + 2);
        ASSERT_TRUE(std::isfinite(lambda));
        const DataSet ev = pca.eigenValues();
        const Vector<T>& l = ev.getValues<T>("eigenValues");
        EXPECT_CLOSE(l[0], lambda, 8 * eps * lambda);
        for (int k = 1; k < l.getSize(); ++k) EXPECT_LE(std::fabs(l[k]), 8 * n * eps * lambda) << k;
        EXPECT_CLOSE(ev.getValue<T>("cpropVariance", 0), 1, 8 * n * eps);

        const Vector<T> mean = std::unique_ptr<Shape<T>>(pca.averageShape())->toVector();
        EXPECT_EQ(mean[0], D / static_cast<T>(n));
        for (int a = 1; a < d; ++a) EXPECT_EQ(mean[a], T(0)) << a;

        const DataSet sc = pca.scores();
        const T last = sc.getValue<T>("PC0", n - 1);
        const T sign = last > 0 ? T(1) : T(-1);
        const T far = D * static_cast<T>(n - 1) / static_cast<T>(n), near = D / static_cast<T>(n);
        EXPECT_CLOSE(last, sign * far, 8 * eps * far);
        for (int i = 0; i + 1 < n; ++i) EXPECT_CLOSE(sc.getValue<T>("PC0", i), -sign * near, 8 * eps * far) << i;

        for (const float factor : {1.0f, -2.0f}) {
            const Vector<T> p = pca.principalModeVector(0, factor);
            const T step = sign * static_cast<T>(factor) * D * std::sqrt(static_cast<T>(n - 1)) / static_cast<T>(n);
            EXPECT_CLOSE(p[0], near + step, 8 * eps * D) << factor;
            for (int a = 1; a < d; ++a) EXPECT_CLOSE(p[a], 0, 8 * eps * D) << factor << " " << a;
        }
    }
}

// Scattered shapes with one moved far off along every coordinate, all times
// 2^k with k such that that shape's squared distance from the mean passes
// the largest finite value while the total variance stays below half of
// it: a few coordinates, and the thousands a user's shapes have. The
// analysis of the scaled set must be that of the coordinates themselves,
// scaled: with C the covariance of the unscaled coordinates, applied here in
// long double as C v = (1/n) sum_i c_i (c_i . v) over the centred vectors
// c_i, C v = lambda 2^(-2k) v for the leading components (their unit
// eigenvectors v recovered from the mode shapes), and the eigenvalues sum to
// 2^(2k) trace(C).
TYPED_TEST(EigenmodelTest, ASetFarOutIsAnalysedAsItsCoordinatesScaledDown) {
    typedef TypeParam T;
    const int emax = std::numeric_limits<T>::max_exponent;
    const struct {
        const char* label;
        int n, vertices;
    } forms[] = {{"reduced form", 12, 5}, {"full form", 18, 5}, {"reduced form, 6,000 coordinates", 24, 2000}};
    const int space = 3;
    for (const auto& f : forms) {
        SCOPED_TRACE(f.label);
        const int n = f.n, d = space * f.vertices;
        seeded::Generator g(2024u);
        std::vector<std::vector<double>> shapes(static_cast<std::size_t>(n), std::vector<double>(d));
        for (int i = 0; i < n; ++i)
            for (double& x : shapes[i]) x = static_cast<double>(static_cast<T>(g.uniform() + (i == n - 1 ? 20 : 0)));
        std::vector<long double> mean(d, 0.0L);
        for (const auto& x : shapes)
            for (int a = 0; a < d; ++a) mean[a] += static_cast<long double>(x[a]) / n;
        std::vector<std::vector<long double>> centred(static_cast<std::size_t>(n), std::vector<long double>(d));
        long double trace = 0, farthest = 0;
        for (int i = 0; i < n; ++i) {
            long double squares = 0;
            for (int a = 0; a < d; ++a) {
                centred[i][a] = shapes[i][a] - mean[a];
                squares += centred[i][a] * centred[i][a];
            }
            trace += squares / n;
            farthest = std::max(farthest, squares);
        }
        const int k = (emax - std::ilogb(farthest) + 1) / 2;
        ASSERT_GE(2 * k + std::ilogb(farthest), emax);      // the squares overflow
        ASSERT_LE(2 * k + std::ilogb(trace) + 1, emax - 1);  // the variance does not

        PointSets<T> sets;
        for (const auto& x : shapes) sets.add(space, x).scale(std::ldexp(T(1), k));
        Eigenmodel<T> pca;
        pca.setShapeSet(sets.set);
        pca.run();
        const Vector<T> l = pca.eigenValues().template getValues<T>("eigenValues");
        long double sum = 0;
        for (int m = 0; m < l.getSize(); ++m) sum += std::ldexp(static_cast<long double>(l[m]), -2 * k);
        const long double tol = 10 * static_cast<long double>(tolerance<T>());
        EXPECT_CLOSE(sum, trace, tol * trace);

        const Vector<T> m = std::unique_ptr<Shape<T>>(pca.averageShape())->toVector();
        const long double top = std::ldexp(static_cast<long double>(l[0]), -2 * k);
        for (int j = 0; j < 3; ++j) {
            const Vector<T> p = pca.principalModeVector(j, 1.0f);
            const long double lambda = std::ldexp(static_cast<long double>(l[j]), -2 * k);
            std::vector<long double> v(d);
            long double norm = 0;
            for (int a = 0; a < d; ++a) {
                // (p - m) / sqrt(l), unscaled by 2^k.
                v[a] = std::ldexp(static_cast<long double>(p[a]) - m[a], -k) / std::sqrt(lambda);
                norm += v[a] * v[a];
            }
            EXPECT_CLOSE(norm, 1, tol) << j;
            std::vector<long double> cv(d, 0.0L);
            for (const auto& c : centred) {
                long double dot = 0;
                for (int a = 0; a < d; ++a) dot += c[a] * v[a];
                for (int a = 0; a < d; ++a) cv[a] += c[a] * dot / n;
            }
            int wrong = 0;
            for (int a = 0; a < d; ++a)
                if (!(std::fabs(cv[a] - lambda * v[a]) <= tol * top) && ++wrong <= 3)
                    ADD_FAILURE() << "component " << j << ", coordinate " << a << ": C v = " << cv[a]
                                  << ", lambda v = " << lambda * v[a];
            EXPECT_EQ(wrong, 0) << j;
        }
    }
}

// Past the top itself: a variance beyond the largest finite value (two
// shapes at plus and minus 2^(emax/2 + 1), of variance 4 2^emax) gives an
// infinite eigenvalue, and centred values beyond it (shapes at 3/4 of
// 2^emax twice and at minus it once: the last lies 4/3 of 2^emax from the
// mean) the decomposition's refusal, in both forms.
TYPED_TEST(EigenmodelTest, ResultsPastTheTop) {
    typedef TypeParam T;
    const int emax = std::numeric_limits<T>::max_exponent;
    const struct {
        const char* label;
        int space, vertices;  // 4 coordinates: reduced form for 2 and 3 shapes; 1: full form
        const char* where;
    } forms[] = {{"reduced form", 2, 2, "int SquareMatrix<T>::eigenJacobiWithoutOnes(...) const"},
                 {"full form", 1, 1, "SquareMatrix<T> SquareMatrix<T>::eigenJacobi(...) const"}};
    for (const auto& f : forms) {
        SCOPED_TRACE(f.label);
        const std::size_t d = static_cast<std::size_t>(f.space * f.vertices);
        std::vector<double> one(d, 0.0), minusOne(d, 0.0);
        one[0] = 1.0;
        minusOne[0] = -1.0;

        PointSets<T> apart;
        for (const auto* c : {&one, &minusOne}) apart.add(f.space, *c).scale(std::ldexp(T(1), emax / 2 + 1));
        Eigenmodel<T> pca;
        pca.setShapeSet(apart.set);
        pca.run();
        const T l0 = pca.eigenValues().template getValue<T>("eigenValues", 0);
        EXPECT_TRUE(std::isinf(l0) && l0 > 0) << l0;
        EXPECT_EQ(std::unique_ptr<Shape<T>>(pca.averageShape())->toVector()[0], T(0));

        PointSets<T> beyond;
        for (const auto* c : {&one, &one, &minusOne}) beyond.add(f.space, *c).scale(std::ldexp(T(0.75), emax));
        pca.setShapeSet(beyond.set);
        expectError<MathError>([&] { pca.run(); }, f.where, "Matrix contains NaN or infinite values");
    }
}

TYPED_TEST(EigenmodelTest, UnnamedShapesAndLongDoubleTables) {
    typedef TypeParam T;
    PointSets<T> sets;
    sets.add(1, {0.0, 1.0}, "first");
    sets.add(1, {1.0, 0.0});
    sets.add(1, {2.0, 2.0});
    Eigenmodel<T> pca;
    pca.setShapeSet(sets.set);
    pca.run();
    const DataSet sc = pca.scores();
    EXPECT_EQ(sc.getValue<std::string>("Shape", 0), "first");
    EXPECT_EQ(sc.getValue<std::string>("Shape", 1), "<shape1>");
    EXPECT_EQ(sc.getValue<std::string>("Shape", 2), "<shape2>");
    EXPECT_EQ(sc.variableNames()[0], "Shape");
    EXPECT_EQ(sc.variableNames()[1], "PC0");
    // Every numeric cell is written as a number, long double included.
    std::ostringstream os;
    os << pca.eigenValues();
    EXPECT_EQ(os.str().find("\t\t"), std::string::npos) << os.str();
    EXPECT_NE(os.str().find("1.00000\n"), std::string::npos) << os.str();
}

// The shapes are read again for the scores: one that no longer has the
// layout of the run is refused, in a set smaller than a group of shapes and
// in a larger one.
TYPED_TEST(EigenmodelTest, ScoresRefuseAShapeChangedAfterTheRun) {
    typedef TypeParam T;
    for (int n : {3, 40}) {
        PointSets<T> sets;
        addScattered(sets, n);
        Eigenmodel<T> pca;
        pca.setShapeSet(sets.set);
        pca.run();
        Vector<T> extra(2);
        extra[0] = T(1);
        extra[1] = T(2);
        sets.owned[n - 1]->append(extra);
        expectError<SizeError>([&] { pca.scores(); }, "Vector<T> Vector<T>::operator-(const Vector&) const",
                               "Incompatible vector dimensions", labelled(std::to_string(n)));
    }
}

// The PCA centres with the set's average bit for bit (point sets summed as
// rows by the PCA itself, quad meshes through their own addition), which is
// the exact mean up to the rounding of sums and differences (here near the
// origin; far from it in the test below).
TYPED_TEST(EigenmodelTest, MeanIsTheAverageBitForBit) {
    typedef TypeParam T;
    for (const bool quad : {false, true}) {
        std::vector<std::unique_ptr<Shape<T>>> owned;
        ShapeSet<T> set;
        std::vector<long double> exact(18, 0.0L);
        seeded::Generator g(99u);
        for (int i = 0; i < 7; ++i) {
            owned.emplace_back(quad ? static_cast<Shape<T>*>(new QuadMesh<T>(3, 2, 3, 0, 0, false))
                                    : new Vertices<T>(3, 6, 0, 0));
            Vector<T> x(18);
            for (int a = 0; a < 18; ++a) {
                x[a] = static_cast<T>(g.uniform(-500.0, 500.0));
                exact[a] += x[a];
            }
            owned.back()->fromVector(x);
            set.addShape(owned.back().get(), false);
        }
        Eigenmodel<T> pca;
        pca.setShapeSet(set);
        pca.run();
        std::unique_ptr<Shape<T>> mean(pca.averageShape());
        std::unique_ptr<Shape<T>> average(set.average());
        EXPECT_EQ(mean->getShapeType(), owned[0]->getShapeType());
        const Vector<T> m = mean->toVector();
        EXPECT_EQ(m, average->toVector()) << quad;
        // Sums of seven doubles below 512 are exact in long double.
        const long double bound = 2 * 8 * 500 * static_cast<long double>(std::numeric_limits<T>::epsilon());
        for (int a = 0; a < 18; ++a) EXPECT_CLOSE(m[a], exact[a] / 7, bound) << quad << " " << a;
    }
}

// The data of the report: 1,000 2-D point sets of 20 vertices, a base shape
// moved along two orthonormal modes of standard deviation 1 and 0.3, noise
// 0.01 per coordinate, all at a distance from the origin. For float the
// offsets are those of the report, 1e4 and 1e5; the other types take them
// times 2^(p - 24) for their p significant bits, so that every type sees the
// same offset relative to its precision (the sum in T of the old mean lost
// it alike: at 1e5 a largest eigenvalue of 8 instead of 0.97).
//
// Checked against a PCA formed here in long double from the differences from
// the offset (exact), centred by their mean: with the mean rounded once to
// T, delta = mean - exact mean has |delta_a| <= ulp(mean_a), and since the
// centred vectors (differences of nearby values, exact) sum to -n delta,
// the covariance is the exact one plus delta delta^T: each eigenvalue lies
// between the exact one and it plus |delta|^2 (Weyl), up to the rounding of
// the covariance and its decomposition in T. Scores move by |delta| and by
// the eigenvector's turn, at most |c_i| 2 |E| / gap for a perturbation of
// norm |E| (Davis-Kahan).
TYPED_TEST(EigenmodelTest, ShapesFarFromTheOrigin) {
    typedef TypeParam T;
    const int n = 1000, vertices = 20, d = 2 * vertices;
    const long double eps = std::numeric_limits<T>::epsilon();
    for (const long double report : {1e4L, 1e5L}) {
        const long double offset = std::ldexp(report, std::numeric_limits<T>::digits - 24);
        const std::string label = "offset " + std::to_string(static_cast<double>(report));
        seeded::Generator g(2024u);
        std::vector<long double> base(d);
        for (long double& x : base) x = g.uniform();
        // Two orthonormal modes (Gram-Schmidt).
        std::vector<std::vector<long double>> modes(2, std::vector<long double>(d));
        for (int m = 0; m < 2; ++m) {
            std::vector<long double>& v = modes[m];
            for (long double& x : v) x = g.normal();
            for (int p = 0; p < m; ++p) {
                long double dot = 0;
                for (int a = 0; a < d; ++a) dot += v[a] * modes[p][a];
                for (int a = 0; a < d; ++a) v[a] -= dot * modes[p][a];
            }
            long double norm = 0;
            for (long double x : v) norm += x * x;
            for (long double& x : v) x /= std::sqrt(norm);
        }
        std::vector<std::unique_ptr<Vertices<T>>> owned;
        ShapeSet<T> set;
        // r[i][a]: coordinate a of shape i less the offset, exact.
        std::vector<std::vector<long double>> r(n, std::vector<long double>(d));
        for (int i = 0; i < n; ++i) {
            const long double s0 = g.normal(), s1 = 0.3 * g.normal();
            owned.emplace_back(new Vertices<T>(2, vertices, 0, 0));
            for (int a = 0; a < d; ++a) {
                const long double x = offset + base[a] + s0 * modes[0][a] + s1 * modes[1][a] + 0.01 * g.normal();
                const T stored = static_cast<T>(x);
                owned.back()->vertex(a / 2)[a % 2] = stored;
                r[i][a] = static_cast<long double>(stored) - offset;
            }
            set.addShape(owned.back().get(), false);
        }

        // The reference PCA.
        std::vector<long double> mean(d, 0.0L);
        for (int i = 0; i < n; ++i)
            for (int a = 0; a < d; ++a) mean[a] += r[i][a];
        for (long double& m : mean) m /= n;
        SquareMatrix<long double> cov(static_cast<unsigned int>(d));
        cov.setZeros();
        for (int i = 0; i < n; ++i)
            for (int a = 0; a < d; ++a)
                for (int b = 0; b < d; ++b) cov[a][b] += (r[i][a] - mean[a]) * (r[i][b] - mean[b]) / n;
        Vector<long double> lambda;
        SquareMatrix<long double> e;
        cov.eigenJacobi(lambda, e, true);

        Eigenmodel<T> pca;
        pca.setShapeSet(set);
        pca.run();

        // The mean, rounded once: within a unit in the last place of T
        // (the worst coordinate is reported in units).
        std::unique_ptr<Shape<T>> average(pca.averageShape());
        const Vector<T> m = average->toVector();
        long double delta2 = 0;  // the bound on |delta|^2
        long double worst = 0;
        for (int a = 0; a < d; ++a) {
            const long double exact = offset + mean[a];
            const T above = std::nextafter(static_cast<T>(exact), std::numeric_limits<T>::infinity());
            const long double ulp = static_cast<long double>(above) - static_cast<T>(exact);
            delta2 += ulp * ulp;
            worst = std::max(worst, std::fabs(static_cast<long double>(m[a]) - offset - mean[a]) / ulp);
        }
        EXPECT_LE(worst, 1.0L) << label;

        // Eigenvalues: between the exact ones and them plus |delta|^2.
        const Vector<T> l = pca.eigenValues().template getValues<T>("eigenValues");
        ASSERT_EQ(l.getSize(), d);
        const long double rounding = 4 * d * eps * lambda[0];
        for (int k = 0; k < d; ++k) {
            const long double low = lambda[k] - rounding, high = lambda[k] + delta2 + rounding;
            if (l[k] < low || l[k] > high) {
                ADD_FAILURE() << label << ": eigenvalue " << k << " is " << l[k] << ", not within [" << low << ", "
                              << high << "]";
                break;
            }
        }
        EXPECT_NEAR(static_cast<double>(lambda[0]), 1.0, 0.1) << label;
        EXPECT_NEAR(static_cast<double>(lambda[1]), 0.09, 0.01) << label;

        // Scores of the two modes, up to the eigenvector's sign.
        const DataSet scores = pca.scores();
        for (int k = 0; k < 2; ++k) {
            const Vector<T>& s = scores.getValues<T>("PC" + std::to_string(k));
            std::vector<long double> reference(n);
            long double agreement = 0;
            for (int i = 0; i < n; ++i) {
                reference[i] = 0;
                for (int a = 0; a < d; ++a) reference[i] += (r[i][a] - mean[a]) * e[a][k];
                agreement += reference[i] * s[i];
            }
            const long double sign = agreement < 0 ? -1 : 1;
            const long double gap = k == 0 ? lambda[0] - lambda[1] : std::min(lambda[0] - lambda[1], lambda[1] - lambda[2]);
            const long double turn = 2 * (delta2 + rounding) / gap;
            // The largest error of a score as a multiple of its bound.
            long double ratio = 0;
            for (int i = 0; i < n; ++i) {
                long double norm = 0;
                for (int a = 0; a < d; ++a) norm += (r[i][a] - mean[a]) * (r[i][a] - mean[a]);
                const long double bound = std::sqrt(delta2) + std::sqrt(norm) * turn + 1e-4L * std::sqrt(lambda[k]);
                ratio = std::max(ratio, std::fabs(sign * s[i] - reference[i]) / bound);
            }
            EXPECT_LE(ratio, 1.0L) << label << " mode " << k;
        }
    }
}

TYPED_TEST(EigenmodelTest, Errors) {
    typedef TypeParam T;
    Eigenmodel<T> pca;
    const std::string none = "No analysis has been run";
    struct Case {
        const char* label;
        std::function<void()> call;
        std::string where;
    };
    const Case before[] = {
        {"averageShape", [&] { delete pca.averageShape(); }, "Shape<T>* Eigenmodel<T>::averageShape() const"},
        {"scores", [&] { pca.scores(); }, "DataSet Eigenmodel<T>::scores() const"},
        {"principalModeShape", [&] { delete pca.principalModeShape(0, 1.0f); },
         "Shape<T>* Eigenmodel<T>::principalModeShape(int, float) const"},
        {"getEigenVectors", [&] { pca.getEigenVectors(); },
         "SquareMatrix<T> Eigenmodel<T>::getEigenVectors() const"},
        {"run", [&] { pca.run(); }, "void Eigenmodel<T>::run()"},
        {"runFullForm", [&] { pca.runFullForm(); }, "void Eigenmodel<T>::runFullForm()"},
        {"runReducedForm", [&] { pca.runReducedForm(); }, "void Eigenmodel<T>::runReducedForm()"},
    };
    for (const Case& c : before) {
        const bool run = std::string(c.label).compare(0, 3, "run") == 0;
        expectError<UsageError>(c.call, c.where, run ? "Empty shape set" : none, labelled(c.label));
    }
    // The eigenvalue table sums no eigenvalue before a run.
    expectError<SizeError>([&] { pca.eigenValues(); }, "T Vector<T>::sum() const", "This vector is empty.");

    // A successful run, then a failing one: the results stay those of the
    // first run.
    PointSets<T> sets;
    sets.add(2, {0, 0, 1, 1});
    sets.add(2, {2, 0, 1, 3});
    sets.add(2, {0, 4, 5, 1});
    pca.setShapeSet(sets.set);
    pca.run();
    const Vector<T> l = pca.eigenValues().template getValues<T>("eigenValues");
    const Vector<T> m = std::unique_ptr<Shape<T>>(pca.averageShape())->toVector();

    for (int k : {-1, 3})
        expectError<ValueError>([&] { delete pca.principalModeShape(k, 1.0f); },
                                "Shape<T>* Eigenmodel<T>::principalModeShape(int, float) const",
                                "Mode index out of range", labelled(std::to_string(k)));
    // The reduced form holds 3 rows of 4.
    expectError<SizeError>([&] { pca.getEigenVectors(); }, "SquareMatrix<T>::SquareMatrix(const Matrix<T>&)",
                           "Undocumented size error");

    PointSets<T> mixed;
    mixed.add(2, {0, 0, 1, 1});
    mixed.add(2, {0, 0, 1, 1, 2, 2});
    pca.setShapeSet(mixed.set);
    expectError<UsageError>([&] { pca.run(); }, "void Shape<T>::operator+=(const Shape&)",
                            "Shapes are not compatible for addition");
    // A null entry, shape 0 included (it chooses the form), is refused by
    // every form before anything changes.
    for (int at : {0, 1}) {
        ShapeSet<T> withNull;
        for (int i = 0; i < 3; ++i) withNull.addShape(i == at ? nullptr : sets.set[i], false);
        pca.setShapeSet(withNull);
        const std::pair<const char*, std::function<void()>> runs[] = {
            {"run", [&] { pca.run(); }},
            {"runFullForm", [&] { pca.runFullForm(); }},
            {"runReducedForm", [&] { pca.runReducedForm(); }},
        };
        for (const auto& r : runs)
            expectError<UsageError>(r.second, "Shape<T>& ShapeSet<T>::average() const",
                                    "This set contains a null shape",
                                    labelled(std::string(r.first) + " " + std::to_string(at)));
    }
    pca.setShapeSet(sets.set);
    const Vector<T> again = pca.eigenValues().template getValues<T>("eigenValues");
    ASSERT_EQ(again.getSize(), l.getSize());
    for (int k = 0; k < l.getSize(); ++k) EXPECT_EQ(again[k], l[k]);
    std::unique_ptr<Shape<T>> mean(pca.averageShape());
    EXPECT_EQ(mean->toVector(), m);
    EXPECT_CLOSE(m[0], 2.0L / 3, std::numeric_limits<T>::epsilon());
}

}  // namespace
