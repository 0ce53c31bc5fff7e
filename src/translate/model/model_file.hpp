// Model files of the text translators: reading a file, the str-or-file rule, safe replacement.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.hpp"

namespace ov {

/// The whole content of the file at `path`, which must be valid UTF-8. Any entry is read, a
/// FIFO or a device as well: the caller named it as a file. Fails with `Compression` and the
/// operating system's text ("No such file or directory (os error 2)"), or "stream did not
/// contain valid UTF-8"; with `Interrupted` when the interrupt hook asks, which it is between
/// blocks of a large file and whenever a signal interrupts a wait (a FIFO without writer, or
/// with an idle one).
[[nodiscard]] Result<std::string> read_model_file(const std::filesystem::path& path);

/// The str argument of a translator's `to_ov`: when the file system reports an entry under that
/// name (following symbolic links), the content of that entry, read as `read_model_file` does;
/// otherwise nothing, and the str itself is the model text. A str holding a NUL character is
/// never a name. An entry that is not a regular file (a directory, a FIFO, a device) fails with
/// `Compression` instead of being read: it would block or never end.
[[nodiscard]] Result<std::optional<std::string>> read_model_str_file(std::string_view str);

/// Writes `text` to `path` through a temporary file in the same folder that is renamed into
/// place, so a failed write leaves an older file whole and no partial file behind. A new file
/// gets the permission bits 0o666 less the creation mask; an existing file keeps its own; a
/// symbolic link is followed and its target replaced. An existing entry that is not a regular
/// file (a device, a FIFO) is written in place. Fails with `Translation` and the operating
/// system's text, or with `Interrupted` when the interrupt hook asks, between blocks of a large
/// text, while the disk takes the file, or when a signal interrupts a wait (no file is changed).
/// The hook is never asked once the file is replaced: a replaced file is a successful write. The
/// temporary file's name keeps to the limit of 255 bytes whatever the target's.
[[nodiscard]] Status write_model_file(const std::filesystem::path& path, std::string_view text);

/// The operating system's text of an error number, as "{description} (os error {number})".
[[nodiscard]] std::string os_error_text(int number);

}  // namespace ov
