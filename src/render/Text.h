// Text objects: font, word wrap, alignment, line spacing, insets, rotation and clipping, by pango.
#pragma once

#include <cairo.h>
#include <pango/pango.h>

#include <limits>
#include <string>

#include "render/Canvas.h"
#include "report/Engine.h"
#include "report/Model.h"
#include "rtl/Handles.h"

namespace quenlap::render {

void SetSourceColor(cairo_t* cr, const report::Color& color);
void SetSourceColor(Canvas& canvas, const report::Color& color);

// Faces with the metrics of fonts templates name that fontconfig does not offer by itself, made
// known to this program only, not to the desk; then the calling thread's default font map sees
// them. Every thread calls it before its first text; the first call also loads fontconfig.
void SetUpFonts();

// Right, centred or justified lines; left is pango's own.
void SetAlignment(PangoLayout* layout, report::HAlign align);

// The em size of `font` in user units.
double EmSize(const report::Font& font);

// A text object's characters as pango lays them out (HTML tags read, line breaks as pango's) and
// their attributes: the font's underline and strike-out, the tags' styles.
struct StyledText {
  std::string text;
  rtl::UniqueAttrList attrs;
};

// Reads the desk's fonts (fontconfig's set-up, tens of milliseconds) on a thread of its own, so
// that a process can read and prepare its template meanwhile; the first text waits for it.
void StartFontSetUp();

// `text` as pango lays it out and cairo draws it: valid UTF-8 without NUL, and Unicode's
// noncharacters (U+FDD0 to U+FDEF, U+nFFFE, U+nFFFF) as U+FFFD, which cairo's PDF surface refuses
// as not UTF-8 where pango and the screen take them.
std::string DrawableText(std::string text);

// One pango context for all the text drawn on one canvas: making a context per text object costs
// more than laying the text out.
class TextContext {
 public:
  explicit TextContext(Canvas& canvas);
  // Draws `text` in the box of `view` by its font and text settings.
  void DrawText(const report::View& view, const std::string& text);
  // The context for layouts of this canvas, brought up to date with its transformation.
  PangoContext* Pango();
  // The height of one line of text in `font`, in user units.
  double LineHeight(const report::Font& font);
  // The height all of `text` takes in the width of `view`, its insets included.
  double TextHeight(const report::View& view, const std::string& text);
  // The width of `text` with a line per paragraph, its insets included.
  double TextWidth(const report::View& view, const std::string& text);

 private:
  rtl::UniqueLayout MakeLayout(const report::Font& font);
  // The bytes [begin, end) of `text` laid out in the box of `view`, `boxWidth` wide.
  rtl::UniqueLayout TextLayout(const report::View& view, const StyledText& text, std::size_t begin,
                               std::size_t end, double boxWidth);
  // The lines of `text` that start above `limit` units and end below `skip` units, measured from
  // the first line's top (one line in any case): where they begin and end in the text, how many
  // there are, where the first starts and where the last ends.
  struct Fit {
    std::size_t begin = 0, end = 0;
    int lines = 0;
    double top = 0, height = 0;
    // The layout of [0, end) when one piece held all of it, as TextLayout makes it; else null.
    rtl::UniqueLayout layout;
  };
  Fit FitLines(const report::View& view, const StyledText& text, double boxWidth, double limit,
               double skip = -std::numeric_limits<double>::infinity());
  // Text turned by an angle that is no multiple of 90°, about the origin of the user space.
  void DrawSlanted(const report::View& view, const std::string& text);
  Canvas& canvas_;
  rtl::UniqueSurface ownSurface_;  // where the canvas has no cairo context
  rtl::UniqueCairo ownCr_;
  cairo_t* cr_;
  rtl::UniqueObject<PangoContext> context_;
};

// Measures text for the report engine's stretching and AutoWidth texts, as it will be drawn.
// Fonts are set up on the first measurement, so a form that never lays out stretching text never
// pays for them.
class PangoTextMeasurer final : public report::TextMeasurer {
 public:
  double TextHeight(const report::View& view, const std::string& text) override;
  double TextWidth(const report::View& view, const std::string& text) override;

 private:
  TextContext& Texts();
  rtl::UniqueSurface surface_;
  rtl::UniqueCairo cr_;
  std::unique_ptr<CairoCanvas> canvas_;
  std::unique_ptr<TextContext> texts_;
};

}  // namespace quenlap::render
