/*
 * Tests ShapeInterpolation for each real type: a source and a target shape are set, then
 * apply(step, output) writes into output the blend of each source coordinate with the matching
 * target coordinate at that step. The cases check the blended values, that the output gets storage
 * apart from both inputs, that the output may be one of the inputs, and that every error leaves
 * the output untouched. The curve case shows that the output takes its open or closed layout from
 * whichever shape it copies. Both shapes must be set before apply; otherwise apply throws
 * ProgramError.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <typeinfo>
#include <vector>

#include "analysis/shapeinterpolation.h"
#include "common/builders.h"
#include "common/errortesting.h"
#include "common/typelists.h"
#include "geometry/curve.h"
#include "geometry/vertices.h"
#include "support/programerror.h"
#include "support/sizeerror.h"
#include "support/usageerror.h"

using namespace testkit;

namespace {

template <typename T>
class ShapeInterpolationTest : public ::testing::Test {};
// Each typed test below runs once per type in RealTypes, so the expected values are chosen to be
// exact in every one of them.
TYPED_TEST_SUITE(ShapeInterpolationTest, RealTypes);

TYPED_TEST(ShapeInterpolationTest, StepsBetweenSourceAndTarget) {
    typedef TypeParam T;
    const Vertices<T> source = points<T>({{0, 0}, {2, 4}, {-1, 3}});
    const Vertices<T> target = points<T>({{4, 2}, {2, 0}, {1, -3}});
    ShapeInterpolation<T> interpolation;
    interpolation.setSourceShape(source);
    interpolation.setTargetShape(target);

    // Step 0.25 traced on vertex 0, (0,0) towards (4,2): 0 + 0.25*4 = 1 and 0 + 0.25*2 = 0.5. On
    // vertex 2, (-1,3) towards (1,-3): -1 + 0.25*2 = -0.5 and 3 + 0.25*(-6) = 1.5.
    const struct {
        T step;
        std::vector<double> expected;
    } cases[] = {
        {T(0), {0, 0, 2, 4, -1, 3}},
        {T(0.5), {2, 1, 2, 2, 0, 0}},   // mid-points
        {T(0.25), {1, 0.5, 2, 3, -0.5, 1.5}},
        {T(1), {4, 2, 2, 0, 1, -3}},
        {std::numeric_limits<T>::quiet_NaN(), {0, 0, 2, 4, -1, 3}},  // a NaN step gives the source
    };
    for (const auto& c : cases) {
        // The output starts as one 1-D vertex, so the count and space checks show that apply
        // replaces both rather than keeping the old layout.
        Vertices<T> output = points<T>({{9}});
        interpolation.apply(c.step, output);
        ASSERT_EQ(output.getNumVertices(), 3) << c.step;
        ASSERT_EQ(output.getSpace(), 2);
        const std::vector<T> got = coordinates(output);
        // Exact equality is used because every expected value is a sum of halves and quarters,
        // which is exact in binary floating point.
        for (int a = 0; a < 6; ++a) EXPECT_EQ(got[a], static_cast<T>(c.expected[a])) << c.step << " " << a;
        // Storage of its own: changing the output leaves source and target.
        EXPECT_NE(output.getServer(), source.getServer());
        EXPECT_NE(output.getServer(), target.getServer());
        // Writing into the output after apply must reach neither input, which is what the separate
        // storage promises.
        output.vertex(0)[0] = T(100);
        EXPECT_EQ(source.vertex(0)[0], T(0));
        EXPECT_EQ(target.vertex(0)[0], T(4));
    }
}

// The output may be the source or the target itself: both are read as they
// were before the call.
TYPED_TEST(ShapeInterpolationTest, OutputMayBeTheSourceOrTheTarget) {
    typedef TypeParam T;
    for (const bool intoTarget : {true, false}) {
        SCOPED_TRACE(intoTarget ? "into the target" : "into the source");
        Vertices<T> source = points<T>({{0, 4}, {10, -2}});
        Vertices<T> target = points<T>({{2, 0}, {20, 6}});
        ShapeInterpolation<T> interpolation;
        interpolation.setSourceShape(source);
        interpolation.setTargetShape(target);
        // The output is a reference to one of the inputs. Expected mid-points: (0,4) with (2,0)
        // gives (1,2), and (10,-2) with (20,6) gives (15,2).
        Vertices<T>& output = intoTarget ? target : source;
        interpolation.apply(T(0.5), output);
        EXPECT_EQ(coordinates(output), (std::vector<T>{1, 2, 15, 2}));
    }
}

TYPED_TEST(ShapeInterpolationTest, ExtraTargetVerticesAreIgnored) {
    typedef TypeParam T;
    const Vertices<T> source = points<T>({{0}, {10}});
    // The third target vertex has no source partner, so the output keeps two vertices: (0+2)/2 = 1
    // and (10+20)/2 = 15.
    const Vertices<T> target = points<T>({{2}, {20}, {99}});
    ShapeInterpolation<T> interpolation;
    interpolation.setSourceShape(source);
    interpolation.setTargetShape(target);
    Vertices<T> output;
    interpolation.apply(T(0.5), output);
    const std::vector<T> got = coordinates(output);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0], T(1));
    EXPECT_EQ(got[1], T(15));
}

TYPED_TEST(ShapeInterpolationTest, ErrorsLeaveTheOutputAlone) {
    typedef TypeParam T;
    const Vertices<T> source = points<T>({{0}, {10}, {20}});
    const Vertices<T> shorter = points<T>({{1}, {2}});
    const Vertices<T> target = points<T>({{5}, {5}, {5}});
    // The function signature that each error report in this test must name as its origin.
    const std::string where = "void ShapeInterpolation<T>::apply(const T, Shape<T>&)";

    // Four interpolations, each set up for exactly one of the cases below.
    ShapeInterpolation<T> none, noTarget, tooShort, fine;
    noTarget.setSourceShape(source);
    tooShort.setSourceShape(source);
    tooShort.setTargetShape(shorter);
    fine.setSourceShape(source);
    fine.setTargetShape(target);

    struct Case {
        const char* label;
        std::function<void(Shape<T>&)> call;
        ErrorCheck expect;
        const char* what;
    };
    const Case cases[] = {
        {"nothing set", [&](Shape<T>& o) { none.apply(T(0.5), o); }, errorCheck<ProgramError>,
         "Missing source and/or target shape"},
        // The missing shape is reported before the step.
        {"no target, bad step", [&](Shape<T>& o) { noTarget.apply(T(2), o); }, errorCheck<ProgramError>,
         "Missing source and/or target shape"},
        {"step below 0", [&](Shape<T>& o) { fine.apply(T(-0.1), o); }, errorCheck<UsageError>,
         "Interpolation step out of [0-1] range"},
        {"step above 1", [&](Shape<T>& o) { fine.apply(T(1.5), o); }, errorCheck<UsageError>,
         "Interpolation step out of [0-1] range"},
        {"shorter target", [&](Shape<T>& o) { tooShort.apply(T(0.5), o); }, errorCheck<SizeError>,
         "The target shape has fewer vertices than the source shape"},
    };
    for (const Case& c : cases) {
        // The output is pre-filled with (7,8), so the checks after the call detect any write, even
        // a partial one.
        Vertices<T> output = points<T>({{7, 8}});
        // The checker verifies the exception type, the reported function and the message, labelled
        // with the case name.
        c.expect([&] { c.call(output); }, where, c.what, labelled(c.label));
        ASSERT_EQ(output.getNumVertices(), 1) << c.label;
        EXPECT_EQ(output.vertex(0)[0], T(7)) << c.label;
        EXPECT_EQ(output.vertex(0)[1], T(8)) << c.label;
    }
}

// A target of another space dimension is refused as the difference of its
// vertices refuses it; the output is then the source's copy, unmoved.
TYPED_TEST(ShapeInterpolationTest, TargetOfAnotherDimension) {
    typedef TypeParam T;
    const Vertices<T> source = points<T>({{0, 10}, {20, 30}});
    const Vertices<T> target = points<T>({{5, 5, 5}, {6, 6, 6}});
    ShapeInterpolation<T> interpolation;
    interpolation.setSourceShape(source);
    interpolation.setTargetShape(target);
    Vertices<T> output = points<T>({{7}});
    expectError<SizeError>([&] { interpolation.apply(T(0.5), output); },
                           "Vector<T> Vector<T>::operator-(const Vector&) const", "Incompatible vector dimensions");
    // The source coordinates reached the output before the dimension error was thrown.
    EXPECT_EQ(coordinates(output), coordinates(source));
    // Even after the failure, the output does not share storage with the source.
    EXPECT_NE(output.getServer(), source.getServer());
}

// Point sets appended to themselves visit each vertex twice: the shared
// vertex of the output moves once, to the mid-point, not twice.
TYPED_TEST(ShapeInterpolationTest, VerticesVisitedTwiceMoveOnce) {
    typedef TypeParam T;
    Vertices<T> source = points<T>({{0, 0}, {2, 4}});
    Vertices<T> target = points<T>({{4, 2}, {2, 0}});
    // Each set now has four vertices, the last two repeating the first two. Expected mid-points:
    // (0,0) with (4,2) gives (2,1), and (2,4) with (2,0) gives (2,2), each written twice.
    source.append(source);
    target.append(target);
    ShapeInterpolation<T> interpolation;
    interpolation.setSourceShape(source);
    interpolation.setTargetShape(target);
    Vertices<T> output = points<T>({{9}});
    interpolation.apply(T(0.5), output);
    EXPECT_EQ(coordinates(output), (std::vector<T>{2, 1, 2, 2, 2, 1, 2, 2}));
}

TYPED_TEST(ShapeInterpolationTest, CurvesTakeTheLayoutOfTheShapeTheyCopy) {
    typedef TypeParam T;
    const Curve<T> source(points<T>({{0, 0}, {2, 0}, {2, 2}}), false);
    const Curve<T> target(points<T>({{0, 2}, {4, 0}, {4, 4}}), true);
    ShapeInterpolation<T> interpolation;
    interpolation.setSourceShape(source);
    interpolation.setTargetShape(target);
    // The source is open and the target closed, so the open flag reveals which shape was copied.
    for (const T step : {T(0), T(0.5), T(1)}) {
        Curve<T> output;
        interpolation.apply(step, output);
        // Step 1 copies the target, every other step the source.
        EXPECT_EQ(output.isOpen(), step == T(1)) << step;
        // Coordinate 2 is the x of vertex 1, going from 2 to 4; at step 0.5 that is 2 + 0.5*2 = 3.
        EXPECT_EQ(coordinates(output)[2], T(2) + step * T(2)) << step;
    }
    // A point set is not a curve: the curve output refuses it.
    const Vertices<T> plain = points<T>({{0, 0}, {2, 0}, {2, 2}});
    ShapeInterpolation<T> mixed;
    mixed.setSourceShape(plain);
    mixed.setTargetShape(target);
    Curve<T> output(points<T>({{7}}), true);
    // The source is a plain point set, so building a Curve from it throws std::bad_cast. The
    // checks that follow show that the output's single vertex at 7 survives.
    EXPECT_THROW(mixed.apply(T(0.5), output), std::bad_cast);
    ASSERT_EQ(output.getNumVertices(), 1);
    EXPECT_EQ(output.vertex(0)[0], T(7));
}

}  // namespace
