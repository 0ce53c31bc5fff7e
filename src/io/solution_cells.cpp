// Cell texts of solution tables.
#include "io/solution_cells.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string_view>

#include "core/utils/unicode.hpp"

namespace ov {

namespace {

// "NaN", "inf" or "-inf"; empty for a finite value.
std::string_view special_text(double value) noexcept {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  return {};
}

// Correctly rounded (ties to even on the exact binary value) fixed or scientific text.
std::string formatted(double value, std::chars_format format, size_t precision) {
  // At most 309 integral digits, sign, point and exponent beside the requested digits.
  std::string text(precision + 330, '\0');
  const auto [end, ec] = std::to_chars(text.data(), text.data() + text.size(), value, format,
                                       static_cast<int>(precision));
  (void)ec;  // the buffer holds every such text
  text.resize(static_cast<size_t>(end - text.data()));
  return text;
}

// Scientific text with the exponent written without "+" and leading zeros ("1.2e5", "3.0e-7").
std::string exponent_text(double value, size_t precision) {
  std::string text = formatted(value, std::chars_format::scientific, precision);
  const size_t e = text.find('e');
  size_t digits = e + 1;
  std::string exponent;
  if (text[digits] == '-') exponent.push_back('-');
  ++digits;  // the sign that to_chars always writes
  while (digits + 1 < text.size() && text[digits] == '0') ++digits;
  exponent.append(text, digits);
  text.resize(e + 1);
  text += exponent;
  return text;
}

// The integer exponent form of a magnitude: trailing zeros move into the exponent.
std::string integer_exponent_text(bool negative, uint64_t magnitude) {
  char digits[24] = {};  // 20 digits at most: to_chars cannot fail here
  const auto end = std::to_chars(digits, digits + sizeof digits, magnitude).ptr;
  const auto length = static_cast<size_t>(end - digits);
  size_t kept = length;
  while (kept > 1 && digits[kept - 1] == '0') --kept;
  std::string text;
  if (negative) text.push_back('-');
  text.push_back(digits[0]);
  if (kept > 1) {
    text.push_back('.');
    text.append(digits + 1, kept - 1);
  }
  text.push_back('e');
  char exponent[8];
  text.append(exponent, std::to_chars(exponent, exponent + sizeof exponent, length - 1).ptr);
  return text;
}

std::string integral_cell(bool negative, uint64_t magnitude, size_t width) {
  char digits[24];
  char* p = digits;
  if (negative) *p++ = '-';
  const auto [end, ec] = std::to_chars(p, digits + sizeof digits, magnitude);
  (void)ec;
  const auto length = static_cast<size_t>(end - digits);
  if (length <= width) return std::string(digits, length);
  return right_aligned(integer_exponent_text(negative, magnitude), width);
}

}  // namespace

void append_right_aligned(std::string& out, std::string_view text, size_t width) {
  const size_t length = count_chars(text);
  if (length < width) out.append(width - length, ' ');
  out += text;
}

std::string right_aligned(std::string_view text, size_t width) {
  std::string out;
  append_right_aligned(out, text, width);
  return out;
}

std::string_view first_chars(std::string_view text, size_t count) {
  size_t cut = 0;
  for (size_t i = 0; i < count && cut < text.size(); ++i) {
    size_t length = 0;
    (void)decode_utf8(text.substr(cut), length);
    cut += length;
  }
  return text.substr(0, cut);
}

void trim_fraction_zeros(std::string& text) {
  if (text.find('.') == std::string::npos || text.find('e') != std::string::npos) return;
  while (text.size() >= 2 && text.back() == '0' && text[text.size() - 2] != '.') text.pop_back();
}

std::string float_cell_text(size_t width, double value) {
  width = std::min(width, kMaxCellWidth);
  const std::string_view special = special_text(value);
  const size_t integral =
      special.empty() ? formatted(value, std::chars_format::fixed, 0).size() : special.size();
  // integral > width - 2, kept free of unsigned wrap-around for widths below 2.
  if (integral + 2 > width) {
    const size_t precision = width >= 4 ? width - 4 : 0;
    return right_aligned(special.empty() ? exponent_text(value, precision) : special, width);
  }
  const size_t precision = width - 1 - integral;
  std::string cell = right_aligned(
      special.empty() ? formatted(value, std::chars_format::fixed, precision) : special, width);
  trim_fraction_zeros(cell);
  return cell;
}

std::string int_cell_text(int64_t value, size_t width) {
  const bool negative = value < 0;
  const uint64_t magnitude =
      negative ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
  return integral_cell(negative, magnitude, width);
}

std::string count_cell_text(uint64_t value, size_t width) {
  return integral_cell(false, value, width);
}

std::string binary_cell_text(double value, size_t width) {
  return right_aligned(std::trunc(value) == 0.0 ? "0" : "1", width);
}

std::string spin_cell_text(double value, size_t width) {
  return right_aligned(std::trunc(value) == 1.0 ? "1" : "-1", width);
}

}  // namespace ov
