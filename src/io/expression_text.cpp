// The text of an expression.
#include "io/expression_text.hpp"

#include <utility>
#include <vector>

#include "base/interrupt.hpp"
#include "base/number_text.hpp"
#include "core/utils/unicode.hpp"
#include "io/variable_name.hpp"

namespace ov {

namespace {

// Every non-overlapping occurrence of `from`, left to right, replaced by `to`. The whole text
// of millions of terms has millions of hits: `poll` is stepped by the bytes passed over.
Result<std::string> replace_all(std::string_view text, std::string_view from, std::string_view to,
                                InterruptPoll& poll) {
  std::string out;
  out.reserve(text.size() + text.size() / 4);
  size_t pos = 0;
  for (size_t hit; (hit = text.find(from, pos)) != std::string_view::npos;
       pos = hit + from.size()) {
    OV_TRY(poll.step(1 + (hit - pos) / 64));
    out.append(text, pos, hit - pos);
    out += to;
  }
  OV_TRY(poll.step(1 + (text.size() - pos) / 64));
  out.append(text, pos);
  return out;
}

// Term texts of one class: the first is prefix and body, later ones "+", prefix and body with
// "+-" folded into "-".
class ClassTexts {
 public:
  explicit ClassTexts(InterruptPoll& poll) noexcept : poll_(&poll) {}

  Status add(double coefficient, std::string_view body) {
    std::string term;
    if (!texts_.empty()) term.push_back('+');
    if (coefficient == -1.0) {
      term.push_back('-');
    } else if (coefficient != 1.0) {
      append_number_text(term, coefficient);
      term.push_back(' ');
    }
    term += body;
    texts_.push_back(texts_.size() == 0 ? std::move(term)
                                        : OV_TRY(replace_all(term, "+-", "-", *poll_)));
    return {};
  }
  bool empty() const noexcept { return texts_.empty(); }
  std::vector<std::string>& texts() noexcept { return texts_; }

 private:
  InterruptPoll* poll_;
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

// Each term asks a name of its environment and makes a string or two: `poll` is stepped per
// term, and by the bytes of the whole text in the passes over it.
Status append_expression(std::string& out, const Expression& expr) {
  const EnvHandle& env = expr.environment;
  InterruptPoll poll;
  ClassTexts higher(poll);
  ClassTexts quadratic(poll);
  ClassTexts linear(poll);
  if (expr.higher_order) {
    for (const auto& [key, c] : expr.higher_order->entries) {
      OV_TRY(poll.step());
      if (c != 0.0) OV_TRY(higher.add(c, OV_TRY(higher_order_body(env, key))));
    }
  }
  if (expr.quadratic) {
    for (const TwoVarTerm& row : expr.quadratic->adj) {
      for (const OneVarTerm& entry : row.neighborhood) {
        OV_TRY(poll.step());
        if (entry.bias == 0.0) continue;
        std::string body = OV_TRY(variable_name(env, row.idx));
        if (entry.idx == row.idx) {
          body += "^2";
        } else {
          body.push_back(' ');
          body += OV_TRY(variable_name(env, entry.idx));
        }
        OV_TRY(quadratic.add(entry.bias, body));
      }
    }
  }
  for (const OneVarTerm& term : expr.linear.biases) {
    OV_TRY(poll.step());
    if (term.bias != 0.0) OV_TRY(linear.add(term.bias, OV_TRY(variable_name(env, term.idx))));
  }

  std::string constant;
  if (expr.offset != 0.0) {
    constant.push_back('+');
    append_number_text(constant, expr.offset);
    constant = OV_TRY(replace_all(constant, "+-", "-", poll));
  }
  if (higher.empty() && quadratic.empty() && linear.empty()) {
    if (constant.empty()) {
      out.push_back('0');
    } else {
      out += OV_TRY(replace_all(constant, "+", "", poll));
    }
    return {};
  }

  std::string joined;
  const auto part = [&](std::string_view text) {
    if (!joined.empty()) joined.push_back(' ');
    joined += text;
  };
  const auto parts = [&](const std::vector<std::string>& texts) -> Status {
    for (const std::string& text : texts) {
      OV_TRY(poll.step());
      part(text);
    }
    return {};
  };
  OV_TRY(parts(higher.texts()));
  if (!quadratic.empty()) {
    if (!higher.empty()) part("+");
    OV_TRY(parts(quadratic.texts()));
  }
  if (!linear.empty()) {
    if (!higher.empty() || !quadratic.empty()) part("+");
    OV_TRY(parts(linear.texts()));
  }
  if (!constant.empty()) part(constant);

  joined = OV_TRY(replace_all(joined, " -", " - ", poll));
  joined = OV_TRY(replace_all(joined, " +", " + ", poll));
  joined = OV_TRY(collapse_white_space(joined, poll));
  out += OV_TRY(replace_all(joined, "+ -", "-", poll));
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
