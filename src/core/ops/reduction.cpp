// Reduction of term products by the types of their factors.
#include "core/ops/reduction.hpp"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstring>
#include <iterator>
#include <string>

#include "base/panic.hpp"
#include "core/environment/var_ref.hpp"
#include "core/utils/index_marks.hpp"

namespace ov {

Error missing_factor(uint32_t idx) { return Error::variable_not_existing(std::to_string(idx)); }

Result<FlatTerms> flatten_terms(const Expression& e, const Environment* env) {
  FlatTerms flat;
  const size_t terms = e.stored_terms();
  flat.coefficients.reserve(terms);
  flat.starts.reserve(terms + 1);
  flat.factors.reserve(2 * terms);
  flat.starts.push_back(0);
  const auto push = [&](uint32_t idx) -> Status {
    flat.factors.push_back(env != nullptr ? OV_TRY(factor_of(*env, idx))
                                          : Factor{idx, 0, Vtype::Binary, false});
    return {};
  };
  const auto close = [&](double c) {
    flat.coefficients.push_back(c);
    flat.starts.push_back(static_cast<uint32_t>(flat.factors.size()));
  };
  for (const auto& t : e.linear.biases) {
    if (t.bias == 0.0) continue;
    OV_TRY(push(t.idx));
    close(t.bias);
  }
  flat.linear_end = flat.size();
  if (e.quadratic) {
    for (const auto& row : e.quadratic->adj) {
      for (const auto& t : row.neighborhood) {
        if (t.bias == 0.0) continue;
        OV_TRY(push(row.idx));
        OV_TRY(push(t.idx));
        close(t.bias);
      }
    }
  }
  flat.quadratic_end = flat.size();
  if (e.higher_order) {
    std::vector<uint32_t> indices;
    for (const auto& [key, c] : e.higher_order->entries) {
      if (c == 0.0) continue;
      HigherOrderKey::parse_into(key, indices);
      for (const uint32_t idx : indices) OV_TRY(push(idx));
      close(c);
    }
  }
  return flat;
}

size_t higher_order_room(const FlatTerms& a, const FlatTerms& b) {
  constexpr double kFewTerms = 1 << 14;  // below, growing costs little
  // Past this the store grows as it fills: room made at once is memory taken at once, and no
  // bound above tells how many terms will come.
  constexpr double kMostRoom = 1 << 26;
  const auto count = [](size_t n) { return static_cast<double>(n); };
  const double makers = count(a.size()) * count(b.size()) -
                        count(a.linear_end) * count(b.linear_end) +
                        count(a.size() - a.quadratic_end) + count(b.size() - b.quadratic_end);
  if (makers < kFewTerms) return 0;
  IndexMarks seen;
  double variables = 0;
  size_t degree = 0;
  for (const FlatTerms* t : {&a, &b}) {
    size_t longest = 0;
    for (size_t k = 0; k < t->size(); ++k) longest = std::max(longest, t->term(k).size());
    degree += longest;
    for (const Factor& f : t->factors) variables += seen.insert(f.idx) ? 1 : 0;
  }
  // C(V + d - 1, d) monomials of degree d over V variables, powers included.
  double monomials = 0;
  double of_degree = variables * (variables + 1) * (variables + 2) / 6;
  for (size_t d = 3; d <= degree && monomials < makers; ++d) {
    monomials += of_degree;
    of_degree = of_degree * (variables + count(d)) / count(d + 1);
  }
  return static_cast<size_t>(std::min({makers, monomials, kMostRoom}));
}

namespace {

// The longest text a string holds in its own room. Not a constant expression for every compiler
// (clang with libstdc++), so it is read once at load.
const size_t kShortStringRoom = std::string().capacity();

// Adds `c` under the text in `key`, inserted as 0.0 when absent. A text that fits in a string's
// own room is copied into the store and the buffer keeps its heap room for the next key: moved,
// it would leave each term a block of heap text, freed block by block with the store. A longer
// text's buffer moves into the store when the key is new (one hash, no copy of the text) and is
// left as it was when the key is present.
void add_under_key(HigherOrder& store, std::string& key, double c) {
  if (key.size() <= kShortStringRoom) {
    store.entries.try_emplace(std::string(std::string_view(key)), 0.0).first->second += c;
  } else {
    store.entries.try_emplace(std::move(key), 0.0).first->second += c;
  }
}

}  // namespace

void add_higher(HigherOrder& store, std::span<const uint32_t> sorted, double c, std::string& key) {
  HigherOrderKey::format_sorted(sorted, key);
  add_under_key(store, key, c);
}

namespace {

bool by_index(const Factor& a, const Factor& b) noexcept { return a.idx < b.idx; }

}  // namespace

void ProductSink::add_unreduced(std::span<const Factor> factors, double c) {
  switch (factors.size()) {
    case 0:
      out_.offset += c;
      return;
    case 1:
      out_.linear.add_term(factors[0].idx, c);
      return;
    case 2:
      if (c == 0.0) return;
      if (!out_.quadratic) out_.quadratic.emplace();
      out_.quadratic->entry(factors[0].idx, factors[1].idx) += c;
      return;
    default:
      reduced_.clear();
      for (const Factor& f : factors) reduced_.push_back(f.idx);
      if (!std::is_sorted(reduced_.begin(), reduced_.end()))
        std::sort(reduced_.begin(), reduced_.end());
      add_reduced(c);
  }
}

void ProductSink::merge(std::span<const Factor> a, std::span<const Factor> b) {
  merged_.clear();
  merged_.reserve(a.size() + b.size());
  const bool ascending =
      std::is_sorted(a.begin(), a.end(), by_index) && std::is_sorted(b.begin(), b.end(), by_index);
  if (ascending) {
    std::merge(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(merged_), by_index);
  } else {
    merged_.insert(merged_.end(), a.begin(), a.end());
    merged_.insert(merged_.end(), b.begin(), b.end());
    std::sort(merged_.begin(), merged_.end(), by_index);
  }
}

void add_linear_product(Expression& out, const Factor& v, const Factor& w, double c) {
  // Decided without counting.
  if (v.idx == w.idx) {
    switch (w.vtype) {
      case Vtype::Binary:
      case Vtype::InvertedBinary:
        out.linear.add_term(w.idx, c);
        return;
      case Vtype::Spin:
        out.offset += c;
        return;
      case Vtype::Integer:
      case Vtype::Real:
        break;
    }
  } else if (v.has_twin && v.twin == w.idx) {
    out.offset += 0.0;
    return;
  }
  if (c == 0.0) return;
  const uint32_t row = std::min(v.idx, w.idx);
  const uint32_t column = std::max(v.idx, w.idx);
  if (out.quadratic) {
    out.quadratic->entry(row, column) += c;
    return;
  }
  // The first entry of a new store (a product such as `c * x * y`): built aside, so a failed
  // allocation leaves the store absent.
  out.quadratic = one_entry_store(row, column, 0.0 + c);
}

// The one row is made directly, with the capacities the entry's search would give.
Quadratic one_entry_store(uint32_t row, uint32_t column, double bias) {
  TwoVarTerm first{row, {}};
  first.neighborhood.terms.push_back({bias, column});
  Quadratic store;
  store.adj.push_back(std::move(first));
  return store;
}

void ProductSink::add_product(std::span<const Factor> a, std::span<const Factor> b, double c) {
  if (a.size() == 1 && b.size() == 1) {
    add_linear_product(out_, a[0], b[0], c);
    return;
  }
  // The order in which the factors are met does not change the result: the counts do not
  // depend on it, twins link both ways, and the stores normalise index order. So the factors
  // are counted as runs of one ascending list, and the reduced list comes out ascending.
  merge(a, b);
  reduced_.clear();
  const auto end = merged_.end();
  for (auto run = merged_.begin(); run != end;) {
    const Factor& f = *run;
    const auto next = std::find_if(run + 1, end, [&](const Factor& g) { return g.idx != f.idx; });
    if (f.has_twin && std::binary_search(merged_.begin(), end,
                                         Factor{f.twin, 0, Vtype::Binary, false}, by_index)) {
      out_.offset += 0.0;
      return;
    }
    const auto times = static_cast<size_t>(next - run);
    switch (f.vtype) {
      case Vtype::Binary:
      case Vtype::InvertedBinary:
        reduced_.push_back(f.idx);
        break;
      case Vtype::Spin:
        if (times % 2 == 1) reduced_.push_back(f.idx);
        break;
      case Vtype::Integer:
      case Vtype::Real:
        reduced_.insert(reduced_.end(), times, f.idx);
        break;
    }
    run = next;
  }
  switch (reduced_.size()) {
    case 0:
      out_.offset += c;
      return;
    case 1:
      out_.linear.add_term(reduced_[0], c);
      return;
    case 2:
      if (c == 0.0) return;
      if (!out_.quadratic) out_.quadratic.emplace();
      out_.quadratic->entry(reduced_[0], reduced_[1]) += c;
      return;
    default:
      add_reduced(c);
  }
}

HigherOrder& ProductSink::make_higher_order() {
  HigherOrder& store = out_.higher_order.emplace();
  if (higher_order_room_ != 0) store.entries.reserve(higher_order_room_);
  return store;
}

// A higher-order term: a present store takes even a zero; an absent one is made only for a
// nonzero.
void ProductSink::add_reduced(double c) {
  if (!out_.higher_order) {
    if (c == 0.0) return;
    make_higher_order();
  }
  add_higher(*out_.higher_order, reduced_, c, key_);
}

void ProductSink::add_key(double c) {
  if (!out_.higher_order) {
    if (c == 0.0) return;
    make_higher_order();
  }
  add_under_key(*out_.higher_order, key_, c);
}

namespace {

bool keeps_powers(Vtype t) noexcept { return t == Vtype::Integer || t == Vtype::Real; }
bool is_digit(char c) noexcept { return c >= '0' && c <= '9'; }

// Reads the number of one to seven digits at `p` from the eight bytes there (all readable),
// moving `p` past it; false, nothing moved, when eight digits or more follow. Byte by byte the
// digits would cost a loop turn each, and keys are mostly digits.
bool read_short_number(const char*& p, uint64_t& value) noexcept {
  uint64_t bytes;
  std::memcpy(&bytes, p, sizeof bytes);
  if constexpr (std::endian::native != std::endian::little) bytes = std::byteswap(bytes);
  // Each byte minus '0': a digit gives 0..9. A byte below '0' borrows from the bytes after it,
  // which the first non-digit makes irrelevant; it becomes 0xd0 or more itself.
  const uint64_t t = bytes - 0x3030303030303030u;
  // The high bit of a byte is set when it is 10 or more (carries go only to later bytes).
  const uint64_t non_digits = (t | (t + 0x7676767676767676u)) & 0x8080808080808080u;
  if (non_digits == 0) return false;
  const int digits = std::countr_zero(non_digits) / 8;  // the caller saw a digit: at least one
  // The digits moved to the top bytes, as an eight-digit number with leading zeros, then
  // combined pairwise: tens, hundreds of pairs, then the two halves.
  uint64_t x = t << (64 - 8 * digits);
  x = x * 10 + (x >> 8);
  x = (((x & 0x000000FF000000FFu) * (100 + (uint64_t{1000000} << 32))) +
       (((x >> 16) & 0x000000FF000000FFu) * (1 + (uint64_t{10000} << 32)))) >>
      32;
  value = static_cast<uint32_t>(x);
  p += digits;
  return true;
}

}  // namespace

// One pass over the text reads each factor, looks it up and checks that nothing reduces: no
// factor with a twin, a factor met twice (`v` included) only if its powers are kept. Anything
// else (a text `format_sorted` would not write, a factor the environment lacks) is left to the
// general path, which tells the faults apart. The text's terminating null ends the last part.
bool ProductSink::add_inserted(const Environment& env, const std::string& key, const Factor& v,
                               double c) {
  if (v.has_twin) return false;
  const bool v_repeats = keeps_powers(v.vtype);
  const auto v_idx = static_cast<int64_t>(v.idx);
  const VariableTable& table = env.variable_map();
  const VariableTable::DenseView records(table);
  const size_t n = key.size();
  const char* const text = key.c_str();
  const char* p = text;
  const char* const readable = text + n + 1;  // the null included
  size_t at = n;  // offset of the first factor not below `v`, where `v` goes
  size_t count = 0;
  int64_t previous = -1;
  while (true) {
    const char* const start = p;
    if (*p == '0' ? is_digit(p[1]) : !is_digit(*p)) return false;  // a leading zero, no digit
    uint64_t value = 0;
    if (readable - p >= 8 && read_short_number(p, value)) {
      // up to seven digits read at once
    } else {
      for (; is_digit(*p); ++p) value = value * 10 + static_cast<uint64_t>(*p - '0');
      // Past ten digits the value may have wrapped; such a part is refused whatever it holds.
      if (p - start > 10 || value > UINT32_MAX) return false;
    }
    const auto idx = static_cast<int64_t>(value);
    if (idx < previous) return false;
    const Variable* var = records.find(static_cast<uint32_t>(idx));
    if (var == nullptr) var = table.find(static_cast<uint32_t>(idx));
    if (var == nullptr || var->counterpart.has_value()) return false;
    if (idx == previous && !keeps_powers(var->vtype)) return false;
    if (idx == v_idx && !v_repeats) return false;
    if (idx >= v_idx && at == n) at = static_cast<size_t>(start - text);
    ++count;
    previous = idx;
    if (*p != '-') break;
    ++p;
  }
  // Read to the end: the terminating null, not an embedded one nor another character.
  if (*p != '\0' || static_cast<size_t>(p - text) != n) return false;
  if (count < 2) return false;
  char digits[16];
  const auto end = std::to_chars(digits, digits + sizeof digits, v.idx).ptr;
  const std::string_view part(digits, static_cast<size_t>(end - digits));
  key_.clear();
  key_.reserve(n + part.size() + 1);
  if (at == n) {
    key_.append(key);
    key_ += '-';
    key_.append(part);
  } else {
    key_.append(key, 0, at);
    key_.append(part);
    key_ += '-';
    key_.append(key, at);
  }
  add_key(c);
  return true;
}

Status ProductSink::add_key_product(const Environment& env, const std::string& key, const Factor& v,
                                    double c) {
  if (add_inserted(env, key, v, c)) return {};
  HigherOrderKey::parse_into(key, indices_);
  factors_.clear();
  for (const uint32_t idx : indices_) factors_.push_back(OV_TRY(factor_of(env, idx)));
  add_product(std::span<const Factor>(&v, 1), factors_, c);
  return {};
}

const Variable& Reducer::lookup(uint32_t idx) const {
  const Variable* v = env_->find(idx);
  if (v == nullptr) panic(Error::variable_not_existing(std::to_string(idx)).debug());
  return *v;
}

Term Reducer::mul_monomial(uint32_t v, std::vector<uint32_t> monomial, double c) {
  monomial.push_back(v);
  counts_.clear();
  for (const uint32_t idx : monomial) {
    const Variable& var = lookup(idx);
    const auto counted = [&](uint32_t i) {
      return std::find_if(counts_.begin(), counts_.end(),
                          [&](const Count& k) { return k.idx == i; });
    };
    if (var.counterpart && counted(*var.counterpart) != counts_.end()) return Term::constant(0.0);
    const auto it = counted(idx);
    if (it == counts_.end()) {
      counts_.push_back({idx, 1, var.vtype});
    } else {
      ++it->times;
    }
  }
  // Reuse the monomial's buffer for the reduced factor list.
  std::vector<uint32_t>& reduced = monomial;
  reduced.clear();
  for (const Count& k : counts_) {
    switch (k.vtype) {
      case Vtype::Binary:
      case Vtype::InvertedBinary:
        reduced.push_back(k.idx);
        break;
      case Vtype::Spin:
        if (k.times % 2 == 1) reduced.push_back(k.idx);
        break;
      case Vtype::Integer:
      case Vtype::Real:
        reduced.insert(reduced.end(), k.times, k.idx);
        break;
    }
  }
  switch (reduced.size()) {
    case 0:
      return Term::constant(c);
    case 1:
      return Term::linear(reduced[0], c);
    case 2:
      return Term::quadratic(reduced[0], reduced[1], c);
    default:
      return Term::higher_order(std::move(reduced), c);
  }
}

Term Reducer::mul_linear_term(uint32_t v, uint32_t a, double c) {
  const Variable& var = lookup(a);
  if (a == v) {
    switch (var.vtype) {
      case Vtype::Binary:
      case Vtype::InvertedBinary:
        return Term::linear(a, c);
      case Vtype::Spin:
        return Term::constant(c);
      case Vtype::Integer:
      case Vtype::Real:
        return Term::quadratic(v, a, c);
    }
  }
  if (var.vtype == Vtype::Binary || var.vtype == Vtype::InvertedBinary) {
    const Variable& first = lookup(v);
    if (first.counterpart == a) return Term::constant(0.0);
  }
  return Term::quadratic(v, a, c);
}

Term VarRef::mul_monomial(std::vector<uint32_t> monomial, double coefficient) const {
  return Reducer(env_).mul_monomial(idx_, std::move(monomial), coefficient);
}

Term VarRef::mul_linear_term(uint32_t idx, double coefficient) const {
  return Reducer(env_).mul_linear_term(idx_, idx, coefficient);
}

}  // namespace ov
