// Barcodes as their objects describe them: one-dimensional bars on whole dots of the device, or
// two-dimensional symbols of square modules.
#pragma once

#include <cairo.h>

#include "render/Renderer.h"
#include "render/Text.h"
#include "report/PreparedPage.h"

namespace quenlap::render {

// Draws `object`'s barcode in its box, turned as the object says.
void DrawBarcode(Canvas& cr, TextContext& texts, const report::PreparedObject& object,
                 const RenderOptions& options);

}  // namespace quenlap::render
