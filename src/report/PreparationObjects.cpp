// Preparation of single objects: their texts, symbols and boxes, the script's handlers around
// them, and how they grow in a band that stretches.
#include <algorithm>

#include "report/Expressions.h"
#include "report/PreparationRun.h"
#include "report/ReportScript.h"
#include "report/Rtf.h"
#include "rtl/StrUtils.h"

namespace quenlap::report {

void AlignBox(ViewAlign align, double& left, double& top, double& width, double& height,
              double bandWidth, double bandHeight) {
  switch (align) {
    case ViewAlign::None:
      break;
    case ViewAlign::Left:
      left = 0;
      break;
    case ViewAlign::Right:
      left = bandWidth - width;
      break;
    case ViewAlign::Center:
      left = (bandWidth - width) / 2;
      break;
    case ViewAlign::Width:
      left = 0;
      width = bandWidth;
      break;
    case ViewAlign::Bottom:
      top = bandHeight - height;
      break;
    case ViewAlign::Client:
      left = top = 0;
      width = bandWidth;
      height = bandHeight;
      break;
  }
}

double Preparation::Stretch(std::vector<PreparedObject>& objects, std::size_t first,
                            double bandHeight) {
  const std::size_t n = objects.size() - first;
  std::vector<double> top(n), bottom(n), grow(n, 0), shift(n, 0);
  double lowest = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const View& v = objects[first + i].view;
    top[i] = v.top;
    bottom[i] = v.top + v.height;
    // Objects that reach down to the band's bottom follow the band; the rest decide its height.
    if (v.stretchMode != StretchMode::MaxHeight) lowest = std::max(lowest, bottom[i]);
    if (v.stretchMode == StretchMode::ActualHeight &&
        (v.kind == ViewKind::Memo || v.kind == ViewKind::SysMemo || v.kind == ViewKind::Rich)) {
      grow[i] = std::max(0.0, measurer_->TextHeight(v, objects[first + i].text) - v.height);
    }
  }
  // An object moves down by as much as the lowest grown object above it pushes.
  std::vector<std::size_t> order(n);
  for (std::size_t i = 0; i < n; ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](auto a, auto b) { return top[a] < top[b]; });
  for (const std::size_t j : order) {
    if (!objects[first + j].view.shifts) continue;
    for (const std::size_t i : order) {
      if (i != j && bottom[i] <= top[j] + 1e-6) shift[j] = std::max(shift[j], shift[i] + grow[i]);
    }
  }
  double newLowest = 0;
  for (std::size_t i = 0; i < n; ++i) {
    View& v = objects[first + i].view;
    v.top += shift[i];
    v.height += grow[i];
    if (v.stretchMode != StretchMode::MaxHeight) newLowest = std::max(newLowest, v.top + v.height);
  }
  const double height = std::max(bandHeight, bandHeight + newLowest - lowest);
  for (std::size_t i = 0; i < n; ++i) {
    View& v = objects[first + i].view;
    if (v.stretchMode == StretchMode::MaxHeight) v.height = height - v.top;
  }
  return height;
}

void Preparation::ApplyHighlights(View& view, const Value& value) {
  if (!script_) return;
  for (const Highlight& h : view.memo.highlights) {
    if (!script_->Condition(h.condition, view.name, value).value_or(false)) continue;
    if (h.applyFont) view.font = h.font;
    if (h.applyFill) view.fill = h.fill;
    if (h.applyFrame) view.frame = h.frame;
    if (!h.visible) view.visible = false;
  }
}

void Preparation::FitWidth(PreparedObject& object) {
  View& v = object.view;
  if (!measurer_) return;
  const int rotation = (v.memo.rotation % 360 + 360) % 360;
  if (rotation % 90 != 0) return;  // a slanted text keeps its box
  const double width = measurer_->TextWidth(v, object.text);
  // The box grows or shrinks along the text, from the side its alignment keeps: its start for
  // left alignment, which is the box's bottom when the text runs upwards (90), its right side
  // when it runs upside down (180) and its top when it runs downwards (270).
  const bool across = rotation == 90 || rotation == 270;
  double& start = across ? v.top : v.left;
  double& length = across ? v.height : v.width;
  const bool reversed = rotation == 90 || rotation == 180;  // the text starts at the far side
  const double spare = length - width;
  if (v.memo.hAlign == HAlign::Center) {
    start += spare / 2;
  } else if ((v.memo.hAlign == HAlign::Right) != reversed) {
    start += spare;
  }
  length = width;
  // The lines are the paragraphs the width was measured for: none may wrap by a rounding.
  v.memo.wordWrap = false;
}

void Preparation::EncodeSymbol(PreparedObject& object) {
  View& v = object.view;
  EncodedBarcode encoded = EncodeBarcode(v.barcode, object.text);
  if (!encoded.symbol) {
    problems_.push_back("The barcode \"" + v.name + "\" cannot show \"" + object.text +
                        "\": " + encoded.error + ".");
    return;
  }
  object.barcode = std::move(encoded.symbol);
  const BarcodeSymbol& symbol = *object.barcode;
  const bool pixelSize = FindBarcodeKind(v.barcode.barType)->pixelSize;
  if (symbol.twoDimensional && !pixelSize) return;  // scaled into its box when drawn
  // The symbol sets the object's length, from the side its alignment keeps: one unit a module
  // times the zoom for bars; PixelSize units a module for the kinds that have one, which set its
  // breadth as well.
  const double module =
      pixelSize ? std::max(v.barcode.pixelSize, 0.01) : std::max(v.barcode.zoom, 0.01);
  const bool upright = v.barcode.rotation == 0 || v.barcode.rotation == 180;
  double& length = upright ? v.width : v.height;
  double& start = upright ? v.left : v.top;
  const double symbolLength = symbol.width * module;
  if (v.barcode.hAlign == HAlign::Right) start += length - symbolLength;
  if (v.barcode.hAlign == HAlign::Center) start += (length - symbolLength) / 2;
  length = symbolLength;
  if (pixelSize) (upright ? v.height : v.width) = symbol.height * module;
}

double Preparation::PrepareWithEvents(const View& view, double bandWidth, double bandHeight,
                                      std::vector<PreparedObject>& objects) {
  // The script's handlers may change the object (its text, visibility) before it is prepared.
  FireEvent(view.onBeforePrint, view.name);
  double bottom = 0;
  // As the handlers left it.
  const View& current = overlay_.Read(view);
  if (current.visible && current.kind == ViewKind::Cross) {
    bottom = PlaceCross(current, objects);
  } else if (current.visible) {
    PreparedObject object = PrepareObject(current, bandWidth, bandHeight);
    if (object.view.visible) objects.push_back(std::move(object));  // a highlight may hide it
    FireEvent(view.onAfterData, view.name);
  }
  FireEvent(view.onAfterPrint, view.name);
  return bottom;
}

std::string Preparation::BarcodeData(const BarcodeProps& b) {
  const DisplayFormat plain;
  // A string literal is the data itself: the value lookup would answer "0000" for it.
  if (auto literal = StringLiteral(b.expression)) return std::move(*literal);
  if (!b.expression.empty()) return FormatValue(Calc(b.expression), plain, options_.settings);
  if (!b.dataField.empty()) {
    return FormatValue(Calc(b.dataSetName + ".\"" + b.dataField + "\""), plain, options_.settings);
  }
  MemoProps text;
  text.text = b.text;
  return ExpandExpressions(
      text, [this](std::string_view expression) { return Calc(expression); }, options_.settings);
}

PreparedObject Preparation::PrepareObject(const View& view, double bandWidth, double bandHeight) {
  PreparedObject object{view, {}, std::nullopt};
  View& v = object.view;
  // An aligned object keeps its place in the band whatever its designed one.
  AlignBox(v.align, v.left, v.top, v.width, v.height, bandWidth, bandHeight);

  const auto calc = [this](std::string_view expression) { return Calc(expression); };
  switch (v.kind) {
    case ViewKind::Memo:
    case ViewKind::SysMemo: {
      // A text's copy name differs per printed copy: it is put in when the copy is drawn.
      std::optional<Value> last;  // of its expressions: what its highlights test
      object.text = ExpandExpressions(
          v.memo,
          [this, &last](std::string_view expression) {
            last = rtl::SameText(expression, "CopyName#") ? Value::Text(std::string(kCopyNameMark))
                                                          : Calc(expression);
            return *last;
          },
          options_.settings);
      if (!v.memo.highlights.empty()) ApplyHighlights(v, last.value_or(Value::Text(object.text)));
      if (const auto flowed = flowing_.find(v.name); flowed != flowing_.end()) {
        object.text = std::move(flowed->second);
        flowing_.erase(flowed);
      }
      if (!v.memo.flowTo.empty() && measurer_) FlowOver(object);
      if (v.memo.suppressRepeated) SuppressRepeated(object);
      if (v.memo.autoWidth) FitWidth(object);
      break;
    }
    case ViewKind::Barcode:
    case ViewKind::Barcode2D: {
      object.text = BarcodeData(v.barcode);
      EncodeSymbol(object);
      break;
    }
    case ViewKind::CheckBox: {
      CheckBoxProps& c = v.checkBox;
      const std::string expression = !c.expression.empty() ? c.expression
                                     : !c.dataField.empty()
                                         ? "<" + c.dataSetName + ".\"" + c.dataField + "\">"
                                         : "";
      if (!expression.empty() && script_) {
        c.checked = script_->Condition(expression, v.name, Value::Null()).value_or(false);
      }
      break;
    }
    case ViewKind::Rich:
      if (!v.memo.dataField.empty()) {
        // The field holds the RTF.
        v.rich = ReadRtf(FormatValue(Calc(v.memo.dataSetName + ".\"" + v.memo.dataField + "\""),
                                     DisplayFormat{}, options_.settings));
      }
      ExpandRichExpressions(v.rich, v.memo, calc, options_.settings);
      break;
    case ViewKind::Chart:
      PrepareChart(v);
      break;
    case ViewKind::Picture:
      // A template from the network never makes the program read a local file.
      if (!v.picture.fileLink.empty()) {
        problems_.push_back("The picture \"" + v.name + "\" links the file \"" +
                            v.picture.fileLink +
                            "\": a template may not read local files; the picture is left out.");
        v.picture.image.reset();
        v.picture.dataField.clear();
        v.frame.typ = 0;
        v.fill = Color::None();
      }
      break;
    default:
      break;
  }
  return object;
}

}  // namespace quenlap::report
