/*
 * Lays out and draws rich-text objects as a stack of paragraphs, one pango layout each.
 * ParagraphLayout joins a paragraph's runs into one string and marks each run's byte range with
 * its font, colour, underline and strike-out. DrawRichText draws the layouts one below the other,
 * clipped to the box, while RichTextHeight adds up the same heights to size the box. Run sizes,
 * indents and paragraph spacing are given in points and converted to units here.
 */
#include "render/RichText.h"

#include <algorithm>

#include "rtl/Handles.h"
#include "rtl/Units.h"

namespace quenlap::render {

namespace {

// With 96 units and 72 points per inch, a 12 pt run is 16 units.
constexpr double kUnitsPerPoint = 1 / rtl::kPointsPerUnit;

guint16 Channel(std::uint32_t rgb, int shift) {
  // Multiplying by 257 spreads 8 bits over pango's 16: 0xFF becomes 0xFFFF and 0x80 becomes
  // 0x8080.
  return static_cast<guint16>(((rgb >> shift) & 0xFF) * 257);
}

// The font of `run`; a run without a font or size of its own takes the object's.
rtl::UniqueFontDescription RunFont(const report::RichRun& run, const report::Font& base) {
  rtl::UniqueFontDescription desc(pango_font_description_new());
  const std::string& family = run.fontName.empty() ? base.name : run.fontName;
  pango_font_description_set_family(desc.get(), family.empty() ? "Sans" : family.c_str());
  // Run sizes are clamped to 0.5 through 2000 units, the same range EmSize keeps; a size of 0 or
  // less takes the object's font size.
  const double size =
      run.size > 0 ? std::clamp(run.size * kUnitsPerPoint, 0.5, 2000.0) : EmSize(base);
  pango_font_description_set_absolute_size(desc.get(), size * PANGO_SCALE);
  pango_font_description_set_weight(
      desc.get(), (run.style & report::kBold) ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
  pango_font_description_set_style(
      desc.get(), (run.style & report::kItalic) ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
  return desc;
}

// A run's attributes over the bytes [start, end) of its paragraph.
void AddRunAttributes(PangoAttrList* list, const report::RichRun& run, const report::Font& base,
                      guint start, guint end) {
  // Each attribute covers exactly the run's bytes; the list takes ownership of every attribute
  // inserted.
  const auto add = [&](PangoAttribute* attr) {
    attr->start_index = start;
    attr->end_index = end;
    pango_attr_list_insert(list, attr);
  };
  add(pango_attr_font_desc_new(RunFont(run, base).get()));
  const std::uint32_t rgb = run.color.rgb;
  add(pango_attr_foreground_new(Channel(rgb, 16), Channel(rgb, 8), Channel(rgb, 0)));
  if (run.style & report::kUnderline) add(pango_attr_underline_new(PANGO_UNDERLINE_SINGLE));
  if (run.style & report::kStrikeOut) add(pango_attr_strikethrough_new(TRUE));
}

// One paragraph as one layout, `width` units wide.
rtl::UniqueLayout ParagraphLayout(TextContext& texts, const report::RichParagraph& paragraph,
                                  const report::Font& base, double width) {
  rtl::UniqueLayout layout(pango_layout_new(texts.Pango()));
  PangoLayout* l = layout.get();
  std::string text;
  rtl::UniqueAttrList attrs(pango_attr_list_new());
  for (const report::RichRun& run : paragraph.runs) {
    // Values put in by expressions may be anything.
    const auto start = static_cast<guint>(text.size());
    text += DrawableText(run.text);
    AddRunAttributes(attrs.get(), run, base, start, static_cast<guint>(text.size()));
  }
  // An empty paragraph is one line high in its run's font.
  if (!paragraph.runs.empty()) {
    pango_layout_set_font_description(l, RunFont(paragraph.runs.front(), base).get());
  }
  // A word broken across lines shows its own characters only: pango would add a hyphen.
  pango_attr_list_insert(attrs.get(), pango_attr_insert_hyphens_new(FALSE));
  pango_layout_set_text(l, text.data(), static_cast<int>(text.size()));
  pango_layout_set_attributes(l, attrs.get());
  // Indents narrow the wrap width, which never drops below 1 unit; DrawRichText applies the left
  // indent as an x offset.
  const double indents = (paragraph.leftIndent + paragraph.rightIndent) * kUnitsPerPoint;
  pango_layout_set_width(l, static_cast<int>(std::max(width - indents, 1.0) * PANGO_SCALE));
  pango_layout_set_wrap(l, PANGO_WRAP_WORD_CHAR);
  pango_layout_set_indent(l,
                          static_cast<int>(paragraph.firstIndent * kUnitsPerPoint * PANGO_SCALE));
  // lineSpacing is a factor of the normal spacing; at 1, pango's default spacing is kept.
  if (paragraph.lineSpacing != 1) {
    pango_layout_set_line_spacing(l, static_cast<float>(paragraph.lineSpacing));
  }
  SetAlignment(l, paragraph.align);
  return layout;
}

double LayoutHeight(PangoLayout* layout) {
  PangoRectangle logical;
  pango_layout_get_extents(layout, nullptr, &logical);
  return static_cast<double>(logical.height) / PANGO_SCALE;
}

}  // namespace

void DrawRichText(Canvas& cr, TextContext& texts, const report::View& view) {
  const report::MemoProps& m = view.memo;
  const double width = view.width - 2 * m.gapX;
  const double bottom = view.top + view.height;
  cr.Save();
  cr.Rectangle(view.left, view.top, view.width, view.height);
  cr.Clip();
  // The first paragraph starts below the top inset; each paragraph then adds its space before, its
  // height and its space after.
  double y = view.top + m.gapY;
  for (const report::RichParagraph& paragraph : view.rich) {
    y += paragraph.spaceBefore * kUnitsPerPoint;
    if (y >= bottom) break;  // below the box: never laid out
    const rtl::UniqueLayout layout = ParagraphLayout(texts, paragraph, view.font, width);
    // Paragraphs that start inside the box but run past its bottom are cut by the clip.
    cr.ShowLayout(layout.get(), view.left + m.gapX + paragraph.leftIndent * kUnitsPerPoint, y);
    y += LayoutHeight(layout.get()) + paragraph.spaceAfter * kUnitsPerPoint;
  }
  cr.Restore();
}

double RichTextHeight(TextContext& texts, const report::View& view) {
  // Unlike drawing, measuring never stops at the box's bottom: it gives the height needed to hold
  // every paragraph, both insets included.
  double height = 2 * view.memo.gapY;
  for (const report::RichParagraph& paragraph : view.rich) {
    const rtl::UniqueLayout layout =
        ParagraphLayout(texts, paragraph, view.font, view.width - 2 * view.memo.gapX);
    height += LayoutHeight(layout.get()) +
              (paragraph.spaceBefore + paragraph.spaceAfter) * kUnitsPerPoint;
  }
  return height;
}

}  // namespace quenlap::render
