#pragma once
// Which run-time checker this code is compiled with, the same way for GCC and clang:
// TRACELEAF_ADDRESS_SANITIZER and TRACELEAF_THREAD_SANITIZER are defined to 1 when it is.

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TRACELEAF_ADDRESS_SANITIZER 1
#endif
#if __has_feature(thread_sanitizer)
#define TRACELEAF_THREAD_SANITIZER 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) && !defined(TRACELEAF_ADDRESS_SANITIZER)
#define TRACELEAF_ADDRESS_SANITIZER 1
#endif
#if defined(__SANITIZE_THREAD__) && !defined(TRACELEAF_THREAD_SANITIZER)
#define TRACELEAF_THREAD_SANITIZER 1
#endif
