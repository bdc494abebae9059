#ifndef SHAPEKIT_TESTS_COMMON_BUILDERS_H
#define SHAPEKIT_TESTS_COMMON_BUILDERS_H

// Builders of the test inputs (vectors, matrices, point sets, curves, edges,
// triangles and meshes from value lists) and the plain views that tests
// compare (elements, values as doubles, coordinates of a shape, the text a
// shape writes).
//
// Values are given in any arithmetic type and converted to the element type
// once, as a static_cast from the value given would.

#include <cmath>
#include <initializer_list>
#include <memory>
#include <sstream>
#include <string>
#include <type_traits>
#include <vector>

#include "geometry/curve.h"
#include "geometry/edge.h"
#include "geometry/triangle.h"
#include "geometry/trimesh.h"
#include "geometry/vertices.h"
#include "linalg/vecmatmatrix.h"
#include "linalg/vecmatsquarematrix.h"
#include "linalg/vecmatvector.h"

namespace testkit {

// One value of a list of mixed literals ({1, 2.5, x}). long double holds
// every value of the element types exactly, so converting through it rounds
// once, as the direct conversion does.
struct Value {
    template <typename U, typename = typename std::enable_if<std::is_arithmetic<U>::value>::type>
    Value(U u) : x(static_cast<long double>(u)) {}
    long double x;
};

template <typename T>
T element(const Value& v) {
    return static_cast<T>(v.x);
}
template <typename T, typename U>
T element(const U& u) {
    return static_cast<T>(u);
}

// ------------------------------------------------------------------ vectors

template <typename T, typename List>
Vector<T> vectorOf(const List& values) {
    Vector<T> v(static_cast<unsigned int>(values.size()));
    int i = 0;
    for (const auto& x : values) v[i++] = element<T>(x);
    return v;
}

// A vector of the given values: vec<float>({1, 2.5}).
template <typename T>
Vector<T> vec(std::initializer_list<Value> values) {
    return vectorOf<T>(values);
}
template <typename T, typename U>
Vector<T> vec(std::initializer_list<U> values) {
    return vectorOf<T>(values);
}
template <typename T, typename U>
Vector<T> vec(const std::vector<U>& values) {
    return vectorOf<T>(values);
}

// ----------------------------------------------------------------- matrices

template <typename T, typename Rows>
Matrix<T> matrixOf(const Rows& rows, int columns) {
    const int n = static_cast<int>(rows.size());
    const int p = columns >= 0 ? columns : (n > 0 ? static_cast<int>(rows.begin()->size()) : 0);
    Matrix<T> m(static_cast<unsigned int>(n), static_cast<unsigned int>(p));
    int i = 0;
    for (const auto& row : rows) {
        int j = 0;
        for (const auto& x : row) {
            if (j < p) m[i][j] = element<T>(x);
            ++j;
        }
        ++i;
    }
    return m;
}

// A matrix of the given rows: mat<int>({{1, 2}, {3, 4}}). The column count
// is that of the first row unless given (so that n x 0 matrices can be
// written).
template <typename T>
Matrix<T> mat(std::initializer_list<std::initializer_list<Value>> rows, int columns = -1) {
    return matrixOf<T>(rows, columns);
}
template <typename T, typename U>
Matrix<T> mat(const std::vector<std::vector<U>>& rows, int columns = -1) {
    return matrixOf<T>(rows, columns);
}

// The same as a square matrix.
template <typename T>
SquareMatrix<T> square(std::initializer_list<std::initializer_list<Value>> rows) {
    return SquareMatrix<T>(mat<T>(rows));
}
template <typename T, typename U>
SquareMatrix<T> square(const std::vector<std::vector<U>>& rows) {
    return SquareMatrix<T>(mat<T>(rows));
}

// ------------------------------------------------------------------- shapes

// Vertices given by their coordinates, one list per vertex.
using Points = std::vector<std::vector<double>>;

// Writes the coordinates into the first vertices of shape.
template <typename T, class S>
void fill(S& shape, const Points& pts) {
    for (std::size_t k = 0; k < pts.size(); ++k)
        for (std::size_t j = 0; j < pts[k].size(); ++j)
            shape[static_cast<int>(k)][static_cast<int>(j)] = static_cast<T>(pts[k][j]);
}

// The space dimension of pts unless given: that of the first vertex, 2 when
// there is none.
inline int spaceOf(const Points& pts, int space) {
    return space >= 0 ? space : (pts.empty() ? 2 : static_cast<int>(pts[0].size()));
}

// A point set on a server of its own.
template <typename T>
Vertices<T> points(const Points& pts, int space = -1) {
    Vertices<T> v(spaceOf(pts, space), static_cast<int>(pts.size()), 0, 0);
    fill<T>(v, pts);
    return v;
}

// The same, made with new (for the shape sets, which hold pointers).
template <typename T>
Vertices<T>* newPoints(const Points& pts, int space = -1) {
    Vertices<T>* v = new Vertices<T>(spaceOf(pts, space), static_cast<int>(pts.size()), 0, 0);
    fill<T>(*v, pts);
    return v;
}

template <typename T>
Curve<T> curve(const Points& pts, bool open, int space = -1) {
    Curve<T> c(spaceOf(pts, space), static_cast<int>(pts.size()), 0, 0, open);
    fill<T>(c, pts);
    return c;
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

// A mesh of the given vertices (3-D when there is none) and triangles.
template <typename T>
TriMesh<T> mesh(const Points& pts, const std::vector<std::vector<unsigned int>>& tris) {
    TriMesh<T> m(static_cast<int>(pts.empty() ? 3 : pts[0].size()), static_cast<int>(pts.size()), 0, 0);
    fill<T>(m, pts);
    for (const auto& t : tris) m.addTriangle(t[0], t[1], t[2]);
    return m;
}

// A closed 3-D curve of n vertices on the circle of the given radius at
// height z, counter-clockwise from the angle phase.
template <typename T>
Curve<T> circle(int n, double radius, double z, double phase = 0.0) {
    Points c;
    for (int k = 0; k < n; ++k) {
        const double a = phase + 2.0 * M_PI * k / n;
        c.push_back({radius * std::cos(a), radius * std::sin(a), z});
    }
    return curve<T>(c, false);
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

// A fresh S read from text.
template <class S>
std::unique_ptr<S> readText(const std::string& text) {
    std::unique_ptr<S> s(new S());
    std::istringstream is(text);
    s->read(is);
    return s;
}

// The text s writes.
template <class S>
std::string writeText(const S& s) {
    std::ostringstream os;
    s.write(os);
    return os.str();
}

// -------------------------------------------------------------------- views

// The elements of v in order.
template <typename T>
std::vector<T> elements(const Vector<T>& v) {
    return std::vector<T>(v.data(), v.data() + (v.getSize() > 0 ? v.getSize() : 0));
}

namespace detail {

// view applied to every row of m.
template <typename T, typename View>
auto eachRow(const Matrix<T>& m, View view) -> std::vector<decltype(view(m[0]))> {
    std::vector<decltype(view(m[0]))> out;
    for (int i = 0; i < m.getSize1(); ++i) out.push_back(view(m[i]));
    return out;
}

}  // namespace detail

// The rows of m.
template <typename T>
std::vector<std::vector<T>> elements(const Matrix<T>& m) {
    return detail::eachRow(m, [](const Vector<T>& row) { return elements(row); });
}

// The elements of v as doubles.
template <typename T>
std::vector<double> values(const Vector<T>& v) {
    std::vector<double> out;
    for (int i = 0; i < v.getSize(); ++i) out.push_back(static_cast<double>(v[i]));
    return out;
}

// The rows of m as doubles.
template <typename T>
std::vector<std::vector<double>> values(const Matrix<T>& m) {
    return detail::eachRow(m, [](const Vector<T>& row) { return values(row); });
}

// The server index of every position of a point set.
template <typename T>
std::vector<int> indexList(const Vertices<T>& v) {
    std::vector<int> out;
    for (int p = 0; p < v.getNumVertices(); ++p) out.push_back(v.getIndex(p));
    return out;
}

// The coordinates of a shape in iteration order.
template <typename T>
std::vector<T> coordinates(const Shape<T>& s) {
    return elements(s.toVector());
}

}  // namespace testkit

#endif
