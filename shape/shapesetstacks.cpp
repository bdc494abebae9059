// The shape-set members that gather, average, match, compare and register
// stacked shapes.

#include <memory>

#include "geometry/vertices.h"
#include "linalg/vecmatmatrix.h"
#include "linalg/vecmatsquarematrix.h"
#include "shape/extensionwalk.h"
#include "shape/shapeset.h"
#include "stack/quadmesh.h"
#include "stack/vertexstack.h"
#include "support/exception.h"
#include "support/sizeerror.h"
#include "support/usageerror.h"

namespace {

// Messages for the refusals below; the signature passed with each names the member that raised it.
const char* const kShorterSet = "The argument set has fewer shapes than this set";
const char* const kNullEntry = "Null shape in the set";

// Every non-null entry appended as a vertex stack, levels sharing the
// entries' servers.
template <typename T>
VertexStack<T> gather(const ShapeSet<T>& set) {
    // Null entries are skipped, so the levels come from the non-null entries in order; a non-null
    // entry that is not a vertex stack raises std::bad_cast from the reference cast.
    VertexStack<T> stack;
    for (int i = 0; i < set.getNumShapes(); ++i)
        if (set[i] != nullptr) stack.append(dynamic_cast<const VertexStack<T>&>(*set[i]));
    return stack;
}

template <typename T>
void checkLength(const ShapeSet<T>& mine, const ShapeSet<T>& other, const char* where) {
    // Only a shorter other set is refused; a longer one passes, and callers loop over this set's
    // count, so its extra entries are ignored.
    if (other.getNumShapes() < mine.getNumShapes()) throwError<SizeError>(where, kShorterSet);
}

// Entry i of result (n entries) is f applied to entries i of mine and other;
// a shorter other set or a null entry on either side is refused.
template <typename Result, typename T, typename F>
void eachPair(const ShapeSet<T>& mine, const ShapeSet<T>& other, const char* where, Result& result, F f) {
    checkLength(mine, other, where);
    for (int i = 0; i < mine.getNumShapes(); ++i) {
        // Checked per pair as the loop goes, so entries before i are already written into result
        // when it throws.
        if (mine[i] == nullptr || other[i] == nullptr) throwError<UsageError>(where, kNullEntry);
        // result must already hold n elements; each caller sizes it before the call.
        result[i] = f(*mine[i], *other[i]);
    }
}

}  // namespace

template <typename T>
VertexStack<T> ShapeSet<T>::asVertexStack() const {
    // Attached shapes follow their owner, walked without recursion: a chain
    // of extensions may be longer than the call stack holds.
    extensionwalk::requireNoLoop(*this, "VertexStack<T> ShapeSet<T>::asVertexStack() const");
    VertexStack<T> stack;
    extensionwalk::visitListed(*this, [&stack](const Shape<T>& shape) {
        // A composite entry brings all its levels through append; any other shape becomes one
        // level inserted at index getHeight(), that is, at the end.
        if (shape.isComposite())
            stack.append(dynamic_cast<const VertexStack<T>&>(shape));
        else
            stack.insert(static_cast<unsigned int>(stack.getHeight()), dynamic_cast<const Vertices<T>&>(shape));
    });
    return stack;
}

template <typename T>
ShapeSet<T> ShapeSet<T>::computeMean(const std::vector<ShapeSet<T>*>& sets) {
    ShapeSet<T> result;
    result.setName("mean");
    // No sets, a null first set or an empty first set gives the empty set named "mean"; the entry
    // count follows sets[0] only, so later entries of longer sets are not averaged.
    if (sets.empty() || sets[0] == nullptr || sets[0]->getNumShapes() == 0) return result;
    const int count = static_cast<int>(sets.size());
    // Entry b of set i as a quad mesh; null when the set lacks it.
    auto meshAt = [&sets](int i, int b) -> const QuadMesh<T>* {
        const ShapeSet<T>* set = sets[i];
        if (set == nullptr || b >= set->getNumShapes()) return nullptr;
        // dynamic_cast yields null for a null entry and for a non-mesh alike, so both count as
        // absent.
        return dynamic_cast<const QuadMesh<T>*>((*set)[b]);
    };
    try {
        for (int b = 0; b < sets[0]->getNumShapes(); ++b) {
            int first = 0;
            while (first < count && meshAt(first, b) == nullptr) ++first;
            if (first == count) {
                result.addShape(nullptr, false);
                continue;
            }
            std::vector<const QuadMesh<T>*> list;
            for (int j = first; j < count; ++j)
                if (const QuadMesh<T>* mesh = meshAt(j, b)) list.push_back(mesh);
            // The unique_ptr owns the new mean until addShape has stored it, so a throwing
            // addShape does not leak it.
            std::unique_ptr<QuadMesh<T>> mean(new QuadMesh<T>(QuadMesh<T>::mean(list)));
            mean->setName(meshAt(first, b)->getName());
            result.addShape(mean.get(), sets[first]->isReference(b));
            // Released only after addShape succeeded; from here result lists it, and the catch's
            // clear() would delete it.
            mean.release();
        }
    } catch (...) {
        // The means made so far belong to nobody else.
        result.clear();
        throw;
    }
    return result;
}

template <typename T>
Vector<int> ShapeSet<T>::matchSurfaces(const ShapeSet<T>& other) {
    const int n = getNumShapes();
    checkLength(*this, other, "Vector<int> ShapeSet<T>::matchSurfaces(const ShapeSet&)");
    Vector<int> shifts(static_cast<unsigned int>(n));
    for (int i = 0; i < n; ++i) {
        // Each element starts at 0, so entries that are not matched report 0.
        shifts[i] = 0;
        QuadMesh<T>* mesh = dynamic_cast<QuadMesh<T>*>(shapes[i]);
        const QuadMesh<T>* target = dynamic_cast<const QuadMesh<T>*>(other[i]);
        // match changes the mesh of this set; only a closed mesh paired with a mesh target is
        // matched.
        if (mesh != nullptr && !mesh->isOpen() && target != nullptr) shifts[i] = mesh->match(*target);
    }
    return shifts;
}

template <typename T>
Vector<T> ShapeSet<T>::rmsDistances(const ShapeSet<T>& set) const {
    Vector<T> result(static_cast<unsigned int>(getNumShapes()));
    eachPair(*this, set, "Vector<T> ShapeSet<T>::rmsDistances(const ShapeSet&) const", result,
             [](const Shape<T>& a, const Shape<T>& b) { return a.rmsDistance(b); });
    return result;
}

template <typename T>
std::vector<Vector<T>> ShapeSet<T>::squareDistances(const ShapeSet<T>& set) const {
    std::vector<Vector<T>> result(static_cast<std::size_t>(getNumShapes()));
    eachPair(*this, set, "std::vector<Vector<T> > ShapeSet<T>::squareDistances(const ShapeSet&) const", result,
             [](const Shape<T>& a, const Shape<T>& b) { return a.squareDistances(b); });
    return result;
}

template <typename T>
std::vector<Matrix<T>> ShapeSet<T>::sdistance(const ShapeSet<T>& set) const {
    const char* where = "std::vector<Matrix<T> > ShapeSet<T>::sdistance(const ShapeSet&) const";
    const int n = getNumShapes();
    checkLength(*this, set, where);
    std::vector<Matrix<T>> result(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        const QuadMesh<T>* a = dynamic_cast<const QuadMesh<T>*>(shapes[i]);
        const QuadMesh<T>* b = dynamic_cast<const QuadMesh<T>*>(set[i]);
        // A pair that is not two meshes leaves result[i] as a default, empty matrix.
        if (a == nullptr || b == nullptr) continue;
        const int h = a->getHeight();
        const int w = a->getWidth();
        if (b->getHeight() < h) throwError<SizeError>(where, "A mesh of the argument set is smaller");
        // Dimensions come from this set's mesh: the other needs at least h levels, and each level
        // of both meshes at least w vertices, all checked before any element is written.
        for (int j = 0; j < h; ++j)
            if ((*b)[j].getNumVertices() < w || (*a)[j].getNumVertices() < w)
                throwError<SizeError>(where, "A mesh of the argument set is smaller");
        result[i].setSize(h, w);
        for (int j = 0; j < h; ++j)
            for (int k = 0; k < w; ++k) result[i][j][k] = (*a)[j][k].sdistance((*b)[j][k]);
    }
    return result;
}

template <typename T>
std::vector<std::vector<Vector<unsigned int>>> ShapeSet<T>::nearestNeighbors(const ShapeSet<T>& set) const {
    const int n = getNumShapes();
    checkLength(*this, set,
                "std::vector<std::vector<Vector<unsigned int> > > ShapeSet<T>::nearestNeighbors(const ShapeSet&) const");
    std::vector<std::vector<Vector<unsigned int>>> result(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i)
        if (shapes[i] != nullptr && set[i] != nullptr) result[i] = shapes[i]->nearestNeighbors(*set[i]);
    return result;
}

template <typename T>
void ShapeSet<T>::computePAT(Vector<T>& t, SquareMatrix<T>& R) const {
    // gather raises std::bad_cast for a non-null entry that is not a vertex stack.
    gather(*this).computePAT(t, R);
}

template <typename T>
void ShapeSet<T>::applyPAT() {
    Vector<T> t;
    SquareMatrix<T> R;
    // The transformation is computed over the whole set before any entry moves, so each entry gets
    // the same t and R, translated first and then multiplied; a shape listed twice is moved twice.
    computePAT(t, R);
    for (Shape<T>* shape : shapes) {
        if (shape == nullptr) continue;
        shape->translate(t);
        shape->multiply(R);
    }
}

template <typename T>
void ShapeSet<T>::computeLSRegistration(const ShapeSet<T>& set, Vector<T>& t, SquareMatrix<T>& R) const {
    // Both sides are gathered the same way, and computeLSRegistration pairs their vertices in
    // stack order.
    const VertexStack<T> a = gather(*this);
    const VertexStack<T> b = gather(set);
    a.computeLSRegistration(t, R, b);
}

template <typename T>
void ShapeSet<T>::computeICPLSRegistration(const ShapeSet<T>& set, Vector<T>& t, SquareMatrix<T>& R) const {
    const char* where = "void ShapeSet<T>::computeICPLSRegistration(const ShapeSet&,Vector<T>&,SquareMatrix<T>&) const";
    const int n = getNumShapes();
    checkLength(*this, set, where);
    // Every entry is checked before anything is stacked, so a null entry raises with nothing
    // gathered.
    for (int i = 0; i < n; ++i)
        if (shapes[i] == nullptr || set[i] == nullptr) throwError<UsageError>(where, kNullEntry);
    VertexStack<T> a;
    std::vector<Vector<unsigned int>> pairs;
    unsigned int offset = 0;
    for (int i = 0; i < n; ++i) {
        a.append(dynamic_cast<const VertexStack<T>&>(*shapes[i]));
        const VertexStack<T>& target = dynamic_cast<const VertexStack<T>&>(*set[i]);
        // Locators pair the vertices of entry i with their nearest vertices in target.
        std::vector<Vector<unsigned int>> nearest = shapes[i]->nearestNeighbors(target);
        // Locators address the entry's own levels; in the gathered stack its
        // levels start after those of the entries before it.
        for (Vector<unsigned int>& locator : nearest) {
            locator[0] += offset;
            pairs.push_back(locator);
        }
        // Each target adds its height, matching the level order of gather(set) below; targets of
        // heights 3 and 2 put entry 1's locators at levels 3 and 4.
        offset += static_cast<unsigned int>(target.getHeight());
    }
    // Every entry of set is non-null here, so this stack holds exactly the targets, in the order
    // the offsets assumed.
    const VertexStack<T> b = gather(set);
    // The explicit pairs replace pairing in order, so the two stacks need not have equal vertex
    // counts.
    a.computeLSRegistration(t, R, b, pairs);
}

#define SHAPEKIT_INSTANTIATE(T)                                                                              \
    template VertexStack<T> ShapeSet<T>::asVertexStack() const;                                              \
    template ShapeSet<T> ShapeSet<T>::computeMean(const std::vector<ShapeSet<T>*>&);                        \
    template Vector<int> ShapeSet<T>::matchSurfaces(const ShapeSet<T>&);                                     \
    template Vector<T> ShapeSet<T>::rmsDistances(const ShapeSet<T>&) const;                                  \
    template std::vector<Vector<T>> ShapeSet<T>::squareDistances(const ShapeSet<T>&) const;                  \
    template std::vector<Matrix<T>> ShapeSet<T>::sdistance(const ShapeSet<T>&) const;                        \
    template std::vector<std::vector<Vector<unsigned int>>> ShapeSet<T>::nearestNeighbors(const ShapeSet<T>&) \
        const;                                                                                               \
    template void ShapeSet<T>::computePAT(Vector<T>&, SquareMatrix<T>&) const;                               \
    template void ShapeSet<T>::applyPAT();                                                                   \
    template void ShapeSet<T>::computeLSRegistration(const ShapeSet<T>&, Vector<T>&, SquareMatrix<T>&) const; \
    template void ShapeSet<T>::computeICPLSRegistration(const ShapeSet<T>&, Vector<T>&, SquareMatrix<T>&) const;
SHAPEKIT_GEOMETRY_TYPES(SHAPEKIT_INSTANTIATE)
#undef SHAPEKIT_INSTANTIATE
