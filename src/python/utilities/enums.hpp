// The six enumeration classes of the module, and their core enumerations as arguments and results.
#pragma once

#include <array>
#include <string_view>

#include "core/environment/vtype.hpp"
#include "core/model/comparator.hpp"
#include "core/model/ctype.hpp"
#include "core/model/sense.hpp"
#include "core/solution/value_source.hpp"
#include "python/utilities/enum_class.hpp"
#include "translate/translation_target.hpp"

namespace ov::py {

// The template arguments are the wrapper itself, its ClassId, the core enumeration it wraps and a
// variant count of 3. That count is repeated as the size of kVariants.
struct PyComparator : PyEnumClass<PyComparator, ClassId::PyComparator, Comparator, 3> {
  static constexpr std::string_view kDoc = "Python-facing wrapper for [`Comparator`].";
  // kUnknownCapsule is a message prefix that ends in a colon and a space, so text can be appended
  // after it.
  static constexpr std::string_view kUnknownCapsule = "unknown comparator capsule: ";
  // Each entry has three strings. The first is the bare variant name. The second is that name
  // qualified by the wrapper class. The third is a dotted capsule name under builtins.capsule,
  // followed by the enumeration's snake_case name and then the variant's snake_case name.
  static constexpr std::array<EnumVariant, 3> kVariants{{
      {"Eq", "PyComparator.Eq", "builtins.capsule.comparator.eq"},
      {"Le", "PyComparator.Le", "builtins.capsule.comparator.le"},
      {"Ge", "PyComparator.Ge", "builtins.capsule.comparator.ge"},
  }};
};

// This follows the same pattern as PyComparator, with the two variants Raw and Obj of ValueSource.
struct PyValueSource : PyEnumClass<PyValueSource, ClassId::PyValueSource, ValueSource, 2> {
  static constexpr std::string_view kDoc = "Python-facing wrapper for [`ValueSource`].";
  static constexpr std::string_view kUnknownCapsule = "unknown value_source capsule: ";
  static constexpr std::array<EnumVariant, 2> kVariants{{
      {"Raw", "PyValueSource.Raw", "builtins.capsule.value_source.raw"},
      {"Obj", "PyValueSource.Obj", "builtins.capsule.value_source.obj"},
  }};
};

// Multi-word variants keep CamelCase in their first two strings and become snake_case in the
// capsule name, so LessEqual becomes ctype.less_equal.
struct PyCtype : PyEnumClass<PyCtype, ClassId::PyCtype, Ctype, 5> {
  static constexpr std::string_view kDoc = "Python-facing wrapper for [`Ctype`].";
  static constexpr std::string_view kUnknownCapsule = "unknown ctype capsule: ";
  static constexpr std::array<EnumVariant, 5> kVariants{{
      {"Unconstrained", "PyCtype.Unconstrained", "builtins.capsule.ctype.unconstrained"},
      {"Equality", "PyCtype.Equality", "builtins.capsule.ctype.equality"},
      {"Inequality", "PyCtype.Inequality", "builtins.capsule.ctype.inequality"},
      {"LessEqual", "PyCtype.LessEqual", "builtins.capsule.ctype.less_equal"},
      {"GreaterEqual", "PyCtype.GreaterEqual", "builtins.capsule.ctype.greater_equal"},
  }};
};

// This follows the same pattern, with the two optimisation senses Min and Max.
struct PySense : PyEnumClass<PySense, ClassId::PySense, Sense, 2> {
  static constexpr std::string_view kDoc = "Python-facing wrapper for [`Sense`].";
  static constexpr std::string_view kUnknownCapsule = "unknown sense capsule: ";
  static constexpr std::array<EnumVariant, 2> kVariants{{
      {"Min", "PySense.Min", "builtins.capsule.sense.min"},
      {"Max", "PySense.Max", "builtins.capsule.sense.max"},
  }};
};

// Here InvertedBinary becomes vtype.inverted_binary in its capsule name, following the same
// CamelCase-to-snake_case rule.
struct PyVtype : PyEnumClass<PyVtype, ClassId::PyVtype, Vtype, 5> {
  static constexpr std::string_view kDoc = "Python-facing wrapper for [`Vtype`].";
  static constexpr std::string_view kUnknownCapsule = "unknown vtype capsule: ";
  static constexpr std::array<EnumVariant, 5> kVariants{{
      {"Binary", "PyVtype.Binary", "builtins.capsule.vtype.binary"},
      {"InvertedBinary", "PyVtype.InvertedBinary", "builtins.capsule.vtype.inverted_binary"},
      {"Spin", "PyVtype.Spin", "builtins.capsule.vtype.spin"},
      {"Integer", "PyVtype.Integer", "builtins.capsule.vtype.integer"},
      {"Real", "PyVtype.Real", "builtins.capsule.vtype.real"},
  }};
};

// Six variants, the largest count in this file. OptMapper's capsule name ends in opt_mapper.
struct PyTranslationTarget
    : PyEnumClass<PyTranslationTarget, ClassId::PyTranslationTarget, TranslationTarget, 6> {
  static constexpr std::string_view kDoc = "Python-facing wrapper for [`TranslationTarget`].";
  static constexpr std::string_view kUnknownCapsule = "unknown translation_target capsule: ";
  static constexpr std::array<EnumVariant, 6> kVariants{{
      {"Qubo", "PyTranslationTarget.Qubo", "builtins.capsule.translation_target.qubo"},
      {"Lp", "PyTranslationTarget.Lp", "builtins.capsule.translation_target.lp"},
      {"Mps", "PyTranslationTarget.Mps", "builtins.capsule.translation_target.mps"},
      {"Bqm", "PyTranslationTarget.Bqm", "builtins.capsule.translation_target.bqm"},
      {"Cqm", "PyTranslationTarget.Cqm", "builtins.capsule.translation_target.cqm"},
      {"OptMapper", "PyTranslationTarget.OptMapper",
       "builtins.capsule.translation_target.opt_mapper"},
  }};
};

// These six specialisations map each core enumeration back to its wrapper. Code that is generic
// over the core type E can then reach the class as EnumClassOf<E>::type. Each enumeration maps to
// exactly one wrapper.
template <>
struct EnumClassOf<Comparator> {
  using type = PyComparator;
};
template <>
struct EnumClassOf<ValueSource> {
  using type = PyValueSource;
};
template <>
struct EnumClassOf<Ctype> {
  using type = PyCtype;
};
template <>
struct EnumClassOf<Sense> {
  using type = PySense;
};
template <>
struct EnumClassOf<Vtype> {
  using type = PyVtype;
};
template <>
struct EnumClassOf<TranslationTarget> {
  using type = PyTranslationTarget;
};

}  // namespace ov::py
