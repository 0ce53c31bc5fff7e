// Version-4 UUIDs from getrandom(2).
#include "core/utils/uuid.hpp"

#include <sys/random.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "base/panic.hpp"

namespace ov {

// Each call asks the operating system for fresh random bytes; the returned value is those 16 bytes
// with the version and variant bits overwritten.
Uuid new_uuid_v4() {
  unsigned char bytes[16];
  size_t filled = 0;
  // getrandom may return fewer bytes than asked, so the loop resumes at `filled` until all 16 are
  // set, and retries when a signal interrupts the call (EINTR).
  while (filled < sizeof bytes) {
    const ssize_t got = getrandom(bytes + filled, sizeof bytes - filled, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      panic(std::string("the operating system could not supply random bytes: ") +
            std::strerror(errno));
    }
    filled += static_cast<size_t>(got);
  }
  // Keeps the low nibble and sets the high one to 4, e.g. 0xA7 becomes 0x47.
  bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0f) | 0x40);  // version 4
  bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3f) | 0x80);  // RFC 4122 variant
  Uuid id = 0;
  // Shifting in from bytes[0] onward makes bytes[0] the most significant byte of the number.
  for (unsigned char b : bytes) id = (id << 8) | b;
  return id;
}

}  // namespace ov
