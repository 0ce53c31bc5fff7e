// Step-list text, display widths and the key collectors.
#include "transpiler/step_text.hpp"

#include <unicode/uchar.h>

#include "core/utils/unicode.hpp"

namespace ov {
namespace {

constexpr char32_t kEmojiPresentationSelector = 0xFE0F;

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

void append_indent(std::string& out, size_t indent) { out.append(indent, ' '); }

template <class Visit>
void for_each_pass(std::span<const PassStep> steps, Visit&& visit) {
  for (const PassStep& step : steps) std::visit(visit, step.pass);
}

void add_all(KeySet& keys, std::span<const std::string> ids) {
  for (const auto& id : ids) keys.insert(id);
}

}  // namespace

size_t display_width(std::string_view text) {
  size_t width = 0;
  bool after_narrow_emoji = false;
  while (!text.empty()) {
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
    if (u_hasBinaryProperty(cp, UCHAR_EMOJI_PRESENTATION)) {
      width += 2;
      continue;
    }
    const int columns = east_asian_width_columns(c);
    width += static_cast<size_t>(columns);
    after_narrow_emoji = columns == 1 && u_hasBinaryProperty(cp, UCHAR_EMOJI);
  }
  return width;
}

namespace {

void append_pipeline(std::string& out, const PassPipeline& pipeline, size_t indent);

// Appends to one text, so a deep list costs the length of its text rather than a copy of each
// nested text at every level above it.
void append_steps(std::string& out, std::span<const PassStep> steps, size_t indent) {
  for (size_t i = 0; i < steps.size(); ++i) {
    if (i != 0) out += '\n';
    if (const auto* pipeline = std::get_if<PassPipelinePtr>(&steps[i].pass)) {
      append_pipeline(out, **pipeline, indent);
      continue;
    }
    append_indent(out, indent);
    std::visit(
        [&](const auto& pass) {
          if constexpr (!std::is_same_v<std::decay_t<decltype(pass)>, PassPipelinePtr>) {
            out += pass->describe();
          }
        },
        steps[i].pass);
  }
}

void append_pipeline(std::string& out, const PassPipeline& pipeline, size_t indent) {
  append_indent(out, indent);
  out += kPipelineMark;
  out += pipeline.name;
  out += "  \n";
  append_steps(out, pipeline.steps, indent + 2);
}

}  // namespace

std::string describe_steps(std::span<const PassStep> steps, size_t indent) {
  std::string out;
  append_steps(out, steps, indent);
  return out;
}

std::string describe_pipeline(const PassPipeline& pipeline, size_t indent) {
  std::string out;
  append_pipeline(out, pipeline, indent);
  return out;
}

void collect_step_provides(std::span<const PassStep> steps, KeySet& keys) {
  for_each_pass(steps, [&](const auto& pass) {
    using P = std::decay_t<decltype(pass)>;
    if constexpr (std::is_same_v<P, AnalysisPassPtr> || std::is_same_v<P, MetaAnalysisPassPtr> ||
                  std::is_same_v<P, CompositePassPtr>) {
      keys.emplace(pass->provides());
    } else if constexpr (std::is_same_v<P, ControlFlowPassPtr>) {
      add_all(keys, pass->provides());
    } else if constexpr (std::is_same_v<P, PassPipelinePtr>) {
      collect_step_provides(pass->steps, keys);
    }
  });
}

void collect_step_requires(std::span<const PassStep> steps, KeySet& keys) {
  for_each_pass(steps, [&](const auto& pass) {
    using P = std::decay_t<decltype(pass)>;
    if constexpr (std::is_same_v<P, PassPipelinePtr>) {
      collect_step_requires(pass->steps, keys);
    } else if constexpr (!std::is_same_v<P, MetaAnalysisPassPtr>) {
      add_all(keys, pass->required());
    }
  });
}

void collect_step_invalidates(std::span<const PassStep> steps, KeySet& keys) {
  for_each_pass(steps, [&](const auto& pass) {
    using P = std::decay_t<decltype(pass)>;
    if constexpr (std::is_same_v<P, PassPipelinePtr>) {
      collect_step_invalidates(pass->steps, keys);
    } else if constexpr (std::is_same_v<P, TransformationPassPtr> ||
                         std::is_same_v<P, ControlFlowPassPtr> ||
                         std::is_same_v<P, CompositePassPtr>) {
      add_all(keys, pass->invalidates());
    }
  });
}

std::vector<std::string> string_set_to_vec(const KeySet& keys) {
  return std::vector<std::string>(keys.begin(), keys.end());
}

}  // namespace ov
