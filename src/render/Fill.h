// A box's fill: its colour, and for a hatched fill the lines over it.
#pragma once

#include <cairo.h>

#include "render/Canvas.h"
#include "report/Model.h"

namespace quenlap::render {

// Fills the current path as `view` says, keeping the path.
void FillPath(Canvas& cr, const report::View& view);

}  // namespace quenlap::render
