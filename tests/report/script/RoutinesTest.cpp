// Nested routines, default parameters, goto, raise, and references in angle brackets.
#include <gtest/gtest.h>

#include <algorithm>

#include "ScriptRun.h"

namespace quenlap::report::script {
namespace {

using testing::ScriptRun;

// Routines shared by all rows. The text ends with the main block's `begin`, so each row supplies
// statements and the test adds "end.".
const char* const kRoutines = R"(
var r: string; i: Integer;

function Outer(n: Integer): string;
var count: Integer;
  procedure Add(s: string);
  begin
    r := r + s;
    Inc(count)
  end;
  function Deeper: Integer;
    function Deepest: Integer; begin Result := n * 100 + count end;
  begin
    Result := Deepest
  end;
begin
  count := 0;
  Add('a'); Add('b');
  Result := IntToStr(Deeper)
end;

// Recursion: each call's nested routine sees that call's locals.
function Depth(n: Integer): string;
var mine: string;
  function Show: string; begin Result := mine end;
begin
  mine := IntToStr(n);
  if n > 0 then Result := Depth(n - 1) + Show else Result := Show
end;

function Joined(n: Integer): string;
var k: Integer;
  procedure Add(s: string);
  begin
    if Result <> '' then Result := Result + '+';
    Result := Result + s
  end;
begin
  for k := 1 to n do Add(IntToStr(k))
end;

function Pad(s: string; width: Integer = 5; fill: string = '.'): string;
begin
  Result := s;
  while Length(Result) < width do Result := fill + Result
end;

function Check(n: Integer): string;
begin
  if n < 0 then raise Exception.Create('negative: ' + IntToStr(n));
  Result := 'ok'
end;

begin
)";

// Each row: statements after the routines above; the text `r` ends as.
TEST(ScriptRoutinesTest, RoutinesAndJumps) {
  // Outer(3) adds 'a' and 'b' to r with count reaching 2, and Deepest returns 3*100+2. Outer runs
  // before r is read, so the result is "302ab". Pad('7') fills to width 5 ("....7"), Pad('7', 3)
  // to "..7", and Pad('7', 2, '0') to "07".
  struct Row {
    const char* code;
    const char* result;
  } rows[] = {
      {"r := Outer(3) + r", "302ab"},
      {"r := Depth(3)", "0123"},
      {"r := Joined(3)", "1+2+3"},
      {"r := Pad('7') + Pad('7', 3) + Pad('7', 2, '0')", "....7..707"},
      // goto, forward and back; the steps of a loop made with it are counted as a loop's.
      {"i := 0;\nagain: Inc(i);\nif i < 4 then goto again;\nr := IntToStr(i)", "4"},
      {"goto 10; r := 'skipped';\n10: r := r + 'landed'", "landed"},
      {"for i := 1 to 10 do begin if i = 3 then goto done; r := r + IntToStr(i) end;\n"
       "done: r := r + '!'",
       "12!"},
      {"try r := Check(-2) except r := 'caught ' + ExceptionMessage end", "caught negative: -2"},
      {"try r := Check(1) except r := 'caught' end", "ok"},
      {"try try Check(-1) except r := 'inner'; raise end except r := r + ' outer ' + "
       "ExceptionMessage end",
       "inner outer negative: -1"},
      {"try raise Exception.CreateFmt('%d left', [3]) except r := ExceptionMessage end", "3 left"},
      {"try i := 0; r := 'a' finally r := r + 'f' end", "af"},
  };
  for (const Row& row : rows) {
    // A fresh run per row, so the globals r and i start over each time.
    ScriptRun run(std::string(kRoutines) + row.code + "\nend.");
    EXPECT_EQ(run.Var("r"), row.result) << row.code;
    // Streamed text is built only when the expectation fails, so front() is reached only when
    // problems is non-empty.
    EXPECT_TRUE(run.problems.empty()) << row.code << ": " << run.problems.front();
  }
}

// Each row: a script and the one problem it gives.
TEST(ScriptRoutinesTest, UncaughtAndWrongJumpsAreScriptErrors) {
  struct Row {
    std::string code;
    std::string problem;
  } rows[] = {
      {"r := Check(-5)", "Script error in line {raise}: negative: -5"},
      {"raise Exception.Create('stop here')", "Script error in line {L}: stop here"},
      {"raise", "Script error in line {L}: 'raise' without an exception outside 'except'"},
      {"goto nowhere",
       "Script error in line {L}: goto nowhere: no statement of the routine's "
       "blocks has the label"},
      {"while True do begin\nagain: goto again end",
       "The script was stopped in line {L+1} after 10000 steps: it does not seem to end."},
      {"r := Pad()",
       "Script error in line {L}: Wrong number of arguments for Pad: 1 to 3 "
       "expected, 0 given"},
      {"r := Pad('a', 1, '', 4)",
       "Script error in line {L}: Wrong number of arguments for Pad: "
       "1 to 3 expected, 4 given"},
      {"Add('x')",
       "The script uses Add (line {L}), which is not supported; the statement was "
       "left out."},
  };
  // Lines: {L} is the row's first, {raise} that of Check's raise.
  const std::string routines = kRoutines;
  // Counts the newlines before `at`, plus one, giving the 1-based line at that offset. `kRoutines`
  // ends with a newline, so its full size gives the line on which the row's code starts.
  const auto lineOf = [&](std::size_t at) {
    return std::to_string(std::count(routines.begin(), routines.begin() + at, '\n') + 1);
  };
  const std::pair<std::string, std::string> lines[] = {
      {"{L}", lineOf(routines.size())},
      {"{L+1}", std::to_string(std::stoi(lineOf(routines.size())) + 1)},
      {"{raise}", lineOf(routines.find("then raise"))}};
  for (Row& row : rows) {
    for (const auto& [mark, line] : lines) {
      if (const std::size_t at = row.problem.find(mark); at != std::string::npos) {
        row.problem.replace(at, mark.size(), line);
      }
    }
    // The row that loops forever expects a stop after 10000 steps, which matches the first limit.
    // An assignment follows each row's statement, and exactly one problem is still expected.
    ScriptRun run(routines + row.code + ";\nr := 'after'\nend.", Limits{10000, 100});
    ASSERT_EQ(run.problems.size(), 1u) << row.code;
    EXPECT_EQ(run.problems[0], row.problem) << row.code;
  }
}

// An uncaught raise ends its handler only: the next handler runs.
TEST(ScriptRoutinesTest, ARaiseEndsItsHandler) {
  ScriptRun run(R"(
var n: Integer;
procedure H(Sender: TfrxComponent);
begin
  Inc(n);
  if n = 1 then raise Exception.Create('first time');
  Inc(n, 10)
end;
begin
end.)");
  run.interpreter.RunHandler("H", "Memo1");
  run.interpreter.RunHandler("H", "Memo1");
  EXPECT_EQ(run.interpreter.TakeProblems(),
            std::vector<std::string>{"Script error in line 6: first time"});
  EXPECT_EQ(run.Var("n"), "12");
}

// `<` opens a reference where an operand may start; after an operand it compares.
TEST(ScriptRoutinesTest, ReferencesAndLessThan) {
  // `FakeHost::Lookup` gives 42 for AGE and 'Ana' for NAME, and '0000' for any other reference
  // such as <Date>. This is why AGE - 2 gives "40".
  struct Row {
    const char* code;
    const char* result;
  } rows[] = {
      {"if <FR1.\"NAME\"> = 'Ana' then r := 'yes'", "yes"},
      {"r := <Date>", "0000"},
      {"i := 1; if i<FR1.\"AGE\"> then r := 'no'", ""},
      {"i := 3; if i<4 then r := 'less'", "less"},
      {"i := 3; if (i<<FR1.\"AGE\">) and (1<>2) then r := 'both'", "both"},
      {"r := IntToStr(<FR1.\"AGE\"> - 2)", "40"},
      {"r := IIF(<FR1.\"AGE\"><50, 'young', 'old')", "young"},
  };
  for (const Row& row : rows) {
    std::string code = row.code;
    // i<FR1."AGE"> is `i < FR1."AGE" >`, which does not compile.
    if (code.find("i<FR1") != std::string::npos) {
      EXPECT_THROW(Parse("var r: string; i: Integer;\nbegin\n" + code + "\nend."), CompileError);
      continue;
    }
    ScriptRun run("var r: string; i: Integer;\nbegin\n" + code + "\nend.");
    EXPECT_EQ(run.Var("r"), row.result) << row.code;
    EXPECT_TRUE(run.problems.empty()) << row.code << ": " << run.problems.front();
  }
}

}  // namespace
}  // namespace quenlap::report::script
