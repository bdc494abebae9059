// The PCA of shapes far from the origin and of shapes with very many
// coordinates, against a PCA formed here in long double from the same inputs.
//
// With the mean rounded once to T, every centred vector x_i - mean carries the
// same error, the mean's rounding, and the analysis would gain a component of
// variance about d ulp^2 / 12 along "all shapes moved alike"; with very many
// coordinates the Gram matrix's own rounding would mix that direction into
// the small real components. Neither may show: every eigenvalue agrees with
// the reference, the same modes pass the 0.95 rule, and in the reduced form
// the direction of the ones vector has eigenvalue 0 and zero scores while
// every other component is orthogonal to it.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "analysis/eigenmodel.h"
#include "common/seededdata.h"
#include "geometry/vertices.h"
#include "linalg/plainjacobi.h"

namespace {

typedef long double Wide;

// n point sets of `vertices` 3-D vertices: coordinate a of shape i is
// offset + base[a] + s_i0 * mode0[a] + s_i1 * mode1[a] + noise, rounded to T
// once. base is uniform in [0, 1) (the shapes' spread), the modes' elements
// normal with the given standard deviations, the scores s_im standard normal.
struct Design {
    const char* label;
    int n;
    int vertices;
    Wide offset;  // for float; other types take it times 2^(p - 24)
    double mode0, mode1, noise;
};

template <typename T>
struct Sample {
    std::vector<std::unique_ptr<Vertices<T>>> owned;
    ShapeSet<T> set;
    // x[i][a] less the offset, exact in long double.
    std::vector<std::vector<Wide>> r;
};

template <typename T>
void build(const Design& design, Sample<T>& sample) {
    const int d = 3 * design.vertices;
    const Wide offset = std::ldexp(design.offset, std::numeric_limits<T>::digits - 24);
    seeded::Generator g(77u);
    std::vector<double> base(d), mode0(d), mode1(d);
    for (int a = 0; a < d; ++a) {
        base[a] = g.uniform(0.0, 1.0);
        mode0[a] = design.mode0 * g.normal();
        mode1[a] = design.mode1 * g.normal();
    }
    sample.r.assign(design.n, std::vector<Wide>(d));
    for (int i = 0; i < design.n; ++i) {
        const double s0 = g.normal(), s1 = g.normal();
        sample.owned.emplace_back(new Vertices<T>(3, design.vertices, 0, 0));
        Vertices<T>& v = *sample.owned.back();
        for (int a = 0; a < d; ++a) {
            const Wide x = offset + base[a] + s0 * mode0[a] + s1 * mode1[a] + design.noise * g.normal();
            const T stored = static_cast<T>(x);
            v.vertex(a / 3)[a % 3] = stored;
            sample.r[i][a] = static_cast<Wide>(stored) - offset;
        }
        sample.set.addShape(&v, false);
    }
}

// The reference: the eigenvalues, in decreasing order, of the covariance of
// the rows r (divided by n), from the Gram matrix when n < d and from the
// covariance otherwise, formed in long double and decomposed in P; and the
// scores of the first two components.
struct Reference {
    std::vector<Wide> values;
    std::vector<std::vector<Wide>> scores;  // [k][i], k = 0, 1
};

// The decomposition of a matrix formed in long double, in P.
template <typename P>
void decompose(const std::vector<std::vector<Wide>>& a, std::vector<Wide>& values, std::vector<std::vector<Wide>>& v) {
    const std::size_t n = a.size();
    std::vector<std::vector<P>> narrow(n, std::vector<P>(n)), vectors;
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t j = 0; j < n; ++j) narrow[i][j] = static_cast<P>(a[i][j]);
    std::vector<P> d;
    testutil::plainJacobi(narrow, d, vectors);
    values.assign(d.begin(), d.end());
    v.assign(n, std::vector<Wide>(n));
    for (std::size_t i = 0; i < n; ++i) v[i].assign(vectors[i].begin(), vectors[i].end());
}

template <typename P>
Reference reference(const std::vector<std::vector<Wide>>& r) {
    const int n = static_cast<int>(r.size()), d = static_cast<int>(r[0].size());
    std::vector<Wide> mean(d, 0.0L);
    for (const auto& row : r)
        for (int a = 0; a < d; ++a) mean[a] += row[a];
    for (Wide& m : mean) m /= n;
    std::vector<std::vector<Wide>> c(n, std::vector<Wide>(d));
    for (int i = 0; i < n; ++i)
        for (int a = 0; a < d; ++a) c[i][a] = r[i][a] - mean[a];

    Reference out;
    std::vector<std::vector<Wide>> v;
    out.scores.assign(2, std::vector<Wide>(n, 0.0L));
    if (n < d) {
        std::vector<std::vector<Wide>> gram(n, std::vector<Wide>(n));
        for (int i = 0; i < n; ++i)
            for (int j = i; j < n; ++j) {
                Wide s = 0;
                for (int a = 0; a < d; ++a) s += c[i][a] * c[j][a];
                gram[i][j] = gram[j][i] = s / n;
            }
        decompose<P>(gram, out.values, v);
        // The score of shape i on component k is sqrt(n lambda_k) v[i][k].
        for (int k = 0; k < 2; ++k)
            for (int i = 0; i < n; ++i) out.scores[k][i] = std::sqrt(n * out.values[k]) * v[i][k];
    } else {
        std::vector<std::vector<Wide>> cov(d, std::vector<Wide>(d, 0.0L));
        for (int i = 0; i < n; ++i)
            for (int a = 0; a < d; ++a)
                for (int b = a; b < d; ++b) cov[a][b] += c[i][a] * c[i][b];
        for (int a = 0; a < d; ++a)
            for (int b = a; b < d; ++b) cov[b][a] = cov[a][b] /= n;
        decompose<P>(cov, out.values, v);
        for (int k = 0; k < 2; ++k)
            for (int i = 0; i < n; ++i)
                for (int a = 0; a < d; ++a) out.scores[k][i] += c[i][a] * v[a][k];
    }
    return out;
}

// The number of modes the command writes: up to and including the first
// whose cumulative proportion exceeds 0.95.
template <typename V>
int modesWritten(const V& cumulative, int m) {
    int k = 0;
    while (k < m - 1 && !(cumulative[k] > 0.95)) ++k;
    return k + 1;
}

template <typename T>
class EigenmodelOffsetTest : public ::testing::Test {};
typedef ::testing::Types<float, double> FloatAndDouble;
TYPED_TEST_SUITE(EigenmodelOffsetTest, FloatAndDouble);

// The settings of the report: 20 shapes of 6,000 coordinates at 1e4, 1e5 and
// 5e5 times their spread from the origin (the two modes' eigenvalues about
// 0.6 and 0.15, the rounding of the inputs a few thousandths of the largest
// on each further component at 1e5), the same at 1e6 with modes four times
// as strong, and 400 shapes of 300 coordinates at 1e5 (the full form). Every
// eigenvalue within 1e-5 of the largest (scaled to T's precision) of the
// reference, the same modes written, the two modes' scores within 1e-4 of
// their standard deviations.
TYPED_TEST(EigenmodelOffsetTest, FarFromTheOriginAgreesWithTheReference) {
    typedef TypeParam T;
    const Wide scale = std::numeric_limits<T>::epsilon() / std::numeric_limits<float>::epsilon();
    const Design designs[] = {
        {"20 x 6000 at 1e4", 20, 2000, 1e4L, 0.01, 0.005, 0.0},
        {"20 x 6000 at 1e5", 20, 2000, 1e5L, 0.01, 0.005, 0.0},
        {"20 x 6000 at 5e5", 20, 2000, 5e5L, 0.01, 0.005, 0.0},
        {"20 x 6000 at 1e6", 20, 2000, 1e6L, 0.04, 0.02, 0.0},
        {"400 x 300 at 1e5", 400, 100, 1e5L, 0.1, 0.05, 0.0},
    };
    for (const Design& design : designs) {
        Sample<T> sample;
        build(design, sample);
        // Decomposed in double for float, in long double for double.
        typedef typename std::conditional<std::is_same<T, float>::value, double, Wide>::type Precise;
        const Reference ref = reference<Precise>(sample.r);
        const int m = static_cast<int>(ref.values.size());

        Eigenmodel<T> pca;
        pca.setShapeSet(sample.set);
        pca.run();
        const DataSet table = pca.eigenValues();
        const Vector<T>& values = table.getValues<T>("eigenValues");
        ASSERT_EQ(values.getSize(), std::min(design.n, 3 * design.vertices)) << design.label;

        // The reduced form adds the null direction of centring: the
        // reference's smallest eigenvalue, which is 0 up to its rounding.
        const Wide bound = 1e-5L * scale * ref.values[0];
        Wide worst = 0;
        for (int k = 0; k < m; ++k) worst = std::max(worst, std::fabs(values[k] - ref.values[k]));
        EXPECT_LE(worst, bound) << design.label << ": worst eigenvalue error " << worst / ref.values[0]
                                << " of the largest";

        std::vector<Wide> cumulative(m);
        Wide sum = 0, running = 0;
        for (int k = 0; k < m; ++k) sum += ref.values[k];
        for (int k = 0; k < m; ++k) cumulative[k] = (running += ref.values[k]) / sum;
        const int modes = modesWritten(cumulative, m);
        // Not a set on the edge of the rule.
        ASSERT_GT(std::fabs(cumulative[modes - 1] - 0.95L), 1e-3L) << design.label;
        EXPECT_EQ(modesWritten(table.getValues<T>("cpropVariance"), values.getSize()), modes) << design.label;

        const DataSet scores = pca.scores();
        for (int k = 0; k < 2; ++k) {
            const Vector<T>& s = scores.getValues<T>("PC" + std::to_string(k));
            Wide agreement = 0;
            for (int i = 0; i < design.n; ++i) agreement += s[i] * ref.scores[k][i];
            const Wide sign = agreement < 0 ? -1 : 1;
            Wide error = 0;
            for (int i = 0; i < design.n; ++i) error = std::max(error, std::fabs(sign * s[i] - ref.scores[k][i]));
            EXPECT_LE(error, 1e-4L * scale * std::sqrt(ref.values[k])) << design.label << " mode " << k;
        }
    }
}

// In the reduced form the direction of the ones vector in shape space (every
// shape moved alike) is null by construction: eigenvalue 0, scores 0 (its
// eigenvector is zero, so its mode shapes are the mean), and every other
// component's scores sum to zero over the shapes. Far from the origin, and
// near it with 150,000 coordinates, where the Gram matrix's entries are sums
// of 150,000 rounded products: 10 shapes of two strong modes over even noise.
TYPED_TEST(EigenmodelOffsetTest, TheOnesDirectionIsNull) {
    typedef TypeParam T;
    const Design designs[] = {
        {"20 x 6000 at 1e5", 20, 2000, 1e5L, 0.01, 0.005, 0.0},
        {"10 x 150000 near the origin", 10, 50000, 0.0L, 0.05, 0.02, 0.001},
    };
    for (const Design& design : designs) {
        Sample<T> sample;
        build(design, sample);
        Eigenmodel<T> pca;
        pca.setShapeSet(sample.set);
        pca.run();
        const Vector<T> values = pca.eigenValues().template getValues<T>("eigenValues");
        const int n = design.n;
        ASSERT_EQ(values.getSize(), n);
        // Every real component is resolved, so the null one sorts last.
        EXPECT_EQ(values[n - 1], T(0)) << design.label;
        for (int k = 0; k + 1 < n; ++k) EXPECT_GT(values[k], T(0)) << design.label << " " << k;

        const DataSet scores = pca.scores();
        const Vector<T>& null = scores.getValues<T>("PC" + std::to_string(n - 1));
        for (int i = 0; i < n; ++i) EXPECT_EQ(null[i], T(0)) << design.label << " shape " << i;
        std::unique_ptr<Shape<T>> mode(pca.principalModeShape(n - 1, 2.0f));
        std::unique_ptr<Shape<T>> mean(pca.averageShape());
        EXPECT_TRUE(mode->toVector() == mean->toVector()) << design.label;

        // Sum over the shapes of each component's scores, against their
        // spread sqrt(n lambda_k): the component is orthogonal to the ones
        // vector to T's rounding.
        for (int k = 0; k + 1 < n; ++k) {
            const Vector<T>& s = scores.getValues<T>("PC" + std::to_string(k));
            Wide sum = 0;
            for (int i = 0; i < n; ++i) sum += s[i];
            EXPECT_LE(std::fabs(sum), 1e3L * std::numeric_limits<T>::epsilon() * std::sqrt(n * Wide(values[k])))
                << design.label << " component " << k;
        }
    }
}

}  // namespace
