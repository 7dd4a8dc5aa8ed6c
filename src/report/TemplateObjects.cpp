// Cross-tabs and charts: their attributes, the cross-tab's text objects kept in a binary
// property, and the chart's serialized look and series data.
#include "report/Chart.h"
#include "report/CrossTab.h"
#include "report/TemplateElements.h"
#include "report/TemplateEnums.h"
#include "report/TemplateValues.h"
#include "rtl/StrUtils.h"

namespace quenlap::report::detail {

namespace {

// Fields of a cross-tab's rows, columns or cells: more would make no printable grid.
constexpr std::size_t kMaxCrossFields = 32;

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size() && lines.size() < kMaxCrossFields) {
    std::size_t end = text.find_first_of("\r\n", start);
    if (end == std::string::npos) end = text.size();
    if (end > start) lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

// The designer writes a cell function as "<item 1/>", which no XML parser reads: it becomes
// "<item Value="1"/>".
std::string QuoteBareItems(std::string_view xml) {
  std::string out;
  out.reserve(xml.size());
  std::size_t at = 0;
  for (std::size_t found; (found = xml.find("<item", at)) != std::string_view::npos;) {
    std::size_t i = found + 5;
    const auto skipSpace = [&] {
      while (i < xml.size() && (xml[i] == ' ' || xml[i] == '\t')) ++i;
    };
    skipSpace();
    const std::size_t digits = i;
    if (i < xml.size() && xml[i] == '-') ++i;
    while (i < xml.size() && xml[i] >= '0' && xml[i] <= '9') ++i;
    const std::string_view number = xml.substr(digits, i - digits);
    skipSpace();
    if (!number.empty() && number != "-" && xml.substr(i, 2) == "/>") {
      out.append(xml.substr(at, found - at));
      out += "<item Value=\"" + std::string(number) + "\"/>";
      at = i + 2;
    } else {
      out.append(xml.substr(at, found + 5 - at));
      at = found + 5;
    }
  }
  out.append(xml.substr(at));
  return out;
}

// The XML document of the cross-tab's text objects inside a binary property (or the hex of the
// document itself).
std::string CrossMemosXml(std::string_view hex) {
  const std::string b = rtl::BytesOfHex(hex);
  const std::size_t start = b.find("<cross");
  const std::size_t end = b.rfind("</cross>");
  if (start == std::string::npos || end == std::string::npos || end < start) return {};
  return QuoteBareItems(std::string_view(b).substr(start, end + 8 - start));
}

}  // namespace

void ElementReader::ReadCross(const pugi::xml_node& node, Attrs& a, View& view) {
  auto cross = std::make_shared<CrossProps>();
  CrossProps& c = *cross;
  c.fromData = std::string_view(node.name()) == "TfrxDBCrossView";
  a.Set("DataSetName", c.dataSetName);
  if (auto t = a.Text("RowFields.Text")) c.rowFields = Lines(*t);
  if (auto t = a.Text("ColumnFields.Text")) c.columnFields = Lines(*t);
  if (auto t = a.Text("CellFields.Text")) c.cellFields = Lines(*t);
  a.Set("ShowRowTotal", c.showRowTotal);
  a.Set("ShowColumnTotal", c.showColumnTotal);
  a.Set("ShowTitle", c.showTitle);
  a.Set("ShowCorner", c.showCorner);
  a.Set("AutoSize", c.autoSize);
  a.Set("ShowRowHeader", c.showRowHeader);
  a.Set("ShowColumnHeader", c.showColumnHeader);
  a.Set("PlainCells", c.plainCells);
  a.Set("JoinEqualCells", c.joinEqualCells);
  a.Set("NextCross", c.nextCross);
  a.Set("NextCrossGap", c.nextCrossGap);
  // A script-filled cross-tab's sizes: with no values taken from the script, they print nothing.
  a.Ignore({"RowLevels", "ColumnLevels", "CellLevels"});
  // How a grid too wide for the page goes on, and settings of the designer's editor.
  a.Ignore({"DownThenAcross", "RepeatHeaders", "KeepTogether", "KeepRowsTogether", "MaxWidth",
            "MinWidth", "DefHeight", "Border", "GapX", "GapY", "AddWidth", "AddHeight",
            "SuppressNullRecords", "ClearBeforePrint"});
  for (const char* name : {"PropData", "Memos"}) {
    // Without its text objects the grid takes plain framed ones.
    const auto hex = a.Text(name);
    if (!hex) continue;
    const std::string xml = CrossMemosXml(*hex);
    if (xml.empty() || !ReadCrossMemos(xml, view.font, c)) {
      unknownProperties_.insert(std::string(node.name()) + "." + name);
    }
  }
  for (const pugi::xml_node& child : node.children()) {
    if (child.type() == pugi::node_element) {
      unknownProperties_.insert(std::string(node.name()) + "." + child.name());
    }
  }
  view.cross = std::move(cross);
}

bool ElementReader::ReadCrossMemos(const std::string& xml, const Font& font, CrossProps& c) {
  pugi::xml_document doc;
  if (!doc.load_buffer(xml.data(), xml.size(), pugi::parse_default, pugi::encoding_utf8)) {
    return false;
  }
  const std::pair<const char*, std::vector<View>*> groups[] = {
      {"cellmemos", &c.cellMemos},        {"cellheadermemos", &c.cellHeaderMemos},
      {"columnmemos", &c.columnMemos},    {"columntotalmemos", &c.columnTotalMemos},
      {"cornermemos", &c.cornerMemos},    {"rowmemos", &c.rowMemos},
      {"rowtotalmemos", &c.rowTotalMemos}};
  // The inner text objects' designer settings say nothing the grid prints differently.
  const std::set<std::string> known = std::exchange(unknownProperties_, {});
  for (const auto& [name, memos] : groups) {
    for (const pugi::xml_node& memo : doc.child("cross").child(name).children()) {
      if (memos->size() >= 256) break;
      if (memo.type() == pugi::node_element) memos->push_back(ReadView(memo, ViewKind::Memo, font));
    }
  }
  unknownProperties_ = known;
  for (const pugi::xml_node& item : doc.child("cross").child("cellfunctions").children("item")) {
    if (c.functions.size() >= kMaxCrossFields) break;
    const int f = item.attribute("Value").as_int(1);
    c.functions.push_back(f >= 0 && f <= 5 ? static_cast<CrossFunction>(f) : CrossFunction::Sum);
  }
  return true;
}

void ElementReader::ReadChart(const pugi::xml_node& node, Attrs& a, View& view) {
  auto chart = std::make_shared<ChartProps>();
  bool readable = false;
  // Version 4 keeps the chart stream and the series data together in PropData.
  std::vector<std::string> streamedItems;
  for (const std::string name : {"Chart", "PropData"}) {
    const auto hex = a.Text(name);
    if (!hex) continue;
    ChartStream stream = ReadChartStream(ChartStreamOfHex(*hex));
    // A stream that cannot be read leaves what another one gave.
    readable = readable || stream.ok;
    if (stream.ok) *chart = std::move(stream.chart);
    PropDataLists lists;
    if (name == "PropData") lists = detail::ReadPropData(*hex);
    if (!stream.ok || !lists.readable) unknownProperties_.insert("TfrxChartView." + name);
    streamedItems = std::move(lists.seriesData);
  }
  for (const std::string& kind : chart->unsupported) {
    unknownKinds_.insert(kind + " (a chart series)");
  }
  a.Ignore({"ChartElevation", "HighlightColor", "IgnoreNulls", "MacroLoaded"});
  // Series data: items of a SeriesData list, or series elements of their own.
  std::size_t index = 0;
  auto readItem = [&](const pugi::xml_node& item) {
    if (index >= kMaxChartSeries) return;
    if (index >= chart->series.size()) {
      // No look for it in the stream: plain bars.
      if (readable) unknownProperties_.insert("TfrxChartView.SeriesData");
      chart->series.emplace_back();
    }
    ReadSeriesItem(item, chart->series[index++]);
  };
  for (const std::string& attributes : streamedItems) {
    // Each item is the attribute list of a series item element.
    pugi::xml_document doc;
    const std::string xml = "<TfrxSeriesItem " + attributes + "/>";
    if (doc.load_buffer(xml.data(), xml.size(), pugi::parse_default, pugi::encoding_utf8)) {
      readItem(doc.first_child());
    } else {
      unknownProperties_.insert("TfrxChartView.SeriesData");
    }
  }
  for (const pugi::xml_node& child : node.children()) {
    if (child.type() != pugi::node_element) continue;
    const std::string_view name = child.name();
    if (name == "SeriesData") {
      for (const pugi::xml_node& item : child.children()) {
        if (item.type() == pugi::node_element) readItem(item);
      }
    } else if (name == "TfrxSeriesItem") {
      readItem(child);
    } else {
      unknownProperties_.insert("TfrxChartView." + std::string(name));
    }
  }
  view.chart = std::move(chart);
}

namespace {

constexpr EnumName<ChartSource> kChartSources[] = {{"dtDBData", ChartSource::DataSet},
                                                   {"dtBandData", ChartSource::Band},
                                                   {"dtFixedData", ChartSource::Fixed}};
constexpr EnumName<ChartSort> kChartSorts[] = {{"soNone", ChartSort::None},
                                               {"soAscending", ChartSort::Ascending},
                                               {"soDescending", ChartSort::Descending}};

}  // namespace

void ElementReader::ReadSeriesItem(const pugi::xml_node& item, ChartSeries& s) {
  Attrs a(item, argb_);
  if (auto t = a.Text("DataType")) {
    s.source = ParseEnum<ChartSource>(kChartSources, *t).value_or(ChartSource::DataSet);
  }
  a.Set("DataSetName", s.dataSetName);
  a.Set("DataBand", s.dataBand);
  a.Set("Source1", s.xSource);
  a.Set("Source2", s.ySource);
  a.Set("XSource", s.xSource);
  a.Set("YSource", s.ySource);
  a.Set("Values1", s.fixedX);
  a.Set("Values2", s.fixedY);
  a.Set("ValuesX", s.fixedX);
  a.Set("XValues", s.fixedX);
  a.Set("ValuesY", s.fixedY);
  a.Set("YValues", s.fixedY);
  if (auto t = a.Text("SortOrder")) {
    s.sort = ParseEnum<ChartSort>(kChartSorts, *t).value_or(ChartSort::None);
  }
  a.Set("TopN", s.topN);
  a.Set("TopNCaption", s.topNCaption);
  a.Ignore({"Name", "InheritedName", "DataSet", "XType", "Index"});
  // Sources beyond the label and the value belong to kinds we do not draw (bubbles, candles).
  for (const char* n :
       {"Source3", "Source4", "Source5", "Source6", "Values3", "Values4", "Values5", "Values6"}) {
    a.IgnoreAt(n, {""});
  }
  Leftover(a, "TfrxSeriesItem");
}

}  // namespace quenlap::report::detail
