// Texts of 64-bit floats, all from the shortest round-trip digits.
#include "base/number_text.hpp"

#include <charconv>
#include <cmath>
#include <string_view>

namespace ov {

namespace {

// Shortest round-trip digits of a finite value: value = ±d1.d2d3... × 10^exponent.
struct Digits {
  char buf[32];
  std::string_view digits;
  int exponent = 0;
  bool negative = false;
};

void shortest_digits(double value, Digits& out) {
  // Scientific form without a precision gives the shortest digits that read back exactly.
  char text[32];
  const auto [end, ec] =
      std::to_chars(text, text + sizeof text, value, std::chars_format::scientific);
  (void)ec;  // 32 bytes hold every double in this form
  const char* p = text;
  out.negative = *p == '-';
  if (out.negative) ++p;
  size_t n = 0;
  for (; p != end && *p != 'e'; ++p) {
    if (*p != '.') out.buf[n++] = *p;
  }
  out.digits = std::string_view(out.buf, n);
  ++p;  // 'e'
  const bool negative_exponent = *p == '-';
  ++p;  // sign
  int exponent = 0;
  for (; p != end; ++p) exponent = exponent * 10 + (*p - '0');
  out.exponent = negative_exponent ? -exponent : exponent;
}

// Appends "NaN", "inf" or "-inf" and returns true for a value that is not finite.
bool append_special(std::string& out, double value) {
  if (std::isnan(value)) {
    out += "NaN";
    return true;
  }
  if (std::isinf(value)) {
    out += value < 0 ? "-inf" : "inf";
    return true;
  }
  return false;
}

void append_positional(std::string& out, const Digits& d, bool force_fraction) {
  if (d.negative) out.push_back('-');
  const auto count = static_cast<int>(d.digits.size());
  if (d.exponent < 0) {
    out += "0.";
    out.append(static_cast<size_t>(-d.exponent - 1), '0');
    out += d.digits;
    return;
  }
  const int integral = d.exponent + 1;
  if (count <= integral) {
    out += d.digits;
    out.append(static_cast<size_t>(integral - count), '0');
    if (force_fraction) out += ".0";
    return;
  }
  out += d.digits.substr(0, static_cast<size_t>(integral));
  out.push_back('.');
  out += d.digits.substr(static_cast<size_t>(integral));
}

}  // namespace

void append_number_text(std::string& out, double value) {
  if (append_special(out, value)) return;
  Digits d;
  shortest_digits(value, d);
  append_positional(out, d, false);
}

std::string number_text(double value) {
  std::string out;
  append_number_text(out, value);
  return out;
}

void append_debug_number_text(std::string& out, double value) {
  if (append_special(out, value)) return;
  Digits d;
  shortest_digits(value, d);
  const double magnitude = std::fabs(value);
  if (magnitude >= 1e16 || (magnitude != 0.0 && magnitude < 1e-4)) {
    if (d.negative) out.push_back('-');
    out.push_back(d.digits[0]);
    if (d.digits.size() > 1) {
      out.push_back('.');
      out += d.digits.substr(1);
    }
    out.push_back('e');
    char exponent[8];
    const auto [end, ec] = std::to_chars(exponent, exponent + sizeof exponent, d.exponent);
    (void)ec;
    out.append(exponent, end);
    return;
  }
  append_positional(out, d, true);
}

std::string debug_number_text(double value) {
  std::string out;
  append_debug_number_text(out, value);
  return out;
}

}  // namespace ov
