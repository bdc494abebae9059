// Shape sets under allocation failures: every allocation of this test
// program is counted, and can be made to fail after a budget of successful
// ones.

#include <gtest/gtest.h>

#include <new>
#include <vector>

#include "common/allocationhook.h"
#include "common/builders.h"
#include "shape/shapeset.h"

using namespace testkit;

// An entry that cannot be added, whichever of the set's two lists has to
// grow for it, leaves the set as it was: each entry keeps its flag.
TEST(ShapeSetAllocation, AnEntryThatCannotBeAddedChangesNothing) {
    Vertices<double> shape = points<double>({{1, 2}});
    // After 1 entry only the pointers grow; after 64 both lists grow (the
    // flags are packed 64 to a word), the first or the second failing.
    const struct {
        int filled;
        long budget;
    } cases[] = {{1, 0}, {64, 0}, {64, 1}};
    for (const auto& c : cases) {
        const int filled = c.filled;
        ShapeSet<double> set;
        for (int i = 0; i < filled; ++i) set.addShape(&shape, i % 3 == 0);
        bool refused = false;
        allocationBudget = c.budget;
        try {
            set.addShape(nullptr, true);
        } catch (const std::bad_alloc&) {
            refused = true;
        }
        allocationBudget = -1;
        EXPECT_TRUE(refused) << filled << " " << c.budget;
        ASSERT_EQ(set.getNumShapes(), filled) << filled << " " << c.budget;
        set.addShape(nullptr, false);
        for (int i = 0; i < filled; ++i) EXPECT_EQ(set.isReference(i), i % 3 == 0) << i;
        EXPECT_FALSE(set.isReference(filled));
        EXPECT_EQ(set[filled], nullptr);
    }
}
