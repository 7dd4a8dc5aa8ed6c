// The objects on pages and bands: texts, lines, shapes, pictures, barcodes, check boxes, rich
// texts and gradients.
#include "report/Rtf.h"
#include "report/TemplateElements.h"
#include "report/TemplateEnums.h"

namespace quenlap::report::detail {

namespace {

// The font character sets of Windows in which text may read right to left.
constexpr int kHebrewCharset = 177, kArabicCharset = 178;

}  // namespace

// Common attributes are read first and the object's kind decides the rest. Attributes read or
// ignored through `a` count as handled, and Leftover at the end gets the ones no step took, under
// the element's name. ReadBox runs before any kind's reader, so ReadQrCode can shrink a box whose
// size is already read.
View ElementReader::ReadView(const pugi::xml_node& node, ViewKind kind, const Font& parentFont) {
  View view;
  view.kind = kind;
  view.className = node.name();
  // The parent's font is the default that ReadBox and the kind readers start from; ReadBarcode
  // copies it as the base of its text fonts.
  view.font = parentFont;
  Attrs a(node, argb_);
  ReadBox(a, view);
  // A glass fill: its colour, with a lighter upper half.
  if (a.Text("FillType") == "ftGlass") {
    a.Set("Fill.Color", view.fill);
    // A blend outside 0..1 is pinned to its nearer end: 1.4 reads as 1, -0.2 as 0.
    if (auto blend = a.Number("Fill.Blend")) view.glassBlend = std::clamp(*blend, 0.0, 1.0);
  }
  // A gradient's Style is its own kind of gradient, not one of the report's styles.
  if (kind != ViewKind::Gradient) a.Set("Style", view.style);
  a.Set("OnBeforePrint", view.onBeforePrint);
  a.Set("OnAfterPrint", view.onAfterPrint);
  a.Set("OnAfterData", view.onAfterData);
  if (auto align = a.Text("Align")) {
    // An align name not in the list reads as None rather than failing the template; stretch mode,
    // shape, alignments and format kinds below fall back the same way, each to its own default.
    view.align = ParseEnum(ViewAlignNames(), *align).value_or(ViewAlign::None);
  }
  if (auto mode = a.Text("StretchMode")) {
    view.stretchMode = ParseEnum(StretchModeNames(), *mode).value_or(StretchMode::None);
  }
  // A shift mode name not in the list reads as shifting (true).
  if (auto shift = a.Text("ShiftMode"))
    view.shifts = ParseEnum(ShiftNames(), *shift).value_or(true);
  IgnoreWithoutEffect(a, AttrHolder::Object);
  // What is shown but not printed is, on a label, not shown.
  if (auto printable = a.Bool("Printable"); printable && !*printable) view.visible = false;
  // These attributes are accepted without being read, so they never reach Leftover.
  a.Ignore({"GroupIndex", "AllowMirrorMode", "FillType", "DataSet", "ProcessingStage",
            "FillGap.Top", "FillGap.Left", "FillGap.Bottom", "FillGap.Right"});
  // Whatever a kind's reader neither reads nor ignores reaches Leftover.
  switch (kind) {
    case ViewKind::Memo:
    case ViewKind::SysMemo:
      IgnoreWithoutEffect(a, AttrHolder::Text);
      // Windows orders text right to left only in a Hebrew or Arabic font.
      if (view.font.charset != kHebrewCharset && view.font.charset != kArabicCharset) {
        // With another charset RTLReading is dropped whatever its value. With a Hebrew or Arabic
        // font only a false value is dropped, in ReadMemo, so a true one stays leftover and is
        // reported.
        a.Ignore({"RTLReading"});
      }
      ReadMemo(node, a, view.memo);
      break;
    case ViewKind::Line:
      IgnoreWithoutEffect(a, AttrHolder::Drawing);
      a.Set("Diagonal", view.line.diagonal);
      a.Set("ArrowStart", view.line.arrowStart);
      a.Set("ArrowEnd", view.line.arrowEnd);
      a.Set("ArrowWidth", view.line.arrowWidth);
      a.Set("ArrowLength", view.line.arrowLength);
      a.Set("ArrowSolid", view.line.arrowSolid);
      break;
    case ViewKind::Shape:
      IgnoreWithoutEffect(a, AttrHolder::Drawing);
      if (auto s = a.Text("Shape")) {
        view.shape.kind = ParseEnum(ShapeKindNames(), *s).value_or(ShapeKind::Rectangle);
      }
      a.Set("Curve", view.shape.curve);
      break;
    case ViewKind::Picture:
      // DecodePictureData gives empty text when the hex holds no image, and that empty text is
      // what MakeImage gets.
      if (auto data = a.Text("Picture.PropData"))
        view.picture.image = MakeImage(DecodePictureData(*data));
      a.Set("Center", view.picture.center);
      a.Set("Stretched", view.picture.stretched);
      a.Set("KeepAspectRatio", view.picture.keepAspectRatio);
      a.Set("Transparent", view.picture.transparent);
      a.Set("DataSetName", view.picture.dataSetName);
      a.Set("DataField", view.picture.dataField);
      a.Set("FileLink", view.picture.fileLink);
      a.Ignore({"HightQuality", "TransparentColor", "AutoSize"});
      break;
    case ViewKind::Barcode:
    case ViewKind::Barcode2D:
      // The QR code element has its own attributes (CodeParams, a dotted DataSet); every other
      // barcode, one- or two-dimensional, shares ReadBarcode.
      if (std::string_view(node.name()) == "TfrxQRcode") {
        ReadQrCode(node, a, view);
      } else {
        ReadBarcode(a, view.barcode, view.font);
      }
      break;
    case ViewKind::CheckBox:
      ReadCheckBox(a, view.checkBox);
      break;
    case ViewKind::Rich:
      ReadRich(a, view);
      break;
    case ViewKind::Gradient:
      ReadGradient(a, view.gradient);
      break;
    case ViewKind::Cross:
      ReadCross(node, a, view);
      break;
    case ViewKind::Chart:
      IgnoreWithoutEffect(a, AttrHolder::Drawing);
      ReadChart(node, a, view);
      break;
  }
  Leftover(a, node.name());
  return view;
}

void ElementReader::ReadMemo(const pugi::xml_node& node, Attrs& a, MemoProps& memo) {
  // All four are read and the last one present wins: a memo holding both Text and Memo.UTF8W gets
  // the Memo.UTF8W text.
  for (const char* name : {"Text", "Memo.Text", "Memo.UTF8", "Memo.UTF8W"}) {
    if (auto t = a.Text(name)) memo.text = std::move(*t);
  }
  // Unknown names fall back to left and, below, top alignment.
  if (auto h = a.Text("HAlign")) memo.hAlign = ParseEnum(HAlignNames(), *h).value_or(HAlign::Left);
  if (auto v = a.Text("VAlign")) {
    memo.vAlign = ParseEnum(VAlignNames(), *v).value_or(VAlign::Top);
  }
  a.Set("WordWrap", memo.wordWrap);
  a.Set("Clipped", memo.clipped);
  a.Set("AllowExpressions", memo.allowExpressions);
  a.Set("AllowHTMLTags", memo.allowHtmlTags);
  a.Set("HideZeros", memo.hideZeros);
  a.Set("AutoWidth", memo.autoWidth);
  // SetDelimiters changes nothing unless the text splits into two non-empty parts.
  if (auto d = a.Text("ExpressionDelimiters")) SetDelimiters(*d, memo);
  a.Set("GapX", memo.gapX);
  a.Set("GapY", memo.gapY);
  a.Set("LineSpacing", memo.lineSpacing);
  a.Set("CharSpacing", memo.charSpacing);
  a.Set("ParagraphGap", memo.paragraphGap);
  a.Set("Rotation", memo.rotation);
  if (auto k = a.Text("DisplayFormat.Kind")) {
    memo.displayFormat.kind = ParseEnum(FormatKindNames(), *k).value_or(FormatKind::Text);
  }
  a.Set("DisplayFormat.FormatStr", memo.displayFormat.formatStr);
  a.Set("DisplayFormat.DecimalSeparator", memo.displayFormat.decimalSeparator);
  a.Set("DataSetName", memo.dataSetName);
  a.Set("DataField", memo.dataField);
  a.Set("WordBreak", memo.wordBreak);
  a.Set("Underlines", memo.underlines);
  a.Ignore({"CanShrink", "CanGrow", "UseDefaultCharset", "FirstParaBreak", "LastParaBreak",
            "Wysiwyg", "UnderlinesTextMode", "HideIfZero", "DisplayFormat.ThousandSeparator",
            "MaxHeight", "AnsiText"});
  // Only a false RTLReading counts as handled here; a true one on a font that can read right to
  // left is left over and reported.
  a.IgnoreAt("RTLReading", {"False", "false"});
  a.Set("SuppressRepeated", memo.suppressRepeated);
  // Any Duplicates value other than dmShow is left for Leftover to report.
  a.IgnoreAt("Duplicates", {"dmShow"});
  a.Set("FlowTo", memo.flowTo);
  // A highlight without a condition never shows.
  if (Highlight h = ReadHighlight(a, "Highlight."); !h.condition.empty()) {
    // The single highlight written as Highlight.* attributes goes first, ahead of those in a
    // Highlights child; one with an empty condition is dropped.
    memo.highlights.push_back(std::move(h));
  }
  // Attributes under Highlight. that ReadHighlight did not take are then accepted silently, so
  // they are not reported.
  a.IgnorePrefix("Highlight.");
  // Formats items each add a DisplayFormat in document order and Highlights items each add a
  // highlight. Any other element name is recorded as an unknown property such as TfrxMemoView.Foo,
  // and text and comment nodes are skipped.
  for (const pugi::xml_node& child : node.children()) {
    if (child.type() != pugi::node_element) continue;
    if (std::string_view(child.name()) == "Formats") {
      for (const pugi::xml_node& item : child.children("item")) {
        Attrs f(item, argb_);
        DisplayFormat format;
        if (auto k = f.Text("Kind"))
          format.kind = ParseEnum(FormatKindNames(), *k).value_or(FormatKind::Text);
        f.Set("FormatStr", format.formatStr);
        f.Set("DecimalSeparator", format.decimalSeparator);
        memo.formats.push_back(format);
      }
    } else if (std::string_view(child.name()) == "Highlights") {
      for (const pugi::xml_node& item : child.children("item")) {
        Attrs h(item, argb_);
        if (Highlight highlight = ReadHighlight(h, ""); !highlight.condition.empty()) {
          memo.highlights.push_back(std::move(highlight));
        }
        // Leftovers of each item are reported apart from the memo's own, under the memo's element
        // name plus .Highlights.
        Leftover(h, std::string(node.name()) + ".Highlights");
      }
    } else {
      unknownProperties_.insert(std::string(node.name()) + "." + child.name());
    }
  }
}

// The same reader serves the flat form, with prefix Highlight., and each Highlights item, with an
// empty prefix. Fill.BackColor and Color both write the fill; when both are present, Color, read
// second, wins.
Highlight ElementReader::ReadHighlight(Attrs& a, const std::string& prefix) {
  Highlight h;
  a.Set(prefix + "Condition", h.condition);
  a.Set(prefix + "ApplyFont", h.applyFont);
  a.Set(prefix + "ApplyFill", h.applyFill);
  a.Set(prefix + "ApplyFrame", h.applyFrame);
  a.Set(prefix + "Visible", h.visible);
  ReadFont(a, prefix + "Font.", h.font);
  a.Set(prefix + "Fill.BackColor", h.fill);
  a.Set(prefix + "Color", h.fill);
  ReadFrame(a, h.frame, prefix);
  a.Ignore({prefix + "FillType", prefix + "Interval", prefix + "Name"});
  return h;
}

void ElementReader::ReadRich(Attrs& a, View& view) {
  MemoProps& m = view.memo;
  // The rich text comes only from the RTF in PropData; RtfOfPropData gives empty text when the
  // stream holds none.
  if (auto data = a.Text("PropData")) view.rich = ReadRtf(RtfOfPropData(*data));
  // Of the memo's settings a rich text takes only the gaps, expressions and data binding; other
  // memo attributes on it reach Leftover.
  a.Set("GapX", m.gapX);
  a.Set("GapY", m.gapY);
  a.Set("AllowExpressions", m.allowExpressions);
  if (auto d = a.Text("ExpressionDelimiters")) SetDelimiters(*d, m);
  a.Set("DataSetName", m.dataSetName);
  a.Set("DataField", m.dataField);
  a.Ignore({"Wysiwyg", "RichEditVersion"});
}

void ElementReader::ReadGradient(Attrs& a, GradientProps& g) {
  // BeginColor and StartColor both set the first colour; StartColor, read later, wins when both
  // are given.
  a.Set("BeginColor", g.begin);
  a.Set("StartColor", g.begin);
  a.Set("EndColor", g.end);
  if (auto s = a.Text("Style")) {
    // A style name not in the list keeps the default style and is recorded as an unknown property.
    if (const auto style = ParseEnum(GradientStyleNames(), *s)) {
      g.style = *style;
    } else {
      unknownProperties_.insert("TfrxGradientView.Style");
    }
  }
}

// Splits at the first comma: "[,]" gives [ and ], "<%,%>" gives <% and %>, "a,b,c" gives a and
// b,c. With no comma, or when either side would be empty (",]" or "[,"), the delimiters stay as
// they were.
void ElementReader::SetDelimiters(std::string_view d, MemoProps& memo) {
  const std::size_t comma = d.find(',');
  if (comma != std::string::npos && comma > 0 && comma + 1 < d.size()) {
    memo.exprOpen = d.substr(0, comma);
    memo.exprClose = d.substr(comma + 1);
  }
}

void ElementReader::ReadBarcode(Attrs& a, BarcodeProps& b, const Font& font) {
  a.Set("BarType", b.barType);
  a.Set("Expression", b.expression);
  a.Set("Text", b.text);
  // HexData, when present, replaces the Text read just above.
  if (auto hex = a.Text("HexData")) b.text = DecodeUtf16Hex(*hex);
  a.Set("DataSetName", b.dataSetName);
  a.Set("DataField", b.dataField);
  a.Set("ShowText", b.showText);
  a.Set("CalcCheckSum", b.calcCheckSum);
  a.Set("WideBarRatio", b.wideBarRatio);
  a.Set("Zoom", b.zoom);
  a.Set("Rotation", b.rotation);
  a.Set("ColorBar", b.colorBar);
  if (auto h = a.Text("HAlign")) b.hAlign = ParseEnum(HAlignNames(), *h).value_or(HAlign::Left);
  a.Set("BarProperties.Encoding", b.encoding);
  a.Set("BarProperties.ErrorLevels", b.errorLevels);
  a.Set("BarProperties.PixelSize", b.pixelSize);
  a.Set("BarProperties.QuietZone", b.quietZone);
  // Both the BarProperties. form and the plain one feed the quiet zone; the plain one, read later,
  // wins.
  a.Set("QuietZone", b.quietZone);
  // BarProperties. attributes not read above are accepted silently.
  a.IgnorePrefix("BarProperties.");
  a.Ignore({"TestLine", "FontScaled", "AutoSize", "MacroLoaded"});
  // For each of the two text settings the font starts from the view's font. The settings' font is
  // set only when ReadFont consumed at least one attribute, seen as a drop in the leftover count.
  // A barcode without BarcodeText.TextSettings.Font.* attributes keeps its text settings' font
  // untouched.
  for (const auto& [name, settings] : {std::pair{std::string("TextSettings"), &b.textSettings},
                                       std::pair{std::string("SupSettings"), &b.supSettings}}) {
    const std::string prefix = "BarcodeText." + name + ".";
    Font own = font;
    const std::size_t before = a.Leftovers().size();
    ReadFont(a, prefix + "Font.", own);
    if (a.Leftovers().size() < before) settings->font = own;
    // Only btpTop and btpBottom are understood; any other position leaves top unchanged and is
    // recorded as unknown.
    if (auto pos = a.Text(prefix + "BarTextPos")) {
      if (*pos == "btpTop" || *pos == "btpBottom") {
        settings->top = *pos == "btpTop";
      } else {
        unknownProperties_.insert("TfrxBarCodeView." + prefix + "BarTextPos");
      }
    }
  }
}

void ElementReader::ReadQrCode(const pugi::xml_node& node, Attrs& a, View& view) {
  BarcodeProps& b = view.barcode;
  // The type is fixed, because a QR element carries no BarType.
  b.barType = "bcCodeQR";
  a.Set("Text", b.text);
  a.Set("DataField", b.dataField);
  // Only the data set's component is named, after its owner's name.
  const std::string dataSet = node.attribute("DataSet").value();
  // From "Owner.Customers" this keeps "Customers". With no dot, rfind gives npos, npos + 1 wraps
  // to 0 and the whole name stays. An explicit DataSetName read next replaces it.
  b.dataSetName = dataSet.substr(dataSet.rfind('.') + 1);
  a.Set("DataSetName", b.dataSetName);
  a.Set("CodeParams.PixelSize", b.pixelSize);
  // The margin, in modules, is white space inside the box around the symbol.
  double margin = 0;
  a.Set("CodeParams.Margin", margin);
  // Negative margins or pixel sizes count as 0. Margin 2 and pixel size 3 give an inset of 6, so a
  // 50 × 40 box at (10, 10) becomes 38 × 28 at (16, 16). When twice the inset would reach the
  // smaller side, the box stays as it is.
  const double inset = std::max(margin, 0.0) * std::max(b.pixelSize, 0.0);
  if (2 * inset < std::min(view.width, view.height)) {
    view.left += inset;
    view.top += inset;
    view.width -= 2 * inset;
    view.height -= 2 * inset;
  }
}

void ElementReader::ReadCheckBox(Attrs& a, CheckBoxProps& c) {
  auto mark = [&](const std::string& name, CheckMark& target) {
    if (auto s = a.Text(name)) {
      // An unknown mark name leaves the default mark, without a report.
      if (const auto m = ParseEnum(CheckMarkNames(), *s)) target = *m;
    }
  };
  a.Set("Checked", c.checked);
  mark("CheckStyle", c.checkStyle);
  mark("UncheckStyle", c.uncheckStyle);
  // A CheckColor of none is drawn as black (RGB 0).
  if (auto color = a.ColorOf("CheckColor")) c.checkColor = color->none ? Color::Rgb(0) : *color;
  a.Set("Expression", c.expression);
  a.Set("DataSetName", c.dataSetName);
  a.Set("DataField", c.dataField);
}

}  // namespace quenlap::report::detail
