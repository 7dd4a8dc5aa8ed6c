/*
 * Tests for aggregate calls: ParseAggregate splitting a call into its kind, argument, band and
 * flags, Aggregate gathering values and starting again, and whole reports prepared through
 * EngineFixture over a fixed six-row sales data set. In those reports, texts and script handlers
 * in group footers, footers, page footers and summaries print SUM, COUNT, AVG, MIN and MAX. Band
 * builds each band with one memo inside it. PrepareSales prepares a template and collects the
 * printed texts page by page, plus any messages shown to the user, and Joined flattens them into
 * one string that each case compares with what it expects.
 */
#include "report/Aggregates.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "EngineFixture.h"

namespace quenlap::report::test {
namespace {

// Names are read in any case and with spaces around them. A comma inside quotes or inside nested
// parentheses does not split arguments, as the 'a,b' and IIF rows show.
TEST(AggregatesTest, CallsAreReadAsTextsWriteThem) {
  struct Case {
    const char* expression;
    bool isAggregate;
    // Compared only for rows where the call parses.
    AggregateKind kind;
    const char* argument;
    const char* band;
    const char* flags;
  } cases[] = {
      {R"(SUM(<DS."F">, MasterData1))", true, AggregateKind::Sum, R"(<DS."F">)", "MasterData1", ""},
      {R"( sum ( DS."F" ) )", true, AggregateKind::Sum, R"(DS."F")", "", ""},
      {R"(AVG(<DS."F"> * 2,M,2))", true, AggregateKind::Avg, R"(<DS."F"> * 2)", "M", "2"},
      {"COUNT(MasterData1)", true, AggregateKind::Count, "", "MasterData1", ""},
      {"count(M, 1)", true, AggregateKind::Count, "", "M", "1"},
      {R"(MIN(IIF(<a>, 1, 2), M))", true, AggregateKind::Min, "IIF(<a>, 1, 2)", "M", ""},
      {R"(MAX('a,b', M))", true, AggregateKind::Max, "'a,b'", "M", ""},
      // Not an aggregate: other names, missing parentheses, a band that is no name, COUNT
      // without its band, too many arguments.
      {R"(SUMMARY(<DS."F">))", false, AggregateKind::Sum, "", "", ""},
      {"SUM", false, AggregateKind::Sum, "", "", ""},
      {R"(SUM(<DS."F">) + 1)", false, AggregateKind::Sum, "", "", ""},
      {R"(SUM(<DS."F">, 'M'))", false, AggregateKind::Sum, "", "", ""},
      {"COUNT()", false, AggregateKind::Sum, "", "", ""},
      {"SUM(<a>, M, 0, 1)", false, AggregateKind::Sum, "", "", ""},
      {"SUM((<a>, M)", false, AggregateKind::Sum, "", "", ""},
      {R"x(DS."SUM(x)")x", false, AggregateKind::Sum, "", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expression);
    const std::optional<AggregateCall> call = ParseAggregate(c.expression);
    ASSERT_EQ(call.has_value(), c.isAggregate);
    // A row that does not parse has nothing more to check, so its other fields are never read.
    if (!call) continue;
    EXPECT_EQ(call->kind, c.kind);
    EXPECT_EQ(call->argument, c.argument);
    EXPECT_EQ(call->band, c.band);
    EXPECT_EQ(call->flags, c.flags);
  }
}

// Worked sums: " 6,5" reads as 6.5, "none" and Null add nothing, and Date(2) adds 2, so SUM = 4 +
// 6.5 + 2 = 12.5. COUNT takes all five values, and AVG = 12.5 / 5 = 2.5. MIN and MAX keep the
// winning value as it came: the date 2 and the text " 6,5".
TEST(AggregatesTest, ValuesGatherAndStartAgain) {
  const Value rows[] = {Value::Number(4), Value::Text(" 6,5"), Value::Text("none"), Value::Date(2),
                        Value::Null()};
  struct Case {
    AggregateKind kind;
    Value expected;
  } cases[] = {
      // A text that reads no number adds nothing; a date adds its day number.
      {AggregateKind::Sum, Value::Number(12.5)}, {AggregateKind::Count, Value::Number(5)},
      {AggregateKind::Avg, Value::Number(2.5)},  {AggregateKind::Min, Value::Date(2)},
      {AggregateKind::Max, Value::Text(" 6,5")},
  };
  // Texts that read no number compare by their bytes only when there are no numbers.
  Aggregate texts(AggregateKind::Max);
  // With no numbers among the values, MAX compares bytes, and "gamma" beats "beta" and "alpha".
  for (const char* t : {"beta", "alpha", "gamma"}) texts.Add(Value::Text(t));
  EXPECT_EQ(texts.Result().text, "gamma");
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.kind));
    Aggregate a(c.kind);
    // Before any Add, every kind's result is the number 0.
    EXPECT_EQ(a.Result().type, Value::Type::Number) << "nothing gathered yet";
    EXPECT_EQ(a.Result().number, 0);
    for (const Value& v : rows) a.Add(v);
    EXPECT_EQ(a.Result().type, c.expected.type);
    EXPECT_EQ(a.Result().number, c.expected.number);
    EXPECT_EQ(a.Result().text, c.expected.text);
    // After Reset only the next value counts: one Add of 3 gives 3, or 1 for COUNT.
    a.Reset();
    a.Add(Value::Number(3));
    EXPECT_EQ(a.Result().number, c.kind == AggregateKind::Count ? 1 : 3);
  }
}

// Sales by kind, in the order a query sorted by kind gives them.
class SalesDataSet final : public DataSet {
 public:
  const std::string& UserName() const override { return name_; }
  const std::string& Name() const override { return name_; }
  // Gives the current row's field; any other field name gives no value.
  std::optional<Value> FieldValue(std::string_view field) const override {
    if (field == "Kind") return Value::Text(kRows[row_].kind);
    if (field == "Amount") return Value::Number(kRows[row_].amount);
    return std::nullopt;
  }
  void First() override { row_ = 0; }
  void Next() override { ++row_; }
  // True once Next has moved past the sixth row.
  bool Eof() const override { return row_ >= std::size(kRows); }
  std::size_t RecordCount() const override { return std::size(kRows); }
  // One-based, and stays at 6 once the cursor is past the end.
  std::size_t RecNo() const override { return std::min(row_, std::size(kRows) - 1) + 1; }

 private:
  struct Row {
    const char* kind;
    double amount;
  };
  // The rows are sorted by kind, so the groups are A (10 + 5 = 15), B (7) and C (1 + 2 + 5 = 8),
  // 30 in all.
  static constexpr Row kRows[] = {{"A", 10}, {"A", 5}, {"B", 7}, {"C", 1}, {"C", 2}, {"C", 5}};
  std::string name_ = "Sales";
  std::size_t row_ = 0;
};

// The band is 10 high and 300 wide at `top`, with the raw attribute text `more` in its tag. It
// holds one memo named after the band plus "Text", so footer F's memo is "FText", the name that
// scripts and messages use. `text` must already be escaped for XML.
std::string Band(const std::string& kind, const std::string& name, double top,
                 const std::string& text, const std::string& more = "") {
  return "<Tfrx" + kind + " Name=\"" + name + "\" Top=\"" + std::to_string(top) +
         "\" Height=\"10\" Width=\"300\" " + more + "><TfrxMemoView Name=\"" + name +
         "Text\" Left=\"0\" Top=\"0\" Width=\"300\" Height=\"10\" Text=\"" + text + "\"/></Tfrx" +
         kind + ">";
}

// <Sales."Amount"> escaped for an XML attribute.
const std::string kAmount = "&lt;Sales.&quot;Amount&quot;&gt;";
const std::string kRowsBand = R"(DataSet="Sales" DataSetName="Sales")";
// Groups the rows by Sales."Kind", so a group header and footer print around each kind.
const std::string kByKind = R"(Condition="Sales.&quot;Kind&quot;")";

struct Prepared {
  std::vector<std::string> texts;  // page by page, top to bottom, pages joined by "|"
  std::vector<std::string> messages;
};

// A fresh fixture per call, so no engine or data set state carries between cases.
Prepared PrepareSales(const std::string& bands, const std::string& page,
                      const std::string& report) {
  EngineFixture f;
  SalesDataSet sales;
  f.engine.LoadFromBytes(Template(bands, page, report));
  f.engine.AddDataSet(sales);
  f.engine.PrepareReport();
  Prepared out;
  out.messages = f.ui.messages;
  for (const PreparedPage& p : f.engine.PreparedPages()) {
    // The separator goes before every page but the first, and Joined then puts spaces around it.
    if (!out.texts.empty()) out.texts.push_back("|");
    std::vector<const PreparedObject*> objects;
    for (const PreparedObject& o : p.objects) objects.push_back(&o);
    // Stable, so objects at the same top keep their order within the page.
    std::stable_sort(objects.begin(), objects.end(),
                     [](auto a, auto b) { return a->view.top < b->view.top; });
    for (const PreparedObject* o : objects) out.texts.push_back(o->text);
  }
  return out;
}

// For example {"A", "|", "B"} gives "A | B".
std::string Joined(const std::vector<std::string>& texts) {
  std::string out;
  for (const std::string& t : texts) out += (out.empty() ? "" : " ") + t;
  return out;
}

// With no margins, a page 297 high holds every band of these templates at once.
const std::string kTallPage = R"(PaperWidth="100" PaperHeight="297" LeftMargin="0" )"
                              R"(RightMargin="0" TopMargin="0" BottomMargin="0")";

// First case: each group footer gathers only its own group (s=15, 7, 8), F gathers the whole data
// band (s=30, min=1), and the summary gives 30 / 6 = 5. Second case: the 9-high page holds two
// rows, so each page footer sums only its page (15, 8, 7). The last page prints no rows and shows
// p=0 n=0. Third case: Hide leaves 10, 5, 7 and 5, so s=27 n=4. Fourth case: the format prints the
// average 5 as "5,00".
TEST(AggregatesTest, GatherTheRowsTheirDataBandPrintsSinceTheirOwnBandLastPrinted) {
  const std::string rows = Band("MasterData", "M", 20, "[" + kAmount + "]", kRowsBand);
  struct Case {
    const char* reason;
    std::string bands;
    std::string page;
    std::string script;
    const char* printed;
  } cases[] = {
      {"per group in group footers, per data band in its footer, per report in the summary",
       Band("GroupHeader", "G", 0, "[Sales.&quot;Kind&quot;]", kByKind) + rows +
           Band("GroupFooter", "GF", 40,
                "s=[SUM(" + kAmount + ",M)] n=[COUNT(M)] max=[MAX(" + kAmount + ")]") +
           Band("Footer", "F", 60, "s=[SUM(" + kAmount + ")] min=[MIN(" + kAmount + ",M)]") +
           Band("ReportSummary", "S", 80, "avg=[AVG(" + kAmount + ")] n=[count(M)]"),
       kTallPage, "",
       "A 10 5 s=15 n=2 max=10 B 7 s=7 n=1 max=7 C 1 2 5 s=8 n=3 max=5 s=30 min=1 avg=5 n=6"},
      {"per page in the page footer, a page with no rows showing none",
       rows + Band("PageFooter", "PF", 90, "p=[SUM(" + kAmount + ",M)] n=[COUNT(M)]") +
           Band("ReportSummary", "S", 80, "all=[SUM(" + kAmount + ", M)]"),
       R"(PaperWidth="100" PaperHeight="9" LeftMargin="0" RightMargin="0" TopMargin="0" )"
       R"(BottomMargin="0")",
       "", "10 5 p=15 n=2 | 7 1 p=8 n=2 | 2 5 p=7 n=2 | all=30 p=0 n=0"},
      {"rows that their handler hides are not counted",
       Band("MasterData", "M", 20, "[" + kAmount + "]", kRowsBand + R"( OnBeforePrint="Hide")") +
           Band("Footer", "F", 60, "s=[SUM(" + kAmount + ",M)] n=[COUNT(M)]"),
       kTallPage,
       R"(ScriptText.Text="procedure Hide(Sender: TfrxComponent);&#13;&#10;begin&#13;&#10;)"
       R"(  M.Visible := &lt;Sales.&quot;Amount&quot;&gt; &gt; 4;&#13;&#10;end;&#13;&#10;)"
       R"(&#13;&#10;begin&#13;&#10;end.")",
       "10 5 7 5 s=27 n=4"},
      {"an inline format applies to the result; the summary goes over the page's only data band",
       rows + Band("Footer", "F", 60, "[AVG(" + kAmount + ", M) #n%2,2f]") +
           Band("ReportSummary", "S", 80, "[SUM(" + kAmount + ")]"),
       kTallPage, "", "10 5 7 1 2 5 5,00 30"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reason);
    const Prepared p = PrepareSales(c.bands, c.page, c.script);
    // The message is read only when the expectation fails, that is, when one exists.
    EXPECT_TRUE(p.messages.empty()) << p.messages.at(0);
    EXPECT_EQ(Joined(p.texts), c.printed);
  }
}

// A newline becomes CR LF entities, so the script's lines stay apart. Line numbers in messages
// count the script's "\n" lines.
std::string Script(const std::string& text) {
  std::string out;
  for (const char c : text) {
    out += c == '<'    ? "&lt;"
           : c == '>'  ? "&gt;"
           : c == '"'  ? "&quot;"
           : c == '\n' ? "&#13;&#10;"
                       : std::string(1, c);
  }
  return "ScriptText.Text=\"" + out + "\"";
}

// The script's calls gather as texts do, for the band whose handler calls them, also in angle
// brackets as texts write them.
TEST(AggregatesTest, ScriptsGatherForTheBandPrinting) {
  // The footers' memos start empty, and their handlers fill them.
  const std::string bands = Band("GroupHeader", "G", 0, "[Sales.&quot;Kind&quot;]", kByKind) +
                            Band("MasterData", "M", 20, "[" + kAmount + "]", kRowsBand) +
                            Band("GroupFooter", "GF", 40, "", R"(OnBeforePrint="GFBefore")") +
                            Band("Footer", "F", 60, "", R"(OnBeforePrint="FBefore")");
  // Max(1, 2) has no band argument and is ordinary arithmetic, so it prints 2 in every group. AVG
  // over doubled amounts for all six rows is 60 / 6 = 10, which gives "f10". Angle brackets around
  // the call gather it just the same.
  const std::string script =
      "procedure GFBefore(Sender: TfrxComponent);\nbegin\n"
      "  GFText.Text := 'g' + FloatToStr(SUM(<Sales.\"Amount\">, M)) + '/' + "
      "FloatToStr(<COUNT(M)>) + '/' + FloatToStr(MAX(<Sales.\"Amount\">, M)) + '/' + "
      "IntToStr(Max(1, 2));\nend;\n"
      "procedure FBefore(Sender: TfrxComponent);\nbegin\n"
      "  FText.Text := 'f' + FloatToStr(<AVG(<Sales.\"Amount\"> * 2, M)>)\nend;\n"
      "begin\nend.";
  const Prepared p = PrepareSales(bands, kTallPage, Script(script));
  EXPECT_TRUE(p.messages.empty()) << p.messages.at(0);
  EXPECT_EQ(Joined(p.texts), "A 10 5 g15/2/10/2 B 7 g7/1/7/2 C 1 2 5 g8/3/5/2 f10");

  const Prepared wrong =
      PrepareSales(bands, kTallPage,
                   Script("procedure FBefore(Sender: TfrxComponent);\nbegin\n"
                          "  FText.Text := SUM(<Sales.\"Amount\">, GF)\nend;\nbegin\nend."));
  ASSERT_EQ(wrong.messages.size(), 1u);
  EXPECT_NE(
      wrong.messages[0].find("line 3: SUM names no data band of the report as its second argument"),
      std::string::npos)
      << wrong.messages[0];
}

// A script's flags as texts take them: 1 counts rows their handler hid, 2 runs on over groups.
TEST(AggregatesTest, ScriptsTakeTheFlagsArgument) {
  // Hide makes rows with amount 4 or less invisible, so group C prints only its 5.
  const std::string bands =
      Band("GroupHeader", "G", 0, "[Sales.&quot;Kind&quot;]", kByKind) +
      Band("MasterData", "M", 20, "[" + kAmount + "]", kRowsBand + R"( OnBeforePrint="Hide")") +
      Band("GroupFooter", "GF", 40, "", R"(OnBeforePrint="GFBefore")");
  const struct {
    const char* flags;
    const char* printed;
    bool told;
  } cases[] = {
      {"", "A 10 5 g15 B 7 g7 C 5 g5", false},       {", 0", "A 10 5 g15 B 7 g7 C 5 g5", false},
      {", 1", "A 10 5 g15 B 7 g7 C 5 g8", false},    {", 2", "A 10 5 g15 B 7 g22 C 5 g27", false},
      {", 3", "A 10 5 g15 B 7 g22 C 5 g30", false},  {", 4", "A 10 5 g15 B 7 g7 C 5 g5", true},
      {", 1 + 1", "A 10 5 g15 B 7 g7 C 5 g5", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.flags);
    const std::string script =
        "procedure Hide(Sender: TfrxComponent);\nbegin\n"
        "  M.Visible := <Sales.\"Amount\"> > 4\nend;\n"
        "procedure GFBefore(Sender: TfrxComponent);\nbegin\n"
        "  GFText.Text := 'g' + FloatToStr(SUM(<Sales.\"Amount\">, M" +
        std::string(c.flags) + "))\nend;\nbegin\nend.";
    const Prepared p = PrepareSales(bands, kTallPage, Script(script));
    EXPECT_EQ(Joined(p.texts), c.printed);
    ASSERT_EQ(p.messages.size(), c.told ? 1u : 0u);
    if (c.told) {
      EXPECT_NE(p.messages[0].find("the flags argument of aggregates (in the script, line 7)"),
                std::string::npos)
          << p.messages[0];
    }
  }
}

// Each template must bring exactly one message containing the expected text. The cases are an
// unknown band, COUNT over a footer, a summary with no band named on a page with two data bands,
// the unknown flag 4, and a memo that stands on no band.
TEST(AggregatesTest, CallsThatCannotBeGatheredAreTold) {
  const std::string rows = Band("MasterData", "M", 20, "[" + kAmount + "]", kRowsBand);
  struct Case {
    std::string bands;
    const char* message;
  } cases[] = {
      {rows + Band("Footer", "F", 60, "[SUM(" + kAmount + ", Nope)]"),
       "The text \"FText\" shows SUM over \"Nope\", which is no data band of its page."},
      {rows + Band("Footer", "F", 60, "[COUNT(F)]"),
       "The text \"FText\" shows COUNT over \"F\", which is no data band of its page."},
      {rows + Band("MasterData", "N", 40, "x", R"(RowCount="1")") +
           Band("ReportSummary", "S", 80, "[MAX(" + kAmount + ")]"),
       "The text \"SText\" shows MAX without naming its data band, and its band \"S\" belongs to "
       "none."},
      // 1 and 2 are understood; other bits have no meaning.
      {rows + Band("Footer", "F", 60, "[SUM(" + kAmount + ", M, 4)]"),
       "the flags argument of aggregates (4 in \"FText\")"},
      {rows + Memo("OnPage", "[COUNT(M)]"),
       "aggregates in texts on no band (COUNT(M) in \"OnPage\")"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    const Prepared p = PrepareSales(c.bands, kTallPage, "");
    ASSERT_EQ(p.messages.size(), 1u);
    EXPECT_NE(p.messages[0].find(c.message), std::string::npos) << p.messages[0];
  }
}

}  // namespace
}  // namespace quenlap::report::test
