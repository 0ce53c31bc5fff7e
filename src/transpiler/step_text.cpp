// Step-list text, display widths and the key collectors.
#include "transpiler/step_text.hpp"

#include <unicode/uchar.h>

#include <unordered_set>

#include "core/utils/unicode.hpp"
#include "transpiler/list_key.hpp"
#include "transpiler/nesting.hpp"

namespace ov {
namespace {

// U+FE0F is handled by display_width before the zero-width test, so it never reaches
// is_zero_width.
constexpr char32_t kEmojiPresentationSelector = 0xFE0F;

// Beyond the two fixed ranges, ICU's general category decides: nonspacing marks, enclosing marks
// and format characters take no column, so a combining accent after a letter adds nothing.
bool is_zero_width(char32_t c) {
  if (c == 0x200B || (c >= 0x1160 && c <= 0x11FF)) return true;  // zero-width space, jamo
  switch (u_charType(static_cast<UChar32>(c))) {
    case U_NON_SPACING_MARK:
    case U_ENCLOSING_MARK:
    case U_FORMAT_CHAR:
      return true;
    default:
      return false;
  }
}

}  // namespace

// Walks the text one character at a time and keeps one flag, set when the last character was a
// one-column emoji, for a following U+FE0F to widen. "#" then U+FE0F counts 1 plus 1, giving 2.
// "a" then U+FE0F counts 1, since "a" leaves the flag off. Every other character clears the flag.
size_t display_width(std::string_view text) {
  size_t width = 0;
  bool after_narrow_emoji = false;
  while (!text.empty()) {
    if (const auto byte = static_cast<unsigned char>(text.front()); byte < 0x80) {
      // ASCII without the tables: a control character takes no column; "#", "*" and the digits
      // are emoji that a following U+FE0F widens.
      width += byte < 0x20 || byte == 0x7F ? 0 : 1;
      after_narrow_emoji = byte == '#' || byte == '*' || (byte >= '0' && byte <= '9');
      text.remove_prefix(1);
      continue;
    }
    size_t length = 0;
    const char32_t c = decode_utf8(text, length);
    text.remove_prefix(length);
    if (c == kEmojiPresentationSelector) {
      // The selector asks for emoji presentation: a one-column emoji before it becomes two.
      if (after_narrow_emoji) ++width;
      after_narrow_emoji = false;
      continue;
    }
    after_narrow_emoji = false;
    if (is_zero_width(c)) continue;
    const auto cp = static_cast<UChar32>(c);
    // Characters shown as emoji by default take two columns, with no look at East Asian Width.
    if (u_hasBinaryProperty(cp, UCHAR_EMOJI_PRESENTATION)) {
      width += 2;
      continue;
    }
    const int columns = east_asian_width_columns(c);
    width += static_cast<size_t>(columns);
    // Only a one-column character that also has the Emoji property arms the selector. A wide one
    // already counts two.
    after_narrow_emoji = columns == 1 && u_hasBinaryProperty(cp, UCHAR_EMOJI);
  }
  return width;
}

// ---- text ----

StepText::StepText() : shared_(std::make_shared<Shared>()) {}

// The part gets its own empty text and line list but the same Shared block. Its lines therefore
// count toward the parent's limit, poll and depth.
StepText StepText::part() const { return StepText(shared_); }

namespace {

// Marked cold and not inlined, so building the message is kept out of check_room.
[[gnu::cold, gnu::noinline]] Error text_too_long() {
  return Error::formatter("the step text takes more than " + std::to_string(kStepTextLimit) +
                          " bytes to write");
}

}  // namespace

Status StepText::check_room(size_t bytes) const {
  // Compared as limit minus written rather than written plus bytes, so a huge `bytes` cannot wrap
  // around. `written` never passes the limit, because it grows only after this check. With 10
  // bytes of room, 11 fails and 10 fits.
  if (bytes > kStepTextLimit - shared_->written) [[unlikely]]
    return fail(text_too_long());
  return {};
}

// Each round writes one line. `bytes` counts the indent, the line and its separator, and the check
// comes before any change. Only the first line gets `indent`: "a\nb" at indent 2 gives "  a" and
// "b", and a trailing "\n" adds an empty last line.
Status StepText::add(std::string_view text, size_t indent, bool drawn) {
  while (true) {
    const size_t end = text.find('\n');
    const std::string_view line = text.substr(0, end);
    const size_t bytes = indent + line.size() + 1;
    OV_TRY(check_room(bytes));
    shared_->written += bytes;
    // The count grows before the poll, so a stop request leaves this line counted but not written.
    OV_TRY(shared_->poll.step(bytes));
    // The separator goes before each line but the first, so the joined text never ends with a line
    // break of its own.
    if (!lines_.empty()) text_ += '\n';
    lines_.push_back(Line{text_.size(), indent + line.size(), drawn});
    text_.append(indent, ' ');
    text_ += line;
    if (end == std::string_view::npos) return {};
    text.remove_prefix(end + 1);
    indent = 0;
  }
}

Status StepText::add_own(std::string_view text, size_t indent) { return add(text, indent, false); }

Status StepText::add_drawn(std::string_view text) { return add(text, 0, true); }

Status StepText::enter() {
  if (shared_->depth >= kPassNestingLimit) {
    return fail(TranspileError::nesting_too_deep(kPassNestingLimit).into_error());
  }
  ++shared_->depth;
  return {};
}

void StepText::leave() noexcept { --shared_->depth; }

std::string StepText::take() && { return std::move(text_); }

Status add_steps(StepText& text, std::span<const PassStep> steps, size_t indent) {
  for (const PassStep& step : steps) {
    OV_TRY(std::visit(
        [&](const auto& pass) -> Status {
          using P = std::decay_t<decltype(pass)>;
          if constexpr (std::is_same_v<P, PassPipelinePtr>) {
            return add_pipeline(text, *pass, indent);
          } else if constexpr (std::is_same_v<P, ControlFlowPassPtr>) {
            return pass->describe(text, indent);
          } else {
            return text.add_own(pass->describe(), indent);
          }
        },
        step.pass));
  }
  return {};
}

Status add_pipeline(StepText& text, const PassPipeline& pipeline, size_t indent) {
  std::string header(kPipelineMark);
  header += pipeline.name;
  header += "  ";
  OV_TRY(text.add_own(header, indent));
  // The header ends with a line break even when no step follows it.
  if (pipeline.steps.empty()) return text.add_own("", 0);
  OV_TRY(text.enter());
  const Status added = add_steps(text, pipeline.steps, indent + 2);
  // Called on failure as well, so the depth shared with the parts stays balanced.
  text.leave();
  return added;
}

Result<std::string> describe_steps(std::span<const PassStep> steps, size_t indent) {
  // Each describe call starts a fresh text, so its count, poll and depth begin at zero.
  StepText text;
  OV_TRY(add_steps(text, steps, indent));
  return std::move(text).take();
}

Result<std::string> describe_pipeline(const PassPipeline& pipeline, size_t indent) {
  StepText text;
  OV_TRY(add_pipeline(text, pipeline, indent));
  return std::move(text).take();
}

Result<std::string> describe_control_flow(const ControlFlowPassInterface& pass) {
  StepText text;
  OV_TRY(pass.describe(text, 0));
  return std::move(text).take();
}

// ---- ids ----

namespace {

// Calls `visit` with a set and each pass of `steps` and of the pipelines nested in them,
// reading each distinct list once: pipelines share their lists, so one list can stand at
// 2^depth places, and a gathering walk finds nothing new there. Walks without recursion. The
// ids go to `keys` only when the walk ends, so an interrupted walk leaves it as it was.
template <class Visit>
Status for_each_distinct_pass(std::span<const PassStep> steps, KeySet& keys, Visit visit) {
  InterruptPoll poll;
  KeySet found;
  std::unordered_set<ListKey, ListKeyHash> seen;
  std::vector<std::span<const PassStep>> pending{steps};
  while (!pending.empty()) {
    const std::span<const PassStep> list = pending.back();
    pending.pop_back();
    // A key already in `seen` ends this pop at once, so a list shared by two pipelines is read on
    // its first pop only.
    if (!seen.insert(ListKey(list)).second) continue;
    for (const PassStep& step : list) {
      OV_TRY(poll.step());
      if (const auto* pipeline = std::get_if<PassPipelinePtr>(&step.pass)) {
        // Nested pipelines are pushed and read later, last pushed first. The reading order does
        // not matter for the sets built here.
        pending.push_back((*pipeline)->steps);
      } else {
        std::visit([&](const auto& pass) { visit(found, pass); }, step.pass);
      }
    }
  }
  // Ids already in `keys` stay behind in `found`, so `keys` gains only the new ones.
  keys.merge(found);
  return {};
}

void add_all(KeySet& keys, std::span<const std::string> ids) {
  for (const auto& id : ids) keys.insert(id);
}

}  // namespace

Status collect_step_provides(std::span<const PassStep> steps, KeySet& keys) {
  return for_each_distinct_pass(steps, keys, [](KeySet& keys, const auto& pass) {
    using P = std::decay_t<decltype(pass)>;
    if constexpr (std::is_same_v<P, AnalysisPassPtr> || std::is_same_v<P, MetaAnalysisPassPtr> ||
                  std::is_same_v<P, CompositePassPtr>) {
      keys.emplace(pass->provides());
    } else if constexpr (std::is_same_v<P, ControlFlowPassPtr>) {
      add_all(keys, pass->provides());
    }
  });
}

// Every pass kind reaching the visitor except meta-analysis passes adds its required ids.
// Pipelines never reach it.
Status collect_step_requires(std::span<const PassStep> steps, KeySet& keys) {
  return for_each_distinct_pass(steps, keys, [](KeySet& keys, const auto& pass) {
    using P = std::decay_t<decltype(pass)>;
    if constexpr (!std::is_same_v<P, MetaAnalysisPassPtr> && !std::is_same_v<P, PassPipelinePtr>) {
      add_all(keys, pass->required());
    }
  });
}

Status collect_step_invalidates(std::span<const PassStep> steps, KeySet& keys) {
  return for_each_distinct_pass(steps, keys, [](KeySet& keys, const auto& pass) {
    using P = std::decay_t<decltype(pass)>;
    if constexpr (std::is_same_v<P, TransformationPassPtr> ||
                  std::is_same_v<P, ControlFlowPassPtr> || std::is_same_v<P, CompositePassPtr>) {
      add_all(keys, pass->invalidates());
    }
  });
}

std::vector<std::string> string_set_to_vec(const KeySet& keys) {
  return std::vector<std::string>(keys.begin(), keys.end());
}

}  // namespace ov
