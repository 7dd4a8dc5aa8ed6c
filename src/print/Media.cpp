#include "print/Media.h"

#include <cmath>

namespace quenlap::print {

namespace {

bool Same(double a, double b) {
  return std::fabs(a - b) <= kSameSizeMm;
}

bool Holds(const Stock& s, double width, double height) {
  return width <= s.width - s.left - s.right + kSameSizeMm &&
         height <= s.height - s.top - s.bottom + kSameSizeMm;
}

PaperChoice OnSheet(std::size_t index, const Stock& s, bool turned) {
  return {index, turned, s.left, s.top};
}

}  // namespace

std::optional<PaperChoice> StockOfSize(double width, double height,
                                       const std::vector<Stock>& stock) {
  for (const bool turned : {false, true}) {
    const double w = turned ? height : width, h = turned ? width : height;
    for (std::size_t i = 0; i < stock.size(); ++i) {
      if (Same(stock[i].width, w) && Same(stock[i].height, h)) {
        return PaperChoice{i, turned, 0, 0};
      }
    }
  }
  return std::nullopt;
}

PaperChoice ChoosePaper(double width, double height, const std::vector<Stock>& stock,
                        const std::optional<CustomRange>& custom, std::size_t fallback) {
  if (const std::optional<PaperChoice> same = StockOfSize(width, height, stock)) return *same;
  const bool takesCustom = custom && width >= custom->minWidth - kSameSizeMm &&
                           height >= custom->minHeight - kSameSizeMm &&
                           width <= custom->maxWidth + kSameSizeMm &&
                           height <= custom->maxHeight + kSameSizeMm;
  if (stock.empty() || takesCustom) return {};
  // The paper the printer holds by default when the label fits on it (an office printer's
  // sheet, a label printer's usual roll), else the smallest that holds it.
  const std::size_t usual = fallback < stock.size() ? fallback : 0;
  for (const bool turned : {false, true}) {
    if (Holds(stock[usual], turned ? height : width, turned ? width : height)) {
      return OnSheet(usual, stock[usual], turned);
    }
  }
  std::optional<PaperChoice> best;
  double bestArea = 0;
  for (const bool turned : {false, true}) {
    const double w = turned ? height : width, h = turned ? width : height;
    for (std::size_t i = 0; i < stock.size(); ++i) {
      const double area = stock[i].width * stock[i].height;
      if (Holds(stock[i], w, h) && (!best || area < bestArea)) {
        best = OnSheet(i, stock[i], turned);
        bestArea = area;
      }
    }
    if (best) return *best;
  }
  return OnSheet(usual, stock[usual], false);
}

}  // namespace quenlap::print
