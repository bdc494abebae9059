#ifndef SHAPEKIT_SHAPE_EXTENSIONWALK_H
#define SHAPEKIT_SHAPE_EXTENSIONWALK_H

#include <unordered_map>
#include <vector>

#include "shape/shape.h"
#include "shape/shapeset.h"
#include "support/exception.h"
#include "support/usageerror.h"

// Walks through extension sets: the shapes a set lists, the shapes their
// extension sets list, and so on. Nothing stops a set from listing a shape
// that lists it back, nor a chain of extensions from being longer than a
// call stack holds, so every walk keeps its path in a vector of its own.
// Internal to the shape library.
namespace extensionwalk {

// A set on the path of a walk, the next of its entries to take, and the
// shape whose extension set it is (null for the set the walk starts from).
template <typename T>
struct Step {
    const ShapeSet<T>* set;
    int next;
    const Shape<T>* owner;
};

// The extension set of shape when it lists something, else null.
template <typename T>
const ShapeSet<T>* listedBy(const Shape<T>& shape) {
    return shape.hasExtensions() ? shape.getExtensions() : nullptr;
}

// Depth first from the entries of set, entering each shape once: met(shape,
// onPath) is called for every non-null entry reached, onPath telling whether
// that shape is on the path that reached it; a shape met for the first time
// is then entered, its own entries taken before the next entry of the set
// that listed it. Stops and returns true as soon as met does. Linear in the
// shapes and entries reached, however the sets share or loop.
template <typename T, class Met>
bool search(const ShapeSet<T>& set, Met met) {
    // true while a shape is on the path, false once all below it is done.
    std::unordered_map<const Shape<T>*, bool> onPath;
    std::vector<Step<T>> path{{&set, 0, nullptr}};
    while (!path.empty()) {
        Step<T>& top = path.back();
        if (top.next >= top.set->getSize()) {
            if (top.owner != nullptr) onPath[top.owner] = false;
            path.pop_back();
            continue;
        }
        const Shape<T>* s = (*top.set)[top.next++];
        if (s == nullptr) continue;
        const auto known = onPath.find(s);
        if (met(*s, known != onPath.end() && known->second)) return true;
        if (known != onPath.end()) continue;
        const ShapeSet<T>* listed = listedBy(*s);
        onPath.emplace(s, listed != nullptr);
        if (listed != nullptr) path.push_back({listed, 0, s});
    }
    return false;
}

// Whether the extension sets reached from the entries of set lead back to a
// shape on the path that reached it: a walk through them would never end.
template <typename T>
bool loops(const ShapeSet<T>& set) {
    return search(set, [](const Shape<T>&, bool onPath) { return onPath; });
}

// Whether target is the shape from itself or is reached from its extension
// set.
template <typename T>
bool reaches(const Shape<T>& from, const Shape<T>& target) {
    if (&from == &target) return true;
    const ShapeSet<T>* listed = listedBy(from);
    return listed != nullptr && search(*listed, [&](const Shape<T>& s, bool) { return &s == &target; });
}

// UsageError "The extension sets lead back to a shape they extend", with the
// signature where, when the sets that set leads to loop: a walk through
// them would never end.
template <typename T>
void requireNoLoop(const ShapeSet<T>& set, const char* where) {
    if (loops(set)) throwError<UsageError>(where, "The extension sets lead back to a shape they extend");
}

// Calls visit(shape) for every non-null entry of set, in entry order, each
// followed by the shapes its extension set leads to, walked the same way: a
// shape listed twice, or reached through two sets, is visited each time.
// The sets must not loop (requireNoLoop).
template <typename T, class Visit>
void visitListed(const ShapeSet<T>& set, Visit visit) {
    std::vector<Step<T>> path{{&set, 0, nullptr}};
    while (!path.empty()) {
        Step<T>& top = path.back();
        if (top.next >= top.set->getSize()) {
            path.pop_back();
            continue;
        }
        Shape<T>* s = (*top.set)[top.next++];
        if (s == nullptr) continue;
        visit(*s);
        if (const ShapeSet<T>* listed = listedBy<T>(*s)) path.push_back({listed, 0, s});
    }
}

}  // namespace extensionwalk

#endif
