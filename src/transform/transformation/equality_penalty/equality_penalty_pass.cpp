// The equality-constraints-to-quadratic-penalty transformation.
#include "transform/transformation/equality_penalty/equality_penalty_pass.hpp"

#include <algorithm>

#include "base/interrupt.hpp"

#include "transform/analysis/max_bias/max_bias_analysis.hpp"
#include "transform/rewrite/row_table.hpp"

namespace ov {
namespace {

// Adds expressions into an objective one after another exactly as `Expression::add_assign`
// does, with the linear terms held in a table by variable index meanwhile: inserting every new
// index into the sorted store would shift its tail each time.
class ObjectiveSum {
 public:
  /// `rows`: how many quadratic rows the parts may make at most.
  ObjectiveSum(Expression& objective, size_t variables, size_t rows)
      : e_(objective), variables_(variables), rows_made_(rows) {}

  /// Takes in the objective's own linear terms, stepping `poll`.
  Status start(InterruptPoll& poll) {
    for (const OneVarTerm& t : e_.linear.biases) {
      OV_TRY(poll.step());
      set(t.idx, t.bias);
    }
    return {};
  }

  Status add(const Expression& part) {
    OV_TRY(check_same_environment(e_.environment, part.environment));
    e_.offset += part.offset;
    for (const OneVarTerm& t : part.linear.biases) {
      if (t.bias == 0.0) continue;
      if (t.idx < present_.size() && present_[t.idx]) {
        value_[t.idx] = t.bias + value_[t.idx];
      } else {
        set(t.idx, t.bias);
      }
    }
    if (part.quadratic) {
      if (!e_.quadratic) {
        e_.quadratic = part.quadratic;
      } else {
        if (!rows_) rows_.emplace(*e_.quadratic, variables_, rows_made_);
        for (const TwoVarTerm& row : part.quadratic->adj) {
          // Entries of one row of the part land in one row (row < column in both).
          Neighborhood* into = nullptr;
          for (const OneVarTerm& t : row.neighborhood) {
            if (t.bias == 0.0) continue;
            if (into == nullptr) into = &rows_->find_or_insert(row.idx).neighborhood;
            into->entry(t.idx) += t.bias;
          }
        }
      }
    }
    if (part.higher_order) {
      if (!e_.higher_order) {
        e_.higher_order = part.higher_order;
      } else {
        for (const auto& [key, value] : part.higher_order->entries) {
          if (value != 0.0) e_.higher_order->entry_by_key(key) += value;
        }
      }
    }
    return {};
  }

  /// Writes the linear terms and the rows back, ascending by index, stepping `poll`: a stop
  /// leaves the objective to drop.
  Status finish(InterruptPoll& poll) {
    if (rows_) {
      OV_TRY(rows_->write_back([](const TwoVarTerm&) { return true; },
                               [&](uint64_t weight) { return poll.step(weight); }));
      rows_.reset();
    }
    LinearTerms& terms = e_.linear.biases;
    terms.clear();
    for (uint32_t idx = 0; idx < present_.size(); ++idx) {
      OV_TRY(poll.step());
      if (present_[idx]) terms.push_back({value_[idx], idx});
    }
    return {};
  }

 private:
  void set(uint32_t idx, double value) {
    if (idx >= present_.size()) {
      const size_t size = std::max<size_t>(idx + 1, present_.size() * 3 / 2);
      present_.resize(size, 0);
      value_.resize(size, 0.0);
    }
    present_[idx] = 1;
    value_[idx] = value;
  }

  Expression& e_;
  size_t variables_;
  size_t rows_made_;
  std::optional<RowTable> rows_;  // the quadratic rows once a part adds to them
  std::vector<double> value_;
  std::vector<uint8_t> present_;
};

// d × d as `Expression::mul_assign` forms it, for a d without quadratic and higher-order terms:
// the same terms in the same order, reduced by the same rules, with the variables' records read
// once instead of once per product. None when d names a variable its environment does not hold
// (the general product reports that).
std::optional<Expression> square_of_linear(const Expression& d) {
  struct Factor {
    uint32_t idx;
    double c;
    const Variable* var;
  };
  std::vector<Factor> factors;
  factors.reserve(d.linear.biases.size());
  Expression result(d.environment);
  const auto env = d.environment.read();
  for (const OneVarTerm& t : d.linear.biases) {
    if (t.bias == 0.0) continue;
    const Variable* var = env->find(t.idx);
    if (var == nullptr) return std::nullopt;
    factors.push_back({t.idx, t.bias, var});
  }
  const auto binary_like = [](const Variable* v) {
    return v->vtype == Vtype::Binary || v->vtype == Vtype::InvertedBinary;
  };
  // Every term of d times d's offset, then d's terms times d's offset, then the pairs.
  result.offset += d.offset * d.offset;
  for (const Factor& a : factors) result.linear.add_term(a.idx, d.offset * a.c);
  for (const Factor& b : factors) result.linear.add_term(b.idx, d.offset * b.c);
  for (const Factor& a : factors) {
    for (const Factor& b : factors) {
      const double c = a.c * b.c;
      if (a.idx == b.idx) {
        if (binary_like(b.var)) {
          result.linear.add_term(b.idx, c);
          continue;
        }
        if (b.var->vtype == Vtype::Spin) {
          result.offset += c;
          continue;
        }
      } else if (binary_like(b.var) && a.var->counterpart == b.idx) {
        result.offset += 0.0;
        continue;
      }
      if (c == 0.0) continue;
      if (!result.quadratic) result.quadratic.emplace();
      result.quadratic->entry(a.idx, b.idx) += c;
    }
  }
  return result;
}

}  // namespace

PassStatus EqualityConstraintsToQuadraticPenaltyPass::apply(Model& model,
                                                            const PassContext& context,
                                                            double penalty_scaling) {
  const double max_bias = *OV_TRY(context.get<double>(kMaxBiasId, kEqualityPenaltyName));
  const double weight = max_bias == 0.0 ? 1.0 : max_bias;
  // A maximising model is penalised downwards: the penalty works against a violation either way.
  const double scaled = weight * penalty_scaling;
  const double factor = model.sense == Sense::Max ? -scaled : scaled;
  // Constraints leave the collection in collection order, once the objective holds their
  // penalties.
  auto& data = model.constraints.data;
  if (data.empty()) return {};
  // A square makes a row per variable of its constraint at most. Told to the row table, this lets
  // it index a large sum by position: no hashing, and rows written back without a sort.
  InterruptPoll poll;
  size_t rows = 0;
  for (const auto& [name, c] : data) {
    OV_TRY_EXTERNAL(poll.step());
    rows += c.lhs.linear.biases.size();
  }
  ObjectiveSum objective(model.objective, model.environment.read()->next_idx(), rows);
  OV_TRY_EXTERNAL(objective.start(poll));
  size_t moved = 0;
  // A failure part-way: the constraints moved so far leave, their penalties in the objective.
  const auto refuse = [&](TranspileError failure) -> PassStatus {
    OV_TRY_EXTERNAL(objective.finish(poll));
    for (size_t k = 0; k < moved; ++k) {
      OV_TRY_EXTERNAL(poll.step());
      data.erase(data.begin());
    }
    return fail(std::move(failure));
  };
  for (auto it = data.begin(); it != data.end(); ++it, ++moved) {
    const Constraint& c = it->second;
    const size_t terms = c.lhs.linear.biases.size();
    if (auto go_on = poll.step(1 + terms * terms); !go_on) {
      // The run stops here and its model is dropped: nothing is written back.
      return fail(TranspileError::external(std::move(go_on).error()));
    }
    if (c.comparator != Comparator::Eq) {
      return refuse(TranspileError::external(PassError::transformation(
          std::string(kEqualityPenaltyName),
          "cannot move inequality constraints to objective. Transform inequality constraints to "
          "equality constraints first.")));
    }
    Expression difference = c.lhs.clone();
    difference.offset = difference.offset - c.rhs;
    std::optional<Expression> square;
    if (!difference.quadratic && !difference.higher_order) square = square_of_linear(difference);
    Status added;
    if (!square) {
      square.emplace(difference.clone());
      added = square->mul_assign(difference);
    }
    Expression& penalty = *square;
    if (added) {
      penalty.scale(factor);
      added = objective.add(penalty);
    }
    if (!added) return refuse(TranspileError::external(std::move(added).error()));
    // The moved constraint's left side goes now: a stop late in the run would free the left
    // sides of millions of rows besides the objective that it built, and the end of the run
    // would free them with no poll.
    Expression& moved_lhs = it.value().lhs;
    moved_lhs.linear = {};
    moved_lhs.quadratic.reset();
    moved_lhs.higher_order.reset();
  }
  // Every constraint has moved: the collection is emptied at once, not one removal at a time.
  OV_TRY_EXTERNAL(objective.finish(poll));
  OV_TRY_EXTERNAL(data.release([&] { return poll.step(); }));
  return {};
}

PassResult<ErasedArtifact> EqualityConstraintsToQuadraticPenaltyPass::run(
    Model& model, const PassContext& context) const {
  if (auto applied = apply(model, context, penalty_scaling_); !applied) {
    return fail(std::move(applied).error());
  }
  return ErasedArtifact{std::string(kEqualityPenaltyId), {}};
}

}  // namespace ov
