// Random sequences of public operations on a small pool of shapes: point
// sets, curves, vertex stacks, curve stacks and quad meshes (with their caps,
// and caller-owned caps), decoded from the input one operation at a time.
// Every call either succeeds or raises one of the library's errors; anything
// else that escapes, and every sanitizer report, is a finding. After each
// operation the pool's invariants are checked: sizes agree, no index list
// names a negative slot or (unless the sequence itself named one) a slot
// past its server's capacity, and every cap a mesh owns is listed once in its
// extension set, which lists nothing but shapes that are alive.
//
// Sizes stay small (at most 5 coordinates, 8 vertices a curve as built, 40
// levels, 1,500 vertices in the pool), so that the harness runs many
// sequences a second in bounded memory. The specified std::bad_cast of an
// assignment or addition between kinds that do not take each other is not
// asked for. A cap filled for a mesh that does not own it must outlive the
// mesh, so only the pool's own shapes and a mesh's own caps are given.
//
// OPERATIONS_TRACE=1 in the environment names each operation run (function
// and line) on the standard error stream.
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "analysis/shapeinterpolation.h"
#include "fuzz/fuzzcheck.h"
#include "geometry/curve.h"
#include "geometry/trimesh.h"
#include "geometry/vertices.h"
#include "linalg/vecmatmatrix.h"
#include "shape/boundingbox.h"
#include "shape/kdtree.h"
#include "shape/shapeset.h"
#include "stack/curvestack.h"
#include "stack/quadmesh.h"
#include "stack/vertexstack.h"

namespace {

typedef double T;

std::string scratchPath;

// Whether OPERATIONS_TRACE is set: a finding can then be read back as the
// sequence of calls it made.
bool tracing = false;
#define NOTE() note(__func__, __LINE__)
void note(const char* function, int line) {
    if (tracing) std::fprintf(stderr, "%s:%d\n", function, line);
}

// Operations per input, and the pool's size limits past which the growing
// operations are skipped.
const int kMaxSteps = 160;
const int kMaxHeight = 40;
const int kMaxPoolVertices = 1500;
// The operations that compare every vertex with every other run only while
// they make at most this many comparisons.
const long long kMaxPairs = 40000;

// The input, read a byte at a time; zeros once it is used up.
class Input {
public:
    Input(const std::uint8_t* data, std::size_t size) : data(data), size(size) {}
    bool more() const { return pos < size; }
    int byte() { return pos < size ? data[pos++] : 0; }
    // 0 .. n - 1 (n at most 256).
    int below(int n) { return byte() % n; }
    bool flag() { return (byte() & 1) != 0; }
    // Mostly small multiples of 1/8, now and then a value at the edges of
    // the type.
    T number() {
        const int b = byte();
        if (b < 224) return (b - 112) / T(8);
        static const T edges[] = {T(0),
                                  -T(0),
                                  T(1e-300),
                                  T(1e300),
                                  std::numeric_limits<T>::infinity(),
                                  -std::numeric_limits<T>::infinity(),
                                  std::numeric_limits<T>::quiet_NaN(),
                                  std::numeric_limits<T>::denorm_min(),
                                  std::numeric_limits<T>::max(),
                                  T(1e-7),
                                  T(1000),
                                  T(0.5)};
        return edges[(b - 224) % (sizeof edges / sizeof edges[0])];
    }
    // A server index: mostly small, now and then negative or huge.
    int slot() {
        const int b = byte();
        if (b < 200) return b % 24;
        static const int odd[] = {-1, -2, INT_MIN, INT_MAX, INT_MAX - 1, 1000, 64, 65};
        return odd[(b - 200) % (sizeof odd / sizeof odd[0])];
    }

private:
    const std::uint8_t* data;
    std::size_t size;
    std::size_t pos = 0;
};

// The shapes a sequence works on. The caller-owned caps come first, so that
// they are destroyed after the meshes whose extension sets list them.
struct Pool {
    QuadMesh<T> looseCaps[2];
    Vertices<T> points[3];
    Curve<T> curves[3];
    VertexStack<T> stacks[2];
    CurveStack<T> curveStacks[2];
    QuadMesh<T> meshes[3];
    // Whether the sequence itself has named a slot past a server's capacity
    // (or entries without a server): from then on the library may carry such
    // a list on, and only negative slots are findings.
    bool unserved = false;
};

template <typename S>
void fillCoordinates(S& shape, Input& in) {
    VertexServer<T>* server = shape.getServer();
    if (server == nullptr) return;
    for (int k = 0; k < server->getSize(); ++k)
        for (int c = 0; c < server->getWidth(); ++c) server->coordinates(k)[c] = in.number();
}

Vector<T> vectorOf(int d, Input& in) {
    Vector<T> v(static_cast<unsigned int>(d));
    for (int c = 0; c < d; ++c) v[c] = in.number();
    return v;
}

int vertexCount(Pool& p) {
    long long n = 0;
    for (auto& s : p.points) n += s.getNumVertices();
    for (auto& s : p.curves) n += s.getNumVertices();
    for (auto& s : p.stacks) n += s.getNumVertices();
    for (auto& s : p.curveStacks) n += s.getNumVertices();
    for (auto& s : p.meshes) n += s.getNumVertices();
    for (auto& s : p.looseCaps) n += s.getNumVertices();
    return n > INT_MAX ? INT_MAX : static_cast<int>(n);
}

int tallest(Pool& p) {
    int h = 0;
    for (auto& s : p.stacks) h = std::max(h, s.getHeight());
    for (auto& s : p.curveStacks) h = std::max(h, s.getHeight());
    for (auto& s : p.meshes) h = std::max(h, s.getHeight());
    for (auto& s : p.looseCaps) h = std::max(h, s.getHeight());
    return h;
}

bool roomToGrow(Pool& p) { return vertexCount(p) < kMaxPoolVertices && tallest(p) < kMaxHeight; }

bool fewPairs(const Shape<T>& a, const Shape<T>& b) {
    return static_cast<long long>(a.getNumVertices()) * b.getNumVertices() <= kMaxPairs;
}

// Any shape of the pool, for the operations every kind takes.
Shape<T>& anyShape(Pool& p, Input& in) {
    switch (in.below(6)) {
        case 0: return p.points[in.below(3)];
        case 1: return p.curves[in.below(3)];
        case 2: return p.stacks[in.below(2)];
        case 3: return p.curveStacks[in.below(2)];
        case 4: return p.looseCaps[in.below(2)];
        default: {
            QuadMesh<T>& m = p.meshes[in.below(3)];
            // Now and then a cap of the mesh itself.
            const int c = in.below(4);
            if (c == 1 && m.getBeginCap()) return *m.getBeginCap();
            if (c == 2 && m.getEndCap()) return *m.getEndCap();
            return m;
        }
    }
}

// Any point set of the pool: a point set, a curve, or a level of a stack.
Vertices<T>* anyPointSet(Pool& p, Input& in) {
    switch (in.below(5)) {
        case 0: return &p.points[in.below(3)];
        case 1: return &p.curves[in.below(3)];
        case 2: {
            VertexStack<T>& s = p.stacks[in.below(2)];
            return s.getHeight() ? &s[in.below(s.getHeight())] : nullptr;
        }
        case 3: {
            CurveStack<T>& s = p.curveStacks[in.below(2)];
            return s.getHeight() ? &s[in.below(s.getHeight())] : nullptr;
        }
        default: {
            QuadMesh<T>& s = p.meshes[in.below(3)];
            return s.getHeight() ? &s[in.below(s.getHeight())] : nullptr;
        }
    }
}

CurveStack<T>& anyCurveStack(Pool& p, Input& in) {
    switch (in.below(3)) {
        case 0: return p.curveStacks[in.below(2)];
        case 1: return p.looseCaps[in.below(2)];
        default: return p.meshes[in.below(3)];
    }
}

QuadMesh<T>& anyMesh(Pool& p, Input& in) {
    if (in.below(4) == 0) return p.looseCaps[in.below(2)];
    return p.meshes[in.below(3)];
}

// A curve to build a cap on or insert: one of the pool's or a mesh's own.
const Curve<T>* anyCurve(Pool& p, Input& in) {
    if (in.flag()) return &p.curves[in.below(3)];
    CurveStack<T>& s = anyCurveStack(p, in);
    return s.getHeight() ? &s[in.below(s.getHeight())] : nullptr;
}

// Notes a list the sequence made that names slots its server does not hold.
void noteUnserved(Pool& p, const Vertices<T>& v) {
    const VertexServer<T>* server = v.getServer();
    for (int i = 0; i < v.getNumVertices(); ++i)
        if (server == nullptr || v.getIndex(i) >= server->getCapacity()) p.unserved = true;
}

// ------------------------------------------------------------ the invariants

void checkPointSet(const Pool& p, const Vertices<T>& v, const std::string& name) {
    const VertexServer<T>* server = v.getServer();
    if (server != nullptr) {
        if (server->getRefs() < 1) fuzzcheck::fail("a shape's server has no reference", name);
        if (server->getSize() > server->getCapacity() || server->getSize() < 0)
            fuzzcheck::fail("a server's size is past its capacity", name);
    }
    for (int i = 0; i < v.getNumVertices(); ++i) {
        const int s = v.getIndex(i);
        if (s < 0) fuzzcheck::fail("an index list names a negative slot", name + " at " + std::to_string(i));
        if (!p.unserved && (server == nullptr || s >= server->getCapacity()))
            fuzzcheck::fail("an index list names a slot past its server's capacity",
                            name + " at " + std::to_string(i) + ": " + std::to_string(s));
    }
}

void checkStack(const Pool& p, const VertexStack<T>& s, const std::string& name) {
    long long n = 0;
    for (int l = 0; l < s.getHeight(); ++l) {
        checkPointSet(p, s[l], name + " level " + std::to_string(l));
        n += s[l].getNumVertices();
    }
    if (n != s.getNumVertices()) fuzzcheck::fail("a stack's vertex count is not its levels' sum", name);
}

bool isKnown(const Pool& p, const Shape<T>* shape) {
    for (const auto& c : p.looseCaps)
        if (shape == &c) return true;
    for (const auto& m : p.meshes)
        if (shape == &m) return true;
    return false;
}

void checkMesh(const Pool& p, const QuadMesh<T>& m, const std::string& name, int depth) {
    checkStack(p, m, name);
    const ShapeSet<T>& listed = *m.getExtensions();
    for (const QuadMesh<T>* cap : {m.getBeginCap(), m.getEndCap()}) {
        if (cap == nullptr) continue;
        int times = 0;
        for (int i = 0; i < listed.getNumShapes(); ++i)
            if (listed[i] == cap) ++times;
        if (times != 1) fuzzcheck::fail("a cap is not listed once in its mesh's extensions", name);
        if (depth < 4) checkMesh(p, *cap, name + " cap", depth + 1);
    }
    for (int i = 0; i < listed.getNumShapes(); ++i) {
        const Shape<T>* s = listed[i];
        if (s == nullptr) fuzzcheck::fail("a mesh's extensions list a null shape", name);
        if (s != m.getBeginCap() && s != m.getEndCap() && !isKnown(p, s))
            fuzzcheck::fail("a mesh's extensions list a shape that no longer exists", name);
        if (s == &m) fuzzcheck::fail("a mesh lists itself among its extensions", name);
    }
}

void checkPool(const Pool& p) {
    for (int i = 0; i < 3; ++i) checkPointSet(p, p.points[i], "point set " + std::to_string(i));
    for (int i = 0; i < 3; ++i) checkPointSet(p, p.curves[i], "curve " + std::to_string(i));
    for (int i = 0; i < 2; ++i) checkStack(p, p.stacks[i], "stack " + std::to_string(i));
    for (int i = 0; i < 2; ++i) checkStack(p, p.curveStacks[i], "curve stack " + std::to_string(i));
    for (int i = 0; i < 3; ++i) checkMesh(p, p.meshes[i], "mesh " + std::to_string(i), 0);
    for (int i = 0; i < 2; ++i) checkMesh(p, p.looseCaps[i], "loose cap " + std::to_string(i), 0);
}

// --------------------------------------------------------------- operations

void makeShapes(Pool& p, Input& in) {
    const int d = in.below(6);
    const bool open = in.flag();
    switch (in.below(5)) {
        case 0: NOTE(); {
            Vertices<T>& v = p.points[in.below(3)];
            v = Vertices<T>(d, in.below(9), 0, 0);
            fillCoordinates(v, in);
            break;
        }
        case 1: NOTE(); {
            Curve<T>& c = p.curves[in.below(3)];
            c = Curve<T>(d, in.below(9), 0, 0, open);
            fillCoordinates(c, in);
            break;
        }
        case 2: NOTE(); {
            VertexStack<T>& s = p.stacks[in.below(2)];
            s = VertexStack<T>(d, in.below(7), in.below(9), 0, 0);
            fillCoordinates(s, in);
            break;
        }
        case 3: NOTE(); {
            CurveStack<T>& s = p.curveStacks[in.below(2)];
            s = CurveStack<T>(d, in.below(7), in.below(9), 0, 0, open);
            fillCoordinates(s, in);
            break;
        }
        default: NOTE(); {
            QuadMesh<T>& m = anyMesh(p, in);
            if (in.flag()) {
                m = QuadMesh<T>(d, in.below(7), in.below(9), 0, 0, open);
                fillCoordinates(m, in);
            } else {
                // Refused for curves of unequal size.
                m = QuadMesh<T>(p.curveStacks[in.below(2)]);
            }
            break;
        }
    }
}

void editPointSet(Pool& p, Input& in) {
    Vertices<T>* v = anyPointSet(p, in);
    if (v == nullptr) return;
    const int n = v->getNumVertices();
    switch (in.below(8)) {
        case 0: NOTE();
            if (!roomToGrow(p)) return;
            v->setSize(in.below(10), in.flag());
            noteUnserved(p, *v);
            break;
        case 1: NOTE(); {
            if (n == 0) return;
            const int s = in.slot();
            v->setIndex(in.below(n), s);
            noteUnserved(p, *v);
            break;
        }
        case 2: NOTE(); {
            if (!roomToGrow(p)) return;
            // The space dimension now and then wrong.
            const int d = in.flag() ? v->getSpace() : in.below(6);
            const Vector<T> x = vectorOf(d, in);
            switch (in.below(3)) {
                case 0: NOTE(); v->append(x); break;
                case 1: NOTE(); v->prepend(x); break;
                default: NOTE(); v->insert(in.below(n + 2), x); break;
            }
            break;
        }
        case 3: NOTE();
            if (n > 0) v->remove(in.below(n));
            break;
        case 4: NOTE(); v->reverse(); break;
        case 5: NOTE(); v->setOrigin(in.below(10) - 1); break;
        case 6: NOTE(); {
            if (!roomToGrow(p)) return;
            Vertices<T>* o = anyPointSet(p, in);
            if (o != nullptr) v->append(*o);
            break;
        }
        default: NOTE(); {
            // A point set read again from the text of another of its kind:
            // a new server, the old one released.
            const Vertices<T>* o = anyPointSet(p, in);
            if (o == nullptr) return;
            std::ostringstream os;
            o->write(os);
            std::istringstream is(os.str());
            Vertices<T> fresh;
            fresh.read(is);
            if (in.flag()) {
                std::istringstream again(os.str());
                v->Vertices<T>::read(again);
            }
            break;
        }
    }
}

void editStack(Pool& p, Input& in) {
    VertexStack<T>& s = p.stacks[in.below(2)];
    const int h = s.getHeight();
    switch (in.below(8)) {
        case 0: NOTE(); {
            if (!roomToGrow(p)) return;
            Vertices<T>* v = anyPointSet(p, in);
            if (v != nullptr) s.append(*v);
            break;
        }
        case 1: NOTE(); {
            if (!roomToGrow(p)) return;
            Vertices<T>* v = anyPointSet(p, in);
            if (v != nullptr) s.insert(static_cast<unsigned int>(in.below(h + 1)), *v);
            break;
        }
        case 2: NOTE();
            if (roomToGrow(p)) s.prepend(p.points[in.below(3)]);
            break;
        case 3: NOTE();
            if (h > 0) s.remove(static_cast<unsigned int>(in.below(h)));
            break;
        case 4: NOTE();
            if (roomToGrow(p)) {
                // Any stack kind, this one included.
                if (in.flag())
                    s.append(p.stacks[in.below(2)]);
                else
                    s.prepend(anyCurveStack(p, in));
            }
            break;
        case 5: NOTE(); s.reverse(); break;
        case 6: NOTE(); s.sort(in.below(6) - 1); break;
        default: NOTE();
            // A stack of any kind assigned to a vertex stack.
            if (in.flag())
                s = p.stacks[in.below(2)];
            else
                s = anyCurveStack(p, in);
            break;
    }
}

void editCurveStack(Pool& p, Input& in) {
    CurveStack<T>& s = anyCurveStack(p, in);
    const int h = s.getHeight();
    switch (in.below(8)) {
        case 0: NOTE(); {
            if (!roomToGrow(p)) return;
            const Curve<T>* c = anyCurve(p, in);
            // Through the curve stack's own insertion, which takes any size:
            // quad meshes get curves of another width this way.
            if (c != nullptr) s.CurveStack<T>::insert(in.below(h + 1), static_cast<const Vertices<T>&>(*c));
            break;
        }
        case 1: NOTE();
            if (h > 0) s.remove(static_cast<unsigned int>(in.below(h)));
            break;
        case 2: NOTE();
            if (roomToGrow(p)) s.VertexStack<T>::append(static_cast<const VertexStack<T>&>(anyCurveStack(p, in)));
            break;
        case 3: NOTE(); s.setOpen(in.flag()); break;
        case 4: NOTE();
            // A curve stack (or a mesh) assigned as a curve stack: a mesh
            // gets whatever curves the other holds, of any width.
            s.CurveStack<T>::operator=(anyCurveStack(p, in));
            break;
        case 5: NOTE(); s.reverse(); break;
        case 6: NOTE(); (void)s.isBranching(); break;
        default: NOTE(); {
            // A level made empty, a contour with no point: segmentation data
            // has those.
            if (h == 0) return;
            s[in.below(h)].setSize(0, false);
            break;
        }
    }
}

void editMesh(Pool& p, Input& in) {
    QuadMesh<T>& m = anyMesh(p, in);
    const int h = m.getHeight();
    switch (in.below(6)) {
        case 0: NOTE(); {
            if (!roomToGrow(p)) return;
            const Curve<T>* c = anyCurve(p, in);
            if (c == nullptr) return;
            // The checked insertions: width and closure.
            switch (in.below(3)) {
                case 0: NOTE(); m.append(*c); break;
                case 1: NOTE(); m.prepend(*c); break;
                default: NOTE(); m.insert(in.below(h + 1), *c); break;
            }
            break;
        }
        case 1: NOTE();
            // Meshes assigned to meshes, caps copied.
            m = anyMesh(p, in);
            break;
        case 2: NOTE();
            if (in.flag()) m.detach();
            else {
                const std::unique_ptr<QuadMesh<T>> copy(m.clone());
            }
            break;
        case 3: NOTE(); {
            // Colours of the mesh's size, or of another.
            QuadMesh<int>* colours = new QuadMesh<int>(3, in.below(4), in.below(6), 0, 0, false);
            try {
                m.setVertexColors(colours);
            } catch (const Exception&) {
                delete colours;
                throw;
            }
            break;
        }
        case 4: NOTE(); {
            const int rows = in.below(4), columns = in.below(4);
            Matrix<T> values(static_cast<unsigned int>(rows), static_cast<unsigned int>(columns));
            for (int r = 0; r < rows; ++r)
                for (int c = 0; c < columns; ++c) values[r][c] = in.number();
            (void)QuadMesh<T>::buildVertexColors(values, Colormap::cold2Hot(256));
            break;
        }
        default: NOTE();
            if (in.flag()) {
                std::ostringstream os;
                m.write(os);
                std::istringstream is(os.str());
                anyMesh(p, in).read(is);
            }
            break;
    }
}

void caps(Pool& p, Input& in) {
    QuadMesh<T>& m = anyMesh(p, in);
    switch (in.below(10)) {
        case 0: NOTE(); m.buildBeginCap(); break;
        case 1: NOTE(); m.buildEndCap(); break;
        case 2: NOTE(); if (roomToGrow(p)) m.buildCaps(); break;
        case 3: NOTE(); m.destroyBeginCap(); break;
        case 4: NOTE(); m.destroyEndCap(); break;
        case 5: NOTE(); m.destroyCaps(); break;
        case 6: NOTE(); if (roomToGrow(p)) m.extendToCaps(); break;
        default: NOTE(); {
            // buildCap with a cap of the caller's, the mesh's own cap, or a
            // mesh of the pool (the mesh itself among them).
            const Curve<T>* c = anyCurve(p, in);
            if (c == nullptr) return;
            QuadMesh<T>* cap = nullptr;
            switch (in.below(4)) {
                case 0: NOTE(); cap = &p.looseCaps[in.below(2)]; break;
                case 1: NOTE(); cap = m.getBeginCap(); break;
                case 2: NOTE(); cap = m.getEndCap(); break;
                default: NOTE(); cap = &p.meshes[in.below(3)]; break;
            }
            if (cap == nullptr) return;
            // The cap takes the curve's rows: keep its own curves small.
            if (cap->getHeight() > 12) return;
            m.buildCap(*c, *cap);
            break;
        }
    }
}

void resampling(Pool& p, Input& in) {
    const CurveStack<T>& s = anyCurveStack(p, in);
    QuadMesh<T>& m = anyMesh(p, in);
    if (!fewPairs(s, m)) return;
    switch (in.below(5)) {
        case 0: NOTE();
            if (m.getNumVertices() < 400) s.resample(m);
            break;
        case 1: NOTE(); {
            const int rows = in.below(10), columns = in.below(10);
            if (roomToGrow(p)) m = s.resample(rows, columns);
            break;
        }
        case 2: NOTE(); (void)s.interpolate(m); break;
        case 3: NOTE(); (void)s.resamplingError(m); break;
        default: NOTE(); {
            // The curve resampling that the stack's rests on.
            const Curve<T>* c = anyCurve(p, in);
            if (c == nullptr) return;
            if (in.flag())
                (void)c->resample(in.below(9));
            else
                (void)c->length();
            break;
        }
    }
}

// A quad mesh adds only quad meshes (std::bad_cast for any other shape, as
// specified); the other kinds refuse other kinds with UsageError.
Shape<T>& addend(Pool& p, Input& in, const Shape<T>& a) {
    if (dynamic_cast<const QuadMesh<T>*>(&a) != nullptr) return anyMesh(p, in);
    return anyShape(p, in);
}

void arithmetic(Pool& p, Input& in) {
    Shape<T>& a = anyShape(p, in);
    switch (in.below(7)) {
        case 0: NOTE(); a /= in.number(); break;
        case 1: NOTE(); a *= in.number(); break;
        case 2: NOTE(); a.scale(in.number()); break;
        case 3: NOTE(); a += addend(p, in, a); break;
        case 4: NOTE(); a -= addend(p, in, a); break;
        case 5: NOTE(); a.translate(vectorOf(in.below(6), in)); break;
        default: NOTE(); a.center(); break;
    }
}

void queries(Pool& p, Input& in) {
    Shape<T>& a = anyShape(p, in);
    Shape<T>& b = anyShape(p, in);
    if (!fewPairs(a, b) || !fewPairs(a, a)) return;
    switch (in.below(12)) {
        case 0: NOTE(); {
            const BoundingBox<T> box = a.boundingBox();
            if (box.getVertex1().getSize() != box.getVertex2().getSize())
                fuzzcheck::fail("a shape's bounding box has corners of different sizes", "");
            break;
        }
        case 1: NOTE(); a.saveDeformations(b, scratchPath, true); break;
        case 2: NOTE(); (void)a.deformations(b); break;
        case 3: NOTE(); {
            const std::vector<Vector<unsigned int>> near = a.nearestNeighbors(b);
            if (static_cast<int>(near.size()) != a.getNumVertices())
                fuzzcheck::fail("nearestNeighbors gives a locator count other than the vertex count", "");
            break;
        }
        case 4: NOTE(); (void)a.nearestNeighbors(); break;
        case 5: NOTE(); (void)a.squareNearestNeighborDistances(b); break;
        case 6: NOTE(); (void)a.squareNearestNeighborDistances(); break;
        case 7: NOTE(); (void)a.squareDistances(b); break;
        case 8: NOTE(); (void)a.cog(); break;
        case 9: NOTE(); (void)a.toVector(); break;
        case 10: NOTE(); {
            const std::unique_ptr<Shape<T>> copy(a.clone());
            copy->detach();
            break;
        }
        default: NOTE(); {
            std::ostringstream os;
            a.write(os);
            break;
        }
    }
}

// The interpolation that fills the caps' rows, between shapes of the pool,
// and the k-d tree that answers the resampling error's nearest vertices.
void interpolationAndTree(Pool& p, Input& in) {
    switch (in.below(3)) {
        case 0: NOTE(); {
            // Point sets (a curve's or a level's among them) into a point set;
            // the output may be the source or the target itself.
            Vertices<T>* source = anyPointSet(p, in);
            Vertices<T>* target = anyPointSet(p, in);
            if (source == nullptr || target == nullptr) return;
            Vertices<T>& output = in.flag() ? p.points[in.below(3)] : *(in.flag() ? source : target);
            if (dynamic_cast<Curve<T>*>(&output) != nullptr) return;  // a curve takes only curves
            ShapeInterpolation<T> between;
            between.setSourceShape(*source);
            between.setTargetShape(*target);
            between.apply(in.number(), output);
            break;
        }
        case 1: NOTE(); {
            // Curve stacks and meshes into a curve stack or a mesh.
            const CurveStack<T>& source = anyCurveStack(p, in);
            const CurveStack<T>& target = anyCurveStack(p, in);
            ShapeInterpolation<T> between;
            between.setSourceShape(source);
            between.setTargetShape(target);
            between.apply(in.number(), anyCurveStack(p, in));
            break;
        }
        default: NOTE(); {
            Shape<T>& shape = anyShape(p, in);
            KDTree<T> tree;
            tree.setShape(shape);
            tree.build();
            const Vector<T> point = vectorOf(in.flag() ? shape.getSpace() : in.below(6), in);
            (void)tree.nearestVertex(point);
            Vertices<T> nearest;
            tree.nearestVertices(nearest, point, 1 + in.below(4));
            break;
        }
    }
}

void grid(Pool& p, Input& in) {
    QuadMesh<T>& a = anyMesh(p, in);
    QuadMesh<T>& b = anyMesh(p, in);
    // findMatch compares each curve with every rotation of the other's.
    if (!fewPairs(a, b) || static_cast<long long>(a.getWidth()) * a.getNumVertices() > kMaxPairs) return;
    switch (in.below(6)) {
        case 0: NOTE(); (void)a.toTriMesh(false); break;
        case 1: NOTE(); (void)a.findMatch(b); break;
        case 2: NOTE(); a.match(b); break;
        case 3: NOTE(); {
            std::vector<const QuadMesh<T>*> list{&a, &b};
            (void)QuadMesh<T>::mean(list);
            break;
        }
        case 4: NOTE(); {
            const std::vector<const QuadMesh<T>*> list{&b};
            (void)QuadMesh<T>::varianceMap(a, list);
            break;
        }
        default: NOTE(); (void)a.closestPointMap(b); break;
    }
}

void step(Pool& p, Input& in) {
    switch (in.below(10)) {
        case 0: NOTE(); makeShapes(p, in); break;
        case 1: NOTE(); editPointSet(p, in); break;
        case 2: NOTE(); editStack(p, in); break;
        case 3: NOTE(); editCurveStack(p, in); break;
        case 4: NOTE(); editMesh(p, in); break;
        case 5: NOTE(); caps(p, in); break;
        case 6: NOTE(); resampling(p, in); break;
        case 7: NOTE(); arithmetic(p, in); break;
        case 8: NOTE(); interpolationAndTree(p, in); break;
        default: NOTE();
            if (in.flag())
                queries(p, in);
            else
                grid(p, in);
            break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    tracing = std::getenv("OPERATIONS_TRACE") != nullptr;
    const char* dir = std::getenv("TMPDIR");
    scratchPath = std::string(dir && *dir ? dir : "/tmp") + "/shapekit-operations-" +
                  std::to_string(static_cast<long>(getpid())) + ".def";
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (scratchPath.empty()) LLVMFuzzerInitialize(nullptr, nullptr);
    Input in(data, size);
    Pool pool;
    for (int n = 0; n < kMaxSteps && in.more(); ++n) {
        try {
            step(pool, in);
        } catch (const Exception&) {
            // An orderly refusal; the pool is as the refusal left it.
        }
        checkPool(pool);
    }
    std::remove(scratchPath.c_str());
    return 0;
}
