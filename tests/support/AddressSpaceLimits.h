// Whether a test may run a program under an address-space limit (ulimit -v,
// prlimit --as). AddressSanitizer reserves terabytes of address space, so a
// sanitizer build cannot start under such a limit.
#pragma once

namespace quarnel {

#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kAddressSpaceLimitsWork = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool kAddressSpaceLimitsWork = false;
#else
inline constexpr bool kAddressSpaceLimitsWork = true;
#endif
#else
inline constexpr bool kAddressSpaceLimitsWork = true;
#endif

}  // namespace quarnel
