// The core's one error enumeration: 37 kinds with their payloads and message texts.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>

namespace ov {

// Variant numbers are fixed: tables keyed by kind (the Python exception mapping) rely on them.
enum class ErrorKind : uint8_t {
  DifferentEnvironments = 0,
  VariableExists,
  VariableNotExisting,
  VariableNameInvalid,
  ConstraintNameInvalid,
  InvalidBounds,
  InvalidInversion,
  Compression,
  Decoding,
  Formatter,
  UnsupportedOperation,
  Internal,
  Dtype,
  Computation,
  NoConstraintForKey,
  DuplicateConstraintName,
  ModelNotQuadratic,
  ModelNotUnconstrained,
  ModelSenseNotMinimize,
  Vtype,
  Translation,
  IndexOutOfBounds,
  Evaluation,
  SampleIncorrectLength,
  SampleUnexpectedVariable,
  SampleIncompatibleVtype,
  VariableNames,
  TransformationPass,
  AnalysisPass,
  IfElsePass,
  MetaAnalysisPass,
  Transformation,
  RandomSampling,
  InvalidTolerance,
  Infeasible,
  WithCause,
  // Appended after the fixed variants: a long operation stopped because the interrupt hook asked
  // it to (base/interrupt.hpp). The Python frame raises the exception its hook left pending.
  Interrupted,
};

inline constexpr int kErrorKindCount = 37;

/// The variant's name as Debug output prints it ("VariableExists", "Vtype").
std::string_view error_kind_name(ErrorKind kind) noexcept;

// A transformation record completed so far by a failed pass run; the error only shares it.
class ErasedRecord {
 public:
  virtual ~ErasedRecord() = default;
};
using RecordHandle = std::shared_ptr<const ErasedRecord>;

// Any error object that can explain why another error happened (a Python exception, say).
class ErrorCause {
 public:
  virtual ~ErrorCause() = default;
  virtual std::string display() const = 0;
  virtual std::string debug() const = 0;
};
using CauseHandle = std::shared_ptr<const ErrorCause>;

// The two failures of the random generator's uniform ranges.
enum class UniformError : uint8_t { EmptyRange, NonFinite };

// One word on the success path: the payload lives on the heap, so `std::expected<T, Error>`
// stays small. Copies share the record and the cause and copy everything else.
class [[nodiscard]] Error {
 public:
  Error(const Error& other);
  Error& operator=(const Error& other);
  Error(Error&&) noexcept;
  Error& operator=(Error&&) noexcept;
  ~Error();

  // One constructor per variant, in the variant order.
  static Error different_environments();
  static Error variable_exists(std::string text);
  static Error variable_not_existing(std::string text);
  static Error variable_name_invalid(std::string name, std::string reason);
  static Error constraint_name_invalid(std::string text);
  static Error invalid_bounds(std::string text);
  static Error invalid_inversion(std::string text);
  static Error compression(std::string text);
  static Error decoding(std::string text);
  static Error formatter(std::string text);
  static Error unsupported_operation(std::string text);
  static Error internal(std::string text);
  static Error dtype(std::string text);
  static Error computation(std::string text);
  static Error no_constraint_for_key(std::string text);
  static Error duplicate_constraint_name(std::string text);
  static Error model_not_quadratic();
  static Error model_not_unconstrained();
  static Error model_sense_not_minimize();
  static Error vtype(std::string text);
  static Error translation(std::string text);
  static Error index_out_of_bounds(std::string text);
  static Error evaluation(std::string text);
  static Error sample_incorrect_length(std::string text);
  static Error sample_unexpected_variable(std::string text);
  static Error sample_incompatible_vtype();
  static Error variable_names(std::string text);
  static Error transformation_pass(std::string pass, std::string message);
  static Error analysis_pass(std::string pass, std::string message);
  static Error if_else_pass(std::string text);
  static Error meta_analysis_pass(std::string pass, std::string message);
  static Error transformation(std::string msg, RecordHandle record = nullptr);
  static Error random_sampling(std::string text);
  static Error invalid_tolerance(std::string text);
  static Error infeasible(std::string location, std::string reason, RecordHandle record = nullptr);
  static Error with_cause(Error inner, CauseHandle cause);
  static Error interrupted();

  /// `Decoding("Matching variant not found")`: a stored enumeration value names no variant.
  static Error variant_not_found();
  /// `Compression` with the I/O error's own text.
  static Error from_io(std::string io_message);
  /// `Decoding` with "failed to decode Protobuf message: ", the recorded (message, field)
  /// pairs innermost first as "{}.{}: ", then the description.
  static Error from_decode(std::span<const std::pair<std::string, std::string>> path,
                           std::string_view description);
  /// `UnsupportedOperation`: an InvertedBinary variable is only ever made as a twin.
  static Error inverted_binary_not_addable();
  /// `UnsupportedOperation`: a term of `degree` factors would not fit the stores.
  static Error degree_too_large(uint64_t degree);
  /// `RandomSampling` with the uniform range's text.
  static Error from_uniform(UniformError error);

  ErrorKind kind() const noexcept;
  /// The first text field (`msg`, `location`, the name of `VariableNameInvalid`, the pass name).
  const std::string& text() const noexcept;
  /// The second text field (`reason`, the message of a pass error); empty for other variants.
  const std::string& detail() const noexcept;
  /// The record of `Transformation` and `Infeasible`; null otherwise.
  const RecordHandle& record() const noexcept;
  /// The inner error of `WithCause`; null otherwise.
  const Error* inner() const noexcept;
  /// The cause of `WithCause` (its source); null for every other variant.
  const CauseHandle& source() const noexcept;

  /// The message text.
  std::string display() const;
  /// The derived Debug form, only ever seen inside internal-failure messages.
  std::string debug() const;

 private:
  struct Rep;
  explicit Error(std::unique_ptr<Rep> rep) noexcept;
  static Error make(ErrorKind kind, std::string a = {}, std::string b = {});
  void append_display(std::string& out) const;
  void append_debug(std::string& out) const;
  std::unique_ptr<Rep> rep_;
};

template <class T>
using Result = std::expected<T, Error>;
using Status = std::expected<void, Error>;

inline std::unexpected<Error> fail(Error error) { return std::unexpected<Error>(std::move(error)); }

}  // namespace ov

// Propagates an error, else yields the value (GNU statement expression).
#define OV_TRY(...)                                                  \
  ({                                                                 \
    auto&& ov_try_result_ = (__VA_ARGS__);                           \
    if (!ov_try_result_) [[unlikely]]                                \
      return ::std::unexpected(::std::move(ov_try_result_).error()); \
    ::std::move(ov_try_result_).value();                             \
  })
