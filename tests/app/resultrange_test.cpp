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

// The shape, place and value of the coordinate farthest from its mean, the
// mean over the shapes of its place, by hand: not the largest magnitude (a
// value every shape holds at one place is at its mean; a 0 among values
// near the top lies farthest), below the mean as above it, the first shape
// on a tie whatever the places, and sums and differences that pass the
// largest float compared as they are.
TEST(ResultRange, TheFarthestCoordinateIsTheFirstFarthestFromItsMean) {
    const struct {
        const char* label;
        std::vector<std::vector<float>> shapes;  // 2-D point sets
        std::size_t shape;
        int index;
        float value;
    } cases[] = {
        // Place 2: every shape at its mean 3e38. Place 6: mean 1e38, shape 1
        // 2e38 from it.
        {"3e38 at one place of every shape and at another of one",
         {{0, 1, 3e38f, 2, 1, 0, 0, 0}, {1, 0, 3e38f, 2, 0, 1, 3e38f, 0}, {0, 0, 3e38f, 2, 1, 1, 0, 0}},
         1, 6, 3e38f},
        // Mean 2.25e38 (the sum, 9e38, passes the largest float): the 0 lies
        // 2.25e38 from it, each 3e38 0.75e38.
        {"a 0 among values near the top", {{3e38f, 1}, {3e38f, 1}, {0, 1}, {3e38f, 1}}, 2, 0, 0.0f},
        // Place 1: mean -1.75, shape 2 5.25 below it; place 0: mean 1, 3.
        {"below the mean", {{0, 0}, {4, 0}, {0, -7}, {0, 0}}, 2, 1, -7.0f},
        // Shape 1 at place 3 and shape 3 at place 0: both 3 from a mean of
        // +-1.
        {"the first shape on a tie, not the first place",
         {{0, 0, 0, 0}, {0, 0, 0, 4}, {0, 0, 0, 0}, {-4, 0, 0, 0}}, 1, 3, 4.0f},
        // Place 0: mean -1.5e38, shape 0 4.5e38 above it. Place 1: mean
        // 1.65e38, shape 1 4.95e38 below it. Both differences pass the
        // largest float.
        {"differences past the largest float",
         {{3e38f, 3.3e38f}, {-3e38f, -3.3e38f}, {-3e38f, 3.3e38f}, {-3e38f, 3.3e38f}}, 1, 1, -3.3e38f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        std::vector<std::unique_ptr<Shape<float>>> shapes;
        for (const auto& coordinates : c.shapes) shapes.push_back(pointSet(2, coordinates));
        const resultrange::Farthest farthest = resultrange::farthestCoordinate(shapes);
        EXPECT_EQ(farthest.shape, c.shape);
        EXPECT_EQ(farthest.index, c.index);
        EXPECT_EQ(farthest.value, c.value);
    }
}

// The note names the value as it reads back and the vertex, counted from 1
// in the shape's own order: a stack's levels one after another.
TEST(ResultRange, TheNoteCountsAStacksVerticesOverItsLevels) {
    Sandbox box;
    const std::string stack = box.write("a.vs", "# 7\n# 2\n# 2\n\n\n# 2\n0 0\n1 0\n\n\n# 3\n0 1\n1 -3e38\n2 1\n");
    std::vector<std::unique_ptr<Shape<float>>> shapes;
    shapes.push_back(pointSet(2, {0, 0, 1, 0, 0, 1, 1, 1, 2, 1}));
    shapes.emplace_back(Shape<float>::loadFile(stack));
    shapes.push_back(pointSet(2, {0, 0, 1, 0, 0, 1, 1, 1, 2, 1}));
    ASSERT_EQ(shapes[1]->getNumVertices(), 5);
    const resultrange::Farthest farthest = resultrange::farthestCoordinate(shapes);
    EXPECT_EQ(farthest.shape, 1u);
    EXPECT_EQ(resultrange::farthestNote(farthest, *shapes[1]),
              "Coordinate farthest from the mean: -3e+38 (vertex 4 of 5)");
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
