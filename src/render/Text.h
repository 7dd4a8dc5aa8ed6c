// Text objects: font, word wrap, alignment, line spacing, insets, rotation and clipping, by pango.
#pragma once

#include <cairo.h>
#include <pango/pango.h>

#include <string>

#include "render/Handles.h"
#include "report/Model.h"

namespace quenlap::render {

void SetSourceColor(cairo_t* cr, const report::Color& color);

// One pango context for all the text drawn on one cairo context: making a context per text
// object costs more than laying the text out.
class TextContext {
 public:
  explicit TextContext(cairo_t* cr);
  // Draws `text` in the box of `view` by its font and text settings.
  void DrawText(const report::View& view, const std::string& text);
  // The height of one line of text in `font`, in user units.
  double LineHeight(const report::Font& font);

 private:
  UniqueLayout MakeLayout(const report::Font& font);
  cairo_t* cr_;
  std::unique_ptr<PangoContext, GObjectDeleter> context_;
};

}  // namespace quenlap::render
