// Arrays, records, enumerations and sets the script declares.
#include <gtest/gtest.h>

#include "ScriptRun.h"

namespace quenlap::report::script {
namespace {

using testing::ScriptRun;

// Pascal prefix shared by the rows: types, typed array constants, globals and routines, ending at
// the main block's begin, after which a row's statements and "end." are appended. Sum walks an
// open array from Low to High; Move and Twice take var parameters, so they change the caller's
// record or element in place. Origin sets only Name, and its X reads 0; Sum(digits) reads 0 too,
// so fresh Integer elements start at 0.
const char* const kTypes = R"(
type
  TPoint = record X, Y: Integer; Name: string; end;
  TColors = (clRedish, clGreenish, clBluish);
  TColorSet = set of TColors;
  TGrid = array[1..3, 1..2] of Integer;
  TLine = record A, B: TPoint; end;
const
  Days: array[1..3] of string = ('Mon', 'Tue', 'Wed');
  Primes: array of Integer = (2, 3, 5, 7);
var
  r: string;
  i, j: Integer;
  digits: array[0..9] of Integer;
  names: array of string;
  grid: TGrid;
  p, q: TPoint;
  line: TLine;
  points: array of TPoint;
  c: TColors;
  cs: TColorSet;
  perColor: array[TColors] of string;
  letters: set of 'a'..'z';
  matrix: array of array of Integer;

function Sum(values: array of Integer): Integer;
var k: Integer;
begin
  Result := 0;
  for k := Low(values) to High(values) do Result := Result + values[k]
end;

procedure Move(var pt: TPoint; dx: Integer);
begin
  pt.X := pt.X + dx
end;

procedure Twice(var x: Integer);
begin
  x := x * 2
end;

function Origin: TPoint;
begin
  Result.Name := 'origin'
end;

begin
)";

// Each row: statements after the declarations above; the text `r` ends as.
TEST(ScriptDeclaredTypesTest, ValuesOfTheTypes) {
  // Each row: statements run after the prefix, and r's final text. In the set row, [clRedish,
  // clGreenish] - [clRedish] leaves [clGreenish], which does not contain [clBluish], so >= gives
  // False. The case row never assigns c and takes the clRedish branch, so c starts at its type's
  // first value.
  struct Row {
    const char* code;
    const char* result;
  } rows[] = {
      // Static arrays: their bounds, elements written and read.
      {"for i := 0 to 9 do digits[i] := i * i; r := IntToStr(digits[3] + digits[9])", "90"},
      {"r := IntToStr(Low(digits)) + '..' + IntToStr(High(digits)) + ' ' + "
       "IntToStr(Length(digits))",
       "0..9 10"},
      {"digits[2] := '7'; r := IntToStr(digits[2] + 1)", "8"},
      {"grid[3, 2] := 32; grid[1][1] := 11; r := IntToStr(grid[3][2]) + IntToStr(grid[1, 1])",
       "3211"},
      {"r := IntToStr(Length(grid)) + IntToStr(Length(grid[1])) + IntToStr(Low(grid))", "321"},
      // Dynamic arrays: SetLength keeps what fits, new elements start empty.
      {"SetLength(names, 2); names[0] := 'a'; names[1] := 'b'; SetLength(names, 3); "
       "r := names[0] + names[1] + '[' + names[2] + ']' + IntToStr(High(names))",
       "ab[]2"},
      {"SetLength(names, 3); names[2] := 'z'; SetLength(names, 1); r := IntToStr(Length(names))",
       "1"},
      {"names := ['x', 'y']; r := names[1] + IntToStr(Length(names))", "y2"},
      {"r := IntToStr(Sum([1, 2, 3])) + ' ' + IntToStr(Sum(digits))", "6 0"},
      {"SetLength(matrix, 2, 3); matrix[1, 2] := 5; r := IntToStr(Length(matrix[1])) + "
       "IntToStr(matrix[1][2])",
       "35"},
      // Arrays and records are values: a copy does not change with its original.
      {"SetLength(names, 1); names[0] := 'a'; grid[1, 1] := 1; "
       "begin end; r := names[0]",
       "a"},
      {"p.X := 1; q := p; q.X := 2; r := IntToStr(p.X) + IntToStr(q.X)", "12"},
      {"digits[0] := 1; grid[2, 1] := 3; r := IntToStr(digits[0])", "1"},
      {"p.X := 5; p.Name := 'P'; Move(p, 3); r := p.Name + IntToStr(p.X)", "P8"},
      {"line.B.Y := 4; line.A := line.B; line.B.Y := 0; r := IntToStr(line.A.Y) + "
       "IntToStr(line.B.Y)",
       "40"},
      {"SetLength(points, 2); points[1].X := 7; Move(points[1], 1); r := IntToStr(points[1].X)",
       "8"},
      {"digits[4] := 3; Twice(digits[4]); Inc(digits[4]); r := IntToStr(digits[4])", "7"},
      {"r := Origin.Name + IntToStr(Origin.X)", "origin0"},
      // Typed array constants.
      {"r := Days[2] + IntToStr(Low(Days)) + IntToStr(High(Primes)) + IntToStr(Primes[3])",
       "Tue137"},
      // Enumerations and sets of them.
      {"r := IntToStr(Ord(clBluish)) + IntToStr(Ord(Succ(clRedish))) + IntToStr(Pred(clBluish))",
       "211"},
      {"c := clGreenish; r := IntToStr(Ord(c)) + IntToStr(High(TColors))", "12"},
      {"cs := [clRedish]; Include(cs, clBluish); r := BoolToText(clBluish in cs) + "
       "BoolToText(clGreenish in cs)",
       "TrueFalse"},
      {"cs := [clRedish, clBluish]; Exclude(cs, clRedish); r := BoolToText(clRedish in cs) + "
       "BoolToText(cs = [clBluish])",
       "FalseTrue"},
      {"cs := [clRedish, clGreenish] * [clGreenish, clBluish]; "
       "r := BoolToText(cs = [clGreenish]) + BoolToText([clRedish] <= [clRedish, clBluish]) + "
       "BoolToText([clRedish, clGreenish] - [clRedish] >= [clBluish])",
       "TrueTrueFalse"},
      {"perColor[clGreenish] := 'green'; r := perColor[clGreenish] + IntToStr(Length(perColor))",
       "green3"},
      {"letters := ['a'..'c']; Include(letters, 'x'); r := BoolToText('b' in letters) + "
       "BoolToText('x' in letters) + BoolToText('d' in letters)",
       "TrueTrueFalse"},
      {"case c of clRedish: r := 'red'; clGreenish: r := 'green' end", "red"},
      {"r := Succ('a') + Pred('z')", "by"},
  };
  // Each row works on its own copy of kTypes, so the insertion below is made once per row.
  for (const Row& row : rows) {
    std::string script = kTypes;
    // rfind finds the last begin, the main block's, so BoolToText is declared after the other
    // routines and before the main block; the set rows use it to turn Booleans into fixed text.
    script.insert(script.rfind("begin"),
                  "function BoolToText(b: Boolean): string;\n"
                  "begin if b then Result := 'True' else Result := 'False' end;\n");
    // No language argument is given; these scripts are Pascal, closed by "end.".
    ScriptRun run(script + row.code + "\nend.");
    EXPECT_EQ(run.Var("r"), row.result) << row.code;
    EXPECT_TRUE(run.problems.empty()) << row.code << ": " << run.problems.front();
  }
}

// Each row: a statement that fails, the script error it gives; what comes before it stays.
TEST(ScriptDeclaredTypesTest, WrongUseIsAScriptError) {
  // In the row "p := line.A; line := p" the first assignment passes, as line.A is a TPoint, and
  // the second fails, as line is a TLine.
  struct Row {
    const char* code;
    const char* problem;
  } rows[] = {
      {"digits[10] := 1", "Index 10 is out of the array's bounds 0..9"},
      {"i := -1; r := IntToStr(digits[i])", "Index -1 is out of the array's bounds 0..9"},
      {"r := names[0]", "Index 0 is out of the array's bounds (it is empty)"},
      {"grid[4, 1] := 1", "Index 4 is out of the array's bounds 1..3"},
      {"grid[1, 1, 1] := 1", "Too many indexes"},
      {"SetLength(names, 2000000000)",
       "SetLength(2000000000): an array holds 0 to 1000000 elements"},
      {"SetLength(names, -1)", "SetLength(-1): an array holds 0 to 1000000 elements"},
      {"p.Z := 1", "The record has no field Z"},
      {"p := 5", "A record of its type is needed here"},
      {"p := line.A; line := p", "A record of its type is needed here"},
      {"names := 'abc'", "An array is needed here"},
      {"r := digits", "Cannot convert Array to a string"},
  };
  for (const Row& row : rows) {
    std::string script = kTypes;
    // 'before' is set ahead of the row and 'after' behind it; the error ends the main block, so r
    // must not read 'after'.
    ScriptRun run(script + "r := 'before';\n" + row.code + ";\nr := 'after'\nend.");
    // A failed ASSERT returns from the whole test, so the rows after it are not checked.
    ASSERT_EQ(run.problems.size(), 1u) << row.code;
    // The row holds only the message, so it is looked for inside the full problem text.
    EXPECT_NE(run.problems[0].find(row.problem), std::string::npos)
        << row.code << ": " << run.problems[0];
    EXPECT_NE(run.Var("r"), "after") << row.code;
  }
}

// Arrays a script declares or grows are held to the budget of elements, whatever their shape.
TEST(ScriptDeclaredTypesTest, ArraysStayWithinTheirBudget) {
  // Each row runs with a budget of 1000 elements and must give one problem containing the given
  // text. Declaring one array over the budget is a script error; [1..40, 1..40] is 1600 elements
  // in all though each bound alone fits; 30 rows of 900 reach 27000; each copy of a's 600 elements
  // into b counts as well. The full Int64 range is reported as too large, though its width does
  // not fit a signed number.
  struct Row {
    const char* script;
    const char* problem;
  } rows[] = {
      {"var a: array[0..99999999] of Integer; begin end.",
       "Script error in line 1: The array 0..99999999 would hold more than 1000 elements"},
      {"var a: array[1..40, 1..40] of Integer; begin end.",
       "The script was stopped in line 1: its arrays and records made more than 1000 elements."},
      {"var a: array of array of Integer; i: Integer;\nbegin\n  SetLength(a, 30);\n"
       "  for i := 0 to 29 do SetLength(a[i], 900)\nend.",
       "The script was stopped in line 4: its arrays and records made more than 1000 elements."},
      {"var a, b: array of Integer;\nbegin\n  SetLength(a, 600);\n  while True do b := a\nend.",
       "The script was stopped in line 4: its arrays and records made more than 1000 elements."},
      {"var a: array[0..-5] of Integer; begin end.",
       "Script error in line 1: The array's bounds 0..-5 hold no element"},
      {"var a: array[-9223372036854775807..9223372036854775807] of Integer; begin end.",
       "would hold more than 1000 elements"},
  };
  std::string dimensions;
  // Forty dimensions of 1..1: the type holds one element, so only its depth of nesting can fail.
  // The separator goes before every entry but the first.
  for (int i = 0; i < 40; ++i) dimensions += std::string(i ? ", " : "") + "1..1";
  const std::string deep = "var a: array[" + dimensions + "] of Integer; begin end.";
  // These run with default limits and are compared whole. In the first, each pass puts the
  // previous a inside a new one-element b and makes that a, so a nests one level deeper each time
  // and passes 32 before i reaches 100.
  const Row nesting[] = {
      {"var a, b: array of Variant; i: Integer;\nbegin\n  for i := 1 to 100 do begin\n"
       "    SetLength(b, 1); b[0] := a; a := b end\nend.",
       "Script error in line 4: Arrays and records nested more than 32 deep"},
      {deep.c_str(), "Script error in line 1: Types nested too deep"},
  };
  for (const Row& row : nesting) {
    ScriptRun run(row.script);
    ASSERT_EQ(run.problems.size(), 1u) << row.script;
    EXPECT_EQ(run.problems[0], row.problem) << row.script;
  }
  for (const Row& row : rows) {
    // Only the element budget is set; the other fields keep Limits' defaults.
    Limits limits;
    limits.elements = 1000;
    ScriptRun run(row.script, limits);
    ASSERT_EQ(run.problems.size(), 1u) << row.script;
    EXPECT_NE(run.problems[0].find(row.problem), std::string::npos)
        << row.script << ": " << run.problems[0];
  }
}

// Bounds at the ends of the integers: their distances do not fit a signed number.
TEST(ScriptDeclaredTypesTest, BoundsAtTheEndsOfTheIntegers) {
  // The two bounds sit at the top of Int64, so the array holds two elements. "-9223372036854775807
  // - 1" gives the lowest Int64, since 9223372036854775808 itself does not fit, and its distance
  // from the lower bound does not fit a signed number either.
  ScriptRun run(
      "var a: array[9223372036854775806..9223372036854775807] of Integer; r: string;\n"
      "begin\n  a[9223372036854775807] := 7;\n"
      "  r := IntToStr(High(a)) + ' ' + IntToStr(a[High(a)]);\n"
      "  a[-9223372036854775807 - 1] := 1\nend.");
  // High(a) reads the top bound, and the element written there reads back 7.
  EXPECT_EQ(run.Var("r"), "9223372036854775807 7");
  ASSERT_EQ(run.problems.size(), 1u);
  EXPECT_EQ(run.problems[0],
            "Script error in line 5: Index -9223372036854775808 is out of the array's bounds "
            "9223372036854775806..9223372036854775807");
}

}  // namespace
}  // namespace quenlap::report::script
