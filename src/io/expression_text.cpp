// The text of an expression.
#include "io/expression_text.hpp"

#include <algorithm>
#include <utility>
#include <vector>

#include "base/interrupt.hpp"
#include "base/number_text.hpp"
#include "core/utils/unicode.hpp"
#include "io/variable_name.hpp"
#include "io/whole_text.hpp"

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

// `text` with every "+-" in it folded into "-", appended to `out`.
void append_folded(std::string& out, std::string_view text) {
  size_t pos = 0;
  for (size_t hit; (hit = text.find("+-", pos)) != std::string_view::npos; pos = hit + 2) {
    out.append(text, pos, hit - pos);
    out.push_back('-');
  }
  out.append(text, pos);
}

// `from` appended to `to` a megabyte at a time, with a step of `poll` before each.
Status append_in_pieces(std::string& to, std::string_view from, InterruptPoll& poll) {
  constexpr size_t kPiece = size_t{1} << 20;
  for (size_t at = 0; at < from.size(); at += kPiece) {
    const std::string_view piece = from.substr(at, kPiece);
    OV_TRY(poll.step(1 + piece.size() / 64));
    to += piece;
  }
  return {};
}

// Term texts of one class, joined by spaces in one string: the first is prefix and body, later
// ones "+", prefix and body with "+-" folded into "-". One string in place of one per term: a
// text of millions of terms is then freed at once, also when a stop cuts it short.
class ClassTexts {
 public:
  void add(double coefficient, std::string_view body) {
    term_.clear();
    if (terms_ != 0) term_.push_back('+');
    if (coefficient == -1.0) {
      term_.push_back('-');
    } else if (coefficient != 1.0) {
      append_number_text(term_, coefficient);
      term_.push_back(' ');
    }
    term_ += body;
    if (!text_.empty()) text_.push_back(' ');
    if (terms_ == 0) {
      text_ += term_;
    } else {
      append_folded(text_, term_);
    }
    ++terms_;
  }
  bool empty() const noexcept { return terms_ == 0; }
  std::string_view text() const noexcept { return text_; }

 private:
  std::string text_;
  std::string term_;  // the term being written, kept for its room
  size_t terms_ = 0;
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
  joined.reserve(higher.text().size() + quadratic.text().size() + linear.text().size() +
                 constant.size() + 8);
  const auto part = [&](std::string_view text) -> Status {
    if (!joined.empty()) joined.push_back(' ');
    return append_in_pieces(joined, text, poll);
  };
  OV_TRY(part(higher.text()));
  if (!quadratic.empty()) {
    if (!higher.empty()) OV_TRY(part("+"));
    OV_TRY(part(quadratic.text()));
  }
  if (!linear.empty()) {
    if (!higher.empty() || !quadratic.empty()) OV_TRY(part("+"));
    OV_TRY(part(linear.text()));
  }
  if (!constant.empty()) OV_TRY(part(constant));

  OV_TRY(replace_all_in(joined, " -", " - ", poll));
  OV_TRY(replace_all_in(joined, " +", " + ", poll));
  joined = OV_TRY(collapse_white_space(joined, poll));
  OV_TRY(replace_all_in(joined, "+ -", "-", poll));
  out.reserve(out.size() + joined.size());
  OV_TRY(append_in_pieces(out, joined, poll));
  return {};
}

}  // namespace

Status fmt_display(std::string& out, const Expression& expr) {
  return append_whole(out, [&](std::string& text) { return append_expression(text, expr); });
}

}  // namespace ov
