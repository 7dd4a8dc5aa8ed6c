/*
 * Picks the paper for a label from a printer's listed stock, comparing lengths within kSameSize.
 * StockOfSize looks for a stock of the same size, either way round. ChoosePaper falls back in turn
 * to a custom size, the default stock and then the smallest stock that holds the label.
 */
#include "print/Media.h"

namespace quenlap::print {

namespace {

bool Same(Length a, Length b) {
  // Two one-sided checks instead of an absolute value: 100 mm and 100.4 mm count as the same, but
  // 100 mm and 100.6 mm do not.
  return a - b <= kSameSize && b - a <= kSameSize;
}

bool Holds(const Stock& s, Length width, Length height) {
  // The printable area is the paper less its margins. Example: a 100 mm wide stock with 2 mm side
  // margins prints 96 mm, so a label 96.4 mm wide still fits.
  return width <= s.width - s.left - s.right + kSameSize &&
         height <= s.height - s.top - s.bottom + kSameSize;
}

PaperChoice OnSheet(std::size_t index, const Stock& s, bool turned) {
  return {index, turned, s.left, s.top};
}

}  // namespace

std::optional<PaperChoice> StockOfSize(Length width, Length height,
                                       const std::vector<Stock>& stock) {
  for (const bool turned : {false, true}) {
    const Length w = turned ? height : width, h = turned ? width : height;
    for (std::size_t i = 0; i < stock.size(); ++i) {
      if (Same(stock[i].width, w) && Same(stock[i].height, h)) {
        // A matching stock gets zero offsets: the label fills the paper.
        return PaperChoice{i, turned, {}, {}};
      }
    }
  }
  return std::nullopt;
}

PaperChoice ChoosePaper(Length width, Length height, const std::vector<Stock>& stock,
                        const std::optional<CustomRange>& custom, std::size_t fallback) {
  if (const std::optional<PaperChoice> same = StockOfSize(width, height, stock)) return *same;
  const bool takesCustom =
      custom && width >= custom->minWidth - kSameSize && height >= custom->minHeight - kSameSize &&
      width <= custom->maxWidth + kSameSize && height <= custom->maxHeight + kSameSize;
  // An empty stock list also gives the label's own size: a default choice with `stock` unset.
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
    const Length w = turned ? height : width, h = turned ? width : height;
    for (std::size_t i = 0; i < stock.size(); ++i) {
      const double area = stock[i].width.InMm() * stock[i].height.InMm();
      // Strict < keeps the earlier index when areas are equal. Area is the full paper, not the
      // printable area. The unturned pass returns before the turned one runs, so a larger unturned
      // stock wins over a smaller turned one.
      if (Holds(stock[i], w, h) && (!best || area < bestArea)) {
        best = OnSheet(i, stock[i], turned);
        bestArea = area;
      }
    }
    if (best) return *best;
  }
  // Nothing holds the label, so it goes unturned at the default stock's margins and may run past
  // the printable area.
  return OnSheet(usual, stock[usual], false);
}

}  // namespace quenlap::print
