#include "geometry/curveresampling.h"

#include <vector>

#include "support/elementtraits.h"
#include "support/sizeerror.h"

template <typename T>
Curve<T> CurveResampling<T>::privateCopy(const Curve<T>& source) {
    const int n = source.getNumVertices();
    Curve<T> copy(source.getSpace(), n, 0, 0, source.isOpen());
    for (int k = 0; k < n; ++k) copy[k] = source[k];
    return copy;
}

template <typename T>
bool CurveResampling<T>::shares(const Curve<T>& source, const Curve<T>& target) {
    return &source == &target || (source.getServer() && source.getServer() == target.getServer());
}

template <typename T>
void CurveResampling<T>::prepare(const Curve<T>& source, Curve<T>& target, int m) {
    if (target.getSpace() != source.getSpace() || target.getNumVertices() != m) {
        const bool open = target.isOpen();
        target = Curve<T>(source.getSpace(), m < 0 ? 0 : m, 0, 0, open);
    }
}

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
    const char* where = "void CurveResampling<T>::resamplePolygon(const Curve<T>&,Curve<T>&,int)";
    const int n = source.getNumVertices();
    if (m > 0 && n == 0) throwError<SizeError>(where, "This shape contains no vertex");
    // A target on the source's storage (the source itself, for one) may name
    // the source's slots or be replaced by the preparation: read a copy.
    if (shares(source, target)) {
        const Curve<T> copy = privateCopy(source);
        resamplePolygon(copy, target, m);
        return;
    }
    prepare(source, target, m);
    if (m <= 0) return;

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
        const T s = static_cast<T>(k) * step;
        int t = seg;
        while (t <= n && s > table[t]) ++t;
        if (t > n) {
            // Rounding carried the position past the perimeter: its end.
            target[k] = source[0];
            continue;
        }
        seg = t - 1;
        const Vector<T>& A = source[seg];
        const Vector<T>& B = t < n ? source[t] : source[0];
        const T f = (s - table[seg]) / (table[t] - table[seg]);
        Vector<T>& out = target[k];
        out = B;
        out -= A;
        for (int c = 0; c < out.getSize(); ++c) out[c] = out[c] * f;
        out += A;
    }
}

template <typename T>
void CurveResampling<T>::resamplePolyline(const Curve<T>& source, Curve<T>& target, int m) {
    const char* where = "void CurveResampling<T>::resamplePolyline(const Curve<T>&,Curve<T>&,int)";
    if (m > 0 && source.getNumVertices() == 0)
        throwError<SizeError>(where, "This shape contains no vertex");
    if (shares(source, target)) {
        const Curve<T> copy = privateCopy(source);
        resamplePolyline(copy, target, m);
        return;
    }
    prepare(source, target, m);
    source.resamplePolyline(target);
}

#define SHAPEKIT_INSTANTIATE(T) template class CurveResampling<T>;
SHAPEKIT_REAL_TYPES(SHAPEKIT_INSTANTIATE)
#undef SHAPEKIT_INSTANTIATE
