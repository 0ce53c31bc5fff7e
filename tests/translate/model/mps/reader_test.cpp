// Tests of the MPS reader: sections, markers, bounds, quadratic blocks and every reader message.
#include "translate/model/mps/reader.hpp"

#include <gtest/gtest.h>

#include <string>
#include <tuple>

#include "../case_name.hpp"
#include "../hidden_places.hpp"
#include "../model_dump.hpp"

namespace ov {
namespace {

using translate_testing::dump;

// Reads the text and returns one string in either case, so a test can compare a whole model or a
// whole refusal with a single EXPECT_EQ. A refused text yields "error: " followed by the reader's
// displayed message; a model yields its dump.
std::string read(const std::string& text) {
  auto model = read_mps(text);
  if (!model) return "error: " + model.error().display();
  return dump(*model);
}

// A model around one column x with a COLUMNS line, for bound and marker cases.
std::string with_x(const std::string& columns_extra, const std::string& bounds) {
  // columns_extra is placed before the x line and must end in a newline itself, so a marker line
  // can open a block around x. bounds follows the BOUNDS header as written and may be empty.
  return read("ROWS\n N obj\nCOLUMNS\n" + columns_extra + " x obj 1\nBOUNDS\n" + bounds);
}

// Returns only the part of x's dump line after its name, the kind and the range, so a bound case
// can be checked in isolation.
std::string x_line(const std::string& bounds) {
  const std::string text = with_x("", bounds);
  // x is the only column, so its dump line always begins "var 0 x ". The 8 skipped characters are
  // exactly that prefix, so "var 0 x Real [0, 4]\n" yields "Real [0, 4]".
  const size_t start = text.find("var 0 x ");
  // If the prefix is absent, as on a refusal, the whole result, error text included, is returned
  // so a failure shows the message.
  return start == std::string::npos ? text
                                    : text.substr(start + 8, text.find('\n', start) - start - 8);
}

// The dump lists variables sorted by name (i, x, y), whatever their order in COLUMNS. "RHS1 obj
// -2" turns into objective constant 2: an RHS on the objective row is stored with its sign
// flipped. QUADOBJ "x x 4" becomes x*x:2 because a diagonal entry is halved. The single
// off-diagonal "x y 1" stays x*y:1. The QCMATRIX of c2 gives both "x y 2" and "y x 2", and these
// add up to x*y:4. Only i lies between the markers, and with UP 10 it is Integer [0, 10].
TEST(MpsReaderTest, ReadsEverySection) {
  EXPECT_EQ(read("* a comment\n"
                 "NAME          demo\n"
                 "OBJSENSE\n"
                 "    MAX\n"
                 "ROWS\n"
                 " N  obj\n"
                 " L  c1\n"
                 " G  c2\n"
                 " E  c3\n"
                 "COLUMNS\n"
                 "    x  obj  3.0  c1  1.0\n"
                 "    MARK0000  'MARKER'  'INTORG'\n"
                 "    i  obj  -1  c2  2\n"
                 "    MARK0001  'MARKER'  'INTEND'\n"
                 "    y  c3  1\n"
                 "RHS\n"
                 "    RHS1  c1  5  obj  -2\n"
                 "    RHS1  c3  1.5\n"
                 "BOUNDS\n"
                 " UP BND1 i 10\n"
                 " FR BND1 y\n"
                 "QUADOBJ\n"
                 "    x  x  4\n"
                 "    x  y  1\n"
                 "QCMATRIX   c2\n"
                 "    x  y  2\n"
                 "    y  x  2\n"
                 "ENDATA\n"),
            "model demo Max\n"
            "var 0 i Integer [0, 10]\n"
            "var 1 x Real [0, U]\n"
            "var 2 y Real [U, U]\n"
            "objective 2; i:-1 x:3; x*x:2 x*y:1\n"
            "constraint c1 0; x:1; - <= 5\n"
            "constraint c2 0; i:2; x*y:4 >= 0\n"
            "constraint c3 0; y:1; - == 1.5\n");
}

// The last line has no newline, and the text still reads. A model with nothing but an objective
// row dumps as unnamed, Min, constant 0, and empty linear and quadratic parts.
TEST(MpsReaderTest, ObjectiveRowOnly) {
  EXPECT_EQ(read("ROWS\n N  obj"), "model unnamed Min\nobjective 0;; -\n");
  // Blank lines, a comment in column 1 and an indented "*" comment may all come before the first
  // header without counting as content.
  EXPECT_EQ(read("\n* comment\n   * indented comment\nROWS\n N  obj"),
            "model unnamed Min\nobjective 0;; -\n");
}

// Each dump's first line is cut to its length: "model my Min\n" is 13 characters and "model a
// Min\n" is 12.
TEST(MpsReaderTest, NameHeaders) {
  // The header keyword matches in any case, and the model takes only the first word after it, so
  // "my model" names the model "my".
  EXPECT_EQ(read("name  my model\nROWS\n N obj").substr(0, 13), "model my Min\n");
  // A second, bare NAME header keeps the name already read, not clearing it.
  EXPECT_EQ(read("NAME a\nNAME\nROWS\n N obj").substr(0, 12), "model a Min\n");
  EXPECT_EQ(read("NAME\tm\nROWS\n N obj").substr(0, 12), "model m Min\n");
}

// A header starts in column 1 with its keyword as a whole word; an indented line is data.
TEST(MpsReaderTest, HeadersStandInColumnOne) {
  const std::string rows = "ROWS\n N obj\n L c1\nCOLUMNS\n";
  // Every indented line here is data in COLUMNS, so the keywords turn into column names. Sorting
  // is by byte order, which puts the upper-case NAME and QCMATRIX before name1 and objsense.
  EXPECT_EQ(read(rows + " name1  c1  1.0\n NAME obj 2\n objsense c1 3\n QCMATRIX obj 4\n"),
            "model unnamed Min\nvar 0 NAME Real [0, U]\nvar 1 QCMATRIX Real [0, U]\n"
            "var 2 name1 Real [0, U]\nvar 3 objsense Real [0, U]\n"
            "objective 0; NAME:2 QCMATRIX:4; -\nconstraint c1 0; name1:1 objsense:3; - <= 0\n");
  // In column 1 a keyword is a header only as a whole word.
  EXPECT_EQ(read(rows + "name1 c1 1\nNAMEs c1 1\nQCMATRIXES obj 1\n"),
            "model unnamed Min\nvar 0 NAMEs Real [0, U]\nvar 1 QCMATRIXES Real [0, U]\n"
            "var 2 name1 Real [0, U]\nobjective 0; QCMATRIXES:1; -\n"
            "constraint c1 0; NAMEs:1 name1:1; - <= 0\n");
  // In column 1, "name x" and "objsense max" are headers even inside COLUMNS. They set the model
  // name and the sense, and COLUMNS gets no entries.
  EXPECT_EQ(read(rows + "name x\nobjsense max\n"),
            "model x Max\nobjective 0;; -\n"
            "constraint c1 0;; - <= 0\n");
  // An indented keyword that stays data where it reads as data: an N row named m.
  EXPECT_EQ(read("ROWS\n N obj\n NAME m\n"), "model unnamed Min\nobjective 0;; -\n");
}

TEST(MpsReaderTest, ObjectiveSense) {
  // Cuts the dump to its first 18 characters, "model unnamed Max\n", so only the sense is
  // compared.
  const auto sense = [](const std::string& head) {
    return read(head + "ROWS\n N obj").substr(0, 18);
  };
  EXPECT_EQ(sense("OBJSENSE MAX\n"), "model unnamed Max\n");
  EXPECT_EQ(sense("OBJSENSE MAXIMIZE\n"), "model unnamed Max\n");
  // A sense may instead sit on its own indented line after a bare header.
  EXPECT_EQ(sense("OBJSENSE\n max\n"), "model unnamed Max\n");
  // The sense word on the header line counts in any case.
  EXPECT_EQ(sense("OBJSENSE max\n"), "model unnamed Max\n");
  EXPECT_EQ(sense("OBJSENSE    Maximize\n"), "model unnamed Max\n");
  EXPECT_EQ(sense("OBJSENSE minimize\n"), "model unnamed Min\n");
  // Each sense line replaces the one before, so the last line wins: MAX and then MIN give Min.
  EXPECT_EQ(sense("OBJSENSE\n MAX\n MIN\n"), "model unnamed Min\n");
  // A second header with its own sense overrides the first.
  EXPECT_EQ(sense("OBJSENSE MIN\nOBJSENSE MAX\n"), "model unnamed Max\n");
  // Each OBJSENSE header reads its own sense line.
  EXPECT_EQ(sense("OBJSENSE MAX\nOBJSENSE\n MIN\n"), "model unnamed Min\n");
}

// Only the first letter of the row type counts, in either case: "Le" is L, "gt" is G and "eQ" is
// E. The letters map to <=, >= and ==. One line may give coefficients for two rows.
TEST(MpsReaderTest, RowTypesByFirstLetter) {
  EXPECT_EQ(
      read("ROWS\n N obj\n Le c1\n gt c2\n eQ c3\nCOLUMNS\n x c1 1 c2 1\n x c3 1\n"),
      "model unnamed Min\nvar 0 x Real [0, U]\nobjective 0;; -\n"
      "constraint c1 0; x:1; - <= 0\nconstraint c2 0; x:1; - >= 0\nconstraint c3 0; x:1; - == 0\n");
  // Redeclared rows keep one entry and the later type.
  EXPECT_EQ(read("ROWS\n N obj\n N c\n L c\n"),
            "model unnamed Min\nobjective 0;; -\nconstraint c 0;; - <= 0\n");
  // Redeclaring the only N row as L leaves no objective row, and the whole text is refused.
  EXPECT_EQ(read("ROWS\n N obj\n L obj\n"),
            "error: translation error: No objective row found in MPS file");
  // Further N rows are free rows, neither objective nor constraints: their entries are unused.
  EXPECT_EQ(read("ROWS\n N obj\n N free\nCOLUMNS\n x obj 1 free 5\nRHS\n RHS1 free 3\n"
                 "QCMATRIX free\n x x 1\n"),
            "model unnamed Min\nvar 0 x Real [0, U]\nobjective 0; x:1; -\n");
}

// Variables come out in byte order of their names, so x10 sorts before x2. A second "x c1" entry
// replaces the first value instead of adding to it: "x c1 1.0" and then "x c1 2" give x:2.
TEST(MpsReaderTest, Columns) {
  EXPECT_EQ(read("ROWS\n N obj\n L c1\nCOLUMNS\n b c1 1\n x c1 1.0\n a c1 1\n x10 c1 1\n x2 c1 "
                 "1\n x c1 2\n"),
            "model unnamed Min\n"
            "var 0 a Real [0, U]\nvar 1 b Real [0, U]\nvar 2 x Real [0, U]\nvar 3 x10 Real [0, "
            "U]\nvar 4 x2 Real [0, U]\n"
            "objective 0;; -\nconstraint c1 0; a:1 b:1 x:2 x10:1 x2:1; - <= 0\n");
}

// A marker line is a name, the quoted word 'MARKER' and a quoted 'INTORG' or 'INTEND'. Columns
// between an INTORG and the next INTEND are integer.
TEST(MpsReaderTest, IntegerMarkers) {
  const std::string open = " M 'MARKER' 'INTORG'\n";
  const std::string close = " M 'MARKER' 'INTEND'\n";
  // Without markers, x keeps the default Real [0, U], which the cases below compare against.
  EXPECT_EQ(x_line(""), "Real [0, U]");
  // substr(18) drops the first line "model unnamed Min\n". An integer column with no bound of its
  // own turns Binary [0, 1], while y, after INTEND, stays Real.
  EXPECT_EQ(read("ROWS\n N obj\nCOLUMNS\n" + open + " x obj 1\n" + close + " y obj 1\n").substr(18),
            "var 0 x Binary [0, 1]\nvar 1 y Real [0, U]\nobjective 0; x:1 y:1; -\n");
  // An UP bound on a marked column gives it that upper bound and keeps it Integer. The 27
  // characters cover its 24-character line and the start of the objective line.
  EXPECT_EQ(
      read("ROWS\n N obj\nCOLUMNS\n" + open + " x obj 1\nBOUNDS\n UP BND1 x 10\n").substr(18, 27),
      "var 0 x Integer [0, 10]\nobj");
  // LI 0 together with UI 1 on a marked column lands on the binary range, so the dump calls it
  // Binary.
  EXPECT_EQ(
      read("ROWS\n N obj\nCOLUMNS\n" + open + " x obj 1\nBOUNDS\n LI BND1 x 0\n UI BND1 x 1\n")
          .substr(18, 22),
      "var 0 x Binary [0, 1]\n");
  // Marker lines are known by their form: a row or column holding the word is data.
  EXPECT_EQ(read("ROWS\n N obj\n L BOOKMARKER\nCOLUMNS\n x BOOKMARKER 7 obj 1\n"
                 " MARKER obj 2\n")
                .substr(18),
            "var 0 MARKER Real [0, U]\nvar 1 x Real [0, U]\n"
            "objective 0; MARKER:2 x:1; -\nconstraint BOOKMARKER 0; x:7; - <= 0\n");
  // An open block goes on into a later COLUMNS section.
  EXPECT_EQ(
      read("ROWS\n N obj\nCOLUMNS\n" + open + " x obj 1\nRHS\nCOLUMNS\n y obj 1\n").substr(18, 44),
      "var 0 x Binary [0, 1]\nvar 1 y Binary [0, 1]\n");
}

// A line may hold one or two pairs of row and value. "RHS1 obj 3" gives the objective constant -3,
// the sign flipped as in the first test. c3 has no RHS line, so its right side stays 0.
TEST(MpsReaderTest, RightHandSides) {
  EXPECT_EQ(read("ROWS\n N obj\n L c1\n L c2\n L c3\nRHS\n RHS1 c1 5 c2 6\n RHS1 obj 3\n"),
            "model unnamed Min\nobjective -3;; -\n"
            "constraint c1 0;; - <= 5\nconstraint c2 0;; - <= 6\nconstraint c3 0;; - <= 0\n");
}

// Each case gives only the bounds. x_line returns x's kind and range, and U stands for an
// unbounded side.
TEST(MpsReaderTest, Bounds) {
  EXPECT_EQ(x_line(" UP BND1 x 4\n"), "Real [0, 4]");
  // MI frees only the lower side; the upper side keeps its default, which is also unbounded.
  EXPECT_EQ(x_line(" MI BND1 x\n"), "Real [U, U]");
  EXPECT_EQ(x_line(" FX BND1 x 2.5\n"), "Real [2.5, 2.5]");
  // The UP value is stored as written even when negative, and the lower bound stays 0.
  EXPECT_EQ(x_line(" UP BND1 x -3\n"), "Real [0, -3]");
  // The bound type and the set name are read in any case.
  EXPECT_EQ(x_line(" lo bnd1 x 1\n"), "Real [1, U]");
  // Later bound lines apply over earlier ones: FR and PL leave both sides unbounded, and then LO
  // sets the lower side to -1.
  EXPECT_EQ(x_line(" FR BND1 x\n PL BND1 x\n LO BND1 x -1\n"), "Real [-1, U]");
  // After BV, the MI line leaves the column Binary [0, 1].
  EXPECT_EQ(x_line(" BV BND1 x\n MI BND1 x\n"), "Binary [0, 1]");
  // BV ignores a value given on its line.
  EXPECT_EQ(x_line(" BV BND1 x 7\n"), "Binary [0, 1]");
  // LI makes the column Integer even outside markers, and the upper side stays unbounded.
  EXPECT_EQ(x_line(" LI BND1 x -2\n"), "Integer [-2, U]");
  // Infinite values leave their side unbounded.
  EXPECT_EQ(x_line(" LO BND1 x -inf\n UP BND1 x 1e400\n"), "Real [U, U]");
  EXPECT_EQ(x_line(" UP BND1 x Infinity\n"), "Real [0, U]");
  EXPECT_EQ(x_line(" UI BND1 x +INF\n"), "Integer [0, U]");
  // An integer bound within 2^-52 of a whole value is that value.
  EXPECT_EQ(x_line(" UI BND1 x 1e-20\n"), "Integer [0, 0]");
  // -1e-300 rounds to 0, so with UI 1 the range is [0, 1] and the column reads as Binary.
  EXPECT_EQ(x_line(" LI BND1 x -1e-300\n UI BND1 x 1\n"), "Binary [0, 1]");
  // Here -1e-20 rounds to 0, and UI 2 keeps the column Integer [0, 2].
  EXPECT_EQ(x_line(" LI BND1 x -1e-20\n UI BND1 x 2\n"), "Integer [0, 2]");
  // BOUNDS may come before the COLUMNS line of its column.
  EXPECT_EQ(read("ROWS\n N obj\nBOUNDS\n UP BND1 x 4\nCOLUMNS\n x obj 1\n"),
            "model unnamed Min\nvar 0 x Real [0, 4]\nobjective 0; x:1; -\n");
}

// head declares c1 as L and "free" as a second N row. It gives b, x and y one entry each in c1 and
// makes b binary.
TEST(MpsReaderTest, QuadraticBlocks) {
  const std::string head =
      "ROWS\n N obj\n L c1\n N free\nCOLUMNS\n x c1 1\n y c1 1\n b c1 1\nBOUNDS\n BV BND1 b\n";
  // For binary b, "b b 4" becomes the linear term b:2 and not a square: the diagonal is halved to
  // 2, and b*b equals b. "x y 4" in QUADOBJ stays x*y:4. In QCMATRIX, "x y 2" and "y x 2" add up
  // to 4, and "x x 4" is not halved. The free row's block leaves no trace.
  EXPECT_EQ(read(head + "QUADOBJ\n x x 4\n x y 4\n b b 4\n"
                        "QCMATRIX c1\n x y 2\n y x 2\n x x 4\n"
                        "QCMATRIX free\n x x 1\n"),
            "model unnamed Min\nvar 0 b Binary [0, 1]\nvar 1 x Real [0, U]\nvar 2 y Real [0, U]\n"
            "objective 0; b:2; x*x:2 x*y:4\n"
            "constraint c1 0; b:1 x:1 y:1; x*x:4 x*y:4 <= 0\n");
}

// ENDATA ends the text: a header after it would open a section again, and its lines would
// change the model the text has closed. Blank lines and comments may follow.
TEST(MpsReaderTest, NoLineFollowsEndata) {
  const std::string head = "ROWS\n N obj\n L c1\nCOLUMNS\n x c1 1\nRHS\n RHS1 c1 4\nENDATA\n";
  // Blank lines, lines of only white space and comments after ENDATA are accepted, and the model
  // is the same as without them.
  EXPECT_EQ(read(head + "\n* done\n  \t\n   * indented\n"),
            "model unnamed Min\nvar 0 x Real [0, U]\nobjective 0;; -\n"
            "constraint c1 0; x:1; - <= 4\n");
  for (const auto& [tail, where, line] :
       {std::tuple{"RHS\n RHS1 c1 9\n", "9:1", "RHS"},
        std::tuple{"\n* note\nBOUNDS\n UP BND x 1\n", "11:1", "BOUNDS"},
        std::tuple{"ENDATA\n", "9:1", "ENDATA"}, std::tuple{"NAME other\n", "9:1", "NAME other"},
        std::tuple{"OBJSENSE MAX\n", "9:1", "OBJSENSE MAX"},
        std::tuple{" OBJSENSE\n MAX\n", "9:2", "OBJSENSE"},
        std::tuple{"QCMATRIX c1\n x x 1\n", "9:1", "QCMATRIX c1"},
        std::tuple{"rows\n", "9:1", "rows"}}) {
    // The tail is streamed after the check so that a failing case shows which tail it was.
    EXPECT_EQ(read(head + tail), "error: translation error: MPS text at " + std::string(where) +
                                     ": '" + line + "' opens no section: none follows ENDATA")
        << tail;
  }
  // An indented line after ENDATA is a data line, not a header, and gets the other wording.
  EXPECT_EQ(read(head + " x c1 2\n"),
            "error: translation error: MPS text at 9:2: 'x c1 2' is no data line: none follows "
            "ENDATA");
}

// Where no data line can stand (before the first header, in NAME, after a sense on the
// OBJSENSE line), an indented OBJSENSE, alone or with its sense word, opens the
// OBJSENSE section as it would in column 1.
TEST(MpsReaderTest, IndentedObjsenseWhereNoDataLineStands) {
  // Returns only the first line of the result: the model's name and sense, or the whole one-line
  // refusal.
  const auto head = [](const std::string& text) {
    const std::string model = read(text + "ROWS\n N obj\n");
    return model.substr(0, model.find('\n'));
  };
  EXPECT_EQ(head("NAME t\n OBJSENSE\n    MAX\n"), "model t Max");
  EXPECT_EQ(head("NAME t\n OBJSENSE MAX\n"), "model t Max");
  EXPECT_EQ(head("NAME t\n\tobjsense  max\n"), "model t Max");
  EXPECT_EQ(head("   OBJSENSE\n    MAXIMIZE\n"), "model unnamed Max");
  // An indented OBJSENSE with a sense after a column-1 OBJSENSE line is read as a new header, and
  // its MAX wins.
  EXPECT_EQ(head("OBJSENSE MIN\n OBJSENSE MAX\n"), "model unnamed Max");
  // The same indented header after ENDATA opens no section, and its place is 4:2.
  EXPECT_EQ(read("ROWS\n N obj\nENDATA\n OBJSENSE\n MAX\n"),
            "error: translation error: MPS text at 4:2: 'OBJSENSE' opens no section: none follows "
            "ENDATA");
  // Where a sense line stands, the indented header is refused as no sense.
  EXPECT_EQ(head("OBJSENSE\n OBJSENSE\n"),
            "error: translation error: MPS text at 2:2: 'OBJSENSE' is no data line: an OBJSENSE "
            "line holds a sense word, MAX or MIN, and a header starts in column 1");
}

// An indented "*" line is a comment in every section, an RHS set named *RHS* included.
TEST(MpsReaderTest, IndentedStarLinesAreComments) {
  // "*RHS* c1 5" is a comment, so c1's right side stays 0. " * end" after ENDATA is a comment too
  // and is not refused.
  EXPECT_EQ(read("NAME t\n * note\nROWS\n N obj\n L c1\nRHS\n *RHS* c1 5\nENDATA\n * end\n"),
            "model t Min\nobjective 0;; -\nconstraint c1 0;; - <= 0\n");
}

TEST(MpsReaderTest, AByteOrderMarkAtTheStartIsSkipped) {
  const std::string text = "NAME t\nOBJSENSE MAX\nROWS\n N obj\nCOLUMNS\n x obj 1\nENDATA\n";
  // With the mark at the start, the result equals that of the same text without it.
  EXPECT_EQ(read("\xEF\xBB\xBF" + text), read(text));
  EXPECT_EQ(read("\xEF\xBB\xBF" + text).substr(0, 12), "model t Max\n");
  // Places count from the character after it.
  EXPECT_EQ(read("\xEF\xBB\xBF NAME m\nROWS\n N obj\n"),
            "error: translation error: MPS text at 1:2: 'NAME m' is no data line: no section has "
            "begun, and a header starts in column 1");
  // Only at the start is it no part of the text; anywhere else it is shown by its code.
  EXPECT_EQ(read("\xEF\xBB\xBF\xEF\xBB\xBF" + text),
            "error: translation error: Unexpected content before first section: {U+FEFF}NAME t, "
            "MPS text at 1:1");
}

// A column name that holds a character that does not show is quoted with codes and placed;
// the core's kind and reason stay.
TEST(MpsReaderTest, VariableNameRefusalsShowWhatTheyQuote) {
  // The character after x is part of the column's name, and it is refused with the name error's
  // own kind, not Translation.
  const auto model = read_mps("ROWS\n N obj\nCOLUMNS\n x\u2060 obj 1\n");
  ASSERT_FALSE(model);
  EXPECT_EQ(model.error().kind(), ErrorKind::VariableNameInvalid);
  const std::string message = model.error().display();
  // The message starts with the core's reason, in which the name is quoted with the character's
  // code.
  EXPECT_TRUE(message.starts_with(
      "variable name 'x{U+2060}' invalid: must only contain alphanumeric characters"))
      << message;
  // The place 4:3 is the column of the character after x, not the start of the name at 4:2.
  EXPECT_TRUE(message.ends_with("'?', MPS text at 4:3")) << message;
}

TEST(MpsReaderTest, CrLfAndTabs) {
  // CR before LF and tabs between fields give the same model as plain newlines and spaces.
  EXPECT_EQ(read("NAME\tm\r\nROWS\r\n N\tobj\r\n L\tc1\r\nCOLUMNS\r\n\tx\tc1\t1\r\nENDATA\r\n"),
            read("NAME m\nROWS\n N obj\n L c1\nCOLUMNS\n x c1 1\nENDATA\n"));
}

// Each character that does not show, at every place of a text that reads, in the free layout and
// in the fixed one of other writers: every refusal shows it by its code with its place, whatever
// section or field it stands in, also where it stands as a field of its own or parts one.
TEST(MpsReaderTest, EveryRefusalShowsTheCharacterThatDoesNotShow) {
  // One text holds each section, marker lines included, with single spaces between fields.
  constexpr std::string_view kFree =
      "NAME p\n"
      "OBJSENSE\n"
      "    MAX\n"
      "ROWS\n"
      " N obj\n"
      " L c1\n"
      " G c2\n"
      "COLUMNS\n"
      "    MARKER 'MARKER' 'INTORG'\n"
      "    x obj 1 c1 2\n"
      "    MARKER 'MARKER' 'INTEND'\n"
      "    y obj 3 c2 1\n"
      "    b c1 1\n"
      "RHS\n"
      "    rhs c1 4 c2 1\n"
      "BOUNDS\n"
      " UP bnd x 5\n"
      " LO bnd y -1\n"
      " BV bnd b\n"
      "QUADOBJ\n"
      "    x x 2\n"
      "    x y 1\n"
      "QCMATRIX c1\n"
      "    x y 1\n"
      "ENDATA\n";
  // The same model in a fixed column layout, with fields padded by runs of spaces.
  constexpr std::string_view kFixed =
      "NAME          p\n"
      "OBJSENSE\n"
      "    MAX\n"
      "ROWS\n"
      " N  obj\n"
      " L  c1\n"
      " G  c2\n"
      "COLUMNS\n"
      "    MARKER    'MARKER'                 'INTORG'\n"
      "    x         obj       1              c1        2\n"
      "    MARKER    'MARKER'                 'INTEND'\n"
      "    y         obj       3              c2        1\n"
      "    b         c1        1\n"
      "RHS\n"
      "    rhs       c1        4              c2        1\n"
      "BOUNDS\n"
      " UP bnd       x         5\n"
      " LO bnd       y         -1\n"
      " BV bnd       b\n"
      "QUADOBJ\n"
      "    x         x         2\n"
      "    x         y         1\n"
      "QCMATRIX   c1\n"
      "    x         y         1\n"
      "ENDATA\n";
  // Each text must read first, so a refusal that every_code_placed_by then gets comes from what it
  // changed in the text and not from the text itself.
  for (const std::string_view text : {kFree, kFixed}) {
    ASSERT_TRUE(read_mps(text));
    // The lambda passes each text it receives to the reader and returns the reader's result
    // unchanged.
    EXPECT_TRUE(translate_testing::every_code_placed_by(
        text, [](std::string_view inserted) { return read_mps(inserted); }));
  }
}

// A character that does not show and is no white space, standing with white space on both
// sides, is a field of its own and moves the fields after it: the refusal, which names a field
// that shows, shows that character by its code with its place, and that it made the marker line
// data. Every such character gives the same.
TEST(MpsReaderTest, ACharacterThatStandsAsAFieldOfItsOwnIsShown) {
  using namespace std::string_view_literals;
  // A text that reads, one string per line without newlines. Every case below changes one line by
  // its number.
  const std::string_view lines[] = {
      "NAME m",
      "ROWS",
      " N obj",
      " L c1",
      "COLUMNS",
      "    MARKER  'MARKER'  'INTORG'",
      "    x  obj  1  c1  1",
      "    MARKER  'MARKER'  'INTEND'",
      "RHS",
      "    RHS  c1  4",
      "BOUNDS",
      " UP BND x 4",
      "QUADOBJ",
      "    x  x  2",
      "ENDATA",
  };
  // The text with line `n` (from 1) in place of its own.
  const auto with_line = [&](size_t n, const std::string& line) {
    std::string text;
    for (size_t k = 0; k < std::size(lines); ++k)
      text += (k + 1 == n ? line : std::string(lines[k])) + "\n";
    return text;
  };
  // Joins the same lines unchanged. The text must read, so the refusals below come only from the
  // inserted character.
  std::string base;
  for (const std::string_view line : lines) base += std::string(line) + "\n";
  ASSERT_TRUE(read_mps(base));
  // Each sequence is tried on its own. The expected messages name it only through character_code,
  // so none has to be written out by hand.
  for (const std::string_view hidden :
       {"\xE2\x80\x8B"sv, "\xE2\x80\x8C"sv, "\xE2\x80\x8D"sv, "\xE2\x80\x8E"sv, "\xE2\x80\x8F"sv,
        "\xE2\x81\xA0"sv, "\xEF\xBB\xBF"sv, "\xC2\xAD"sv, "\xE2\x80\xAA"sv, "\xE2\x80\xAE"sv,
        "\xE2\x81\xA6"sv, "\xE2\x81\xA9"sv, "\xD8\x9C"sv, "\xE1\xA0\x8E"sv, "\xF3\xA0\x80\x81"sv,
        "\0"sv, "\x7f"sv}) {
    // z is the character as its own field, and code is how the messages quote it, in braces.
    const std::string z(hidden);
    const std::string code = "{" + character_code(hidden) + "}";
    // Each pair is a text and the message expected for it. In " L z c1", z stands between spaces,
    // so z takes the row name's field and c1 is an extra field at 4:6, while z is quoted at 4:4.
    const std::pair<std::string, std::string> cases[] = {
        {with_line(4, " L " + z + " c1"),
         "MPS text at 4:6: field 'c1' is not read: a ROWS line holds a row type and a row name; "
         "the line holds '" +
             code + "' at 4:4"},
        {with_line(6, z + "    MARKER  'MARKER'  'INTORG'"),
         "Invalid coefficient: 'MARKER', MPS text at 6:14; the field " + code +
             " at 6:1 holds an invisible character, so the line is no marker line"},
        {with_line(10, z + "    RHS  c1  4"),
         "Invalid RHS value: c1, MPS text at 10:11; the line holds '" + code + "' at 10:1"},
        {with_line(12, " UP BND " + z + " x 4"),
         "Invalid bound value: x, MPS text at 12:11; the line holds '" + code + "' at 12:9"},
        {with_line(14, z + "    x  x  2"),
         "Invalid quadratic coefficient: x, MPS text at 14:9; the line holds '" + code +
             "' at 14:1"},
    };
    // The code and the text are printed on failure, so the character that broke a case can be
    // seen.
    for (const auto& [text, message] : cases)
      EXPECT_EQ(read(text), "error: translation error: " + message) << code << "\n" << text;
  }
  // White space inside a field parts it.
  EXPECT_EQ(read(with_line(6, "    MARKER  'MAR\tKER'  'INTORG'")),
            "error: translation error: Invalid coefficient: KER', MPS text at 6:18; the line holds "
            "'{U+0009}' at 6:17, so it is no marker line");
  // "    x  obj  1  c1  1" is 20 characters long. The character in column 21 parts the last field,
  // so '5' at 7:22 is a sixth field that COLUMNS does not read.
  EXPECT_EQ(read(with_line(7, "    x  obj  1  c1  1\u00a05")),
            "error: translation error: MPS text at 7:22: field '5' is not read: a COLUMNS line "
            "holds a column and one or two pairs of row and value; the line holds '{U+00A0}' at "
            "7:21");
}

// One refused text with the kind and the full displayed message it must produce.
struct ErrorCase {
  const char* text;
  ErrorKind kind;
  const char* message;
};

// googletest finds this printer by argument-dependent lookup and uses it to show a case on
// failure. Only the text is printed, through print_escaped.
void PrintTo(const ErrorCase& c, std::ostream* os) { translate_testing::print_escaped(c.text, os); }

class MpsReaderErrorTest : public testing::TestWithParam<ErrorCase> {};

// Each case must fail to read, with the kind and message given in its ErrorCase.
TEST_P(MpsReaderErrorTest, FailsWithItsMessage) {
  const auto model = read_mps(GetParam().text);
  ASSERT_FALSE(model) << GetParam().text;
  EXPECT_EQ(model.error().kind(), GetParam().kind);
  EXPECT_EQ(model.error().display(), GetParam().message);
}

// Most cases are general translation refusals; this name keeps their lines short.
constexpr ErrorKind kT = ErrorKind::Translation;

// Places are line:column, both counted from 1. In " x obj abc" the value abc starts at 4:8. An
// empty text, one of only comments and one without an N row all give the same missing-objective
// message. The integer cases show that LI and UI refuse a value that is not whole, while tiny
// values rounded to whole ones read. Where a bound and a quadratic entry both name a column that
// has no COLUMNS line, the one earlier in the text decides the message and its kind.
INSTANTIATE_TEST_SUITE_P(
    Messages, MpsReaderErrorTest,
    testing::Values(
        ErrorCase{"", kT, "translation error: No objective row found in MPS file"},
        ErrorCase{"* only comments\n", kT, "translation error: No objective row found in MPS file"},
        ErrorCase{"ROWS\n L c1\n", kT, "translation error: No objective row found in MPS file"},
        ErrorCase{
            "x 1\nROWS\n N obj\n", kT,
            "translation error: Unexpected content before first section: x 1, MPS text at 1:1"},
        ErrorCase{"OBJSENSE\n MAXIMISE\n", kT,
                  "translation error: Unexpected sense: MAXIMISE, MPS text at 2:2"},
        // A line that no section reads is refused, never dropped.
        ErrorCase{"NAME t\n garbage\nROWS\n N obj\n", kT,
                  "translation error: MPS text at 2:2: 'garbage' is no data line: the NAME "
                  "section takes none"},
        ErrorCase{"NAME t\n\t \u3000MAX\nROWS\n N obj\n", kT,
                  "translation error: MPS text at 2:4: 'MAX' is no data line: the NAME section "
                  "takes none; the line holds '{U+0009}' at 2:1"},
        ErrorCase{"NAME t\n OBJSENSE MAXIMUM\nROWS\n N obj\n", kT,
                  "translation error: MPS text at 2:2: 'OBJSENSE MAXIMUM' is no data line: the "
                  "NAME section takes none, and a header starts in column 1"},
        ErrorCase{"NAME t\n  ROWS\n N obj\n", kT,
                  "translation error: MPS text at 2:3: 'ROWS' is no data line: the NAME "
                  "section takes none, and a header starts in column 1"},
        ErrorCase{"OBJSENSE MAX\n MIN\nROWS\n N obj\n", kT,
                  "translation error: MPS text at 2:2: 'MIN' is no data line: the OBJSENSE "
                  "header line gave the sense"},
        ErrorCase{"ROWS\n N obj\n L c1\nENDATA\n\n RHS1 c1 6\n", kT,
                  "translation error: MPS text at 6:2: 'RHS1 c1 6' is no data line: none "
                  "follows ENDATA"},
        ErrorCase{"ROWS\n N obj\nENDATA\nend of file\n", kT,
                  "translation error: MPS text at 4:1: 'end of file' is no data line: none "
                  "follows ENDATA"},
        ErrorCase{"ROWS\n L\n", kT, "translation error: Invalid ROWS line: L, MPS text at 2:2"},
        ErrorCase{"ROWS\n X c1\n", kT, "translation error: Invalid row type 'X', MPS text at 2:2"},
        ErrorCase{"ROWS\n \u00c9 c1\n", kT,
                  "translation error: Invalid row type '\u00c9', MPS text at 2:2"},
        ErrorCase{"ROWS\n N obj\nCOLUMNS\n x obj\n", kT,
                  "translation error: Invalid COLUMNS line: x obj, MPS text at 4:2"},
        ErrorCase{"ROWS\n N obj\nCOLUMNS\n x obj abc\n", kT,
                  "translation error: Invalid coefficient: abc, MPS text at 4:8"},
        ErrorCase{"ROWS\n N obj\nCOLUMNS\n M 'marker' 'INTORG'\n", kT,
                  "translation error: Invalid coefficient: 'INTORG', MPS text at 4:13"},
        ErrorCase{"ROWS\n N obj\nCOLUMNS\n S 'MARKER' 'SOSORG'\n", kT,
                  "translation error: Invalid coefficient: 'SOSORG', MPS text at 4:13"},
        ErrorCase{"ROWS\n N obj\nRHS\n RHS1 obj\n", kT,
                  "translation error: Invalid RHS line: RHS1 obj, MPS text at 4:2"},
        ErrorCase{"ROWS\n N obj\nRHS\n RHS1 obj 1 c1 x\n", kT,
                  "translation error: Invalid RHS value: x, MPS text at 4:16"},
        ErrorCase{"ROWS\n N obj\nBOUNDS\n UP BND1\n", kT,
                  "translation error: Invalid BOUNDS line: UP BND1, MPS text at 4:2"},
        ErrorCase{"ROWS\n N obj\nBOUNDS\n XX BND1 x 1\n", kT,
                  "translation error: Invalid bound type: XX, MPS text at 4:2"},
        ErrorCase{"ROWS\n N obj\nBOUNDS\n LO BND1 x\n", kT,
                  "translation error: Missing value for LO bound: LO BND1 x, MPS text at 4:2"},
        ErrorCase{"ROWS\n N obj\nBOUNDS\n ui BND1 x\n", kT,
                  "translation error: Missing value for UI bound: ui BND1 x, MPS text at 4:2"},
        ErrorCase{"ROWS\n N obj\nBOUNDS\n UP BND1 x abc\n", kT,
                  "translation error: Invalid bound value: abc, MPS text at 4:12"},
        ErrorCase{"ROWS\n N obj\nBOUNDS\n FR BND1 x abc\n", kT,
                  "translation error: Invalid bound value: abc, MPS text at 4:12"},
        ErrorCase{"ROWS\n N obj\nBOUNDS\n LO BND1 x inf\n", kT,
                  "translation error: Invalid bound value: inf, MPS text at 4:12"},
        ErrorCase{"ROWS\n N obj\nBOUNDS\n UP BND1 x -inf\n", kT,
                  "translation error: Invalid bound value: -inf, MPS text at 4:12"},
        ErrorCase{"ROWS\n N obj\nBOUNDS\n FX BND1 x inf\n", kT,
                  "translation error: Invalid bound value: inf, MPS text at 4:12"},
        ErrorCase{"ROWS\n N obj\nBOUNDS\n UP BND1 x NaN\n", kT,
                  "translation error: Invalid bound value: NaN, MPS text at 4:12"},
        ErrorCase{
            "ROWS\n N obj\nQUADOBJ\n x y\n", kT,
            "translation error: Invalid quadratic line (expected 3 parts): x y, MPS text at 4:2"},
        ErrorCase{"ROWS\n N obj\nQCMATRIX c\n x y z\n", kT,
                  "translation error: Invalid quadratic coefficient: z, MPS text at 4:6"},
        ErrorCase{"ROWS\n N obj\nQCMATRIX\n", kT,
                  "translation error: QCMATRIX section requires constraint name, MPS text at 3:1"},
        ErrorCase{"ROWS\n N obj\nCOLUMNS\n x obj 1\nBOUNDS\n BV BND1 x\n UP BND1 x 2\n", kT,
                  "translation error: Invalid upper bound for binary variable 'x'. Is 2, expected "
                  "1, MPS text at 7:12"},
        ErrorCase{"ROWS\n N obj\nCOLUMNS\n x obj 1\nBOUNDS\n BV BND1 x\n LO BND1 x 0.5\n", kT,
                  "translation error: Invalid lower bound for binary variable 'x'. Is 0.5, "
                  "expected 0, MPS text at 7:12"},
        ErrorCase{"ROWS\n N obj\nCOLUMNS\n x obj 1\nBOUNDS\n LI BND1 x 2.5\n", kT,
                  "translation error: Invalid bound for integer variable 'x'. Is 2.5, expected "
                  "integer, MPS text at 6:12"},
        ErrorCase{"ROWS\n N obj\nCOLUMNS\n x obj 1\nBOUNDS\n UI BND1 x -2.5\n", kT,
                  "translation error: Invalid bound for integer variable 'x'. Is -2.5, expected "
                  "integer, MPS text at 6:12"},
        ErrorCase{"ROWS\n N obj\n L c1\nCOLUMNS\n x obj 1 cl 2\n", kT,
                  "translation error: Coefficient of column 'x' for undeclared row 'cl', MPS text "
                  "at 5:10"},
        // A quadratic entry of a column without COLUMNS line, with its place and section.
        ErrorCase{"ROWS\n N obj\nCOLUMNS\n x obj 1\nQUADOBJ\n x y 1\n",
                  ErrorKind::VariableNotExisting,
                  "variable does not exist: y, MPS text at 6:4: QUADOBJ entry for column 'y', "
                  "which has no COLUMNS line"},
        ErrorCase{"ROWS\n N obj\nCOLUMNS\n x obj 1\nQUADOBJ\n x x 1\n E11  E11  2\n",
                  ErrorKind::VariableNotExisting,
                  "variable does not exist: E11, MPS text at 7:2: QUADOBJ entry for column 'E11', "
                  "which has no COLUMNS line"},
        ErrorCase{"ROWS\n N obj\n L c\nCOLUMNS\n x c 1\nQCMATRIX c\n x z 1\nQUADOBJ\n y x 1\n",
                  ErrorKind::VariableNotExisting,
                  "variable does not exist: z, MPS text at 7:4: QCMATRIX entry for column 'z', "
                  "which has no COLUMNS line"},
        // The first such line in the text is named, whichever kind it is.
        ErrorCase{"ROWS\n N obj\nCOLUMNS\n x obj 1\nBOUNDS\n UP B y 1\nQUADOBJ\n y y 1\n", kT,
                  "translation error: MPS text at 6:7: bound for column 'y', which has no "
                  "COLUMNS line"},
        ErrorCase{"ROWS\n N obj\nCOLUMNS\n x obj 1\nQUADOBJ\n y y 1\nBOUNDS\n UP B y 1\n",
                  ErrorKind::VariableNotExisting,
                  "variable does not exist: y, MPS text at 6:2: QUADOBJ entry for column 'y', "
                  "which has no COLUMNS line"},
        // Every quote shows a character that does not show by its code, and where it stands: the
        // code's place, where a refusal names a line, a field or a name first met elsewhere.
        ErrorCase{"ROWS\n N obj\nCOLUMNS\n x obj 1\nQUADOBJ\n x\u200b x 2\n",
                  ErrorKind::VariableNotExisting,
                  "variable does not exist: x{U+200B}, MPS text at 6:3: QUADOBJ entry for column "
                  "'x{U+200B}', which has no COLUMNS line; a column 'x' is declared at 4:2"},
        ErrorCase{"ROWS\n N obj\nCOLUMNS\n x obj 1\nBOUNDS\n UP B y\u2060 1\n", kT,
                  "translation error: MPS text at 6:8: bound for column 'y{U+2060}', which has no "
                  "COLUMNS line"},
        ErrorCase{"ROWS\n N obj\nCOLUMNS\n x\u200b obj 1 cl 2\n", kT,
                  "translation error: Coefficient of column 'x{U+200B}' for undeclared row 'cl', "
                  "MPS text at 4:3"},
        ErrorCase{"NAME t\nROWS\n N obj\nCOLUMNS\n x obj 1\x1b\nENDATA", kT,
                  "translation error: Invalid coefficient: 1{U+001B}, MPS text at 5:9"},
        ErrorCase{"NAME t\nROWS\n N obj\nCOLUMNS\n x obj 1\nBOUNDS\n UP\u200b b x 1\nENDATA", kT,
                  "translation error: Invalid bound type: UP{U+200B}, MPS text at 7:4"},
        ErrorCase{"\n\xEF\xBB\xBFNAME t\nROWS\n N obj\nENDATA", kT,
                  "translation error: Unexpected content before first section: {U+FEFF}NAME t, "
                  "MPS text at 2:1"},
        ErrorCase{"ROWS\n \u200bN obj\n", kT,
                  "translation error: Invalid row type '{U+200B}', MPS text at 2:2"},
        ErrorCase{"ROWS\n \u0301N obj\n", kT,
                  "translation error: Invalid row type '{U+0301}', MPS text at 2:2"},
        ErrorCase{"OBJSENSE\n MAX\u2060\n", kT,
                  "translation error: Unexpected sense: MAX{U+2060}, MPS text at 2:5"},
        ErrorCase{"ROWS\n N obj\nCOLUMNS\n x obj 1\nRHS\n R obj \u00ad1\n", kT,
                  "translation error: Invalid RHS value: {U+00AD}1, MPS text at 6:8"},
        ErrorCase{"ROWS\n N obj\nBOUNDS\n LO\u2060 BND1 x\n", kT,
                  "translation error: Invalid bound type: LO{U+2060}, MPS text at 4:4"},
        ErrorCase{"ROWS\n N obj\nBOUNDS\n LO BND1 x\u2060\n", kT,
                  "translation error: Missing value for LO bound: LO BND1 x{U+2060}, MPS text at "
                  "4:11"},
        ErrorCase{"ROWS\n N obj\nQUADOBJ\n x\u200by\n", kT,
                  "translation error: Invalid quadratic line (expected 3 parts): x{U+200B}y, MPS "
                  "text at 4:3"},
        ErrorCase{"NAME t\n gar\u200bbage\nROWS\n N obj\n", kT,
                  "translation error: MPS text at 2:5: 'gar{U+200B}bage' is no data line: the NAME "
                  "section takes none"},
        ErrorCase{
            "ROWS\n N obj\nCOLUMNS\n x obj 1 c\u200b 2\n", kT,
            "translation error: Coefficient of column 'x' for undeclared row 'c{U+200B}', MPS "
            "text at 4:11"},
        ErrorCase{"ROWS\n N obj\nCOLUMNS\n b\u2060 obj 1\nBOUNDS\n BV B b\u2060\n UP B b\u2060 2\n",
                  kT,
                  "translation error: Invalid upper bound for binary variable 'b{U+2060}'. Is 2, "
                  "expected 1, MPS text at 4:3"},
        // A declared name that shows as a refused one is named, with its place; so is a field
        // that makes a marker line data.
        ErrorCase{"NAME m\nROWS\n N  \u200bCOST\n L  LIM\nCOLUMNS\n    x  COST  1  LIM  1\nRHS\n"
                  "    RHS  COST  2\nENDATA",
                  kT,
                  "translation error: MPS text at 8:10: RHS value for undeclared row 'COST'; a row "
                  "'{U+200B}COST' is declared at 3:5"},
        ErrorCase{"ROWS\n N obj\n L LIM\nRHS\n R \u200bLIM 2\n", kT,
                  "translation error: MPS text at 5:4: RHS value for undeclared row "
                  "'{U+200B}LIM'; a row 'LIM' is declared at 3:4"},
        ErrorCase{"ROWS\n N obj\n L \u200bc1\nCOLUMNS\n x obj 1 c1 1\n", kT,
                  "translation error: Coefficient of column 'x' for undeclared row 'c1', MPS text "
                  "at 5:10; a row '{U+200B}c1' is declared at 3:4"},
        ErrorCase{"ROWS\n N obj\n L c1\u2060\nCOLUMNS\n x obj 1\nQCMATRIX c1\n x x 1\n", kT,
                  "translation error: MPS text at 6:10: QCMATRIX block for undeclared row 'c1'; a "
                  "row 'c1{U+2060}' is declared at 3:6"},
        ErrorCase{"ROWS\n N obj\nCOLUMNS\n \u200bx obj 1\nBOUNDS\n UP bnd x 4\n", kT,
                  "translation error: MPS text at 6:9: bound for column 'x', which has no COLUMNS "
                  "line; a column '{U+200B}x' is declared at 4:2"},
        ErrorCase{"ROWS\n N obj\nCOLUMNS\n \u200bx obj 1\nQUADOBJ\n x x 4\n",
                  ErrorKind::VariableNotExisting,
                  "variable does not exist: x, MPS text at 6:2: QUADOBJ entry for column 'x', "
                  "which has no COLUMNS line; a column '{U+200B}x' is declared at 4:2"},
        ErrorCase{"ROWS\n N obj\nCOLUMNS\n MARKER \u200b'MARKER' 'INTORG'\n x obj 1\n", kT,
                  "translation error: Invalid coefficient: 'INTORG', MPS text at 4:19; the field "
                  "{U+200B}'MARKER' at 4:9 holds an invisible character, so the line is no marker "
                  "line"},
        ErrorCase{"ROWS\n N obj\n L \u200bc\n", ErrorKind::ConstraintNameInvalid,
                  "constraint name invalid: constraint names must start with an alphabetical "
                  "character, is {U+200B}, MPS text at 3:4"},
        ErrorCase{"ROWS\n N obj\n L 1c\n", ErrorKind::ConstraintNameInvalid,
                  "constraint name invalid: constraint names must start with an alphabetical "
                  "character, is 1, MPS text at 3:4"},
        ErrorCase{"ROWS\n N obj\nCOLUMNS\n 1x obj 1\n", ErrorKind::VariableNameInvalid,
                  "variable name '1x' invalid: must start with an alphabetic character., MPS text "
                  "at 4:2"}));

// A section this reader does not read is named as such where it opens, whatever section it
// follows; the message starts as that of a line its section cannot read.
TEST(MpsReaderTest, SectionsNotReadAreNamed) {
  // Builds the expected message for a section that is not read. start is what the current section
  // would say about the header line, and word is the section's name in upper case, as with "Sets"
  // turning into SETS.
  const auto refusal = [](const std::string& start, const char* where, const char* word) {
    return "error: translation error: " + start + ", MPS text at " + where + ": it opens the " +
           word + " section, which is not supported";
  };
  const std::string head = "NAME t\nROWS\n N obj\n L c\nCOLUMNS\n x obj 1 c 1\n";
  // The pairs show that the opening part of the message follows the section the header interrupts:
  // RHS, COLUMNS, BOUNDS, QUADOBJ, QCMATRIX, ROWS, OBJSENSE or no section yet. After NAME, or
  // after an OBJSENSE line that gave its sense, no data line stands, so the message takes the "is
  // no data line" form.
  for (const auto& [text, message] : {
           std::pair{head + "RHS\n RHS1 c 1\nRANGES\n RNG c 4\n",
                     refusal("Invalid RHS line: RANGES", "9:1", "RANGES")},
           std::pair{head + "ranges\n", refusal("Invalid COLUMNS line: ranges", "7:1", "RANGES")},
           std::pair{head + "BOUNDS\n UP BND1 x 4\nSOS\n S1 SOS s1 1\n",
                     refusal("Invalid BOUNDS line: SOS", "9:1", "SOS")},
           std::pair{
               head + "QUADOBJ\n x x 1\nQMATRIX\n x x 1\n",
               refusal("Invalid quadratic line (expected 3 parts): QMATRIX", "9:1", "QMATRIX")},
           std::pair{head + "QCMATRIX c\n x x 1\nQSECTION obj\n",
                     refusal("Invalid quadratic line (expected 3 parts): QSECTION obj", "9:1",
                             "QSECTION")},
           std::pair{std::string("ROWS\n N obj\nCSECTION c1 0.0 QUAD\n"),
                     refusal("Invalid ROWS line: CSECTION c1 0.0 QUAD", "3:1", "CSECTION")},
           std::pair{std::string("OBJSENSE\nSets\n"),
                     refusal("Unexpected sense: Sets", "2:1", "SETS")},
           std::pair{std::string("RANGES\nROWS\n N obj\n"),
                     refusal("Unexpected content before first section: RANGES", "1:1", "RANGES")},
           std::pair{std::string("NAME t\nRANGES\nROWS\n N obj\n"),
                     std::string("error: translation error: MPS text at 2:1: 'RANGES' is no data "
                                 "line: it opens the RANGES section, which is not supported")},
           std::pair{std::string("OBJSENSE MAX\nUSERCUTS\n"),
                     std::string("error: translation error: MPS text at 2:1: 'USERCUTS' is no "
                                 "data line: it opens the USERCUTS section, which is not "
                                 "supported")},
           // Indented, the word is a data line as any other.
           std::pair{head + "RHS\n RANGES\n",
                     std::string("error: translation error: Invalid RHS line: RANGES, MPS text "
                                 "at 8:2")},
       }) {
    // The text is streamed on failure to name the case.
    EXPECT_EQ(read(text), message) << text;
  }
  // A line in column 1 that its section reads as data stays data, whatever its first word.
  EXPECT_EQ(read("ROWS\n N obj\nCOLUMNS\nsets obj 1\nRANGES obj 2\n"),
            "model unnamed Min\nvar 0 RANGES Real [0, U]\nvar 1 sets Real [0, U]\n"
            "objective 0; RANGES:2 sets:1; -\n");
}

// The tail of a message that explains the fields a COLUMNS line may hold; at() appends it after
// the cause.
constexpr const char* kColumnsShape =
    ": a COLUMNS line holds a column and one or two pairs of row and value";
constexpr const char* kRhsShape =
    ": an RHS line holds a set name and one or two pairs of row and value";

// Builds a translation message placed at where. shape is appended as written, so a caller can add
// a further clause with plain concatenation, as the header cases below do.
std::string at(const char* where, const std::string& cause, const char* shape = "") {
  return std::string("translation error: MPS text at ") + where + ": " + cause + shape;
}

// Lines whose meaning would be lost without a word: each is refused where it stands.
struct LostLineCase {
  // The refused text and its full displayed message. These cases always fail with
  // ErrorKind::Translation, so no kind is stored.
  const char* text;
  std::string message;
};

// Prints only the escaped text of a case when a check fails, as for ErrorCase.
void PrintTo(const LostLineCase& c, std::ostream* os) {
  translate_testing::print_escaped(c.text, os);
}

class MpsReaderLostLineTest : public testing::TestWithParam<LostLineCase> {};

// Each text must fail with a translation error, its message naming the line or field that would
// otherwise be dropped.
TEST_P(MpsReaderLostLineTest, IsRefusedWhereItStands) {
  const auto model = read_mps(GetParam().text);
  ASSERT_FALSE(model) << GetParam().text;
  EXPECT_EQ(model.error().kind(), ErrorKind::Translation);
  EXPECT_EQ(model.error().display(), GetParam().message);
}

// A row or column name is matched exactly: RHS "C" does not match row c, and bound "X" does not
// match column x. An RHS line read before ROWS already refers to an undeclared row. A QCMATRIX
// block for the objective row is refused because QUADOBJ gives those terms. A field beyond what a
// line's section reads is refused at its own column. For " L c1 5" that is 3:7. An indented header
// inside a section that reads data is quoted and refused, the message joining the section's shape
// with the column-1 rule.
INSTANTIATE_TEST_SUITE_P(
    Shapes, MpsReaderLostLineTest,
    testing::Values(
        // Rows and columns that the text never declares.
        LostLineCase{"ROWS\n N obj\n L c\nCOLUMNS\n x c 1\nRHS\n r C 4\n",
                     at("7:4", "RHS value for undeclared row 'C'")},
        LostLineCase{"ROWS\n N obj\n L c\nRHS\n RHS1 c 1  d 2\n",
                     at("5:12", "RHS value for undeclared row 'd'")},
        LostLineCase{"RHS\n RHS1 c 1\nROWS\n N obj\n",
                     at("2:7", "RHS value for undeclared row 'c'")},
        LostLineCase{"ROWS\n N obj\nCOLUMNS\n x obj 1\nBOUNDS\n UP BND1 X 4\n",
                     at("6:10", "bound for column 'X', which has no COLUMNS line")},
        LostLineCase{"ROWS\n N obj\nCOLUMNS\n x obj 1\nQCMATRIX   c9\n x x 1\n",
                     at("5:12", "QCMATRIX block for undeclared row 'c9'")},
        LostLineCase{"ROWS\n N obj\n L c\nQCMATRIX c9\nCOLUMNS\n x obj 1\n",
                     at("4:10", "QCMATRIX block for undeclared row 'c9'")},
        LostLineCase{"ROWS\n N obj\n N free\nCOLUMNS\n x obj 1\nQCMATRIX obj\n x x 1\n",
                     at("6:10",
                        "QCMATRIX block for the objective row 'obj', whose quadratic terms "
                        "QUADOBJ gives")},
        // The first such line of the text is named, whichever kind it is.
        LostLineCase{"ROWS\n N obj\nCOLUMNS\n x obj 1\nBOUNDS\n UP B y 1\nRHS\n R q 1\n",
                     at("6:7", "bound for column 'y', which has no COLUMNS line")},
        LostLineCase{"ROWS\n N obj\nRHS\n R q 1\nBOUNDS\n UP B y 1\n",
                     at("4:4", "RHS value for undeclared row 'q'")},
        // Fields a line's section does not read.
        LostLineCase{"ROWS\n N obj\n L c\nCOLUMNS\n x obj 1 c\n",
                     at("5:10", "row 'c' has no value", kColumnsShape)},
        LostLineCase{"ROWS\n N obj\n L c\nCOLUMNS\n x obj 1 c 2 d\n",
                     at("5:14", "field 'd' is not read", kColumnsShape)},
        LostLineCase{"ROWS\n N obj\n L c\nRHS\n RHS1 c 4 obj\n",
                     at("5:11", "row 'obj' has no value", kRhsShape)},
        LostLineCase{"ROWS\n N obj\n L c\nRHS\n RHS1 c 4 obj 1 2\n",
                     at("5:17", "field '2' is not read", kRhsShape)},
        LostLineCase{"ROWS\n N obj\nCOLUMNS\n x obj 1\nBOUNDS\n UP BND1 x 4 5\n",
                     at("6:14", "field '5' is not read",
                        ": a BOUNDS line holds a bound type, a set name, a column and a value if "
                        "its type takes one")},
        // A right side written in ROWS.
        LostLineCase{
            "ROWS\n N obj\n L c1 5\n",
            at("3:7", "field '5' is not read", ": a ROWS line holds a row type and a row name")},
        LostLineCase{"ROWS\n N obj\n\tE\u3000c1 \u00e9 7\n",
                     at("3:7", "field '\u00e9' is not read",
                        ": a ROWS line holds a row type and a row name; the line holds '{U+0009}' "
                        "at 3:1")},
        LostLineCase{"ROWS\n N obj\n L c1 \u200b5\n",
                     at("3:7", "field '{U+200B}5' is not read",
                        ": a ROWS line holds a row type and a row name")},
        LostLineCase{"ROWS\n N obj\n L c\nCOLUMNS\n x obj 1 c\u2060\n",
                     at("5:11", "row 'c{U+2060}' has no value", kColumnsShape)},
        LostLineCase{"ROWS\n N obj\n L c\nRHS\n RHS1 c\u200b 4\n",
                     at("5:8",
                        "RHS value for undeclared row 'c{U+200B}'; a row 'c' is declared "
                        "at 3:4")},
        LostLineCase{
            "ROWS\n N obj\nCOLUMNS\n x obj 1\nQUADOBJ\n x x 2 x\n",
            at("6:8", "field 'x' is not read", ": a QUADOBJ line holds two columns and a value")},
        LostLineCase{
            "ROWS\n N obj\n L c\nCOLUMNS\n x c 1\nQCMATRIX c\n x x 2 3\n",
            at("7:8", "field '3' is not read", ": a QCMATRIX line holds two columns and a value")},
        // The word of the OBJSENSE header line reads as a sense line does.
        LostLineCase{"OBJSENSE MAXIMISE\nROWS\n N obj\n",
                     "translation error: Unexpected sense: MAXIMISE, MPS text at 1:10"},
        LostLineCase{"OBJSENSE MAX MIN\nROWS\n N obj\n",
                     "translation error: Unexpected sense: MAX MIN, MPS text at 1:10"},
        LostLineCase{"OBJSENSE other\nROWS\n N obj\n",
                     "translation error: Unexpected sense: other, MPS text at 1:10"},
        // An indented header where its section reads no such data line.
        LostLineCase{" NAME m\nROWS\n N obj\n",
                     at("1:2",
                        "'NAME m' is no data line: no section has begun, and a header "
                        "starts in column 1")},
        LostLineCase{"ROWS\n N obj\n COLUMNS\n x obj 1\n",
                     at("3:2",
                        "'COLUMNS' is no data line: a ROWS line holds a row type and a row "
                        "name, and a header starts in column 1")},
        LostLineCase{"ROWS\n N obj\n\tQCMATRIX c\n",
                     at("3:2",
                        "'QCMATRIX c' is no data line: a ROWS line holds a row type and a "
                        "row name, and a header starts in column 1; the line holds '{U+0009}' at "
                        "3:1")},
        LostLineCase{"ROWS\n N obj\nCOLUMNS\n x obj 1\n RHS\n",
                     at("5:2", "'RHS' is no data line", kColumnsShape) +
                         ", and a header starts in column 1"},
        LostLineCase{"ROWS\n N obj\nCOLUMNS\n x obj 1\nBOUNDS\n UP BND1 x 4\n  ENDATA\n",
                     at("7:3",
                        "'ENDATA' is no data line: a BOUNDS line holds a bound type, a set name, "
                        "a column and a value if its type takes one, and a header starts in "
                        "column 1")},
        LostLineCase{
            "ROWS\n N obj\n L c1\nRHS\n ENDATA\n",
            at("5:2", "'ENDATA' is no data line", kRhsShape) + ", and a header starts in column 1"},
        LostLineCase{"ROWS\n N obj\nQUADOBJ\n ENDATA\n",
                     at("4:2",
                        "'ENDATA' is no data line: a QUADOBJ line holds two columns and a "
                        "value, and a header starts in column 1")}));

}  // namespace
}  // namespace ov
