/*
 * Fills a view's box with a two-colour gradient made as a cairo pattern. The first switch builds
 * the pattern's geometry for the style: linear for the horizontal and vertical styles, a radial
 * one stretched to the box for elliptic, and a mesh of four triangles for rectangle; the second
 * adds colour stops for the linear styles, the end colour in the middle for the centred ones. The
 * fill runs between save and restore, so the caller's source comes back afterwards.
 */
#include "render/Gradient.h"

#include <algorithm>
#include <cmath>

#include "rtl/Handles.h"

namespace quenlap::render {

namespace {

// A colour's channels, 0 to 1; "no colour" is white, the paper's.
struct Rgb {
  double r, g, b;
};
Rgb Channels(const report::Color& c) {
  if (c.none) return {1, 1, 1};
  // Unpacks 0xRRGGBB; e.g. 0xFF8000 gives 1, about 0.5, and 0.
  return {((c.rgb >> 16) & 0xFF) / 255.0, ((c.rgb >> 8) & 0xFF) / 255.0, (c.rgb & 0xFF) / 255.0};
}

void AddStop(cairo_pattern_t* p, double offset, const Rgb& c) {
  cairo_pattern_add_color_stop_rgb(p, offset, c.r, c.g, c.b);
}

void SetCorner(cairo_pattern_t* p, unsigned corner, const Rgb& c) {
  cairo_mesh_pattern_set_corner_color_rgb(p, corner, c.r, c.g, c.b);
}

}  // namespace

void DrawGradient(Canvas& canvas, const report::View& v) {
  cairo_t* cr = canvas.Cairo();
  // Without a cairo context the gradient is not drawn.
  if (!cr) return;
  const double l = v.left, t = v.top, r = v.left + v.width, b = v.top + v.height;
  const double cx = (l + r) / 2, cy = (t + b) / 2;
  const Rgb begin = Channels(v.gradient.begin), end = Channels(v.gradient.end);
  rtl::UniquePattern pattern;
  switch (v.gradient.style) {
    case report::GradientStyle::Horizontal:
    case report::GradientStyle::HorizCenter:
      pattern.reset(cairo_pattern_create_linear(l, t, r, t));
      break;
    case report::GradientStyle::Vertical:
    case report::GradientStyle::VertCenter:
      pattern.reset(cairo_pattern_create_linear(l, t, l, b));
      break;
    case report::GradientStyle::Elliptic: {
      // Circles in a space where the box is a square, so they become ellipses of its shape;
      // the end colour at the centre, the begin colour at the corners.
      pattern.reset(cairo_pattern_create_radial(0, 0, 0, 0, 0, std::sqrt(2.0)));
      cairo_matrix_t m;
      cairo_matrix_init_translate(&m, cx, cy);
      cairo_matrix_scale(&m, std::max(v.width / 2, 0.01), std::max(v.height / 2, 0.01));
      // A pattern matrix maps user space into pattern space, hence the inverse of the
      // centre-and-scale map; the 0.01 floor keeps it invertible for a flat box.
      cairo_matrix_invert(&m);
      cairo_pattern_set_matrix(pattern.get(), &m);
      AddStop(pattern.get(), 0, end);
      AddStop(pattern.get(), 1, begin);
      break;
    }
    case report::GradientStyle::Rectangle: {
      // Four triangles from the centre to the sides: rectangles of one colour around the centre.
      pattern.reset(cairo_pattern_create_mesh());
      const double corners[5][2] = {{l, t}, {r, t}, {r, b}, {l, b}, {l, t}};
      for (int side = 0; side < 4; ++side) {
        cairo_mesh_pattern_begin_patch(pattern.get());
        cairo_mesh_pattern_move_to(pattern.get(), cx, cy);
        cairo_mesh_pattern_line_to(pattern.get(), corners[side][0], corners[side][1]);
        cairo_mesh_pattern_line_to(pattern.get(), corners[side + 1][0], corners[side + 1][1]);
        cairo_mesh_pattern_line_to(pattern.get(), cx, cy);
        // Corner colours follow the patch path's order: the centre gets the end colour, the two
        // box corners the begin colour, and the closing point, again the centre, the end colour.
        SetCorner(pattern.get(), 0, end);
        SetCorner(pattern.get(), 1, begin);
        SetCorner(pattern.get(), 2, begin);
        SetCorner(pattern.get(), 3, end);
        cairo_mesh_pattern_end_patch(pattern.get());
      }
      break;
    }
  }
  switch (v.gradient.style) {
    case report::GradientStyle::Horizontal:
    case report::GradientStyle::Vertical:
      AddStop(pattern.get(), 0, begin);
      AddStop(pattern.get(), 1, end);
      break;
    case report::GradientStyle::HorizCenter:
    case report::GradientStyle::VertCenter:
      AddStop(pattern.get(), 0, begin);
      AddStop(pattern.get(), 0.5, end);
      AddStop(pattern.get(), 1, begin);
      break;
    // Elliptic and rectangle patterns already carry their colours.
    default:
      break;
  }
  cairo_save(cr);
  cairo_set_source(cr, pattern.get());
  cairo_rectangle(cr, l, t, v.width, v.height);
  cairo_fill(cr);
  cairo_restore(cr);
}

}  // namespace quenlap::render
