// `SerExpression` fields, encoding, parsing and the rebuilding of the term stores.
#include "serializer/expression_message.hpp"

#include <algorithm>

#include "base/interrupt.hpp"
#include "base/panic.hpp"
#include "core/utils/index_sort.hpp"
#include "core/utils/polled_sort.hpp"
#include "serializer/variable_count.hpp"
#include "serializer/versions/v1/pieces.hpp"
#include "serializer/wire_writer.hpp"

namespace ov {
namespace {

// Message name that the parse errors below carry beside the field name.
constexpr const char* kMsg = "SerExpression";

template <class Out>
void emit(const SerExpression& m, Out& out) {
  // Fields 15 to 18 are not written; field 14 carries the linear indices, which only version 1
  // reads.
  out.varint(1, m.num_variables);
  out.packed_varints(2, m.active);
  out.float64(3, m.offset);
  out.packed_doubles(4, m.linear_values);
  out.varint(5, m.quad_size);
  out.packed_varints(6, m.quad_neighborhood_indices);
  out.packed_varints(7, m.quad_neighborhoods);
  out.packed_doubles(8, m.quad_neighborhoods_values);
  out.packed_varints(9, m.quad_neighborhoods_len);
  out.varint(10, m.ho_size);
  out.packed_doubles(11, m.ho_values);
  out.packed_varints(12, m.ho_indices);
  out.packed_varints(13, m.ho_lens);
  out.packed_varints(14, m.linear_indices);
  // Field 19 is written on the wire while `is_new` itself holds the number passed here; the parser
  // reads it from field 19.
  out.boolean(19, m.is_new);
}

// Built only on the failure path.
[[gnu::cold]] Error unknown_index(uint32_t idx) {
  return Error::decoding("variable index " + std::to_string(idx) + " is not in the environment");
}

// Every index the stores refer to, stored zeros included, must name a variable of `env`. The
// environment's lookup is one array access while its indices have no gap, so a small expression
// on a large environment does not pay for the whole environment.
Status check_indices(const Expression& e, const Environment& env, InterruptPoll& poll) {
  // `find` returns null for an index the environment lacks.
  const auto known = [&](uint32_t idx) { return env.find(idx) != nullptr; };
  for (const auto& t : e.linear.biases) {
    OV_TRY(poll.step());
    if (!known(t.idx)) return fail(unknown_index(t.idx));
  }
  if (e.quadratic) {
    for (const auto& row : e.quadratic->adj) {
      // The step is weighted by the row's size, so one poll covers the row index and its whole
      // neighbourhood.
      OV_TRY(poll.step(1 + row.neighborhood.size()));
      if (!known(row.idx)) return fail(unknown_index(row.idx));
      for (const auto& t : row.neighborhood)
        if (!known(t.idx)) return fail(unknown_index(t.idx));
    }
  }
  if (e.higher_order) {
    std::vector<uint32_t> factors;
    for (const auto& [key, coefficient] : e.higher_order->entries) {
      // Reuses one buffer for every key's factors, so the loop makes no allocation per term.
      HigherOrderKey::parse_into(key, factors);
      OV_TRY(poll.step(factors.size()));
      for (const uint32_t idx : factors)
        if (!known(idx)) return fail(unknown_index(idx));
    }
  }
  return {};
}

// Whether the terms ascend by index (repeats allowed), checked a piece at a time.
Result<bool> ascending(std::span<const OneVarTerm> terms, InterruptPoll& poll) {
  bool sorted = true;
  OV_TRY(in_value_pieces(terms.size(), poll, [&](uint64_t lo, uint64_t hi) {
    // Starting at `max(lo, 1)` compares each element with the one before it, even across piece
    // boundaries, and skips element 0, which has no predecessor. After the first descent, `sorted`
    // is false and every later piece does nothing.
    for (uint64_t k = std::max<uint64_t>(lo, 1); k < hi && sorted; ++k)
      sorted = terms[k - 1].idx <= terms[k].idx;
  }));
  return sorted;
}

}  // namespace

Result<SerExpression> SerExpression::from_expression(const Expression& expr, InterruptPoll& poll) {
  SerExpression m;
  // The parser reads this flag in version 1 only.
  m.is_new = true;
  m.offset = expr.offset;
  // Counted along the way: the lists below meet the indices in the order the count needs.
  VariableCounter variables(expr, index_slots(expr));
  m.linear_indices.reserve(expr.linear.biases.size());
  m.linear_values.reserve(expr.linear.biases.size());
  // Terms with a zero bias are left out, both from the lists and from the variable count.
  for (const auto& t : expr.linear.biases) {
    OV_TRY(poll.step());
    if (t.bias == 0.0) continue;
    variables.add(t.idx);
    m.linear_indices.push_back(t.idx);
    m.linear_values.push_back(t.bias);
  }
  if (expr.quadratic) {
    // Counts every stored row, including rows whose entries are all zero and are not written; the
    // reader only compares it with zero.
    m.quad_size = static_cast<uint32_t>(expr.quadratic->adj.size());
    const size_t stored = expr.quadratic->stored();
    m.quad_neighborhoods.reserve(stored);
    m.quad_neighborhoods_values.reserve(stored);
    m.quad_neighborhood_indices.reserve(m.quad_size);
    m.quad_neighborhoods_len.reserve(m.quad_size);
    for (const auto& row : expr.quadratic->adj) {
      uint32_t written = 0;
      for (const auto& t : row.neighborhood) {
        OV_TRY(poll.step());
        if (t.bias == 0.0) continue;
        variables.add(row.idx);
        variables.add(t.idx);
        m.quad_neighborhoods.push_back(t.idx);
        m.quad_neighborhoods_values.push_back(t.bias);
        ++written;
      }
      // A row with no non-zero entry adds no index and no length, so the two row lists stay the
      // same length.
      if (written == 0) continue;
      m.quad_neighborhood_indices.push_back(row.idx);
      m.quad_neighborhoods_len.push_back(written);
    }
  }
  if (expr.higher_order) {
    // Counts every entry, including those with a zero coefficient that are left out below; the
    // reader treats it only as a hint.
    m.ho_size = static_cast<uint32_t>(expr.higher_order->entries.size());
    std::vector<uint32_t> factors;
    for (const auto& [key, coefficient] : expr.higher_order->entries) {
      OV_TRY(poll.step());
      if (coefficient == 0.0) continue;
      HigherOrderKey::parse_into(key, factors);
      for (const uint32_t idx : factors) variables.add(idx);
      m.ho_values.push_back(coefficient);
      m.ho_lens.push_back(static_cast<uint32_t>(factors.size()));
      // The factors of all terms go end to end, and `ho_lens` splits them again. Terms of 3 and 4
      // factors give lens 3, 4 and seven indices.
      m.ho_indices.insert(m.ho_indices.end(), factors.begin(), factors.end());
    }
  }
  // Counting can fail, and the count is narrowed to 32 bits.
  m.num_variables = static_cast<uint32_t>(OV_TRY(variables.count()));
  return m;
}

Result<Bytes> SerExpression::encode_to_vec(InterruptPoll& poll) const {
  return encode_message([&](auto& out) { emit(*this, out); }, poll);
}

Result<Bytes> encode_expression_v1(const Expression& expr, InterruptPoll& poll) {
  return OV_TRY(SerExpression::from_expression(expr, poll)).encode_to_vec(poll);
}

Result<Bytes> encode_expression_v1(const Expression& expr) {
  InterruptPoll poll;
  return encode_expression_v1(expr, poll);
}

Decoded<SerExpression> SerExpression::parse(ByteView bytes, uint32_t version, InterruptPoll& poll) {
  WireReader r(bytes, kRecursionLimit, &poll);
  SerExpression m;
  const bool v1 = version == 1;
  while (!r.done()) {
    WireKey k;
    OV_WIRE(r.key(k));
    switch (k.field) {
      case 1:
        OV_WIRE_FIELD(r.uint32(k, m.num_variables), kMsg, "num_variables");
        break;
      case 2:
        OV_WIRE_FIELD(r.repeated_bool(k, m.active), kMsg, "active");
        break;
      case 3:
        OV_WIRE_FIELD(r.float64(k, m.offset), kMsg, "offset");
        break;
      case 4:
        OV_WIRE_FIELD(r.repeated_float64(k, m.linear_values), kMsg,
                      v1 ? "linear_values" : "linear");
        break;
      case 5:
        OV_WIRE_FIELD(r.uint32(k, m.quad_size), kMsg, "quad_size");
        break;
      case 6:
        OV_WIRE_FIELD(r.repeated_uint32(k, m.quad_neighborhood_indices), kMsg,
                      "quad_neighborhood_indices");
        break;
      case 7:
        OV_WIRE_FIELD(r.repeated_uint32(k, m.quad_neighborhoods), kMsg, "quad_neighborhoods");
        break;
      case 8:
        OV_WIRE_FIELD(r.repeated_float64(k, m.quad_neighborhoods_values), kMsg,
                      "quad_neighborhoods_values");
        break;
      case 9:
        OV_WIRE_FIELD(r.repeated_uint32(k, m.quad_neighborhoods_len), kMsg,
                      "quad_neighborhoods_len");
        break;
      case 10:
        OV_WIRE_FIELD(r.uint32(k, m.ho_size), kMsg, "ho_size");
        break;
      case 11:
        OV_WIRE_FIELD(r.repeated_float64(k, m.ho_values), kMsg, "ho_values");
        break;
      case 12:
        OV_WIRE_FIELD(r.repeated_uint32(k, m.ho_indices), kMsg, "ho_indices");
        break;
      case 13:
        OV_WIRE_FIELD(r.repeated_uint32(k, m.ho_lens), kMsg, "ho_lens");
        break;
      case 14:
        if (v1) {
          OV_WIRE_FIELD(r.repeated_uint32(k, m.linear_indices), kMsg, "linear_indices");
        } else {
          OV_WIRE(r.skip(k));
        }
        break;
      case 19:
        if (v1) {
          OV_WIRE_FIELD(r.boolean(k, m.is_new), kMsg, "is_new");
        } else {
          OV_WIRE(r.skip(k));
        }
        break;
      default:
        OV_WIRE(r.skip(k));
    }
  }
  return m;
}

Result<bool> SerExpression::canonical_rows(size_t rows, InterruptPoll& poll) const {
  // Entries past the shorter of the two lists count as missing.
  const size_t stored = std::min(quad_neighborhoods.size(), quad_neighborhoods_values.size());
  // A 64-bit running start, so the sum of row lengths cannot wrap here.
  uint64_t s = 0;
  // Checks the layout the writers produce: row indices strictly ascending, and within a row the
  // entries strictly ascending and none below the row. For rows 1 and 4 with lengths 2 and 1 and
  // entries 1, 3, 4, the result is true; a row 4 entry of 2 would make it false.
  for (size_t r = 0; r < rows; ++r) {
    const uint32_t row = quad_neighborhood_indices[r];
    OV_TRY(poll.step(1 + quad_neighborhoods_len[r]));
    if (r > 0 && row <= quad_neighborhood_indices[r - 1]) return false;
    const uint64_t end = s + quad_neighborhoods_len[r];
    if (end > stored) return false;
    for (uint64_t p = s; p < end; ++p) {
      const uint32_t j = quad_neighborhoods[p];
      if (j < row || (p > s && j <= quad_neighborhoods[p - 1])) return false;
    }
    s = end;
  }
  return true;
}

// `sparse` selects the version-1 layout of explicit indices; otherwise a term's index is its
// position, kept only where its `active` flag is set.
Result<Expression> SerExpression::into_expression(EnvHandle env, bool sparse,
                                                  InterruptPoll& poll) const {
  OV_TRY(poll.step());
  Expression e(std::move(env), offset);

  std::vector<OneVarTerm> batch;
  if (sparse) {
    // Pairs are formed up to the shorter list; a longer tail is ignored.
    const size_t n = std::min(linear_indices.size(), linear_values.size());
    batch.reserve(n);
    OV_TRY(in_value_pieces(n, poll, [&](uint64_t lo, uint64_t hi) {
      for (uint64_t k = lo; k < hi; ++k) batch.push_back({linear_values[k], linear_indices[k]});
    }));
  } else {
    // For flags true, false, true and values 0.5, 0, 2, the terms are (0, 0.5) and (2, 2).
    const size_t n = std::min(active.size(), linear_values.size());
    OV_TRY(in_value_pieces(n, poll, [&](uint64_t lo, uint64_t hi) {
      for (uint64_t i = lo; i < hi; ++i)
        if (active[i]) batch.push_back({linear_values[i], static_cast<uint32_t>(i)});
    }));
  }
  // Writers list the terms by index, which spares the sort. Stable: the terms of one index are
  // summed in their order, as `Linear::add_terms` sums them.
  if (!OV_TRY(ascending(batch, poll))) {
    std::vector<OneVarTerm> sorted;
    OV_TRY(stable_sort_by_index(
        std::span<const OneVarTerm>(batch), sorted, [](const OneVarTerm& t) { return t.idx; },
        [&](uint64_t weight) { return poll.step(weight); }));
    batch = std::move(sorted);
  }
  // Into the empty store every term appends, or adds to the one before (what
  // `Linear::add_sorted_terms` does), a piece at a time.
  e.linear.biases.reserve_appends(batch.size());
  OV_TRY(in_value_pieces(batch.size(), poll, [&](uint64_t lo, uint64_t hi) {
    for (uint64_t k = lo; k < hi; ++k) e.linear.add_term(batch[k].idx, batch[k].bias);
  }));

  const size_t rows = std::min(quad_neighborhood_indices.size(), quad_neighborhoods_len.size());
  // `canonical_rows` runs only when rows are present. A layout it refuses goes to the general
  // path, which accepts any order.
  if (quad_size != 0 && OV_TRY(canonical_rows(rows, poll))) {
    // What writers produce: rows ascending, entries ascending within a row and not below it.
    // Each row is built in place; `0.0 + v` as the general path stores a single pair.
    Quadratic& q = e.quadratic.emplace();
    // The canonical check showed the lengths sum within the stored entries, so this 32-bit start
    // does not wrap.
    uint32_t s = 0;
    for (size_t r = 0; r < rows; ++r) {
      OV_TRY(poll.step(1 + quad_neighborhoods_len[r]));
      const uint32_t end = s + quad_neighborhoods_len[r];
      Neighborhood entries;
      entries.terms.reserve(end - s);
      for (uint32_t p = s; p < end; ++p) {
        const double v = quad_neighborhoods_values[p];
        if (v != 0.0) entries.terms.push_back({0.0 + v, quad_neighborhoods[p]});
      }
      // A row whose values are all zero adds no row to the store.
      if (!entries.empty())
        q.adj.push_back(TwoVarTerm{quad_neighborhood_indices[r], std::move(entries)});
      s = end;
    }
  } else if (quad_size != 0) {
    // Pairs collected in input order, then ordered stably by (row, neighbour) and summed per
    // pair: the same sums as adding them one by one, in O(n log n) for any input order.
    struct Pair {
      uint32_t i, j;
      double v;
    };
    std::vector<Pair> pairs;
    pairs.reserve(std::min(quad_neighborhoods.size(), quad_neighborhoods_values.size()));
    uint32_t s = 0;
    for (size_t r = 0; r < rows; ++r) {
      OV_TRY(poll.step(1 + quad_neighborhoods_len[r]));
      const uint32_t end = s + quad_neighborhoods_len[r];  // wraps like the stored u32 sum
      // Skips empty rows, and rows whose wrapped end falls at or below their start.
      if (end > s) {
        if (end > quad_neighborhoods.size() || end > quad_neighborhoods_values.size()) [[unlikely]]
          panic("quadratic row " + std::to_string(r) + " reaches past the stored entries");
        const uint32_t i = quad_neighborhood_indices[r];
        for (uint32_t p = s; p < end; ++p) {
          const double v = quad_neighborhoods_values[p];
          const uint32_t j = quad_neighborhoods[p];
          // Each pair is stored with the smaller index first, so entries (3, 1) and (1, 3) both
          // land in row 1 against neighbour 3.
          if (v != 0.0) pairs.push_back({std::min(i, j), std::max(i, j), v});
        }
      }
      s = end;
    }
    // Orders by row index, then by neighbour index.
    const auto before = [](const Pair& a, const Pair& b) {
      return a.i != b.i ? a.i < b.i : a.j < b.j;
    };
    OV_TRY(polled_stable_sort(pairs, before, poll));
    Quadratic& q = e.quadratic.emplace();
    // Each pass takes the pairs of one row index and builds its row.
    for (size_t a = 0; a < pairs.size();) {
      size_t b = a;  // the row's pairs are [a, b)
      while (b < pairs.size() && pairs[b].i == pairs[a].i) ++b;
      OV_TRY(poll.step(b - a));
      auto& terms = q.adj.push_back(TwoVarTerm{pairs[a].i, {}}).neighborhood.terms;
      terms.reserve(b - a);
      for (; a < b; ++a) {
        const Pair& p = pairs[a];
        // Equal pairs sit side by side after the stable sort and are summed in input order. Values
        // 0.5 and 0.25 for pair (1, 3) give the single term 0.75.
        if (!terms.empty() && terms.back().idx == p.j) {
          terms.back().bias += p.v;
        } else {
          terms.push_back({0.0 + p.v, p.j});
        }
      }
    }
  }

  if (ho_size != 0) {
    HigherOrder& h = e.higher_order.emplace();
    // Terms are read up to the shorter of the value and length lists.
    const size_t terms = std::min(ho_values.size(), ho_lens.size());
    // `ho_size` is only a hint: the stored terms bound the reservation.
    h.entries.reserve(std::min<size_t>(ho_size, terms));
    size_t t = 0;
    for (size_t k = 0; k < terms; ++k) {
      OV_TRY(poll.step(ho_lens[k]));
      const size_t len = ho_lens[k];
      // A term with fewer than three factors is refused with a decoding error, not a panic.
      if (len < 3) [[unlikely]]
        return fail(Error::decoding("higher-order term " + std::to_string(k) + " has " +
                                    std::to_string(len) + " factors, fewer than three"));
      // Written as a subtraction from the remaining count, so a huge length cannot overflow the
      // sum with `t`.
      if (len > ho_indices.size() - t) [[unlikely]]
        panic("higher-order term " + std::to_string(k) + " reaches past the stored indices");
      // Terms with the same key add into one entry.
      h.entry(std::span<const uint32_t>(ho_indices.data() + t, len)) += ho_values[k];
      t += len;
    }
  }

  // Checked once every store is built, so any unknown index in any store fails the whole decode.
  OV_TRY(check_indices(e, *e.environment.read(), poll));
  return e;
}

}  // namespace ov
