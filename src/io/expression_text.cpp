// The text of an expression.
#include "io/expression_text.hpp"

#include <algorithm>
#include <utility>
#include <vector>

#include "base/interrupt.hpp"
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

// `replace_all` on the whole text of millions of terms, in place. The text is searched and
// copied a window at a time, with a step of `poll` by the bytes passed over: a pattern that
// never occurs would otherwise cost one search and one copy of it all.
Status replace_all_in(std::string& text, std::string_view from, std::string_view to,
                      InterruptPoll& poll) {
  constexpr size_t kWindow = size_t{1} << 16;
  const std::string_view all(text);
  std::string out;
  out.reserve(text.size() + text.size() / 4);
  size_t pos = 0;  // everything before it is in `out`
  while (pos < all.size()) {
    const size_t end = std::min(all.size(), pos + kWindow);
    // A match that starts before `end` lies within the window and the pattern's length past it.
    const size_t hit = all.substr(pos, end - pos + from.size() - 1).find(from);
    const size_t before = pos;
    if (hit == std::string_view::npos) {
      out.append(all, pos, end - pos);
      pos = end;
    } else {
      out.append(all, pos, hit);
      out += to;
      pos += hit + from.size();
    }
    OV_TRY(poll.step(1 + (pos - before) / 64));
  }
  text.swap(out);
  return {};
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
  /// Room for `n` texts: growing a list of millions would move them all at once.
  void reserve(size_t n) { texts_.reserve(n); }
  bool empty() const noexcept { return texts_.empty(); }
  const std::vector<std::string>& texts() const noexcept { return texts_; }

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

// Each term asks a name of its environment and makes a string or two: `poll` is stepped per
// term, and by the bytes of the whole text in the passes over it.
Status append_expression(std::string& out, const Expression& expr) {
  const EnvHandle& env = expr.environment;
  InterruptPoll poll;
  ClassTexts higher;
  ClassTexts quadratic;
  ClassTexts linear;
  if (expr.higher_order) higher.reserve(expr.higher_order->entries.size());
  if (expr.quadratic) {
    size_t entries = 0;
    for (const TwoVarTerm& row : expr.quadratic->adj) entries += row.neighborhood.size();
    quadratic.reserve(entries);
  }
  linear.reserve(expr.linear.biases.size());
  if (expr.higher_order) {
    for (const auto& [key, c] : expr.higher_order->entries) {
      OV_TRY(poll.step());
      if (c != 0.0) higher.add(c, OV_TRY(higher_order_body(env, key)));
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
        quadratic.add(entry.bias, body);
      }
    }
  }
  for (const OneVarTerm& term : expr.linear.biases) {
    OV_TRY(poll.step());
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
  // Room for the whole text: growing it would copy it all at once, with no poll in between.
  size_t length = constant.size() + 4;
  for (const ClassTexts* texts : {&higher, &quadratic, &linear})
    for (const std::string& text : texts->texts()) length += text.size() + 1;
  joined.reserve(length);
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

  OV_TRY(replace_all_in(joined, " -", " - ", poll));
  OV_TRY(replace_all_in(joined, " +", " + ", poll));
  joined = OV_TRY(collapse_white_space(joined, poll));
  OV_TRY(replace_all_in(joined, "+ -", "-", poll));
  // Appended a piece at a time: the text runs to hundreds of megabytes.
  constexpr size_t kPiece = size_t{1} << 20;
  out.reserve(out.size() + joined.size());
  for (size_t at = 0; at < joined.size(); at += kPiece) {
    OV_TRY(poll.step(1 + std::min(kPiece, joined.size() - at) / 64));
    out.append(joined, at, kPiece);
  }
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
