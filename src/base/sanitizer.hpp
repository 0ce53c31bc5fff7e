// `kAddressSanitizer`: whether this build runs under AddressSanitizer.
#pragma once

#if defined(__SANITIZE_ADDRESS__)
#define OV_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define OV_ADDRESS_SANITIZER 1
#endif
#endif
#ifndef OV_ADDRESS_SANITIZER
#define OV_ADDRESS_SANITIZER 0
#endif

namespace ov {

// Caches that keep freed blocks from the allocator (the block pool, the instance free lists)
// stand aside when it is set, so the sanitizer sees every block freed and can report a use
// after free.
inline constexpr bool kAddressSanitizer = OV_ADDRESS_SANITIZER != 0;

}  // namespace ov
