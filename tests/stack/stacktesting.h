#ifndef SHAPEKIT_TESTS_STACK_STACKTESTING_H
#define SHAPEKIT_TESTS_STACK_STACKTESTING_H

// Helpers shared by the stack and quad-mesh tests.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "geometry/curve.h"
#include "geometry/vertices.h"
#include "support/exception.h"
#include "support/fileerror.h"

namespace stacktesting {

// Runs f and checks that it raises exactly the error class E with these texts
// (and, for file errors, this file name when one is given).
template <class E>
void expectError(const std::function<void()>& f, const std::string& where, const std::string& what,
                 const char* file = nullptr) {
    try {
        f();
        ADD_FAILURE() << "no error raised; expected: " << what;
    } catch (const E& e) {
        EXPECT_EQ(e.getWhere(), where);
        EXPECT_EQ(e.getWhat(), what);
        if constexpr (std::is_base_of<FileError, E>::value) {
            if (file) {
                EXPECT_EQ(e.getFile(), file);
            }
        }
    } catch (const Exception& e) {
        ADD_FAILURE() << "wrong error class: " << e.getWhere() << " / " << e.getWhat();
    }
}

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

inline std::string readFile(const std::string& path) {
    std::ifstream is(path, std::ios::binary);
    std::ostringstream ss;
    ss << is.rdbuf();
    return ss.str();
}

inline void writeFile(const std::string& path, const std::string& text) {
    std::ofstream os(path, std::ios::binary);
    os << text;
}

// A fresh directory, removed with its content at the end of the test.
class TempDir {
public:
    TempDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "shapekit-stack-XXXXXX").string();
        std::vector<char> buf(pattern.begin(), pattern.end());
        buf.push_back('\0');
        const char* made = mkdtemp(buf.data());
        path = made ? made : "";
    }
    ~TempDir() {
        std::error_code ec;
        if (!path.empty()) std::filesystem::remove_all(path, ec);
    }
    std::string file(const std::string& name) const { return path + "/" + name; }
    const std::string& dir() const { return path; }

private:
    std::string path;
};

}  // namespace stacktesting

#endif
