/*
 * Tests the Pascal script interpreter through ScriptRun, which runs a script and exposes its
 * variables through Var, the problems it reported, a host that records property writes, method
 * calls and messages, and the interpreter for running handlers afterwards. The table tests build
 * one script per row from a shared prefix and compare r's final text. Others check that refused or
 * unsupported uses are reported and left out while script errors end the main block. They also
 * check that Limits caps steps, nested calls and text, and that handlers run by name after the
 * main block but not once the script was stopped.
 */
#include "report/script/Interpreter.h"

#include <gtest/gtest.h>

#include "ScriptRun.h"
#include "report/script/Operations.h"

namespace quenlap::report::script {
namespace {

using testing::ScriptRun;

// Each row: statements run with `r` (a variant) and `s` (a string) declared; the text `r` ends as.
TEST(ScriptInterpreterTest, ExpressionsAndFunctions) {
  // Worked rows: and on integers works on bits, so 5 and 3 gives 1; Round rounds halves to even,
  // so Round(2.5) + Round(3.5) + Trunc(-2.7) is 2 + 4 - 2 = 4; StrToInt reads $10 as hex, giving
  // 12 + 16 = 28.
  struct Row {
    // Text functions count characters, not bytes: 'Núñez' has Length 5 and Pos('ñ', ...) is 3.
    const char* code;
    // Results read with a decimal comma and, in FormatFloat, a point between thousands: 1234.5
    // gives "1.234,50". StringReplace without rfReplaceAll changes only the first match, so
    // 'a-B-b' becomes 'a-_-b'.
    const char* result;
  } rows[] = {
      {"r := 7 div 2 * 2 + 7 mod 2", "7"},
      {"r := 7 / 2", "3,5"},
      {"r := 2 + 3 * 4 - -1", "15"},
      {"r := (1 < 2) and not (2 < 1) xor False", "True"},
      {"r := 5 and 3", "1"},
      {"r := 'a' + 'b' + IntToStr(12)", "ab12"},
      {"r := 'Edad: ' + <FR1.\"AGE\">", "Edad: 42"},
      {"r := <FR1.\"AGE\"> + 1", "43"},
      {"r := '2' + 3", "5"},
      {"r := <Unknown> + <FR1.\"NAME\">", "0000Ana"},
      {"r := <[FR1.\"AGE\"]> + 1", "43"},
      {"s := 'Hola'; r := s[2] + s[4]", "oa"},
      {"s := 'Núñez'; r := IntToStr(Length(s)) + s[2] + Copy(s, 3, 2)", "5úñe"},
      {"s := 'abc'; s[2] := 'X'; r := s", "aXc"},
      {"r := Pos('ñ', 'Núñez')", "3"},
      {"s := 'abcdef'; Delete(s, 2, 3); Insert('XY', s, 2); r := s", "aXYef"},
      {"r := UpperCase('josé') + LowerCase('ÑU')", "JOSÉñu"},
      {"r := Trim('  a b  ') + '|'", "a b|"},
      {"r := IIF(1 > 2, 'yes', 'no')", "no"},
      {"r := StrToInt(' 12') + StrToInt('$10')", "28"},
      {"r := StrToFloat('2,5') * 2", "5"},
      {"r := FloatToStr(0.1) + ' ' + FloatToStr(1e20) + ' ' + FloatToStr(-1.5e-7)",
       "0,1 1E20 -1,5E-7"},
      {"r := FormatFloat('#,##0.00', 1234.5)", "1.234,50"},
      {"r := FormatDateTime('dd/mm/yyyy hh:nn', Now)", "17-05-2023 18:00"},
      {"r := DateToStr(Date + 1)", "18-05-2023"},
      {"r := Round(2.5) + Round(3.5) + Trunc(-2.7)", "4"},
      {"r := Frac(2.25)", "0,25"},
      {"r := Chr(65) + IntToStr(Ord('a'))", "A97"},
      {"r := StringReplace('a-b-c', '-', '+', [rfReplaceAll])", "a+b+c"},
      {"r := StringReplace('a-B-b', 'b', '_', [rfIgnoreCase])", "a-_-b"},
      {"r := Format('%s=%d (%.2f) %5s|%-3s|%x%%', ['n', 42, 1.5, 'ab', 'c', 255])",
       "n=42 (1,50)    ab|c  |FF%"},
      {"r := VarToStr(Null) + VarToStr(True)", "True"},
      {"r := 'x' in ['a'..'z']", "True"},
      {"r := fsBold in [fsItalic, fsBold]", "True"},
      {"r := ([fsBold] + [fsItalic]) = [fsItalic, fsBold]", "True"},
      {"r := Integer('12') + 1", "13"},
      {"r := clRed", "255"},
      {"r := 'b' > 'a'", "True"},
      {"r := <FR1.\"NAME\"> = 'Ana'", "True"},
      {"r := 1 = 1.0", "True"},
  };
  for (const Row& row : rows) {
    // r is a Variant, so a row may leave it a number, text or Boolean; Var reads it as text.
    ScriptRun run(std::string("var r: Variant; s: string;\nbegin\n") + row.code + "\nend.");
    EXPECT_EQ(run.Var("r"), row.result) << row.code;
    EXPECT_TRUE(run.problems.empty()) << row.code << ": " << run.problems.front();
  }
}

// Worked: the repeat row runs its body before the test, leaving i at 6, 2 and -2 and stopping once
// i < 0, so r reads "62-2". In the try row the division jumps to except, so 'b' is never added.
TEST(ScriptInterpreterTest, Statements) {
  struct Row {
    const char* code;
    // The else of a case takes several statements up to end, as "none!" shows; Keep takes a value
    // parameter, so i stays 1.
    const char* result;
  } rows[] = {
      {"for i := 1 to 5 do r := r + IntToStr(i)", "12345"},
      {"for i := 3 downto 1 do r := r + IntToStr(i)", "321"},
      {"for i := 5 to 1 do r := 'ran'", ""},
      {"for i := 1 to 10 do begin if i = 3 then continue; if i = 5 then break; "
       "r := r + IntToStr(i) end",
       "124"},
      {"i := 0; while i < 3 do begin Inc(i); r := r + 'w' end", "www"},
      {"i := 10; repeat Dec(i, 4); r := r + IntToStr(i) until i < 0", "62-2"},
      {"i := 2; case i of 1: r := 'one'; 2, 3: r := 'few' else r := 'many' end", "few"},
      {"i := 7; case i of 1: r := 'one'; 4..9: r := 'some' else r := 'many' end", "some"},
      {"i := 0; case i of 1: r := 'one' else r := 'none'; r := r + '!' end", "none!"},
      {"if False then r := 'a' else if True then r := 'b' else r := 'c'", "b"},
      {"r := Twice(21)", "42"},
      {"i := 1; Bump(i); Bump(i); r := i", "3"},
      {"i := 1; Keep(i); r := i", "1"},
      {"r := Fact(10)", "3628800"},
      {"r := Early(5)", "small"},
      {"r := Last + 1", "100"},
      {"r := Named", "by name"},
      {"try r := 'a'; i := 1 div 0; r := 'b' except r := r + 'c' end", "ac"},
      {"try r := 'a' finally r := r + 'f' end", "af"},
  };
  // r is a string here, so Bump's row turns the Integer i into "3". Early leaves through exit with
  // Result already 'small', and Named returns through its own name.
  const std::string routines = R"(
var r: string; i: Integer;
function Twice(x: Integer): Integer; begin Result := x * 2 end;
procedure Bump(var x: Integer); begin x := x + 1 end;
procedure Keep(x: Integer); begin x := x + 1 end;
function Fact(n: Integer): Integer; begin if n <= 1 then Result := 1 else Result := n * Fact(n - 1) end;
function Early(n: Integer): string; begin Result := 'small'; if n < 10 then exit; Result := 'big' end;
function Last: Integer; begin Result := 99 end;
function Named: string; begin Named := 'by name' end;
begin
)";
  for (const Row& row : rows) {
    ScriptRun run(routines + row.code + "\nend.");
    EXPECT_EQ(run.Var("r"), row.result) << row.code;
    EXPECT_TRUE(run.problems.empty()) << row.code << ": " << run.problems.front();
  }
}

TEST(ScriptInterpreterTest, ObjectsThroughTheHost) {
  ScriptRun run(R"(
var m: TfrxMemoView;
begin
  Memo1.Text := 'from script';
  with Memo1 do begin
    Visible := False;
    Font.Style := Font.Style + [fsBold, fsUnderline];
  end;
  m := TfrxMemoView(Memo1);
  m.Memo.Add('line');
  Report.Variables['Total'] := 5;
  Set('Other', 'x');
  ShowMessage('Hi ' + Get('total'));
end.)");
  EXPECT_TRUE(run.problems.empty()) << run.problems.front();
  // Property keys are lower case; inside with Memo1, Visible lands on memo1.visible.
  EXPECT_EQ(run.host.properties["memo1.text"].text, "from script");
  EXPECT_FALSE(ToBoolean(run.host.properties["memo1.visible"]));
  const ScriptValue style = run.host.properties["memo1.font.style"];
  EXPECT_EQ(style.bits[0], 5u) << "bold and underline bits, as templates store them";
  EXPECT_EQ(run.host.calls, std::vector<std::string>{"Memo1.Memo.Add(line)"});
  // Set('Other', ...) writes the same report variables as Report.Variables, under a lower-case
  // key, and Get('total') read the 5 written as 'Total', giving "Hi 5".
  EXPECT_EQ(run.host.properties["report.variables[other]"].text, "x");
  EXPECT_EQ(run.host.messages, std::vector<std::string>{"Hi 5"});
}

// Each row: a script and the one problem it gives; what follows the problem still runs where
// the row says so (`after` is the value of r at the end).
TEST(ScriptInterpreterTest, ProblemsAndLimits) {
  // Each row: a script, its one problem, and r at the end, or "(any)" where it is not checked.
  // Unsupported, undeclared and refused uses drop only their statement, so r reads "went on" or
  // "next"; script errors end the run, leaving r as it was, or "0" for an Integer never set.
  struct Row {
    std::string script;
    std::string problem;
    std::string after;
  } rows[] = {
      {"var r: string;\nbegin\n  r := 'a';\n  r := IntToStr(1 div 0);\n  r := 'b'\nend.",
       "Script error in line 4: Division by zero", "a"},
      {"var r: Integer;\nbegin\n  r := StrToInt('1x')\nend.",
       "Script error in line 3: '1x' is not a valid integer value", "0"},
      {"var r: string;\nbegin\n  Engine.ShowBand(Band1);\n  r := 'went on'\nend.",
       "The script uses Engine (line 3), which is not supported; the statement was left out.",
       "went on"},
      {"var r: string;\nbegin\n  Memo1.Frobnicate := 1;\n  r := 'went on'\nend.",
       "The script uses Memo1.Frobnicate (line 3), which is not supported; the statement was "
       "left out.",
       "went on"},
      {"var r: string;\nbegin\n  r := Soundex('a', 'b');\n  r := r + 'next'\nend.",
       "The script uses Soundex (line 3), which is not supported; the statement was left out.",
       "next"},
      {"var r: string;\nbegin\n  Picture1.LoadFromFile('/etc/passwd');\n  r := 'went on'\nend.",
       "The script calls LoadFromFile (line 3): a template may not use files, processes or the "
       "network; the call was refused.",
       "went on"},
      {"var r: string;\nbegin\n  Memo1.Memo.SaveToFile('/tmp/x');\n  r := 'went on'\nend.",
       "The script calls SaveToFile (line 3): a template may not use files, processes or the "
       "network; the call was refused.",
       "went on"},
      {"var r: string;\nbegin\n  ShellExecute(0, 'open', 'sh', '', '', 0);\n  r := 'went on'\nend.",
       "The script calls ShellExecute (line 3): a template may not use files, processes or the "
       "network; the call was refused.",
       "went on"},
      {"var r: Integer;\nbegin\n  while True do\n    r := r + 1\nend.",
       "The script was stopped in line 4 after 10000 steps: it does not seem to end.", "(any)"},
      {"var r: Integer;\nbegin\n  repeat until False\nend.",
       "The script was stopped in line 3 after 10000 steps: it does not seem to end.", "(any)"},
      {"var r: Integer;\nprocedure P;\nbegin\n  P\nend;\nbegin\n  r := 1;\n  P\nend.",
       "Script error in line 4: Too many nested calls (100) in P", "1"},
      // A name neither the script nor its language has: the owning program's variable.
      {"var r: Integer;\nbegin\n  r := Twice(2)\nend.",
       "The script uses Twice (line 3), which the template does not declare; the statement was "
       "left out.",
       "0"},
      {"var r: Integer;\nbegin\n  r := 1;\n  r := BEGIN_DATE + r\nend.",
       "The script uses BEGIN_DATE (line 4), which the template does not declare; the statement "
       "was left out.",
       "1"},
      {"var r: Integer;\nbegin\n  VarDateBeg := 2;\n  r := 1\nend.",
       "The script uses VarDateBeg (line 3), which the template does not declare; the statement "
       "was left out.",
       "1"},
      // The language's own functions, constants and classes we lack stay unsupported.
      {"var r: Integer;\nbegin\n  r := Round(Sqrt(4))\nend.",
       "The script uses Sqrt (line 3), which is not supported; the statement was left out.", "0"},
      {"var r: Integer;\nbegin\n  r := csPie\nend.",
       "The script uses csPie (line 3), which is not supported; the statement was left out.", "0"},
      {"var r: Integer;\nbegin\n  r := TfrxADOQuery.Create(nil)\nend.",
       "The script uses TfrxADOQuery (line 3), which is not supported; the statement was left "
       "out.",
       "0"},
      {"var r: Integer;\nbegin\n  r := EncodeDate(2023, 2, 29)\nend.",
       "Script error in line 3: Invalid argument to date encode", "0"},
      {"var r: Integer;\nbegin\n  r := DaysInMonth(2023, 13)\nend.",
       "Script error in line 3: There is no month 13 of year 2023", "0"},

      {"var r: Integer;\nprocedure P(a: Integer); begin end;\nbegin\n  P(1, 2)\nend.",
       "Script error in line 4: Wrong number of arguments for P: 1 expected, 2 given", "0"},
  };
  for (const Row& row : rows) {
    // 10000 steps and 100 nested calls, the counts the messages report.
    ScriptRun run(row.script, Limits{10000, 100});
    ASSERT_EQ(run.problems.size(), 1u) << row.script;
    EXPECT_EQ(run.problems[0], row.problem) << row.script;
    // The "(any)" rows are endless loops stopped by the step count, where r's value is not pinned.
    if (row.after != "(any)") {
      EXPECT_EQ(run.Var("r"), row.after) << row.script;
    }
  }
}

// Each row: a loop's statement whose text grows without end in few steps. The script is stopped
// where its texts pass the budget, before they take the memory.
TEST(ScriptInterpreterTest, TextsThatGrowWithoutEndStopTheScript) {
  // Each statement grows text fast: doubling from 4 characters reaches 1 MiB within about 18
  // passes. In the last two, text handed to Memo1.Memo.Add or stored through Set also counts
  // toward the budget.
  const std::string grows[] = {
      "s := s + s",
      "Insert(s, s, 1)",
      "s := StringReplace(s, 'x', s, [rfReplaceAll])",
      "s := Format('%s%s%s', [s, s, s])",
      "if Length(s) < 4096 then s := s + s else Memo1.Memo.Add(s)",
      "begin Set('v' + IntToStr(Length(s)), s); s := s + 'xxxxxxxxxx' end",
  };
  for (const std::string& grow : grows) {
    SCOPED_TRACE(grow);
    ScriptRun run("var s: string;\nbegin\n  s := 'xxxx';\n  while True do\n    " + grow +
                      ";\n  s := 'not reached'\nend.",
                  Limits{100000, 100, 1 << 20});
    ASSERT_EQ(run.problems.size(), 1u);
    EXPECT_EQ(run.problems[0],
              "The script was stopped in line 5: it made more than 1 MiB of text.");
    // s must not reach its final assignment, as the stop ends the script.
    EXPECT_NE(run.Var("s"), "not reached");
  }
  // What a label's script does stays far below the budget.
  ScriptRun run(
      "var i: Integer; s: string;\nbegin\n  for i := 1 to 1000 do\n"
      "    s := Format('%s %d', ['CopyName', i]) + Copy(s, 1, 200)\nend.",
      Limits{100000, 100, 1 << 20});
  // Copy keeps at most 200 characters of s, so each pass leaves s small and 1000 passes give no
  // problem.
  EXPECT_TRUE(run.problems.empty());
}

TEST(ScriptInterpreterTest, DeepExpressionsInRecursionAreBounded) {
  // Each call nests 15 operators deep before it calls again: the calls alone stay under their
  // limit, the nesting of calls and operators together does not.
  std::string nested = "F(n + 1)";
  // nested ends as 1 + (1 + ( ... F(n + 1) ... )) with 15 levels around the call.
  for (int i = 0; i < 15; ++i) nested = "1 + (" + nested + ")";
  ScriptRun run("var r: Integer;\nfunction F(n: Integer): Integer;\nbegin\n  Result := " + nested +
                "\nend;\nbegin\n  r := F(0)\nend.");
  ASSERT_EQ(run.problems.size(), 1u);
  EXPECT_EQ(run.problems[0], "Script error in line 4: Nesting too deep");
}

TEST(ScriptInterpreterTest, HandlersGetTheirSender) {
  ScriptRun run(R"(
var calls: Integer;
procedure Memo1OnBeforePrint(Sender: TfrxComponent);
begin
  Inc(calls);
  TfrxMemoView(Sender).Text := 'set by ' + IntToStr(calls)
end;
begin
end.)");
  // The routine is found under its lower-case name while RunHandler is given the declared
  // spelling.
  ASSERT_TRUE(run.interpreter.HasRoutine("memo1onbeforeprint"));
  run.interpreter.RunHandler("Memo1OnBeforePrint", "Memo1");
  run.interpreter.RunHandler("Memo1OnBeforePrint", "Memo1");
  // A handler the script does not declare adds no problem, as the next line checks.
  run.interpreter.RunHandler("NoSuchHandler", "Memo1");
  EXPECT_TRUE(run.interpreter.TakeProblems().empty());
  // calls keeps its value between handler runs, and TfrxMemoView(Sender) reached Memo1, so Text
  // reads "set by 2".
  EXPECT_EQ(run.host.properties["memo1.text"].text, "set by 2");
}

TEST(ScriptInterpreterTest, AStoppedScriptRunsNoMore) {
  // The main block loops without end, so the 1000-step limit stops it.
  ScriptRun run(
      "var n: Integer;\nprocedure H(Sender: TObject); begin Inc(n) end;\n"
      "begin while True do end.",
      Limits{1000, 100});
  ASSERT_EQ(run.problems.size(), 1u);
  run.interpreter.RunHandler("H", "Memo1");
  // After the stop, RunHandler runs nothing: n is still 0.
  EXPECT_EQ(run.Var("n"), "0");
}

}  // namespace
}  // namespace quenlap::report::script
