// Internal failure: the one exception thrown for a violated invariant; call frames catch it.
#pragma once

#include <exception>
#include <source_location>
#include <string>

namespace ov {

// Carries the failure message. Thrown only through `panic`, so every one is reported.
class InternalFailure : public std::exception {
 public:
  explicit InternalFailure(std::string message) : message_(std::move(message)) {}
  const char* what() const noexcept override { return message_.c_str(); }
  const std::string& message() const noexcept { return message_; }

 private:
  std::string message_;
};

/// Reports the failure on standard error (thread, source location, message), then throws
/// `InternalFailure`. Never returns.
[[noreturn]] void panic(std::string message,
                        std::source_location where = std::source_location::current());

/// `panic` with a message built only when the condition fails.
#define OV_CHECK(cond, msg)   \
  do {                        \
    if (!(cond)) [[unlikely]] \
      ::ov::panic((msg));     \
  } while (0)

}  // namespace ov
