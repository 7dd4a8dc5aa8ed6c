/*
 * Holds each of the template's dialog controls as a case-insensitive list of properties, with
 * stored texts turned into typed script values by property name. It answers the script's reads,
 * writes and calls on these controls. Get splits a path at its first dot into a control name and a
 * property. When no control matches, Get falls back to the modal result constants; otherwise it
 * reads list items from a stored "items.text" or "lines.text" and gives defaults for unstored
 * properties. Set replaces or appends a stored value, which Get then returns, and Call only
 * answers ShowModal.
 */
#include "report/DialogForms.h"

#include <algorithm>
#include <array>

#include "report/TemplateValues.h"
#include "rtl/StrUtils.h"

namespace quenlap::report {

namespace {

using script::ScriptValue;

// The modal results of the dialogs' buttons.
constexpr std::array<std::pair<std::string_view, int>, 8> kModalResults = {{
    {"mrnone", 0},
    {"mrok", 1},
    {"mrcancel", 2},
    {"mrabort", 3},
    {"mrretry", 4},
    {"mrignore", 5},
    {"mryes", 6},
    {"mrno", 7},
}};
// The value of the "mrok" entry, returned for ShowModal and for a dialog page's ModalResult.
constexpr int kMrOk = 1;

bool OneOf(std::string_view name, std::initializer_list<std::string_view> names) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

// A stored attribute as the script reads it: its type follows from the property.
ScriptValue Typed(std::string_view name, const std::string& text) {
  // Text that does not parse reads false or 0. Integers are truncated by the cast, so "12.7" reads
  // 12.
  if (OneOf(name, {"checked", "enabled", "visible", "allowgrayed", "readonly"})) {
    return ScriptValue::Boolean(detail::ParseBool(text).value_or(false));
  }
  if (OneOf(name, {"date", "time"}))
    return ScriptValue::Date(detail::ParseNumber(text).value_or(0));
  if (OneOf(name, {"itemindex", "modalresult", "left", "top", "width", "height", "tag", "taborder",
                   "maxlength"})) {
    return ScriptValue::Integer(static_cast<std::int64_t>(detail::ParseNumber(text).value_or(0)));
  }
  return ScriptValue::String(text);
}

// Splits at CR, LF or CRLF, so "a\r\nb\n" gives {"a", "b"}. Empty text gives no lines and a final
// line end adds none, but "a\n\nb" keeps an empty middle line.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find_first_of("\r\n", start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + (text.compare(end, 2, "\r\n") == 0 ? 2 : 1);
  }
  return lines;
}

}  // namespace

// Names are lowered so later lookups ignore case. Properties keep the template's order, and with a
// duplicate name, lookups find the first entry.
DialogForms::DialogForms(const std::vector<DialogControl>& controls, double today) : today_(today) {
  for (const DialogControl& c : controls) {
    Control control{rtl::LowerAscii(c.name), c.kind, {}};
    for (const auto& [name, value] : c.properties) {
      const std::string lower = rtl::LowerAscii(name);
      control.values.emplace_back(lower, Typed(lower, value));
    }
    controls_.push_back(std::move(control));
  }
}

// Linear search; with two controls of the same name, the first one is found.
const DialogForms::Control* DialogForms::Find(std::string_view name) const {
  const std::string lower = rtl::LowerAscii(name);
  for (const Control& c : controls_) {
    if (c.name == lower) return &c;
  }
  return nullptr;
}

std::optional<ScriptValue> DialogForms::Get(std::string_view path, const ScriptValue* index) const {
  const std::size_t dot = path.find('.');
  // Without a dot, rest is empty and substr(0, npos) takes the whole path as the control name.
  const std::string rest =
      dot == std::string_view::npos ? "" : rtl::LowerAscii(path.substr(dot + 1));
  const Control* c = Find(path.substr(0, dot));
  if (!c) {
    const std::string lower = rtl::LowerAscii(path);
    // Constants match only the whole path and only without an index; "mrCancel" reads 2.
    for (const auto& [name, value] : kModalResults) {
      if (name == lower && !index) return ScriptValue::Integer(value);
    }
    return std::nullopt;
  }
  auto stored = [c](std::string_view name) -> const ScriptValue* {
    for (const auto& [n, v] : c->values) {
      if (n == name) return &v;
    }
    return nullptr;
  };
  auto text = [&](std::string_view name) {
    const ScriptValue* v = stored(name);
    return v && v->Is(ScriptValue::Type::String) ? v->text : std::string();
  };
  if (rest.empty()) return index ? std::nullopt : std::optional(ScriptValue::Object(c->name));
  // Without an index the list reads as an object. With an integer index the line is returned, and
  // any other index reads "": for items "a\nb", index 1 gives "b" and index 2 gives "".
  if (rest == "items" || rest == "lines") {
    const std::vector<std::string> lines = Lines(text(rest + ".text"));
    if (!index) return ScriptValue::Object(c->name + "." + rest);
    const std::int64_t i = index->Is(ScriptValue::Type::Integer) ? index->integer : -1;
    if (i < 0 || i >= static_cast<std::int64_t>(lines.size())) return ScriptValue::String("");
    return ScriptValue::String(lines[static_cast<std::size_t>(i)]);
  }
  // No other property takes an index.
  if (index) return std::nullopt;
  if (rest == "items.count" || rest == "lines.count") {
    // "items.count" counts the lines of the stored "items.text".
    const std::string list = rest.substr(0, rest.find('.')) + ".text";
    return ScriptValue::Integer(static_cast<std::int64_t>(Lines(text(list)).size()));
  }
  // Read as a property too when written without parentheses.
  if (rest == "showmodal" || (rest == "modalresult" && c->kind == "TfrxDialogPage")) {
    return ScriptValue::Integer(kMrOk);
  }
  // A stored value wins over the defaults below, so anything Set by the script is read back here.
  if (const ScriptValue* v = stored(rest)) return *v;
  if (rest == "checked") return ScriptValue::Boolean(false);
  if (rest == "itemindex") return ScriptValue::Integer(-1);
  if (rest == "date" || rest == "time") return ScriptValue::Date(today_);
  // If itemindex is 1 and items is "a\nb", the text reads "b"; an index outside the list, or one
  // the script set to a non-integer, reads "".
  if (rest == "text" && stored("itemindex")) {
    // A list's text is its chosen item's.
    const ScriptValue i = *stored("itemindex");
    return Get(std::string(path.substr(0, dot)) + ".Items", &i);
  }
  if (OneOf(rest, {"text", "caption", "lines.text", "items.text"})) return ScriptValue::String("");
  // An unknown property of a known control still yields a value rather than nullopt, so the path
  // counts as named.
  return ScriptValue{};
}

// Stores the value as given, with no conversion by property, appending any property name not yet
// stored.
bool DialogForms::Set(std::string_view path, const ScriptValue& value) {
  const std::size_t dot = path.find('.');
  if (dot == std::string_view::npos) return false;
  const std::string name = rtl::LowerAscii(path.substr(0, dot));
  const auto c = std::find_if(controls_.begin(), controls_.end(),
                              [&](const Control& control) { return control.name == name; });
  if (c == controls_.end()) return false;
  const std::string rest = rtl::LowerAscii(path.substr(dot + 1));
  for (auto& [n, v] : c->values) {
    if (n == rest) {
      v = value;
      return true;
    }
  }
  c->values.emplace_back(rest, value);
  return true;
}

std::optional<ScriptValue> DialogForms::Call(std::string_view path) const {
  const std::size_t dot = path.find('.');
  // Without a dot, or for an unknown control, the path names nothing; the method name is compared
  // without regard to case.
  if (dot == std::string_view::npos || !Find(path.substr(0, dot))) return std::nullopt;
  if (rtl::SameText(path.substr(dot + 1), "ShowModal")) return ScriptValue::Integer(kMrOk);
  return ScriptValue{};  // Show, Close, SetFocus, Items.Add: nothing to do without a dialog
}

}  // namespace quenlap::report
