#include <gtest/gtest.h>

#include "EngineFixture.h"

namespace quenlap::report::test {
namespace {

// A page of 189 units (50 mm) without margins.
const std::string kPage =
    R"(PaperWidth="100" PaperHeight="50" LeftMargin="0" RightMargin="0" TopMargin="0" )"
    R"(BottomMargin="0")";

std::string Band(const std::string& kind, const std::string& name, int top, const std::string& text,
                 const std::string& more = "", int height = 20) {
  return "<Tfrx" + kind + " Name=\"" + name + "\" Top=\"" + std::to_string(top) + "\" Height=\"" +
         std::to_string(height) + "\" Width=\"300\" " + more + ">" + "<TfrxMemoView Name=\"" +
         name + "Text\" Left=\"0\" Top=\"0\" Width=\"100\" Height=\"" + std::to_string(height) +
         "\" Text=\"" + text + "\"/></Tfrx" + kind + ">";
}

// Per page, the texts of its objects from the top down.
std::vector<std::vector<std::string>> Texts(const Engine& engine) {
  std::vector<std::vector<std::string>> pages;
  for (const PreparedPage& page : engine.PreparedPages()) {
    std::vector<const PreparedObject*> objects;
    for (const PreparedObject& o : page.objects) objects.push_back(&o);
    std::stable_sort(objects.begin(), objects.end(),
                     [](auto a, auto b) { return a->view.top < b->view.top; });
    pages.emplace_back();
    for (const PreparedObject* o : objects) pages.back().push_back(o->text);
  }
  return pages;
}

TEST(PreparationPagingTest, AKeptGroupMovesWithoutItsHeaderPrintedTwice) {
  // Groups of three 20-unit bands under a header: the third group does not fit on the first
  // page and moves whole, under the header printed again; its own header comes with it.
  EngineFixture f;
  f.Prepare(Template(Band("Header", "Head", 0, "HEAD", R"(ReprintOnNewPage="True")") +
                         Band("GroupHeader", "Group", 20, "G[Line#]",
                              R"(Condition="Line#" KeepTogether="True" ReprintOnNewPage="True")") +
                         Band("MasterData", "Rows", 40, "R[Line#]", R"(RowCount="4")") +
                         Band("GroupFooter", "GroupFoot", 60, "F"),
                     kPage));
  EXPECT_TRUE(f.ui.messages.empty()) << f.ui.messages.front();
  const std::vector<std::vector<std::string>> expected{{"HEAD", "G1", "R1", "F", "G2", "R2", "F"},
                                                       {"HEAD", "G3", "R3", "F", "G4", "R4", "F"}};
  EXPECT_EQ(Texts(f.engine), expected);
  const auto& second = f.engine.PreparedPages().at(1).objects;
  for (std::size_t i = 0; i < second.size(); ++i) {
    EXPECT_NEAR(second[i].view.top, 20.0 * i, 1e-6) << second[i].text;
  }
}

TEST(PreparationPagingTest, ARowKeptWithTheFooterStaysWhenItsDetailsGoOn) {
  // Twelve details of the one master row run over the page; only the footer would take the
  // row along, and by then the row is on a page before.
  EngineFixture f;
  f.Prepare(Template(Band("MasterData", "Master", 0, "MASTER",
                          R"(RowCount="1" KeepFooter="True" KeepHeader="True")") +
                         Band("DetailData", "Details", 20, "D[Line#]", R"(RowCount="12")") +
                         Band("Footer", "Foot", 60, "FOOT"),
                     kPage));
  const auto pages = Texts(f.engine);
  ASSERT_EQ(pages.size(), 2u);
  EXPECT_EQ(pages[0].front(), "MASTER");
  EXPECT_EQ(pages[1].back(), "FOOT");
}

TEST(PreparationPagingTest, OnlyTheFlagsThatMeanSomethingAreTold) {
  const struct {
    std::string flags;
    bool told;
  } cases[] = {{"0", false}, {"1", false},  {"2", false},   {"3", false},
               {"4", true},  {"1.5", true}, {"Flags", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.flags);
    EngineFixture f;
    f.Prepare(Template(Band("MasterData", "Rows", 0, "R", R"(RowCount="2")") +
                           Band("ReportSummary", "Sum", 40, "[SUM(Line#, Rows, " + c.flags + ")]"),
                       kPage));
    const bool told = std::any_of(f.ui.messages.begin(), f.ui.messages.end(), [](auto& m) {
      return m.find("the flags argument of aggregates") != std::string::npos;
    });
    EXPECT_EQ(told, c.told);
    if (!c.told) {
      EXPECT_EQ(f.Object("SumText").text, "3");
    }
  }
}

// A report of the given pages (each its attributes and content), `report` adding attributes to
// the report element.
std::string Pages(const std::vector<std::pair<std::string, std::string>>& pages,
                  const std::string& report = "") {
  std::string xml =
      R"(<?xml version="1.0" encoding="utf-8"?><TfrxReport Version="6.9.12" )" + report + ">";
  int n = 0;
  for (const auto& [attributes, content] : pages) {
    xml += "<TfrxReportPage Name=\"Page" + std::to_string(++n) + "\" " + kPage + " " + attributes +
           ">" + content + "</TfrxReportPage>";
  }
  return xml + "</TfrxReport>";
}

TEST(PreparationPagingTest, TheReportsDataSetRunsItsPagesOncePerRow) {
  // A data band going through the report's data set leaves it at its end: the pages run once.
  const std::string title = Band("ReportTitle", "Title", 0, "T[FR1.&#34;MEDRECNO&#34;]");
  const std::string rows = Band("MasterData", "Rows", 20, "R[FR1.&#34;MEDRECNO&#34;]",
                                R"(DataSet="FR1" DataSetName="FR1")");
  const struct {
    std::string what, report, content;
    std::vector<std::string> more;  // rows after the fixture's
    std::vector<std::vector<std::string>> pages;
    std::string said = "";  // a part of the one message; empty: none
  } cases[] = {
      {"one row", R"(DataSet="FR1" DataSetName="FR1")", title, {}, {{"THC-7"}}},
      {"three rows", R"(DataSetName="FR1")", title, {"B", "C"}, {{"THC-7"}, {"TB"}, {"TC"}}},
      {"by its component name", R"(DataSet="FR1")", title, {"B"}, {{"THC-7"}, {"TB"}}},
      {"a band on it",
       R"(DataSet="FR1" DataSetName="FR1")",
       title + rows,
       {"B", "C"},
       {{"THC-7", "RHC-7", "RB", "RC"}}},
      // Without one the pages run once, on the table's current row.
      {"none", "", title, {"B"}, {{"TB"}}},
      {"not listed",
       R"(DataSetName="Elsewhere")",
       title,
       {"B"},
       {{"TB"}},
       "The report reads the data set \"Elsewhere\""},
      // A database query of the template is never opened, and the label still prints.
      {"a query",
       R"(DataSetName="Q")",
       title + R"(<TfrxADOQuery Name="Q"/>)",
       {"B"},
       {{"TB"}},
       "The template's database component Q is not used"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EngineFixture f;
    for (const std::string& more : c.more) {
      f.table.Append();
      f.MEDRECNO.SetAsString(more);
      f.table.Post();
    }
    f.Prepare(Pages({{"", c.content}}, c.report));
    EXPECT_EQ(Texts(f.engine), c.pages);
    ASSERT_EQ(f.ui.messages.size(), c.said.empty() ? 0u : 1u);
    if (!c.said.empty()) {
      EXPECT_NE(f.ui.messages[0].find(c.said), std::string::npos) << f.ui.messages[0];
    }
  }
}

TEST(PreparationPagingTest, APageRunsAsOftenAsItsPageCountAndMayRestartTheNumbers) {
  // Page 2 has two pages of rows (nine 20-unit rows under a title on a 189-unit page).
  const std::string second = Band("ReportTitle", "Second", 0, "P2 [Page#]/[TotalPages#]") +
                             Band("MasterData", "Rows", 20, "R", R"(RowCount="9")");
  const struct {
    std::string first, second;
    std::vector<std::string> tops;  // each page's first text
  } cases[] = {
      {"", "", {"P1 1/3", "P2 2/3", "R"}},
      {R"(PageCount="2")", "", {"P1 1/4", "P1 2/4", "P2 3/4", "R"}},
      {R"(PageCount="2")", R"(ResetPageNumbers="True")", {"P1 1/2", "P1 2/2", "P2 1/2", "R"}},
      {"", R"(ResetPageNumbers="False")", {"P1 1/3", "P2 2/3", "R"}},
      {R"(ResetPageNumbers="True")", R"(ResetPageNumbers="True")", {"P1 1/1", "P2 1/2", "R"}},
      // The second run goes on where the first ended.
      {R"(PageCount="2" PrintOnPreviousPage="True")", "", {"P1 1/3", "P2 2/3", "R"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.first + " / " + c.second);
    EngineFixture f;
    f.Prepare(Pages({{c.first, Band("ReportTitle", "First", 0, "P1 [Page#]/[TotalPages#]")},
                     {c.second, second}}));
    EXPECT_TRUE(f.ui.messages.empty()) << f.ui.messages.front();
    std::vector<std::string> tops;
    for (const auto& page : Texts(f.engine)) tops.push_back(page.at(0));
    EXPECT_EQ(tops, c.tops);
  }
  EngineFixture f;
  f.Prepare(Pages({{R"(PageCount="2" PrintOnPreviousPage="True")",
                    Band("ReportTitle", "First", 0, "P1 [Page#]/[TotalPages#]")}}));
  EXPECT_EQ(Texts(f.engine), (std::vector<std::vector<std::string>>{{"P1 1/1", "P1 1/1"}}));
}

TEST(PreparationPagingTest, DrillDownGroupsPrintFoldedAndFootersOfOneRowMayHide) {
  // Two groups of one row each, or with a constant condition one group of the rows.
  const auto groups = [](const std::string& header, const std::string& footer, int rows,
                         const std::string& condition) {
    return Band("GroupHeader", "G", 0, "G[Line#]", "Condition=\"" + condition + "\" " + header) +
           Band("MasterData", "Rows", 20, "R[Line#]", "RowCount=\"" + std::to_string(rows) + "\"") +
           Band("GroupFooter", "F", 40, "F[COUNT(Rows)]", footer);
  };
  const struct {
    std::string header, footer;
    int rows;
    std::string condition;
    std::vector<std::string> texts;
  } cases[] = {
      {"", "", 2, "Line#", {"G1", "R1", "F1", "G2", "R2", "F1"}},
      {R"(DrillDown="True")", "", 2, "Line#", {"G1", "G2"}},
      // The footer's aggregate takes the folded rows in.
      {R"(DrillDown="True" ShowFooterIfDrillDown="True")",
       "",
       2,
       "Line#",
       {"G1", "F1", "G2", "F1"}},
      {R"(DrillDown="True" ExpandDrillDown="True" ShowFooterIfDrillDown="True")",
       "",
       2,
       "Line#",
       {"G1", "R1", "F1", "G2", "R2", "F1"}},
      {R"(DrillDown="True" ShowFooterIfDrillDown="True")", "", 3, "1", {"G1", "F3"}},
      {"", R"(HideIfSingleDataRecord="True")", 2, "Line#", {"G1", "R1", "G2", "R2"}},
      {"", R"(HideIfSingleDataRecord="True")", 2, "1", {"G1", "R1", "R2", "F2"}},
      {"", R"(HideIfSingleDataRecord="True")", 1, "1", {"G1", "R1"}},
      {"", R"(HideIfSingleDataRecord="False")", 1, "1", {"G1", "R1", "F1"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.header + " / " + c.footer + " / " + c.condition);
    EngineFixture f;
    f.Prepare(Template(groups(c.header, c.footer, c.rows, c.condition), kPage));
    EXPECT_TRUE(f.ui.messages.empty()) << f.ui.messages.front();
    EXPECT_EQ(Texts(f.engine), std::vector<std::vector<std::string>>{c.texts});
  }
  // Inside a folded group nothing prints, a group that is not folded neither.
  EngineFixture f;
  f.Prepare(Template(Band("GroupHeader", "Outer", 0, "O", R"(Condition="1" DrillDown="True")") +
                         Band("GroupHeader", "Inner", 20, "I[Line#]", R"(Condition="Line#")") +
                         Band("MasterData", "Rows", 40, "R[Line#]", R"(RowCount="2")") +
                         Band("GroupFooter", "InnerFoot", 60, "IF") +
                         Band("GroupFooter", "OuterFoot", 80, "OF"),
                     kPage));
  EXPECT_EQ(Texts(f.engine), std::vector<std::vector<std::string>>{{"O"}});
}

TEST(PreparationPagingTest, AnEndlessWidthPageWidensToItsContent) {
  // Five columns of a vertical band, 100 units apart, the last ending at 450; the page is 378
  // units wide with a right margin of 10 mm.
  const std::string content =
      Band("ReportTitle", "Title", 0, "T") +
      R"(<TfrxMasterData Name="Across" Vertical="True" Left="0" Top="0" Width="100" Height="100" )"
      R"(RowCount="5"><TfrxMemoView Name="Cell" Left="0" Top="0" Width="50" Height="20" )"
      R"(Text="C[Line#]"/></TfrxMasterData>)";
  const std::string page =
      R"(PaperWidth="100" PaperHeight="50" LeftMargin="0" RightMargin="10" TopMargin="0" )"
      R"(BottomMargin="0" )";
  for (const auto& [attributes, width] :
       {std::pair{"", 100 * kUnitsPerMm}, std::pair{R"(EndlessWidth="False")", 100 * kUnitsPerMm},
        std::pair{R"(EndlessWidth="True")", 450 + 10 * kUnitsPerMm},
        std::pair{R"(EndlessWidth="True" EndlessHeight="True")", 450 + 10 * kUnitsPerMm}}) {
    SCOPED_TRACE(attributes);
    EngineFixture f;
    f.Prepare(Template(content, page + attributes));
    EXPECT_TRUE(f.ui.messages.empty()) << f.ui.messages.front();
    ASSERT_EQ(f.engine.PreparedPages().size(), 1u);
    EXPECT_NEAR(f.engine.PreparedPages()[0].paperWidth.InUnits(), width, 1e-6);
    EXPECT_EQ(f.Object("Cell").text, "C1");
  }

  // The margin kept is the paper's as the script made it.
  EngineFixture scripted;
  scripted.Prepare(Template(content, page + R"(EndlessWidth="True")",
                            R"(ScriptText.Text="begin Page1.PaperWidth := 60 end.")"));
  EXPECT_TRUE(scripted.ui.messages.empty()) << scripted.ui.messages.front();
  EXPECT_NEAR(scripted.engine.PreparedPages().at(0).paperWidth.InUnits(), 450 + 10 * kUnitsPerMm,
              1e-6);

  // An object moved out of all reason widens the page no farther than a page may grow down.
  EngineFixture far;
  far.Prepare(Template(Band("ReportTitle", "Title", 0, "T") +
                           R"(<TfrxMemoView Name="Far" Left="1000000000000" Top="0" Width="50" )"
                           R"(Height="20" Text="F"/>)",
                       page + R"(EndlessWidth="True")"));
  EXPECT_LE(far.engine.PreparedPages().at(0).paperWidth.InUnits(), 1e7 + 10 * kUnitsPerMm + 1);
}

}  // namespace
}  // namespace quenlap::report::test
