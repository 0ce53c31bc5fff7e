// Texts written whole or not at all.
#pragma once

#include <string>

#include "base/error.hpp"

namespace ov {

/// `append(out)`; when it fails (a stop, say), `out` is cut back to what it held before.
template <class Append>
[[nodiscard]] Status append_whole(std::string& out, Append&& append) {
  const size_t size = out.size();
  Status done = append(out);
  if (!done) out.resize(size);
  return done;
}

}  // namespace ov
