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
#include "core/utils/utf8_units.hpp"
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

// Large reads, writes and checks go in blocks of this size with a poll between two, so that
// Ctrl-C never waits for more than one block.
constexpr size_t kBlock = size_t{1} << 22;

// Opens `path`: the descriptor, or the negated error number. An open that a signal interrupts
// (a FIFO waiting for its other end) asks the interrupt hook and is tried again.
Result<int> open_polled(const char* path, int flags, mode_t mode = 0) {
  while (true) {
    const int fd = ::open(path, flags, mode);
    if (fd >= 0) return fd;
    if (errno != EINTR) return -errno;
    OV_TRY(check_interrupt());
  }
}

// Whether `text` is UTF-8, checked a block at a time. A block ends before a byte that can start
// a character, so no character is split: a run of more continuation bytes is invalid anyway.
Result<bool> is_utf8_polled(std::string_view text) {
  const auto continuation = [&](size_t at) {
    return (static_cast<uint8_t>(text[at]) & 0xC0) == 0x80;
  };
  while (!text.empty()) {
    size_t end = std::min(text.size(), kBlock);
    for (int back = 0; back < 3 && end < text.size() && continuation(end); ++back) --end;
    if (!is_valid_utf8(ByteView(reinterpret_cast<const uint8_t*>(text.data()), end))) return false;
    text.remove_prefix(end);
    if (!text.empty()) OV_TRY(check_interrupt());
  }
  return true;
}

// Reads to the end, a block at a time with a poll between; a read that a signal interrupts (an
// idle writer of a FIFO) polls too. The size of a regular file only sizes the first allocation.
Result<std::string> read_all(int fd) {
  std::string text;
  struct stat st {};
  size_t capacity = 64 * 1024;
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0)
    capacity = static_cast<size_t>(st.st_size) + 1;
  text.reserve(capacity);
  while (true) {
    if (text.size() == text.capacity()) text.reserve(text.capacity() * 2);
    const size_t want = std::min(text.capacity() - text.size(), kBlock);
    ssize_t n = 0;
    int error = 0;
    // Grown without filling: the bytes past what the read gave are cut off again.
    text.resize_and_overwrite(text.size() + want, [&](char* data, size_t size) {
      n = ::read(fd, data + size - want, want);
      error = errno;
      return size - want + static_cast<size_t>(std::max<ssize_t>(n, 0));
    });
    if (n < 0 && error != EINTR) return fail(read_error(error));
    if (n == 0) break;
    OV_TRY(check_interrupt());
  }
  if (!OV_TRY(is_utf8_polled(text))) return fail(Error::from_io(std::string(kInvalidUtf8)));
  return text;
}

// Written in blocks with a poll between two; a write that a signal interrupts polls too. With
// `writeback`, the disk is asked to start taking each block as soon as it is written, so that the
// sync that follows mostly waits for writes already under way.
Status write_all(int fd, std::string_view text, bool writeback) {
  size_t offset = 0;
  while (offset < text.size()) {
    const ssize_t n = ::write(fd, text.data() + offset, std::min(text.size() - offset, kBlock));
    if (n < 0) {
      if (errno != EINTR) return fail(write_error(errno));
      OV_TRY(check_interrupt());
      continue;
    }
#ifdef SYNC_FILE_RANGE_WRITE
    // Only a hint: where it fails, the sync takes the whole file.
    if (writeback)
      (void)::sync_file_range(fd, static_cast<off_t>(offset), n, SYNC_FILE_RANGE_WRITE);
#else
    (void)writeback;
#endif
    offset += static_cast<size_t>(n);
    if (offset < text.size()) OV_TRY(check_interrupt());
  }
  return {};
}

// The first `size` bytes of `fd` and its metadata on disk, with a poll between two blocks: the
// disk can take a good part of a second for a large file, and no poll can run inside one call.
// Where waiting for a range is not available, one `fdatasync` takes it all. A file system
// without `fdatasync` (EINVAL) still takes the file.
Status sync_polled(int fd, size_t size) {
#ifdef SYNC_FILE_RANGE_WRITE
  constexpr unsigned kWrite =
      SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER;
  for (size_t offset = 0; offset < size;) {
    const size_t length = std::min(size - offset, kBlock);
    if (::sync_file_range(fd, static_cast<off_t>(offset), static_cast<off_t>(length), kWrite) !=
        0) {
      if (errno == EINTR) {
        OV_TRY(check_interrupt());
        continue;
      }
      // Not for this file or system: the sync below takes every block.
      if (errno == EINVAL || errno == ESPIPE || errno == ENOSYS || errno == EOPNOTSUPP) break;
      return fail(write_error(errno));
    }
    offset += length;
    OV_TRY(check_interrupt());
  }
#else
  (void)size;
#endif
  while (::fdatasync(fd) != 0) {
    if (errno == EINVAL) break;
    if (errno != EINTR) return fail(write_error(errno));
    OV_TRY(check_interrupt());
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

// ".{name}.tmp{12 hex digits}" beside the target. A long name gives only its first bytes (whole
// characters), so that the temporary stays within the limit of a file name.
std::string temporary_name(const std::filesystem::path& target) {
  static constexpr char kHex[] = "0123456789abcdef";
  constexpr std::string_view kTag = ".tmp";
  constexpr size_t kRandomDigits = 12;
  constexpr size_t kNameLimit = NAME_MAX;
  constexpr size_t kKept = kNameLimit - 1 - kTag.size() - kRandomDigits;
  const std::string full = target.filename().string();
  size_t kept = std::min(full.size(), kKept);
  while (kept > 0 && kept < full.size() && (static_cast<uint8_t>(full[kept]) & 0xC0) == 0x80)
    --kept;
  Uuid random = new_uuid_v4();
  std::string name(1, '.');
  name.append(full, 0, kept);
  name += kTag;
  for (size_t i = 0; i < kRandomDigits; ++i, random >>= 4)
    name.push_back(kHex[static_cast<unsigned>(random & 0xF)]);
  return name;
}

Status write_in_place(const std::filesystem::path& path, std::string_view text) {
  Descriptor fd(OV_TRY(open_polled(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666)));
  if (fd.get() < 0) return fail(write_error(-fd.get()));
  OV_TRY(write_all(fd.get(), text, false));
  if (const int error = fd.close()) return fail(write_error(error));
  return {};
}

}  // namespace

std::string os_error_text(int number) {
  return std::system_category().message(number) + " (os error " + std::to_string(number) + ")";
}

Result<std::string> read_model_file(const std::filesystem::path& path) {
  Descriptor fd(OV_TRY(open_polled(path.c_str(), O_RDONLY | O_CLOEXEC)));
  if (fd.get() < 0) return fail(read_error(-fd.get()));
  return read_all(fd.get());
}

Result<std::optional<std::string>> read_model_str_file(std::string_view str) {
  // A name that long fails the status query (ENAMETOOLONG): it is text, without a copy.
  if (str.size() >= PATH_MAX || str.find('\0') != std::string_view::npos) return std::nullopt;
  const std::string name(str);
  struct stat st {};
  if (::stat(name.c_str(), &st) != 0) return std::nullopt;
  // Non-blocking, so that an entry swapped for a FIFO after the query cannot hang the open.
  Descriptor fd(OV_TRY(open_polled(name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)));
  if (fd.get() < 0) return fail(read_error(-fd.get()));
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
  int raw = -EEXIST;
  for (int attempt = 0; attempt < 16 && raw == -EEXIST; ++attempt) {
    temporary = folder / temporary_name(target);
    raw = OV_TRY(open_polled(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
  }
  if (raw < 0) return fail(write_error(-raw));
  Descriptor fd(raw);
  // Every failure up to the rename, an interruption among them, drops the temporary file.
  const Status written = [&]() -> Status {
    if (existed && ::fchmod(fd.get(), keep_mode) != 0) return fail(write_error(errno));
    OV_TRY(write_all(fd.get(), text, true));
    // On disk before the rename, so that a crash leaves the old file or the new one.
    OV_TRY(sync_polled(fd.get(), text.size()));
    if (const int error = fd.close()) return fail(write_error(error));
    if (::rename(temporary.c_str(), target.c_str()) != 0) return fail(write_error(errno));
    return {};
  }();
  if (!written) ::unlink(temporary.c_str());
  // Once renamed the file is replaced whole: nothing after this point may stop the write.
  return written;
}

}  // namespace ov
