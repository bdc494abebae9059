#include "stack/quadmesh.h"

#include <cmath>
#include <memory>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "shape/extensionwalk.h"
#include "shape/fieldreader.h"
#include "shape/shapeset.h"
#include "shape/shapetext.h"
#include "support/elementtraits.h"
#include "support/exception.h"
#include "support/fileformaterror.h"
#include "support/sizeerror.h"
#include "support/typeerror.h"
#include "support/usageerror.h"
#include "support/valueerror.h"

// Caps interpolate between a rim and its shrunken copy; integral meshes have
// no caps, so the interpolation is only needed for the real types.
#include "analysis/shapeinterpolation.h"

namespace {

const char* const kBuildCapWhere = "void QuadMesh<T>::buildCap(const Curve<T>&, QuadMesh&)";

template <typename T>
bool isListed(const ShapeSet<T>& set, const Shape<T>* shape) {
    for (int i = 0; i < set.getNumShapes(); ++i)
        if (set[i] == shape) return true;
    return false;
}

}  // namespace

// ------------------------------------------------------------ construction

template <typename T>
QuadMesh<T>::QuadMesh() : CurveStack<T>(), vertexColors(nullptr), beginCap(nullptr), endCap(nullptr) {}

template <typename T>
QuadMesh<T>::QuadMesh(int space, int height, int width, int capacity, int growth, bool open)
    : CurveStack<T>(space, height, width, capacity, growth, open),
      vertexColors(nullptr),
      beginCap(nullptr),
      endCap(nullptr) {}

template <typename T>
QuadMesh<T>::QuadMesh(const CurveStack<T>& stack)
    : CurveStack<T>(stack), vertexColors(nullptr), beginCap(nullptr), endCap(nullptr) {
    for (int l = 1; l < this->getHeight(); ++l)
        if ((*this)[l].getNumVertices() != (*this)[0].getNumVertices())
            throwError<SizeError>("QuadMesh<T>::QuadMesh(const Curvestack<T>&)",
                                  "Curve size is not constant along the curve stack");
}

template <typename T>
QuadMesh<T>::QuadMesh(const std::string& path)
    : CurveStack<T>(), vertexColors(nullptr), beginCap(nullptr), endCap(nullptr) {
    this->load(path);
}

template <typename T>
QuadMesh<T>::QuadMesh(const QuadMesh<T>& other)
    : CurveStack<T>(other), vertexColors(nullptr), beginCap(nullptr), endCap(nullptr) {
    copyCaps(other);
}

template <typename T>
QuadMesh<T>::QuadMesh(const QuadMesh<T>& other, CurvesOnly)
    : CurveStack<T>(other), vertexColors(nullptr), beginCap(nullptr), endCap(nullptr) {}

template <typename T>
QuadMesh<T>::~QuadMesh() {
    // The extension set goes with the mesh: the caps need not leave it.
    deleteCap(beginCap);
    deleteCap(endCap);
    // Colours of colours are deleted one after the other, not one inside
    // the other.
    QuadMesh<int>* colours = vertexColors;
    while (colours != nullptr) {
        QuadMesh<int>* next = colours->vertexColors;
        colours->vertexColors = nullptr;
        delete colours;
        colours = next;
    }
}

template <typename T>
QuadMesh<T>& QuadMesh<T>::operator=(const QuadMesh<T>& other) {
    if (this == &other) return *this;
    // The copies of other's caps are made and listed, and the curves taken,
    // before this mesh's caps go: other may live in one of them, and a
    // failure on the way leaves this mesh as it was.
    std::unique_ptr<QuadMesh<T>> begin(other.beginCap != nullptr ? copyCap(*other.beginCap) : nullptr);
    std::unique_ptr<QuadMesh<T>> end(other.endCap != nullptr ? copyCap(*other.endCap) : nullptr);
    try {
        if (begin) this->getExtensions()->addShape(begin.get(), false);
        if (end) this->getExtensions()->addShape(end.get(), false);
        this->assign(other);
    } catch (...) {
        unlist(end.get());
        unlist(begin.get());
        throw;
    }
    destroyCaps();
    beginCap = begin.release();
    endCap = end.release();
    return *this;
}

template <typename T>
void QuadMesh<T>::copyCaps(const QuadMesh<T>& other) {
    // Copies whose caps are still to make, with the meshes they copy; only
    // caps that have caps of their own wait here.
    std::vector<std::pair<QuadMesh<T>*, const QuadMesh<T>*>> pending;
    QuadMesh<T>* copy = this;
    const QuadMesh<T>* source = &other;
    try {
        for (;;) {
            for (QuadMesh<T>* QuadMesh<T>::*slot : {&QuadMesh<T>::beginCap, &QuadMesh<T>::endCap}) {
                const QuadMesh<T>* cap = source->*slot;
                if (cap == nullptr) continue;
                // Held before it is listed, so that a failure to list it
                // still deletes it.
                QuadMesh<T>* made = copy->*slot = new QuadMesh<T>(*cap, CurvesOnly());
                copy->getExtensions()->addShape(made, false);
                if (cap->beginCap != nullptr || cap->endCap != nullptr) pending.emplace_back(made, cap);
            }
            if (pending.empty()) return;
            std::tie(copy, source) = pending.back();
            pending.pop_back();
        }
    } catch (...) {
        // This mesh is being discarded with its extension set: the copies
        // made go without leaving the sets.
        deleteCap(beginCap);
        deleteCap(endCap);
        beginCap = endCap = nullptr;
        throw;
    }
}

template <typename T>
QuadMesh<T>* QuadMesh<T>::copyCap(const QuadMesh<T>& cap) {
    std::unique_ptr<QuadMesh<T>> copy(new QuadMesh<T>(cap, CurvesOnly()));
    copy->copyCaps(cap);
    return copy.release();
}

template <typename T>
template <class Mesh, class Visit>
bool QuadMesh<T>::walkCaps(Mesh& mesh, Visit visit) {
    // End caps waiting for the begin caps above them to be walked; a mesh's
    // own two caps are walked one after the other, so caps without caps
    // need no list.
    std::vector<Mesh*> later;
    for (Mesh* top : {mesh.beginCap, mesh.endCap}) {
        Mesh* cap = top;
        while (cap != nullptr) {
            if (visit(*cap)) return true;
            Mesh* next = cap->beginCap;
            if (next == nullptr)
                next = cap->endCap;
            else if (cap->endCap != nullptr)
                later.push_back(cap->endCap);
            if (next == nullptr && !later.empty()) {
                next = later.back();
                later.pop_back();
            }
            cap = next;
        }
    }
    return false;
}

template <typename T>
bool QuadMesh<T>::holds(const QuadMesh<T>& m) const {
    return walkCaps(*this, [&m](const QuadMesh<T>& cap) { return &cap == &m; });
}

template <typename T>
void QuadMesh<T>::requireGrid(const char* where) const {
    const int w = getWidth();
    for (int l = 0; l < this->getHeight(); ++l) {
        const Curve<T>& curve = (*this)[l];
        if (curve.getNumVertices() != w) throwError<SizeError>(where, "Curve size is not constant along the mesh");
        curve.requireSlots(where);
    }
}

template <typename T>
QuadMesh<T>* QuadMesh<T>::clone() const {
    return new QuadMesh<T>(*this);
}

// -------------------------------------------------------------- cap removal

template <typename T>
void QuadMesh<T>::unlist(QuadMesh<T>* cap) noexcept {
    // The set is not asked for when it lists nothing: asking makes it.
    if (cap != nullptr && this->hasExtensions()) this->getExtensions()->removeShape(cap);
}

template <typename T>
void QuadMesh<T>::destroyCap(QuadMesh<T>*& slot) noexcept {
    if (slot == nullptr) return;
    unlist(slot);
    deleteCap(slot);
    slot = nullptr;
}

template <typename T>
void QuadMesh<T>::deleteCap(QuadMesh<T>* cap) noexcept {
    // The caps still to delete form a chain through their end caps. A cap
    // with a begin cap hands it the front of the chain: the begin cap takes
    // the cap as its end cap and gives its own end cap to the cap's begin
    // slot. A cap without one is deleted (it owns no cap any more) and the
    // chain goes on with its end cap. The extension sets go with the caps
    // that own them, so no cap is taken out of one.
    while (cap != nullptr) {
        QuadMesh<T>* front = cap->beginCap;
        if (front != nullptr) {
            cap->beginCap = front->endCap;
            front->endCap = cap;
            cap = front;
        } else {
            QuadMesh<T>* next = cap->endCap;
            cap->endCap = nullptr;
            delete cap;
            cap = next;
        }
    }
}

template <typename T>
void QuadMesh<T>::destroyBeginCap() {
    destroyCap(beginCap);
}

template <typename T>
void QuadMesh<T>::destroyEndCap() {
    destroyCap(endCap);
}

template <typename T>
void QuadMesh<T>::destroyCaps() {
    destroyBeginCap();
    destroyEndCap();
}

// ----------------------------------------------------------- curve insertion

template <typename T>
void QuadMesh<T>::checkWidth(const Curve<T>& curve, const char* where) const {
    if (this->getHeight() > 0 && curve.getNumVertices() != getWidth())
        throwError<SizeError>(where, "Incompatible curve size");
    // The closure is checked here too, so that no cap goes before the
    // insertion refuses the curve.
    if (curve.isOpen() != this->open) throwError<TypeError>("void CurveStack<T>::insert(...)", "Closure mismatch");
}

// The curve is inserted before the cap goes: it may be one of the cap's rows.
// The inserted copy shares the curve's server, which outlives the cap.

template <typename T>
void QuadMesh<T>::prepend(const Curve<T>& curve) {
    checkWidth(curve, "void QuadMesh<T>::prepend(const Curve<T>&)");
    CurveStack<T>::insert(0, static_cast<const Vertices<T>&>(curve));
    destroyBeginCap();
}

template <typename T>
void QuadMesh<T>::append(const Curve<T>& curve) {
    checkWidth(curve, "void QuadMesh<T>::append(const Curve<T>&)");
    CurveStack<T>::insert(this->getHeight(), static_cast<const Vertices<T>&>(curve));
    destroyEndCap();
}

template <typename T>
void QuadMesh<T>::insert(int pos, const Curve<T>& curve) {
    checkWidth(curve, "void QuadMesh<T>::insert(const unsigned int,const Curve<T>&)");
    const int h = this->getHeight();
    CurveStack<T>::insert(pos, static_cast<const Vertices<T>&>(curve));
    if (pos == 0) destroyBeginCap();
    if (pos == h) destroyEndCap();
}

template <typename T>
void QuadMesh<T>::insert(unsigned int pos, const Curve<T>& curve) {
    insert(static_cast<int>(pos), curve);
}

// --------------------------------------------------------------- arithmetic

template <typename T>
void QuadMesh<T>::accumulate(const Shape<T>& other, bool add, const char* where) {
    const QuadMesh<T>& o = dynamic_cast<const QuadMesh<T>&>(other);
    if (holds(o)) {
        // other goes when this mesh drops the cap it lives in.
        const QuadMesh<T> snapshot(o);
        accumulate(snapshot, add, where);
        return;
    }
    if (this->getHeight() != o.getHeight()) throwError<SizeError>(where, "Incompatible mesh heights");
    // A pair of meshes at the same place (this mesh and other, their begin
    // caps, their begin caps' end caps and so on) and its depth below them.
    struct Pair {
        QuadMesh<T>* mesh;
        const QuadMesh<T>* other;
        int depth;
    };
    // The pair of caps in slot below p to add next; none when p.mesh has no
    // such cap, or when other lacks it (p.mesh's cap is then removed).
    auto below = [](const Pair& p, QuadMesh<T>* QuadMesh<T>::*slot) -> Pair {
        QuadMesh<T>*& mine = p.mesh->*slot;
        if (mine != nullptr && p.other->*slot == nullptr) p.mesh->destroyCap(mine);
        if (mine == nullptr) return {nullptr, nullptr, 0};
        return {mine, p.other->*slot, p.depth + 1};
    };
    // Each pair in turn as a call per pair would take them: its curves, then
    // all below its begin caps, then all below its end caps. Pairs whose end
    // caps wait for their begin caps are kept here, not in calls.
    std::vector<Pair> later;
    Pair at{this, &o, 0};
    // An error is named with this operation once per pair it went through,
    // as the call per pair named it.
    int calls = 0;
    try {
        for (;;) {
            calls = at.depth + 1;
            for (int l = 0; l < at.mesh->getHeight(); ++l) {
                Curve<T>& curve = (*at.mesh)[l];
                if (add)
                    curve += (*at.other)[l];
                else
                    curve -= (*at.other)[l];
            }
            Pair next = below(at, &QuadMesh<T>::beginCap);
            if (next.mesh == nullptr)
                next = below(at, &QuadMesh<T>::endCap);
            else if (at.mesh->endCap != nullptr)
                later.push_back(at);
            while (next.mesh == nullptr && !later.empty()) {
                next = below(later.back(), &QuadMesh<T>::endCap);
                later.pop_back();
            }
            if (next.mesh == nullptr) return;
            calls = next.depth;
            if (next.mesh->getHeight() != next.other->getHeight())
                throwError<SizeError>(where, "Incompatible mesh heights");
            at = next;
        }
    } catch (const Exception& e) {
        Exception copy(e);
        for (int i = 0; i < calls; ++i) copy.addCall(where);
        throw copy;
    }
}

template <typename T>
void QuadMesh<T>::operator+=(const Shape<T>& other) {
    accumulate(other, true, "void QuadMesh<T>::operator+=(const QuadMesh&)");
}

template <typename T>
void QuadMesh<T>::operator-=(const Shape<T>& other) {
    accumulate(other, false, "void QuadMesh<T>::operator-=(const QuadMesh&)");
}

// ---------------------------------------------------------- file and storage

namespace {

const char* const kReadWhere = "int QuadMesh<T>::read(istream&)";

}  // namespace

template <typename T>
int QuadMesh<T>::read(std::istream& is) {
    return FieldReader::attempt(is, [&] {
        // Read aside, and taken over once the file is known to be whole, so that
        // a refused file leaves the mesh as it was.
        CurveStack<T> curves;
        const int type = curves.read(is);
        for (int l = 1; l < curves.getHeight(); ++l)
            if (curves[l].getNumVertices() != curves[0].getNumVertices()) {
                // At the level's count, which the stack's reader marked.
                FileFormatError::raiseAt(kReadWhere, "Curve size is not constant along the curve stack",
                                         FieldReader::marked(is));
            }
        FieldReader::beforeCommit(is, *this);
        this->takeOver(curves);
        this->setOpen(type == OPEN_QUAD_MESH);
        return type;
    });
}

template <typename T>
void QuadMesh<T>::detach() {
    VertexStack<T>::detach();
    walkCaps(*this, [](QuadMesh<T>& cap) {
        cap.VertexStack<T>::detach();
        return false;
    });
}

template <typename T>
TriMesh<T> QuadMesh<T>::toTriMesh(bool) const {
    if constexpr (ElementTraits<T>::isIntegral) {
        refuseType<T>("TriMesh<T> QuadMesh<T>::toTriMesh(const bool) const", "undefined");
    } else {
        requireGrid("TriMesh<T> QuadMesh<T>::toTriMesh(const bool) const");
        const int h = this->getHeight();
        const int w = getWidth();
        TriMesh<T> mesh(3, this->getNumVertices(), 0, 0);
        for (int l = 0; l < h; ++l)
            for (int i = 0; i < w; ++i) mesh.vertex(l * w + i) = (*this)[l].vertex(i);
        // A mesh without columns has no quadrilateral.
        if (w == 0) return mesh;
        for (int l = 1; l < h; ++l) {
            const unsigned int a = static_cast<unsigned int>((l - 1) * w);
            const unsigned int b = static_cast<unsigned int>(l * w);
            for (unsigned int k = 1; k < static_cast<unsigned int>(w); ++k) {
                mesh.addTriangle(a + k - 1, a + k, b + k - 1);
                mesh.addTriangle(b + k - 1, a + k, b + k);
            }
            if (!this->open) {
                const unsigned int last = static_cast<unsigned int>(w - 1);
                mesh.addTriangle(a + last, a, b + last);
                mesh.addTriangle(b + last, a, b);
            }
        }
        return mesh;
    }
}

// --------------------------------------------------------------------- caps

template <typename T>
void QuadMesh<T>::buildCap(const Curve<T>& curve, QuadMesh<T>& cap) {
    if constexpr (ElementTraits<T>::isIntegral) {
        (void)curve;
        (void)cap;
        refuseType<T>(kBuildCapWhere, "undefined");
    } else {
        // Listed in its own extension set, directly or through its cap's,
        // a mesh would divide itself without end.
        if (extensionwalk::reaches<T>(cap, *this)) throwError<ValueError>(kBuildCapWhere, "A mesh cannot be a cap of itself");
        const int n = cap.getHeight() - 1;
        if (n < 1) throwError<SizeError>(kBuildCapWhere, "A cap needs at least two rows");
        // The rim is copied from the curve's slots.
        curve.requireSlots(kBuildCapWhere);
        const Vector<T> c = curve.cog();
        // The rows start from a copy of the curve's own vertices: every
        // private copy taken below (the target, each interpolated row) then
        // costs the curve's size, not that of the server it lives on.
        const int w = curve.getNumVertices();
        Curve<T> rim(curve.getSpace(), w, 0, 0, curve.isOpen());
        for (int k = 0; k < w; ++k) rim[k] = curve[k];
        Curve<T> target(rim);
        target.detach();
        target.center();
        target *= static_cast<T>(0.01);
        target.translate(c);

        ShapeInterpolation<T> interpolation;
        interpolation.setSourceShape(rim);
        interpolation.setTargetShape(target);
        cap[0] = rim;
        cap[n] = target;
        for (int i = 1; i < n; ++i) {
            const T t = T(1) - std::sqrt(static_cast<T>(n - i) / static_cast<T>(n));
            interpolation.apply(t, cap[i]);
        }
        cap.detach();
        // A cap filled again stays listed once: a second entry would divide
        // it twice, and outlive it when the mesh destroys it.
        if (!isListed<T>(*this->getExtensions(), &cap)) this->getExtensions()->addShape(&cap, false);
    }
}

template <typename T>
void QuadMesh<T>::buildCapOn(bool begin, const char* where) {
    if (this->getHeight() == 0) throwError<SizeError>(where, "This mesh contains no contour");
    if (this->open) return;
    // Refused before the present cap goes.
    if constexpr (ElementTraits<T>::isIntegral) refuseType<T>(kBuildCapWhere, "undefined");
    // Built aside and stored once complete: a build that fails (an end
    // curve without vertices, say) leaves the mesh with the cap it had, not
    // with a half-filled one that its extension set does not list.
    std::unique_ptr<QuadMesh<T>> cap(new QuadMesh<T>(this->getSpace(), 10, getWidth(), 0, 0, false));
    buildCap(begin ? this->getFirstCurve() : this->getLastCurve(), *cap);
    if (begin)
        destroyBeginCap();
    else
        destroyEndCap();
    (begin ? beginCap : endCap) = cap.release();
}

template <typename T>
void QuadMesh<T>::buildBeginCap() {
    buildCapOn(true, "void QuadMesh<T>::buildBeginCap()");
}

template <typename T>
void QuadMesh<T>::buildEndCap() {
    buildCapOn(false, "void QuadMesh<T>::buildEndCap()");
}

template <typename T>
void QuadMesh<T>::buildCaps() {
    buildBeginCap();
    buildEndCap();
}

template <typename T>
void QuadMesh<T>::extendToCaps() {
    if (beginCap != nullptr) {
        beginCap->remove(0);
        beginCap->reverse();
        VertexStack<T>::prepend(static_cast<const VertexStack<T>&>(*beginCap));
    }
    if (endCap != nullptr) {
        endCap->remove(0);
        VertexStack<T>::append(static_cast<const VertexStack<T>&>(*endCap));
    }
    destroyCaps();
}

// ------------------------------------------------------------ vertex colours

template <typename T>
void QuadMesh<T>::setVertexColors(QuadMesh<int>* colors) {
    // The colour mesh already held stays.
    if (colors != nullptr && colors == vertexColors) return;
    delete vertexColors;
    vertexColors = nullptr;
    if (colors == nullptr) return;
    if (colors->getHeight() != this->getHeight() || colors->getWidth() != getWidth())
        throwError<SizeError>("void QuadMesh<T>::setVertexColors(...)", "Incompatible color array dimensions");
    vertexColors = colors;
}

template <typename T>
QuadMesh<int> QuadMesh<T>::buildVertexColors(const Matrix<T>& values, const Colormap& colormap) {
    if (colormap.getSize() < 256)
        throwError<SizeError>("QuadMesh<int> QuadMesh<T>::buildVertexColors(const Matrix<T>&, const Colormap&)",
                              "The colour map has fewer than 256 entries");
    const int rows = values.getSize1();
    const int columns = values.getSize2();
    // Extremes: the row extremes, reduced (an empty matrix raises there).
    Vector<T> rowMax(static_cast<unsigned int>(rows < 0 ? 0 : rows));
    Vector<T> rowMin(static_cast<unsigned int>(rows < 0 ? 0 : rows));
    for (int l = 0; l < rows; ++l) {
        rowMax[l] = values[l].max();
        rowMin[l] = values[l].min();
    }
    const T hi = rowMax.max();
    const T lo = rowMin.min();

    QuadMesh<int> result(3, rows, columns, 0, 0, false);
    const unsigned char* red = colormap.getRed();
    const unsigned char* green = colormap.getGreen();
    const unsigned char* blue = colormap.getBlue();
    for (int l = 0; l < rows; ++l) {
        for (int i = 0; i < columns; ++i) {
            const T v = values[l][i];
            int k = 0;
            // Equal extremes give no ramp: every value takes entry 0.
            if (hi > lo) {
                if constexpr (ElementTraits<T>::isIntegral) {
                    const long long q = (static_cast<long long>(v) - lo) / (static_cast<long long>(hi) - lo);
                    k = static_cast<int>(q * 255);
                } else {
                    using Wide = typename std::conditional<std::is_same<T, long double>::value, long double, double>::type;
                    const T q = (v - lo) / (hi - lo);
                    const Wide x = std::floor(static_cast<Wide>(q) * Wide(255));
                    // Tested before the conversion: NaN takes entry 0.
                    k = std::isfinite(x) ? static_cast<int>(x < Wide(0) ? Wide(0) : (x > Wide(255) ? Wide(255) : x)) : 0;
                }
            }
            if (k < 0) k = 0;
            if (k > 255) k = 255;
            Vector<int>& colour = result[l].vertex(i);
            colour[0] = red[k];
            colour[1] = green[k];
            colour[2] = blue[k];
        }
    }
    return result;
}

// ----------------------------------------------------- matching and averaging

template <typename T>
unsigned int QuadMesh<T>::findMatch(const QuadMesh<T>& other) const {
    const int h = this->getHeight();
    const int w = getWidth();
    if (h != other.getHeight() || w != other.getWidth())
        throwError<SizeError>("unsigned int QuadMesh::findMatch(const QuadMesh&) const", "Incompatible mesh dimensions");
    if (this->open || other.open)
        throwError<TypeError>("unsigned int QuadMesh<T>::findMatch(const QuadMesh&) const", "Cannot match open meshes");
    requireGrid("unsigned int QuadMesh::findMatch(const QuadMesh&) const");
    other.requireGrid("unsigned int QuadMesh::findMatch(const QuadMesh&) const");
    T best = T(0);
    unsigned int result = 0;
    for (int s = 0; s < w; ++s) {
        T score = T(0);
        for (int l = 0; l < h; ++l) {
            const Curve<T>& mine = (*this)[l];
            const Curve<T>& theirs = other[l];
            for (int k = 0; k < w; ++k)
                score = elem::add(score, mine.vertex((k + s) % w).scalarProduct(theirs.vertex(k)));
        }
        // Ties keep the smaller shift; a NaN score never wins.
        if (s == 0 || score > best) {
            best = score;
            result = static_cast<unsigned int>(s);
        }
    }
    return result;
}

template <typename T>
int QuadMesh<T>::match(const QuadMesh<T>& other) {
    const int s = static_cast<int>(findMatch(other));
    for (int l = 0; l < this->getHeight(); ++l) (*this)[l].setOrigin(s);
    for (QuadMesh<T>* cap : {beginCap, endCap})
        if (cap != nullptr)
            for (int l = 0; l < cap->getHeight(); ++l) (*cap)[l].setOrigin(s);
    return s;
}

template <typename T>
QuadMesh<T> QuadMesh<T>::mean(std::vector<const QuadMesh<T>*>& meshes) {
    QuadMesh<T> result;
    const int n = static_cast<int>(meshes.size());
    if (n == 0) return result;
    for (int k = 0; k < n; ++k)
        if (meshes[k] == nullptr) throwError<UsageError>("QuadMesh<T> QuadMesh<T>::mean(...)", "Null mesh in the list");
    try {
        result = *meshes[0];
        result.detach();
        for (int k = 1; k < n; ++k) result += *meshes[k];
    } catch (const Exception& e) {
        Exception copy(e);
        copy.addWhere("QuadMesh<T> QuadMesh<T>::mean(...)");
        throw copy;
    }
    result /= static_cast<T>(n);
    return result;
}

template <typename T>
Matrix<T> QuadMesh<T>::varianceMap(const QuadMesh<T>& reference, const std::vector<const QuadMesh<T>*>& meshes) {
    const char* where = "Matrix<T> QuadMesh<T>::varianceMap(const QuadMesh&, const std::vector<const QuadMesh<T>*>&)";
    const int h = reference.getHeight();
    const int w = reference.getWidth();
    const int n = static_cast<int>(meshes.size());
    if constexpr (ElementTraits<T>::isIntegral)
        if (n == 0) throwError<SizeError>(where, "No mesh to compare");
    reference.requireGrid(where);
    for (const QuadMesh<T>* mesh : meshes) {
        if (mesh == nullptr) throwError<UsageError>(where, "Null mesh in the list");
        if (mesh->getHeight() < h || mesh->getWidth() < w)
            throwError<SizeError>(where, "A mesh is smaller than the reference");
        for (int l = 0; l < h; ++l) {
            if ((*mesh)[l].getNumVertices() < w) throwError<SizeError>(where, "A mesh is smaller than the reference");
            (*mesh)[l].requireSlots(where);
        }
    }
    Matrix<T> result(static_cast<unsigned int>(h), static_cast<unsigned int>(w));
    result.setZeros();
    for (const QuadMesh<T>* mesh : meshes)
        for (int l = 0; l < h; ++l)
            for (int i = 0; i < w; ++i)
                result[l][i] = elem::add(result[l][i], (*mesh)[l].vertex(i).sdistance(reference[l].vertex(i)));
    const T count = static_cast<T>(n);
    for (int l = 0; l < h; ++l)
        for (int i = 0; i < w; ++i) result[l][i] = result[l][i] / count;
    return result;
}

template <typename T>
QuadMesh<int> QuadMesh<T>::closestPointMap(const QuadMesh<T>& other) const {
    return QuadMesh<int>(CurveStack<T>::closestPointMap(other));
}

#define SHAPEKIT_INSTANTIATE(T) template class QuadMesh<T>;
SHAPEKIT_GEOMETRY_TYPES(SHAPEKIT_INSTANTIATE)
#undef SHAPEKIT_INSTANTIATE
