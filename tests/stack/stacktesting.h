#ifndef SHAPEKIT_TESTS_STACK_STACKTESTING_H
#define SHAPEKIT_TESTS_STACK_STACKTESTING_H

// Helpers shared by the stack and quad-mesh tests, on top of the shape-core
// ones.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "geometry/curve.h"
#include "geometry/vertices.h"
#include "shape/shapetesting.h"

namespace stacktesting {

using shapetesting::expectError;
using shapetesting::readFile;
using shapetesting::TempDir;
using shapetesting::writeFile;

using Coords = std::vector<std::vector<double>>;

// A point set on a server of its own holding the given vertices.
template <typename T>
Vertices<T> points(const Coords& vertices) {
    const int n = static_cast<int>(vertices.size());
    const int d = n > 0 ? static_cast<int>(vertices[0].size()) : 0;
    Vertices<T> v(d, n, 0, 0);
    for (int p = 0; p < n; ++p)
        for (int i = 0; i < d; ++i) v[p][i] = static_cast<T>(vertices[p][i]);
    return v;
}

// The same as a curve with the given closure.
template <typename T>
Curve<T> curve(const Coords& vertices, bool open) {
    return Curve<T>(points<T>(vertices), open);
}

// A circle of n vertices of the given radius at height z, counter-clockwise
// from the angle phase.
template <typename T>
Curve<T> circle(int n, double radius, double z, double phase = 0.0) {
    Coords c;
    for (int k = 0; k < n; ++k) {
        const double a = phase + 2.0 * M_PI * k / n;
        c.push_back({radius * std::cos(a), radius * std::sin(a), z});
    }
    return curve<T>(c, false);
}

// The vertex's coordinates as doubles.
template <typename T>
std::vector<double> coords(const Vector<T>& v) {
    std::vector<double> out;
    for (int i = 0; i < v.getSize(); ++i) out.push_back(static_cast<double>(v[i]));
    return out;
}

// Reads a stack of class S from the given text.
template <class S>
std::unique_ptr<S> readText(const std::string& text) {
    std::unique_ptr<S> s(new S());
    std::istringstream is(text);
    s->read(is);
    return s;
}

template <class S>
std::string writeText(const S& s) {
    std::ostringstream os;
    s.write(os);
    return os.str();
}

}  // namespace stacktesting

#endif
