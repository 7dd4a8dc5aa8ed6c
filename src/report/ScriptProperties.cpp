/*
 * Builds one static table of script properties for each kind of report object: views, bands,
 * subreports, pages and data sets. Each row holds a lower-case name, an optional test of whether
 * the object has the property, a getter and a setter. The getters turn model fields into script
 * values, and the setters convert, clamp or reject the script's value through the helpers above
 * the tables. FindProperty returns the first row whose name matches and whose test passes, so a
 * name can appear twice when the tests split the kinds, as "text" does for memos and barcodes. The
 * tables have static lifetime, so the spans that the functions at the end return stay valid for
 * the whole program.
 */
#include "report/ScriptProperties.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "report/TemplateValues.h"
#include "report/script/Operations.h"
#include "rtl/Units.h"

namespace quenlap::report {

namespace {

using script::ScriptValue;
using T = ScriptValue::Type;

// Colours as scripts write them: 0x00BBGGRR, clNone for none.
std::int64_t DesignerColor(const Color& c) {
  // A colour marked none reads as the script's clNone value, whatever its rgb holds.
  if (c.none) return 0x1FFFFFFF;
  // Swaps the lowest and third bytes and keeps the middle one. For example, rgb 0x112233 reads as
  // 0x332211.
  return ((c.rgb & 0xFF) << 16) | (c.rgb & 0xFF00) | ((c.rgb >> 16) & 0xFF);
}

Color ColorOf(const ScriptValue& value, const FormatSettings& fs) {
  // Goes through the integer's decimal text so that a script's number is parsed by the same colour
  // reader the template's values use. A value that reader rejects throws a run-time error that
  // shows the value as text.
  const auto c = detail::ParseColor(std::to_string(script::ToInteger(value, fs)));
  if (!c) throw script::RuntimeError("Not a colour: " + script::ToText(value, fs));
  return *c;
}

ScriptValue SetOf(int bits) {
  // Only the first word of the set is used, and only its lowest 8 bits. For example, bits 5 gives
  // the set {0, 2}, and bits above the eighth are dropped.
  ScriptValue s = ScriptValue::EmptySet();
  s.bits[0] = static_cast<std::uint64_t>(bits) & 0xFF;
  return s;
}

int BitsOf(const ScriptValue& value, const FormatSettings& fs) {
  // Takes either a set or a plain integer, both masked to 8 bits. For example, 0x105 and the set
  // {0, 2} both give 5.
  if (value.Is(T::Set)) return static_cast<int>(value.bits[0] & 0xFF);
  return static_cast<int>(script::ToInteger(value, fs) & 0xFF);
}

bool IsMemo(const View& v) {
  return v.kind == ViewKind::Memo || v.kind == ViewKind::SysMemo;
}
bool IsBarcode(const View& v) {
  return v.kind == ViewKind::Barcode || v.kind == ViewKind::Barcode2D;
}
bool IsCheckBox(const View& v) {
  return v.kind == ViewKind::CheckBox;
}
bool IsPicture(const View& v) {
  return v.kind == ViewKind::Picture;
}

using V = const View&;
using S = const ScriptValue&;
using F = const FormatSettings&;

// A place or size as a template may write it, within the reader's largest number: an object
// 10^17 units tall has drawing that never ends.
double Length(S x, F fs) {
  const double v = script::ToFloat(x, fs);
  // NaN is rejected here because std::clamp cannot order it. Infinities pass this check and are
  // clamped to ±kMaxMagnitude on the next line.
  if (std::isnan(v)) throw script::RuntimeError("Not a number: " + script::ToText(x, fs));
  return std::clamp(v, -detail::kMaxMagnitude, detail::kMaxMagnitude);
}

ScriptValue MemoText(V v) {
  return ScriptValue::String(v.memo.text);
}
void SetMemoText(View& v, S x, F fs) {
  v.memo.text = script::ToText(x, fs);
}

// The lines of the text as the template or the script wrote them, not as they wrap: a break at
// the end starts no line.
ScriptValue LineCount(V v) {
  const std::string& t = v.memo.text;
  std::int64_t lines = 0;
  for (std::size_t i = 0; i < t.size(); ++i) {
    // A CR counts only when no LF follows it, so CR LF ends one line, not two.
    if (t[i] == '\n' || (t[i] == '\r' && (i + 1 == t.size() || t[i + 1] != '\n'))) ++lines;
  }
  // Text that does not end in a break adds its last line. For example, "a\r\nb\n" gives 2, "a\rb"
  // gives 2 and "" gives 0.
  if (!t.empty() && t.back() != '\n' && t.back() != '\r') ++lines;
  return ScriptValue::Integer(lines);
}

// What the text's first expression prints with: its first format when the template lists them.
const DisplayFormat& FormatOf(V v) {
  // A memo with a list of formats prints its first expression with formats[0]; otherwise it uses
  // displayFormat.
  return v.memo.formats.empty() ? v.memo.displayFormat : v.memo.formats[0];
}
template <class Change>
void ChangeFormat(View& v, Change change) {
  // Both formats are changed so that FormatOf reads back what was set, whether the memo lists
  // formats or not.
  change(v.memo.displayFormat);
  if (!v.memo.formats.empty()) change(v.memo.formats[0]);
}

// Order matters, because FindProperty takes the first row that matches. The memo's "text" row is
// tested with IsMemo and the barcode's with IsBarcode, so a view can match at most one of them.
const ScriptProperty<View> kViewProperties[] = {
    // Parts on the way to a value.
    {"font", nullptr, nullptr, nullptr},
    {"frame", nullptr, nullptr, nullptr},
    {"fill", nullptr, nullptr, nullptr},
    {"memo", IsMemo, nullptr, nullptr},
    {"lines", IsMemo, nullptr, nullptr},
    {"picture", IsPicture, nullptr, nullptr},
    {"displayformat", IsMemo, nullptr, nullptr},
    // Every object's.
    {"visible", nullptr, [](V v) { return ScriptValue::Boolean(v.visible); },
     [](View& v, S x, F) { v.visible = script::ToBoolean(x); }},
    // On paper an object that does not print is one that is hidden.
    {"printable", nullptr, [](V v) { return ScriptValue::Boolean(v.visible); },
     [](View& v, S x, F) { v.visible = script::ToBoolean(x); }},
    {"left", nullptr, [](V v) { return ScriptValue::Float(v.left); },
     [](View& v, S x, F fs) { v.left = Length(x, fs); }},
    {"top", nullptr, [](V v) { return ScriptValue::Float(v.top); },
     [](View& v, S x, F fs) { v.top = Length(x, fs); }},
    {"width", nullptr, [](V v) { return ScriptValue::Float(v.width); },
     [](View& v, S x, F fs) { v.width = Length(x, fs); }},
    {"height", nullptr, [](V v) { return ScriptValue::Float(v.height); },
     [](View& v, S x, F fs) { v.height = Length(x, fs); }},
    {"font.color", nullptr, [](V v) { return ScriptValue::Integer(DesignerColor(v.font.color)); },
     [](View& v, S x, F fs) { v.font.color = ColorOf(x, fs); }},
    {"font.style", nullptr, [](V v) { return SetOf(v.font.style); },
     [](View& v, S x, F fs) { v.font.style = BitsOf(x, fs); }},
    {"font.name", nullptr, [](V v) { return ScriptValue::String(v.font.name); },
     [](View& v, S x, F fs) { v.font.name = script::ToText(x, fs); }},
    {"font.height", nullptr, [](V v) { return ScriptValue::Integer(std::lround(v.font.height)); },
     [](View& v, S x, F fs) { v.font.height = script::ToFloat(x, fs); }},
    // Points; the font keeps its height in pixels at 96 per inch.
    {"font.size", nullptr,
     [](V v) { return ScriptValue::Integer(std::lround(-v.font.height * rtl::kPointsPerUnit)); },
     [](View& v, S x, F fs) { v.font.height = -script::ToFloat(x, fs) / rtl::kPointsPerUnit; }},
    {"color", nullptr, [](V v) { return ScriptValue::Integer(DesignerColor(v.fill)); },
     [](View& v, S x, F fs) { v.fill = ColorOf(x, fs); }},
    {"fill.backcolor", nullptr, [](V v) { return ScriptValue::Integer(DesignerColor(v.fill)); },
     [](View& v, S x, F fs) { v.fill = ColorOf(x, fs); }},
    {"frame.typ", nullptr, [](V v) { return SetOf(v.frame.typ); },
     [](View& v, S x, F fs) { v.frame.typ = BitsOf(x, fs); }},
    // One colour and width for the four sides, read from the left one.
    {"frame.color", nullptr,
     [](V v) { return ScriptValue::Integer(DesignerColor(v.frame.left.color)); },
     [](View& v, S x, F fs) {
       // ColorOf runs once, before any side is assigned, so a rejected colour leaves all four
       // sides unchanged.
       v.frame.left.color = v.frame.right.color = v.frame.top.color = v.frame.bottom.color =
           ColorOf(x, fs);
     }},
    {"frame.width", nullptr, [](V v) { return ScriptValue::Float(v.frame.left.width); },
     [](View& v, S x, F fs) {
       // One converted width goes to all four sides. Unlike the places and sizes above, it does
       // not pass through Length.
       v.frame.left.width = v.frame.right.width = v.frame.top.width = v.frame.bottom.width =
           script::ToFloat(x, fs);
     }},
    // Kinds of their own.
    {"checked", IsCheckBox, [](V v) { return ScriptValue::Boolean(v.checkBox.checked); },
     [](View& v, S x, F) { v.checkBox.checked = script::ToBoolean(x); }},
    {"text", IsMemo, MemoText, SetMemoText},
    {"memo.text", IsMemo, MemoText, SetMemoText},
    {"lines.text", IsMemo, MemoText, SetMemoText},
    {"lines.count", IsMemo, LineCount, nullptr},
    {"memo.count", IsMemo, LineCount, nullptr},
    {"displayformat.formatstr", IsMemo,
     [](V v) { return ScriptValue::String(FormatOf(v).formatStr); },
     [](View& v, S x, F fs) {
       ChangeFormat(v, [&](DisplayFormat& f) { f.formatStr = script::ToText(x, fs); });
     }},
    // fkText, fkNumeric, fkDateTime, fkBoolean.
    {"displayformat.kind", IsMemo,
     [](V v) { return ScriptValue::Integer(static_cast<int>(FormatOf(v).kind)); },
     [](View& v, S x, F fs) {
       // Clamping before the cast keeps the enum in range. For example, 7 becomes 3 and -2 becomes
       // 0.
       const auto kind =
           static_cast<FormatKind>(std::clamp<std::int64_t>(script::ToInteger(x, fs), 0, 3));
       ChangeFormat(v, [&](DisplayFormat& f) { f.kind = kind; });
     }},
    {"displayformat.decimalseparator", IsMemo,
     [](V v) { return ScriptValue::String(FormatOf(v).decimalSeparator); },
     [](View& v, S x, F fs) {
       ChangeFormat(v, [&](DisplayFormat& f) { f.decimalSeparator = script::ToText(x, fs); });
     }},
    {"wordwrap", IsMemo, [](V v) { return ScriptValue::Boolean(v.memo.wordWrap); },
     [](View& v, S x, F) { v.memo.wordWrap = script::ToBoolean(x); }},
    {"halign", IsMemo, [](V v) { return ScriptValue::Integer(static_cast<int>(v.memo.hAlign)); },
     [](View& v, S x, F fs) {
       // Out-of-range values are clamped to 0..3 before the cast, so the stored alignment is
       // always one the enum can hold.
       v.memo.hAlign =
           static_cast<HAlign>(std::clamp<std::int64_t>(script::ToInteger(x, fs), 0, 3));
     }},
    {"valign", IsMemo, [](V v) { return ScriptValue::Integer(static_cast<int>(v.memo.vAlign)); },
     [](View& v, S x, F fs) {
       // Vertical alignment has three values, so the clamp here is 0..2.
       v.memo.vAlign =
           static_cast<VAlign>(std::clamp<std::int64_t>(script::ToInteger(x, fs), 0, 2));
     }},
    // What the script sets is the data, in place of the template's expression or field.
    {"text", IsBarcode, [](V v) { return ScriptValue::String(v.barcode.text); },
     [](View& v, S x, F fs) {
       // Both sources are cleared so that the engine has only this text to print.
       v.barcode.text = script::ToText(x, fs);
       v.barcode.expression.clear();
       v.barcode.dataField.clear();
     }},
};

using B = const ScriptBand&;

bool IsData(B b) {
  // A band's kind decides this test, not its state, so scripts cannot make a band a data band.
  return IsDataBand(b.band->kind);
}

const ScriptProperty<ScriptBand> kBandProperties[] = {
    {"visible", nullptr, [](B b) { return ScriptValue::Boolean(b.state.visible); },
     [](ScriptBand& b, S x, F) { b.state.visible = script::ToBoolean(x); }},
    {"height", nullptr, [](B b) { return ScriptValue::Float(b.state.height); },
     [](ScriptBand& b, S x, F fs) { b.state.height = Length(x, fs); }},
    {"top", nullptr, [](B b) { return ScriptValue::Float(b.band->top); }, nullptr},
    {"left", nullptr, [](B b) { return ScriptValue::Float(b.band->left); }, nullptr},
    {"width", nullptr, [](B b) { return ScriptValue::Float(b.band->width); }, nullptr},
    // Data bands: what they print rows of, read when the band starts its rows.
    {"rowcount", IsData, [](B b) { return ScriptValue::Integer(b.state.rowCount); },
     [](ScriptBand& b, S x, F fs) {
       // A negative count is stored as 0.
       b.state.rowCount = static_cast<int>(std::max<std::int64_t>(script::ToInteger(x, fs), 0));
     }},
    {"datasetname", IsData, [](B b) { return ScriptValue::String(b.state.dataSetName); },
     [](ScriptBand& b, S x, F fs) { b.state.dataSetName = script::ToText(x, fs); }},
    // The data set as an object: assigned from another band's or by its name.
    {"dataset", IsData, [](B b) { return ScriptValue::Object(b.state.dataSetName); },
     [](ScriptBand& b, S x, F fs) {
       // An object value carries a data set's name in its text, so assigning another band's
       // DataSet copies that name. Any other value is read as a name.
       b.state.dataSetName = x.Is(T::Object) ? x.text : script::ToText(x, fs);
     }},
    // Band columns: rows side by side.
    {"columns", IsData, [](B b) { return ScriptValue::Integer(b.state.columns); },
     [](ScriptBand& b, S x, F fs) {
       // Clamped to 0..1000. For example, 5000 columns becomes 1000 and -1 becomes 0.
       b.state.columns =
           static_cast<int>(std::clamp<std::int64_t>(script::ToInteger(x, fs), 0, 1000));
     }},
    {"columngap", IsData, [](B b) { return ScriptValue::Float(b.state.columnGap); },
     [](ScriptBand& b, S x, F fs) { b.state.columnGap = script::ToFloat(x, fs); }},
    // A row after the first, or a group after the first, begins a page.
    {"startnewpage", [](B b) { return IsData(b) || b.band->kind == BandKind::GroupHeader; },
     [](B b) { return ScriptValue::Boolean(b.state.startNewPage); },
     [](ScriptBand& b, S x, F) { b.state.startNewPage = script::ToBoolean(x); }},
    // The band printed after this one, as an object; nil: none.
    {"child", nullptr,
     [](B b) { return b.state.child.empty() ? ScriptValue{} : ScriptValue::Object(b.state.child); },
     [](ScriptBand& b, S x, F fs) {
       // Nil clears the child, and an object gives its name. Any other value is taken as the
       // child's name in text, so an empty text also clears it.
       b.state.child = x.IsNull() ? "" : x.Is(T::Object) ? x.text : script::ToText(x, fs);
     }},
};

using R = const Subreport&;

// A subreport exposes only whether it shows and where it sits; its size cannot be read or changed
// here.
const ScriptProperty<Subreport> kSubreportProperties[] = {
    {"visible", nullptr, [](R s) { return ScriptValue::Boolean(s.visible); },
     [](Subreport& s, S x, F) { s.visible = script::ToBoolean(x); }},
    {"printable", nullptr, [](R s) { return ScriptValue::Boolean(s.visible); },
     [](Subreport& s, S x, F) { s.visible = script::ToBoolean(x); }},
    {"left", nullptr, [](R s) { return ScriptValue::Float(s.left); },
     [](Subreport& s, S x, F fs) { s.left = Length(x, fs); }},
    {"top", nullptr, [](R s) { return ScriptValue::Float(s.top); },
     [](Subreport& s, S x, F fs) { s.top = Length(x, fs); }},
};

using P = const ScriptPage&;

// A paper size in millimetres as a template may have it.
double PaperLength(S x, F fs) {
  // A paper side is first kept within the largest magnitude, then raised to at least
  // kSmallestPaper. This means zero or negative sizes still give a page with area.
  return std::max(Length(x, fs), detail::kSmallestPaper);
}

// Millimetres, as the designer shows a page.
const ScriptProperty<ScriptPage> kPageProperties[] = {
    {"visible", nullptr, [](P p) { return ScriptValue::Boolean(p.state.visible); },
     [](ScriptPage& p, S x, F) { p.state.visible = script::ToBoolean(x); }},
    {"paperwidth", nullptr, [](P p) { return ScriptValue::Float(p.state.paperWidth); },
     [](ScriptPage& p, S x, F fs) { p.state.paperWidth = PaperLength(x, fs); }},
    {"paperheight", nullptr, [](P p) { return ScriptValue::Float(p.state.paperHeight); },
     [](ScriptPage& p, S x, F fs) { p.state.paperHeight = PaperLength(x, fs); }},
    {"leftmargin", nullptr, [](P p) { return ScriptValue::Float(p.page->leftMargin); }, nullptr},
    {"rightmargin", nullptr, [](P p) { return ScriptValue::Float(p.page->rightMargin); }, nullptr},
    {"topmargin", nullptr, [](P p) { return ScriptValue::Float(p.page->topMargin); }, nullptr},
    {"bottommargin", nullptr, [](P p) { return ScriptValue::Float(p.page->bottomMargin); },
     nullptr},
};

using D = const DataSet&;

// Every row is read only, and each read asks the data set afresh, so the values follow its current
// position.
const ScriptProperty<DataSet> kDataSetProperties[] = {
    {"recordcount", nullptr,
     [](D d) { return ScriptValue::Integer(static_cast<std::int64_t>(d.RecordCount())); }, nullptr},
    {"recno", nullptr,
     [](D d) { return ScriptValue::Integer(static_cast<std::int64_t>(d.RecNo())); }, nullptr},
    {"eof", nullptr, [](D d) { return ScriptValue::Boolean(d.Eof()); }, nullptr},
};

}  // namespace

// Returns the static table as a span; FindProperty searches it by name with the caller's object.
std::span<const ScriptProperty<View>> ViewProperties() {
  return kViewProperties;
}

// Band rows get a ScriptBand, which pairs the template's band with the state the script may
// change.
std::span<const ScriptProperty<ScriptBand>> BandProperties() {
  return kBandProperties;
}

// Subreports are changed in place through the same Subreport the table's setters receive.
std::span<const ScriptProperty<Subreport>> SubreportProperties() {
  return kSubreportProperties;
}

// Page rows read the margins from the template's page and keep paper size and visibility in the
// ScriptPage's state.
std::span<const ScriptProperty<ScriptPage>> PageProperties() {
  return kPageProperties;
}

// This table has no setters, so any assignment a script makes through it finds nothing to call.
std::span<const ScriptProperty<DataSet>> DataSetProperties() {
  return kDataSetProperties;
}

}  // namespace quenlap::report
