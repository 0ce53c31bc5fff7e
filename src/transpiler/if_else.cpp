// The if-else pass: construction, default name, run and its two-column tree text.
#include "transpiler/if_else.hpp"

#include <algorithm>
#include <random>

#include "transpiler/step_text.hpp"

namespace ov {
namespace {

constexpr std::string_view kNameAlphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (true) {
    const size_t end = text.find('\n', start);
    if (end == std::string::npos) {
      lines.push_back(text.substr(start));
      return lines;
    }
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
}

// Pads to `columns` display columns; a negative or reached width leaves the text as it is.
std::string padded(std::string text, long long columns) {
  const auto width = static_cast<long long>(display_width(text));
  if (width < columns) text.append(static_cast<size_t>(columns - width), ' ');
  return text;
}

std::string repeated(std::string_view piece, long long times) {
  std::string out;
  if (times <= 0) return out;
  out.reserve(piece.size() * static_cast<size_t>(times));
  for (long long i = 0; i < times; ++i) out += piece;
  return out;
}

// "├" when a non-empty line follows, "└" for the last one, nothing for an empty line.
std::string_view connector(const std::vector<std::string>& lines, size_t i) {
  if (lines[i].empty()) return "";
  return i + 1 < lines.size() && !lines[i + 1].empty() ? "\u251C" : "\u2514";
}

}  // namespace

IfElseControlFlowPass::IfElseControlFlowPass(std::shared_ptr<const IfElseCondition> condition,
                                             std::vector<PassStep> then,
                                             std::vector<PassStep> otherwise,
                                             std::optional<std::string> name)
    : name_(name ? std::move(*name) : default_name()),
      then_(std::move(then)),
      otherwise_(std::move(otherwise)),
      condition_(std::move(condition)) {
  KeySet required, provided, invalidated;
  for (const auto& branch :
       {std::span<const PassStep>(then_), std::span<const PassStep>(otherwise_)}) {
    collect_step_requires(branch, required);
    collect_step_provides(branch, provided);
    collect_step_invalidates(branch, invalidated);
  }
  requires_ = string_set_to_vec(required);
  provides_ = string_set_to_vec(provided);
  invalidates_ = string_set_to_vec(invalidated);
}

std::string IfElseControlFlowPass::default_name() {
  thread_local std::mt19937 generator{std::random_device{}()};
  std::string name = "if-else-";
  for (int i = 0; i < 10; ++i) {
    // The top six bits pick a character; values past the alphabet are drawn again.
    uint32_t top;
    do {
      top = static_cast<uint32_t>(generator()) >> 26;
    } while (top >= kNameAlphabet.size());
    name += kNameAlphabet[top];
  }
  return name;
}

PassResult<ControlFlowPlan> IfElseControlFlowPass::run(const Model& model,
                                                       const PassContext& context) const {
  const bool holds = OV_TRY_EXTERNAL((*condition_)(model, context));
  if (holds) return ControlFlowPlan{name_ + "-then", then_};
  return ControlFlowPlan{name_ + "-else", otherwise_};
}

std::string IfElseControlFlowPass::describe() const {
  if (then_.empty() && otherwise_.empty()) return std::string(kIfElseMark) + name_ + " (empty)";
  std::vector<std::string> left = split_lines(describe_steps(then_, 0));
  std::vector<std::string> right = split_lines(describe_steps(otherwise_, 0));
  size_t widest = 0;
  for (const auto& line : left) widest = std::max(widest, line.size());
  const auto w = static_cast<long long>(widest);
  const size_t rows = std::max(left.size(), right.size());
  left.resize(rows);
  right.resize(rows);
  for (auto& line : left) line = padded(std::move(line), w);

  // Run lengths that the layout makes negative (an empty then-branch, a long name) are zero.
  std::string out;
  out += kIfElseMark;
  out += name_;
  out += ' ';
  out += repeated("\u2500", w - static_cast<long long>(name_.size()) + 6);
  out += "\u2510\n";
  out += "   ";
  out += padded("\u2514 \u2714", w - 1);
  out += "   ";
  out += padded("  \u274C", w);
  out += '\n';
  for (size_t i = 0; i < rows; ++i) {
    out += "        ";
    out += connector(left, i);
    out += ' ';
    out += left[i];
    out += "  ";
    out += connector(right, i);
    out += ' ';
    out += right[i];
    if (i + 1 < rows) out += '\n';
  }
  return out;
}

}  // namespace ov
