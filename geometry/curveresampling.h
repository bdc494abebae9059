#ifndef SHAPEKIT_GEOMETRY_CURVERESAMPLING_H
#define SHAPEKIT_GEOMETRY_CURVERESAMPLING_H

#include "geometry/curve.h"

// Uniform resampling of curves by arc length. Stateless; provided for float,
// double and long double. Both algorithms live here; Curve<T>'s resampling
// members call them.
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
};

namespace curveresampling {

// The polyline algorithm straight into target, as Curve<T>::resamplePolyline
// runs it: m is the target's vertex count, and neither its size nor its flag
// changes. A target on the source's server is given samples of a private copy
// of the source. Provided for every coordinate type: int refuses it at the
// first arc length (Vector<int>::norm), after both ends are written.
// SizeError (with where) for a source without vertices when m > 0.
template <typename T>
void polylineInto(const Curve<T>& source, Curve<T>& target, const char* where);

}  // namespace curveresampling

#endif
