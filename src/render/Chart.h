// Charts drawn as vectors: a title, then bars, lines, areas and points over a value axis with
// the points' labels under it, or one pie with a legend of its slices.
#pragma once

#include <cairo.h>

#include "render/Text.h"
#include "report/Model.h"

namespace quenlap::render {

// Draws the prepared chart of `view` inside its box, texts in its font.
void DrawChart(Canvas& cr, TextContext& texts, const report::View& view);

}  // namespace quenlap::render
