// Model files of the text translators: reading, the str-or-file rule and safe replacement.
#include "translate/model/model_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <system_error>

#include "base/interrupt.hpp"
#include "core/utils/uuid.hpp"
#include "serializer/wire_reader.hpp"

namespace ov {
namespace {

constexpr std::string_view kInvalidUtf8 = "stream did not contain valid UTF-8";
constexpr std::string_view kNotRegular = "not a regular file";
// Symbolic links followed before the chain is taken as a loop (the kernel's own limit).
constexpr int kMaxLinks = 40;

[[gnu::cold]] Error read_error(int number) { return Error::from_io(os_error_text(number)); }
[[gnu::cold]] Error write_error(int number) { return Error::translation(os_error_text(number)); }

// Closes the descriptor on every path.
class Descriptor {
 public:
  explicit Descriptor(int fd) noexcept : fd_(fd) {}
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const noexcept { return fd_; }
  /// Closes now and reports the error of the close.
  int close() noexcept {
    const int fd = fd_;
    fd_ = -1;
    return ::close(fd) == 0 ? 0 : errno;
  }

 private:
  int fd_;
};

// Reads to the end; the size of a regular file only sizes the first allocation.
Result<std::string> read_all(int fd) {
  std::string text;
  struct stat st {};
  size_t capacity = 64 * 1024;
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0)
    capacity = static_cast<size_t>(st.st_size) + 1;
  text.resize(capacity);
  size_t filled = 0;
  while (true) {
    if (filled == text.size()) text.resize(text.size() * 2);
    const ssize_t n = ::read(fd, text.data() + filled, text.size() - filled);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(read_error(errno));
    }
    if (n == 0) break;
    filled += static_cast<size_t>(n);
  }
  text.resize(filled);
  const ByteView bytes(reinterpret_cast<const uint8_t*>(text.data()), text.size());
  if (!is_valid_utf8(bytes)) return fail(Error::from_io(std::string(kInvalidUtf8)));
  return text;
}

// Written in blocks, between which the interrupt hook is asked: a large text to a slow disk
// stops on Ctrl-C, and the caller then drops the temporary file.
Status write_all(int fd, std::string_view text) {
  constexpr size_t kBlock = size_t{1} << 20;
  bool first = true;
  while (!text.empty()) {
    if (!first) OV_TRY(check_interrupt());
    first = false;
    const ssize_t n = ::write(fd, text.data(), std::min(text.size(), kBlock));
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(write_error(errno));
    }
    text.remove_prefix(static_cast<size_t>(n));
  }
  return {};
}

// The path a write lands on: symbolic links are followed, so that the link stays and its
// target is replaced, as opening the link for writing would do.
std::filesystem::path resolve_links(std::filesystem::path path) {
  for (int i = 0; i < kMaxLinks; ++i) {
    std::error_code ec;
    if (!std::filesystem::is_symlink(std::filesystem::symlink_status(path, ec))) return path;
    std::filesystem::path target = std::filesystem::read_symlink(path, ec);
    if (ec) return path;
    path = target.is_absolute() ? target : path.parent_path() / target;
  }
  return path;
}

std::string temporary_name(const std::filesystem::path& target) {
  static constexpr char kHex[] = "0123456789abcdef";
  Uuid random = new_uuid_v4();
  std::string name(1, '.');
  name += target.filename().string();
  name += ".tmp";
  for (int i = 0; i < 12; ++i, random >>= 4)
    name.push_back(kHex[static_cast<unsigned>(random & 0xF)]);
  return name;
}

Status write_in_place(const std::filesystem::path& path, std::string_view text) {
  Descriptor fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
  if (fd.get() < 0) return fail(write_error(errno));
  OV_TRY(write_all(fd.get(), text));
  if (const int error = fd.close()) return fail(write_error(error));
  return {};
}

}  // namespace

std::string os_error_text(int number) {
  return std::system_category().message(number) + " (os error " + std::to_string(number) + ")";
}

Result<std::string> read_model_file(const std::filesystem::path& path) {
  Descriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) return fail(read_error(errno));
  return read_all(fd.get());
}

Result<std::optional<std::string>> read_model_str_file(std::string_view str) {
  // A name that long fails the status query (ENAMETOOLONG): it is text, without a copy.
  if (str.size() >= PATH_MAX || str.find('\0') != std::string_view::npos) return std::nullopt;
  const std::string name(str);
  struct stat st {};
  if (::stat(name.c_str(), &st) != 0) return std::nullopt;
  // Non-blocking, so that an entry swapped for a FIFO after the query cannot hang the open.
  Descriptor fd(::open(name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (fd.get() < 0) return fail(read_error(errno));
  if (::fstat(fd.get(), &st) != 0) return fail(read_error(errno));
  if (S_ISDIR(st.st_mode)) return fail(read_error(EISDIR));
  if (!S_ISREG(st.st_mode)) return fail(Error::from_io(std::string(kNotRegular)));
  return read_all(fd.get());
}

Status write_model_file(const std::filesystem::path& path, std::string_view text) {
  const std::filesystem::path target = resolve_links(path);
  struct stat st {};
  mode_t keep_mode = 0;
  bool existed = false;
  if (::stat(target.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return fail(write_error(EISDIR));
    // A device or a FIFO cannot be replaced by renaming; it is written as it stands.
    if (!S_ISREG(st.st_mode)) return write_in_place(target, text);
    existed = true;
    keep_mode = st.st_mode & 07777;
  }
  const std::filesystem::path folder = target.parent_path();
  std::filesystem::path temporary;
  int raw = -1;
  for (int attempt = 0; attempt < 16 && raw < 0; ++attempt) {
    temporary = folder / temporary_name(target);
    raw = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (raw < 0 && errno != EEXIST) break;
  }
  if (raw < 0) return fail(write_error(errno));
  Descriptor fd(raw);
  const auto abandon = [&](int error) {
    ::unlink(temporary.c_str());
    return fail(write_error(error));
  };
  if (existed && ::fchmod(fd.get(), keep_mode) != 0) return abandon(errno);
  if (auto written = write_all(fd.get(), text); !written) {
    ::unlink(temporary.c_str());
    return written;
  }
  // On disk before the rename, so that a crash leaves the old file or the new one.
  // A file system without the call (EINVAL) still takes the file.
  if (::fdatasync(fd.get()) != 0 && errno != EINVAL) return abandon(errno);
  if (const int error = fd.close()) return abandon(error);
  if (::rename(temporary.c_str(), target.c_str()) != 0) return abandon(errno);
  return {};
}

}  // namespace ov
