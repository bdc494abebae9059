#ifndef SHAPEKIT_TESTS_COMMON_SANITIZER_H
#define SHAPEKIT_TESTS_COMMON_SANITIZER_H

// SHAPEKIT_UNDER_ASAN is defined when the tests are built with
// AddressSanitizer, which reserves its shadow memory up front, so that no
// address-space limit can apply to them.
#if defined(__SANITIZE_ADDRESS__)
#define SHAPEKIT_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define SHAPEKIT_UNDER_ASAN 1
#endif
#endif

#endif
