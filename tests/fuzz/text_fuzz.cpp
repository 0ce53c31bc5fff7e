// libFuzzer target over the LP and MPS readers. The first input byte picks the reader, the
// rest is its text. Whatever a reader builds must be accepted by the writer or refused with an
// error value, and the written text must read back as the same model (write then read); a
// crash, a sanitizer report, an internal failure or a written text that does not read back as
// that model is a finding.
//
// Parenthesised sums multiply out: k groups of n terms make n^k monomials, which is what the
// text means, not a fault. LP texts whose groups could multiply out to many monomials are only
// split into sections and tokens, so that such expansions do not pass for slow units.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "core/model/variable_walk.hpp"
#include "translate/model/lp/back_translate.hpp"
#include "translate/model/lp/expression_builder.hpp"
#include "translate/model/lp/reader.hpp"
#include "translate/model/mps/back_translate.hpp"
#include "translate/model/mps/reader.hpp"
#include "translate/model/unwritable_number.hpp"

namespace {

using ov::Bound;
using ov::Bounds;
using ov::Environment;
using ov::Expression;
using ov::Model;
using ov::Variable;
using ov::Vtype;

ov::EnvHandle small_environment() {
  ov::EnvHandle env = ov::Environment::create();
  (void)ov::Environment::add_variable(env, "a", ov::Vtype::Binary, std::nullopt).value();
  (void)ov::Environment::add_variable(env, "s", ov::Vtype::Spin, std::nullopt).value();
  (void)ov::Environment::add_variable(env, "i", ov::Vtype::Integer, std::nullopt).value();
  (void)ov::Environment::add_variable(env, "x", ov::Vtype::Real, std::nullopt).value();
  return env;
}

// A bound on the monomials the groups of a text can multiply out to: the product of the term
// counts (signs plus one) of the stretches that follow an opening bracket.
bool expands_little(std::string_view text) {
  double product = 1.0;
  double terms = 0.0;  // of the open group, 0 outside one
  for (const char c : text) {
    if (c == '(' || c == '[') {
      if (terms > 0.0) product *= terms;
      terms = 1.0;
    } else if (c == ')' || c == ']') {
      if (terms > 0.0) product *= terms;
      terms = 0.0;
    } else if ((c == '+' || c == '-') && terms > 0.0) {
      terms += 1.0;
    }
  }
  if (terms > 0.0) product *= terms;
  return product <= 20000.0;
}

enum class Format : uint8_t { Lp, Mps };

// A bound as a text gives it back: an infinity on its own side reads as unbounded.
Bound as_read(const Bound& side, bool lower) {
  if (side.is_finite() && std::isinf(side.value()) && (side.value() < 0) == lower)
    return Bound::unbounded();
  return side;
}

bool same_number(double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); }

bool same_contents(const Expression& a, const Expression& b) {
  const auto same = a.equal_contents(b);
  return same && *same;
}

// What the model read back from its written text (`again`) holds otherwise than `model`, or
// nothing when it is the same model but for what the format does not keep: no format keeps a
// variable that no expression uses, but an LP text lists the bounds of a real or integer one,
// which comes back real; MPS names a model without name "unnamed" and reads an integer column
// with bounds [0, 1] as binary (a model that the MPS reader built holds no such variable, so
// no square of one folds into a linear term on the way back). Both write a constraint's
// left-side constant on its right side.
std::string difference(Format format, const Model& model, const Model& again) {
  const bool lp = format == Format::Lp;
  if (again.name != (lp || !model.name.empty() ? model.name : "unnamed")) return "model name";
  if (again.sense != model.sense) return "sense";
  std::vector<uint8_t> used;
  (void)walk_variables(model, [&](uint32_t idx, const Variable&, const Environment&) {
    if (idx >= used.size()) used.resize(idx + 1, 0);
    used[idx] = 1;
  });
  {
    const auto env = model.environment.read();
    const auto back = again.environment.read();
    size_t kept = 0;
    for (const auto& [idx, v] : env->variable_map()) {
      Vtype vtype = v.vtype;
      const Bounds bounds{as_read(v.bounds.lower, true), as_read(v.bounds.upper, false)};
      if (idx >= used.size() || !used[idx]) {
        if (!lp || vtype == Vtype::Binary) continue;
        vtype = Vtype::Real;
      }
      if (!lp && vtype == Vtype::Integer &&
          bounds == Bounds{Bound::finite(0.0), Bound::finite(1.0)})
        vtype = Vtype::Binary;
      ++kept;
      const auto at = back->index_of(v.name);
      if (!at) return "variable '" + v.name + "' lost";
      const Variable& w = *back->find(*at);
      if (w.vtype != vtype || !(w.bounds == bounds)) return "type or bounds of '" + v.name + "'";
    }
    if (back->size() != kept) return "variables that the model does not hold";
  }
  if (!same_contents(model.objective, again.objective)) return "objective";
  if (again.constraints.data.size() != model.constraints.data.size()) return "constraint count";
  auto other = again.constraints.data.begin();
  for (const auto& [key, c] : model.constraints.data) {
    const auto& [other_key, d] = *other++;
    if (other_key != key) return "name of constraint '" + key + "'";
    Expression moved = c.lhs.clone();
    moved.offset = 0.0;
    if (!same_contents(moved, d.lhs) || !same_number(ov::moved_rhs(c.rhs, c.lhs.offset), d.rhs) ||
        c.comparator != d.comparator)
      return "constraint '" + key + "'";
  }
  return {};
}

// Whatever a reader builds, the writer writes or refuses; what it writes must read back as the
// same model. A text the writer made that its own reader refuses is a finding too.
template <class Read, class Write>
void read_write_read(Format format, std::string_view text, Read read, Write write) {
  const auto model = read(text);
  if (!model) return;
  const auto written = write(*model);
  if (!written) return;
  const auto again = read(*written);
  if (!again) {
    std::fprintf(stderr, "written text does not read back: %s\n%s\n",
                 again.error().display().c_str(), written->c_str());
    std::abort();
  }
  if (const std::string why = difference(format, *model, *again); !why.empty()) {
    std::fprintf(stderr, "written text reads back as another model (%s):\n%s\n", why.c_str(),
                 written->c_str());
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  static const ov::EnvHandle env = small_environment();
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  switch (data[0] % 3) {
    case 0:
      if (expands_little(text)) {
        read_write_read(
            Format::Lp, text, [](std::string_view t) { return ov::read_lp(t); }, ov::write_lp);
      } else {
        (void)ov::parse_lp_sections(text);
      }
      break;
    case 1:
      read_write_read(Format::Mps, text, ov::read_mps, ov::write_mps);
      break;
    case 2:
      if (const auto tokens = ov::tokenize_lp(text); tokens && expands_little(text))
        (void)ov::build_lp_expression(*tokens, env);
      break;
  }
  return 0;
}
