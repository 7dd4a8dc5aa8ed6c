// Dot-matrix pages: a report page whose texts sit on the printer's character grid. Positions are
// stored in the usual units, already on the grid (a character 96/cpi wide, a line 17 high), so
// only the font is the page's own: a monospaced one whose pitch is the characters per inch the
// text's FontStyle asks for.
#include <algorithm>

#include "report/TemplateElements.h"

namespace quenlap::report::detail {

namespace {

// The FontStyle set, bit by bit as the designer writes it.
enum DotMatrixStyle : int {
  kDmpBold = 1,
  kDmpItalic = 2,
  kDmpUnderline = 4,
  // 8 and 16: superscript and subscript, which a label prints in line.
  kDmpCondensed = 32,
  kDmpWide = 64,
  kDmp12Cpi = 128,
  kDmp15Cpi = 256,
};

// Advance of a character of Courier New (and its metric twins) in ems.
constexpr double kMonoAdvance = 0.6;
// The tallest em that stays inside a grid line.
constexpr double kMaxEm = 16;

// The printer's pitch: 10, 12 or 15 characters per inch; condensed prints 10 as 17.14, wide
// doubles every character.
double CharactersPerInch(int style) {
  double cpi = (style & kDmp15Cpi) ? 15 : (style & kDmp12Cpi) ? 12 : 10;
  if (style & kDmpCondensed) cpi *= 17.14 / 10;
  if (style & kDmpWide) cpi /= 2;
  return cpi;
}

int StyleOf(const pugi::xml_node& node) {
  const std::optional<double> n = ParseNumber(TextOf(node.attribute("FontStyle").value()));
  return n && *n >= 0 && *n < 65536 ? static_cast<int>(*n) : 0;
}

}  // namespace

Page ElementReader::ReadDotMatrixPage(const pugi::xml_node& node) {
  pugi::xml_document scratch;
  pugi::xml_node copy = scratch.append_copy(node);
  dotMatrixStyle_ = StyleOf(copy);
  copy.remove_attribute("FontStyle");
  // The regular typeface is the one its texts print in.
  if (std::string_view(copy.attribute("FontType").value()) == "fsxRegular") {
    copy.remove_attribute("FontType");
  }
  Page page = ReadPage(copy);
  dotMatrixStyle_ = 0;
  return page;
}

View ElementReader::ReadDotMatrixView(const pugi::xml_node& node, std::string_view kind) {
  if (kind == "TfrxDMPLineView") {
    View line;
    line.kind = ViewKind::Line;
    Attrs a(node, argb_);
    const Color color = a.ColorOf("Color").value_or(Color::Rgb(0));
    ReadBox(a, line);
    line.fill = Color::None();
    line.frame.top.color = color.none ? Color::Rgb(0) : color;
    IgnoreWithoutEffect(a, AttrHolder::Object);
    a.Ignore({"Align", "GroupIndex"});
    Leftover(a, node.name());
    return line;
  }

  pugi::xml_document scratch;
  pugi::xml_node copy = scratch.append_copy(node);
  const bool parentFont = ParseBool(TextOf(copy.attribute("ParentFont").value())).value_or(true);
  const int style = parentFont ? dotMatrixStyle_ : StyleOf(copy);
  // Text past the box is cut unless the template says otherwise.
  const bool truncate =
      ParseBool(TextOf(copy.attribute("TruncOutboundText").value())).value_or(true);
  copy.remove_attribute("FontStyle");
  copy.remove_attribute("TruncOutboundText");
  copy.remove_attribute("ParentFont");
  View v = ReadView(copy, ViewKind::Memo, Font{});

  const double pitch = 96 / CharactersPerInch(style);
  const double em = std::min(pitch / kMonoAdvance, kMaxEm);
  v.font = Font{"Courier New", -em, Color::Rgb(0), 0, 1};
  if (style & kDmpBold) v.font.style |= kBold;
  if (style & kDmpItalic) v.font.style |= kItalic;
  if (style & kDmpUnderline) v.font.style |= kUnderline;
  v.memo.charSpacing = pitch - em * kMonoAdvance;
  v.memo.clipped = truncate;
  // A character grid has no insets: the text starts at its box.
  if (!node.attribute("GapX")) v.memo.gapX = 0;
  if (!node.attribute("GapY")) v.memo.gapY = 0;
  return v;
}

}  // namespace quenlap::report::detail
