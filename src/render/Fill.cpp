#include "render/Fill.h"

#include "render/Text.h"
#include "rtl/Handles.h"

namespace quenlap::render {

namespace {

using report::FillStyle;

// A hatch brush repeats every 8 pixels of a 96-dpi screen: 8 units, whatever the output's
// resolution. Lines are one unit wide.
constexpr double kTile = 8;

void Rule(cairo_t* cr, double x1, double y1, double x2, double y2) {
  cairo_move_to(cr, x1, y1);
  cairo_line_to(cr, x2, y2);
}

// One tile of the hatch's lines; the pattern repeats it from the page's corner, so that the
// lines of boxes side by side meet.
rtl::UniquePattern HatchPattern(FillStyle style, const report::Color& color) {
  const cairo_rectangle_t extents{0, 0, kTile, kTile};
  const rtl::UniqueSurface tile(
      cairo_recording_surface_create(CAIRO_CONTENT_COLOR_ALPHA, &extents));
  const rtl::UniqueCairo cr(cairo_create(tile.get()));
  SetSourceColor(cr.get(), color);
  cairo_set_line_width(cr.get(), 1);
  const double mid = kTile / 2 + 0.5;  // on a pixel's middle at 96 dpi, not between two
  if (style == FillStyle::Horizontal || style == FillStyle::Cross) {
    Rule(cr.get(), 0, mid, kTile, mid);
  }
  if (style == FillStyle::Vertical || style == FillStyle::Cross) {
    Rule(cr.get(), mid, 0, mid, kTile);
  }
  // Diagonals run through the tile and its neighbours' corners, which the tile cuts off.
  for (const double shift : {-kTile, 0.0, kTile}) {
    if (style == FillStyle::FDiagonal || style == FillStyle::DiagCross) {
      Rule(cr.get(), shift, 0, shift + kTile, kTile);  // down to the right
    }
    if (style == FillStyle::BDiagonal || style == FillStyle::DiagCross) {
      Rule(cr.get(), shift, kTile, shift + kTile, 0);  // up to the right
    }
  }
  cairo_stroke(cr.get());
  rtl::UniquePattern pattern(cairo_pattern_create_for_surface(tile.get()));
  cairo_pattern_set_extend(pattern.get(), CAIRO_EXTEND_REPEAT);
  return pattern;
}

}  // namespace

void FillPath(Canvas& canvas, const report::View& view) {
  if (!view.fill.none) {
    SetSourceColor(canvas, view.fill);
    canvas.FillPreserve();
  }
  const bool glass = !view.fill.none && view.glassBlend > 0;
  const bool hatched =
      view.fillStyle != FillStyle::Solid && view.fillStyle != FillStyle::Clear && !view.hatch.none;
  if (!glass && !hatched) return;
  cairo_t* cr = canvas.Cairo();
  if (!cr) return;
  if (glass) {
    // The glass's shine: white laid over the upper half.
    double x1, y1, x2, y2;
    cairo_fill_extents(cr, &x1, &y1, &x2, &y2);
    const rtl::UniquePath path(cairo_copy_path(cr));
    cairo_save(cr);
    cairo_clip_preserve(cr);
    cairo_new_path(cr);
    cairo_rectangle(cr, x1, y1, x2 - x1, (y2 - y1) / 2);
    cairo_set_source_rgba(cr, 1, 1, 1, view.glassBlend);
    cairo_fill(cr);
    cairo_restore(cr);
    cairo_append_path(cr, path.get());
  }
  if (!hatched) return;
  const rtl::UniquePattern pattern = HatchPattern(view.fillStyle, view.hatch);
  cairo_set_source(cr, pattern.get());
  cairo_fill_preserve(cr);
}

}  // namespace quenlap::render
