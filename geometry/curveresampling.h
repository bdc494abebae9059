#ifndef SHAPEKIT_GEOMETRY_CURVERESAMPLING_H
#define SHAPEKIT_GEOMETRY_CURVERESAMPLING_H

#include "geometry/curve.h"

// Uniform resampling of curves by arc length. Stateless; provided for float,
// double and long double.
//
// The target is prepared first: when its space dimension or vertex count
// differs from the source's dimension and m, it is replaced by a new curve of
// m vertices over a new server (its open flag is kept). A target that is the
// source, or shares its server, is given samples of a private copy of the
// source taken before anything changes.
template <typename T>
class CurveResampling {
public:
    CurveResampling() {}
    ~CurveResampling() {}

    // Gives target the source's open flag, then resamples an open source as a
    // polyline and a closed one as a polygon.
    void apply(const Curve<T>& source, Curve<T>& target, int m);
    // m vertices spread evenly around the closed source, starting at its
    // vertex 0; samples at k * perimeter / m.
    void resamplePolygon(const Curve<T>& source, Curve<T>& target, int m);
    // m vertices spread evenly along the open source, both ends kept.
    void resamplePolyline(const Curve<T>& source, Curve<T>& target, int m);

private:
    static void prepare(const Curve<T>& source, Curve<T>& target, int m);
    // The source's vertices, in order, on a server of their own.
    static Curve<T> privateCopy(const Curve<T>& source);
    // Whether writing the target may change what the source reads.
    static bool shares(const Curve<T>& source, const Curve<T>& target);
};

#endif
