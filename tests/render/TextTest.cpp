#include "render/Text.h"

#include <fontconfig/fontconfig.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <string>

namespace quenlap::render {
namespace {

// The height pango gives the whole text laid out at once, as TextContext sets it up.
double WholeHeight(const report::View& view, const std::string& text) {
  const rtl::UniqueSurface surface(cairo_image_surface_create(CAIRO_FORMAT_A8, 1, 1));
  const rtl::UniqueCairo cr(cairo_create(surface.get()));
  const rtl::UniqueObject<PangoContext> context(pango_cairo_create_context(cr.get()));
  const rtl::UniqueFontOptions options(cairo_font_options_create());
  cairo_font_options_set_hint_metrics(options.get(), CAIRO_HINT_METRICS_OFF);
  cairo_font_options_set_hint_style(options.get(), CAIRO_HINT_STYLE_NONE);
  pango_cairo_context_set_font_options(context.get(), options.get());
  pango_context_set_round_glyph_positions(context.get(), FALSE);
  const rtl::UniqueLayout layout(pango_layout_new(context.get()));
  const rtl::UniqueFontDescription desc(pango_font_description_from_string(view.font.name.c_str()));
  pango_font_description_set_absolute_size(desc.get(), -view.font.height * PANGO_SCALE);
  pango_layout_set_font_description(layout.get(), desc.get());
  // Lines may run 5 % (at least a unit) past the box's inside.
  const double inside = view.width - 2 * view.memo.gapX;
  pango_layout_set_width(layout.get(),
                         static_cast<int>((inside + std::max(1.0, inside * 0.05)) * PANGO_SCALE));
  pango_layout_set_wrap(layout.get(), PANGO_WRAP_WORD_CHAR);
  pango_layout_set_spacing(layout.get(), static_cast<int>(view.memo.lineSpacing * PANGO_SCALE));
  const rtl::UniqueAttrList attrs(pango_attr_list_new());
  pango_attr_list_insert(attrs.get(), pango_attr_insert_hyphens_new(FALSE));
  pango_layout_set_attributes(layout.get(), attrs.get());
  pango_layout_set_text(layout.get(), text.c_str(), -1);
  PangoRectangle logical;
  pango_layout_get_extents(layout.get(), nullptr, &logical);
  return static_cast<double>(logical.height) / PANGO_SCALE + 2 * view.memo.gapY;
}

std::string Repeat(const std::string& part, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += part;
  return out;
}

class TextTest : public testing::Test {
 protected:
  // Pango, cairo and fontconfig keep fonts for the process; they let them go here so that the
  // leak checker sees only what the code under test keeps.
  static void TearDownTestSuite() {
    pango_cairo_font_map_set_default(nullptr);
    cairo_debug_reset_static_data();
    FcFini();
  }
};

// Long text is laid out a piece at a time; the seams between pieces must not move a line.
TEST_F(TextTest, LongTextMeasuresAsLaidOutWhole) {
  struct Row {
    std::string text;
    double width;
    const char* why;
  };
  const Row rows[] = {
      {Repeat("ABCDEFGHIJ", 300), 10, "one long word, a character or two a line"},
      {Repeat("ABCDEFGHIJ", 300), 137, "one long word, several characters a line"},
      {Repeat("RESONANCIA MAGNETICA ", 200), 90, "words broken at spaces"},
      {Repeat("Jos\u00e9 N\u00fa\u00f1ez ", 150) + Repeat("\u00e9", 400), 23,
       "characters of two bytes at the seams"},
      {Repeat("word\nline of more words\n", 100), 60, "paragraphs"},
      {Repeat("AB", 40) + " " + Repeat("C", 700) + " short " + Repeat("DE", 300), 41,
       "a word that fits after one that does not"},
  };
  report::View view;
  view.font.name = "Arial";
  view.font.height = -13;
  const rtl::UniqueSurface surface(cairo_image_surface_create(CAIRO_FORMAT_A8, 1, 1));
  const rtl::UniqueCairo cr(cairo_create(surface.get()));
  CairoCanvas canvas(cr.get());
  TextContext texts(canvas);
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    view.width = rows[i].width;
    EXPECT_NEAR(texts.TextHeight(view, rows[i].text), WholeHeight(view, rows[i].text), 0.01)
        << "row " << i << ": " << rows[i].why;
  }
}

// Bytes that are not UTF-8 show as replacement characters and a NUL as nothing, at any length.
TEST_F(TextTest, BytesThatAreNotUtf8) {
  report::View view;
  view.width = 30;
  const rtl::UniqueSurface surface(cairo_image_surface_create(CAIRO_FORMAT_A8, 1, 1));
  const rtl::UniqueCairo cr(cairo_create(surface.get()));
  CairoCanvas canvas(cr.get());
  TextContext texts(canvas);
  const std::string bad = Repeat("AB\xff" + std::string(1, '\0') + "CD\xC3", 300);
  const std::string replaced = Repeat("AB\uFFFDCD\uFFFD", 300);
  EXPECT_DOUBLE_EQ(texts.TextHeight(view, bad), texts.TextHeight(view, replaced));
  view.height = 100;
  texts.DrawText(view, bad);
  EXPECT_EQ(cairo_status(cr.get()), CAIRO_STATUS_SUCCESS);
}

}  // namespace
}  // namespace quenlap::render
