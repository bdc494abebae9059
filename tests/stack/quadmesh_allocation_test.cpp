// Quad meshes under allocation failures, and what their destruction
// allocates: every allocation of this test program is counted, and can be
// made to fail after a budget of successful ones.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <new>
#include <sstream>
#include <string>
#include <vector>

#include "common/allocationhook.h"
#include "common/builders.h"
#include "shape/shapeset.h"
#include "stack/quadmesh.h"

using namespace testkit;

namespace {

// A closed tube of h square rings of width 4 at the heights 0, 1, ...
QuadMesh<double> tube(int h) {
    CurveStack<double> rings;
    for (int l = 0; l < h; ++l) rings.append(circle<double>(4, 1.0 + l, l));
    QuadMesh<double> mesh(rings);
    mesh.detach();
    return mesh;
}

// A tube of ten rings with both caps, a begin cap on its begin cap and an
// end cap on its end cap.
QuadMesh<double> capped() {
    QuadMesh<double> mesh = tube(10);
    mesh.buildCaps();
    mesh.getBeginCap()->buildBeginCap();
    mesh.getEndCap()->buildEndCap();
    return mesh;
}

// All that can be seen of a mesh and its caps to any depth: servers,
// coordinates, cap objects and extension-set entries.
std::string state(const QuadMesh<double>& mesh) {
    std::ostringstream os;
    std::vector<const QuadMesh<double>*> pending{&mesh};
    while (!pending.empty()) {
        const QuadMesh<double>* m = pending.back();
        pending.pop_back();
        os << m << " on " << m->getServer() << ":";
        for (double x : coordinates(*m)) os << " " << x;
        os << " listing";
        const ShapeSet<double>& set = *m->getExtensions();
        for (int i = 0; i < set.getNumShapes(); ++i) os << " " << set[i];
        os << "\n";
        if (m->hasEndCap()) pending.push_back(m->getEndCap());
        if (m->hasBeginCap()) pending.push_back(m->getBeginCap());
    }
    return os.str();
}

// Tries call with 0, 1, 2, ... allocations allowed until it succeeds; after
// every failed try, the meshes watched are as they were and nothing that
// the try allocated is left. Returns the tries that failed.
long failEachAllocation(const std::function<void()>& call, const std::vector<const QuadMesh<double>*>& watched) {
    return testkit::failEachAllocation(
        call,
        [&] {
            std::vector<std::string> states;
            for (const QuadMesh<double>* m : watched) states.push_back(state(*m));
            return states;
        },
        false, 1000);
}

}  // namespace

// A copy that fails for want of memory leaves nothing behind: not the caps
// it had copied already (a constructor that throws runs no destructor).
TEST(QuadMeshAllocation, AFailedCopyLeavesNothing) {
    const QuadMesh<double> source = capped();
    const struct {
        const char* name;
        std::function<void()> copy;
    } cases[] = {
        {"copy", [&] { QuadMesh<double> copy(source); }},
        {"clone", [&] { std::unique_ptr<QuadMesh<double>> clone(source.clone()); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each of the five meshes takes allocations.
        EXPECT_GT(failEachAllocation(c.copy, {&source}), 5);
    }
}

// An assignment that fails for want of memory leaves the mesh as it was,
// its curves, its caps and its extension set, and nothing behind; also
// when the mesh assigned lives in one of the mesh's own caps.
TEST(QuadMeshAllocation, AFailedAssignmentChangesNothing) {
    const QuadMesh<double> source = capped();
    Vertices<double> foreign = points<double>({{1, 2, 3}});
    const struct {
        const char* name;
        std::function<const QuadMesh<double>&(QuadMesh<double>&)> from;
    } cases[] = {
        {"another mesh", [&](QuadMesh<double>&) -> const QuadMesh<double>& { return source; }},
        {"its own begin cap", [](QuadMesh<double>& m) -> const QuadMesh<double>& { return *m.getBeginCap(); }},
        {"its cap's cap", [](QuadMesh<double>& m) -> const QuadMesh<double>& { return *m.getEndCap()->getEndCap(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QuadMesh<double> target = tube(10);
        target.getExtensions()->addShape(&foreign, false);
        target.buildCaps();
        target.getEndCap()->buildEndCap();
        long tries = failEachAllocation([&] { target = c.from(target); }, {&target, &source});
        EXPECT_GT(tries, 3);
        target.getExtensions()->removeShape(&foreign);
    }
}

// Destroying a mesh allocates nothing, with or without caps (a destructor
// that allocates ends the process when memory runs out); nor does removing
// caps that are not there.
TEST(QuadMeshAllocation, DestructionAllocatesNothing) {
    const struct {
        const char* name;
        std::function<QuadMesh<double>*()> make;
    } cases[] = {
        {"empty", [] { return new QuadMesh<double>(); }},
        {"sized", [] { return new QuadMesh<double>(3, 4, 5, 0, 0, false); }},
        {"capped", [] { return new QuadMesh<double>(capped()); }},
        {"with colours", [] {
             QuadMesh<double>* m = new QuadMesh<double>(capped());
             m->getBeginCap()->setVertexColors(new QuadMesh<int>(3, 10, 4, 0, 0, false));
             return m;
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QuadMesh<double>* mesh = c.make();
        const long before = allocations;
        if (!mesh->hasBeginCap()) {
            mesh->destroyBeginCap();
            mesh->destroyEndCap();
            mesh->destroyCaps();
        }
        delete mesh;
        EXPECT_EQ(allocations - before, 0);
    }
}
