// libFuzzer target over the LP and MPS readers. The first input byte picks the reader, the
// rest is its text. Whatever a reader builds must be accepted by the writer or refused with an
// error value, and the written text must read again (write then read); a crash, a sanitizer
// report, an internal failure or a written text that does not read back is a finding.
//
// Parenthesised sums multiply out: k groups of n terms make n^k monomials, which is what the
// text means, not a fault. LP texts whose groups could multiply out to many monomials are only
// split into sections and tokens, so that such expansions do not pass for slow units.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "translate/model/lp/back_translate.hpp"
#include "translate/model/lp/expression_builder.hpp"
#include "translate/model/lp/reader.hpp"
#include "translate/model/mps/back_translate.hpp"
#include "translate/model/mps/reader.hpp"

namespace {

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

// Whatever a reader builds, the writer writes or refuses; what it writes must read back, with
// as many constraints. A text the writer made that its own reader refuses is a finding.
template <class Read, class Write>
void read_write_read(std::string_view text, Read read, Write write) {
  const auto model = read(text);
  if (!model) return;
  const auto written = write(*model);
  if (!written) return;
  const auto again = read(*written);
  if (!again) {
    std::fprintf(stderr, "written text does not read back: %s\n", again.error().display().c_str());
    std::abort();
  }
  if (again->constraints.size() != model->constraints.size()) {
    std::fprintf(stderr, "written text reads back with other constraints\n");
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
            text, [](std::string_view t) { return ov::read_lp(t); }, ov::write_lp);
      } else {
        (void)ov::parse_lp_sections(text);
      }
      break;
    case 1:
      read_write_read(text, ov::read_mps, ov::write_mps);
      break;
    case 2:
      if (const auto tokens = ov::tokenize_lp(text); tokens && expands_little(text))
        (void)ov::build_lp_expression(*tokens, env);
      break;
  }
  return 0;
}
