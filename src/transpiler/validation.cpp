// Static validation of step lists: each distinct list's effect on the available ids is found
// once, and the walk goes down only into the list that fails.
#include <algorithm>
#include <array>
#include <iterator>
#include <unordered_map>

#include "base/interrupt.hpp"
#include "transpiler/list_key.hpp"
#include "transpiler/manager.hpp"
#include "transpiler/nesting.hpp"

namespace ov {
namespace {

// What validating one list does to any available set S: it fails whatever S holds
// (`always_fails`), or when S lacks an id of `needed`; else it leaves (S \ removed) ∪ added.
// Steps compose: each adds what it needs unless an earlier step of the list provides it, and
// fails the list outright when an earlier step removed it.
struct ListEffect {
  bool always_fails = false;
  KeySet needed;
  KeySet removed;  // never meets `added`
  KeySet added;

  template <class Ids>
  void require(const Ids& ids) {
    for (const auto& id : ids) {
      if (added.contains(id)) continue;
      if (removed.contains(id)) {
        always_fails = true;
        return;
      }
      needed.emplace(id);
    }
  }
  template <class Ids>
  void remove(const Ids& ids) {
    for (const auto& id : ids) {
      if (auto at = added.find(id); at != added.end()) added.erase(at);
      removed.emplace(id);
    }
  }
  template <class Ids>
  void add(const Ids& ids) {
    for (const auto& id : ids) {
      if (auto at = removed.find(id); at != removed.end()) removed.erase(at);
      added.emplace(id);
    }
  }
  void then(const ListEffect& next) {
    always_fails = always_fails || next.always_fails;
    if (!always_fails) require(next.needed);
    if (always_fails) return;
    remove(next.removed);
    add(next.added);
  }

  bool fails_on(const KeySet& available) const {
    return always_fails || std::ranges::any_of(needed, [&](const std::string& id) {
             return !available.contains(id);
           });
  }
  void apply_to(KeySet& available) const {
    for (const auto& id : removed) available.erase(id);
    for (const auto& id : added) available.insert(id);
  }
};

// A control flow's branches each start from the same set, and an id stays available only if
// every branch leaves it: with each branch's removed and added ids apart, that is S less every
// id some branch removes, plus the ids every branch adds.
ListEffect branches_effect(std::span<const ListEffect* const> branches) {
  ListEffect effect;
  for (const ListEffect* branch : branches) {
    effect.always_fails = effect.always_fails || branch->always_fails;
    effect.needed.insert(branch->needed.begin(), branch->needed.end());
    effect.removed.insert(branch->removed.begin(), branch->removed.end());
  }
  effect.added = branches.front()->added;
  for (const ListEffect* branch : branches.subspan(1)) {
    KeySet both;
    std::ranges::set_intersection(effect.added, branch->added, std::inserter(both, both.end()));
    effect.added = std::move(both);
  }
  return effect;
}

PassStatus check_required(std::string_view pass, std::span<const std::string> required,
                          const KeySet& available) {
  for (const auto& id : required) {
    if (!available.contains(id)) {
      return fail(TranspileError::external(
          TranspileError::unsatisfied_requirement(std::string(pass), id).into_error()));
    }
  }
  return {};
}

void remove_all(KeySet& available, std::span<const std::string> ids) {
  for (const auto& id : ids) available.erase(id);
}

void add_all(KeySet& available, std::span<const std::string> ids) {
  for (const auto& id : ids) available.insert(id);
}

// One validation: the effects of the lists met so far, and one poll of the interrupt hook for
// every step read. Lists are walked recursively, one level per nested list, never past the
// nesting limit.
class Validator {
 public:
  PassStatus validate(std::span<const PassStep> steps, KeySet& available, size_t level);

 private:
  PassResult<const ListEffect*> effect_of(std::span<const PassStep> list, size_t level);
  PassResult<std::vector<const ListEffect*>> branch_effects(const ControlFlowPassInterface& flow,
                                                            size_t level);
  PassStatus poll() {
    if (auto go_on = poll_.step(); !go_on) {
      return fail(TranspileError::external(std::move(go_on).error()));
    }
    return {};
  }

  InterruptPoll poll_;
  // Node-based: an effect stays where it is while others are added.
  std::unordered_map<ListKey, ListEffect, ListKeyHash> effects_;
};

PassStatus nesting_check(size_t level) {
  if (level > kPassNestingLimit) return fail(TranspileError::nesting_too_deep(kPassNestingLimit));
  return {};
}

PassResult<std::vector<const ListEffect*>> Validator::branch_effects(
    const ControlFlowPassInterface& flow, size_t level) {
  std::vector<const ListEffect*> effects;
  for (const auto branch : flow.branches()) effects.push_back(OV_TRY(effect_of(branch, level)));
  return effects;
}

PassResult<const ListEffect*> Validator::effect_of(std::span<const PassStep> list, size_t level) {
  const ListKey key(list);
  if (auto found = effects_.find(key); found != effects_.end()) return &found->second;
  OV_TRY(nesting_check(level));
  ListEffect effect;
  for (const PassStep& step : list) {
    OV_TRY(poll());
    OV_TRY(std::visit(
        [&](const auto& pass) -> PassStatus {
          using P = std::decay_t<decltype(pass)>;
          if constexpr (std::is_same_v<P, TransformationPassPtr>) {
            effect.require(pass->required());
            effect.remove(pass->invalidates());
          } else if constexpr (std::is_same_v<P, AnalysisPassPtr>) {
            effect.require(pass->required());
            effect.add(std::array{pass->provides()});
          } else if constexpr (std::is_same_v<P, MetaAnalysisPassPtr>) {
            effect.add(std::array{pass->provides()});
          } else if constexpr (std::is_same_v<P, ControlFlowPassPtr>) {
            const auto effects = OV_TRY(branch_effects(*pass, level + 1));
            if (!effects.empty()) {
              effect.then(branches_effect(effects));
            } else {
              effect.require(pass->required());
              effect.remove(pass->invalidates());
              effect.add(pass->provides());
            }
          } else if constexpr (std::is_same_v<P, CompositePassPtr>) {
            effect.require(pass->required());
            effect.remove(pass->invalidates());
            effect.add(std::array{pass->provides()});
          } else {
            effect.then(*OV_TRY(effect_of(pass->steps, level + 1)));
          }
          return {};
        },
        step.pass));
    if (effect.always_fails) break;
  }
  return &effects_.emplace(key, std::move(effect)).first->second;
}

PassStatus Validator::validate(std::span<const PassStep> steps, KeySet& available, size_t level) {
  OV_TRY(nesting_check(level));
  for (const PassStep& step : steps) {
    OV_TRY(poll());
    OV_TRY(std::visit(
        [&](const auto& pass) -> PassStatus {
          using P = std::decay_t<decltype(pass)>;
          if constexpr (std::is_same_v<P, TransformationPassPtr>) {
            OV_TRY(check_required(pass->name(), pass->required(), available));
            remove_all(available, pass->invalidates());
          } else if constexpr (std::is_same_v<P, AnalysisPassPtr>) {
            OV_TRY(check_required(pass->name(), pass->required(), available));
            available.emplace(pass->provides());
          } else if constexpr (std::is_same_v<P, MetaAnalysisPassPtr>) {
            available.emplace(pass->provides());
          } else if constexpr (std::is_same_v<P, ControlFlowPassPtr>) {
            const auto effects = OV_TRY(branch_effects(*pass, level + 1));
            if (effects.empty()) {
              OV_TRY(check_required(pass->name(), pass->required(), available));
              remove_all(available, pass->invalidates());
              add_all(available, pass->provides());
              return {};
            }
            // The first branch that fails is walked for its error, which each enclosing
            // branch converts once more.
            const auto branches = pass->branches();
            for (size_t b = 0; b < branches.size(); ++b) {
              if (!effects[b]->fails_on(available)) continue;
              KeySet copy = available;
              if (auto checked = validate(branches[b], copy, level + 1); !checked) {
                return fail(TranspileError::external(std::move(checked).error().into_error()));
              }
            }
            branches_effect(effects).apply_to(available);
          } else if constexpr (std::is_same_v<P, CompositePassPtr>) {
            OV_TRY(check_required(pass->name(), pass->required(), available));
            remove_all(available, pass->invalidates());
            available.emplace(pass->provides());
          } else {
            // A failure inside a pipeline is passed on unchanged.
            const ListEffect& effect = *OV_TRY(effect_of(pass->steps, level + 1));
            if (effect.fails_on(available)) return validate(pass->steps, available, level + 1);
            effect.apply_to(available);
          }
          return {};
        },
        step.pass));
  }
  return {};
}

}  // namespace

PassStatus PassManager::validate(std::span<const PassStep> steps, KeySet& available) {
  KeySet working = available;
  OV_TRY(Validator().validate(steps, working, 1));
  available = std::move(working);
  return {};
}

}  // namespace ov
