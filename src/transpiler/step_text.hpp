// Walks over step lists that run nothing: their text, and the ids they require, provide and
// invalidate.
#pragma once

#include <cstddef>
#include <memory>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/interrupt.hpp"
#include "transpiler/pass.hpp"

namespace ov {

// Ids in ascending byte order without duplicates.
using KeySet = std::set<std::string, std::less<>>;

/// Terminal columns of a UTF-8 text (East Asian Width): wide, fullwidth and emoji-presentation
/// characters take two, an emoji followed by U+FE0F two, marks and other zero-width
/// characters none, every other character one.
[[nodiscard]] size_t display_width(std::string_view text);

/// Bytes that writing one text of step lists may take in all, the copies of branch texts that
/// if-else trees lay out included. Pipelines share their step lists, so a list built in a few
/// steps can stand for 2^depth lines: its text fails instead of filling the memory.
inline constexpr size_t kStepTextLimit = size_t{1} << 26;

// A text of step lists being written, line by line. Every line written counts against
// `kStepTextLimit` and polls the interrupt hook by its length, in this text and in the parts
// made from it.
class StepText {
 public:
  StepText();

  /// An empty text for a part of this one (the branch of an if-else) that shares its count,
  /// its poll and its depth.
  [[nodiscard]] StepText part() const;

  /// Adds a pass's or a pipeline's own text, split at its line breaks, `indent` spaces before
  /// its first line. `Formatter` past the limit, `Interrupted` when the hook asks to stop; the
  /// lines added so far stay.
  [[nodiscard]] Status add_own(std::string_view text, size_t indent);
  /// Adds lines that an if-else drew around its branches, split at line breaks (a name may hold
  /// some).
  [[nodiscard]] Status add_drawn(std::string_view text);
  /// `Formatter` when `bytes` more would pass the limit, before anything of them is made.
  [[nodiscard]] Status check_room(size_t bytes) const;

  /// Every nested list a text enters goes one level down: `NestingTooDeep` (as a core error)
  /// past `kPassNestingLimit` levels, so no list built without the checks drives the stack.
  [[nodiscard]] Status enter();
  void leave() noexcept;

  size_t line_count() const noexcept { return lines_.size(); }
  /// The line's text, valid until the next line is added.
  std::string_view line(size_t i) const noexcept {
    return std::string_view(text_).substr(lines_[i].start, lines_[i].size);
  }
  /// Whether an if-else drew the line, rather than a pass's or pipeline's own text.
  bool drawn(size_t i) const noexcept { return lines_[i].drawn; }
  /// The lines joined by "\n", none at the end; no lines give "".
  [[nodiscard]] std::string take() &&;

 private:
  struct Shared {
    InterruptPoll poll;
    size_t written = 0;
    size_t depth = 0;
  };
  struct Line {
    size_t start;
    size_t size;
    bool drawn;
  };
  explicit StepText(std::shared_ptr<Shared> shared) noexcept : shared_(std::move(shared)) {}
  [[nodiscard]] Status add(std::string_view text, size_t indent, bool drawn);

  std::shared_ptr<Shared> shared_;
  std::string text_;  // the lines, each after a "\n" but the first
  std::vector<Line> lines_;
};

/// Adds one line per step to `text`, `indent` spaces before each pass's text (before the first
/// line of a text of several lines); a pipeline step by `add_pipeline`, a control-flow step by
/// its `describe`.
[[nodiscard]] Status add_steps(StepText& text, std::span<const PassStep> steps, size_t indent);
/// `indent` spaces, "🛢️ ", the name and two spaces, then the steps two spaces deeper.
[[nodiscard]] Status add_pipeline(StepText& text, const PassPipeline& pipeline, size_t indent);

/// The joined text of `add_steps`: an empty list gives "". `Formatter` past the limit,
/// `Interrupted` when the hook asks to stop.
[[nodiscard]] Result<std::string> describe_steps(std::span<const PassStep> steps, size_t indent);
/// The joined text of `add_pipeline`: a pipeline without steps still ends with "\n".
[[nodiscard]] Result<std::string> describe_pipeline(const PassPipeline& pipeline, size_t indent);
/// The joined text of one control-flow pass at indent 0.
[[nodiscard]] Result<std::string> describe_control_flow(const ControlFlowPassInterface& pass);

/// Add what each step declares, following pipelines; the order of steps is not modelled. A list
/// that stands at several places is read once. `Interrupted` when the hook asks to stop; the set
/// is then left as it was.
[[nodiscard]] Status collect_step_provides(std::span<const PassStep> steps, KeySet& keys);
[[nodiscard]] Status collect_step_requires(std::span<const PassStep> steps, KeySet& keys);
[[nodiscard]] Status collect_step_invalidates(std::span<const PassStep> steps, KeySet& keys);

/// The set's ids in ascending order.
[[nodiscard]] std::vector<std::string> string_set_to_vec(const KeySet& keys);

}  // namespace ov
