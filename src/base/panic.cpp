// The standard-error report written for every internal failure.
#include "base/panic.hpp"

#include <pthread.h>

#include <cstdio>

namespace ov {

namespace {

// Falls back to "<unnamed>" when the name cannot be read or was never set, leaving it empty.
std::string current_thread_name() {
  char name[64] = {};
  if (pthread_getname_np(pthread_self(), name, sizeof name) != 0 || name[0] == '\0') {
    return "<unnamed>";
  }
  return name;
}

}  // namespace

[[noreturn]] __attribute__((noinline, cold)) void panic(std::string message,
                                                        std::source_location where) {
  // The header reads like "thread 'main' panicked at src/x.cpp:12:5:", with the message on the
  // next line.
  std::string report = "thread '" + current_thread_name() + "' panicked at " + where.file_name() +
                       ":" + std::to_string(where.line()) + ":" + std::to_string(where.column()) +
                       ":\n" + message + "\n";
  std::fwrite(report.data(), 1, report.size(), stderr);
  // Flushed before the throw, so the report is written even if the exception ends the process.
  std::fflush(stderr);
  throw InternalFailure(std::move(message));
}

}  // namespace ov
