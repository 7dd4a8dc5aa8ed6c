#include "render/Renderer.h"

#include <cairo-pdf.h>
#include <cairo-ps.h>
#include <cairo-svg.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string_view>

#include "render/Barcodes.h"
#include "render/Chart.h"
#include "render/Fill.h"
#include "render/Gradient.h"
#include "render/PictureCache.h"
#include "render/RichText.h"
#include "render/Text.h"
#include "rtl/Handles.h"
#include "rtl/StrUtils.h"
#include "rtl/Units.h"

namespace quenlap::render {

namespace {

using report::FrameLine;
using report::LineStyle;
using report::PreparedObject;
using report::View;

using rtl::kPointsPerUnit;
constexpr double kPi = 3.14159265358979323846;

void SetLine(cairo_t* cr, const FrameLine& line) {
  SetSourceColor(cr, line.color);
  const double w = std::max(line.width, 0.1);
  cairo_set_line_width(cr, w);
  static constexpr double kDash[] = {3, 1}, kDot[] = {1, 1}, kDashDot[] = {3, 1, 1, 1},
                          kDashDotDot[] = {3, 1, 1, 1, 1, 1};
  auto dash = [&](const double* pattern, int n) {
    double scaled[6];
    for (int i = 0; i < n; ++i) scaled[i] = pattern[i] * w;
    cairo_set_dash(cr, scaled, n, 0);
  };
  switch (line.style) {
    case LineStyle::Dash:
      dash(kDash, 2);
      break;
    case LineStyle::Dot:
      dash(kDot, 2);
      break;
    case LineStyle::DashDot:
      dash(kDashDot, 4);
      break;
    case LineStyle::DashDotDot:
      dash(kDashDotDot, 6);
      break;
    default:
      cairo_set_dash(cr, nullptr, 0, 0);
      break;
  }
}

void StrokeLine(cairo_t* cr, const FrameLine& line, double x1, double y1, double x2, double y2) {
  if (line.color.none) return;  // "no colour" is no line, not a black one
  SetLine(cr, line);
  if (line.style == LineStyle::Double) {
    // Two thin lines, one width apart, centred on the edge.
    const double w = std::max(line.width, 0.1);
    const double dx = (y1 == y2) ? 0 : w, dy = (y1 == y2) ? w : 0;
    for (const double side : {-1.0, 1.0}) {
      cairo_move_to(cr, x1 + side * dx, y1 + side * dy);
      cairo_line_to(cr, x2 + side * dx, y2 + side * dy);
    }
  } else {
    cairo_move_to(cr, x1, y1);
    cairo_line_to(cr, x2, y2);
  }
  cairo_stroke(cr);
}

void DrawFill(cairo_t* cr, const View& v) {
  if (v.fill.none && v.fillStyle == report::FillStyle::Solid) return;
  cairo_rectangle(cr, v.left, v.top, v.width, v.height);
  FillPath(cr, v);
  cairo_new_path(cr);
}

void DrawFrame(cairo_t* cr, const View& v) {
  const double l = v.left, t = v.top, r = v.left + v.width, b = v.top + v.height;
  const auto& f = v.frame;
  if (f.typ & report::kFrameTop) StrokeLine(cr, f.top, l, t, r, t);
  if (f.typ & report::kFrameBottom) StrokeLine(cr, f.bottom, l, b, r, b);
  if (f.typ & report::kFrameLeft) StrokeLine(cr, f.left, l, t, l, b);
  if (f.typ & report::kFrameRight) StrokeLine(cr, f.right, r, t, r, b);
}

// Ruled lines under every line of text in the frame's line, from the box's top to its bottom
// whatever the text fills, as on a form.
void DrawUnderlines(cairo_t* cr, TextContext& texts, const View& v) {
  const double lineHeight = texts.LineHeight(v.font);
  const double pitch = lineHeight + v.memo.lineSpacing;
  if (!(pitch > 1)) return;
  const double bottom = v.top + v.height;
  for (double y = v.top + v.memo.gapY + lineHeight; y <= bottom; y += pitch) {
    StrokeLine(cr, v.frame.bottom, v.left, y, v.left + v.width, y);
  }
}

void DrawShape(cairo_t* cr, const View& v) {
  const double l = v.left, t = v.top, w = v.width, h = v.height;
  switch (v.shape.kind) {
    case report::ShapeKind::Rectangle:
      cairo_rectangle(cr, l, t, w, h);
      break;
    case report::ShapeKind::RoundRectangle: {
      // Corners are quarters of an ellipse of curve × 10 units across.
      const double curve = v.shape.curve > 0 ? v.shape.curve : 2;
      const double r = std::min({curve * 5, w / 2, h / 2});
      cairo_new_sub_path(cr);
      cairo_arc(cr, l + w - r, t + r, r, -kPi / 2, 0);
      cairo_arc(cr, l + w - r, t + h - r, r, 0, kPi / 2);
      cairo_arc(cr, l + r, t + h - r, r, kPi / 2, kPi);
      cairo_arc(cr, l + r, t + r, r, kPi, 3 * kPi / 2);
      cairo_close_path(cr);
      break;
    }
    case report::ShapeKind::Ellipse:
      cairo_save(cr);
      cairo_translate(cr, l + w / 2, t + h / 2);
      cairo_scale(cr, std::max(w / 2, 0.01), std::max(h / 2, 0.01));
      cairo_arc(cr, 0, 0, 1, 0, 2 * kPi);
      cairo_restore(cr);
      break;
    case report::ShapeKind::Triangle:
      cairo_move_to(cr, l + w / 2, t);
      cairo_line_to(cr, l + w, t + h);
      cairo_line_to(cr, l, t + h);
      cairo_close_path(cr);
      break;
    case report::ShapeKind::Diamond:
      cairo_move_to(cr, l + w / 2, t);
      cairo_line_to(cr, l + w, t + h / 2);
      cairo_line_to(cr, l + w / 2, t + h);
      cairo_line_to(cr, l, t + h / 2);
      cairo_close_path(cr);
      break;
    case report::ShapeKind::Diagonal1:
      cairo_move_to(cr, l, t + h);
      cairo_line_to(cr, l + w, t);
      break;
    case report::ShapeKind::Diagonal2:
      cairo_move_to(cr, l, t);
      cairo_line_to(cr, l + w, t + h);
      break;
  }
  const bool closed =
      v.shape.kind != report::ShapeKind::Diagonal1 && v.shape.kind != report::ShapeKind::Diagonal2;
  if (closed) FillPath(cr, v);
  if (v.frame.top.color.none) {
    cairo_new_path(cr);
    return;
  }
  SetLine(cr, v.frame.top);
  cairo_stroke(cr);
}

// An arrow head with its tip at (x, y), pointing away from (fromX, fromY).
void DrawArrowHead(cairo_t* cr, const View& v, double fromX, double fromY, double x, double y) {
  const double dx = x - fromX, dy = y - fromY, length = std::hypot(dx, dy);
  if (length <= 0) return;
  const double ux = dx / length, uy = dy / length;  // along the line, towards the tip
  const double back = v.line.arrowLength, side = v.line.arrowWidth;
  const double bx = x - ux * back, by = y - uy * back;
  FrameLine line = v.frame.top;
  line.style = LineStyle::Solid;  // a dotted head reads as no head
  SetLine(cr, line);
  cairo_move_to(cr, bx - uy * side, by + ux * side);
  cairo_line_to(cr, x, y);
  cairo_line_to(cr, bx + uy * side, by - ux * side);
  if (v.line.arrowSolid) {
    cairo_close_path(cr);
    cairo_fill_preserve(cr);
  }
  cairo_stroke(cr);
}

void DrawLine(cairo_t* cr, const View& v) {
  // A line runs from its top-left corner along its width or height, or corner to corner.
  double x2 = v.left + v.width, y2 = v.top + v.height;
  if (!v.line.diagonal) {
    if (std::fabs(v.width) >= std::fabs(v.height)) {
      y2 = v.top;
    } else {
      x2 = v.left;
    }
  }
  StrokeLine(cr, v.frame.top, v.left, v.top, x2, y2);
  if (v.frame.top.color.none) return;
  if (v.line.arrowStart) DrawArrowHead(cr, v, x2, y2, v.left, v.top);
  if (v.line.arrowEnd) DrawArrowHead(cr, v, v.left, v.top, x2, y2);
}

// The check box's mark in the largest square centred in its box: bold strokes inset from the
// square's edges, the line cross thin from corner to corner.
void DrawCheckBox(cairo_t* cr, const View& v) {
  const report::CheckBoxProps& c = v.checkBox;
  const report::CheckMark mark = c.checked ? c.checkStyle : c.uncheckStyle;
  const double side = std::min(v.width, v.height);
  if (mark == report::CheckMark::None || side <= 0) return;
  const double x = v.left + (v.width - side) / 2, y = v.top + (v.height - side) / 2;
  const double in = side * 0.15, out = side - in, mid = side / 2;
  cairo_save(cr);
  cairo_translate(cr, x, y);
  SetSourceColor(cr, c.checkColor);
  cairo_set_line_width(cr, std::max(side / 8, 1.0));
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  switch (mark) {
    case report::CheckMark::Cross:
      cairo_move_to(cr, in, in);
      cairo_line_to(cr, out, out);
      cairo_move_to(cr, out, in);
      cairo_line_to(cr, in, out);
      break;
    case report::CheckMark::Check:
      cairo_move_to(cr, in, mid);
      cairo_line_to(cr, side * 0.4, out);
      cairo_line_to(cr, out, in);
      break;
    case report::CheckMark::LineCross:
      cairo_set_line_width(cr, 1);
      cairo_move_to(cr, 0, 0);
      cairo_line_to(cr, side, side);
      cairo_move_to(cr, side, 0);
      cairo_line_to(cr, 0, side);
      break;
    case report::CheckMark::Plus:
      cairo_move_to(cr, in, mid);
      cairo_line_to(cr, out, mid);
      cairo_move_to(cr, mid, in);
      cairo_line_to(cr, mid, out);
      break;
    case report::CheckMark::Minus:
      cairo_move_to(cr, in, mid);
      cairo_line_to(cr, out, mid);
      break;
    case report::CheckMark::None:
      break;
  }
  cairo_stroke(cr);
  cairo_restore(cr);
}

void DrawPicture(cairo_t* cr, const View& v, PictureCache& pictures) {
  cairo_surface_t* image = pictures.Get(v);
  if (!image) return;
  const double iw = cairo_image_surface_get_width(image);
  const double ih = cairo_image_surface_get_height(image);
  double sx = 1, sy = 1;  // natural size: one image pixel per unit (96 per inch)
  if (v.picture.stretched) {
    sx = v.width / iw;
    sy = v.height / ih;
    if (v.picture.keepAspectRatio) sx = sy = std::min(sx, sy);
  }
  // Scaling by zero would break the context for good: nothing after it would be drawn.
  if (!(std::isfinite(sx) && std::isfinite(sy) && sx != 0 && sy != 0)) return;
  double x = v.left, y = v.top;
  if (v.picture.center) {
    x += (v.width - iw * sx) / 2;
    y += (v.height - ih * sy) / 2;
  }
  cairo_save(cr);
  cairo_rectangle(cr, v.left, v.top, v.width, v.height);
  cairo_clip(cr);
  cairo_translate(cr, x, y);
  cairo_scale(cr, sx, sy);
  cairo_set_source_surface(cr, image, 0, 0);
  cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
  cairo_paint(cr);
  cairo_restore(cr);
}

// Draws the object's drop shadow, if it has one, and returns the object in the part of its box
// the shadow leaves.
std::optional<PreparedObject> DrawShadow(cairo_t* cr, const PreparedObject& object) {
  const View& v = object.view;
  const double d = v.frame.shadowWidth;
  if (!v.frame.dropShadow || v.kind == report::ViewKind::Line || !(d > 0) || d >= v.width ||
      d >= v.height) {
    return std::nullopt;
  }
  SetSourceColor(cr, v.frame.shadowColor);
  cairo_rectangle(cr, v.left + v.width - d, v.top + d, d, v.height - d);
  cairo_rectangle(cr, v.left + d, v.top + v.height - d, v.width - 2 * d, d);
  cairo_fill(cr);
  PreparedObject inside = object;
  inside.view.width -= d;
  inside.view.height -= d;
  return inside;
}

}  // namespace

void DrawPage(cairo_t* cr, const report::PreparedPage& page, const RenderOptions& options) {
  cairo_save(cr);
  TextContext texts(cr);
  PictureCache ownPictures;
  PictureCache& pictures = options.pictures ? *options.pictures : ownPictures;
  for (const PreparedObject& drawn : page.objects) {
    const std::optional<PreparedObject> inside = DrawShadow(cr, drawn);
    const PreparedObject& object = inside ? *inside : drawn;
    const View& v = object.view;
    switch (v.kind) {
      case report::ViewKind::Memo:
      case report::ViewKind::SysMemo:
        DrawFill(cr, v);
        if (object.text.find(report::kCopyNameMark) == std::string::npos) {
          texts.DrawText(v, object.text);
        } else {
          texts.DrawText(v, rtl::ReplaceAll(object.text, report::kCopyNameMark, options.copyName));
        }
        if (v.memo.underlines) DrawUnderlines(cr, texts, v);
        DrawFrame(cr, v);
        break;
      case report::ViewKind::Shape:
        DrawShape(cr, v);
        break;
      case report::ViewKind::Line:
        DrawLine(cr, v);
        break;
      case report::ViewKind::Picture:
        DrawFill(cr, v);
        DrawPicture(cr, v, pictures);
        DrawFrame(cr, v);
        break;
      case report::ViewKind::Barcode:
      case report::ViewKind::Barcode2D:
        DrawFill(cr, v);
        DrawBarcode(cr, texts, object, options);
        DrawFrame(cr, v);
        break;
      case report::ViewKind::CheckBox:
        DrawFill(cr, v);
        DrawCheckBox(cr, v);
        DrawFrame(cr, v);
        break;
      case report::ViewKind::Rich:
        DrawFill(cr, v);
        DrawRichText(cr, texts, v);
        DrawFrame(cr, v);
        break;
      case report::ViewKind::Gradient:
        DrawGradient(cr, v);
        DrawFrame(cr, v);
        break;
      case report::ViewKind::Chart:
        DrawFill(cr, v);
        DrawChart(cr, texts, v);
        DrawFrame(cr, v);
        break;
      case report::ViewKind::Cross:
        break;  // prepared into text objects
    }
  }
  cairo_restore(cr);
}

namespace {

rtl::Status Finish(cairo_surface_t* surface) {
  cairo_surface_finish(surface);
  const cairo_status_t status = cairo_surface_status(surface);
  return status == CAIRO_STATUS_SUCCESS ? rtl::Status::Done()
                                        : rtl::Status::Failed(cairo_status_to_string(status));
}

rtl::Status WriteFile(const std::string& path, const std::string& bytes) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return rtl::Status::Failed(std::strerror(errno));
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  const int error = errno;
  if (std::fclose(file) != 0 || !written) {
    return rtl::Status::Failed(std::strerror(written ? errno : error));
  }
  return rtl::Status::Done();
}

void TakeProblems(const PictureCache& pictures, std::vector<std::string>* problems) {
  if (problems && !pictures.Problems().empty()) problems->push_back(pictures.Problems().Message());
}

}  // namespace

void DropPageGroups(std::string& pdf) {
  static constexpr std::string_view kGroup =
      "   /Group <<\n"
      "      /Type /Group\n"
      "      /S /Transparency\n"
      "      /I true\n"
      "      /CS /DeviceRGB\n"
      "   >>\n";
  for (std::size_t at = pdf.find(kGroup); at != std::string::npos; at = pdf.find(kGroup, at)) {
    pdf.replace(at, kGroup.size(), kGroup.size(), ' ');
  }
}

rtl::UniqueSurface CreatePdfSurface(std::string& pdf, rtl::Length width, rtl::Length height) {
  return rtl::UniqueSurface(cairo_pdf_surface_create_for_stream(
      +[](void* out, const unsigned char* data, unsigned int length) {
        static_cast<std::string*>(out)->append(reinterpret_cast<const char*>(data), length);
        return CAIRO_STATUS_SUCCESS;
      },
      &pdf, width.InPoints(), height.InPoints()));
}

bool DrawDocument(cairo_t* cr, std::size_t count,
                  const std::function<std::optional<DocumentPage>(std::size_t)>& next) {
  cairo_surface_t* surface = cairo_get_target(cr);
  for (std::size_t i = 0; i < count; ++i) {
    const std::optional<DocumentPage> sheet = next(i);
    if (!sheet) return false;
    switch (cairo_surface_get_type(surface)) {
      case CAIRO_SURFACE_TYPE_PDF:
        cairo_pdf_surface_set_size(surface, sheet->width.InPoints(), sheet->height.InPoints());
        break;
      case CAIRO_SURFACE_TYPE_PS:
        cairo_ps_surface_set_size(surface, sheet->width.InPoints(), sheet->height.InPoints());
        break;
      default:  // SVG and the like keep the size they were made with
        break;
    }
    cairo_save(cr);
    cairo_scale(cr, kPointsPerUnit, kPointsPerUnit);
    cairo_translate(cr, sheet->left.InUnits(), sheet->top.InUnits());
    if (sheet->turned) {
      cairo_translate(cr, 0, sheet->page->paperWidth.InUnits());
      cairo_rotate(cr, -kPi / 2);
    }
    DrawPage(cr, *sheet->page, sheet->options);
    cairo_restore(cr);
    cairo_show_page(cr);
  }
  return true;
}

rtl::Status WritePdf(const std::vector<report::PreparedPage>& pages, const std::string& path,
                     const std::string& copyName, std::vector<std::string>* problems) {
  const rtl::Length point = rtl::Length::Points(1);  // no page: an empty document
  std::string pdf;
  rtl::UniqueSurface surface = CreatePdfSurface(pdf, pages.empty() ? point : pages[0].paperWidth,
                                                pages.empty() ? point : pages[0].paperHeight);
  cairo_pdf_surface_set_metadata(surface.get(), CAIRO_PDF_METADATA_CREATOR, "Quenlap");
  rtl::UniqueCairo cr(cairo_create(surface.get()));
  PictureCache pictures;
  RenderOptions options;
  options.copyName = copyName;
  options.pictures = &pictures;
  DrawDocument(cr.get(), pages.size(), [&](std::size_t i) {
    return DocumentPage{&pages[i], pages[i].paperWidth, pages[i].paperHeight, {}, {}, false,
                        options};
  });
  cr.reset();
  TakeProblems(pictures, problems);
  if (rtl::Status finished = Finish(surface.get()); !finished) return finished;
  DropPageGroups(pdf);
  return WriteFile(path, pdf);
}

rtl::Status WriteSvg(const report::PreparedPage& page, const std::string& path,
                     const std::string& copyName, std::vector<std::string>* problems) {
  rtl::UniqueSurface surface(cairo_svg_surface_create(path.c_str(), page.paperWidth.InPoints(),
                                                      page.paperHeight.InPoints()));
  rtl::UniqueCairo cr(cairo_create(surface.get()));
  cairo_scale(cr.get(), kPointsPerUnit, kPointsPerUnit);
  PictureCache pictures;
  RenderOptions options;
  options.copyName = copyName;
  options.pictures = &pictures;
  DrawPage(cr.get(), page, options);
  cr.reset();
  TakeProblems(pictures, problems);
  return Finish(surface.get());
}

rtl::Status WritePng(const report::PreparedPage& page, const std::string& path, double dpi,
                     const std::string& copyName, std::vector<std::string>* problems) {
  const double ppu = rtl::DotsPerUnit(dpi);
  // The paper comes from the template: a few bytes can ask for a page metres wide.
  const double width = std::round(page.paperWidth.InDots(dpi));
  const double height = std::round(page.paperHeight.InDots(dpi));
  if (!(std::max(width, 1.0) * std::max(height, 1.0) <= kMaxPngPixels)) {
    return rtl::Status::Failed(
        "the page would be " + std::to_string(std::lround(std::min(width, 1e15))) + " by " +
        std::to_string(std::lround(std::min(height, 1e15))) + " pixels at " +
        std::to_string(std::lround(dpi)) + " dpi; at most " +
        std::to_string(std::lround(kMaxPngPixels / 1e6)) + " megapixels are written");
  }
  const int w = width >= 1 ? static_cast<int>(width) : 1;
  const int h = height >= 1 ? static_cast<int>(height) : 1;
  rtl::UniqueSurface surface(cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h));
  rtl::UniqueCairo cr(cairo_create(surface.get()));
  cairo_set_source_rgb(cr.get(), 1, 1, 1);  // paper
  cairo_paint(cr.get());
  cairo_scale(cr.get(), ppu, ppu);
  PictureCache pictures;
  RenderOptions options;
  options.pixelsPerUnit = ppu;
  options.copyName = copyName;
  options.pictures = &pictures;
  DrawPage(cr.get(), page, options);
  cr.reset();
  TakeProblems(pictures, problems);
  const cairo_status_t status = cairo_surface_write_to_png(surface.get(), path.c_str());
  return status == CAIRO_STATUS_SUCCESS ? rtl::Status::Done()
                                        : rtl::Status::Failed(cairo_status_to_string(status));
}

}  // namespace quenlap::render
