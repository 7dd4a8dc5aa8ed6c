// What the label's drawing asks of a surface: paths, colours, pictures and laid-out text. cairo
// draws them on screen, on paper, into PNG and SVG; PDF files have a writer of their own.
#pragma once

#include <cairo.h>
#include <pango/pango.h>

namespace quenlap::render {

class Canvas {
 public:
  virtual ~Canvas() = default;

  // The cairo context behind the canvas, for what only cairo draws (gradients, hatches, the glass
  // shine); null where there is none, and then the drawing is done over by cairo.
  virtual cairo_t* Cairo() = 0;
  virtual bool HasCairo() const = 0;
  // Whether the canvas is a raster whose pixels cover exactly what is drawn (no rasterizer later).
  virtual bool IsImage() const = 0;

  virtual void Save() = 0;
  virtual void Restore() = 0;
  virtual void Translate(double x, double y) = 0;
  virtual void Scale(double sx, double sy) = 0;
  virtual void Rotate(double radians) = 0;
  virtual void UserToDevice(double& x, double& y) const = 0;
  virtual void UserToDeviceDistance(double& dx, double& dy) const = 0;

  virtual void MoveTo(double x, double y) = 0;
  virtual void LineTo(double x, double y) = 0;
  virtual void Rectangle(double x, double y, double w, double h) = 0;
  // Clockwise (on a page whose y runs down) from angle a1 to a2, as cairo_arc.
  virtual void Arc(double xc, double yc, double r, double a1, double a2) = 0;
  virtual void ClosePath() = 0;
  virtual void NewPath() = 0;
  virtual void NewSubPath() = 0;

  virtual void SetSourceRgba(double r, double g, double b, double a) = 0;
  void SetSourceRgb(double r, double g, double b) { SetSourceRgba(r, g, b, 1); }
  virtual void SetLineWidth(double width) = 0;
  virtual void SetDash(const double* dashes, int count, double offset) = 0;
  virtual void SetLineCap(cairo_line_cap_t cap) = 0;
  virtual void SetLineJoin(cairo_line_join_t join) = 0;

  virtual void Fill() = 0;
  virtual void FillPreserve() = 0;
  virtual void Stroke() = 0;
  virtual void Clip() = 0;

  // `image` with its top-left corner at the user origin, a pixel a user unit, smoothed.
  virtual void PaintImage(cairo_surface_t* image) = 0;
  // `layout` with its top-left corner at (x, y), in the source colour where its text has none.
  virtual void ShowLayout(PangoLayout* layout, double x, double y) = 0;
  // One line of a layout, its start at x and its baseline at y.
  virtual void ShowLayoutLine(PangoLayoutLine* line, double x, double y) = 0;
};

// Forwards to a cairo context.
class CairoCanvas final : public Canvas {
 public:
  explicit CairoCanvas(cairo_t* cr) : cr_(cr) {}
  cairo_t* Cairo() override { return cr_; }
  bool HasCairo() const override { return true; }
  bool IsImage() const override;

  void Save() override { cairo_save(cr_); }
  void Restore() override { cairo_restore(cr_); }
  void Translate(double x, double y) override { cairo_translate(cr_, x, y); }
  void Scale(double sx, double sy) override { cairo_scale(cr_, sx, sy); }
  void Rotate(double radians) override { cairo_rotate(cr_, radians); }
  void UserToDevice(double& x, double& y) const override { cairo_user_to_device(cr_, &x, &y); }
  void UserToDeviceDistance(double& dx, double& dy) const override {
    cairo_user_to_device_distance(cr_, &dx, &dy);
  }

  void MoveTo(double x, double y) override { cairo_move_to(cr_, x, y); }
  void LineTo(double x, double y) override { cairo_line_to(cr_, x, y); }
  void Rectangle(double x, double y, double w, double h) override {
    cairo_rectangle(cr_, x, y, w, h);
  }
  void Arc(double xc, double yc, double r, double a1, double a2) override {
    cairo_arc(cr_, xc, yc, r, a1, a2);
  }
  void ClosePath() override { cairo_close_path(cr_); }
  void NewPath() override { cairo_new_path(cr_); }
  void NewSubPath() override { cairo_new_sub_path(cr_); }

  void SetSourceRgba(double r, double g, double b, double a) override {
    cairo_set_source_rgba(cr_, r, g, b, a);
  }
  void SetLineWidth(double width) override { cairo_set_line_width(cr_, width); }
  void SetDash(const double* dashes, int count, double offset) override {
    cairo_set_dash(cr_, dashes, count, offset);
  }
  void SetLineCap(cairo_line_cap_t cap) override { cairo_set_line_cap(cr_, cap); }
  void SetLineJoin(cairo_line_join_t join) override { cairo_set_line_join(cr_, join); }

  void Fill() override { cairo_fill(cr_); }
  void FillPreserve() override { cairo_fill_preserve(cr_); }
  void Stroke() override { cairo_stroke(cr_); }
  void Clip() override { cairo_clip(cr_); }

  void PaintImage(cairo_surface_t* image) override;
  void ShowLayout(PangoLayout* layout, double x, double y) override;
  void ShowLayoutLine(PangoLayoutLine* line, double x, double y) override;

 private:
  cairo_t* cr_;
};

}  // namespace quenlap::render
