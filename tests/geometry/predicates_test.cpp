#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "common/typelists.h"
#include "geometry/predicates.h"

using namespace testkit;

namespace {

template <typename T>
class PredicatesTest : public ::testing::Test {};
TYPED_TEST_SUITE(PredicatesTest, RealTypes);

int sign(long double x) {
    return x > 0 ? 1 : (x < 0 ? -1 : 0);
}

// The orientation evaluated plainly in T, as a filterless program would.
template <typename T>
int plainOrient2d(const T* a, const T* b, const T* c) {
    return sign((b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0]));
}
template <typename T>
int plainOrient3d(const T* a, const T* b, const T* c, const T* d) {
    const T u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
    const T v[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
    const T w[3] = {d[0] - a[0], d[1] - a[1], d[2] - a[2]};
    return sign(w[0] * (u[1] * v[2] - u[2] * v[1]) + w[1] * (u[2] * v[0] - u[0] * v[2]) +
                w[2] * (u[0] * v[1] - u[1] * v[0]));
}

// The classic failure of plain evaluation: p = (1/2 + x h, 1/2 + y h) with h
// the spacing of T at 1/2, against q = (12, 12) and r = (24, 24) on the
// diagonal. p lies left of the diagonal (counter-clockwise) exactly when
// y > x. The same in space: the plane x = y through b, c, d, with
// (c - b) x (d - b) = (144, -144, 0), puts a on its positive side exactly
// when x > y. Both hold at every power-of-two scale the coordinates keep
// exactly.
TYPED_TEST(PredicatesTest, NearlyCollinearAndCoplanarBinaryFractions) {
    using T = TypeParam;
    const T h = std::numeric_limits<T>::epsilon() / 2;
    const int lowest = std::numeric_limits<T>::min_exponent;        // h 2^k stays representable
    const int highest = std::numeric_limits<T>::max_exponent - 5;  // 24 * 2^k stays finite
    for (const int k : {0, lowest, lowest + 7, -100, 90, highest}) {
        int plainWrong2d = 0, plainWrong3d = 0;
        auto at = [k](T v) { return std::ldexp(v, k); };
        const T q[3] = {at(12), at(12), 0}, r[3] = {at(24), at(24), 0};
        const T b[3] = {at(12), at(12), 0}, c[3] = {at(24), at(24), 0}, d[3] = {at(12), at(12), at(12)};
        for (int x = 0; x < 48; ++x)
            for (int y = 0; y < 48; ++y) {
                const int z = (7 * x + 3 * y) % 48;
                const T p[3] = {at(T(0.5) + x * h), at(T(0.5) + y * h), at(T(0.5) + z * h)};
                const std::string where = "k = " + std::to_string(k) + ", x = " + std::to_string(x) +
                                          ", y = " + std::to_string(y);
                ASSERT_EQ(Predicates<T>::orient2d(p, q, r, 0, 1), sign(y - x)) << where;
                ASSERT_EQ(Predicates<T>::orient2d(p, q, r, 1, 0), sign(x - y)) << where;
                ASSERT_EQ(Predicates<T>::orient3d(b, c, d, p), sign(x - y)) << where;
                // A cyclic shift of the four points is an odd permutation.
                ASSERT_EQ(Predicates<T>::orient3d(p, b, c, d), sign(y - x)) << where;
                if (k == 0) {
                    plainWrong2d += plainOrient2d(p, q, r) != sign(y - x);
                    plainWrong3d += plainOrient3d(p, b, c, d) != sign(y - x);
                }
            }
        if (k == 0) {
            // The cases are hard: plain evaluation in T gets some wrong.
            EXPECT_GT(plainWrong2d, 0);
            EXPECT_GT(plainWrong3d, 0);
        }
    }
}

// Nearly coplanar integer points d = b + c - a + e (e in {-1, 0, 1}^3),
// whose exact orientation the test computes in integers, moved to every
// scale from subnormal to near overflow and translated far from the origin.
// Both keep every coordinate exact, so the sign must not change.
TYPED_TEST(PredicatesTest, IntegerPointsAtEveryScaleAndOffset) {
    using T = TypeParam;
    const int digits = std::numeric_limits<T>::digits;
    const int subnormal = std::numeric_limits<T>::min_exponent - digits;  // 2^k is the smallest subnormal
    const int nearOverflow = std::numeric_limits<T>::max_exponent - 12;   // coordinates below 2^10 2^k
    std::mt19937 gen(2024);
    std::uniform_int_distribution<int> coordinate(-200, 200), unit(-1, 1);
    struct Case {
        long long a[3], b[3], c[3], d[3];
        int sign;
    };
    std::vector<Case> cases;
    for (int n = 0; n < 200; ++n) {
        Case s;
        for (int i = 0; i < 3; ++i) {
            s.a[i] = coordinate(gen);
            s.b[i] = coordinate(gen);
            s.c[i] = coordinate(gen);
            s.d[i] = s.b[i] + s.c[i] - s.a[i] + unit(gen);
        }
        long long u[3], v[3], w[3];
        for (int i = 0; i < 3; ++i) {
            u[i] = s.b[i] - s.a[i];
            v[i] = s.c[i] - s.a[i];
            w[i] = s.d[i] - s.a[i];
        }
        s.sign = sign(static_cast<long double>(w[0] * (u[1] * v[2] - u[2] * v[1]) +
                                               w[1] * (u[2] * v[0] - u[0] * v[2]) +
                                               w[2] * (u[0] * v[1] - u[1] * v[0])));
        cases.push_back(s);
    }
    const int small = std::numeric_limits<T>::min_exponent / 2;
    const struct {
        int scale;
        bool translated;
    } moves[] = {{0, false},     {0, true},    {subnormal, false}, {subnormal, true},
                 {small, false}, {small, true}, {100, true},       {nearOverflow, false}};
    for (const auto& m : moves) {
        // The offset keeps 11 bits below T's precision for the coordinates.
        const T offset = m.translated ? std::ldexp(T(1), m.scale + digits - 12) : T(0);
        auto at = [&](long long x) { return std::ldexp(static_cast<T>(x), m.scale) + offset; };
        int plainWrong = 0;
        for (const Case& s : cases) {
            const T a[3] = {at(s.a[0]), at(s.a[1]), at(s.a[2])};
            const T b[3] = {at(s.b[0]), at(s.b[1]), at(s.b[2])};
            const T c[3] = {at(s.c[0]), at(s.c[1]), at(s.c[2])};
            const T d[3] = {at(s.d[0]), at(s.d[1]), at(s.d[2])};
            const std::string where = "scale " + std::to_string(m.scale) + (m.translated ? ", translated" : "");
            ASSERT_EQ(Predicates<T>::orient3d(a, b, c, d), s.sign) << where;
            ASSERT_EQ(Predicates<T>::orient3d(b, a, c, d), -s.sign) << where;
            // The 2-D orientation of a, b and b + c - a is that of a, b, c.
            const T e[3] = {at(s.b[0] + s.c[0] - s.a[0]), at(s.b[1] + s.c[1] - s.a[1]), 0};
            const long long o2 = (s.b[0] - s.a[0]) * (s.c[1] - s.a[1]) - (s.b[1] - s.a[1]) * (s.c[0] - s.a[0]);
            ASSERT_EQ(Predicates<T>::orient2d(a, b, e, 0, 1), sign(o2)) << where;
            plainWrong += plainOrient3d(a, b, c, d) != s.sign;
        }
        // Products underflow or overflow there.
        if (m.scale == subnormal || m.scale == nearOverflow) {
            EXPECT_GT(plainWrong, 0) << m.scale;
        }
    }
}

// det[b - a, c - a, d - a] with a = 0, b = (X, 0, 0), c = (0, Y, 0) and
// d = (x, y, Z) is X Y Z, whatever x and y: its sign mixes magnitudes from
// the smallest subnormal to the largest finite number.
TYPED_TEST(PredicatesTest, MixedExponents) {
    using T = TypeParam;
    const T magnitudes[] = {std::numeric_limits<T>::denorm_min(),
                            3 * std::numeric_limits<T>::denorm_min(),
                            std::numeric_limits<T>::min() * T(1.5),
                            T(0.1),
                            T(1),
                            T(1e30),
                            std::numeric_limits<T>::max() / 3,
                            std::numeric_limits<T>::max()};
    const T o[3] = {0, 0, 0};
    int n = 0;
    for (const T X : magnitudes)
        for (const T Y : magnitudes)
            for (const T Z : magnitudes)
                for (const T x : {T(0), magnitudes[0], magnitudes[7]}) {
                    ++n;
                    const int sx = n % 2 ? 1 : -1, sy = n % 3 ? 1 : -1, sz = n % 5 ? 1 : -1;
                    const T b[3] = {sx * X, 0, 0}, c[3] = {0, sy * Y, 0}, d[3] = {x, -x, sz * Z};
                    ASSERT_EQ(Predicates<T>::orient3d(o, b, c, d), sx * sy * sz)
                        << static_cast<long double>(X) << " " << static_cast<long double>(Y) << " "
                        << static_cast<long double>(Z);
                    ASSERT_EQ(Predicates<T>::orient2d(o, b, c, 0, 1), sx * sy);
                }
    // Differences that overflow: det[(2w, 0, 0), (w, w, 0), (w, 0, +-w)] = +-2w^3.
    const T w = std::numeric_limits<T>::max() * T(0.75);
    const T a[3] = {-w, 0, 0}, b[3] = {w, 0, 0}, c[3] = {0, w, 0}, up[3] = {0, 0, w}, down[3] = {0, 0, -w},
            level[3] = {0, -w, 0};
    EXPECT_EQ(Predicates<T>::orient3d(a, b, c, up), 1);
    EXPECT_EQ(Predicates<T>::orient3d(a, b, c, down), -1);
    EXPECT_EQ(Predicates<T>::orient3d(a, b, c, level), 0);
    EXPECT_EQ(Predicates<T>::orient2d(a, b, c, 0, 1), 1);
    // A product that underflows in one term, weighed by a huge coordinate:
    // b = (1, 0, e), c = (e, 1, 0), d = (0, W, z) give (b x c) = (-e, e^2, 1)
    // and det = W e^2 + z, here W e^2 / 2 > 0, while e^2 is below the
    // smallest subnormal (of double for float and double coordinates).
    {
        const int tiny = -(std::numeric_limits<T>::digits - std::numeric_limits<T>::min_exponent) / 2 - 30;
        const int huge = std::numeric_limits<T>::max_exponent - 24;
        const T e = std::ldexp(T(1), tiny);
        const T W = std::ldexp(T(1), huge);
        const T z = -std::ldexp(T(1), huge + 2 * tiny - 1);
        const T b2[3] = {1, 0, e}, c2[3] = {e, 1, 0}, d2[3] = {0, W, z};
        EXPECT_EQ(Predicates<T>::orient3d(o, b2, c2, d2), 1);
    }
    // Coordinates that are not finite give 0.
    const T inf[3] = {std::numeric_limits<T>::infinity(), 0, 0};
    const T nan[3] = {std::numeric_limits<T>::quiet_NaN(), 0, 0};
    EXPECT_EQ(Predicates<T>::orient3d(o, b, c, inf), 0);
    EXPECT_EQ(Predicates<T>::orient3d(nan, b, c, up), 0);
    EXPECT_EQ(Predicates<T>::orient2d(o, inf, c, 0, 1), 0);
}

using Point = std::vector<double>;

struct ContactCase {
    const char* name;
    Point a, b, c, p, q;
    int contact;  // Predicates<T>::Contact
};

// Worked by hand. Coordinates are multiples of 1/1024 below 8 in magnitude.
const std::vector<ContactCase>& contactCases() {
    enum { Apart = 0, Crossing = 1, Touching = 2, HoldsStart = 3 };
    const double tiny = 1.0 / 1024;
    static const std::vector<ContactCase> cases = {
        // Triangle in z = 0, normal +z.
        {"crossing the interior", {0, 0, 0}, {4, 0, 0}, {0, 4, 0}, {1, 1, -1}, {1, 1, 1}, Crossing},
        {"crossing the interior downwards", {0, 0, 0}, {4, 0, 0}, {0, 4, 0}, {1, 1, 1}, {1, 1, -1}, Crossing},
        {"crossing obliquely", {0, 0, 0}, {4, 0, 0}, {0, 4, 0}, {-1, -1, -1}, {3, 3, 1}, Crossing},
        {"crossing just inside side ab", {0, 0, 0}, {4, 0, 0}, {0, 4, 0}, {2, tiny, -1}, {2, tiny, 1}, Crossing},
        {"crossing side ab", {0, 0, 0}, {4, 0, 0}, {0, 4, 0}, {2, 0, -1}, {2, 0, 1}, Touching},
        {"crossing side ab obliquely", {0, 0, 0}, {4, 0, 0}, {0, 4, 0}, {0, -1, -1}, {4, 1, 1}, Touching},
        {"crossing side bc", {0, 0, 0}, {4, 0, 0}, {0, 4, 0}, {2, 2, -1}, {2, 2, 1}, Touching},
        {"crossing corner a", {0, 0, 0}, {4, 0, 0}, {0, 4, 0}, {0, 0, -1}, {0, 0, 1}, Touching},
        {"crossing just outside side ab", {0, 0, 0}, {4, 0, 0}, {0, 4, 0}, {2, -tiny, -1}, {2, -tiny, 1}, Apart},
        {"crossing the plane outside", {0, 0, 0}, {4, 0, 0}, {0, 4, 0}, {3, 3, -1}, {3, 3, 1}, Apart},
        {"not reaching the plane", {0, 0, 0}, {4, 0, 0}, {0, 4, 0}, {1, 1, 1}, {1, 1, 2}, Apart},
        {"ending on the triangle", {0, 0, 0}, {4, 0, 0}, {0, 4, 0}, {1, 1, 3}, {1, 1, 0}, Touching},
        {"ending in the plane outside", {0, 0, 0}, {4, 0, 0}, {0, 4, 0}, {1, 1, 3}, {5, 5, 0}, Apart},
        {"starting inside", {0, 0, 0}, {4, 0, 0}, {0, 4, 0}, {1, 1, 0}, {1, 1, 5}, HoldsStart},
        {"starting on side bc", {0, 0, 0}, {4, 0, 0}, {0, 4, 0}, {2, 2, 0}, {7, 7, 7}, HoldsStart},
        {"starting at corner b", {0, 0, 0}, {4, 0, 0}, {0, 4, 0}, {4, 0, 0}, {4, 0, -1}, HoldsStart},
        {"starting in the plane outside", {0, 0, 0}, {4, 0, 0}, {0, 4, 0}, {5, 5, 0}, {5, 5, 3}, Apart},
        {"starting just beyond side ab", {0, 0, 0}, {4, 0, 0}, {0, 4, 0}, {2, -tiny, 0}, {2, 1, 3}, Apart},
        {"in the plane across", {0, 0, 0}, {4, 0, 0}, {0, 4, 0}, {-1, 1, 0}, {5, 1, 0}, Touching},
        {"in the plane through corner c", {0, 0, 0}, {4, 0, 0}, {0, 4, 0}, {-1, 4, 0}, {1, 4, 0}, Touching},
        {"in the plane along side ab", {0, 0, 0}, {4, 0, 0}, {0, 4, 0}, {5, 0, 0}, {7, 0, 0}, Apart},
        {"in the plane reaching corner b", {0, 0, 0}, {4, 0, 0}, {0, 4, 0}, {6, 0, 0}, {4, 0, 0}, Touching},
        {"in the plane missing", {0, 0, 0}, {4, 0, 0}, {0, 4, 0}, {5, 5, 0}, {6, 1, 0}, Apart},
        // Triangle in x + y + z = 4.
        {"slanted, crossing", {4, 0, 0}, {0, 4, 0}, {0, 0, 4}, {1, 1, 1}, {2, 2, 2}, Crossing},
        {"slanted, crossing a side", {4, 0, 0}, {0, 4, 0}, {0, 0, 4}, {1, 1, 1}, {3, 3, -1}, Touching},
        {"slanted, starting on the face", {4, 0, 0}, {0, 4, 0}, {0, 0, 4}, {1, 1, 2}, {0, 0, 0}, HoldsStart},
        {"slanted, starting on a side", {4, 0, 0}, {0, 4, 0}, {0, 0, 4}, {2, 2, 0}, {0, 0, 0}, HoldsStart},
        {"slanted, starting just off the face", {4, 0, 0}, {0, 4, 0}, {0, 0, 4}, {1, 1, 2 + tiny}, {5, 5, 5}, Apart},
        {"slanted, starting in the plane outside", {4, 0, 0}, {0, 4, 0}, {0, 0, 4}, {3, 3, -2}, {3, 3, -3}, Apart},
        // Triangles without area are never crossed.
        {"collinear, holding the start", {0, 0, 0}, {2, 2, 2}, {4, 4, 4}, {1, 1, 1}, {1, 1, 5}, HoldsStart},
        {"collinear, start at an end", {0, 0, 0}, {2, 2, 2}, {4, 4, 4}, {4, 4, 4}, {1, 1, 5}, HoldsStart},
        {"collinear, start beyond an end", {0, 0, 0}, {2, 2, 2}, {4, 4, 4}, {5, 5, 5}, {0, 0, 5}, Apart},
        {"collinear, start off the line", {0, 0, 0}, {2, 2, 2}, {4, 4, 4}, {1, 1, 0}, {0, 0, 5}, Apart},
        {"collinear, passed through", {0, 0, 0}, {2, 2, 2}, {4, 4, 4}, {1, 0, 1}, {1, 2, 1}, Apart},
        {"repeated corner, holding the start", {0, 0, 0}, {4, 0, 0}, {4, 0, 0}, {2, 0, 0}, {2, 0, 1}, HoldsStart},
        {"repeated corner, start off it", {0, 0, 0}, {4, 0, 0}, {4, 0, 0}, {2, 1, 0}, {2, -1, 0}, Apart},
        {"one point, holding the start", {1, 2, 3}, {1, 2, 3}, {1, 2, 3}, {1, 2, 3}, {0, 0, 0}, HoldsStart},
        {"one point, passed through", {1, 2, 3}, {1, 2, 3}, {1, 2, 3}, {0, 0, 0}, {2, 4, 6}, Apart},
    };
    return cases;
}

// A case's corners, p and q at several power-of-two scales, subnormal to
// near overflow, and translated by offsets the coordinates keep exactly,
// given to check with a text that tells where.
template <typename T, typename Check>
void atEveryScale(const ContactCase& c, Check check) {
    const int digits = std::numeric_limits<T>::digits;
    const int lowest = std::numeric_limits<T>::min_exponent - digits + 10;  // 2^-10 2^k representable
    const int highest = std::numeric_limits<T>::max_exponent - 4;           // 8 * 2^k finite
    const struct {
        int scale;
        bool translated;
    } moves[] = {{0, false}, {0, true}, {lowest, false}, {lowest, true}, {-70, true}, {60, true}, {highest, false}};
    for (const auto& m : moves) {
        // Offsets (1, -1, 3) 2^(k + digits - 15): the coordinates keep
        // digits - 3 bits.
        const T unit = m.translated ? std::ldexp(T(1), m.scale + digits - 15) : T(0);
        const T offset[3] = {unit, -unit, 3 * unit};
        auto at = [&](const Point& x, T* out) {
            for (int i = 0; i < 3; ++i) out[i] = std::ldexp(static_cast<T>(x[i]), m.scale) + offset[i];
        };
        T a[3], b[3], cc[3], p[3], q[3];
        at(c.a, a);
        at(c.b, b);
        at(c.c, cc);
        at(c.p, p);
        at(c.q, q);
        check(a, b, cc, p, q,
              std::string(c.name) + " at scale " + std::to_string(m.scale) + (m.translated ? ", translated" : ""));
    }
}

// Each case at every scale and offset.
TYPED_TEST(PredicatesTest, SegmentAgainstTriangle) {
    using T = TypeParam;
    for (const ContactCase& c : contactCases())
        atEveryScale<T>(c, [&](const T* a, const T* b, const T* cc, const T* p, const T* q, const std::string& where) {
            EXPECT_EQ(Predicates<T>::segmentContact(a, b, cc, p, q), c.contact) << where;
            // The corners in another order: the same contact.
            EXPECT_EQ(Predicates<T>::segmentContact(b, cc, a, p, q), c.contact) << where;
            EXPECT_EQ(Predicates<T>::segmentContact(a, cc, b, p, q), c.contact) << where;
            EXPECT_EQ(Predicates<T>::onTriangle(a, b, cc, p), c.contact == Predicates<T>::HoldsStart) << where;
        });
}

// The turned ray against a triangle, worked through a real ray turned by a
// small angle: from p through p + 2^k ((q - p) + e z + e^2 x + e^3 y) with
// e = 2^-12, long enough to leave every triangle here, as a segment in long
// double, which holds it exactly. For integer coordinates below 8 in
// magnitude every sign the turn enters has a first term of at least 1 and
// later ones below 2^9 e, so the real ray meets what the turned one does.
// Worked by hand as well.
const std::vector<ContactCase>& rayCases() {
    enum { Apart = 0, Crossing = 1, HoldsStart = 3 };
    static const std::vector<ContactCase> cases = {
        // Triangle in z = 0, normal +z; the turn moves the ray towards +z, +x
        // and +y, in this order of precedence.
        {"crossing the interior", {0, 0, 0}, {4, 0, 0}, {0, 4, 0}, {1, 1, -1}, {1, 1, 1}, Crossing},
        {"crossing downwards", {0, 0, 0}, {4, 0, 0}, {0, 4, 0}, {1, 1, 1}, {1, 1, -1}, Crossing},
        {"through side ab, turned inside", {0, 0, 0}, {4, 0, 0}, {0, 4, 0}, {2, 0, -1}, {2, 0, 1}, Crossing},
        {"through side ca, turned inside", {0, 0, 0}, {4, 0, 0}, {0, 4, 0}, {0, 2, 1}, {0, 2, -1}, Crossing},
        {"through side bc, turned outside", {0, 0, 0}, {4, 0, 0}, {0, 4, 0}, {2, 2, -1}, {2, 2, 1}, Apart},
        {"through corner a, turned inside", {0, 0, 0}, {4, 0, 0}, {0, 4, 0}, {0, 0, -1}, {0, 0, 1}, Crossing},
        {"through corner b, turned outside", {0, 0, 0}, {4, 0, 0}, {0, 4, 0}, {4, 0, -1}, {4, 0, 1}, Apart},
        {"through corner c, turned outside", {0, 0, 0}, {4, 0, 0}, {0, 4, 0}, {-2, 6, -1}, {2, 2, 1}, Apart},
        {"obliquely through side ab, turned outside", {0, 0, 0}, {4, 0, 0}, {0, 4, 0}, {0, -1, -1}, {4, 1, 1}, Apart},
        {"crossing the plane outside", {0, 0, 0}, {4, 0, 0}, {0, 4, 0}, {3, 3, -1}, {3, 3, 1}, Apart},
        {"leaving the plane", {0, 0, 0}, {4, 0, 0}, {0, 4, 0}, {1, 1, 1}, {1, 1, 2}, Apart},
        {"q beyond the triangle", {0, 0, 0}, {4, 0, 0}, {0, 4, 0}, {1, 1, -3}, {1, 1, -2}, Crossing},
        {"q on the triangle", {0, 0, 0}, {4, 0, 0}, {0, 4, 0}, {1, 1, 3}, {1, 1, 0}, Crossing},
        {"q = p below: the turn points up", {0, 0, 0}, {4, 0, 0}, {0, 4, 0}, {1, 1, -1}, {1, 1, -1}, Crossing},
        {"q = p above", {0, 0, 0}, {4, 0, 0}, {0, 4, 0}, {1, 1, 1}, {1, 1, 1}, Apart},
        {"along the plane above it", {0, 0, 0}, {4, 0, 0}, {0, 4, 0}, {-1, 1, 1}, {5, 1, 1}, Apart},
        {"along the plane below it", {0, 0, 0}, {4, 0, 0}, {0, 4, 0}, {-1, 1, -1}, {5, 1, -1}, Apart},
        {"in the plane across", {0, 0, 0}, {4, 0, 0}, {0, 4, 0}, {-1, 1, 0}, {5, 1, 0}, Apart},
        {"in the plane through corner c", {0, 0, 0}, {4, 0, 0}, {0, 4, 0}, {-1, 4, 0}, {1, 4, 0}, Apart},
        {"starting inside", {0, 0, 0}, {4, 0, 0}, {0, 4, 0}, {1, 1, 0}, {1, 1, 5}, HoldsStart},
        {"starting on side bc", {0, 0, 0}, {4, 0, 0}, {0, 4, 0}, {2, 2, 0}, {7, 7, 7}, HoldsStart},
        {"starting at corner b", {0, 0, 0}, {4, 0, 0}, {0, 4, 0}, {4, 0, 0}, {4, 0, 0}, HoldsStart},
        {"starting in the plane outside", {0, 0, 0}, {4, 0, 0}, {0, 4, 0}, {5, 5, 0}, {1, 1, 0}, Apart},
        // Triangle in x = 0, normal +x: the turn's x part decides along it.
        {"along a plane x = 0, behind", {0, 0, 0}, {0, 4, 0}, {0, 0, 4}, {-1, 1, 1}, {-1, 2, 1}, Apart},
        {"q = p behind x = 0", {0, 0, 0}, {0, 4, 0}, {0, 0, 4}, {-1, 1, 1}, {-1, 1, 1}, Apart},
        // Triangle in x + y + z = 4.
        {"slanted, crossing", {4, 0, 0}, {0, 4, 0}, {0, 0, 4}, {1, 1, 1}, {2, 2, 2}, Crossing},
        {"slanted, through side ab", {4, 0, 0}, {0, 4, 0}, {0, 0, 4}, {1, 1, 1}, {3, 3, -1}, Crossing},
        {"slanted, through corner c, turned inside", {4, 0, 0}, {0, 4, 0}, {0, 0, 4}, {0, 0, 0}, {0, 0, 4}, Crossing},
        {"slanted, starting on a side", {4, 0, 0}, {0, 4, 0}, {0, 0, 4}, {2, 2, 0}, {0, 0, 0}, HoldsStart},
        // Triangles without area are never crossed.
        {"collinear, holding the start", {0, 0, 0}, {2, 2, 2}, {4, 4, 4}, {1, 1, 1}, {1, 1, 5}, HoldsStart},
        {"collinear, passed through", {0, 0, 0}, {2, 2, 2}, {4, 4, 4}, {1, 0, 1}, {1, 2, 1}, Apart},
        {"one point, passed through", {1, 2, 3}, {1, 2, 3}, {1, 2, 3}, {0, 0, 0}, {2, 4, 6}, Apart},
    };
    return cases;
}

// The real turned ray of a case, as a segment in long double.
int turnedRayContact(const ContactCase& c) {
    using L = long double;
    const L e = std::ldexp(L(1), -12);
    L d[3];
    for (int i = 0; i < 3; ++i) d[i] = static_cast<L>(c.q[i] - c.p[i]);
    d[2] += e;
    d[0] += e * e;
    d[1] += e * e * e;
    const L largest = std::max(std::fabs(d[0]), std::max(std::fabs(d[1]), std::fabs(d[2])));
    const L k = std::ldexp(L(1), 7 - std::ilogb(largest));  // the far end 128 or more away on one axis
    L a[3], b[3], cc[3], p[3], q[3];
    for (int i = 0; i < 3; ++i) {
        a[i] = static_cast<L>(c.a[i]);
        b[i] = static_cast<L>(c.b[i]);
        cc[i] = static_cast<L>(c.c[i]);
        p[i] = static_cast<L>(c.p[i]);
        q[i] = p[i] + k * d[i];
    }
    return Predicates<L>::segmentContact(a, b, cc, p, q);
}

// Each case against the real turned ray and by hand, at every scale and
// offset: none of these changes the turn's signs.
TYPED_TEST(PredicatesTest, TurnedRayAgainstTriangle) {
    using T = TypeParam;
    for (const ContactCase& c : rayCases()) {
        ASSERT_EQ(turnedRayContact(c), c.contact) << c.name;
        atEveryScale<T>(c, [&](const T* a, const T* b, const T* cc, const T* p, const T* q, const std::string& where) {
            const typename Predicates<T>::Ray ray(p, q);
            EXPECT_EQ(ray.contact(a, b, cc), c.contact) << where;
            // The corners in another order: the same contact.
            EXPECT_EQ(ray.contact(b, cc, a), c.contact) << where;
            EXPECT_EQ(ray.contact(a, cc, b), c.contact) << where;
        });
    }
}

// The triangles that share a side or a corner see the turned ray pass on the
// same side of it: from lattice points, rays through the lattice cross the
// octahedron |x| + |y| + |z| <= 4, whose sides and corners they often pass
// through or run along, an odd number of times from inside and an even
// number from outside; a point of the surface lies on some triangle. At the
// extremes of T as well: the octahedron scaled to reach its largest value.
TYPED_TEST(PredicatesTest, TurnedRaysCountAClosedSurfaceRight) {
    using T = TypeParam;
    const int top = std::numeric_limits<T>::max_exponent - 3;  // 4 * 2^top < max <= 8 * 2^top
    std::mt19937 gen(33);
    std::uniform_int_distribution<int> coordinate(-5, 5);
    for (const int scale : {0, std::numeric_limits<T>::min_exponent - std::numeric_limits<T>::digits, top}) {
        auto at = [&](int x) { return std::ldexp(static_cast<T>(x), scale); };
        T corner[6][3] = {};
        for (int k = 0; k < 6; ++k) corner[k][k / 2] = at(k % 2 ? -4 : 4);
        int wrong = 0;
        // Fewer at the extremes, where every sign takes the slow paths.
        for (int n = 0; n < (scale == 0 ? 3000 : 600); ++n) {
            const int x = coordinate(gen), y = coordinate(gen), z = coordinate(gen);
            const T p[3] = {at(x), at(y), at(z)};
            // Half the rays run through a lattice point, half along an axis.
            T q[3] = {at(coordinate(gen)), at(coordinate(gen)), at(coordinate(gen))};
            if (n % 2) {
                const int axis = n % 3;
                for (int i = 0; i < 3; ++i)
                    if (i != axis) q[i] = p[i];
            }
            const typename Predicates<T>::Ray ray(p, q);
            int crossings = 0, holding = 0;
            for (int sx = 0; sx < 2; ++sx)
                for (int sy = 0; sy < 2; ++sy)
                    for (int sz = 0; sz < 2; ++sz) {
                        const T* a = corner[sx];
                        const T* b = corner[2 + sy];
                        const T* c = corner[4 + sz];
                        const int contact = (sx + sy + sz) % 2 == 0 ? ray.contact(a, b, c) : ray.contact(a, c, b);
                        crossings += contact == Predicates<T>::Crossing;
                        holding += contact == Predicates<T>::HoldsStart;
                    }
            const int size = std::abs(x) + std::abs(y) + std::abs(z);
            const bool right = size == 4 ? holding > 0 : holding == 0 && crossings % 2 == (size < 4 ? 1 : 0);
            if (!right && ++wrong <= 3)
                ADD_FAILURE() << "scale " << scale << ": (" << x << ", " << y << ", " << z << ") towards "
                              << static_cast<long double>(q[0]) << ", " << static_cast<long double>(q[1]) << ", "
                              << static_cast<long double>(q[2]) << ": " << crossings << " crossings";
        }
        EXPECT_EQ(wrong, 0) << "scale " << scale;
    }
}

TYPED_TEST(PredicatesTest, TrianglesWithoutArea) {
    using T = TypeParam;
    const T o[3] = {0, 0, 0}, x[3] = {1, 0, 0}, y[3] = {0, 1, 0}, far[3] = {3, 3, 3}, mid[3] = {1.5, 1.5, 1.5};
    EXPECT_FALSE(Predicates<T>::isFlat(o, x, y));
    EXPECT_TRUE(Predicates<T>::isFlat(o, far, mid));
    EXPECT_TRUE(Predicates<T>::isFlat(o, x, x));
    EXPECT_TRUE(Predicates<T>::isFlat(x, x, x));
    // Collinear only up to rounding: (1, 1, 1) and (1 + h, 1, 1) with h the
    // spacing at 1 are not on one line with the origin.
    const T one[3] = {1, 1, 1}, nudged[3] = {1 + std::numeric_limits<T>::epsilon(), 1, 1};
    EXPECT_FALSE(Predicates<T>::isFlat(o, one, nudged));
}

}  // namespace
