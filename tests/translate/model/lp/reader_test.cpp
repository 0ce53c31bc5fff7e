// Tests of the LP reader: sections, bounds, variable order, names and every reader message.
#include "translate/model/lp/reader.hpp"

#include <gtest/gtest.h>

#include <string>
#include <tuple>

#include "../case_name.hpp"
#include "../hidden_places.hpp"
#include "../model_dump.hpp"
#include "core/utils/text_quote.hpp"
#include "translate/model/text_scan.hpp"

namespace ov {
namespace {

using translate_testing::dump;

// Reads the text with read_lp and returns the model's dump, or "error: " plus the refusal's
// display. Every test then compares a single string, whatever the outcome.
std::string read(const std::string& text) {
  auto model = read_lp(text);
  if (!model) return "error: " + model.error().display();
  return dump(*model);
}

TEST(LpReaderTest, ReadsEverySection) {
  // The dump lists the name and sense, then each variable by index with its type and [lower,
  // upper], U marking an infinite bound. The objective follows as offset; linear; quadratic, with
  // "-" for none, then each constraint with its comparator and right side. Here "- [ 4 x * y ] /
  // 2" halves to x*y:-2, Generals keeps x's bounds [0, 10], Binaries gives y [0, 1], "z free"
  // gives [U, U], and "=" shows as "==".
  EXPECT_EQ(read("\\ Problem name: demo\n"
                 "Maximize\n"
                 " obj: 3 x + 2 y - [ 4 x * y ] / 2 + 1.5\n"
                 "Subject To\n"
                 " c1: x + y <= 4\n"
                 " c2: x - z >= -2\n"
                 " c3: 2 y = 1\n"
                 "Bounds\n"
                 " 0 <= x <= 10\n"
                 " z free\n"
                 "Generals\n"
                 " x\n"
                 "Binaries\n"
                 " y\n"
                 "End"),
            "model demo Max\n"
            "var 0 x Integer [0, 10]\n"
            "var 1 y Binary [0, 1]\n"
            "var 2 z Real [U, U]\n"
            "objective 1.5; x:3 y:2; x*y:-2\n"
            "constraint c1 0; x:1 y:1; - <= 4\n"
            "constraint c2 0; x:1 z:-1; - >= -2\n"
            "constraint c3 0; y:2; - == 1\n");
}

TEST(LpReaderTest, EmptyOrCommentOnlyTextIsAnEmptyModel) {
  // Text holding only white space (line ends, tabs, a CR LF) or comments needs no header. Each
  // reads as the unnamed minimise model with the zero objective and no variables.
  for (const char* text : {"", " \n\t\r\n", "\\ only a comment\n  \\ and one more"}) {
    EXPECT_EQ(read(text), "model unnamed Min\nobjective 0;; -\n") << text;
  }
}

TEST(LpReaderTest, TextWithoutAnyHeaderIsRefused) {
  // One refusal covers every text that holds something but no header line: an expression, a bare
  // file name, a labelled objective with a comment, or a bounds line.
  const std::string message =
      "error: translation error: LP text holds no section: no header such as Minimize, Subject "
      "To or End";
  for (const char* text : {"3 x + y\n", "model.lp", "obj: x\n\\ comment", "x free"})
    EXPECT_EQ(read(text), message) << text;
  // A str that named no file says so, quoted up to its first line break.
  const auto named = [](std::string_view str) { return read_lp(str, str).error().display(); };
  EXPECT_EQ(named("modle.lp"),
            "translation error: no file named 'modle.lp' exists, and as LP text it holds no "
            "section: no header such as Minimize, Subject To or End");
  // The quote stops at the first line break, "..." marks the cut, and only the first 44 characters
  // are compared.
  EXPECT_EQ(named("a b\nc").substr(0, 44), "translation error: no file named 'a b...' ex");
}

// A line before the first header is a misspelt header or no LP at all: refused where it stands,
// line and column counted from 1 (the column in characters).
TEST(LpReaderTest, TextBeforeTheFirstHeaderIsRefused) {
  // Builds the expected refusal from a line:column place and the quoted line.
  const auto refused = [](std::string where, std::string line) {
    return "error: translation error: LP text before the first section, at " + where + ": '" +
           line + "' is no header such as Minimize, Subject To or End";
  };
  struct Case {
    std::string text;
    std::string expected;
  };
  // Places count from the first character that is not blank: "Minimze", after a comment line and
  // an empty line and indented by two, stands at 3:3. The opening byte order mark is not counted,
  // so the word after it is at 1:2. U+3000 takes one column though it is three bytes. A
  // 100-character line is quoted by its first 80 characters and "...". 79 characters followed by a
  // two-byte character stop at 79.
  const Case cases[] = {
      {"Minimise\n obj: 2 x\nEnd", refused("1:1", "Minimise")},
      {"\\ typo below\n\n  Minimze \\ sense\n x\nSubject To\n c: x <= 1\nEnd",
       refused("3:3", "Minimze")},
      {"obj: x\nSOS\nEnd", refused("1:1", "obj: x")},
      {"\xEF\xBB\xBF Maximise\nEnd", refused("1:2", "Maximise")},
      // The line's blank that does not show is noted, as on every refused line.
      {"\u3000\u00e9t\u00e9\r\nEnd",
       refused("1:2", "\u00e9t\u00e9") + "; the line holds '{U+3000}' at 1:1"},
      {"3 x + y\nEnd", refused("1:1", "3 x + y")},
      {std::string(100, 'c') + "\nEnd", refused("1:1", std::string(80, 'c') + "...")},
      // The quote is cut before a character that would cross 80 bytes.
      {std::string(79, 'c') + "\u00e9t\u00e9\nEnd", refused("1:1", std::string(79, 'c') + "...")},
      // A line ending in ":" stays an unsupported header.
      {"Minimise:\nEnd",
       "error: translation error: Unsupported section 'Minimise:', LP text at 1:1"},
  };
  // Each case is checked on its own, with its text as the failure note.
  for (const Case& c : cases) EXPECT_EQ(read(c.text), c.expected) << c.text;
}

TEST(LpReaderTest, AByteOrderMarkAtTheStartIsSkipped) {
  const std::string text = "Maximize\n obj: 2 x + 3 y\nSubject To\n c: x + y <= 4\nEnd";
  // The two readings must be identical strings, whether model or refusal.
  EXPECT_EQ(read("\xEF\xBB\xBF" + text), read(text));
  // The mark does not hide the Maximize header: the sense is Max.
  EXPECT_EQ(read("\xEF\xBB\xBF" + text).substr(0, 18), "model unnamed Max\n");
  // A byte order mark alone reads as the empty text.
  EXPECT_EQ(read("\xEF\xBB\xBF"), read(""));
  // The problem-name comment behind the mark is still found. The Messages suite shows a mark after
  // a line break refused as {U+FEFF}, so only the opening bytes are skipped.
  EXPECT_EQ(read("\xEF\xBB\xBF\\ Problem name: p\nEnd"), read("\\ Problem name: p\nEnd"));
}

TEST(LpReaderTest, VariablesFollowTheByteOrderOfTheirNames) {
  // Indices follow the byte order of names, not the order they appear. b comes first in the text
  // but a takes index 0, and x10 precedes x2 because '1' sorts before '2'.
  EXPECT_EQ(read("Minimize\n b + a + x10 + x2\nEnd"),
            "model unnamed Min\n"
            "var 0 a Real [0, U]\n"
            "var 1 b Real [0, U]\n"
            "var 2 x10 Real [0, U]\n"
            "var 3 x2 Real [0, U]\n"
            "objective 0; a:1 b:1 x10:1 x2:1; -\n");
}

// Header words compare after full upper-casing, so upper, lower and mixed case read alike, the End
// line included. The dotless ı upper-cases to I, which makes "mınımıze" Minimize.
TEST(LpReaderTest, HeadersInAnyCaseStandAloneOnTheirLine) {
  EXPECT_EQ(read("minimize\n x\nEND"), read("MINIMIZE\n x\nend"));
  // A header keyword with text after it is a body line, here one before any header.
  EXPECT_EQ(read("Minimize obj: x\nEnd"),
            "error: translation error: LP text before the first section, at 1:1: 'Minimize obj: "
            "x' is no header such as Minimize, Subject To or End");
  // Full upper-casing: the dotless i maps to I.
  EXPECT_EQ(read("m\u0131n\u0131m\u0131ze\n x\nEnd"), read("minimize\n x\nEnd"));
}

TEST(LpReaderTest, AnyRunOfWhiteSpaceSeparatesTheWordsOfAHeader) {
  // The reference reading has one plain space between the words of Subject To.
  const std::string expected = read("Minimize\n x\nSubject To\n c: x <= 1\nEnd");
  // Doubled spaces, a tab, a mix of both, U+3000, the synonym "such that", and ſ, whose upper case
  // is S, all read as Subject To.
  for (const char* header : {"Subject  To", "subject\tto", "SUBJECT \t TO", "Subject\u3000To",
                             "such   that", "\u017fubject  to"}) {
    EXPECT_EQ(read(std::string("Minimize\n x\n") + header + "\n c: x <= 1\nEnd"), expected)
        << header;
  }
  // An unsupported header keeps its run of spaces in the quote as written, placed at its start,
  // 3:1.
  EXPECT_EQ(read("Minimize\n x\nUser   Cuts\n c: x <= 1\nEnd"),
            "error: translation error: Unsupported section 'User   Cuts', LP text at 3:1");
  // The quote shows the blanks that do not show by their codes, and where the first stands.
  EXPECT_EQ(read("Minimize\n x\nLazy\tConstraints\nEnd"),
            "error: translation error: Unsupported section 'Lazy{U+0009}Constraints', LP text at "
            "3:5");
  // Only the blank that does not show is given by code; the dotless ı stays as it is. The place is
  // that blank's column: "semı-continuous " is 16 characters, so U+3000 is at 17, just as the tab
  // after "Lazy" above is at 5.
  EXPECT_EQ(
      read("Minimize\n x\nsem\u0131-continuous \u3000variables\n x\nEnd"),
      "error: translation error: Unsupported section 'sem\u0131-continuous {U+3000}variables', "
      "LP text at 3:17");
  // White space between the letters of a word makes no header.
  EXPECT_EQ(read("Min imize\n x\nEnd"),
            "error: translation error: LP text before the first section, at 1:1: 'Min imize' is "
            "no header such as Minimize, Subject To or End");
  // is_lp_header_line is given trimmed lines. A lone End, two-word headers with any blank run
  // between them, and the short "bin", padded here and trimmed first, all count.
  for (const char* line : {"End", "subject to", "Such  That", "general\tconstraints", " bin "})
    EXPECT_TRUE(is_lp_header_line(trim_text(line))) << line;
  // Extra words, a repeated word, words run together, a name and the empty line are not headers.
  // These lines are passed untrimmed.
  for (const char* line : {"Subject To Subject", "end end", "SubjectTo", "x", ""})
    EXPECT_FALSE(is_lp_header_line(line)) << line;
}

TEST(LpReaderTest, EndStopsReading) {
  // Nothing after End is read, so a broken constraint behind it is never refused.
  EXPECT_EQ(read("Minimize\n x\nEnd\nSubject To\n broken: x x x\n"), read("Minimize\n x\nEnd"));
  // A generals list naming "end" on its own line ends the file there.
  EXPECT_EQ(read("Minimize\n x\nGenerals\n x\n end\n y\n"),
            read("Minimize\n x\nGenerals\n x\nEnd"));
}

TEST(LpReaderTest, ConstraintsSpanLinesUntilTheirComparator) {
  // The constraint's lines join until a comparator is found, so "x +" on one line and "y <= 3" on
  // the next make one row, c1.
  EXPECT_EQ(read("Subject To\n c1: x +\n y <= 3\nEnd"),
            "model unnamed Min\nvar 0 x Real [0, U]\nvar 1 y Real [0, U]\n"
            "objective 0;; -\nconstraint c1 0; x:1 y:1; - <= 3\n");
}

// A constraint may break wherever white space may stand: its number may follow its comparator,
// and a sign its number, on a later line, also where another constraint follows.
TEST(LpReaderTest, ARightSideMayStandOnALaterLine) {
  // The one-line reading is the reference and must itself succeed, so a shared refusal cannot pass
  // as a match.
  const std::string one_line = read("Subject To\n c1: x + y <= -1\n c2: x >= 2\nEnd");
  ASSERT_FALSE(one_line.starts_with("error")) << one_line;
  // The number may move to the next line, and a sign may stand apart from its number. Blank and
  // comment lines may come between, a "+" sign is accepted, the label's colon may start the next
  // line, and a tab may follow a sign. All of these read as c1 <= -1 and c2 >= 2.
  for (const char* text : {
           "Subject To\n c1: x + y <=\n -1\n c2: x >= 2\nEnd",
           "Subject To\n c1: x + y <= - 1\n c2: x >=\n 2\nEnd",
           "Subject To\n c1: x + y <= -\n 1\n c2: x >=\n\n\\ a comment\n +2\nEnd",
           "Subject To\n c1: x + y\n <=\n -\n 1\n c2: x\n >=\n 2\nEnd",
           "Subject To\n c1\n : x + y <= -1\n c2: x >= +\t2\nEnd",
       }) {
    EXPECT_EQ(read(text), one_line) << text;
  }
  // An infinite right side may also move to the next line.
  EXPECT_EQ(read("Subject To\n c1: x <=\n -inf\nEnd"), read("Subject To\n c1: x <= -inf\nEnd"));
}

// A variable name that holds a character that does not show is quoted with codes and placed;
// the core's kind and reason stay.
TEST(LpReaderTest, VariableNameRefusalsShowWhatTheyQuote) {
  // Each case gives the text, the quote the refusal must open with, and the place it must end
  // with. The places are those of the character shown by code: U+200B right after x at 2:3, or
  // U+0001 at 3:4 after an empty line, two spaces and z.
  for (const auto& [text, quote, where] :
       {std::tuple{"Bounds\n x\u200b <= 4\nEnd", "x{U+200B}", ", LP text at 2:3"},
        std::tuple{"Minimize\n obj: x\nGenerals\n x y\u2060\nEnd", "y{U+2060}", ", LP text at 4:5"},
        std::tuple{"Binaries\n\n  z\x01\nEnd", "z{U+0001}", ", LP text at 3:4"},
        std::tuple{"Bounds\n x \x1b= 1\nEnd", "x {U+001B}", ", LP text at 2:4"}}) {
    const auto model = read_lp(text);
    // Each text must be refused.
    ASSERT_FALSE(model) << text;
    // The kind stays VariableNameInvalid rather than a translation error; only the message gains
    // the quote and the place.
    EXPECT_EQ(model.error().kind(), ErrorKind::VariableNameInvalid);
    const std::string message = model.error().display();
    EXPECT_TRUE(message.starts_with("variable name '" + std::string(quote) +
                                    "' invalid: must only contain alphanumeric characters"))
        << message;
    // The message is checked only at its start and its end, where the place follows its last
    // quoted '?'.
    EXPECT_TRUE(message.ends_with("'?'" + std::string(where))) << message;
  }
}

// An automatic name skips every name the text gives, wherever it gives it; a text that read
// before keeps its names.
TEST(LpReaderTest, AutomaticNamesSkipTheNamesTheTextGives) {
  // Lists the constraint keys in the order the model's data yields them, or returns the refusal.
  const auto names = [](const std::string& text) {
    const auto model = read_lp(text);
    if (!model) return "error: " + model.error().display();
    std::string out;
    for (const auto& [key, constraint] : model->constraints.data) out += key + " ";
    return out;
  };
  // The expected names fit this rule: an unnamed constraint tries "c" plus its own position,
  // counted from 0, and steps up past any name given in the text or taken earlier. Here position 0
  // finds c0 given later, so it takes c1.
  EXPECT_EQ(names("Subject To\n x >= 1\n c0: y >= 2\nEnd"), "c1 c0 ");
  // Positions 0 and 1 are unnamed, and c0 and c1 are given. The first steps to c2; the second
  // finds c1 given and c2 taken, so it takes c3.
  EXPECT_EQ(names("Subject To\n x >= 1\n y >= 1\n c1: z >= 1\n c0: w >= 1\nEnd"), "c2 c3 c1 c0 ");
  // Position 1 takes c1. Position 2 finds c2 and c3 given, so it takes c4.
  EXPECT_EQ(names("Subject To\n c2: x >= 1\n x >= 2\n x >= 3\n c3: x >= 4\nEnd"), "c2 c1 c4 c3 ");
  // Only the form an automatic name takes is skipped.
  EXPECT_EQ(names("Subject To\n x >= 1\n c00: y >= 2\n C1: y >= 3\nEnd"), "c0 c00 C1 ");
  // c00, C1 and a counter too large for 64 bits are not of the automatic form, so position 0 keeps
  // c0 even when one of them is given.
  EXPECT_EQ(names("Subject To\n x >= 1\n c18446744073709551616: y >= 2\nEnd"),
            "c0 c18446744073709551616 ");
  // A name the text gives twice stays refused.
  EXPECT_EQ(names("Subject To\n x >= 1\n c0: y >= 2\n c0: y >= 3\nEnd"),
            "error: duplicate constraint name: c0, LP text at 4:2");
  // The given c1 at position 1 does not shift the others: position 2 still gets c2.
  EXPECT_EQ(names("Subject To\n x >= 1\n c1: y >= 2\n x >= 3\nEnd"), "c0 c1 c2 ");
}

// Texts whose reading depended on how much of a number the reader took.
TEST(LpReaderTest, AGroupIsHalvedByAWholeNumberEqualToTwo) {
  // [ 4 x * y ] / 2 halves to x*y:2, the reference for every way of writing the divisor.
  const std::string halved = read("Minimize\n obj: [ 4 x * y ] / 2\nEnd");
  EXPECT_EQ(halved,
            "model unnamed Min\nvar 0 x Real [0, U]\nvar 1 y Real [0, U]\n"
            "objective 0;; x*y:2\n");
  // Each of these divisors has the value 2 and halves the group exactly as 2 does. The Messages
  // suite refuses / 3 and / 2.5.
  for (const char* divisor : {"2.0", "2e0", "2.", "2.000", "0.2e1", "20e-1"})
    EXPECT_EQ(read(std::string("Minimize\n obj: [ 4 x * y ] / ") + divisor + "\nEnd"), halved)
        << divisor;
  // In a constraint the halved group goes into the quadratic part of the row: x*y:2 >= 1.
  EXPECT_EQ(read("Subject To\n c1: [ 4 x * y ] / 2.0 >= 1\nEnd"),
            "model unnamed Min\nvar 0 x Real [0, U]\nvar 1 y Real [0, U]\n"
            "objective 0;; -\nconstraint c1 0;; x*y:2 >= 1\n");
}

TEST(LpReaderTest, ConstraintComparatorsAndNames) {
  // "==" reads as "=", and a strict "<" or ">" reads as "<=" or ">=". The unnamed fourth
  // constraint, at position 3, becomes c3. Bounds refuses a lone "x < 5", as tested below.
  EXPECT_EQ(read("Subject To\n a: x == 1\n b: x < 2\n c: x > 3\n x = 4\nEnd"),
            "model unnamed Min\nvar 0 x Real [0, U]\nobjective 0;; -\n"
            "constraint a 0; x:1; - == 1\n"
            "constraint b 0; x:1; - <= 2\n"
            "constraint c 0; x:1; - >= 3\n"
            "constraint c3 0; x:1; - == 4\n");
}

TEST(LpReaderTest, ObjectiveSense) {
  // An empty maximise section leaves the sense; a later empty minimise section keeps Max.
  EXPECT_EQ(read("Maximize\nSubject To\n c: x <= 1\nEnd").substr(0, 20), "model unnamed Min\nva");
  // Only the dump's first line matters here, compared through its first 20 characters.
  EXPECT_EQ(read("Maximize\n obj: x\nMinimize\nEnd").substr(0, 20), "model unnamed Max\nva");
}

TEST(LpReaderTest, ALabelWithNothingAfterItBeforeAHeaderIsTheZeroObjective) {
  // The model these texts give when minimising: the zero objective, with x coming from the
  // constraint alone.
  const std::string min_model =
      "model unnamed Min\nvar 0 x Real [0, U]\nobjective 0;; -\nconstraint c 0; x:1; - <= 1\n";
  // The Max model is the same dump with its first 17 characters, "model unnamed Min", replaced.
  const std::string max_model = "model unnamed Max" + min_model.substr(17);
  // The reference member lets every case point at one of the two strings above.
  const struct {
    const char* text;
    const std::string& model;
  } cases[] = {
      // As other tools write a model without objective.
      {"\\ written by another tool\nmin\n obj: \nst\n c: +1 x <= 1\nend\n", min_model},
      {"Maximize\n obj:\nSubject To\n c: x <= 1\nEnd", max_model},
      {"Maximize\n obj: \\ nothing to gain\n\n\\ a comment\n\nSubject To\n c: x <= 1\nEnd",
       max_model},
      {"Maximize\n :\nSubject To\n c: x <= 1\nEnd", max_model},
      {"Subject To\n c: x <= 1\nMaximize\n obj:\nEnd", max_model},
  };
  // The short headers min, st and end read like their long forms. The zero objective comes from a
  // label with a trailing space, a bare label, one followed by a comment and by blank and comment
  // lines, a bare colon, or an objective section placed after the constraints.
  for (const auto& c : cases) EXPECT_EQ(read(c.text), c.model) << c.text;
  // Before a header of any section, END included.
  EXPECT_EQ(read("Maximize\n obj:\nBounds\n x <= 2\nEnd"),
            "model unnamed Max\nvar 0 x Real [0, 2]\nobjective 0;; -\n");
  // With End right after the label, the model holds no variables at all.
  EXPECT_EQ(read("Maximize\n obj:\nEnd"), "model unnamed Max\nobjective 0;; -\n");
}

TEST(LpReaderTest, ProblemNameComments) {
  // The name is the rest of the comment after "Problem name:", spaces kept, up to any further
  // colon, so "a:b" gives a.
  EXPECT_EQ(read("\\ Problem name: my model\nEnd").substr(0, 20), "model my model Min\no");
  EXPECT_EQ(read("\\ Problem name: a:b\nEnd").substr(0, 14), "model a Min\nob");
  // A later name comment replaces an earlier one, and its key matches in any case.
  EXPECT_EQ(read("\\ Problem name: a\n\\ PROBLEM NAME: b\nEnd").substr(0, 14), "model b Min\nob");
  // Comments without the key and its colon leave the model unnamed.
  EXPECT_EQ(read("\\ Model m\n\\ problem name without colon\nEnd").substr(0, 20),
            "model unnamed Min\nob");
  // Inline comments are cut; a line that was only a comment is skipped.
  EXPECT_EQ(read("Minimize \\ sense\n x \\ term\nEnd"), read("Minimize\n x\nEnd"));
}

TEST(LpReaderTest, Bounds) {
  // Each line changes only the bounds it names, starting from the default [0, U]. "a <= 4" keeps
  // lower 0, and "c = 2" fixes both. "free" clears both, so "e <= 5" after it keeps lower U, while
  // "f free" after an upper bound clears that bound too. "g >= -inf" frees only the lower bound.
  // -Infinity and +INF read as infinite in any case.
  EXPECT_EQ(read("Bounds\n"
                 " a <= 4\n"
                 " -3 <= b <= 7.5\n"
                 " c = 2\n"
                 " d free\n"
                 " e free\n"
                 " e <= 5\n"
                 " f <= 5\n"
                 " f free\n"
                 " g >= -inf\n"
                 " -Infinity <= h <= +INF\n"
                 "End"),
            "model unnamed Min\n"
            "var 0 a Real [0, 4]\n"
            "var 1 b Real [-3, 7.5]\n"
            "var 2 c Real [2, 2]\n"
            "var 3 d Real [U, U]\n"
            "var 4 e Real [U, 5]\n"
            "var 5 f Real [U, U]\n"
            "var 6 g Real [U, U]\n"
            "var 7 h Real [U, U]\n"
            "objective 0;; -\n");
}

TEST(LpReaderTest, FreeIsAKeywordOnlyAsTheWordAfterTheName) {
  struct Case {
    const char* line;
    const char* variable;
  };
  // free is a keyword only as the word after the name, in any case. As the name itself, or inside
  // a longer name, it is an ordinary name with the bounds written.
  const Case cases[] = {
      {"x free", "var 0 x Real [U, U]"},
      {"x FREE", "var 0 x Real [U, U]"},
      {"x fReE", "var 0 x Real [U, U]"},
      {"free free", "var 0 free Real [U, U]"},
      {"carefree >= 0", "var 0 carefree Real [0, U]"},
      {"0 <= x1free <= 10", "var 0 x1free Real [0, 10]"},
      {"FREEDOM <= 3", "var 0 FREEDOM Real [0, 3]"},
      {"-inf <= free_x <= -2", "var 0 free_x Real [U, -2]"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(read(std::string("Bounds\n ") + c.line + "\nEnd"),
              std::string("model unnamed Min\n") + c.variable + "\nobjective 0;; -\n")
        << c.line;
  }
  // A third word after free makes no bound, and the line is refused at its start, 2:2.
  EXPECT_EQ(read("Bounds\n x free now\nEnd"),
            "error: translation error: unexpected bounds entry: x free now, LP text at 2:2");
}

TEST(LpReaderTest, BinaryAndIntegerMarks) {
  // Variables sort as b, i, x, y. Binaries wins over Generals for b, the binary mark turns y's
  // free bounds into [0, 1] and keeps x's upper 1, and i keeps the default lower 0. The Messages
  // suite refuses binary bounds outside [0, 1].
  EXPECT_EQ(read("Bounds\n x <= 1\n y free\nGenerals\n i\n b\nBinaries\n b\n x\n y\nEnd"),
            "model unnamed Min\n"
            "var 0 b Binary [0, 1]\n"
            "var 1 i Integer [0, U]\n"
            "var 2 x Binary [0, 1]\n"
            "var 3 y Binary [0, 1]\n"
            "objective 0;; -\n");
}

// Other tools write an empty semi-continuous section beside the integer one: it says nothing.
TEST(LpReaderTest, AnEmptySemiContinuousSectionReadsAsNothing) {
  const std::string expected = read("Minimize\n obj: x + y\nGenerals\n x\nEnd");
  // An empty semi-continuous section reads as the model without it. This holds under any of its
  // spellings, and whether a header, a comment and a blank line, or the end of the text follows;
  // the last text also lacks End. A section holding an entry is refused in the Messages suite.
  for (const char* text : {"Minimize\n obj: x + y\nGenerals\n x\nsemi\nEnd",
                           "Minimize\n obj: x + y\nsemi\n\\ nothing\n\nGenerals\n x\nEnd",
                           "Minimize\n obj: x + y\nGenerals\n x\nSemi-Continuous\nsemis\nEnd",
                           "Minimize\n obj: x + y\nGenerals\n x\nsemi"})
    EXPECT_EQ(read(text), expected) << text;
}

// An integer bound within 2^-52 of a whole value is that value.
TEST(LpReaderTest, IntegerBoundsNearlyWholeAreWhole) {
  // 1e-20 and -1e-300 both lie that close to 0, so x's upper bound and y's lower bound read as
  // exactly 0.
  EXPECT_EQ(read("Bounds\n x <= 1e-20\n -1e-300 <= y <= 3\nGenerals\n x y\nEnd"),
            "model unnamed Min\nvar 0 x Integer [0, 0]\nvar 1 y Integer [0, 3]\n"
            "objective 0;; -\n");
}

// The dump writes 1e-06 as 0.000001 and 2.5E+2 as 250; an upper-case E also marks an exponent.
TEST(LpReaderTest, ExponentNumbersAreNumbers) {
  // Not 1·e − 6·x: a number in exponent form, and no variable e.
  EXPECT_EQ(read("Minimize\n obj: 1e-06 x + 2.5E+2 y\nEnd"),
            "model unnamed Min\nvar 0 x Real [0, U]\nvar 1 y Real [0, U]\n"
            "objective 0; x:0.000001 y:250; -\n");
}

TEST(LpReaderTest, CrLfLineEnds) {
  // CR LF line ends read exactly as LF ones, the trailing one included.
  EXPECT_EQ(read("Minimize\r\n obj: x\r\nSubject To\r\n c1: x >= 1\r\nEnd\r\n"),
            read("Minimize\n obj: x\nSubject To\n c1: x >= 1\nEnd\n"));
}

TEST(LpReaderTest, ConstantsMoveToTheRightSide) {
  // The constant 2 on the left moves to the right side: 5 - 2 = 3, and the row's offset stays 0.
  EXPECT_EQ(read("Subject To\n c1: x + 2 <= 5\nEnd"),
            "model unnamed Min\nvar 0 x Real [0, U]\nobjective 0;; -\n"
            "constraint c1 0; x:1; - <= 3\n");
}

// Parentheses nest, and a halved group halves all it holds, parentheses in it too.
TEST(LpReaderTest, ParenthesesNestInsideHalvedGroups) {
  // Traced: the halved group is (2xz + 2yz - 4w²) / 2, which gives x*z:1, y*z:1 and w*w:-2. ( ( x
  // ) y + 1 ) 3 adds 3xy and 3, which gives x*y:3 and the offset 3.
  EXPECT_EQ(read("Minimize\n obj: [ 2 ( x + y ) * z - 4 w ^ 2 ] / 2 + ( ( x ) y + 1 ) 3\nEnd"),
            "model unnamed Min\nvar 0 w Real [0, U]\nvar 1 x Real [0, U]\nvar 2 y Real [0, U]\n"
            "var 3 z Real [0, U]\nobjective 3;; w*w:-2 x*y:3 x*z:1 y*z:1\n");
}

// An empty group that stands as a term of its own reads as nothing, as other readers read it.
TEST(LpReaderTest, AnEmptyGroupAloneReadsAsNothing) {
  // A bare "[ ]", halved or not, in the objective or in a constraint, reads as if absent. A factor
  // beside one is refused in the EmptyGroups suite.
  EXPECT_EQ(read("Minimize\n obj: y + [ ] - [ ] / 2\nSubject To\n c: [ ] + y >= 1\nEnd"),
            read("Minimize\n obj: y\nSubject To\n c: y >= 1\nEnd"));
}

// Each character that does not show, at every place of a text that reads: every refusal shows it
// by its code with its place, whatever part of the text it stands in, a header word or a
// constraint name too.
TEST(LpReaderTest, EveryRefusalShowsTheCharacterThatDoesNotShow) {
  // kText holds every section, a halved quadratic group, a constraint whose comparator is on its
  // next line, and each kind of bound, so the places tried cover each kind of line the reader
  // meets.
  constexpr std::string_view kText =
      "\\ Problem name: p\n"
      "Minimize\n"
      " obj: 2 x + 3 y - [ x ^ 2 + 4 x * y ] / 2 + 1\n"
      "Subject To\n"
      " c1: x + y >= 1\n"
      " c2: 2 x - z\n"
      "   <= 4\n"
      " c3: [ x * z ] - b = -1.5\n"
      "Bounds\n"
      " 0 <= x <= 10\n"
      " y <= 8\n"
      " z >= -2\n"
      " w = 3\n"
      " v free\n"
      "Generals\n"
      " y\n"
      "Binaries\n"
      " b\n"
      "End\n";
  // The text must read as it stands, so any refusal met below comes from the character placed into
  // it.
  ASSERT_TRUE(read_lp(kText));
  EXPECT_TRUE(translate_testing::every_code_placed_by(
      kText, [](std::string_view text) { return read_lp(text); }));
}

// Blanks that do not show, and a plain space, between a "<" or ">" and its "=": Bounds refuses
// the sign as Subject To does, placed at it, or at the character after it that does not show,
// shown by its code.
TEST(LpReaderTest, ASignApartFromItsEqualsIsRefusedInBoundsAsInConstraints) {
  for (const std::string_view op : {"<", ">"}) {
    // Tab, U+00A0, U+3000, U+0085, vertical tab, U+200B and U+00AD do not show; the plain space is
    // the control case.
    for (const std::string_view blank :
         {"\t", "\u00a0", "\u3000", "\u0085", "\x0b", "\u200b", "\u00ad", " "}) {
      const std::string line = std::string(op) + std::string(blank) + "= 4";
      // The place of the sign in a line that starts with `lead`.
      const auto refused = [&](size_t column) {
        std::string message = "error: translation error: Unexpected character: " + std::string(op) +
                              ", LP text at 4:" + std::to_string(column);
        if (blank != " ")
          message = message.substr(0, message.size() - std::to_string(column).size()) +
                    std::to_string(column + 1) + ": '" + quoted(blank) + "' follows it";
        return message;
      };
      // In the Bounds line " x < ..." the sign is the fourth character; in the Subject To line "
      // c: x < ..." it is the seventh.
      EXPECT_EQ(read("Minimize\n obj: x\nBounds\n x " + line + "\nEnd"), refused(4)) << line;
      EXPECT_EQ(read("Minimize\n obj: x\nSubject To\n c: x " + line + "\nEnd"), refused(7)) << line;
    }
  }
  // Only where no "<=" or ">=" is: these read as they did.
  EXPECT_EQ(read("Bounds\n x < 5\nEnd"),
            "error: translation error: unexpected bounds entry: x < 5, LP text at 2:2");
  // "0 < x <= 5" still reads, its "<" taken as "<=", giving lower 0 and upper 5, because the line
  // holds a "<=". A lone "x < 5" is refused as a bounds entry.
  EXPECT_EQ(read("Bounds\n 0 < x <= 5\nEnd"),
            "model unnamed Min\nvar 0 x Real [0, 5]\nobjective 0;; -\n");
}

// A header word broken by a character that does not show, white space within the word or in
// place of its blank, is named as the header it looks like, whatever the refusal it leads to.
TEST(LpReaderTest, AHeaderWordBrokenByACharacterThatDoesNotShowIsNamed) {
  // A blank inside "Subject" makes the line no header. The constraint line after it then reads as
  // a second objective line and is refused at 4:2. The note names the broken line, placed at the
  // blank, column 4 after "Sub".
  for (const std::string_view blank : {"\t", "\u00a0", "\u3000", "\u0085", "\x0b", "\x0c"}) {
    EXPECT_EQ(read("Minimize\n obj: x\nSub" + std::string(blank) + "ject To\n c: x >= 1\nEnd"),
              "error: translation error: Multiple objectives found in LP file. Only a single "
              "objective is supported., LP text at 4:2; 'Sub" +
                  quoted(blank) +
                  "ject To' at 3:4 holds an invisible character, so it is no header")
        << quoted(blank);
  }
  // U+200B in place of the space between the words is placed at 3:8, after the seven letters of
  // Subject.
  EXPECT_EQ(read("Minimize\n obj: x\nSubject\u200bTo\n c: x >= 1\nEnd"),
            "error: translation error: Multiple objectives found in LP file. Only a single "
            "objective is supported., LP text at 4:2; 'Subject{U+200B}To' at 3:8 holds an "
            "invisible character, so it is no header");
  // Other headers broken by such a character. The note is placed at the character, one column past
  // the letters before it, as 3:5 after "Mini" or 5:2 after "E".
  const std::pair<const char*, const char*> cases[] = {
      {"Subject To\n c: x >= 1\nMini\tmize\n obj: x\nEnd", "'Mini{U+0009}mize' at 3:5"},
      {"Minimize\n obj: x\nSubject To\n c: x >= 1\nBou\u00a0nds\n x <= 4\nEnd",
       "'Bou{U+00A0}nds' at 5:4"},
      {"Minimize\n obj: x\nGene\u3000rals\n x\nEnd", "'Gene{U+3000}rals' at 3:5"},
      {"Minimize\n obj: x\nBina\u0085ries\n x\nEnd", "'Bina{U+0085}ries' at 3:5"},
      {"Minimize\n obj: x\nBinaries\n x\nE\x0bnd\n", "'E{U+000B}nd' at 5:2"},
  };
  for (const auto& [text, header] : cases) {
    const std::string message = read(text);
    // Only the note's ending is checked, because the refusal before it differs from case to case.
    EXPECT_TRUE(message.ends_with("; " + std::string(header) +
                                  " holds an invisible character, so it is no header"))
        << message;
  }
}

// A constraint name holding a control character (HiGHS refuses the line, the writer the name) is
// refused where the text gives it, placed at that character. Other names the writer refuses, as
// HiGHS reads them otherwise, read as they stand.
TEST(LpReaderTest, AConstraintNameHoldingAControlCharacterIsRefusedWhereItIsRead) {
  using namespace std::string_view_literals;
  // Builds a model whose only constraint bears the given name.
  const auto text = [](std::string_view name) {
    return "Minimize\n obj: x\nSubject To\n " + std::string(name) + ": x >= 1\nEnd";
  };
  // The sv literals keep the NUL in "c\0001" inside the view. The split literals stop \x0b and
  // \x1f from taking the following 1 as another hex digit.
  for (const std::string_view name : {"c\t1"sv, "c\0001"sv, "c\r1"sv,
                                      "c\x0b"
                                      "1"sv,
                                      "c\x1f"
                                      "1"sv}) {
    // The place 4:3 is the control character itself, after the indent and "c".
    EXPECT_EQ(read(text(name)), "error: translation error: Invalid constraint name '" +
                                    quoted(name) +
                                    "', LP text at 4:3: an LP constraint name holds no control "
                                    "character")
        << quoted(name);
  }
  // A space, a "<", U+00A0, U+200B and DEL inside a name still read, and the constraint is stored
  // under that exact name.
  for (const std::string_view name : {"st k2"sv, "a<b"sv, "c\u00a01"sv, "c\u200b1"sv,
                                      "c\x7f"
                                      "1"sv}) {
    const auto model = read_lp(text(name));
    ASSERT_TRUE(model) << quoted(name);
    EXPECT_TRUE(model->constraints.data.contains(name)) << quoted(name);
  }
}

// One refused text, with its expected error kind and full displayed message.
struct ErrorCase {
  const char* text;
  ErrorKind kind;
  const char* message;
};

// GoogleTest uses this PrintTo when it prints a parameter; only the text is passed on, to
// print_escaped.
void PrintTo(const ErrorCase& c, std::ostream* os) { translate_testing::print_escaped(c.text, os); }

class LpReaderErrorTest : public testing::TestWithParam<ErrorCase> {};

// Every case must be refused, with both the kind and the whole displayed message matching.
TEST_P(LpReaderErrorTest, FailsWithItsMessage) {
  const auto model = read_lp(GetParam().text);
  ASSERT_FALSE(model) << GetParam().text;
  EXPECT_EQ(model.error().kind(), GetParam().kind);
  EXPECT_EQ(model.error().display(), GetParam().message);
}

// Most cases in the suites below expect a translation error; the others name their kind in full.
constexpr ErrorKind kT = ErrorKind::Translation;

// A bracket against a name is refused with the name, one that closes nothing with its place,
// alone, inside and across halved groups and lines; every refusal of an expression gives its
// place, and its cause after it.
INSTANTIATE_TEST_SUITE_P(
    Expressions, LpReaderErrorTest,
    testing::Values(
        ErrorCase{"Minimize\n obj: 2 x) + y\nEnd", kT,
                  "translation error: Invalid name in LP expression: 'x)' (names hold letters, "
                  "digits and '_' only), LP text at 2:9"},
        ErrorCase{"Minimize\n obj: 2 x)z + y\nEnd", kT,
                  "translation error: Invalid name in LP expression: 'x)z' (names hold letters, "
                  "digits and '_' only), LP text at 2:9"},
        ErrorCase{"Minimize\n obj: x]z\nEnd", kT,
                  "translation error: Invalid name in LP expression: 'x]z' (names hold letters, "
                  "digits and '_' only), LP text at 2:7"},
        ErrorCase{"Minimize\n obj: [ 2 x) * y - 1 z ^ 2 ] / 2\nEnd", kT,
                  "translation error: Invalid name in LP expression: 'x)' (names hold letters, "
                  "digits and '_' only), LP text at 2:11"},
        ErrorCase{"Subject To\n c1: [ 2 x * y ]z <= 1\nEnd", kT,
                  "translation error: Invalid name in LP expression: ']z' (names hold letters, "
                  "digits and '_' only), LP text at 2:16"},
        ErrorCase{"Subject To\n c1: 2 (x + y) <= 1\nEnd", kT,
                  "translation error: Invalid name in LP expression: '(x' (names hold letters, "
                  "digits and '_' only), LP text at 2:8"},
        ErrorCase{"Subject To\n c: x + y ) >= 1\nEnd", kT,
                  "translation error: Unexpected character: ), LP text at 2:11: it closes no '('"},
        ErrorCase{"Minimize\n obj: [ x * y ] / 2\n ] + z\nEnd", kT,
                  "translation error: Unexpected character: ], LP text at 3:2: it closes no '['"},
        ErrorCase{"Minimize\n obj: [ x * y\n ) ] / 2\nEnd", kT,
                  "translation error: Unexpected character: ), LP text at 3:2: it closes no '('"},
        ErrorCase{"Minimize\n obj: [ x * ( y ] / 2 )\nEnd", kT,
                  "translation error: Unexpected character: ), LP text at 2:23: it closes no '('"},
        ErrorCase{"Minimize\n obj: [ x + y ) z\nEnd", kT,
                  "translation error: Unexpected character: ), LP text at 2:15: it closes no "
                  "'(', and a '[' is closed by ']'"},
        // Division and powers.
        ErrorCase{"Minimize\n obj: [ x ^ 2 ] / 2 / 2\nEnd", kT,
                  "translation error: Unexpected character: /, LP text at 2:21: '[ ... ] / 2' "
                  "halves a group, and no other division is read"},
        ErrorCase{"Minimize\n obj: x ^ -2\nEnd", kT,
                  "translation error: expected a number after the caret (^) symbol, LP text at "
                  "2:9: '-' follows it, and an exponent is a number written without a sign"},
        ErrorCase{"Minimize\n obj: x ^ +2\nEnd", kT,
                  "translation error: expected a number after the caret (^) symbol, LP text at "
                  "2:9: '+' follows it, and an exponent is a number written without a sign"},
        ErrorCase{"Subject To\n c1: 2 ^ -1 x >= 1\nEnd", kT,
                  "translation error: expected a number after the caret (^) symbol, LP text at "
                  "2:8: '-' follows it, and an exponent is a number written without a sign"},
        ErrorCase{"Minimize\n obj: x ^ * 2\nEnd", kT,
                  "translation error: expected a number after the caret (^) symbol, LP text at "
                  "2:9: '*' follows it"},
        ErrorCase{"Minimize\n obj: y + x ^\nEnd", kT,
                  "translation error: expected a number after the caret (^) symbol, LP text at "
                  "2:13: nothing follows it"},
        ErrorCase{"Minimize\n obj: x ^ 1\nEnd", kT,
                  "translation error: LP files do not support powering a variable with a power "
                  "!= 2.0, is '1' a number after the caret (^) symbol, LP text at 2:11"},
        ErrorCase{"Subject To\n c1: [ x *\n y ^ 3 ] <= 1\nEnd", kT,
                  "translation error: LP files do not support powering a variable with a power "
                  "!= 2.0, is '3' a number after the caret (^) symbol, LP text at 3:6"},
        // Numbers and names.
        ErrorCase{"Minimize\n obj: 1e5.5 x\nEnd", kT,
                  "translation error: Invalid number: 1e5.5, LP text at 2:7: a number holds one "
                  "point at most, and none after its exponent"},
        ErrorCase{"Minimize\n obj: 1.0D+01 x\nEnd", kT,
                  "translation error: Invalid number: 1.0D+01, LP text at 2:7: an exponent is "
                  "written with 'e', not 'D'"},
        ErrorCase{"Subject To\n _C1: __dummy = 0\nEnd", kT,
                  "translation error: Invalid name in LP expression: '__dummy' (names start with "
                  "a letter), LP text at 2:7"},
        ErrorCase{"Minimize\n obj: 2 x.1\nEnd", kT,
                  "translation error: Invalid name in LP expression: 'x.1' (names hold letters, "
                  "digits and '_' only), LP text at 2:9"},
        ErrorCase{"Minimize\n obj: 3 x\n + y\u200b\nEnd", kT,
                  "translation error: Unexpected character: {U+200B}, LP text at 3:5"},
        ErrorCase{"Minimize\n obj: 3 x \u20ac\nEnd", kT,
                  "translation error: Unexpected character: \u20ac, LP text at 2:11"}));

// A bare label is the zero objective only where a header follows; anywhere else it is refused as
// an unsupported section. Text without End is refused as the unexpected rest, its lines joined as
// read and placed at the first. Bounds are refused by part count, by value (inf as an upper-side
// value, nan, a name), by a number written first in a two-part bound, and by binary or integer
// marks they break.
INSTANTIATE_TEST_SUITE_P(
    Messages, LpReaderErrorTest,
    testing::Values(
        ErrorCase{"Minimize\n obj: x\n obj2: y\nEnd", kT,
                  "translation error: Multiple objectives found in LP file. Only a single "
                  "objective is supported., LP text at 3:2"},
        ErrorCase{"Minimize\n x\nSubject To\n c: x <= 1\nMaximize\n y\nEnd", kT,
                  "translation error: Multiple objectives found in LP file. Only a single "
                  "objective is supported., LP text at 6:2"},
        ErrorCase{"Minimize:\n x\nEnd", kT,
                  "translation error: Unsupported section 'Minimize:', LP text at 1:1"},
        ErrorCase{"Subject To\n c1:\n x <= 1\nEnd", kT,
                  "translation error: Unsupported section 'c1:', LP text at 2:2"},
        ErrorCase{"SOS \\ sets\nEnd", kT,
                  "translation error: Unsupported section 'SOS', LP text at 1:1"},
        ErrorCase{"Minimize\n x\nSemi-continuous\n x\nEnd", kT,
                  "translation error: Unsupported section 'Semi-continuous', LP text at 3:1"},
        ErrorCase{"Minimize\n x\nsemis\n x\nEnd", kT,
                  "translation error: Unsupported section 'semis', LP text at 3:1"},
        ErrorCase{"Minimize\n x\nGenerals\n x\nsemi\n x 2\nEnd", kT,
                  "translation error: Unsupported section 'semi', LP text at 5:1"},
        ErrorCase{"Subject To\n c1: x <= 1\n", kT,
                  "translation error: unexpected rest in LP file: \n c1: x <= 1, LP text at 2:2"},
        ErrorCase{"Minimize\n x", kT,
                  "translation error: unexpected rest in LP file:  x, LP text at 2:2"},
        // A constraint cut off before its comparator, alone or after complete ones.
        ErrorCase{"Minimize\n x\nSubject To\n c1: x +", kT,
                  "translation error: unexpected rest in LP file:  c1: x +, LP text at 4:2"},
        ErrorCase{"Subject To\n c1: x <= 1\n c2: x\n + y", kT,
                  "translation error: unexpected rest in LP file: \n c1: x <= 1 c2: x + y, LP text "
                  "at 2:2"},
        ErrorCase{"Subject To\n c1: x + y\nEnd", kT,
                  "translation error: No comparison operator found in constraint: c1: x + y, LP "
                  "text at 2:2"},
        ErrorCase{"Subject To\n c1: x =< 3\nEnd", kT,
                  "translation error: Invalid RHS value '< 3' for constraint 'c1: x =< 3', LP text "
                  "at 2:2"},
        ErrorCase{"Subject To\n c1: 0 <= x <= 3\nEnd", kT,
                  "translation error: Invalid RHS value ' x <= 3' for constraint 'c1: 0 <= x <= "
                  "3', LP text at 2:2"},
        ErrorCase{"Subject To\n c1: x <= y\nEnd", kT,
                  "translation error: Invalid RHS value ' y' for constraint 'c1: x <= y', LP text "
                  "at 2:2"},
        // A constraint whose number no line gives is refused as it stands, wherever it stands.
        ErrorCase{"Subject To\n c1: x + y <=\n c2: x >= 1\nEnd", kT,
                  "translation error: Invalid RHS value '' for constraint 'c1: x + y <=', LP text "
                  "at 2:2"},
        ErrorCase{"Subject To\n c0: x >= 1\n c1: x + y <=\nEnd", kT,
                  "translation error: Invalid RHS value '' for constraint 'c1: x + y <=', LP text "
                  "at 3:2"},
        // A line that is no right side stays the start of a constraint of its own; cut off
        // before its comparator, it joins the line before at the next header, as it did.
        ErrorCase{"Subject To\n c1: x + y <=\n 5 + z\n c2: x >= 1\nEnd", kT,
                  "translation error: Invalid RHS value '' for constraint 'c1: x + y <=', LP text "
                  "at 2:2"},
        ErrorCase{"Subject To\n c1: x + y <=\n 5 + z\nEnd", kT,
                  "translation error: Invalid RHS value '  5 + z' for constraint 'c1: x + y <=  "
                  "5 + z', LP text at 2:2"},
        ErrorCase{"Subject To\n c1: x + y <=\n -\n c2: x >= 1\nEnd", kT,
                  "translation error: Invalid RHS value ' -' for constraint 'c1: x + y <= -', LP "
                  "text at 2:2"},
        ErrorCase{"Subject To\n c1: x + y <= -\n -1 <= y\nEnd", kT,
                  "translation error: Invalid RHS value ' -' for constraint 'c1: x + y <= -', LP "
                  "text at 2:2"},
        ErrorCase{"Subject To\n c1: x <= - - 1\nEnd", kT,
                  "translation error: Invalid RHS value ' - - 1' for constraint 'c1: x <= - - 1', "
                  "LP text at 2:2"},
        ErrorCase{"Subject To\n c1: x <= -\u200b1\nEnd", kT,
                  "translation error: Invalid RHS value ' -{U+200B}1' for constraint 'c1: x <= "
                  "-{U+200B}1', LP text at 2:12"},
        ErrorCase{"Subject To\n c0: x >= 1\n c1: x + y <=", kT,
                  "translation error: unexpected rest in LP file: \n c0: x >= 1\n c1: x + y <=, "
                  "LP text at 2:2"},
        ErrorCase{"Bounds\n 0 <= x <= 3 <= 4\nEnd", kT,
                  "translation error: invalid bounds with '4' parts, expected '2' or '3': 0 <= x "
                  "<= 3 <= 4, LP text at 2:2"},
        ErrorCase{"Bounds\n x >= 1 >= 2\nEnd", kT,
                  "translation error: invalid bounds with '3' parts, expected '2': x >= 1 >= 2, LP "
                  "text at 2:2"},
        ErrorCase{"Bounds\n x = 1 = 2\nEnd", kT,
                  "translation error: invalid bounds with '3' parts, expected '2': x = 1 = 2, LP "
                  "text at 2:2"},
        ErrorCase{"Bounds\n x < 5\nEnd", kT,
                  "translation error: unexpected bounds entry: x < 5, LP text at 2:2"},
        ErrorCase{"Bounds\n x <= abc\nEnd", kT,
                  "translation error: invalid bound value 'abc': x <= abc, LP text at 2:7"},
        ErrorCase{"Bounds\n x >= inf\nEnd", kT,
                  "translation error: invalid bound value 'inf': x >= inf, LP text at 2:7"},
        ErrorCase{
            "Bounds\n -inf <= x <= -inf\nEnd", kT,
            "translation error: invalid bound value '-inf': -inf <= x <= -inf, LP text at 2:15"},
        ErrorCase{"Bounds\n x = nan\nEnd", kT,
                  "translation error: invalid bound value 'nan': x = nan, LP text at 2:6"},
        ErrorCase{"Bounds\n x >= 1\nBinaries\n x\nEnd", kT,
                  "translation error: Invalid lower bound for binary variable 'x'. Is 1, expected "
                  "0, LP text at 2:7"},
        ErrorCase{"Bounds\n x <= 2\nBinaries\n x\nEnd", kT,
                  "translation error: Invalid upper bound for binary variable 'x'. Is 2, expected "
                  "1, LP text at 2:7"},
        ErrorCase{"Bounds\n x <= 2.5\nGenerals\n x\nEnd", kT,
                  "translation error: Invalid bound for variable 'x'. Is 2.5, expected integer, LP "
                  "text at 2:7"},
        ErrorCase{"Bounds\n x >= -2.5\nGenerals\n x\nEnd", kT,
                  "translation error: Invalid bound for variable 'x'. Is -2.5, expected integer, "
                  "LP text at 2:7"},
        // A label with nothing after it is the zero objective only where a header follows.
        ErrorCase{"Minimize\n obj:\n x + y\nEnd", kT,
                  "translation error: Unsupported section 'obj:', LP text at 2:2"},
        ErrorCase{"Minimize\n obj:\n\\ a comment\n c1:\nEnd", kT,
                  "translation error: Unsupported section 'obj:', LP text at 2:2"},
        ErrorCase{"Minimize\n obj: ", kT,
                  "translation error: Unsupported section 'obj:', LP text at 2:2"},
        ErrorCase{"Minimize\n x\n obj:\nEnd", kT,
                  "translation error: Unsupported section 'obj:', LP text at 3:2"},
        ErrorCase{"Minimize\n obj: x\n obj2:\nEnd", kT,
                  "translation error: Unsupported section 'obj2:', LP text at 3:2"},
        ErrorCase{"Minimize\n a:b:\nEnd", kT,
                  "translation error: Unsupported section 'a:b:', LP text at 2:2"},
        ErrorCase{"Minimize\n obj:\nMaximize\n obj2: x\nEnd", kT,
                  "translation error: Multiple objectives found in LP file. Only a single "
                  "objective is supported., LP text at 4:2"},
        ErrorCase{"Minimize\n x\nMaximize\n obj:\nEnd", kT,
                  "translation error: Multiple objectives found in LP file. Only a single "
                  "objective is supported., LP text at 4:2"},
        // A character that does not show is named by its code and its place.
        ErrorCase{"Minimize\n x\ty\nEnd", kT,
                  "translation error: Unexpected character: {U+0009}, LP text at 2:3"},
        ErrorCase{"\xEF\xBB\xBFMinimize\r\n x\ty\r\nEnd", kT,
                  "translation error: Unexpected character: {U+0009}, LP text at 2:3"},
        ErrorCase{"Minimize\n obj: x +\n y\u00a0+ z\nEnd", kT,
                  "translation error: Unexpected character: {U+00A0}, LP text at 3:3"},
        ErrorCase{"Minimize\n [ x\t* y ] / 2\nEnd", kT,
                  "translation error: Unexpected character: {U+0009}, LP text at 2:5"},
        ErrorCase{"Subject To\n c1: x <= 1\n c2: x\u200b+ y >= 2\nEnd", kT,
                  "translation error: Unexpected character: {U+200B}, LP text at 3:7"},
        ErrorCase{"Subject To\n c1: x\n + y\t+ z\n <= 3\nEnd", kT,
                  "translation error: Unexpected character: {U+0009}, LP text at 3:5"},
        ErrorCase{"Subject To\n c: \u00e9\t<= 1 <= 2\nEnd", kT,
                  "translation error: Unexpected character: {U+0009}, LP text at 2:6"},
        ErrorCase{"Subject To\n c: x \\ a comment\n\n + y\n +\x7fz >= 1\nEnd", kT,
                  "translation error: Unexpected character: {U+007F}, LP text at 5:3"},
        ErrorCase{"Minimize\n [ 4 x * y ] / 3\nEnd", kT,
                  "translation error: Unexpected character: /, LP text at 2:14: '[ ... ] / 2' "
                  "halves a group, and no other division is read"},
        ErrorCase{"Subject To\n c1: x\n + [ 4 x * y ]\n / 2.5 >= 1\nEnd", kT,
                  "translation error: Unexpected character: /, LP text at 4:2: '[ ... ] / 2' "
                  "halves a group, and no other division is read"},
        ErrorCase{"Minimize\n obj: 1e5.5 x\nEnd", kT,
                  "translation error: Invalid number: 1e5.5, LP text at 2:7: a number holds one "
                  "point at most, and none after its exponent"},
        ErrorCase{"Subject To\n c1: x + 2.5.1 y >= 1\nEnd", kT,
                  "translation error: Invalid number: 2.5.1, LP text at 2:10: a number holds one "
                  "point at most, and none after its exponent"},
        // Every quote shows a character that does not show by its code, and where it stands.
        ErrorCase{"\n\xEF\xBB\xBFMinimize\n obj: x\nEnd", kT,
                  "translation error: LP text before the first section, at 2:1: "
                  "'{U+FEFF}Minimize' is no header such as Minimize, Subject To or End"},
        // The place is that of the code, where a refusal names a line, a caret or a value.
        ErrorCase{"Ma\u200bximize\n obj: x\nEnd", kT,
                  "translation error: LP text before the first section, at 1:3: "
                  "'Ma{U+200B}ximize' is no header such as Minimize, Subject To or End"},
        ErrorCase{"Subject To\n c1: x + y <=\u0301 4\nEnd", kT,
                  "translation error: Invalid RHS value '{U+0301} 4' for constraint 'c1: x + y "
                  "<=\u0301 4', LP text at 2:14"},
        ErrorCase{"Minimize\n obj: x ^ \u0301 2\nEnd", kT,
                  "translation error: expected a number after the caret (^) symbol, LP text at "
                  "2:11: '{U+0301}' follows it"},
        ErrorCase{"Bounds\n x\u200b <= y\nEnd", kT,
                  "translation error: invalid bound value 'y': x{U+200B} <= y, LP text at 2:3"},
        ErrorCase{"Minimize\n obj: x\nSubject To\n c1: x >= 1\u200b\nEnd", kT,
                  "translation error: Invalid RHS value ' 1{U+200B}' for constraint 'c1: x >= "
                  "1{U+200B}', LP text at 4:12"},
        ErrorCase{"Subject To\n c1: x\n + y \u2060\nEnd", kT,
                  "translation error: No comparison operator found in constraint: c1: x + y "
                  "{U+2060}, LP text at 3:6"},
        ErrorCase{"Minimize\n obj: x\u0301 + y\nEnd", kT,
                  "translation error: Unexpected character: {U+0301}, LP text at 2:8"},
        ErrorCase{"Minimize\n obj: 2 x[1]\u200b\nEnd", kT,
                  "translation error: Invalid name in LP expression: 'x[1]{U+200B}' (names hold "
                  "letters, digits and '_' only), LP text at 2:13"},
        ErrorCase{"Bounds\n x <= 4\u200b\nEnd", kT,
                  "translation error: invalid bound value '4{U+200B}': x <= 4{U+200B}, LP text at "
                  "2:8"},
        ErrorCase{"Bounds\n 0 <= x <=\u00ad 4\nEnd", kT,
                  "translation error: invalid bound value '{U+00AD} 4': 0 <= x <={U+00AD} 4, LP "
                  "text at 2:11"},
        ErrorCase{"Bounds\n x = 1\x1b\nEnd", kT,
                  "translation error: invalid bound value '1{U+001B}': x = 1{U+001B}, LP text at "
                  "2:7"},
        ErrorCase{"Bounds\n x\u200bfree\nEnd", kT,
                  "translation error: unexpected bounds entry: x{U+200B}free, LP text at 2:3"},
        ErrorCase{"Minimize\n obj: x\nBounds\n x <= 1\n y\x7f <= 2", kT,
                  "translation error: unexpected rest in LP file: \nx <= 1\ny{U+007F} <= 2, LP "
                  "text at 5:3"},
        ErrorCase{"Bounds\n b\u2060 <= 2\nBinaries\n b\u2060\nEnd", kT,
                  "translation error: Invalid upper bound for binary variable 'b{U+2060}'. Is 2, "
                  "expected 1, LP text at 2:3"},
        ErrorCase{"Bounds\n i\u2060 <= 2.5\nGenerals\n i\u2060\nEnd", kT,
                  "translation error: Invalid bound for variable 'i{U+2060}'. Is 2.5, expected "
                  "integer, LP text at 2:3"},
        ErrorCase{"Subject To\n c\u200b1: x >= 1\n c\u200b1: x <= 2\nEnd",
                  ErrorKind::DuplicateConstraintName,
                  "duplicate constraint name: c{U+200B}1, LP text at 3:3"},
        ErrorCase{"Subject To\n \u200bc: x >= 1\nEnd", ErrorKind::ConstraintNameInvalid,
                  "constraint name invalid: constraint names must start with an alphabetical "
                  "character, is {U+200B}, LP text at 2:2"},
        ErrorCase{"Minimize\n 1.2.3 x\nEnd", kT,
                  "translation error: Invalid number: 1.2.3, LP text at 2:2: a number holds one "
                  "point at most, and none after its exponent"},
        ErrorCase{"Minimize\n x ^ y\nEnd", kT,
                  "translation error: expected a number after the caret (^) symbol, LP text at "
                  "2:4: 'y' follows it"},
        // A "^" that raises no number or variable is refused where it stands, as is "**".
        ErrorCase{"Minimize\n obj: [ 4 x * y ] / 2 ^ 2\nEnd", kT,
                  "translation error: Unexpected character: ^, LP text at 2:23: '[ ... ] / 2' "
                  "halves a group, and no other division is read"},
        ErrorCase{"Minimize\n obj: [ x ^ 2 ] / 2 ^ 3\nEnd", kT,
                  "translation error: Unexpected character: ^, LP text at 2:21: '[ ... ] / 2' "
                  "halves a group, and no other division is read"},
        ErrorCase{"Minimize\n obj: [ x ] ^ 2\nEnd", kT,
                  "translation error: Unexpected character: ^, LP text at 2:13: '^' raises a "
                  "number or a variable, not a group"},
        ErrorCase{"Minimize\n obj: y\n + ( x + y )\n ^ 2\nEnd", kT,
                  "translation error: Unexpected character: ^, LP text at 4:2: '^' raises a "
                  "number or a variable, not a group"},
        ErrorCase{"Minimize\n obj: x ^ 2 ^ 2\nEnd", kT,
                  "translation error: Unexpected character: ^, LP text at 2:13: '^' raises a "
                  "number or a variable, not a power"},
        ErrorCase{"Minimize\n obj: x ** 2\nEnd", kT,
                  "translation error: Unexpected character: *, LP text at 2:10: '**' is no LP "
                  "operator, a power is written '^'"},
        ErrorCase{"Subject To\n c1: x <= 1\n c2: [ x * y ] ^ 2 >= 1\nEnd", kT,
                  "translation error: Unexpected character: ^, LP text at 3:16: '^' raises a "
                  "number or a variable, not a group"},
        ErrorCase{"Subject To\n c1: 2 x\n + ^ 2 y >= 1\nEnd", kT,
                  "translation error: Unexpected character: ^, LP text at 3:4: '^' raises a "
                  "number or a variable, and none stands before it"},
        ErrorCase{"Subject To\n c1: 2 ^ 3 ^ 2 x <= 1\nEnd", kT,
                  "translation error: Unexpected character: ^, LP text at 2:12: '^' raises a "
                  "number or a variable, not a power"},
        ErrorCase{"Subject To\n c1: x **2 >= 1\nEnd", kT,
                  "translation error: Unexpected character: *, LP text at 2:9: '**' is no LP "
                  "operator, a power is written '^'"},
        ErrorCase{"Minimize\n x^3\nEnd", kT,
                  "translation error: LP files do not support powering a variable with a power != "
                  "2.0, is '3' a "
                  "number after the caret (^) symbol, LP text at 2:4"},
        ErrorCase{"Subject To\n c1: x <= 1\n c1: x >= 0\nEnd", ErrorKind::DuplicateConstraintName,
                  "duplicate constraint name: c1, LP text at 3:2"},
        // A two-part bound names the variable first.
        ErrorCase{"Bounds\n 8 <= x\nEnd", kT,
                  "translation error: invalid bound '8 <= x': a two-part bound names the "
                  "variable first, as in 'x >= 8', LP text at 2:2"},
        ErrorCase{"Bounds\n -inf <= x\nEnd", kT,
                  "translation error: invalid bound '-inf <= x': a two-part bound names the "
                  "variable first, as in 'x >= -inf', LP text at 2:2"},
        ErrorCase{"Bounds\n 8 >= x\nEnd", kT,
                  "translation error: invalid bound '8 >= x': a two-part bound names the "
                  "variable first, as in 'x <= 8', LP text at 2:2"},
        ErrorCase{"Bounds\n 2.5 = x\nEnd", kT,
                  "translation error: invalid bound '2.5 = x': a two-part bound names the "
                  "variable first, as in 'x = 2.5', LP text at 2:2"},
        ErrorCase{"Bounds\n y <= x\nEnd", kT,
                  "translation error: invalid bound value 'x': y <= x, LP text at 2:7"},
        ErrorCase{"Bounds\n 0x <= 4\nEnd", ErrorKind::VariableNameInvalid,
                  "variable name '0x' invalid: must start with an alphabetic character., LP text "
                  "at 2:2"}));

// A character that shows as nothing where the text reads on as something else than it shows:
// after a refused "/" or comparator character it is shown by its code and the refusal placed at
// it; a line that would be a header without it is named, whatever the refusal it leads to.
INSTANTIATE_TEST_SUITE_P(
    Unseen, LpReaderErrorTest,
    testing::Values(
        ErrorCase{"Minimize\n obj: [ x * y ] /\u200b 2\nEnd", kT,
                  "translation error: Unexpected character: /, LP text at 2:18: '{U+200B}' "
                  "follows it; '[ ... ] / 2' halves a group, and no other division is read"},
        ErrorCase{"Minimize\n obj: [ x * y ] / \u00ad2\nEnd", kT,
                  "translation error: Unexpected character: /, LP text at 2:19: '{U+00AD}' "
                  "follows it; '[ ... ] / 2' halves a group, and no other division is read"},
        ErrorCase{"Minimize\n obj: x /\u200b 2\nEnd", kT,
                  "translation error: Unexpected character: /, LP text at 2:10: '{U+200B}' "
                  "follows it; '[ ... ] / 2' halves a group, and no other division is read"},
        ErrorCase{"Minimize\n obj: x\nSubject To\n c: x <\u200b= 1\nEnd", kT,
                  "translation error: Unexpected character: <, LP text at 4:8: '{U+200B}' "
                  "follows it"},
        ErrorCase{"Minimize\n obj: x\nSubject To\n c: x >\u2060= 1\nEnd", kT,
                  "translation error: Unexpected character: >, LP text at 4:8: '{U+2060}' "
                  "follows it"},
        ErrorCase{"Subject To\n c: x =  \u200b<= 1\nEnd", kT,
                  "translation error: Unexpected character: =, LP text at 2:10: '{U+200B}' "
                  "follows it"},
        // Where what follows shows, the refusal stands as it was.
        ErrorCase{"Subject To\n c: x < y = 1\nEnd", kT,
                  "translation error: Unexpected character: <, LP text at 2:7"},
        ErrorCase{"Minimize\n obj: x\n\u200bSubject To\n c: x <= 1\nEnd", kT,
                  "translation error: Multiple objectives found in LP file. Only a single "
                  "objective is supported., LP text at 4:2; '{U+200B}Subject To' at 3:1 holds an "
                  "invisible character, so it is no header"},
        ErrorCase{"Subject To\n c: x - y = 1\nBoun\u00adds\n x <= 4\nEnd", kT,
                  "translation error: Unexpected character: {U+00AD}, LP text at 3:5; "
                  "'Boun{U+00AD}ds' at 3:5 holds an invisible character, so it is no header"}));

// An empty group beside a factor, and "( )" anywhere, is refused where it opens.
INSTANTIATE_TEST_SUITE_P(
    EmptyGroups, LpReaderErrorTest,
    testing::Values(
        ErrorCase{"Minimize\n obj: 3 x ( ) + y\nEnd", kT,
                  "translation error: Empty group in LP expression: '( )', LP text at 2:11: "
                  "parentheses hold at least one term"},
        ErrorCase{"Minimize\n obj: y\nSubject To\n c: 2 x ( ) + y >= 1\nEnd", kT,
                  "translation error: Empty group in LP expression: '( )', LP text at 4:9: "
                  "parentheses hold at least one term"},
        ErrorCase{"Minimize\n obj: ( ) x\nEnd", kT,
                  "translation error: Empty group in LP expression: '( )', LP text at 2:7: "
                  "parentheses hold at least one term"},
        ErrorCase{"Minimize\n obj: 3 x [ ]\nEnd", kT,
                  "translation error: Empty group in LP expression: '[ ]', LP text at 2:11: an "
                  "empty group beside a factor would make its term zero; one that stands as a "
                  "term of its own reads as nothing"},
        ErrorCase{"Minimize\n obj: y + ( )\nEnd", kT,
                  "translation error: Empty group in LP expression: '( )', LP text at 2:11: "
                  "parentheses hold at least one term"},
        ErrorCase{"Subject To\n c: x\n + 2 [\n ] / 2 >= 1\nEnd", kT,
                  "translation error: Empty group in LP expression: '[ ]', LP text at 3:6: an "
                  "empty group beside a factor would make its term zero; one that stands as a "
                  "term of its own reads as nothing"}));

}  // namespace
}  // namespace ov
