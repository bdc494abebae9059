#include "geometry/curveresampling.h"

#include <vector>

#include "support/elementtraits.h"
#include "support/sizeerror.h"

namespace {

// Whether writing the target may change what the source reads: the target is
// the source, or names slots of the source's server.
template <typename T>
bool sharesStorage(const Curve<T>& source, const Curve<T>& target) {
    return &source == &target || (source.getServer() && source.getServer() == target.getServer());
}

// The source's vertices, in order, on a server of their own.
template <typename T>
Curve<T> privateCopy(const Curve<T>& source) {
    const int n = source.getNumVertices();
    Curve<T> copy(source.getSpace(), n, 0, 0, source.isOpen());
    for (int k = 0; k < n; ++k) copy[k] = source[k];
    return copy;
}

// Runs resample on the source, or, when the target shares its storage, on a
// private copy of it taken before the target (or its preparation) changes
// anything.
template <typename T, class Resample>
void fromUnsharedSource(const Curve<T>& source, const Curve<T>& target, Resample resample) {
    if (sharesStorage(source, target))
        resample(privateCopy(source));
    else
        resample(source);
}

// Replaces the target by a new curve of m vertices over a new server of the
// source's dimension unless it already has both; its open flag stays.
template <typename T>
void prepare(const Curve<T>& source, Curve<T>& target, int m) {
    if (target.getSpace() != source.getSpace() || target.getNumVertices() != m) {
        const bool open = target.isOpen();
        target = Curve<T>(source.getSpace(), m < 0 ? 0 : m, 0, 0, open);
    }
}

// out = (B - A) * f + A over all coordinates, each step rounded to T.
template <typename T>
void interpolate(Vector<T>& out, const Vector<T>& A, const Vector<T>& B, T f) {
    out = B;
    out -= A;
    for (int c = 0; c < out.getSize(); ++c) out[c] = out[c] * f;
    out += A;
}

// Polygon samples into every vertex of target (m >= 1) from a source of at
// least one vertex that shares nothing with it: sample k at arc length
// k * perimeter / m, the closing edge included.
template <typename T>
void polygonSamples(const Curve<T>& source, Curve<T>& target) {
    const int n = source.getNumVertices();
    const int m = target.getNumVertices();
    target[0] = source[0];
    // Cumulative arc lengths; entry n closes the polygon (the perimeter).
    std::vector<T> table(n + 1);
    table[0] = T(0);
    for (int k = 0; k + 1 < n; ++k) table[k + 1] = table[k] + source[k].distance(source[k + 1]);
    table[n] = table[n - 1] + source[n - 1].distance(source[0]);
    const T P = table[n];
    const T step = P / static_cast<T>(m);
    if (m <= 1) return;
    if (!(P > T(0))) {
        // Every vertex at one place: all samples there too.
        for (int k = 1; k < m; ++k) target[k] = source[0];
        return;
    }
    int seg = 0;
    for (int k = 1; k < m; ++k) {
        // Multiplied, not accumulated; a position on a table entry ends the
        // segment that finishes there.
        const T s = static_cast<T>(k) * step;
        int t = seg;
        while (t <= n && s > table[t]) ++t;
        if (t > n) {
            // Rounding carried the position past the perimeter: its end.
            target[k] = source[0];
            continue;
        }
        seg = t - 1;
        interpolate(target[k], source[seg], t < n ? source[t] : source[0],
                    (s - table[seg]) / (table[t] - table[seg]));
    }
}

// Polyline samples into every vertex of target (m >= 1) from a source of at
// least one vertex that shares nothing with it: both ends kept, the others at
// accumulated multiples of length / (m - 1).
template <typename T>
void polylineSamples(const Curve<T>& source, Curve<T>& target) {
    const int n = source.getNumVertices();
    const int m = target.getNumVertices();
    // In this order, so that a target of one vertex holds the source's last.
    target[0] = source[0];
    target[m - 1] = source[n - 1];
    std::vector<T> table(n);
    table[0] = T(0);
    for (int k = 0; k + 1 < n; ++k) table[k + 1] = table[k] + (source[k + 1] - source[k]).norm();
    const T L = table[n - 1];
    if (m - 1 <= 1) return;
    const T step = L / static_cast<T>(m - 1);
    if (!(L > T(0))) {
        // Every vertex at one place: all samples there too.
        for (int k = 1; k <= m - 2; ++k) target[k] = source[0];
        return;
    }
    T s = T(0);
    int seg = 0;
    for (int k = 1; k <= m - 2; ++k) {
        // Accumulated, not multiplied; a position on a table entry starts the
        // segment that begins there.
        s = s + step;
        int t = seg;
        while (t < n && s >= table[t]) ++t;
        if (t >= n) {
            // Rounding carried the position to the end of the table.
            target[k] = source[n - 1];
            seg = n - 1;
            continue;
        }
        seg = t - 1;
        interpolate(target[k], source[seg], source[t], (s - table[seg]) / (table[t] - table[seg]));
    }
}

const char* const emptySource = "This shape contains no vertex";

// What the class's algorithms share: SizeError (with where) for a source
// without vertices when m > 0, then the target prepared and filled by samples
// from a source it does not share storage with.
template <typename T>
void prepareAndSample(const Curve<T>& source, Curve<T>& target, int m, const char* where,
                      void (*samples)(const Curve<T>&, Curve<T>&)) {
    if (m > 0 && source.getNumVertices() == 0) throwError<SizeError>(where, emptySource);
    source.requireSlots(where);
    // A target of m vertices in the source's dimension is written in place.
    if (target.getSpace() == source.getSpace() && target.getNumVertices() == m) target.requireSlots(where);
    fromUnsharedSource(source, target, [&](const Curve<T>& from) {
        prepare(from, target, m);
        if (m > 0) samples(from, target);
    });
}

}  // namespace

template <typename T>
void CurveResampling<T>::apply(const Curve<T>& source, Curve<T>& target, int m) {
    target.setOpen(source.isOpen());
    if (source.isOpen())
        resamplePolyline(source, target, m);
    else
        resamplePolygon(source, target, m);
}

template <typename T>
void CurveResampling<T>::resamplePolygon(const Curve<T>& source, Curve<T>& target, int m) {
    prepareAndSample(source, target, m, "void CurveResampling<T>::resamplePolygon(const Curve<T>&,Curve<T>&,int)",
                     polygonSamples<T>);
}

template <typename T>
void CurveResampling<T>::resamplePolyline(const Curve<T>& source, Curve<T>& target, int m) {
    prepareAndSample(source, target, m, "void CurveResampling<T>::resamplePolyline(const Curve<T>&,Curve<T>&,int)",
                     polylineSamples<T>);
}

template <typename T>
void curveresampling::polylineInto(const Curve<T>& source, Curve<T>& target, const char* where) {
    if (target.getNumVertices() <= 0) return;
    if (source.getNumVertices() == 0) throwError<SizeError>(where, emptySource);
    source.requireSlots(where);
    target.requireSlots(where);
    fromUnsharedSource(source, target, [&](const Curve<T>& from) { polylineSamples(from, target); });
}

#define SHAPEKIT_INSTANTIATE(T) template class CurveResampling<T>;
SHAPEKIT_REAL_TYPES(SHAPEKIT_INSTANTIATE)
#undef SHAPEKIT_INSTANTIATE

#define SHAPEKIT_INSTANTIATE(T) \
    template void curveresampling::polylineInto<T>(const Curve<T>&, Curve<T>&, const char*);
SHAPEKIT_GEOMETRY_TYPES(SHAPEKIT_INSTANTIATE)
#undef SHAPEKIT_INSTANTIATE
