#include "geometry/trimesh.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <ios>
#include <limits>
#include <set>

#include "geometry/edge.h"
#include "geometry/predicates.h"
#include "geometry/textbuffer.h"
#include "linalg/binaryscaling.h"
#include "shape/fieldreader.h"
#include "shape/shapetext.h"
#include "support/elementtraits.h"
#include "support/fileformaterror.h"
#include "support/matherror.h"
#include "support/sizeerror.h"
#include "support/usageerror.h"
#include "support/valueerror.h"

// ---------------------------------------------------------------------------
// Construction and copying

template <typename T>
TriMesh<T>::TriMesh() : Vertices<T>() {}

template <typename T>
TriMesh<T>::TriMesh(const Vertices<T>& points)
    : Vertices<T>(points), stars(static_cast<std::size_t>(points.getNumVertices())) {}

template <typename T>
TriMesh<T>::TriMesh(int space, int size, int capacity, int growth)
    : Vertices<T>(space, size, capacity, growth), stars(static_cast<std::size_t>(size)) {}

template <typename T>
TriMesh<T>::TriMesh(const std::string& path) : Vertices<T>() {
    // Called here, not in a base constructor, so that the mesh's read runs.
    this->load(path);
}

template <typename T>
TriMesh<T>::TriMesh(const TriMesh<T>& other)
    : Vertices<T>(other), triangles(other.triangles), normals(other.normals), stars(other.stars) {}

template <typename T>
TriMesh<T>::~TriMesh() {}

template <typename T>
TriMesh<T>* TriMesh<T>::clone() const {
    return new TriMesh<T>(*this);
}

template <typename T>
void TriMesh<T>::detach() {
    Vertices<T>::detach();
    normals.detach();
}

template <typename T>
ShapeType TriMesh<T>::getShapeType() const {
    return TRI_MESH;
}

// ---------------------------------------------------------------------------
// Triangles and stars

template <typename T>
Triangle<T> TriMesh<T>::window() const {
    Triangle<T> w;
    w.setOpen(false);
    w.setServer(const_cast<VertexServer<T>&>(*this->getServer()));
    w.setSize(3, true);
    return w;
}

// Corner numbers are positions: the window takes the slots they name, which
// are the corner numbers themselves under the identity numbering.
template <typename T>
void TriMesh<T>::aim(Triangle<T>& w, unsigned int t) const {
    const Vector<unsigned int>& c = triangles[t];
    w.setIndex(0, this->getIndex(static_cast<int>(c[0])));
    w.setIndex(1, this->getIndex(static_cast<int>(c[1])));
    w.setIndex(2, this->getIndex(static_cast<int>(c[2])));
}

template <typename T>
Triangle<T> TriMesh<T>::triangle(unsigned int i) const {
    if (i >= triangles.size())
        throwError<ValueError>("Vector< unsigned int > TriMesh<T>::triangle(const unsigned int i)",
                               "Wrong value for searching a Triangle");
    const Vector<unsigned int>& c = triangles[i];
    const unsigned int n = static_cast<unsigned int>(this->getNumVertices());
    if (c[0] >= n || c[1] >= n || c[2] >= n)
        throwError<UsageError>("Vector< unsigned int > TriMesh<T>::triangle(const unsigned int i)",
                               "A triangle names a vertex past the mesh's vertex count");
    return Triangle<T>(*this, static_cast<int>(c[0]), static_cast<int>(c[1]), static_cast<int>(c[2]));
}

template <typename T>
void TriMesh<T>::addTriangle(unsigned int a, unsigned int b, unsigned int c) {
    if (a >= stars.size() || b >= stars.size() || c >= stars.size())
        throwError<ValueError>("void TriMesh<T>::addTriangle(unsigned int,unsigned int,unsigned int)",
                               "Wrong value for adding a Triangle");
    Vector<unsigned int> t(3);
    t[0] = a;
    t[1] = b;
    t[2] = c;
    const unsigned int number = static_cast<unsigned int>(triangles.size());
    // Room in the three stars first, at least doubling, so that once the
    // triangle is in the list its stars take it without fail.
    for (unsigned int v : {a, b, c}) {
        std::vector<unsigned int>& star = stars[v];
        const std::size_t need = star.size() + (v == a) + (v == b) + (v == c);
        if (star.capacity() < need) star.reserve(std::max(need, 2 * star.size()));
    }
    triangles.push_back(t);
    stars[a].push_back(number);
    stars[b].push_back(number);
    stars[c].push_back(number);
}

template <typename T>
void TriMesh<T>::rebuildStars(std::size_t vertexCount) {
    // Sized first, so that each star is allocated once.
    std::vector<unsigned int> sizes(vertexCount, 0);
    for (const Vector<unsigned int>& t : triangles)
        for (int j = 0; j < 3; ++j) ++sizes[t[j]];
    stars.assign(vertexCount, std::vector<unsigned int>());
    for (std::size_t v = 0; v < vertexCount; ++v) stars[v].reserve(sizes[v]);
    for (std::size_t i = 0; i < triangles.size(); ++i)
        for (int j = 0; j < 3; ++j) stars[triangles[i][j]].push_back(static_cast<unsigned int>(i));
}

template <typename T>
void TriMesh<T>::setTriangles(const std::vector<Vector<unsigned int>>& list) {
    for (const Vector<unsigned int>& t : list)
        if (t.getSize() != 3 || t[0] >= stars.size() || t[1] >= stars.size() || t[2] >= stars.size())
            throwError<ValueError>("void TriMesh<T>::setTriangles(const vector<Vector<unsigned int> >&)",
                                   "Wrong value for setting a Triangle");
    triangles = list;
    rebuildStars(stars.size());
}

template <typename T>
void TriMesh<T>::removeTriangle(unsigned int i) {
    if (i >= triangles.size())
        throwError<ValueError>("Vector< unsigned int > TriMesh<T>::removeTriangle(unsigned int i)",
                               "Wrong value for removing a Triangle");
    triangles.erase(triangles.begin() + i);
    for (std::vector<unsigned int>& s : stars) {
        s.erase(std::remove(s.begin(), s.end(), i), s.end());
        for (unsigned int& t : s)
            if (t > i) --t;
    }
}

template <typename T>
void TriMesh<T>::remove(unsigned int v) {
    if (v >= static_cast<unsigned int>(this->getNumVertices()) || v >= stars.size())
        throwError<ValueError>("void TriMesh<T>::remove(unsigned int)", "Wrong value for removing a vertex");
    // A triangle naming v at several corners is listed that often: remove
    // each triangle once, the highest number first so the others keep theirs.
    const std::set<unsigned int> incident(stars[v].begin(), stars[v].end());
    for (auto it = incident.rbegin(); it != incident.rend(); ++it) removeTriangle(*it);
    if (static_cast<int>(v) < normals.getNumVertices()) normals.remove(static_cast<int>(v));
    Vertices<T>::remove(static_cast<int>(v));
    // Vertices after v moved down one position: so do their corner numbers
    // and their stars.
    stars.erase(stars.begin() + v);
    for (Vector<unsigned int>& t : triangles)
        for (int j = 0; j < 3; ++j)
            if (t[j] > v) --t[j];
}

template <typename T>
std::list<unsigned int> TriMesh<T>::star(unsigned int v) const {
    if (v >= stars.size()) return std::list<unsigned int>();
    return std::list<unsigned int>(stars[v].begin(), stars[v].end());
}

template <typename T>
std::list<unsigned int> TriMesh<T>::neighbours(unsigned int v) const {
    std::list<unsigned int> result;
    if (v >= stars.size()) return result;
    for (unsigned int t : stars[v])
        for (int c = 0; c < 3; ++c)
            if (triangles[t][c] != v) result.push_back(triangles[t][c]);
    result.sort();
    result.unique();
    return result;
}

template <typename T>
void TriMesh<T>::setSize(unsigned int n) {
    Vertices<T>::setSize(static_cast<int>(n), true);
    stars.resize(n);
}

template <typename T>
void TriMesh<T>::append(const Vertices<T>& points) {
    Vertices<T>::append(points);
    stars.resize(static_cast<std::size_t>(this->getNumVertices()));
}

// ---------------------------------------------------------------------------
// Normals

namespace {

// Normalises a vertex normal, the d coordinates at x (in a server's storage
// or a vector's). A sum whose squared length overflows or underflows is
// first scaled by a power of two (exact, same direction); a zero vector
// stays zero and one with a non-finite element becomes zero, so a normal is
// always finite and either unit or zero. int refuses it as normalize() does.
template <typename T>
void toUnit(T* x, int d) {
    if constexpr (ElementTraits<T>::isReal) {
        // The squared length as snorm() sums it, from 0 in index order.
        T s = T(0);
        for (int c = 0; c < d; ++c) s = s + x[c] * x[c];
        if (!(std::isfinite(s) && s >= std::numeric_limits<T>::min())) {
            if (!elem::allFinite(x, d)) {
                std::fill(x, x + d, T(0));
                return;
            }
            const T largest = binaryscaling::largestMagnitude(x, d);
            if (largest == T(0)) return;
            binaryscaling::scale(x, d, -std::ilogb(largest));
            s = T(0);
            for (int c = 0; c < d; ++c) s = s + x[c] * x[c];
        }
        const T nu = std::sqrt(s);
        for (int c = 0; c < d; ++c) x[c] = x[c] / nu;
    } else {
        (void)x;
        (void)d;
        Vector<T>().normalize();
    }
}

template <typename T>
void toUnit(Vector<T>& v) {
    toUnit(v.data(), v.getSize());
}

}  // namespace

template <typename T>
void TriMesh<T>::computeNormals() {
    this->requireSlots("void TriMesh<T>::computeNormals()");
    // A corner past the vertex count (after setSize has shrunk the mesh) has
    // no normal to take its face's.
    requireCorners("void TriMesh<T>::computeNormals()");
    const int n = this->getSize();
    const int d = this->getSpace();
    normals = Vertices<T>(d, n, 0, 0);
    // The sums go straight to the new server's storage, one block in slot
    // order (the identity numbering), and the corners are read from the
    // mesh's slots: no slot vector is made for either server.
    const VertexServer<T>& server = *this->getServer();
    const int width = normals.getServer()->getWidth();
    T* const sums = n > 0 && width > 0 ? normals.getServer()->coordinates(0) : nullptr;
    std::fill(sums, sums + static_cast<std::size_t>(n) * width, T(0));
    auto sumOf = [&](unsigned int v) { return sums + static_cast<std::size_t>(v) * width; };
    if (!triangles.empty()) {
        Triangle<T> w = window();
        for (unsigned int t = 0; t < triangles.size(); ++t) {
            const Vector<unsigned int>& corners = triangles[t];
            if constexpr (ElementTraits<T>::isReal) {
                // The unit face normal as Triangle::normal computes it, without
                // its temporaries; the products it rescales take that path.
                if (d == 3) {
                    const T* p0 = server.coordinates(this->getIndex(static_cast<int>(corners[0])));
                    const T* p1 = server.coordinates(this->getIndex(static_cast<int>(corners[1])));
                    const T* p2 = server.coordinates(this->getIndex(static_cast<int>(corners[2])));
                    const T x[3] = {p1[0] - p0[0], p1[1] - p0[1], p1[2] - p0[2]};
                    const T y[3] = {p2[0] - p1[0], p2[1] - p1[1], p2[2] - p1[2]};
                    T f[3] = {x[1] * y[2] - x[2] * y[1], x[2] * y[0] - x[0] * y[2], x[0] * y[1] - x[1] * y[0]};
                    T s = T(0);
                    for (int c = 0; c < 3; ++c) s = s + f[c] * f[c];
                    if (std::isfinite(s) && s >= std::numeric_limits<T>::min()) {
                        const T nu = std::sqrt(s);
                        for (int c = 0; c < 3; ++c) f[c] = f[c] / nu;
                        for (int k = 0; k < 3; ++k) {
                            T* sum = sumOf(corners[k]);
                            for (int c = 0; c < 3; ++c) sum[c] = sum[c] + f[c];
                        }
                        continue;
                    }
                }
            }
            aim(w, t);
            const Vector<T> f = w.normal(true);
            for (int k = 0; k < 3; ++k) {
                T* sum = sumOf(corners[k]);
                for (int c = 0; c < width; ++c) sum[c] = sum[c] + f[c];
            }
        }
    }
    for (int k = 0; k < n; ++k) toUnit(sumOf(static_cast<unsigned int>(k)), width);
}

template <typename T>
void TriMesh<T>::smoothNormals(int iterations) {
    const int n = this->getNumVertices();
    computeNormals();
    for (int pass = 0; pass < iterations; ++pass) {
        Vertices<T> w;
        w = normals;
        w.detach();
        for (int i = 0; i < n; ++i) {
            const std::list<unsigned int> N = neighbours(static_cast<unsigned int>(i));
            if (N.empty()) continue;
            w[i] = getNormal(static_cast<unsigned int>(i));
            for (unsigned int j : N) w[i] += getNormal(j);
            toUnit(w[i]);
        }
        normals = w;
    }
}

// ---------------------------------------------------------------------------
// The ".tm" format

namespace {

const char* const readWhere = "int TriMesh<T>::read(istream&)";

// The closed axis-aligned box of the vertices whose coordinates are all
// finite: low holds the smallest, high the largest coordinate of each axis.
// False when there is none; everyFinite tells whether every vertex was.
template <typename T>
bool extent(const Vertices<T>& v, Vector<T>& low, Vector<T>& high, bool& everyFinite) {
    bool any = false;
    everyFinite = true;
    for (int p = 0; p < v.getNumVertices(); ++p) {
        const Vector<T>& x = v[p];
        const int d = x.getSize();
        const T* c = x.data();
        if (!elem::allFinite(c, d)) {
            everyFinite = false;
            continue;
        }
        if (!any) {
            low = x;
            high = x;
            any = true;
        }
        for (int a = 0; a < d; ++a) {
            if (c[a] < low[a]) low[a] = c[a];
            if (c[a] > high[a]) high[a] = c[a];
        }
    }
    return any;
}

template <typename T>
bool inBox(const Vector<T>& p, const Vector<T>& low, const Vector<T>& high) {
    for (int c = 0; c < low.getSize(); ++c)
        if (!(low[c] <= p[c] && p[c] <= high[c])) return false;
    return true;
}

// The triangle count: a marker and a number from 0 to the largest int, read
// as the corner numbers are.
long long readTriangleCount(FieldReader& in) {
    in.marker();
    std::vector<unsigned int> count;
    in.indexes(1, 1LL + INT_MAX, "Invalid triangle count", count, FieldReader::Group(),
               ShapeText::triangleCountRemark);
    return count[0];
}

}  // namespace

template <typename T>
int TriMesh<T>::read(std::istream& is) {
    return FieldReader::attempt(is, [&] {
        // Everything is read into a fresh mesh and taken over only at the end, so
        // a malformed file leaves this mesh as it was.
        TriMesh<T> fresh;
        const int type = fresh.Vertices<T>::read(is);
        const int n = fresh.getNumVertices();
        const int d = fresh.getSpace();

        // A file that ends right after its triangles has no normals.
        long long flag = 0;
        {
            FieldReader in(is, readWhere);
            const long long m = readTriangleCount(in);
            // The corner numbers go to one list first. Room for the count is
            // made at once up to twice as many numbers as the vertex section
            // just read has coordinates (each took two characters at least; a
            // closed mesh has as many corners as that) and as the rest of the
            // input could hold; past that the list grows with what is read, so
            // that a count over junk takes memory in proportion to the text
            // read, not to the count.
            std::vector<unsigned int> corners;
            long long room = std::min(3 * m, 2 * static_cast<long long>(n) * d);
            const long long left = in.remaining();
            if (left >= 0) room = std::min(room, (left + 1) / 2);
            if (room > 0) corners.reserve(static_cast<std::size_t>(room));
            in.indexes(3 * m, n, "Invalid corner number", corners, ShapeText::triangleGroup());
            in.optionalNumber("Invalid normals flag", flag);
            in.finish();
            // All of them were read: the count is now known to fit the input.
            fresh.triangles.reserve(corners.size() / 3);
            for (std::size_t t = 0; t < corners.size(); t += 3) {
                fresh.triangles.emplace_back(3u);
                unsigned int* triangle = fresh.triangles.back().data();
                triangle[0] = corners[t];
                triangle[1] = corners[t + 1];
                triangle[2] = corners[t + 2];
            }
        }

        if (flag != 0) {
            // A normal's coordinates are read as a vertex's are, then scaled in
            // the new server's one block (slot order, the identity numbering).
            std::vector<T> values;
            values.reserve(static_cast<std::size_t>(n) * static_cast<std::size_t>(d));
            FieldReader in(is, readWhere);
            in.coordinates(static_cast<long long>(n) * d, values, ShapeText::normalGroup(d), "Invalid normal");
            in.finish();
            fresh.normals = Vertices<T>(d, n, 0, 0);
            if (n > 0 && d > 0) {
                T* const block = fresh.normals.getServer()->coordinates(0);
                std::copy(values.begin(), values.end(), block);
                for (int k = 0; k < n; ++k) toUnit(block + static_cast<std::size_t>(k) * d, d);
            } else if (n > 0) {
                // Normals without coordinates: nothing to scale, but int refuses.
                toUnit(static_cast<T*>(nullptr), 0);
            }
        }
        fresh.rebuildStars(static_cast<std::size_t>(n));
        if (flag == 0) fresh.computeNormals();

        FieldReader::beforeCommit(is, *this);
        Vertices<T>::assign(fresh);
        triangles.swap(fresh.triangles);
        normals = fresh.normals;
        stars.swap(fresh.stars);
        return type;
    });
}

template <typename T>
void TriMesh<T>::write(std::ostream& os) const {
    const char* where = "void TriMesh<T>::write(ostream&) const";
    this->requireSlots(where);
    // Corner numbers past the vertex count would make a file that the reader
    // refuses.
    requireCorners(where);
    ShapeText::guardedWrite(os, where, [&] {
        const int n = this->getNumVertices();
        const int d = this->getSpace();
        // Coordinates are read from the servers' storage, without slot
        // vectors.
        const VertexServer<T>* const server = this->getServer();
        const int width = n > 0 ? server->getWidth() : 0;
        TextBuffer text(os);
        ShapeText::writeHeader(text, static_cast<int>(getShapeType()), static_cast<unsigned int>(d),
                               static_cast<unsigned int>(n));
        for (int i = 0; i < n; ++i) {
            const T* v = width > 0 ? server->coordinates(this->getIndex(i)) : nullptr;
            for (int j = 0; j < width; ++j) {
                text.roundTrip(v[j]);
                text.put(' ');
            }
            text.put('\n');
        }
        text.put("# ");
        text.number(static_cast<unsigned int>(triangles.size()));
        text.put('\n');
        for (const Vector<unsigned int>& t : triangles) {
            text.number(t[0]);
            text.put(' ');
            text.number(t[1]);
            text.put(' ');
            text.number(t[2]);
            text.put('\n');
        }
        // Normals that do not match the vertices are left out; the reader
        // then computes them.
        if (normals.getNumVertices() == 0 || normals.getNumVertices() != n) {
            text.put("# 0\n");
            text.flush();
            return;
        }
        text.put("# 1\n");
        const VertexServer<T>& normalServer = *normals.getServer();
        const int normalWidth = normalServer.getWidth();
        for (int i = 0; i < n; ++i) {
            const T* v = normalWidth > 0 ? normalServer.coordinates(normals.getIndex(i)) : nullptr;
            for (int j = 0; j < normalWidth; ++j) {
                text.roundTrip(v[j]);
                text.put(' ');
            }
            text.put('\n');
        }
        text.flush();
    });
}

template <typename T>
void TriMesh<T>::export2AsciiSTL(std::ostream& os) const {
    const char* where = "void TriMesh<T>::export2AsciiSTL(ostream&) const";
    this->requireSlots(where);
    requireCorners(where);
    ShapeText::guardedWrite(os, where, [&] {
        const std::string& name = this->getName();
        TextBuffer text(os);
        text.put("solid ");
        text.put(name);
        text.put('\n');
        // A normal that cannot be computed raises; the text before it is
        // still written.
        try {
            for (unsigned int i = 0; i < triangles.size(); ++i) {
                const Triangle<T> t = triangle(i);
                const Vector<T> f = t.normal(true);
                text.put("  facet normal");
                for (int c = 0; c < 3; ++c) {
                    text.put(' ');
                    // A component that computes to -0 is written as 0.
                    text.number(f[c] == T(0) ? T(0) : f[c]);
                }
                text.put("\n    outer loop\n");
                for (int k = 0; k < 3; ++k) {
                    const Vector<T>& v = t[k];
                    text.put("      vertex");
                    for (int c = 0; c < 3; ++c) {
                        text.put(' ');
                        text.number(v[c]);
                    }
                    text.put('\n');
                }
                text.put("    endloop\n  endfacet\n");
            }
        } catch (...) {
            text.flush();
            throw;
        }
        text.put("endsolid ");
        text.put(name);
        text.put('\n');
        text.flush();
    });
}

// ---------------------------------------------------------------------------
// Measures and queries

template <typename T>
T TriMesh<T>::area() const {
    if (!triangles.empty()) this->requireSlots("T TriMesh<T>::area() const");
    requireCorners("T TriMesh<T>::area() const");
    T s = T(0);
    for (const Vector<unsigned int>& t : triangles) {
        const Vector<T>& a = (*this)[static_cast<int>(t[0])];
        Vector<T> b((*this)[static_cast<int>(t[1])]);
        Vector<T> c((*this)[static_cast<int>(t[2])]);
        b -= a;
        c -= a;
        s += b.vectorProduct(c).norm();
    }
    return s * static_cast<T>(0.5);
}

template <typename T>
T TriMesh<T>::volume() const {
    const Vector<T> g = this->cog();
    if (this->getSpace() < 3)
        throwError<SizeError>("T TriMesh<T>::volume() const", "Space dimension is below 3");
    requireCorners("T TriMesh<T>::volume() const");
    Vector<T> values(static_cast<unsigned int>(triangles.size()));
    for (unsigned int i = 0; i < triangles.size(); ++i) {
        const Triangle<T> tri = triangle(i);
        const T Ax = tri[0][0] - g[0], Ay = tri[0][1] - g[1], Az = tri[0][2] - g[2];
        const T Bx = tri[1][0] - g[0], By = tri[1][1] - g[1], Bz = tri[1][2] - g[2];
        const T Cx = tri[2][0] - g[0], Cy = tri[2][1] - g[1], Cz = tri[2][2] - g[2];
        values[static_cast<int>(i)] = -Az * By * Cx + Ay * Bz * Cx + Az * Bx * Cy - Ax * Bz * Cy -
                                      Ay * Bx * Cz + Ax * By * Cz;
    }
    return values.sum() / static_cast<T>(6);
}

template <typename T>
T TriMesh<T>::equivalentRadius() const {
    if (this->getSpace() != 3)
        throwError<SizeError>("T TriMesh<T>::equivalentRadius() const", "Space dimension is not 3");
    const T v = volume();
    if constexpr (std::is_same<T, long double>::value) {
        // The constants are the double ones, widened.
        return std::pow(std::fabs(v) * 3 / 12.566370614359172, static_cast<long double>(0.3333333333333333));
    } else {
        const double r = std::pow(std::fabs(static_cast<double>(v)) * 3.0 / 12.566370614359172, 0.3333333333333333);
        return elem::convert<T>(r);
    }
}

template <typename T>
T TriMesh<T>::closestPoint(const Vector<T>& p, Vector<T>& q) const {
    if constexpr (ElementTraits<T>::isIntegral) {
        refuseTypeVerbatim<T>("closestPoint(const Vectori&,Vectori&) const");
    } else {
        const char* where = "T TriMesh<T>::closestPoint(const Vector<T>&,Vector<T>&) const";
        if (this->getNumVertices() == 0) throwError<SizeError>(where, "This shape contains no vertex");
        this->requireSlots(where);
        requireCorners(where);
        T best = p.distance((*this)[0]);
        q = (*this)[0];
        if (triangles.empty()) return best;
        Triangle<T> w = window();
        Vector<T> r;
        for (unsigned int t = 0; t < triangles.size(); ++t) {
            aim(w, t);
            const T d = w.closestPoint(p, r);
            if (best > d) {
                q = r;
                best = d;
            }
        }
        return best;
    }
}

template <typename T>
void TriMesh<T>::requireCorners(const char* where) const {
    const unsigned int n = static_cast<unsigned int>(this->getNumVertices());
    for (const Vector<unsigned int>& t : triangles)
        if (t[0] >= n || t[1] >= n || t[2] >= n)
            throwError<UsageError>(where, "A triangle names a vertex past the mesh's vertex count");
}

namespace {

// The point the ray passes through: the box's low corner less (1, 1, 1);
// where the corner absorbs 1 (at 1e8 in float, 1e8 - 1 rounds to 1e8), less
// the smallest power of two that moves it on every axis with room, so that
// the point lies below the box there. On an axis where the corner is T's
// lowest value the point takes that value. Any point would do for the turned
// ray; one off the box keeps it off the box's corner, and so away from the
// slower signs of a ray through a vertex.
template <typename T>
void farEnd(const Vector<T>& low, T* q) {
    const T lowest = std::numeric_limits<T>::lowest();
    int shift = 0;
    for (int c = 0; c < 3; ++c) {
        if (low[c] == lowest) continue;
        // From just below the corner's spacing (its exponent less the
        // digits) up.
        if (low[c] != T(0)) shift = std::max(shift, std::ilogb(low[c]) - std::numeric_limits<T>::digits);
        while (low[c] - std::ldexp(T(1), shift) == low[c]) ++shift;
    }
    for (int c = 0; c < 3; ++c) q[c] = low[c] == lowest ? lowest : low[c] - std::ldexp(T(1), shift);
}

}  // namespace

template <typename T>
bool TriMesh<T>::contains(const Vector<T>& p) const {
    if constexpr (ElementTraits<T>::isIntegral) {
        refuseType<T>("bool TriMesh<T>::contains(const Vector<T>&) const");
    } else {
        const char* where = "bool TriMesh<T>::contains(const Vector<T>&) const";
        const int d = this->getSpace();
        if (d < 3) throwError<SizeError>(where, "Space dimension is below 3");
        if (p.getSize() != d) throwError<SizeError>(where, "Incompatible vector dimensions");
        this->requireSlots(where);
        requireCorners(where);
        // A vertex in no triangle is no part of the surface: one that is not
        // finite is left out of the box, so that it changes nothing.
        Vector<T> low, high;
        bool everyFinite = true;
        const bool box = extent(*this, low, high, everyFinite);
        // A triangle reaching to infinity, or with a NaN corner, has no side
        // of a ray that a sign could tell, wherever p lies.
        if (!everyFinite)
            for (const Vector<unsigned int>& t : triangles)
                for (int k = 0; k < 3; ++k)
                    if (!elem::allFinite((*this)[static_cast<int>(t[k])].data(), d))
                        throwError<MathError>(where, "A vertex has a coordinate that is not finite");
        // The box is finite, so a point with an infinite coordinate lies
        // outside it, and one with a NaN coordinate, which no box holds,
        // too. Without a finite vertex there is no triangle either.
        if (!box || !inBox(p, low, high)) return false;
        if (triangles.empty()) return false;
        // Beyond three dimensions a triangle has no face normal: the vector
        // product refuses it, as the triangle's tests do.
        if (d != 3) (void)p.vectorProduct(p);
        const T* P = p.data();
        T q[3];
        farEnd(low, q);
        // One ray from p, turned off every side, corner and plane it would
        // meet (Predicates::Ray): p on a triangle decides (inside), and
        // otherwise the parity of the crossings does.
        const typename Predicates<T>::Ray ray(P, q);
        int heading[3];
        for (int j = 0; j < 3; ++j) heading[j] = ray.heading(j);
        const VertexServer<T>& server = *this->getServer();
        int n = 0;
        for (const Vector<unsigned int>& t : triangles) {
            const T* A = server.coordinates(this->getIndex(static_cast<int>(t[0])));
            const T* B = server.coordinates(this->getIndex(static_cast<int>(t[1])));
            const T* C = server.coordinates(this->getIndex(static_cast<int>(t[2])));
            // Most triangles lie beside the ray: wholly on the side of p on
            // some axis that the ray leaves.
            bool skip = false;
            for (int j = 0; j < 3 && !skip; ++j)
                skip = heading[j] < 0 ? std::min(A[j], std::min(B[j], C[j])) > P[j]
                                      : std::max(A[j], std::max(B[j], C[j])) < P[j];
            if (skip) continue;
            const typename Predicates<T>::Contact contact = ray.contact(A, B, C);
            if (contact == Predicates<T>::HoldsStart) return true;
            if (contact == Predicates<T>::Crossing) ++n;
        }
        return n % 2 == 1;
    }
}

#define SHAPEKIT_INSTANTIATE(T) template class TriMesh<T>;
SHAPEKIT_GEOMETRY_TYPES(SHAPEKIT_INSTANTIATE)
#undef SHAPEKIT_INSTANTIATE
