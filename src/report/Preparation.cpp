#include "report/Preparation.h"

#include <algorithm>
#include <utility>

#include "report/Expressions.h"
#include "report/PreparationRun.h"
#include "report/ReportScript.h"
#include "report/script/Operations.h"
#include "rtl/StrUtils.h"

namespace quenlap::report {

namespace {

// A run that goes past these is a template gone wrong (a band taller than its page in a loop);
// the pages made so far still print.
constexpr std::size_t kMaxPages = 1000;
// Bands shown and pages started by handlers, each inside the one before.
constexpr int kMaxScriptDepth = 8;
// A label has tens of objects; this many is a template that makes work without end (a band of
// no height repeated for every row), stopped before it takes the desk's memory.
constexpr std::size_t kMaxObjects = 100000;

// How far the objects above `top` that stretched push down what lies there: as far as the
// lowest of them moved its bottom (`bottoms` holds their bottoms before, empty when none grew).
double Pushed(const std::vector<PreparedObject>& objects, std::size_t first,
              const std::vector<double>& bottoms, double top) {
  double push = 0;
  for (std::size_t i = 0; i < bottoms.size(); ++i) {
    const View& v = objects[first + i].view;
    // Objects that reach down to the band's bottom follow it and push nothing, as in Stretch.
    if (bottoms[i] > top + 1e-6 || v.stretchMode == StretchMode::MaxHeight) continue;
    push = std::max(push, v.top + v.height - bottoms[i]);
  }
  return push;
}

}  // namespace

PreparedReport Prepare(const Report& report, const ValueLookup& values, ReportScript* script,
                       TextMeasurer* measurer, const PreparationOptions& options,
                       ProblemList& problems) {
  return Preparation(report, values, script, measurer, options, problems).Run();
}

Preparation::Preparation(const Report& report, const ValueLookup& values, ReportScript* script,
                         TextMeasurer* measurer, const PreparationOptions& options,
                         ProblemList& problems)
    : report_(report),
      values_(values),
      script_(script),
      measurer_(measurer),
      options_(options),
      problems_(problems),
      overlay_(report) {
  run_.started = options.started;
  CollectAggregates();
  if (script_) script_->Attach(this);
}

Preparation::~Preparation() {
  if (script_) script_->Attach(nullptr);
}

Value Preparation::Lookup(std::string_view reference) {
  return Calc(reference);
}

void Preparation::FireEvent(const std::string& handler, const std::string& sender) {
  if (script_ && !handler.empty()) script_->Fire(handler, sender);
}

PreparedReport Preparation::Run() {
  if (script_) {
    script_->RunMain();
    script_->Fire(report_.onStartReport, "Report");
  }
  making_ = true;
  started_ = std::chrono::steady_clock::now();
  // A page that a subreport shows is laid out there only.
  std::vector<std::string> shown;
  for (const Page& page : report_.pages) {
    for (const Subreport& sub : page.subreports) shown.push_back(sub.page);
    for (const Band& band : page.bands) {
      for (const Subreport& sub : band.subreports) shown.push_back(sub.page);
    }
  }
  // The report's own data set runs the pages once for each of its rows. A data band going through
  // the same data set leaves it at its end: the pages then run once.
  // A database component of the template is never opened: the pages run once, as the label
  // still prints.
  DataSet* own = nullptr;
  const auto unopened = [&](const std::string& name) {
    return std::any_of(report_.databaseComponents.begin(), report_.databaseComponents.end(),
                       [&](const DatabaseComponent& c) {
                         return rtl::SameText(c.name, name) || rtl::SameText(c.userName, name);
                       });
  };
  if (!report_.dataSetName.empty() && !unopened(report_.dataSetName)) {
    own = values_.FindDataSet(report_.dataSetName);
    if (!own) {
      problems_.push_back("The report reads the data set \"" + report_.dataSetName +
                          "\", which is not in the report's data-set list.");
    }
  }
  if (own) own->First();
  while (!stopped_ && !(own && own->Eof())) {
    for (const Page& page : report_.pages) {
      if (!overlay_.Read(page).visible ||
          std::find(shown.begin(), shown.end(), page.name) != shown.end()) {
        continue;
      }
      const int runs = std::clamp(page.pageCount, 1, static_cast<int>(kMaxPages));
      for (int run = 0; run < runs && !stopped_; ++run) {
        RunPage(page);
        OutOfTime();  // runs that place nothing take time too
      }
      if (stopped_) break;
    }
    if (!own || own->Eof()) break;
    own->Next();
  }
  DropPageBands();
  for (std::size_t i = 0; i < pages_.size(); ++i) {
    PreparedPage& page = pages_[i];
    const std::string total = std::to_string(NumberedPages(i));
    for (PreparedObject& object : page.objects) {
      if (object.text.find(kTotalPagesMark) != std::string::npos) {
        object.text = rtl::ReplaceAll(object.text, kTotalPagesMark, total);
      }
      for (RichParagraph& p : object.view.rich) {
        for (RichRun& run : p.runs) {
          if (run.text.find(kTotalPagesMark) != std::string::npos) {
            run.text = rtl::ReplaceAll(run.text, kTotalPagesMark, total);
          }
        }
      }
    }
  }
  return {std::move(pages_), run_};
}

namespace {

struct Nested {
  ~Nested() { --depth; }
  int& depth;
};

// Makes `band` the one printing until the end of the scope.
struct Holding {
  Holding(const Band*& slot, const Band* band) : slot(slot), outer(std::exchange(slot, band)) {}
  ~Holding() { slot = outer; }
  Holding(const Holding&) = delete;
  Holding& operator=(const Holding&) = delete;
  const Band*& slot;
  const Band* outer;
};

}  // namespace

void Preparation::NeedPage(const char* member) const {
  if (!making_) throw script::RuntimeError(std::string(member) + " is used before pages are made");
  if (pages_.empty() || stopped_) {
    throw script::RuntimeError(std::string(member) + " is used while no page is made");
  }
}

double Preparation::CurY() const {
  NeedPage("Engine.CurY");
  return box_.cursor - box_.area.top;
}

void Preparation::SetCurY(double y) {
  NeedPage("Engine.CurY");
  box_.cursor = box_.area.top + y;
}

double Preparation::FreeSpace() const {
  NeedPage("Engine.FreeSpace");
  return std::max(DataBottom() - box_.cursor, 0.0);
}

const Page* Preparation::PageInWork() const {
  if (box_.page && !box_.sink) return box_.page;
  if (pageOfTemplate_) return pageOfTemplate_;  // a subreport's page is not the paper's
  for (const Page& page : report_.pages) {
    if (overlay_.Read(page).visible) return &page;
  }
  return nullptr;
}

double Preparation::PageWidth() const {
  const Page* page = PageInWork();
  if (!page) return 0;
  return (overlay_.Read(*page).paperWidth - page->leftMargin - page->rightMargin) * kUnitsPerMm;
}

double Preparation::PageHeight() const {
  const Page* page = PageInWork();
  if (!page) return 0;
  return (overlay_.Read(*page).paperHeight - page->topMargin - page->bottomMargin) * kUnitsPerMm;
}

void Preparation::ShowBand(const Band& band) {
  NeedPage("Engine.ShowBand");
  if (scriptDepth_ >= kMaxScriptDepth) {
    throw script::RuntimeError("Engine.ShowBand(" + band.name + ") nests more than " +
                               std::to_string(kMaxScriptDepth) + " deep");
  }
  Nested nested{++scriptDepth_};
  PrintBand(band);
}

void Preparation::NewPage() {
  NeedPage("Engine.NewPage");
  if (box_.sink) throw script::RuntimeError("Engine.NewPage is used inside a subreport");
  if (scriptDepth_ >= kMaxScriptDepth) {
    throw script::RuntimeError("Engine.NewPage nests more than " + std::to_string(kMaxScriptDepth) +
                               " deep");
  }
  Nested nested{++scriptDepth_};
  FinishPage();
  StartPage();
}

const Band* Preparation::FindBand(BandKind kind) const {
  for (const Band& band : box_.page->bands) {
    if (band.kind == kind && overlay_.Visible(band)) return &band;
  }
  return nullptr;
}

const Band* Preparation::FindBandNamed(const std::string& name) const {
  for (const Band& band : box_.page->bands) {
    if (band.name == name) return &band;
  }
  return nullptr;
}

double Preparation::HeightWithChildren(const Band& band) const {
  double height = 0;
  for (const Band* b : WithChildren(*box_.page, band, overlay_)) {
    if (overlay_.Visible(*b)) {
      height += std::max(overlay_.Height(*b), 0.0);
    } else if (!b->printChildIfInvisible) {
      break;  // its children are hidden with it
    }
  }
  return height;
}

void Preparation::RunPage(const Page& page) {
  box_.page = &page;
  FireEvent(page.onBeforePrint, page.name);
  // An endless page has already been cut to its content.
  if (page.printOnPreviousPage && !pages_.empty() && !pageOfTemplate_->endlessHeight &&
      !pageOfTemplate_->endlessWidth) {
    // The page goes on where the previous one ended, under that page's header and above its
    // footer; it has a page of its own only when it runs over.
    pageOfTemplate_ = box_.page;
    PrintContent(true);
  } else {
    // Each run of a page starts with its title, the same page run again too.
    pageOfTemplate_ = nullptr;
    restartsNumbers_ = page.resetPageNumbers;
    StartPage();
    PrintContent(false);
  }
  FinishPage();
}

void Preparation::StartPage() {
  if (pages_.size() >= kMaxPages) {
    problems_.push_back("The report stopped after " + std::to_string(kMaxPages) + " pages.");
    stopped_ = true;
    return;
  }
  const bool firstOfTemplatePage = pageOfTemplate_ != box_.page;
  pageOfTemplate_ = box_.page;
  const PageState paper = overlay_.Read(*box_.page);
  PreparedPage prepared;
  prepared.paperWidth = rtl::Length::Mm(paper.paperWidth);
  prepared.paperHeight = rtl::Length::Mm(paper.paperHeight);
  prepared.landscape = box_.page->landscape;
  pages_.push_back(std::move(prepared));
  NumberPage();
  // The report title goes on this page whatever its height: there is none with more room.
  box_.fresh = true;

  // Mirrored margins change places on even pages.
  const bool mirrored = box_.page->mirrorMargins && pages_.size() % 2 == 0;
  const double left = mirrored ? box_.page->rightMargin : box_.page->leftMargin;
  const double right = mirrored ? box_.page->leftMargin : box_.page->rightMargin;
  box_.area.left = left * kUnitsPerMm;
  box_.area.top = box_.page->topMargin * kUnitsPerMm;
  box_.area.width = (paper.paperWidth - left - right) * kUnitsPerMm;
  box_.area.bottom = box_.page->endlessHeight
                         ? kGrowingBottom
                         : (paper.paperHeight - box_.page->bottomMargin) * kUnitsPerMm;
  box_.cursor = box_.area.top;
  box_.column = 0;
  box_.dataBottom = box_.area.bottom;
  for (BandKind kind : {BandKind::PageFooter, BandKind::ColumnFooter}) {
    if (const Band* footer = FindBand(kind)) box_.dataBottom -= HeightWithChildren(*footer);
  }
  footersPlaced_ = false;

  // An endless page's frame is known when its content is.
  if (!box_.page->endlessHeight && !box_.page->endlessWidth) FramePage();
  // Objects on the page align in its printable area, an endless page's as designed.
  const double height =
      (paper.paperHeight - box_.page->topMargin - box_.page->bottomMargin) * kUnitsPerMm;
  std::vector<PreparedObject> onPage;
  const Band* const laying = std::exchange(laying_, nullptr);
  for (const View& view : box_.page->views)
    PrepareWithEvents(view, box_.area.width, height, onPage);
  for (const Subreport& sub : box_.page->subreports) {
    ShowSubreport(sub, 0, box_.area.width, height, onPage);
  }
  Emit(onPage, box_.area.left, box_.area.top);
  laying_ = laying;
  if (const Band* overlay = FindBand(BandKind::Overlay)) {
    PlaceBand(*overlay, box_.area.left + overlay->left, box_.area.top, box_.area.width);
  }

  const Band* title = firstOfTemplatePage ? FindBandOrChild(BandKind::ReportTitle) : nullptr;
  if (title && box_.page->titleBeforeHeader) PrintBand(*title);
  if (const Band* header = FindBand(BandKind::PageHeader);
      header && (header->printOnFirstPage || pages_.size() > 1)) {
    box_.cursor += PlacePageBand(*header, box_.cursor);
  }
  if (title && !box_.page->titleBeforeHeader) PrintBand(*title);
  if (const Band* header = FindBand(BandKind::ColumnHeader)) {
    box_.cursor += PlaceBand(*header, box_.area.left + header->left, box_.cursor, box_.area.width);
  }
  lastTexts_.clear();
  ReprintHeaders();
  box_.columnTop = box_.cursor;
  box_.fresh = true;
}

void Preparation::FramePage() {
  if (box_.page->frame.typ == 0) return;
  View frame;
  frame.frame = box_.page->frame;
  frame.width = box_.area.width;
  frame.height = box_.area.bottom - box_.area.top;
  PreparedObject object = PrepareObject(frame, frame.width, frame.height);
  object.view.left += box_.area.left;
  object.view.top += box_.area.top;
  UnderPage(std::move(object));
}

void Preparation::UnderPage(PreparedObject object) {
  std::vector<PreparedObject>& objects = pages_.back().objects;
  objects.insert(objects.begin(), std::move(object));
  for (PlacedPageBand& placed : pageBands_) {
    if (placed.page + 1 == pages_.size()) ++placed.first, ++placed.end;
  }
}

void Preparation::BackPicture() {
  if (!box_.page->backPicture) return;
  // Stretched over the whole paper, as the page has grown, or at its own size in the corner.
  View picture;
  picture.kind = ViewKind::Picture;
  picture.name = box_.page->name;  // what a message about it names
  picture.picture.image = box_.page->backPicture;
  picture.picture.keepAspectRatio = false;
  picture.picture.stretched = box_.page->backPictureStretched;
  picture.width = pages_.back().paperWidth.InUnits();
  picture.height = pages_.back().paperHeight.InUnits();
  UnderPage(PrepareObject(picture, picture.width, picture.height));
}

void Preparation::FinishPage() {
  if (pages_.empty() || footersPlaced_) return;
  footersPlaced_ = true;
  double bottom = box_.area.bottom;
  if (box_.page->endlessHeight) {
    // The page ends under its content and footers.
    bottom = box_.cursor;
    for (BandKind kind : {BandKind::PageFooter, BandKind::ColumnFooter}) {
      if (const Band* footer = FindBand(kind)) bottom += HeightWithChildren(*footer);
    }
    box_.area.bottom = bottom;
    pages_.back().paperHeight =
        rtl::Length::Units(bottom) + rtl::Length::Mm(box_.page->bottomMargin);
  }
  if (const Band* footer = FindBand(BandKind::PageFooter)) {
    bottom -= HeightWithChildren(*footer);
    PlacePageBand(*footer, bottom);
  }
  if (const Band* footer = FindBand(BandKind::ColumnFooter)) {
    PlaceBand(*footer, box_.area.left + footer->left, bottom - HeightWithChildren(*footer),
              box_.area.width);
  }
  if (box_.page->endlessWidth) {
    // The page widens to what lies farthest right on it, its right margin kept (the paper's
    // width as this run made it, which the script may have changed), and no farther than a
    // growing page may grow down.
    const double margin = pages_.back().paperWidth.InUnits() - (box_.area.left + box_.area.width);
    double right = box_.area.left + box_.area.width;
    for (const PreparedObject& object : pages_.back().objects) {
      right = std::max(right, std::min(object.view.left + object.view.width, kGrowingBottom));
    }
    box_.area.width = right - box_.area.left;
    pages_.back().paperWidth = rtl::Length::Units(right + margin);
  }
  if (box_.page->endlessHeight || box_.page->endlessWidth) FramePage();
  BackPicture();
}

double Preparation::PlacePageBand(const Band& band, double y) {
  const std::size_t first = pages_.back().objects.size();
  const double height = PlaceBand(band, box_.area.left + band.left, y, box_.area.width);
  pageBands_.push_back({&band, pages_.size() - 1, first, pages_.back().objects.size()});
  return height;
}

void Preparation::DropPageBands() {
  const std::size_t total = pages_.size();
  // From the back, so that ranges on the same page stay where they were.
  for (auto it = pageBands_.rbegin(); it != pageBands_.rend(); ++it) {
    const Band& band = *it->band;
    if (total == 1 && band.printOnSinglePage) continue;
    // A page header left off the first page already gave its room to the content.
    const bool offFirst = it->page == 0 && !band.printOnFirstPage;
    const bool offLast = it->page + 1 == total && !band.printOnLastPage;
    if (!offFirst && !offLast) continue;
    std::vector<PreparedObject>& objects = pages_[it->page].objects;
    objects.erase(objects.begin() + static_cast<std::ptrdiff_t>(it->first),
                  objects.begin() + static_cast<std::ptrdiff_t>(it->end));
  }
}

void Preparation::NextColumnOrPage() {
  if (box_.page->columns > 1 && box_.column + 1 < box_.page->columns) {
    ++box_.column;
    box_.cursor = box_.columnTop;
  } else {
    FinishPage();
    StartPage();
  }
}

void Preparation::PrintBand(const Band& band, int childDepth) {
  if (stopped_ || box_.full) return;
  // The band's handlers run with it as the band printing; its child prints as a band of its own.
  Holding holding{laying_, &band};
  // The handler may hide or show the band.
  FireEvent(band.onBeforePrint, band.name);
  if (!overlay_.Visible(band)) {
    if (band.printChildIfInvisible) PrintChild(band, childDepth);
    return;
  }
  const KeepScope keepChild(*this, band.keepChild && overlay_.Child(*box_.page, band));
  // Where the band goes in the current column, and how tall its content makes it there.
  auto place = [&](double& x, double& width) {
    x = box_.area.left + band.left;
    width = band.width > 0 ? band.width : box_.area.width;
    if (box_.page->columns > 1) {
      const double columnWidth = box_.page->columnWidth * kUnitsPerMm;
      x += box_.column < static_cast<int>(box_.page->columnPositions.size())
               ? box_.page->columnPositions[box_.column] * kUnitsPerMm
               : box_.column * columnWidth;
      if (columnWidth > 0) width = std::min(width, columnWidth);
    }
  };
  double x, width;
  place(x, width);
  std::vector<PreparedObject> objects;
  double height = LayoutBand(band, width, objects);
  FireEvent(band.onAfterCalcHeight, band.name);
  // What a subreport prints goes on over the next pages, from where its band starts when the
  // band's own height fits there; a subreport printed on its parent is the band's like its texts.
  const bool flows = std::any_of(band.subreports.begin(), band.subreports.end(),
                                 [](const Subreport& sub) { return !sub.printOnParent; });
  const auto splits = [&] {
    if (box_.sink || box_.cursor + height <= DataBottom() + 0.01) return false;
    if (flows && (box_.fresh || box_.cursor + overlay_.Height(band) <= DataBottom() + 0.01)) {
      return true;
    }
    return band.allowSplit && !box_.fresh;
  };
  bool split = splits();
  if (!split && box_.cursor + height > DataBottom() + 0.01 && !box_.fresh) {
    // A subreport's box has no next page: what does not fit is left out.
    if (box_.sink) {
      box_.full = true;
      return;
    }
    BreakPage(band);
    if (stopped_) return;
    // Laid out again on its new page: page numbers and the like are that page's.
    place(x, width);
    objects.clear();
    height = LayoutBand(band, width, objects);
    split = splits();
  }
  // Running into the bottom margin still prints; past the paper's foot it is lost.
  if (!split && !box_.sink && !box_.page->endlessHeight &&
      box_.cursor + height > overlay_.Read(*box_.page).paperHeight * kUnitsPerMm + 0.01) {
    problems_.push_back("The band \"" + band.name +
                        "\" is taller than its page; what runs past the paper's foot is cut.");
  }
  if (split) {
    PlaceSplit(band, objects, x, height);
  } else {
    Emit(objects, x, box_.cursor);
    box_.cursor += height;
  }
  ResetAggregates(band);
  box_.fresh = false;
  FireEvent(band.onAfterPrint, band.name);
  laying_ = holding.outer;
  PrintChild(band, childDepth);
}

double Preparation::PlaceBand(const Band& band, double x, double y, double width) {
  double height = 0;
  for (const Band* b : WithChildren(*box_.page, band, overlay_)) {
    Holding holding{laying_, b};
    FireEvent(b->onBeforePrint, b->name);
    // A band hidden, by now by its handler too, hides the bands that hang on it, as PrintBand
    // does.
    const bool hidesChildren = !overlay_.Visible(*b) && !b->printChildIfInvisible;
    std::vector<PreparedObject> objects;
    const double own = LayoutBand(*b, width, objects);
    FireEvent(b->onAfterCalcHeight, b->name);
    Emit(objects, x - band.left + b->left, y + height);
    ResetAggregates(*b);
    FireEvent(b->onAfterPrint, b->name);
    height += own;
    if (hidesChildren) break;
  }
  return height;
}

bool Preparation::OutOfTime() {
  // A band or a row takes microseconds at least; a clock reading for each costs nothing beside.
  if (stopped_) return true;
  if (std::chrono::steady_clock::now() - started_ < options_.timeLimit) return false;
  problems_.push_back("The report stopped: it took longer than " +
                      rtl::DurationText(options_.timeLimit) + ".");
  stopped_ = true;
  return true;
}

void Preparation::Emit(std::vector<PreparedObject>& objects, double x, double y) {
  if (stopped_ || (!box_.sink && pages_.empty())) return;
  placed_ += objects.size();
  if (placed_ > kMaxObjects) {
    problems_.push_back("The report stopped: it places more than " + std::to_string(kMaxObjects) +
                        " objects.");
    stopped_ = true;
    return;
  }
  if (OutOfTime()) return;
  std::vector<PreparedObject>& target = box_.sink ? *box_.sink : pages_.back().objects;
  for (PreparedObject& object : objects) {
    object.view.left += x;
    object.view.top += y;
    target.push_back(std::move(object));
  }
}

double Preparation::LayoutBand(const Band& band, double width,
                               std::vector<PreparedObject>& objects) {
  const BandState state = overlay_.Read(band);
  if (!state.visible) return 0;
  const Band* const outer = std::exchange(laying_, &band);
  double height = std::max(state.height, 0.0);
  const std::size_t first = objects.size();
  for (const View& view : band.views) {
    height = std::max(height, PrepareWithEvents(view, width, height, objects));
  }
  if (!band.vertical) CrossVerticalBands(band, width, height, objects);
  std::vector<double> bottoms;  // the objects' before they stretch
  if (band.stretched && measurer_) {
    for (std::size_t i = first; i < objects.size(); ++i) {
      bottoms.push_back(objects[i].view.top + objects[i].view.height);
    }
    height = Stretch(objects, first, height);
  }
  for (const Subreport& sub : band.subreports) {
    const double shift = sub.shifts ? Pushed(objects, first, bottoms, overlay_.Read(sub).top) : 0;
    height = std::max(height, ShowSubreport(sub, shift, width, height, objects));
  }
  if (!band.fill.none || band.fillStyle != FillStyle::Solid || band.frame.typ != 0) {
    // The band's own fill and frame, behind its objects.
    PreparedObject background{View{}, {}, std::nullopt};
    background.view.fill = band.fill;
    background.view.fillStyle = band.fillStyle;
    background.view.hatch = band.hatch;
    background.view.frame = band.frame;
    background.view.width = width;
    background.view.height = height;
    objects.insert(objects.begin() + static_cast<std::ptrdiff_t>(first), std::move(background));
  }
  laying_ = outer;
  return height;
}

}  // namespace quenlap::report
