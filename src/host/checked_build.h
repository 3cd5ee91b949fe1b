// Whether this build runs under one of the compilers' checkers, which some
// shortcuts of the ordinary build would blind or mislead.
#pragma once

namespace host {

#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool AddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool AddressSanitizer = true;
#else
inline constexpr bool AddressSanitizer = false;
#endif
#else
inline constexpr bool AddressSanitizer = false;
#endif

#if defined(__SANITIZE_THREAD__)
inline constexpr bool ThreadSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
inline constexpr bool ThreadSanitizer = true;
#else
inline constexpr bool ThreadSanitizer = false;
#endif
#else
inline constexpr bool ThreadSanitizer = false;
#endif

}  // namespace host
