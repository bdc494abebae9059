#ifndef SHAPEKIT_TESTS_SHAPE_SHAPETESTING_H
#define SHAPEKIT_TESTS_SHAPE_SHAPETESTING_H

// Helpers shared by the shape-core and point-set tests.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <sstream>
#include <string>
#include <vector>

#include "geometry/vertices.h"
#include "support/fileerror.h"

namespace shapetesting {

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

// The same for a row of a table of cases: name goes with every failure.
template <class E, typename F>
void expectError(const char* name, F call, const std::string& where, const std::string& what) {
    try {
        call();
        ADD_FAILURE() << name << ": no error";
    } catch (const E& e) {
        EXPECT_EQ(e.getWhere(), where) << name;
        EXPECT_EQ(e.getWhat(), what) << name;
    } catch (const Exception& e) {
        ADD_FAILURE() << name << ": other error class, where " << e.getWhere() << ", what " << e.getWhat();
    }
}

// A point set of dimension d holding the given coordinates, vertex after vertex.
template <typename T>
Vertices<T>* makePointSet(int d, std::initializer_list<T> coords) {
    const int n = d > 0 ? static_cast<int>(coords.size()) / d : 0;
    Vertices<T>* v = new Vertices<T>(d, n, 0, 0);
    auto it = coords.begin();
    for (int p = 0; p < n; ++p)
        for (int i = 0; i < d; ++i) (*v)[p][i] = *it++;
    return v;
}

// A vector of the given values converted to T.
template <typename T>
Vector<T> vec(std::initializer_list<double> xs) {
    Vector<T> v(static_cast<unsigned int>(xs.size()));
    int i = 0;
    for (double x : xs) v[i++] = static_cast<T>(x);
    return v;
}

// The elements of v as doubles.
template <typename T>
std::vector<double> values(const Vector<T>& v) {
    std::vector<double> out;
    for (int i = 0; i < v.getSize(); ++i) out.push_back(static_cast<double>(v[i]));
    return out;
}

// A point set of d-dimensional points on a fresh server.
template <typename T>
Vertices<T> pointSet(int d, std::initializer_list<std::initializer_list<double>> points) {
    Vertices<T> s(d, static_cast<int>(points.size()), 0, 0);
    int i = 0;
    for (const auto& p : points) s[i++] = vec<T>(p);
    return s;
}

// The coordinates of a shape in iteration order.
template <typename T>
std::vector<T> coordinates(const Shape<T>& s) {
    const Vector<T> x = s.toVector();
    return std::vector<T>(x.data(), x.data() + x.getSize());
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
        std::string pattern = (std::filesystem::temp_directory_path() / "shapekit-XXXXXX").string();
        std::vector<char> buf(pattern.begin(), pattern.end());
        buf.push_back('\0');
        const char* made = mkdtemp(buf.data());
        if (made) dir = made;
    }
    ~TempDir() {
        std::error_code ec;
        if (!dir.empty()) std::filesystem::remove_all(dir, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return dir; }
    std::string operator/(const std::string& name) const { return dir + "/" + name; }

private:
    std::string dir;
};

// A kind that keeps every default of Shape<T>: no vertex, no edge.
template <typename T>
class BareShape : public Shape<T> {
public:
    BareShape() = default;
    BareShape(int space, int size) : Shape<T>(space, size, 0, 0) {}
    Shape<T>* clone() const override { return new BareShape<T>(*this); }
    int getNumVertices() const override { return 0; }
    ShapeType getShapeType() const override { return VERTEX_STACK; }
    bool isComposite() const override { return true; }
    Vector<T>& operator[](const Vector<unsigned int>&) override { return (*this->server)[0]; }
    const Vector<T>& operator[](const Vector<unsigned int>&) const override { return (*this->server)[0]; }
    int read(std::istream&) override { return VERTEX_STACK; }
    void write(std::ostream&) const override {}
};

// A point set that reports another kind, to mix kinds in one set.
template <typename T>
class OtherKind : public Vertices<T> {
public:
    OtherKind(int space, int size) : Vertices<T>(space, size, 0, 0) {}
    OtherKind(const OtherKind<T>& other) = default;
    Shape<T>* clone() const override { return new OtherKind<T>(*this); }
    ShapeType getShapeType() const override { return OPEN_CURVE; }
};

}  // namespace shapetesting

#endif
