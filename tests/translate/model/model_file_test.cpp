// Tests of model files: reading, the str-or-file rule, and replacing files safely.
#include "translate/model/model_file.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "temp_dir.hpp"

namespace ov {
namespace {

using translate_testing::content;
using translate_testing::TempDir;

TEST(ModelFileTest, ReadsFilesAsUtf8) {
  TempDir dir;
  const auto good = dir.write("good.lp", "Minimize\n x\nEnd");
  EXPECT_EQ(read_model_file(good).value(), "Minimize\n x\nEnd");
  const auto bad = dir.write("bad.lp", "x \xff");
  EXPECT_EQ(read_model_file(bad).error().display(),
            "compression failed: stream did not contain valid UTF-8");
  const auto missing = read_model_file(dir.path / "missing.lp");
  EXPECT_EQ(missing.error().kind(), ErrorKind::Compression);
  EXPECT_EQ(missing.error().display(),
            "compression failed: No such file or directory (os error 2)");
  EXPECT_EQ(read_model_file(dir.path).error().display(),
            "compression failed: Is a directory (os error 21)");
  EXPECT_EQ(read_model_file("/dev/null").value(), "");
}

TEST(ModelFileTest, StrNamesAFileOnlyWhenAnEntryExists) {
  TempDir dir;
  const auto file = dir.write("model.lp", "content");
  EXPECT_EQ(read_model_str_file(file.string()).value(), "content");
  EXPECT_EQ(read_model_str_file((dir.path / "missing.lp").string()).value(), std::nullopt);
  EXPECT_EQ(read_model_str_file("Minimize\n x\nEnd").value(), std::nullopt);
  EXPECT_EQ(read_model_str_file("").value(), std::nullopt);
  // A NUL ends the name for the operating system: such a str is never a name.
  EXPECT_EQ(read_model_str_file(file.string() + std::string(1, '\0') + "tail").value(),
            std::nullopt);
  EXPECT_EQ(read_model_str_file(std::string(100000, 'x')).value(), std::nullopt);
  const std::filesystem::path link = dir.path / "link.lp";
  std::filesystem::create_symlink(file, link);
  EXPECT_EQ(read_model_str_file(link.string()).value(), "content");
}

TEST(ModelFileTest, StrNamingANonRegularEntryFailsWithoutReading) {
  TempDir dir;
  EXPECT_EQ(read_model_str_file(dir.path.string()).error().display(),
            "compression failed: Is a directory (os error 21)");
  // Neither blocks on a FIFO without writer nor reads a device without end.
  const auto fifo = dir.path / "pipe";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_EQ(read_model_str_file(fifo.string()).error().display(),
            "compression failed: not a regular file");
  EXPECT_EQ(read_model_str_file("/dev/zero").error().kind(), ErrorKind::Compression);
}

TEST(ModelFileTest, WritesNewFilesWithTheCreationMask) {
  TempDir dir;
  const auto path = dir.path / "out.lp";
  ASSERT_TRUE(write_model_file(path, "new text"));
  EXPECT_EQ(content(path), "new text");
  const mode_t mask = ::umask(0);
  ::umask(mask);
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask);
  EXPECT_EQ(dir.entries(), std::vector<std::string>{"out.lp"});
}

TEST(ModelFileTest, ReplacesExistingFilesKeepingTheirMode) {
  TempDir dir;
  const auto path = dir.write("out.lp", "old old old old");
  ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
  ASSERT_TRUE(write_model_file(path, "new"));
  EXPECT_EQ(content(path), "new");
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  // A symbolic link stays a link; its target gets the text.
  const auto link = dir.path / "link.lp";
  std::filesystem::create_symlink("out.lp", link);
  ASSERT_TRUE(write_model_file(link, "through the link"));
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  EXPECT_EQ(content(path), "through the link");
  EXPECT_EQ(dir.entries(), (std::vector<std::string>{"link.lp", "out.lp"}));
}

TEST(ModelFileTest, WriteFailuresNameTheSystemError) {
  TempDir dir;
  const auto missing = write_model_file(dir.path / "no/such/dir/out.lp", "x");
  EXPECT_EQ(missing.error().kind(), ErrorKind::Translation);
  EXPECT_EQ(missing.error().display(), "translation error: No such file or directory (os error 2)");
  EXPECT_EQ(write_model_file(dir.path, "x").error().display(),
            "translation error: Is a directory (os error 21)");
  // A device is written in place, not replaced.
  EXPECT_TRUE(write_model_file("/dev/null", "discarded"));
}

// A write that fails part way (here the file size limit) leaves the old file whole and no
// temporary file behind.
TEST(ModelFileTest, FailedWriteKeepsTheOldFile) {
  TempDir dir;
  const auto path = dir.write("out.lp", "the old model");
  struct sigaction ignore {
  }, old_action{};
  ignore.sa_handler = SIG_IGN;
  ASSERT_EQ(::sigaction(SIGXFSZ, &ignore, &old_action), 0);
  rlimit old_limit{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old_limit), 0);
  rlimit small = old_limit;
  small.rlim_cur = 64;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  const auto written = write_model_file(path, std::string(4096, 'x'));
  ::setrlimit(RLIMIT_FSIZE, &old_limit);
  ::sigaction(SIGXFSZ, &old_action, nullptr);
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error().display(), "translation error: File too large (os error 27)");
  EXPECT_EQ(content(path), "the old model");
  EXPECT_EQ(dir.entries(), std::vector<std::string>{"out.lp"});
}

}  // namespace
}  // namespace ov
