// The if-else pass: construction, default name, run and its two-column tree text.
#include "transpiler/if_else.hpp"

#include <algorithm>
#include <random>

#include "transpiler/step_text.hpp"

namespace ov {
namespace {

constexpr std::string_view kNameAlphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr std::string_view kThenLabel = "\u2514 \u2714";
constexpr std::string_view kElseLabel = "  \u274C";

// A branch's lines as they go into a column. A pass's or pipeline's own line goes in as it is
// and counts its bytes toward the column's width, as a tree of plain branches always did. A line
// that a nested tree drew goes in without its trailing spaces (padding that only that tree's own
// columns needed) and counts its display columns: counted in bytes, its "─" runs (three bytes a
// column) and its padding would make each level's column two to three times the last. An empty
// branch is one empty line.
struct Column {
  std::vector<std::string_view> lines;
  std::vector<size_t> columns;  // display columns of each line (left column only)
  size_t width = 0;             // the widest line's measure (left column only)
};

Column column_of(const StepText& text, bool left) {
  Column column;
  column.lines.reserve(std::max<size_t>(text.line_count(), 1));
  for (size_t i = 0; i < text.line_count(); ++i) {
    std::string_view shown = text.line(i);
    if (text.drawn(i)) shown = shown.substr(0, shown.find_last_not_of(' ') + 1);
    column.lines.push_back(shown);
    if (left) {
      const size_t columns = display_width(shown);
      column.columns.push_back(columns);
      column.width = std::max(column.width, text.drawn(i) ? columns : shown.size());
    }
  }
  if (column.lines.empty()) {
    column.lines.emplace_back();
    if (left) column.columns.push_back(0);
  }
  return column;
}

// Pads a text of `width` display columns to `columns`; a negative or reached width leaves it.
void append_padded(std::string& out, std::string_view text, size_t width, long long columns) {
  out += text;
  if (static_cast<long long>(width) < columns) {
    out.append(static_cast<size_t>(columns - static_cast<long long>(width)), ' ');
  }
}

void append_repeated(std::string& out, std::string_view piece, long long times) {
  for (long long i = 0; i < times; ++i) out += piece;
}

// "├" when a non-empty line follows, "└" for the last one, nothing for an empty line. A left
// line counts as it is once padded: blank lines padded to a width above 0 are not empty.
std::string_view connector(const std::vector<std::string_view>& lines, size_t i, size_t padding) {
  const auto empty = [&](size_t k) { return lines[k].empty() && padding == 0; };
  if (empty(i)) return "";
  return i + 1 < lines.size() && !empty(i + 1) ? "\u251C" : "\u2514";
}

}  // namespace

IfElseControlFlowPass::IfElseControlFlowPass(std::shared_ptr<const IfElseCondition> condition,
                                             std::vector<PassStep> then,
                                             std::vector<PassStep> otherwise,
                                             std::string name) noexcept
    : name_(std::move(name)),
      then_(std::move(then)),
      otherwise_(std::move(otherwise)),
      condition_(std::move(condition)) {}

Result<IfElseControlFlowPass> IfElseControlFlowPass::make(
    std::shared_ptr<const IfElseCondition> condition, std::vector<PassStep> then,
    std::vector<PassStep> otherwise, std::optional<std::string> name) {
  IfElseControlFlowPass pass(std::move(condition), std::move(then), std::move(otherwise),
                             name ? std::move(*name) : default_name());
  KeySet required, provided, invalidated;
  for (const auto& branch :
       {std::span<const PassStep>(pass.then_), std::span<const PassStep>(pass.otherwise_)}) {
    OV_TRY(collect_step_requires(branch, required));
    OV_TRY(collect_step_provides(branch, provided));
    OV_TRY(collect_step_invalidates(branch, invalidated));
  }
  pass.requires_ = string_set_to_vec(required);
  pass.provides_ = string_set_to_vec(provided);
  pass.invalidates_ = string_set_to_vec(invalidated);
  return pass;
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

Status IfElseControlFlowPass::describe(StepText& text, size_t indent) const {
  if (then_.empty() && otherwise_.empty()) {
    return text.add_own(std::string(kIfElseMark) + name_ + " (empty)", indent);
  }
  OV_TRY(text.enter());
  const Status drawn = draw(text, indent);
  text.leave();
  return drawn;
}

Status IfElseControlFlowPass::draw(StepText& text, size_t indent) const {
  StepText then_text = text.part();
  StepText otherwise_text = text.part();
  OV_TRY(add_steps(then_text, then_, 0));
  OV_TRY(add_steps(otherwise_text, otherwise_, 0));
  Column left = column_of(then_text, true);
  Column right = column_of(otherwise_text, false);
  const auto w = static_cast<long long>(left.width);
  const size_t rows = std::max(left.lines.size(), right.lines.size());
  left.lines.resize(rows);
  left.columns.resize(rows);
  right.lines.resize(rows);

  // Every row holds the padded left column: a tree too wide to write fails before its rows
  // are made.
  OV_TRY(text.check_room(rows * left.width));

  // Run lengths that the layout makes negative (an empty then-branch, a long name) are zero.
  std::string line(indent, ' ');
  line += kIfElseMark;
  line += name_;
  line += ' ';
  append_repeated(line, "\u2500", w - static_cast<long long>(name_.size()) + 6);
  line += "\u2510";
  OV_TRY(text.add_drawn(line));
  line = "   ";
  append_padded(line, kThenLabel, display_width(kThenLabel), w - 1);
  line += "   ";
  append_padded(line, kElseLabel, display_width(kElseLabel), w);
  OV_TRY(text.add_drawn(line));
  for (size_t i = 0; i < rows; ++i) {
    line = "        ";
    line += connector(left.lines, i, left.width);
    line += ' ';
    append_padded(line, left.lines[i], left.columns[i], w);
    line += "  ";
    line += connector(right.lines, i, 0);
    line += ' ';
    line += right.lines[i];
    OV_TRY(text.add_drawn(line));
  }
  return {};
}

}  // namespace ov
