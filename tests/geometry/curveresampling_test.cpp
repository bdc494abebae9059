#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "common/builders.h"
#include "common/errortesting.h"
#include "common/typelists.h"
#include "geometry/curve.h"
#include "geometry/curveresampling.h"
#include "support/sizeerror.h"
#include "support/typeerror.h"

using namespace testkit;

namespace {

template <typename T>
class ResamplingTest : public ::testing::Test {};
TYPED_TEST_SUITE(ResamplingTest, RealTypes);

template <typename T>
void expectPoints(const Curve<T>& c, const Points& expected, const char* name, double tol = 0) {
    ASSERT_EQ(c.getNumVertices(), static_cast<int>(expected.size())) << name;
    for (int k = 0; k < c.getNumVertices(); ++k)
        for (int j = 0; j < static_cast<int>(expected[k].size()); ++j)
            EXPECT_NEAR(static_cast<double>(c[k][j]), expected[k][j], tol) << name << ": vertex " << k;
}

// Samples at hand-computed arc-length positions.
TYPED_TEST(ResamplingTest, SamplesLieAtEvenArcLengths) {
    using T = TypeParam;
    const struct {
        const char* name;
        Points source;
        bool open;
        int m;
        Points expected;
    } cases[] = {
        {"closed unit square to 8 (3.5 on the closing edge)", {{0, 0}, {1, 0}, {1, 1}, {0, 1}}, false, 8,
         {{0, 0}, {0.5, 0}, {1, 0}, {1, 0.5}, {1, 1}, {0.5, 1}, {0, 1}, {0, 0.5}}},
        {"closed 3-4-5 triangle to 4, step 3", {{0, 0}, {4, 0}, {0, 3}}, false, 4,
         {{0, 0}, {3, 0}, {2.4, 1.2}, {0, 3}}},
        {"open corner to 5 (arc length 1 starts segment 2)", {{0, 0}, {1, 0}, {1, 1}}, true, 5,
         {{0, 0}, {0.5, 0}, {1, 0}, {1, 0.5}, {1, 1}}},
        {"open L of length 7 to 8", {{0, 0}, {3, 0}, {3, 4}}, true, 8,
         {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {3, 1}, {3, 2}, {3, 3}, {3, 4}}},
        {"open to its two ends", {{0, 0}, {1, 0}, {1, 1}}, true, 2, {{0, 0}, {1, 1}}},
        {"open to one vertex: the last", {{0, 0}, {1, 0}, {1, 1}}, true, 1, {{1, 1}}},
        {"closed to one vertex: vertex 0", {{2, 3}, {1, 0}, {1, 1}}, false, 1, {{2, 3}}},
        {"3-D open polyline", {{0, 0, 0}, {0, 0, 2}, {0, 2, 2}}, true, 3, {{0, 0, 0}, {0, 0, 2}, {0, 2, 2}}},
    };
    for (const auto& c : cases) {
        const int space = static_cast<int>(c.source[0].size());
        const Curve<T> source = testkit::curve<T>(c.source, c.open, space);
        const Curve<T> r = source.resample(c.m);
        EXPECT_EQ(r.isOpen(), c.open) << c.name;
        EXPECT_EQ(r.getSpace(), space) << c.name;
        expectPoints(r, c.expected, c.name, 1e-6);
        // The same through the stateless class, into a target of another size.
        Curve<T> target(1, 2, 0, 0, !c.open);
        CurveResampling<T>().apply(source, target, c.m);
        EXPECT_EQ(target.isOpen(), c.open) << c.name;
        EXPECT_EQ(target.getSpace(), space) << c.name;
        expectPoints(target, c.expected, c.name, 1e-6);
    }
}

TEST(ResamplingExactTest, DoubleSamplesAreExactWhereTheArithmeticIs) {
    const Curve<double> square = testkit::curve<double>({{0, 0}, {1, 0}, {1, 1}, {0, 1}}, false);
    expectPoints(square.resample(8), {{0, 0}, {0.5, 0}, {1, 0}, {1, 0.5}, {1, 1}, {0.5, 1}, {0, 1}, {0, 0.5}}, "square");
}

TYPED_TEST(ResamplingTest, TargetsAreFilledInPlaceAndKeepTheirSize) {
    using T = TypeParam;
    const Curve<T> corner = testkit::curve<T>({{0, 0}, {1, 0}, {1, 1}}, true);
    Curve<T> target(2, 5, 0, 0, false);
    Curve<T> sharer(target);  // sees the target's coordinates
    VertexServer<T>* server = target.getServer();
    corner.resample(target);
    EXPECT_TRUE(target.isOpen());
    EXPECT_EQ(target.getServer(), server);
    expectPoints(sharer, {{0, 0}, {0.5, 0}, {1, 0}, {1, 0.5}, {1, 1}}, "sharer");

    // Curve::resamplePolyline keeps the target's flag and size.
    Curve<T> closedTarget(2, 3, 0, 0, false);
    corner.resamplePolyline(closedTarget);
    EXPECT_TRUE(closedTarget.isClosed());
    expectPoints(closedTarget, {{0, 0}, {1, 0}, {1, 1}}, "closed target");

    // resamplePolygon of an open curve goes the polyline way.
    Curve<T> other(2, 3, 0, 0, false);
    corner.resamplePolygon(other);
    EXPECT_TRUE(other.isOpen());
}

TYPED_TEST(ResamplingTest, ATargetOnTheSourceStorageReadsACopy) {
    using T = TypeParam;
    // Sample 1 lands in slot 1 before sample 2 reads the source's vertex 1.
    Curve<T> c = testkit::curve<T>({{0, 0}, {9, 0}, {10, 0}, {11, 0}, {12, 0}}, true);
    Curve<T> alias(c);
    c.resamplePolyline(alias);
    expectPoints(c, {{0, 0}, {3, 0}, {6, 0}, {9, 0}, {12, 0}}, "polyline in place", 1e-5);

    // Perimeter 22, step 4.4: sample 2 reads vertex 1 after sample 1 was due
    // to land in its slot.
    Curve<T> ring = testkit::curve<T>({{0, 0}, {10, 0}, {10, 1}, {0, 1}, {0, 0.5}}, false);
    Curve<T> ringAlias(ring);
    CurveResampling<T>().apply(ring, ringAlias, 5);
    expectPoints(ring, {{0, 0}, {4.4, 0}, {8.8, 0}, {7.8, 1}, {3.4, 1}}, "polygon in place", 1e-5);
}

// A curve resampled into itself, to its own vertex count or another one:
// every path reads the source as it was, and shapes that shared its storage
// keep their coordinates when the curve moves to a new server.
TYPED_TEST(ResamplingTest, ACurveResampledIntoItselfReadsItsOldVertices) {
    using T = TypeParam;
    const Points square = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    const Points corner = {{0, 0}, {1, 0}, {1, 1}};
    const Points ring = {{0, 0}, {10, 0}, {10, 1}, {0, 1}, {0, 0.5}};
    const Points square8 = {{0, 0}, {0.5, 0}, {1, 0}, {1, 0.5}, {1, 1}, {0.5, 1}, {0, 1}, {0, 0.5}};
    const Points corner5 = {{0, 0}, {0.5, 0}, {1, 0}, {1, 0.5}, {1, 1}};
    const Points ring5 = {{0, 0}, {4.4, 0}, {8.8, 0}, {7.8, 1}, {3.4, 1}};
    typedef std::function<void(Curve<T>&, int)> Path;
    const Path apply = [](Curve<T>& c, int m) { CurveResampling<T>().apply(c, c, m); };
    const Path polygon = [](Curve<T>& c, int m) { CurveResampling<T>().resamplePolygon(c, c, m); };
    const Path polyline = [](Curve<T>& c, int m) { CurveResampling<T>().resamplePolyline(c, c, m); };
    const Path member = [](Curve<T>& c, int) { c.resample(c); };
    const struct {
        const char* name;
        Points source;
        bool open;
        Path path;
        int m;
        Points expected;
    } cases[] = {
        {"apply, closed, more vertices", square, false, apply, 8, square8},
        {"apply, closed, fewer vertices", square, false, apply, 2, {{0, 0}, {1, 1}}},
        {"apply, open, more vertices", corner, true, apply, 5, corner5},
        {"apply, closed, same count", ring, false, apply, 5, ring5},
        {"polygon, more vertices", square, false, polygon, 8, square8},
        {"polygon, same count", ring, false, polygon, 5, ring5},
        {"polyline, more vertices", corner, true, polyline, 5, corner5},
        {"polyline, fewer vertices", corner5, true, polyline, 3, corner},
        {"Curve::resample, same count", ring, false, member, 5, ring5},
    };
    for (const auto& c : cases) {
        Curve<T> curve = testkit::curve<T>(c.source, c.open);
        const Curve<T> sharer(curve);
        c.path(curve, c.m);
        expectPoints(curve, c.expected, c.name, 1e-5);
        EXPECT_EQ(curve.isOpen(), c.open) << c.name;
        if (c.m != static_cast<int>(c.source.size())) expectPoints(sharer, c.source, c.name);
    }
}

// The two algorithms written out plainly on coordinate lists, every step in
// T in the order the definition gives, so that the library's results can be
// compared bit for bit: a regrouped sum or a product taken in another order
// shows up here even where it stays within any tolerance.
template <typename T>
using Coords = std::vector<std::vector<T>>;

template <typename T>
T segmentLength(const std::vector<T>& a, const std::vector<T>& b) {
    T sum = T(0);
    for (std::size_t c = 0; c < a.size(); ++c) {
        const T d = b[c] - a[c];
        sum = sum + d * d;
    }
    return std::sqrt(sum);
}

template <typename T>
std::vector<T> between(const std::vector<T>& A, const std::vector<T>& B, T f) {
    std::vector<T> out(A.size());
    for (std::size_t c = 0; c < A.size(); ++c) out[c] = (B[c] - A[c]) * f + A[c];
    return out;
}

// Sample k at arc length s on the segment that ends at table entry t (the
// vertex after t - 1, the closing edge ending at vertex 0).
template <typename T>
std::vector<T> sampleAt(const Coords<T>& v, const std::vector<T>& table, std::size_t t, T s) {
    const std::vector<T>& B = t < v.size() ? v[t] : v[0];
    return between(v[t - 1], B, (s - table[t - 1]) / (table[t] - table[t - 1]));
}

// Closed: positions k * (perimeter / m), each on the segment whose end is the
// first table entry not below it.
template <typename T>
Coords<T> referencePolygon(const Coords<T>& v, int m) {
    const std::size_t n = v.size();
    std::vector<T> table{T(0)};
    for (std::size_t k = 1; k <= n; ++k) table.push_back(table.back() + segmentLength(v[k - 1], v[k % n]));
    const T step = table[n] / static_cast<T>(m);
    Coords<T> out{v[0]};
    for (int k = 1; k < m; ++k) {
        const T s = static_cast<T>(k) * step;
        const auto end = std::lower_bound(table.begin(), table.end(), s);
        // Rounding past the perimeter (left open by the definition): vertex 0.
        out.push_back(end == table.end() ? v[0] : sampleAt(v, table, end - table.begin(), s));
    }
    return out;
}

// Open: positions accumulated by length / (m - 1), each on the segment whose
// end is the first table entry above it; both ends kept.
template <typename T>
Coords<T> referencePolyline(const Coords<T>& v, int m) {
    const std::size_t n = v.size();
    std::vector<T> table{T(0)};
    for (std::size_t k = 1; k < n; ++k) table.push_back(table.back() + segmentLength(v[k - 1], v[k]));
    if (m == 1) return {v[n - 1]};
    Coords<T> out{v[0]};
    const T step = table[n - 1] / static_cast<T>(m - 1);
    T s = T(0);
    for (int k = 1; k < m - 1; ++k) {
        s = s + step;
        const auto end = std::upper_bound(table.begin(), table.end(), s);
        // The end of the table reached by rounding (left open): the last vertex.
        out.push_back(end == table.end() ? v[n - 1] : sampleAt(v, table, end - table.begin(), s));
    }
    out.push_back(v[n - 1]);
    return out;
}

template <typename T>
void expectBits(const Curve<T>& c, const Coords<T>& expected, const std::string& name) {
    ASSERT_EQ(c.getNumVertices(), static_cast<int>(expected.size())) << name;
    for (int k = 0; k < c.getNumVertices(); ++k) {
        ASSERT_EQ(c[k].getSize(), static_cast<int>(expected[k].size())) << name;
        for (int j = 0; j < c[k].getSize(); ++j) {
            const T got = c[k][j], want = expected[k][j];
            EXPECT_TRUE(got == want && std::signbit(got) == std::signbit(want))
                << name << ": vertex " << k << " coordinate " << j << ": " << static_cast<double>(got)
                << " instead of " << static_cast<double>(want);
        }
    }
}

// Every entry point, into fresh targets, into the source itself and into a
// curve on the source's server, over curves of several sizes, dimensions and
// scales, to counts below, at and above the source's.
TYPED_TEST(ResamplingTest, EveryPathGivesTheDefinedResultToTheBit) {
    using T = TypeParam;
    std::mt19937 rng(20240611u);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    for (int n : {2, 3, 5, 17, 60})
        for (int d : {1, 2, 3})
            for (double scale : {1e-3, 1.0, 1e4})
                for (bool open : {false, true}) {
                    Points drawn(n, std::vector<double>(d));
                    for (auto& vertex : drawn)
                        for (double& x : vertex) x = scale * unit(rng);
                    // The same values in T, and a curve of them on a server of its own.
                    Coords<T> v(n, std::vector<T>(d));
                    for (int k = 0; k < n; ++k)
                        for (int j = 0; j < d; ++j) v[k][j] = static_cast<T>(drawn[k][j]);
                    const auto fresh = [&] { return curve<T>(drawn, open); };
                    const Curve<T> source = fresh();
                    for (int m : {1, 2, 3, 4, 7, 16, n, 61, 200}) {
                        const std::string name = std::string(open ? "open" : "closed") + " n " +
                                                 std::to_string(n) + " d " + std::to_string(d) + " scale " +
                                                 std::to_string(scale) + " m " + std::to_string(m);
                        const Coords<T> polygon = referencePolygon(v, m);
                        const Coords<T> polyline = referencePolyline(v, m);
                        const Coords<T>& own = open ? polyline : polygon;
                        expectBits(source.resample(m), own, name + ", resample(m)");

                        Curve<T> target(d + 1, m + 1, 0, 0, !open);
                        CurveResampling<T>().apply(source, target, m);
                        expectBits(target, own, name + ", apply");
                        // The class's algorithms ignore the source's flag.
                        CurveResampling<T>().resamplePolygon(source, target, m);
                        expectBits(target, polygon, name + ", resamplePolygon");
                        CurveResampling<T>().resamplePolyline(source, target, m);
                        expectBits(target, polyline, name + ", resamplePolyline");
                        Curve<T> sized(d, m, 0, 0, !open);
                        source.resamplePolyline(sized);
                        expectBits(sized, polyline, name + ", Curve::resamplePolyline");

                        Curve<T> self = fresh();
                        CurveResampling<T>().apply(self, self, m);
                        expectBits(self, own, name + ", apply into itself");
                        Curve<T> aliased = fresh();
                        Curve<T> alias(aliased);
                        CurveResampling<T>().resamplePolygon(aliased, alias, m);
                        expectBits(alias, polygon, name + ", resamplePolygon into a sharer");
                    }
                    // The same count through the members, in place.
                    Curve<T> self = fresh();
                    self.resample(self);
                    expectBits(self, open ? referencePolyline(v, n) : referencePolygon(v, n), "in place");
                }
}

TYPED_TEST(ResamplingTest, DegenerateSourcesAndTargets) {
    using T = TypeParam;
    // Zero arc length: every sample at the one place.
    const Curve<T> dot = testkit::curve<T>({{2, 2}, {2, 2}, {2, 2}}, false);
    expectPoints(dot.resample(4), {{2, 2}, {2, 2}, {2, 2}, {2, 2}}, "closed, zero perimeter");
    Curve<T> dotOpen = dot;
    dotOpen.setOpen(true);
    expectPoints(dotOpen.resample(4), {{2, 2}, {2, 2}, {2, 2}, {2, 2}}, "open, zero length");
    // One source vertex.
    const Curve<T> one = testkit::curve<T>({{1, 5}}, true);
    expectPoints(one.resample(3), {{1, 5}, {1, 5}, {1, 5}}, "one vertex");
    // No target vertex: nothing to do.
    EXPECT_EQ(testkit::curve<T>({{0, 0}, {1, 0}}, true).resample(0).getNumVertices(), 0);
    EXPECT_EQ(testkit::curve<T>({{0, 0}, {1, 0}}, false).resample(0).getNumVertices(), 0);
    // No source vertex.
    expectError<SizeError>([&] { Curve<T>(2, 0, 0, 0, false).resample(3); },
                           "void CurveResampling<T>::resamplePolygon(const Curve<T>&,Curve<T>&,int)",
                           "This shape contains no vertex");
    expectError<SizeError>([&] { Curve<T>(2, 0, 0, 0, true).resample(3); },
                           "void Curve<T>::resamplePolyline(Curve&) const", "This shape contains no vertex");
    // Many samples on a long polyline never leave the table.
    const Curve<T> line = testkit::curve<T>({{0, 0}, {0.1, 0}, {0.3, 0}, {0.7, 0}}, true);
    const Curve<T> dense = line.resample(10001);
    ASSERT_EQ(dense.getNumVertices(), 10001);
    for (int k = 1; k < 10001; ++k) ASSERT_GE(dense[k][0], dense[k - 1][0]) << k;
    EXPECT_EQ(static_cast<double>(dense[10000][0]), static_cast<double>(T(0.7)));
}

TYPED_TEST(ResamplingTest, ErrorMeasure) {
    using T = TypeParam;
    Vector<T> error;
    // Against an identical copy on its own server: 0 everywhere.
    const Curve<T> wave = testkit::curve<T>({{0, 0}, {1, 2}, {2, 0}, {3, 2}, {4, 0}}, true);
    const Curve<T> copy = testkit::curve<T>({{0, 0}, {1, 2}, {2, 0}, {3, 2}, {4, 0}}, true);
    wave.resamplingError(copy, error, 0, 1);
    ASSERT_EQ(error.getSize(), 5);
    for (int k = 0; k < 5; ++k) EXPECT_EQ(error[k], T(0)) << k;

    // A tent against its chord: the apex is 1 from the line y = 0.
    const Curve<T> tent = testkit::curve<T>({{0, 0}, {1, 1}, {2, 0}}, true);
    const Curve<T> chord = testkit::curve<T>({{0, 0}, {2, 0}}, true);
    tent.resamplingError(chord, error, 0, 1);
    ASSERT_EQ(error.getSize(), 3);
    EXPECT_EQ(error[0], T(0));
    EXPECT_NEAR(static_cast<double>(error[1]), 1.0, 1e-6);
    EXPECT_NEAR(static_cast<double>(error[2]), 0.0, 1e-6);

    // The plane is that of the given axes: measured in x-z the tent is flat.
    const Curve<T> tent3 = testkit::curve<T>({{0, 0, 0}, {1, 1, 0}, {2, 0, 0}}, true, 3);
    const Curve<T> chord3 = testkit::curve<T>({{0, 0, 0}, {2, 0, 0}}, true, 3);
    tent3.resamplingError(chord3, error, 0, 2);
    EXPECT_NEAR(static_cast<double>(error[1]), 0.0, 1e-6);

    // A resampled segment without extent: the distance to its point.
    const Curve<T> stick = testkit::curve<T>({{0, 0}, {3, 4}}, true);
    const Curve<T> pinched = testkit::curve<T>({{0, 0}, {0, 0}}, true);
    stick.resamplingError(pinched, error, 0, 1);
    EXPECT_EQ(static_cast<double>(error[1]), 5.0);

    expectError<SizeError>(
        [&] {
            stick.resamplingError(testkit::curve<T>({{0, 0}}, true), error, 0, 1);
        },
        "void Curve<T>::resamplingError(...) const", "The resampled curve has fewer than two vertices");
    Curve<T>(2, 0, 0, 0, true).resamplingError(chord, error, 0, 1);
    EXPECT_EQ(error.getSize(), 0);
}

TEST(ResamplingIntTest, Refusals) {
    Curve<int> closed = testkit::curve<int>({{0, 0}, {4, 0}, {4, 4}}, false);
    Curve<int> open = testkit::curve<int>({{0, 0}, {4, 0}, {4, 4}}, true);
    Curve<int> target = testkit::curve<int>({{9, 9}, {9, 9}, {9, 9}, {9, 9}}, true);
    Vector<int> error;
    const struct {
        const char* name;
        std::function<void()> call;
        const char* where;
    } cases[] = {
        {"polygon", [&] { closed.resamplePolygon(target); }, "void Curve<T>::resamplePolygon(Curve&) const"},
        {"polyline", [&] { open.resamplePolyline(target); }, "int Vector<int>::norm() const"},
        {"error", [&] { open.resamplingError(closed, error, 0, 1); }, "void Curve<int>::resamplingError(...) const"},
        {"resample of a closed curve", [&] { closed.resample(3); }, "void Curve<T>::resamplePolygon(Curve&) const"},
        {"resample of an open curve", [&] { open.resample(3); }, "int Vector<int>::norm() const"},
    };
    for (const auto& c : cases)
        expectError<TypeError>(c.call, c.where, "Method not available for type 'int'", labelled(c.name));
    // The polygon refusal comes before the target is touched; the polyline
    // one after both ends are written.
    Curve<int> untouched = testkit::curve<int>({{9, 9}, {9, 9}, {9, 9}, {9, 9}}, false);
    expectError<TypeError>([&] { closed.resamplePolygon(untouched); }, "void Curve<T>::resamplePolygon(Curve&) const",
                           "Method not available for type 'int'");
    EXPECT_EQ(values(untouched[0]), (std::vector<double>{9, 9}));
    EXPECT_TRUE(untouched.isClosed());
    EXPECT_EQ(values(target[0]), (std::vector<double>{0, 0}));
    EXPECT_EQ(values(target[3]), (std::vector<double>{4, 4}));
    EXPECT_EQ(values(target[1]), (std::vector<double>{9, 9}));
}

}  // namespace
