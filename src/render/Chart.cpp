/*
 * Draws a chart's prepared series through the shared Canvas and TextContext. DrawChart clips to
 * the view's box, takes off padding and an optional bold title, then picks one layout: the first
 * pie series found is drawn alone with a slice legend; otherwise any HorizBar series turns the
 * chart to horizontal bars; otherwise bars, lines, areas and points share a vertical value axis.
 * Charts without a pie first reserve a series legend line at the bottom. Every text goes through
 * Label, which builds a one-line, unwrapped, gapless View in the chart's font so that TextContext
 * places and clips it.
 */
#include "render/Chart.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "report/Chart.h"

namespace quenlap::render {

namespace {

using report::ChartPoint;
using report::ChartProps;
using report::ChartSeries;
using report::ChartSeriesKind;
using report::Color;
using report::View;

constexpr double kPi = 3.14159265358979323846;
constexpr double kPad = 4;  // units between the box, the title, the axes and the legend

// Clear colours that stay apart in print, for series (and pie slices) without their own.
constexpr std::uint32_t kPalette[] = {0x4472C4, 0xED7D31, 0x70AD47, 0xFFC000, 0x7030A0,
                                      0x5B9BD5, 0xC00000, 0x264478, 0x9E480E, 0x636363};

// Wraps around the palette, so the series or slice at index 10 gets the first colour again.
Color PaletteColor(std::size_t i) {
  return Color::Rgb(kPalette[i % std::size(kPalette)]);
}

// A rectangle as its top-left corner and size, in the view's units; sizes can fall below zero
// after subtractions, which callers test.
struct Box {
  double left, top, width, height;
};

// A text in one line inside `box`, clipped to it.
void Label(TextContext& texts, const View& chart, const Box& box, const std::string& text,
           report::HAlign align, report::VAlign valign = report::VAlign::Center) {
  // Empty text or a box with no room draws nothing, so callers may pass boxes squeezed to nothing.
  if (text.empty() || box.width <= 0 || box.height <= 0) return;
  View v;
  v.font = chart.font;
  v.left = box.left;
  v.top = box.top;
  v.width = box.width;
  v.height = box.height;
  v.memo.hAlign = align;
  v.memo.vAlign = valign;
  // No wrapping and zero gaps keep the text on one line flush with the box, which the callers'
  // width sums rely on.
  v.memo.wordWrap = false;
  v.memo.gapX = v.memo.gapY = 0;
  texts.DrawText(v, text);
}

// Measures with the same font, gaps and wrapping as Label, so a box sized from this width holds
// the drawn text.
double LabelWidth(TextContext& texts, const View& chart, const std::string& text) {
  View v;
  v.font = chart.font;
  v.memo.gapX = v.memo.gapY = 0;
  v.memo.wordWrap = false;
  return texts.TextWidth(v, text);
}

void Swatch(Canvas& cr, const Color& color, double x, double y, double size) {
  SetSourceColor(cr, color);
  cr.Rectangle(x, y, size, size);
  cr.Fill();
}

void DrawPie(Canvas& cr, TextContext& texts, const View& v, const ChartSeries& s, Box area,
             bool legend) {
  double total = 0;
  // Negative values count as zero, here and in each slice's sweep.
  for (const ChartPoint& p : s.points) total += std::max(p.value, 0.0);
  // Written as a negated test so that a NaN total also returns; with nothing positive, no pie is
  // drawn.
  if (!(total > 0)) return;
  const double line = texts.LineHeight(v.font);
  // The legend right of the pie: a swatch and the label of each slice.
  double legendWidth = 0;
  for (const ChartPoint& p : s.points)
    legendWidth = std::max(legendWidth, LabelWidth(texts, v, p.label));
  legendWidth = legend ? std::min(legendWidth + line + kPad, area.width * 0.45) : -kPad;
  const double pieWidth = area.width - legendWidth - kPad;
  // The pie fits the smaller of its width and the area's height, and the radius never goes below
  // zero.
  const double radius = std::max(0.0, std::min(pieWidth, area.height) / 2);
  const double cx = area.left + pieWidth / 2, cy = area.top + area.height / 2;
  double angle = -kPi / 2;  // from twelve o'clock, clockwise
  for (std::size_t i = 0; i < s.points.size(); ++i) {
    // Each slice sweeps its share of a full turn; values 1 and 3 sweep a quarter and three
    // quarters.
    const double sweep = std::max(s.points[i].value, 0.0) / total * 2 * kPi;
    cr.MoveTo(cx, cy);
    cr.Arc(cx, cy, radius, angle, angle + sweep);
    cr.ClosePath();
    SetSourceColor(cr, PaletteColor(i));
    // Keeping the path lets the same wedge be outlined in white, which parts neighbouring slices.
    cr.FillPreserve();
    cr.SetSourceRgb(1, 1, 1);
    cr.SetLineWidth(0.75);
    cr.Stroke();
    angle += sweep;
  }
  if (!legend) return;
  const double left = area.left + area.width - legendWidth;
  // The legend is centred vertically, or starts at the top when its lines are taller than the
  // area.
  double y =
      area.top + std::max(0.0, (area.height - line * static_cast<double>(s.points.size())) / 2);
  // Entries stop at the first line that would pass the area's bottom; the 0.01 absorbs rounding.
  for (std::size_t i = 0; i < s.points.size() && y + line <= area.top + area.height + 0.01; ++i) {
    // A swatch 60% of a line high, 20% down, sits centred in its line.
    Swatch(cr, PaletteColor(i), left, y + line * 0.2, line * 0.6);
    Label(texts, v, {left + line, y, legendWidth - line, line}, s.points[i].label,
          report::HAlign::Left);
    y += line;
  }
}

// Bars side by side per label, lines, areas and points over a value axis.
void DrawAxes(Canvas& cr, TextContext& texts, const View& v, const ChartProps& c, Box area) {
  // One pass finds the longest non-pie series, whose labels go under the plot, and counts the bar
  // series that will share each slot.
  std::size_t count = 0;
  const ChartSeries* labelled = nullptr;
  std::size_t bars = 0;
  for (const ChartSeries& s : c.series) {
    if (s.kind == ChartSeriesKind::Pie) continue;
    if (s.points.size() > count) {
      count = s.points.size();
      labelled = &s;
    }
    if (s.kind == ChartSeriesKind::Bar) ++bars;
  }
  if (count == 0) return;
  const double line = texts.LineHeight(v.font);
  double tickWidth = 0;
  for (const std::string& t : c.tickTexts) tickWidth = std::max(tickWidth, LabelWidth(texts, v, t));
  // Room on the left for the widest tick text, half a line on top so the highest tick label is not
  // cut, and a line plus padding below for the point labels.
  const Box plot{area.left + tickWidth + kPad, area.top + line / 2, area.width - tickWidth - kPad,
                 area.height - line * 1.5 - kPad};
  if (plot.width <= 0 || plot.height <= 0) return;
  const report::ChartScale& scale = c.scale;
  // Puts scale.high at the plot's top and scale.low at its bottom; e.g. low 0, high 100, top 10,
  // height 200: value 25 lands at y 160.
  const auto yOf = [&](double value) {
    return plot.top + plot.height * (scale.high - value) / (scale.high - scale.low);
  };
  // Value labels and grid lines.
  cr.SetLineWidth(0.5);
  for (std::size_t i = 0; i < c.tickTexts.size(); ++i) {
    // Tick i stands at low plus i steps, so the tick texts run upward from the scale's low end.
    const double y = yOf(scale.low + static_cast<double>(i) * scale.step);
    Label(texts, v, {area.left, y - line / 2, tickWidth, line}, c.tickTexts[i],
          report::HAlign::Right);
    cr.SetSourceRgb(0.85, 0.85, 0.85);
    cr.MoveTo(plot.left, y);
    cr.LineTo(plot.left + plot.width, y);
    cr.Stroke();
  }
  // Each point index gets an equal slot across the plot.
  const double slot = plot.width / static_cast<double>(count);
  // Bars and areas grow from the y of value zero, so negative values reach downward from it.
  const double zero = yOf(0);
  std::size_t bar = 0;
  for (std::size_t si = 0; si < c.series.size(); ++si) {
    const ChartSeries& s = c.series[si];
    // An uncoloured series takes the palette colour of its index among all series, whatever kinds
    // come before it.
    const Color color = s.color.none ? PaletteColor(si) : s.color;
    const std::size_t n = s.points.size();
    if (s.kind == ChartSeriesKind::Bar) {
      // The bar series share 70% of a slot, with 15% free each side, and `bar` counts the bar
      // series already drawn so each takes its own place. E.g. slot 40, two bar series: bars 14
      // wide at 6 and 20 into the slot.
      const double width = slot * 0.7 / static_cast<double>(bars);
      for (std::size_t i = 0; i < n; ++i) {
        const double x =
            plot.left + slot * (static_cast<double>(i) + 0.15) + width * static_cast<double>(bar);
        const double y = yOf(s.points[i].value);
        SetSourceColor(cr, s.colorEachPoint ? PaletteColor(i) : color);
        // The smaller y and the absolute difference give a positive height whether the value lies
        // above or below zero.
        cr.Rectangle(x, std::min(y, zero), width, std::abs(zero - y));
        cr.Fill();
      }
      ++bar;
      continue;
    }
    // Empty series are skipped too, since the path below starts at the first point.
    if (s.kind == ChartSeriesKind::Pie || n == 0) continue;
    const auto xOf = [&](std::size_t i) {
      // Points sit mid-slot, which is also the middle of the bar group spanning 15% to 85%.
      return plot.left + slot * (static_cast<double>(i) + 0.5);
    };
    SetSourceColor(cr, color);
    if (s.kind == ChartSeriesKind::Point) {
      for (std::size_t i = 0; i < n; ++i) {
        // Squares of 4 units centred on each value, all filled in one call.
        cr.Rectangle(xOf(i) - 2, yOf(s.points[i].value) - 2, 4, 4);
      }
      cr.Fill();
      continue;
    }
    cr.MoveTo(xOf(0), yOf(s.points[0].value));
    for (std::size_t i = 1; i < n; ++i) cr.LineTo(xOf(i), yOf(s.points[i].value));
    if (s.kind == ChartSeriesKind::Area) {
      // An area closes its line down to the zero line and back, filling between the values and
      // zero.
      cr.LineTo(xOf(n - 1), zero);
      cr.LineTo(xOf(0), zero);
      cr.ClosePath();
      cr.Fill();
    } else {
      cr.SetLineWidth(2);
      cr.SetLineJoin(CAIRO_LINE_JOIN_ROUND);
      cr.Stroke();
    }
  }
  // The axes over what they bound, and the labels under the plot.
  cr.SetSourceRgb(0, 0, 0);
  cr.SetLineWidth(0.75);
  cr.MoveTo(plot.left, plot.top);
  cr.LineTo(plot.left, plot.top + plot.height);
  cr.MoveTo(plot.left, zero);
  cr.LineTo(plot.left + plot.width, zero);
  cr.Stroke();
  // `labelled` is set whenever count is nonzero, which the early return above guarantees; each
  // label is centred in its slot and clipped to it.
  for (std::size_t i = 0; i < labelled->points.size(); ++i) {
    Label(
        texts, v,
        {plot.left + slot * static_cast<double>(i), plot.top + plot.height + kPad / 2, slot, line},
        labelled->points[i].label, report::HAlign::Center, report::VAlign::Top);
  }
}

// Bars lying along a value axis at the bottom, a line per label from the top down.
void DrawHorizBars(Canvas& cr, TextContext& texts, const View& v, const ChartProps& c, Box area) {
  // Only HorizBar series are counted and drawn by this layout.
  std::size_t count = 0, bars = 0;
  const ChartSeries* labelled = nullptr;
  for (const ChartSeries& s : c.series) {
    if (s.kind != ChartSeriesKind::HorizBar) continue;
    if (s.points.size() > count) {
      count = s.points.size();
      labelled = &s;
    }
    ++bars;
  }
  if (count == 0) return;
  const double line = texts.LineHeight(v.font);
  double labelWidth = 0;
  for (const ChartPoint& p : labelled->points) {
    labelWidth = std::max(labelWidth, LabelWidth(texts, v, p.label));
  }
  // Label text may take at most 40% of the width.
  labelWidth = std::min(labelWidth, area.width * 0.4);
  // Room right of the plot for half the last value label.
  const double lastTick = c.tickTexts.empty() ? 0 : LabelWidth(texts, v, c.tickTexts.back()) / 2;
  const Box plot{area.left + labelWidth + kPad, area.top, area.width - labelWidth - kPad - lastTick,
                 area.height - line - kPad};
  if (plot.width <= 0 || plot.height <= 0) return;
  const report::ChartScale& scale = c.scale;
  // Puts scale.low at the plot's left and scale.high at its right.
  const auto xOf = [&](double value) {
    return plot.left + plot.width * (value - scale.low) / (scale.high - scale.low);
  };
  cr.SetLineWidth(0.5);
  for (std::size_t i = 0; i < c.tickTexts.size(); ++i) {
    const double x = xOf(scale.low + static_cast<double>(i) * scale.step);
    // Each tick text gets a box 2 units wider than itself, centred on its grid line.
    const double w = LabelWidth(texts, v, c.tickTexts[i]) + 2;
    Label(texts, v, {x - w / 2, plot.top + plot.height + kPad, w, line}, c.tickTexts[i],
          report::HAlign::Center);
    cr.SetSourceRgb(0.85, 0.85, 0.85);
    cr.MoveTo(x, plot.top);
    cr.LineTo(x, plot.top + plot.height);
    cr.Stroke();
  }
  // Each point index gets an equal band of the plot's height, from the top down.
  const double slot = plot.height / static_cast<double>(count);
  const double zero = xOf(0);
  std::size_t bar = 0;
  for (std::size_t si = 0; si < c.series.size(); ++si) {
    const ChartSeries& s = c.series[si];
    if (s.kind != ChartSeriesKind::HorizBar) continue;
    const Color color = s.color.none ? PaletteColor(si) : s.color;
    // As in DrawAxes, the bar series share 70% of a band, `bar` picking each one's place.
    const double height = slot * 0.7 / static_cast<double>(bars);
    for (std::size_t i = 0; i < s.points.size(); ++i) {
      const double y =
          plot.top + slot * (static_cast<double>(i) + 0.15) + height * static_cast<double>(bar);
      const double x = xOf(s.points[i].value);
      SetSourceColor(cr, s.colorEachPoint ? PaletteColor(i) : color);
      // The smaller x and the absolute difference give a positive width on either side of zero.
      cr.Rectangle(std::min(x, zero), y, std::abs(x - zero), height);
      cr.Fill();
    }
    ++bar;
  }
  cr.SetSourceRgb(0, 0, 0);
  cr.SetLineWidth(0.75);
  // The category axis stands at value zero; the value axis runs along the plot's bottom.
  cr.MoveTo(zero, plot.top);
  cr.LineTo(zero, plot.top + plot.height);
  cr.MoveTo(plot.left, plot.top + plot.height);
  cr.LineTo(plot.left + plot.width, plot.top + plot.height);
  cr.Stroke();
  for (std::size_t i = 0; i < labelled->points.size(); ++i) {
    // Labels are right-aligned left of the plot, each centred in its band.
    Label(texts, v, {area.left, plot.top + slot * static_cast<double>(i), labelWidth, slot},
          labelled->points[i].label, report::HAlign::Right);
  }
}

// A line under the chart naming its series by colour, when there are several; returns its
// height.
double SeriesLegend(Canvas& cr, TextContext& texts, const View& v, const ChartProps& c,
                    const Box& area) {
  // Off, or with fewer than two series, the legend takes no height from the plot.
  if (!c.legend || c.series.size() < 2) return 0;
  const double line = texts.LineHeight(v.font);
  const double top = area.top + area.height - line;
  double x = area.left;
  for (std::size_t i = 0; i < c.series.size(); ++i) {
    const ChartSeries& s = c.series[i];
    // Untitled series are named by their position counted from 1.
    const std::string title = s.title.empty() ? "Series " + std::to_string(i + 1) : s.title;
    const double width = LabelWidth(texts, v, title);
    // Entries stop at the first that would overrun the width, so later series go unnamed.
    if (x + line + width > area.left + area.width) break;
    Swatch(cr, s.color.none ? PaletteColor(i) : s.color, x, top + line * 0.2, line * 0.6);
    Label(texts, v, {x + line, top, width + 1, line}, title, report::HAlign::Left);
    // Each entry advances by its swatch column, its text and a line-height gap.
    x += line + width + line;
  }
  // The line's height plus padding, which the caller takes off the plot area.
  return line + kPad;
}

}  // namespace

void DrawChart(Canvas& cr, TextContext& texts, const View& v) {
  // No chart, or a box no larger than twice the padding, draws nothing.
  if (!v.chart || v.width <= 2 * kPad || v.height <= 2 * kPad) return;
  const ChartProps& c = *v.chart;
  cr.Save();
  // The clip keeps overflowing marks and labels inside the box; Restore below lifts it with any
  // state the drawers changed.
  cr.Rectangle(v.left, v.top, v.width, v.height);
  cr.Clip();
  Box area{v.left + kPad, v.top + kPad, v.width - 2 * kPad, v.height - 2 * kPad};
  if (!c.title.empty()) {
    View bold = v;
    // The title is one bold line in the view's font; the area below shrinks by that line and
    // padding.
    bold.font.style |= report::kBold;
    const double line = texts.LineHeight(bold.font);
    Label(texts, bold, {area.left, area.top, area.width, line}, c.title, report::HAlign::Center);
    area.top += line + kPad;
    area.height -= line + kPad;
  }
  const auto pie = std::find_if(c.series.begin(), c.series.end(), [](const ChartSeries& s) {
    return s.kind == ChartSeriesKind::Pie;
  });
  if (area.height > 0) {
    // A pie has its own slice legend, so only other charts reserve the series legend line, before
    // their plot is laid out.
    if (pie == c.series.end()) area.height -= SeriesLegend(cr, texts, v, c, area);
    const bool horizontal = std::any_of(c.series.begin(), c.series.end(), [](const auto& s) {
      return s.kind == ChartSeriesKind::HorizBar;
    });
    if (pie != c.series.end()) {
      DrawPie(cr, texts, v, *pie, area, c.legend);
    } else if (horizontal) {
      DrawHorizBars(cr, texts, v, c, area);
    } else {
      DrawAxes(cr, texts, v, c, area);
    }
  }
  cr.Restore();
}

}  // namespace quenlap::render
