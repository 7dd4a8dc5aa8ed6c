/*
 * Tests the script lexer by rendering each `Tokenize` result as one "kind:text " string and
 * comparing it with the expected stream. Pascal is the default dialect and the C++ dialect is
 * asked for with `Language::Cpp`. Separate checks cover numeric values, which the rendered text
 * leaves empty, and 1-based token positions. Each `CompileError` case checks its line, column and
 * message together.
 */
#include "report/script/Lexer.h"

#include <gtest/gtest.h>

namespace quenlap::report::script {
namespace {

using K = Token::Kind;

// Each token becomes its short kind name, a colon, its text and a blank, so a whole stream
// compares as one string ending in "end: ". Number tokens print with no text ("int:"), so their
// values are checked through `integer` and `number` in the tests below.
std::string Kinds(const std::vector<Token>& tokens) {
  std::string out;
  for (const Token& t : tokens) {
    // The names are indexed by the kind's integer value, so their order has to follow
    // `Token::Kind`'s declaration order. A new kind needs an entry here, or the index runs past
    // the array.
    static const char* const kNames[] = {"id", "kw", "int", "float", "str", "ref", "sym", "end"};
    out += std::string(kNames[static_cast<int>(t.kind)]) + ":" + t.text + " ";
  }
  return out;
}

TEST(ScriptLexerTest, Tokens) {
  struct Row {
    const char* script;
    const char* tokens;
  } rows[] = {
      {"BEGIN x := 1; End.", "kw:begin id:x sym::= int: sym:; kw:end sym:. end: "},
      {"'it''s'#13#10'x'", "str:it's\r\nx end: "},
      {"#$41'b'", "str:Ab end: "},
      {"a<=b<>c", "id:a sym:<= id:b sym:<> id:c end: "},
      {"<FR1.\"F NAME\"> + <Date>", "ref:FR1.\"F NAME\" sym:+ ref:Date end: "},
      // A comparison is not a reference: blanks and operators break it.
      {"if a<b then x>y", "kw:if id:a sym:< id:b kw:then id:x sym:> id:y end: "},
      {"<Line#>", "ref:Line# end: "},
      // After an operand "<" compares, also when a reference could follow; before one it opens
      // the reference.
      {"x := a<b>c", "id:x sym::= id:a sym:< id:b sym:> id:c end: "},
      {"f(x)<b>", "id:f sym:( id:x sym:) sym:< id:b sym:> end: "},
      {"s := <Date>;", "id:s sym::= ref:Date sym:; end: "},
      {"if x<<b> then", "kw:if id:x sym:< ref:b kw:then end: "},
      {"not<b>", "kw:not ref:b end: "},
      // A text's bracketed expression in angle brackets reads the same as in the text.
      {"if <[ Total ]> > <FR1.\"A\"> then", "kw:if ref:Total sym:> ref:FR1.\"A\" kw:then end: "},
      {"x := <[]>", "id:x sym::= sym:< sym:[ sym:] sym:> end: "},
      // An expression in angle brackets closes at its own level, also before "=".
      {"if <SUM(a >= b, M)>=0 then",
       "kw:if sym:< id:SUM sym:( id:a sym:>= id:b sym:, id:M sym:) "
       "sym:> sym:= int: kw:then end: "},
      {"x >= y", "id:x sym:>= id:y end: "},
      {"{ a } (* b\n *) // c\nx", "id:x end: "},
      {"1..5", "int: sym:.. int: end: "},
      {"Memo1.Font.Color", "id:Memo1 sym:. id:Font sym:. id:Color end: "},
  };
  // Streaming the script names the failing row, since one test holds all the rows.
  for (const Row& row : rows) {
    EXPECT_EQ(Kinds(Tokenize(row.script)), row.tokens) << row.script;
  }
}

// The same table style for `Language::Cpp`, whose strings, comments, operators and hexadecimal
// numbers differ from Pascal's.
TEST(ScriptLexerTest, CppTokens) {
  struct Row {
    const char* script;
    const char* tokens;
  } rows[] = {
      {"if (a==b && !c) x += 1; else return;",
       "kw:if sym:( id:a sym:== id:b sym:&& sym:! id:c sym:) id:x sym:+= int: sym:; kw:else "
       "kw:return sym:; end: "},
      // Keywords are in lower case; other spellings are names.
      {"If While var Var", "id:If id:While kw:var id:Var end: "},
      {"\"a\\\"b\" 'c' \"x\\n\"", "str:a\"b str:c str:x\n end: "},
      {"{ i++; --j; a!=b; c%d; }",
       "sym:{ id:i sym:++ sym:; sym:-- id:j sym:; id:a sym:!= id:b sym:; id:c sym:% id:d sym:; "
       "sym:} end: "},
      {"x = <FR1.\"AGE\"> * 2 < y", "id:x sym:= ref:FR1.\"AGE\" sym:* int: sym:< id:y end: "},
      {"return <Line#>;", "kw:return ref:Line# sym:; end: "},
      {"a /* b */ / c // d\ne", "id:a sym:/ id:c id:e end: "},
      {"/*/ still a comment */x", "id:x end: "},
      // Pascal's comments, strings and hexadecimal numbers are not C++'s.
      {"(* a *)", "sym:( sym:* id:a sym:* sym:) end: "},
      {"0x1f", "int: end: "},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(Kinds(Tokenize(row.script, Language::Cpp)), row.tokens) << row.script;
  }
  // The row above only shows the kind, so the value is checked here: 0x1F reads as 1*16+15 = 31,
  // the same as Pascal's $1F below.
  EXPECT_EQ(Tokenize("0x1F", Language::Cpp)[0].integer, 31);
  // Pascal-only forms must be refused, not read some other way, when lexing C++: $ hexadecimal, #
  // character codes, :=, ^ and @.
  for (const char* bad : {"$1F", "#13", "x := 1", "s ^ t", "@x"}) {
    EXPECT_THROW(Tokenize(bad, Language::Cpp), CompileError) << bad;
  }
}

// Decimal points are always '.', whatever the process locale says. The four numbers and the $ form
// plus the end token make six tokens: 1e3 reads as 1000 and 1.5E-2 as 0.015.
TEST(ScriptLexerTest, NumbersAreReadWithoutTheLocale) {
  const auto tokens = Tokenize("12 $1F 2.5 1e3 1.5E-2");
  ASSERT_EQ(tokens.size(), 6u);
  EXPECT_EQ(tokens[0].integer, 12);
  EXPECT_EQ(tokens[1].integer, 31);
  EXPECT_EQ(tokens[2].kind, K::Float);
  EXPECT_DOUBLE_EQ(tokens[2].number, 2.5);
  EXPECT_DOUBLE_EQ(tokens[3].number, 1000);
  EXPECT_DOUBLE_EQ(tokens[4].number, 0.015);
}

TEST(ScriptLexerTest, PositionsAndErrors) {
  const auto tokens = Tokenize("begin\n  x := 'a';\nend.");
  EXPECT_EQ(tokens[1].line, 2);
  EXPECT_EQ(tokens[1].column, 3);
  EXPECT_EQ(tokens[3].column, 8);
  // An unterminated string is reported at its opening quote (column 6). The over-long number and
  // the missing code after # are reported one column past the text's end (26 and 7).
  struct Bad {
    const char* script;
    int line, column;
    const char* message;
  } bad[] = {
      {"x := 'abc", 1, 6, "Unterminated string"},
      {"begin\n { never closed", 2, 2, "Unterminated comment"},
      {"a := 1 ? 2", 1, 8, "Unexpected character '?'"},
      {"x := 99999999999999999999", 1, 26, "Number too large"},
      {"x := #", 1, 7, "Character code expected after #"},
  };
  for (const Bad& b : bad) {
    try {
      Tokenize(b.script);
      // Reached only if nothing was thrown; a script that lexes counts as a failure instead of
      // silently skipping the position checks.
      ADD_FAILURE() << b.script << " was read";
    } catch (const CompileError& e) {
      EXPECT_EQ(e.line, b.line) << b.script;
      EXPECT_EQ(e.column, b.column) << b.script;
      EXPECT_STREQ(e.what(), b.message) << b.script;
    }
  }
}

}  // namespace
}  // namespace quenlap::report::script
