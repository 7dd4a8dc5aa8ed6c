// Gradient objects: the box filled from one colour to another.
#pragma once

#include <cairo.h>

#include "report/Model.h"

namespace quenlap::render {

void DrawGradient(cairo_t* cr, const report::View& view);

}  // namespace quenlap::render
