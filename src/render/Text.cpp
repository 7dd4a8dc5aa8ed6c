#include "render/Text.h"

#include <algorithm>
#include <cmath>

#include "render/Handles.h"
#include "rtl/StrUtils.h"

namespace quenlap::render {

namespace {

constexpr double kPi = 3.14159265358979323846;

// A font height in pixels at 96 per inch (our units): negative is the character height without
// internal leading, which is the em size; positive is the cell height, about 1.2 em.
double EmSize(const report::Font& font) {
  const double em = font.height < 0 ? -font.height : font.height / 1.2;
  return std::clamp(em, 0.5, 2000.0);
}

UniqueFontDescription Describe(const report::Font& font) {
  UniqueFontDescription desc(pango_font_description_new());
  pango_font_description_set_family(desc.get(), font.name.empty() ? "Sans" : font.name.c_str());
  pango_font_description_set_absolute_size(desc.get(), EmSize(font) * PANGO_SCALE);
  pango_font_description_set_weight(
      desc.get(), (font.style & report::kBold) ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
  pango_font_description_set_style(
      desc.get(), (font.style & report::kItalic) ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
  return desc;
}

}  // namespace

TextContext::TextContext(cairo_t* cr) : cr_(cr), context_(pango_cairo_create_context(cr)) {
  // The same line breaks on paper, on screen and in a PDF: no metrics hinting.
  UniqueFontOptions options(cairo_font_options_create());
  cairo_font_options_set_hint_metrics(options.get(), CAIRO_HINT_METRICS_OFF);
  cairo_font_options_set_hint_style(options.get(), CAIRO_HINT_STYLE_NONE);
  pango_cairo_context_set_font_options(context_.get(), options.get());
  // Whole-pixel glyph advances make words wider than the designer measured them: "Record:" in
  // 8.25 pt Calibri Bold is 34.7 units and fits its 35-unit box, at 36 it would wrap its colon.
  pango_context_set_round_glyph_positions(context_.get(), FALSE);
}

UniqueLayout TextContext::MakeLayout(const report::Font& font) {
  pango_cairo_update_context(cr_, context_.get());
  UniqueLayout layout(pango_layout_new(context_.get()));
  const UniqueFontDescription desc = Describe(font);
  pango_layout_set_font_description(layout.get(), desc.get());
  if (font.style & (report::kUnderline | report::kStrikeOut)) {
    UniqueAttrList attrs(pango_attr_list_new());
    if (font.style & report::kUnderline) {
      pango_attr_list_insert(attrs.get(), pango_attr_underline_new(PANGO_UNDERLINE_SINGLE));
    }
    if (font.style & report::kStrikeOut) {
      pango_attr_list_insert(attrs.get(), pango_attr_strikethrough_new(TRUE));
    }
    pango_layout_set_attributes(layout.get(), attrs.get());
  }
  return layout;
}

namespace {

// Line breaks as the designer writes them (CR LF) become pango's.
std::string Lines(const std::string& text) {
  return rtl::ReplaceAll(rtl::ReplaceAll(text, "\r\n", "\n"), "\r", "\n");
}

// <b>, <i> and <u> as pango markup; everything else shows as written.
std::string HtmlToMarkup(const std::string& text) {
  static const std::string_view kTags[] = {"<b>", "</b>", "<i>", "</i>", "<u>", "</u>"};
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    bool tag = false;
    for (const std::string_view t : kTags) {
      if (text.size() - i >= t.size() &&
          std::equal(t.begin(), t.end(), text.begin() + i,
                     [](char a, char b) { return a == (b >= 'A' && b <= 'Z' ? b + 32 : b); })) {
        out += t;
        i += t.size();
        tag = true;
        break;
      }
    }
    if (tag) continue;
    const char c = text[i++];
    if (c == '&') {
      out += "&amp;";
    } else if (c == '<') {
      out += "&lt;";
    } else if (c == '>') {
      out += "&gt;";
    } else {
      out += c;
    }
  }
  return out;
}

void SetContent(PangoLayout* layout, const std::string& text, bool htmlTags) {
  if (htmlTags) {
    pango_layout_set_markup(layout, HtmlToMarkup(text).c_str(), -1);
  } else {
    pango_layout_set_text(layout, text.c_str(), -1);
  }
}

}  // namespace

void SetSourceColor(cairo_t* cr, const report::Color& color) {
  cairo_set_source_rgb(cr, ((color.rgb >> 16) & 0xFF) / 255.0, ((color.rgb >> 8) & 0xFF) / 255.0,
                       (color.rgb & 0xFF) / 255.0);
}

double TextContext::LineHeight(const report::Font& font) {
  const UniqueLayout layout = MakeLayout(font);
  pango_layout_set_text(layout.get(), "Xg", -1);
  PangoRectangle logical;
  pango_layout_get_extents(layout.get(), nullptr, &logical);
  return static_cast<double>(logical.height) / PANGO_SCALE;
}

UniqueLayout TextContext::TextLayout(const report::View& view, const std::string& text,
                                     double boxWidth) {
  const report::MemoProps& m = view.memo;
  UniqueLayout layout = MakeLayout(view.font);
  PangoLayout* l = layout.get();
  if (m.wordWrap) {
    pango_layout_set_width(l, static_cast<int>(std::max(boxWidth - 2 * m.gapX, 1.0) * PANGO_SCALE));
    pango_layout_set_wrap(l, PANGO_WRAP_WORD_CHAR);
  }
  pango_layout_set_spacing(l, static_cast<int>(m.lineSpacing * PANGO_SCALE));
  switch (m.hAlign) {
    case report::HAlign::Right:
      pango_layout_set_alignment(l, PANGO_ALIGN_RIGHT);
      break;
    case report::HAlign::Center:
      pango_layout_set_alignment(l, PANGO_ALIGN_CENTER);
      break;
    case report::HAlign::Block:
      pango_layout_set_justify(l, TRUE);
      break;
    case report::HAlign::Left:
      break;
  }
  SetContent(l, Lines(text), m.allowHtmlTags);
  return layout;
}

double TextContext::TextHeight(const report::View& view, const std::string& text) {
  if (text.empty()) return 0;
  const UniqueLayout layout = TextLayout(view, text, view.width);
  PangoRectangle logical;
  pango_layout_get_extents(layout.get(), nullptr, &logical);
  return static_cast<double>(logical.height) / PANGO_SCALE + 2 * view.memo.gapY;
}

void TextContext::DrawText(const report::View& view, const std::string& text) {
  if (text.empty()) return;
  cairo_t* cr = cr_;
  const report::MemoProps& m = view.memo;
  const int rotation = ((m.rotation % 360) + 360) % 360;
  cairo_save(cr);
  if (m.clipped) {
    cairo_rectangle(cr, view.left, view.top, view.width, view.height);
    cairo_clip(cr);
  }
  // The box as the text runs in it: turned for rotated text.
  cairo_translate(cr, view.left + view.width / 2, view.top + view.height / 2);
  cairo_rotate(cr, -rotation * kPi / 180);
  const bool across = rotation == 90 || rotation == 270;
  const double boxWidth = across ? view.height : view.width;
  const double boxHeight = across ? view.width : view.height;
  cairo_translate(cr, -boxWidth / 2, -boxHeight / 2);

  const UniqueLayout layout = TextLayout(view, text, boxWidth);
  PangoLayout* l = layout.get();
  const double height = boxHeight - 2 * m.gapY;

  // Lines that do not fit in the box are left out; the first line shows in any case, clipped.
  const int count = pango_layout_get_line_count(l);
  int shown = 0;
  double shownHeight = 0;
  PangoLayoutIter* iter = pango_layout_get_iter(l);
  do {
    PangoRectangle line;
    pango_layout_iter_get_line_extents(iter, nullptr, &line);
    const double bottom = static_cast<double>(line.y + line.height) / PANGO_SCALE;
    if (shown > 0 && bottom > height + 0.01) break;
    shownHeight = bottom;
    ++shown;
  } while (pango_layout_iter_next_line(iter));
  pango_layout_iter_free(iter);
  if (shown < count) {
    PangoLayoutLine* next = pango_layout_get_line_readonly(l, shown);
    SetContent(l, std::string(pango_layout_get_text(l), next->start_index), m.allowHtmlTags);
    PangoRectangle logical;
    pango_layout_get_extents(l, nullptr, &logical);
    shownHeight = static_cast<double>(logical.height) / PANGO_SCALE;
  }

  double y = m.gapY;
  if (m.vAlign == report::VAlign::Center) y = (boxHeight - shownHeight) / 2;
  if (m.vAlign == report::VAlign::Bottom) y = boxHeight - m.gapY - shownHeight;
  double x = m.gapX;
  if (!m.wordWrap) {
    // Unwrapped text is aligned in the box by its own width.
    PangoRectangle logical;
    pango_layout_get_extents(l, nullptr, &logical);
    const double textWidth = static_cast<double>(logical.width) / PANGO_SCALE;
    if (m.hAlign == report::HAlign::Right) x = boxWidth - m.gapX - textWidth;
    if (m.hAlign == report::HAlign::Center) x = (boxWidth - textWidth) / 2;
  }
  SetSourceColor(cr, view.font.color);
  cairo_move_to(cr, x, y);
  pango_cairo_show_layout(cr, l);
  cairo_restore(cr);
}

double PangoTextMeasurer::TextHeight(const report::View& view, const std::string& text) {
  if (!texts_) {
    surface_.reset(cairo_image_surface_create(CAIRO_FORMAT_A8, 1, 1));
    cr_.reset(cairo_create(surface_.get()));
    texts_ = std::make_unique<TextContext>(cr_.get());
  }
  return texts_->TextHeight(view, text);
}

}  // namespace quenlap::render
