/*
 * Tests the parser by printing expression trees as compact text through `Show` and comparing them
 * with the expected shapes. Each expression is wrapped as the right side of an assignment in a
 * Pascal or C++ main block, then taken back as `exprs[1]` of that single statement. Further tests
 * inspect the Program's vars, routines and statement kinds. They also pin where errors are
 * reported and which texts must be refused: nesting that is too deep, chains that are too long,
 * and every truncation of a valid script.
 */
#include "report/script/Parser.h"

#include <gtest/gtest.h>

namespace quenlap::report::script {
namespace {

// The tree as a compact text, to compare with what is expected.
std::string Show(const Expr& e) {
  // Literals print as a quoted string or else as their `integer` field, so only string and integer
  // literals print faithfully. Operators print as the parser stored them, which is why C++ rows
  // expect "=", "<>" and "mod" for ==, != and %.
  switch (e.kind) {
    case Expr::Kind::Literal:
      return e.value.Is(ScriptValue::Type::String) ? "'" + e.value.text + "'"
                                                   : std::to_string(e.value.integer);
    case Expr::Kind::Name:
      return e.name;
    case Expr::Kind::Reference:
      return "<" + e.name + ">";
    case Expr::Kind::Unary:
      return "(" + e.op + " " + Show(*e.args[0]) + ")";
    case Expr::Kind::Binary:
      return "(" + Show(*e.args[0]) + " " + e.op + " " + Show(*e.args[1]) + ")";
    case Expr::Kind::Member:
      return Show(*e.args[0]) + "." + e.name;
    default: {
      // Covers calls, indexing and set constructors. For a set, every argument is an element. For
      // a call or an index, args[0] is the callee or base and the rest go inside the brackets.
      std::string out = e.kind == Expr::Kind::SetOf
                            ? "["
                            : Show(*e.args[0]) + (e.kind == Expr::Kind::Call ? "(" : "[");
      for (std::size_t i = e.kind == Expr::Kind::SetOf ? 0 : 1; i < e.args.size(); ++i) {
        // No comma is written right after the opening bracket, so "Copy(s,1,2)" prints without a
        // leading comma.
        out += (out.back() == '(' || out.back() == '[' ? "" : ",") + Show(*e.args[i]);
      }
      return out + (e.kind == Expr::Kind::Call ? ")" : "]");
    }
  }
}

// Pascal puts comparisons below `or` and `and`. This is why "a = 1 or b = 2" parses as ((a = (1 or
// b)) = 2), and the grouping is kept here on purpose.
TEST(ScriptParserTest, PascalPrecedence) {
  struct Row {
    const char* expression;
    const char* tree;
  } rows[] = {
      {"1 + 2 * 3", "(1 + (2 * 3))"},
      {"a or b and c", "(a or (b and c))"},
      // Comparisons bind loosest: Pascal needs parentheses around them in a condition.
      {"a = 1 or b = 2", "((a = (1 or b)) = 2)"},
      {"(a = 1) or (b = 2)", "((a = 1) or (b = 2))"},
      {"not a and b", "((not a) and b)"},
      {"-x * 2", "((- x) * 2)"},
      {"a - b - c", "((a - b) - c)"},
      {"x div 2 mod 3", "((x div 2) mod 3)"},
      {"Memo1.Font.Style + [fsBold]", "(Memo1.Font.Style + [fsBold])"},
      {"Report.Variables['a'] + <FR1.\"F\">", "(Report.Variables['a'] + <FR1.\"F\">)"},
      {"Copy(s, 1, 2)[1]", "Copy(s,1,2)[1]"},
      {"c in ['a'..'z']", "(c in [('a' .. 'z')])"},
      // An expression in angle brackets, as texts write one; its ">" ends it.
      {"t + <SUM(<DS.\"F\">, M) * 2> > 5", "((t + (SUM(<DS.\"F\">,M) * 2)) > 5)"},
      {"<a - b>", "(a - b)"},
      {"<a>=0", "(<a> = 0)"},
      {"<SUM(x)>=0", "(SUM(x) = 0)"},
      // A routine's address is its name, which is what an event takes.
      {"@ButtonClick", "'ButtonClick'"},
      {"not (Sender is TfrxBand)", "(not (Sender is TfrxBand))"},
  };
  for (const Row& row : rows) {
    // The single assignment's `exprs[0]` is its target and `exprs[1]` its value, which is the tree
    // compared.
    const Program p = Parse(std::string("begin x := ") + row.expression + " end.");
    ASSERT_EQ(p.main->body.size(), 1u) << row.expression;
    EXPECT_EQ(Show(*p.main->body[0]->exprs[1]), row.tree) << row.expression;
  }
}

// In C++, comparisons bind tighter than && and ||.
TEST(ScriptParserTest, CppPrecedence) {
  struct Row {
    const char* expression;
    const char* tree;
  } rows[] = {
      {"1 + 2 * 3", "(1 + (2 * 3))"},
      {"a || b && c", "(a || (b && c))"},
      // Comparisons bind tighter than && and ||: no parentheses needed around them.
      {"a == 1 || b != 2", "((a = 1) || (b <> 2))"},
      {"a < b == c >= d", "((a < b) = (c >= d))"},
      {"!a && b", "((! a) && b)"},
      {"-x * 2 % 3", "(((- x) * 2) mod 3)"},
      {"a - b - c", "((a - b) - c)"},
      {"Memo1.Font.Size + Report.Variables[\"a\"]", "(Memo1.Font.Size + Report.Variables['a'])"},
      {"Copy(s, 1, 2)[1] + <FR1.\"F\">", "(Copy(s,1,2)[1] + <FR1.\"F\">)"},
      {"t + <SUM(<DS.\"F\">, M) * 2> > 5 && <a> >= 1",
       "(((t + (SUM(<DS.\"F\">,M) * 2)) > 5) && (<a> >= 1))"},
      {"<SUM(x)>==1", "(SUM(x) = 1)"},
      {"<a - b>== 1", "((a - b) = 1)"},
  };
  for (const Row& row : rows) {
    const Program p = Parse(std::string("{ x = ") + row.expression + "; }", Language::Cpp);
    ASSERT_EQ(p.main->body.size(), 1u) << row.expression;
    EXPECT_EQ(Show(*p.main->body[0]->exprs[1]), row.tree) << row.expression;
    // The standalone `ParseExpression` must give the same tree as the expression inside a
    // statement.
    EXPECT_EQ(Show(*ParseExpression(row.expression, Language::Cpp)), row.tree) << row.expression;
  }
}

// C++ declarations map onto the Pascal-shaped Program. Type names are lower-cased and `int`
// becomes "integer". `var` and a bare parameter name get an empty type.
TEST(ScriptParserTest, CppDeclarationsAndStatements) {
  const Program p = Parse(R"(// a label's script
Extended total;
var shown = "x", count;
int Add(int a, b) { var sum = a + b; return sum; }
void Band1OnBeforePrint(TfrxComponent Sender)
{
  total += <FR1."AMOUNT">;
  for (int i = 0; i < 3; i++) { if (i == 1) continue; Add(i, 1); }
}
{}
)",
                          Language::Cpp);
  ASSERT_EQ(p.vars.size(), 3u);
  EXPECT_EQ(p.vars[0].type, "extended");
  EXPECT_EQ(p.vars[1].type, "");
  ASSERT_TRUE(p.vars[1].initial);
  EXPECT_FALSE(p.vars[2].initial);
  ASSERT_EQ(p.routines.size(), 2u);
  const Routine& add = p.routines[0];
  EXPECT_TRUE(add.isFunction);
  ASSERT_EQ(add.params.size(), 2u);
  EXPECT_EQ(add.params[0].type, "integer");
  EXPECT_EQ(add.params[1].type, "") << "a name alone takes any value";
  ASSERT_EQ(add.vars.size(), 1u) << "a local is declared in its routine";
  // var sum = a + b: its value set where it is declared; return: the result, then out.
  ASSERT_EQ(add.body->body.size(), 2u);
  // `var sum = a + b` becomes a statement whose first inner statement is the assignment of the
  // initial value.
  EXPECT_EQ(add.body->body[0]->body[0]->kind, Stmt::Kind::Assign);
  // `return sum` is two statements: an assignment to Result, then Exit.
  const Stmt& ret = *add.body->body[1];
  ASSERT_EQ(ret.body.size(), 2u);
  EXPECT_EQ(Show(*ret.body[0]->exprs[0]), "Result");
  EXPECT_EQ(ret.body[1]->kind, Stmt::Kind::Exit);
  const Routine& handler = p.routines[1];
  EXPECT_FALSE(handler.isFunction);
  EXPECT_EQ(handler.params[0].type, "tfrxcomponent");
  const Stmt& sum = *handler.body->body[0];
  EXPECT_EQ(sum.kind, Stmt::Kind::Assign);
  EXPECT_EQ(Show(*sum.exprs[1]), "(total + <FR1.\"AMOUNT\">)");
  // The for loop: its start, then a loop whose second body is the step.
  const Stmt& loop = *handler.body->body[1];
  ASSERT_EQ(loop.body.size(), 2u);
  EXPECT_EQ(loop.body[1]->kind, Stmt::Kind::While);
  EXPECT_EQ(Show(*loop.body[1]->exprs[0]), "(i < 3)");
  // `i++` appears as the step assignment i := i + 1, the loop's second inner statement.
  EXPECT_EQ(Show(*loop.body[1]->body[1]->exprs[1]), "(i + 1)");
  EXPECT_EQ(handler.vars.size(), 1u);
  ASSERT_TRUE(p.main);
  // The trailing {} is the main block, parsed as present and empty.
  EXPECT_TRUE(p.main->body.empty());
}

// Pascal declarations and each statement kind. `a, b: Integer` gives two vars, so three in all
// with `s`.
TEST(ScriptParserTest, DeclarationsAndStatements) {
  const Program p = Parse(R"(
var
  a, b: Integer;
  s: string = 'x';
const N = 3;

procedure P(var x: Integer; const y: string);
var i: Integer;
begin
  for i := 1 to N do Inc(x);
  case x of 1, 2: x := 0; 3..5: ; else x := 1; x := 2 end;
  with Memo1 do begin Text := y end;
  repeat Dec(x) until x < 0;
  while True do break
end;

function F: Integer;
begin
  Result := 1; exit
end;

begin
  P(a, 'b')
end.)");
  ASSERT_EQ(p.vars.size(), 3u);
  EXPECT_EQ(p.vars[1].type, "integer");
  ASSERT_TRUE(p.vars[2].initial);
  ASSERT_EQ(p.consts.size(), 1u);
  ASSERT_EQ(p.routines.size(), 2u);
  const Routine& r = p.routines[0];
  ASSERT_EQ(r.params.size(), 2u);
  EXPECT_TRUE(r.params[0].byRef);
  EXPECT_FALSE(r.params[1].byRef);
  const auto& body = r.body->body;
  ASSERT_EQ(body.size(), 5u);
  EXPECT_EQ(body[0]->kind, Stmt::Kind::For);
  EXPECT_EQ(body[1]->kind, Stmt::Kind::Case);
  // Two arms, "1, 2" and "3..5". The else part is not an arm but the case's first body, a list
  // holding both of its assignments.
  EXPECT_EQ(body[1]->arms.size(), 2u);
  EXPECT_EQ(body[1]->body[0]->body.size(), 2u) << "else holds a statement list";
  EXPECT_EQ(body[2]->kind, Stmt::Kind::With);
  EXPECT_EQ(body[3]->kind, Stmt::Kind::Repeat);
  EXPECT_EQ(body[4]->kind, Stmt::Kind::While);
  EXPECT_EQ(body[4]->body[0]->kind, Stmt::Kind::Break);
  EXPECT_TRUE(p.routines[1].isFunction);
  EXPECT_EQ(p.routines[1].body->body[1]->kind, Stmt::Kind::Exit);
  EXPECT_EQ(p.main->body[0]->kind, Stmt::Kind::Call);
}

// Errors point at the offending token. At the end of the script they point one column past the
// last character: "end" ends in column 3, so column 4, and "begin end" ends in column 9, so column
// 10.
TEST(ScriptParserTest, ErrorsAtTheirPlace) {
  struct Row {
    std::string script;
    int line, column;
    std::string message;
  } rows[] = {
      {"begin\n  x := 1\n  y := 2\nend.", 3, 3, "';' expected but 'y' found"},
      {"begin x := ; end.", 1, 12, "Expression expected but ';' found"},
      {"begin if x end.", 1, 12, "'then' expected but 'end' found"},
      {"procedure P;\nbegin\nend", 3, 4, "';' expected but end of script found"},
      {"begin x := (1 + 2; end.", 1, 18, "')' expected but ';' found"},
      {"begin 1 := 2 end.", 1, 9, "Cannot assign to this expression"},
      {"var x: class end;", 1, 8, "The type 'class' is not supported"},
      {"var x: record a: Integer; b end;", 1, 29, "':' expected but 'end' found"},
      {"type T = (a, b;", 1, 15, "')' expected but ';' found"},
      {"var x: array[1, 2] of Integer;", 1, 15, "'..' expected but ',' found"},
      {"x := 1;", 1, 1, "'begin' expected"},
      {"begin end", 1, 10, "'.' expected"},
      {"procedure P(a: Integer = 1; b: Integer); begin end; begin end.", 1, 29,
       "Default value expected for b"},
      {"procedure P(var a: Integer = 1); begin end; begin end.", 1, 28,
       "A var parameter cannot have a default value"},
      {"begin try x := 1 end.", 1, 18, "';' expected but 'end' found"},
      {"begin goto ; end.", 1, 12, "Label expected but ';' found"},
      {"begin l: m: x := 1 end.", 1, 10, "A statement takes one label"},
  };
  for (const Row& row : rows) {
    try {
      Parse(row.script);
      ADD_FAILURE() << row.script << " was parsed";
    } catch (const CompileError& e) {
      EXPECT_EQ(e.what(), row.message) << row.script;
      EXPECT_EQ(e.line, row.line) << row.script;
      EXPECT_EQ(e.column, row.column) << row.script;
    }
  }
}

// Both 300 nested ifs and 300 nested parentheses must be refused as "Nesting too deep". 20 ifs
// holding 8 parentheses must pass, so the limit lies between these counts.
TEST(ScriptParserTest, NestingIsBounded) {
  // Hostile text cannot make the parser recurse without end.
  std::string ifs = "begin";
  for (int i = 0; i < 300; ++i) ifs += " if a then";
  const std::string parens =
      "begin x := " + std::string(300, '(') + "1" + std::string(300, ')') + " end.";
  for (const std::string& script : {ifs + " x := 1 end.", parens}) {
    try {
      Parse(script);
      ADD_FAILURE() << "parsed";
    } catch (const CompileError& e) {
      EXPECT_STREQ(e.what(), "Nesting too deep");
    }
  }
  std::string fine = "begin";
  for (int i = 0; i < 20; ++i) fine += " if a then";
  EXPECT_NO_THROW(Parse(fine + " x := ((((((((1)))))))) end."));
}

// 5001 operands are refused and 201 accepted. The bound is on the depth of the resulting tree, not
// on recursion in the parser.
TEST(ScriptParserTest, LongOperandChainsAreBounded) {
  // a+a+...: no recursion while parsing, but a tree as deep as the chain is long.
  std::string sum = "a";
  for (int i = 0; i < 5000; ++i) sum += "+a";
  EXPECT_THROW(Parse("begin x := " + sum + " end."), CompileError);
  std::string shortSum = "a";
  for (int i = 0; i < 200; ++i) shortSum += "+a";
  EXPECT_NO_THROW(Parse("begin x := " + shortSum + " end."));
}

TEST(ScriptParserTest, EveryCutOfAScriptIsReadOrRefused) {
  // A template cut short in transfer: every prefix parses or fails with a position, never worse.
  const std::string script = R"(var a: Integer; s: string = 'x''y'#13;
procedure P(var x: Integer; y: string);
begin
  for a := 1 to 3 do if (x <> a) and not (y = '') then Inc(x) else Dec(x, 2);
  case x of 1..2, 4: s := s + Copy(y, 1, 2); else s := '' end;
  with Memo1.Font do Style := Style + [fsBold];
  repeat x := x div 2 until x < 1; { comment } (* another *) // a line
  Report.Variables['a'] := <FR1."F N">;
end;
begin P(a, 'z') end.)";
  // Every prefix, from the empty text to the whole script, must parse or throw `CompileError` with
  // a real position. Any other exception escapes the catch and fails the test.
  for (std::size_t cut = 0; cut <= script.size(); ++cut) {
    try {
      Parse(script.substr(0, cut));
    } catch (const CompileError& e) {
      EXPECT_GE(e.line, 1);
      EXPECT_GE(e.column, 1);
    }
  }
  // The untruncated script must parse, so the loop also proves that the full text is valid.
  EXPECT_NO_THROW(Parse(script));
}

TEST(ScriptParserTest, EveryCutOfACppScriptIsReadOrRefused) {
  const std::string script = R"(int n = 0x10; String s = "a\"b";
int Twice(int x) { return x * 2; }
void P(TfrxComponent Sender)
{
  for (int i = 0; i < 3; i++) if (n != i && !(s == "")) n += Twice(i); else n--;
  while (n > 1) { n = n / 2; if (n == 3) break; } /* comment */ // a line
  Report.Variables["a"] = <FR1."F N">;
}
{ P(Memo1); }
)";
  for (std::size_t cut = 0; cut <= script.size(); ++cut) {
    try {
      Parse(script.substr(0, cut), Language::Cpp);
    } catch (const CompileError& e) {
      EXPECT_GE(e.line, 1);
      EXPECT_GE(e.column, 1);
    }
  }
  EXPECT_NO_THROW(Parse(script, Language::Cpp));
}

}  // namespace
}  // namespace quenlap::report::script
