#ifndef SHAPEKIT_TESTS_LINALG_VECTORTESTING_H
#define SHAPEKIT_TESTS_LINALG_VECTORTESTING_H

// Small helpers shared by the vector tests.

#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "linalg/vecmatvector.h"
#include "support/exception.h"

template <typename T>
Vector<T> vec(std::initializer_list<T> values) {
    Vector<T> v(static_cast<unsigned>(values.size()));
    int i = 0;
    for (const T& x : values) v[i++] = x;
    return v;
}

template <typename T>
std::vector<T> items(const Vector<T>& v) {
    std::vector<T> out;
    for (int i = 0; i < v.getSize(); ++i) out.push_back(v[i]);
    return out;
}

// Runs call, which must raise E with exactly these texts.
template <typename E>
void expectError(const std::function<void()>& call, const std::string& where,
                 const std::string& what) {
    try {
        call();
    } catch (E& e) {
        EXPECT_EQ(e.getWhere(), where);
        EXPECT_EQ(e.getWhat(), what);
        return;
    } catch (Exception& e) {
        ADD_FAILURE() << "wrong error class: " << e.getWhere() << " / " << e.getWhat();
        return;
    }
    ADD_FAILURE() << "nothing raised; expected " << where << " / " << what;
}

#endif
