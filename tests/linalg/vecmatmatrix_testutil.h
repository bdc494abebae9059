/*
 * Test helpers that build Matrix and Vector values from nested brace lists, turn them back into
 * std::vector so EXPECT_EQ can compare and print whole contents, and check that a call raises a
 * given error class with exact where and what texts.
 */
#ifndef SHAPEKIT_TESTS_LINALG_VECMATMATRIX_TESTUTIL_H
#define SHAPEKIT_TESTS_LINALG_VECMATMATRIX_TESTUTIL_H

// Small builders and checks shared by the matrix test programs.

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "linalg/vecmatmatrix.h"
#include "support/exception.h"

namespace testutil {

template <typename T>
Matrix<T> mat(std::initializer_list<std::initializer_list<T>> values) {
    const int n = static_cast<int>(values.size());
    // The column count comes from the first row; an empty list gives a 0 by 0 matrix.
    const int p = n > 0 ? static_cast<int>(values.begin()->size()) : 0;
    Matrix<T> m(n, p);
    int i = 0;
    for (const auto& row : values) {
        int j = 0;
        for (const T& x : row) m(i, j++) = x;
        ++i;
    }
    return m;
}

template <typename T>
Vector<T> vec(std::initializer_list<T> values) {
    Vector<T> v(static_cast<unsigned int>(values.size()));
    int i = 0;
    for (const T& x : values) v[i++] = x;
    return v;
}

template <typename T>
std::vector<T> elements(const Vector<T>& v) {
    // A negative size is clamped to zero so the copied range is empty.
    return std::vector<T>(v.data(), v.data() + (v.getSize() > 0 ? v.getSize() : 0));
}

template <typename T>
std::vector<std::vector<T>> elements(const Matrix<T>& m) {
    std::vector<std::vector<T>> out;
    for (int i = 0; i < m.getSize1(); ++i) out.push_back(elements(m[i]));
    return out;
}

// Runs f, which must raise E with exactly these texts.
template <typename E, typename F>
void expectError(F f, const std::string& where, const std::string& what) {
    try {
        f();
        ADD_FAILURE() << "no error raised; expected where '" << where << "'";
    } catch (const E& e) {
        EXPECT_EQ(e.getWhere(), where);
        EXPECT_EQ(e.getWhat(), what);
    } catch (const Exception& e) {
        ADD_FAILURE() << "wrong error class: " << e.getWhere() << " / " << e.getWhat();
    }
}

}  // namespace testutil

#endif
