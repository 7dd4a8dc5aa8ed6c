// The table of run-time functions: every row is called once with what it takes and once with
// one argument too many.
#include "report/script/Builtins.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

#include "report/script/Parser.h"
#include "rtl/StrUtils.h"

namespace quenlap::report::script {
namespace {

// The report's variables and messages; nothing else.
class VariablesHost final : public ScriptHost {
 public:
  // Answers only Report.Variables when an index is given. The index text is lower-cased, so
  // variable names match regardless of case. An unknown name yields a default ScriptValue rather
  // than nullopt, which is why VarToStr(Get('none')) prints as an empty string.
  std::optional<ScriptValue> Get(const std::string& path, const ScriptValue* index) override {
    if (!index || !rtl::SameText(path, "Report.Variables")) return std::nullopt;
    const auto it = variables.find(rtl::LowerAscii(index->text));
    return it == variables.end() ? ScriptValue{} : it->second;
  }
  // Stores under the same lower-cased key that Get reads; for any other path, or when no index is
  // given, it returns false and stores nothing.
  bool Set(const std::string& path, const ScriptValue* index, const ScriptValue& value) override {
    if (!index || !rtl::SameText(path, "Report.Variables")) return false;
    variables[rtl::LowerAscii(index->text)] = value;
    return true;
  }
  // The host offers no functions of its own.
  std::optional<ScriptValue> Call(const std::string&, const std::vector<ScriptValue>&) override {
    return std::nullopt;
  }
  // Every lookup yields the same string, so any name the interpreter passes here reads as "0000".
  ScriptValue Lookup(const std::string&) override { return ScriptValue::String("0000"); }
  void ShowMessage(const std::string& text) override { messages.push_back(text); }
  double Now() override { return 45063.75; }  // 17 May 2023, 18:00
  // A report that gathers the rows of its band "Rows" only: an aggregate over it reads as the
  // function's name, so that each row shows the call reached the report.
  std::optional<ScriptValue> Aggregate(const Expr& call) override {
    // The band is taken from the last argument. Max(2, 5) ends in a literal, so this returns
    // nullopt and the builtin's own result, 5, is printed.
    const Expr& band = *call.args.back();
    if (band.kind != Expr::Kind::Name || !rtl::SameText(band.name, "Rows")) return std::nullopt;
    // The text uses args[0]'s name, and the table expects the function name as spelled in the
    // call, so MIN(1, Rows) gives "MIN of Rows" and AVG(i * 2, Rows) gives "AVG of Rows".
    return ScriptValue::String(call.args[0]->name + " of Rows");
  }

  std::map<std::string, ScriptValue> variables;
  std::vector<std::string> messages;
};

// Runs the given statements as the main block of a small program that declares r, s and i. It
// keeps the interpreter's problems and r as text; the host's messages remain readable after
// construction.
struct ScriptCall {
  explicit ScriptCall(const std::string& statements) {
    // A comma as decimal separator and a dash as date separator, so FloatToStr(2.5) prints "2,5"
    // and DateToStr prints day-month-year with dashes.
    fs.decimalSeparator = ",";
    fs.dateSeparator = U'-';
    fs.shortDateFormat = "dd/mm/yyyy";
    program = Parse("var r: Variant; s: string; i: Integer;\nbegin\n" + statements + "\nend.");
    Interpreter interpreter(program, host, fs);
    interpreter.RunMain();
    // Problems are collected after RunMain, so those from every statement of the block are
    // included.
    problems = interpreter.TakeProblems();
    const auto v = interpreter.Global("r");
    // "(none)" appears only if r is missing. An r that was declared but never assigned is printed
    // through ToText instead.
    result = v ? ToText(*v, fs) : "(none)";
  }
  FormatSettings fs;
  VariablesHost host;
  Program program;
  std::vector<std::string> problems;
  std::string result;
};

TEST(BuiltinsTest, EveryFunctionOfTheTableDoesItsWork) {
  struct Row {
    // Must equal a Builtin's name exactly, since the final check looks each name up in a
    // case-sensitive set.
    const char* name;
    // Several calls are often joined in one expression to show edge cases. Round(2.5) and
    // Round(3.5) give "2" and "4", so halves round to even. Copy('abc', 0, 1) gives "a", and a
    // count of 0 gives "".
    const char* code;
    // Worked results: StrToInt(' 12') + StrToInt('$10') is 12 + 16 = 28. DayOfWeek counts Sunday
    // as 1, giving 4, 1 and 7; DayOfTheWeek counts Monday as 1, giving 3 and 7. DecodeTime writes
    // both trailing outputs to i, so the last one, 250, remains.
    const char* result;
  } rows[] = {
      {"iif", "r := IIF(2 > 1, 'yes', 'no')", "yes"},
      {"trim", "r := Trim('  a b  ') + '|'", "a b|"},
      {"trimleft", "r := TrimLeft('  a ') + '|'", "a |"},
      {"trimright", "r := TrimRight('  a ') + '|'", "  a|"},
      {"copy", "r := Copy('abcdef', 2, 3) + Copy('abc', 0, 1) + Copy('abc', 2, 0)", "bcda"},
      {"length",
       "r := Length('N\xC3\xBA\xC3\xB1"
       "ez')",
       "5"},
      {"pos",
       "r := IntToStr(Pos('\xC3\xB1', 'N\xC3\xBA\xC3\xB1"
       "ez')) + IntToStr(Pos('', 'a'))",
       "30"},
      {"inc", "i := 1; Inc(i); Inc(i, 5); r := i", "7"},
      {"dec", "i := 1; Dec(i); Dec(i, 5); r := i", "-5"},
      {"inttostr", "r := IntToStr(-12) + '|'", "-12|"},
      {"strtoint", "r := StrToInt(' 12') + StrToInt('$10')", "28"},
      {"strtointdef", "r := StrToIntDef('x', 9) + StrToIntDef('3', 9)", "12"},
      {"floattostr", "r := FloatToStr(2.5)", "2,5"},
      {"strtofloat", "r := StrToFloat('1,25') * 4", "5"},
      {"formatfloat", "r := FormatFloat('0.00', 2.5)", "2,50"},
      {"formatdatetime", "r := FormatDateTime('yyyy hh:nn', Now)", "2023 18:00"},
      {"datetostr", "r := DateToStr(Now)", "17-05-2023"},
      {"timetostr", "r := TimeToStr(Now)", "18:00:00"},
      {"datetimetostr", "r := DateTimeToStr(Now)", "17-05-2023 18:00:00"},
      {"date", "r := FormatDateTime('dd hh', Date)", "17 00"},
      {"now", "r := FormatDateTime('dd hh', Now)", "17 18"},
      {"time", "r := FormatDateTime('dd hh', Time)", "30 18"},
      {"uppercase", "r := UpperCase('jos\xC3\xA9')", "JOS\xC3\x89"},
      {"lowercase", "r := LowerCase('\xC3\x91U')", "\xC3\xB1u"},
      {"ansiuppercase", "r := AnsiUpperCase('\xC3\xB1u')", "\xC3\x91U"},
      {"ansilowercase", "r := AnsiLowerCase('JOS\xC3\x89')", "jos\xC3\xA9"},
      {"round", "r := IntToStr(Round(2.5)) + IntToStr(Round(3.5))", "24"},
      {"trunc", "r := Trunc(-2.7)", "-2"},
      {"int", "r := Int(-2.7)", "-2"},
      {"frac", "r := Frac(2.25)", "0,25"},
      {"abs", "r := FloatToStr(Abs(-2.5)) + IntToStr(Abs(-3))", "2,53"},
      {"chr", "r := Chr(65) + Chr(241)", "A\xC3\xB1"},
      {"ord", "r := IntToStr(Ord('a')) + IntToStr(Ord(True))", "971"},
      {"delete", "s := 'abcdef'; Delete(s, 2, 3); r := s", "aef"},
      {"insert", "s := 'ad'; Insert('bc', s, 2); r := s", "abcd"},
      {"stringreplace", "r := StringReplace('a-B-b', 'b', '_', [rfReplaceAll, rfIgnoreCase])",
       "a-_-_"},
      {"vartostr", "r := VarToStr(Null) + VarToStr(12)", "12"},
      {"varisnull", "r := VarIsNull(Null) and not VarIsNull(0)", "True"},
      {"comparetext", "r := IntToStr(CompareText('a', 'B')) + IntToStr(CompareText('b', 'B'))",
       "-10"},
      {"sametext", "r := SameText('abc', 'ABC')", "True"},
      {"quotedstr", "r := QuotedStr('it''s')", "'it''s'"},
      {"max", "r := IntToStr(Max(2, 5)) + Max(1, Rows)", "5Max of Rows"},
      {"min", "r := IntToStr(Min(2, 5)) + MIN(1, Rows)", "2MIN of Rows"},
      {"sum", "r := SUM(2, Rows)", "SUM of Rows"},
      {"count", "r := Count(Rows)", "Count of Rows"},
      {"avg", "r := AVG(i * 2, Rows)", "AVG of Rows"},
      {"format", "r := Format('%s=%3d|%x%%', ['n', 4, 255])", "n=  4|FF%"},
      {"set", "Set('v', 7); r := Get('v') + 1", "8"},
      {"get", "r := VarToStr(Get('none')) + '|'", "|"},
      {"showmessage", "ShowMessage('hi'); r := 'shown'", "shown"},
      {"high", "s := 'abc'; r := IntToStr(High(s)) + IntToStr(High('ab'))", "32"},
      {"low", "s := 'abc'; r := Low(s)", "1"},
      {"setlength", "s := 'abcdef'; SetLength(s, 2); r := s + IntToStr(Length(s))", "ab2"},
      {"include", "Include(r, 3); Include(r, 5); r := (5 in r) and (3 in r)", "True"},
      {"exclude", "r := [1, 2]; Exclude(r, 1); r := (2 in r) and not (1 in r)", "True"},
      {"succ", "r := IntToStr(Succ(1)) + Succ('a')", "2b"},
      {"pred", "r := IntToStr(Pred(10)) + Pred('b')", "9a"},
      {"exceptionmessage", "try i := 1 div 0 except r := ExceptionMessage end", "Division by zero"},
      {"formatmasktext", "r := FormatMaskText('00/00;0;_', '1205')", "12-05"},
      // Now is Wednesday 17 May 2023, 18:00; day 0 is Saturday 30 December 1899.
      {"yearof", "r := YearOf(Now)", "2023"},
      {"monthof", "r := MonthOf(Now)", "5"},
      {"dayof", "r := DayOf(Now)", "17"},
      {"hourof", "r := HourOf(Now)", "18"},
      {"minuteof", "r := MinuteOf(EncodeTime(9, 41, 7, 0))", "41"},
      {"secondof", "r := SecondOf(EncodeTime(9, 41, 7, 0))", "7"},
      {"dayofweek",
       "r := IntToStr(DayOfWeek(Now)) + IntToStr(DayOfWeek(EncodeDate(2023, 5, 14))) + "
       "IntToStr(DayOfWeek(0))",
       "417"},
      {"dayoftheweek",
       "r := IntToStr(DayOfTheWeek(Now)) + IntToStr(DayOfTheWeek(EncodeDate(2023, 5, 14)))", "37"},
      {"daysinmonth",
       "r := IntToStr(DaysInMonth(2024, 2)) + IntToStr(DaysInMonth(1900, 2)) + "
       "IntToStr(DaysInMonth(Now))",
       "292831"},
      {"daysinamonth", "r := DaysInAMonth(2000, 2)", "29"},
      {"isleapyear", "r := IsLeapYear(2000) and not IsLeapYear(2100)", "True"},
      {"encodedate", "r := DateToStr(EncodeDate(2024, 2, 29))", "29-02-2024"},
      {"encodetime", "r := TimeToStr(EncodeTime(9, 5, 7, 0))", "09:05:07"},
      {"decodedate", "DecodeDate(Now, i, r, s); r := IntToStr(i) + VarToStr(r) + VarToStr(s)",
       "2023517"},
      {"decodetime",
       "DecodeTime(EncodeTime(9, 5, 7, 250), r, s, i, i); r := VarToStr(r) + VarToStr(s) + "
       "IntToStr(i)",
       "95250"},
  };
  std::set<std::string_view> tested;
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    SCOPED_TRACE(testing::Message() << "row " << i << ": " << rows[i].code);
    // Every row is recorded before it runs, so a failing row still counts as covered in the final
    // check.
    tested.insert(rows[i].name);
    const ScriptCall run(rows[i].code);
    EXPECT_EQ(run.result, rows[i].result);
    // front() is streamed only on failure, which is when problems is non-empty.
    EXPECT_TRUE(run.problems.empty()) << run.problems.front();
    // ShowMessage is also checked through the host, since its only visible effect lands there.
    if (std::string_view(rows[i].name) == "showmessage") {
      EXPECT_EQ(run.host.messages, std::vector<std::string>{"hi"});
    }
  }
  // Each entry of the builtin table needs a row whose name matches, so adding a builtin without a
  // row fails here.
  for (const Builtin& b : Builtins()) {
    EXPECT_TRUE(tested.count(b.name)) << b.name << " has no row";
  }
}

TEST(BuiltinsTest, EveryFunctionRefusesOneArgumentTooMany) {
  for (const Builtin& b : Builtins()) {
    SCOPED_TRACE(std::string(b.name));
    // With maxArgs below minArgs, no argument count would be accepted.
    EXPECT_LE(b.minArgs, b.maxArgs);
    std::string call = std::string(b.name) + "(";
    // Builds maxArgs + 1 arguments; with maxArgs 2 the call reads "name(s, s, s" before the
    // closing parenthesis is added.
    for (std::size_t i = 0; i <= b.maxArgs; ++i) call += i ? ", s" : "s";
    const ScriptCall run("s := 'x'; r := " + call + ")");
    // Exactly one problem is expected: the argument count, with nothing else reported for the same
    // statement.
    ASSERT_EQ(run.problems.size(), 1u);
    EXPECT_NE(run.problems[0].find("Wrong number of arguments for " + std::string(b.name) + ": " +
                                   std::to_string(b.maxArgs + 1) + " given"),
              std::string::npos)
        << run.problems[0];
    // The rejected assignment is not run, so the declared but unassigned r prints as "" rather
    // than "(none)".
    EXPECT_EQ(run.result, "") << "the statement is left out";
  }
}

}  // namespace
}  // namespace quenlap::report::script
