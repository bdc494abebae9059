/*
 * Checks least-squares rigid registration, inertia and principal axes of Shape against values
 * computed independently here. Helpers write rotation matrices from formulas, apply q = M p + w in
 * long double, draw seeded uniform clouds, and compute residuals and determinants in double, so
 * the library's R and t are judged by their effect on the points. Registration is tested with
 * index pairing and with correspondence lists, including mirror images where a proper rotation
 * must come back, and list locators are checked before any output is written. Typed cases run for
 * every type in RealTypes, with looser tolerances for float-sized types.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <random>
#include <string>
#include <vector>

#include "common/builders.h"
#include "common/errortesting.h"
#include "common/typelists.h"
#include "geometry/vertices.h"
#include "linalg/vecmatsquarematrix.h"
#include "shape/shape.h"
#include "stack/vertexstack.h"
#include "support/sizeerror.h"
#include "support/typeerror.h"
#include "support/valueerror.h"

using namespace testkit;

namespace {

const double kPi = std::acos(-1.0);

// Rotation matrices written out here, independently of the library.
std::vector<std::vector<double>> rotation2(double angle) {
    // Counterclockwise turn by angle: (1, 0) goes to (cos, sin).
    return {{std::cos(angle), -std::sin(angle)}, {std::sin(angle), std::cos(angle)}};
}

// Rotation by angle about the unit axis (x, y, z) (Rodrigues' formula).
std::vector<std::vector<double>> rotation3(double x, double y, double z, double angle) {
    // k is 1 - cos. The axis is not normalised here, so callers pass unit axes such as (2/3, -1/3,
    // 2/3), whose squares sum to 4/9 + 1/9 + 4/9 = 1.
    const double c = std::cos(angle), s = std::sin(angle), k = 1 - c;
    return {{c + x * x * k, x * y * k - z * s, x * z * k + y * s},
            {y * x * k + z * s, c + y * y * k, y * z * k - x * s},
            {z * x * k - y * s, z * y * k + x * s, c + z * z * k}};
}

// q_i = M p_i + w for every vertex, in a new point set.
template <typename T>
Vertices<T> transformed(const Vertices<T>& p, const std::vector<std::vector<double>>& M,
                        const std::vector<double>& w) {
    const int d = p.getSpace(), n = p.getSize();
    Vertices<T> q(d, n, 0, 0);
    for (int i = 0; i < n; ++i)
        for (int r = 0; r < d; ++r) {
            // Each coordinate is summed in long double from the offset and the row products and
            // cast to T once at the end, so T rounds only once per coordinate.
            long double x = w[r];
            for (int c = 0; c < d; ++c) x += static_cast<long double>(M[r][c]) * p[i][c];
            q[i][r] = static_cast<T>(x);
        }
    return q;
}

template <typename T>
Vertices<T> randomCloud(unsigned seed, int d, int n, const std::vector<double>& spread) {
    // The same seed always gives the same cloud. Coordinate j is uniform in [-spread[j],
    // spread[j]), so each axis can have its own extent.
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    Vertices<T> s(d, n, 0, 0);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < d; ++j) s[i][j] = static_cast<T>(spread[j] * u(rng));
    return s;
}

// Sum of squared residuals |R p_i + t - q_i|^2 over the pairs, in double.
template <typename T>
double residual(const Vertices<T>& p, const Vertices<T>& q, const std::vector<std::vector<double>>& R,
                const std::vector<double>& t) {
    const int d = p.getSpace();
    double sum = 0;
    for (int i = 0; i < p.getSize(); ++i)
        for (int r = 0; r < d; ++r) {
            // x starts at t - q and adds the row of R times p, giving the residual component (R p
            // + t - q)_r, always in double whatever T is.
            double x = t[r] - static_cast<double>(q[i][r]);
            for (int c = 0; c < d; ++c) x += R[r][c] * static_cast<double>(p[i][c]);
            sum += x * x;
        }
    return sum;
}

double determinant(const std::vector<std::vector<double>>& m) {
    // Any matrix that is not 2 x 2 is read as 3 x 3, by cofactor expansion along the first row.
    if (m.size() == 2) return m[0][0] * m[1][1] - m[0][1] * m[1][0];
    return m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) - m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
           m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
}

template <typename T>
double tolerance() {
    // Chosen by size: a type as wide as float gets 2e-4 and every wider one 1e-9. Callers scale it
    // by 10 for translations and by 100 for residuals.
    return sizeof(T) == sizeof(float) ? 2e-4 : 1e-9;
}

template <typename T>
class RegistrationTyped : public ::testing::Test {};
TYPED_TEST_SUITE(RegistrationTyped, RealTypes);

TYPED_TEST(RegistrationTyped, RecoversAKnownRigidMotion) {
    typedef TypeParam T;
    const struct {
        const char* name;
        int d;
        std::vector<std::vector<double>> R;
        std::vector<double> t;
    } cases[] = {
        {"2-D translation only", 2, rotation2(0), {3, -2}},
        {"2-D quarter turn", 2, rotation2(kPi / 2), {0, 0}},
        {"2-D rotation and translation", 2, rotation2(0.7), {1.5, -4}},
        {"2-D half turn", 2, rotation2(kPi), {-1, 2}},
        {"3-D translation only", 3, rotation3(1, 0, 0, 0), {1, 2, 3}},
        {"3-D about z", 3, rotation3(0, 0, 1, 1.1), {0.5, 0, -2}},
        {"3-D oblique axis", 3, rotation3(2 / 3.0, -1 / 3.0, 2 / 3.0, 2.2), {-3, 1, 4}},
        {"3-D half turn", 3, rotation3(0, 1, 0, kPi), {0, 0, 1}},
    };
    for (const auto& c : cases) {
        // Twelve points in [-2, 2) per axis, seeded by the dimension, so both 2-D cases share one
        // cloud and all 3-D cases share another.
        const Vertices<T> p = randomCloud<T>(5 + c.d, c.d, 12, std::vector<double>(c.d, 2.0));
        const Vertices<T> q = transformed(p, c.R, c.t);
        Vector<T> t;
        SquareMatrix<T> R;
        // In the plain form vertex i of p pairs with vertex i of q, and R and t are chosen so that
        // R p_i + t fits q_i. Because q is an exact rigid image, the known motion must come back.
        p.computeLSRegistration(t, R, q);
        // R and t start empty, and the call itself sizes them to the space dimension.
        ASSERT_EQ(R.getSize1(), c.d) << c.name;
        ASSERT_EQ(t.getSize(), c.d) << c.name;
        for (int i = 0; i < c.d; ++i) {
            EXPECT_NEAR(static_cast<double>(t[i]), c.t[i], 10 * tolerance<T>()) << c.name << " t" << i;
            for (int j = 0; j < c.d; ++j)
                EXPECT_NEAR(static_cast<double>(R[i][j]), c.R[i][j], tolerance<T>()) << c.name << " R" << i << j;
        }
        // values converts R and t to the double containers residual takes, and the recovered
        // motion must fit every pair.
        EXPECT_NEAR(residual(p, q, values(R), values(t)), 0.0, 100 * tolerance<T>()) << c.name;
    }
}

TYPED_TEST(RegistrationTyped, CorrespondenceListPairsPermutedVertices) {
    typedef TypeParam T;
    const Vertices<T> p = randomCloud<T>(31, 3, 10, {1, 2, 3});
    const std::vector<std::vector<double>> M = rotation3(0, 0.6, 0.8, 0.9);
    const Vertices<T> rotated = transformed(p, M, {2, -1, 0.5});
    // s lists the rotated vertices backwards; the list names where each went.
    Vertices<T> s(rotated);
    s.reverse();
    std::vector<Vector<unsigned int>> list;
    // After reverse, rotated[i] sits at position 9 - i of s, so locator i names 9 - i and pairs
    // each vertex with its own image.
    for (int i = 0; i < 10; ++i) {
        Vector<unsigned int> l(1);
        l[0] = 9 - i;
        list.push_back(l);
    }
    Vector<T> t;
    SquareMatrix<T> R;
    p.computeLSRegistration(t, R, s, list);
    // The residual is measured against the unreversed rotated set, which the list pairing
    // reproduces.
    EXPECT_NEAR(residual(p, rotated, values(R), values(t)), 0.0, 100 * tolerance<T>());
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) EXPECT_NEAR(static_cast<double>(R[i][j]), M[i][j], tolerance<T>());
}

TYPED_TEST(RegistrationTyped, MirrorImageGivesTheBestProperRotation) {
    typedef TypeParam T;
    // Six points on the axes with spreads 0.1, 1 and 10, mirrored in z. The
    // nearest proper rotation is the half turn about y, which only moves the
    // two points on the short x axis: residual 2 * 0.2^2.
    const Vertices<T> p =
        points<T>({{0.1, 0, 0}, {-0.1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 10}, {0, 0, -10}});
    const std::vector<std::vector<double>> mirror = {{1, 0, 0}, {0, 1, 0}, {0, 0, -1}};
    const Vertices<T> q = transformed(p, mirror, {0, 0, 0});
    for (bool withList : {false, true}) {
        Vector<T> t;
        SquareMatrix<T> R;
        // The six points are distinct, so against itself each finds itself and the list is the
        // identity pairing. Both branches therefore solve the same problem and must give the same
        // residual.
        if (withList)
            p.computeLSRegistration(t, R, q, p.nearestNeighbors(p));
        else
            p.computeLSRegistration(t, R, q);
        const std::vector<std::vector<double>> r = values(R);
        // A determinant of +1 means a proper rotation; the mirror itself, with determinant -1,
        // must not come back.
        EXPECT_NEAR(determinant(r), 1.0, tolerance<T>()) << "list " << withList;
        EXPECT_NEAR(residual(p, q, r, values(t)), 0.08, 100 * tolerance<T>()) << "list " << withList;
    }
}

TYPED_TEST(RegistrationTyped, MirroredCloudRegistersToALocallyBestRotation) {
    typedef TypeParam T;
    for (unsigned seed : {3u, 4u, 5u}) {
        const Vertices<T> p = randomCloud<T>(seed, 3, 30, {0.5, 2, 6});
        const std::vector<std::vector<double>> mirror = {{-1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
        // Unit axis: 0.48^2 + 0.6^2 + 0.64^2 = 0.2304 + 0.36 + 0.4096 = 1.
        const std::vector<std::vector<double>> turn = rotation3(0.48, 0.6, 0.64, 0.5);
        // q is a mirror image of p, turned and shifted, so no proper rotation fits it exactly and
        // only the local optimality of the returned R can be tested.
        const Vertices<T> q = transformed(transformed(p, mirror, {0, 0, 0}), turn, {1, 1, 1});
        Vector<T> t;
        SquareMatrix<T> R;
        p.computeLSRegistration(t, R, q);
        const std::vector<std::vector<double>> r = values(R);
        const std::vector<double> tt = values(t);
        EXPECT_NEAR(determinant(r), 1.0, tolerance<T>()) << "seed " << seed;
        // No small turn about any axis improves the fit.
        const double best = residual(p, q, r, tt);
        const double eps = 1e-2;
        for (int axis = 0; axis < 3; ++axis)
            for (double sign : {-1.0, 1.0}) {
                const std::vector<std::vector<double>> k =
                    rotation3(axis == 0, axis == 1, axis == 2, sign * eps);
                std::vector<std::vector<double>> rk(3, std::vector<double>(3, 0.0));
                // rk = k r, so the small turn is applied after the returned rotation.
                for (int i = 0; i < 3; ++i)
                    for (int j = 0; j < 3; ++j)
                        for (int m = 0; m < 3; ++m) rk[i][j] += k[i][m] * r[m][j];
                // Keep the centres matched: turn about the target centre.
                std::vector<double> tk(3, 0.0);
                std::vector<double> pc(3, 0.0), qc(3, 0.0);
                for (int i = 0; i < p.getSize(); ++i)
                    for (int j = 0; j < 3; ++j) {
                        pc[j] += static_cast<double>(p[i][j]) / p.getSize();
                        qc[j] += static_cast<double>(q[i][j]) / q.getSize();
                    }
                // tk = qc - rk pc is the best translation for rk, because it maps the centre of p
                // onto the centre of q. With r's own translation, a mismatched translation rather
                // than the rotation could raise the residual.
                for (int i = 0; i < 3; ++i) {
                    tk[i] = qc[i];
                    for (int j = 0; j < 3; ++j) tk[i] -= rk[i][j] * pc[j];
                }
                // The factor 1 - 1e-6 allows for rounding when a perturbed fit equals the best
                // one.
                EXPECT_GE(residual(p, q, rk, tk), best * (1 - 1e-6)) << "seed " << seed << " axis " << axis;
            }
    }
}

TYPED_TEST(RegistrationTyped, ListToASingleVertexCentresOnAllOfTheTarget) {
    typedef TypeParam T;
    // Every vertex paired with the same target vertex: the scatter sum is
    // zero, no rotation is found, and t moves the centre of this shape onto
    // the centre of all of s.
    const Vertices<T> p = points<T>({{0, 0}, {2, 0}, {1, 3}});
    // The centre of p is (3/3, 3/3) = (1, 1). The centre of all four vertices of s is (36/4, 36/4)
    // = (9, 9), hence t = 9 - 1 in each coordinate.
    const Vertices<T> s = points<T>({{10, 10}, {14, 10}, {12, 16}, {0, 0}});
    Vector<unsigned int> first(1);
    first[0] = 0;
    Vector<T> t;
    SquareMatrix<T> R;
    // Three copies of one locator; s has four vertices, more than p, which the list form allows.
    p.computeLSRegistration(t, R, s, std::vector<Vector<unsigned int>>(3, first));
    // R stays the identity, checked through its first row.
    EXPECT_NEAR(static_cast<double>(R[0][0]), 1, tolerance<T>());
    EXPECT_NEAR(static_cast<double>(R[0][1]), 0, tolerance<T>());
    EXPECT_NEAR(static_cast<double>(t[0]), 9 - 1, 10 * tolerance<T>());
    EXPECT_NEAR(static_cast<double>(t[1]), 9 - 1, 10 * tolerance<T>());
}

// Every locator that the list form reads is checked before anything is
// computed or written: an empty one, or one that names no vertex of s, is
// refused with t and R left as they were. Entries past this shape's vertex
// count are not read, and components past those that s reads are ignored.
TEST(RegistrationTest, CorrespondenceLocatorsAreCheckedFirst) {
    typedef std::vector<std::vector<unsigned int>> Lists;
    // Builds locators from plain lists and keeps each list's length, so empty and over-long
    // locators can be made.
    auto locators = [](const Lists& lists) {
        std::vector<Vector<unsigned int>> out;
        for (const std::vector<unsigned int>& l : lists) {
            Vector<unsigned int> v(static_cast<unsigned int>(l.size()));
            for (std::size_t k = 0; k < l.size(); ++k) v[static_cast<int>(k)] = l[k];
            out.push_back(v);
        }
        return out;
    };
    const Vertices<double> p = points<double>({{0, 0}, {2, 0}, {1, 3}});
    const Vertices<double> s = points<double>({{5, 5}, {7, 5}, {6, 8}});
    // Two levels of three 2-D vertices; the loop gives vertex k of level l the coordinates (k, l).
    VertexStack<double> stack(2, 2, 3, 0, 0);
    for (int l = 0; l < 2; ++l)
        for (int k = 0; k < 3; ++k) stack[l][k] = vec<double>({static_cast<double>(k), l * 1.0});
    const std::string where =
        "void Shape<T>::computeLSRegistration(Vector<T>&,SquareMatrix<T>&,const Shape<T>&,const "
        "std::vector<Vector<unsigned int> >&) const";
    // A stack locator carries a level and then a position, as in {1, 2}. A one-component locator
    // given to the stack is refused like any out-of-range one, and the largest unsigned position
    // is refused like a plain position past the end. Each message names the index of the bad
    // locator.
    const struct {
        const char* name;
        const Shape<double>* target;
        Lists list;
        bool empty;  // SizeError for an empty locator, else ValueError
        std::string what;
    } cases[] = {
        {"empty locator", &s, {{0}, {}, {2}}, true, "Locator 1 of the correspondence list is empty"},
        {"position past the end", &s, {{0}, {1}, {3}}, false,
         "Locator 2 of the correspondence list addresses no vertex of the argument shape"},
        {"largest position", &s, {{4294967295u}, {1}, {2}}, false,
         "Locator 0 of the correspondence list addresses no vertex of the argument shape"},
        {"level past the stack", &stack, {{0, 0}, {2, 0}, {1, 2}}, false,
         "Locator 1 of the correspondence list addresses no vertex of the argument shape"},
        {"position past a level", &stack, {{0, 0}, {1, 1}, {1, 3}}, false,
         "Locator 2 of the correspondence list addresses no vertex of the argument shape"},
        {"point-set locator given to a stack", &stack, {{0, 0}, {1}, {1, 2}}, false,
         "Locator 1 of the correspondence list addresses no vertex of the argument shape"},
    };
    for (const auto& c : cases) {
        // t and R get recognisable contents beforehand, so the checks below show that a refused
        // call wrote neither.
        Vector<double> t = vec<double>({42});
        SquareMatrix<double> R;
        R.setIdentity(1);
        const std::vector<Vector<unsigned int>> list = locators(c.list);
        if (c.empty)
            expectError<SizeError>([&] { p.computeLSRegistration(t, R, *c.target, list); }, where, c.what,
                                   labelled(c.name));
        else
            expectError<ValueError>([&] { p.computeLSRegistration(t, R, *c.target, list); }, where,
                                    c.what, labelled(c.name));
        EXPECT_EQ(t.getSize(), 1) << c.name;
        EXPECT_EQ(t[0], 42) << c.name;
        EXPECT_EQ(R.getSize1(), 1) << c.name;
    }

    // A realistic source of empty locators: vertices without a distinct
    // neighbour in the self form of nearestNeighbors().
    const Vertices<double> twice = points<double>({{1, 1}, {1, 1}});
    Vector<double> t;
    SquareMatrix<double> R;
    expectError<SizeError>([&] { twice.computeLSRegistration(t, R, twice, twice.nearestNeighbors()); }, where,
        "Locator 0 of the correspondence list is empty", labelled("self neighbours of coincident vertices"));
    // The refusal comes before t is written, so it stays empty.
    EXPECT_EQ(t.getSize(), 0);

    // Unread entries and components: the same result as the plain list.
    Vector<double> t0, t1;
    SquareMatrix<double> R0, R1;
    p.computeLSRegistration(t0, R0, s, locators({{0}, {1}, {2}}));
    // The extra components 9, a fourth empty locator and a fifth {77} lie past what p's three
    // vertices read, so they are neither checked nor used.
    p.computeLSRegistration(t1, R1, s, locators({{0, 9}, {1, 9}, {2}, {}, {77}}));
    EXPECT_EQ(values(t0), values(t1));
    EXPECT_EQ(values(R0), values(R1));
    // s is p shifted by (5, 5) with the same shape, so the list pairing gives t = (5, 5).
    EXPECT_NEAR(t0[0], 5, 1e-12);
    EXPECT_NEAR(t0[1], 5, 1e-12);
    Vector<double> ts;
    SquareMatrix<double> Rs;
    // Stack locators (level, position) {0,0}, {1,2} and {0,1} name (0,0), (2,1) and (1,0). The
    // call succeeds and sizes t to space dimension 2.
    p.computeLSRegistration(ts, Rs, stack, locators({{0, 0}, {1, 2}, {0, 1}}));
    EXPECT_EQ(ts.getSize(), 2);
}

TEST(InertiaTest, ScatterMatrices) {
    Vector<double> c;
    // A single point is its own centre, which the call writes into c, and its scatter is zero.
    const SquareMatrix<double> one = points<double>({{3, 4}}).inertia(c);
    EXPECT_EQ(values(one), (std::vector<std::vector<double>>{{0, 0}, {0, 0}}));
    EXPECT_EQ(values(c), (std::vector<double>{3, 4}));

    const Vertices<double> pair = points<double>({{0, 0}, {2, 0}});
    // The centre is (1, 0): x deviations -1 and 1 give 1 + 1 = 2, and y contributes nothing.
    EXPECT_EQ(values(pair.inertia()), (std::vector<std::vector<double>>{{2, 0}, {0, 0}}));
    Vector<double> variances;
    pair.principalAxes(variances);
    // Variances are the scatter divided by the vertex count, 2 / 2 = 1, listed largest first.
    EXPECT_EQ(values(variances), (std::vector<double>{1, 0}));

    // Off-diagonal terms: points (0,0), (1,1), (2,2), (3,0) about (1.5, 0.75).
    const SquareMatrix<double> m = points<double>({{0, 0}, {1, 1}, {2, 2}, {3, 0}}).inertia();
    // x deviations -1.5, -0.5, 0.5, 1.5 give 5, and y deviations -0.75, 0.25, 1.25, -0.75 give
    // 2.75. Their products sum to 1.125 - 0.125 + 0.625 - 1.125 = 0.5.
    EXPECT_DOUBLE_EQ(m[0][0], 5);
    EXPECT_DOUBLE_EQ(m[1][1], 2.75);
    EXPECT_DOUBLE_EQ(m[0][1], 0.5);
    EXPECT_DOUBLE_EQ(m[1][0], 0.5);

    // int: integer centre (1, 1) and integer products.
    Vector<int> ic;
    // The mean (3/2, 3/2) in integer arithmetic is (1, 1). Deviations (0, -1) and (1, 2) give xx
    // 1, xy 2 and yy 5.
    const SquareMatrix<int> im = points<int>({{1, 0}, {2, 3}}).inertia(ic);
    EXPECT_EQ(values(ic), (std::vector<double>{1, 1}));
    EXPECT_EQ(values(im), (std::vector<std::vector<double>>{{1, 2}, {2, 5}}));
}

TYPED_TEST(RegistrationTyped, PrincipalAxesOfAnElongatedCloud) {
    typedef TypeParam T;
    // Long along (1, 1, 0)/sqrt(2), short across it.
    const Vertices<T> base = randomCloud<T>(17, 3, 200, {8, 1, 0.2});
    // Spreads 8, 1 and 0.2 are turned 45° about z with h = 1/sqrt(2), so the long axis becomes (h,
    // h, 0); the cloud is then shifted.
    const double h = 1 / std::sqrt(2.0);
    const Vertices<T> cloud = transformed(base, {{h, -h, 0}, {h, h, 0}, {0, 0, 1}}, {5, -5, 1});
    Vector<T> variances;
    const SquareMatrix<T> axes = cloud.principalAxes(variances);
    ASSERT_EQ(variances.getSize(), 3);
    // Variances come in decreasing order, matching the order of the axis columns.
    EXPECT_GE(variances[0], variances[1]);
    EXPECT_GE(variances[1], variances[2]);
    // Column 0 of axes is the major axis. Its dot product with (h, h, 0) must be near ±1, since an
    // eigenvector's sign is free.
    const double major = static_cast<double>(axes[0][0]) * h + static_cast<double>(axes[1][0]) * h;
    EXPECT_GT(std::fabs(major), 0.99);

    // Each column a is a unit vector with C a = lambda a, C being the
    // covariance matrix (divisor n) computed here.
    const int n = cloud.getSize();
    std::vector<double> mean(3, 0.0);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < 3; ++j) mean[j] += static_cast<double>(cloud[i][j]) / n;
    std::vector<std::vector<double>> C(3, std::vector<double>(3, 0.0));
    for (int i = 0; i < n; ++i)
        for (int a = 0; a < 3; ++a)
            for (int b = 0; b < 3; ++b)
                C[a][b] += (static_cast<double>(cloud[i][a]) - mean[a]) * (static_cast<double>(cloud[i][b]) - mean[b]) / n;
    for (int k = 0; k < 3; ++k) {
        double norm = 0;
        for (int a = 0; a < 3; ++a) norm += static_cast<double>(axes[a][k]) * static_cast<double>(axes[a][k]);
        EXPECT_NEAR(norm, 1.0, 1e-4) << "column " << k;
        for (int a = 0; a < 3; ++a) {
            double ca = 0;
            for (int b = 0; b < 3; ++b) ca += C[a][b] * static_cast<double>(axes[b][k]);
            // The tolerance scales with the largest variance, so it does not depend on the cloud's
            // size.
            EXPECT_NEAR(ca, static_cast<double>(variances[k]) * static_cast<double>(axes[a][k]), 1e-3 * variances[0])
                << "column " << k << " row " << a;
        }
    }
}

TYPED_TEST(RegistrationTyped, PrincipalAxesTransformation) {
    typedef TypeParam T;
    Vertices<T> p = points<T>({{0, 0}, {0, 2}});
    // The centre is (0, 1) and the major axis is along y, so the points should land on (±1, 0)
    // with the sign left open.
    p.applyPAT();
    // The centre goes to the origin and the major axis becomes the first.
    EXPECT_NEAR(std::fabs(static_cast<double>(p[0][0])), 1, tolerance<T>());
    // The two x coordinates cancel, so the centre is now the origin.
    EXPECT_NEAR(static_cast<double>(p[0][0] + p[1][0]), 0, tolerance<T>());
    EXPECT_NEAR(static_cast<double>(p[0][1]), 0, tolerance<T>());
    EXPECT_NEAR(static_cast<double>(p[1][1]), 0, tolerance<T>());

    // A 3-D cloud: afterwards the centre is the origin and the coordinates
    // are uncorrelated with decreasing spreads.
    Vertices<T> cloud = transformed(randomCloud<T>(23, 3, 100, {1, 5, 2}), rotation3(0.6, 0, 0.8, 0.4), {3, 3, 3});
    Vector<T> t;
    SquareMatrix<T> R;
    // computePAT only reports the transformation. The rows of R must be orthonormal, checked as R
    // times its transpose against the identity.
    cloud.computePAT(t, R);
    const std::vector<std::vector<double>> r = values(R);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            double dot = 0;
            for (int k = 0; k < 3; ++k) dot += r[i][k] * r[j][k];
            EXPECT_NEAR(dot, i == j ? 1 : 0, 1e-4);
        }
    // applyPAT moves the vertices. Afterwards S holds plain sums of products, which equal the
    // scatter only because the centre should now be the origin.
    cloud.applyPAT();
    std::vector<std::vector<double>> S(3, std::vector<double>(3, 0.0));
    std::vector<double> centre(3, 0.0);
    for (int i = 0; i < cloud.getSize(); ++i)
        for (int a = 0; a < 3; ++a) {
            centre[a] += static_cast<double>(cloud[i][a]);
            for (int b = 0; b < 3; ++b) S[a][b] += static_cast<double>(cloud[i][a]) * static_cast<double>(cloud[i][b]);
        }
    for (int a = 0; a < 3; ++a) EXPECT_NEAR(centre[a], 0, 1e-2);
    // The off-diagonal sums must vanish relative to the largest diagonal sum.
    EXPECT_NEAR(S[0][1], 0, 1e-2 * S[0][0]);
    EXPECT_NEAR(S[0][2], 0, 1e-2 * S[0][0]);
    EXPECT_NEAR(S[1][2], 0, 1e-2 * S[0][0]);
    EXPECT_GT(S[0][0], S[1][1]);
    EXPECT_GT(S[1][1], S[2][2]);
}

TEST(RegistrationTest, ErrorTexts) {
    const Vertices<double> a = points<double>({{0, 0}, {1, 0}, {0, 1}});
    const Vertices<double> two = points<double>({{0, 0}, {1, 0}});
    const Vertices<double> flat = points<double>({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
    const Vertices<double> empty(2, 0, 0, 0);
    Vector<double> t;
    SquareMatrix<double> R;
    Vector<unsigned int> zero(1);
    zero[0] = 0;
    const std::string cogWhere = "Vector<T> Shape<T>::cog() const";
    const std::string noVertex = "This shape contains no vertex";

    // Each empty-shape case, on either side of a registration, fails first in the centre
    // computation cog().
    expectError<SizeError>([&] { empty.inertia(); }, cogWhere, noVertex, labelled("inertia of nothing"));
    expectError<SizeError>([&] { empty.principalAxes(); }, cogWhere, noVertex, labelled("axes of nothing"));
    expectError<SizeError>([&] { empty.computePAT(t, R); }, cogWhere, noVertex, labelled("transformation of nothing"));
    expectError<SizeError>([&] { empty.computeLSRegistration(t, R, a); }, cogWhere,
                           noVertex, labelled("registration of nothing"));
    expectError<SizeError>([&] { a.computeLSRegistration(t, R, empty); }, cogWhere,
                           noVertex, labelled("registration onto nothing"));
    // The plain form needs at least as many target vertices as this shape has; more are allowed.
    expectError<SizeError>([&] { a.computeLSRegistration(t, R, two); },
        "void Shape<T>::computeLSRegistration(Vector<T>&,SquareMatrix<T>&,const Shape<T>&) const",
        "The argument shape has fewer vertices than this shape", labelled("fewer target vertices"));
    expectError<SizeError>([&] { a.computeLSRegistration(t, R, two, std::vector<Vector<unsigned int>>(2, zero)); },
        "void Shape<T>::computeLSRegistration(Vector<T>&,SquareMatrix<T>&,const Shape<T>&,const "
        "std::vector<Vector<unsigned int> >&) const",
        "The correspondence list is shorter than this shape", labelled("short correspondence list"));
    // A 3-D target with enough vertices passes the shape checks and fails only when matrices of
    // different dimensions are added.
    expectError<SizeError>([&] { a.computeLSRegistration(t, R, flat); }, "void Matrix<T>::operator+=(const Matrix&)",
                           "The dimensions of the two matrices differ", labelled("other space dimension"));
    // After all these refusals, t and R are still the empty objects declared above.
    EXPECT_EQ(t.getSize(), 0);
    EXPECT_EQ(R.getSize1(), 0);

    // int: the integral steps run, then the decompositions refuse.
    Vertices<int> ia = points<int>({{1, 0}, {3, 2}});
    const Vertices<int> ib = points<int>({{0, 1}, {2, 3}});
    Vector<int> it;
    SquareMatrix<int> iR;
    const std::string jacobi = "SquareMatrix<int> SquareMatrix<int>::eigenJacobi(...) const";
    const std::string refused = "Method not available for type 'int'";
    // Integer principal axes are refused in the eigen solver eigenJacobi.
    expectError<TypeError>([&] { ia.principalAxes(); }, jacobi, refused, labelled("int axes"));
    expectError<TypeError>([&] { ia.computePAT(it, iR); }, jacobi, refused, labelled("int transformation"));
    // computePAT wrote t before refusing: (2, 1), the integer centre of (1, 0) and (3, 2).
    EXPECT_EQ(values(it), (std::vector<double>{2, 1}));
    expectError<TypeError>([&] { ia.applyPAT(); }, jacobi, refused, labelled("int apply"));
    // A refused applyPAT leaves the vertices where they were.
    EXPECT_EQ(values(ia[1]), (std::vector<double>{3, 2}));
    // For int, registration gets past the integral steps and is refused in Matrix::svd.
    expectError<TypeError>([&] { ia.computeLSRegistration(it, iR, ib); }, "Matrix<int> Matrix<int>::svd(...) const",
        refused, labelled("int registration"));
}

}  // namespace
