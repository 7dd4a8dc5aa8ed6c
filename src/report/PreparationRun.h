// The run behind Prepare, shared by the files that make its pages (Preparation.cpp), its data
// bands and subreports (PreparationData.cpp) and its objects (PreparationObjects.cpp).
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "report/Aggregates.h"
#include "report/BandTree.h"
#include "report/ObjectOverlay.h"
#include "report/Preparation.h"
#include "report/RunningReport.h"

namespace quenlap::report {

// Moves and sizes a box that `align` keeps in its band (or page) of the given size.
void AlignBox(ViewAlign align, double& left, double& top, double& width, double& height,
              double bandWidth, double bandHeight);

// The run behind Prepare: its state (page, line, cursor, current band and row) and the
// script's changes are its own.
class Preparation final : public RunningReport {
 public:
  Preparation(const Report& report, const ValueLookup& values, ReportScript* script,
              TextMeasurer* measurer, const PreparationOptions& options, ProblemList& problems);
  ~Preparation();
  Preparation(const Preparation&) = delete;
  Preparation& operator=(const Preparation&) = delete;

  PreparedReport Run();

  double CurY() const override;
  void SetCurY(double y) override;
  void ShowBand(const Band& band) override;
  void NewPage() override;
  double FreeSpace() const override;
  double PageWidth() const override;
  double PageHeight() const override;
  int PageNo() const override { return run_.page; }
  int TotalPages() const override { return static_cast<int>(pages_.size()); }
  Value Lookup(std::string_view reference) override;
  ObjectOverlay& Objects() override { return overlay_; }
  DataSet* FindDataSet(std::string_view name) const override { return values_.FindDataSet(name); }
  std::optional<Value> Aggregate(const script::Expr& call) override;

 private:
  // The bottom of a subreport's box or a page that grows with its content: never reached.
  static constexpr double kGrowingBottom = 1e7;
  // A data set without end; the rows made so far still print.
  static constexpr int kMaxRows = 100000;

  struct Area {
    double left, top, width, bottom;  // the printable area of the current page, in units
  };

  void RunPage(const Page& page);
  // The page's title (when `withTitle`), data bands and summary from the cursor on.
  void PrintContent(bool withTitle);
  void StartPage();
  void FinishPage();
  // The page's frame around its printable area, behind everything on it.
  void FramePage();
  // The page's background picture, under everything on it and its frame.
  void BackPicture();
  // Puts `object` under everything on the current page.
  void UnderPage(PreparedObject object);
  // Places `band` at the cursor, starting a new page or column when it does not fit.
  void PrintBand(const Band& band, int childDepth = 0);
  // Lays `band` out at (x, y), its child bands under it; returns their height, grown where
  // their objects stretch.
  double PlaceBand(const Band& band, double x, double y, double width);
  // PlaceBand for a page header or footer, remembered for DropPageBands.
  double PlacePageBand(const Band& band, double y);
  // Takes page headers and footers off the first and last pages that they are not for.
  void DropPageBands();
  // The band's objects relative to its top-left corner; returns the band's height.
  double LayoutBand(const Band& band, double width, std::vector<PreparedObject>& objects);
  double Stretch(std::vector<PreparedObject>& objects, std::size_t first, double bandHeight);
  // An object with its texts and symbol, relative to its band.
  PreparedObject PrepareObject(const View& view, double bandWidth, double bandHeight);
  // Prepares a visible object into `objects`, with the script's handlers around it; returns how
  // far down its band it reaches when it grows the band (a cross-tab), else 0.
  double PrepareWithEvents(const View& view, double bandWidth, double bandHeight,
                           std::vector<PreparedObject>& objects);
  // A cross-tab's grid as text objects into `objects`; returns the grid's bottom
  // (PreparationCross.cpp).
  double PlaceCross(const View& view, std::vector<PreparedObject>& objects);
  // Where the cross-tabs that go on from others start, by lower-case name.
  std::map<std::string, std::pair<double, double>> nextCrosses_;
  // A chart's series read into points (PreparationChart.cpp).
  void PrepareChart(View& view);
  void Emit(std::vector<PreparedObject>& objects, double x, double y);
  // Whether preparing has stopped, saying once that it took too long when that is why.
  bool OutOfTime();
  // A text object's highlights whose conditions hold, `value` being what <Value> reads.
  void ApplyHighlights(View& view, const Value& value);
  // The data band of `tree.nodes[index]` row by row, with its header, groups, details and footer.
  void PrintData(const BandTree& tree, std::size_t index);
  // The group headers around a data band's rows, as the rows go by.
  struct GroupRun {
    explicit GroupRun(const DataNode& dataNode);
    std::size_t Count() const { return node.groupHeaders.size(); }
    // Whether the rows themselves print: no group around them is folded.
    bool RowsShow() const { return folded == Count(); }
    const DataNode& node;
    std::size_t folded;  // the outermost folded drill-down group; Count() when none is
    std::vector<Value> values;
    std::vector<int> keeps;  // KeepTogether: a group on one page
    std::vector<int> rows;
  };
  // The outermost group whose value changes with the current row: 0 on the first row, Count()
  // when none changes. Keeps the row's values for the next row.
  std::size_t ChangedGroup(GroupRun& groups, bool first);
  // The footers of the groups from `from` inward, innermost first.
  void CloseGroups(GroupRun& groups, std::size_t from);
  // The headers of the groups from `from` inward, outermost first.
  void OpenGroups(GroupRun& groups, std::size_t from);
  // Whether the row, or a group it starts, begins a new page.
  bool StartsPage(const Band& band, const GroupRun& groups, std::size_t changed);
  // Where a data band's rows come from: its data set (null for a fixed row count), and whether
  // a band around this one goes through that data set already.
  struct Rows {
    DataSet* ds = nullptr;
    bool current = false;
  };
  // None when the band has no rows.
  std::optional<Rows> BindRows(const Band& band, const BandState& state);
  void PrintRow(const Band& band, double& lineHeight, int row);
  // Whether the data band has a row to print (moves its data set to its first row).
  bool HasRows(const Band& band);
  // Lays the subreport's page out into `objects` (relative to the band or page holding it);
  // returns how far down the content reaches when it grows its band, else 0.
  // `width` and `height` are of that band or page, where an aligned subreport keeps its place.
  // `shift` moves it down from its place, as the band's grown objects push it.
  double PlaceSubreport(const Subreport& sub, double shift, double width, double height,
                        std::vector<PreparedObject>& objects);
  // PlaceSubreport with the script's handlers around it, when it is visible.
  double ShowSubreport(const Subreport& sub, double shift, double width, double height,
                       std::vector<PreparedObject>& objects);
  // The objects of the page's vertical data bands that lie within `band`, one column of them
  // for each row of each vertical band, into `objects` (relative to `band`).
  void CrossVerticalBands(const Band& band, double width, double height,
                          std::vector<PreparedObject>& objects);
  // Whether the current row of the data band passes its filter.
  bool PassesFilter(const Band& band);
  const Page* FindPage(const std::string& name) const;
  // An AutoWidth text's box takes the width of its text.
  void FitWidth(PreparedObject& object);
  // What a barcode encodes: its expression, else its data field, else its text.
  std::string BarcodeData(const BarcodeProps& barcode);
  void EncodeSymbol(PreparedObject& object);
  // The template page of the paper being made, else the first that prints; null when none does.
  const Page* PageInWork() const;
  const Band* FindBand(BandKind kind) const;
  const Band* FindBandNamed(const std::string& name) const;
  // FindBand, else a hidden band of the kind whose child prints in its place.
  const Band* FindBandOrChild(BandKind kind) const;
  // The height `band` and its visible children take as the template sizes them.
  double HeightWithChildren(const Band& band) const;
  // Where data must end on this page: above the page and column footers.
  double DataBottom() const { return box_.dataBottom; }
  void NextColumnOrPage();
  // NextColumnOrPage for a band that does not fit: a kept block begun on this page goes along.
  void BreakPage(const Band& band);
  // Where a band column's box starts from the printable area's left edge.
  double ColumnOffset(int column) const;
  // Kept blocks: what is placed between OpenKeep and CloseKeep moves whole to the next page or
  // column when a band in it does not fit there, unless the block began at the top.
  // A block `forFooters` moves only for a footer that does not fit (a last row kept with them).
  int OpenKeep(bool forFooters = false);
  void CloseKeep(int id);
  struct KeepScope {
    KeepScope(Preparation& p, bool keep) : p(p), id(keep ? p.OpenKeep() : 0) {}
    ~KeepScope() { Close(); }
    void Close() { p.CloseKeep(std::exchange(id, 0)); }
    KeepScope(const KeepScope&) = delete;
    KeepScope& operator=(const KeepScope&) = delete;
    Preparation& p;
    int id;
  };
  // Headers that print again at the top of each new page while their rows go on.
  void HoldHeader(const Band& band);
  void ReleaseHeader(const Band& band);
  void ReprintHeaders();
  // Places a laid-out band that is taller than the room left, piece by piece: the objects that
  // fit go on this page, the rest on the next.
  void PlaceSplit(const Band& band, std::vector<PreparedObject>& objects, double x, double height);
  // The band's child chain as PrintBand prints it.
  void PrintChild(const Band& band, int childDepth);
  // ResetPageNumbers: Page# and TotalPages# count the pages from where a group's header prints.
  // NumberPage numbers a page just started; RestartNumbers makes the current page the first.
  void NumberPage();
  void RestartNumbers(bool restart);
  int NumberedPages(std::size_t page) const;
  // FlowTo: keeps the words that fit in the text's box, and gives the rest to the text it names,
  // when that one is laid out after it.
  void FlowOver(PreparedObject& object);
  std::map<std::string, std::string, std::less<>> flowing_;
  // A text that repeats the one printed before it prints blank.
  void SuppressRepeated(PreparedObject& object);
  // Throws the script's run-time error naming `member` when no page is being made.
  void NeedPage(const char* member) const;
  // An aggregate of the band being laid out, else the value lookup's answer.
  Value Calc(std::string_view expression);
  // Finds the aggregates that the texts of the template's bands show.
  void CollectAggregates();
  // A row of `band` printed: the aggregates over its rows take it in.
  void CountRow(const Band& band, bool visible = true);
  // The rows of a hidden data band that aggregates counting hidden rows still take in.
  void CountHiddenRows(const Band& band);
  // `band` printed: the aggregates it shows start again.
  void ResetAggregates(const Band& band);
  void FireEvent(const std::string& handler, const std::string& sender);

  const Report& report_;
  const ValueLookup& values_;
  ReportScript* script_;
  TextMeasurer* measurer_;
  const PreparationOptions& options_;
  ProblemList& problems_;
  ObjectOverlay overlay_;
  std::vector<PreparedPage> pages_;
  RunValues run_;
  bool making_ = false;  // pages are being made: the script's main block has run
  // The page, or the subreport's box, being filled and where in it: a subreport keeps the
  // page's and gives it back when its own content is laid out.
  struct Box {
    const Page* page = nullptr;  // of the template
    Area area{};
    double cursor = 0;     // where the next band goes
    double columnTop = 0;  // where data starts on this page
    int column = 0;        // of the page's columns
    double dataBottom = 0;
    bool fresh = false;  // nothing but the page's own bands on it yet
    // A subreport's: where its objects go instead of the page, and whether its box is full.
    std::vector<PreparedObject>* sink = nullptr;
    bool full = false;
  } box_;
  const Page* pageOfTemplate_ = nullptr;  // the template page the last started page came from
  bool footersPlaced_ = false;
  // Page headers and footers placed, by page and object range: which page is the last is known
  // only when all are made.
  struct PlacedPageBand {
    const Band* band;
    std::size_t page, first, end;
  };
  std::vector<PlacedPageBand> pageBands_;
  std::vector<const Page*> nesting_;  // pages of subreports being laid out inside each other
  std::size_t subreports_ = 0;        // laid out so far
  std::vector<DataSet*> iterating_;   // data sets that data bands go through, outermost first
  bool stopped_ = false;              // a limit was reached
  std::size_t placed_ = 0;            // objects placed on pages so far
  int scriptDepth_ = 0;               // of ShowBand and NewPage calls running inside each other
  // When pages started to be made: the time limit is for making them; the script's main block
  // before them is held by the script's own limits.
  std::chrono::steady_clock::time_point started_;
  // An aggregate shown by a text of `holder`, found by its expression as the text writes it, or
  // one the script calls while `holder` prints (null: while no band prints), found by its call.
  struct AggregateEntry {
    const Band* holder;
    std::string expression;
    AggregateCall call;
    const Band* dataBand;
    report::Aggregate value;
    const script::Expr* scriptCall = nullptr;
    const script::Expr* scriptArgument = nullptr;
    int flags = 0;  // kCountHidden, kRunningTotal
  };
  static constexpr int kCountHidden = 1, kRunningTotal = 2;
  // The script's calls, gathered for every band of their data band's page.
  void CollectScriptAggregates();
  std::vector<AggregateEntry> aggregates_;
  const Band* laying_ =
      nullptr;  // the band being printed, its handlers run or its objects laid out
  struct Keep {
    int id;
    std::size_t page, first;  // pages_.size() when opened, where its objects start there
    int column;
    double top;
    bool atTop;  // began at the top of its page or column: moving gains nothing
    bool forFooters;
    std::size_t reprints;  // headers held when it began: the ones reprinted above it
  };
  std::vector<Keep> keeps_;
  int keepIds_ = 0;
  std::vector<const Band*> reprint_;
  std::size_t reprintLimit_ = SIZE_MAX;
  // The page numbering each page is in, the page the current one starts at, and while a header
  // that restarts it is placed, the numbering its page had before.
  std::vector<int> numbering_;
  std::size_t numberedFrom_ = 0;
  std::optional<int> restarting_;
  bool restartsNumbers_ = false;  // the next page started is a template page's first, restarting
  // The texts printed last, by object name, for SuppressRepeated.
  std::map<std::string, std::string, std::less<>> lastTexts_;
};

}  // namespace quenlap::report
