// Preparation of a page's content: data bands with what hangs on them, and subreports.
#include "report/PreparationRun.h"

#include <algorithm>
#include <iterator>
#include <string>
#include <utility>

#include "report/ReportScript.h"

namespace quenlap::report {

namespace {

// Subreports inside subreports, and subreports laid out in all: a label has a handful; past
// these a template multiplies work without end (pages that each show the next one ten times).
constexpr std::size_t kMaxSubreportDepth = 8;
constexpr std::size_t kMaxSubreports = 10000;

}  // namespace

const Page* Preparation::FindPage(const std::string& name) const {
  for (const Page& page : report_.pages) {
    if (page.name == name) return &page;
  }
  return nullptr;
}

void Preparation::PrintContent(bool withTitle) {
  if (withTitle) {
    if (const Band* title = FindBandOrChild(BandKind::ReportTitle)) PrintBand(*title);
  }
  const BandTree tree = BuildBandTree(*box_.page);
  for (const std::size_t root : tree.roots) {
    if (stopped_ || box_.full) break;
    PrintData(tree, root);
  }
  if (const Band* summary = FindBandOrChild(BandKind::ReportSummary)) PrintBand(*summary);
}

namespace {

bool SameValue(const Value& a, const Value& b) {
  return a.type == b.type && a.text == b.text && a.number == b.number;
}

}  // namespace

Preparation::GroupRun::GroupRun(const DataNode& dataNode)
    : node(dataNode),
      folded(0),
      values(dataNode.groupHeaders.size()),
      keeps(dataNode.groupHeaders.size(), 0),
      rows(dataNode.groupHeaders.size(), 0) {
  // A drill-down group prints folded, as a report is made before anyone unfolds a group in its
  // preview: its header only, and its footer if it says so; what lies inside it prints nothing,
  // though its aggregates take its rows in.
  while (folded < Count() &&
         !(node.groupHeaders[folded]->drillDown && !node.groupHeaders[folded]->expandDrillDown)) {
    ++folded;
  }
}

std::size_t Preparation::ChangedGroup(GroupRun& groups, bool first) {
  // A group starts where its condition's value changes; the groups inside it start anew.
  std::size_t changed = first ? 0 : groups.Count();
  for (std::size_t g = 0; g < groups.Count(); ++g) {
    Value value = Calc(groups.node.groupHeaders[g]->condition);
    if (!SameValue(value, groups.values[g])) changed = std::min(changed, g);
    groups.values[g] = std::move(value);
  }
  return changed;
}

void Preparation::CloseGroups(GroupRun& groups, std::size_t from) {
  for (std::size_t g = groups.Count(); g-- > from;) {
    const Band* footer = groups.node.groupFooters[g];
    const Band& header = *groups.node.groupHeaders[g];
    const bool shows = g < groups.folded || (g == groups.folded && header.showFooterIfDrillDown);
    if (footer && shows && !(footer->hideIfSingleDataRecord && groups.rows[g] == 1)) {
      PrintBand(*footer);
    }
    ReleaseHeader(header);
    CloseKeep(std::exchange(groups.keeps[g], 0));
  }
}

void Preparation::OpenGroups(GroupRun& groups, std::size_t from) {
  for (std::size_t g = from; g < groups.Count(); ++g) groups.rows[g] = 0;
  for (int& rows : groups.rows) ++rows;
  for (std::size_t g = from; g < groups.Count() && g <= groups.folded; ++g) {
    const Band& header = *groups.node.groupHeaders[g];
    if (header.keepTogether) groups.keeps[g] = OpenKeep();
    lastTexts_.clear();  // a new group shows its values again
    RestartNumbers(header.resetPageNumbers);
    PrintBand(header);
    RestartNumbers(false);
    HoldHeader(header);
  }
}

bool Preparation::StartsPage(const Band& band, const GroupRun& groups, std::size_t changed) {
  // StartNewPage: a row after the first, or a group after the first, begins a page; what a
  // folded group hides begins none.
  bool newPage = groups.RowsShow() && overlay_.Read(band).startNewPage;
  for (std::size_t g = changed; g < groups.Count() && g <= groups.folded && !newPage; ++g) {
    newPage = overlay_.Read(*groups.node.groupHeaders[g]).startNewPage;
  }
  return newPage;
}

std::optional<Preparation::Rows> Preparation::BindRows(const Band& band, const BandState& state) {
  if (state.rowCount > 0) return Rows{};
  // Left unbound in the designer, a band has no rows: nothing to tell.
  if (state.dataSetName.empty()) return std::nullopt;
  Rows rows{values_.FindDataSet(state.dataSetName), false};
  if (!rows.ds) {
    problems_.push_back("The data band \"" + band.name + "\" reads the data set \"" +
                        state.dataSetName + "\", which is not in the report's data-set list.");
    return std::nullopt;
  }
  // A data set that a band around this one goes through (a detail or a subreport on the
  // master's data) gives its current row only, so the outer band keeps its place.
  rows.current = std::find(iterating_.begin(), iterating_.end(), rows.ds) != iterating_.end();
  if (!rows.current) rows.ds->First();
  if (rows.ds->Eof()) return std::nullopt;  // no rows: neither header nor footer
  return rows;
}

void Preparation::PrintData(const BandTree& tree, std::size_t index) {
  const DataNode& node = tree.nodes[index];
  const Band& band = *node.band;
  const BandState state = overlay_.Read(band);
  if (!state.visible) {
    CountHiddenRows(band);
    return;
  }
  const std::optional<Rows> bound = BindRows(band, state);
  if (!bound) return;
  DataSet* const ds = bound->ds;
  const bool current = bound->current;
  if (ds && !current) iterating_.push_back(ds);
  const int outerLine = run_.line;
  GroupRun groups(node);
  // KeepHeader: the header with the first row; KeepFooter: the last row with the footers.
  int headerKeep = 0, rowKeep = 0;
  // A row whose details have no rows is left out, unless the band says otherwise.
  auto detailsEmpty = [&] {
    return !node.details.empty() && !band.printIfDetailEmpty &&
           std::none_of(node.details.begin(), node.details.end(),
                        [&](std::size_t detail) { return HasRows(*tree.nodes[detail].band); });
  };
  double lineHeight = 0;  // of the current line of band columns: its tallest row
  int printed = 0;
  // Rows a filter leaves out emit nothing: the clock is read for each row.
  for (int row = 0; !OutOfTime() && !box_.full; ++row) {
    if (state.rowCount > 0 ? row >= state.rowCount : current ? row >= 1 : ds->Eof()) break;
    if (row >= kMaxRows) {
      problems_.push_back("The data band \"" + band.name + "\" stopped after " +
                          std::to_string(kMaxRows) + " rows.");
      break;
    }
    run_.line = printed + 1;
    // The event comes before the details are looked at: it may set them up for the row.
    const bool passes = PassesFilter(band);
    if (passes && !node.details.empty()) FireEvent(band.onMasterDetail, band.name);
    if (passes && !detailsEmpty()) {
      if (printed == 0 && node.header) {
        if (band.keepHeader) headerKeep = OpenKeep();
        PrintBand(*node.header);
        HoldHeader(*node.header);
      }
      const std::size_t changed = ChangedGroup(groups, printed == 0);
      if (printed > 0) CloseGroups(groups, changed);
      CloseKeep(std::exchange(rowKeep, 0));
      if (printed > 0 && !box_.fresh && !box_.sink) {
        if (StartsPage(band, groups, changed)) {
          lineHeight = 0;  // a line of band columns ends with the page
          NextColumnOrPage();
        }
        if (stopped_) break;
      }
      OpenGroups(groups, changed);
      if (!groups.RowsShow()) {
        CountRow(band);
        CloseKeep(std::exchange(headerKeep, 0));
        ++printed;
        if (ds && !current) ds->Next();
        continue;
      }
      if (band.keepFooter) rowKeep = OpenKeep(true);
      KeepScope together(*this, band.keepTogether);
      PrintRow(band, lineHeight, printed);
      // A row left out of a full box is not counted; one hidden by its handler only by
      // aggregates that count hidden rows.
      if (!stopped_ && !box_.full) CountRow(band, overlay_.Visible(band));
      for (const std::size_t detail : node.details) {
        box_.cursor += std::exchange(lineHeight, 0.0);
        PrintData(tree, detail);
        run_.line = printed + 1;
      }
      if (band.footerAfterEach && node.footer) {
        box_.cursor += std::exchange(lineHeight, 0.0);
        PrintBand(*node.footer);
      }
      together.Close();
      CloseKeep(std::exchange(headerKeep, 0));
      ++printed;
    }
    if (ds && !current) ds->Next();
  }
  box_.cursor += lineHeight;  // a line of columns left unfilled
  if (printed > 0) {
    CloseGroups(groups, 0);
    if (node.footer && !band.footerAfterEach) PrintBand(*node.footer);
  }
  // Held past the footer: it is the end of what the header is over.
  if (node.header) ReleaseHeader(*node.header);
  CloseKeep(rowKeep);
  CloseKeep(headerKeep);
  if (ds && !current) iterating_.pop_back();
  run_.line = outerLine;
}

namespace {

// The objects of the vertical band `column` that lie within `band`, by where the designer put
// both, relative to `band`.
std::vector<View> Crossing(const Band& column, const Band& band) {
  std::vector<View> crossing;
  for (const View& view : column.views) {
    const double top = column.top + view.top;
    if (top >= band.top - 0.01 && top < band.top + std::max(band.height, 0.0) - 0.01) {
      crossing.push_back(view);
      crossing.back().top = top - band.top;
    }
  }
  return crossing;
}

// The vertical header (or footer) of the vertical data band `column`: the nearest on its left
// (right) with no other vertical data band between them.
const Band* VerticalPartner(const Page& page, const Band& column, BandKind kind) {
  const bool before = kind == BandKind::Header;
  const Band* found = nullptr;
  for (const Band& b : page.bands) {
    if (!b.vertical || b.kind != kind || (before ? b.left > column.left : b.left < column.left)) {
      continue;
    }
    if (!found || (before ? b.left > found->left : b.left < found->left)) found = &b;
  }
  if (!found) return nullptr;
  for (const Band& b : page.bands) {
    if (&b == &column || !b.vertical || b.kind != BandKind::MasterData) continue;
    if (before ? b.left >= found->left && b.left < column.left
               : b.left > column.left && b.left <= found->left) {
      return nullptr;
    }
  }
  return found;
}

}  // namespace

void Preparation::CrossVerticalBands(const Band& band, double width, double height,
                                     std::vector<PreparedObject>& objects) {
  for (const Band& column : box_.page->bands) {
    if (!column.vertical || column.kind != BandKind::MasterData) continue;
    const std::vector<View> crossing = Crossing(column, band);
    // Its header prints in a column before its rows, its footer in one after them.
    const Band* header = VerticalPartner(*box_.page, column, BandKind::Header);
    const Band* footer = VerticalPartner(*box_.page, column, BandKind::Footer);
    const std::vector<View> headed =
        header && overlay_.Visible(*header) ? Crossing(*header, band) : std::vector<View>{};
    const std::vector<View> footed =
        footer && overlay_.Visible(*footer) ? Crossing(*footer, band) : std::vector<View>{};
    const BandState state = overlay_.Read(column);
    if ((crossing.empty() && headed.empty() && footed.empty()) || !state.visible) continue;
    DataSet* ds = state.rowCount > 0 ? nullptr : values_.FindDataSet(state.dataSetName);
    if (state.rowCount <= 0 && !ds) {
      problems_.push_back("The data band \"" + column.name + "\" reads the data set \"" +
                          state.dataSetName + "\", which is not in the report's data-set list.");
      continue;
    }
    const bool current =
        ds && std::find(iterating_.begin(), iterating_.end(), ds) != iterating_.end();
    if (ds && !current) {
      ds->First();
      iterating_.push_back(ds);
    }
    const int outerLine = run_.line;
    const std::size_t first = objects.size();
    int printed = 0;
    for (int row = 0; row < kMaxRows && !OutOfTime(); ++row) {
      if (state.rowCount > 0 ? row >= state.rowCount : current ? row >= 1 : ds->Eof()) break;
      run_.line = printed + 1;
      if (PassesFilter(column)) {
        for (View view : crossing) {
          view.left += column.left - band.left + printed * column.width;
          PrepareWithEvents(view, width, height, objects);
        }
        ++printed;
      }
      if (ds && !current) ds->Next();
    }
    run_.line = outerLine;
    if (ds && !current) iterating_.pop_back();
    // Without rows, neither header nor footer.
    if (printed == 0) continue;
    std::vector<PreparedObject> before;
    for (View view : headed) {
      view.left += header->left - band.left;
      PrepareWithEvents(view, width, height, before);
    }
    objects.insert(objects.begin() + static_cast<std::ptrdiff_t>(first),
                   std::make_move_iterator(before.begin()), std::make_move_iterator(before.end()));
    for (View view : footed) {
      // As far right as the rows reach past the one the designer drew.
      view.left += footer->left - band.left + (printed - 1) * column.width;
      PrepareWithEvents(view, width, height, objects);
    }
  }
}

bool Preparation::PassesFilter(const Band& band) {
  // A filter that cannot be worked out leaves the row in: its problem is told.
  return band.filter.empty() || !script_ ||
         script_->Condition(band.filter, band.name, Value::Null()).value_or(true);
}

bool Preparation::HasRows(const Band& band) {
  const BandState state = overlay_.Read(band);
  if (!state.visible) return false;
  if (state.rowCount > 0) return true;
  DataSet* ds = values_.FindDataSet(state.dataSetName);
  if (!ds) return true;  // the band says so when it is printed
  if (std::find(iterating_.begin(), iterating_.end(), ds) == iterating_.end()) ds->First();
  return !ds->Eof();
}

void Preparation::PrintRow(const Band& band, double& lineHeight, int row) {
  const BandState state = overlay_.Read(band);
  const int columns = std::max(state.columns, 1);
  if (columns == 1) {
    PrintBand(band);
    return;
  }
  // Band columns: rows side by side, then the next line of them.
  const double height = std::max(state.height, 0.0);
  const int column = row % columns;
  if (column == 0 && box_.cursor + height > DataBottom() + 0.01 && !box_.fresh) {
    if (box_.sink) {
      box_.full = true;
      return;
    }
    BreakPage(band);
    if (stopped_) return;
  }
  const double width = band.columnWidth > 0 ? band.columnWidth : box_.area.width / columns;
  lineHeight = std::max(
      lineHeight, PlaceBand(band, box_.area.left + band.left + column * (width + state.columnGap),
                            box_.cursor, width));
  box_.fresh = false;
  if (column == columns - 1) box_.cursor += std::exchange(lineHeight, 0.0);
}

double Preparation::ShowSubreport(const Subreport& sub, double shift, double width, double height,
                                  std::vector<PreparedObject>& objects) {
  // The handler may hide the subreport.
  FireEvent(sub.onBeforePrint, sub.name);
  double bottom = 0;
  if (overlay_.Visible(sub)) bottom = PlaceSubreport(sub, shift, width, height, objects);
  FireEvent(sub.onAfterPrint, sub.name);
  return bottom;
}

double Preparation::PlaceSubreport(const Subreport& designed, double shift, double width,
                                   double height, std::vector<PreparedObject>& objects) {
  Subreport sub = overlay_.Read(designed);
  sub.top += shift;
  AlignBox(sub.align, sub.left, sub.top, sub.width, sub.height, width, height);
  const Page* page = FindPage(sub.page);
  if (!page) {
    problems_.push_back("The subreport \"" + sub.name + "\" shows the page \"" + sub.page +
                        "\", which the report does not have.");
    return 0;
  }
  if (page == box_.page || std::find(nesting_.begin(), nesting_.end(), page) != nesting_.end()) {
    problems_.push_back("The subreport \"" + sub.name + "\" shows the page \"" + sub.page +
                        "\" inside itself.");
    return 0;
  }
  if (nesting_.size() >= kMaxSubreportDepth) {
    problems_.push_back("The subreport \"" + sub.name + "\" lies more than " +
                        std::to_string(kMaxSubreportDepth) + " subreports deep.");
    return 0;
  }
  if (++subreports_ > kMaxSubreports) {
    problems_.push_back("The report stopped: it lays out more than " +
                        std::to_string(kMaxSubreports) + " subreports.");
    stopped_ = true;
    return 0;
  }
  // The page is laid out from the box's top as if the box were a page of its own that grows with
  // its content, without page headers and footers; then what was being made goes on. The box's
  // height cuts nothing: the band grows to what the page printed.
  std::vector<PreparedObject> content;
  const Box outer = box_;
  nesting_.push_back(box_.page);
  box_ = Box{.page = page,
             .area = {0, 0, sub.width, kGrowingBottom},
             .dataBottom = kGrowingBottom,
             .fresh = true,
             .sink = &content};
  FireEvent(page->onBeforePrint, page->name);
  std::vector<PreparedObject> onPage;
  for (const View& view : page->views) PrepareWithEvents(view, box_.area.width, sub.height, onPage);
  for (const Subreport& inner : page->subreports) {
    ShowSubreport(inner, 0, box_.area.width, sub.height, onPage);
  }
  Emit(onPage, 0, 0);
  PrintContent(true);
  const double contentHeight = box_.cursor;
  box_ = outer;
  nesting_.pop_back();

  for (PreparedObject& object : content) {
    object.view.left += sub.left;
    object.view.top += sub.top;
    objects.push_back(std::move(object));
  }
  return sub.top + contentHeight;
}

}  // namespace quenlap::report
