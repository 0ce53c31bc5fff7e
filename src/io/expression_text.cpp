// The text of an expression.
#include "io/expression_text.hpp"

#include <utility>
#include <vector>

#include "base/number_text.hpp"
#include "core/utils/unicode.hpp"
#include "io/variable_name.hpp"

namespace ov {

namespace {

// Every non-overlapping occurrence of `from`, left to right, replaced by `to`.
std::string replace_all(std::string_view text, std::string_view from, std::string_view to) {
  std::string out;
  out.reserve(text.size() + text.size() / 4);
  size_t pos = 0;
  for (size_t hit; (hit = text.find(from, pos)) != std::string_view::npos;
       pos = hit + from.size()) {
    out.append(text, pos, hit - pos);
    out += to;
  }
  out.append(text, pos);
  return out;
}

// Term texts of one class: the first is prefix and body, later ones "+", prefix and body with
// "+-" folded into "-".
class ClassTexts {
 public:
  void add(double coefficient, std::string_view body) {
    std::string term;
    if (!texts_.empty()) term.push_back('+');
    if (coefficient == -1.0) {
      term.push_back('-');
    } else if (coefficient != 1.0) {
      append_number_text(term, coefficient);
      term.push_back(' ');
    }
    term += body;
    texts_.push_back(texts_.size() == 0 ? std::move(term) : replace_all(term, "+-", "-"));
  }
  bool empty() const noexcept { return texts_.empty(); }
  std::vector<std::string>& texts() noexcept { return texts_; }

 private:
  std::vector<std::string> texts_;
};

// Names of the key grouped by name in order of first appearance: "x^2 z" for x, x, z.
Result<std::string> higher_order_body(const EnvHandle& env, std::string_view key) {
  std::vector<std::pair<std::string, size_t>> groups;
  for (const uint32_t idx : HigherOrderKey::parse(key)) {
    std::string name = OV_TRY(variable_name(env, idx));
    auto it = groups.begin();
    while (it != groups.end() && it->first != name) ++it;
    if (it == groups.end()) {
      groups.emplace_back(std::move(name), 1);
    } else {
      ++it->second;
    }
  }
  std::string body;
  for (const auto& [name, count] : groups) {
    if (!body.empty()) body.push_back(' ');
    body += name;
    if (count > 1) body += "^" + std::to_string(count);
  }
  return body;
}

Status append_expression(std::string& out, const Expression& expr) {
  const EnvHandle& env = expr.environment;
  ClassTexts higher;
  ClassTexts quadratic;
  ClassTexts linear;
  if (expr.higher_order) {
    for (const auto& [key, c] : expr.higher_order->entries) {
      if (c != 0.0) higher.add(c, OV_TRY(higher_order_body(env, key)));
    }
  }
  if (expr.quadratic) {
    for (const TwoVarTerm& row : expr.quadratic->adj) {
      for (const OneVarTerm& entry : row.neighborhood) {
        if (entry.bias == 0.0) continue;
        std::string body = OV_TRY(variable_name(env, row.idx));
        if (entry.idx == row.idx) {
          body += "^2";
        } else {
          body.push_back(' ');
          body += OV_TRY(variable_name(env, entry.idx));
        }
        quadratic.add(entry.bias, body);
      }
    }
  }
  for (const OneVarTerm& term : expr.linear.biases) {
    if (term.bias != 0.0) linear.add(term.bias, OV_TRY(variable_name(env, term.idx)));
  }

  std::string constant;
  if (expr.offset != 0.0) {
    constant.push_back('+');
    append_number_text(constant, expr.offset);
    constant = replace_all(constant, "+-", "-");
  }
  if (higher.empty() && quadratic.empty() && linear.empty()) {
    if (constant.empty()) {
      out.push_back('0');
    } else {
      out += replace_all(constant, "+", "");
    }
    return {};
  }

  std::string joined;
  const auto part = [&](std::string_view text) {
    if (!joined.empty()) joined.push_back(' ');
    joined += text;
  };
  for (const auto& text : higher.texts()) part(text);
  if (!quadratic.empty()) {
    if (!higher.empty()) part("+");
    for (const auto& text : quadratic.texts()) part(text);
  }
  if (!linear.empty()) {
    if (!higher.empty() || !quadratic.empty()) part("+");
    for (const auto& text : linear.texts()) part(text);
  }
  if (!constant.empty()) part(constant);

  joined = replace_all(joined, " -", " - ");
  joined = replace_all(joined, " +", " + ");
  joined = collapse_white_space(joined);
  out += replace_all(joined, "+ -", "-");
  return {};
}

}  // namespace

Status fmt_display(std::string& out, const Expression& expr) {
  const size_t size = out.size();
  Status done = append_expression(out, expr);
  if (!done) out.resize(size);
  return done;
}

}  // namespace ov
