#include "render/Text.h"

#include <fontconfig/fontconfig.h>
#include <hb-ot.h>
#include <pango/pangofc-fontmap.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <mutex>
#include <system_error>
#include <thread>
#include <tuple>

#include "render/HtmlTags.h"
#include "render/RichText.h"
#include "rtl/Handles.h"
#include "rtl/StrUtils.h"
#include "rtl/Utf8.h"

namespace quenlap::render {

namespace {

constexpr double kPi = 3.14159265358979323846;

rtl::UniqueFontDescription Describe(const report::Font& font) {
  rtl::UniqueFontDescription desc(pango_font_description_new());
  pango_font_description_set_family(desc.get(), font.name.empty() ? "Sans" : font.name.c_str());
  pango_font_description_set_absolute_size(desc.get(), EmSize(font) * PANGO_SCALE);
  pango_font_description_set_weight(
      desc.get(), (font.style & report::kBold) ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
  pango_font_description_set_style(
      desc.get(), (font.style & report::kItalic) ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
  return desc;
}

// Faces with the metrics of fonts templates name that fontconfig does not offer by itself. They
// are made known to this program only, not to the desk.
void SetUpFontConfig() {
  static std::once_flag once;
  std::call_once(once, [] {
    FcConfig* config = FcConfigGetCurrent();
    // Wine's Tahoma has the metrics of Windows' own, and lives outside fontconfig's folders.
    for (const char* file :
         {"/usr/share/wine/fonts/tahoma.ttf", "/usr/share/wine/fonts/tahomabd.ttf"}) {
      FcConfigAppFontAddFile(config, reinterpret_cast<const FcChar8*>(file));
    }
    // Lucida Console sets every character 1229/2048 em wide, as Courier New does, whose metrics
    // Liberation Mono has. (Arial Narrow finds Liberation Sans Narrow through fontconfig's own
    // metric aliases.)
    static constexpr char kAliases[] = R"(<?xml version="1.0"?>
<fontconfig>
  <alias binding="same">
    <family>Lucida Console</family>
    <accept><family>Liberation Mono</family></accept>
  </alias>
</fontconfig>)";
    FcConfigParseAndLoadFromMemory(config, reinterpret_cast<const FcChar8*>(kAliases), FcFalse);
  });
}

PangoContext* CreateContext(cairo_t* cr) {
  SetUpFonts();
  return pango_cairo_create_context(cr);
}

// A context for layouts alone, where the canvas has no cairo context of its own.
cairo_t* MeasuringContext(rtl::UniqueSurface& surface, rtl::UniqueCairo& cr) {
  surface.reset(cairo_image_surface_create(CAIRO_FORMAT_A8, 1, 1));
  cr.reset(cairo_create(surface.get()));
  return cr.get();
}

}  // namespace

std::string DrawableText(std::string text) {
  // Pango replaces bytes that are not UTF-8 and stops at NUL, which would put its indices out of
  // step with the text's.
  std::erase(text, '\0');
  if (!g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)) {
    text = rtl::UniqueChars(g_utf8_make_valid(text.data(), static_cast<gssize>(text.size()))).get();
  }
  std::string out;
  out.reserve(text.size());
  for (std::size_t pos = 0; pos < text.size();) {
    const std::size_t start = pos;
    const char32_t c = rtl::NextCharacter(text, pos);
    if ((c >= 0xFDD0 && c <= 0xFDEF) || (c & 0xFFFE) == 0xFFFE) {
      rtl::AppendUtf8(out, rtl::kReplacementCharacter);
    } else {
      out.append(text, start, pos - start);
    }
  }
  return out;
}

void SetUpFonts() {
  SetUpFontConfig();
  // Each thread has a default font map of its own; one made before (a dialog's) forgets what it
  // had found.
  thread_local bool changed = false;
  if (changed) return;
  changed = true;
  PangoFontMap* map = pango_cairo_font_map_get_default();
  if (PANGO_IS_FC_FONT_MAP(map)) pango_fc_font_map_config_changed(PANGO_FC_FONT_MAP(map));
}

TextContext::TextContext(Canvas& canvas)
    : canvas_(canvas),
      cr_(canvas.HasCairo() ? canvas.Cairo() : MeasuringContext(ownSurface_, ownCr_)),
      context_(CreateContext(cr_)) {
  // The same line breaks on paper, on screen and in a PDF: no metrics hinting.
  rtl::UniqueFontOptions options(cairo_font_options_create());
  cairo_font_options_set_hint_metrics(options.get(), CAIRO_HINT_METRICS_OFF);
  cairo_font_options_set_hint_style(options.get(), CAIRO_HINT_STYLE_NONE);
  pango_cairo_context_set_font_options(context_.get(), options.get());
  // Glyphs where the font puts them, not on whole units: rounding makes "Record:" in Calibri Bold
  // 11 px measure 36 units where it is 34.75, and a caption sized to its text wraps.
  pango_context_set_round_glyph_positions(context_.get(), FALSE);
}

void StartFontSetUp() {
  try {
    // Not waited for: a process that ends without drawing a text does not wait for the fonts.
    std::thread(SetUpFontConfig).detach();
  } catch (const std::system_error&) {
    // No thread: the first text sets the fonts up.
  }
}

PangoContext* TextContext::Pango() {
  pango_cairo_update_context(cr_, context_.get());
  return context_.get();
}

rtl::UniqueLayout TextContext::MakeLayout(const report::Font& font) {
  pango_cairo_update_context(cr_, context_.get());
  rtl::UniqueLayout layout(pango_layout_new(context_.get()));
  const rtl::UniqueFontDescription desc = Describe(font);
  pango_layout_set_font_description(layout.get(), desc.get());
  return layout;
}

namespace {

// Line breaks as the designer writes them (CR LF) become pango's.
std::string Lines(const std::string& text) {
  return rtl::ReplaceAll(rtl::ReplaceAll(text, "\r\n", "\n"), "\r", "\n");
}

StyledText StyleText(const report::View& view, const std::string& text) {
  StyledText styled;
  const std::string lines = DrawableText(Lines(text));
  if (view.memo.allowHtmlTags) {
    styled = ReadHtmlTags(lines, EmSize(view.font));
  } else {
    styled.text = lines;
    styled.attrs.reset(pango_attr_list_new());
  }
  PangoAttrList* list = styled.attrs.get();
  if (view.font.style & report::kUnderline) {
    pango_attr_list_insert(list, pango_attr_underline_new(PANGO_UNDERLINE_SINGLE));
  }
  if (view.font.style & report::kStrikeOut) {
    pango_attr_list_insert(list, pango_attr_strikethrough_new(TRUE));
  }
  // A word broken across lines shows its own characters only: pango would add a hyphen.
  pango_attr_list_insert(list, pango_attr_insert_hyphens_new(FALSE));
  if (view.memo.charSpacing != 0) {
    pango_attr_list_insert(list,
                           pango_attr_letter_spacing_new(static_cast<int>(
                               std::clamp(view.memo.charSpacing, -1000.0, 1000.0) * PANGO_SCALE)));
  }
  return styled;
}

// The bytes [begin, end) of `styled`, with their attributes.
void SetContent(PangoLayout* layout, const StyledText& styled, std::size_t begin, std::size_t end) {
  pango_layout_set_text(layout, styled.text.data() + begin, static_cast<int>(end - begin));
  if (begin == 0) {
    pango_layout_set_attributes(layout, styled.attrs.get());
    return;
  }
  const rtl::UniqueAttrList shifted(pango_attr_list_copy(styled.attrs.get()));
  pango_attr_list_update(shifted.get(), 0, static_cast<int>(begin), 0);
  pango_layout_set_attributes(layout, shifted.get());
}

// The width lines fill: the box less its insets.
double InsideWidth(const report::MemoProps& m, double boxWidth) {
  return std::max(boxWidth - 2 * m.gapX, 1.0);
}

// How far a line may run past the box's inside and still be kept whole. The designer measures
// text with glyph advances hinted to whole pixels at 96 dpi; pango's hinted advances at the same
// sizes come out 3 % narrower to 5 % wider than the unhinted ones drawn here, so a caption the
// designer sized to fit can measure a few per cent too wide.
double Slack(double inside) {
  return std::max(1.0, inside * 0.05);
}

// The right end of the layout's longest line, indents included, in pango units.
bool LeftToRight(PangoLayout* layout) {
  for (GSList* line = pango_layout_get_lines_readonly(layout); line; line = line->next) {
    if (static_cast<PangoLayoutLine*>(line->data)->resolved_dir == PANGO_DIRECTION_RTL)
      return false;
  }
  return true;
}

int WidestLine(PangoLayout* layout) {
  int widest = 0;
  const rtl::UniqueLayoutIter iter(pango_layout_get_iter(layout));
  do {
    PangoRectangle line;
    pango_layout_iter_get_line_extents(iter.get(), nullptr, &line);
    widest = std::max(widest, line.x + line.width);
  } while (pango_layout_iter_next_line(iter.get()));
  return widest;
}

// Whether a line of `layout` wider than `width` (pango units) could break at a space or another
// break between words.
bool BreaksPastEdge(PangoLayout* layout, int width) {
  const char* text = pango_layout_get_text(layout);
  int count = 0;
  const PangoLogAttr* attrs = pango_layout_get_log_attrs_readonly(layout, &count);
  const rtl::UniqueLayoutIter iter(pango_layout_get_iter(layout));
  do {
    PangoRectangle logical;
    pango_layout_iter_get_line_extents(iter.get(), nullptr, &logical);
    if (logical.x + logical.width <= width) continue;
    const PangoLayoutLine* line = pango_layout_iter_get_line_readonly(iter.get());
    const glong first = g_utf8_pointer_to_offset(text, text + line->start_index);
    const glong last = g_utf8_pointer_to_offset(text, text + line->start_index + line->length);
    for (glong i = first + 1; i < last && i < count; ++i) {
      if (attrs[i].is_line_break) return true;
    }
  } while (pango_layout_iter_next_line(iter.get()));
  return false;
}

// The start of the character at or before `index`.
std::size_t CharStart(const std::string& text, std::size_t index) {
  while (index > 0 && index < text.size() && (text[index] & 0xC0) == 0x80) --index;
  return index;
}

}  // namespace

void SetAlignment(PangoLayout* l, report::HAlign align) {
  switch (align) {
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
}

namespace {

// The cell height of the face pango draws `font` in, in ems: its ascent and descent as Windows
// measures them (OS/2's usWinAscent and usWinDescent), else as the face's horizontal header has
// them.
double CellPerEm(const report::Font& font) {
  static std::mutex mutex;
  static std::map<std::tuple<std::string, bool, bool>, double> cells;
  const auto key = std::make_tuple(font.name, (font.style & report::kBold) != 0,
                                   (font.style & report::kItalic) != 0);
  const std::lock_guard lock(mutex);
  if (const auto found = cells.find(key); found != cells.end()) return found->second;
  SetUpFonts();
  PangoFontMap* map = pango_cairo_font_map_get_default();
  const rtl::UniqueObject<PangoContext> context(pango_font_map_create_context(map));
  report::Font em = font;
  em.height = -100;
  const rtl::UniqueObject<PangoFont> loaded(
      pango_font_map_load_font(map, context.get(), Describe(em).get()));
  double cell = 1.2;  // no face at all
  if (loaded) {
    hb_face_t* face = hb_font_get_face(pango_font_get_hb_font(loaded.get()));
    const rtl::UniqueHbFont units(hb_font_create(face));  // scaled to the face's units per em
    hb_position_t ascent = 0, descent = 0;
    if (!hb_ot_metrics_get_position(units.get(), HB_OT_METRICS_TAG_HORIZONTAL_CLIPPING_ASCENT,
                                    &ascent) ||
        !hb_ot_metrics_get_position(units.get(), HB_OT_METRICS_TAG_HORIZONTAL_CLIPPING_DESCENT,
                                    &descent)) {
      hb_ot_metrics_get_position_with_fallback(units.get(), HB_OT_METRICS_TAG_HORIZONTAL_ASCENDER,
                                               &ascent);
      hb_ot_metrics_get_position_with_fallback(units.get(), HB_OT_METRICS_TAG_HORIZONTAL_DESCENDER,
                                               &descent);
      descent = -descent;
    }
    const double total = static_cast<double>(ascent) + descent;
    if (total > 0) cell = total / std::max(1u, hb_face_get_upem(face));
  }
  cells.emplace(key, cell);
  return cell;
}

}  // namespace

// A font height in pixels at 96 per inch (our units): negative is the character height without
// internal leading, which is the em size; positive is the cell height, as Windows' font mapper
// takes it.
double EmSize(const report::Font& font) {
  const double em = font.height < 0 ? -font.height : font.height / CellPerEm(font);
  return std::clamp(em, 0.5, 2000.0);
}

void SetSourceColor(cairo_t* cr, const report::Color& color) {
  cairo_set_source_rgb(cr, ((color.rgb >> 16) & 0xFF) / 255.0, ((color.rgb >> 8) & 0xFF) / 255.0,
                       (color.rgb & 0xFF) / 255.0);
}

void SetSourceColor(Canvas& cr, const report::Color& color) {
  cr.SetSourceRgb(((color.rgb >> 16) & 0xFF) / 255.0, ((color.rgb >> 8) & 0xFF) / 255.0,
                  (color.rgb & 0xFF) / 255.0);
}

double TextContext::LineHeight(const report::Font& font) {
  const rtl::UniqueLayout layout = MakeLayout(font);
  pango_layout_set_text(layout.get(), "Xg", -1);
  PangoRectangle logical;
  pango_layout_get_extents(layout.get(), nullptr, &logical);
  return static_cast<double>(logical.height) / PANGO_SCALE;
}

rtl::UniqueLayout TextContext::TextLayout(const report::View& view, const StyledText& text,
                                          std::size_t begin, std::size_t end, double boxWidth) {
  const report::MemoProps& m = view.memo;
  rtl::UniqueLayout layout = MakeLayout(view.font);
  PangoLayout* l = layout.get();
  if (m.wordWrap) {
    const double inside = InsideWidth(m, boxWidth);
    pango_layout_set_width(l, static_cast<int>((inside + Slack(inside)) * PANGO_SCALE));
    // Words longer than a line break where the line ends; with WordBreak every word may.
    pango_layout_set_wrap(l, m.wordBreak ? PANGO_WRAP_CHAR : PANGO_WRAP_WORD_CHAR);
  }
  // The first line of each paragraph is indented. A piece of a long text measured from inside a
  // paragraph is not: its first line is no paragraph's first.
  const bool paragraphStart = begin == 0 || text.text[begin - 1] == '\n';
  if (m.paragraphGap != 0 && paragraphStart) {
    pango_layout_set_indent(
        l, static_cast<int>(std::clamp(m.paragraphGap, -1000.0, 1000.0) * PANGO_SCALE));
  }
  pango_layout_set_spacing(l, static_cast<int>(m.lineSpacing * PANGO_SCALE));
  SetContent(l, text, begin, end);
  // The slack may keep a line whole only where it then lies within the box's outer edges: one
  // that would run past them breaks at its last space instead, and loses no character to the
  // clip. A single word with nowhere to break stays whole, as breaking it would hide its end.
  if (m.wordWrap) {
    const double inside = InsideWidth(m, boxWidth);
    const int outer = static_cast<int>(std::max(boxWidth, inside) * PANGO_SCALE);
    if (pango_layout_get_width(l) > outer && BreaksPastEdge(l, outer)) {
      pango_layout_set_width(l, outer);
    }
  }
  return layout;
}

TextContext::Fit TextContext::FitLines(const report::View& view, const StyledText& text,
                                       double boxWidth, double limit, double skip) {
  // Pango measures the rest of a paragraph again for every line it breaks, so a long word in a
  // narrow box costs time by the square of its length. The text is laid out a piece at a time
  // instead, each piece starting where a line does. The last two lines of a piece may still
  // change (a word cut at the piece's end can fit where the whole word does not): the next piece
  // starts with them.
  const std::size_t size = text.text.size();
  Fit fit;
  std::size_t begin = 0, piece = 256;
  double top = 0;  // of the piece's first line
  for (;;) {
    const std::size_t end = CharStart(text.text, std::min(size, begin + piece));
    const bool whole = end == size;
    rtl::UniqueLayout layout = TextLayout(view, text, begin, end, boxWidth);
    const int count = pango_layout_get_line_count(layout.get());
    const int sure = whole ? count : count - 2;
    if (sure <= 0) {
      piece *= 2;
      continue;
    }
    const rtl::UniqueLayoutIter iter(pango_layout_get_iter(layout.get()));
    for (int i = 0;; ++i) {
      PangoRectangle line;
      pango_layout_iter_get_line_extents(iter.get(), nullptr, &line);
      const double lineTop = top + static_cast<double>(line.y) / PANGO_SCALE;
      const std::size_t start =
          begin + pango_layout_iter_get_line_readonly(iter.get())->start_index;
      if (fit.lines > 0 && lineTop >= limit) {
        fit.end = start;
        return fit;
      }
      if (i == sure) {
        // Pieces of about 16 lines: short enough to be cheap, long enough to be few.
        piece = std::max<std::size_t>(64, (start - begin) / sure * 16);
        begin = start;
        top = lineTop;
        break;
      }
      const double lineBottom = lineTop + static_cast<double>(line.height) / PANGO_SCALE;
      const bool last = !pango_layout_iter_next_line(iter.get());
      if (lineBottom > skip || (last && fit.lines == 0)) {
        if (fit.lines == 0) {
          fit.begin = start;
          fit.top = lineTop;
        }
        fit.height = lineBottom;
        ++fit.lines;
      }
      if (last) {
        fit.end = size;
        if (begin == 0 && fit.begin == 0) fit.layout = std::move(layout);
        return fit;
      }
    }
  }
}

double TextContext::TextHeight(const report::View& view, const std::string& text) {
  if (text.empty()) return 0;
  const Fit fit =
      FitLines(view, StyleText(view, text), view.width, std::numeric_limits<double>::infinity());
  return fit.height + 2 * view.memo.gapY;
}

double TextContext::TextWidth(const report::View& view, const std::string& text) {
  report::View unwrapped = view;
  unwrapped.memo.wordWrap = false;
  const StyledText styled = StyleText(unwrapped, text);
  const rtl::UniqueLayout layout = TextLayout(unwrapped, styled, 0, styled.text.size(), view.width);
  PangoRectangle logical;
  pango_layout_get_extents(layout.get(), nullptr, &logical);
  return static_cast<double>(logical.width) / PANGO_SCALE + 2 * view.memo.gapX;
}

void TextContext::DrawText(const report::View& view, const std::string& text) {
  if (text.empty()) return;
  Canvas& cr = canvas_;
  const report::MemoProps& m = view.memo;
  const int rotation = ((m.rotation % 360) + 360) % 360;
  cr.Save();
  if (m.clipped) {
    cr.Rectangle(view.left, view.top, view.width, view.height);
    cr.Clip();
  }
  // The box as the text runs in it: turned for rotated text.
  cr.Translate(view.left + view.width / 2, view.top + view.height / 2);
  cr.Rotate(-rotation * kPi / 180);
  if (rotation % 90 != 0) {
    DrawSlanted(view, text);
    cr.Restore();
    return;
  }
  const bool across = rotation == 90 || rotation == 270;
  const double boxWidth = across ? view.height : view.width;
  const double boxHeight = across ? view.width : view.height;
  cr.Translate(-boxWidth / 2, -boxHeight / 2);

  // Lines that start below the box are left out, and never laid out; the first line shows in any
  // case. A last line that only partly fits shows, clipped at the box's edge, as the designer's
  // preview has it.
  constexpr double kNoLimit = std::numeric_limits<double>::infinity();
  const double height = boxHeight - 2 * m.gapY;
  const StyledText styled = StyleText(view, text);
  // Unclipped text runs on past the box.
  Fit fit = FitLines(view, styled, boxWidth, m.clipped ? height : kNoLimit);
  // Where the first line's top goes. Lines taller than the box together keep their alignment:
  // centred ones are cut evenly above and below, bottom ones keep the last line at the box's foot,
  // and lines that would show above the box are left out like those below it.
  double y = m.gapY;
  if (m.vAlign != report::VAlign::Top) {
    const bool more = fit.end < styled.text.size();
    const double whole = more ? FitLines(view, styled, boxWidth, kNoLimit).height : fit.height;
    y = m.vAlign == report::VAlign::Center ? (boxHeight - whole) / 2 : boxHeight - m.gapY - whole;
    if (m.clipped && (more || y < m.gapY)) {
      fit = FitLines(view, styled, boxWidth, boxHeight - m.gapY - y, m.gapY - y);
    }
  }
  y += fit.top;
  // Most texts are one piece: its layout is the one to draw.
  const rtl::UniqueLayout layout =
      fit.layout ? std::move(fit.layout) : TextLayout(view, styled, fit.begin, fit.end, boxWidth);
  PangoLayout* l = layout.get();

  // Lines were broken with some slack: they are aligned in the box's inside, or in the longest
  // line's width where that is wider (the breaks stay where they are).
  const int widest = WidestLine(l);
  const double textWidth = static_cast<double>(widest) / PANGO_SCALE;
  const double inside = InsideWidth(m, boxWidth);
  // Setting the width or the alignment lays the text out again, as long again as the first time.
  // Left-to-right lines keep the places they were laid out in, at the left, and are moved here
  // line by line as pango would align them.
  const bool settled = m.hAlign != report::HAlign::Block && LeftToRight(l) &&
                       (m.hAlign == report::HAlign::Left || m.paragraphGap == 0);
  const double target = m.wordWrap ? std::max(inside, textWidth) : textWidth;
  const double factor = m.hAlign == report::HAlign::Right    ? 1
                        : m.hAlign == report::HAlign::Center ? 0.5
                                                             : 0;
  if (!settled) {
    if (m.wordWrap) {
      pango_layout_set_width(l, std::max(static_cast<int>(inside * PANGO_SCALE), widest));
    }
    SetAlignment(l, m.hAlign);
  }
  double x = m.gapX;
  if (!m.wordWrap || textWidth > inside) {
    // Aligned by its own width; text wider than the inside runs into the insets, and past the
    // box's edge (where it is clipped) only when it does not fit in the whole box either.
    x = m.hAlign == report::HAlign::Right    ? boxWidth - m.gapX - textWidth
        : m.hAlign == report::HAlign::Center ? (boxWidth - textWidth) / 2
                                             : m.gapX;
    const double spare = boxWidth - textWidth;
    x = std::clamp(x, std::min(0.0, spare), std::max(0.0, spare));
  }
  SetSourceColor(cr, view.font.color);
  if (!settled || factor == 0) {
    cr.ShowLayout(l, x, y);
  } else {
    const rtl::UniqueLayoutIter line(pango_layout_get_iter(l));
    do {
      PangoRectangle logical;
      pango_layout_iter_get_line_extents(line.get(), nullptr, &logical);
      const double width = static_cast<double>(logical.width) / PANGO_SCALE;
      cr.ShowLayoutLine(
          pango_layout_iter_get_line_readonly(line.get()),
          x + static_cast<double>(logical.x) / PANGO_SCALE + (target - width) * factor,
          y + static_cast<double>(pango_layout_iter_get_baseline(line.get())) / PANGO_SCALE);
    } while (pango_layout_iter_next_line(line.get()));
  }
  cr.Restore();
}

void TextContext::DrawSlanted(const report::View& view, const std::string& text) {
  // A slanted text is not wrapped: its lines turn as one block about the box's centre, as the
  // designer shows them, so that a box sized for the turned text holds all of it.
  report::View unwrapped = view;
  unwrapped.memo.wordWrap = false;
  const StyledText styled = StyleText(unwrapped, text);
  const rtl::UniqueLayout layout = TextLayout(unwrapped, styled, 0, styled.text.size(), view.width);
  SetAlignment(layout.get(), view.memo.hAlign);
  PangoRectangle logical;
  pango_layout_get_extents(layout.get(), nullptr, &logical);
  SetSourceColor(canvas_, view.font.color);
  canvas_.ShowLayout(layout.get(), -(logical.x + logical.width / 2.0) / PANGO_SCALE,
                     -(logical.y + logical.height / 2.0) / PANGO_SCALE);
}

TextContext& PangoTextMeasurer::Texts() {
  if (!texts_) {
    surface_.reset(cairo_image_surface_create(CAIRO_FORMAT_A8, 1, 1));
    cr_.reset(cairo_create(surface_.get()));
    canvas_ = std::make_unique<CairoCanvas>(cr_.get());
    texts_ = std::make_unique<TextContext>(*canvas_);
  }
  return *texts_;
}

double PangoTextMeasurer::TextHeight(const report::View& view, const std::string& text) {
  if (view.kind == report::ViewKind::Rich) return RichTextHeight(Texts(), view);
  return Texts().TextHeight(view, text);
}

double PangoTextMeasurer::TextWidth(const report::View& view, const std::string& text) {
  return Texts().TextWidth(view, text);
}

}  // namespace quenlap::render
