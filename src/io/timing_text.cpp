// The text of a timing.
#include "io/timing_text.hpp"

#include "base/number_text.hpp"

namespace ov {

void fmt_repr(std::string& out, const Timing& timing) {
  out += "Timing(total=";
  append_debug_number_text(out, timing.total);
  out += ", ";
  bool first = true;
  for (const auto& [name, durations] : timing.timings) {
    if (!first) out += ", ";
    first = false;
    // Summed from -0.0, so an empty list shows "-0.0".
    double sum = -0.0;
    for (const double d : durations) sum += d;
    out += name;
    out.push_back('=');
    append_debug_number_text(out, sum);
  }
  out.push_back(')');
}

}  // namespace ov
