// The summary block that closes both solution tables.
#include <charconv>
#include <string_view>

#include "base/number_text.hpp"
#include "io/solution_table.hpp"

namespace ov {

namespace {

void append_decimal(std::string& out, uint64_t value) {
  char digits[24];
  const auto [end, ec] = std::to_chars(digits, digits + sizeof digits, value);
  (void)ec;
  out.append(digits, end);
}

}  // namespace

// Each figure goes on its own line. Without a timing the text ends after the variable count, and
// the QPU line appears only when the timing has a "qpu" entry.
void append_solution_summary_text(std::string& out, const Solution& solution) {
  out += "\n\nTotal samples: ";
  append_decimal(out, solution.total_count());
  out += "\nUnique samples: ";
  append_decimal(out, solution.num_samples());
  out += "\nTotal variables: ";
  append_decimal(out, solution.samples.size());
  if (!solution.timing) return;
  out += "\n\nTiming:\nTotal: ";
  append_number_text(out, solution.timing->total);
  out += 's';
  const auto qpu = solution.timing->timings.find(std::string_view("qpu"));
  if (qpu == solution.timing->timings.end()) return;
  // The sum starts at -0.0, which is the additive identity for doubles, so a list of +0.0 values
  // still sums to +0.0. An empty list sums to -0.0.
  double sum = -0.0;
  for (const double d : qpu->second) sum += d;
  out += "\nQPU: ";
  append_number_text(out, sum);
  out += 's';
}

}  // namespace ov
