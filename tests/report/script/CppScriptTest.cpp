// Scripts in C++: read into the tree Pascal makes and run by the same interpreter.
#include <gtest/gtest.h>

#include "ScriptRun.h"

namespace quenlap::report::script {
namespace {

using testing::ScriptRun;

// Runs a script in C++ syntax with a value-initialised Limits, so the tests here get the default
// budgets; callers read the outcome through Var, problems and host.
ScriptRun RunCpp(const std::string& script) {
  return ScriptRun(script, {}, Language::Cpp);
}

// Each row: statements of the main block, with `r` (any value), `s` (a string) and `i` (an int)
// declared; the text `r` ends as.
TEST(CppScriptTest, ExpressionsAndFunctions) {
  // Rows share the prefix below: each row is only the main block's statements, and result is the
  // text r reads as afterwards.
  struct Row {
    const char* code;
    const char* result;
  } rows[] = {
      {"r = 7 / 2;", "3,5"},
      {"r = 7 % 3 + 2 * 3 - -1;", "8"},
      {"r = (1 + 2) * 3;", "9"},
      {"r = 1 < 2 && !(2 < 1) || false;", "True"},
      // Truth values, not bits: 1 & 2 would be 0.
      {"r = 1 && 2;", "True"},
      {"r = 0 || 0.5;", "True"},
      {"r = !0;", "True"},
      // The second operand is not evaluated once the first decides.
      {"r = false && 1 / 0 == 1;", "False"},
      {"r = true || 1 / 0 == 1;", "True"},
      {"r = 2 == 2.0;", "True"},
      {"r = \"a\" != 'a';", "False"},
      {"r = 3 >= 3 && 2 <= 1;", "False"},
      {"r = \"say \\\"hi\\\"\\tand \\\\ 'it'\";", "say \"hi\"\tand \\ 'it'"},
      {"r = 'c' + \"d\" + '\\'';", "cd'"},
      {"r = 0x1F + 1;", "32"},
      {"r = 1.5e1;", "15"},
      {"r = <FR1.\"AGE\"> + 1;", "43"},
      {"r = <FR1.\"NAME\"> == \"Ana\";", "True"},
      {"r = IntToStr(Length(\"abc\")) + UpperCase(\"x\") + Copy(\"hola\", 2, 2);", "3Xol"},
      {"r = FormatFloat(\"0.00\", 2.5);", "2,50"},
      {"r = 1 /* two */ + /* / */ 2; // three", "3"},
      {"s = \"ab\"; s += \"c\"; r = s;", "abc"},
      {"i = 5; i *= 3; i -= 1; i /= 2; r = i;", "7"},
      {"i = 1; i++; ++i; i--; r = i;", "2"},
      {"r = Twice(21);", "42"},
      {"r = Fact(10);", "3628800"},
      {"r = Early(5) + Early(50);", "smallbig"},
      {"Count(); Count(); r = calls;", "2"},
      {"r = Sum(2, 3) + Sum(\"a\", \"b\");", "5ab"},
  };
  // Prefix of every row: globals, then routines with typed and untyped parameters, then the main
  // block's opening brace, which the loop closes after the row. Count's statement after return
  // must not run, otherwise calls would read 100, not 2, after two calls. Sum has untyped
  // parameters, so Sum(2, 3) adds to 5 while Sum("a", "b") joins to "ab", and adding those two
  // gives "5ab".
  const std::string routines = R"(
var r;
String s;
int i, calls = 0;
int Twice(int x) { return x * 2; }
int Fact(n) { if (n <= 1) return 1; return n * Fact(n - 1); }
String Early(int n)
{
  if (n < 10)
    return "small";
  return "big";
}
void Count() { calls++; return; calls = 100; }
Variant Sum(a, b) { return a + b; }
{
)";
  for (const Row& row : rows) {
    // One script per row, so calls and the other globals start again for each row.
    ScriptRun run = RunCpp(routines + row.code + "\n}");
    // Var gives r as text, with a decimal comma: 7 / 2 reads "3,5" and a true comparison reads
    // "True".
    EXPECT_EQ(run.Var("r"), row.result) << row.code;
    // The streamed message is built only when the expectation fails, so front() is read only when
    // problems holds an entry.
    EXPECT_TRUE(run.problems.empty()) << row.code << ": " << run.problems.front();
  }
}

TEST(CppScriptTest, Statements) {
  struct Row {
    const char* code;
    const char* result;
  } rows[] = {
      {"for (i = 1; i <= 5; i++) r = r + IntToStr(i);", "12345"},
      {"for (int k = 3; k > 0; k--) { r += IntToStr(k); }", "321"},
      {"for (i = 5; i < 1; i++) r = \"ran\";", ""},
      // continue goes on with the step.
      {"for (i = 1; i <= 10; i++) { if (i == 3) continue; if (i == 5) break; r += IntToStr(i); }",
       "124"},
      {"for (;;) { i++; if (i > 3) break; } r = i;", "4"},
      {"i = 0; while (i < 3) { i += 1; r = r + \"w\"; }", "www"},
      {"while (false) r = \"ran\";", ""},
      {"if (false) r = \"a\"; else if (true) r = \"b\"; else r = \"c\";", "b"},
      {"if (1) { if (0) r = \"inner\"; else r = \"else of the inner if\"; }",
       "else of the inner if"},
      {"{ var t = \"in\", u = \"!\"; { r = t + u; } }", "in!"},
      {"int a = 2, b = a * 10; r = b;", "20"},
      {";; r = \"after empty statements\";", "after empty statements"},
  };
  for (const Row& row : rows) {
    // Here r starts as the empty string, so rows whose loop body never runs expect "" and rows can
    // append to r from the first pass.
    ScriptRun run = RunCpp(std::string("var r = \"\"; int i;\n{\n") + row.code + "\n}");
    EXPECT_EQ(run.Var("r"), row.result) << row.code;
    EXPECT_TRUE(run.problems.empty()) << row.code << ": " << run.problems.front();
  }
}

TEST(CppScriptTest, ObjectsProblemsAndHandlers) {
  // The main block writes properties, calls one method the host records, makes one refused file
  // call and then divides by zero, so its last assignment never runs.
  ScriptRun run = RunCpp(R"(
TfrxMemoView m;
void Memo1OnBeforePrint(TfrxComponent Sender)
{
  Memo1.Text = "from handler";
}
{
  Memo1.Text = "from c++";
  Memo1.Memo.Add("line");
  Memo1.Visible = !Memo1.Visible;
  Report.Variables["x"] = 1;
  Memo1.Picture.LoadFromFile("/etc/hostname");
  Memo1.Text = 1 / 0;
  Memo1.Text = "not run";
}
)");
  // Property keys are lower case; "from c++" shows that neither the failed division's assignment
  // nor the one after it changed Text.
  EXPECT_EQ(ToText(run.host.properties["memo1.text"], run.fs), "from c++");
  // The negation flips what the host held, leaving Visible false.
  EXPECT_EQ(ToText(run.host.properties["memo1.visible"], run.fs), "False");
  EXPECT_EQ(ToText(run.host.properties["report.variables[x]"], run.fs), "1");
  // The refused LoadFromFile does not reach the host's call log.
  EXPECT_EQ(run.host.calls, std::vector<std::string>{"Memo1.Memo.Add(line)"});
  EXPECT_EQ(run.problems, (std::vector<std::string>{
                              "The script calls LoadFromFile (line 12): a template may not use "
                              "files, processes or the network; the call was refused.",
                              "Script error in line 13: Division by zero"}));
  // The error ends the main block, as it ends a Pascal one; the handler runs on its own.
  run.interpreter.RunHandler("Memo1OnBeforePrint", "Memo1");
  // The handler writes Text even though the main block stopped early, and running it reports
  // nothing.
  EXPECT_EQ(ToText(run.host.properties["memo1.text"], run.fs), "from handler");
  EXPECT_TRUE(run.interpreter.TakeProblems().empty());
}

TEST(CppScriptTest, WhatDoesNotCompileIsToldAtItsPlace) {
  // Each row: a script that must not parse, the line and column of the reported error, and its
  // message.
  struct Bad {
    std::string script;
    int line, column;
    const char* message;
  } bad[] = {
      {"{\n  x = 1\n}", 3, 1, "';' expected but '}' found"},
      {"{ switch (x) { } }", 1, 3, "'switch' is not supported"},
      {"{ do { } while (x); }", 1, 3, "'do' is not supported"},
      {"{ return 1; }", 1, 10, "Only a function that is not void returns a value"},
      {"void f() { return 1; }", 1, 19, "Only a function that is not void returns a value"},
      {"{ else x = 1; }", 1, 3, "Statement expected but 'else' found"},
      {"{ x = \"abc }", 1, 7, "Unterminated string"},
      {"{ x = \"a\\q\"; }", 1, 10, "Unknown escape in a string"},
      {"{ /* open", 1, 3, "Unterminated comment"},
      {"{ } { }", 1, 5, "The script has one main block"},
      {"{ x = 1 + ; }", 1, 11, "Expression expected but ';' found"},
      {"{ f() = 2; }", 1, 7, "Cannot assign to this expression"},
      {"{ x = [1, 2]; }", 1, 7, "Expression expected but '[' found"},
      {"{ x = 1 ? 2 : 3; }", 1, 9, "Unexpected character '?'"},
      {"x = 1;", 1, 1, "Declaration or '{' expected but 'x' found"},
      {"{ x = 1;", 1, 9, "'}' expected but end of script found"},
      {std::string(300, '{'), 1, 0, "Nesting too deep"},
      {"{ x = " + std::string(300, '(') + "1" + std::string(300, ')') + "; }", 1, 0,
       "Nesting too deep"},
  };
  for (const Bad& b : bad) {
    try {
      // Parse must throw CompileError; reaching ADD_FAILURE means the script was accepted.
      Parse(b.script, Language::Cpp);
      ADD_FAILURE() << b.script << " was read";
    } catch (const CompileError& e) {
      EXPECT_EQ(e.line, b.line) << b.script;
      // Column 0 skips the column check, as in the two nesting rows. Elsewhere the column points
      // at the offending token: in "void f() { return 1; }" column 19 is the 1 after return, and
      // in "{ x = 1 + ; }" column 11 is the semicolon.
      if (b.column) {
        EXPECT_EQ(e.column, b.column) << b.script;
      }
      EXPECT_STREQ(e.what(), b.message) << b.script;
    }
  }
}

}  // namespace
}  // namespace quenlap::report::script
