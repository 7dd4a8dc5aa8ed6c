#include "render/Barcodes.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace quenlap::render {

namespace {

using report::PreparedObject;
using report::View;

constexpr double kPi = 3.14159265358979323846;

// How far to move a point at user (x, y) along user x (or y) so that it falls on a whole device
// pixel, for any quarter turn. The surface's own units may be other than the device's pixels
// (points on a printer's PDF), so this goes through pixels.
double ShiftToWholePixel(Canvas& cr, const RenderOptions& options, double x, double y,
                         bool alongX) {
  const double ppu = options.pixelsPerUnit;
  double ax = alongX ? 1 : 0, ay = alongX ? 0 : 1;
  cr.UserToDeviceDistance(ax, ay);
  const double pixelsPerSurfaceUnit = ppu / std::hypot(ax, ay);
  cr.UserToDevice(x, y);
  // The device axis the user axis runs along, and pixels per user unit along it (signed).
  const bool deviceX = std::fabs(ax) >= std::fabs(ay);
  // Vector devices (a printer's PDF) count in points; a raster's dots start at the paper's corner.
  const double at = (deviceX ? x - options.dotsLeft.InPoints() : y - options.dotsTop.InPoints()) *
                    pixelsPerSurfaceUnit;
  const double step = (deviceX ? ax : ay) * pixelsPerSurfaceUnit;
  return (std::round(at) - at) / step;
}

// Vector output for a printer is turned into dots by the print system's rasterizer, which paints
// every dot an edge touches (Ghostscript does); the PDF keeps three decimals of a point, so an
// edge placed on a dot may land a hair before it and widen the bar by a whole dot. Pulled in by a
// thirty-second of a dot, edges stay inside their dots whichever rule the rasterizer follows. An
// image surface shades by exact coverage and needs none.
double EdgeInset(Canvas& cr, double ppu) {
  if (ppu <= 0) return 0;
  return cr.IsImage() ? 0 : 1 / (32 * ppu);
}

void AddModuleRect(Canvas& cr, double x, double y, double width, double height, double inset) {
  cr.Rectangle(x + inset, y + inset, width - 2 * inset, height - 2 * inset);
}

// Turns the box so that drawing along +x runs the way the object's rotation says; returns the
// box's length along and across the new x axis.
std::pair<double, double> Rotate(Canvas& cr, const View& v, int degrees) {
  cr.Translate(v.left + v.width / 2, v.top + v.height / 2);
  cr.Rotate(-degrees * kPi / 180);
  const bool across = degrees == 90 || degrees == 270;
  const double length = across ? v.height : v.width, breadth = across ? v.width : v.height;
  cr.Translate(-length / 2, -breadth / 2);
  return {length, breadth};
}

// Where a one-dimensional symbol's module coordinates fall along its length, in the box's units.
// On a raster device every bar and space is whole dots wide (a bar of 1.56 dots prints as 1 or 2
// and scanners misread the mix), and the symbol keeps its designed length as nearly as that
// allows, but never more than a module past it (what is beside it may be text):
// - two-width symbologies: narrow elements all one whole width, wide ones tracking where the
//   design puts their edges, kept within the 2 to 3 narrow widths that scanners take;
// - from three dots a module, each edge rounded to its nearest dot: the length holds and no
//   element is off by as much as a third of a module;
// - below that, modules all one whole width, the nearer of the two around the designed one
//   (one dot, where a module is less).
class ModuleEdges {
 public:
  ModuleEdges(const report::BarcodeSymbol& symbol, double module, double ppu, double start)
      : start_(start), unit_(module) {
    if (ppu <= 0) return;
    const double dots = module * ppu, designed = symbol.width * dots, room = designed + dots;
    if (symbol.wide > 1) {
      TwoWidths(symbol, dots, room, ppu);
    } else if (dots >= 3) {
      for (const auto& r : symbol.rects) {
        for (const double x : {r.x, r.x + r.width}) at_.push_back({x, std::round(x * dots) / ppu});
      }
      std::sort(at_.begin(), at_.end());
      unit_ = module;
    } else {
      const double shorter = std::max(1.0, std::floor(dots)), longer = shorter + 1;
      const bool fits = longer * symbol.width <= room;
      unit_ = (fits && longer - dots < dots - shorter ? longer : shorter) / ppu;
    }
  }

  double operator()(double x) const {
    if (at_.empty()) return start_ + x * unit_;
    auto after = std::lower_bound(at_.begin(), at_.end(), std::pair{x, -1e300});
    if (after == at_.end()) return start_ + at_.back().second + (x - at_.back().first) * unit_;
    if (after->first == x || after == at_.begin()) {
      return start_ + after->second - (after->first - x) * unit_;
    }
    const auto before = std::prev(after);
    const double t = (x - before->first) / (after->first - before->first);
    return start_ + before->second + t * (after->second - before->second);
  }

  // A module as drawn, in the box's units (for what scales with it).
  double Unit() const { return unit_; }

 private:
  // Narrow elements all one whole width; each wide one the whole dots that bring its far edge
  // nearest where the design puts it, within 2 to 3 narrow ones.
  void TwoWidths(const report::BarcodeSymbol& symbol, double dots, double room, double ppu) {
    std::vector<double> edges{symbol.rects.front().x};  // bars' and spaces' edges, in order
    for (const auto& r : symbol.rects) {
      if (&r != &symbol.rects.front()) edges.push_back(r.x);
      edges.push_back(r.x + r.width);
    }
    const double designed = (edges.back() - edges.front()) * dots;
    const double lowest = std::min(2.0, symbol.wide), highest = std::max(3.0, symbol.wide);
    const auto place = [&](double narrow) {
      std::vector<double> at{edges.front() * narrow};
      for (std::size_t i = 1; i < edges.size(); ++i) {
        double width = narrow;
        if (edges[i] - edges[i - 1] > 1 + 1e-6) {
          const double target = at.front() + (edges[i] - edges.front()) * dots;
          // From three dots a narrow element, a dot either way is too little to blur the two.
          const double spare = narrow >= 3 ? 1 : 0;
          width = std::clamp(std::round(target) - at.back(), std::ceil(narrow * lowest) - spare,
                             std::floor(narrow * highest) + spare);
        }
        at.push_back(at.back() + width);
      }
      return at;
    };
    std::vector<double> best;
    double narrow = 1, bestMiss = 1e300;
    for (const double n : {std::max(1.0, std::floor(dots)), std::max(1.0, std::ceil(dots))}) {
      std::vector<double> at = place(n);
      const double length = at.back() - at.front();
      const double miss = length > room ? 1e200 + length : std::fabs(length - designed);
      if (miss < bestMiss) bestMiss = miss, narrow = n, best = std::move(at);
    }
    unit_ = narrow / ppu;
    for (std::size_t i = 0; i < edges.size(); ++i) at_.push_back({edges[i], best[i] / ppu});
  }

  std::vector<std::pair<double, double>> at_;  // (module, position from start), ascending
  double start_, unit_;
};

// A two-dimensional symbol: square modules of the template's size, smaller only where the box is
// too small; whole pixels per module on a raster device. Placed across the box by the object's
// alignment.
void DrawSymbol2D(Canvas& cr, const report::BarcodeSymbol& symbol, const report::BarcodeProps& b,
                  double length, double breadth, const RenderOptions& options) {
  const double ppu = options.pixelsPerUnit;
  double module = std::max(b.pixelSize, 0.01);
  if (symbol.width * module > length || symbol.height * module > breadth) {
    module = std::min(length / symbol.width, breadth / symbol.height);
  }
  if (ppu > 0) module = std::max(1.0, std::floor(module * ppu)) / ppu;
  const double spare = length - symbol.width * module;
  double x = b.hAlign == report::HAlign::Right    ? spare
             : b.hAlign == report::HAlign::Center ? spare / 2
                                                  : 0;
  double y = 0;
  if (ppu > 0) {  // the symbol's corner on a whole device pixel
    x += ShiftToWholePixel(cr, options, x, y, true);
    y += ShiftToWholePixel(cr, options, x, y, false);
  }
  cr.Translate(x, y);
  const double inset = EdgeInset(cr, ppu);
  for (const auto& r : symbol.rects) {
    AddModuleRect(cr, r.x * module, r.y * module, r.width * module, r.height * module, inset);
  }
  for (const auto& h : symbol.hexagons) {
    const double radius = h.diameter * module / 2;
    for (int i = 0; i < 6; ++i) {
      const double angle = kPi / 3 * i + kPi / 6;
      const double px = h.x * module + radius * std::cos(angle);
      const double py = h.y * module + radius * std::sin(angle);
      i == 0 ? cr.MoveTo(px, py) : cr.LineTo(px, py);
    }
    cr.ClosePath();
  }
  cr.Fill();
  for (const auto& c : symbol.circles) {
    if (c.background) cr.SetSourceRgb(1, 1, 1);
    cr.NewSubPath();
    cr.Arc(c.x * module, c.y * module, c.diameter * module / 2, 0, 2 * kPi);
    if (c.width > 0) {
      cr.SetLineWidth(c.width * module);
      cr.Stroke();
    } else {
      cr.Fill();
    }
    SetSourceColor(cr, b.colorBar);
  }
}

// A one-dimensional symbol: one unit per module times the zoom, bars over the box's breadth less
// the printed digits.
void DrawBars(Canvas& cr, TextContext& texts, const PreparedObject& object, double breadth,
              const RenderOptions& options) {
  const View& v = object.view;
  const report::BarcodeSymbol& symbol = *object.barcode;
  const report::BarcodeProps& b = v.barcode;
  const double ppu = options.pixelsPerUnit;
  const bool addOn = b.barType == "bcCodeUPC_Supp2" || b.barType == "bcCodeUPC_Supp5";
  const report::BarcodeTextSettings& settings = addOn ? b.supSettings : b.textSettings;
  const report::Font& font = settings.font.value_or(v.font);
  double textHeight = 0;
  if (b.showText) textHeight = std::min(breadth / 2, texts.LineHeight(font));
  const double barHeight = breadth - textHeight;
  // Bars under a text above them.
  const double barTop = settings.top ? textHeight : 0;
  const double start = ppu > 0 ? ShiftToWholePixel(cr, options, 0, 0, true) : 0;
  const ModuleEdges edge(symbol, std::max(b.zoom, 0.01), ppu, start);
  const double module = edge.Unit();
  // EAN/UPC guard bars run on into the digits, by the symbology's guard descent.
  const double guard = settings.top ? 0 : std::min(symbol.guardDescent * module, textHeight);
  const double inset = EdgeInset(cr, ppu);
  for (const auto& r : symbol.rects) {
    const double y = barTop + r.y / symbol.height * barHeight;
    const double height = r.height / symbol.height * barHeight + (r.guard ? guard : 0);
    const double left = edge(r.x);
    AddModuleRect(cr, left, y, edge(r.x + r.width) - left, height, inset);
  }
  cr.Fill();
  if (b.showText) {
    View text;
    text.top = settings.top ? 0 : barHeight;
    text.height = textHeight;
    text.font = font;
    text.memo.gapX = text.memo.gapY = 0;
    text.memo.wordWrap = false;
    // Whole and at its size, however short whole dots make the bars.
    text.memo.clipped = false;
    if (symbol.texts.empty()) {
      text.left = start;
      text.width = edge(symbol.width) - start;
      text.memo.hAlign = report::HAlign::Center;
      texts.DrawText(text, object.text);
    }
    for (const auto& t : symbol.texts) {
      // A box as wide as the symbol on the side the text runs to, aligned at its x.
      const double x = edge(t.x), span = edge(symbol.width) - start;
      static constexpr report::HAlign kAligns[] = {report::HAlign::Center, report::HAlign::Left,
                                                   report::HAlign::Right};
      text.memo.hAlign = kAligns[std::clamp(t.align, 0, 2)];
      text.memo.vAlign = report::VAlign::Bottom;  // smaller digits on the same baseline
      text.left = t.align == 0 ? x - span / 2 : t.align == 1 ? x : x - span;
      text.width = span;
      text.font.height = font.height * t.scale;
      texts.DrawText(text, t.text);
    }
  }
}

}  // namespace

void DrawBarcode(Canvas& cr, TextContext& texts, const PreparedObject& object,
                 const RenderOptions& options) {
  if (!object.barcode) return;
  const report::BarcodeProps& b = object.view.barcode;
  cr.Save();
  const auto [length, breadth] = Rotate(cr, object.view, (b.rotation % 360 + 360) % 360);
  SetSourceColor(cr, b.colorBar);
  if (object.barcode->twoDimensional) {
    DrawSymbol2D(cr, *object.barcode, b, length, breadth, options);
  } else {
    DrawBars(cr, texts, object, breadth, options);
  }
  cr.Restore();
}

}  // namespace quenlap::render
