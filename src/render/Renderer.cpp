/*
 * Draws prepared report pages through a Canvas and writes them out as PDF, SVG or PNG. DrawPage
 * walks a page's objects in order, drawing each object's shadow first and then, by kind, its fill,
 * content and frame; text, pictures, barcodes, charts and gradients are handed to their own
 * modules. DrawSheet places one page on a document page measured in points, optionally turned a
 * quarter. DrawDocument and WritePdfDocument loop over pages through a `next` callback, and
 * WritePdfDocument tries the program's own PDF writer first, drawing the whole document again
 * through cairo's PDF surface when that writer gives up. Each Write function shares one
 * PictureCache across what it draws and reports the cache's problems afterwards.
 */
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
#include "render/PdfWriter.h"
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

// Sets colour, width and dash for one frame line. The width never drops below 0.1 units, so
// hairlines still show, and dash patterns are multiples of that width: a width-2 Dash becomes 6
// on, 2 off. Solid, Double and any other style clear the dash, because cairo keeps the previous
// line's pattern in its state otherwise.
void SetLine(Canvas& cr, const FrameLine& line) {
  SetSourceColor(cr, line.color);
  const double w = std::max(line.width, 0.1);
  cr.SetLineWidth(w);
  static constexpr double kDash[] = {3, 1}, kDot[] = {1, 1}, kDashDot[] = {3, 1, 1, 1},
                          kDashDotDot[] = {3, 1, 1, 1, 1, 1};
  auto dash = [&](const double* pattern, int n) {
    // Six slots hold the longest pattern, DashDotDot.
    double scaled[6];
    for (int i = 0; i < n; ++i) scaled[i] = pattern[i] * w;
    cr.SetDash(scaled, n, 0);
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
      cr.SetDash(nullptr, 0, 0);
      break;
  }
}

void StrokeLine(Canvas& cr, const FrameLine& line, double x1, double y1, double x2, double y2) {
  if (line.color.none) return;  // "no colour" is no line, not a black one
  SetLine(cr, line);
  // The offset is perpendicular only for horizontal or vertical edges: when y1 equals y2 the two
  // strokes move up and down, otherwise left and right. With width 1, a top edge at y 10 is drawn
  // at y 9 and y 11, each stroke 1 wide, leaving a one-unit gap between them.
  if (line.style == LineStyle::Double) {
    // Two thin lines, one width apart, centred on the edge.
    const double w = std::max(line.width, 0.1);
    const double dx = (y1 == y2) ? 0 : w, dy = (y1 == y2) ? w : 0;
    for (const double side : {-1.0, 1.0}) {
      cr.MoveTo(x1 + side * dx, y1 + side * dy);
      cr.LineTo(x2 + side * dx, y2 + side * dy);
    }
  } else {
    cr.MoveTo(x1, y1);
    cr.LineTo(x2, y2);
  }
  // One Stroke draws both strokes of a Double line, as they share one path.
  cr.Stroke();
}

void DrawFill(Canvas& cr, const View& v) {
  // Only a solid fill without colour is skipped; other fill styles are drawn even when the colour
  // is none.
  if (v.fill.none && v.fillStyle == report::FillStyle::Solid) return;
  cr.Rectangle(v.left, v.top, v.width, v.height);
  FillPath(cr, v);
  // Clears whatever path is left after filling, so the next stroke or fill starts empty.
  cr.NewPath();
}

// Each side is drawn only when its bit is set in `typ`, with that side's own line, so top and
// bottom may differ in colour, width and style. Each side is a separate stroke, so corners are not
// joined.
void DrawFrame(Canvas& cr, const View& v) {
  const double l = v.left, t = v.top, r = v.left + v.width, b = v.top + v.height;
  const auto& f = v.frame;
  if (f.typ & report::kFrameTop) StrokeLine(cr, f.top, l, t, r, t);
  if (f.typ & report::kFrameBottom) StrokeLine(cr, f.bottom, l, b, r, b);
  if (f.typ & report::kFrameLeft) StrokeLine(cr, f.left, l, t, l, b);
  if (f.typ & report::kFrameRight) StrokeLine(cr, f.right, r, t, r, b);
}

// Ruled lines under every line of text in the frame's line, from the box's top to its bottom
// whatever the text fills, as on a form; only those on the page, `pageHeight` units high.
void DrawUnderlines(Canvas& cr, TextContext& texts, const View& v, double pageHeight) {
  const double lineHeight = texts.LineHeight(v.font);
  const double pitch = lineHeight + v.memo.lineSpacing;
  // The negated test also rejects NaN; a pitch of one unit or less would rule the box almost solid
  // with a huge count of lines, so nothing is drawn.
  if (!(pitch > 1)) return;
  // The first rule lies one line height below the top inset, at the foot of the first line of
  // text.
  const double first = v.top + v.memo.gapY + lineHeight;
  // `from` and `to` are rule indexes: `from` is the first rule at or below y 0, and `to` is the
  // last one at or above the lower of the box's bottom and the page's. With top 10, gapY 2, line
  // height 15, spacing 0 and height 50 on a tall page: first 27, pitch 15, from 0, to floor(33 /
  // 15) = 2, so rules at 27, 42 and 57.
  const double from = std::max(0.0, std::ceil(-first / pitch));
  const double to = std::floor((std::min(v.top + v.height, pageHeight) - first) / pitch);
  // Counted, not stepped: far from the page a step of the pitch may not move y at all.
  for (long long i = 0; i <= to - from; ++i) {
    // Each y comes from its index, so rounding does not build up. When `to` is below `from`, as
    // for a box wholly above the page, the loop does not run.
    const double y = first + (from + static_cast<double>(i)) * pitch;
    StrokeLine(cr, v.frame.bottom, v.left, y, v.left + v.width, y);
  }
}

// Builds the shape's path in its box, fills it when it is closed, and strokes it with the frame's
// top line, which serves as the outline for every shape kind.
void DrawShape(Canvas& cr, const View& v) {
  const double l = v.left, t = v.top, w = v.width, h = v.height;
  switch (v.shape.kind) {
    case report::ShapeKind::Rectangle:
      cr.Rectangle(l, t, w, h);
      break;
    case report::ShapeKind::RoundRectangle: {
      // Corners are quarters of an ellipse of curve × 10 units across.
      const double curve = v.shape.curve > 0 ? v.shape.curve : 2;
      // Curve 2 gives a radius of 10; the cap at half the width and height turns a small box into
      // a capsule or a circle instead of crossing arcs.
      const double r = std::min({curve * 5, w / 2, h / 2});
      // A new sub-path keeps the first arc from being joined to any current point; the four arcs
      // run clockwise from the top-right corner.
      cr.NewSubPath();
      cr.Arc(l + w - r, t + r, r, -kPi / 2, 0);
      cr.Arc(l + w - r, t + h - r, r, 0, kPi / 2);
      cr.Arc(l + r, t + h - r, r, kPi / 2, kPi);
      cr.Arc(l + r, t + r, r, kPi, 3 * kPi / 2);
      cr.ClosePath();
      break;
    }
    case report::ShapeKind::Ellipse:
      // A unit circle is scaled into the box. The scale is undone before the stroke, so the line
      // width is not stretched with it, while the path keeps its elliptical shape. Each half-axis
      // is at least 0.01, because a zero scale would leave the canvas in an error state.
      cr.Save();
      cr.Translate(l + w / 2, t + h / 2);
      cr.Scale(std::max(w / 2, 0.01), std::max(h / 2, 0.01));
      cr.Arc(0, 0, 1, 0, 2 * kPi);
      cr.Restore();
      break;
    case report::ShapeKind::Triangle:
      cr.MoveTo(l + w / 2, t);
      cr.LineTo(l + w, t + h);
      cr.LineTo(l, t + h);
      cr.ClosePath();
      break;
    case report::ShapeKind::Diamond:
      cr.MoveTo(l + w / 2, t);
      cr.LineTo(l + w, t + h / 2);
      cr.LineTo(l + w / 2, t + h);
      cr.LineTo(l, t + h / 2);
      cr.ClosePath();
      break;
    // Diagonal1 rises from bottom-left to top-right and Diagonal2 falls from top-left; neither is
    // filled.
    case report::ShapeKind::Diagonal1:
      cr.MoveTo(l, t + h);
      cr.LineTo(l + w, t);
      break;
    case report::ShapeKind::Diagonal2:
      cr.MoveTo(l, t);
      cr.LineTo(l + w, t + h);
      break;
  }
  const bool closed =
      v.shape.kind != report::ShapeKind::Diagonal1 && v.shape.kind != report::ShapeKind::Diagonal2;
  if (closed) FillPath(cr, v);
  // With no outline colour, the path is discarded instead of stroked, so it does not carry over
  // into the next object.
  if (v.frame.top.color.none) {
    cr.NewPath();
    return;
  }
  SetLine(cr, v.frame.top);
  cr.Stroke();
}

// An arrow head with its tip at (x, y), pointing away from (fromX, fromY).
void DrawArrowHead(Canvas& cr, const View& v, double fromX, double fromY, double x, double y) {
  const double dx = x - fromX, dy = y - fromY, length = std::hypot(dx, dy);
  if (length <= 0) return;
  const double ux = dx / length, uy = dy / length;  // along the line, towards the tip
  const double back = v.line.arrowLength, side = v.line.arrowWidth;
  // The head is a V whose base lies arrowLength back from the tip along the line, with wings
  // arrowWidth to each side. For a line from (0,0) to (10,0) with length 4 and width 2, the base
  // is (6,0) and the wings end at (6,2) and (6,-2). A zero-length line has no direction and gets
  // no head.
  const double bx = x - ux * back, by = y - uy * back;
  FrameLine line = v.frame.top;
  line.style = LineStyle::Solid;  // a dotted head reads as no head
  SetLine(cr, line);
  cr.MoveTo(bx - uy * side, by + ux * side);
  cr.LineTo(x, y);
  cr.LineTo(bx + uy * side, by - ux * side);
  // A solid head is closed and filled, then stroked as well, so its outline keeps the line's
  // width.
  if (v.line.arrowSolid) {
    cr.ClosePath();
    cr.FillPreserve();
  }
  cr.Stroke();
}

void DrawLine(Canvas& cr, const View& v) {
  // A line runs from its top-left corner along its width or height, or corner to corner.
  double x2 = v.left + v.width, y2 = v.top + v.height;
  // Unless the line is diagonal, only its larger extent is kept. A box 100 wide and 3 high draws
  // from (left, top) to (left + 100, top); equal extents give a horizontal line.
  if (!v.line.diagonal) {
    if (std::fabs(v.width) >= std::fabs(v.height)) {
      y2 = v.top;
    } else {
      x2 = v.left;
    }
  }
  StrokeLine(cr, v.frame.top, v.left, v.top, x2, y2);
  // A line without colour gets no arrow heads either.
  if (v.frame.top.color.none) return;
  // The start head has its tip at (left, top) and points away from the far end; the end head
  // points the other way.
  if (v.line.arrowStart) DrawArrowHead(cr, v, x2, y2, v.left, v.top);
  if (v.line.arrowEnd) DrawArrowHead(cr, v, v.left, v.top, x2, y2);
}

// The check box's mark in the largest square centred in its box: bold strokes inset from the
// square's edges, the line cross thin from corner to corner.
void DrawCheckBox(Canvas& cr, const View& v) {
  const report::CheckBoxProps& c = v.checkBox;
  const report::CheckMark mark = c.checked ? c.checkStyle : c.uncheckStyle;
  // The mark fits the smaller side; a None mark or an empty or negative box draws nothing.
  const double side = std::min(v.width, v.height);
  if (mark == report::CheckMark::None || side <= 0) return;
  const double x = v.left + (v.width - side) / 2, y = v.top + (v.height - side) / 2;
  // For a side of 20: in 3, out 17, mid 10, and the strokes are 2.5 wide (side / 8, at least 1).
  const double in = side * 0.15, out = side - in, mid = side / 2;
  // Save and Restore bracket the translation, colour, width, cap and join, so the frame drawn
  // afterwards keeps its own settings.
  cr.Save();
  cr.Translate(x, y);
  SetSourceColor(cr, c.checkColor);
  cr.SetLineWidth(std::max(side / 8, 1.0));
  cr.SetLineCap(CAIRO_LINE_CAP_ROUND);
  cr.SetLineJoin(CAIRO_LINE_JOIN_ROUND);
  switch (mark) {
    case report::CheckMark::Cross:
      cr.MoveTo(in, in);
      cr.LineTo(out, out);
      cr.MoveTo(out, in);
      cr.LineTo(in, out);
      break;
    case report::CheckMark::Check:
      cr.MoveTo(in, mid);
      cr.LineTo(side * 0.4, out);
      cr.LineTo(out, in);
      break;
    case report::CheckMark::LineCross:
      // LineCross replaces the bold width with 1 and reaches the square's corners instead of the
      // inset.
      cr.SetLineWidth(1);
      cr.MoveTo(0, 0);
      cr.LineTo(side, side);
      cr.MoveTo(side, 0);
      cr.LineTo(0, side);
      break;
    case report::CheckMark::Plus:
      cr.MoveTo(in, mid);
      cr.LineTo(out, mid);
      cr.MoveTo(mid, in);
      cr.LineTo(mid, out);
      break;
    case report::CheckMark::Minus:
      cr.MoveTo(in, mid);
      cr.LineTo(out, mid);
      break;
    case report::CheckMark::None:
      break;
  }
  cr.Stroke();
  cr.Restore();
}

void DrawPicture(Canvas& cr, const View& v, PictureCache& pictures) {
  cairo_surface_t* image = pictures.Get(v);
  if (!image) return;
  const double iw = cairo_image_surface_get_width(image);
  const double ih = cairo_image_surface_get_height(image);
  double sx = 1, sy = 1;  // natural size: one image pixel per unit (96 per inch)
  // Stretched pictures scale each axis to the box, and keepAspectRatio applies the smaller factor
  // to both. A 200 by 100 image in a 100 by 100 box gets 0.5 and 1, then 0.5 for both: it is drawn
  // 100 by 50, and centring moves it 25 down.
  if (v.picture.stretched) {
    sx = v.width / iw;
    sy = v.height / ih;
    if (v.picture.keepAspectRatio) sx = sy = std::min(sx, sy);
  }
  // Scaling by zero would break the context for good: nothing after it would be drawn.
  if (!(std::isfinite(sx) && std::isfinite(sy) && sx != 0 && sy != 0)) return;
  // A zero-sized image makes the factors infinite and a zero-sized box makes them zero; both cases
  // are skipped above.
  double x = v.left, y = v.top;
  if (v.picture.center) {
    x += (v.width - iw * sx) / 2;
    y += (v.height - ih * sy) / 2;
  }
  cr.Save();
  // The clip cuts an image larger than its box, at natural size or centred, at the box's edges.
  cr.Rectangle(v.left, v.top, v.width, v.height);
  cr.Clip();
  cr.Translate(x, y);
  cr.Scale(sx, sy);
  cr.PaintImage(image);
  cr.Restore();
}

// Draws the object's drop shadow, if it has one, and returns the object in the part of its box
// the shadow leaves.
std::optional<PreparedObject> DrawShadow(Canvas& cr, const PreparedObject& object) {
  const View& v = object.view;
  // The shadow is two strips along the right and bottom edges, each offset by d. For a box 100 by
  // 50 at the origin with d 4, the right strip spans x 96 to 100 and y 4 to 50, and the bottom
  // strip spans x 4 to 96 and y 46 to 50. The object is then drawn 96 by 46. Lines never get a
  // shadow, and d must be positive and smaller than both sides; NaN fails the test.
  const double d = v.frame.shadowWidth;
  if (!v.frame.dropShadow || v.kind == report::ViewKind::Line || !(d > 0) || d >= v.width ||
      d >= v.height) {
    return std::nullopt;
  }
  SetSourceColor(cr, v.frame.shadowColor);
  cr.Rectangle(v.left + v.width - d, v.top + d, d, v.height - d);
  cr.Rectangle(v.left + d, v.top + v.height - d, v.width - 2 * d, d);
  cr.Fill();
  // The caller draws this shrunken copy in place of the object.
  PreparedObject inside = object;
  inside.view.width -= d;
  inside.view.height -= d;
  return inside;
}

}  // namespace

void DrawPage(cairo_t* cr, const report::PreparedPage& page, const RenderOptions& options) {
  // Wraps the raw context so that the Canvas overload does the drawing.
  CairoCanvas canvas(cr);
  DrawPage(canvas, page, options);
}

void DrawPage(Canvas& cr, const report::PreparedPage& page, const RenderOptions& options) {
  // Save and Restore around the whole page return the canvas to the caller's state.
  cr.Save();
  // One text context serves text, underlines, barcodes, rich text and charts on this page.
  TextContext texts(cr);
  PictureCache ownPictures;
  // Without a shared cache, the page decodes into its own, so decoding and the pixel budget count
  // for this page alone, and the cache's problems are dropped when the page is done.
  PictureCache& pictures = options.pictures ? *options.pictures : ownPictures;
  // Objects are drawn in list order, so later objects cover earlier ones.
  for (const PreparedObject& drawn : page.objects) {
    const std::optional<PreparedObject> inside = DrawShadow(cr, drawn);
    // With a shadow, the object is drawn in the part of its box the shadow leaves.
    const PreparedObject& object = inside ? *inside : drawn;
    const View& v = object.view;
    switch (v.kind) {
      case report::ViewKind::Memo:
      case report::ViewKind::SysMemo:
        DrawFill(cr, v);
        // The copy-name mark is replaced only when present, so most texts are drawn without
        // building a new string.
        if (object.text.find(report::kCopyNameMark) == std::string::npos) {
          texts.DrawText(v, object.text);
        } else {
          texts.DrawText(v, rtl::ReplaceAll(object.text, report::kCopyNameMark, options.copyName));
        }
        // Underlines come after the text and before the frame; the page height keeps rules off the
        // page from being drawn.
        if (v.memo.underlines) DrawUnderlines(cr, texts, v, page.paperHeight.InUnits());
        // The frame is drawn last, over the fill and the content.
        DrawFrame(cr, v);
        break;
      // Shapes and lines fill and stroke their own paths and have no separate frame.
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
        // A gradient paints the box itself, so it gets no DrawFill.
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
  cr.Restore();
}

namespace {

rtl::Status Finish(cairo_surface_t* surface) {
  // Finishing flushes the surface's remaining output, writing the file for SVG. Any error is
  // reported as cairo's text, and the surface can no longer be drawn on afterwards.
  cairo_surface_finish(surface);
  const cairo_status_t status = cairo_surface_status(surface);
  return status == CAIRO_STATUS_SUCCESS ? rtl::Status::Done()
                                        : rtl::Status::Failed(cairo_status_to_string(status));
}

rtl::Status WriteFile(const std::string& path, const std::string& bytes) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return rtl::Status::Failed(std::strerror(errno));
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  // errno is read right after fwrite, because fclose may change it. A short write reports the
  // write's error, and a failed close after a full write reports the close's. Zero bytes count as
  // written.
  const int error = errno;
  if (std::fclose(file) != 0 || !written) {
    return rtl::Status::Failed(std::strerror(written ? errno : error));
  }
  return rtl::Status::Done();
}

void TakeProblems(const PictureCache& pictures, std::vector<std::string>* problems) {
  // `problems` may be null; the cache's problems go in as one collapsed message.
  if (problems && !pictures.Problems().empty()) problems->push_back(pictures.Problems().Message());
}

// cairo marks every PDF page a transparency group. Ghostscript, which turns PDF into a printer's
// dots in CUPS, then composites the whole page and halftones its shaded edges: on a 1-bit label
// printer thin bars lose dots and glyphs get speckled. Labels hold nothing transparent, so the
// marks are blanked out, by spaces of the same length so that the cross-reference table holds.
void DropPageGroups(std::string& pdf) {
  static constexpr std::string_view kGroup =
      "   /Group <<\n"
      "      /Type /Group\n"
      "      /S /Transparency\n"
      "      /I true\n"
      "      /CS /DeviceRGB\n"
      "   >>\n";
  // The search resumes at the blanked spot; spaces no longer match there, so it moves on. Because
  // the length is unchanged, every byte offset stays valid.
  for (std::size_t at = pdf.find(kGroup); at != std::string::npos; at = pdf.find(kGroup, at)) {
    pdf.replace(at, kGroup.size(), kGroup.size(), ' ');
  }
}

rtl::UniqueSurface CreatePdfSurface(std::string& pdf, rtl::Length width, rtl::Length height) {
  // The stream callback appends each chunk to `pdf`, which must outlive the surface. The unary
  // plus turns the captureless lambda into the plain function pointer cairo takes. The bytes are
  // complete only once the surface is finished.
  return rtl::UniqueSurface(cairo_pdf_surface_create_for_stream(
      +[](void* out, const unsigned char* data, unsigned int length) {
        static_cast<std::string*>(out)->append(reinterpret_cast<const char*>(data), length);
        return CAIRO_STATUS_SUCCESS;
      },
      &pdf, width.InPoints(), height.InPoints()));
}

// The label's page on its document page, whose user space is points from the top-left corner.
void DrawSheet(Canvas& canvas, const DocumentPage& sheet) {
  canvas.Save();
  // User space becomes report units, moved to the label's corner. When turned, a label 100 units
  // wide has its top-left (0,0) land at (0,100) on the document page and its top-right (100,0) at
  // (0,0): the label's x runs up the page and its y runs rightwards.
  canvas.Scale(kPointsPerUnit, kPointsPerUnit);
  canvas.Translate(sheet.left.InUnits(), sheet.top.InUnits());
  if (sheet.turned) {
    canvas.Translate(0, sheet.page->paperWidth.InUnits());
    canvas.Rotate(-kPi / 2);
  }
  DrawPage(canvas, *sheet.page, sheet.options);
  canvas.Restore();
}

}  // namespace

std::optional<PdfFile> WritePdfDocument(
    std::size_t count, const std::function<std::optional<DocumentPage>(std::size_t)>& next) {
  PdfFile file;
  // The program's own writer runs first and stops asking for pages as soon as it reports itself
  // incomplete; a cancelled page returns nothing at once.
  if (count > 0) {
    PdfDocument document;
    for (std::size_t i = 0; i < count && document.Complete(); ++i) {
      const std::optional<DocumentPage> sheet = next(i);
      if (!sheet) return std::nullopt;
      // Each document page is opened at its sheet's size in points.
      DrawSheet(document.StartPage(sheet->width.InPoints(), sheet->height.InPoints()), *sheet);
    }
    if (document.Complete()) {
      file.bytes = document.Finish();  // nothing when a face cannot be embedded after all
      // Finish can still give up, so completeness is checked a second time.
      if (document.Complete()) return file;
    }
  }
  // What our writer leaves to cairo: the whole document is drawn again.
  const rtl::UniqueSurface surface =
      CreatePdfSurface(file.bytes, rtl::Length::Points(1), rtl::Length::Points(1));
  cairo_pdf_surface_set_metadata(surface.get(), CAIRO_PDF_METADATA_CREATOR, "Quenlap");
  rtl::UniqueCairo cr(cairo_create(surface.get()));
  // A page answered with nothing here also gives nothing.
  if (!DrawDocument(cr.get(), count, next)) return std::nullopt;
  const cairo_status_t drawn = cairo_status(cr.get());
  // The context is destroyed before the surface is finished; a drawing error takes precedence over
  // the finish status.
  cr.reset();
  file.status = drawn != CAIRO_STATUS_SUCCESS ? rtl::Status::Failed(cairo_status_to_string(drawn))
                                              : Finish(surface.get());
  // Page groups are blanked only in cairo's output; the program's own writer returned earlier.
  DropPageGroups(file.bytes);
  return file;
}

bool DrawDocument(cairo_t* cr, std::size_t count,
                  const std::function<std::optional<DocumentPage>(std::size_t)>& next) {
  // PDF and PostScript surfaces take a new size for each page, set before anything is drawn on it.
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
    CairoCanvas canvas(cr);
    DrawSheet(canvas, *sheet);
    // Ends this page; the next drawing starts a new one.
    cairo_show_page(cr);
  }
  return true;
}

rtl::Status WritePdf(const std::vector<report::PreparedPage>& pages, const std::string& path,
                     const std::string& copyName, std::vector<std::string>* problems) {
  // One cache serves all pages: a picture repeated on many labels is decoded once, and
  // kMaxTotalPixels counts for the whole document.
  PictureCache pictures;
  RenderOptions options;
  options.copyName = copyName;
  options.pictures = &pictures;
  // Every page sits unturned at the corner of a document page the size of its paper, with the
  // shared options.
  const std::optional<PdfFile> file = WritePdfDocument(pages.size(), [&](std::size_t i) {
    return std::optional(
        DocumentPage{&pages[i], pages[i].paperWidth, pages[i].paperHeight, {}, {}, false, options});
  });
  // The lambda never answers nothing, so `file` always holds a value. Problems are collected
  // before the status check, so they are reported even when writing fails.
  TakeProblems(pictures, problems);
  if (!file->status) return file->status;  // never cancelled: every page is there
  return WriteFile(path, file->bytes);
}

rtl::Status WriteSvg(const report::PreparedPage& page, const std::string& path,
                     const std::string& copyName, std::vector<std::string>* problems) {
  // The SVG surface writes to `path` itself; its size is in points, and user space is scaled to
  // units below.
  rtl::UniqueSurface surface(cairo_svg_surface_create(path.c_str(), page.paperWidth.InPoints(),
                                                      page.paperHeight.InPoints()));
  rtl::UniqueCairo cr(cairo_create(surface.get()));
  cairo_scale(cr.get(), kPointsPerUnit, kPointsPerUnit);
  PictureCache pictures;
  RenderOptions options;
  options.copyName = copyName;
  options.pictures = &pictures;
  DrawPage(cr.get(), page, options);
  // The context is released before Finish completes the file.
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
  // The max with 1 matches the sizes used below, and the negated test also rejects NaN. A one-inch
  // page, 96 by 96 units, at 300 dpi is 300 by 300 pixels, 0.09 megapixels. The min with 1e15
  // keeps lround in range for the message.
  if (!(std::max(width, 1.0) * std::max(height, 1.0) <= kMaxPngPixels)) {
    return rtl::Status::Failed(
        "the page would be " + std::to_string(std::lround(std::min(width, 1e15))) + " by " +
        std::to_string(std::lround(std::min(height, 1e15))) + " pixels at " +
        std::to_string(std::lround(dpi)) + " dpi; at most " +
        std::to_string(std::lround(kMaxPngPixels / 1e6)) + " megapixels are written");
  }
  // A size under one pixel becomes one, so the surface can always be created.
  const int w = width >= 1 ? static_cast<int>(width) : 1;
  const int h = height >= 1 ? static_cast<int>(height) : 1;
  // RGB24 has no alpha, and the page is painted white first, so areas nothing covers come out as
  // paper.
  rtl::UniqueSurface surface(cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h));
  rtl::UniqueCairo cr(cairo_create(surface.get()));
  cairo_set_source_rgb(cr.get(), 1, 1, 1);  // paper
  cairo_paint(cr.get());
  // The scale is applied after painting the paper, so all later drawing is in report units.
  cairo_scale(cr.get(), ppu, ppu);
  PictureCache pictures;
  RenderOptions options;
  // Barcode modules use this to snap to whole pixels.
  options.pixelsPerUnit = ppu;
  options.copyName = copyName;
  options.pictures = &pictures;
  DrawPage(cr.get(), page, options);
  cr.reset();
  TakeProblems(pictures, problems);
  // The PNG is written only once drawing is done and the context is gone.
  const cairo_status_t status = cairo_surface_write_to_png(surface.get(), path.c_str());
  return status == CAIRO_STATUS_SUCCESS ? rtl::Status::Done()
                                        : rtl::Status::Failed(cairo_status_to_string(status));
}

}  // namespace quenlap::render
