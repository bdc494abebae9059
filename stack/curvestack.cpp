#include "stack/curvestack.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "geometry/edge.h"
#include "shape/kdtree.h"
#include "stack/quadmesh.h"
#include "support/elementtraits.h"
#include "support/exception.h"
#include "support/sizeerror.h"
#include "support/typeerror.h"
#include "support/valueerror.h"

namespace {

// Height of a level: the third coordinate of its first vertex.
template <typename T>
T levelHeight(const Vertices<T>& level, const char* where) {
    if (level.getNumVertices() == 0) throwError<SizeError>(where, "A level has no vertex");
    level.requireSlots(where);
    const Vector<T>& v = level.vertex(0);
    if (v.getSize() < 3) throwError<SizeError>(where, "Vertices need at least three coordinates");
    return v[2];
}

// The doubling of the resolution search has no end of its own when no
// resolution meets the bound (a bound of 1e-300, say), and every doubling
// makes a trial mesh four times larger. It stops before a trial of more than
// this many vertices, about 2 GB of trial mesh in double (some 30 bytes a
// vertex), so that a search that cannot succeed ends well before memory
// does, while the first trial of 100 contours of 3,000 points (14 million
// vertices) may still be doubled once.
// The first trial and the bisection are not capped: their sizes come from
// the data.
constexpr long long kMaxDoublingVertices = 1LL << 26;
const char* const kOptimalWhere = "T CurveStack<T>::optimalResampling(const T,unsigned int&,unsigned int&) const";

// A count for a message: exact below 2^63, else as the stream writes it.
std::string countText(long double x) {
    if (x >= 0 && x < 0x1p63L) return std::to_string(static_cast<long long>(x));
    std::ostringstream os;
    os << x;
    return os.str();
}

}  // namespace

// ------------------------------------------------------------ construction

template <typename T>
CurveStack<T>::CurveStack() : VertexStack<T>(), open(false) {}

template <typename T>
CurveStack<T>::CurveStack(int space, int height, int width, int capacity, int growth, bool isOpen)
    : VertexStack<T>(space, height, width, capacity, growth, typename VertexStack<T>::NoLevels()), open(isOpen) {
    this->buildLevels(height, width);
}

template <typename T>
CurveStack<T>::CurveStack(const std::string& path) : VertexStack<T>(), open(false) {
    this->load(path);
}

template <typename T>
CurveStack<T>::CurveStack(const CurveStack<T>& other) : VertexStack<T>(), open(other.open) {
    if (other.server != nullptr) this->setServer(*other.server);
    for (const Vertices<T>* level : other.levels) adopt(new Curve<T>(dynamic_cast<const Curve<T>&>(*level)));
}

template <typename T>
CurveStack<T>::CurveStack(const VertexStack<T>& stack, bool isOpen) : VertexStack<T>(), open(isOpen) {
    if (stack.getServer() != nullptr) this->setServer(const_cast<VertexServer<T>&>(*stack.getServer()));
    for (int i = 0; i < stack.getHeight(); ++i) adopt(new Curve<T>(stack[i], isOpen));
}

template <typename T>
void CurveStack<T>::adopt(Curve<T>* level) {
    std::unique_ptr<Curve<T>> owned(level);
    this->levels.push_back(level);
    owned.release();
}

template <typename T>
CurveStack<T>::~CurveStack() = default;

template <typename T>
CurveStack<T>& CurveStack<T>::operator=(const CurveStack<T>& other) {
    this->assign(other);
    return *this;
}

template <typename T>
void CurveStack<T>::assign(const VertexClient<T>& other) {
    if (&other == this) return;
    const CurveStack<T>& o = dynamic_cast<const CurveStack<T>&>(other);
    VertexStack<T>::assign(other);
    open = o.open;
    for (int i = 0; i < this->getHeight(); ++i) (*this)[i].setOpen(o[i].isOpen());
}

template <typename T>
CurveStack<T>* CurveStack<T>::clone() const {
    return new CurveStack<T>(*this);
}

template <typename T>
void CurveStack<T>::setOpen(bool isOpen) {
    open = isOpen;
    for (int i = 0; i < this->getHeight(); ++i) (*this)[i].setOpen(isOpen);
}

// ----------------------------------------------------------------- queries

template <typename T>
bool CurveStack<T>::isBranching() const {
    const int h = this->getHeight();
    if (h < 2) return false;
    const char* where = "bool CurveStack<T>::isBranching() const";
    T z = levelHeight(*this->levels[0], where);
    for (int i = 1; i < h; ++i) {
        const T next = levelHeight(*this->levels[i], where);
        if (next == z) return true;
        z = next;
    }
    return false;
}

template <typename T>
CurveStack<int> CurveStack<T>::closestPointMap(const CurveStack<T>& other) const {
    const VertexStack<int> map = VertexStack<T>::closestPointMap(other);
    return CurveStack<int>(map, false);
}

// ----------------------------------------------------------- level editing

template <typename T>
Vertices<T>* CurveStack<T>::newLevel() const {
    Curve<T>* level = new Curve<T>();
    level->setOpen(open);
    return level;
}

template <typename T>
void CurveStack<T>::insert(int pos, const Vertices<T>& level) {
    const Curve<T>& curve = dynamic_cast<const Curve<T>&>(level);
    if (curve.isOpen() != open) throwError<TypeError>("void CurveStack<T>::insert(...)", "Closure mismatch");
    std::unique_ptr<Curve<T>> copy(new Curve<T>(curve));
    Curve<T>* added = copy.get();
    this->levels.insert(this->levels.begin() + pos, added);
    copy.release();
    if (this->server == nullptr && added->getServer() != nullptr) this->setServer(*added->getServer());
}

template <typename T>
void CurveStack<T>::insert(unsigned int pos, const Vertices<T>& level) {
    insert(static_cast<int>(pos), level);
}

template <typename T>
void CurveStack<T>::append(const Vertices<T>& level) {
    insert(this->getHeight(), level);
}

template <typename T>
void CurveStack<T>::prepend(const Vertices<T>& level) {
    insert(0, level);
}

template <typename T>
int CurveStack<T>::read(std::istream& is) {
    const int type = VertexStack<T>::read(is);
    setOpen(type == OPEN_CURVE_STACK);
    return type;
}

// -------------------------------------------------------------- resampling

template <typename T>
void CurveStack<T>::resample(QuadMesh<T>& mesh) const {
    const char* where = "void CurveStack<T>::resample(QuadMesh<T>&) const";
    const int rows = mesh.getHeight();
    if (rows < 2) throwError<SizeError>(where, "The mesh needs at least two curves");
    // The rows are written below straight into their servers' coordinates,
    // every column of every row.
    mesh.requireGrid(where);
    mesh.setOpen(open);
    const int w = mesh.getWidth();
    const int h = this->getHeight();
    QuadMesh<T> t(this->getSpace(), h, w, 0, 0, open);
    for (int i = 0; i < h; ++i) {
        (*this)[i].resample(t[i]);
        // Each curve starts where it lines up with the one below, so the
        // columns do not twist.
        if (i >= 1) t[i].match(t[i - 1]);
    }
    // Column k of t, resampled along its length into column k of the mesh.
    // The mesh's curves may lie on several servers (curves inserted from
    // elsewhere, rows taken from caps), so the column is resampled into a
    // curve of its own and each row is then copied into the curve it
    // belongs to.
    Curve<T> c;
    c.setServer(*t.getServer());
    c.setSize(h, true);
    c.setOpen(true);
    const int space = t.getSpace();
    Curve<T> d(space, rows, 0, 0, true);
    const VertexServer<T>& column = *d.getServer();
    std::vector<Curve<T>*> out(static_cast<std::size_t>(rows));
    for (int j = 0; j < rows; ++j) out[j] = &mesh[j];
    for (int k = 0; k < w; ++k) {
        for (int j = 0; j < h; ++j) c.setIndex(j, t[j].getIndex(k));
        c.resample(d);
        for (int j = 0; j < rows; ++j) {
            Curve<T>& row = *out[j];
            VertexServer<T>& server = *row.getServer();
            const T* from = column.coordinates(j);
            if (server.getSpace() == space)
                std::copy(from, from + space, server.coordinates(row.getIndex(k)));
            else
                row.vertex(k) = d.vertex(j);  // refused: a vertex cannot be resized
        }
    }
}

template <typename T>
QuadMesh<T> CurveStack<T>::resample(int height, int width) const {
    QuadMesh<T> mesh(this->getSpace(), height, width, 0, 0, open);
    resample(mesh);
    return mesh;
}

template <typename T>
QuadMesh<T> CurveStack<T>::interpolate(const QuadMesh<T>& mesh) const {
    const char* where = "QuadMesh<T> CurveStack<T>::interpolate(const QuadMesh<T>&) const";
    if (mesh.getHeight() < 2) throwError<SizeError>(where, "The mesh needs at least two curves");
    mesh.requireGrid(where);
    Edge<T> e(3);
    Vector<T> n(3);
    n[0] = T(0);
    n[1] = T(0);
    n[2] = T(1);
    const int w = mesh.getWidth();
    const int last = mesh.getHeight() - 1;
    const int h = this->getHeight();
    QuadMesh<T> result(3, h, w, 0, 0, mesh.isOpen());
    // The walk below reads the heights of whole columns; they are read from
    // the servers' coordinates, so that no slot vector is made for a row it
    // only passes.
    std::vector<const Curve<T>*> rows(static_cast<std::size_t>(last) + 1);
    for (int j = 0; j <= last; ++j) {
        rows[j] = &mesh[j];
        // The third coordinate is each row's height.
        if (w > 0 && rows[j]->getServer()->getWidth() < 3)
            throwError<SizeError>(where, "Vertices need at least three coordinates");
    }
    auto rowHeight = [&rows](int r, int k) {
        const Curve<T>& row = *rows[r];
        return row.getServer()->coordinates(row.getIndex(k))[2];
    };
    int r = 1;
    for (int l = 0; l < h; ++l) {
        const T z = levelHeight(*this->levels[l], where);
        for (int k = 0; k < w; ++k) {
            if (r > 1 && rowHeight(r - 1, k) > z) {
                while (r > 1 && rowHeight(r - 1, k) > z) --r;
            } else if (r < last && z > rowHeight(r, k)) {
                while (r < last && z > rowHeight(r, k)) ++r;
            }
            const Vector<T>& below = mesh[r - 1].vertex(k);
            const Vector<T>& above = mesh[r].vertex(k);
            e.vertex(0) = below;
            e.vertex(1) = above;
            Vector<T>& out = result[l].vertex(k);
            if (e.intersects(n, z, out) == 0) {
                // The bracketing segment misses the plane: the end nearer to
                // it stands in for the cut.
                const T db = std::abs(below[2] - z);
                const T da = std::abs(above[2] - z);
                out = da < db ? above : below;
            }
        }
    }
    return result;
}

template <typename T>
Vector<T> CurveStack<T>::resamplingError(const QuadMesh<T>& mesh) const {
    if constexpr (ElementTraits<T>::isIntegral) {
        (void)mesh;
        TypeError e;
        throw e;
    } else {
        // A level without vertices has no largest distance; the cut would
        // refuse it first for want of a height.
        for (const Vertices<T>* level : this->levels)
            if (level->getNumVertices() == 0) (void)Vector<T>().max();
        mesh.requireGrid("Vector<T> CurveStack<T>::resamplingError(const QuadMesh<T>&) const");
        QuadMesh<T> m = interpolate(mesh);
        // One tree over the cut mesh answers every nearest-vertex query.
        KDTree<T> tree;
        tree.setShape(m);
        tree.build();
        const int h = this->getHeight();
        Vector<T> result(static_cast<unsigned int>(h));
        for (int i = 0; i < h; ++i) {
            const Vertices<T>& level = *this->levels[i];
            const int c = level.getNumVertices();
            Vector<T> distances(static_cast<unsigned int>(c));
            for (int j = 0; j < c; ++j) distances[j] = level.vertex(j).sdistance(tree.nearestVertex(level.vertex(j)));
            result[i] = distances.max();
        }
        for (int i = 0; i < h; ++i) result[i] = std::sqrt(result[i]);
        return result;
    }
}

template <typename T>
unsigned int CurveStack<T>::rowsFor(const Curve<T>& reference, int width, T extent) const {
    const char* where = kOptimalWhere;
    Curve<T> copy(reference);
    copy.detach();
    const Curve<T> resampled = copy.resample(width);
    const T s = resampled.vertex(0).distance(resampled.vertex(1));
    if (s == T(0)) throwError<ValueError>(where, "The reference curve gives a zero step");
    const T rows = std::nearbyint(extent / s);
    if (std::isnan(rows)) throwError<ValueError>(where, "The reference curve gives no finite row count");
    // A mesh needs two rows at least.
    if (rows < T(2)) return 2u;
    // A mesh counts its vertices in an int. The row count is a whole number,
    // held exactly in long double, and below the int range the product with
    // the width is exact there too.
    const long double r = static_cast<long double>(rows);
    if (!(r <= INT_MAX) || r * width > INT_MAX)
        throwError<SizeError>(where, "The trial mesh of " + countText(r) + " rows by " + std::to_string(width) +
                                         " columns is too large: " + countText(r * width) +
                                         " vertices, more than the " + std::to_string(INT_MAX) +
                                         " a mesh can hold");
    return static_cast<unsigned int>(rows);
}

template <typename T>
T CurveStack<T>::optimalResampling(T maxError, unsigned int& height, unsigned int& width) const {
    const char* where = kOptimalWhere;
    if (!(maxError > T(0))) throwError<ValueError>(where, "The error bound must be positive");
    const int h = this->getHeight();
    if (h == 0) throwError<SizeError>(where, "The stack has no level");
    // Reference level: the first with the most vertices (above 3 sets the
    // start width).
    int reference = 0;
    int w = 3;
    int most = -1;
    for (int i = 0; i < h; ++i) {
        const int c = this->levels[i]->getNumVertices();
        if (c > most) {
            most = c;
            reference = i;
        }
    }
    if (most > 3) w = most;

    // Vertical extent of the stack.
    T lo = T(0), hi = T(0);
    bool first = true;
    this->requireLevelSlots(where);
    for (const Vertices<T>* level : this->levels)
        for (int j = 0; j < level->getNumVertices(); ++j) {
            const Vector<T>& v = level->vertex(j);
            if (v.getSize() < 3) throwError<SizeError>(where, "Vertices need at least three coordinates");
            if (first) {
                lo = hi = v[2];
                first = false;
            } else if (v[2] < lo) {
                lo = v[2];
            } else if (v[2] > hi) {
                hi = v[2];
            }
        }
    const T extent = std::abs(hi - lo);

    // Every size given here fits a mesh: rowsFor refuses what does not, and
    // the doubling stops below its cap.
    auto trialError = [this](unsigned int rows, unsigned int columns) {
        return resamplingError(resample(static_cast<int>(rows), static_cast<int>(columns))).max();
    };

    height = rowsFor((*this)[reference], w, extent);
    unsigned int g = 3;
    unsigned int a = static_cast<unsigned int>(w);
    T e = trialError(height, a);
    while (e > maxError) {
        if (static_cast<long long>(height) * a > kMaxDoublingVertices / 4)
            throwError<SizeError>(where, "The error bound is not met at " + std::to_string(height) + " rows by " +
                                             std::to_string(a) +
                                             " columns, and doubling them would make a trial mesh of more than " +
                                             std::to_string(kMaxDoublingVertices) + " vertices");
        g = a;
        a *= 2;
        height *= 2;
        e = trialError(height, a);
    }
    if (a <= g) {
        width = a;
        return e;
    }
    const Curve<T>& firstCurve = this->getFirstCurve();
    while (a > g + 1) {
        width = (g + a) / 2;
        height = rowsFor(firstCurve, static_cast<int>(width), extent);
        e = trialError(height, width);
        if (e < maxError)
            a = width;
        else if (e > maxError)
            g = width;
        else
            return e;
    }
    width = g;
    height = rowsFor(firstCurve, static_cast<int>(g), extent);
    const T eg = trialError(height, g);
    const unsigned int ha = rowsFor(firstCurve, static_cast<int>(a), extent);
    const T ea = trialError(ha, a);
    if (eg > ea) {
        height = ha;
        width = a;
        return ea;
    }
    return eg;
}

#define SHAPEKIT_INSTANTIATE(T) template class CurveStack<T>;
SHAPEKIT_GEOMETRY_TYPES(SHAPEKIT_INSTANTIATE)
#undef SHAPEKIT_INSTANTIATE
