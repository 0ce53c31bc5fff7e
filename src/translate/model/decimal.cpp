// Decimal numbers of the LP and MPS text formats, read with std::from_chars.
#include "translate/model/decimal.hpp"

#include <charconv>
#include <cmath>
#include <limits>

namespace ov {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c; }

bool equals_ignoring_case(std::string_view text, std::string_view lower) {
  if (text.size() != lower.size()) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    if (ascii_lower(text[i]) != lower[i]) return false;
  }
  return true;
}

// from_chars leaves the value unset when it rounds beyond the range; the decimal exponent of
// the first significant digit tells which way it went.
double out_of_range_value(std::string_view text, bool negative) {
  long long lead = 0;   // digits of the integral part after leading zeros
  long long zeros = 0;  // zeros after the point before the first significant digit
  bool integral = true, significant = false;
  size_t i = 0;
  for (; i < text.size() && text[i] != 'e' && text[i] != 'E'; ++i) {
    const char c = text[i];
    if (c == '.') {
      integral = false;
    } else if (integral) {
      if (c != '0' || significant) {
        significant = true;
        ++lead;
      }
    } else if (!significant) {
      if (c == '0') {
        ++zeros;
      } else {
        significant = true;
      }
    }
  }
  long long exponent = 0;
  if (i < text.size()) {
    ++i;
    const bool minus = text[i] == '-';
    if (text[i] == '+' || text[i] == '-') ++i;
    for (; i < text.size(); ++i) {
      if (exponent < 1'000'000'000) exponent = exponent * 10 + (text[i] - '0');
    }
    if (minus) exponent = -exponent;
  }
  const long long scientific = exponent + (lead > 0 ? lead - 1 : -zeros - 1);
  const double magnitude = scientific >= 0 ? std::numeric_limits<double>::infinity() : 0.0;
  return negative ? -magnitude : magnitude;
}

// Digits with an optional point (one digit at least) and an optional exponent.
bool is_decimal_body(std::string_view text) {
  size_t i = 0, digits = 0;
  while (i < text.size() && is_digit(text[i])) ++i, ++digits;
  if (i < text.size() && text[i] == '.') {
    ++i;
    while (i < text.size() && is_digit(text[i])) ++i, ++digits;
  }
  if (digits == 0) return false;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    const size_t start = i;
    while (i < text.size() && is_digit(text[i])) ++i;
    if (i == start) return false;
  }
  return i == text.size();
}

double read_body(std::string_view body, bool negative) {
  double value = 0.0;
  const auto [end, ec] = std::from_chars(body.data(), body.data() + body.size(), value);
  (void)end;  // the syntax was checked: from_chars takes the whole body
  if (ec == std::errc::result_out_of_range) return out_of_range_value(body, negative);
  return negative ? -value : value;
}

}  // namespace

std::optional<double> parse_decimal(std::string_view text) noexcept {
  bool negative = false;
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
    negative = text[0] == '-';
    text.remove_prefix(1);
  }
  if (is_decimal_body(text)) return read_body(text, negative);
  double word;
  if (equals_ignoring_case(text, "inf") || equals_ignoring_case(text, "infinity")) {
    word = std::numeric_limits<double>::infinity();
  } else if (equals_ignoring_case(text, "nan")) {
    word = std::numeric_limits<double>::quiet_NaN();
  } else {
    return std::nullopt;
  }
  return negative ? -word : word;
}

std::optional<double> parse_unsigned_decimal(std::string_view text) noexcept {
  if (!is_decimal_body(text)) return std::nullopt;
  return read_body(text, false);
}

}  // namespace ov
