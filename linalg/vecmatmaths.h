#ifndef SHAPEKIT_LINALG_VECMATMATHS_H
#define SHAPEKIT_LINALG_VECMATMATHS_H

// The members of the Maths namespace that build or read matrices and vectors:
// 2-D and 3-D rotation matrices, the decomposition of a 3-D rotation into axis
// angles, and element-wise rounding of vectors. They live beside the matrix
// classes so that the scalar helpers of support/maths.h stay free of them.
//
// Angles are in radians; a rotation matrix acts on column vectors (R·v) and a
// positive angle turns counter-clockwise seen from the positive end of the
// axis. The templates exist for float, double and long double and compute in
// T. Nothing here raises an error.

#include "linalg/vecmatmatrix.h"
#include "linalg/vecmatvector.h"
#include "support/maths.h"

namespace Maths {

// ((cos a, -sin a), (sin a, cos a)).
template <typename T>
Matrix<T> rotationMatrix(T a);

// atan2(r(1, 0), r(0, 0)), in [-pi, pi]. Reads only those two elements and
// does not check that r is a rotation (r must be at least 2 by 1).
template <typename T>
T rotationAngle(const Matrix<T>& r);

// Rotations about the x, y and z axes.
template <typename T>
Matrix<T> xRotationMatrix3D(T a);
template <typename T>
Matrix<T> yRotationMatrix3D(T a);
template <typename T>
Matrix<T> zRotationMatrix3D(T a);

// Angles with r = Rx(ax)·Ry(ay)·Rz(az) for a rotation matrix r, in float.
// Reads the top-left 3 by 3 block without checking the size. ax is chosen
// in (-pi/2, pi/2] or (0, pi) so that the x rotation takes out r(1, 2).
void decomposeRotationMatrix3D(const Matrix<float>& r, float& ax, float& ay, float& az);

// Element i is the scalar fround(v[i]) (nearest integer, halves up).
template <typename T>
Vector<int> fround(const Vector<T>& v);

// Element i is the scalar fround(v[i], step) (nearest multiple of step).
template <typename T>
Vector<T> fround(const Vector<T>& v, T step);

}  // namespace Maths

#endif
