#include "report/ReportScript.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "report/Engine.h"
#include "report/GlobalVariables.h"
#include "report/Preparation.h"
#include "report/TemplateValues.h"
#include "report/script/Operations.h"
#include "report/script/Parser.h"
#include "rtl/StrUtils.h"

namespace quenlap::report {

namespace {

using script::ScriptValue;
using T = ScriptValue::Type;

Value ToReportValue(const ScriptValue& v, const FormatSettings& fs) {
  switch (v.type) {
    case T::Null:
      return Value::Null();
    case T::Integer:
      return Value::Number(static_cast<double>(v.integer));
    case T::Float:
      return Value::Number(v.number);
    case T::Boolean:
      return Value::Boolean(v.integer != 0);
    case T::Date:
      return Value::Date(v.number);
    default:
      return Value::Text(script::ToText(v, fs));
  }
}

ScriptValue ToScriptValue(const Value& v) {
  switch (v.type) {
    case Value::Type::Null:
      return {};
    case Value::Type::Text:
      return ScriptValue::String(v.text);
    case Value::Type::Boolean:
      return ScriptValue::Boolean(v.number != 0);
    case Value::Type::Date:
      return ScriptValue::Date(v.number);
    case Value::Type::Number:
      // Whole numbers stay whole, so that IntToStr and div take them.
      if (std::fabs(v.number) < 9e15 && v.number == std::trunc(v.number)) {
        return ScriptValue::Integer(static_cast<std::int64_t>(v.number));
      }
      return ScriptValue::Float(v.number);
  }
  return {};
}

// Colours as scripts write them: 0x00BBGGRR, clNone for none.
std::int64_t DelphiColor(const Color& c) {
  if (c.none) return 0x1FFFFFFF;
  return ((c.rgb & 0xFF) << 16) | (c.rgb & 0xFF00) | ((c.rgb >> 16) & 0xFF);
}

ScriptValue SetOf(int bits) {
  ScriptValue s = ScriptValue::EmptySet();
  s.bits[0] = static_cast<std::uint64_t>(bits) & 0xFF;
  return s;
}

}  // namespace

ReportScript::ReportScript(Engine& engine, ProblemList& problems)
    : engine_(engine), problems_(problems) {
  for (const Variable& v : engine_.report_.variables) {
    variables_.emplace_back(v.name, ScriptValue::String(v.value));
  }
}

ReportScript::~ReportScript() = default;

bool ReportScript::Compile() {
  const Report& report = engine_.report_;
  if (rtl::TrimBlanks(rtl::ReplaceAll(rtl::ReplaceAll(report.scriptText, "\r", ""), "\n", ""))
          .empty()) {
    return true;
  }
  if (!rtl::SameText(report.scriptLanguage, "PascalScript") && !report.scriptLanguage.empty()) {
    problems_.push_back("Scripts in " + report.scriptLanguage +
                        " are not supported; the report's script was not run.");
    return true;
  }
  try {
    program_ = script::Parse(report.scriptText);
  } catch (const script::CompileError& e) {
    problems_.push_back("The report's script does not compile: line " + std::to_string(e.line) +
                        ", column " + std::to_string(e.column) + ": " + e.what() + ".");
    return false;
  }
  interpreter_ = std::make_unique<script::Interpreter>(program_, *this, engine_.settings_,
                                                       engine_.scriptLimits_);
  return true;
}

void ReportScript::TakeProblems() {
  for (std::string& p : interpreter_->TakeProblems()) problems_.push_back(std::move(p));
}

void ReportScript::RunMain() {
  if (!interpreter_) return;
  interpreter_->RunMain();
  TakeProblems();
}

void ReportScript::Fire(const std::string& handler, const std::string& sender) {
  if (!interpreter_ || handler.empty()) return;
  interpreter_->RunHandler(handler, sender);
  TakeProblems();
}

ReportScript::Target ReportScript::Find(std::string_view name) {
  for (Page& page : engine_.report_.pages) {
    if (rtl::SameText(page.name, name)) return {.page = &page, .name = page.name};
    for (View& view : page.views) {
      if (rtl::SameText(view.name, name)) return {.view = &view, .name = view.name};
    }
    for (Subreport& sub : page.subreports) {
      if (rtl::SameText(sub.name, name)) return {.subreport = &sub, .name = sub.name};
    }
    for (Band& band : page.bands) {
      if (rtl::SameText(band.name, name)) return {.band = &band, .name = band.name};
      for (View& view : band.views) {
        if (rtl::SameText(view.name, name)) return {.view = &view, .name = view.name};
      }
      for (Subreport& sub : band.subreports) {
        if (rtl::SameText(sub.name, name)) return {.subreport = &sub, .name = sub.name};
      }
    }
  }
  return {};
}

std::optional<ScriptValue> ReportScript::Get(const std::string& path, const ScriptValue* index) {
  const std::size_t dot = path.find('.');
  const std::string head = rtl::LowerAscii(path.substr(0, dot));
  const std::string rest = dot == std::string::npos ? "" : rtl::LowerAscii(path.substr(dot + 1));
  const FormatSettings& fs = engine_.settings_;
  if (head == "report") {
    if (rest.empty()) return ScriptValue::Object("Report");
    if (rest != "variables") return std::nullopt;
    if (!index) return ScriptValue::Object("Report.Variables");
    const std::string name = script::ToText(*index, fs);
    for (const auto& [n, v] : variables_) {
      if (rtl::SameText(n, name)) return v;
    }
    return ScriptValue{};
  }
  if (head == "frxglobalvariables" && rest.empty()) {
    if (!index) return ScriptValue::Object("frxGlobalVariables");
    const auto v = frxGlobalVariables().Get(script::ToText(*index, fs));
    return v ? ToScriptValue(*v) : ScriptValue{};
  }
  if (head == "engine") {
    if (rest.empty()) return ScriptValue::Object("Engine");
    if (rest == "pageno") return ScriptValue::Integer(engine_.run_.page);
    if (rest == "totalpages")
      return ScriptValue::Integer(static_cast<std::int64_t>(engine_.pages_.size()));
    if (rest == "finalpass") return ScriptValue::Boolean(true);
    if (rest == "cury") return ScriptValue::Float(MakingPages("Engine.CurY").CurY());
    return std::nullopt;
  }
  if (index) return std::nullopt;
  // A condition names its object's value also without brackets, unless an object has the name.
  const Target t = Find(path.substr(0, dot));
  const bool found = t.view || t.band || t.page || t.subreport;
  if (objectValue_ && head == "value" && rest.empty() && !found) {
    return ToScriptValue(*objectValue_);
  }
  if (rest.empty()) return found ? std::optional(ScriptValue::Object(t.name)) : std::nullopt;
  if (rest == "name" && found) return ScriptValue::String(t.name);
  if (t.subreport) {
    if (rest == "visible") return ScriptValue::Boolean(t.subreport->visible);
    return std::nullopt;
  }
  if (t.band) {
    Band& b = *t.band;
    if (rest == "visible") return ScriptValue::Boolean(b.visible);
    if (rest == "height") return ScriptValue::Float(b.height);
    if (rest == "top") return ScriptValue::Float(b.top);
    if (rest == "left") return ScriptValue::Float(b.left);
    if (rest == "width") return ScriptValue::Float(b.width);
    return std::nullopt;
  }
  if (!t.view) return std::nullopt;
  View& v = *t.view;
  const bool memo = v.kind == ViewKind::Memo || v.kind == ViewKind::SysMemo;
  const bool barcode = v.kind == ViewKind::Barcode || v.kind == ViewKind::Barcode2D;
  if (rest == "font" || rest == "frame" || rest == "fill" ||
      (memo && (rest == "memo" || rest == "lines")) ||
      (v.kind == ViewKind::Picture && rest == "picture")) {
    return ScriptValue::Object(t.name + "." + path.substr(path.rfind('.') + 1));
  }
  if (rest == "visible") return ScriptValue::Boolean(v.visible);
  if (rest == "left") return ScriptValue::Float(v.left);
  if (rest == "top") return ScriptValue::Float(v.top);
  if (rest == "width") return ScriptValue::Float(v.width);
  if (rest == "height") return ScriptValue::Float(v.height);
  if (rest == "font.color") return ScriptValue::Integer(DelphiColor(v.font.color));
  if (rest == "font.style") return SetOf(v.font.style);
  if (rest == "font.name") return ScriptValue::String(v.font.name);
  if (rest == "font.height") return ScriptValue::Integer(std::lround(v.font.height));
  if (rest == "font.size") return ScriptValue::Integer(std::lround(-v.font.height * 72 / 96));
  if (rest == "color" || rest == "fill.backcolor") return ScriptValue::Integer(DelphiColor(v.fill));
  if (rest == "frame.typ") return SetOf(v.frame.typ);
  if (rest == "frame.color") return ScriptValue::Integer(DelphiColor(v.frame.left.color));
  if (rest == "frame.width") return ScriptValue::Float(v.frame.left.width);
  if (memo && (rest == "text" || rest == "memo.text" || rest == "lines.text")) {
    return ScriptValue::String(v.memo.text);
  }
  if (memo && rest == "halign") return ScriptValue::Integer(static_cast<int>(v.memo.hAlign));
  if (memo && rest == "valign") return ScriptValue::Integer(static_cast<int>(v.memo.vAlign));
  if (barcode && rest == "text") return ScriptValue::String(v.barcode.text);
  if (v.kind == ViewKind::CheckBox && rest == "checked") {
    return ScriptValue::Boolean(v.checkBox.checked);
  }
  return std::nullopt;
}

bool ReportScript::Set(const std::string& path, const ScriptValue* index,
                       const ScriptValue& value) {
  const std::size_t dot = path.find('.');
  const std::string head = rtl::LowerAscii(path.substr(0, dot));
  const std::string rest = dot == std::string::npos ? "" : rtl::LowerAscii(path.substr(dot + 1));
  const FormatSettings& fs = engine_.settings_;
  if (index) {
    const std::string name = script::ToText(*index, fs);
    if (head == "report" && rest == "variables") {
      for (auto& [n, v] : variables_) {
        if (rtl::SameText(n, name)) {
          v = value;
          return true;
        }
      }
      variables_.emplace_back(name, value);
      return true;
    }
    if (head == "frxglobalvariables" && rest.empty()) {
      frxGlobalVariables().Set(name, ToReportValue(value, fs));
      return true;
    }
    return false;
  }
  if (head == "engine" && rest == "cury") {
    MakingPages("Engine.CurY").SetCurY(script::ToFloat(value, fs));
    return true;
  }
  const Target t = Find(path.substr(0, dot));
  auto number = [&] { return script::ToFloat(value, fs); };
  auto color = [&] {
    const auto c = detail::ParseColor(std::to_string(script::ToInteger(value, fs)));
    if (!c) throw script::RuntimeError("Not a colour: " + script::ToText(value, fs));
    return *c;
  };
  auto bits = [&] {
    if (value.Is(T::Set)) return static_cast<int>(value.bits[0] & 0xFF);
    return static_cast<int>(script::ToInteger(value, fs) & 0xFF);
  };
  if (t.subreport) {
    if (rest != "visible") return false;
    t.subreport->visible = script::ToBoolean(value);
    return true;
  }
  if (t.band) {
    Band& b = *t.band;
    if (rest == "visible") {
      b.visible = script::ToBoolean(value);
    } else if (rest == "height") {
      b.height = number();
    } else {
      return false;
    }
    return true;
  }
  if (!t.view) return false;
  View& v = *t.view;
  const bool memo = v.kind == ViewKind::Memo || v.kind == ViewKind::SysMemo;
  const bool barcode = v.kind == ViewKind::Barcode || v.kind == ViewKind::Barcode2D;
  if (rest == "visible") {
    v.visible = script::ToBoolean(value);
  } else if (rest == "left") {
    v.left = number();
  } else if (rest == "top") {
    v.top = number();
  } else if (rest == "width") {
    v.width = number();
  } else if (rest == "height") {
    v.height = number();
  } else if (rest == "font.color") {
    v.font.color = color();
  } else if (rest == "font.style") {
    v.font.style = bits();
  } else if (rest == "font.name") {
    v.font.name = script::ToText(value, fs);
  } else if (rest == "font.height") {
    v.font.height = number();
  } else if (rest == "font.size") {
    v.font.height = -number() * 96 / 72;
  } else if (rest == "color" || rest == "fill.backcolor") {
    v.fill = color();
  } else if (rest == "frame.typ") {
    v.frame.typ = bits();
  } else if (rest == "frame.color") {
    v.frame.left.color = v.frame.right.color = v.frame.top.color = v.frame.bottom.color = color();
  } else if (rest == "frame.width") {
    v.frame.left.width = v.frame.right.width = v.frame.top.width = v.frame.bottom.width = number();
  } else if (v.kind == ViewKind::CheckBox && rest == "checked") {
    v.checkBox.checked = script::ToBoolean(value);
  } else if (memo && (rest == "text" || rest == "memo.text" || rest == "lines.text")) {
    v.memo.text = script::ToText(value, fs);
  } else if (memo && rest == "halign") {
    v.memo.hAlign =
        static_cast<HAlign>(std::clamp<std::int64_t>(script::ToInteger(value, fs), 0, 3));
  } else if (memo && rest == "valign") {
    v.memo.vAlign =
        static_cast<VAlign>(std::clamp<std::int64_t>(script::ToInteger(value, fs), 0, 2));
  } else if (barcode && rest == "text") {
    // What the script sets is the data, in place of the template's expression or field.
    v.barcode.text = script::ToText(value, fs);
    v.barcode.expression.clear();
    v.barcode.dataField.clear();
  } else {
    return false;
  }
  return true;
}

std::optional<ScriptValue> ReportScript::Call(const std::string& path,
                                              const std::vector<ScriptValue>& args) {
  const std::size_t dot = path.find('.');
  const std::string rest = dot == std::string::npos ? "" : rtl::LowerAscii(path.substr(dot + 1));
  if (rtl::SameText(path.substr(0, dot), "engine")) {
    if (rest == "newpage" && args.empty()) {
      MakingPages("Engine.NewPage").NewPage();
      return ScriptValue{};
    }
    if (rest == "showband" && args.size() == 1) {
      // The band as an object (Engine.ShowBand(Child1)) or by its name.
      const std::string name =
          args[0].Is(T::Object) ? args[0].text : script::ToText(args[0], engine_.settings_);
      const Target band = Find(name);
      if (!band.band) throw script::RuntimeError("There is no band named \"" + name + "\"");
      MakingPages("Engine.ShowBand").ShowBand(*band.band);
      return ScriptValue{};
    }
    return std::nullopt;
  }
  const Target t = Find(path.substr(0, dot));
  if (!t.view || (t.view->kind != ViewKind::Memo && t.view->kind != ViewKind::SysMemo)) {
    return std::nullopt;
  }
  std::string& text = t.view->memo.text;
  if ((rest == "memo.add" || rest == "lines.add") && args.size() == 1) {
    if (!text.empty() && text.back() != '\n') text += "\r\n";
    text += script::ToText(args[0], engine_.settings_);
    return ScriptValue{};
  }
  if ((rest == "memo.clear" || rest == "lines.clear") && args.empty()) {
    text.clear();
    return ScriptValue{};
  }
  return std::nullopt;
}

Preparation& ReportScript::MakingPages(const char* member) {
  if (!engine_.run_.preparation) {
    throw script::RuntimeError(std::string(member) + " is used before pages are made");
  }
  return *engine_.run_.preparation;
}

ScriptValue ReportScript::Lookup(const std::string& reference) {
  if (objectValue_ && rtl::SameText(reference, "Value")) return ToScriptValue(*objectValue_);
  return ToScriptValue(engine_.Calc(reference));
}

std::optional<bool> ReportScript::Condition(const std::string& condition, const std::string& sender,
                                            const Value& value) {
  auto [it, added] = conditions_.try_emplace(condition);
  if (added) {
    try {
      it->second = script::ParseExpression(condition);
    } catch (const script::CompileError& e) {
      problems_.push_back("The expression \"" + condition + "\" of \"" + sender +
                          "\" does not compile: column " + std::to_string(e.column) + ": " +
                          e.what() + ".");
    }
  }
  if (!it->second) return std::nullopt;
  // A report without a script still evaluates its conditions, with the run-time functions.
  if (!interpreter_) {
    interpreter_ = std::make_unique<script::Interpreter>(program_, *this, engine_.settings_);
  }
  objectValue_ = &value;
  const std::optional<ScriptValue> result = interpreter_->Evaluate(*it->second);
  objectValue_ = nullptr;
  std::vector<std::string> failures = interpreter_->TakeProblems();
  for (const std::string& failure : failures) {
    problems_.push_back("The expression \"" + condition + "\" of \"" + sender +
                        "\" fails: " + failure);
  }
  if (!result) return std::nullopt;
  switch (result->type) {
    case T::Boolean:
    case T::Integer:
      return result->integer != 0;
    case T::Float:
      return result->number != 0;
    case T::String: {
      // A field's text, as a variant turns it into a truth value: True, or a number but 0.
      const std::string_view text = rtl::TrimBlanks(result->text);
      if (rtl::SameText(text, "True")) return true;
      const std::optional<double> number = detail::ParseNumber(text);
      return number && *number != 0;
    }
    default:
      return false;
  }
}

void ReportScript::ShowMessage(const std::string& text) {
  engine_.ui_.ShowMessage(text);
}

double ReportScript::Now() {
  return engine_.run_.started;
}

}  // namespace quenlap::report
