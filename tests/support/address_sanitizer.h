// Whether the test source at hand is compiled with AddressSanitizer (the
// sanitizer builds, and the sanitized copies some tests link): g++ says so
// with __SANITIZE_ADDRESS__, clang only through __has_feature. 1 or 0, for
// #if and for constexpr alike.
#pragma once

#if defined(__SANITIZE_ADDRESS__)
#define ZBC_TEST_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZBC_TEST_ADDRESS_SANITIZER 1
#endif
#endif
#ifndef ZBC_TEST_ADDRESS_SANITIZER
#define ZBC_TEST_ADDRESS_SANITIZER 0
#endif
