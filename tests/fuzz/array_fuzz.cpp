// libFuzzer target over the array imports: dense QUBO matrices and BQM arrays made from the
// input bytes, read into models, and the models exported again. The BQM import must build
// exactly what adding each entry as a small expression builds; a mismatch, a crash, a sanitizer
// report or an internal failure is a finding.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include "translate/model/qubo/back_translate.hpp"
#include "translate/model/qubo/bqm_back_translate.hpp"
#include "translate/model/qubo/bqm_translate.hpp"
#include "translate/model/qubo/translate.hpp"

namespace {

// Bytes to coefficients: mostly small values, with zeros of both signs, infinities and NaN.
double coefficient(uint8_t byte) {
  switch (byte % 16) {
    case 0:
      return 0.0;
    case 1:
      return -0.0;
    case 2:
      return std::numeric_limits<double>::infinity();
    case 3:
      return -std::numeric_limits<double>::infinity();
    case 4:
      return std::numeric_limits<double>::quiet_NaN();
    case 5:
      return 1e300;
    default:
      return (double(byte) - 128.0) / 8.0;
  }
}

struct Reader {
  const uint8_t* data;
  size_t size;
  size_t at = 0;
  uint8_t next() { return at < size ? data[at++] : 0; }
  bool done() const { return at >= size; }
};

// The Debug text of an expression without its environment's identifier.
std::string stores_text(const ov::Expression& e) {
  std::string text = e.fmt_debug();
  const size_t from = text.find("envidx: ");
  if (from != std::string::npos) text.erase(from, text.find(", ", from) + 2 - from);
  return text;
}

void export_again(const ov::Model& model) {
  (void)ov::model_to_qubo(model);
  (void)ov::model_to_bqm(model);
}

void dense(Reader& in) {
  const size_t n = in.next() % 12;
  std::vector<double> values(n * n);
  std::vector<int64_t> integers(n * n);
  for (size_t k = 0; k < n * n; ++k) {
    const uint8_t byte = in.next();
    values[k] = coefficient(byte);
    integers[k] = int64_t(byte) - 128;
  }
  std::vector<std::string> names;
  for (size_t i = 0; i < n; ++i)
    names.push_back(in.next() % 4 == 0 ? "a" : "v" + std::to_string(i));
  ov::QuboImport options;
  if (in.next() % 2 == 0) options.names = names;
  options.vtype = static_cast<ov::Vtype>(in.next() % ov::kVtypeCount);
  for (const ov::QuboEntries entries : {ov::QuboEntries(std::span<const double>(values)),
                                        ov::QuboEntries(std::span<const int64_t>(integers))}) {
    if (const auto model = ov::qubo_to_model(entries, n, options)) export_again(*model);
  }
}

void bqm(Reader& in) {
  const size_t n = in.next() % 8;
  const auto vtype = static_cast<ov::Vtype>(in.next() % ov::kVtypeCount);
  std::vector<std::string> names;
  for (size_t i = 0; i < n; ++i) names.push_back("v" + std::to_string(i));
  std::vector<double> linears, quads;
  std::vector<uint64_t> indices, rows, cols;
  const size_t linear = in.next() % 16;
  for (size_t k = 0; k < linear; ++k) {
    linears.push_back(coefficient(in.next()));
    indices.push_back(in.next() % (n + 1));  // n itself is refused
  }
  while (!in.done()) {
    quads.push_back(coefficient(in.next()));
    rows.push_back(in.next() % (n + 1));
    cols.push_back(in.next() % (n + 1));
  }
  const double offset = coefficient(in.next());

  auto builder = ov::BqmBuilder::create(names, vtype, offset, std::nullopt);
  if (!builder || !builder->add_linear(linears, indices) ||
      !builder->add_quadratic(quads, rows, cols))
    return;
  const ov::Model model = std::move(*builder).finish().value();  // only a stop fails it

  // The same entries added one by one as small expressions.
  ov::Model reference = ov::Model::with_new_environment(std::nullopt);
  std::vector<ov::VarRef> vars;
  for (const auto& name : names) {
    vars.push_back(
        ov::Environment::add_variable(reference.environment, name, vtype, std::nullopt).value());
  }
  (void)reference.objective.add_assign(ov::Expression(reference.environment, offset)).value();
  for (size_t k = 0; k < linears.size(); ++k) {
    (void)reference.objective.add_assign(vars[indices[k]].mul_scalar(linears[k]).value()).value();
  }
  for (size_t k = 0; k < quads.size(); ++k) {
    ov::Expression product = vars[rows[k]].mul_var(vars[cols[k]]).value();
    product.scale(quads[k]);
    (void)reference.objective.add_assign(product).value();
  }
  if (stores_text(model.objective) != stores_text(reference.objective)) std::abort();
  export_again(model);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  Reader in{data + 1, size - 1};
  if (data[0] % 2 == 0) {
    dense(in);
  } else {
    bqm(in);
  }
  return 0;
}
