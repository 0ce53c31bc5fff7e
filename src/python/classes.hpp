// The declaration of every class of the module, made once before the first class is built.
#pragma once

namespace ov::py {

/// Declares every class (`C::define`) with the class registry; the first call does the work.
void define_classes();

}  // namespace ov::py
