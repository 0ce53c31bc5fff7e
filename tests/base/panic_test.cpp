// Tests of the internal-failure report and exception.
#include "base/panic.hpp"

#include <gtest/gtest.h>

#include <string>

namespace ov {
namespace {

TEST(PanicTest, ThrowsWithTheMessageAndReportsOnStandardError) {
  testing::internal::CaptureStderr();
  // This holds the line of the `panic` call two lines below, which the report must cite as
  // "panic_test.cpp:<line>:".
  const int line = __LINE__ + 2;
  try {
    panic("index 4 out of range");
    FAIL() << "panic returned";
  } catch (const InternalFailure& failure) {
    EXPECT_EQ(failure.message(), "index 4 out of range");
    EXPECT_STREQ(failure.what(), "index 4 out of range");
  }
  const std::string report = testing::internal::GetCapturedStderr();
  // `rfind` from position 0 only matches at the start, so this checks that the report begins with
  // "thread '".
  EXPECT_EQ(report.rfind("thread '", 0), 0u) << report;
  EXPECT_NE(report.find("' panicked at "), std::string::npos) << report;
  EXPECT_NE(report.find("panic_test.cpp:" + std::to_string(line) + ":"), std::string::npos)
      << report;
  // The message comes last, after a colon and a line break, and the report ends with a newline.
  EXPECT_TRUE(report.ends_with(":\nindex 4 out of range\n")) << report;
}

TEST(PanicTest, CheckBuildsItsMessageOnlyOnFailure) {
  int built = 0;
  auto message = [&] {
    ++built;
    return std::string("broken");
  };
  // A passing check must not evaluate its message expression; `built` counts how many times the
  // message was built.
  OV_CHECK(1 + 1 == 2, message());
  EXPECT_EQ(built, 0);
  testing::internal::CaptureStderr();
  // A failing check builds the message exactly once, reports it on standard error and throws
  // `InternalFailure`.
  EXPECT_THROW(OV_CHECK(1 + 1 == 3, message()), InternalFailure);
  const std::string report = testing::internal::GetCapturedStderr();
  EXPECT_EQ(built, 1);
  EXPECT_NE(report.find("panic_test.cpp:"), std::string::npos) << report;
  EXPECT_TRUE(report.ends_with("\nbroken\n")) << report;
}

}  // namespace
}  // namespace ov
