// `PyUnbounded`'s class registration and its capsule methods (exchanged as the name text).
#include "python/utilities/unbounded.hpp"

#include <string>

#include "python/frame/entry.hpp"

namespace ov::py {

namespace {

// `borrow` checks that `self` is a PyUnbounded and holds it for the call. The capsule is the fixed
// `kCapsule` text as a str.
PyResult<PyRef> to_capsule(PyObject* self) {
  auto borrow = OV_TRY(PyUnbounded::borrow(self));
  std::string text =
      OV_TRY(PanicHookScope::run([] { return std::string(PyUnbounded::kCapsule); }));
  return make_str(text);
}

constexpr const char* kCapsuleParam[] = {"capsule"};
constexpr ParameterDescription kFromCapsule{"_from_capsule", "PyUnbounded", kCapsuleParam, 0, 1};

PyResult<PyRef> from_capsule(PyObject*, const Arguments& args) {
  std::string_view text = OV_TRY(args.get(0, extract_str));
  // Only the exact `kCapsule` text is accepted. Any other text fails with an internal error.
  OV_TRY(PanicHookScope::run([&]() -> Status {
    if (text == PyUnbounded::kCapsule) return {};
    return fail(Error::internal("unknown unbounded capsule: " + std::string(text)));
  }));
  // The new instance carries an empty marker, so no state from the text is kept.
  return PyUnbounded::wrap(UnboundedMarker{});
}

const MethodDef kCapsuleDefs[] = {
    method_noargs("_to_capsule", &noargs_entry<&to_capsule>, "_to_capsule($self)\n--\n\n"),
    method_fastcall("_from_capsule", &fastcall_entry<kFromCapsule, &from_capsule>,
                    "_from_capsule(capsule)\n--\n\n", METH_STATIC),
};
const MethodBlock kCapsuleBlock{kCapsuleDefs, {}};

}  // namespace

OV_PY_CLASS(PyUnbounded);
// The two capsule methods are attached to the class through this block.
OV_PY_METHOD_BLOCK(ClassId::PyUnbounded, kCapsuleBlock);

}  // namespace ov::py
