// Preparation across page ends: kept blocks that move whole, headers printed again on each new
// page, bands split between their objects, page numbers started again by groups; and texts that
// go on in another box or print once for repeated values.
#include <algorithm>
#include <iterator>
#include <utility>

#include "report/PreparationRun.h"

namespace quenlap::report {

double Preparation::ColumnOffset(int column) const {
  if (box_.page->columns <= 1) return 0;
  return column < static_cast<int>(box_.page->columnPositions.size())
             ? box_.page->columnPositions[column] * kUnitsPerMm
             : column * box_.page->columnWidth * kUnitsPerMm;
}

int Preparation::OpenKeep(bool forFooters) {
  // A subreport's box has no next page to move to.
  const bool onPage = !box_.sink && !pages_.empty();
  keeps_.push_back({++keepIds_, pages_.size(), onPage ? pages_.back().objects.size() : 0,
                    box_.column, box_.cursor, !onPage || box_.fresh, forFooters, reprint_.size()});
  return keepIds_;
}

void Preparation::CloseKeep(int id) {
  if (id == 0) return;
  // Blocks end in any order: a row kept with the footer ends after its group's kept block.
  std::erase_if(keeps_, [&](const Keep& k) { return k.id == id; });
}

void Preparation::BreakPage(const Band& band) {
  const bool footer = band.kind == BandKind::Footer || band.kind == BandKind::GroupFooter;
  // The outermost block begun on this page and column below its top moves; a block as tall as
  // the page then goes on over the page end as any band does.
  const auto keep = std::find_if(keeps_.begin(), keeps_.end(), [&](const Keep& k) {
    return !k.atTop && (footer || !k.forFooters) && k.page == pages_.size() &&
           k.column == box_.column && k.first < pages_.back().objects.size();
  });
  if (box_.sink || keep == keeps_.end()) {
    NextColumnOrPage();
    return;
  }
  std::vector<PreparedObject>& objects = pages_.back().objects;
  const auto from = objects.begin() + static_cast<std::ptrdiff_t>(keep->first);
  std::vector<PreparedObject> moved(std::make_move_iterator(from),
                                    std::make_move_iterator(objects.end()));
  objects.erase(from, objects.end());
  const int id = keep->id;
  const std::size_t page = pages_.size(), first = keep->first;
  const int column = box_.column;
  const double top = keep->top, height = box_.cursor - top;
  box_.cursor = top;
  // Headers that began inside the block come along with it rather than printing again.
  const std::size_t limit = std::exchange(reprintLimit_, keep->reprints);
  NextColumnOrPage();
  reprintLimit_ = limit;
  if (stopped_) return;
  const double dx = ColumnOffset(box_.column) - ColumnOffset(column);
  const double dy = box_.cursor - top;
  const std::size_t start = pages_.back().objects.size();
  // The moved block and the blocks begun inside it now begin where it lands.
  for (Keep& k : keeps_) {
    if (k.page != page || k.column != column || k.first < first) continue;
    k.page = pages_.size();
    k.column = box_.column;
    k.first = start + (k.first - first);
    k.top += dy;
    if (k.id == id) k.atTop = true;
  }
  for (PreparedObject& object : moved) {
    object.view.left += dx;
    object.view.top += dy;
    pages_.back().objects.push_back(std::move(object));
  }
  box_.cursor += height;
  box_.fresh = false;
}

const Band* Preparation::FindBandOrChild(BandKind kind) const {
  if (const Band* band = FindBand(kind)) return band;
  for (const Band& band : box_.page->bands) {
    if (band.kind == kind && band.printChildIfInvisible) return &band;
  }
  return nullptr;
}

void Preparation::PrintChild(const Band& band, int childDepth) {
  if (static_cast<std::size_t>(childDepth) >= kMaxChildBands) return;
  if (const Band* child = overlay_.Child(*box_.page, band); child && child != &band) {
    PrintBand(*child, childDepth + 1);
  }
}

void Preparation::HoldHeader(const Band& band) {
  if (band.reprintOnNewPage) reprint_.push_back(&band);
}

void Preparation::ReleaseHeader(const Band& band) {
  if (!band.reprintOnNewPage) return;
  const auto it = std::find(reprint_.rbegin(), reprint_.rend(), &band);
  if (it != reprint_.rend()) reprint_.erase(std::next(it).base());
}

void Preparation::ReprintHeaders() {
  const std::size_t count = std::min(reprint_.size(), reprintLimit_);
  // Held while they print: a header with a kept child must not move the page's top away.
  const std::vector<const Band*> headers(reprint_.begin(),
                                         reprint_.begin() + static_cast<std::ptrdiff_t>(count));
  for (const Band* header : headers) {
    if (stopped_) return;
    box_.fresh = true;  // on top of the page whatever their height, as the first band is
    PrintBand(*header);
  }
}

void Preparation::PlaceSplit(const Band& band, std::vector<PreparedObject>& objects, double x,
                             double height) {
  // The band's fill and frame lie first, over its whole height: each piece gets its own.
  std::optional<PreparedObject> background;
  if ((!band.fill.none || band.frame.typ != 0) && !objects.empty()) {
    background = std::move(objects.front());
    objects.erase(objects.begin());
  }
  while (!stopped_) {
    const double room = DataBottom() - box_.cursor;
    std::vector<PreparedObject> piece, rest;
    for (PreparedObject& object : objects) {
      (object.view.top + object.view.height <= room + 0.01 ? piece : rest)
          .push_back(std::move(object));
    }
    // Objects are not cut: one taller than a whole page prints over its end.
    const bool last = rest.empty() || (piece.empty() && box_.fresh);
    if (last) {
      std::move(rest.begin(), rest.end(), std::back_inserter(piece));
      rest.clear();
    }
    // The band goes on from where the page ended, or from the highest object left when that
    // one reaches over the page's end.
    double cut = piece.empty() ? 0 : room;
    for (const PreparedObject& object : rest) cut = std::min(cut, object.view.top);
    cut = std::max(cut, 0.0);
    if (!piece.empty()) {
      if (background) {
        piece.insert(piece.begin(), *background);
        piece.front().view.height = last ? height : room;
      }
      Emit(piece, x, box_.cursor);
      box_.cursor += last ? height : room;
      box_.fresh = false;
    }
    if (last) return;
    for (PreparedObject& object : rest) object.view.top -= cut;
    height -= cut;
    objects = std::move(rest);
    NextColumnOrPage();
  }
}

void Preparation::SuppressRepeated(PreparedObject& object) {
  const auto [it, added] = lastTexts_.try_emplace(object.view.name, object.text);
  if (added) return;
  if (it->second == object.text) {
    object.text.clear();
  } else {
    it->second = object.text;
  }
}

void Preparation::NumberPage() {
  if (restarting_) {
    // The header that restarts the numbering went on to this page: the one before keeps the
    // numbering it had.
    numbering_.back() = *restarting_;
    numberedFrom_ = pages_.size() - 1;
  }
  numbering_.push_back(numbering_.empty() ? 0 : numbering_.back());
  if (restarting_) numbering_.back() = static_cast<int>(numbering_.size());
  // The first page of a run of a template page that restarts the numbering.
  if (std::exchange(restartsNumbers_, false)) {
    numbering_.back() = static_cast<int>(numbering_.size());
    numberedFrom_ = pages_.size() - 1;
  }
  run_.page = static_cast<int>(pages_.size() - numberedFrom_);
}

void Preparation::RestartNumbers(bool restart) {
  if (!restart) {
    restarting_.reset();
    return;
  }
  if (pages_.empty() || box_.sink) return;
  restarting_ = numbering_.back();
  numbering_.back() = static_cast<int>(numbering_.size());
  numberedFrom_ = pages_.size() - 1;
  run_.page = 1;
}

int Preparation::NumberedPages(std::size_t page) const {
  return static_cast<int>(std::count(numbering_.begin(), numbering_.end(), numbering_[page]));
}

void Preparation::FlowOver(PreparedObject& object) {
  const View& v = object.view;
  const std::string& text = object.text;
  if (measurer_->TextHeight(v, text) <= v.height + 0.01) return;
  // Where words end; the longest run of whole words that fits is found by halving.
  const auto blank = [](char c) { return c == ' ' || c == '\n' || c == '\r'; };
  std::vector<std::size_t> ends;
  for (std::size_t i = 1; i <= text.size(); ++i) {
    if ((i == text.size() || blank(text[i])) && !blank(text[i - 1])) ends.push_back(i);
  }
  std::size_t fit = 0, most = ends.size();  // the first `fit` words fit, more than `most` do not
  while (most > fit) {
    const std::size_t mid = fit + (most - fit + 1) / 2;
    if (measurer_->TextHeight(v, text.substr(0, ends[mid - 1])) <= v.height + 0.01) {
      fit = mid;
    } else {
      most = mid - 1;
    }
  }
  const std::size_t cut = fit == 0 ? 0 : ends[fit - 1];
  const std::size_t rest = text.find_first_not_of(" \r\n", cut);
  flowing_[v.memo.flowTo] = rest == std::string::npos ? "" : text.substr(rest);
  object.text.resize(cut);
}

}  // namespace quenlap::report
