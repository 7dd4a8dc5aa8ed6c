// The template's script run by the engine: what it does to the prepared page, and the problems
// it reports.
#include "report/ReportScript.h"

#include <gtest/gtest.h>

#include <cmath>
#include <span>

#include "report/GlobalVariables.h"

#include "EngineFixture.h"

namespace quenlap::report::test {
namespace {

// Writes text as an XML attribute value: quotes, angle brackets and ampersands become numeric
// entities, and each newline becomes a CR LF pair, so the script read back from the template has
// CR LF line ends and keeps the line numbers the messages below refer to.
std::string Escaped(const std::string& text) {
  std::string out;
  for (const char c : text) {
    switch (c) {
      case '"':
        out += "&#34;";
        break;
      case '<':
        out += "&#60;";
        break;
      case '>':
        out += "&#62;";
        break;
      case '&':
        out += "&#38;";
        break;
      case '\n':
        out += "&#13;&#10;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// A label with a page handler, a data band of three rows with its handlers, and objects on both.
std::string Scripted(const std::string& script, const std::string& language = "PascalScript") {
  // The defaults every row expects ("title", "1|2|3", "HC-7") are what this template prints when
  // the script does nothing, as the "begin end." row shows. A script hooks into it by defining
  // procedures named TitleBefore, PageBefore, RowsBefore, RowsAfter, RowBefore or RowData.
  return Template(
      Memo("Title", "title", R"(OnBeforePrint="TitleBefore")") +
          R"(<TfrxBarCodeView Name="Code" Left="0" Top="60" Width="100" Height="20" )"
          R"(BarType="bcCode128" Text="12345" Expression="&#60;FR1.&#34;MEDRECNO&#34;&#62;"/>)" +
          R"(<TfrxMasterData Name="Rows" Height="20" Top="30" Width="180" RowCount="3" )"
          R"(OnBeforePrint="RowsBefore" OnAfterPrint="RowsAfter">)" +
          Memo("Row", "[Line#]", R"(OnBeforePrint="RowBefore" OnAfterData="RowData")") +
          "</TfrxMasterData>",
      R"(PaperWidth="100" PaperHeight="80" LeftMargin="0" RightMargin="0" TopMargin="0" )"
      R"(BottomMargin="0" OnBeforePrint="PageBefore")",
      "ScriptLanguage=\"" + language + "\" ScriptText.Text=\"" + Escaped(script) + "\"");
}

// Collects, page by page and in prepared order, the text of every prepared object with that view
// name; an object the engine did not prepare adds nothing.
std::vector<std::string> Texts(const Engine& engine, const std::string& name) {
  std::vector<std::string> texts;
  for (const PreparedPage& page : engine.PreparedPages()) {
    for (const PreparedObject& o : page.objects) {
      if (o.view.name == name) texts.push_back(o.text);
    }
  }
  return texts;
}

// Joins with "|"; an empty list and a list of one empty text both give "", so an expected ""
// cannot tell a hidden object from a blank one.
std::string Joined(const std::vector<std::string>& texts) {
  std::string out;
  for (const std::string& t : texts) out += (out.empty() ? "" : "|") + t;
  return out;
}

struct ScriptRow {
  std::string script;
  std::string title, rows, code;  // what `Title`, `Row` (every row, joined by |) and `Code` print
  std::string message;            // the message shown (empty: none)
};

// Each row gets a fresh fixture, so no script's changes or messages carry into the next row, and
// SCOPED_TRACE labels a failure with the script itself.
void ExpectPrints(std::span<const ScriptRow> rows, const std::string& language) {
  for (const ScriptRow& row : rows) {
    SCOPED_TRACE(row.script);
    EngineFixture f;
    f.Prepare(Scripted(row.script, language));
    // One page must exist before texts are compared; a script that does not compile makes none, as
    // ScriptsThatDoNotCompileMakeNoPages shows.
    ASSERT_EQ(f.engine.PreparedPages().size(), 1u);
    EXPECT_EQ(Joined(Texts(f.engine, "Title")), row.title);
    EXPECT_EQ(Joined(Texts(f.engine, "Row")), row.rows);
    EXPECT_EQ(Joined(Texts(f.engine, "Code")), row.code);
    // All messages shown during the preparation are joined, so an extra message fails the row even
    // when the expected one is among them.
    EXPECT_EQ(Joined(f.ui.messages), row.message);
  }
}

TEST(ReportScriptTest, ScriptsChangeWhatPrints) {
  // Trace of the counting row: RowBefore runs before RowData, so row 1 prints n = 0; RowData makes
  // it 1 and RowsAfter multiplies by 10, row 2 prints 10, then 11 becomes 110 for row 3. The
  // FreeSpace row steps down by the band's height of 20: 302, 282, 262. After a runtime error the
  // lines before it stay done and the rest are skipped, so Title keeps "a" or "ran" and Code keeps
  // HC-7; a refused LoadFromFile and a left-out Engine.Print let the script go on.
  const ScriptRow rows[] = {
      {"begin end.", "title", "1|2|3", "HC-7", ""},
      {"begin Title.Text := 'main block' end.", "main block", "1|2|3", "HC-7", ""},
      {"begin Title.Memo.Text := 'Hola ' + <FR1.\"FNAME\"> end.", "Hola José", "1|2|3", "HC-7", ""},
      // Set before the object is prepared: its brackets are still the value lookup's.
      {"begin Title.Text := '[FR1.\"LNAME\"] [IDMEDICO]' end.", "Núñez 0000", "1|2|3", "HC-7", ""},
      {"procedure TitleBefore(Sender: TfrxComponent);\nbegin\n  TfrxMemoView(Sender).Memo.Add("
       "'second');\nend;\nbegin end.",
       "title\r\nsecond", "1|2|3", "HC-7", ""},
      {"begin Title.Visible := False end.", "", "1|2|3", "HC-7", ""},
      {"procedure RowBefore(Sender: TfrxComponent);\nbegin\n  Row.Text := 'row ' + IntToStr("
       "<Line#>) + ' of page ' + IntToStr(Engine.PageNo)\nend;\nbegin end.",
       "title", "row 1 of page 1|row 2 of page 1|row 3 of page 1", "HC-7", ""},
      // A band that hides itself on one row shows again on the next.
      {"procedure RowsBefore(Sender: TfrxComponent);\nbegin\n  Rows.Visible := <Line#> <> 2\n"
       "end;\nbegin end.",
       "title", "1|3", "HC-7", ""},
      // After its data each row counts itself; the next row, before printing, shows the count.
      {"var n: Integer;\nprocedure RowData(Sender: TfrxComponent);\nbegin\n  Inc(n)\nend;\n"
       "procedure RowBefore(Sender: TfrxComponent);\nbegin\n  Row.Text := IntToStr(n)\nend;\n"
       "procedure RowsAfter(Sender: TfrxComponent);\nbegin\n  n := n * 10\nend;\nbegin end.",
       "title", "0|10|110", "HC-7", ""},
      {"procedure PageBefore(Sender: TfrxComponent);\nbegin\n  Code.Text := 'ABC';\n"
       "  Title.Font.Style := [fsBold]; Title.Font.Color := clRed\nend;\nbegin end.",
       "title", "1|2|3", "ABC", ""},
      {"begin\n  Report.Variables['x'] := 'via variable';\n  Title.Text := Get('X')\nend.",
       "via variable", "1|2|3", "HC-7", ""},
      {"begin\n  with Title do begin Text := 'with'; Left := 50 end\nend.", "with", "1|2|3", "HC-7",
       ""},
      {"begin\n  Title.Text := 'a';\n  Title.Text := 1 div 0;\n  Code.Text := 'ran on'\nend.", "a",
       "1|2|3", "HC-7", "Script error in line 3: Division by zero"},
      {"begin\n  Title.Text := 'ran';\n  Engine.NewPage;\n  Title.Text := 'not run'\nend.", "ran",
       "1|2|3", "HC-7", "Script error in line 3: Engine.NewPage is used before pages are made"},
      {"begin\n  Title.Text := Title.Text + Engine.Print\nend.", "title", "1|2|3", "HC-7",
       "The script uses Engine.Print (line 2), which is not supported; the statement was left "
       "out."},
      {"begin\n  Title.Picture.LoadFromFile('/etc/hostname');\n  Title.Text := 'ran on'\nend.",
       "ran on", "1|2|3", "HC-7",
       "The script calls LoadFromFile (line 2): a template may not use files, processes or the "
       "network; the call was refused."},
      {"begin\n  ShowMessage('Hola')\nend.", "title", "1|2|3", "HC-7", "Hola"},
      // A text's lines as written, and its word wrap.
      {"begin\n  Title.Lines.Add('second');\n  Title.Text := IntToStr(Title.Lines.Count) + "
       "IntToStr(Title.Memo.Count)\nend.",
       "22", "1|2|3", "HC-7", ""},
      {"begin\n  if Title.WordWrap then Title.WordWrap := False;\n"
       "  if not Title.WordWrap then Title.Text := 'one line'\nend.",
       "one line", "1|2|3", "HC-7", ""},
      // A data band's rows, changed before it starts printing them.
      {"begin\n  Rows.RowCount := Rows.RowCount + 2\nend.", "title", "1|2|3|4|5", "HC-7", ""},
      {"begin\n  Rows.DataSetName := 'FR1';\n  Rows.RowCount := 0;\n"
       "  Title.Text := Rows.DataSetName\nend.",
       "FR1", "1", "HC-7", ""},
      {"begin\n  Rows.DataSet := 'Missing';\n  Rows.RowCount := 0\nend.", "title", "", "HC-7",
       "The data band \"Rows\" reads the data set \"Missing\", which is not in the report's "
       "data-set list."},
      // The room left under each row's top on a page of 302 units without footers.
      {"procedure RowBefore(Sender: TfrxComponent);\nbegin\n  Row.Text := "
       "IntToStr(Round(Engine.FreeSpace))\nend;\nbegin end.",
       "title", "302|282|262", "HC-7", ""},
      {"begin\n  Title.Text := FloatToStr(Engine.FreeSpace)\nend.", "title", "1|2|3", "HC-7",
       "Script error in line 2: Engine.FreeSpace is used before pages are made"},
      // What kind an object is: its class or one it derives from; nil is of none.
      {"procedure RowsBefore(Sender: TfrxComponent);\nbegin\n"
       "  if (Sender is TfrxDataBand) and (Sender is TFRXBAND) and not (Sender is TfrxMemoView)\n"
       "     and (Title is TfrxCustomMemoView) and (Code is TfrxView) and (Page1 is TfrxPage)\n"
       "     and not (nil is TfrxComponent) and not (Sender is TfrxGroupHeader) then\n"
       "    Row.Text := Sender.ClassName + ' ' + Code.ClassName\nend;\nbegin end.",
       "title",
       "TfrxMasterData TfrxBarCodeView|TfrxMasterData TfrxBarCodeView|"
       "TfrxMasterData TfrxBarCodeView",
       "HC-7", ""},
      {"begin\n  if Title is 'TfrxMemoView' then Title.Text := 'no'\nend.", "title", "1|2|3",
       "HC-7", "Script error in line 2: 'is' takes the name of a class"},
  };
  // Of the RowCount rows: 3 plus 2 prints rows 1 to 5; a RowCount of 0 on a band naming FR1 prints
  // a single row; naming a data set missing from the report's list prints no row and a message
  // instead.
  ExpectPrints(rows, "PascalScript");
}

// The same label scripted in C++: the same objects, handlers and functions.
TEST(ReportScriptTest, CppScriptsChangeWhatPrints) {
  // Trace of the running total: RowsBefore adds <Line#> × 1.5 before each row prints, so rows show
  // 1.5, 4.5 (1.5 + 3) and 9 (4.5 + 4.5), written with a comma as the decimal separator.
  const ScriptRow rows[] = {
      {"{\n\n}", "title", "1|2|3", "HC-7", ""},
      {"{ Title.Memo.Text = \"Hola \" + <FR1.\"FNAME\">; }", "Hola José", "1|2|3", "HC-7", ""},
      {"void RowBefore(TfrxComponent Sender)\n{\n  Row.Text = \"row \" + IntToStr(<Line#>) + "
       "\" of page \" + IntToStr(Engine.PageNo);\n}\n\n//  main()\n{}",
       "title", "row 1 of page 1|row 2 of page 1|row 3 of page 1", "HC-7", ""},
      // A running total the way the designer's own example keeps one.
      {"Extended Total;\n\nvoid RowsBefore(TfrxComponent Sender)\n{\n  Total +=  <Line#> * 1.5;"
       "\n}\n\nvoid RowBefore(TfrxComponent Sender)\n{\n  Row.Text = FloatToStr(Total);\n}\n{}",
       "title", "1,5|4,5|9", "HC-7", ""},
      {"void RowsBefore(TfrxComponent Sender) { Rows.Visible = <Line#> != 2; }\n{}", "title", "1|3",
       "HC-7", ""},
      {"{\n  if (<FR1.\"LNAME\"> != \"\" && Title.Visible) Code.Text = \"ABC\";\n"
       "  else Code.Text = \"none\";\n}",
       "title", "1|2|3", "ABC", ""},
      {"{\n  Title.Text = \"a\";\n  Title.Text = 1 / 0;\n  Code.Text = \"ran on\";\n}", "a",
       "1|2|3", "HC-7", "Script error in line 3: Division by zero"},
      {"{\n  Title.Picture.LoadFromFile(\"/etc/hostname\");\n  Title.Text = \"ran on\";\n}",
       "ran on", "1|2|3", "HC-7",
       "The script calls LoadFromFile (line 2): a template may not use files, processes or the "
       "network; the call was refused."},
  };
  // The language name passed here selects the C++ parser; ScriptsThatDoNotCompileMakeNoPages shows
  // that an unsupported name such as JScript prints the label without running the script.
  ExpectPrints(rows, "C++Script");
}

// The template holds queries and the connection they go through; the label prints from its
// record all the same, and nothing the script asks of them happens.
TEST(ReportScriptTest, DatabaseComponentsAreNeverUsed) {
  // Every statement but the last touches a query or the connection; the last one's result shows
  // that the script went on past them without an error of its own.
  const std::string script =
      "begin\n"
      "  ADOQuery1.Close;\n"
      "  ADOQuery1.SQL.Text := 'select * from orders where id = :id';\n"
      "  ADOQuery1.ParamByName('id').Value := 7;\n"
      "  ADODatabase1.Connected := True;\n"
      "  with FIBQuery1 do begin Close; Open end;\n"
      "  while not ADOQuery1.Eof do ADOQuery1.Next;\n"
      "  Title.Text := 'after ' + <FR1.\"LNAME\">;\n"
      "end.";
  // Total reads Orders and the band is bound to it; the Datasets list ties Orders to ADOQuery1, so
  // both print nothing rather than anything from a database.
  std::string xml = Template(
      Memo("Title", "title") + Memo("Total", "[Orders.&#34;TOTAL&#34;]", R"(Top="60")") +
          R"(<TfrxFIBQuery Name="FIBQuery1" UserName="Lines" SQL.Text="select 1"/>)"
          R"(<TfrxMasterData Name="Rows" Height="20" Top="30" Width="180" DataSet="Orders" )"
          R"(DataSetName="Orders">)" +
          Memo("Row", "row") + "</TfrxMasterData>",
      R"(PaperWidth="100" PaperHeight="80")", "ScriptText.Text=\"" + Escaped(script) + "\"",
      R"(<Datasets><item DataSet="ADOQuery1" DataSetName="Orders"/></Datasets>)"
      R"(<TfrxDialogPage Name="Dialog1"><TfrxADOTable Name="ADOTable1" TableName="t"/>)"
      R"(<TfrxEditControl Name="Edit1" Text="typed"/></TfrxDialogPage>)");
  // The template builder writes an empty data page ending in this text; replacing it puts the
  // connection and query inside that page. If the text is missing, find returns npos and replace
  // throws std::out_of_range, failing the test before anything is prepared.
  const std::string emptyDataPage = "Width=\"1000\"/>";
  xml.replace(xml.find(emptyDataPage), emptyDataPage.size(),
              R"(Width="1000"><TfrxADODatabase Name="ADODatabase1" )"
              R"(DatabaseName="Provider=SQLOLEDB;User ID=sa;Password=secret" LoginPrompt="False"/>)"
              R"(<TfrxADOQuery Name="ADOQuery1" UserName="Orders" SQL.Text="select * from orders" )"
              R"(Database="ADODatabase1"/></TfrxDataPage>)");
  EngineFixture f;
  f.Prepare(xml);
  ASSERT_EQ(f.engine.PreparedPages().size(), 1u);
  EXPECT_EQ(Joined(Texts(f.engine, "Title")), "after Núñez");
  EXPECT_EQ(Joined(Texts(f.engine, "Row")), "") << "a band on a query has no rows";
  EXPECT_EQ(Joined(Texts(f.engine, "Total")), "");
  // Told once, on loading; the script's uses of them are left out without more words.
  EXPECT_EQ(Joined(f.ui.messages),
            "The template's database components ADOTable1, ADODatabase1, ADOQuery1 and FIBQuery1 "
            "are not used: a label takes its data from its label record, never from a database.");
}

// Where each object named `name` was placed: "page:top", the top in whole units below the
// printable area of a page with a top margin of 10 mm.
std::string Tops(const Engine& engine, const std::string& name) {
  std::string out;
  for (std::size_t p = 0; p < engine.PreparedPages().size(); ++p) {
    for (const PreparedObject& o : engine.PreparedPages()[p].objects) {
      if (o.view.name != name) continue;
      // Pages count from 1; the top has the 10 mm margin, converted by kUnitsPerMm, taken off and
      // is then rounded to whole units.
      out += (out.empty() ? "" : "|") + std::to_string(p + 1) + ":" +
             std::to_string(std::lround(o.view.top - 10 * kUnitsPerMm));
    }
  }
  return out;
}

// Each row: a script over three rows of 20 units and a child band of 10 printed only when the
// script shows it; where the rows' and the child's objects land (5 units into their band), the
// pages made and the message shown.
TEST(ReportScriptTest, EngineMovesTheCursorShowsBandsAndStartsPages) {
  struct Row {
    // Trace of the CurY row: rows are 20 high with their object 5 in, so row 1 prints at 0 + 10 +
    // 5 = 15, the cursor reaches 30, row 2 starts at 40 and prints at 45, row 3 at 75.
    std::string script;
    // In the k row the outer k stays 7 while ExtraBefore sets its own k to 1: row 1 fills 0 to 20,
    // Extra 20 to 30, 7 more puts row 2 at 37 (object at 42), its Extra at 57 (62), row 3 at 74
    // (79) and the last note at 99.
    std::string rows, notes;
    // The NewPage row makes 2 pages, with row 2 back at the top of page 2.
    std::size_t pages;
    // The self-showing Extra nests 8 times from row 1, notes at 25 to 95 ten units apart, and the
    // cursor at 100 puts row 2 at 105. Showing Title, which is no band, fails on each of the three
    // rows and the repeats collapse into one "(3 times)" line.
    std::string message;
  } rows[] = {
      {"begin end.", "1:5|1:25|1:45", "", 1, ""},
      {"procedure RowsBefore(Sender: TfrxComponent);\nbegin\n  Engine.CurY := Engine.CurY + 10\n"
       "end;\nbegin end.",
       "1:15|1:45|1:75", "", 1, ""},
      // Measured from the printable area, not from the paper's edge.
      {"procedure RowsBefore(Sender: TfrxComponent);\nbegin\n  if <Line#> = 2 then Engine.CurY "
       ":= 100\nend;\nbegin end.",
       "1:5|1:105|1:125", "", 1, ""},
      {"procedure RowsAfter(Sender: TfrxComponent);\nbegin\n  Engine.ShowBand(Extra)\nend;\n"
       "begin end.",
       "1:5|1:35|1:65", "1:25|1:55|1:85", 1, ""},
      {"procedure RowsBefore(Sender: TfrxComponent);\nbegin\n  if <Line#> = 1 then "
       "Engine.ShowBand('extra')\nend;\nbegin end.",
       "1:15|1:35|1:55", "1:5", 1, ""},
      // The outer handler goes on with its own variables after the shown band's handler ran.
      {"procedure ExtraBefore(Sender: TfrxComponent);\nvar k: Integer;\nbegin\n  k := 1\nend;\n"
       "procedure RowsAfter(Sender: TfrxComponent);\nvar k: Integer;\nbegin\n  k := 7;\n"
       "  with Title do Engine.ShowBand(Extra);\n  Engine.CurY := Engine.CurY + k\nend;\n"
       "begin end.",
       "1:5|1:42|1:79", "1:25|1:62|1:99", 1, ""},
      {"procedure RowsAfter(Sender: TfrxComponent);\nbegin\n  if <Line#> = 1 then Engine.NewPage\n"
       "end;\nbegin end.",
       "1:5|2:5|2:25", "", 2, ""},
      // A band that shows itself from its own handler stops nesting; what it printed stays.
      {"procedure ExtraBefore(Sender: TfrxComponent);\nbegin\n  Engine.ShowBand(Extra)\nend;\n"
       "procedure RowsAfter(Sender: TfrxComponent);\nbegin\n  if <Line#> = 1 then "
       "Engine.ShowBand(Extra)\nend;\nbegin end.",
       "1:5|1:105|1:125", "1:25|1:35|1:45|1:55|1:65|1:75|1:85|1:95", 1,
       "Script error in line 3: Engine.ShowBand(Extra) nests more than 8 deep"},
      {"procedure RowsAfter(Sender: TfrxComponent);\nbegin\n  Engine.ShowBand(Title)\nend;\n"
       "begin end.",
       "1:5|1:25|1:45", "", 1,
       "Script error in line 3: There is no band named \"Title\" (3 times)"},
  };
  // Each row builds its own template with TopMargin 10, which Tops takes off, and a fresh fixture,
  // so no row's script or pages reach another.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.script);
    EngineFixture f;
    f.Prepare(Template(
        Memo("Title", "title") +
            R"(<TfrxMasterData Name="Rows" Height="20" Top="30" Width="180" RowCount="3" )"
            R"(OnBeforePrint="RowsBefore" OnAfterPrint="RowsAfter">)" +
            Memo("Row", "[Line#]") + "</TfrxMasterData>" +
            R"(<TfrxChild Name="Extra" Height="10" Top="60" Width="180" )"
            R"(OnBeforePrint="ExtraBefore">)" +
            Memo("Note", "note") + "</TfrxChild>",
        R"(PaperWidth="100" PaperHeight="80" LeftMargin="0" RightMargin="0" TopMargin="10" )"
        R"(BottomMargin="0")",
        "ScriptLanguage=\"PascalScript\" ScriptText.Text=\"" + Escaped(row.script) + "\""));
    EXPECT_EQ(Tops(f.engine, "Row"), row.rows);
    EXPECT_EQ(Tops(f.engine, "Note"), row.notes);
    EXPECT_EQ(f.engine.PreparedPages().size(), row.pages);
    EXPECT_EQ(Joined(f.ui.messages), row.message);
  }
}

TEST(ReportScriptTest, APageHeaderStartingPagesStopsNesting) {
  EngineFixture f;
  f.Prepare(Template(
      R"(<TfrxPageHeader Name="Head" Height="10" Top="0" Width="180" OnBeforePrint="HeadBefore">)" +
          Memo("Note", "head") + "</TfrxPageHeader>",
      R"(PaperWidth="100" PaperHeight="80")",
      "ScriptText.Text=\"" +
          Escaped("procedure HeadBefore(Sender: TfrxComponent);\nbegin\n  Engine.NewPage\nend;\n"
                  "begin end.") +
          "\""));
  EXPECT_EQ(f.engine.PreparedPages().size(), 9u);
  EXPECT_EQ(Joined(f.ui.messages), "Script error in line 3: Engine.NewPage nests more than 8 deep");
}

TEST(ReportScriptTest, ObjectPropertiesReachThePreparedPage) {
  EngineFixture f;
  f.Prepare(
      Scripted("begin\n  with Title do begin\n    Left := 50; Top := 7; Width := 20; Height := 9;\n"
               "    Font.Style := Font.Style + [fsItalic, fsBold]; Font.Color := clRed;\n"
               "    Font.Size := 12; Font.Name := 'Calibri'; Color := clYellow;\n"
               "    Frame.Typ := [ftLeft, ftBottom]; Frame.Color := clBlue\n  end\nend."));
  ASSERT_TRUE(f.ui.messages.empty()) << f.ui.messages.front();
  const View& v = f.Object("Title").view;
  EXPECT_DOUBLE_EQ(v.left, 50);
  EXPECT_DOUBLE_EQ(v.top, 7);
  EXPECT_DOUBLE_EQ(v.width, 20);
  EXPECT_DOUBLE_EQ(v.height, 9);
  // Font.Style + [...] adds to the style the template gave, so the result is exactly bold and
  // italic only if the template set no other style.
  EXPECT_EQ(v.font.style, kBold | kItalic);
  EXPECT_EQ(v.font.color, Color::Rgb(0xFF0000));
  EXPECT_DOUBLE_EQ(v.font.height, -16);
  EXPECT_EQ(v.font.name, "Calibri");
  EXPECT_EQ(v.fill, Color::Rgb(0xFFFF00));
  EXPECT_EQ(v.frame.typ, kFrameLeft | kFrameBottom);
  // Frame.Color is checked on the bottom edge, one of the two edges Frame.Typ turned on.
  EXPECT_EQ(v.frame.bottom.color, Color::Rgb(0x0000FF));

  // Windows' system colours print as its default scheme shows them.
  EngineFixture g;
  // A separate fixture, so the first preparation's colours cannot carry over.
  g.Prepare(
      Scripted("begin\n  Title.Color := clInfoBk; Title.Font.Color := clGrayText;\n"
               "  Title.Frame.Color := clWindowFrame\nend."));
  ASSERT_TRUE(g.ui.messages.empty()) << g.ui.messages.front();
  const View& w = g.Object("Title").view;
  EXPECT_EQ(w.fill, Color::Rgb(0xFFFFE1));
  EXPECT_EQ(w.font.color, Color::Rgb(0x6D6D6D));
  EXPECT_EQ(w.frame.bottom.color, Color::Rgb(0x646464));
}

// Kinds the engine draws alike keep their own class names.
TEST(ReportScriptTest, ObjectsKeepTheirClassNames) {
  EngineFixture f;
  // Ord of the two 'is' tests gives "0" then "1": Cross1 is not a TfrxDBCrossView but is taken to
  // derive from TfrxCustomCrossView, while its class name stays TfrxCrossView.
  f.Prepare(Template(
      Memo("Title", "x") + R"(<TfrxCrossView Name="Cross1" Left="0" Top="40" Width="10" )"
                           R"(Height="10"/><TfrxQRcode Name="Qr1" Left="0" Top="60" Width="20" )"
                           R"(Height="20" Text="A"/>)",
      R"(PaperWidth="100" PaperHeight="80")",
      R"(ScriptText.Text="begin Title.Text := Cross1.ClassName + ' ' + Qr1.ClassName + ' ' + )"
      R"(IntToStr(Ord(Cross1 is TfrxDBCrossView)) + IntToStr(Ord(Cross1 is TfrxCustomCrossView)) )"
      R"(end.")"));
  EXPECT_EQ(f.Object("Title").text, "TfrxCrossView TfrxQRcode 01");
}

TEST(ReportScriptTest, ConditionsUseTheScriptsFunctionsAndCheckBoxesItsState) {
  // Rows 1 to 3: the highlight's condition calls the script's function with the row's value.
  const std::string script =
      "function Odd(n: Integer): Boolean;\nbegin\n  Result := n mod 2 = 1\nend;\n"
      "procedure RowsBefore(Sender: TfrxComponent);\nbegin\n  Box.Checked := <Line> = 2\nend;\n"
      "begin\nend.";
  // Worked values: the script's own Odd(<Value>) is true for rows 1 and 3, which take the
  // highlight's fill of 255, expected as Rgb(0xFF0000); row 2 keeps no fill. RowsBefore runs
  // before each row's objects are prepared, so Box is checked only on row 2.
  EngineFixture f;
  f.Prepare(Template(
      R"(<TfrxMasterData Name="Rows" Height="20" Top="0" RowCount="3" )"
      R"(OnBeforePrint="RowsBefore">)" +
          Memo("Row", "[Line#]",
               R"x(Highlight.Condition="Odd(&#60;Value&#62;)" Highlight.ApplyFont="False" )x"
               R"(Highlight.Fill.BackColor="255")") +
          R"(<TfrxCheckBoxView Name="Box" Left="0" Top="0" Width="10" Height="10"/>)"
          "</TfrxMasterData>",
      R"(PaperWidth="100" PaperHeight="80" LeftMargin="0" RightMargin="0" TopMargin="0" )"
      R"(BottomMargin="0")",
      "ScriptText.Text=\"" + Escaped(script) + "\""));
  ASSERT_TRUE(f.ui.messages.empty()) << f.ui.messages.front();
  std::vector<Color> fills;
  std::vector<bool> checked;
  // at(0) throws if no page was made, failing the test instead of reading past the end.
  for (const PreparedObject& o : f.engine.PreparedPages().at(0).objects) {
    if (o.view.name == "Row") fills.push_back(o.view.fill);
    if (o.view.name == "Box") checked.push_back(o.view.checkBox.checked);
  }
  const Color red = Color::Rgb(0xFF0000);
  EXPECT_EQ(fills, (std::vector<Color>{red, Color::None(), red}));
  EXPECT_EQ(checked, (std::vector<bool>{false, true, false}));
}

TEST(ReportScriptTest, ConditionsAreWrittenInTheScriptsLanguage) {
  // The condition IsOdd(<Value>) && <Value> != 3, with && escaped as &#38;&#38;, holds for row 1
  // only: row 2 is even and row 3 is excluded.
  const std::string script = "bool IsOdd(int n) { return n % 2 == 1; }\n{}";
  EngineFixture f;
  f.Prepare(Template(
      R"(<TfrxMasterData Name="Rows" Height="20" Top="0" RowCount="3">)" +
          Memo("Row", "[Line#]",
               R"x(Highlight.Condition="IsOdd(&#60;Value&#62;) &#38;&#38; &#60;Value&#62; != 3" )x"
               R"(Highlight.ApplyFont="False" Highlight.Fill.BackColor="255")") +
          "</TfrxMasterData>",
      R"(PaperWidth="100" PaperHeight="80")",
      "ScriptLanguage=\"C++Script\" ScriptText.Text=\"" + Escaped(script) + "\""));
  ASSERT_TRUE(f.ui.messages.empty()) << f.ui.messages.front();
  std::vector<Color> fills;
  for (const PreparedObject& o : f.engine.PreparedPages().at(0).objects) {
    if (o.view.name == "Row") fills.push_back(o.view.fill);
  }
  EXPECT_EQ(fills, (std::vector<Color>{Color::Rgb(0xFF0000), Color::None(), Color::None()}));
}

TEST(ReportScriptTest, ChangesLastOnePreparation) {
  EngineFixture f;
  f.Prepare(Scripted("begin\n  Title.Memo.Add('again')\nend."));
  // A second PrepareReport on the same engine; had the first run's Memo.Add stuck, the title would
  // hold "again" twice.
  f.engine.PrepareReport();
  EXPECT_EQ(Joined(Texts(f.engine, "Title")), "title\r\nagain")
      << "the second preparation starts from the template, not from the first one's changes";
}

// Objects, bands and barcodes the script changes in one preparation are as designed in the next:
// the changes belong to the preparation, not to the template.
TEST(ReportScriptTest, NoChangeOutlivesItsPreparation) {
  // The global variables outlive engines (see GlobalVariablesOutliveTheReport), so they are
  // cleared first; the script's guard then makes its changes only on the first preparation, and
  // the second shows the template as designed.
  frxGlobalVariables().Clear();
  EngineFixture f;
  f.Prepare(Scripted(
      "begin\n  if VarIsNull(frxGlobalVariables['changed']) then\n  begin\n"
      "    frxGlobalVariables['changed'] := 1;\n    Title.Text := 'scripted';\n"
      "    Title.Left := 50;\n    Rows.Height := 40;\n    Code.Text := '999'\n  end\nend."));
  struct Seen {
    std::string title, code;
    double titleLeft, rowStep;
  };
  // Reads the first page after each preparation; rowStep is the distance between the first two
  // rows, the band's height, and falls back to 0 when fewer than two rows printed so the index
  // stays in range.
  auto seen = [&] {
    const auto& objects = f.engine.PreparedPages().at(0).objects;
    std::vector<double> rowTops;
    for (const PreparedObject& o : objects) {
      if (o.view.name == "Row") rowTops.push_back(o.view.top);
    }
    EXPECT_EQ(rowTops.size(), 3u);
    return Seen{f.Object("Title").text, f.Object("Code").text, f.Object("Title").view.left,
                rowTops.size() > 1 ? rowTops[1] - rowTops[0] : 0};
  };
  const Seen first = seen();
  EXPECT_EQ(first.title, "scripted");
  EXPECT_EQ(first.code, "999");
  EXPECT_DOUBLE_EQ(first.titleLeft, 50);
  EXPECT_DOUBLE_EQ(first.rowStep, 40);
  f.engine.PrepareReport();
  const Seen second = seen();
  EXPECT_EQ(second.title, "title");
  EXPECT_EQ(second.code, "HC-7") << "the template's expression again";
  // 10 and 20 are the template's own Title left and band height, back after the 50 and 40 the
  // script set.
  EXPECT_DOUBLE_EQ(second.titleLeft, 10);
  EXPECT_DOUBLE_EQ(second.rowStep, 20);
  // Cleared again so no later test sees 'changed'.
  frxGlobalVariables().Clear();
}

TEST(ReportScriptTest, ScriptsThatDoNotCompileMakeNoPages) {
  struct Row {
    std::string script, language;
    std::size_t pages;
    std::string message;
  } rows[] = {
      {"begin\n  Title.Text := 'a'\n  Code.Text := 'b'\nend.", "PascalScript", 0,
       "The report's script does not compile: line 3, column 3: ';' expected but 'Code' "
       "found."},
      {"procedure P;\nbegin\n  x := 'open\nend;\nbegin end.", "PascalScript", 0,
       "The report's script does not compile: line 3, column 8: Unterminated string."},
      {"{\n  Title.Text = \"x\"\n}", "C++Script", 0,
       "The report's script does not compile: line 3, column 1: ';' expected but '}' found."},
      {"Title.Text = 'x';", "JScript", 1,
       "Scripts in JScript are not supported; the report's script was not run."},
  };
  // A compile error stops everything and no page is made; an unsupported language is told once and
  // the label prints without its script, so Title keeps its designed text.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.script);
    EngineFixture f;
    f.Prepare(Scripted(row.script, row.language));
    EXPECT_EQ(f.engine.PreparedPages().size(), row.pages);
    EXPECT_EQ(Joined(f.ui.messages), row.message);
    if (row.pages) {
      EXPECT_EQ(Joined(Texts(f.engine, "Title")), "title");
    }
  }
}

TEST(ReportScriptTest, RunawayScriptsAreStoppedAndTheLabelStillPrints) {
  EngineFixture f;
  f.Prepare(
      Scripted("procedure RowBefore(Sender: TfrxComponent);\nbegin\n  RowBefore(Sender)\n"
               "end;\nbegin\n  while True do Title.Text := 'loop'\nend."));
  ASSERT_EQ(f.engine.PreparedPages().size(), 1u);
  ASSERT_EQ(f.ui.messages.size(), 1u);
  EXPECT_NE(f.ui.messages[0].find("The script was stopped in line 6 after 1000000 steps"),
            std::string::npos)
      << f.ui.messages[0];
  EXPECT_EQ(Joined(Texts(f.engine, "Row")), "1|2|3") << "a stopped script runs no handler";
}

TEST(ReportScriptTest, TheEnginesLimitsBindTheScript) {
  EngineFixture f;
  // The first and third limits are the ones the two messages name, 500 steps and 1 MiB (1 << 20
  // bytes); both preparations use this one fixture, so their messages collect in one list.
  f.engine.SetScriptLimits({500, 100, 1 << 20});
  f.Prepare(Scripted("begin\n  while True do Title.Text := 'loop'\nend."));
  // Doubling "title" from 5 bytes passes 1 << 20 = 1,048,576 after 18 rounds, so the text limit
  // stops this loop.
  f.Prepare(Scripted("begin\n  while True do Title.Text := Title.Text + Title.Text\nend."));
  EXPECT_EQ(Joined(f.ui.messages),
            "The script was stopped in line 2 after 500 steps: it does not seem to end.|"
            "The script was stopped in line 2: it made more than 1 MiB of text.");
}

TEST(ReportScriptTest, DeepRecursionIsAnErrorInItsLine) {
  EngineFixture f;
  f.Prepare(
      Scripted("function Deep(n: Integer): Integer;\nbegin\n  Result := Deep(n + 1)\n"
               "end;\nbegin\n  Title.Text := Deep(0)\nend."));
  ASSERT_EQ(f.engine.PreparedPages().size(), 1u);
  EXPECT_EQ(Joined(f.ui.messages), "Script error in line 3: Too many nested calls (100) in Deep");
}

TEST(ReportScriptTest, GlobalVariablesOutliveTheReport) {
  // The copy names as the small built-in layout's page script sets them.
  const std::string script =
      "procedure PageBefore(Sender: TfrxComponent);\nvar\n  i: Integer;\n  copyName: string;\n"
      "begin\n  frxGlobalVariables['Copyname0'] := 1;\n  for i := 1 to 50 do\n  begin\n"
      "    copyName := 'CopyName' + IntToStr(i);\n"
      "    frxGlobalVariables[copyName] := IntToStr(i - 1);\n  end;\nend;\n\nbegin\n\nend.";
  {
    // The fixture is destroyed at the end of this block, before the variables are read, so the
    // values below outlive the engine that set them.
    EngineFixture f;
    f.Prepare(Scripted(script));
    EXPECT_TRUE(f.ui.messages.empty());
  }
  // Names are matched without regard to case: set as Copyname0 and CopyName1 to CopyName50, read
  // as COPYNAME0 and copynameN. Copyname0 holds the number 1, the others the text of i − 1.
  const auto zero = frxGlobalVariables().Get("COPYNAME0");
  ASSERT_TRUE(zero);
  EXPECT_EQ(zero->type, Value::Type::Number);
  EXPECT_EQ(zero->number, 1);
  for (int i = 1; i <= 50; ++i) {
    const auto v = frxGlobalVariables().Get("copyname" + std::to_string(i));
    ASSERT_TRUE(v) << i;
    EXPECT_EQ(v->text, std::to_string(i - 1));
  }
  // The script's loop stopped at 50, so a 51st name is absent.
  EXPECT_FALSE(frxGlobalVariables().Get("CopyName51"));
  EngineFixture other;
  // A new fixture and engine read copyname50, set by the previous report.
  other.Prepare(Scripted("begin Title.Text := frxGlobalVariables['copyname50'] end."));
  EXPECT_EQ(Joined(Texts(other.engine, "Title")), "49") << "another report reads them";
}

}  // namespace
}  // namespace quenlap::report::test
