#ifndef SHAPEKIT_GEOMETRY_PREDICATES_H
#define SHAPEKIT_GEOMETRY_PREDICATES_H

// Exact signs of orientation determinants, and the point, segment and ray
// tests against a triangle built from them alone, for the mesh's point
// containment.
//
// Points are arrays of three coordinates (the 2-D tests read the two axes
// they are given). Every answer is exact for all finite float, double and
// long double coordinates, whatever their magnitudes and however they mix:
// no tolerance enters a decision. A floating-point filter with a proven error
// bound decides almost every call at the cost of a plain evaluation; what it
// cannot decide is evaluated exactly in integers (128-bit ones where they
// suffice, GMP's otherwise). The answers are
// therefore unchanged by scaling every coordinate by a power of two and by any
// translation that the coordinates represent exactly. A coordinate that is not
// finite gives the sign 0. Provided for float, double and long double.
template <typename T>
class Predicates {
    // The filters' arithmetic: double for float and double coordinates, long
    // double for long double ones.
    using Eval = decltype(T(0) + 0.0);

public:
    // The sign (+1, -1 or 0) of det[b - a, c - a, d - a], that is of
    // ((b - a) x (c - a)) . (d - a): +1 when d lies on the side of the plane
    // through a, b, c to which (b - a) x (c - a) points, -1 on the other, 0
    // when the four points are coplanar (always when a, b, c are collinear).
    static int orient3d(const T* a, const T* b, const T* c, const T* d);
    // The sign of (b_i - a_i)(c_j - a_j) - (b_j - a_j)(c_i - a_i): +1 when a,
    // b, c run counter-clockwise in the plane of axes i (abscissa) and j
    // (ordinate), -1 clockwise, 0 when they are collinear there.
    static int orient2d(const T* a, const T* b, const T* c, int i, int j);
    // Whether the triangle a, b, c has no area: its corners are collinear or
    // coincide, (b - a) x (c - a) = 0.
    static bool isFlat(const T* a, const T* b, const T* c);
    // Whether p lies on the closed triangle a, b, c (border included). One
    // without area holds only the points of the segment its corners span (or
    // its one point).
    static bool onTriangle(const T* a, const T* b, const T* c, const T* p);

    // What a closed segment from p to q meets of a closed triangle, for a
    // count of crossings from p.
    enum Contact {
        // Nothing, or a triangle without area that does not hold p (such a
        // triangle cannot be crossed).
        Apart = 0,
        // A single point of the triangle's interior, with p and q strictly on
        // either side of its plane.
        Crossing = 1,
        // A contact a count cannot classify: the segment passes through a
        // side or a corner, or lies in the triangle's plane and meets the
        // triangle, or ends (at q) on it.
        Touching = 2,
        // p lies on the triangle (onTriangle).
        HoldsStart = 3
    };
    static Contact segmentContact(const T* a, const T* b, const T* c, const T* p, const T* q);

    // The same for one segment against many triangles, sharing q - p. Keeps
    // the pointers to p and q, which must outlive it.
    class Segment {
    public:
        Segment(const T* p, const T* q);
        Contact contact(const T* a, const T* b, const T* c) const;

    private:
        const T* p;
        const T* q;
        // q - p as the filters compute it.
        Eval r[3];
    };

    // What the ray from p through q meets of a closed triangle, the ray
    // turned by an infinitely small angle: its direction is taken as
    // (q - p) + e z + e^2 x + e^3 y, with x, y, z the unit vectors of the
    // axes and e > 0 smaller than any amount the signs could tell (a symbolic
    // perturbation). The turned ray passes through no side or corner and lies
    // in no triangle's plane, and the triangles that share a side or a corner
    // see it pass on the same side of it, so its crossings of a closed
    // surface number odd from inside and even from outside. The answer is
    // Apart, Crossing or HoldsStart: Touching only where a coordinate is not
    // finite. q may equal p: the ray then runs along the turn. Keeps the
    // pointers to p and q, which must outlive it.
    class Ray {
    public:
        Ray(const T* p, const T* q);
        Contact contact(const T* a, const T* b, const T* c) const;
        // -1 when the ray runs towards lower values on axis i, +1 when it
        // runs towards higher ones or, with q[i] = p[i], turns towards them:
        // on that axis it never passes p[i] the other way.
        int heading(int i) const { return q[i] < p[i] ? -1 : 1; }

    private:
        const T* p;
        const T* q;
        Eval r[3];
    };
};

#endif
