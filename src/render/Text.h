// Text objects: font, word wrap, alignment, line spacing, insets, rotation and clipping, by pango.
#pragma once

#include <cairo.h>

#include <string>

#include "report/Model.h"

namespace quenlap::render {

// Draws `text` in the box of `view` by its font and text settings.
void DrawText(cairo_t* cr, const report::View& view, const std::string& text);

// The height of one line of text in `font`, in the user units of `cr`.
double TextLineHeight(cairo_t* cr, const report::Font& font);

}  // namespace quenlap::render
