/*
 * Draws report pages straight into PDF syntax. The Writer answers Canvas calls by keeping cairo's
 * state and path itself, taking each point into page space as it is added, and appending
 * content-stream operators only where the PDF's own graphics state differs. Text reaches it
 * through a small PangoRenderer subclass that hands each glyph run to DrawGlyphs, which writes TJ
 * arrays of glyph ids and records which glyphs each face needs. Finish then embeds those subsets
 * through PdfFonts and writes the shared resources, page tree, catalogue and cross-reference
 * table. StartPage comes before any drawing and Finish once at the end. Whatever it cannot
 * reproduce clears a completeness flag that Complete reports.
 */
#include "render/PdfWriter.h"

#include <fontconfig/fontconfig.h>
#include <pango/pangofc-font.h>
#include <zlib.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <unordered_map>
#include <vector>

#include "render/PdfFonts.h"
#include "render/PictureCache.h"

namespace quenlap::render {

namespace {

constexpr double kPi = 3.14159265358979323846;

// x' = xx x + xy y + x0, y' = yx x + yy y + y0, as cairo's matrices.
struct Matrix {
  double xx = 1, yx = 0, xy = 0, yy = 1, x0 = 0, y0 = 0;
  // Maps a point, translation included; ApplyDistance leaves the translation out, for lengths and
  // directions.
  void Apply(double& x, double& y) const {
    const double nx = xx * x + xy * y + x0;
    y = yx * x + yy * y + y0;
    x = nx;
  }
  void ApplyDistance(double& x, double& y) const {
    const double nx = xx * x + xy * y;
    y = yx * x + yy * y;
    x = nx;
  }
  double Determinant() const { return xx * yy - xy * yx; }
  // Inverts by the adjugate over the determinant, and a singular or non-finite matrix gives the
  // identity instead. The new translation is the old one run through the inverse's linear part and
  // negated, so Apply of the inverse undoes Apply.
  Matrix Inverse() const {
    const double d = Determinant();
    if (d == 0 || !std::isfinite(d)) return {};
    Matrix i{yy / d, -yx / d, -xy / d, xx / d, 0, 0};
    i.x0 = -(i.xx * x0 + i.xy * y0);
    i.y0 = -(i.yx * x0 + i.yy * y0);
    return i;
  }
  // Turns and scales alike in every direction: a line keeps its width whichever way it runs.
  bool Similar() const {
    // a and b are the squared lengths the unit x and y vectors take. The map is similar when these
    // match and the two images are perpendicular, both within a relative 1e-9. Scale(2, 2) under
    // any rotation passes, while Scale(2, 1) fails with a = 4 and b = 1.
    const double a = xx * xx + yx * yx, b = xy * xy + yy * yy;
    return std::fabs(a - b) <= 1e-9 * std::max(a, b) &&
           std::fabs(xx * xy + yx * yy) <= 1e-9 * std::max(a, b);
  }
};

// Numbers as a PDF holds them: at most three decimals, no exponent, whatever the locale.
void Num(std::string& out, double v) {
  // Non-finite values become 0 and the rest are held to ±1e9, so the thousandths below fit a long
  // long.
  if (!std::isfinite(v)) v = 0;
  v = std::clamp(v, -1e9, 1e9);
  // Rounds to thousandths and writes the whole part, then the fraction with trailing zeros left
  // off. 12.05 gives "12.05 ", 2.5 gives "2.5 ", and -0.0004 rounds to 0 and gives "0 " with no
  // sign. The trailing space lets numbers be written back to back before an operator.
  long long n = std::llround(v * 1000);
  if (n < 0) {
    out += '-';
    n = -n;
  }
  char digits[24];
  const auto end = std::to_chars(digits, digits + sizeof digits, n / 1000).ptr;
  out.append(digits, end);
  if (int fraction = static_cast<int>(n % 1000); fraction != 0) {
    out += '.';
    for (int unit = 100; fraction != 0; unit /= 10) {
      out += static_cast<char>('0' + fraction / unit);
      fraction %= unit;
    }
  }
  out += ' ';
}

// Writes an integer with no trailing space, unlike Num.
void Int(std::string& out, long long v) {
  char digits[24];
  out.append(digits, std::to_chars(digits, digits + sizeof digits, v).ptr);
}

// Six numbers in the order the cm and Tm operators take them.
void AppendMatrix(std::string& out, const Matrix& m) {
  Num(out, m.xx);
  Num(out, m.yx);
  Num(out, m.xy);
  Num(out, m.yy);
  Num(out, m.x0);
  Num(out, m.y0);
}

struct Rgb {
  double r = 0, g = 0, b = 0;
};

// What the PDF's graphics state holds, so that an operator is written only when it changes.
struct PdfState {
  Rgb fill, stroke;
  // The PDF's own starting values: black, width 1, solid, butt caps and miter joins.
  double lineWidth = 1;
  std::string dash = "[] 0";
  int cap = 0, join = 0;
};

// One path step with its points already in page space: 'm' and 'l' use only the first point, 'c'
// all three, 'h' none.
struct Segment {
  char op;  // 'm', 'l', 'c', 'h'
  double x[3], y[3];
};

// Undoes cairo's premultiplied alpha, rounding to nearest and capping at 255: 64 under alpha 128
// gives (64 × 255 + 64) / 128 = 128. A fully transparent pixel gives 0.
unsigned char Unpremultiply(unsigned value, unsigned alpha) {
  return alpha == 0 ? 0
                    : static_cast<unsigned char>(std::min(255u, (value * 255 + alpha / 2) / alpha));
}

std::u16string Utf16(const char* text, int length) {
  std::u16string units;
  for (const char* p = text; p < text + length; p = g_utf8_next_char(p)) {
    // glib returns a value at or above 0x110000 for an invalid or cut-off sequence, which ends the
    // text there. U+1F600 becomes the pair D83D DE00.
    const gunichar c = g_utf8_get_char_validated(p, text + length - p);
    if (c >= 0x110000) break;
    if (c >= 0x10000) {
      units += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
      units += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
    } else {
      units += static_cast<char16_t>(c);
    }
  }
  return units;
}

}  // namespace

// Two states are kept. state_ is what cairo would hold after the caller's calls, and pdf_ is what
// the content stream has set so far; operators go out only where drawing needs a value pdf_ lacks.
class PdfDocument::Writer final : public Canvas {
 public:
  Writer();
  ~Writer() override;

  void StartPage(double width, double height);
  // True until something is met that this PDF can't hold.
  bool Complete() const { return complete_; }
  std::string Finish();

  // Raw cairo drawing has no place in this PDF: callers get null and the page is marked
  // incomplete.
  cairo_t* Cairo() override {
    complete_ = false;
    return nullptr;
  }
  bool HasCairo() const override { return false; }
  bool IsImage() const override { return false; }

  void Save() override;
  void Restore() override;
  // Composes like cairo_translate: the offset is in user units, taken through the current matrix.
  // After Scale(2, 2), Translate(3, 0) moves the origin 6 page units.
  void Translate(double x, double y) override {
    state_.ctm.x0 += state_.ctm.xx * x + state_.ctm.xy * y;
    state_.ctm.y0 += state_.ctm.yx * x + state_.ctm.yy * y;
  }
  // Scales the x column by sx and the y column by sy, so later user coordinates are scaled before
  // the rest of the matrix applies.
  void Scale(double sx, double sy) override {
    state_.ctm.xx *= sx;
    state_.ctm.yx *= sx;
    state_.ctm.xy *= sy;
    state_.ctm.yy *= sy;
  }
  // Puts a rotation by `radians` ahead of the current matrix, as cairo_rotate does; the
  // translation stays put.
  void Rotate(double radians) override {
    const double c = std::cos(radians), s = std::sin(radians);
    Matrix& m = state_.ctm;
    m = {m.xx * c + m.xy * s,
         m.yx * c + m.yy * s,
         -m.xx * s + m.xy * c,
         -m.yx * s + m.yy * c,
         m.x0,
         m.y0};
  }
  void UserToDevice(double& x, double& y) const override { state_.ctm.Apply(x, y); }
  void UserToDeviceDistance(double& dx, double& dy) const override {
    state_.ctm.ApplyDistance(dx, dy);
  }

  void MoveTo(double x, double y) override;
  void LineTo(double x, double y) override;
  void Rectangle(double x, double y, double w, double h) override;
  void Arc(double xc, double yc, double r, double a1, double a2) override;
  void ClosePath() override;
  void NewPath() override {
    path_.clear();
    hasPoint_ = false;
  }
  // Keeps the path but drops the current point, so the next LineTo starts with a move.
  void NewSubPath() override { hasPoint_ = false; }

  // Only the colour is kept. Any alpha under 1 marks the page incomplete, and the colour is then
  // drawn opaque.
  void SetSourceRgba(double r, double g, double b, double a) override {
    state_.source = {r, g, b};
    if (a < 1) complete_ = false;  // labels draw nothing see-through: cairo does
  }
  void SetLineWidth(double width) override { state_.lineWidth = width; }
  // A negative count is taken as an empty dash, which draws solid.
  void SetDash(const double* dashes, int count, double offset) override {
    state_.dash.assign(dashes, dashes + std::max(count, 0));
    state_.dashOffset = offset;
  }
  void SetLineCap(cairo_line_cap_t cap) override { state_.cap = cap; }
  void SetLineJoin(cairo_line_join_t join) override { state_.join = join; }

  void Fill() override {
    FillPreserve();
    NewPath();
  }
  void FillPreserve() override;
  void Stroke() override;
  void Clip() override;

  void PaintImage(cairo_surface_t* image) override;
  void ShowLayout(PangoLayout* layout, double x, double y) override;
  void ShowLayoutLine(PangoLayoutLine* line, double x, double y) override;

  // From the pango renderer: a run of glyphs at (x, y) pango units in user space, in `color`
  // (null: the source's) with `alpha` (0: opaque).
  void DrawGlyphs(const char* text, PangoGlyphItem* run, int x, int y, const PangoColor* color,
                  guint16 alpha);
  void DrawRectangle(double x, double y, double w, double h, const PangoColor* color,
                     guint16 alpha);

 private:
  // cairo's side: lineWidth starts at 2 as cairo's does. Points already in the path depend on the
  // ctm at the time each was added.
  struct State {
    Matrix ctm;
    Rgb source;
    double lineWidth = 2;
    std::vector<double> dash;
    double dashOffset = 0;
    int cap = CAIRO_LINE_CAP_BUTT, join = CAIRO_LINE_JOIN_MITER;
  };
  // One face used in this document, whatever sizes it is drawn at; `glyphs` gathers, over all
  // pages, what Finish embeds.
  struct Font {
    int number;        // its resource name's
    hb_font_t* units;  // advances in the face's own units
    double perEm;      // 1000 / units per em
    GlyphTexts glyphs;
  };

  int NewObject();
  void BeginObject(int number);
  void WriteStream(int number, const std::string& dictionary, const std::string& data);
  void EndPage();
  void AddPoint(char op, double x, double y);
  // Writes the path, its points taken into the space `toUser` leads to (null: the page's).
  void AppendPath(const Matrix* toUser);
  // Writes `color` with `op` (rg to fill, RG to stroke) where `held`, the PDF's, differs.
  void SetColor(Rgb& held, const Rgb& color, const char* op);
  void SetFill(const Rgb& color);
  void EndText();
  Font* FontOf(PangoFont* font);
  int ImageOf(cairo_surface_t* image);

  std::string out_;
  // Index 0 is the free head of the cross-reference table. Each number from NewObject keeps 0 here
  // until BeginObject writes it.
  std::vector<std::size_t> offsets_;  // by object number; 0: not written yet
  std::vector<int> pages_;
  std::vector<std::string> mediaBoxes_;  // each page's width and height
  // The current page's content stream, deflated into its own object when the page ends.
  std::string content_;
  bool inPage_ = false;
  bool complete_ = true;

  State state_;
  std::vector<State> saved_;
  PdfState pdf_;
  // Pushed and popped together with saved_, so a Restore brings back what the PDF's Q restores
  // alongside cairo's state.
  std::vector<PdfState> pdfSaved_;

  std::vector<Segment> path_;
  bool hasPoint_ = false;

  bool inText_ = false;
  // The font number and size set by Tf in the open text object; -1 forces a Tf at the next glyph
  // run.
  int textFont_ = -1;
  double textSize_ = 0;

  std::unordered_map<hb_face_t*, Font> fonts_;
  std::unordered_map<cairo_surface_t*, int> images_;  // → object number
  // The /I entries of the shared resources object, one per image, written out by Finish.
  std::string resources_;                             // the XObject entries

  PangoRenderer* renderer_;
};

namespace {

// The GObject instance: PangoRenderer must come first so a renderer pointer can be cast to this to
// find the writer.
struct PdfRenderer {
  PangoRenderer parent;
  PdfDocument::Writer* writer;
};
struct PdfRendererClass {
  PangoRendererClass parent;
};

GType PdfRendererType();

PdfDocument::Writer* WriterOf(PangoRenderer* renderer) {
  return reinterpret_cast<PdfRenderer*>(renderer)->writer;
}

// Pango calls this for each glyph run of a layout. The colour is the one its attributes set, or
// null when they set none.
void RendererDrawGlyphItem(PangoRenderer* renderer, const char* text, PangoGlyphItem* run, int x,
                           int y) {
  WriterOf(renderer)->DrawGlyphs(text, run, x, y,
                                 pango_renderer_get_color(renderer, PANGO_RENDER_PART_FOREGROUND),
                                 pango_renderer_get_alpha(renderer, PANGO_RENDER_PART_FOREGROUND));
}

// Glyphs without their text are wrapped in a bare item carrying only the font. They get no text,
// so these glyphs add no ToUnicode entries.
void RendererDrawGlyphs(PangoRenderer* renderer, PangoFont* font, PangoGlyphString* glyphs, int x,
                        int y) {
  PangoItem item{};
  item.analysis.font = font;
  item.num_chars = 0;
  PangoGlyphItem run{&item, glyphs, 0, 0, 0};
  RendererDrawGlyphItem(renderer, nullptr, &run, x, y);
}

// Underlines and strikethroughs come here; a part with no colour of its own takes the foreground's
// colour and alpha. Pango units become user units.
void RendererDrawRectangle(PangoRenderer* renderer, PangoRenderPart part, int x, int y, int width,
                           int height) {
  const PangoColor* color = pango_renderer_get_color(renderer, part);
  guint16 alpha = pango_renderer_get_alpha(renderer, part);
  if (!color) {
    color = pango_renderer_get_color(renderer, PANGO_RENDER_PART_FOREGROUND);
    alpha = pango_renderer_get_alpha(renderer, PANGO_RENDER_PART_FOREGROUND);
  }
  WriterOf(renderer)->DrawRectangle(x / double(PANGO_SCALE), y / double(PANGO_SCALE),
                                    width / double(PANGO_SCALE), height / double(PANGO_SCALE),
                                    color, alpha);
}

// A plain rectangle a third as tall as pango asked for.
void RendererDrawErrorUnderline(PangoRenderer* renderer, int x, int y, int width, int height) {
  RendererDrawRectangle(renderer, PANGO_RENDER_PART_UNDERLINE, x, y, width, height / 3);
}

// Draws the trapezoid's bounding rectangle, cut to whole pango units.
void RendererDrawTrapezoid(PangoRenderer* renderer, PangoRenderPart part, double y1, double x11,
                           double x21, double y2, double x12, double x22) {
  // Only the default rectangle drawing makes these, and rectangles are drawn by themselves.
  RendererDrawRectangle(renderer, part, static_cast<int>(std::min(x11, x12)), static_cast<int>(y1),
                        static_cast<int>(std::max(x21, x22) - std::min(x11, x12)),
                        static_cast<int>(y2 - y1));
}

// Points five of the renderer's drawing hooks at the functions above; the rest stay pango's.
void PdfRendererClassInit(gpointer klass, gpointer) {
  auto* renderer = PANGO_RENDERER_CLASS(klass);
  renderer->draw_glyph_item = RendererDrawGlyphItem;
  renderer->draw_glyphs = RendererDrawGlyphs;
  renderer->draw_rectangle = RendererDrawRectangle;
  renderer->draw_error_underline = RendererDrawErrorUnderline;
  renderer->draw_trapezoid = RendererDrawTrapezoid;
}

GType PdfRendererType() {
  // The type is registered once, by the static's initialisation on the first call.
  static const GType type = [] {
    GTypeInfo info{};
    info.class_size = sizeof(PdfRendererClass);
    info.class_init = PdfRendererClassInit;
    info.instance_size = sizeof(PdfRenderer);
    return g_type_register_static(PANGO_TYPE_RENDERER, "QuenlapPdfRenderer", &info, GTypeFlags{});
  }();
  return type;
}

}  // namespace

// The renderer's back pointer to this writer is set before any drawing can reach it.
PdfDocument::Writer::Writer()
    : renderer_(static_cast<PangoRenderer*>(g_object_new(PdfRendererType(), nullptr))) {
  reinterpret_cast<PdfRenderer*>(renderer_)->writer = this;
  out_ = "%PDF-1.5\n%\xE2\xE3\xCF\xD3\n";
  offsets_.assign(5, 0);  // 1 catalogue, 2 page tree, 3 resources, 4 information
}

PdfDocument::Writer::~Writer() {
  g_object_unref(renderer_);
  // The harfbuzz fonts made for advances belong to this writer; the faces they were made from do
  // not.
  for (auto& [face, font] : fonts_) hb_font_destroy(font.units);
}

int PdfDocument::Writer::NewObject() {
  // Reserves the next object number, left at offset 0 until BeginObject writes it.
  offsets_.push_back(0);
  return static_cast<int>(offsets_.size() - 1);
}

void PdfDocument::Writer::BeginObject(int number) {
  // The object's byte offset in the file, for its cross-reference entry.
  offsets_[number] = out_.size();
  Int(out_, number);
  out_ += " 0 obj\n";
}

void PdfDocument::Writer::WriteStream(int number, const std::string& dictionary,
                                      const std::string& data) {
  BeginObject(number);
  out_ += "<< ";
  out_ += dictionary;
  // /Length counts the data alone, not the newline written before endstream.
  out_ += " /Length ";
  Int(out_, static_cast<long long>(data.size()));
  out_ += " >>\nstream\n";
  out_ += data;
  out_ += "\nendstream\nendobj\n";
}

void PdfDocument::Writer::StartPage(double width, double height) {
  // Ends any page still open, so a caller goes from page to page without a separate end call.
  EndPage();
  inPage_ = true;
  // Each page starts from default state on both sides, with no saved states and no path.
  state_ = {};
  saved_.clear();
  pdf_ = {};
  pdfSaved_.clear();
  NewPath();
  // The page's own space: points from the top-left corner, y down.
  content_ = "1 0 0 -1 0 ";
  Num(content_, height);
  content_ += "cm\n";
  // The page object is written after its content; its number and size are taken now.
  pages_.push_back(NewObject());
  std::string box;
  Num(box, width);
  Num(box, height);
  mediaBoxes_.push_back(box);
}

void PdfDocument::Writer::EndPage() {
  if (!inPage_) return;
  inPage_ = false;
  EndText();
  while (!saved_.empty()) Restore();
  const int contents = NewObject();
  WriteStream(contents, "/Filter /FlateDecode", Deflate(content_, Z_BEST_SPEED));
  const int page = pages_.back();
  BeginObject(page);
  // Every page points to the same resources object 3, which Finish writes last with all fonts and
  // images.
  out_ += "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + mediaBoxes_.back() +
          "] /Resources 3 0 R /Contents ";
  Int(out_, contents);
  out_ += " 0 R >>\nendobj\n";
}

void PdfDocument::Writer::Save() {
  // q and Q may not stand inside a text object, so any open one is ended first.
  EndText();
  content_ += "q\n";
  saved_.push_back(state_);
  pdfSaved_.push_back(pdf_);
}

void PdfDocument::Writer::Restore() {
  // A Restore with nothing saved is ignored, so Q never outnumbers q.
  if (saved_.empty()) return;
  EndText();
  content_ += "Q\n";
  state_ = saved_.back();
  saved_.pop_back();
  pdf_ = pdfSaved_.back();
  pdfSaved_.pop_back();
}

void PdfDocument::Writer::AddPoint(char op, double x, double y) {
  // The point goes into page space at once, so changing the matrix later doesn't move it, as in
  // cairo.
  state_.ctm.Apply(x, y);
  path_.push_back({op, {x, 0, 0}, {y, 0, 0}});
  hasPoint_ = true;
}

void PdfDocument::Writer::MoveTo(double x, double y) {
  AddPoint('m', x, y);
}

void PdfDocument::Writer::LineTo(double x, double y) {
  // With no current point, a LineTo starts the subpath instead.
  AddPoint(hasPoint_ ? 'l' : 'm', x, y);
}

void PdfDocument::Writer::Rectangle(double x, double y, double w, double h) {
  MoveTo(x, y);
  LineTo(x + w, y);
  LineTo(x + w, y + h);
  LineTo(x, y + h);
  ClosePath();
}

void PdfDocument::Writer::ClosePath() {
  // With no current point there is nothing to close; after a close the point stays current.
  if (!hasPoint_) return;
  path_.push_back({'h', {}, {}});
}

void PdfDocument::Writer::Arc(double xc, double yc, double r, double a1, double a2) {
  // Non-finite angles draw nothing. a2 is raised by whole turns until it reaches a1, so the arc
  // always runs the positive way.
  if (!std::isfinite(a1) || !std::isfinite(a2)) return;
  while (a2 < a1) a2 += 2 * kPi;
  const double ux = xc + r * std::cos(a1), uy = yc + r * std::sin(a1);
  // The line to the arc's start joins it to an open subpath or starts a new one.
  LineTo(ux, uy);
  // One cubic Bézier for each quarter turn or part of one; the 1e-9 keeps an exact quarter at one
  // piece despite rounding. A full circle gives 4 pieces, and equal angles give one piece of zero
  // length.
  const int pieces = std::max(1, static_cast<int>(std::ceil((a2 - a1) / (kPi / 2) - 1e-9)));
  const double step = (a2 - a1) / pieces;
  // Control points lie this far along each end's tangent: for a quarter turn, 4/3 · tan(π/8) · r ≈
  // 0.5523 r.
  const double h = 4.0 / 3.0 * std::tan(step / 4) * r;
  for (int i = 0; i < pieces; ++i) {
    const double t1 = a1 + i * step, t2 = t1 + step;
    double x[3] = {xc + r * std::cos(t1) - h * std::sin(t1),
                   xc + r * std::cos(t2) + h * std::sin(t2), xc + r * std::cos(t2)};
    double y[3] = {yc + r * std::sin(t1) + h * std::cos(t1),
                   yc + r * std::sin(t2) - h * std::cos(t2), yc + r * std::sin(t2)};
    for (int k = 0; k < 3; ++k) state_.ctm.Apply(x[k], y[k]);
    path_.push_back({'c', {x[0], x[1], x[2]}, {y[0], y[1], y[2]}});
  }
}

void PdfDocument::Writer::AppendPath(const Matrix* toUser) {
  // A four-sided closed path with sides along the axes is written as a rectangle.
  for (std::size_t i = 0; i < path_.size();) {
    const Segment* s = &path_[i];
    auto point = [&](const Segment& seg, int k, double& x, double& y) {
      x = seg.x[k];
      y = seg.y[k];
      if (toUser) toUser->Apply(x, y);
    };
    // m, l, l, l, h whose sides lie along the axes after `toUser`, compared exactly, become one
    // re. A rotated rectangle fails the test and is written point by point.
    if (i + 4 < path_.size() && s[0].op == 'm' && s[1].op == 'l' && s[2].op == 'l' &&
        s[3].op == 'l' && s[4].op == 'h') {
      double x[4], y[4];
      for (int k = 0; k < 4; ++k) point(s[k], 0, x[k], y[k]);
      const bool across = y[0] == y[1] && x[1] == x[2] && y[2] == y[3] && x[3] == x[0];
      const bool down = x[0] == x[1] && y[1] == y[2] && x[2] == x[3] && y[3] == y[0];
      if (across || down) {
        Num(content_, x[0]);
        Num(content_, y[0]);
        // Width and height may come out negative, as under a flipped matrix; re accepts them so.
        Num(content_, x[2] - x[0]);
        Num(content_, y[2] - y[0]);
        content_ += "re\n";
        i += 5;
        continue;
      }
    }
    double x, y;
    switch (s->op) {
      case 'm':
      case 'l':
        point(*s, 0, x, y);
        Num(content_, x);
        Num(content_, y);
        content_ += s->op;
        content_ += '\n';
        break;
      case 'c':
        for (int k = 0; k < 3; ++k) {
          point(*s, k, x, y);
          Num(content_, x);
          Num(content_, y);
        }
        content_ += "c\n";
        break;
      default:
        content_ += "h\n";
    }
    ++i;
  }
}

void PdfDocument::Writer::SetColor(Rgb& held, const Rgb& color, const char* op) {
  // Exact comparison: any change, however small, writes the operator again.
  if (held.r == color.r && held.g == color.g && held.b == color.b) return;
  Num(content_, color.r);
  Num(content_, color.g);
  Num(content_, color.b);
  content_ += op;
  content_ += '\n';
  held = color;
}

void PdfDocument::Writer::SetFill(const Rgb& color) {
  SetColor(pdf_.fill, color, "rg");
}

void PdfDocument::Writer::FillPreserve() {
  EndText();
  // An empty path writes nothing, not even the colour.
  if (path_.empty()) return;
  SetFill(state_.source);
  AppendPath(nullptr);
  // f fills by the nonzero winding rule, cairo's default; the path stays for a following Stroke or
  // Clip.
  content_ += "f\n";
}

void PdfDocument::Writer::Clip() {
  EndText();
  AppendPath(nullptr);
  // W n clips to the path without painting it; only a later Restore's Q widens the clip again.
  content_ += "W n\n";
  NewPath();
}

void PdfDocument::Writer::Stroke() {
  EndText();
  if (path_.empty()) return;
  const Rgb& c = state_.source;
  const Matrix& m = state_.ctm;
  // Lines are as wide as the user space makes them. Where it stretches one way more than the
  // other, they are drawn in that space; else in the page's, scaled.
  const bool similar = m.Similar();
  // Under a similar matrix, the stroke is drawn in page space with width and dashes scaled by
  // √|det|: after Scale(2, 2), a width of 1.5 writes 3.
  const double scale = similar ? std::sqrt(std::fabs(m.Determinant())) : 1;
  // Everything between the q and Q below is undone by the Q, so pdf_ is put back to this
  // afterwards.
  const PdfState before = pdf_;
  if (!similar) {
    // Otherwise cm sets the user matrix, so the pen takes its stretch, and the path, held in page
    // space, is taken back to user space by the inverse.
    content_ += "q ";
    AppendMatrix(content_, m);
    content_ += "cm\n";
  }
  SetColor(pdf_.stroke, c, "RG");
  if (pdf_.lineWidth != state_.lineWidth * scale) {
    pdf_.lineWidth = state_.lineWidth * scale;
    Num(content_, pdf_.lineWidth);
    content_ += "w\n";
  }
  std::string dash = "[] 0";
  // No dash, or dashes none above zero, draw solid. Num's trailing space is removed so equal
  // dashes compare equal.
  if (std::any_of(state_.dash.begin(), state_.dash.end(), [](double d) { return d > 0; })) {
    dash = "[";
    for (const double d : state_.dash) Num(dash, d * scale);
    dash += "] ";
    Num(dash, state_.dashOffset * scale);
    dash.pop_back();
  }
  if (pdf_.dash != dash) {
    pdf_.dash = dash;
    content_ += dash + " d\n";
  }
  // cairo's cap and join values turn into the PDF's codes: 0 butt or miter, 1 round, 2 square or
  // bevel.
  const int cap = state_.cap == CAIRO_LINE_CAP_ROUND    ? 1
                  : state_.cap == CAIRO_LINE_CAP_SQUARE ? 2
                                                        : 0;
  const int join = state_.join == CAIRO_LINE_JOIN_ROUND   ? 1
                   : state_.join == CAIRO_LINE_JOIN_BEVEL ? 2
                                                          : 0;
  if (pdf_.cap != cap) {
    pdf_.cap = cap;
    Int(content_, cap);
    content_ += " J\n";
  }
  if (pdf_.join != join) {
    pdf_.join = join;
    Int(content_, join);
    content_ += " j\n";
  }
  if (similar) {
    AppendPath(nullptr);
    content_ += "S\n";
  } else {
    const Matrix toUser = m.Inverse();
    AppendPath(&toUser);
    content_ += "S Q\n";
    pdf_ = before;
  }
  // The path is cleared after stroking, as in cairo.
  NewPath();
}

int PdfDocument::Writer::ImageOf(cairo_surface_t* image) {
  // One image object per surface pointer: painting the same surface again reuses it under the same
  // /I name.
  if (auto at = images_.find(image); at != images_.end()) return at->second;
  const int number = NewObject();
  images_.emplace(image, number);
  resources_ += " /I";
  Int(resources_, number);
  resources_ += ' ';
  Int(resources_, number);
  resources_ += " 0 R";

  const int width = cairo_image_surface_get_width(image);
  const int height = cairo_image_surface_get_height(image);
  std::string size = "/Type /XObject /Subtype /Image /Width " + std::to_string(width) +
                     " /Height " + std::to_string(height) +
                     " /BitsPerComponent 8 /Interpolate true";
  const unsigned char* jpeg = nullptr;
  unsigned long jpegLength = 0;
  cairo_surface_get_mime_data(image, CAIRO_MIME_TYPE_JPEG, &jpeg, &jpegLength);
  // JPEG data attached to the surface goes in unchanged with DCTDecode when JpegComponents gives 1
  // or 3, and its pixels are never read; otherwise the pixels are used.
  if (jpeg) {
    const std::string bytes(reinterpret_cast<const char*>(jpeg), jpegLength);
    const int components = JpegComponents(bytes, width, height);
    if (components == 1 || components == 3) {
      WriteStream(number,
                  size +
                      (components == 1 ? " /ColorSpace /DeviceGray" : " /ColorSpace /DeviceRGB") +
                      " /Filter /DCTDecode",
                  bytes);
      return number;
    }
  }
  // Pixels are read only after a flush, so drawing cairo still has pending is included.
  cairo_surface_flush(image);
  const unsigned char* data = cairo_image_surface_get_data(image);
  const int stride = cairo_image_surface_get_stride(image);
  // Each pixel is read as 32 bits, and only ARGB32 counts its top byte as alpha; other formats are
  // taken as fully opaque.
  const bool alpha = cairo_image_surface_get_format(image) == CAIRO_FORMAT_ARGB32;
  std::string rgb, mask;
  rgb.reserve(static_cast<std::size_t>(width) * height * 3);
  bool opaque = true;
  for (int row = 0; data && row < height; ++row) {
    const auto* pixel = reinterpret_cast<const std::uint32_t*>(data + row * stride);
    for (int col = 0; col < width; ++col) {
      const std::uint32_t p = pixel[col];
      const unsigned a = alpha ? p >> 24 : 255;
      rgb += static_cast<char>(Unpremultiply((p >> 16) & 0xFF, a));
      rgb += static_cast<char>(Unpremultiply((p >> 8) & 0xFF, a));
      rgb += static_cast<char>(Unpremultiply(p & 0xFF, a));
      mask += static_cast<char>(a);
      opaque = opaque && a == 255;
    }
  }
  std::string dictionary = size + " /ColorSpace /DeviceRGB /Filter /FlateDecode";
  // A soft mask of the alpha bytes is written only when some pixel isn't fully opaque.
  if (!opaque) {
    const int smask = NewObject();
    WriteStream(smask,
                "/Type /XObject /Subtype /Image /Width " + std::to_string(width) + " /Height " +
                    std::to_string(height) +
                    " /BitsPerComponent 8 /Interpolate true /ColorSpace /DeviceGray /Filter "
                    "/FlateDecode",
                Deflate(mask, Z_DEFAULT_COMPRESSION));
    dictionary += " /SMask " + std::to_string(smask) + " 0 R";
  }
  WriteStream(number, dictionary, Deflate(rgb, Z_DEFAULT_COMPRESSION));
  return number;
}

void PdfDocument::Writer::PaintImage(cairo_surface_t* image) {
  EndText();
  // Only image surfaces have pixels to read; anything else marks the page incomplete and draws
  // nothing.
  if (cairo_surface_get_type(image) != CAIRO_SURFACE_TYPE_IMAGE) {
    complete_ = false;
    return;
  }
  const int number = ImageOf(image);
  const double w = cairo_image_surface_get_width(image);
  const double h = cairo_image_surface_get_height(image);
  const Matrix& m = state_.ctm;
  // The image's unit square, its first row on top, onto (0, 0)-(w, h) of the user space.
  const Matrix placed{w * m.xx, w * m.yx, -h * m.xy, -h * m.yy, h * m.xy + m.x0, h * m.yy + m.y0};
  content_ += "q ";
  AppendMatrix(content_, placed);
  content_ += "cm /I";
  Int(content_, number);
  content_ += " Do Q\n";
}

void PdfDocument::Writer::ShowLayout(PangoLayout* layout, double x, double y) {
  // Positions go in pango units. The text object the runs opened is closed once the layout is
  // drawn.
  pango_renderer_draw_layout(renderer_, layout, static_cast<int>(std::lround(x * PANGO_SCALE)),
                             static_cast<int>(std::lround(y * PANGO_SCALE)));
  EndText();
}

void PdfDocument::Writer::ShowLayoutLine(PangoLayoutLine* line, double x, double y) {
  pango_renderer_draw_layout_line(renderer_, line, static_cast<int>(std::lround(x * PANGO_SCALE)),
                                  static_cast<int>(std::lround(y * PANGO_SCALE)));
  EndText();
}

void PdfDocument::Writer::EndText() {
  if (!inText_) return;
  content_ += "ET\n";
  inText_ = false;
}

PdfDocument::Writer::Font* PdfDocument::Writer::FontOf(PangoFont* font) {
  // Entries are keyed by the harfbuzz face under pango's font, so one face at several sizes shares
  // one entry and one resource name.
  hb_font_t* shaped = font ? pango_font_get_hb_font(font) : nullptr;
  hb_face_t* face = shaped ? hb_font_get_face(shaped) : nullptr;
  if (!face) return nullptr;
  if (auto at = fonts_.find(face); at != fonts_.end()) return &at->second;
  // A face that can't be embedded isn't stored, so each run in it asks CanEmbed again, which
  // answers from its cache.
  if (!CanEmbed(face)) return nullptr;
  // Made-up bold or slant, or a stretched face, are cairo's own drawing.
  if (PANGO_IS_FC_FONT(font)) {
    FcPattern* pattern = pango_fc_font_get_pattern(PANGO_FC_FONT(font));
    FcBool embolden = FcFalse;
    FcMatrix* matrix = nullptr;
    if (FcPatternGetBool(pattern, FC_EMBOLDEN, 0, &embolden) == FcResultMatch && embolden) {
      return nullptr;
    }
    if (FcPatternGetMatrix(pattern, FC_MATRIX, 0, &matrix) == FcResultMatch &&
        (matrix->xx != 1 || matrix->xy != 0 || matrix->yx != 0 || matrix->yy != 1)) {
      return nullptr;
    }
  }
  // Numbers run 1, 2, … in the order faces are met, naming /F1, /F2 and so on.
  Font added{static_cast<int>(fonts_.size()) + 1,
             hb_font_create(face),
             1000.0 / std::max(1u, hb_face_get_upem(face)),
             {}};
  return &fonts_.emplace(face, std::move(added)).first->second;
}

void PdfDocument::Writer::DrawGlyphs(const char* text, PangoGlyphItem* run, int x, int y,
                                     const PangoColor* color, guint16 alpha) {
  PangoGlyphString* glyphs = run->glyphs;
  Font* font = FontOf(run->item->analysis.font);
  int xScale = 0, yScale = 0;
  // The harfbuzz font's scale is the em in pango units; unequal x and y scales mean a stretched
  // face.
  if (font) hb_font_get_scale(pango_font_get_hb_font(run->item->analysis.font), &xScale, &yScale);
  // A stretched face, or see-through text, are cairo's to draw.
  if (!font || xScale != yScale || xScale <= 0 || (alpha != 0 && alpha != 0xFFFF)) {
    complete_ = false;
    return;
  }
  for (int i = 0; i < glyphs->num_glyphs; ++i) {
    if (glyphs->glyphs[i].glyph & PANGO_GLYPH_UNKNOWN_FLAG &&
        glyphs->glyphs[i].glyph != PANGO_GLYPH_EMPTY) {
      complete_ = false;  // a box with the character's code: cairo draws it
      return;
    }
  }
  // The text each glyph stands for: a cluster's to its first glyph.
  if (text) {
    PangoGlyphItemIter iter;
    for (gboolean more = pango_glyph_item_iter_init_start(&iter, run, text); more;
         more = pango_glyph_item_iter_next_cluster(&iter)) {
      const int first = iter.start_glyph;
      // The iterator's glyph range runs backwards for right-to-left text, so the step follows its
      // direction.
      const int step = iter.end_glyph >= iter.start_glyph ? 1 : -1;
      for (int g = first; g != iter.end_glyph; g += step) {
        const PangoGlyph glyph = glyphs->glyphs[g].glyph;
        if (glyph == PANGO_GLYPH_EMPTY) continue;
        std::u16string& mapped = font->glyphs[glyph];
        // Only a cluster's first glyph gets the text, and the others get an empty entry. Text a
        // glyph already has is kept, so the first text seen for a glyph wins.
        if (g == first && mapped.empty()) {
          mapped = Utf16(text + iter.start_index, iter.end_index - iter.start_index);
        }
      }
    }
  }

  const double size = static_cast<double>(xScale) / PANGO_SCALE;  // the em, in user units
  Rgb fill = state_.source;
  if (color) fill = {color->red / 65535.0, color->green / 65535.0, color->blue / 65535.0};
  // Opening a text object forgets the font, so each BT is followed by a Tf of its own.
  if (!inText_) {
    content_ += "BT\n";
    inText_ = true;
    textFont_ = -1;
  }
  SetFill(fill);
  if (textFont_ != font->number || textSize_ != size) {
    content_ += "/F";
    Int(content_, font->number);
    content_ += ' ';
    Num(content_, size);
    content_ += "Tf\n";
    textFont_ = font->number;
    textSize_ = size;
  }
  const Matrix& m = state_.ctm;
  bool open = false;
  double lineY = 0, pen = 0;  // user units; pen: where the PDF has its next glyph
  double at = x / static_cast<double>(PANGO_SCALE);
  for (int i = 0; i < glyphs->num_glyphs; ++i) {
    const PangoGlyphInfo& info = glyphs->glyphs[i];
    const double gx = at + info.geometry.x_offset / static_cast<double>(PANGO_SCALE);
    const double gy = (y + info.geometry.y_offset) / static_cast<double>(PANGO_SCALE);
    at += info.geometry.width / static_cast<double>(PANGO_SCALE);
    if (info.glyph == PANGO_GLYPH_EMPTY) continue;
    // A glyph off the current line, such as a raised mark, ends the TJ array and starts another at
    // its own position.
    if (open && gy != lineY) {
      content_ += "] TJ\n";
      open = false;
    }
    if (!open) {
      double ex = gx, ey = gy;
      m.Apply(ex, ey);
      // Text space is the ctm with its y column negated, so glyphs stand upright on the y-down
      // page, with its origin at the glyph's place in page space.
      AppendMatrix(content_, {m.xx, m.yx, -m.xy, -m.yy, ex, ey});
      content_ += "Tm [";
      open = true;
      lineY = gy;
      pen = gx;
    }
    // Moves the PDF's pen to where pango put the glyph, in thousandths of the em.
    const long shift = std::lround((pen - gx) * 1000 / size);
    if (shift != 0) {
      Int(content_, shift);
      pen -= shift * size / 1000;
    }
    static constexpr char kHex[] = "0123456789ABCDEF";
    const unsigned g = info.glyph;
    const char hex[6] = {
        '<', kHex[(g >> 12) & 0xF], kHex[(g >> 8) & 0xF], kHex[(g >> 4) & 0xF], kHex[g & 0xF], '>'};
    content_.append(hex, 6);
    // Advances by the width the /W array will give, rounded as Widths rounds it, so `pen` tracks
    // where a reader places the next glyph.
    pen += std::lround(hb_font_get_glyph_h_advance(font->units, g) * font->perEm) * size / 1000;
    // Each drawn glyph joins the face's subset, with or without text.
    font->glyphs.try_emplace(g);
  }
  if (open) content_ += "] TJ\n";
}

void PdfDocument::Writer::DrawRectangle(double x, double y, double w, double h,
                                        const PangoColor* color, guint16 alpha) {
  EndText();
  // A translucent line is drawn opaque and marks the page incomplete.
  if (alpha != 0 && alpha != 0xFFFF) complete_ = false;
  const Rgb source = state_.source;
  if (color) state_.source = {color->red / 65535.0, color->green / 65535.0, color->blue / 65535.0};
  std::vector<Segment> path;
  // The caller's path and current point are set aside and put back, so a rectangle from pango
  // leaves a path under construction as it was.
  path.swap(path_);
  const bool hadPoint = hasPoint_;
  Rectangle(x, y, w, h);
  Fill();
  path_.swap(path);
  hasPoint_ = hadPoint;
  state_.source = source;
}

std::string PdfDocument::Writer::Finish() {
  // Fonts are embedded last, each with every glyph gathered over all pages. A face that fails to
  // embed gives an empty result and an incomplete document.
  EndPage();
  std::string fontEntries;
  for (auto& [face, font] : fonts_) {
    const std::shared_ptr<const EmbeddedFont> embedded = Embed(face, font.glyphs);
    if (!embedded) {
      complete_ = false;
      return {};
    }
    // Five objects per face: the Type0 font, its CIDFontType2, the descriptor, the font file and
    // the ToUnicode map.
    const int type0 = NewObject(), cid = NewObject(), descriptor = NewObject(), file = NewObject(),
              cmap = NewObject();
    fontEntries += " /F" + std::to_string(font.number) + ' ' + std::to_string(type0) + " 0 R";
    BeginObject(type0);
    out_ += "<< /Type /Font /Subtype /Type0 /BaseFont /" + embedded->baseFont +
            " /Encoding /Identity-H /DescendantFonts [" + std::to_string(cid) +
            " 0 R] /ToUnicode " + std::to_string(cmap) + " 0 R >>\nendobj\n";
    BeginObject(cid);
    // With /CIDToGIDMap /Identity and glyph ids kept by the subset, each two-byte code drawn is
    // the face's own glyph id.
    out_ += "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /" + embedded->baseFont +
            " /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >>"
            " /FontDescriptor " +
            std::to_string(descriptor) + " 0 R /W " + embedded->widths +
            " /CIDToGIDMap /Identity >>\nendobj\n";
    BeginObject(descriptor);
    out_ += "<< /Type /FontDescriptor /FontName /" + embedded->baseFont + ' ' +
            embedded->descriptor + " /FontFile2 " + std::to_string(file) + " 0 R >>\nendobj\n";
    WriteStream(file, "/Filter /FlateDecode /Length1 " + std::to_string(embedded->fontFileLength),
                embedded->fontFile);
    WriteStream(cmap, "/Filter /FlateDecode", embedded->toUnicode);
  }
  // Objects 1 to 4, reserved in the constructor, are written only now, when every font and image
  // is known.
  BeginObject(3);
  out_ += "<< /ProcSet [/PDF /Text /ImageB /ImageC] /Font <<" + fontEntries + " >> /XObject <<" +
          resources_ + " >> >>\nendobj\n";
  BeginObject(2);
  out_ += "<< /Type /Pages /Kids [";
  for (const int page : pages_) out_ += std::to_string(page) + " 0 R ";
  out_ += "] /Count " + std::to_string(pages_.size()) + " >>\nendobj\n";
  BeginObject(1);
  out_ += "<< /Type /Catalog /Pages 2 0 R >>\nendobj\n";
  BeginObject(4);
  out_ += "<< /Creator (Quenlap) /Producer (Quenlap) >>\nendobj\n";
  const std::size_t xref = out_.size();
  // Object 0's entry heads the free list with generation 65535; every other object gets its
  // recorded offset.
  out_ += "xref\n0 " + std::to_string(offsets_.size()) + "\n0000000000 65535 f \n";
  for (std::size_t i = 1; i < offsets_.size(); ++i) {
    char entry[21];
    // Each entry is exactly 20 bytes with a ten-digit offset; the 21st byte holds snprintf's
    // terminating null and isn't copied.
    std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", offsets_[i]);
    out_.append(entry, 20);
  }
  out_ += "trailer\n<< /Size " + std::to_string(offsets_.size()) +
          " /Root 1 0 R /Info 4 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
  // out_ is moved out, so the finished file is handed over once.
  return std::move(out_);
}

PdfDocument::PdfDocument() : writer_(std::make_unique<Writer>()) {}
PdfDocument::~PdfDocument() = default;

// Every page draws through the same writer, so the returned Canvas lives as long as the document.
Canvas& PdfDocument::StartPage(double width, double height) {
  writer_->StartPage(width, height);
  return *writer_;
}

bool PdfDocument::Complete() const {
  return writer_->Complete();
}

std::string PdfDocument::Finish() {
  return writer_->Finish();
}

}  // namespace quenlap::render
