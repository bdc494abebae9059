/*
 * Keeps a set's shape pointers and their reference flags in two parallel lists of one length,
 * which each member here grows, shrinks or empties together. Only clear() and the failure path of
 * clone() delete shapes; the other members read entries or hand out pointers that the set still
 * lists. average() passes the work to ShapeRows, which builds the mean shape from entry 0.
 */
#include "shape/shapeset.h"

#include <algorithm>
#include <memory>
#include <unordered_set>

#include "shape/shaperows.h"

template <typename T>
void ShapeSet<T>::addShape(Shape<T>* shape, bool reference) {
    // The flag first, taken back when the entry cannot follow it: a failed
    // allocation leaves both lists as they were, of one length.
    referenceFlags.push_back(reference);
    try {
        shapes.push_back(shape);
    } catch (...) {
        referenceFlags.pop_back();
        throw;
    }
}

template <typename T>
void ShapeSet<T>::removeShape(Shape<T>* shape) {
    // Only the first match is removed; a shape listed twice keeps its later entry.
    const auto it = std::find(shapes.begin(), shapes.end(), shape);
    if (it == shapes.end()) return;
    const auto i = it - shapes.begin();
    shapes.erase(it);
    // The flag is erased at the same index i, so the two lists stay aligned.
    referenceFlags.erase(referenceFlags.begin() + i);
}

template <typename T>
void ShapeSet<T>::clear() {
    // Records what has been deleted so a shape listed twice is deleted once; entries {p, q, p}
    // delete p and q.
    std::unordered_set<Shape<T>*> deleted;
    for (Shape<T>* s : shapes)
        if (s && deleted.insert(s).second) delete s;
    shapes.clear();
    referenceFlags.clear();
}

template <typename T>
int ShapeSet<T>::numVertices() const {
    int total = 0;
    for (const Shape<T>* s : shapes)
        if (s) total += s->getSize();
    return total;
}

template <typename T>
bool ShapeSet<T>::onlyShapeType(ShapeType type) const {
    for (const Shape<T>* s : shapes) {
        if (!s) ShapeRows<T>::refuseNullShape("bool ShapeSet<T>::onlyShapeType(ShapeType) const");
        if (s->getShapeType() != type) return false;
    }
    // Reached only when no entry differs, so an empty set gives false.
    return !shapes.empty();
}

template <typename T>
bool ShapeSet<T>::onlyReference() const {
    for (bool flag : referenceFlags)
        if (!flag) return false;
    return !referenceFlags.empty();
}

template <typename T>
ShapeSet<T> ShapeSet<T>::referenceShapeSet() const {
    ShapeSet<T> result;
    // referenceFlags is read at the index of shapes, which holds because both lists have one
    // length; the result lists the same pointers.
    for (std::size_t i = 0; i < shapes.size(); ++i)
        if (referenceFlags[i]) result.addShape(shapes[i], true);
    return result;
}

template <typename T>
ShapeSet<T>* ShapeSet<T>::clone() const {
    std::unique_ptr<ShapeSet<T>> copy(new ShapeSet<T>(*this));
    // Entries are replaced one by one; if a clone fails, the clones made so
    // far are released and the originals are left alone.
    std::size_t done = 0;
    try {
        // done counts replaced entries; the assignment happens only after clone() returns, so on a
        // throw entry done still holds the original.
        for (; done < copy->shapes.size(); ++done)
            if (copy->shapes[done]) copy->shapes[done] = copy->shapes[done]->clone();
    } catch (...) {
        // Only indices below done hold clones; the original entry tells whether that slot was
        // null.
        for (std::size_t i = 0; i < done; ++i)
            if (shapes[i]) delete copy->shapes[i];
        throw;
    }
    return copy.release();
}

template <typename T>
Shape<T>* ShapeSet<T>::average() const {
    // An empty set returns null before ShapeRows, whose mean needs at least one shape.
    if (getNumShapes() < 1) return nullptr;
    return ShapeRows<T>(*this).meanShape();
}

template <typename T>
void ShapeSet<T>::save(const std::string& dir, bool overwrite) const {
    // "out" becomes "out/", while "out/" and "" stay as they are.
    const std::string prefix = (dir.empty() || dir.back() == '/') ? dir : dir + "/";
    const int n = getNumShapes();
    for (int i = 0; i < n; ++i)
        if (shapes[i]) shapes[i]->save(prefix + name + "-" + shapes[i]->getName(), overwrite);
}

#define SHAPEKIT_INSTANTIATE(T) template class ShapeSet<T>;
SHAPEKIT_GEOMETRY_TYPES(SHAPEKIT_INSTANTIATE)
#undef SHAPEKIT_INSTANTIATE
