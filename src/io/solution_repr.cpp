// The one-line representation of a solution.
#include "io/solution_repr.hpp"

#include <charconv>

#include "base/interrupt.hpp"
#include "base/number_text.hpp"
#include "io/whole_text.hpp"

namespace ov {

namespace {

// The digits go into a 24-byte buffer by `to_chars`. A `uint64_t` has at most 20 decimal digits,
// so the buffer always holds them and the error code can go unread.
void append_decimal(std::string& out, uint64_t value) {
  char digits[24];
  const auto [end, ec] = std::to_chars(digits, digits + sizeof digits, value);
  (void)ec;
  out.append(digits, end);
}

// Any nonzero byte is written as "True" and zero as "False", in Python's spelling.
void append_flag(std::string& out, uint8_t flag) { out += flag != 0 ? "True" : "False"; }

// "[" + items joined by ", " + "]". Every item is a text: `poll` is stepped per item.
template <class Range, class AppendItem>
Status append_list(std::string& out, const Range& items, InterruptPoll& poll,
                   AppendItem append_item) {
  // The poll is stepped before each item, so an empty range gives "[]" without a step. A stop
  // returns with the "[" and earlier items already appended; `fmt_repr` cuts those back through
  // `append_whole`.
  out.push_back('[');
  bool first = true;
  for (const auto& item : items) {
    OV_TRY(poll.step());
    if (!first) out += ", ";
    first = false;
    append_item(item);
  }
  out.push_back(']');
  return {};
}

Status append_optional_numbers(std::string& out, const std::optional<std::vector<double>>& values,
                               InterruptPoll& poll) {
  // An absent list is written as "None", and a present but empty one as "[]".
  if (!values) {
    out += "None";
    return {};
  }
  return append_list(out, *values, poll, [&](double v) { append_number_text(out, v); });
}

// The whole solution in one line, every value a text: seconds for millions of samples.
Status append_repr(std::string& out, const Solution& solution) {
  // One poll is shared by every walk below, so its steps add up across all sections of the line.
  InterruptPoll poll;
  const size_t n = solution.num_samples();
  out += "Solution(samples=[";
  // The samples are written row by row. Each row is a list of that sample's value in every column,
  // in the map's iteration order. For example, variables x and y with three stored samples give
  // three lists of two items each, with one poll step per value.
  for (size_t row = 0; row < n; ++row) {
    if (row > 0) out += ", ";
    OV_TRY(append_list(out, solution.samples, poll,
                       [&](const auto& entry) { entry.second.get(row).fmt(out); }));
  }
  out += "], obj_values=";
  OV_TRY(append_optional_numbers(out, solution.obj_values, poll));
  out += ", raw_energies=";
  OV_TRY(append_optional_numbers(out, solution.raw_energies, poll));
  out += ", counts=";
  OV_TRY(append_list(out, solution.counts, poll, [&](uint64_t c) { append_decimal(out, c); }));

  out += ", constraints=[";
  // With no stored samples or no constraints, the list stays "[]". Otherwise each row is a "{name:
  // flag, ...}" group with the same constraint order in every row.
  if (n > 0 && !solution.constraints.empty()) {
    for (size_t row = 0; row < n; ++row) {
      OV_TRY(poll.step());
      if (row > 0) out += ", ";
      out.push_back('{');
      bool first = true;
      for (const auto& [name, flags] : solution.constraints) {
        OV_TRY(poll.step());
        if (!first) out += ", ";
        first = false;
        out += name;
        out += ": ";
        append_flag(out, flags[row]);
      }
      out.push_back('}');
    }
  }
  out += "], variable_bounds=[";
  if (n > 0 && !solution.variable_bounds.empty()) {
    // Each row lists one flag per sample column, in column order. The flag is looked up by the
    // column's name, so these positions line up with the sample lists above.
    for (size_t row = 0; row < n; ++row) {
      if (row > 0) out += ", ";
      OV_TRY(append_list(out, solution.samples, poll, [&](const auto& entry) {
        // A column without bound results shows "None" rather than failing the whole line.
        const auto found = solution.variable_bounds.find(entry.first);
        if (found == solution.variable_bounds.end()) {
          out += "None";
        } else {
          append_flag(out, found->second[row]);
        }
      }));
    }
  }
  out += "], feasible=";
  // "None" stands for absent feasibility, which is not the same as an empty list.
  if (solution.feasible) {
    OV_TRY(append_list(out, *solution.feasible, poll, [&](uint8_t f) { append_flag(out, f); }));
  } else {
    out += "None";
  }
  out += ", runtime=";
  // Only the timing's total is shown here; its named durations are left out.
  if (solution.timing) {
    append_number_text(out, solution.timing->total);
  } else {
    out += "None";
  }
  out += ", n_samples=";
  // `n_samples` is taken from `total_count()`, not from the stored row count `n` that drives the
  // loops above.
  append_decimal(out, solution.total_count());
  out += ", variable_names=";
  // The names come out in the same map order as each sample's values, so position k names the k-th
  // value of every sample list.
  OV_TRY(append_list(out, solution.samples, poll, [&](const auto& entry) { out += entry.first; }));
  out += ", sense=";
  out += sense_text(solution.sense);
  out.push_back(')');
  return {};
}

}  // namespace

// The options are not read. `append_whole` restores `out` to its former length when `append_repr`
// stops part way, so a stop leaves no partial line.
Status fmt_repr(std::string& out, const Solution& solution, const PyFmtOpts&) {
  return append_whole(out, [&](std::string& text) { return append_repr(text, solution); });
}

}  // namespace ov
