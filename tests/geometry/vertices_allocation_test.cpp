// Adding vertices and triangles and reading shapes under allocation
// failures, and what growing one vertex at a time allocates: every
// allocation of this test program can be made to fail after a budget of
// successful ones, and is counted.

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <new>
#include <sstream>
#include <string>
#include <vector>

#include "common/allocationhook.h"
#include "common/builders.h"
#include "common/gridmesh.h"
#include "common/sandbox.h"
#include "geometry/trimesh.h"
#include "geometry/vertices.h"
#include "shape/vertexserver.h"
#include "stack/quadmesh.h"
#include "stack/vertexstack.h"

using namespace testkit;

namespace {

struct Snapshot {
    std::vector<int> indexes;
    std::vector<double> coordinates;
    int slots;
    int capacity;
};

Snapshot snapshot(const Vertices<double>& v) {
    Snapshot s;
    s.indexes = indexList(v);
    const VertexServer<double>& server = *v.getServer();
    for (int i = 0; i < server.getSize(); ++i)
        for (int c = 0; c < 2; ++c) s.coordinates.push_back(server.coordinates(i)[c]);
    s.slots = server.getSize();
    s.capacity = server.getCapacity();
    return s;
}

TEST(VerticesAllocation, AFailedAllocationWhileAddingChangesNothing) {
    // Each edit is tried with 0, 1, 2, ... allocations allowed until it
    // succeeds; every failed try must leave the point set and its server as
    // they were, slot count included.
    Vector<double> p(2);
    p[0] = 7;
    p[1] = 8;
    const struct {
        const char* name;
        std::function<void(Vertices<double>&, const Vertices<double>&)> edit;
        std::vector<int> indexes;  // after success
    } cases[] = {
        {"append", [&](Vertices<double>& v, const Vertices<double>&) { v.append(p); }, {0, 1, 2, 3}},
        {"prepend", [&](Vertices<double>& v, const Vertices<double>&) { v.prepend(p); }, {3, 0, 1, 2}},
        {"insert", [&](Vertices<double>& v, const Vertices<double>&) { v.insert(1, p); }, {0, 3, 1, 2}},
        {"append a point set", [](Vertices<double>& v, const Vertices<double>& o) { v.append(o); }, {0, 1, 2, 3, 4}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        bool done = false;
        for (long budget = 0; !done && budget < 100; ++budget) {
            Vertices<double> v(2, 3, 0, 0);
            Vertices<double> other(2, 2, 0, 0);
            for (int i = 0; i < 3; ++i) {
                v.getServer()->coordinates(i)[0] = i;
                v.getServer()->coordinates(i)[1] = 10 * i;
            }
            for (int i = 0; i < 2; ++i) {
                other.getServer()->coordinates(i)[0] = 7;
                other.getServer()->coordinates(i)[1] = 8;
            }
            const Snapshot before = snapshot(v);
            allocationBudget = budget;
            try {
                c.edit(v, other);
                done = true;
            } catch (const std::bad_alloc&) {
            }
            allocationBudget = -1;
            if (!done) {
                SCOPED_TRACE(testing::Message() << "failed after " << budget << " allocations");
                const Snapshot after = snapshot(v);
                ASSERT_EQ(after.indexes, before.indexes);
                ASSERT_EQ(after.slots, before.slots);
                ASSERT_EQ(after.capacity, before.capacity);
                ASSERT_EQ(after.coordinates, before.coordinates);
                continue;
            }
            EXPECT_EQ(indexList(v), c.indexes);
            for (int q = 3; q < v.getServer()->getSize(); ++q) {
                EXPECT_EQ(v.getServer()->coordinates(q)[0], 7);
                EXPECT_EQ(v.getServer()->coordinates(q)[1], 8);
            }
        }
        EXPECT_TRUE(done);
    }
}

// A writer whose buffer cannot be allocated gives the stream back with the
// exception mask it had, and writes nothing.
TEST(VerticesAllocation, AFailedAllocationWhileWritingRestoresTheStreamsMask) {
    Vertices<double> v(2, 3, 0, 0);
    for (int i = 0; i < 3; ++i)
        for (int c = 0; c < 2; ++c) v[i][c] = i + c;
    const TriMesh<double> m(v);
    const struct {
        const char* name;
        std::function<void(std::ostream&)> write;
    } writers[] = {
        {"point set", [&](std::ostream& os) { v.write(os); }},
        {"mesh", [&](std::ostream& os) { m.write(os); }},
    };
    for (const auto& w : writers) {
        SCOPED_TRACE(w.name);
        std::ostringstream os;
        os.exceptions(std::ios::badbit);
        bool failed = false;
        allocationBudget = 0;
        try {
            w.write(os);
        } catch (const std::bad_alloc&) {
            failed = true;
        }
        allocationBudget = -1;
        EXPECT_TRUE(failed);
        EXPECT_EQ(os.exceptions(), std::ios::badbit);
        EXPECT_EQ(os.str(), "");
    }
}

// Adding entries that continue a counting index list, into a server with
// spare slots, needs no allocation at all: the list keeps counting.
TEST(VerticesAllocation, AddingIntoSpareSlotsAllocatesNothingWhileTheListCounts) {
    Vector<double> p(2);
    p[0] = 7;
    p[1] = 8;
    Vertices<double> v(2, 3, 16, 0);
    Vertices<double> other(2, 2, 0, 0);
    // A sharer naming the two slots after those that the edits before it fill.
    Vertices<double> next(v);
    next.setSize(2, false);
    next.setIndex(0, 8);
    next.setIndex(1, 9);
    const struct {
        const char* name;
        std::function<void()> edit;
    } cases[] = {
        {"append", [&] { v.append(p); }},
        {"insert at the end", [&] { v.insert(v.getNumVertices(), p); }},
        {"append another server's point set", [&] { v.append(other); }},
        {"append again", [&] { v.append(p); }},
        {"append a sharer whose entries continue the count", [&] { v.append(next); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        bool failed = false;
        allocationBudget = 0;
        try {
            c.edit();
        } catch (const std::bad_alloc&) {
            failed = true;
        }
        allocationBudget = -1;
        EXPECT_FALSE(failed);
    }
    EXPECT_EQ(indexList(v), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
    EXPECT_EQ(v.getServer()->getSize(), 8);
    EXPECT_EQ(v.getServer()->coordinates(7)[0], 7);
    EXPECT_EQ(v.getServer()->coordinates(7)[1], 8);
}

// Growing one vertex at a time allocates in total a fixed number of bytes
// per vertex, not a number that grows with the vertex count: storage grows
// geometrically, in every form of the index list.
TEST(VerticesAllocation, GrowingOneVertexAtATimeAllocatesLinearly) {
    const int n = 1 << 12;
    Vector<double> p(2);
    p[0] = 1;
    p[1] = 2;
    const Vertices<double> one(2, 1, 0, 0);
    const struct {
        const char* name;
        bool stored;  // the list no longer counts before the edits
        std::function<void(Vertices<double>&)> edit;
    } cases[] = {
        {"append to a counting list", false, [&](Vertices<double>& v) { v.append(p); }},
        {"append to a stored list", true, [&](Vertices<double>& v) { v.append(p); }},
        {"prepend", false, [&](Vertices<double>& v) { v.prepend(p); }},
        {"insert in the middle", false, [&](Vertices<double>& v) { v.insert(v.getNumVertices() / 2, p); }},
        {"append a one-vertex point set", false, [&](Vertices<double>& v) { v.append(one); }},
        {"append a one-vertex point set to a stored list", true, [&](Vertices<double>& v) { v.append(one); }},
        {"append a sharer's one entry", true,
         [](Vertices<double>& v) {
             Vertices<double> last;
             last.setServer(*v.getServer());
             last.setSize(1, false);
             last.setIndex(0, v.getIndex(0));
             v.append(last);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Vertices<double> v(2, 2, 0, 0);
        if (c.stored) v.reverse();
        const std::size_t before = allocatedBytes;
        for (int i = 0; i < n; ++i) c.edit(v);
        const std::size_t bytes = allocatedBytes - before;
        ASSERT_EQ(v.getNumVertices(), n + 2);
        // A vertex is 16 bytes of coordinates and a 4-byte index; geometric
        // growth allocates a few times the final storage.
        EXPECT_LT(bytes, 64u * static_cast<std::size_t>(n) + 65536u) << bytes << " bytes";
    }
}

// The same for the vertex store alone, grown one slot at a time.
TEST(VerticesAllocation, AVertexStoreGrownSlotBySlotAllocatesLinearly) {
    const int n = 1 << 21;
    VertexServer<float> s(1, 0, 0, 0);
    const std::size_t before = allocatedBytes;
    for (int i = 1; i <= n; ++i) s.setSize(i);
    const std::size_t bytes = allocatedBytes - before;
    EXPECT_EQ(s.getCapacity(), n);
    EXPECT_LT(bytes, 2u * sizeof(float) * static_cast<std::size_t>(n) + 65536u) << bytes << " bytes";
}

// A triangle enters the triangle list and the stars of its corners together,
// or not at all.
TEST(TriMeshAllocation, AFailedAllocationWhileAddingATriangleChangesNothing) {
    typedef std::vector<std::vector<unsigned int>> Stars;
    auto stars = [](const TriMesh<double>& m) {
        Stars out;
        for (unsigned int v = 0; v < 4; ++v) {
            const std::list<unsigned int> s = m.star(v);
            out.emplace_back(s.begin(), s.end());
        }
        return out;
    };
    const struct {
        const char* name;
        unsigned int a, b, c;
    } cases[] = {
        {"three corners", 1, 2, 3},
        {"a repeated corner", 3, 0, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        bool done = false;
        for (long budget = 0; !done && budget < 100; ++budget) {
            TriMesh<double> mesh(2, 4, 0, 0);
            mesh.addTriangle(0, 1, 2);
            const Stars before = stars(mesh);
            allocationBudget = budget;
            try {
                mesh.addTriangle(c.a, c.b, c.c);
                done = true;
            } catch (const std::bad_alloc&) {
            }
            allocationBudget = -1;
            if (done) {
                EXPECT_EQ(mesh.getNumTriangles(), 2);
                Stars after = before;
                for (unsigned int v : {c.a, c.b, c.c}) after[v].push_back(1);
                EXPECT_EQ(stars(mesh), after);
            } else {
                SCOPED_TRACE(testing::Message() << "failed after " << budget << " allocations");
                ASSERT_EQ(mesh.getNumTriangles(), 1);
                ASSERT_EQ(stars(mesh), before);
            }
        }
        EXPECT_TRUE(done);
    }
}

// What reading a mesh allocates: what the mesh keeps, each at its final
// size, and the numbers of its text once, on their way in. Per triangle its
// three corners, per vertex its star; the vertices' and normals'
// coordinates; the lists that hold these; the coordinates and corner numbers
// as read, and the star sizes. Nothing more per vertex (no slot vector of
// either server) and no list grown past its size, also for a text longer
// than the reader's window, which the reader's lists grow past when a count
// is not trusted. The triangle list and every star hold their entries
// exactly.
TEST(TriMeshAllocation, ReadingAllocatesWhatTheMeshKeeps) {
    struct Probe : TriMesh<double> {
        using TriMesh<double>::stars;
        using TriMesh<double>::triangles;
    };
    // A grid of side x side vertices, two triangles per cell, no normals:
    // more corner numbers than the reader's window holds, fewer coordinates.
    const int side = 120;
    const int n = side * side;
    const int m = 2 * (side - 1) * (side - 1);
    std::string text = "# 8\n# 3\n# " + std::to_string(n) + "\n";
    for (int v = 0; v < n; ++v)
        text += std::to_string(v % side) + " " + std::to_string(v / side) + " " + std::to_string(v % 7) + " \n";
    text += gridTriangleText(side, side);
    Sandbox dir;
    const std::string path = dir.write("grid.tm", text);
    // The thread's text buffer is made by the first load.
    Probe().load(path);

    Probe mesh;
    const long count = allocations;
    const std::size_t bytes = allocatedBytes;
    mesh.load(path);
    const long made = allocations - count;
    const std::size_t taken = allocatedBytes - bytes;

    ASSERT_EQ(mesh.getNumTriangles(), m);
    ASSERT_EQ(mesh.getNumNormals(), n);
    const std::size_t triangles = static_cast<std::size_t>(m), vertices = static_cast<std::size_t>(n);
    const std::size_t kept = triangles * (sizeof(Vector<unsigned int>) + 3 * sizeof(unsigned int)) +
                             3 * triangles * sizeof(unsigned int) + vertices * sizeof(std::vector<unsigned int>) +
                             2 * 3 * vertices * sizeof(double);
    const std::size_t read = 3 * vertices * sizeof(double) + 3 * triangles * sizeof(unsigned int) +
                             vertices * sizeof(unsigned int);
    // A few dozen allocations of their own (servers, index lists, the
    // reader's state) beside one per triangle and per star.
    EXPECT_LE(made, m + n + 64);
    EXPECT_LE(taken, kept + read + 16384) << taken - kept - read << " bytes more";
    EXPECT_EQ(mesh.triangles.capacity(), mesh.triangles.size());
    for (int v = 0; v < n; ++v) EXPECT_EQ(mesh.stars[v].capacity(), mesh.stars[v].size()) << v;
}

// Every kind's reader reads aside and takes over what it read without
// allocating: a read that fails for want of memory leaves the shape as it
// was (its server, vertices, levels and triangles), and holds on to nothing
// it made (the sanitizer build tells a server left behind); so does a load
// from a file, read through the loader's window.
TEST(ReaderAllocation, AFailedAllocationWhileReadingChangesNothing) {
    const struct {
        const char* name;
        std::function<Shape<double>*()> prepare;
        std::string text;
        std::vector<double> read;  // the coordinates of the file
    } cases[] = {
        {"point set", [] { return new Vertices<double>(points<double>({{9, 9}, {8, 8}})); }, "# 6\n# 2\n# 2\n1 2\n3 4\n",
         {1, 2, 3, 4}},
        {"triangle mesh", [] { return new TriMesh<double>(mesh<double>(cubeCorners(), cubeTriangles())); },
         "# 8\n# 3\n# 3\n0 0 0\n1 0 0\n0 1 0\n# 1\n0 1 2\n# 0\n", {0, 0, 0, 1, 0, 0, 0, 1, 0}},
        {"vertex stack",
         [] {
             VertexStack<double>* s = new VertexStack<double>(2, 2, 1, 0, 0);
             fill<double>((*s)[0], {{9, 9}});
             fill<double>((*s)[1], {{8, 8}});
             return s;
         },
         "# 7\n# 2\n# 3\n\n\n# 1\n1 2\n\n\n# 2\n3 4\n5 6\n\n\n# 0\n", {1, 2, 3, 4, 5, 6}},
        {"quad mesh", [] { return new QuadMesh<double>(2, 2, 2, 0, 0, false); },
         "# 5\n# 2\n# 2\n\n\n# 2\n1 2\n3 4\n\n\n# 2\n5 6\n7 8\n", {1, 2, 3, 4, 5, 6, 7, 8}},
    };
    // The server and every vertex with its slot, level by level for a
    // stack, and a mesh's triangles.
    auto state = [](const Shape<double>& s) {
        std::ostringstream os;
        os << s.getServer() << " " << s.getServer()->getRefs() << ":";
        for (double x : coordinates(s)) os << " " << x;
        if (const VertexStack<double>* stack = dynamic_cast<const VertexStack<double>*>(&s))
            for (int l = 0; l < stack->getHeight(); ++l) {
                os << " |";
                for (int slot : indexList((*stack)[l])) os << " " << slot;
            }
        if (const TriMesh<double>* m = dynamic_cast<const TriMesh<double>*>(&s))
            os << " triangles " << m->getNumTriangles() << " normals " << m->getNumNormals();
        return os.str();
    };
    Sandbox dir;
    for (const auto& c : cases)
        for (const bool fromFile : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (fromFile ? ", loaded from a file" : ", read from a stream"));
            const std::string path = dir.write("shape", c.text);
            bool done = false;
            long budget = 0;
            for (; !done && budget < 200; ++budget) {
                std::unique_ptr<Shape<double>> shape(c.prepare());
                const std::string before = state(*shape);
                std::istringstream is(c.text);
                allocationBudget = budget;
                try {
                    if (fromFile) shape->load(path);
                    else shape->read(is);
                    done = true;
                } catch (const std::bad_alloc&) {
                }
                allocationBudget = -1;
                if (!done) {
                    SCOPED_TRACE(testing::Message() << "failed after " << budget << " allocations");
                    ASSERT_EQ(state(*shape), before);
                } else {
                    EXPECT_EQ(coordinates(*shape), c.read);
                }
            }
            ASSERT_TRUE(done);
            // Reading allocated: the first tries failed.
            EXPECT_GT(budget, 3);
        }
}

// One buffer per thread serves every file the loader reads, and what it
// keeps for its reports takes no allocation of its own: loading a file
// allocates for the shape, as often and as much with a megabyte of blank
// space before and after the shape as without.
TEST(ReaderAllocation, LoadingAllocatesForTheShapeNotForTheFile) {
    Sandbox dir;
    const std::string text = "# 8\n# 3\n# 3\n0 0 0\n1 0 0\n0 1 0\n# 1\n0 1 2\n# 0\n";
    const std::string bare = dir.write("bare.tm", text);
    const std::string padded = dir.write("padded.tm", std::string(1 << 20, '\n') + text + std::string(1 << 20, ' '));
    // What a load allocates: how often, and how much.
    const auto allocated = [](const std::function<void()>& load) {
        const long count = allocations;
        const std::size_t bytes = allocatedBytes;
        load();
        return std::to_string(allocations - count) + " allocations, " + std::to_string(allocatedBytes - bytes) +
               " bytes";
    };
    const auto dispatched = [](const std::string& path) { return [path] { delete Shape<double>::loadFile(path); }; };
    const auto loaded = [](const std::string& path) { return [path] { TriMesh<double>().load(path); }; };
    // The thread's buffer is made by the first load.
    dispatched(bare)();
    EXPECT_EQ(allocated(dispatched(padded)), allocated(dispatched(bare)));
    EXPECT_EQ(allocated(loaded(padded)), allocated(loaded(bare)));
    EXPECT_EQ(allocated(dispatched(bare)), allocated(dispatched(bare)));
}

}  // namespace
