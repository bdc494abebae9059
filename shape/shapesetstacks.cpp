// The shape-set members that gather, average, match, compare and register
// stacked shapes.

#include <memory>

#include "geometry/vertices.h"
#include "linalg/vecmatmatrix.h"
#include "linalg/vecmatsquarematrix.h"
#include "shape/shapeset.h"
#include "stack/quadmesh.h"
#include "stack/vertexstack.h"
#include "support/exception.h"
#include "support/sizeerror.h"
#include "support/usageerror.h"

namespace {

const char* const kShorterSet = "The argument set has fewer shapes than this set";
const char* const kNullEntry = "Null shape in the set";

template <typename T>
void checkLength(const ShapeSet<T>& mine, const ShapeSet<T>& other, const char* where) {
    if (other.getNumShapes() < mine.getNumShapes()) throwError<SizeError>(where, kShorterSet);
}

}  // namespace

template <typename T>
VertexStack<T> ShapeSet<T>::asVertexStack() const {
    VertexStack<T> stack;
    const int n = getNumShapes();
    for (int i = 0; i < n; ++i) {
        const Shape<T>* shape = shapes[i];
        if (shape == nullptr) continue;
        if (shape->isComposite())
            stack.append(dynamic_cast<const VertexStack<T>&>(*shape));
        else
            stack.insert(static_cast<unsigned int>(stack.getHeight()), dynamic_cast<const Vertices<T>&>(*shape));
        // Attached shapes follow their owner.
        if (shape->hasExtensions()) stack.append(shape->getExtensions()->asVertexStack());
    }
    return stack;
}

template <typename T>
ShapeSet<T> ShapeSet<T>::computeMean(const std::vector<ShapeSet<T>*>& sets) {
    ShapeSet<T> result;
    result.setName("mean");
    if (sets.empty() || sets[0] == nullptr || sets[0]->getNumShapes() == 0) return result;
    const int count = static_cast<int>(sets.size());
    // Entry b of set i as a quad mesh; null when the set lacks it.
    auto meshAt = [&sets](int i, int b) -> const QuadMesh<T>* {
        const ShapeSet<T>* set = sets[i];
        if (set == nullptr || b >= set->getNumShapes()) return nullptr;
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
            std::unique_ptr<QuadMesh<T>> mean(new QuadMesh<T>(QuadMesh<T>::mean(list)));
            mean->setName(meshAt(first, b)->getName());
            result.addShape(mean.get(), sets[first]->isReference(b));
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
        shifts[i] = 0;
        QuadMesh<T>* mesh = dynamic_cast<QuadMesh<T>*>(shapes[i]);
        const QuadMesh<T>* target = dynamic_cast<const QuadMesh<T>*>(other[i]);
        if (mesh != nullptr && !mesh->isOpen() && target != nullptr) shifts[i] = mesh->match(*target);
    }
    return shifts;
}

#define SHAPEKIT_INSTANTIATE(T)                                                                              \
    template VertexStack<T> ShapeSet<T>::asVertexStack() const;                                              \
    template ShapeSet<T> ShapeSet<T>::computeMean(const std::vector<ShapeSet<T>*>&);                        \
    template Vector<int> ShapeSet<T>::matchSurfaces(const ShapeSet<T>&);
SHAPEKIT_GEOMETRY_TYPES(SHAPEKIT_INSTANTIATE)
#undef SHAPEKIT_INSTANTIATE
