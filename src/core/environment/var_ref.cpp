// Variable handle accessors and inversion into the inverted twin.
#include "core/environment/var_ref.hpp"

namespace ov {

Result<Vtype> VarRef::vtype() const {
  auto guard = env_.read();
  return OV_TRY(guard->variable(idx_))->vtype;
}

Result<std::string> VarRef::name() const {
  auto guard = env_.read();
  return OV_TRY(guard->variable(idx_))->name;
}

Result<Bounds> VarRef::bounds() const {
  auto guard = env_.read();
  return OV_TRY(guard->variable(idx_))->bounds;
}

Status VarRef::check_exists() const { return check_exists(env_, idx_); }

Status VarRef::check_exists(const EnvHandle& env, uint32_t idx) {
  if (Environment::surely_registered(env, idx)) return {};
  auto guard = env.read();
  OV_TRY(guard->variable(idx));
  return {};
}

Result<VarRef> VarRef::invert() const {
  Vtype vtype;
  std::optional<uint32_t> counterpart;
  std::string name;
  {
    auto guard = env_.read();
    const Variable* v = OV_TRY(guard->variable(idx_));
    vtype = v->vtype;
    counterpart = v->counterpart;
    name = v->name;
  }
  switch (vtype) {
    case Vtype::Binary:
      break;
    case Vtype::InvertedBinary:
      if (!counterpart) return fail(Error::invalid_inversion(name));
      return VarRef(env_, *counterpart);
    default:
      return fail(Error::unsupported_operation("not"));
  }
  if (counterpart) return VarRef(env_, *counterpart);

  auto guard = env_.write();
  Variable* v = OV_TRY(guard->variable_mut(idx_));
  if (v->vtype != Vtype::Binary) {
    return fail(Error::invalid_inversion("vtype " + std::string(vtype_name(v->vtype)) +
                                         " cannot be inverted"));
  }
  // Another thread may have made the twin between the two locks.
  if (v->counterpart) return VarRef(env_, *v->counterpart);
  std::string twin_name = "~" + v->name;
  OV_TRY(guard->find_name(twin_name));
  const Bounds bounds = *Bounds::for_vtype(std::nullopt, Vtype::InvertedBinary);
  const uint32_t twin = guard->next_idx();
  // The link is made last: a failed allocation leaves neither twin nor link behind. The name
  // was found free above.
  (void)guard->insert_variable(twin,
                               Variable{bounds, std::move(twin_name), idx_, Vtype::InvertedBinary});
  guard->set_next_idx(twin + 1);
  OV_TRY(guard->variable_mut(idx_))->counterpart = twin;
  return VarRef(env_, twin);
}

}  // namespace ov
