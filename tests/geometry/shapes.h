#ifndef SHAPEKIT_TESTS_GEOMETRY_SHAPES_H
#define SHAPEKIT_TESTS_GEOMETRY_SHAPES_H

// Small builders for the geometry tests: shapes from coordinate lists, and
// reading expected errors.

#include <initializer_list>
#include <sstream>
#include <string>
#include <vector>

#include "geometry/curve.h"
#include "geometry/edge.h"
#include "geometry/triangle.h"
#include "geometry/trimesh.h"
#include "geometry/vertices.h"
#include "linalg/vecmatvector.h"
#include "shape/shapetesting.h"

namespace shapes {

using Points = std::vector<std::vector<double>>;

using shapetesting::vec;

template <typename T, class S>
void fill(S& shape, const Points& pts) {
    for (std::size_t k = 0; k < pts.size(); ++k)
        for (std::size_t j = 0; j < pts[k].size(); ++j) shape[static_cast<int>(k)][static_cast<int>(j)] = static_cast<T>(pts[k][j]);
}

template <typename T>
Curve<T> curve(const Points& pts, bool open, int space = 2) {
    Curve<T> c(space, static_cast<int>(pts.size()), 0, 0, open);
    fill<T>(c, pts);
    return c;
}

template <typename T>
Vertices<T> points(const Points& pts, int space = 2) {
    Vertices<T> v(space, static_cast<int>(pts.size()), 0, 0);
    fill<T>(v, pts);
    return v;
}

template <typename T>
Edge<T> edge(const std::vector<double>& a, const std::vector<double>& b) {
    Edge<T> e(static_cast<int>(a.size()));
    fill<T>(e, Points{a, b});
    return e;
}

template <typename T>
Triangle<T> triangle(const std::vector<double>& a, const std::vector<double>& b, const std::vector<double>& c) {
    Triangle<T> t(static_cast<int>(a.size()));
    fill<T>(t, Points{a, b, c});
    return t;
}

template <typename T>
std::vector<double> coords(const Vector<T>& v) {
    std::vector<double> out;
    for (int i = 0; i < v.getSize(); ++i) out.push_back(static_cast<double>(v[i]));
    return out;
}

template <typename T>
TriMesh<T> mesh(const Points& pts, const std::vector<std::vector<unsigned int>>& tris) {
    TriMesh<T> m(static_cast<int>(pts.empty() ? 3 : pts[0].size()), static_cast<int>(pts.size()), 0, 0);
    fill<T>(m, pts);
    for (const auto& t : tris) m.addTriangle(t[0], t[1], t[2]);
    return m;
}

// The unit cube [0,1]^3 as 12 triangles running counter-clockwise seen from
// outside.
inline Points cubeCorners() {
    return {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}};
}
inline std::vector<std::vector<unsigned int>> cubeTriangles() {
    return {{0, 2, 1}, {0, 3, 2},   // bottom z = 0, normal -z
            {4, 5, 6}, {4, 6, 7},   // top z = 1, normal +z
            {0, 1, 5}, {0, 5, 4},   // front y = 0, normal -y
            {3, 7, 6}, {3, 6, 2},   // back y = 1, normal +y
            {0, 4, 7}, {0, 7, 3},   // left x = 0, normal -x
            {1, 2, 6}, {1, 6, 5}};  // right x = 1, normal +x
}

}  // namespace shapes

#endif
