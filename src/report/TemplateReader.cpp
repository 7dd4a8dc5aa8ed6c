#include "report/TemplateReader.h"

#include <algorithm>
#include <map>
#include <pugixml.hpp>
#include <set>

#include "report/Rtf.h"
#include "report/TemplateValues.h"
#include "rtl/Charset.h"
#include "rtl/StrUtils.h"
#include "rtl/Utf8.h"

namespace quenlap::report {

namespace {

using namespace detail;

// Past this depth a template holds nothing we read (report, page, band, object, their lists).
constexpr int kMaxDepth = 8;

// Fixes an "&" that starts no entity, as older designers wrote into attribute values. `inserted`
// gets where each "amp;" went in the result, so that a position there can be told in the file.
std::string EscapeStrayAmpersands(std::string_view text, std::vector<std::size_t>& inserted) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    out += text[i];
    if (text[i] != '&') continue;
    std::size_t j = i + 1;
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
      while (j < text.size() && j - letters < 10 && rtl::IsAsciiLetter(text[j])) {
        ++j;
      }
      if (j > letters && j < text.size() && text[j] == ';') continue;
    }
    inserted.push_back(out.size());
    out += "amp;";
  }
  return out;
}

// Where byte `offset` of the escaped text was in the text before escaping: each "amp;" added
// before it is taken off, and a position inside one is its "&".
std::size_t UnescapedOffset(std::size_t offset, const std::vector<std::size_t>& inserted) {
  std::size_t added = 0;
  for (const std::size_t at : inserted) {
    if (at >= offset) break;
    added += std::min<std::size_t>(4, offset - at);
  }
  return offset - added;
}

// An attribute value as UTF-8: older designers wrote some attributes in the Windows code page.
std::string TextOf(const char* value) {
  const std::string_view bytes(value);
  if (rtl::IsValidUtf8(bytes)) return std::string(bytes);
  return rtl::DecodeCharset(bytes, "WINDOWS-1252").value_or(rtl::DecodeUtf8(bytes));
}

// An element's attributes, taken one by one; what is not taken is unknown.
class Attrs {
 public:
  // `argb`: colours are written as the cross-platform designer writes them.
  explicit Attrs(const pugi::xml_node& node, bool argb = false) : argb_(argb) {
    for (const pugi::xml_attribute& a : node.attributes()) values_.emplace(a.name(), a.value());
  }

  std::optional<std::string> Text(const std::string& name) {
    const auto it = values_.find(name);
    if (it == values_.end()) return std::nullopt;
    std::string value = TextOf(it->second.c_str());
    values_.erase(it);
    return value;
  }
  std::optional<double> Number(const std::string& name) {
    const auto t = Text(name);
    return t ? ParseNumber(*t) : std::nullopt;
  }
  std::optional<int> Int(const std::string& name) {
    const auto n = Number(name);
    return n ? std::optional<int>(static_cast<int>(*n)) : std::nullopt;
  }
  std::optional<bool> Bool(const std::string& name) {
    const auto t = Text(name);
    return t ? ParseBool(*t) : std::nullopt;
  }
  std::optional<Color> ColorOf(const std::string& name) {
    const auto t = Text(name);
    if (!t) return std::nullopt;
    return argb_ ? ParseArgbColor(*t) : ParseColor(*t);
  }
  template <typename T>
  void Set(const std::string& name, T& target) {
    if constexpr (std::is_same_v<T, std::string>) {
      if (auto v = Text(name)) target = std::move(*v);
    } else if constexpr (std::is_same_v<T, bool>) {
      if (auto v = Bool(name)) target = *v;
    } else if constexpr (std::is_same_v<T, int>) {
      if (auto v = Int(name)) target = *v;
    } else if constexpr (std::is_same_v<T, Color>) {
      if (auto v = ColorOf(name)) target = *v;
    } else {
      if (auto v = Number(name)) target = *v;
    }
  }
  // Drops attributes that have no effect on printed output (designer and export settings).
  void Ignore(std::initializer_list<std::string_view> names) {
    for (const std::string_view n : names) values_.erase(std::string(n));
  }
  void IgnorePrefix(std::string_view prefix) {
    std::erase_if(values_, [&](const auto& kv) { return kv.first.starts_with(prefix); });
  }
  // Drops an attribute we do not support when its value is one that changes nothing.
  void IgnoreAt(const std::string& name, std::initializer_list<std::string_view> harmless) {
    const auto it = values_.find(name);
    if (it != values_.end() &&
        std::find(harmless.begin(), harmless.end(), it->second) != harmless.end()) {
      values_.erase(it);
    }
  }
  std::vector<std::string> Leftovers() const {
    std::vector<std::string> names;
    for (const auto& kv : values_) names.push_back(kv.first);
    return names;
  }

 private:
  std::map<std::string, std::string> values_;
  bool argb_;
};

const std::vector<std::string_view> kFontStyles = {"fsBold", "fsItalic", "fsUnderline",
                                                   "fsStrikeOut"};
const std::vector<std::string_view> kFrameSides = {"ftLeft", "ftRight", "ftTop", "ftBottom"};

std::optional<LineStyle> ParseLineStyle(std::string_view s) {
  static const std::map<std::string_view, LineStyle> kStyles = {
      {"fsSolid", LineStyle::Solid},
      {"fsDash", LineStyle::Dash},
      {"fsDot", LineStyle::Dot},
      {"fsDashDot", LineStyle::DashDot},
      {"fsDashDotDot", LineStyle::DashDotDot},
      {"fsDouble", LineStyle::Double},
      {"fsAltDot", LineStyle::Dot},
      {"fsSquare", LineStyle::Dot}};
  const auto it = kStyles.find(s);
  return it == kStyles.end() ? std::nullopt : std::optional<LineStyle>(it->second);
}

void ReadFont(Attrs& a, const std::string& prefix, Font& font) {
  a.Set(prefix + "Name", font.name);
  a.Set(prefix + "Height", font.height);
  if (auto c = a.ColorOf(prefix + "Color")) font.color = c->none ? Color::Rgb(0) : *c;
  if (auto s = a.Text(prefix + "Style")) font.style = ParseSet(*s, kFontStyles).value_or(0);
  a.Set(prefix + "Charset", font.charset);
  a.Ignore({prefix + "Pitch", prefix + "Quality", prefix + "Orientation"});
}

void ReadFrame(Attrs& a, Frame& frame, const std::string& prefix = "") {
  if (auto t = a.Text(prefix + "Frame.Typ")) frame.typ = ParseSet(*t, kFrameSides).value_or(0) & 15;
  FrameLine all = frame.left;
  a.Set(prefix + "Frame.Color", all.color);
  a.Set(prefix + "Frame.Width", all.width);
  if (auto s = a.Text(prefix + "Frame.Style")) {
    all.style = ParseLineStyle(*s).value_or(LineStyle::Solid);
  }
  for (auto [side, line] : {std::pair{"Left", &frame.left}, std::pair{"Right", &frame.right},
                            std::pair{"Top", &frame.top}, std::pair{"Bottom", &frame.bottom}}) {
    *line = all;
    const std::string linePrefix = prefix + "Frame." + side + "Line.";
    a.Set(linePrefix + "Color", line->color);
    a.Set(linePrefix + "Width", line->width);
    if (auto s = a.Text(linePrefix + "Style")) {
      line->style = ParseLineStyle(*s).value_or(line->style);
    }
  }
  a.Set(prefix + "Frame.DropShadow", frame.dropShadow);
  a.Set(prefix + "Frame.ShadowWidth", frame.shadowWidth);
  if (auto c = a.ColorOf(prefix + "Frame.ShadowColor")) {
    frame.shadowColor = c->none ? Color::Rgb(0) : *c;
  }
  a.Ignore({prefix + "Frame.Round", prefix + "Frame.ShadowOffset"});
}

// What bands and objects share: a named box with a font, a frame and a fill. Version 4 wrote the
// fill as Color.
template <typename BandOrView>
void ReadBox(Attrs& a, BandOrView& o) {
  a.Set("Name", o.name);
  a.Set("Left", o.left);
  a.Set("Top", o.top);
  a.Set("Width", o.width);
  a.Set("Height", o.height);
  a.Set("Visible", o.visible);
  a.Set("ParentFont", o.parentFont);
  ReadFont(a, "Font.", o.font);
  ReadFrame(a, o.frame);
  a.Set("Fill.BackColor", o.fill);
  a.Set("Color", o.fill);
}

std::optional<HAlign> ParseHAlign(std::string_view s) {
  if (s == "haLeft") return HAlign::Left;
  if (s == "haRight") return HAlign::Right;
  if (s == "haCenter") return HAlign::Center;
  if (s == "haBlock") return HAlign::Block;
  return std::nullopt;
}

std::optional<FormatKind> ParseFormatKind(std::string_view s) {
  if (s == "fkText") return FormatKind::Text;
  if (s == "fkNumeric") return FormatKind::Numeric;
  if (s == "fkDateTime") return FormatKind::DateTime;
  if (s == "fkBoolean") return FormatKind::Boolean;
  return std::nullopt;
}

const std::map<std::string_view, BandKind>& BandKinds() {
  static const std::map<std::string_view, BandKind> kinds = {
      {"TfrxReportTitle", BandKind::ReportTitle},
      {"TfrxReportSummary", BandKind::ReportSummary},
      {"TfrxPageHeader", BandKind::PageHeader},
      {"TfrxPageFooter", BandKind::PageFooter},
      {"TfrxColumnHeader", BandKind::ColumnHeader},
      {"TfrxColumnFooter", BandKind::ColumnFooter},
      {"TfrxHeader", BandKind::Header},
      {"TfrxFooter", BandKind::Footer},
      {"TfrxMasterData", BandKind::MasterData},
      {"TfrxDetailData", BandKind::DetailData},
      {"TfrxSubdetailData", BandKind::SubdetailData},
      {"TfrxGroupHeader", BandKind::GroupHeader},
      {"TfrxGroupFooter", BandKind::GroupFooter},
      {"TfrxChild", BandKind::Child},
      {"TfrxOverlay", BandKind::Overlay},
  };
  return kinds;
}

const std::map<std::string_view, ViewKind>& ViewKinds() {
  static const std::map<std::string_view, ViewKind> kinds = {
      {"TfrxMemoView", ViewKind::Memo},           {"TfrxSysMemoView", ViewKind::SysMemo},
      {"TfrxLineView", ViewKind::Line},           {"TfrxShapeView", ViewKind::Shape},
      {"TfrxPictureView", ViewKind::Picture},     {"TfrxBarCodeView", ViewKind::Barcode},
      {"TfrxBarcode2DView", ViewKind::Barcode2D}, {"TfrxCheckBoxView", ViewKind::CheckBox},
      {"TfrxRichView", ViewKind::Rich},           {"TfrxGradientView", ViewKind::Gradient},
  };
  return kinds;
}

class Reader {
 public:
  Reader(Report& report, LoadResult& result) : report_(report), result_(result) {}

  void ReadReport(const pugi::xml_node& root) {
    Attrs a(root);
    argb_ = a.Bool("IsFMXReport").value_or(false);
    a.Set("Version", report_.version);
    PrintOptions& p = report_.printOptions;
    a.Set("PrintOptions.Printer", p.printer);
    if (auto n = a.Int("PrintOptions.Copies")) p.copies = *n;
    a.Set("PrintOptions.Collate", p.collate);
    a.Set("PrintOptions.PageNumbers", p.pageNumbers);
    if (auto m = a.Text("PrintOptions.PrintMode")) p.printMode = m == "pmDefault" ? 0 : 1;
    a.Set("PrintOptions.Reverse", p.reverse);
    a.Set("PrintOptions.ShowDialog", p.showDialog);
    a.Set("ScriptLanguage", report_.scriptLanguage);
    a.Set("ScriptText.Text", report_.scriptText);
    a.Set("ReportOptions.Password", report_.password);
    a.Set("OnReportPrint", report_.onReportPrint);
    a.Set("OnStartReport", report_.onStartReport);
    a.Set("EngineOptions.DoublePass", report_.doublePass);
    if (auto prop = a.Text("PropData")) ReadPropData(*prop);
    a.Ignore({"DotMatrixReport",
              "IniFile",
              "StoreInDFM",
              "Tag",
              "Left",
              "Top",
              "Name",
              "PrintOptions.PrintOnSheet",
              "PrintOptions.Duplex",
              "OnStopReport",
              "OnAfterPrintReport",
              "OnBeginDoc",
              "OnEndDoc",
              "OnPrintPage",
              "OnGetValue",
              "OnUserFunction",
              "OnClickObject",
              "OnPreview",
              "OnProgress",
              "OnProgressStart",
              "OnProgressStop",
              "OldStyleProgress",
              "ShowProgress",
              "Restrictions",
              "PrintOptions.ShowDialog"});
    a.IgnorePrefix("PreviewOptions.");
    a.IgnorePrefix("ReportOptions.");
    a.IgnorePrefix("EngineOptions.");
    a.IgnorePrefix("PrintOptions.");
    Leftover(a, "TfrxReport");

    for (const pugi::xml_node& child : root.children()) {
      const std::string_view name = child.name();
      if (child.type() != pugi::node_element) continue;
      if (name == "Datasets") {
        for (const pugi::xml_node& item : child.children("item")) AddDataSet(item);
      } else if (name == "Variables") {
        for (const pugi::xml_node& item : child.children("item")) AddVariable(item);
      } else if (name == "Styles") {
        for (const pugi::xml_node& item : child.children("item")) AddStyle(item);
      } else if (name == "TfrxDataPage") {
        continue;  // holds data components of the designer; nothing prints from it
      } else if (name == "TfrxReportPage") {
        report_.pages.push_back(ReadPage(child));
      } else {
        unknownKinds_.insert(std::string(name));
      }
    }
    ApplyStyles();
  }

  void Finish() {
    if (!unknownKinds_.empty() || !unknownProperties_.empty()) {
      std::string message =
          "The template uses what this report engine does not support; it is left out:";
      if (!unknownKinds_.empty()) message += "\nobjects: " + Join(unknownKinds_);
      if (!unknownProperties_.empty()) message += "\nproperties: " + Join(unknownProperties_);
      result_.problems.push_back(message);
    }
  }

 private:
  static std::string Join(const std::set<std::string>& names) {
    std::string out;
    for (const std::string& n : names) out += (out.empty() ? "" : ", ") + n;
    return out;
  }

  void Leftover(const Attrs& a, const std::string& kind) {
    for (const std::string& name : a.Leftovers()) unknownProperties_.insert(kind + "." + name);
  }

  void AddDataSet(const pugi::xml_node& item) {
    Attrs a(item, argb_);
    std::string name = a.Text("DataSetName").value_or("");
    if (name.empty()) name = a.Text("DataSet").value_or("");
    report_.dataSets.push_back(name);
  }

  void AddVariable(const pugi::xml_node& item) {
    Attrs a(item, argb_);
    const std::string name = a.Text("Name").value_or("");
    if (name.empty() || name.front() == ' ') return;  // a leading space marks a category
    report_.variables.push_back({name, a.Text("Value").value_or("")});
  }

  void AddStyle(const pugi::xml_node& item) {
    Attrs a(item, argb_);
    Style style;
    style.name = a.Text("Name").value_or("");
    Font font;
    ReadFont(a, "Font.", font);
    style.font = font;
    Frame frame;
    ReadFrame(a, frame);
    style.frame = frame;
    if (auto c = a.ColorOf("Fill.BackColor")) style.fill = *c;
    if (auto c = a.ColorOf("Color")) style.fill = *c;
    a.Ignore({"ApplyFont", "ApplyFill", "ApplyFrame", "FillType"});
    report_.styles.push_back(std::move(style));
  }

  // Version 4 keeps the lists in a binary property stream on the report element.
  void ReadPropData(const std::string& hex) {
    const PropDataLists lists = detail::ReadPropData(hex);
    if (!lists.readable) {
      result_.problems.push_back(
          "The template's data-set list is stored in a form this report engine cannot read.");
    }
    auto parse = [](const std::string& attributes, auto add) {
      pugi::xml_document doc;
      std::vector<std::size_t> inserted;  // no position is told from here
      const std::string xml = "<item " + EscapeStrayAmpersands(attributes, inserted) + "/>";
      if (doc.load_buffer(xml.data(), xml.size(), pugi::parse_default, pugi::encoding_utf8)) {
        add(doc.child("item"));
      }
    };
    for (const std::string& s : lists.dataSets) parse(s, [&](auto n) { AddDataSet(n); });
    for (const std::string& s : lists.variables) parse(s, [&](auto n) { AddVariable(n); });
    for (const std::string& s : lists.styles) parse(s, [&](auto n) { AddStyle(n); });
  }

  Page ReadPage(const pugi::xml_node& node) {
    Page page;
    Attrs a(node, argb_);
    a.Set("Name", page.name);
    a.Set("Visible", page.visible);
    a.Set("PaperWidth", page.paperWidth);
    a.Set("PaperHeight", page.paperHeight);
    a.Set("PaperSize", page.paperSize);
    if (auto o = a.Text("Orientation")) page.landscape = *o == "poLandscape";
    a.Set("LeftMargin", page.leftMargin);
    a.Set("RightMargin", page.rightMargin);
    a.Set("TopMargin", page.topMargin);
    a.Set("BottomMargin", page.bottomMargin);
    a.Set("MirrorMargins", page.mirrorMargins);
    a.Set("Columns", page.columns);
    a.Set("ColumnWidth", page.columnWidth);
    if (auto positions = a.Text("ColumnPositions.Text")) {
      std::size_t start = 0;
      while (start < positions->size()) {
        std::size_t end = positions->find_first_of("\r\n", start);
        if (end == std::string::npos) end = positions->size();
        if (auto v = ParseNumber(positions->substr(start, end - start))) {
          page.columnPositions.push_back(*v);
        }
        start = end + 1;
      }
    }
    ReadFrame(a, page.frame);
    ReadFont(a, "Font.", page.font);
    a.Set("TitleBeforeHeader", page.titleBeforeHeader);
    a.Set("PrintIfEmpty", page.printIfEmpty);
    a.Set("PrintOnPreviousPage", page.printOnPreviousPage);
    a.Set("OnBeforePrint", page.onBeforePrint);
    a.Ignore({"HGuides.Text",
              "VGuides.Text",
              "MirrorMode",
              "Left",
              "Top",
              "Width",
              "Height",
              "LargeDesignHeight",
              "ResetPageNumbers",
              "Bin",
              "BinOtherPages",
              "Duplex",
              "DataSet",
              "DataSetName",
              "OnAfterPrint",
              "OnManualBuild",
              "ParentFont",
              "BackPictureVisible",
              "BackPicturePrintable",
              "Tag",
              "ShowHint"});
    a.Set("EndlessHeight", page.endlessHeight);
    a.IgnoreAt("EndlessWidth", {"False", "false"});
    a.IgnoreAt("BackPicture.PropData", {""});
    Leftover(a, "TfrxReportPage");

    const auto& bands = BandKinds();
    const auto& views = ViewKinds();
    for (const pugi::xml_node& child : node.children()) {
      if (child.type() != pugi::node_element) continue;
      const std::string_view name = child.name();
      if (const auto b = bands.find(name); b != bands.end()) {
        page.bands.push_back(ReadBand(child, b->second, page.font));
      } else if (name == "TfrxSubreport") {
        page.subreports.push_back(ReadSubreport(child));
      } else if (const auto v = views.find(name); v != views.end()) {
        page.views.push_back(ReadView(child, v->second, page.font));
      } else {
        unknownKinds_.insert(std::string(name));
      }
    }
    return page;
  }

  Band ReadBand(const pugi::xml_node& node, BandKind kind, const Font& pageFont) {
    Band band;
    band.kind = kind;
    band.font = pageFont;
    Attrs a(node, argb_);
    ReadBox(a, band);
    a.Set("DataSetName", band.dataSetName);
    a.Set("RowCount", band.rowCount);
    a.Set("Columns", band.columns);
    a.Set("ColumnWidth", band.columnWidth);
    a.Set("ColumnGap", band.columnGap);
    a.Set("Child", band.child);
    a.Set("Condition", band.condition);
    a.Set("StartNewPage", band.startNewPage);
    a.Set("Stretched", band.stretched);
    a.Set("PrintOnFirstPage", band.printOnFirstPage);
    a.Set("PrintOnLastPage", band.printOnLastPage);
    a.Set("PrintOnSinglePage", band.printOnSinglePage);
    a.Set("PrintIfDetailEmpty", band.printIfDetailEmpty);
    a.Set("OnBeforePrint", band.onBeforePrint);
    a.Set("OnAfterPrint", band.onAfterPrint);
    a.Ignore({"DataSet",          "FillType",          "FillGap.Top",
              "FillGap.Left",     "FillGap.Bottom",    "FillGap.Right",
              "AllowSplit",       "KeepTogether",      "KeepChild",
              "KeepHeader",       "KeepFooter",        "PrintChildIfInvisible",
              "OutlineText",      "ShowHint",          "Tag",
              "Restrictions",     "OnAfterCalcHeight", "OnAfterData",
              "ReprintOnNewPage", "AllowVectorExport", "Hint",
              "Editable"});
    a.IgnoreAt("Filter", {""});
    a.IgnoreAt("ToNRows", {"0"});
    a.IgnoreAt("ToNRowsMode", {"rmCount"});
    Leftover(a, node.name());

    const auto& views = ViewKinds();
    for (const pugi::xml_node& child : node.children()) {
      if (child.type() != pugi::node_element) continue;
      if (std::string_view(child.name()) == "TfrxSubreport") {
        band.subreports.push_back(ReadSubreport(child));
        continue;
      }
      const auto v = views.find(child.name());
      if (v == views.end()) {
        unknownKinds_.insert(child.name());
        continue;
      }
      band.views.push_back(ReadView(child, v->second, band.font));
    }
    return band;
  }

  Subreport ReadSubreport(const pugi::xml_node& node) {
    Subreport sub;
    Attrs a(node, argb_);
    a.Set("Name", sub.name);
    a.Set("Left", sub.left);
    a.Set("Top", sub.top);
    a.Set("Width", sub.width);
    a.Set("Height", sub.height);
    a.Set("Visible", sub.visible);
    a.Set("Page", sub.page);
    a.Set("PrintOnParent", sub.printOnParent);
    a.Ignore({"ShowHint", "Hint", "Tag", "Restrictions", "AllowVectorExport", "Frame.Typ",
              "Description"});
    Leftover(a, node.name());
    return sub;
  }

  View ReadView(const pugi::xml_node& node, ViewKind kind, const Font& parentFont) {
    View view;
    view.kind = kind;
    view.font = parentFont;
    Attrs a(node, argb_);
    ReadBox(a, view);
    // A gradient's Style is its own kind of gradient, not one of the report's styles.
    if (kind != ViewKind::Gradient) a.Set("Style", view.style);
    a.Set("OnBeforePrint", view.onBeforePrint);
    a.Set("OnAfterPrint", view.onAfterPrint);
    a.Set("OnAfterData", view.onAfterData);
    a.Set("Align", view.align);
    if (auto mode = a.Text("StretchMode")) {
      view.stretchMode = *mode == "smActualHeight" ? StretchMode::ActualHeight
                         : *mode == "smMaxHeight"  ? StretchMode::MaxHeight
                                                   : StretchMode::None;
    }
    if (auto shift = a.Text("ShiftMode")) view.shifts = *shift != "smDontShift";
    a.Ignore({"ShowHint",
              "Hint",
              "AllowVectorExport",
              "Tag",
              "Restrictions",
              "Cursor",
              "TagStr",
              "URL",
              "Printable",
              "GroupIndex",
              "AllowMirrorMode",
              "Editable",
              "FillType",
              "DataSet",
              "OnPreviewClick",
              "OnPreviewDblClick",
              "OnMouseEnter",
              "OnMouseLeave",
              "ProcessingStage",
              "FillGap.Top",
              "FillGap.Left",
              "FillGap.Bottom",
              "FillGap.Right",
              "Description"});
    switch (kind) {
      case ViewKind::Memo:
      case ViewKind::SysMemo:
        ReadMemo(node, a, view.memo);
        break;
      case ViewKind::Line:
        a.Set("Diagonal", view.line.diagonal);
        a.Set("ArrowStart", view.line.arrowStart);
        a.Set("ArrowEnd", view.line.arrowEnd);
        a.Set("ArrowWidth", view.line.arrowWidth);
        a.Set("ArrowLength", view.line.arrowLength);
        a.Set("ArrowSolid", view.line.arrowSolid);
        break;
      case ViewKind::Shape:
        if (auto s = a.Text("Shape")) view.shape.kind = ParseShape(*s);
        a.Set("Curve", view.shape.curve);
        break;
      case ViewKind::Picture:
        if (auto data = a.Text("Picture.PropData")) view.picture.image = DecodePictureData(*data);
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
        ReadBarcode(a, view.barcode);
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
    }
    Leftover(a, node.name());
    return view;
  }

  static ShapeKind ParseShape(std::string_view s) {
    if (s == "skRoundRectangle") return ShapeKind::RoundRectangle;
    if (s == "skEllipse") return ShapeKind::Ellipse;
    if (s == "skTriangle") return ShapeKind::Triangle;
    if (s == "skDiamond") return ShapeKind::Diamond;
    if (s == "skDiagonal1") return ShapeKind::Diagonal1;
    if (s == "skDiagonal2") return ShapeKind::Diagonal2;
    return ShapeKind::Rectangle;
  }

  void ReadMemo(const pugi::xml_node& node, Attrs& a, MemoProps& memo) {
    for (const char* name : {"Text", "Memo.Text", "Memo.UTF8", "Memo.UTF8W"}) {
      if (auto t = a.Text(name)) memo.text = std::move(*t);
    }
    if (auto h = a.Text("HAlign")) memo.hAlign = ParseHAlign(*h).value_or(HAlign::Left);
    if (auto v = a.Text("VAlign")) {
      memo.vAlign = *v == "vaCenter"   ? VAlign::Center
                    : *v == "vaBottom" ? VAlign::Bottom
                                       : VAlign::Top;
    }
    a.Set("WordWrap", memo.wordWrap);
    a.Set("Clipped", memo.clipped);
    a.Set("AllowExpressions", memo.allowExpressions);
    a.Set("AllowHTMLTags", memo.allowHtmlTags);
    a.Set("HideZeros", memo.hideZeros);
    a.Set("AutoWidth", memo.autoWidth);
    if (auto d = a.Text("ExpressionDelimiters")) SetDelimiters(*d, memo);
    a.Set("GapX", memo.gapX);
    a.Set("GapY", memo.gapY);
    a.Set("LineSpacing", memo.lineSpacing);
    a.Set("CharSpacing", memo.charSpacing);
    a.Set("ParagraphGap", memo.paragraphGap);
    a.Set("Rotation", memo.rotation);
    if (auto k = a.Text("DisplayFormat.Kind")) {
      memo.displayFormat.kind = ParseFormatKind(*k).value_or(FormatKind::Text);
    }
    a.Set("DisplayFormat.FormatStr", memo.displayFormat.formatStr);
    a.Set("DisplayFormat.DecimalSeparator", memo.displayFormat.decimalSeparator);
    a.Set("DataSetName", memo.dataSetName);
    a.Set("DataField", memo.dataField);
    a.Set("WordBreak", memo.wordBreak);
    a.Set("Underlines", memo.underlines);
    a.Ignore({"CanShrink", "CanGrow", "RTLReading", "UseDefaultCharset", "FirstParaBreak",
              "LastParaBreak", "Wysiwyg", "UnderlinesTextMode", "SuppressRepeated", "Duplicates",
              "HideIfZero", "DisplayFormat.ThousandSeparator", "FlowTo", "MaxHeight", "AnsiText"});
    // A highlight without a condition never shows.
    if (Highlight h = ReadHighlight(a, "Highlight."); !h.condition.empty()) {
      memo.highlights.push_back(std::move(h));
    }
    a.IgnorePrefix("Highlight.");
    for (const pugi::xml_node& child : node.children()) {
      if (child.type() != pugi::node_element) continue;
      if (std::string_view(child.name()) == "Formats") {
        for (const pugi::xml_node& item : child.children("item")) {
          Attrs f(item, argb_);
          DisplayFormat format;
          if (auto k = f.Text("Kind")) format.kind = ParseFormatKind(*k).value_or(FormatKind::Text);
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
          Leftover(h, std::string(node.name()) + ".Highlights");
        }
      } else {
        unknownProperties_.insert(std::string(node.name()) + "." + child.name());
      }
    }
  }

  // A highlight's attributes, each name after `prefix`.
  static Highlight ReadHighlight(Attrs& a, const std::string& prefix) {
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

  // The text settings a rich text shares with a memo go to `memo`; the RTF to `rich`.
  static void ReadRich(Attrs& a, View& view) {
    MemoProps& m = view.memo;
    if (auto data = a.Text("PropData")) view.rich = ReadRtf(RtfOfPropData(*data));
    a.Set("GapX", m.gapX);
    a.Set("GapY", m.gapY);
    a.Set("AllowExpressions", m.allowExpressions);
    if (auto d = a.Text("ExpressionDelimiters")) SetDelimiters(*d, m);
    a.Set("DataSetName", m.dataSetName);
    a.Set("DataField", m.dataField);
    a.Ignore({"Wysiwyg", "RichEditVersion"});
  }

  void ReadGradient(Attrs& a, GradientProps& g) {
    a.Set("BeginColor", g.begin);
    a.Set("StartColor", g.begin);
    a.Set("EndColor", g.end);
    if (auto s = a.Text("Style")) {
      static const std::map<std::string_view, GradientStyle> kStyles = {
          {"gsHorizontal", GradientStyle::Horizontal},
          {"gsVertical", GradientStyle::Vertical},
          {"gsElliptic", GradientStyle::Elliptic},
          {"gsRectangle", GradientStyle::Rectangle},
          {"gsVertCenter", GradientStyle::VertCenter},
          {"gsHorizCenter", GradientStyle::HorizCenter}};
      const auto it = kStyles.find(*s);
      if (it != kStyles.end()) {
        g.style = it->second;
      } else {
        unknownProperties_.insert("TfrxGradientView.Style");
      }
    }
  }

  static void SetDelimiters(std::string_view d, MemoProps& memo) {
    const std::size_t comma = d.find(',');
    if (comma != std::string::npos && comma > 0 && comma + 1 < d.size()) {
      memo.exprOpen = d.substr(0, comma);
      memo.exprClose = d.substr(comma + 1);
    }
  }

  void ReadBarcode(Attrs& a, BarcodeProps& b) {
    a.Set("BarType", b.barType);
    a.Set("Expression", b.expression);
    a.Set("Text", b.text);
    if (auto hex = a.Text("HexData")) b.text = DecodeUtf16Hex(*hex);
    a.Set("DataSetName", b.dataSetName);
    a.Set("DataField", b.dataField);
    a.Set("ShowText", b.showText);
    a.Set("CalcCheckSum", b.calcCheckSum);
    a.Set("WideBarRatio", b.wideBarRatio);
    a.Set("Zoom", b.zoom);
    a.Set("Rotation", b.rotation);
    a.Set("ColorBar", b.colorBar);
    if (auto h = a.Text("HAlign")) b.hAlign = ParseHAlign(*h).value_or(HAlign::Left);
    a.Set("BarProperties.Encoding", b.encoding);
    a.Set("BarProperties.ErrorLevels", b.errorLevels);
    a.Set("BarProperties.PixelSize", b.pixelSize);
    a.Set("BarProperties.QuietZone", b.quietZone);
    a.Set("QuietZone", b.quietZone);
    a.IgnorePrefix("BarProperties.");
    a.Ignore({"TestLine", "FontScaled", "AutoSize", "MacroLoaded"});
  }

  static void ReadCheckBox(Attrs& a, CheckBoxProps& c) {
    static const std::map<std::string_view, CheckMark> kMarks = {
        {"csCross", CheckMark::Cross},         {"csCheck", CheckMark::Check},
        {"csLineCross", CheckMark::LineCross}, {"csPlus", CheckMark::Plus},
        {"usEmpty", CheckMark::None},          {"usCross", CheckMark::Cross},
        {"usLineCross", CheckMark::LineCross}, {"usMinus", CheckMark::Minus}};
    auto mark = [&](const std::string& name, CheckMark& target) {
      if (auto s = a.Text(name)) {
        if (const auto it = kMarks.find(*s); it != kMarks.end()) target = it->second;
      }
    };
    a.Set("Checked", c.checked);
    mark("CheckStyle", c.checkStyle);
    mark("UncheckStyle", c.uncheckStyle);
    if (auto color = a.ColorOf("CheckColor")) c.checkColor = color->none ? Color::Rgb(0) : *color;
    a.Set("Expression", c.expression);
    a.Set("DataSetName", c.dataSetName);
    a.Set("DataField", c.dataField);
  }

  void ApplyStyles() {
    auto apply = [&](View& view) {
      if (view.style.empty()) return;
      const auto style = std::find_if(report_.styles.begin(), report_.styles.end(),
                                      [&](const Style& s) { return s.name == view.style; });
      if (style == report_.styles.end()) return;
      if (style->font) view.font = *style->font;
      if (style->frame) view.frame = *style->frame;
      if (style->fill) view.fill = *style->fill;
    };
    for (Page& page : report_.pages) {
      for (View& v : page.views) apply(v);
      for (Band& band : page.bands) {
        for (View& v : band.views) apply(v);
      }
    }
  }

  Report& report_;
  LoadResult& result_;
  std::set<std::string> unknownKinds_;
  std::set<std::string> unknownProperties_;
  bool argb_ = false;  // a template of the cross-platform designer
};

// The TfrxReport element and what it holds: designer settings may stand around it.
std::optional<std::string_view> ReportElement(std::string_view bytes) {
  // The element's own tag, not <TfrxReportPage (an inherited template holds pages only).
  constexpr std::string_view kTag = "<TfrxReport";
  std::size_t start = bytes.find(kTag);
  while (start != std::string_view::npos && start + kTag.size() < bytes.size() &&
         std::string_view(" \t\r\n/>").find(bytes[start + kTag.size()]) == std::string_view::npos) {
    start = bytes.find(kTag, start + 1);
  }
  if (start == std::string_view::npos) return std::nullopt;
  const std::size_t end = bytes.rfind("</TfrxReport>");
  if (end == std::string_view::npos || end < start) return bytes.substr(start);
  return bytes.substr(start, end + 13 - start);
}

bool TooDeep(const pugi::xml_node& root) {
  // Walks iteratively: a hostile file must not exhaust the stack.
  std::vector<std::pair<pugi::xml_node, int>> stack{{root, 0}};
  while (!stack.empty()) {
    auto [node, depth] = stack.back();
    stack.pop_back();
    if (depth > kMaxDepth) return true;
    for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
      if (child.type() == pugi::node_element) stack.emplace_back(child, depth + 1);
    }
  }
  return false;
}

}  // namespace

LoadResult LoadTemplate(std::string_view bytes, Report& report, const PasswordPrompt& askPassword) {
  report = Report();
  LoadResult result;
  const auto element = ReportElement(bytes);
  if (!element) {
    if (bytes.starts_with("\x1F\x8B") || bytes.starts_with("PK")) {
      result.problems.push_back(
          "The template is compressed; only plain XML templates can be read.");
    } else if (bytes.find("<inherited") != std::string_view::npos) {
      result.problems.push_back(
          "The template inherits from another template, which is not supported.");
    } else {
      result.problems.push_back(bytes.empty() ? "The template file is empty."
                                              : "The file is not a report template.");
    }
    return result;
  }

  std::vector<std::size_t> inserted;
  const std::string xml = EscapeStrayAmpersands(*element, inserted);
  pugi::xml_document doc;
  const pugi::xml_parse_result parsed =
      doc.load_buffer(xml.data(), xml.size(), pugi::parse_default, pugi::encoding_utf8);
  const pugi::xml_node root = doc.child("TfrxReport");
  if (!root) {
    result.problems.push_back(std::string("The file is not a report template: ") +
                              parsed.description() + ".");
    return result;
  }
  if (!parsed) {
    // What was read before the damage still prints.
    // Counted in the file as received, where its author looks.
    const std::size_t byte = static_cast<std::size_t>(element->data() - bytes.data()) +
                             UnescapedOffset(static_cast<std::size_t>(parsed.offset), inserted);
    result.problems.push_back("The template is damaged near byte " + std::to_string(byte) + " (" +
                              parsed.description() + "); what comes after is left out.");
  }
  if (TooDeep(root)) {
    result.problems.push_back(
        "The template nests its objects too deeply; deeper objects are left out.");
  }

  Reader reader(report, result);
  reader.ReadReport(root);
  reader.Finish();

  if (!report.password.empty()) {
    const std::optional<std::string> given = askPassword ? askPassword() : std::nullopt;
    if (given != report.password) {
      report = Report();
      result.problems.push_back("The template is protected by a password that was not given.");
      return result;
    }
  }
  result.loaded = true;
  return result;
}

}  // namespace quenlap::report
