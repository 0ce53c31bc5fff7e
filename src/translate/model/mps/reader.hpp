// The MPS reader: free-format MPS text to a model on a new environment.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/environment/bound.hpp"
#include "core/model/model.hpp"
#include "core/model/sense.hpp"
#include "translate/model/name_table.hpp"
#include "translate/model/text_quote.hpp"

namespace ov {

enum class MpsRowType : uint8_t { N, L, G, E };

// One QUADOBJ or QCMATRIX entry; the names view into the text.
struct MpsQuadTerm {
  std::string_view first;
  std::string_view second;
  double value;
};

// The scanned text. Rows and columns are interned; their names view into the text, which
// must outlive the problem.
struct MpsProblem {
  static constexpr uint8_t kInColumns = 1;  // has a COLUMNS data line
  static constexpr uint8_t kInteger = 2;    // inside a marker block, or LI / UI bounds
  static constexpr uint8_t kBinary = 4;     // BV bounds
  static constexpr uint8_t kBounded = 8;    // `bounds` holds an entry
  static constexpr uint8_t kMarked = 16;    // inside a marker block

  // One COLUMNS pair, in text order; a later pair for the same column and row replaces it.
  struct Entry {
    uint32_t column;
    uint32_t row;
    double value;
    std::string_view row_name;
  };
  // One QCMATRIX entry with the row of its block.
  struct RowQuadTerm {
    uint32_t row;
    MpsQuadTerm term;
  };

  std::optional<std::string> name;
  Sense sense = Sense::Min;
  NameTable rows;                                   // every row name met
  std::vector<std::optional<MpsRowType>> row_type;  // by row id: the last declared type
  std::vector<uint32_t> declared;                   // row ids in order of first declaration
  std::vector<std::optional<double>> rhs;           // by row id: the last value given
  NameTable columns;                                // every column name met
  std::vector<uint8_t> marks;                       // by column id
  std::vector<Bounds> bounds;                       // by column id, valid under kBounded
  // By column id, under kBounded: where each side was last set (the value field, or the line of
  // a type that takes none), which a refusal of a bound names; null for a side the text never set.
  struct BoundPlaces {
    const char* lower = nullptr;
    const char* upper = nullptr;
  };
  std::vector<BoundPlaces> bound_places;
  std::vector<Entry> entries;
  std::vector<MpsQuadTerm> objective_quadratic;  // diagonal values already halved
  std::vector<RowQuadTerm> constraint_quadratic;
};

/// Scans free-format MPS text: NAME, OBJSENSE, ROWS, COLUMNS (with integer marker blocks), RHS,
/// BOUNDS, QUADOBJ and QCMATRIX sections in any order, then ENDATA; fields are separated by white
/// space, "*" starts a comment line, and a byte-order mark at the start is skipped. A header
/// starts in column 1 with its keyword as a whole word in any case; an indented line is data.
/// NAME takes no data line, nor OBJSENSE once its header line gave the sense (a word
/// after OBJSENSE is read as a sense line is, and any other word refused): there an indented
/// OBJSENSE (alone or with its sense word) opens the OBJSENSE section, and any other line is
/// refused with its line and column ("MPS text at {}:{}: '{}' is no data line: ..."), never
/// skipped; an indented header that its section cannot read as data is refused so too, adding
/// that a header starts in column 1. A section this reader does not read (RANGES, SOS, QMATRIX,
/// ...: a section word in column 1 that its section cannot read as data) is refused as such,
/// the message starting as that of a line its section cannot read ("Invalid RHS line: RANGES,
/// MPS text at {}:{}: it opens the RANGES section, which is not supported"). No line is dropped
/// in silence: a COLUMNS or RHS pair without its value, a field beyond what a line holds (a ROWS
/// line's third one as well), an RHS value of a row ROWS never declares, a QCMATRIX block of such
/// a row or of the objective row, and a bound of a column without a COLUMNS line are refused
/// with the line and column ("MPS text at {}:{}: {cause}"); entries of N rows other than the
/// objective row are read and left unused. A QUADOBJ or QCMATRIX entry of a column without a
/// COLUMNS line fails with `VariableNotExisting` ("variable does not exist: {column}, MPS text
/// at {}:{}: QUADOBJ entry for column '{}', which has no COLUMNS line"), the first of all these
/// lines in the text being the one named. ENDATA ends the text: any line after it but blank lines
/// and comments is refused with its place, a header too. A marker line has the fields 'MARKER'
/// and 'INTORG' or 'INTEND' (quotes included) after its name. Every refusal quotes the text as
/// `quoted` does, and one that quotes a piece of the text gives its place (", MPS text at {}:{}",
/// or "MPS text at {}:{}: " first): that of the first character that does not show in its
/// quotes, in the order they stand, else that of the piece. It ends with the first character of
/// that line that does not show, which may be a field of its own that moved the fields after it,
/// unless it is placed at that one and its words show its code (`TextPlace::ended`): "...; the
/// line holds '{U+200B}' at {}:{}". A marker line that
/// such a character makes data says so instead ("...; the field {U+200B} at {}:{} holds an
/// invisible character, so the line is no marker line"). Fails with `Translation` (the messages
/// are in sections.cpp and reader.cpp), or `Interrupted` when the interrupt hook asks.
[[nodiscard]] Result<MpsProblem> parse_mps_lines(std::string_view text);

/// Splits one QUADOBJ or QCMATRIX data line into a term appended to `out`; halves a diagonal
/// entry when asked (QUADOBJ). `text`, the MPS text the line is a piece of, places a refusal.
[[nodiscard]] Status parse_mps_quadratic_line(std::string_view line, std::vector<MpsQuadTerm>& out,
                                              bool halve_diagonal, std::string_view text = {});

/// The place of a refusal at `at`, a position in `text`: ", MPS text at {line}:{column}", and the
/// note on the first character of its line that does not show (`place_in_line`); empty for any
/// other position, null too.
[[nodiscard]] TextPlace placed_at(std::string_view text, const char* at);

/// `placed_at` of `quote`, a piece of `text`: of its first character that does not show, else of
/// its start.
[[nodiscard]] TextPlace placed_quoted(std::string_view text, std::string_view quote);

/// "; a row '{U+200B}COST' is declared at {line}:{column}" for the first declared row that shows
/// as `row`, a row a refusal finds undeclared, does (`ShownAlike`), placed where the text first
/// names it; empty when none does. `text` is the MPS text the names view into; `Interrupted`
/// when the interrupt hook asks.
[[nodiscard]] Result<std::string> declared_row_alike(const MpsProblem& p, std::string_view text,
                                                     std::string_view row);

/// `declared_row_alike` for a column that has no COLUMNS line, among those that have one: "; a
/// column '{U+200B}x' is declared at {line}:{column}".
[[nodiscard]] Result<std::string> declared_column_alike(const MpsProblem& p, std::string_view text,
                                                        std::string_view column);

/// The model of an MPS text, on a new environment whose variables are the COLUMNS columns in
/// the byte order of their names. The objective is the first N row declared; the constraints
/// are the other rows in order of declaration. An integer bound within 2^-52 of a whole value is
/// that value. Fails with the errors of `parse_mps_lines`, `Translation` for missing objective
/// rows, coefficients of undeclared rows (with the row's place) and bounds a binary or integer
/// column cannot take (with the place of the value; where the name's quote shows a code, that of
/// the code where the text first names the column), the core's name errors (the name quoted,
/// placed where the text first names it, at the character the error names:
/// `name_error_place`), and `Interrupted` when the interrupt hook asks.
[[nodiscard]] Result<Model> read_mps(std::string_view text);

}  // namespace ov
