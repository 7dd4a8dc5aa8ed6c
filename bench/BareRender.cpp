// What drawing the large built-in label costs with cairo and pango alone: the same sixteen texts
// (fonts, sizes, boxes and alignment of layouts/large.fr3 with record 1001's values), the same
// bars, frame and logo into a one-page PDF, with nothing read or prepared. The yardstick for a
// cold quenlap-render of that label.
//   quenlap_bare_render OUT.pdf LOGO.jpg
#include <cairo-pdf.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cstdio>

namespace {

// Label coordinates are in units of 96 per inch, while cairo's PDF page is in points of 72 per
// inch. So kPointsPerUnit is 0.75 and kUnitsPerMm is about 3.7795.
constexpr double kPointsPerUnit = 72.0 / 96.0, kUnitsPerMm = 96.0 / 25.4;

// One text box of the label, in units relative to the translated origin. pixels is the font's
// absolute size in the same units.
struct Text {
  double left, top, width, height, pixels;
  bool bold;
  PangoAlignment align;
  const char* text;
  // The colour is packed as 0xRRGGBB, so the default of 0 draws black. Entries that stop before
  // these two fields print black and unruled.
  unsigned rgb = 0;    // the text's colour
  bool ruled = false;  // a grey line along the box's foot
};

// Packed 0xRRGGBB like Text::rgb and unpacked the same way in DrawText.
constexpr unsigned kGreen = 0x008000, kGrey = 0x808080;

constexpr Text kTexts[] = {
    {76.780, 165.386, 257.047, 37.795, 15, true, PANGO_ALIGN_LEFT, "José Núñez Pérez", 0, true},
    {4.968, 60.370, 332.638, 56.334, 19, true, PANGO_ALIGN_CENTER,
     "RESONANCIA MAGNÉTICA DE RODILLA IZQUIERDA"},
    {148.780, 206.977, 185.047, 37.795, 15, true, PANGO_ALIGN_LEFT, "Ana Gómez", 0, true},
    {128.205, 251.780, 92.634, 22.677, 15, true, PANGO_ALIGN_LEFT, "11/12/2026", 0, true},
    {64.540, 120.724, 84.625, 26.457, 16, true, PANGO_ALIGN_LEFT, "HC-778812", 0, true},
    {7.559, 165.386, 64.252, 37.795, 15, false, PANGO_ALIGN_LEFT, "NOMBRE", kGreen},
    {8.699, 120.724, 54.652, 26.457, 15, false, PANGO_ALIGN_RIGHT, "RECORD", kGreen},
    {7.559, 207.197, 136.252, 37.795, 15, false, PANGO_ALIGN_LEFT, "MEDICO QUE REFIERE", kGreen},
    {5, 286.244, 332.599, 30.016, 13, false, PANGO_ALIGN_CENTER,
     "DEBE CONSERVAR Y  PRESENTAR ESTE RESULTADO AL MOMENTO DE UN PRÓXIMO ESTUDIO", kGrey},
    {273.736, 251.780, 54.972, 22.677, 15, true, PANGO_ALIGN_LEFT, "45", 0, true},
    {231.602, 251.780, 38.665, 22.677, 15, false, PANGO_ALIGN_RIGHT, "EDAD", kGreen},
    {99.143, 8.682, 234.295, 49.134, 21, true, PANGO_ALIGN_CENTER, "CENTRO DE IMAGENES"},
    {255, 9.8, 64.634, 14.898, 11, false, PANGO_ALIGN_RIGHT, "0000"},
    {199.750, 142.961, 95.093, 18.898, 13, false, PANGO_ALIGN_LEFT, "RM-2026-004517"},
    {154.134, 120.724, 39.534, 22.677, 15, false, PANGO_ALIGN_RIGHT, "CASO", kGreen},
    {7.559, 251.780, 118.268, 22.677, 13, false, PANGO_ALIGN_LEFT, "FECHA REALIZADO", kGreen},
};

// The barcode's bars as the label prints them: start and width in units from the box's left.
constexpr int kBars[][2] = {
    {0, 1},   {2, 1},   {4, 4},   {9, 2},   {12, 2},  {16, 1},  {18, 1},  {20, 1},
    {23, 2},  {27, 1},  {30, 1},  {32, 3},  {36, 1},  {38, 1},  {42, 1},  {45, 1},
    {49, 1},  {51, 1},  {54, 1},  {56, 1},  {60, 1},  {63, 1},  {66, 1},  {70, 1},
    {72, 1},  {75, 1},  {77, 3},  {81, 1},  {85, 1},  {87, 1},  {90, 1},  {94, 1},
    {96, 1},  {99, 1},  {102, 1}, {104, 1}, {108, 1}, {111, 1}, {114, 1}, {117, 1},
    {119, 1}, {122, 1}, {126, 1}, {128, 1}, {130, 1}, {135, 1}, {138, 2}, {141, 1},
    {144, 3}, {148, 1}, {150, 2}, {153, 1}, {155, 1}, {157, 4}, {162, 1},
};

// The picture as cairo wants it: premultiplied ARGB in native words.
cairo_surface_t* ToSurface(GdkPixbuf* pixbuf) {
  // Rows are addressed through the rowstride, which can be wider than w times channels.
  const int w = gdk_pixbuf_get_width(pixbuf), h = gdk_pixbuf_get_height(pixbuf);
  const int channels = gdk_pixbuf_get_n_channels(pixbuf), stride = gdk_pixbuf_get_rowstride(pixbuf);
  const guchar* pixels = gdk_pixbuf_read_pixels(pixbuf);
  cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  unsigned char* out = cairo_image_surface_get_data(image);
  const int outStride = cairo_image_surface_get_stride(image);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const guchar* p = pixels + y * stride + x * channels;
      // Pixbufs without an alpha channel (three channels) are treated as fully opaque.
      const unsigned a = channels == 4 ? p[3] : 255;
      // Each colour is premultiplied by alpha: red 200 at alpha 128 becomes 200*128/255 = 100. One
      // native 32-bit word is written per pixel, which is the layout ARGB32 uses.
      reinterpret_cast<guint32*>(out + y * outStride)[x] =
          a << 24 | (p[0] * a / 255) << 16 | (p[1] * a / 255) << 8 | (p[2] * a / 255);
    }
  }
  // The pixels were written straight into the surface's memory, so cairo must be told before it
  // reads them.
  cairo_surface_mark_dirty(image);
  return image;
}

void DrawText(cairo_t* cr, PangoLayout* layout, const Text& t) {
  // The font is set in Pango units, so 15 becomes 15*PANGO_SCALE.
  PangoFontDescription* font = pango_font_description_from_string("Calibri");
  pango_font_description_set_absolute_size(font, t.pixels * PANGO_SCALE);
  pango_font_description_set_weight(font, t.bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
  pango_layout_set_font_description(layout, font);
  pango_font_description_free(font);
  // The wrap width is 4 units narrower than the box, leaving a 2-unit inset on each side that
  // matches the move_to at left+2.
  pango_layout_set_width(layout, static_cast<int>((t.width - 4) * PANGO_SCALE));
  pango_layout_set_wrap(layout, PANGO_WRAP_WORD);
  pango_layout_set_alignment(layout, t.align);
  pango_layout_set_text(layout, t.text, -1);
  int height = 0;
  // The laid-out height centres the text vertically: a 37.795 box holding 18 units of text starts
  // 9.9 below the top.
  pango_layout_get_pixel_size(layout, nullptr, &height);
  // The rule is drawn before the clip is set, and in the same grey as kGrey.
  if (t.ruled) {
    cairo_set_source_rgb(cr, 0.5, 0.5, 0.5);
    cairo_set_line_width(cr, 1);
    cairo_move_to(cr, t.left, t.top + t.height);
    cairo_line_to(cr, t.left + t.width, t.top + t.height);
    cairo_stroke(cr);
  }
  // The clip cuts off text that overflows its box. save and restore keep that clip from reaching
  // the next text.
  cairo_save(cr);
  cairo_rectangle(cr, t.left, t.top, t.width, t.height);
  cairo_clip(cr);
  cairo_set_source_rgb(cr, (t.rgb >> 16) / 255.0, (t.rgb >> 8 & 0xFF) / 255.0,
                       (t.rgb & 0xFF) / 255.0);
  cairo_move_to(cr, t.left + 2, t.top + (t.height - height) / 2);
  pango_cairo_show_layout(cr, layout);
  cairo_restore(cr);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fputs("usage: quenlap_bare_render OUT.pdf LOGO.jpg\n", stderr);
    return 2;
  }
  // The page is a 105 mm square: 105*3.7795 units times 0.75 gives about 297.6 points.
  const double side = 105 * kUnitsPerMm * kPointsPerUnit;
  cairo_surface_t* surface = cairo_pdf_surface_create(argv[1], side, side);
  cairo_t* cr = cairo_create(surface);
  // The scale comes first, so the translation is in units and every later coordinate is in units,
  // offset by 4.6 mm and 8.6 mm.
  cairo_scale(cr, kPointsPerUnit, kPointsPerUnit);
  cairo_translate(cr, 4.6 * kUnitsPerMm, 8.6 * kUnitsPerMm);

  // The rounded frame.
  const double l = 1.780, t = 5.669, w = 340.158, h = 278.665, r = 2;
  // A new sub-path keeps the first arc from joining a line from any current point. The arcs then
  // go clockwise from the top-right corner.
  cairo_new_sub_path(cr);
  cairo_arc(cr, l + w - r, t + r, r, -G_PI / 2, 0);
  cairo_arc(cr, l + w - r, t + h - r, r, 0, G_PI / 2);
  cairo_arc(cr, l + r, t + h - r, r, G_PI / 2, G_PI);
  cairo_arc(cr, l + r, t + r, r, G_PI, 3 * G_PI / 2);
  cairo_close_path(cr);
  cairo_set_source_rgb(cr, 0.8, 0.8, 0.8);
  cairo_set_line_width(cr, 4);
  cairo_stroke(cr);

  // The logo, its aspect kept in its box.
  if (GdkPixbuf* logo = gdk_pixbuf_new_from_file(argv[2], nullptr)) {
    const double iw = gdk_pixbuf_get_width(logo), ih = gdk_pixbuf_get_height(logo);
    // The smaller ratio fits the logo in its 82.682 by 49.841 box: a 200 by 100 image gets
    // min(0.413, 0.498) = 0.413.
    const double scale = std::min(82.682 / iw, 49.841 / ih);
    cairo_save(cr);
    cairo_translate(cr, 10.2, 8.902);
    cairo_scale(cr, scale, scale);
    cairo_surface_t* image = ToSurface(logo);
    cairo_set_source_surface(cr, image, 0, 0);
    cairo_paint(cr);
    cairo_restore(cr);
    cairo_surface_destroy(image);
    g_object_unref(logo);
  }

  cairo_set_source_rgb(cr, 0, 0, 0);
  // All bars go into one path and are filled once, starting at x 200.095 and sharing the same top
  // and height.
  for (const auto& bar : kBars) cairo_rectangle(cr, 200.095 + bar[0], 120.724, bar[1], 20.636);
  cairo_fill(cr);

  // A single layout serves every text, since DrawText resets its font, width, wrap, alignment and
  // text each time.
  PangoLayout* layout = pango_cairo_create_layout(cr);
  for (const Text& text : kTexts) DrawText(cr, layout, text);
  g_object_unref(layout);

  cairo_destroy(cr);
  // Finishing writes the PDF. The status is read after that, so a failed write gives exit code 1.
  cairo_surface_finish(surface);
  const bool ok = cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(surface);
  return ok ? 0 : 1;
}
