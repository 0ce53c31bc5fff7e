// The test of a model's structural specification against a specification's limits.
#pragma once

#include "core/model/model_specs.hpp"

namespace ov {

/// Whether `specs` stays within `limit`: each field set in `limit` must be set in `specs` and
/// equal (sense), a subset (types, constraint kinds) or not greater (the three numbers). The
/// fields are tested in that order.
[[nodiscard]] bool satisfies(const ModelSpecs& specs, const ModelSpecs& limit) noexcept;

/// `constraints` as a specification states them: `Inequality` stands for both one-sided kinds.
[[nodiscard]] CtypeSet with_one_sided_kinds(CtypeSet constraints) noexcept;

}  // namespace ov
