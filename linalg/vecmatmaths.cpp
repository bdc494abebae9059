#include "linalg/vecmatmaths.h"

#include <cmath>

namespace Maths {

template <typename T>
Matrix<T> rotationMatrix(T a) {
    const T c = std::cos(a);
    const T s = std::sin(a);
    Matrix<T> r(2, 2);
    r[0][0] = c;
    r[0][1] = -s;
    r[1][0] = s;
    r[1][1] = c;
    return r;
}

template <typename T>
T rotationAngle(const Matrix<T>& r) {
    return std::atan2(r[1][0], r[0][0]);
}

namespace {

// Rotation by a about one coordinate axis: the identity on that axis and the
// plane rotation of rotationMatrix on the next two axes in cyclic order.
template <typename T>
Matrix<T> axisRotationMatrix3D(T a, int axis) {
    const T c = std::cos(a);
    const T s = std::sin(a);
    const int p = (axis + 1) % 3;
    const int q = (axis + 2) % 3;
    Matrix<T> r(3, 3);
    r.setZeros();
    r[axis][axis] = 1;
    r[p][p] = c;
    r[p][q] = -s;
    r[q][p] = s;
    r[q][q] = c;
    return r;
}

}  // namespace

template <typename T>
Matrix<T> xRotationMatrix3D(T a) {
    return axisRotationMatrix3D(a, 0);
}

template <typename T>
Matrix<T> yRotationMatrix3D(T a) {
    return axisRotationMatrix3D(a, 1);
}

template <typename T>
Matrix<T> zRotationMatrix3D(T a) {
    return axisRotationMatrix3D(a, 2);
}

void decomposeRotationMatrix3D(const Matrix<float>& r, float& ax, float& ay, float& az) {
    // Rx(ax)·Ry(ay)·Rz(az) has (1, 2) = -sin ax cos ay and (2, 2) = cos ax cos ay:
    // the rotation (c, s) with c·r(1, 2) + s·r(2, 2) = 0 gives ax up to a half
    // turn, which the two other angles absorb.
    const float r12 = r[1][2];
    const float r22 = r[2][2];
    float c;
    float s;
    if (Vector<float>::epsilon() > std::fabs(r12)) {
        c = 1;
        s = 0;
    } else if (std::fabs(r22) > std::fabs(r12)) {
        const float t = -r12 / r22;
        const float tt = t * t;
        c = static_cast<float>(std::sqrt(1.0 / (1.0 + tt)));
        s = t * c;
    } else {
        const float t = -r22 / r12;
        const float tt = t * t;
        s = static_cast<float>(std::sqrt(1.0 / (1.0 + tt)));
        c = t * s;
    }
    ax = std::atan2(s, c);
    ay = std::atan2(r[0][2], r22 * c - r12 * s);
    az = std::atan2(r[1][0] * c + r[2][0] * s, r[1][1] * c + r[2][1] * s);
}

template <typename T>
Vector<int> fround(const Vector<T>& v) {
    Vector<int> result(static_cast<unsigned int>(v.getSize() > 0 ? v.getSize() : 0));
    for (int i = 0; i < v.getSize(); ++i) result[i] = fround<T>(v[i]);
    return result;
}

template <typename T>
Vector<T> fround(const Vector<T>& v, T step) {
    Vector<T> result(static_cast<unsigned int>(v.getSize() > 0 ? v.getSize() : 0));
    for (int i = 0; i < v.getSize(); ++i) result[i] = fround<T>(v[i], step);
    return result;
}

#define SHAPEKIT_INSTANTIATE_ROTATION(T)                     \
    template Matrix<T> rotationMatrix<T>(T);                 \
    template T rotationAngle<T>(const Matrix<T>&);           \
    template Matrix<T> xRotationMatrix3D<T>(T);              \
    template Matrix<T> yRotationMatrix3D<T>(T);              \
    template Matrix<T> zRotationMatrix3D<T>(T);              \
    template Vector<int> fround<T>(const Vector<T>&);        \
    template Vector<T> fround<T>(const Vector<T>&, T);
SHAPEKIT_REAL_TYPES(SHAPEKIT_INSTANTIATE_ROTATION)
#undef SHAPEKIT_INSTANTIATE_ROTATION

}  // namespace Maths
