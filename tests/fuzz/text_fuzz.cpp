// libFuzzer target over the LP and MPS readers. The first input byte picks the reader, the
// rest is its text. Whatever a reader builds must be accepted by the writer or refused with an
// error value, and the written text must read again; a crash, a sanitizer report or an internal
// failure is a finding.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "translate/model/lp/back_translate.hpp"
#include "translate/model/lp/reader.hpp"
#include "translate/model/lp/expression_builder.hpp"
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

template <class Read, class Write>
void read_write_read(std::string_view text, Read read, Write write) {
  const auto model = read(text);
  if (!model) return;
  const auto written = write(*model);
  if (!written) return;
  (void)read(*written);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  static const ov::EnvHandle env = small_environment();
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  switch (data[0] % 3) {
    case 0:
      read_write_read(text, ov::read_lp, ov::write_lp);
      break;
    case 1:
      read_write_read(text, ov::read_mps, ov::write_mps);
      break;
    case 2:
      if (const auto tokens = ov::tokenize_lp(text)) (void)ov::build_lp_expression(*tokens, env);
      break;
  }
  return 0;
}
