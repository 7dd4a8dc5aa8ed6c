#include "report/CrossTab.h"

#include <gtest/gtest.h>

#include <map>

#include "EngineFixture.h"
#include "report/Chart.h"
#include "report/TemplateReader.h"

namespace quenlap::report::test {
namespace {

CrossRecord Record(Value row, Value column, Value cell) {
  return {{std::move(row)}, {std::move(column)}, {std::move(cell)}};
}

std::string Hex(const std::string& bytes) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out;
  for (const char c : bytes) {
    out += kDigits[static_cast<unsigned char>(c) >> 4];
    out += kDigits[static_cast<unsigned char>(c) & 15];
  }
  return out;
}

// Sales by shop (rows) and month (columns); shop "B" sold nothing in month 2.
CrossGrid Sales(CrossFunction f) {
  CrossGrid grid({f}, CrossLimits{});
  grid.Add(Record(Value::Text("B"), Value::Number(1), Value::Number(5)));
  grid.Add(Record(Value::Text("A"), Value::Number(2), Value::Number(1)));
  grid.Add(Record(Value::Text("A"), Value::Number(1), Value::Number(2)));
  grid.Add(Record(Value::Text("A"), Value::Number(1), Value::Text("4")));
  grid.Finish();
  return grid;
}

// What a cell shows as a number: MIN and MAX keep a text that reads as one as it came.
double Number(const Value& v) {
  return v.type == Value::Type::Text ? std::stod(v.text) : v.number;
}

TEST(CrossTabTest, CellsAndTotalsGatherByFunction) {
  // Rows A, B; columns 1, 2; indices 2 are the totals.
  struct Case {
    CrossFunction f;
    double a1, a2, b1, totalA, total1, grand;
  } cases[] = {
      {CrossFunction::Sum, 6, 1, 5, 7, 11, 12},
      {CrossFunction::Count, 2, 1, 1, 3, 3, 4},
      {CrossFunction::Min, 2, 1, 5, 1, 2, 1},
      {CrossFunction::Max, 4, 1, 5, 4, 5, 5},
      {CrossFunction::Avg, 3, 1, 5, 7.0 / 3, 11.0 / 3, 3},
      // Without function a cell shows the last value that fell in it.
      {CrossFunction::None, 4, 1, 5, 4, 4, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.f));
    const CrossGrid grid = Sales(c.f);
    ASSERT_EQ(grid.RowKeys().size(), 2u);
    ASSERT_EQ(grid.ColumnKeys().size(), 2u);
    EXPECT_EQ(grid.RowKeys()[0][0].text, "A");
    EXPECT_EQ(grid.ColumnKeys()[1][0].number, 2);
    EXPECT_DOUBLE_EQ(Number(grid.At(0, 0, 0)), c.a1);
    EXPECT_DOUBLE_EQ(Number(grid.At(0, 2, 0)), c.totalA);
    EXPECT_DOUBLE_EQ(Number(grid.At(2, 0, 0)), c.total1);
    EXPECT_DOUBLE_EQ(Number(grid.At(2, 2, 0)), c.grand);
    EXPECT_DOUBLE_EQ(grid.At(0, 1, 0).number, c.a2);
    EXPECT_DOUBLE_EQ(grid.At(1, 0, 0).number, c.b1);
    EXPECT_TRUE(grid.At(1, 1, 0).IsNull());  // nothing fell there
    EXPECT_TRUE(grid.At(3, 0, 0).IsNull());  // past the grid
    EXPECT_TRUE(grid.At(0, 0, 1).IsNull());
  }
}

TEST(CrossTabTest, KeysSortNumbersByValueBeforeTexts) {
  CrossGrid grid({CrossFunction::Count}, CrossLimits{});
  for (const Value& v : {Value::Text("b"), Value::Number(10), Value::Text("a"), Value::Number(2),
                         Value::Null(), Value::Date(3), Value::Number(10)}) {
    grid.Add({{v}, {Value::Text("x")}, {Value::Number(1)}});
  }
  grid.Finish();
  std::vector<std::string> order;
  for (const auto& key : grid.RowKeys()) {
    const Value& v = key[0];
    order.push_back(v.IsNull()                    ? "null"
                    : v.type == Value::Type::Text ? v.text
                                                  : std::to_string(int(v.number)));
  }
  EXPECT_EQ(order, (std::vector<std::string>{"null", "2", "3", "10", "a", "b"}));
  EXPECT_EQ(grid.At(3, 0, 0).number, 2);  // both tens in one row
}

TEST(CrossTabTest, LimitsLeaveOutWhatPassesThem) {
  CrossLimits limits;
  limits.rows = 3;
  limits.columns = 2;
  limits.cells = 1000;
  CrossGrid grid({CrossFunction::Sum}, limits);
  for (int r = 0; r < 10; ++r) {
    for (int c = 0; c < 10; ++c)
      grid.Add(Record(Value::Number(r), Value::Number(c), Value::Number(1)));
  }
  grid.Finish();
  EXPECT_TRUE(grid.Truncated());
  EXPECT_EQ(grid.RowKeys().size(), 3u);
  EXPECT_EQ(grid.ColumnKeys().size(), 2u);
  EXPECT_EQ(grid.At(3, 2, 0).number, 6);  // the grand total of what is kept

  CrossGrid fits({CrossFunction::Sum}, limits);
  fits.Add(Record(Value::Number(1), Value::Number(1), Value::Number(1)));
  fits.Finish();
  EXPECT_FALSE(fits.Truncated());
}

// The engine over several records: a cross-tab of first names by record number summing a
// number kept as text with a decimal comma.
struct CrossEngine : EngineFixture {
  void Add(const char* first, const char* number, const char* amount) {
    table.Append();
    FNAME.SetAsString(first);
    MEDRECNO.SetAsString(number);
    LNAME.SetAsString(amount);
    table.Post();
  }
  std::map<std::string, std::vector<const PreparedObject*>> Texts() const {
    std::map<std::string, std::vector<const PreparedObject*>> texts;
    for (const PreparedObject& o : engine.PreparedPages().at(0).objects) {
      if (o.view.kind == ViewKind::Memo) texts[o.text].push_back(&o);
    }
    return texts;
  }
};

std::string CrossTemplate(const std::string& more, const std::string& memos = "",
                          const std::string& band = R"(RowCount="1")") {
  std::string propData;
  if (!memos.empty()) {
    // A binary property: its name, the binary type, a 32-bit count and the document.
    const std::string doc = R"(<?xml version="1.0" encoding="utf-8"?><cross>)" + memos + "</cross>";
    std::string stream = "\x05Memos\x0A";
    for (int i = 0; i < 4; ++i) stream += static_cast<char>((doc.size() >> (8 * i)) & 0xFF);
    propData = " PropData=\"" + Hex(stream + doc + std::string(1, '\0')) + "\"";
  }
  return Template(
      R"(<TfrxMasterData Name="M" Height="30" Top="0" Width="700" )" + band + ">" +
          R"(<TfrxDBCrossView Name="Cross1" Left="5" Top="2" Width="100" Height="40" )"
          R"(DataSetName="FR1" RowFields.Text="FNAME" ColumnFields.Text="MEDRECNO" )"
          R"(CellFields.Text="LNAME" AutoSize="False" )" +
          more + propData + R"(/></TfrxMasterData>)",
      R"(PaperWidth="210" PaperHeight="297" LeftMargin="0" RightMargin="0" TopMargin="0" )"
      R"(BottomMargin="0")");
}

TEST(CrossTabTest, EngineLaysOutHeadersCellsAndTotals) {
  CrossEngine e;
  e.table.DeleteTable();
  e.table.Open();
  e.Add("Ann", "2", "1,5");
  e.Add("Bob", "1", "4");
  e.Add("Ann", "2", "2");
  e.Add("Ann", "1", "1");
  const std::string cell =
      R"(<TfrxMemoView Left="0" Top="0" Width="50" Height="20" Text="0" HAlign="haRight"/>)";
  e.Prepare(CrossTemplate("", "<cellmemos>" + cell + cell + cell + cell +
                                  "</cellmemos><cellfunctions><item 1/></cellfunctions>"
                                  R"(<columnmemos><TfrxMemoView Width="50" Height="20"/>)"
                                  "</columnmemos>"
                                  R"(<rowtotalmemos><TfrxMemoView Width="60" Height="20" )"
                                  R"(Text="Total"/></rowtotalmemos>)"));
  ASSERT_EQ(e.engine.PreparedPages().size(), 1u);
  const auto texts = e.Texts();
  // Ann: 1 and 3,5, total 4,5; Bob: 4 and nothing, total 4; the column totals 5 and 3,5.
  const std::map<std::string, std::size_t> expected = {{"Ann", 1}, {"Bob", 1},   {"1", 2},
                                                       {"2", 1},   {"Total", 1}, {"3,5", 2},
                                                       {"4", 2},   {"4,5", 1},   {"5", 1},
                                                       {"8,5", 1}, {"FNAME", 1}, {"MEDRECNO", 1},
                                                       {"", 3}};  // empty: the corner over the row
                                                                  // headers, the total column
                                                                  // header, Bob in 2
  for (const auto& [text, count] : expected)
    EXPECT_EQ(texts.count(text) ? texts.at(text).size() : 0, count) << text;
  EXPECT_EQ(texts.size(), expected.size());
  // Ann's row: 1 under column "1", 3,5 under "2", 4,5 in the total column.
  const PreparedObject* ann = texts.at("Ann").front();
  const PreparedObject* sum = texts.at("3,5").front();
  const PreparedObject* two = texts.at("2").front();
  EXPECT_DOUBLE_EQ(sum->view.top, ann->view.top);
  EXPECT_DOUBLE_EQ(sum->view.left, two->view.left);
  EXPECT_DOUBLE_EQ(sum->view.width, 50);
  EXPECT_EQ(sum->view.memo.hAlign, HAlign::Right);
  EXPECT_EQ(texts.at("4,5").front()->view.top, ann->view.top);
  // The total line under Bob's, its grand total right of the column totals.
  const PreparedObject* total = texts.at("Total").front();
  EXPECT_GT(total->view.top, texts.at("Bob").front()->view.top);
  EXPECT_EQ(texts.at("8,5").front()->view.top, total->view.top);
  EXPECT_GT(texts.at("8,5").front()->view.left, sum->view.left);
}

TEST(CrossTabTest, CellFunctionsAreReadAsTheDesignerWritesThem) {
  // Its list holds bare numbers ("<item 5/>"), which no XML parser reads as they stand.
  const struct {
    const char* item;
    const char* grand;
  } cases[] = {{"<item 5/>", "2"},    {"<item  2 />", "1,5"}, {"<item 3/>", "2"},
               {"<item 4/>", "1,75"}, {"<item -7/>", "3,5"},  {"<item/>", "3,5"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.item);
    CrossEngine e;
    e.table.DeleteTable();
    e.table.Open();
    e.Add("Ann", "X", "1,5");
    e.Add("Ann", "X", "2");
    e.Prepare(CrossTemplate("", std::string("<cellfunctions>") + c.item + "</cellfunctions>"));
    ASSERT_EQ(e.engine.PreparedPages().size(), 1u);
    // The grand total comes last.
    EXPECT_EQ(e.engine.PreparedPages()[0].objects.back().text, c.grand);
  }
}

TEST(CrossTabTest, TotalsAndTitleFollowTheirSwitches) {
  CrossEngine e;
  e.Prepare(CrossTemplate(R"(ShowRowTotal="False" ShowColumnTotal="False" ShowTitle="False")"));
  const auto texts = e.Texts();
  // One record: its row, its column and its cell only.
  EXPECT_EQ(texts.count("MEDRECNO"), 0u);
  EXPECT_EQ(texts.count("FNAME"), 1u);
  EXPECT_EQ(texts.count("HC-7"), 1u);
  std::size_t memos = 0;
  for (const auto& [text, objects] : texts) memos += objects.size();
  EXPECT_EQ(memos, 4u);  // corner, row header, column header, cell
}

TEST(CrossTabTest, GridGrowsItsBandAndWhatFollowsMovesDown) {
  CrossEngine e;
  for (int i = 0; i < 20; ++i) e.Add(("N" + std::to_string(100 + i)).c_str(), "1", "1");
  e.Prepare(CrossTemplate(""));
  const auto texts = e.Texts();
  ASSERT_EQ(texts.count("N119"), 1u);
  // Twenty-one rows and the headers: far below the band's designed 30 units, on one page.
  EXPECT_GT(texts.at("N119").front()->view.top, 200);
  EXPECT_EQ(e.engine.PreparedPages().size(), 1u);
}

TEST(CrossTabTest, GridInABandGoingThroughItsDataSetPrintsOnce) {
  // The grid reads every record; the band over the same records ends with them.
  CrossEngine e;
  e.Add("Bob", "1", "4");
  e.Add("Eve", "1", "2");
  e.Prepare(CrossTemplate("", "", R"(DataSetName="FR1")"));
  const auto texts = e.Texts();
  ASSERT_EQ(texts.count("Bob"), 1u);
  EXPECT_EQ(texts.count("Eve"), 1u);
  EXPECT_EQ(texts.count("FNAME"), 1u);
}

TEST(CrossTabTest, GridsPastTheirBoundsAreCutAndSaySo) {
  CrossEngine e;
  for (int i = 0; i < 1500; ++i) e.Add(("R" + std::to_string(10000 + i)).c_str(), "1", "1");
  e.Prepare(CrossTemplate(""));
  ASSERT_FALSE(e.ui.messages.empty());
  EXPECT_NE(e.ui.messages.back().find("more rows or columns than can be printed"),
            std::string::npos);
  const auto texts = e.Texts();
  EXPECT_EQ(texts.count("R10998"), 1u);  // the first thousand rows, José's among them
  EXPECT_EQ(texts.count("R10999"), 0u);
}

TEST(CrossTabTest, ScriptFilledCrossTabSaysWhatItLeavesOut) {
  CrossEngine e;
  std::string xml = CrossTemplate("");
  xml.replace(xml.find("TfrxDBCrossView"), 15, "TfrxCrossView");
  e.Prepare(xml);
  ASSERT_FALSE(e.ui.messages.empty());
  EXPECT_NE(e.ui.messages.back().find("filled by the script (AddValue)"), std::string::npos);
}

// Ann and Bob by the columns X and Y: Ann 30 and 30, Bob 50 and 70.
void AddGrid(CrossEngine& e) {
  e.table.DeleteTable();
  e.table.Open();
  e.Add("Ann", "X", "30");
  e.Add("Ann", "Y", "30");
  e.Add("Bob", "X", "50");
  e.Add("Bob", "Y", "70");
}

const std::string kCell50 =
    R"(<cellmemos><TfrxMemoView Width="50" Height="20" Text="0"/></cellmemos>)"
    R"(<columnmemos><TfrxMemoView Width="50" Height="20"/></columnmemos>)"
    R"(<rowmemos><TfrxMemoView Width="60" Height="20"/></rowmemos>)"
    R"(<cornermemos><TfrxMemoView Width="60" Height="20"/><TfrxMemoView Width="100" )"
    R"(Height="20"/><TfrxMemoView Width="0" Height="0"/><TfrxMemoView Width="60" Height="20"/>)"
    "</cornermemos>";

TEST(CrossTabTest, HeadersCanBeLeftOutAndEqualNeighboursJoined) {
  struct Case {
    const char* more;
    // Texts with how often they print; where Ann's first 30 starts and how wide it is.
    std::map<std::string, std::size_t> counts;
    double left, width, top;
  } cases[] = {
      {"", {{"Ann", 1}, {"FNAME", 1}, {"X", 1}, {"30", 2}, {"60", 1}}, 65, 50, 42},
      {R"(JoinEqualCells="True")", {{"Ann", 1}, {"30", 1}, {"60", 1}, {"180", 1}}, 65, 100, 42},
      // The row headers, their corner and the total line's caption take no room.
      {R"(ShowRowHeader="False")", {{"Ann", 0}, {"FNAME", 0}, {"X", 1}, {"30", 2}}, 5, 50, 42},
      {R"(ShowColumnHeader="False")", {{"Ann", 1}, {"X", 0}, {"Y", 0}, {"30", 2}}, 65, 50, 22},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.more);
    CrossEngine e;
    AddGrid(e);
    e.Prepare(CrossTemplate(c.more, kCell50));
    ASSERT_EQ(e.engine.PreparedPages().size(), 1u);
    EXPECT_TRUE(e.ui.messages.empty()) << e.ui.messages.at(0);
    const auto texts = e.Texts();
    for (const auto& [text, count] : c.counts) {
      EXPECT_EQ(texts.count(text) ? texts.at(text).size() : 0, count) << text;
    }
    const PreparedObject* first = texts.at("30").front();
    EXPECT_DOUBLE_EQ(first->view.left, c.left);
    EXPECT_DOUBLE_EQ(first->view.width, c.width);
    EXPECT_DOUBLE_EQ(first->view.top, c.top);
  }
}

TEST(CrossTabTest, PlainCellsStandSideBySideUnderTheirNames) {
  CrossEngine e;
  AddGrid(e);
  // Per place (cell, total line, total column, grand total) the sum's text object, then the
  // count's: 40 and 30 wide.
  std::string cells;
  for (int place = 0; place < 4; ++place) {
    cells += R"(<TfrxMemoView Width="40" Height="20" Text="0"/>)"
             R"(<TfrxMemoView Width="30" Height="20" Text="0"/>)";
  }
  std::string xml = CrossTemplate(
      R"(PlainCells="True" ShowTitle="False")",
      "<cellmemos>" + cells + "</cellmemos><cellfunctions><item 1/><item 5/></cellfunctions>" +
          R"(<cellheadermemos><TfrxMemoView Width="20" Height="15" Text="Sum"/>)"
          R"(<TfrxMemoView Width="20" Height="15" Text=""/>)"
          R"(<TfrxMemoView Width="20" Height="15" Text="All"/>)"
          R"(<TfrxMemoView Width="20" Height="15" Text=""/></cellheadermemos>)"
          R"(<columnmemos><TfrxMemoView Width="50" Height="20"/></columnmemos>)"
          R"(<rowmemos><TfrxMemoView Width="60" Height="20"/></rowmemos>)");
  xml.replace(xml.find(R"(CellFields.Text="LNAME")"), 23,
              R"(CellFields.Text="LNAME&#13;&#10;FNAME")");
  e.Prepare(xml);
  ASSERT_EQ(e.engine.PreparedPages().size(), 1u);
  const auto texts = e.Texts();
  const PreparedObject* x = texts.at("X").front();
  const PreparedObject* ann = texts.at("Ann").front();
  const PreparedObject* annX = texts.at("30").front();
  // The column's header over both its cells, the cells' names under it: the designer's text,
  // else the field's.
  EXPECT_DOUBLE_EQ(x->view.left, annX->view.left);
  EXPECT_DOUBLE_EQ(x->view.width, 70);
  ASSERT_EQ(texts.count("Sum"), 1u);
  EXPECT_EQ(texts.at("Sum").size(), 2u);
  EXPECT_EQ(texts.at("All").size(), 1u);    // over the total column
  EXPECT_EQ(texts.at("FNAME").size(), 4u);  // the corner, over the counts in X, Y and the total
  const PreparedObject* sum = texts.at("Sum").front();
  EXPECT_DOUBLE_EQ(sum->view.top, x->view.top + 20);
  EXPECT_DOUBLE_EQ(sum->view.height, 15);
  // Ann's sum and count on her one line, side by side.
  EXPECT_DOUBLE_EQ(annX->view.top, ann->view.top);
  EXPECT_DOUBLE_EQ(annX->view.top, sum->view.top + 15);
  EXPECT_DOUBLE_EQ(annX->view.width, 40);
  const PreparedObject* count = nullptr;
  for (const PreparedObject* o : texts.at("1")) {
    if (o->view.top == ann->view.top && (!count || o->view.left < count->view.left)) count = o;
  }
  ASSERT_NE(count, nullptr);
  EXPECT_DOUBLE_EQ(count->view.left, annX->view.left + 40);
  EXPECT_DOUBLE_EQ(count->view.width, 30);
  // Ann's total: 60 from two records; Bob's line right under hers.
  EXPECT_EQ(texts.at("60").front()->view.top, ann->view.top);
  EXPECT_DOUBLE_EQ(texts.at("Bob").front()->view.top, ann->view.top + 20);
}

TEST(CrossTabTest, NextCrossGoesOnRightOfTheFirst) {
  CrossEngine e;
  AddGrid(e);
  std::string xml = CrossTemplate(R"(NextCross="cross2" NextCrossGap="10" )"
                                  R"(ShowColumnTotal="False")",
                                  kCell50);
  const std::size_t start = xml.find("<TfrxDBCrossView");
  std::string second = xml.substr(start, xml.find("/>", start) + 2 - start);
  second.replace(second.find("Name=\"Cross1\" Left=\"5\" Top=\"2\""), 30,
                 R"(Name="Cross2" Left="400" Top="50")");
  second.replace(second.find("NextCross="), 10, "ShowRowHeader=\"False\" Ignored=");
  xml.insert(xml.find("</TfrxMasterData>"), second);
  e.Prepare(xml);
  ASSERT_EQ(e.engine.PreparedPages().size(), 1u);
  const auto texts = e.Texts();
  // The first: row headers 60 and the columns X and Y of 50 from 5; the second from 175.
  ASSERT_EQ(texts.at("X").size(), 2u);
  EXPECT_EQ(texts.at("Ann").size(), 1u);
  const PreparedObject* second_x = texts.at("X").back();
  EXPECT_EQ(second_x->view.name, "Cross2");
  EXPECT_DOUBLE_EQ(second_x->view.left, 5 + 60 + 50 + 50 + 10);
  EXPECT_DOUBLE_EQ(second_x->view.top, texts.at("X").front()->view.top);
}

// A chart stream as the designer writes one: a chart with a title and a red bar series.
std::string ChartBytes() {
  auto shortString = [](const std::string& s) { return std::string(1, char(s.size())) + s; };
  std::string b = "TPF0" + shortString("TChart") + shortString("Chart1");
  b += shortString("Title.Text.Strings") + "\x01" + "\x06" + shortString("Sales") + '\0';
  b += shortString("Left") + "\x02\x05";
  b += shortString("Legend.Visible") + "\x08";
  b += '\0';  // end of the chart's properties
  b += shortString("TBarSeries") + shortString("Series1");
  b += shortString("SeriesColor") + "\x07" + shortString("clRed");
  b += shortString("Marks.Angle") + "\x02\x5A";
  b += std::string("\0\0", 2);  // the series' properties and children end
  b += shortString("TPolarSeries") + shortString("Series2") + std::string("\0\0", 2);
  b += '\0';  // the chart's children end
  return b;
}

TEST(ChartTest, StreamGivesTitleAndSeries) {
  const ChartStream stream = ReadChartStream(ChartBytes());
  ASSERT_TRUE(stream.ok);
  EXPECT_EQ(stream.chart.title, "Sales");
  EXPECT_FALSE(stream.chart.legend);
  ASSERT_EQ(stream.chart.series.size(), 1u);
  EXPECT_EQ(stream.chart.series[0].kind, ChartSeriesKind::Bar);
  EXPECT_EQ(stream.chart.series[0].color, Color::Rgb(0xFF0000));
  EXPECT_EQ(stream.chart.unsupported, std::vector<std::string>{"TPolarSeries"});
  // The stream inside a binary property, as hex.
  EXPECT_EQ(ChartStreamOfHex(Hex(std::string("\x05"
                                             "Chart\x0A\x10\x00\x00\x00",
                                             11) +
                                 ChartBytes())),
            ChartBytes());
}

TEST(ChartTest, DamagedStreamsAreRefusedWithoutHarm) {
  const std::string good = ChartBytes();
  for (std::size_t n = 0; n < good.size(); ++n) {
    SCOPED_TRACE(n);
    EXPECT_FALSE(ReadChartStream(good.substr(0, n)).ok);
  }
  // Nesting without end, and a string longer than the stream.
  std::string deep = "TPF0";
  for (int i = 0; i < 100; ++i)
    deep += std::string(
        "\x01"
        "A\x01"
        "B\0",
        5);
  EXPECT_FALSE(ReadChartStream(deep).ok);
  EXPECT_FALSE(ReadChartStream("TPF0\x06TChart\x01"
                               "C\x04Name\x0C\xFF\xFF\xFF\x7F")
                   .ok);
}

TEST(ChartTest, WhatIsNotReadIsNamedOnce) {
  const std::string xml = Template(
      R"(<TfrxChartView Name="C1" Chart="54504630FF" Memo.Text="no chart prints it">)"
      R"(<TfrxSeriesItem Source3="x"/></TfrxChartView>)"
      // Converted templates' text settings on a chart: nothing a chart prints.
      R"(<TfrxChartView Name="C2" GapX="2" GapY="1" Memo.text="" Chart=")" +
      Hex(ChartBytes()) + R"("/><TfrxDBCrossView Name="X" OnPrintCell="P" PropData="0A0B"/>)");
  Report report;
  const LoadResult result = LoadTemplate(xml, report, {});
  ASSERT_EQ(result.problems.size(), 1u);
  EXPECT_EQ(result.problems[0],
            "The template uses what this report engine does not support; it is left out:\n"
            "objects: TPolarSeries (a chart series)\n"
            "properties: TfrxChartView.Chart, TfrxDBCrossView.OnPrintCell, "
            "TfrxDBCrossView.PropData, TfrxSeriesItem.Source3");
  // The unreadable chart still shows its series, as plain bars.
  ASSERT_EQ(report.pages.at(0).views.size(), 3u);
  ASSERT_TRUE(report.pages[0].views[0].chart);
  EXPECT_EQ(report.pages[0].views[0].chart->series.size(), 1u);
  EXPECT_EQ(report.pages[0].views[1].chart->title, "Sales");
}

TEST(ChartTest, FixedPointsSortAndCut) {
  std::vector<ChartPoint> points = FixedPoints("a;b;c;d", "1;4,5;2.5;x");
  ASSERT_EQ(points.size(), 4u);
  EXPECT_DOUBLE_EQ(points[1].value, 4.5);
  EXPECT_DOUBLE_EQ(points[2].value, 2.5);
  EXPECT_DOUBLE_EQ(points[3].value, 0);
  ChartSeries s;
  s.sort = ChartSort::Ascending;
  s.topN = 2;
  s.topNCaption = "Other";
  ArrangePoints(s, points);
  ASSERT_EQ(points.size(), 3u);
  EXPECT_EQ(points[0].label, "b");
  EXPECT_EQ(points[1].label, "c");
  EXPECT_EQ(points[2].label, "Other");
  EXPECT_DOUBLE_EQ(points[2].value, 1);
}

TEST(ChartTest, ScalesAreRoundAndHoldZero) {
  struct Case {
    double low, high, scaleLow, scaleHigh, step;
  } cases[] = {{3, 47, 0, 50, 10}, {-3, 7, -4, 8, 2}, {0, 0, 0, 1, 0.2}, {0.5, 0.9, 0, 1, 0.2}};
  for (const Case& c : cases) {
    const ChartScale s = NiceScale(c.low, c.high);
    EXPECT_DOUBLE_EQ(s.low, c.scaleLow);
    EXPECT_DOUBLE_EQ(s.high, c.scaleHigh);
    EXPECT_DOUBLE_EQ(s.step, c.step);
  }
}

}  // namespace
}  // namespace quenlap::report::test
