// The command's judgement of its results before it writes them: how many
// modes it writes, whether every value it would write is finite, and which
// file and coordinate its refusal of a set too large names.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "app/resultrange.h"
#include "common/errortesting.h"
#include "common/sandbox.h"
#include "geometry/vertices.h"
#include "support/matherror.h"

using namespace testkit;

namespace {

// A point set of coordinates.size() / space vertices.
std::unique_ptr<Shape<float>> pointSet(int space, const std::vector<float>& coordinates) {
    const int n = static_cast<int>(coordinates.size()) / space;
    std::unique_ptr<Vertices<float>> v(new Vertices<float>(space, n, 0, 0));
    for (int k = 0; k < n; ++k)
        for (int c = 0; c < space; ++c) v->vertex(k)[c] = coordinates[static_cast<std::size_t>(k * space + c)];
    return std::unique_ptr<Shape<float>>(v.release());
}

Vector<float> vectorOf(const std::vector<float>& values) {
    Vector<float> v(static_cast<unsigned int>(values.size()));
    for (std::size_t k = 0; k < values.size(); ++k) v[static_cast<int>(k)] = values[k];
    return v;
}

// Modes up to the first whose cumulative proportion is not at most 0.95,
// widened to double: the float nearest below 0.95 goes on, the next one
// above stops, and NaN stops at once.
TEST(ResultRange, ModesWrittenStopAfterTheFirstProportionAbove095) {
    const float below = 0.95f, above = std::nextafter(0.95f, 1.0f);
    ASSERT_LT(static_cast<double>(below), 0.95);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        const char* label;
        std::vector<float> cumulative;
        int modes;
    } cases[] = {
        {"one mode", {1.0f}, 1},
        {"0.6, 0.9, 0.97, 1", {0.6f, 0.9f, 0.97f, 1.0f}, 3},
        {"the float below 0.95 goes on", {below, 1.0f}, 2},
        {"the float above 0.95 stops", {above, 1.0f}, 1},
        {"no variance: NaN", {nan, nan}, 1},
        {"none above 0.95", {0.2f, 0.4f, 0.6f}, 3},
    };
    for (const auto& c : cases) EXPECT_EQ(resultrange::modesWritten(vectorOf(c.cumulative)), c.modes) << c.label;
}

// The shape and place of the coordinate of largest magnitude: a negative
// one counts by its magnitude, and of two equal magnitudes the first shape's
// is taken.
TEST(ResultRange, TheLargestCoordinateIsTheFirstOfTheLargestMagnitude) {
    std::vector<std::unique_ptr<Shape<float>>> shapes;
    shapes.push_back(pointSet(2, {1, 2, 3, 4}));
    shapes.push_back(pointSet(2, {0, -7e20f, 5, 6}));
    shapes.push_back(pointSet(2, {7e20f, 0, 0, 0}));
    shapes.push_back(pointSet(2, {0, 0, 0, -7e20f}));
    const resultrange::Largest largest = resultrange::largestCoordinate(shapes);
    EXPECT_EQ(largest.shape, 1u);
    EXPECT_EQ(largest.index, 1);
    EXPECT_EQ(largest.value, -7e20f);
    EXPECT_EQ(resultrange::largestNote(largest, *shapes[1]), "Largest coordinate: -7e+20 (vertex 1 of 2)");
}

// The vertex named is counted from 1 in the shape's own order: a stack's
// levels one after another.
TEST(ResultRange, TheNoteCountsAStacksVerticesOverItsLevels) {
    Sandbox box;
    const std::string stack = box.write("a.vs", "# 7\n# 2\n# 2\n\n\n# 2\n0 0\n1 0\n\n\n# 3\n0 1\n1 3e38\n2 1\n");
    std::vector<std::unique_ptr<Shape<float>>> shapes;
    shapes.push_back(pointSet(2, std::vector<float>(10, 1.0f)));
    shapes.emplace_back(Shape<float>::loadFile(stack));
    ASSERT_EQ(shapes[1]->getNumVertices(), 5);
    const resultrange::Largest largest = resultrange::largestCoordinate(shapes);
    EXPECT_EQ(largest.shape, 1u);
    EXPECT_EQ(resultrange::largestNote(largest, *shapes[1]), "Largest coordinate: 3e+38 (vertex 4 of 5)");
}

// The results of a run, and whether all it would write is finite.
struct Analysed {
    std::vector<std::unique_ptr<Shape<float>>> shapes;
    ShapeSet<float> set;
    Eigenmodel<float> pca;

    explicit Analysed(const std::vector<std::vector<float>>& coordinates) {
        for (const auto& c : coordinates) {
            shapes.push_back(pointSet(2, c));
            set.addShape(shapes.back().get(), false);
        }
        pca.setShapeSet(set);
        pca.run();
    }
    bool finite() const {
        const DataSet eigenValues = pca.eigenValues();
        const int modes = resultrange::modesWritten(eigenValues.getValues<float>("cpropVariance"));
        return resultrange::finiteResults(pca, std::unique_ptr<Shape<float>>(pca.averageShape())->toVector(),
                                          eigenValues, pca.scores(), modes);
    }
};

// An ordinary set, and a set without variance, whose proportions are 0 / 0
// by design, are finite; a set whose variance passes the largest float
// (two shapes 2^65 apart on one coordinate: a variance of 2^128) is not,
// nor one whose eigenvalues are finite while their sum is not.
TEST(ResultRange, FiniteResultsAcceptNaNProportionsOfASetWithoutVarianceOnly) {
    const float big = std::ldexp(1.0f, 64), wide = std::ldexp(1.0f, 64) * 1.25f;
    const struct {
        const char* label;
        std::vector<std::vector<float>> coordinates;
        bool finite;
        bool finiteEigenvalues;
    } cases[] = {
        {"ordinary", {{0, 0, 1, 0}, {0, 1, 1, 1}, {2, 0, 1, 3}}, true, true},
        {"two identical shapes", {{1, 2, 3, 4}, {1, 2, 3, 4}}, true, true},
        {"one shape", {{1, 2, 3, 4}}, true, true},
        {"a variance past the largest float", {{big, 0, 0, 0}, {-big, 0, 0, 0}}, false, false},
        // Eigenvalues 1.5625 2^127 (2.7e38) twice: their sum passes 3.4e38.
        {"eigenvalues whose sum passes it", {{wide, 0, 0, 0}, {-wide, 0, 0, 0}, {0, wide, 0, 0}, {0, -wide, 0, 0}},
         false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const Analysed run(c.coordinates);
        EXPECT_EQ(run.finite(), c.finite);
        const Vector<float> l = run.pca.eigenValues().getValues<float>("eigenValues");
        EXPECT_EQ(elem::allFinite(l.data(), l.getSize()), c.finiteEigenvalues);
    }
}

// The refusal: MathError with the command's own where and what texts; the
// decomposition's error on centred values past the largest float is told
// from its others by its what text.
TEST(ResultRange, TheRefusalAndTheDecompositionsError) {
    expectError<MathError>([] { resultrange::refuseTooLarge(); }, "void refuseTooLarge()",
                           "The coordinates are too large for the command's float arithmetic");
    MathError nonFinite, other;
    nonFinite.setWhat("Matrix contains NaN or infinite values");
    other.setWhat("Jacobi eigen-decomposition did not converge");
    EXPECT_TRUE(resultrange::isNonFinite(nonFinite));
    EXPECT_FALSE(resultrange::isNonFinite(other));
}

}  // namespace
