#ifndef SHAPEKIT_TESTS_LINALG_VECTORTESTING_H
#define SHAPEKIT_TESTS_LINALG_VECTORTESTING_H

// Small helpers shared by the vector tests: the matrix tests' builders and
// checks under the names these tests use.

#include <gtest/gtest.h>

#include <vector>

#include "linalg/vecmatvector.h"
#include "vecmatmatrix_testutil.h"

using testutil::expectError;
using testutil::vec;

// The elements of v in order.
template <typename T>
std::vector<T> items(const Vector<T>& v) {
    return testutil::elements(v);
}

#endif
