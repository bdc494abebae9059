// What the command asks of the shapes it loads: how a shape differs from the
// first one, which shapes have no coordinates, and the error with which a
// differing shape is refused.

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/inputshapes.h"
#include "apptesting.h"
#include "common/builders.h"
#include "common/errortesting.h"
#include "common/sandbox.h"
#include "support/sizeerror.h"
#include "support/usageerror.h"

using apptesting::stackText;
using namespace testkit;

namespace {

// A shape file of a kind without levels: n vertices of dim coordinates,
// vertex k holding k + 1 and then zeros.
std::string flatText(int type, int dim, int n) {
    // Builds the text in the shape file format that Shape<float>::loadFile reads.
    std::ostringstream text;
    // Kind, space dimension and vertex count each take a "# " line; flatText(6, 2, 3) starts "#
    // 6\n# 2\n# 3\n" and then holds "1 0\n2 0\n3 0\n".
    text << "# " << type << "\n# " << dim << "\n# " << n << "\n";
    for (int k = 0; k < n; ++k) {
        // Only the first coordinate varies, so each vertex differs from the others. Spaces go
        // between coordinates, never after the last one, so the text matches what writeText gives
        // back. With dim 0 each vertex line is empty.
        for (int c = 0; c < dim; ++c) text << (c == 0 ? k + 1 : 0) << (c + 1 < dim ? " " : "");
        text << "\n";
    }
    return text.str();
}

// The shape that the file with this text loads into.
std::unique_ptr<Shape<float>> loaded(const std::string& text) {
    // The shape is loaded while the sandbox holding its file still exists. The unique_ptr takes
    // the pointer that loadFile returns.
    Sandbox box;
    return std::unique_ptr<Shape<float>>(Shape<float>::loadFile(box.write("shape", text)));
}

// Each ShapeType must map to its own name, and these names appear in the difference messages of
// the next test.
TEST(InputShapes, KindsAreNamedAsTheirTypeNumbers) {
    const struct {
        ShapeType type;
        const char* name;
    } kinds[] = {
        {CLOSED_CURVE, "closed curve"},
        {OPEN_CURVE, "open curve"},
        {CLOSED_CURVE_STACK, "closed curve stack"},
        {OPEN_CURVE_STACK, "open curve stack"},
        {CLOSED_QUAD_MESH, "closed quad mesh"},
        {OPEN_QUAD_MESH, "open quad mesh"},
        {VERTICES, "point set"},
        {VERTEX_STACK, "vertex stack"},
        {TRI_MESH, "triangle mesh"},
    };
    // The numeric type is streamed on a failure, so a wrong name shows which kind produced it.
    for (const auto& k : kinds) EXPECT_EQ(inputshapes::kindName(k.type), std::string(k.name)) << k.type;
}

// The first difference in the order kind, space dimension, vertex count,
// number of levels, each level's count; none for shapes laid out alike,
// whatever their coordinates.
TEST(InputShapes, TheFirstDifferenceIsNamed) {
    // A triangle mesh (kind 8) of four 3-D vertices, then a "# 2" block of two triangles given as
    // vertex indices, then a "# 0" line.
    const std::string tetra = "# 8\n# 3\n# 4\n0 0 0 \n1 0 0 \n0 1 0 \n0 0 1 \n# 2\n0 1 2\n0 1 3\n# 0\n";
    // Each case holds a label, the reference shape, the shape compared with it, and the expected
    // text, which is "" when the two are laid out alike.
    const struct {
        const char* label;
        std::string first, other;
        const char* difference;
    } cases[] = {
        {"alike point sets", flatText(6, 2, 3), "# 6\n# 2\n# 3\n5 5\n6 6\n7 7\n", ""},
        {"alike vertex stacks", stackText(7, {4, 0, 4}), stackText(7, {4, 0, 4}), ""},
        {"alike triangle meshes", tetra, tetra, ""},
        {"a curve after a point set", flatText(6, 2, 3), flatText(0, 2, 3),
         "kind 0 (closed curve) against 6 (point set)"},
        {"open after closed curve", flatText(0, 2, 3), flatText(1, 2, 3),
         "kind 1 (open curve) against 0 (closed curve)"},
        {"a point set after a vertex stack", stackText(7, {2, 1}), flatText(6, 2, 3),
         "kind 6 (point set) against 7 (vertex stack)"},
        {"open after closed quad mesh", stackText(4, {2, 2}), stackText(5, {2, 2}),
         "kind 5 (open quad mesh) against 4 (closed quad mesh)"},
        {"space dimension", flatText(6, 2, 3), flatText(6, 3, 3), "space dimension 3 against 2"},
        {"space dimension before vertex count", flatText(6, 2, 3), flatText(6, 3, 4), "space dimension 3 against 2"},
        {"one vertex too few", flatText(6, 3, 40), flatText(6, 3, 39), "39 vertices against 40"},
        {"a single vertex", flatText(6, 3, 2), flatText(6, 3, 1), "1 vertex against 2"},
        {"triangle mesh vertex count", tetra, "# 8\n# 3\n# 3\n0 0 0 \n1 0 0 \n0 1 0 \n# 1\n0 1 2\n# 0\n",
         "3 vertices against 4"},
        {"stack of another total", stackText(7, {4, 4}), stackText(7, {4, 3}), "7 vertices against 8"},
        {"5 + 3 against 4 + 4", stackText(7, {4, 4}), stackText(7, {5, 3}), "level 0 has 5 vertices against 4"},
        {"a later level", stackText(7, {2, 3, 3}), stackText(7, {2, 4, 2}), "level 1 has 4 vertices against 3"},
        {"three levels against two", stackText(7, {4, 4}), stackText(7, {4, 3, 1}), "3 levels against 2"},
        {"an empty level more", stackText(7, {4, 4}), stackText(7, {4, 4, 0}), "3 levels against 2"},
        {"one level against two", stackText(7, {4, 4}), stackText(7, {8}), "1 level against 2"},
        {"an empty level moved", stackText(7, {0, 1}), stackText(7, {1, 0}), "level 0 has 1 vertex against 0"},
        {"curve stack levels", stackText(2, {3, 3}), stackText(2, {4, 2}), "level 0 has 4 vertices against 3"},
        {"quad mesh levels", stackText(4, {4, 4}), stackText(4, {2, 2, 2, 2}), "4 levels against 2"},
    };
    // The cases also pin the order of the checks. Space dimension 3 against 2 is named before the
    // vertex counts 4 against 3. In "an empty level moved", the totals (1) and the level counts
    // (2) agree, so the first level that differs is named.
    for (const auto& c : cases) {
        // Both shapes are loaded again for each case, so no state carries over from one case to
        // the next.
        const std::unique_ptr<Shape<float>> first = loaded(c.first), other = loaded(c.other);
        // The compared shape goes first and the reference second, and the message reads "other
        // against first". For example, 39 vertices against 40 gives "39 vertices against 40", and
        // a count of 1 takes the singular "vertex" or "level".
        EXPECT_EQ(inputshapes::shapeDifference(*other, *first), c.difference) << c.label;
    }
}

// A stack is accepted as long as some level holds a vertex, as {0, 0, 1} shows.
TEST(InputShapes, ShapesWithoutCoordinatesAreRefused) {
    const struct {
        const char* label;
        std::string text;
        bool refused;
    } cases[] = {
        {"point set of no vertex", flatText(6, 3, 0), true},
        {"point set of space dimension 0", "# 6\n# 0\n# 2\n\n\n", true},
        {"curve of no vertex", flatText(1, 2, 0), true},
        {"stack of no level", "# 7\n# 2\n# 0\n", true},
        {"stack of empty levels", stackText(7, {0, 0}), true},
        {"point set of one vertex", flatText(6, 1, 1), false},
        {"stack with one vertex in its last level", stackText(7, {0, 0, 1}), false},
    };
    for (const auto& c : cases) {
        // The shape must still load when it has no vertex or no level; only requireCoordinates
        // refuses it.
        const std::unique_ptr<Shape<float>> shape = loaded(c.text);
        // A refused shape must raise UsageError from requireCoordinates with this message and no
        // further frames. An accepted shape must not throw.
        if (c.refused)
            expectError<UsageError>([&] { inputshapes::requireCoordinates(*shape); },
                                    "void requireCoordinates(const Shape<float>&)", "The shape has no coordinates",
                                    labelled(c.label).withCalls({}));
        else
            EXPECT_NO_THROW(inputshapes::requireCoordinates(*shape)) << c.label;
    }
}

// A differing shape is refused with the error that the mean of the two
// raises, as the analysis of the pair would; stacks that the mean would take
// with their levels mismatched get an error of their own. Neither shape
// changes.
TEST(InputShapes, ADifferingShapeGetsTheErrorOfTheMean) {
    // Errors raised inside the templated shape code report their template signatures, so these
    // location strings keep T.
    const char* const kindsWhere = "Shape<T>& ShapeSet<T>::average() const";
    const char* const addWhere = "void Shape<T>::operator+=(const Shape&)";
    const char* const meshAddWhere = "void QuadMesh<T>::operator+=(const QuadMesh&)";
    const char* const notAddable = "Shapes are not compatible for addition";
    const struct {
        const char* label;
        std::string first, other;
        // The checker is instantiated with the exception type it expects, e.g.
        // errorCheck<SizeError>. calls lists the frames expected after where. For quad mesh
        // widths, the error from Shape's operator+= passes through QuadMesh's operator+=.
        ErrorCheck expect;
        const char* where;
        const char* what;
        std::vector<std::string> calls;
    } cases[] = {
        {"kinds", flatText(6, 2, 3), flatText(0, 2, 3), errorCheck<UsageError>, kindsWhere,
         "Shapes in this set are not of the same type", {}},
        {"point-set size", flatText(6, 2, 3), flatText(6, 2, 4), errorCheck<UsageError>, addWhere, notAddable, {}},
        {"space dimension", flatText(6, 2, 3), flatText(6, 3, 3), errorCheck<UsageError>, addWhere, notAddable, {}},
        {"stack of another total", stackText(7, {4, 4}), stackText(7, {4, 3}), errorCheck<UsageError>, addWhere,
         notAddable, {}},
        {"stack levels only", stackText(7, {4, 4}), stackText(7, {5, 3}), errorCheck<UsageError>,
         "void refuseUnlike(Shape<float>&,Shape<float>&)", "Shapes in this set do not have the same levels", {}},
        {"curve stack heights only", stackText(3, {4, 4}), stackText(3, {4, 4, 0}), errorCheck<UsageError>,
         "void refuseUnlike(Shape<float>&,Shape<float>&)", "Shapes in this set do not have the same levels", {}},
        {"quad mesh heights", stackText(4, {4, 4}), stackText(4, {2, 2, 2, 2}), errorCheck<SizeError>, meshAddWhere,
         "Incompatible mesh heights", {}},
        {"quad mesh widths", stackText(4, {4, 4}), stackText(4, {3, 3}), errorCheck<Exception>, addWhere, notAddable,
         {meshAddWhere}},
    };
    for (const auto& c : cases) {
        const std::unique_ptr<Shape<float>> first = loaded(c.first), other = loaded(c.other);
        // Each pair must differ by shapeDifference, so refuseUnlike is exercised only where it has
        // to refuse.
        ASSERT_NE(inputshapes::shapeDifference(*other, *first), "") << c.label;
        // The same differing pairs get different errors: levels that differ with equal totals are
        // caught by refuseUnlike itself, while other mismatches surface from the mean's own
        // checks.
        c.expect([&] { inputshapes::refuseUnlike(*other, *first); }, c.where, c.what,
                 labelled(c.label).withCalls(c.calls));
        // Writing each shape back must reproduce its source text byte for byte. This shows that
        // refuseUnlike changed neither shape, even when the error was thrown partway through an
        // addition.
        EXPECT_EQ(writeText(*first), c.first) << c.label;
        EXPECT_EQ(writeText(*other), c.other) << c.label;
    }
}

}  // namespace
