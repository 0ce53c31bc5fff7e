// The reduced result of one term product, by its number of remaining factors.
#pragma once

#include <cstdint>
#include <vector>

namespace ov {

struct Term {
  enum class Kind : uint8_t { Constant, Linear, Quadratic, HigherOrder };

  Kind kind = Kind::Constant;
  double coefficient = 0.0;
  uint32_t i = 0;                 // Linear, Quadratic
  uint32_t j = 0;                 // Quadratic (either order, possibly equal to i)
  std::vector<uint32_t> indices;  // HigherOrder: three or more, repeats kept, any order

  static Term constant(double value) { return Term{Kind::Constant, value, 0, 0, {}}; }
  static Term linear(uint32_t idx, double c) { return Term{Kind::Linear, c, idx, 0, {}}; }
  static Term quadratic(uint32_t a, uint32_t b, double c) {
    return Term{Kind::Quadratic, c, a, b, {}};
  }
  static Term higher_order(std::vector<uint32_t> idx, double c) {
    return Term{Kind::HigherOrder, c, 0, 0, std::move(idx)};
  }
};

}  // namespace ov
