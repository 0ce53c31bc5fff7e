// Tests of model files: reading, the str-or-file rule, and replacing files safely.
#include "translate/model/model_file.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "../../base/interrupt_scope.hpp"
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

// Names up to the limit of 255 bytes are written: the temporary file beside the target takes
// only the first bytes of the name, whole characters.
TEST(ModelFileTest, WritesFilesWithNamesUpToTheLimit) {
  TempDir dir;
  const std::string two_byte = "\xc3\xa9";  // é
  // Cut inside a character, the name would give half of one.
  std::string accented = "a";
  while (accented.size() + two_byte.size() <= 255) accented += two_byte;
  for (const std::string& name :
       {std::string(239, 'm'), std::string(250, 'm') + ".lp", std::string(255, 'n'), accented}) {
    const auto path = dir.path / name;
    ASSERT_TRUE(write_model_file(path, "first")) << name.size();
    ASSERT_TRUE(write_model_file(path, "second")) << name.size();
    EXPECT_EQ(content(path), "second");
    EXPECT_EQ(dir.entries(), std::vector<std::string>{name});
    std::filesystem::remove(path);
  }
  EXPECT_EQ(write_model_file(dir.path / std::string(256, 'x'), "x").error().display(),
            "translation error: File name too long (os error 36)");
  EXPECT_EQ(dir.entries(), std::vector<std::string>{});
}

// A text of several blocks, stopped at each poll of its write: the old file stays whole with no
// temporary beside it until the run that goes through, which replaces it. No poll comes after
// the replacement, where a stop would report a written file as not written.
TEST(ModelFileTest, InterruptedWritesAndReadsOfLargeFiles) {
  TempDir dir;
  const auto path = dir.write("out.lp", "old");
  std::string text(3 * (size_t{1} << 22) + 5, 'x');
  for (size_t i = 0; i < text.size(); i += 4093) text[i] = '\n';
  const auto unchanged = [&] {
    EXPECT_EQ(content(path), "old");
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"out.lp"});
  };
  const int polls =
      testing::stop_at_every_poll([&] { return write_model_file(path, text); }, unchanged).second;
  EXPECT_GE(polls, 3);
  EXPECT_EQ(content(path), text);
  const auto [read, read_polls] =
      testing::stop_at_every_poll([&] { return read_model_file(path); });
  EXPECT_EQ(*read, text);
  EXPECT_GE(read_polls, 3);
}

// Invalid bytes are found in every block of a large text, and a character split by a block's end
// is no error.
TEST(ModelFileTest, ChecksLargeFilesAsUtf8) {
  TempDir dir;
  const size_t block = size_t{1} << 22;
  std::string text(2 * block + 10, 'x');
  for (size_t at : {block - 1, block - 2, block - 3, 2 * block - 1}) {
    std::string split = text;
    split.replace(at, 4, "\xf0\x9f\x98\x80");  // an emoji across the end of a block
    EXPECT_TRUE(read_model_file(dir.write("split", split))) << at;
  }
  for (size_t at : {size_t{0}, block - 1, block, 2 * block + 9}) {
    std::string bad = text;
    bad[at] = '\xff';
    EXPECT_EQ(read_model_file(dir.write("bad", bad)).error().display(),
              "compression failed: stream did not contain valid UTF-8")
        << at;
  }
}

// Signals for the calling thread while it waits on a FIFO: a handler without `SA_RESTART`, so
// that the wait ends with EINTR, and a thread that sends one every few milliseconds.
class Signals {
 public:
  Signals() : target_(::pthread_self()) {
    struct sigaction action {};
    action.sa_handler = [](int) {};
    ::sigemptyset(&action.sa_mask);
    ::sigaction(SIGUSR1, &action, &old_);
    sender_ = std::thread([this] {
      while (!done_) {
        ::pthread_kill(target_, SIGUSR1);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      }
    });
  }
  ~Signals() {
    done_ = true;
    sender_.join();
    ::sigaction(SIGUSR1, &old_, nullptr);
  }
  Signals(const Signals&) = delete;
  Signals& operator=(const Signals&) = delete;

 private:
  pthread_t target_;
  struct sigaction old_ {};
  std::atomic<bool> done_{false};
  std::thread sender_;
};

// A hook that counts its polls and asks to stop once `stop` is set.
std::atomic<int> g_polls{0};
std::atomic<bool> g_stop{false};
bool counting_hook() noexcept {
  ++g_polls;
  return g_stop;
}

class HookScope {
 public:
  explicit HookScope(bool stop) : previous_(set_interrupt_hook(&counting_hook)) {
    g_polls = 0;
    g_stop = stop;
  }
  ~HookScope() { set_interrupt_hook(previous_); }
  HookScope(const HookScope&) = delete;
  HookScope& operator=(const HookScope&) = delete;

 private:
  InterruptHook previous_;
};

void wait_for_polls(int count) {
  while (g_polls < count) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// Each interrupted wait on a FIFO asks the hook: the wait goes on while it says so, and ends
// as an interruption (never as an error of the system call) once it says stop.
TEST(ModelFileTest, WaitsOnFifosAskTheInterruptHook) {
  TempDir dir;
  const auto fifo = dir.path / "pipe";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  {
    // An idle writer: the read waits; signals keep it waiting until the writer writes.
    const int writer = ::open(fifo.c_str(), O_RDWR);
    ASSERT_GE(writer, 0);
    HookScope hook(false);
    std::thread feeder([&] {
      wait_for_polls(3);
      EXPECT_EQ(::write(writer, "late", 4), 4);
      ::close(writer);
    });
    Result<std::string> read = [&] {
      Signals signals;
      return read_model_file(fifo);
    }();
    feeder.join();
    EXPECT_EQ(read.value(), "late");
  }
  const auto interrupted = [](const auto& result) {
    EXPECT_FALSE(result);
    if (!result) {
      EXPECT_EQ(result.error().kind(), ErrorKind::Interrupted);
    }
  };
  {
    const int writer = ::open(fifo.c_str(), O_RDWR);
    ASSERT_GE(writer, 0);
    HookScope hook(true);
    Signals signals;
    interrupted(read_model_file(fifo));
    ::close(writer);
  }
  {
    // No writer: the open waits.
    HookScope hook(true);
    Signals signals;
    interrupted(read_model_file(fifo));
  }
  {
    // No reader: the open for writing in place waits.
    HookScope hook(true);
    Signals signals;
    interrupted(write_model_file(fifo, "text"));
  }
}

}  // namespace
}  // namespace ov
