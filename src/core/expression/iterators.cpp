// Walks over an expression's variables, terms and variable types.
#include "core/expression/iterators.hpp"

namespace ov {

// Yields variable indices with repeats, in three stages kept in stage_: linear, then quadratic,
// then higher-order. A quadratic entry gives two indices, so the row index is returned now and the
// entry's index is kept in pending_, which the next call returns before resuming any stage.
std::optional<uint32_t> ExprVariables::next_candidate() {
  if (pending_) {
    const uint32_t idx = *pending_;
    pending_.reset();
    return idx;
  }
  const Expression& e = *expr_;
  if (stage_ == 0) {
    if (!lin_started_) {
      lin_ = e.linear.biases.begin();
      lin_started_ = true;
    }
    // The value-initialized iterator serves as the end marker here and in the quadratic stage.
    while (lin_ != LinearTerms::const_iterator{}) {
      const OneVarTerm& t = *lin_++;
      if (t.bias != 0.0) return t.idx;
    }
    stage_ = 1;
    // With no quadratic store, row_ stays value-initialized, so the stage-1 loop runs zero times.
    if (e.quadratic) row_ = e.quadratic->adj.begin();
  }
  if (stage_ == 1) {
    // entry_ survives between calls so a row resumes where it stopped, and it is reset to 0 only
    // when moving to the next row.
    for (; row_ != QuadraticRows::const_iterator{}; ++row_, entry_ = 0) {
      const auto& row = row_->neighborhood.terms;
      while (entry_ < row.size()) {
        const OneVarTerm& t = row[entry_++];
        if (t.bias != 0.0) {
          pending_ = t.idx;
          return row_->idx;
        }
      }
    }
    stage_ = 2;
  }
  if (stage_ == 2) {
    if (!e.higher_order) return std::nullopt;
    // Set only on the first entry into this stage; the optional records whether that has happened.
    if (!ho_it_) ho_it_ = e.higher_order->entries.cbegin();
    while (true) {
      // The current key's parsed indices are handed out one per call. For example, key "3-7-9"
      // yields 3, 7 and 9 over three calls before the next nonzero key is parsed.
      if (ho_pos_ < ho_indices_.size()) return ho_indices_[ho_pos_++];
      auto& it = *ho_it_;
      while (it != e.higher_order->entries.cend() && it->second == 0.0) ++it;
      if (it == e.higher_order->entries.cend()) return std::nullopt;
      HigherOrderKey::parse_into(it->first, ho_indices_);
      ho_pos_ = 0;
      // Advanced right after parsing, so the next refill starts past this key while its indices
      // are still being drained.
      ++it;
    }
  }
  return std::nullopt;
}

std::optional<uint32_t> ExprVariables::next_idx() {
  while (auto idx = next_candidate()) {
    // seen_ drops repeats. For example, linear term 2 and quadratic entry (2,5) give candidates 2,
    // 2, 5, and only 2 and 5 are returned.
    if (seen_.insert(*idx)) return idx;
  }
  return std::nullopt;
}

std::optional<VarRef> ExprVariables::next() {
  if (auto idx = next_idx()) return VarRef(expr_->environment, *idx);
  return std::nullopt;
}

Result<std::optional<VarRef>> ExprVariables::next_ref() {
  while (auto idx = next_idx()) {
    VarRef v(expr_->environment, *idx);
    if (OV_TRY(v.vtype()) != Vtype::InvertedBinary) return v;
  }
  return std::nullopt;
}

Result<std::optional<VarRef>> ExprVariables::next_ref_lp() { return next_ref(); }

HigherOrderTermIter::HigherOrderTermIter(const Expression& expr) : expr_(&expr) {
  if (expr.higher_order) {
    it_ = expr.higher_order->entries.cbegin();
    end_ = expr.higher_order->entries.cend();
  }
}

std::optional<ExprTerm> HigherOrderTermIter::next() {
  // Each stored zero steps the poll. A stop ends the walk with nullopt, and status() tells it
  // apart from the end.
  for (; it_ != end_ && it_->second == 0.0; ++it_) {
    if (!zeros_.skip()) return std::nullopt;
  }
  if (it_ == end_) return std::nullopt;
  ExprTerm term{{}, it_->second};
  const auto indices = HigherOrderKey::parse(it_->first);
  term.variables.reserve(indices.size());
  for (const uint32_t idx : indices) term.variables.emplace_back(expr_->environment, idx);
  ++it_;
  return term;
}

std::optional<ExprTerm> ExprTerms::next() {
  const Expression& e = *expr_;
  if (stage_ == 0) {
    if (!lin_started_) {
      lin_ = e.linear.biases.begin();
      lin_started_ = true;
    }
    while (lin_ != LinearTerms::const_iterator{}) {
      const OneVarTerm& t = *lin_++;
      if (t.bias != 0.0) return ExprTerm{{VarRef(e.environment, t.idx)}, t.bias};
      if (!zeros_.skip()) return std::nullopt;
    }
    stage_ = 1;
    if (e.quadratic) row_ = e.quadratic->adj.begin();
  }
  if (stage_ == 1) {
    for (; row_ != QuadraticRows::const_iterator{}; ++row_, entry_ = 0) {
      const auto& row = row_->neighborhood.terms;
      while (entry_ < row.size()) {
        const OneVarTerm& t = row[entry_++];
        if (t.bias != 0.0) {
          return ExprTerm{{VarRef(e.environment, row_->idx), VarRef(e.environment, t.idx)}, t.bias};
        }
        if (!zeros_.skip()) return std::nullopt;
      }
      // Also steps once per row, so a run of empty rows still reaches the poll.
      if (!zeros_.skip()) return std::nullopt;  // rows may be left without entries
    }
    stage_ = 2;
  }
  if (stage_ == 2) {
    if (auto term = higher_.next()) return term;
    // higher_ returns nullopt both at its end and on a stop. Only the end moves on to the offset;
    // after a stop, status() reports higher_'s status.
    if (!higher_.status()) return std::nullopt;
    stage_ = 3;
  }
  if (stage_ == 3) {
    // The stage is advanced before the offset is returned, so the offset is yielded at most once.
    stage_ = 4;
    if (e.offset != 0.0) return ExprTerm{{}, e.offset};
  }
  return std::nullopt;
}

std::optional<QuadraticTermIter::Item> QuadraticTermIter::next() {
  const Expression& e = *expr_;
  for (; row_ != QuadraticRows::const_iterator{}; ++row_, entry_ = 0) {
    const auto& row = row_->neighborhood.terms;
    while (entry_ < row.size()) {
      const OneVarTerm& t = row[entry_++];
      if (t.bias != 0.0)
        return Item{VarRef(e.environment, row_->idx), VarRef(e.environment, t.idx), t.bias};
      if (!zeros_.skip()) return std::nullopt;
    }
    if (!zeros_.skip()) return std::nullopt;  // rows may be left without entries
  }
  return std::nullopt;
}

Result<std::optional<Vtype>> ExprVtypes::next() {
  // next_ref_lp skips InvertedBinary variables, so that type is never yielded, and a failed type
  // read is passed on.
  while (const std::optional<VarRef> v = OV_TRY(variables_.next_ref_lp())) {
    const Vtype vtype = OV_TRY(v->vtype());
    // One bit per type in seen_, which needs each Vtype value below the width of unsigned. For
    // example, a type with value 2 maps to bit 4.
    const unsigned bit = 1u << static_cast<unsigned>(vtype);
    if ((seen_ & bit) == 0) {
      seen_ |= bit;
      return vtype;
    }
  }
  return std::nullopt;
}

}  // namespace ov
