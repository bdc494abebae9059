/*
 * Keeps a point set as an index list whose entries name slots of a vertex server that holds the
 * coordinates, so several shapes can share one server. Adding vertices grows the server first and
 * the list after, with list room reserved beforehand so nothing can fail once the server has
 * grown. Removal, reversal and rotation touch only the list, and freed slots stay in the server.
 * Reading builds a fresh server and an identity list and commits only after the whole file is
 * parsed. Walks and queries first check, through requireSlots, that every index lies below the
 * server's capacity, and then read slots without further checks.
 */
#include "geometry/vertices.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <ostream>
#include <memory>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <typeinfo>

#include "geometry/textbuffer.h"
#include "shape/fieldreader.h"
#include "shape/shapetext.h"
#include "support/programerror.h"
#include "support/sizeerror.h"
#include "support/usageerror.h"
#include "support/valueerror.h"

namespace {

// Refusal of a vertex or slot count past the int range.
const char* const tooMany = "Vertex count beyond the int range";

}  // namespace

// An empty list passes even without a server. With a server the bound is the capacity, not the
// size, so slots that are reserved but unused still count as held.
template <typename T>
void Vertices<T>::requireSlots(const char* where) const {
    if (!this->server) {
        // Without a server no slot is held.
        if (indexes.size() > 0) Shape<T>::refuseUnservedWalk(where);
    } else if (!indexes.below(this->server->getCapacity())) {
        throwError<UsageError>(where, "The index list names a slot past the vertex server's capacity");
    }
}

template <typename T>
Vertices<T>::Vertices() : Shape<T>() {}

template <typename T>
Vertices<T>::Vertices(int space, int size, int capacity, int growth)
    : Shape<T>(space, size, capacity, growth), indexes(size) {}

template <typename T>
Vertices<T>::Vertices(const Vertices<T>& other) : Shape<T>(other), indexes(other.indexes) {}

template <typename T>
Vertices<T>::Vertices(const std::string& path) : Shape<T>() {
    this->load(path);
}

template <typename T>
Vertices<T>::~Vertices() = default;

template <typename T>
Vertices<T>& Vertices<T>::operator=(const Vertices<T>& other) {
    this->assign(other);
    return *this;
}

// The list is copied before the base assignment, and the copy is swapped in only after that
// assignment succeeds. If the base assignment throws, the index list is left as it was. The
// dynamic_cast throws std::bad_cast when other is not a Vertices.
template <typename T>
void Vertices<T>::assign(const VertexClient<T>& other) {
    if (&other == this) return;
    const Vertices<T>& o = dynamic_cast<const Vertices<T>&>(other);
    IndexList copy(o.indexes);
    VertexClient<T>::assign(o);
    indexes.swap(copy);
}

template <typename T>
Shape<T>* Vertices<T>::clone() const {
    return new Vertices<T>(*this);
}

template <typename T>
void Vertices<T>::refuseNegativeSlot() {
    throwError<ValueError>("void Vertices<T>::setIndex(int, int)", "A server index cannot be negative");
}

// With fill set, last is the largest index the continued run would name. For example, with m = 3,
// a last entry of 7 and n = 5, last is 9. With an empty list the run starts at 0 and ends at n -
// 1. Shrinking, or growing without fill, goes through a plain resize.
template <typename T>
void Vertices<T>::setSize(int n, bool fill) {
    // A negative n is refused by the container (length error), before any change.
    const int m = getNumVertices();
    if (fill && n > m) {
        // The run continues from the last entry; past the largest int it
        // would name negative slots.
        const long long last = m > 0 ? static_cast<long long>(indexes[m - 1]) + (n - m) : n - 1;
        if (last > INT_MAX)
            throwError<ValueError>("void Vertices<T>::setSize(int, bool)",
                                   "The continued server indexes would pass the largest int");
        indexes.extend(n);
    } else {
        indexes.resize(n);
    }
}

// Checks run in order: missing server (UsageError), wrong dimension (SizeError), then a full int
// range (length_error). The new vertex takes slot k, the server's size before growth. pos is not
// range-checked here: insert checks it, and append and prepend pass an end or 0.
template <typename T>
void Vertices<T>::addVertex(int pos, const Vector<T>& v, const char* where) {
    if (!this->server) throwError<UsageError>(where, "This shape has no vertex server");
    if (v.getSize() != this->server->getSpace()) throwError<SizeError>(where, "Incompatible vector dimensions");
    if (indexes.size() == INT_MAX || this->server->getSize() == INT_MAX) throw std::length_error(tooMany);
    const int k = this->server->getSize();
    // Room in the index list first, so that the list update cannot fail once
    // the server has grown. An entry that continues a counting list needs
    // none, and the list keeps counting.
    const bool atEnd = pos == indexes.size();
    if (atEnd)
        indexes.reserveRun(k, 1);
    else
        indexes.reserve(indexes.size() + 1);
    this->server->setSize(k + 1);
    // Straight to the slot's elements, so that nothing is allocated once the
    // server has grown. Elements stay in place when the server grows, so v may
    // be a vertex of this very server.
    if (v.getSize() > 0) std::copy(v.data(), v.data() + v.getSize(), this->server->coordinates(k));
    if (atEnd)
        indexes.appendRun(k, 1);
    else
        indexes.insert(pos, k);
}

template <typename T>
void Vertices<T>::append(const Vector<T>& v) {
    addVertex(getNumVertices(), v, "void Vertices<T>::append(const Vector<T>&)");
}

template <typename T>
void Vertices<T>::prepend(const Vector<T>& v) {
    addVertex(0, v, "void Vertices<T>::prepend(const Vector<T>&)");
}

template <typename T>
void Vertices<T>::insert(int pos, const Vector<T>& v) {
    const char* where = "void Vertices<T>::insert(int, const Vector<T>&)";
    if (pos < 0 || pos > getNumVertices()) throwError<SizeError>(where, "Position out of range");
    addVertex(pos, v, where);
}

// When o shares this server, only its indexes are appended, so both shapes name the same slots and
// no coordinates are copied. An empty o returns before the server checks, so it needs no server.
// Otherwise o's vertices are copied into new slots b through b + c - 1. For example, with a server
// size of 10 and c = 3, they land in slots 10, 11 and 12.
template <typename T>
void Vertices<T>::append(const Vertices<T>& o) {
    const char* where = "void Vertices<T>::append(const Vertices<T>&)";
    const int a = getNumVertices();
    const int c = o.getNumVertices();
    // This bounds the list length. The check at 320 bounds the server size, which can differ from
    // it because slots are never freed.
    if (c > INT_MAX - a) throw std::length_error(tooMany);
    if (o.server == this->server) {
        indexes.append(o.indexes);
        return;
    }
    if (c == 0) return;
    if (!this->server || !o.server) throwError<UsageError>(where, "This shape has no vertex server");
    if (o.getSpace() != this->getSpace()) throwError<SizeError>(where, "Incompatible vector dimensions");
    o.requireSlots(where);
    const int b = this->server->getSize();
    if (c > INT_MAX - b) throw std::length_error(tooMany);
    indexes.reserveRun(b, c);
    this->server->setSize(b + c);
    // Without slot vectors: nothing is allocated once the server has grown.
    const int w = this->server->getWidth();
    if (w > 0)
        for (int j = 0; j < c; ++j) {
            const T* from = o.server->coordinates(o.indexes[j]);
            std::copy(from, from + w, this->server->coordinates(b + j));
        }
    indexes.appendRun(b, c);
}

// Only the list entry goes. The slot keeps its coordinates in the server.
template <typename T>
void Vertices<T>::remove(int i) {
    if (i < 0 || i >= getNumVertices()) throwError<SizeError>("void Vertices<T>::remove(int)", "Position out of range");
    indexes.erase(i, i + 1);
}

// The range is half-open, [first, last). An equal pair is read as the single position first, not
// as an empty range, so remove(2, 2) removes vertex 2.
template <typename T>
void Vertices<T>::remove(int first, int last) {
    if (first == last) {
        remove(first);
        return;
    }
    if (first < 0 || first > last || last > getNumVertices())
        throwError<SizeError>("void Vertices<T>::remove(int, int)", "Position out of range");
    indexes.erase(first, last);
}

template <typename T>
void Vertices<T>::reverse() {
    indexes.reverse();
}

// The shift is taken modulo n. For example, k = 7 with n = 5 rotates by 2. A non-positive k leaves
// the order unchanged.
template <typename T>
void Vertices<T>::setOrigin(int k) {
    const int n = getNumVertices();
    if (k <= 0 || n == 0) return;
    indexes.rotate(k % n);
}

// ---------------------------------------------------------------- file format

template <typename T>
int Vertices<T>::read(std::istream& is) {
    return FieldReader::attempt(is, [&] {
        FieldReader in(is, "int Vertices<T>::read(istream&)");
        const ShapeText::Header header =
            ShapeText::readHeader(in, "Invalid vertex count", ShapeText::vertexCountRemark);
        const int d = header.space;
        const int n = header.count;
        // The count times the dimension is computed in long long so the product cannot overflow
        // int.
        const long long values = static_cast<long long>(n) * d;
        ShapeText::requireIntRange(in, n, d, 0, "Invalid vertex count");
        ShapeText::requireRoom(in, n, d, "Invalid vertex count");

        // Coordinates go to a buffer that grows with what is actually read, not
        // with the count declared; the shape changes only once all is read.
        std::vector<T> coords;
        in.coordinates(values, coords, ShapeText::vertexGroup(d));
        in.finish();

        // A fresh server holds its slots in one block, in slot order.
        std::unique_ptr<VertexServer<T>> fresh(new VertexServer<T>(d, n, 0, 0));
        if (values > 0) std::copy(coords.begin(), coords.end(), fresh->coordinates(0));
        IndexList identity(n);

        FieldReader::beforeCommit(is, *this);
        // Ownership of the fresh server passes to the shape here. The identity list makes position
        // p name slot p.
        this->setServer(*fresh.release());
        indexes.swap(identity);
        return header.type;
    });
}

// Slots are checked before guardedWrite, so a bad index list is refused before anything reaches
// the stream.
template <typename T>
void Vertices<T>::write(std::ostream& os) const {
    const char* where = "void Vertices<T>::write(ostream&) const";
    requireSlots(where);
    ShapeText::guardedWrite(os, where, [&] {
        const int d = this->getSpace();
        const int n = getNumVertices();
        // Held here rather than reached through the closure at every vertex.
        const VertexServer<T>* const server = this->server;
        const IndexList& list = indexes;
        TextBuffer text(os);
        ShapeText::writeHeader(text, static_cast<int>(getShapeType()), d, n);
        for (int p = 0; p < n; ++p) {
            // No coordinates to reach without a space (nor without a server).
            ShapeText::writeVertex(text, d > 0 ? server->coordinates(list[p]) : nullptr, d);
        }
        text.flush();
    });
}

// ---------------------------------------------------------------- iteration

template <typename T>
ConcreteVertexIterator<T>* Vertices<T>::vertexIterator() {
    return new __ConcreteVertexIterator(*this);
}

template <typename T>
ConcreteVertexIterator<T>* Vertices<T>::vertexIterator() const {
    // The walk itself never writes; the const form hands out the same iterator.
    return new __ConcreteVertexIterator(const_cast<Vertices<T>&>(*this));
}

// A point set whose server is missing is left unchecked, because moveTo then treats every position
// as past the end.
template <typename T>
Vertices<T>::__ConcreteVertexIterator::__ConcreteVertexIterator(Vertices<T>& pointSet)
    : pointSet(&pointSet), position(0), on(false), server(nullptr), slot(-1) {
    // Once per walk: the walk reads the slots without a look at the capacity.
    // A point set without a server is walked as one without vertices.
    if (pointSet.server)
        pointSet.requireSlots("Vertices<T>::__ConcreteVertexIterator::__ConcreteVertexIterator(Vertices<T>&)");
    this->vertexLocator.setSize(1);
    moveTo(0);
}

// The position is kept even past the end, so locator still reports it.
template <typename T>
void Vertices<T>::__ConcreteVertexIterator::moveTo(int p) {
    position = p;
    on = p < pointSet->getNumVertices() && pointSet->server;
    // The vertex is fixed here, so that a later change of the list moves
    // neither it nor its slot.
    server = on ? pointSet->server : nullptr;
    slot = on ? pointSet->indexes[p] : -1;
    this->currentVertex = nullptr;
}

// The vector pointer is looked up on first use and kept until the next move, which clears it.
template <typename T>
Vector<T>* Vertices<T>::__ConcreteVertexIterator::current() {
    if (on && !this->currentVertex) this->currentVertex = &(*server)[slot];
    return this->currentVertex;
}

template <typename T>
const Vector<T>* Vertices<T>::__ConcreteVertexIterator::current() const {
    // Looked up without being kept: the iterator itself may be const.
    if (this->currentVertex || !on) return this->currentVertex;
    return &(*server)[slot];
}

template <typename T>
bool Vertices<T>::__ConcreteVertexIterator::currentCoordinates(T*& data, int& size) {
    if (!on) return false;
    data = server->coordinates(slot);
    size = server->getWidth();
    return true;
}

template <typename T>
ConcreteVertexIterator<T>* Vertices<T>::__ConcreteVertexIterator::clone() const {
    return new __ConcreteVertexIterator(*this);
}

template <typename T>
const Vector<unsigned int>& Vertices<T>::__ConcreteVertexIterator::locator() const {
    this->vertexLocator[0] = static_cast<unsigned int>(position);
    return this->vertexLocator;
}

template <typename T>
int Vertices<T>::__ConcreteVertexIterator::currentServerIndex() const {
    return slot;
}

template <typename T>
void Vertices<T>::__ConcreteVertexIterator::operator++(int) {
    ++(*this);
}

// The position stops at INT_MAX instead of wrapping, so the iterator stays past the end.
template <typename T>
void Vertices<T>::__ConcreteVertexIterator::operator++() {
    // Past the end the position keeps growing, short of overflowing.
    moveTo(position < INT_MAX ? position + 1 : position);
}

// The list may have changed since construction, so the slot bound is checked again before a new
// walk.
template <typename T>
void Vertices<T>::__ConcreteVertexIterator::rewind() {
    if (pointSet->server) pointSet->requireSlots("void Vertices<T>::__ConcreteVertexIterator::rewind()");
    moveTo(0);
}

// ---------------------------------------------------------------------------
// Matching and queries

template <typename T>
int Vertices<T>::findMax(int c) const {
    requireSlots("int Vertices<T>::findMax(int) const");
    const int n = this->getNumVertices();
    int best = 0;
    for (int p = 1; p < n; ++p)
        if ((*this)[p][c] > (*this)[best][c]) best = p;
    return best;
}

template <typename T>
int Vertices<T>::findMin(int c) const {
    requireSlots("int Vertices<T>::findMin(int) const");
    const int n = this->getNumVertices();
    int best = 0;
    for (int p = 1; p < n; ++p)
        if ((*this)[p][c] < (*this)[best][c]) best = p;
    return best;
}

// The pair (0, 0) seeds the search and the comparison is strict, so the first pair in scan order
// wins any tie.
template <typename T>
void Vertices<T>::closestPoints(const Vertices<T>& other, int& i, int& j) const {
    const int n = this->getNumVertices();
    const int m = other.getNumVertices();
    const char* where = "void Vertices<T>::closestPoints(const Vertices&,int&,int&) const";
    if (n == 0 || m == 0) throwError<SizeError>(where, "This shape contains no vertex");
    requireSlots(where);
    other.requireSlots(where);
    T best = (*this)[0].sdistance(other[0]);
    i = 0;
    j = 0;
    for (int p = 0; p < n; ++p)
        for (int q = 0; q < m; ++q) {
            const T d = (*this)[p].sdistance(other[q]);
            if (best > d) {
                best = d;
                i = p;
                j = q;
            }
        }
}

// Two empty sets give an empty map. For each vertex the map holds the position of the nearest
// vertex of other, with ties going to the lowest position.
template <typename T>
Vector<int> Vertices<T>::closestPointMap(const Vertices<T>& other) const {
    const int n = this->getNumVertices();
    const int m = other.getNumVertices();
    const char* where = "Vector<int> Vertices<T>::closestPointMap(const Vertices&) const";
    if (m == 0 && n > 0) throwError<SizeError>(where, "This shape contains no vertex");
    requireSlots(where);
    other.requireSlots(where);
    Vector<int> map(static_cast<unsigned int>(n));
    for (int p = 0; p < n; ++p) {
        const Vector<T>& v = (*this)[p];
        int best = 0;
        T bestDistance = v.sdistance(other[0]);
        for (int q = 1; q < m; ++q) {
            const T d = v.sdistance(other[q]);
            if (d < bestDistance) {
                bestDistance = d;
                best = q;
            }
        }
        map[p] = best;
    }
    return map;
}

// For each shift k, the score sums this[(m + k) % n] · other[m] over m. For example, with n = 3
// and k = 1 it sums this[1]·other[0], this[2]·other[1] and this[0]·other[2]. The largest score
// wins, and ties keep the smaller k. Sets of fewer than two vertices return 0.
template <typename T>
int Vertices<T>::findMatch(const Vertices<T>& other) const {
    const int n = this->getNumVertices();
    const char* where = "int Vertices<T>::findMatch(const Vertices&) const";
    if (other.getNumVertices() != n) throwError<SizeError>(where, "Size mismatch");
    requireSlots(where);
    other.requireSlots(where);
    if (n < 2) return 0;
    int best = 0;
    T bestScore = T(0);
    for (int k = 0; k < n; ++k) {
        T score = T(0);
        for (int m = 0; m < n; ++m) score = score + (*this)[(m + k) % n].scalarProduct(other[m]);
        if (k == 0 || score > bestScore) {
            bestScore = score;
            best = k;
        }
    }
    return best;
}

// Rotating by the shift that findMatch chose puts this point set into its best-scoring alignment
// with other.
template <typename T>
void Vertices<T>::match(const Vertices<T>& other) {
    this->setOrigin(findMatch(other));
}

// The integral branch returns an empty vector. Angles are doubled, so a direction and its opposite
// add the same term. For example, (1, 0) and (-1, 0) about the origin double to angles 0 and 2π,
// giving C = 2, W = 2, R = 1 and phi = 0, so the result is (1, 0). R is the length of the mean
// doubled-angle vector, and phi is half its angle. Weighting scales each term by the vertex's
// distance from the origin.
template <typename T>
Vector<T> Vertices<T>::meanDirection(const Vector<T>& origin, bool weighted) const {
    if constexpr (ElementTraits<T>::isIntegral) {
        (void)origin;
        (void)weighted;
        return Vector<T>();
    } else {
        const char* where = "Vector<T> Vertices<T>::meanDirectionVector(...) const";
        if (this->getSpace() != 2) throwError<ProgramError>(where, "Space dimension is not 2");
        requireSlots(where);
        T C = T(0), S = T(0), W = T(0);
        const int n = this->getNumVertices();
        for (int p = 0; p < n; ++p) {
            const Vector<T> v = (*this)[p] - origin;
            const T r = v.norm();
            // A vertex at the origin has no direction.
            if (r == T(0)) continue;
            const T a = T(2) * std::atan2(v[1] / r, v[0] / r);
            if (weighted) {
                S += std::sin(a) * r;
                C += std::cos(a) * r;
                W += r;
            } else {
                S += std::sin(a);
                C += std::cos(a);
                W += T(1);
            }
        }
        Vector<T> result(2);
        // W stays zero only when no vertex lies away from the origin, so both components become
        // NaN.
        if (W == T(0)) {
            result[0] = result[1] = std::numeric_limits<T>::quiet_NaN();
            return result;
        }
        const T Cm = C / W, Sm = S / W;
        const T R = std::sqrt(Cm * Cm + Sm * Sm);
        const T phi = static_cast<T>(0.5) * std::atan2(Sm, Cm);
        result[0] = R * std::cos(phi);
        result[1] = R * std::sin(phi);
        return result;
    }
}

// The centre of gravity returned by cog() serves as the origin.
template <typename T>
Vector<T> Vertices<T>::meanDirection(bool weighted) const {
    const Vector<T> g = this->cog();
    return meanDirection(g, weighted);
}

// The base shape's printout comes first, followed by the vertex count and one index per line.
template <typename T>
void Vertices<T>::print(const std::string& title, std::ostream& os) const {
    Shape<T>::print(title, os);
    os << " Size = " << getNumVertices() << std::endl;
    os << " Indexes = " << std::endl;
    for (int p = 0; p < indexes.size(); ++p) os << "   " << indexes[p] << std::endl;
}

// Vertices is explicitly instantiated for each element type that SHAPEKIT_GEOMETRY_TYPES lists.
#define SHAPEKIT_INSTANTIATE(T) template class Vertices<T>;
SHAPEKIT_GEOMETRY_TYPES(SHAPEKIT_INSTANTIATE)
#undef SHAPEKIT_INSTANTIATE
