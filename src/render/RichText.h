// Rich text objects: paragraphs of runs, each run in its own font, size, style and colour.
#pragma once

#include <cairo.h>

#include "render/Text.h"
#include "report/Model.h"

namespace quenlap::render {

// Draws `view`'s paragraphs one below the other inside its box, less its insets, each wrapped to
// the box's width and aligned as the paragraph says; clipped at the box.
void DrawRichText(Canvas& cr, TextContext& texts, const report::View& view);

// The height the paragraphs take in `view`'s width, insets included.
double RichTextHeight(TextContext& texts, const report::View& view);

}  // namespace quenlap::render
