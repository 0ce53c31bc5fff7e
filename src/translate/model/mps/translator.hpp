// The MPS translator's entry points: a model from a str or a file, and back to a file.
#pragma once

#include <filesystem>
#include <string_view>

#include "core/model/model.hpp"

namespace ov {

/// The model of a str argument: when the file system reports an entry under that name, the
/// file's content (a non-regular entry fails with `Compression`), otherwise the str itself is
/// the MPS text. A str with a NUL character is always text. Errors as `read_model_str_file`,
/// then as `read_mps`.
[[nodiscard]] Result<Model> read_mps_str(std::string_view str);

/// The model of the MPS file at `path`; reading fails with `Compression`, then as `read_mps`.
[[nodiscard]] Result<Model> read_mps_file(const std::filesystem::path& path);

/// Writes the MPS text of `model` to `path`; the text is complete before the file is touched,
/// and the file is replaced whole or not at all. Fails as `write_mps`, or with `Translation`
/// and the operating system's text.
[[nodiscard]] Status write_mps_file(const Model& model, const std::filesystem::path& path);

}  // namespace ov
