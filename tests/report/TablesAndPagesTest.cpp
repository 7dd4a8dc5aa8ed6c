// Tables, dot-matrix pages and dialog pages: how they are read into text objects, lines and the
// script's dialogs, and what a hostile table cannot make the reader do.
#include <gtest/gtest.h>

#include <cmath>

#include "EngineFixture.h"
#include "report/TemplateReader.h"

namespace quenlap::report::test {
namespace {

// Joins the load problems one per line, for failure messages and for searching the text.
std::string Joined(const LoadResult& result) {
  std::string text;
  for (const std::string& p : result.problems) text += p + "\n";
  return text;
}

LoadResult Load(const std::string& xml, Report& report) {
  // The callback always returns an empty optional, so anything the loader asks for through it is
  // absent.
  return LoadTemplate(xml, report, [] { return std::optional<std::string>(); });
}

// Returns the first view with exactly that name, or nullptr.
const View* Find(const std::vector<View>& views, const std::string& name) {
  for (const View& v : views) {
    if (v.name == name) return &v;
  }
  return nullptr;
}

// Three columns, three rows; spans cover cells that are still in the file, one span runs past the
// table's edge, and a cell holds an object aligned to its box.
constexpr const char* kTable = R"(
<TfrxMasterData Name="Band" Height="60" Width="200" RowCount="1">
  <TfrxTableObject Name="T" Left="5" Top="2" AllowVectorExport="True">
    <TfrxTableColumn Name="C1" Width="40" MaxWidth="75,5906"/>
    <TfrxTableColumn Name="C2" Width="30,5"/>
    <TfrxTableColumn Name="C3" Width="20"/>
    <TfrxTableRow Name="R1" Height="10">
      <TfrxTableCell Name="A1" ColSpan="2" Text="Head" HAlign="haCenter" Frame.Typ="15"/>
      <TfrxTableCell Name="B1" Text="hidden"/>
      <TfrxTableCell Name="C1c" RowSpan="2" Text="Tall" Fill.BackColor="255"/>
    </TfrxTableRow>
    <TfrxTableRow Name="R2" Height="12">
      <TfrxTableCell Name="A2" Text="[FR1.&#34;FNAME&#34;]" ParentFont="False" Font.Charset="1" Font.Color="255" Font.Height="-16" Font.Name="Courier New" Font.Style="1"/>
      <TfrxTableCell Name="B2" Text="b"/>
      <TfrxTableCell Name="C2c" Text="covered"/>
    </TfrxTableRow>
    <TfrxTableRow Name="R3" Height="14">
      <TfrxTableCell Name="A3"><TfrxMemoView Name="Inner" Align="baClient" Width="5" Height="5" Text="in"/></TfrxTableCell>
      <TfrxTableCell Name="B3" Text="b3"/>
      <TfrxTableCell Name="C3c" ColSpan="5" RowSpan="abc" Text="edge"/>
    </TfrxTableRow>
  </TfrxTableObject>
</TfrxMasterData>)";

TEST(TablesAndPagesTest, TableCellsAreTextsAtTheirColumnsAndRows) {
  Report report;
  const LoadResult result = Load(Template(kTable), report);
  EXPECT_TRUE(result.problems.empty()) << Joined(result);
  const std::vector<View>& views = report.pages.at(0).bands.at(0).views;
  struct Row {
    const char* name;
    double left, top, width, height;
    const char* text;
  } rows[] = {
      {"A1", 5, 2, 70.5, 10, "Head"},    // two columns
      {"C1c", 75.5, 2, 20, 22, "Tall"},  // two rows
      {"A2", 5, 12, 40, 12, "[FR1.\"FNAME\"]"},
      {"B2", 45, 12, 30.5, 12, "b"},
      {"A3", 5, 24, 40, 14, ""},
      {"Inner", 5, 24, 40, 14, "in"},  // aligned to the whole cell
      {"B3", 45, 24, 30.5, 14, "b3"},
      {"C3c", 75.5, 24, 20, 14, "edge"},  // spans kept inside the table
  };
  // A1 spans 40 + 30.5 = 70.5. C1c starts at 5 + 40 + 30.5 = 75.5 and spans 10 + 12 = 22, and row
  // 3 starts at 2 + 10 + 12 = 24. C3c asks for 5 columns with one left, and RowSpan "abc" counts
  // as one, so it is 20 by 14. Commas are decimal points, and MaxWidth leaves A1 at 40.
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const View* v = Find(views, r.name);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->kind, ViewKind::Memo);
    EXPECT_DOUBLE_EQ(v->left, r.left);
    EXPECT_DOUBLE_EQ(v->top, r.top);
    EXPECT_DOUBLE_EQ(v->width, r.width);
    EXPECT_DOUBLE_EQ(v->height, r.height);
    EXPECT_EQ(v->memo.text, r.text);
    // The cell's box is already final, so even Inner, given baClient, ends with no alignment left
    // to apply.
    EXPECT_EQ(v->align, ViewAlign::None);
  }
  // Eight views: the seven uncovered cells, among them A3 with empty text, and Inner inside A3.
  EXPECT_EQ(views.size(), std::size(rows)) << "covered cells are left out";
  EXPECT_EQ(Find(views, "B1"), nullptr);
  EXPECT_EQ(Find(views, "C2c"), nullptr);
  // A cell is a text like any other: its alignment, frame, fill and font.
  EXPECT_EQ(Find(views, "A1")->memo.hAlign, HAlign::Center);
  EXPECT_EQ(Find(views, "A1")->frame.typ, 15);
  EXPECT_EQ(Find(views, "C1c")->fill, Color::Rgb(0xFF0000));
  EXPECT_EQ(Find(views, "A2")->font.name, "Courier New");
  EXPECT_EQ(Find(views, "A2")->font.style, kBold);
  EXPECT_EQ(Find(views, "B2")->font.name, "Arial") << "a cell takes the band's font";
}

TEST(TablesAndPagesTest, TableCellsPrintTheirExpressionsInPlace) {
  EngineFixture f;
  // The fixture prints the report with its data, so A2's expression prints a value while A1 keeps
  // its plain text.
  f.Prepare(Template(kTable));
  EXPECT_EQ(f.Object("A2").text, "Jos\xC3\xA9");
  EXPECT_EQ(f.Object("A1").text, "Head");
  // On the paper: the margin (1 mm), the band at the page's top, the table's place in it.
  const double margin = 1 * kUnitsPerMm;
  EXPECT_NEAR(f.Object("B2").view.left, margin + 45, 1e-6);
  EXPECT_NEAR(f.Object("B2").view.top, margin + 12, 1e-6);
}

// A damaged or hostile table: sizes beyond reason, spans, widths and heights that are no numbers
// or negative. The reader stays within its caps and tells what it left out.
TEST(TablesAndPagesTest, HostileTablesStayBounded) {
  // 400 columns and 120 rows of 400 cells make 48000 cells, each with an absurd ColSpan and a
  // negative RowSpan. The loader must stay at or under 20000 views and report the table.
  std::string wide = R"(<TfrxTableObject Name="W">)";
  for (int c = 0; c < 400; ++c) wide += R"(<TfrxTableColumn Width="1"/>)";
  std::string row = R"(<TfrxTableRow Height="1">)";
  for (int c = 0; c < 400; ++c) row += R"(<TfrxTableCell ColSpan="1e308" RowSpan="-5"/>)";
  row += "</TfrxTableRow>";
  for (int r = 0; r < 120; ++r) wide += row;
  wide += "</TfrxTableObject>";

  struct Case {
    std::string table;
    std::size_t maxViews;
    bool told;
  } cases[] = {
      {wide, 20000, true},
      {R"(<TfrxTableObject Name="N"><TfrxTableRow Height="5"><TfrxTableCell Text="x"/>)"
       R"(</TfrxTableRow></TfrxTableObject>)",
       0, true},  // cells but no columns
      {R"(<TfrxTableObject Name="E"><TfrxTableColumn Width="-8"/><TfrxTableColumn Width="x"/>)"
       R"(<TfrxTableRow Height="-3"><TfrxTableCell Text="a"/><TfrxTableCell Text="b"/>)"
       R"(</TfrxTableRow></TfrxTableObject>)",
       2, false},
  };
  // A table with cells but no columns yields nothing and is reported. Negative or non-numeric
  // sizes still give both cells, sized zero or more, with no report.
  for (const Case& c : cases) {
    Report report;
    const LoadResult result = Load(Template(c.table), report);
    const std::vector<View>& views = report.pages.at(0).views;
    EXPECT_LE(views.size(), c.maxViews);
    for (const View& v : views) {
      EXPECT_GE(v.width, 0);
      EXPECT_GE(v.height, 0);
      // Every view must have a finite place, whatever spans and sizes the table gave.
      EXPECT_TRUE(std::isfinite(v.left) && std::isfinite(v.top));
    }
    EXPECT_EQ(Joined(result).find("The table") != std::string::npos, c.told) << Joined(result);
  }
}

// Wraps a band's content in a dot-matrix report: one page whose FontStyle 32 is the default style,
// and a band 34 units high, which is two grid lines of 17.
std::string DotMatrix(const std::string& band) {
  return R"(<?xml version="1.0" encoding="utf-8"?>
<TfrxReport Version="6.9.12" DotMatrixReport="True">
<TfrxDMPPage Name="Page1" PaperWidth="100" PaperHeight="50" FontStyle="32">
<TfrxMasterData Name="Band" Height="34" Width="400" RowCount="1">)" +
         band + "</TfrxMasterData></TfrxDMPPage></TfrxReport>";
}

// Texts on the character grid: the page's style, or the text's own, gives the pitch; the font is
// monospaced and sized so that a character is as wide as the pitch.
TEST(TablesAndPagesTest, DotMatrixTextsTakeTheGridsPitch) {
  Report report;
  const LoadResult result = Load(DotMatrix(R"(
    <TfrxDMPMemoView Name="Page" Left="9,6" Top="0" Width="96" Height="17" Text="[1+2]"/>
    <TfrxDMPMemoView Name="Bold" Left="0" Top="17" Width="96" Height="17" ParentFont="False" FontStyle="1" TruncOutboundText="False" Text="b"/>
    <TfrxDMPMemoView Name="Wide" Left="0" Top="17" Width="96" Height="17" ParentFont="False" FontStyle="64" Text="w"/>
    <TfrxDMPMemoView Name="Fifteen" Left="0" Top="17" Width="96" Height="17" ParentFont="False" FontStyle="256" HAlign="haRight" Text="f"/>
    <TfrxDMPLineView Name="Rule" Left="4,8" Top="25,5" Width="200" Color="255"/>
    <TfrxDMPCommand Name="Esc" Left="0" Top="0" Width="9,6" Height="17" Command="#27#80"/>)"),
                                 report);
  EXPECT_TRUE(result.problems.empty()) << Joined(result);
  ASSERT_EQ(report.pages.size(), 1u);
  const std::vector<View>& views = report.pages[0].bands.at(0).views;
  EXPECT_EQ(views.size(), 5u) << "the printer command prints nothing";
  struct Row {
    const char* name;
    double pitch;  // units per character
    int style;
    bool clipped;
  } rows[] = {
      {"Page", 96 / 17.14, 0, true},  // the page's condensed style
      {"Bold", 9.6, kBold, false},
      {"Wide", 19.2, 0, true},
      {"Fifteen", 6.4, 0, true},
  };
  // Bold keeps 9.6 units per character (96 / 10), Wide's FontStyle 64 doubles that to 19.2,
  // Fifteen's 256 gives 6.4 (96 / 15), and the page's style 32 gives 96 / 17.14. Bold alone has
  // TruncOutboundText False, so it is the one text not clipped.
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const View* v = Find(views, r.name);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->kind, ViewKind::Memo);
    EXPECT_EQ(v->font.name, "Courier New");
    EXPECT_EQ(v->font.style, r.style);
    // The test takes a character of the monospaced font as 0.6 of the font height wide;
    // charSpacing must add up to the pitch exactly.
    EXPECT_NEAR(-v->font.height * 0.6 + v->memo.charSpacing, r.pitch, 1e-9);
    EXPECT_LE(-v->font.height, 17) << "a character stays inside its grid line";
    EXPECT_GE(v->memo.charSpacing, 0);
    EXPECT_EQ(v->memo.clipped, r.clipped);
    // Dot-matrix texts have no inner gaps, so characters sit on the grid itself.
    EXPECT_EQ(v->memo.gapX, 0);
    EXPECT_EQ(v->memo.gapY, 0);
  }
  EXPECT_EQ(Find(views, "Fifteen")->memo.hAlign, HAlign::Right);
  // Left="9,6" uses a decimal comma and reads as 9.6.
  EXPECT_DOUBLE_EQ(Find(views, "Page")->left, 9.6);
  const View* rule = Find(views, "Rule");
  ASSERT_NE(rule, nullptr);
  EXPECT_EQ(rule->kind, ViewKind::Line);
  // A dot-matrix line takes its Color as the colour of its top frame edge and has no fill.
  EXPECT_EQ(rule->frame.top.color, Color::Rgb(0xFF0000));
  EXPECT_TRUE(rule->fill.none);
  EXPECT_DOUBLE_EQ(rule->top, 25.5);

  // What the page does not know is still told, under the page's name.
  const LoadResult unknown =
      Load(DotMatrix(R"(<TfrxDMPMemoView Name="M" Text="m" Wrap="x"/>)"), report);
  EXPECT_NE(Joined(unknown).find("TfrxDMPMemoView.Wrap"), std::string::npos) << Joined(unknown);
}

constexpr const char* kDialog = R"(
<TfrxDialogPage Name="DialogPage1" Caption="Ask" Height="200" Width="300" OnShow="Ask">
  <TfrxEditControl Name="Edit1" Left="8" Top="8" Width="100" Height="21" Text="Ana"/>
  <TfrxGroupBoxControl Name="Box" Caption="Box">
    <TfrxComboBoxControl Name="ComboBox1" Items.Text="red&#13;&#10;green&#13;&#10;blue" ItemIndex="1"/>
    <TfrxCheckBoxControl Name="CheckBox1" Checked="True"/>
  </TfrxGroupBoxControl>
  <TfrxDateEditControl Name="DateEdit1" Date="45063,5"/>
  <TfrxDateEditControl Name="DateEdit2"/>
  <TfrxButtonControl Name="Button1" Caption="OK" ModalResult="1"/>
</TfrxDialogPage>)";

TEST(TablesAndPagesTest, DialogPagesAreSkippedSilentlyAndKeepTheirControls) {
  Report report;
  const std::string xml =
      Template(Memo("M", "m"), R"(PaperWidth="50" PaperHeight="25")", "", std::string(kDialog));
  const LoadResult result = Load(xml, report);
  // The dialog page raises no problem and adds no printed page.
  EXPECT_TRUE(result.problems.empty()) << Joined(result);
  EXPECT_EQ(report.pages.size(), 1u);
  std::vector<std::string> names;
  // Controls are listed in document order, the dialog page first and a group box before the
  // controls inside it, so nesting is flattened.
  for (const DialogControl& c : report.dialogControls) names.push_back(c.name);
  EXPECT_EQ(names, (std::vector<std::string>{"DialogPage1", "Edit1", "Box", "ComboBox1",
                                             "CheckBox1", "DateEdit1", "DateEdit2", "Button1"}));

  // A hostile dialog: controls past counting and nested past any dialog's depth.
  std::string many = R"(<TfrxDialogPage Name="D">)";
  // 5000 edit controls, then 500 nested panels, go past both the count and the depth any dialog
  // needs.
  for (int i = 0; i < 5000; ++i) many += "<TfrxEditControl Name=\"E" + std::to_string(i) + "\"/>";
  for (int i = 0; i < 500; ++i) many += R"(<TfrxPanelControl Name="P">)";
  for (int i = 0; i < 500; ++i) many += "</TfrxPanelControl>";
  many += "</TfrxDialogPage>";
  const LoadResult hostile = Load(Template(Memo("M", "m"), R"(PaperWidth="50")", "", many), report);
  // The loader stops at 2000 controls but still loads the printed page.
  EXPECT_EQ(report.dialogControls.size(), 2000u);
  EXPECT_EQ(report.pages.size(), 1u) << Joined(hostile);
}

// Escapes the script for an XML attribute. Quotes, angle brackets and apostrophes become character
// references, and each newline becomes CR LF references, since a literal newline in an attribute
// is normalised to a space.
std::string Escaped(std::string text) {
  std::string out;
  for (const char c : text) {
    if (c == '\'') {
      out += "&#39;";
    } else if (c == '\n') {
      out += "&#13;&#10;";
    } else if (c == '<') {
      out += "&#60;";
    } else if (c == '>') {
      out += "&#62;";
    } else if (c == '"') {
      out += "&#34;";
    } else {
      out += c;
    }
  }
  return out;
}

// A script written for a dialog runs on as if the dialog was closed with OK at once.
TEST(TablesAndPagesTest, ScriptsReadDialogsAsClosedWithOk) {
  const std::string script = R"(procedure Ask(Sender: TfrxComponent);
begin
  Edit1.Text := 'never run';
end;
begin
  if DialogPage1.ShowModal = mrOk then
  begin
    Names.Text := Edit1.Text + '/' + ComboBox1.Text + '/' + ComboBox1.Items[2];
    if CheckBox1.Checked and (DialogPage1.ModalResult = mrOk) then Flag.Text := 'checked';
    if DateEdit2.Date = Date then Flag.Text := Flag.Text + ' today';
    Flag.Text := Flag.Text + ' ' + IntToStr(ComboBox1.Items.Count);
    Edit1.Text := 'set';
    Later.Text := Edit1.Text + ' ' + FormatDateTime('yyyy-mm-dd', DateEdit1.Date);
  end;
  Button1.SetFocus;
end.)";
  EngineFixture f;
  f.Prepare(Template(Memo("Names", "") + Memo("Flag", "") + Memo("Later", ""),
                     R"(PaperWidth="50" PaperHeight="25")",
                     "ScriptText.Text=\"" + Escaped(script) + "\"", std::string(kDialog)));
  // The streamed message is built only when the assertion fails, when messages is not empty, so
  // front() is valid. An empty list means the script ran without errors, SetFocus included.
  ASSERT_TRUE(f.ui.messages.empty()) << f.ui.messages.front();
  // The Ask handler never ran, so Edit1 keeps "Ana". ItemIndex 1 selects "green" and Items[2] is
  // "blue" from the CR LF separated Items.Text.
  EXPECT_EQ(f.Object("Names").text, "Ana/green/blue");
  // The check box is checked and ModalResult reads mrOk. DateEdit2 has no Date, so it equals Date.
  // The combo box holds 3 items.
  EXPECT_EQ(f.Object("Flag").text, "checked today 3");
  // Edit1 reads back what the script assigned, and DateEdit1's Date, given with a decimal comma,
  // prints through FormatDateTime in the pattern given.
  EXPECT_EQ(f.Object("Later").text, "set 2023-05-17");
}

}  // namespace
}  // namespace quenlap::report::test
