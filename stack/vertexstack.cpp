/*
 * Keeps a stack as an ordered list of owned levels, each a vertex list whose entries index slots
 * of a vertex server that the stack also references. Construction, assignment and the reader build
 * every new level in temporaries first and swap them in only at the end, so a failure leaves the
 * old levels in place. detach, cat and closestPointMap visit the levels in order and number their
 * vertices consecutively across them, so that slot k follows the last vertex of the previous
 * level. The text format holds a header followed by, per level, a vertex count and its
 * coordinates. The nested iterator walks one level at a time through a per-level walker, skips
 * levels without vertices, and reports (level, position) as its locator.
 */
#include "stack/vertexstack.h"

#include <algorithm>
#include <climits>
#include <memory>

#include "geometry/textbuffer.h"
#include "shape/fieldreader.h"
#include "shape/shapetext.h"
#include "shape/vertexserver.h"
#include "support/elementtraits.h"
#include "support/exception.h"
#include "support/sizeerror.h"
#include "support/valueerror.h"

namespace {

// Level count of the sized constructor, refused before any server exists.
int stackSlots(int height, int width) {
    // Both factors are checked before the product is formed; the product is taken in long long, so
    // for example 50000 by 50000 gives 2.5e9, which is refused as too large instead of wrapping to
    // a negative int.
    if (height < 0 || width < 0)
        throwError<ValueError>("VertexStack<T>::VertexStack(const int,const int,const int,const int,const int)",
                               "Negative stack height or width");
    const long long n = static_cast<long long>(height) * width;
    if (n > INT_MAX)
        throwError<ValueError>("VertexStack<T>::VertexStack(const int,const int,const int,const int,const int)",
                               "Stack too large");
    return static_cast<int>(n);
}

}  // namespace

// ------------------------------------------------------------ construction

template <typename T>
VertexStack<T>::VertexStack() : Shape<T>() {}

// The Shape base receives height * width slots. buildLevels then points level j at slots j * width
// to j * width + width - 1; for example, height 2 and width 3 give levels {0, 1, 2} and {3, 4, 5}.
template <typename T>
VertexStack<T>::VertexStack(int space, int height, int width, int capacity, int growth)
    : Shape<T>(space, stackSlots(height, width), capacity, growth) {
    // Plain point sets here: a subclass is not constructed yet.
    buildLevels(height, width);
}

// Sizes the server exactly as the sized constructor does but makes no levels, leaving the level
// list empty.
template <typename T>
VertexStack<T>::VertexStack(int space, int height, int width, int capacity, int growth, NoLevels)
    : Shape<T>(space, stackSlots(height, width), capacity, growth) {}

template <typename T>
void VertexStack<T>::buildLevels(int height, int width) {
    for (int j = 0; j < height; ++j) {
        // Each level stays owned by the unique_ptr until push_back has succeeded, so a failing
        // push frees it instead of leaking it.
        std::unique_ptr<Vertices<T>> level(newLevel());
        level->setServer(*this->server);
        level->setSize(width, true);
        for (int i = 0; i < width; ++i) level->setIndex(i, j * width + i);
        levels.push_back(level.get());
        level.release();
    }
}

template <typename T>
VertexStack<T>::VertexStack(const std::string& path) : Shape<T>() {
    this->load(path);
}

// The level list starts empty here, so the assignment only adds copies of other's levels and has
// nothing of its own to release.
template <typename T>
VertexStack<T>::VertexStack(const VertexStack<T>& other) : Shape<T>(other) {
    *this = other;
}

template <typename T>
VertexStack<T>::~VertexStack() {
    for (Vertices<T>* level : levels) delete level;
}

template <typename T>
VertexStack<T>& VertexStack<T>::operator=(const VertexStack<T>& other) {
    this->assign(other);
    return *this;
}

template <typename T>
void VertexStack<T>::assign(const VertexClient<T>& other) {
    // A reference dynamic_cast throws std::bad_cast when other is not a vertex stack;
    // self-assignment returns before any level is touched.
    const VertexStack<T>& o = dynamic_cast<const VertexStack<T>&>(other);
    if (&o == this) return;
    // The new levels are made before anything is released, so a failure
    // leaves the stack as it was.
    std::vector<std::unique_ptr<Vertices<T>>> fresh;
    fresh.reserve(o.levels.size());
    for (const Vertices<T>* source : o.levels) {
        std::unique_ptr<Vertices<T>> level(newLevel());
        *level = *source;
        fresh.push_back(std::move(level));
    }
    // Listed while fresh still owns them: listing may fail.
    std::deque<Vertices<T>*> list;
    for (const auto& level : fresh) list.push_back(level.get());
    // The base part is assigned only once every level copy exists; if it throws, fresh deletes the
    // copies and the old levels remain.
    VertexClient<T>::assign(other);
    for (auto& level : fresh) level.release();
    // After the swap, list holds the old levels, which the stack no longer references and which
    // are deleted next.
    levels.swap(list);
    for (Vertices<T>* level : list) delete level;
}

template <typename T>
VertexStack<T>* VertexStack<T>::clone() const {
    return new VertexStack<T>(*this);
}

template <typename T>
void VertexStack<T>::detach() {
    // c counts the stack's own reference plus one per level that sits on the stack's server. For
    // example, with 3 levels all on the server and 4 references, nothing moves; a fifth reference
    // held elsewhere, or one level on another server, forces the gather.
    const int h = getHeight();
    if (this->server != nullptr) {
        int c = 1;
        for (int i = 0; i < h; ++i)
            if (levels[i]->getServer() == this->server) ++c;
        if (this->server->getRefs() == c && c == h + 1) return;
    }
    // One server holds one length of vertex: levels of another are refused
    // before anything moves.
    requireOneDimension("void VertexStack<T>::detach()");
    requireLevelSlots("void VertexStack<T>::detach()");
    // A stack without a server is gathered as well: its levels end on one
    // new server that the stack shares.
    VertexServer<T>* fresh = new VertexServer<T>(getSpace(), getNumVertices(), 0, 0);
    fresh->ref();  // held while the levels move
    struct Hold {
        VertexServer<T>* server;
        ~Hold() { server->deref(); }
    } hold{fresh};
    // k runs across all levels, so level 0 fills slots 0 to n0 - 1, level 1 continues from slot
    // n0, and so on. Each vertex is read before its index changes, and the level keeps its old
    // server until its loop ends.
    int k = 0;
    for (Vertices<T>* level : levels) {
        const int n = level->getNumVertices();
        for (int j = 0; j < n; ++j, ++k) {
            (*fresh)[k] = level->vertex(j);
            level->setIndex(j, k);
        }
        level->setServer(*fresh);
    }
    this->setServer(*fresh);
}

template <typename T>
bool VertexStack<T>::levelsHaveWidth(int width) const {
    // Every slot of a server has the server's width: one check a level.
    for (const Vertices<T>* level : levels) {
        // A level without vertices needs no server and is skipped; a level with vertices but
        // without a server fails the check.
        if (level->getNumVertices() == 0) continue;
        const VertexServer<T>* s = level->getServer();
        if (s == nullptr || s->getWidth() != width) return false;
    }
    return true;
}

template <typename T>
void VertexStack<T>::requireOneDimension(const char* where) const {
    const int space = getSpace();
    // A negative space is checked as width 0.
    if (!levelsHaveWidth(space > 0 ? space : 0))
        throwError<SizeError>(where, "A level's space dimension differs from the stack's");
}

template <typename T>
void VertexStack<T>::requireLevelSlots(const char* where) const {
    for (const Vertices<T>* level : levels) level->requireSlots(where);
}

// ----------------------------------------------------------------- queries

template <typename T>
int VertexStack<T>::getSpace() const {
    // The space comes from the stack's server, otherwise from the first level, otherwise it is 0.
    if (this->server != nullptr) return this->server->getSpace();
    if (!levels.empty()) return levels[0]->getSpace();
    return 0;
}

template <typename T>
int VertexStack<T>::getNumVertices() const {
    int n = 0;
    for (const Vertices<T>* level : levels) n += level->getSize();
    return n;
}

template <typename T>
Vertices<T> VertexStack<T>::cat() const {
    // Both checks run before the result is allocated; vertices are laid out in the same
    // consecutive order that detach uses.
    requireOneDimension("Vertices<T> VertexStack<T>::cat() const");
    requireLevelSlots("Vertices<T> VertexStack<T>::cat() const");
    Vertices<T> result(getSpace(), getNumVertices(), 0, 0);
    int k = 0;
    for (const Vertices<T>* level : levels) {
        const int n = level->getNumVertices();
        for (int j = 0; j < n; ++j, ++k) result.vertex(k) = level->vertex(j);
    }
    return result;
}

template <typename T>
VertexStack<int> VertexStack<T>::closestPointMap(const VertexStack<T>& other) const {
    const char* where = "VertexStack<int> VertexStack<T>::closestPointMap(const VertexStack&) const";
    const int n = getNumVertices();
    const int h = getHeight();
    // The search below starts from other's first vertex, so that vertex must exist whenever this
    // stack has anything to match; an empty stack needs none.
    if (n > 0 && (other.levels.empty() || other.levels[0]->getNumVertices() == 0))
        throwError<SizeError>(where, "The other stack has no first vertex");
    // Every vertex of both stacks is read.
    requireLevelSlots(where);
    other.requireLevelSlots(where);
    // Each result entry is a 2-vector (level, position) in other, stored in the same consecutive
    // slot order as cat.
    VertexStack<int> result(2, h, 0, n, 0);
    // The entries occupy slots 0 to n - 1, so they are counted as in use.
    result.getServer()->setSize(n);
    Vector<unsigned int> locator(2);
    int k = 0;
    for (int l = 0; l < h; ++l) {
        const Vertices<T>& level = *levels[l];
        const int c = level.getNumVertices();
        Vertices<int>& target = result[l];
        target.setSize(c, true);
        for (int j = 0; j < c; ++j, ++k) {
            target.setIndex(j, k);
            const Vector<T>& v = level.vertex(j);
            // Squared distance in T; a NaN distance never wins.
            auto sdist = [&v](const Vector<T>& w) {
                if (w.getSize() != v.getSize()) (void)(v - w);  // raises the size error
                T s = T(0);
                for (int e = 0; e < v.getSize(); ++e) {
                    const T diff = elem::sub(v[e], w[e]);
                    s = elem::add(s, elem::mul(diff, diff));
                }
                return s;
            };
            // The best match starts at other's (0, 0). Because the comparison is strict, ties keep
            // the match found first in level-then-position order; for example, equal distances at
            // (0, 2) and (1, 0) give (0, 2).
            T best = sdist(other.levels[0]->vertex(0));
            int bestLevel = 0;
            int bestPosition = 0;
            for (int m = 0; m < other.getHeight(); ++m) {
                const Vertices<T>& candidate = *other.levels[m];
                const int cm = candidate.getNumVertices();
                for (int i = 0; i < cm; ++i) {
                    const T s = sdist(candidate.vertex(i));
                    if (s < best) {
                        best = s;
                        bestLevel = m;
                        bestPosition = i;
                    }
                }
            }
            Vector<int>& entry = target.vertex(j);
            entry[0] = bestLevel;
            entry[1] = bestPosition;
        }
    }
    return result;
}

template <typename T>
void VertexStack<T>::print(const std::string& title, std::ostream& os) const {
    Shape<T>::print(title, os);
    os << " Height: " << getHeight() << std::endl;
    // Each level is printed with an empty title after the stack's header and height.
    for (const Vertices<T>* level : levels) level->print("", os);
}

// ----------------------------------------------------------- level editing

template <typename T>
std::vector<const Vertices<T>*> VertexStack<T>::levelList(const VertexStack<T>& s) {
    // The snapshot copies the level pointers, so later insertions into s do not change what is
    // walked.
    return std::vector<const Vertices<T>*>(s.levels.begin(), s.levels.end());
}

template <typename T>
void VertexStack<T>::append(const VertexStack<T>& s) {
    // The levels are listed first: s may be this stack, which grows meanwhile.
    for (const Vertices<T>* level : levelList(s)) append(*level);
}

template <typename T>
void VertexStack<T>::prepend(const VertexStack<T>& s) {
    // Prepending in reverse keeps s's order: for levels A and B, B goes in first and then A, so
    // the stack reads A, B, followed by its old levels.
    const std::vector<const Vertices<T>*> list = levelList(s);
    for (auto it = list.rbegin(); it != list.rend(); ++it) prepend(**it);
}

template <typename T>
void VertexStack<T>::append(const Vertices<T>& v) {
    insert(static_cast<unsigned int>(getHeight()), v);
}

template <typename T>
void VertexStack<T>::prepend(const Vertices<T>& v) {
    insert(0u, v);
}

template <typename T>
void VertexStack<T>::insert(unsigned int pos, const Vertices<T>& v) {
    // The new level is a copy of v; the unique_ptr frees it if the deque insert throws.
    std::unique_ptr<Vertices<T>> level(new Vertices<T>(v));
    Vertices<T>* added = level.get();
    levels.insert(levels.begin() + pos, added);
    level.release();
    // The first inserted level that has a server gives its server to a stack that has none.
    if (this->server == nullptr && added->getServer() != nullptr) this->setServer(*added->getServer());
}

template <typename T>
Vertices<T>* VertexStack<T>::newLevel() const {
    return new Vertices<T>();
}

template <typename T>
void VertexStack<T>::remove(unsigned int i) {
    // The owned level is deleted before its pointer is erased from the list.
    delete levels[i];
    levels.erase(levels.begin() + i);
}

template <typename T>
void VertexStack<T>::reverse() {
    // Only the pointers are reordered; servers and slot indices stay as they were.
    std::reverse(levels.begin(), levels.end());
}

template <typename T>
void VertexStack<T>::sort(int c) {
    const int h = getHeight();
    // With fewer than two levels nothing is checked or moved.
    if (h < 2) return;
    const char* where = "void VertexStack<T>::sort(const int)";
    // All checks run before any swap, so a failure leaves the order unchanged.
    for (const Vertices<T>* level : levels) {
        if (level->getNumVertices() == 0) throwError<SizeError>(where, "A level has no vertex");
        level->requireSlots(where);
        if (c < 0 || c >= level->vertex(0).getSize()) throwError<SizeError>(where, "Coordinate out of range");
    }
    // Selection sort on coordinate c of each level's first vertex. For example, keys 3, 1, 2
    // become 1, 3, 2 after the first pass and 1, 2, 3 after the second; among equal keys, the
    // earliest one found takes the place.
    for (int i = 0; i + 1 < h; ++i) {
        T least = levels[i]->vertex(0)[c];
        int place = i;
        for (int j = i + 1; j < h; ++j) {
            const T key = levels[j]->vertex(0)[c];
            if (key < least) {
                least = key;
                place = j;
            }
        }
        if (place != i) std::swap(levels[i], levels[place]);
    }
}

// ------------------------------------------------------------- file format

template <typename T>
int VertexStack<T>::read(std::istream& is) {
    return FieldReader::attempt(is, [&] {
        FieldReader in(is, "int VertexStack<T>::read(istream&)");
        const ShapeText::Header header =
            ShapeText::readHeader(in, "Invalid stack height", ShapeText::stackHeightRemark);
        const int d = header.space;
        const int h = header.count;
        ShapeText::requireLevels(in, h, "Invalid stack height");

        // Everything goes to temporaries that grow with what is read (not with
        // the height declared); the stack changes once all is read.
        std::vector<int> counts;
        std::vector<T> coords;
        long long total = 0;
        // The count of the first level whose width differs from the first
        // level's is marked, for a quad mesh to refuse.
        FieldReader::unmark(is);
        bool uneven = false;
        // Where the first level's count lies (-1: not known), for the levels
        // without coordinates, which read nothing of the text they take where
        // the input's length judges them (elsewhere requireRoom reads each
        // level's line ends).
        long long firstCount = -1;
        // Each count is checked against the running total, the dimension and the room left in the
        // input before its coordinates are read.
        for (int i = 0; i < h; ++i) {
            const int c = ShapeText::readCount(in, "Invalid vertex count", ShapeText::vertexCountRemark);
            if (i == 0) firstCount = in.lastField();
            // Only the first count that differs from level 0's count is marked.
            if (i > 0 && c != counts[0] && !uneven) {
                in.markLastField();
                uneven = true;
            }
            total += c;
            ShapeText::requireIntRange(in, total, d, i + 1, "Invalid vertex count");
            ShapeText::requireRoom(in, c, d, "Invalid vertex count");
            if (d <= 0 && i > 0 && firstCount >= 0 && in.lastField() >= firstCount)
                ShapeText::requireHollowLevels(in, total, i + 1, in.lastField() - firstCount, "Invalid vertex count");
            in.coordinates(static_cast<long long>(c) * d, coords, ShapeText::vertexGroup(d));
            counts.push_back(c);
        }
        in.finish();

        std::vector<std::unique_ptr<Vertices<T>>> fresh;
        fresh.reserve(static_cast<std::size_t>(h));
        // Levels come from newLevel, so a subclass's level type is used here.
        for (int i = 0; i < h; ++i) fresh.emplace_back(newLevel());

        // The server starts with level 0's vertices, with that count as its
        // growth step, and takes in the other levels: sized once to the total, it
        // ends with the capacity that growing it level by level gives (whole
        // growth steps from level 0's count), without a reallocation per level.
        const int c0 = h > 0 ? counts[0] : 0;
        VertexServer<T>* server = new VertexServer<T>(d, c0, 0, 0);
        // Held while the levels attach, and let go however this ends: the stack
        // takes a reference of its own.
        server->ref();
        struct Hold {
            VertexServer<T>* server;
            ~Hold() { server->deref(); }
        } hold{server};
        server->setSize(static_cast<int>(total));
        // b is the first slot of level i; for example, counts 4 and 3 place level 0 in slots 0 to
        // 3 and level 1 in slots 4 to 6.
        int b = 0;
        for (int i = 0; i < h; ++i) {
            const int c = counts[i];
            Vertices<T>& level = *fresh[i];
            level.setSize(c, true);
            level.setServer(*server);
            for (int j = 0; j < c; ++j) level.setIndex(j, b + j);
            // Straight into the slots' elements (the server may hold two blocks).
            if (d > 0)
                for (int j = 0; j < c; ++j) {
                    // The coordinates are stored flat, with vertex b + j's d values starting at (b
                    // + j) * d.
                    const T* from = &coords[static_cast<std::size_t>(b + j) * d];
                    std::copy(from, from + d, server->coordinates(b + j));
                }
            b += c;
        }
        // Listed while fresh still owns them: listing may fail.
        std::deque<Vertices<T>*> list;
        for (const auto& level : fresh) list.push_back(level.get());

        FieldReader::beforeCommit(is, *this);
        // The stack changes only from this point on, after every read and allocation has
        // succeeded.
        this->setServer(*server);
        for (auto& level : fresh) level.release();
        levels.swap(list);
        for (Vertices<T>* level : list) delete level;
        // The header's type number is returned to the caller.
        return header.type;
    });
}

template <typename T>
void VertexStack<T>::takeOver(VertexStack<T>& other) {
    // The stack takes other's server, and the two level lists are exchanged, so other ends up
    // owning this stack's former levels.
    this->setServer(*other.server);
    levels.swap(other.levels);
}

template <typename T>
void VertexStack<T>::write(std::ostream& os) const {
    const char* where = "void VertexStack<T>::write(ostream&) const";
    const int d = getSpace();
    // Both checks run before anything is written, so a refused stack writes nothing.
    if (!levelsHaveWidth(d)) throwError<SizeError>(where, "Vertex dimension differs from the space dimension");
    // The levels' slots are read below without a look at the capacity.
    for (const Vertices<T>* level : levels) level->requireSlots(where);
    ShapeText::guardedWrite(os, where, [&] {
        TextBuffer text(os);
        // The header carries the shape type, the dimension and the height; each level then follows
        // as a count line and its vertices, read through their slot indices.
        ShapeText::writeHeader(text, static_cast<int>(getShapeType()), d, getHeight());
        for (const Vertices<T>* level : levels) {
            const int c = level->getSize();
            text.put("\n\n# ");
            text.number(c);
            text.put('\n');
            const VertexServer<T>* server = level->getServer();
            // No coordinates to reach without a space.
            for (int j = 0; j < c; ++j)
                ShapeText::writeVertex(text, d > 0 ? server->coordinates(level->getIndex(j)) : nullptr, d);
        }
        text.flush();
    });
}

// --------------------------------------------------------------- iteration

template <typename T>
ConcreteVertexIterator<T>* VertexStack<T>::vertexIterator() {
    return new __ConcreteVertexIterator(*this);
}

template <typename T>
ConcreteVertexIterator<T>* VertexStack<T>::vertexIterator() const {
    // The walk itself never writes; the const form hands out the same iterator.
    return new __ConcreteVertexIterator(const_cast<VertexStack<T>&>(*this));
}

template <typename T>
VertexStack<T>::__ConcreteVertexIterator::__ConcreteVertexIterator(VertexStack<T>& s)
    : stack(&s), level(0), levelIterator(nullptr) {
    // The locator has two entries: the level and the position within that level.
    this->vertexLocator.setSize(2);
    findVertexFrom(0);
}

template <typename T>
VertexStack<T>::__ConcreteVertexIterator::__ConcreteVertexIterator(const __ConcreteVertexIterator& other)
    : ConcreteVertexIterator<T>(other),
      stack(other.stack),
      level(other.level),
      levelIterator(other.levelIterator ? new LevelWalker(*other.levelIterator) : nullptr) {}

template <typename T>
VertexStack<T>::__ConcreteVertexIterator::~__ConcreteVertexIterator() {
    delete levelIterator;
}

template <typename T>
void VertexStack<T>::__ConcreteVertexIterator::enterLevel(int l) {
    // A null walker beyond the last level ends the walk.
    levelIterator = l < stack->getHeight() ? new LevelWalker(*stack->levels[l]) : nullptr;
}

template <typename T>
void VertexStack<T>::__ConcreteVertexIterator::findVertexFrom(int l) {
    level = l;
    enterLevel(level);
    // Levels whose walker is not on a vertex are skipped; for example, level sizes 2, 0, 1 lead
    // from level 0's second vertex straight to level 2's vertex at locator (2, 0).
    while (levelIterator != nullptr && !levelIterator->onVertex()) {
        delete levelIterator;
        levelIterator = nullptr;
        ++level;
        enterLevel(level);
    }
}

template <typename T>
ConcreteVertexIterator<T>* VertexStack<T>::__ConcreteVertexIterator::clone() const {
    return new __ConcreteVertexIterator(*this);
}

template <typename T>
Vector<T>* VertexStack<T>::__ConcreteVertexIterator::current() {
    return levelIterator ? levelIterator->current() : nullptr;
}

template <typename T>
const Vector<T>* VertexStack<T>::__ConcreteVertexIterator::current() const {
    return levelIterator ? levelIterator->current() : nullptr;
}

template <typename T>
bool VertexStack<T>::__ConcreteVertexIterator::currentCoordinates(T*& data, int& size) {
    return levelIterator ? levelIterator->currentCoordinates(data, size) : false;
}

template <typename T>
const Vector<unsigned int>& VertexStack<T>::__ConcreteVertexIterator::locator() const {
    this->vertexLocator[0] = static_cast<unsigned int>(level);
    // Past the end, level has reached the height and the position reads 0.
    this->vertexLocator[1] = levelIterator ? levelIterator->locator()[0] : 0u;
    return this->vertexLocator;
}

template <typename T>
int VertexStack<T>::__ConcreteVertexIterator::currentServerIndex() const {
    // Once the walk has ended, -1 stands for no slot.
    return levelIterator ? levelIterator->currentServerIndex() : -1;
}

template <typename T>
void VertexStack<T>::__ConcreteVertexIterator::operator++(int) {
    ++(*this);
}

template <typename T>
void VertexStack<T>::__ConcreteVertexIterator::operator++() {
    // Incrementing after the end does nothing.
    if (levelIterator == nullptr) return;
    (*levelIterator)++;
    if (levelIterator->onVertex()) return;
    delete levelIterator;
    levelIterator = nullptr;
    findVertexFrom(level + 1);
}

template <typename T>
void VertexStack<T>::__ConcreteVertexIterator::rewind() {
    // The walker is released before the walk restarts from level 0.
    delete levelIterator;
    levelIterator = nullptr;
    findVertexFrom(0);
}

#define SHAPEKIT_INSTANTIATE(T) template class VertexStack<T>;
// One explicit instantiation is made per type in the geometry type list.
SHAPEKIT_GEOMETRY_TYPES(SHAPEKIT_INSTANTIATE)
#undef SHAPEKIT_INSTANTIATE
