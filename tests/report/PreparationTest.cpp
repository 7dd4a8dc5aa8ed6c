/*
 * Tests report preparation end to end: each test builds report XML with the fixture's Template and
 * Memo helpers or the local Band and TwoPages builders, prepares it in a fresh EngineFixture, then
 * checks the prepared pages' object positions, sizes and texts and the messages collected in the
 * fixture's ui. Positions are in report units, with k converting millimetres, so expected values
 * are traced from paper sizes, margins and band heights. Named, TopToBottom and Joined reduce a
 * prepared page to the objects of one name, or to a space-joined string of texts ordered by top.
 * FixedMeasurer gives text sizes that follow from character counts, so stretching and auto-width
 * cases have exact numbers; without a measurer nothing stretches. The cases run from page flow,
 * page bands, columns, groups and details to subreports, scripts and the bounds on work, time and
 * nesting.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <map>

#include "EngineFixture.h"
#include "report/DataSet.h"

namespace quenlap::report::test {
namespace {

// Millimetres to units: 5 mm is 18.9 units, so k is about 3.78, and every millimetre value below
// is multiplied by it before it is compared with a view position.
constexpr double k = kUnitsPerMm;

// Collects pointers to every object named `name` on the page, in the page's object order; an empty
// vector means none was placed. The pointers point into page.objects, so they stay valid only as
// long as that vector is not changed.
std::vector<const PreparedObject*> Named(const PreparedPage& page, const std::string& name) {
  std::vector<const PreparedObject*> found;
  for (const PreparedObject& o : page.objects) {
    if (o.view.name == name) found.push_back(&o);
  }
  return found;
}

// 100 by 50 mm, margins 5 mm (15 mm right, mirrored): the printable area runs from 18.9 to
// 170.08 units down. Title 10, header 20, rows 30, footer 15: three rows fit on each page.
const std::string kPages =
    Template(R"(<TfrxReportTitle Name="Title" Height="10" Top="0" Width="300">)" +
                 Memo("TitleText", "T") + R"(</TfrxReportTitle>
<TfrxPageHeader Name="Header" Height="20" Top="20" Width="300">)" +
                 Memo("HeaderText", "H") + R"(</TfrxPageHeader>
<TfrxMasterData Name="Rows" Height="30" Top="60" Width="300" RowCount="10">)" +
                 Memo("Row", "[Line#]") + R"(</TfrxMasterData>
<TfrxPageFooter Name="Footer" Height="15" Top="200" Width="300">)" +
                 Memo("Folio", "[Page#] / [TotalPages#]") + R"(</TfrxPageFooter>
<TfrxReportSummary Name="Summary" Height="10" Top="150" Width="300">)" +
                 Memo("End", "fin") + "</TfrxReportSummary>",
             R"(PaperWidth="100" PaperHeight="50" LeftMargin="5" RightMargin="15" TopMargin="5" )"
             R"(BottomMargin="5" MirrorMargins="True")");

// Ten rows of 30 units cross four pages; each page is checked for its title, header, mirrored left
// edge, footer text and rows, and the rows gathered over all pages must read 1 to 10 in order.
TEST(PreparationTest, BandsFlowOverPages) {
  EngineFixture f;
  f.Prepare(kPages);
  const auto& pages = f.engine.PreparedPages();
  // Page 1 has 151.18 units; less title 10, header 20 and footer 15 that leaves 106.18, room for
  // three rows of 30. Later pages lose only header and footer, leaving 116.18, again three. Nine
  // rows fill pages 1 to 3, and the tenth takes page 4 with the summary.
  ASSERT_EQ(pages.size(), 4u);
  // Top and bottom of the printable area in units. The tests expect a Memo text 10 units across
  // and 5 down from its band's corner, which is where the +10 and +5 below come from.
  const double top = 5 * k, bottom = 45 * k;
  std::vector<std::string> rows;
  for (std::size_t p = 0; p < pages.size(); ++p) {
    SCOPED_TRACE(testing::Message() << "page " << p + 1);
    EXPECT_DOUBLE_EQ(pages[p].paperWidth.InMm(), 100);
    // The title opens the first page only; the header heads every page, under the title.
    EXPECT_EQ(Named(pages[p], "TitleText").size(), p == 0 ? 1u : 0u);
    const auto header = Named(pages[p], "HeaderText");
    ASSERT_EQ(header.size(), 1u);
    // On page 1 the header comes after the 10-unit title, so it starts 10 lower; on later pages it
    // starts at the top of the printable area.
    EXPECT_NEAR(header[0]->view.top, top + (p == 0 ? 10 : 0) + 5, 1e-6);
    // Mirrored margins: odd pages start 5 mm in, even pages 15 mm.
    EXPECT_NEAR(header[0]->view.left, (p % 2 == 0 ? 5 : 15) * k + 10, 1e-6);
    const auto folio = Named(pages[p], "Folio");
    ASSERT_EQ(folio.size(), 1u);
    EXPECT_EQ(folio[0]->text, std::to_string(p + 1) + " / 4");
    // The 15-unit footer ends on the printable bottom, so its band starts at bottom - 15 and its
    // text 5 below that: 170.08 - 15 + 5 = 160.08. The text also shows that TotalPages is already
    // the final 4 on page 1.
    EXPECT_NEAR(folio[0]->view.top, bottom - 15 + 5, 1e-6) << "the footer sits at the bottom";
    for (const PreparedObject* row : Named(pages[p], "Row")) {
      rows.push_back(row->text);
      // row->view.top - 5 gives back the band's top and + 30 its bottom, which must not pass the
      // footer's top; the 1e-6 absorbs floating-point rounding.
      EXPECT_LE(row->view.top - 5 + 30, bottom - 15 + 1e-6) << "rows stay above the footer";
    }
    // Three rows on each of pages 1 to 3 and one on page 4, as traced above.
    EXPECT_EQ(Named(pages[p], "Row").size(), p < 3 ? 3u : 1u);
  }
  // Rows are gathered page by page, so this also checks that no row is repeated or lost at a page
  // break and that Line# keeps counting across pages.
  EXPECT_EQ(rows, (std::vector<std::string>{"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"}));
  EXPECT_EQ(Named(pages[3], "End").size(), 1u) << "the summary ends the report";
  EXPECT_TRUE(f.ui.messages.empty());
}

// Each case puts the same flags on the page header and the page footer, so both appear or vanish
// together; `pages` holds the expected presence for each page, and its length the expected page
// count.
TEST(PreparationTest, PageHeadersAndFootersOnTheFirstLastAndOnlyPage) {
  struct Case {
    const char* flags;        // on both the page header and the page footer
    int rows;                 // three fit on a page
    std::vector<bool> pages;  // whether each page has its header and footer
  };
  // On a 50 mm page with 5 mm margins, 151.18 units less header 20 and footer 15 hold three rows
  // of 30. Ten rows with a headless first page go 4 + 3 + 3, three pages; seven rows go 3 + 3 + 1.
  // One row makes a page that is both first and last, so either False flag drops the bands unless
  // PrintOnSinglePage brings them back; four rows make two pages, 3 + 1, where PrintOnSinglePage
  // no longer applies.
  const Case cases[] = {
      {"", 1, {true}},
      // Without its header the first page takes four rows.
      {R"(PrintOnFirstPage="False")", 10, {false, true, true}},
      {R"(PrintOnLastPage="False")", 7, {true, true, false}},
      {R"(PrintOnFirstPage="False" PrintOnLastPage="False")", 10, {false, true, false}},
      {R"(PrintOnFirstPage="False" PrintOnLastPage="False")", 1, {false}},
      {R"(PrintOnLastPage="False" PrintOnSinglePage="True")", 1, {true}},
      {R"(PrintOnLastPage="False" PrintOnSinglePage="True")", 4, {true, false}},
      {R"(PrintOnSinglePage="True")", 1, {true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.flags << ", " << c.rows << " rows");
    // A fresh fixture per case, so the pages and messages of one case cannot carry over into the
    // next.
    EngineFixture f;
    f.Prepare(Template(std::string(R"(<TfrxPageHeader Name="Header" Height="20" Top="0" )") +
                           c.flags + ">" + Memo("HeaderText", "H") +
                           R"(</TfrxPageHeader><TfrxMasterData Name="Rows" Height="30" Top="30" )"
                           R"(RowCount=")" +
                           std::to_string(c.rows) + R"(">)" + Memo("Row", "[Line#]") +
                           R"(</TfrxMasterData><TfrxPageFooter Name="Footer" Height="15" )"
                           R"(Top="200" )" +
                           c.flags + ">" + Memo("Folio", "[Page#]") + "</TfrxPageFooter>",
                       R"(PaperWidth="100" PaperHeight="50" LeftMargin="5" RightMargin="5" )"
                       R"(TopMargin="5" BottomMargin="5")"));
    const auto& pages = f.engine.PreparedPages();
    ASSERT_EQ(pages.size(), c.pages.size());
    for (std::size_t p = 0; p < pages.size(); ++p) {
      SCOPED_TRACE(testing::Message() << "page " << p + 1);
      EXPECT_EQ(Named(pages[p], "HeaderText").size(), c.pages[p] ? 1u : 0u);
      EXPECT_EQ(Named(pages[p], "Folio").size(), c.pages[p] ? 1u : 0u);
    }
    // gtest evaluates the streamed message only when the expectation fails, so front() is called
    // only when the vector is not empty.
    EXPECT_TRUE(f.ui.messages.empty()) << f.ui.messages.front();
  }
}

// Places objects on the page and inside bands: offsets from the printable area, hidden objects and
// bands, a data field's text, alignment to the band, and a child band under its parent.
TEST(PreparationTest, ObjectsOnThePageAndInBands) {
  EngineFixture f;
  // The paper attributes use a comma as the decimal separator; the 1.27 mm expectations below show
  // that the loader reads 1,27 as 1.27.
  f.Prepare(Template(
      Memo("OnPage", "x") + Memo("Hidden", "x", R"(Visible="False")") +
          R"(<TfrxMasterData Name="Data" Height="20" Top="30" Width="180" DataSet="FR1" )"
          R"(DataSetName="FR1" Child="More">)" +
          Memo("Name", "[FR1.&#34;FNAME&#34;]") +
          R"(<TfrxLineView Name="Rule" Left="0" Top="19" Width="50" Height="0" Align="baWidth" )"
          R"(Frame.Typ="4"/><TfrxShapeView Name="Box" Left="1" Top="1" Width="10" Height="10" )"
          R"(Align="baRight"/></TfrxMasterData>)"
          R"(<TfrxChild Name="More" Height="12" Top="80" Width="180">)" +
          Memo("Below", "c") + "</TfrxChild>" +
          R"(<TfrxMasterData Name="Gone" Visible="False" Height="20" Top="90" RowCount="1">)" +
          Memo("Never", "x") + "</TfrxMasterData>",
      R"(PaperWidth="50,8" PaperHeight="25,4" LeftMargin="1,27" RightMargin="1,27" )"
      R"(TopMargin="1,27" BottomMargin="1,27")"));
  ASSERT_EQ(f.engine.PreparedPages().size(), 1u);
  const double left = 1.27 * k, top = 1.27 * k;
  // OnPage lies directly on the page, not in a band, and lands at the printable area's corner plus
  // the memo's 10 across and 5 down.
  EXPECT_NEAR(f.Object("OnPage").view.left, left + 10, 1e-6) << "relative to the printable area";
  EXPECT_NEAR(f.Object("OnPage").view.top, top + 5, 1e-6);
  // An invisible object is not placed at all, so the lookup throws; every object of an invisible
  // band is likewise missing.
  EXPECT_THROW(f.Object("Hidden"), std::out_of_range);
  EXPECT_THROW(f.Object("Never"), std::out_of_range);
  // The memo reads the FNAME field of FR1; &#34; is the XML escape of a double quote, so the
  // expression names the field in quotes. The expected bytes are UTF-8.
  EXPECT_EQ(f.Object("Name").text, "Jos\xC3\xA9");
  // The page-level memo takes no room: the data band still starts at the top of the printable
  // area, so both memos share top + 5.
  EXPECT_NEAR(f.Object("Name").view.top, top + 5, 1e-6) << "the data band starts the data area";
  // The line's own Width of 50 gives way to the band's 180.
  EXPECT_NEAR(f.Object("Rule").view.width, 180, 1e-6) << "baWidth takes the band's width";
  // baRight sets the 10-unit box against the band's right edge, 180 - 10 = 170 from the printable
  // left, overriding its Left of 1.
  EXPECT_NEAR(f.Object("Box").view.left, left + 170, 1e-6) << "baRight";
  // More is named in the data band's Child attribute, so it prints right after the 20-unit band,
  // despite its own Top of 80; its memo then sits 5 down.
  EXPECT_NEAR(f.Object("Below").view.top, top + 20 + 5, 1e-6) << "the child follows its band";
}

// Covers band columns, a data band bound by name to a data set the engine was never given, and one
// bound to nothing.
TEST(PreparationTest, BandColumnsAndMissingDataSets) {
  EngineFixture f;
  f.Prepare(
      Template(R"(<TfrxMasterData Name="Labels" Height="20" Top="0" RowCount="5" Columns="3" )"
               R"(ColumnWidth="40" ColumnGap="5">)" +
                   Memo("Cell", "[Line#]") + R"(</TfrxMasterData>)" +
                   R"(<TfrxMasterData Name="Other" Height="20" Top="50" DataSetName="Clientes">)" +
                   Memo("Client", "x") + "</TfrxMasterData>" +
                   R"(<TfrxMasterData Name="Unbound" Height="20" Top="80" DataSet="">)" +
                   Memo("Loose", "y") + "</TfrxMasterData>",
               R"(PaperWidth="200" PaperHeight="100" LeftMargin="0" RightMargin="0" TopMargin="0" )"
               R"(BottomMargin="0")"));
  const auto cells = Named(f.engine.PreparedPages().at(0), "Cell");
  ASSERT_EQ(cells.size(), 5u);
  // Columns are 40 wide with 5 between, so column c starts at 45 * c and its memo at 45 * c + 10:
  // 10, 55, 100. Five rows fill the three columns across, then the 20-unit band moves down once,
  // so rows four and five have a top of 20 + 5.
  const double x[] = {10, 55, 100, 10, 55}, y[] = {5, 5, 5, 25, 25};
  for (std::size_t i = 0; i < cells.size(); ++i) {
    EXPECT_EQ(cells[i]->text, std::to_string(i + 1));
    EXPECT_NEAR(cells[i]->view.left, x[i], 1e-6) << i;
    EXPECT_NEAR(cells[i]->view.top, y[i], 1e-6) << i;
  }
  EXPECT_THROW(f.Object("Client"), std::out_of_range);
  EXPECT_THROW(f.Object("Loose"), std::out_of_range) << "a band bound to nothing prints nothing";
  ASSERT_EQ(f.ui.messages.size(), 1u);
  // Only the band naming a missing data set is reported, and the message names both the band and
  // that data set.
  EXPECT_NE(f.ui.messages[0].find("\"Other\" reads the data set \"Clientes\""), std::string::npos);
  EXPECT_EQ(f.ui.messages[0].find("Unbound"), std::string::npos) << "and says nothing";
}

// Preparing again on the same engine must replace the pages, not append to them, and TotalPages
// must not count the first run's pages.
TEST(PreparationTest, EachPreparationStartsAfresh) {
  EngineFixture f;
  f.Prepare(kPages);
  f.engine.PrepareReport();
  EXPECT_EQ(f.engine.PreparedPages().size(), 4u);
  EXPECT_EQ(Named(f.engine.PreparedPages()[0], "Folio")[0]->text, "1 / 4");
}

}  // namespace
}  // namespace quenlap::report::test

namespace quenlap::report::test {
namespace {

// Twenty units a line, a line every ten characters.
class FixedMeasurer final : public TextMeasurer {
 public:
  // Lines are ten characters, rounded up, of twenty units each: 25 characters give (25 + 9) / 10 =
  // 3 lines, 60 units; an empty text gives 0. The view is not consulted.
  double TextHeight(const View&, const std::string& text) override {
    return 20.0 * static_cast<double>((text.size() + 9) / 10);
  }
  // Five units a character.
  double TextWidth(const View& view, const std::string& text) override {
    // Adds the memo's horizontal gap on both sides; the 54 that the next test expects for ten
    // characters means 50 plus a gapX of 2 on each side.
    return 5.0 * static_cast<double>(text.size()) + 2 * view.memo.gapX;
  }
};

// A stretchable band holds a 25-character memo, a memo below it, one pinned with smDontShift and a
// full-height line; a band without Stretched follows with the same text.
TEST(PreparationTest, StretchingBandsGrowAndPushWhatFollows) {
  const std::string bands =
      R"(<TfrxMasterData Name="Data" Height="50" Top="0" RowCount="1" Stretched="True">)" +
      Memo("Long", "0123456789012345678901234", R"(StretchMode="smActualHeight")") +
      R"(<TfrxMemoView Name="Under" Left="10" Top="30" Width="50" Height="10" Text="u"/>)"
      R"(<TfrxMemoView Name="Pinned" Left="120" Top="30" Width="50" Height="10" Text="p" )"
      R"(ShiftMode="smDontShift"/>)"
      R"(<TfrxLineView Name="Rule" Left="180" Top="0" Width="0" Height="50" )"
      R"(StretchMode="smMaxHeight"/></TfrxMasterData>)"
      R"(<TfrxMasterData Name="Fixed" Height="50" Top="60" RowCount="1">)" +
      Memo("Short", "0123456789012345678901234", R"(StretchMode="smActualHeight")") +
      "</TfrxMasterData>";
  const std::string page = R"(PaperWidth="100" PaperHeight="100" LeftMargin="0" )"
                           R"(RightMargin="0" TopMargin="0" BottomMargin="0")";
  EngineFixture f;
  FixedMeasurer measurer;
  f.engine.SetTextMeasurer(&measurer);
  f.Prepare(Template(bands, page));
  // Three 20-unit lines take the memo from its 20 to 60, and the band with it by 40, from 50 to
  // 90.
  EXPECT_NEAR(f.Object("Long").view.height, 60, 1e-6) << "three lines of twenty";
  // Under starts below Long, so it moves down by the 40-unit growth, from 30 to 70.
  EXPECT_NEAR(f.Object("Under").view.top, 30 + 40, 1e-6) << "pushed by the growth";
  EXPECT_NEAR(f.Object("Pinned").view.top, 30, 1e-6);
  // smMaxHeight carries the line from its top at 0 to the band's new bottom, 50 + 40 = 90.
  EXPECT_NEAR(f.Object("Rule").view.height, 90, 1e-6) << "down to the grown band's bottom";
  // The Fixed band starts where the grown band now ends, 90, not at 50, and its memo 5 below that.
  EXPECT_NEAR(f.Object("Short").view.top, 90 + 5, 1e-6) << "the next band follows the grown one";
  EXPECT_NEAR(f.Object("Short").view.height, 20, 1e-6) << "a band that may not grow keeps it";

  // The same XML without SetTextMeasurer: Long stays at 20, the first band at 50, and the next
  // band's memo sits at 55.
  EngineFixture plain;  // no measurer: nothing stretches
  plain.Prepare(Template(bands, page));
  EXPECT_NEAR(plain.Object("Long").view.height, 20, 1e-6);
  EXPECT_NEAR(plain.Object("Short").view.top, 50 + 5, 1e-6);
}

// Each row gives a memo's extra attributes, its text and the box expected after preparation; with
// FixedMeasurer ten characters measure 54 and thirty 154.
TEST(PreparationTest, AutoWidthTextsTakeTheirTextsWidthFromTheSideTheyKeep) {
  // The box is 10 to 110 across and 5 to 25 down; ten characters with their gaps are 54 long,
  // thirty are 154. Turned text grows along its own direction.
  struct Row {
    const char* more;
    const char* text;
    double left, width, top, height;
  } rows[] = {
      {R"(AutoWidth="True")", "0123456789", 10, 54, 5, 20},
      {R"(AutoWidth="True" HAlign="haRight")", "0123456789", 56, 54, 5, 20},
      {R"(AutoWidth="True" HAlign="haCenter")", "0123456789", 33, 54, 5, 20},
      {R"(AutoWidth="True" HAlign="haRight")", "012345678901234567890123456789", -44, 154, 5, 20},
      {R"(AutoWidth="True" Rotation="90")", "0123456789", 10, 100, -29, 54},
      {R"(AutoWidth="True" Rotation="90" HAlign="haRight")", "0123456789", 10, 100, 5, 54},
      {R"(AutoWidth="True" Rotation="270")", "0123456789", 10, 100, 5, 54},
      {R"(AutoWidth="True" Rotation="180")", "0123456789", 56, 54, 5, 20},
      {R"(AutoWidth="True" Rotation="45")", "0123456789", 10, 100, 5, 20},
      {R"(HAlign="haRight")", "0123456789", 10, 100, 5, 20},
  };
  const std::string page = R"(PaperWidth="100" PaperHeight="100" LeftMargin="0" )"
                           R"(RightMargin="0" TopMargin="0" BottomMargin="0")";
  // Traced against the box: left-aligned text keeps left 10; haRight keeps the right edge, 110 -
  // 54 = 56, and with 154 runs past the page to -44; haCenter keeps the centre 60, 60 - 27 = 33.
  // Rotated 90 the height becomes 54 and the bottom at 25 stays, so top = 25 - 54 = -29, while
  // haRight at 90 and plain 270 keep the top; 180 keeps the right edge like haRight; at 45
  // degrees, or without AutoWidth, the box is unchanged.
  for (const Row& r : rows) {
    SCOPED_TRACE(std::string(r.more) + " " + r.text);
    // A fresh fixture and measurer per row, so each layout starts from the same state.
    EngineFixture f;
    FixedMeasurer measurer;
    f.engine.SetTextMeasurer(&measurer);
    f.Prepare(Template(R"(<TfrxMasterData Name="D" Height="50" Top="0" RowCount="1">)" +
                           Memo("M", r.text, r.more) + "</TfrxMasterData>",
                       page));
    const View& v = f.Object("M").view;
    EXPECT_NEAR(v.left, r.left, 1e-6);
    EXPECT_NEAR(v.width, r.width, 1e-6);
    EXPECT_NEAR(v.top, r.top, 1e-6);
    EXPECT_NEAR(v.height, r.height, 1e-6);
  }
}

}  // namespace
}  // namespace quenlap::report::test

namespace quenlap::report::test {
namespace {

// A report that would place more objects than the bound stops with one message but keeps what it
// placed.
TEST(PreparationTest, WorkPerPreparationIsBounded) {
  // A band of no height never fills its page: 100,000 rows of three texts would all land on one.
  EngineFixture f;
  f.Prepare(Template(R"(<TfrxMasterData Name="Rows" Height="0" Top="0" RowCount="100000">)" +
                     Memo("A", "[Line#]") + Memo("B", "b") + Memo("C", "c") + "</TfrxMasterData>"));
  // A band of height 0 never overflows, so all that is placed lands on a single page.
  ASSERT_EQ(f.engine.PreparedPages().size(), 1u);
  const std::size_t placed = f.engine.PreparedPages()[0].objects.size();
  EXPECT_LE(placed, 100000u);
  // Each row adds three objects against a bound of 100000, so the run stops within the last few
  // rows and the count may fall a little under the bound.
  EXPECT_GE(placed, 99990u) << "what fits under the bound is kept";
  // The last A must carry placed / 3, the number of rows whose three objects were placed: 99999
  // objects would end on row 33333.
  EXPECT_EQ(Named(f.engine.PreparedPages()[0], "A").back()->text, std::to_string(placed / 3));
  ASSERT_EQ(f.ui.messages.size(), 1u);
  // Exactly one message, with the bound written into it.
  EXPECT_EQ(f.ui.messages[0], "The report stopped: it places more than 100000 objects.");
}

// A zero time limit stops a preparation at once, even one that places nothing, and the limit is
// measured from the start of each PrepareReport.
TEST(PreparationTest, TimePerPreparationIsBounded) {
  EngineFixture f;
  const std::string rows = Template(R"(<TfrxMasterData Name="Rows" Height="0" Top="0" )"
                                    R"(RowCount="1000">)" +
                                    Memo("A", "[Line#]") + "</TfrxMasterData>");
  // PreparationTimeLimit is set on the engine before Prepare; at zero not even the first row is
  // placed, as the asserts below show.
  f.engine.PreparationTimeLimit = std::chrono::milliseconds(0);
  f.Prepare(rows);
  ASSERT_EQ(f.ui.messages.size(), 1u);
  EXPECT_EQ(f.ui.messages[0], "The report stopped: it took longer than 0 ms.");
  ASSERT_EQ(f.engine.PreparedPages().size(), 1u);
  // The stopped run still leaves one page, with nothing on it.
  EXPECT_TRUE(f.engine.PreparedPages()[0].objects.empty());

  // Work that places nothing counts too: rows a filter leaves out, on one page run again and
  // again (a hundred million rows unbounded).
  EngineFixture g;
  g.engine.PreparationTimeLimit = std::chrono::milliseconds(0);
  // Filter 1 = 0 rejects every row, and PageCount 1000 with PrintOnPreviousPage runs the page
  // again onto the same prepared page: 100000 rows times 1000 runs, none of which place anything.
  g.Prepare(Template(R"(<TfrxMasterData Name="Rows" Height="10" Top="0" RowCount="100000" )"
                     R"(Filter="1 = 0">)" +
                         Memo("A", "[Line#]") + "</TfrxMasterData>",
                     R"(PaperWidth="50" PaperHeight="30" PageCount="1000" )"
                     R"(PrintOnPreviousPage="True")"));
  // Only one message, not one for each later page or row.
  EXPECT_EQ(g.ui.messages,
            std::vector<std::string>{"The report stopped: it took longer than 0 ms."});

  // The time counts from the start of each preparation, not from the engine's.
  f.engine.PreparationTimeLimit = std::chrono::seconds(10);
  // f keeps its engine and report; clearing the messages lets the rerun be checked on its own.
  f.ui.messages.clear();
  // The first run on this engine stopped at 0 ms; with a 10 s limit this run completes, which
  // shows the clock restarts with each PrepareReport.
  f.engine.PrepareReport();
  EXPECT_EQ(f.ui.messages, std::vector<std::string>{});
  // One memo per row, 1000 rows, all on one page, since the band has no height.
  EXPECT_EQ(f.engine.PreparedPages()[0].objects.size(), 1000u);
}

}  // namespace
}  // namespace quenlap::report::test

namespace quenlap::report::test {
namespace {

// A band (of ten units) whose only text is its own name (and the row's number on data bands).
std::string Band(const std::string& kind, const std::string& name, double top,
                 const std::string& more = "", double height = 10) {
  // Builds a band element of kind `kind` holding one memo named name + Text at the band's corner,
  // 100 by 10, that prints the band's name. std::to_string of a double writes six decimals, so Top
  // appears as 40.000000.
  return "<Tfrx" + kind + " Name=\"" + name + "\" Top=\"" + std::to_string(top) + "\" Height=\"" +
         std::to_string(height) + "\" Width=\"300\" " + more + "><TfrxMemoView Name=\"" + name +
         "Text\" Left=\"0\" Top=\"0\" Width=\"100\" Height=\"10\" Text=\"" + name + "\"/></Tfrx" +
         kind + ">";
}

// A 100 by 297 mm page without margins, so band and memo tops below are measured from the paper's
// top.
const std::string kTallPage = R"(PaperWidth="100" PaperHeight="297" LeftMargin="0" )"
                              R"(RightMargin="0" TopMargin="0" BottomMargin="0")";

// The texts of page `page` from top to bottom.
std::vector<std::string> TopToBottom(const EngineFixture& f, std::size_t page = 0) {
  std::vector<const PreparedObject*> objects;
  for (const PreparedObject& o : f.engine.PreparedPages().at(page).objects) objects.push_back(&o);
  // stable_sort orders by top but keeps the placement order among objects with equal tops, so the
  // result does not vary from run to run.
  std::stable_sort(objects.begin(), objects.end(),
                   [](auto a, auto b) { return a->view.top < b->view.top; });
  std::vector<std::string> texts;
  for (const PreparedObject* o : objects) texts.push_back(o->text);
  return texts;
}

std::string Joined(const std::vector<std::string>& texts) {
  std::string out;
  // Puts one space between texts and none before the first; an empty list gives an empty string.
  for (const std::string& t : texts) out += (out.empty() ? "" : " ") + t;
  return out;
}

// Each row writes its bands in a shuffled file order; the expected string shows that printing
// follows band kind and Child links, not the order in the file.
TEST(PreparationTest, BandsPrintByKindAndLinkWhateverTheirOrderInTheFile) {
  struct Row {
    const char* reason;
    std::string bands;  // in file order
    const char* printed;
  } rows[] = {
      {"a child between a header and its data band",
       Band("MasterData", "M", 40, R"(RowCount="1")") + Band("Child", "HC", 20) +
           Band("Header", "H", 0, R"(Child="HC")"),
       "H HC M"},
      {"a detail with its own header and footer, then the master's footer",
       Band("Footer", "MF", 80) + Band("DetailData", "D", 40, R"(RowCount="2")") +
           Band("MasterData", "M", 0, R"(RowCount="2")") + Band("Footer", "DF", 60) +
           Band("Header", "DH", 20),
       "M DH D D DF M DH D D DF MF"},
      {"a master's child, then its detail",
       Band("DetailData", "D", 40, R"(RowCount="1")") + Band("Child", "MC", 20) +
           Band("MasterData", "M", 0, R"(RowCount="2" Child="MC")"),
       "M MC D M MC D"},
      {"page bands, title and summary around the data",
       Band("PageFooter", "PF", 200) + Band("ReportSummary", "S", 100) +
           Band("MasterData", "M", 60, R"(RowCount="1")") + Band("ReportTitle", "T", 0) +
           Band("PageHeader", "PH", 20),
       "T PH M S PF"},
      {"two masters, each with its header and footer",
       Band("Footer", "F2", 100) + Band("MasterData", "M2", 80, R"(RowCount="1")") +
           Band("Footer", "F1", 40) + Band("Header", "H2", 60) +
           Band("MasterData", "M1", 20, R"(RowCount="1")") + Band("Header", "H1", 0),
       "H1 M1 F1 H2 M2 F2"},
      {"a group whose condition keeps its value: one header, one footer",
       Band("GroupFooter", "GF", 40) + Band("MasterData", "M", 20, R"(RowCount="3")") +
           Band("GroupHeader", "GH", 0, R"(Condition="FR1.&#34;FNAME&#34;")"),
       "GH M M M GF"},
      {"groups inside groups: the inner one changes with every row",
       Band("GroupFooter", "GF1", 80) + Band("GroupFooter", "GF2", 60) +
           Band("MasterData", "M", 40, R"(RowCount="2")") +
           Band("GroupHeader", "GH2", 20, R"(Condition="Line#")") +
           Band("GroupHeader", "GH1", 0, R"(Condition="FR1.&#34;FNAME&#34;")"),
       "GH1 GH2 M GF2 GH2 M GF2 GF1"},
      {"a master whose details have no rows is left out, with its header and footer",
       Band("MasterData", "M", 20, R"(RowCount="2")") + Band("Header", "H", 0) +
           Band("DetailData", "D", 40, R"(DataSetName="Empty")") + Band("Footer", "DF", 50) +
           Band("Footer", "F", 60) + Band("MasterData", "N", 80, R"(RowCount="1")"),
       "N"},
      {"unless it prints when they are empty",
       Band("MasterData", "M", 20, R"(RowCount="2" PrintIfDetailEmpty="True")") +
           Band("Header", "H", 0) + Band("DetailData", "D", 40, R"(DataSetName="Empty")") +
           Band("Footer", "DF", 50) + Band("Footer", "F", 60),
       "H M M F"},
      {"data bands six deep, one written in another case by a converter",
       Band("DataBand6", "B6", 100, R"(RowCount="1")") +
           Band("DataBand5", "B5", 80, R"(RowCount="1")") +
           Band("DataBand4", "B4", 60, R"(RowCount="2")") +
           Band("SubDetailData", "S", 40, R"(RowCount="1")") +
           Band("DetailData", "D", 20, R"(RowCount="1")") +
           Band("MasterData", "M", 0, R"(RowCount="1")"),
       "M D S B4 B5 B6 B4 B5 B6"},
      {"a data band without rows prints neither header nor footer",
       Band("Footer", "F", 40) + Band("MasterData", "M", 20, R"(DataSetName="Empty")") +
           Band("Header", "H", 0) + Band("MasterData", "N", 60, R"(RowCount="1")"),
       "N"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.reason);
    EngineFixture f;
    // A data set named Empty that is never opened; bands bound to it by DataSetName have no rows.
    UnopenedDataSet empty("Empty", "Empty");
    // Loads, adds FR1 and Empty, then prepares by hand, so the extra data set is registered before
    // PrepareReport.
    f.engine.LoadFromBytes(Template(r.bands, kTallPage));
    f.engine.AddDataSet(f.FR1);
    f.engine.AddDataSet(empty);
    f.engine.PrepareReport();
    EXPECT_TRUE(f.ui.messages.empty()) << f.ui.messages.at(0);
    ASSERT_EQ(f.engine.PreparedPages().size(), 1u);
    // In the group rows, the Condition on FR1's FNAME keeps one value for all three rows of M, so
    // one header and one footer frame them, while Line# changes on every row and reopens GH2 each
    // time. A master whose detail is empty is dropped with its header and footer unless
    // PrintIfDetailEmpty is set.
    EXPECT_EQ(Joined(TopToBottom(f)), r.printed);
  }
}

// A master and a detail on the same data set FR1: the master steps through FR1, and under each
// master row the detail prints the master's current record once.
TEST(PreparationTest, ADetailOnItsMastersDataSetKeepsTheMastersPlace) {
  EngineFixture f;
  // Appends a second record to the table behind FR1, so FR1 has two records, the added one last.
  f.table.Append();
  f.FNAME.SetAsString("Ana");
  f.table.Post();
  const std::string name = R"(Text="[FR1.&#34;FNAME&#34;]")";
  f.Prepare(Template(R"(<TfrxDetailData Name="D" Top="20" Height="10" DataSetName="FR1">)"
                     R"(<TfrxMemoView Name="DText" Top="0" Height="10" Width="90" Left="0" )" +
                         name +
                         R"(/></TfrxDetailData>)"
                         R"(<TfrxMasterData Name="M" Top="0" Height="10" DataSetName="FR1">)"
                         R"(<TfrxMemoView Name="MText" Top="0" Height="10" Width="90" Left="0" )" +
                         name + "/></TfrxMasterData>",
                     kTallPage));
  // Master record 1, detail record 1, master record 2, detail record 2: one pair per record, with
  // no extra rows from the detail.
  EXPECT_EQ(Joined(TopToBottom(f)), "Jos\xC3\xA9 Jos\xC3\xA9 Ana Ana");
}

// Each count is prepared on an EndlessHeight page: the paper height follows the content, growing
// past 297 mm for 120 rows and shrinking for 2.
TEST(PreparationTest, AnEndlessPageIsAsLongAsItsContent) {
  // 120 rows of ten units overflow 297 mm less margins, a header of 20 and a footer of 30;
  // two leave most of it empty. Either way the page ends under its content and footer.
  for (const int count : {120, 2}) {
    SCOPED_TRACE(count);
    EngineFixture f;
    f.Prepare(
        Template(Band("PageFooter", "Foot", 300, "", 30) +
                     Band("MasterData", "R", 40, "RowCount=\"" + std::to_string(count) + "\"") +
                     Band("PageHeader", "Head", 0, "", 20),
                 R"(PaperWidth="80" PaperHeight="297" LeftMargin="0" RightMargin="0" )"
                 R"(TopMargin="10" BottomMargin="5" EndlessHeight="True" Frame.Typ="15")"));
    ASSERT_EQ(f.engine.PreparedPages().size(), 1u);
    const PreparedPage& page = f.engine.PreparedPages()[0];
    // Header 20 plus the rows, in units: 1220 for 120 rows, 40 for 2.
    const double content = 20 + 10.0 * count;
    // Paper height in mm is the margins, 10 and 5, plus content and the 30-unit footer converted
    // with k: for 2 rows 70 units make about 18.5 mm, about 33.5 mm in all; for 120 rows 1250
    // units make about 330.7 mm, about 345.7 mm in all.
    EXPECT_NEAR(page.paperHeight.InMm(), 10 + (content + 30) / k + 5, 1e-6);
    // The footer follows the rows directly rather than a fixed paper bottom: the top margin in
    // units plus the content.
    EXPECT_NEAR(f.Object("FootText").view.top, 10 * k + content, 1e-6) << "under the rows";
    EXPECT_EQ(Named(page, "RText").size(), static_cast<std::size_t>(count));
    // page.objects.at(0) is the page frame; its height, content plus the 30-unit footer, shows the
    // printable area itself took the content's height.
    const PreparedObject& frame = page.objects.at(0);
    EXPECT_EQ(frame.view.frame.typ, 15) << "the frame is drawn first";
    EXPECT_NEAR(frame.view.height, content + 30, 1e-6) << "round the printable area";
  }
}

// A report of two pages: the first holds `first`, the second (attributes `more`) `second`.
std::string TwoPages(const std::string& first, const std::string& second,
                     const std::string& more = "") {
  // Builds the first page with Template, then inserts a second TfrxReportPage named Page2, with
  // the tall page's attributes and `more`, right after the last closing page tag so it lands
  // inside the report element.
  std::string xml = Template(first, kTallPage);
  const std::string end = "</TfrxReportPage>";
  xml.insert(xml.rfind(end) + end.size(),
             "\n<TfrxReportPage Name=\"Page2\" " + kTallPage + " " + more + ">" + second + end);
  return xml;
}

// Five rows of ten units on the second page, a summary under them, and a page header that a
// subreport leaves out.
const std::string kFiveRows = Band("MasterData", "R", 20, R"(RowCount="5")") +
                              Band("ReportSummary", "End", 40) + Band("PageHeader", "Top", 0);

// The subreport's box sets where Page2's content starts but not how far it may run: the holder
// band grows to what Page2 prints, and the band below follows it.
TEST(PreparationTest, SubreportsLayTheirPageOutFromTheirBoxDown) {
  struct Row {
    const char* reason;
    const char* subreport;
    const char* printed;
    double after;  // where the band under the subreport's band starts
  } rows[] = {
      {"the box's height does not cut it: the band grows to hold all of it",
       R"(Left="40" Top="5" Width="50" Height="30")", "Folio R R R R R End After", 5 + 60},
      {"printed on its parent, the same",
       R"(Left="40" Top="5" Width="50" Height="30" PrintOnParent="True")",
       "Folio R R R R R End After", 5 + 60},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.reason);
    EngineFixture f;
    // Holder carries a folio memo and the Sub box at (40, 5); After comes next. Page2 holds
    // kFiveRows.
    f.Prepare(TwoPages(R"(<TfrxMasterData Name="Holder" Top="0" Height="40" RowCount="1">)"
                       R"(<TfrxMemoView Name="Folio" Left="0" Top="0" Width="40" Height="10" )"
                       R"(Text="FL [Page#]/[TotalPages#]"/><TfrxSubreport Name="Sub" )" +
                           std::string(r.subreport) + R"( Page="Page2"/></TfrxMasterData>)" +
                           Band("MasterData", "After", 50, R"(RowCount="1")"),
                       kFiveRows));
    ASSERT_EQ(f.engine.PreparedPages().size(), 1u) << "the second page prints in the box only";
    std::vector<std::string> texts = TopToBottom(f);
    // TotalPages counts only the one prepared page, since Page2 prints inside the box.
    EXPECT_EQ(texts.at(0), "FL 1/1");
    // The folio's text is checked, then replaced with a name so the rest of the order can be
    // compared as one string.
    texts.at(0) = "Folio";
    EXPECT_EQ(Joined(texts), r.printed);
    // Five rows of 10 and the 10-unit summary print 60 units from the box's top at 5, so Holder
    // ends at 65, past its own 40 and past the box's 35; After's memo, at its band's top, sits at
    // 65.
    EXPECT_NEAR(f.Object("AfterText").view.top, r.after, 1e-6);
    const auto rows = Named(f.engine.PreparedPages()[0], "RText");
    ASSERT_GE(rows.size(), 3u);
    for (std::size_t i = 0; i < rows.size(); ++i) {
      // Rows take the box's Left of 40 and start at its Top of 5, one every 10 units; Page2's page
      // header is left out.
      EXPECT_NEAR(rows[i]->view.left, 40, 1e-6) << "in the box, not on the page";
      EXPECT_NEAR(rows[i]->view.top, 5 + 10.0 * static_cast<double>(i), 1e-6);
    }
    EXPECT_TRUE(f.ui.messages.empty());
  }
}

// A band holding a subreport ends at the larger of its own height, its stretched height and the
// bottom of what the subreport printed; the box's own Height does not count.
TEST(PreparationTest, ABandGrowsToItsSubreportsPrintedBottom) {
  // A 40-unit title band holding a box at (150, 5) that reaches to 85; the box's page prints
  // rows of ten units. The text stretches the band to 80 where it is measured.
  struct Row {
    const char* reason;
    const char* subreport;
    int rows;
    bool stretched;
    double after;  // where the band under the title starts
  } rows[] = {
      {"a page of sixty units", "", 6, false, 5 + 60},
      {"a page of sixty units printed on its parent", R"(PrintOnParent="True")", 6, false, 65},
      {"a page shorter than the band: the band keeps its height", "", 2, false, 40},
      {"a page shorter than the stretched band", "", 2, true, 80},
      {"a page longer than the stretched band", "", 9, true, 5 + 90},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.reason);
    EngineFixture f;
    FixedMeasurer measurer;
    // Only the stretched rows get a measurer, so only there does the 25-character memo grow, 20 to
    // 60, taking the band from 40 to 80.
    if (r.stretched) f.engine.SetTextMeasurer(&measurer);
    f.Prepare(TwoPages(
        R"(<TfrxReportTitle Name="Holder" Top="0" Height="40" Width="300")" +
            (r.stretched ? R"( Stretched="True">)" + Memo("Long", "0123456789012345678901234",
                                                          R"(StretchMode="smActualHeight")")
                         : ">") +
            R"(<TfrxSubreport Name="Sub" Left="150" Top="5" Width="100" Height="80" Page="Page2" )" +
            r.subreport + "/></TfrxReportTitle>" +
            Band("MasterData", "After", 50, R"(RowCount="1")"),
        Band("MasterData", "R", 0, "RowCount=\"" + std::to_string(r.rows) + "\"")));
    ASSERT_EQ(f.engine.PreparedPages().size(), 1u);
    const auto printed = Named(f.engine.PreparedPages()[0], "RText");
    ASSERT_EQ(printed.size(), static_cast<std::size_t>(r.rows));
    for (std::size_t i = 0; i < printed.size(); ++i) {
      EXPECT_NEAR(printed[i]->view.top, 5 + 10.0 * static_cast<double>(i), 1e-6);
    }
    // Traced: 6 rows end at 5 + 60 = 65, beyond 40; 2 rows end at 25, so 40 stays, or 80 when
    // stretched; 9 rows end at 95, beyond 80. The box's bottom at 85 never sets the height: 6 rows
    // give 65.
    EXPECT_NEAR(f.Object("AfterText").view.top, r.after, 1e-6);
    EXPECT_TRUE(f.ui.messages.empty()) << f.ui.messages.at(0);
  }
}

// A subreport whose content runs past its band's page goes on over new pages: the rows that fit
// stay, the rest follow under the next page's header, and the band below comes after the last row.
TEST(PreparationTest, ASubreportGoesOnOverThePagesItsBandSpans) {
  // 150 rows of ten units under a page header of 20 on 297 mm (1122.5-unit) pages; the box lies
  // 5 units into its band. The rows that fit stay on the first page, the others go on under the
  // next page's header, and the band under them follows the last.
  struct Row {
    const char* reason;
    std::string before;  // a band above the subreport's
    double first;        // the first row's top
    std::size_t onFirstPage;
  } rows[] = {
      {"a band at the top of the page", "", 20 + 5, 109},
      {"a band under another", Band("MasterData", "Before", 10, R"(RowCount="1")", 100),
       20 + 100 + 5, 99},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.reason);
    EngineFixture f;
    f.Prepare(TwoPages(
        Band("PageHeader", "Head", 0, "", 20) + r.before +
            R"(<TfrxMasterData Name="Holder" Top="40" Height="40" Width="300" RowCount="1">)"
            R"(<TfrxSubreport Name="Sub" Left="150" Top="5" Width="100" Height="30" )"
            R"(Page="Page2"/></TfrxMasterData>)" +
            Band("MasterData", "After", 200, R"(RowCount="1")"),
        Band("MasterData", "R", 0, R"(RowCount="150")")));
    const auto& pages = f.engine.PreparedPages();
    ASSERT_EQ(pages.size(), 2u);
    const auto first = Named(pages[0], "RText"), second = Named(pages[1], "RText");
    // The first row is at 20 + 5 = 25, and rows fit while 25 + 10n <= 1122.5, so n = 109. With the
    // 100-unit Before band above, the first row is at 125 and n = 99.
    ASSERT_EQ(first.size(), r.onFirstPage);
    ASSERT_EQ(second.size(), 150 - r.onFirstPage);
    for (std::size_t i = 0; i < first.size(); ++i) {
      EXPECT_NEAR(first[i]->view.top, r.first + 10.0 * static_cast<double>(i), 1e-6);
    }
    // The last row on page 1 ends inside the paper.
    EXPECT_LE(first.back()->view.top + 10, 297 * k);
    for (std::size_t i = 0; i < second.size(); ++i) {
      // On the next page rows start right under the 20-unit header, without the box's 5-unit
      // offset.
      EXPECT_NEAR(second[i]->view.top, 20 + 10.0 * static_cast<double>(i), 1e-6);
    }
    EXPECT_EQ(Named(pages[1], "HeadText").size(), 1u);
    // After, on page 2, follows the last row: 150 - 109 = 41 rows end at 20 + 410 = 430.
    EXPECT_NEAR(f.Object("AfterText", 1).view.top, 20 + 10.0 * static_cast<double>(second.size()),
                1e-6);
    EXPECT_TRUE(f.ui.messages.empty()) << f.ui.messages.at(0);
  }
}

// Hiding a band, by attribute or by an OnBeforePrint handler, drops its Child chain at every depth
// unless PrintChildIfInvisible is set; the row and footer positions show the room of the dropped
// bands is given back.
TEST(PreparationTest, AHiddenBandHidesItsChildrenAtEveryDepth) {
  // A page header and a page footer, each with a child that has a child, all ten units tall,
  // and a row between them, on a 297 mm page; a handler may hide a band.
  const double foot = 297 * k;
  struct Row {
    const char* reason;
    std::map<std::string, std::string> more;  // attributes by band
    const char* printed;
    double row, footer;  // the row's top and the footer's
  } rows[] = {
      {"all shown", {}, "Head HA HB R Foot FA FB", 30, foot - 30},
      {"the first children hidden",
       {{"HA", R"(Visible="False")"}, {"FA", R"(Visible="False")"}},
       "Head R Foot",
       10,
       foot - 10},
      {"the last children hidden",
       {{"HB", R"(Visible="False")"}, {"FB", R"(Visible="False")"}},
       "Head HA R Foot FA",
       20,
       foot - 20},
      {"hidden, printing their children all the same",
       {{"HA", R"(Visible="False" PrintChildIfInvisible="True")"},
        {"FA", R"(Visible="False" PrintChildIfInvisible="True")"}},
       "Head HB R Foot FB",
       20,
       foot - 20},
      {"the header's handler hides its child",
       {{"Head", R"(OnBeforePrint="HideHA")"}},
       "Head R Foot FA FB",
       10,
       foot - 30},
      {"the child's own handler hides it",
       {{"HA", R"(OnBeforePrint="HideHA")"}},
       "Head R Foot FA FB",
       10,
       foot - 30},
      {"the header hidden", {{"Head", R"(Visible="False")"}}, "R Foot FA FB", 0, foot - 30},
      {"the header's handler hides it",
       {{"Head", R"(OnBeforePrint="HideHead")"}},
       "R Foot FA FB",
       0,
       foot - 30},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.reason);
    // The extra attributes for a band name, or an empty string when the row gives none.
    const auto more = [&](const std::string& name) {
      const auto it = r.more.find(name);
      return it == r.more.end() ? std::string() : it->second;
    };
    // Bands are written at Tops 0 to 220, but header bands stack from the top and footer bands end
    // at the bottom: with all shown, R is at 30 and Foot at foot - 30.
    std::string xml = Template(
        Band("PageHeader", "Head", 0, R"(Child="HA" )" + more("Head")) +
            Band("Child", "HA", 10, R"(Child="HB" )" + more("HA")) +
            Band("Child", "HB", 20, more("HB")) + Band("MasterData", "R", 30, R"(RowCount="1")") +
            Band("PageFooter", "Foot", 200, R"(Child="FA" )" + more("Foot")) +
            Band("Child", "FA", 210, R"(Child="FB" )" + more("FA")) +
            Band("Child", "FB", 220, more("FB")),
        kTallPage);
    // 12 is the length of the prefix <TfrxReport with its trailing space, so the ScriptText
    // attribute goes straight after the element name. The script defines HideHA and HideHead, each
    // setting a band's Visible to False, and an empty main block.
    xml.insert(xml.find("<TfrxReport ") + 12,
               "ScriptText.Text=\"procedure HideHA(Sender: TfrxComponent); begin HA.Visible := "
               "False end; procedure HideHead(Sender: TfrxComponent); begin Head.Visible := "
               "False end; begin end.\" ");
    EngineFixture f;
    f.Prepare(xml);
    ASSERT_EQ(f.engine.PreparedPages().size(), 1u);
    // When the header's handler hides HA, or HA's own handler does, HB goes too, so the header
    // chain prints just Head and R rises to 10; the footer chain is untouched and Foot stays at
    // foot - 30.
    EXPECT_EQ(Joined(TopToBottom(f)), r.printed);
    EXPECT_NEAR(f.Object("RText").view.top, r.row, 1e-6);
    EXPECT_NEAR(f.Object("FootText").view.top, r.footer, 1e-6);
    EXPECT_TRUE(f.ui.messages.empty()) << f.ui.messages.at(0);
  }
}

// A script that does nothing leaves the subreport showing its five rows; one that flips
// Sub.Visible hides them.
TEST(PreparationTest, ScriptsShowAndHideSubreports) {
  for (const char* script : {"begin end.", "begin Sub.Visible := not Sub.Visible end."}) {
    SCOPED_TRACE(script);
    EngineFixture f;
    std::string xml = TwoPages(R"(<TfrxMasterData Name="Holder" Top="0" Height="40" )"
                               R"(RowCount="1"><TfrxSubreport Name="Sub" Width="50" )"
                               R"(Height="30" Page="Page2"/></TfrxMasterData>)",
                               kFiveRows);
    // Inserted after the 12-character <TfrxReport prefix, as in the test above.
    xml.insert(xml.find("<TfrxReport ") + 12, "ScriptText.Text=\"" + std::string(script) + "\" ");
    f.Prepare(xml);
    EXPECT_EQ(Named(f.engine.PreparedPages().at(0), "RText").size(),
              std::string(script) == "begin end." ? 5u : 0u);
    EXPECT_TRUE(f.ui.messages.empty()) << f.ui.messages.at(0);
  }
}

// A subreport naming a missing page, and one whose page holds a subreport of that same page, each
// give a message, and the report still prepares its single page.
TEST(PreparationTest, SubreportsThatCannotBeShownAreReported) {
  struct Row {
    const char* reason;
    std::string second;
    const char* message;
  } rows[] = {
      {"a page that is not there",
       R"(<TfrxSubreport Name="S2" Left="0" Top="0" Width="50" Height="50" Page="Page9"/>)",
       "The subreport \"S2\" shows the page \"Page9\", which the report does not have."},
      {"a page inside itself",
       R"(<TfrxMasterData Name="M" Top="0" Height="10" RowCount="1"><TfrxSubreport Name="S2" )"
       R"(Left="0" Top="0" Width="50" Height="50" Page="Page2"/></TfrxMasterData>)",
       "The subreport \"S2\" shows the page \"Page2\" inside itself."},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.reason);
    EngineFixture f;
    f.Prepare(TwoPages(
        R"(<TfrxSubreport Name="S1" Left="0" Top="0" Width="50" Height="50" Page="Page2"/>)",
        r.second));
    // Page2 is shown only through S1, so it adds no page even when its own subreport fails.
    EXPECT_EQ(f.engine.PreparedPages().size(), 1u);
    ASSERT_EQ(f.ui.messages.size(), 1u);
    EXPECT_NE(f.ui.messages[0].find(r.message), std::string::npos) << f.ui.messages[0];
  }
}

// Bounds both the nesting depth of subreports and the total number laid out.
TEST(PreparationTest, SubreportsInsideSubreportsAreBounded) {
  // Twelve pages, each showing the next one `shown` times.
  const auto chain = [](int shown) {
    // Builds a whole report without Template: pages P1 to P12, each but the last holding `shown`
    // subreports of the next page, named S, the page number, an underscore and the index.
    std::string pages;
    for (int p = 1; p <= 12; ++p) {
      std::string subs;
      for (int i = 0; i < shown && p < 12; ++i) {
        subs += "<TfrxSubreport Name=\"S" + std::to_string(p) + "_" + std::to_string(i) +
                "\" Width=\"50\" Height=\"50\" Page=\"P" + std::to_string(p + 1) + "\"/>";
      }
      pages += "<TfrxReportPage Name=\"P" + std::to_string(p) + "\" " + kTallPage + ">" + subs +
               "</TfrxReportPage>";
    }
    return "<TfrxReport>" + pages + "</TfrxReport>";
  };
  struct Row {
    int shown;
    const char* message;
  } rows[] = {
      {1, "The subreport \"S9_0\" lies more than 8 subreports deep."},
      {10, "The report stopped: it lays out more than 10000 subreports."},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.shown);
    EngineFixture f;
    f.Prepare(chain(r.shown));
    EXPECT_EQ(f.engine.PreparedPages().size(), 1u);
    ASSERT_FALSE(f.ui.messages.empty());
    // With one subreport per page the depth bound trips first: S1_0 on P1 is one deep, so S9_0 is
    // the ninth, past 8. With ten per page the counts go 10, 100, 1000, 10000, so the total passes
    // 10000 by the fourth level, before depth 8 is reached.
    EXPECT_NE(f.ui.messages[0].find(r.message), std::string::npos) << f.ui.messages[0];
  }
}

// With PrintOnPreviousPage the second page continues in the room left on the first; without it the
// second page starts a prepared page of its own.
TEST(PreparationTest, APageMayStartInTheRoomThePreviousOneLeft) {
  for (const bool previous : {true, false}) {
    SCOPED_TRACE(previous ? "on the previous page" : "on a page of its own");
    EngineFixture f;
    f.Prepare(TwoPages(Band("MasterData", "A", 20, R"(RowCount="2")") +
                           Band("PageFooter", "Foot", 100) + Band("PageHeader", "Head", 0),
                       Band("MasterData", "B", 20, R"(RowCount="2")") +
                           Band("ReportTitle", "Title2", 0) + Band("PageHeader", "Head2", 10),
                       previous ? R"(PrintOnPreviousPage="True")" : ""));
    if (previous) {
      ASSERT_EQ(f.engine.PreparedPages().size(), 1u);
      // Page 1's Head and two A rows take 0 to 30, then Page2's title and rows follow; Page2's own
      // page header does not print, and Page 1's footer ends the page.
      EXPECT_EQ(Joined(TopToBottom(f)), "Head A A Title2 B B Foot");
      // Title2 starts right under the last A row, at 10 + 2 * 10 = 30.
      EXPECT_NEAR(f.Object("Title2Text").view.top, 30, 1e-6);
    } else {
      ASSERT_EQ(f.engine.PreparedPages().size(), 2u);
      // On its own page the title prints above the page header, as their Tops of 0 and 10 also
      // order them.
      EXPECT_EQ(Joined(TopToBottom(f, 1)), "Title2 Head2 B B");
    }
  }
}

}  // namespace
}  // namespace quenlap::report::test
