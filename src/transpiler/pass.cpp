// Describe texts of the pass kinds: the kind mark and the name.
#include "transpiler/pass.hpp"

#include "transpiler/step_text.hpp"

namespace ov {
namespace {

// Reserves the exact size so a single allocation holds the mark and then the name; no separator is
// added, since each kind mark already ends with its own space.
std::string marked(std::string_view mark, std::string_view name) {
  std::string out;
  out.reserve(mark.size() + name.size());
  out += mark;
  out += name;
  return out;
}

}  // namespace

std::string TransformationPassInterface::describe() const {
  return marked(kTransformationMark, name());
}
std::string AnalysisPassInterface::describe() const { return marked(kAnalysisMark, name()); }
std::string MetaAnalysisPassInterface::describe() const {
  return marked(kMetaAnalysisMark, name());
}
// Unlike the other kinds, which return their string, a control-flow pass adds one line of its own
// to the step-list text at `indent`; passes that draw their own step lists override this.
Status ControlFlowPassInterface::describe(StepText& text, size_t indent) const {
  return text.add_own(marked(kControlFlowMark, name()), indent);
}
std::string CompositePassInterface::describe() const { return marked(kCompositeMark, name()); }

}  // namespace ov
