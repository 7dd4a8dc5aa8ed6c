// Gradient objects: the box filled from one colour to another.
#pragma once

#include <cairo.h>

#include "render/Canvas.h"
#include "report/Model.h"

namespace quenlap::render {

void DrawGradient(Canvas& cr, const report::View& view);

}  // namespace quenlap::render
