// Draws prepared pages with cairo and pango onto any surface: PDF, PNG, SVG or a printer.
#pragma once

#include <cairo.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "render/Canvas.h"
#include "render/PictureCache.h"
#include "report/PreparedPage.h"
#include "rtl/Handles.h"
#include "rtl/Status.h"
#include "rtl/Units.h"

namespace quenlap::render {

struct RenderOptions {
  // Device pixels per report unit on a raster device (a PNG, a label printer): barcode modules
  // then start and end on whole pixels, so narrow and wide elements keep their ratio. 0: vector.
  double pixelsPerUnit = 0;
  // Where the device's first dot lies from the paper's top-left corner: a printer's dots start at
  // the corner of the area it can print, not of the paper.
  rtl::Length dotsLeft, dotsTop;
  // What texts print for the copy name on this copy.
  std::string copyName;
  // Pictures decoded for the whole page set; null: decoded for this page alone.
  PictureCache* pictures = nullptr;
};

// Draws `page` onto `cr`, whose user space must be report units (1/96 inch) from the paper's
// top-left corner. Leaves `cr`'s state as it found it.
void DrawPage(cairo_t* cr, const report::PreparedPage& page, const RenderOptions& options = {});
void DrawPage(Canvas& canvas, const report::PreparedPage& page, const RenderOptions& options = {});

// One page of a vector document (PDF, PostScript): the label's page, where it lies on the document
// page, and how it is drawn.
struct DocumentPage {
  const report::PreparedPage* page = nullptr;
  rtl::Length width, height;  // the document page
  rtl::Length left, top;      // the label's top-left corner on it
  bool turned = false;        // the label's top along the document page's left edge
  RenderOptions options;
};

// Draws `count` pages onto the vector surface behind `cr`, one document page each, as `next(i)`
// describes page i. `next` answering nothing stops the document there (a cancelled job): false.
bool DrawDocument(cairo_t* cr, std::size_t count,
                  const std::function<std::optional<DocumentPage>(std::size_t)>& next);

// A PDF document, and whether it could be drawn.
struct PdfFile {
  rtl::Status status = rtl::Status::Done();
  std::string bytes;
};

// The PDF of `count` pages as `next(i)` describes page i: our own PDF writer's, or cairo's where
// ours leaves the drawing to it. Nothing when `next` answers nothing (a cancelled job).
std::optional<PdfFile> WritePdfDocument(
    std::size_t count, const std::function<std::optional<DocumentPage>(std::size_t)>& next);

// Output files, as copy `copyName` of the label. What was left out of the drawing (a picture too
// large) goes to `problems` when given.
rtl::Status WritePdf(const std::vector<report::PreparedPage>& pages, const std::string& path,
                     const std::string& copyName = "",
                     std::vector<std::string>* problems = nullptr);
rtl::Status WriteSvg(const report::PreparedPage& page, const std::string& path,
                     const std::string& copyName = "",
                     std::vector<std::string>* problems = nullptr);
// Refuses a page of more than kMaxPngPixels at `dpi`.
inline constexpr double kMaxPngPixels = 100e6;
rtl::Status WritePng(const report::PreparedPage& page, const std::string& path, double dpi,
                     const std::string& copyName = "",
                     std::vector<std::string>* problems = nullptr);

}  // namespace quenlap::render
