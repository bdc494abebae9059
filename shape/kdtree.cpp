#include "shape/kdtree.h"

#include <cmath>
#include <limits>

#include "shape/shape.h"
#include "shape/vertexiterator.h"
#include "shape/vertexserver.h"
#include "stack/vertexstack.h"
#include "support/elementtraits.h"
#include "support/sizeerror.h"
#include "support/usageerror.h"
#include "support/valueerror.h"

namespace {

// Distance order of the searches: a NaN distance counts as farther than any
// number, so a vertex with a NaN coordinate never hides a real one.
template <typename T>
inline bool nearer(T d, T best) {
    if constexpr (ElementTraits<T>::isReal)
        return d < best || (std::isnan(best) && !std::isnan(d));
    else
        return d < best;
}

// Whether the far side of a split at squared offset bound can hold a vertex
// nearer than best. Written as a negation so that a NaN offset or a NaN best
// searches the far side rather than skipping it.
template <typename T>
inline bool farSideNeeded(T bound, T best) {
    return !(bound >= best);
}

// The smallest number of the form 2^m - 1 above n: enough slots for the
// deepest branch of the tree, which the lower halves make.
int slotCount(int n) {
    long long slots = 1;
    while (slots <= n) slots = 2 * slots + 1;
    return static_cast<int>(slots);
}

// The single-nearest result: the slot of the nearest vertex found and its
// squared distance. Only a strictly nearer vertex replaces it, so among equal
// distances the first found stays.
template <typename T>
struct NearestSlot {
    int best;
    T bestDistance;

    bool wantsFarSide(T bound) const { return farSideNeeded(bound, bestDistance); }
    void offer(int node, T dist) {
        if (nearer(dist, bestDistance)) {
            best = node;
            bestDistance = dist;
        }
    }
};

// The k-nearest result: the server indexes of the k nearest vertices found
// and their squared distances, in ascending order of distance; an index of -1
// marks a free place, and free places are at the end. A vertex goes after
// every entry no farther than itself, so equal distances keep the order they
// were found in, and one at exactly the k-th distance is not taken.
template <typename T>
struct NearestList {
    int* indexes;
    T* distances;
    int k;
    const Vector<int>& nodeIndex;

    // While a place is free every vertex is wanted, whatever its distance.
    bool wantsFarSide(T bound) const { return indexes[k - 1] < 0 || farSideNeeded(bound, distances[k - 1]); }
    void offer(int node, T dist) {
        // A free place takes any vertex, also one at an infinite or NaN
        // distance, so that the result never keeps a free place.
        if (indexes[k - 1] >= 0 && !nearer(dist, distances[k - 1])) return;
        int place = 0;
        while (place < k && indexes[place] >= 0 && !nearer(dist, distances[place])) ++place;
        for (int j = k - 1; j > place; --j) {
            indexes[j] = indexes[j - 1];
            distances[j] = distances[j - 1];
        }
        indexes[place] = nodeIndex[node];
        distances[place] = dist;
    }
};

}  // namespace

template <typename T>
KDTree<T>::KDTree() : shape(nullptr) {}

template <typename T>
KDTree<T>::~KDTree() {}

template <typename T>
void KDTree<T>::setShape(Shape<T>& s) {
    const char* where = "void KDTree<T>::setShape(Shape<T>&)";
    if (s.getSize() == 0) throwError<UsageError>(where, "The shape is empty");
    // The tree reads every vertex through the stack's own server, so every
    // level holding vertices must be on that server.
    if (s.isComposite()) {
        const VertexStack<T>& stack = dynamic_cast<const VertexStack<T>&>(s);
        for (int l = 0; l < stack.getHeight(); ++l)
            if (stack[l].getNumVertices() > 0 && stack[l].getServer() != stack.getServer())
                throwError<UsageError>(where, "The shape is indexed on several servers");
    }
    shape = &s;
}

template <typename T>
void KDTree<T>::build() {
    const char* where = "void KDTree<T>::build()";
    if (shape == nullptr) throwError<UsageError>(where, "No shape has been set");
    const int n = shape->getSize();
    if (n == 0) throwError<UsageError>(where, "The shape is empty");
    if (shape->getServer() == nullptr)
        throwError<UsageError>(where, "The shape has no vertex server");

    treeVertices.setServer(*shape->getServer());
    treeVertices.setSize(n, true);
    {
        VertexIterator<T> it(*shape);
        for (int i = 0; i < n && it.current() != nullptr; ++i, it++)
            treeVertices.setIndex(i, it.currentServerIndex());
    }

    const int d = treeVertices.getSpace();
    const int slots = slotCount(n);
    nodeIndex.setSize(slots);
    nodeAxis.setSize(slots);
    nodeIndex.fill(-1);
    nodeAxis.fill(d);
    try {
        Matrix<T> m;
        initSortMatrix(m);
        rbuild(0, 0, n - 1, m);
    } catch (...) {
        // A half-filled tree would send the searches to slot -1: leave the
        // tree unbuilt instead.
        nodeIndex.setSize(0);
        nodeAxis.setSize(0);
        throw;
    }
}

template <typename T>
void KDTree<T>::initSortMatrix(Matrix<T>& m) {
    const char* where = "void KDTree<T>::initSortMatrix(Matrix<T>&)";
    const int n = treeVertices.getSize();
    const int d = treeVertices.getSpace();
    m.setSize(n, d + 1);
    VertexIterator<T> it(*shape);
    for (int i = 0; i < n && it.current() != nullptr; ++i, it++) {
        const Vector<T>& v = *it.current();
        if (v.getSize() != d)
            throwError<SizeError>(where, "A vertex does not have the space dimension");
        const int index = treeVertices.getIndex(i);
        const T key = static_cast<T>(index);
        // The index travels through T; float holds integers exactly only up
        // to 2^24. Compared in long double, which holds both exactly.
        if (static_cast<long double>(key) != static_cast<long double>(index))
            throwError<SizeError>(where, "Server index too large for the coordinate type");
        Vector<T>& row = m[i];
        row[0] = key;
        for (int j = 0; j < d; ++j) row[j + 1] = v[j];
    }
}

template <typename T>
int KDTree<T>::maxExtensionAxis(int first, int last, const Matrix<T>& m) {
    const int d = treeVertices.getSpace();
    Vector<T> lo(static_cast<unsigned int>(d));
    Vector<T> hi(static_cast<unsigned int>(d));
    for (int j = 0; j < d; ++j) lo[j] = hi[j] = m[first][j + 1];
    for (int i = first + 1; i <= last; ++i) {
        const Vector<T>& row = m[i];
        for (int j = 0; j < d; ++j) {
            const T x = row[j + 1];
            if (x > hi[j])
                hi[j] = x;
            else if (x < lo[j])
                lo[j] = x;
        }
    }
    return (hi - lo).maxPos();
}

template <typename T>
void KDTree<T>::rbuild(int node, int first, int last, Matrix<T>& m) {
    // The upper part is handled by the loop, the lower part by recursion, so
    // the recursion depth stays at the tree height.
    for (;;) {
        const int count = last - first + 1;
        const int a = maxExtensionAxis(first, last, m);
        m.sortRows(first, last, a + 1);
        const int c = (count % 2 == 1) ? first + (count - 1) / 2 : first + count / 2;
        nodeIndex[node] = static_cast<int>(m[c][0]);
        nodeAxis[node] = a;

        const int left = 2 * node + 1;
        const int right = 2 * node + 2;
        if (c - first >= 2)
            rbuild(left, first, c - 1, m);
        else if (c - first == 1)
            nodeIndex[left] = static_cast<int>(m[first][0]);

        if (last - c >= 2) {
            node = right;
            first = c + 1;
            continue;
        }
        if (last - c == 1) nodeIndex[right] = static_cast<int>(m[last][0]);
        return;
    }
}

template <typename T>
const Vector<T>& KDTree<T>::nodeVertex(int node) const {
    return (*treeVertices.getServer())[nodeIndex[node]];
}

template <typename T>
template <class Results>
void KDTree<T>::search(Results& results, int node, const Vector<T>& p) const {
    const Vector<T>& v = nodeVertex(node);
    const int a = nodeAxis[node];
    const int d = treeVertices.getSpace();
    const int left = 2 * node + 1;
    const int right = 2 * node + 2;
    if (a < d && nodeIndex[left] >= 0) {
        const T diff = elem::sub(p[a], v[a]);
        const T bound = elem::mul(diff, diff);
        if (diff < T(0)) {
            search(results, left, p);
            if (results.wantsFarSide(bound) && nodeIndex[right] >= 0) search(results, right, p);
        } else {
            if (nodeIndex[right] >= 0) search(results, right, p);
            if (results.wantsFarSide(bound)) search(results, left, p);
        }
    }
    results.offer(node, v.sdistance(p));
}

template <typename T>
void KDTree<T>::nearestNeighbour(int& best, T& bestDistance, int node, const Vector<T>& p) const {
    NearestSlot<T> results{best, bestDistance};
    search(results, node, p);
    best = results.best;
    bestDistance = results.bestDistance;
}

template <typename T>
void KDTree<T>::checkBuilt(const char* where) const {
    if (nodeIndex.getSize() == 0 || treeVertices.getServer() == nullptr)
        throwError<UsageError>(where, "The tree has not been built");
}

template <typename T>
void KDTree<T>::checkPoint(const Vector<T>& p) const {
    // The searches read p[axis] before they measure a distance, so the size
    // is checked first, with the distance's own error.
    if (p.getSize() != treeVertices.getSpace()) vectorerrors::refuseSdistance();
}

template <typename T>
const Vector<T>& KDTree<T>::nearestVertex(const Vector<T>& p) const {
    checkBuilt("const Vector<T>& KDTree<T>::nearestVertex(const Vector<T>&) const");
    checkPoint(p);
    int best = 0;
    T bestDistance = nodeVertex(0).sdistance(p);
    nearestNeighbour(best, bestDistance, 0, p);
    return nodeVertex(best);
}

template <typename T>
void KDTree<T>::kNearestNeighbours(Vector<int>& indexes, Vector<T>& distances, int node, const Vector<T>& p,
                                   int k) const {
    NearestList<T> results{indexes.data(), distances.data(), k, nodeIndex};
    search(results, node, p);
}

template <typename T>
void KDTree<T>::nearestVertices(Vertices<T>& result, const Vector<T>& p, int k) {
    const char* where = "void KDTree<T>::nearestVertices(Vertices<T>&, const Vector<T>&, int)";
    checkBuilt(where);
    if (k < 1 || k > treeVertices.getSize())
        throwError<ValueError>(where, "The number of vertices asked for is out of range");
    checkPoint(p);
    Vector<int> indexes(static_cast<unsigned int>(k));
    Vector<T> distances(static_cast<unsigned int>(k));
    indexes.fill(-1);
    distances.fill(std::numeric_limits<T>::max());
    kNearestNeighbours(indexes, distances, 0, p, k);

    result.setSize(k, true);
    result.setServer(*treeVertices.getServer());
    for (int i = 0; i < k; ++i) result.setIndex(i, indexes[i]);
}

#define SHAPEKIT_INSTANTIATE_KDTREE(T) template class KDTree<T>;
SHAPEKIT_GEOMETRY_TYPES(SHAPEKIT_INSTANTIATE_KDTREE)
#undef SHAPEKIT_INSTANTIATE_KDTREE
