/*
 * Implements the CairoCanvas members that need more than a single forwarding call: the raster
 * test, smoothed image painting, and placing Pango text at a point.
 */
#include "render/Canvas.h"

#include <pango/pangocairo.h>

namespace quenlap::render {

bool CairoCanvas::IsImage() const {
  return cairo_surface_get_type(cairo_get_target(cr_)) == CAIRO_SURFACE_TYPE_IMAGE;
}

void CairoCanvas::PaintImage(cairo_surface_t* image) {
  cairo_set_source_surface(cr_, image, 0, 0);
  cairo_pattern_set_filter(cairo_get_source(cr_), CAIRO_FILTER_GOOD);
  cairo_paint(cr_);
}

void CairoCanvas::ShowLayout(PangoLayout* layout, double x, double y) {
  // Pango draws from the current point, so this move sets where the layout's corner or the line's
  // baseline lands.
  cairo_move_to(cr_, x, y);
  pango_cairo_show_layout(cr_, layout);
}

void CairoCanvas::ShowLayoutLine(PangoLayoutLine* line, double x, double y) {
  cairo_move_to(cr_, x, y);
  pango_cairo_show_layout_line(cr_, line);
}

}  // namespace quenlap::render
