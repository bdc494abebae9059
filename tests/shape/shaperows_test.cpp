// The coordinate road from shapes to rows: the walk behind the shape vector,
// the set's mean row and mean shape, centred rows and panels of them.

#include <gmp.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "common/errortesting.h"
#include "common/seededdata.h"
#include "common/typelists.h"
#include "geometry/curve.h"
#include "geometry/trimesh.h"
#include "geometry/vertices.h"
#include "shape/shaperows.h"
#include "shape/shapeset.h"
#include "stack/curvestack.h"
#include "stack/quadmesh.h"
#include "stack/vertexstack.h"
#include "support/exception.h"
#include "support/sizeerror.h"
#include "support/usageerror.h"

using namespace testkit;

namespace {

// Fixed-seed values in [-50, 50) with fractional parts (whole numbers for
// int), so that sums and quotients round.
template <typename T>
Vector<T> values(int count, unsigned seed) {
    return seeded::vector<T>(count, seed, -50.0, 50.0);
}

// A 3-D shape of every kind with 12 vertices (stacks: 3 levels of 4).
template <typename T>
struct Kind {
    const char* name;
    std::function<Shape<T>*()> make;
};

template <typename T>
std::vector<Kind<T>> kinds() {
    return {
        {"point set", [] { return new Vertices<T>(3, 12, 0, 0); }},
        {"open curve", [] { return new Curve<T>(3, 12, 0, 0, true); }},
        {"triangle mesh", [] { return new TriMesh<T>(3, 12, 0, 0); }},
        {"vertex stack", [] { return new VertexStack<T>(3, 3, 4, 0, 0); }},
        {"closed curve stack", [] { return new CurveStack<T>(3, 3, 4, 0, 0, false); }},
        {"closed quad mesh", [] { return new QuadMesh<T>(3, 3, 4, 0, 0, false); }},
    };
}

// Shapes of one kind, owned, listed in a set, each holding a known row.
template <typename T>
struct Sample {
    std::vector<std::unique_ptr<Shape<T>>> owned;
    std::vector<Vector<T>> rows;
    ShapeSet<T> set;

    void add(Shape<T>* shape, unsigned seed) {
        owned.emplace_back(shape);
        rows.push_back(values<T>(shape->getNumVertices() * shape->getSpace(), seed));
        shape->fromVector(rows.back());
        set.addShape(shape, false);
    }
    // A point set of one vertex whose one coordinate is x.
    void addValue(T x) {
        Vertices<T>* shape = new Vertices<T>(1, 1, 0, 0);
        shape->vertex(0)[0] = x;
        owned.emplace_back(shape);
        rows.push_back(shape->toVector());
        set.addShape(shape, false);
    }
};

// The error checks here also pin an empty call chain.
ErrorDetail alone(const std::string& label = "") { return labelled(label).withCalls({}); }

template <typename T>
class ShapeRowsTest : public ::testing::Test {};
TYPED_TEST_SUITE(ShapeRowsTest, testkit::GeometryTypes);

// The mean of the coordinates of shapes: for int the sum truncated toward
// zero; for the real types the mean formed in long double, exact for the
// values here (doubles of magnitude below 64, a handful of them).
template <typename T>
Vector<T> exactMean(const std::vector<Vector<T>>& rows, std::vector<long double>* exact = nullptr) {
    const int n = static_cast<int>(rows.size());
    const int d = rows[0].getSize();
    Vector<T> mean(static_cast<unsigned int>(d));
    if (exact) exact->assign(d, 0.0L);
    for (int a = 0; a < d; ++a) {
        long double sum = 0;
        for (const Vector<T>& row : rows) sum += row[a];
        if (ElementTraits<T>::isIntegral) {
            mean[a] = static_cast<T>(static_cast<long long>(sum) / n);
        } else {
            mean[a] = static_cast<T>(sum / n);
            if (exact) (*exact)[a] = sum / n;
        }
    }
    return mean;
}

// Every coordinate of got within tolerance of the exact mean: for int equal
// to it, for the real types within 2 (n + 1) eps(T) times the largest
// magnitude among the rows, a bound on what the sums and the differences
// from the first mean round to near the origin.
template <typename T>
void expectMean(const Vector<T>& got, const std::vector<Vector<T>>& rows, const std::string& label) {
    std::vector<long double> exact;
    const Vector<T> expected = exactMean(rows, &exact);
    ASSERT_EQ(got.getSize(), expected.getSize()) << label;
    if (ElementTraits<T>::isIntegral) {
        EXPECT_EQ(got, expected) << label;
        return;
    }
    long double largest = 0;
    for (const Vector<T>& row : rows)
        for (int a = 0; a < row.getSize(); ++a) largest = std::max(largest, std::fabs(static_cast<long double>(row[a])));
    const long double tolerance = 2.0L * (rows.size() + 1) * std::numeric_limits<T>::epsilon() * largest;
    for (int a = 0; a < got.getSize(); ++a)
        EXPECT_LE(std::fabs(static_cast<long double>(got[a]) - exact[a]), tolerance) << label << " " << a;
}

// The mean row is the mean of the rows, coordinate by coordinate in the
// same walk, for every kind; average() holds the same coordinates in a
// detached, unnamed clone of shape 0.
TYPED_TEST(ShapeRowsTest, MeanIsTheAverageOfEveryKind) {
    typedef TypeParam T;
    for (const Kind<T>& kind : kinds<T>()) {
        Sample<T> sample;
        for (unsigned i = 0; i < 5; ++i) sample.add(kind.make(), i + 1);
        sample.owned[0]->setName("first");

        const ShapeRows<T> rows(sample.set);
        const Vector<T> row = rows.mean();
        expectMean(row, sample.rows, kind.name);
        const std::unique_ptr<Shape<T>> mean(sample.set.average());
        EXPECT_EQ(mean->getShapeType(), sample.owned[0]->getShapeType()) << kind.name;
        EXPECT_EQ(mean->getName(), "") << kind.name;
        EXPECT_NE(mean->getServer(), sample.owned[0]->getServer()) << kind.name;
        EXPECT_EQ(mean->toVector(), row) << kind.name;
        for (int k = 0; k < 5; ++k) EXPECT_EQ(sample.owned[k]->toVector(), sample.rows[k]) << kind.name << k;
    }
}

template <typename T>
class ShapeRowsRealTest : public ::testing::Test {};
TYPED_TEST_SUITE(ShapeRowsRealTest, testkit::RealTypes);

// Far from the origin the mean keeps the bits of the offset. Every coordinate
// of shape k is B + r_k, with B = 2^(p-1) for T's p significant bits (its
// unit in the last place is 1) and r_k = 2^(m-1) - 1 for the m with 2^m <=
// k + 1 < 2^(m+1): just under half the unit of a running sum of k + 1
// shapes, which a sum in T therefore drops at every step. The exact mean
// B + S / 32 (S the sum of the r_k, 155) rounds to B + 5; the sum in T gave
// B, five units off.
TYPED_TEST(ShapeRowsRealTest, MeanKeepsTheBitsOfADistantOffset) {
    typedef TypeParam T;
    const int n = 32;
    const T origin = std::ldexp(T(1), std::numeric_limits<T>::digits - 1);
    long long total = 0;
    std::vector<int> r(n, 0);
    for (int k = 1; k < n; ++k) {
        int m = 0;
        while ((2 << m) <= k + 1) ++m;
        r[k] = m > 0 ? (1 << (m - 1)) - 1 : 0;
        total += r[k];
    }
    ASSERT_EQ(total, 155);
    for (const Kind<T>& kind : kinds<T>()) {
        Sample<T> sample;
        for (int k = 0; k < n; ++k) {
            Shape<T>* shape = kind.make();
            Vector<T> x(static_cast<unsigned int>(shape->getNumVertices() * shape->getSpace()));
            x.fill(origin + T(r[k]));
            sample.owned.emplace_back(shape);
            shape->fromVector(x);
            sample.rows.push_back(x);
            sample.set.addShape(shape, false);
        }
        const Vector<T> row = ShapeRows<T>(sample.set).mean();
        for (int a = 0; a < row.getSize(); ++a)
            ASSERT_EQ(static_cast<long double>(row[a]) - origin, 5.0L) << kind.name << " " << a;
        const std::unique_ptr<Shape<T>> mean(sample.set.average());
        EXPECT_EQ(mean->toVector(), row) << kind.name;
    }
}

// Near the origin too, the mean of many shapes stays within a rounding of
// the data's magnitude: 2,048 point sets of 20 vertices in 3-D, coordinate a
// spread uniformly over +-30 around 5 a - 20 (so from -50 to 325), with T's
// full precision. The plain sum in T rounded at its running total and came
// up to about 10 eps(T) times the largest value off. The exact sum is kept
// as a compensated pair (s, c) in long double; with n a power of two, s / n
// is exact and so is the difference of the mean from it.
TYPED_TEST(ShapeRowsRealTest, MeanOfManyShapesNearTheOrigin) {
    typedef TypeParam T;
    const int n = 2048, d = 60;
    seeded::Generator g(31u);
    Sample<T> sample;
    std::vector<long double> s(d, 0.0L), c(d, 0.0L), largest(d, 0.0L);
    for (int k = 0; k < n; ++k) {
        Vertices<T>* shape = new Vertices<T>(3, d / 3, 0, 0);
        for (int a = 0; a < d; ++a) {
            const double coarse = 5.0 * a - 20.0 + g.uniform(-30.0, 30.0);
            const T x = static_cast<T>(coarse + std::ldexp(static_cast<long double>(g.uniform()), -45));
            shape->vertex(a / 3)[a % 3] = x;
            // Neumaier's compensated sum.
            const long double t = s[a] + x;
            c[a] += std::fabs(s[a]) >= std::fabs(static_cast<long double>(x)) ? (s[a] - t) + x : (x - t) + s[a];
            s[a] = t;
            largest[a] = std::max(largest[a], std::fabs(static_cast<long double>(x)));
        }
        sample.owned.emplace_back(shape);
        sample.set.addShape(shape, false);
    }
    const Vector<T> mean = ShapeRows<T>(sample.set).mean();
    // The largest error, in units of eps(T) times the coordinate's largest
    // magnitude.
    long double worst = 0;
    int at = 0;
    for (int a = 0; a < d; ++a) {
        const long double error = (static_cast<long double>(mean[a]) - s[a] / n) - c[a] / n;
        const long double ratio = std::fabs(error) / (std::numeric_limits<T>::epsilon() * largest[a]);
        if (ratio > worst) {
            worst = ratio;
            at = a;
        }
    }
    EXPECT_LE(worst, 1.0L) << "coordinate " << at;
}

// Quad meshes with caps, far from the origin: the mean keeps the caps that
// every mesh has, each the mean of those caps, and its rows and caps hold
// the exact means rounded once. Coordinate a of mesh k (and of its caps,
// with another salt) is B + j u, j = (7 k + 3 a + salt) mod 16, for a B whose
// unit in the last place of T is u: the mean B + S u / n (S the sum of the
// j) rounds to B plus u times the nearest integer to S / n, ties to even.
// With u = 1; and with B the lowest power of two of the top binade, where
// the meshes' own sums pass the largest finite value.
TYPED_TEST(ShapeRowsRealTest, QuadMeshMeanKeepsCommonCapsAndTheirMeans) {
    typedef TypeParam T;
    const int p = std::numeric_limits<T>::digits;
    const int top = std::numeric_limits<T>::max_exponent - 1;
    for (const int e : {p - 1, top}) {
        const T origin = std::ldexp(T(1), e);
        const T unit = std::ldexp(T(1), e - p + 1);
        const int n = 24;
        auto offset = [](int k, int a, int salt) { return (7 * k + 3 * a + salt) % 16; };
        auto fill = [&](Shape<T>& shape, int k, int salt) {
            Vector<T> x(static_cast<unsigned int>(shape.getNumVertices() * shape.getSpace()));
            for (int a = 0; a < x.getSize(); ++a) x[a] = origin + T(offset(k, a, salt)) * unit;
            shape.fromVector(x);
        };
        // The means as units above B.
        auto expected = [&](int d, int salt) {
            std::vector<long double> mean(static_cast<std::size_t>(d));
            for (int a = 0; a < d; ++a) {
                long long sum = 0;
                for (int k = 0; k < n; ++k) sum += offset(k, a, salt);
                long long q = sum / n;
                const long long twice = 2 * (sum % n);
                if (twice > n || (twice == n && q % 2 == 1)) ++q;
                mean[a] = static_cast<long double>(q);
            }
            return mean;
        };
        auto above = [&](const Shape<T>& shape) {
            const Vector<T> x = shape.toVector();
            std::vector<long double> units(static_cast<std::size_t>(x.getSize()));
            for (int a = 0; a < x.getSize(); ++a) units[a] = static_cast<long double>((x[a] - origin) / unit);
            return units;
        };
        std::vector<std::unique_ptr<QuadMesh<T>>> meshes;
        ShapeSet<T> set;
        for (int k = 0; k < n; ++k) {
            meshes.emplace_back(new QuadMesh<T>(3, 3, 4, 0, 0, false));
            QuadMesh<T>& mesh = *meshes.back();
            fill(mesh, k, 0);
            mesh.buildCaps();
            // The last mesh has no end cap, so the mean has none.
            if (k == n - 1) mesh.destroyEndCap();
            fill(*mesh.getBeginCap(), k, 5);
            if (mesh.hasEndCap()) fill(*mesh.getEndCap(), k, 11);
            set.addShape(&mesh, false);
        }
        const std::unique_ptr<Shape<T>> mean(set.average());
        const QuadMesh<T>& m = dynamic_cast<const QuadMesh<T>&>(*mean);
        EXPECT_EQ(above(m), expected(36, 0)) << "2^" << e;
        ASSERT_TRUE(m.hasBeginCap());
        EXPECT_FALSE(m.hasEndCap());
        EXPECT_EQ(m.getExtensions()->getNumShapes(), 1);
        EXPECT_EQ(above(*m.getBeginCap()), expected(120, 5)) << "2^" << e;
        EXPECT_NE(m.getBeginCap()->getServer(), meshes[0]->getBeginCap()->getServer());
        EXPECT_EQ(ShapeRows<T>(set).mean(), m.toVector());
    }
}

// Values the correction must leave alone. An infinite or NaN first mean is
// no origin to take differences from: the mean is then the plain one,
// infinite where a value is infinite (not the NaN of inf - inf), NaN where
// one is NaN. Identical shapes have their own coordinates as the mean, -0
// included.
TYPED_TEST(ShapeRowsRealTest, MeanOfSpecialValues) {
    typedef TypeParam T;
    const T inf = std::numeric_limits<T>::infinity(), nan = std::numeric_limits<T>::quiet_NaN();
    const struct {
        const char* label;
        std::vector<T> values;
        T mean;  // NaN: the mean is NaN
    } cases[] = {
        {"inf first", {inf, T(1), T(2)}, inf},
        {"inf second", {T(1), inf, T(2)}, inf},
        {"-inf first", {-inf, T(3), T(2)}, -inf},
        {"both inf", {inf, inf, T(2)}, inf},
        {"opposite inf", {inf, -inf, T(2)}, nan},
        {"NaN first", {nan, T(1), T(2)}, nan},
        {"NaN second", {T(1), nan, T(2)}, nan},
        {"negative zeros", {-T(0), -T(0), -T(0)}, -T(0)},
        {"zeros of both signs", {-T(0), T(0)}, T(0)},
        {"one value", {T(0.1)}, T(0.1)},
        {"equal values", {T(0.1), T(0.1), T(0.1)}, T(0.1)},
    };
    for (const auto& c : cases) {
        Sample<T> sample;
        for (const T x : c.values) sample.addValue(x);
        const T mean = ShapeRows<T>(sample.set).mean()[0];
        if (std::isnan(c.mean)) {
            EXPECT_TRUE(std::isnan(mean)) << c.label;
        } else {
            EXPECT_EQ(mean, c.mean) << c.label;
            EXPECT_EQ(std::signbit(mean), std::signbit(c.mean)) << c.label;
        }
    }
}

// Means whose exact value is known by construction: every value is a small
// integer times a power of two, and so is the mean. At the top of the range
// (U = 2^(emax-3), so that 7 U is finite) the sums of the values or of their
// differences from the plain mean pass the largest finite value where the
// mean does not; near underflow (S the smallest subnormal) the mean rounds
// to the nearest subnormal, ties to even.
TYPED_TEST(ShapeRowsRealTest, MeanAtTheEdgesOfTheRange) {
    typedef TypeParam T;
    const T U = std::ldexp(T(1), std::numeric_limits<T>::max_exponent - 3);
    const T M = std::numeric_limits<T>::max();
    const T S = std::numeric_limits<T>::denorm_min();
    std::vector<T> alternating;
    for (int k = 0; k < 1000; ++k) alternating.push_back(k % 2 ? 5 * U : 7 * U);
    const struct {
        const char* label;
        std::vector<T> values;
        T mean;
    } cases[] = {
        // The differences from the plain mean 2 U reach -8 U.
        {"differences overflow", {-6 * U, 6 * U, 6 * U}, 2 * U},
        {"sum overflows", {7 * U, 7 * U, 7 * U}, 7 * U},
        {"sum overflows and cancels", {6 * U, 6 * U, -6 * U, -6 * U}, T(0)},
        {"largest", {M, M, M}, M},
        {"lowest", {-M, -M}, -M},
        {"many shapes", alternating, 6 * U},
        {"subnormals", {S, 2 * S, 4 * S, S}, 2 * S},
        {"three quarters of a subnormal", {S, S, S, T(0)}, S},
        {"a subnormal and a half", {3 * S, T(0)}, 2 * S},
    };
    for (const auto& c : cases) {
        Sample<T> sample;
        for (const T x : c.values) sample.addValue(x);
        EXPECT_EQ(ShapeRows<T>(sample.set).mean()[0], c.mean) << c.label;
        const std::unique_ptr<Shape<T>> mean(sample.set.average());
        EXPECT_EQ(mean->toVector()[0], c.mean) << c.label;
    }
    if (std::is_same<T, double>::value) {
        Sample<T> sample;
        for (const double x : {-1.5e308, 1.5e308, 1.5e308}) sample.addValue(static_cast<T>(x));
        EXPECT_EQ(ShapeRows<T>(sample.set).mean()[0], static_cast<T>(5e307));
    }
}

namespace {

// An exact rational number (GMP), built from values of any real type.
class Exact {
public:
    Exact() { mpq_init(q); }
    template <typename T>
    explicit Exact(T x) : Exact() {
        // x = f 2^e with 0.5 <= |f| < 1; f 2^64 is an integer for every type.
        int e = 0;
        const long double f = std::frexp(static_cast<long double>(x), &e);
        mpz_set_ui(mpq_numref(q), static_cast<unsigned long>(std::ldexp(std::fabs(f), 64)));
        if (e >= 64)
            mpq_mul_2exp(q, q, static_cast<mp_bitcnt_t>(e - 64));
        else
            mpq_div_2exp(q, q, static_cast<mp_bitcnt_t>(64 - e));
        if (f < 0) mpq_neg(q, q);
    }
    Exact(const Exact& other) : Exact() { mpq_set(q, other.q); }
    Exact& operator=(const Exact& other) {
        mpq_set(q, other.q);
        return *this;
    }
    ~Exact() { mpq_clear(q); }

    Exact operator+(const Exact& b) const { return apply(mpq_add, b); }
    Exact operator-(const Exact& b) const { return apply(mpq_sub, b); }
    Exact operator*(const Exact& b) const { return apply(mpq_mul, b); }
    Exact operator/(const Exact& b) const { return apply(mpq_div, b); }
    Exact abs() const {
        Exact r;
        mpq_abs(r.q, q);
        return r;
    }
    bool operator<=(const Exact& b) const { return mpq_cmp(q, b.q) <= 0; }
    double toDouble() const { return mpq_get_d(q); }

private:
    Exact apply(void (*op)(mpq_ptr, mpq_srcptr, mpq_srcptr), const Exact& b) const {
        Exact r;
        op(r.q, q, b.q);
        return r;
    }
    mpq_t q;
};

}  // namespace

// Seeded samples of 37 point sets of 4 vertices in 3-D at the top of the
// range, near underflow and far from the origin, against the exact mean of
// the values they hold. The error stays within the rounding of the mean
// itself (eps |mean|), one subnormal, and 2 (n + 1) eps times the largest
// deviation from the mean: clustered values, near the largest finite value
// or far from the origin, get their mean to about one rounding.
TYPED_TEST(ShapeRowsRealTest, MeanAgainstTheExactMeanAcrossTheRange) {
    typedef TypeParam T;
    const int n = 37, d = 12;
    const T M = std::numeric_limits<T>::max();
    const T S = std::numeric_limits<T>::denorm_min();
    const T far = std::ldexp(T(3), std::numeric_limits<T>::digits + 3);
    typedef seeded::Generator G;
    const struct {
        const char* label;
        std::function<T(G&)> value;
    } scales[] = {
        {"clustered below the largest", [&](G& g) { return M * static_cast<T>(0.9 + 1e-3 * g.uniform()); }},
        {"both signs up to the largest",
         [&](G& g) {
             const double below = g.uniform() < 0 ? -0.25 + 0.75 * g.uniform(-1, 0) : 0.25 + 0.75 * g.uniform(0, 1);
             return M * static_cast<T>(below);
         }},
        {"subnormal", [&](G& g) { return S * std::round(static_cast<T>(g.uniform(-1, 1) * 1048576)); }},
        {"far from the origin", [&](G& g) { return far + static_cast<T>(g.uniform(-1e6, 1e6)); }},
        {"near the origin", [&](G& g) { return static_cast<T>(g.uniform(-50, 50)); }},
    };
    unsigned seed = 5;
    for (const auto& scale : scales) {
        seeded::Generator g(seed++);
        Sample<T> sample;
        for (int k = 0; k < n; ++k) {
            Vector<T> x(static_cast<unsigned int>(d));
            for (int a = 0; a < d; ++a) x[a] = scale.value(g);
            Vertices<T>* shape = new Vertices<T>(3, d / 3, 0, 0);
            shape->fromVector(x);
            sample.owned.emplace_back(shape);
            sample.rows.push_back(x);
            sample.set.addShape(shape, false);
        }
        const Vector<T> mean = ShapeRows<T>(sample.set).mean();
        const Exact eps(std::numeric_limits<T>::epsilon());
        for (int a = 0; a < d; ++a) {
            Exact sum;
            for (const Vector<T>& row : sample.rows) sum = sum + Exact(row[a]);
            const Exact exact = sum / Exact(T(n));
            Exact deviation;
            for (const Vector<T>& row : sample.rows) {
                const Exact away = (Exact(row[a]) - exact).abs();
                if (deviation <= away) deviation = away;
            }
            const Exact bound = eps * exact.abs() + Exact(S) + Exact(T(2 * (n + 1))) * eps * deviation;
            const Exact error = (Exact(mean[a]) - exact).abs();
            EXPECT_TRUE(std::isfinite(mean[a]) && error <= bound)
                << scale.label << " " << a << ": " << mean[a] << ", error / bound " << (error / bound).toDouble();
        }
    }
}

// A point set appended to itself visits each vertex twice. Its mean with
// another such set is the mean of the coordinates, each shared vertex taking
// it once, not a sum that adds into the shared vertex twice and divides it
// twice.
TYPED_TEST(ShapeRowsTest, MeanOfShapesThatVisitAVertexTwice) {
    typedef TypeParam T;
    Sample<T> sample;
    for (unsigned seed : {1u, 2u}) {
        Vertices<T>* shape = new Vertices<T>(2, 2, 0, 0);
        shape->append(*shape);
        sample.add(shape, seed);
        // Each shared vertex holds the later of its two coordinates written.
        sample.rows.back() = shape->toVector();
    }
    const Vector<T> row = ShapeRows<T>(sample.set).mean();
    expectMean(row, sample.rows, "twice");
    const std::unique_ptr<Shape<T>> mean(sample.set.average());
    EXPECT_EQ(mean->toVector(), row);
    for (int k = 0; k < 2; ++k) EXPECT_EQ(sample.owned[k]->toVector(), sample.rows[k]) << k;
}

// The mean refuses what the averaging refuses, with the same texts and call
// chains, and changes no shape.
TYPED_TEST(ShapeRowsTest, MeanRefusesWhatTheAveragingRefuses) {
    typedef TypeParam T;
    const std::string average = "Shape<T>& ShapeSet<T>::average() const";
    const std::string addition = "void Shape<T>::operator+=(const Shape&)";
    struct Case {
        const char* label;
        std::vector<std::function<Shape<T>*()>> shapes;  // a null function is a null entry
        ErrorCheck expect;
        std::string where, what;
    };
    const Case cases[] = {
        {"null first", {nullptr, [] { return new Vertices<T>(2, 3, 0, 0); }},
         errorCheck<UsageError>, average, "This set contains a null shape"},
        {"null later", {[] { return new Vertices<T>(2, 3, 0, 0); }, nullptr},
         errorCheck<UsageError>, average, "This set contains a null shape"},
        {"point set and curve",
         {[] { return new Vertices<T>(2, 3, 0, 0); }, [] { return new Curve<T>(2, 3, 0, 0, false); }},
         errorCheck<UsageError>, average, "Shapes in this set are not of the same type"},
        {"vertex counts",
         {[] { return new Vertices<T>(2, 3, 0, 0); }, [] { return new Vertices<T>(2, 3, 0, 0); },
          [] { return new Vertices<T>(2, 4, 0, 0); }},
         errorCheck<UsageError>, addition, "Shapes are not compatible for addition"},
        {"space dimensions", {[] { return new Curve<T>(2, 3, 0, 0, true); }, [] { return new Curve<T>(3, 2, 0, 0, true); }},
         errorCheck<UsageError>, addition, "Shapes are not compatible for addition"},
        // Quad meshes keep their own addition, which adds its call.
        {"quad mesh heights",
         {[] { return new QuadMesh<T>(2, 2, 3, 0, 0, false); }, [] { return new QuadMesh<T>(2, 3, 2, 0, 0, false); }},
         errorCheck<SizeError>, "void QuadMesh<T>::operator+=(const QuadMesh&)",
         "Incompatible mesh heights"},
    };
    for (const Case& c : cases) {
        Sample<T> sample;
        unsigned seed = 1;
        for (const auto& make : c.shapes) {
            if (make)
                sample.add(make(), seed++);
            else
                sample.set.addShape(nullptr, false);
        }
        const ShapeRows<T> rows(sample.set);
        c.expect([&] { rows.mean(); }, c.where, c.what, alone(c.label));
        c.expect([&] { delete sample.set.average(); }, c.where, c.what, alone(c.label));
        for (std::size_t k = 0; k < sample.owned.size(); ++k)
            EXPECT_EQ(sample.owned[k]->toVector(), sample.rows[k]) << c.label << k;
    }
}

// Centred rows, whole and a band at a time through a panel whose lanes hold
// the rows coordinate by coordinate; bands of 7 coordinates cut vertices of 3
// anywhere, and 40 rows make a full group of 32 lanes and a short one.
TYPED_TEST(ShapeRowsTest, CentredRowsAndPanels) {
    typedef TypeParam T;
    Sample<T> sample;
    for (unsigned i = 0; i < 40; ++i) sample.add(new Vertices<T>(3, 5, 0, 0), i + 7);
    const ShapeRows<T> rows(sample.set);
    const Vector<T> mean = rows.mean();
    const int d = mean.getSize();

    // Rows less the mean, and less the mean and then a residual of
    // distinct values (two roundings, in this order).
    std::vector<T> residual(static_cast<std::size_t>(d));
    for (int a = 0; a < d; ++a) residual[a] = static_cast<T>(a % 5) - static_cast<T>(2);
    for (const T* less : {static_cast<const T*>(nullptr), static_cast<const T*>(residual.data())}) {
        auto expected = [&](int i, int a) {
            const T c = sample.rows[i][a] - mean[a];
            return less ? c - less[a] : c;
        };
        std::vector<T> out(static_cast<std::size_t>(d));
        for (int i = 0; i < 40; ++i) {
            rows.centred(i, mean, out.data(), less);
            for (int a = 0; a < d; ++a) EXPECT_EQ(out[a], expected(i, a)) << i << " " << a;
        }

        const int width = 32, band = 7;
        typename ShapeRows<T>::Panel panel(rows, mean, width, band, less);
        for (int first = 0; first < 40; first += width) {
            const int count = std::min(40 - first, width);
            panel.start(first, count);
            for (int a0 = 0; a0 < d; a0 += band) {
                const int w = std::min(d - a0, band);
                const T* lanes = panel.next(w);
                for (int t = 0; t < w; ++t)
                    for (int j = 0; j < width; ++j) {
                        const T want = j < count ? expected(first + j, a0 + t) : T(0);
                        EXPECT_EQ(lanes[t * width + j], want) << first << " " << a0 + t << " " << j;
                    }
            }
            panel.finish();
        }
    }

    // A row of another length is refused as the subtraction refuses it.
    const int width = 32, band = 7;
    std::vector<T> out(static_cast<std::size_t>(d));
    Sample<T> other;
    other.add(new Vertices<T>(3, 4, 0, 0), 1);
    const ShapeRows<T> shorter(other.set);
    const std::string difference = "Vector<T> Vector<T>::operator-(const Vector&) const";
    const std::string incompatible = "Incompatible vector dimensions";
    expectError<SizeError>([&] { shorter.centred(0, mean, out.data()); }, difference, incompatible, alone());
    expectError<SizeError>([&] { typename ShapeRows<T>::Panel(shorter, mean, width, band).start(0, 1); }, difference,
                           incompatible, alone());
}

// A point set that counts its own vertices but walks those of another.
template <typename T>
class Miscounted : public Vertices<T> {
public:
    Miscounted(int counted, int walked) : Vertices<T>(2, counted, 0, 0), other(2, walked, 0, 0) {}
    ConcreteVertexIterator<T>* vertexIterator() override { return other.vertexIterator(); }
    ConcreteVertexIterator<T>* vertexIterator() const override { return other.vertexIterator(); }

private:
    Vertices<T> other;
};

// The walk takes exactly the counted vertices: one that yields fewer or
// more is refused, reading as toVector and writing as fromVector.
TYPED_TEST(ShapeRowsTest, WalkRefusesAShapeThatYieldsAnotherCount) {
    typedef TypeParam T;
    const std::string read = "Vector<T> Shape<T>::toVector() const";
    const std::string written = "void Shape<T>::fromVector(const Vector<T>&)";
    const std::string incompatible = "Incompatible vector dimensions";
    for (const int walked : {2, 4}) {
        Miscounted<T> shape(3, walked);
        const std::string label = "walked " + std::to_string(walked);
        expectError<SizeError>([&] { shape.toVector(); }, read, incompatible, alone(label));
        expectError<SizeError>([&] { shape.fromVector(values<T>(6, 1)); }, written, incompatible, alone(label));
        // Centred rows, whole and a band of 4 at a time.
        ShapeSet<T> set;
        set.addShape(&shape, false);
        const ShapeRows<T> rows(set);
        const Vector<T> mean = values<T>(6, 2);
        std::vector<T> out(6);
        expectError<SizeError>([&] { rows.centred(0, mean, out.data()); }, read, incompatible, alone(label));
        expectError<SizeError>(
            [&] {
                typename ShapeRows<T>::Panel panel(rows, mean, 1, 4);
                panel.start(0, 1);
                panel.next(4);
                panel.next(2);
                panel.finish();
            },
            read, incompatible, alone(label));
    }
    Miscounted<T> exact(3, 3);
    EXPECT_EQ(exact.toVector().getSize(), 6);
}

TYPED_TEST(ShapeRowsTest, WriteRefusesARowOfAnotherLength) {
    typedef TypeParam T;
    Vertices<T> shape(2, 3, 0, 0);
    const Vector<T> x = values<T>(6, 3);
    shape.fromVector(x);
    expectError<UsageError>([&] { ShapeRows<T>::write(values<T>(5, 1), shape); },
                            "void Shape<T>::fromVector(const Vector<T>&)",
                            "Size mismatch between this shape and the argument vector", alone());
    EXPECT_EQ(ShapeRows<T>::read(shape), x);
}

}  // namespace
