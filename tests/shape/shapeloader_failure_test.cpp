// A load that fails leaves the shape it reads into as it was: every kind,
// prepared with state of every sort a load replaces or keeps, against files
// refused at every stage of loading.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "common/builders.h"
#include "common/errortesting.h"
#include "common/sandbox.h"
#include "geometry/curve.h"
#include "geometry/trimesh.h"
#include "shape/constvertexiterator.h"
#include "shape/shapeset.h"
#include "stack/curvestack.h"
#include "stack/quadmesh.h"
#include "stack/vertexstack.h"
#include "support/fileformaterror.h"

using namespace testkit;

namespace {

template <typename T>
void describeVertices(std::ostream& os, const Shape<T>& s) {
    os << " vertices:";
    for (ConstVertexIterator<T> it(s); it.current() != nullptr; it++) {
        os << " [" << it.currentServerIndex() << "]";
        const Vector<T>& v = *it.current();
        for (int c = 0; c < v.getSize(); ++c) os << " " << v[c];
    }
}

// Everything about s that a load replaces or keeps, as text: its kind and
// name, its server (by address, with its references, size and capacity),
// every vertex with its slot, the shapes in its extension set (by address),
// and what the kind adds: the levels of a stack (each level's server, slots
// and closure), a quad mesh's caps (in full) and colours, a triangle mesh's
// triangles and normals.
template <typename T>
std::string stateOf(const Shape<T>& s) {
    std::ostringstream os;
    os.precision(17);
    os << "type " << s.getShapeType() << " name '" << s.getName() << "' server " << s.getServer();
    if (s.getServer())
        os << " refs " << s.getServer()->getRefs() << " size " << s.getServer()->getSize() << " capacity "
           << s.getServer()->getCapacity();
    describeVertices(os, s);
    os << " extensions:";
    const ShapeSet<T>& extensions = *s.getExtensions();
    for (int i = 0; i < extensions.getNumShapes(); ++i) os << " " << extensions[i];
    if (const VertexStack<T>* stack = dynamic_cast<const VertexStack<T>*>(&s)) {
        for (int l = 0; l < stack->getHeight(); ++l) {
            const Vertices<T>& level = (*stack)[l];
            os << "\n level " << l << " server " << level.getServer() << " slots";
            for (int slot : indexList(level)) os << " " << slot;
            if (const Curve<T>* c = dynamic_cast<const Curve<T>*>(&level)) os << " open " << c->isOpen();
        }
    }
    if (const QuadMesh<T>* mesh = dynamic_cast<const QuadMesh<T>*>(&s)) {
        if (mesh->hasBeginCap()) os << "\n begin cap " << mesh->getBeginCap() << ": " << stateOf(*mesh->getBeginCap());
        if (mesh->hasEndCap()) os << "\n end cap " << mesh->getEndCap() << ": " << stateOf(*mesh->getEndCap());
        os << "\n colours " << mesh->getVertexColors();
        if (mesh->getVertexColors()) os << ": " << stateOf(*mesh->getVertexColors());
    }
    if (const TriMesh<T>* mesh = dynamic_cast<const TriMesh<T>*>(&s)) {
        os << "\n triangles:";
        for (int t = 0; t < mesh->getNumTriangles(); ++t) {
            const Vector<unsigned int>& c = mesh->getTriangleIndexes(static_cast<unsigned int>(t));
            os << " " << c[0] << "," << c[1] << "," << c[2];
        }
        os << "\n normals:";
        for (int n = 0; n < mesh->getNumNormals(); ++n) {
            const Vector<T>& v = mesh->getNormal(static_cast<unsigned int>(n));
            for (int c = 0; c < v.getSize(); ++c) os << " " << v[c];
        }
    }
    return os.str();
}

// A shape of each kind with state a load must keep or replace: a name, a
// server shared with a copy, an index list that no longer counts 0, 1, ...,
// a shape listed in its extension set, and what the kind adds (open
// curves, levels, caps and colours, triangles and normals); with the text of
// a small file of the kind and a variant of that file that only its reader
// refuses.
struct Kind {
    const char* label;
    std::function<Shape<double>*()> prepare;
    std::string text;
    std::string refusedByTheKind;
};

Curve<double> openCurve() {
    Curve<double> c = curve<double>({{0, 0}, {1, 0.5}, {2, 0}, {3, 1}}, true);
    c.remove(1);
    return c;
}

const std::vector<Kind>& kinds() {
    static const std::vector<Kind> table = {
        {"point set",
         [] {
             Vertices<double>* v = new Vertices<double>(points<double>({{1, 2}, {3, 4}, {5, 6}}));
             v->reverse();
             return v;
         },
         "# 6\n# 2\n# 3\n0.5 1\n2 3\n4 5\n", "# 6\n# 2\n# 4\n0.5 1\n2 3\n4 5\n"},
        {"open curve", [] { return new Curve<double>(openCurve()); }, "# 0\n# 2\n# 2\n7 8\n9 10\n",
         "# 0\n# 2\n# 2\n7 8\n9 1e999\n"},
        {"vertex stack",
         [] {
             VertexStack<double>* s = new VertexStack<double>(2, 2, 2, 0, 0);
             fill<double>((*s)[0], {{1, 2}, {3, 4}});
             fill<double>((*s)[1], {{5, 6}, {7, 8}});
             s->append(points<double>({{9, 9}}));  // a level on a server of its own
             return s;
         },
         "# 7\n# 2\n# 2\n\n\n# 1\n1 2\n\n\n# 2\n3 4\n5 6\n", "# 7\n# 2\n# 2\n\n\n# 1\n1 2\n\n\n# -2\n3 4\n5 6\n"},
        {"curve stack",
         [] {
             CurveStack<double>* s = new CurveStack<double>();
             s->setOpen(true);
             s->append(openCurve());
             s->append(curve<double>({{4, 4}, {5, 5}}, true));
             return s;
         },
         "# 2\n# 2\n# 1\n\n\n# 3\n1 2\n3 4\n5 6\n", "# 2\n# 2\n# 1\n\n\n# 3\n1 2\n3 4\n5\n"},
        {"quad mesh with caps and colours",
         [] {
             CurveStack<double> rings;
             for (int l = 0; l < 3; ++l) rings.append(circle<double>(4, 1.0 + l, l));
             QuadMesh<double>* mesh = new QuadMesh<double>(rings);
             mesh->buildCaps();
             mesh->setVertexColors(new QuadMesh<int>(3, 3, 4, 0, 0, false));
             return mesh;
         },
         "# 5\n# 2\n# 2\n\n\n# 2\n1 2\n3 4\n\n\n# 2\n5 6\n7 8\n", "# 5\n# 2\n# 2\n\n\n# 2\n1 2\n3 4\n\n\n# 1\n5 6\n"},
        {"triangle mesh with normals",
         [] {
             TriMesh<double>* m = new TriMesh<double>(mesh<double>(cubeCorners(), cubeTriangles()));
             m->computeNormals();
             return m;
         },
         "# 8\n# 3\n# 3\n0 0 0 \n1 0 0 \n0 1 0 \n# 1\n0 1 2\n# 1\n0 0 1 \n0 0 1 \n0 0 1 \n",
         "# 8\n# 3\n# 3\n0 0 0 \n1 0 0 \n0 1 0 \n# 1\n0 1 3\n# 1\n0 0 1 \n0 0 1 \n0 0 1 \n"},
    };
    return table;
}

// How a load fails: the file at `name` in the sandbox, made from the kind's
// file by `make`.
struct Failure {
    const char* label;
    const char* name;
    std::function<void(const Sandbox&, const std::string& path, const Kind&)> make;
};

const std::vector<Failure>& failures() {
    static const std::vector<Failure> table = {
        {"text after the shape", "tail",
         [](const Sandbox&, const std::string& path, const Kind& k) { writeFile(path, k.text + "end of shape\n"); }},
        {"a number too many on the last line", "more",
         [](const Sandbox&, const std::string& path, const Kind& k) {
             writeFile(path, k.text.substr(0, k.text.size() - 1) + " 9\n");
         }},
        {"a field the reader cannot read", "field",
         [](const Sandbox&, const std::string& path, const Kind& k) {
             writeFile(path, k.text.substr(0, k.text.find_last_of("0123456789")) + "x\n");
         }},
        {"a file the kind's reader refuses", "kind",
         [](const Sandbox&, const std::string& path, const Kind& k) { writeFile(path, k.refusedByTheKind); }},
        {"a header the reader refuses at once", "header",
         [](const Sandbox&, const std::string& path, const Kind&) {
             writeFile(path, std::string("PK\x03\x04\x14\x00\x00\x00", 8) + std::string(100000, 'z'));
         }},
        {"blank space only", "blank",
         [](const Sandbox&, const std::string& path, const Kind&) { writeFile(path, " \r\n\t\n"); }},
        {"a missing file", "missing", [](const Sandbox&, const std::string&, const Kind&) {}},
        {"a folder", "folder",
         [](const Sandbox&, const std::string& path, const Kind&) { ASSERT_EQ(mkdir(path.c_str(), 0700), 0); }},
    };
    return table;
}

TEST(ShapeLoadFailure, LeavesTheShapeAsItWas) {
    for (const Kind& kind : kinds()) {
        Sandbox dir;
        // Something listed in the extension set, which a load leaves alone.
        Vertices<double> listed = points<double>({{0, 0}});
        for (const Failure& failure : failures()) {
            SCOPED_TRACE(std::string(kind.label) + ": " + failure.label);
            const std::string path = dir / failure.name;
            failure.make(dir, path, kind);
            std::unique_ptr<Shape<double>> shape(kind.prepare());
            shape->setName("kept");
            shape->getExtensions()->addShape(&listed, true);
            // A copy shares the server.
            const std::unique_ptr<Shape<double>> sharing(shape->clone());
            const std::string before = stateOf(*shape);
            const Raised error = raisedBy([&] { shape->load(path); });
            EXPECT_TRUE(error.isFileError) << error.where << ": " << error.what;
            EXPECT_EQ(stateOf(*shape), before);
            EXPECT_EQ(sharing->getServer(), shape->getServer());
        }
        // The same shape takes the kind's file whole: the state above tells a
        // load that changed it.
        std::unique_ptr<Shape<double>> shape(kind.prepare());
        const std::string before = stateOf(*shape);
        shape->load(dir.write("good", kind.text));
        EXPECT_NE(stateOf(*shape), before) << kind.label;
    }
}

// The reader of a quad mesh reads the curves aside before it takes them
// over: a file refused after the curves are read keeps the mesh's curves,
// caps and colours, and a file read in full replaces the curves, keeps the
// caps and colours and gives the mesh the file's closure.
TEST(ShapeLoadFailure, AQuadMeshTakesTheCurvesReadOnlyWhenTheFileIsWhole) {
    Sandbox dir;
    CurveStack<double> rings;
    for (int l = 0; l < 3; ++l) rings.append(circle<double>(4, 1.0 + l, l));
    QuadMesh<double> mesh(rings);
    mesh.buildCaps();
    const QuadMesh<double>* cap = mesh.getBeginCap();
    const std::string text = "# 5\n# 2\n# 2\n\n\n# 2\n1 2\n3 4\n\n\n# 2\n5 6\n7 8\n";
    const std::string before = stateOf(mesh);
    expectError<FileFormatError>([&] { mesh.load(dir.write("a.qm", text + "9\n")); }, "Shape<T>::load(const string&)",
                                 "Unexpected content after the end of the shape");
    EXPECT_EQ(stateOf(mesh), before);

    mesh.load(dir.write("b.qm", text));
    EXPECT_EQ(coordinates(mesh), (std::vector<double>{1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(mesh.getShapeType(), OPEN_QUAD_MESH);
    EXPECT_TRUE(mesh[0].isOpen() && mesh[1].isOpen());
    EXPECT_EQ(mesh.getBeginCap(), cap);
    // The stack and its levels on the one new server.
    EXPECT_EQ(mesh.getServer()->getRefs(), 3);
    EXPECT_EQ(mesh[1].getServer(), mesh.getServer());
}

}  // namespace
