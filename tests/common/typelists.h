#ifndef SHAPEKIT_TESTS_COMMON_TYPELISTS_H
#define SHAPEKIT_TESTS_COMMON_TYPELISTS_H

// The element types of typed tests, generated from the lists that drive the
// explicit instantiations, so that a test runs over exactly the types the
// library provides.

#include <gtest/gtest.h>

#include <type_traits>

#include "support/elementtraits.h"

namespace testkit {
namespace detail {

// The types of a list that begins with a placeholder (the macros give no
// commas of their own, so each element brings its leading one).
template <typename Placeholder, typename... Ts>
struct AfterFirst {
    using type = ::testing::Types<Ts...>;
};

template <template <typename> class Keep, typename Done, typename... Rest>
struct Filter;
template <template <typename> class Keep, typename... Done>
struct Filter<Keep, ::testing::Types<Done...>> {
    using type = ::testing::Types<Done...>;
};
template <template <typename> class Keep, typename... Done, typename T, typename... Rest>
struct Filter<Keep, ::testing::Types<Done...>, T, Rest...> {
    using type = typename std::conditional<Keep<T>::value, Filter<Keep, ::testing::Types<Done..., T>, Rest...>,
                                           Filter<Keep, ::testing::Types<Done...>, Rest...>>::type::type;
};

template <typename List, template <typename> class Keep>
struct Only;
template <template <typename> class Keep, typename... Ts>
struct Only<::testing::Types<Ts...>, Keep> {
    using type = typename Filter<Keep, ::testing::Types<>, Ts...>::type;
};

template <typename T>
struct IsIntegral : std::integral_constant<bool, ElementTraits<T>::isIntegral> {};

}  // namespace detail

#define SHAPEKIT_TESTS_LISTED_TYPE(T) , T

// Every element type of vectors and matrices.
using VecmatTypes = detail::AfterFirst<void SHAPEKIT_VECMAT_TYPES(SHAPEKIT_TESTS_LISTED_TYPE)>::type;
// The integral ones among them.
using IntegralTypes = detail::Only<VecmatTypes, detail::IsIntegral>::type;
// The coordinate types of the shapes (and of the square-matrix algorithms).
using GeometryTypes = detail::AfterFirst<void SHAPEKIT_GEOMETRY_TYPES(SHAPEKIT_TESTS_LISTED_TYPE)>::type;
// The real types, for everything that needs real arithmetic.
using RealTypes = detail::AfterFirst<void SHAPEKIT_REAL_TYPES(SHAPEKIT_TESTS_LISTED_TYPE)>::type;

#undef SHAPEKIT_TESTS_LISTED_TYPE

}  // namespace testkit

#endif
