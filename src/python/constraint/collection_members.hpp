// The bodies of `PyConstraintCollection` that live beside its declaration: editing
// (constraint_collection_edit.cpp) and the byte form (constraint_collection_bytes.cpp).
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <string>
#include <string_view>
#include <vector>

#include "python/constraint/constraint_batch.hpp"
#include "python/constraint/constraint_collection.hpp"
#include "python/constraint/constraint_collection_decode_env.hpp"
#include "python/frame/bind.hpp"
#include "python/utilities/byte_args.hpp"

namespace ov::py::collection_members {

using Content = PyConstraintCollectionContent;

Result<std::string> add_constraint(Content& self, ConstraintHandle constraint,
                                   Optional<std::string_view> name);
// Both argument forms go through prepare_batch. It rejects a names sequence paired with a
// collection or with maybe-named constraints. It also rejects a names sequence whose length
// differs from the number of constraints.
PyResult<PyRef> add_constraints(Content& self, ConstraintsIn constraints, Optional<NameIn> names);
Status remove(Content& self, std::string_view key);
PyResult<PyRef> inplace_add(Mut<PyConstraintCollection> self, PyObject* other);
Status assign(Content& self, std::string_view key, ConstraintHandle constraint);
Result<std::string> text(const Content& self);

// Registered as both encode and serialize, with compress=True and level=3 as defaults. decode is
// likewise registered twice, as decode and deserialize, and receives the class it was called on as
// cls.
PyResult<PyRef> encode(const Content& self, Given<CompressArg> compress, Optional<int32_t> level);
PyResult<Content> decode(PyTypeObject* cls, BytesArg data, DecodeEnvData env);

}  // namespace ov::py::collection_members
