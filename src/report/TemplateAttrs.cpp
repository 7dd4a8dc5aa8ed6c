/*
 * Turns a template element's attribute strings into model values. Each reader takes its attributes
 * out of an Attrs by name, so anything no reader takes is left over as unknown. Where two
 * attributes write one field, the one read later wins, so the order of the reads matters. TextOf
 * first makes the text UTF-8, and EscapeStrayAmpersands repairs raw text before it is parsed.
 */
#include "report/TemplateAttrs.h"

#include "report/TemplateEnums.h"
#include "rtl/Charset.h"
#include "rtl/StrUtils.h"
#include "rtl/Units.h"
#include "rtl/Utf8.h"

namespace quenlap::report::detail {

namespace {

const std::vector<std::string_view> kFontStyles = {"fsBold", "fsItalic", "fsUnderline",
                                                   "fsStrikeOut"};
// There are four sides, so ReadFrame masks a parsed set to its four low bits.
const std::vector<std::string_view> kFrameSides = {"ftLeft", "ftRight", "ftTop", "ftBottom"};

}  // namespace

// Fixes an "&" that starts no entity, as older designers wrote into attribute values. `inserted`
// gets where each "amp;" went in the result, so that a position there can be told in the file.
std::string EscapeStrayAmpersands(std::string_view text, std::vector<std::size_t>& inserted) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    out += text[i];
    if (text[i] != '&') continue;
    std::size_t j = i + 1;
    // A numeric reference needs at least one digit, or a hex digit after an x, followed by ';';
    // "&#;" and "&#x;" are escaped.
    if (j < text.size() && text[j] == '#') {
      ++j;
      const bool hex = j < text.size() && (text[j] == 'x' || text[j] == 'X');
      if (hex) ++j;
      const std::size_t digits = j;
      while (j < text.size() &&
             (hex ? rtl::HexDigitValue(text[j]) >= 0 : rtl::IsAsciiDigit(text[j]))) {
        ++j;
      }
      if (j > digits && j < text.size() && text[j] == ';') continue;
    } else {
      const std::size_t letters = j;
      // A named reference needs 1 to 10 letters followed by ';'. "&amp;" is kept, while "& b", or
      // "&nbsp" at the end of the text, is escaped.
      while (j < text.size() && j - letters < 10 && rtl::IsAsciiLetter(text[j])) {
        ++j;
      }
      if (j > letters && j < text.size() && text[j] == ';') continue;
    }
    // The recorded position is just after the copied '&': "a & b" becomes "a &amp; b" and 3 is
    // recorded. The loop then resumes at the next input character, so the text of a kept entity is
    // copied unchanged.
    inserted.push_back(out.size());
    out += "amp;";
  }
  return out;
}

std::string TextOf(const char* value) {
  const std::string_view bytes(value);
  // Valid UTF-8 passes unchanged; anything else is read as Windows-1252, and only if that decode
  // fails is it decoded as UTF-8.
  if (rtl::IsValidUtf8(bytes)) return std::string(bytes);
  return rtl::DecodeCharset(bytes, "WINDOWS-1252").value_or(rtl::DecodeUtf8(bytes));
}

void ReadFont(Attrs& a, const std::string& prefix, Font& font) {
  a.Set(prefix + "Name", font.name);
  // Height is in pixels at the font's PixelsPerInch, 96 unless written; Size, in points, only
  // where no Height is written (the plainest reading of a font that has both).
  const std::optional<double> ppi = a.Number(prefix + "PixelsPerInch");
  const std::optional<double> size = a.Number(prefix + "Size");
  if (const auto h = a.Number(prefix + "Height")) {
    // A PixelsPerInch that is missing, zero or negative leaves Height as written.
    font.height = ppi && *ppi > 0 ? *h * rtl::kUnitsPerInch / *ppi : *h;
  } else if (size) {
    // Points are converted to units and stored as a negative height.
    font.height = -*size * rtl::kUnitsPerInch / rtl::kPointsPerInch;
  }
  // A colour of none prints as black; a Style that does not parse gives a plain font.
  if (auto c = a.ColorOf(prefix + "Color")) font.color = c->none ? Color::Rgb(0) : *c;
  if (auto s = a.Text(prefix + "Style")) font.style = ParseSet(*s, kFontStyles).value_or(0);
  a.Set(prefix + "Charset", font.charset);
  a.Ignore({prefix + "Pitch", prefix + "Quality", prefix + "Orientation"});
}

void ReadFill(Attrs& a, Color& fill, FillStyle& style, Color& hatch) {
  a.Set("Fill.BackColor", fill);
  // Color is read after Fill.BackColor, so it wins when both are written.
  a.Set("Color", fill);
  if (auto s = a.Text("Fill.Style")) {
    style = ParseEnum(FillStyleNames(), *s).value_or(FillStyle::Solid);
  }
  a.Set("Fill.ForeColor", hatch);
  // Version 4 wrote one colour and a brush: a hatched brush draws its lines in that colour over
  // nothing.
  if (auto s = a.Text("BrushStyle")) {
    // BrushStyle="bsCross" with a red Color gives the style Cross, a red hatch and no fill,
    // whereas bsSolid keeps red as the fill.
    style = ParseEnum(FillStyleNames(), *s).value_or(FillStyle::Solid);
    if (style != FillStyle::Solid && style != FillStyle::Clear) {
      hatch = fill;
      fill = Color::None();
    }
  }
  // A Clear style from either attribute ends as no fill with the Solid style, so callers never see
  // Clear.
  if (style == FillStyle::Clear) {
    fill = Color::None();
    style = FillStyle::Solid;
  }
}

void ReadVisibility(Attrs& a, bool& visible) {
  static const std::vector<std::string_view> kWhere = {"vsPreview", "vsExport", "vsPrint"};
  if (auto v = a.Text("Visibility")) {
    // A Visibility set without bit 4 hides the object. A set that has the bit, or that does not
    // parse, leaves `visible` as it was.
    if (const auto bits = ParseSet(*v, kWhere); bits && (*bits & 4) == 0) visible = false;
  }
}

void ReadFrame(Attrs& a, Frame& frame, const std::string& prefix) {
  if (auto t = a.Text(prefix + "Frame.Typ")) frame.typ = ParseSet(*t, kFrameSides).value_or(0) & 15;
  // The shared line starts from the left side's current values, so any attribute that is not
  // written keeps what the box already had.
  FrameLine all = frame.left;
  a.Set(prefix + "Frame.Color", all.color);
  a.Set(prefix + "Frame.Width", all.width);
  if (auto s = a.Text(prefix + "Frame.Style")) {
    all.style = ParseEnum(LineStyleNames(), *s).value_or(LineStyle::Solid);
  }
  for (auto [side, line] : {std::pair{"Left", &frame.left}, std::pair{"Right", &frame.right},
                            std::pair{"Top", &frame.top}, std::pair{"Bottom", &frame.bottom}}) {
    *line = all;
    const std::string linePrefix = prefix + "Frame." + side + "Line.";
    a.Set(linePrefix + "Color", line->color);
    a.Set(linePrefix + "Width", line->width);
    if (auto s = a.Text(linePrefix + "Style")) {
      line->style = ParseEnum(LineStyleNames(), *s).value_or(line->style);
    }
  }
  a.Set(prefix + "Frame.DropShadow", frame.dropShadow);
  a.Set(prefix + "Frame.ShadowWidth", frame.shadowWidth);
  if (auto c = a.ColorOf(prefix + "Frame.ShadowColor")) {
    // A shadow colour of none is drawn black.
    frame.shadowColor = c->none ? Color::Rgb(0) : *c;
  }
  a.Ignore({prefix + "Frame.Round", prefix + "Frame.ShadowOffset"});
}

}  // namespace quenlap::report::detail
