// Errors of pass runs: a pass's own error, an owned error value with its causes, and the error
// of every pass operation with its conversion into the core error.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "base/error.hpp"

namespace ov {

class ErrorValue;
struct TransformationRecord;

// The error a pass reports about its own work; it reaches the manager inside
// `TranspileError::External`. Only `External` has a cause: the error it wraps.
class PassError {
 public:
  // Variant numbers are the tags of the error's Debug form.
  enum class Kind : uint8_t { Analysis = 0, Transformation, Backward, External, Infeasible };

  static PassError analysis(std::string name, std::string msg);
  static PassError transformation(std::string name, std::string msg);
  static PassError backward(std::string id, std::string msg);
  static PassError external(ErrorValue error);
  static PassError infeasible(std::string location, std::string reason);

  Kind kind() const noexcept { return kind_; }
  /// `name`, `id` or `location`.
  const std::string& first() const noexcept { return first_; }
  /// `msg` or `reason`.
  const std::string& second() const noexcept { return second_; }
  /// The wrapped error of `External`; null otherwise.
  const ErrorValue* source() const noexcept { return source_.get(); }

  /// "analysis '{}' failed: {}", ..., "external: {}" with the wrapped error's chain text.
  std::string display() const;
  /// `Analysis { name: "..", msg: ".." }`, `External(..)`, ...
  std::string debug() const;

 private:
  PassError(Kind kind, std::string first, std::string second) noexcept
      : kind_(kind), first_(std::move(first)), second_(std::move(second)) {}

  Kind kind_;
  std::string first_;
  std::string second_;
  // Shared so that errors copy cheaply; the wrapped value never changes.
  std::shared_ptr<const ErrorValue> source_;
};

// An owned error value with its chain of causes: a core error (whose only cause is the cause of
// `WithCause`) or a pass error. The chain can be asked, cause by cause, for core errors.
class ErrorValue {
 public:
  explicit ErrorValue(Error error) : value_(std::move(error)) {}
  explicit ErrorValue(PassError error) : value_(std::move(error)) {}

  /// The core error, when this value is one.
  const Error* core() const noexcept { return std::get_if<Error>(&value_); }
  const PassError* pass() const noexcept { return std::get_if<PassError>(&value_); }

  /// The value's own text.
  std::string display() const;
  /// The own text, then the text of each cause outward, joined by " - caused by: ".
  std::string chain_text() const;
  std::string debug() const;
  /// The first core error met walking the chain from this value outward, or null.
  const Error* first_core_error() const noexcept;

 private:
  std::variant<Error, PassError> value_;
};

// The error of every pass run, of the manager, of the record search and of the backward walk.
class [[nodiscard]] TranspileError {
 public:
  // Variant numbers are fixed: they are the tags of the error.
  enum class Kind : uint8_t {
    MissingAnalysis = 0,
    MismatchedAnalysisType,
    UnsatisfiedRequirement,
    UnregisteredBackward,
    ArtifactTypeMismatch,
    QueryFailed,
    External,
    Infeasible,
    // Appended after the fixed variants: step lists nested past `kPassNestingLimit`.
    NestingTooDeep,
  };

  static TranspileError missing_analysis(std::string id);
  static TranspileError mismatched_analysis_type(std::string type_name, std::string id);
  static TranspileError unsatisfied_requirement(std::string pass, std::string id);
  static TranspileError unregistered_backward(std::string id);
  static TranspileError artifact_type_mismatch(std::string expected, std::string found);
  static TranspileError query_failed(std::string reason, std::optional<std::string> query);
  static TranspileError external(ErrorValue error);
  static TranspileError external(Error error) { return external(ErrorValue(std::move(error))); }
  static TranspileError external(PassError error) { return external(ErrorValue(std::move(error))); }
  static TranspileError infeasible(std::string location, std::string reason);
  static TranspileError nesting_too_deep(size_t limit);

  Kind kind() const noexcept { return kind_; }
  /// The carried error of `External`; null otherwise.
  const ErrorValue* external_error() const noexcept { return external_.get(); }
  /// Whether the run stopped because it was asked to: an `External` chain whose first core
  /// error is `Interrupted` (the hook saw Ctrl-C) or `WithCause` around it (Python code raised
  /// an exception that is no `Exception`). Such an error converts to that core error itself.
  bool interrupted() const noexcept;

  /// The variant's text: "missing analysis pass '{}'", ..., "external: {}" with the chain text,
  /// "pass steps nest deeper than {} levels".
  std::string display() const;

  /// The core error seen outside: `Infeasible` for `Infeasible`, otherwise `Transformation`
  /// (the chain text of an external error, else this error's own text), wrapped into
  /// `WithCause` around the same cause when the first core error of an external chain is one.
  /// The record, when given, travels inside the result as an `ErasedRecord`.
  Error into_error_with_record(std::optional<TransformationRecord> record) &&;
  Error into_error() &&;

 private:
  TranspileError(Kind kind, std::string first, std::string second) noexcept
      : kind_(kind), first_(std::move(first)), second_(std::move(second)) {}

  Kind kind_;
  std::string first_;
  std::string second_;
  bool has_query_ = false;  // QueryFailed: whether `second_` holds a query
  std::shared_ptr<const ErrorValue> external_;
};

/// The refusal of the transformation `reader` to read the result under `id`, which holds a
/// result of another kind than the id's analysis stores.
[[gnu::cold]] TranspileError analysis_result_of_another_kind(std::string_view reader,
                                                             std::string_view id);

template <class T>
using PassResult = std::expected<T, TranspileError>;
using PassStatus = std::expected<void, TranspileError>;

inline std::unexpected<TranspileError> fail(TranspileError error) {
  return std::unexpected<TranspileError>(std::move(error));
}

}  // namespace ov

// Propagates a core error as `TranspileError::External`, else yields the value.
#define OV_TRY_EXTERNAL(expr)                                                   \
  ({                                                                            \
    auto&& ov_try_result_ = (expr);                                             \
    if (!ov_try_result_) [[unlikely]]                                           \
      return ::std::unexpected(                                                 \
          ::ov::TranspileError::external(::std::move(ov_try_result_).error())); \
    ::std::move(ov_try_result_).value();                                        \
  })
