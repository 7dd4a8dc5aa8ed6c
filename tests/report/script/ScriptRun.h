// A script run over a few fake objects, for the interpreter's tests.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "report/script/Interpreter.h"
#include "report/script/Operations.h"
#include "report/script/Parser.h"
#include "rtl/StrUtils.h"

namespace quenlap::report::script::testing {

// Objects as a flat list of properties by path; records what the script did to them.
class FakeHost final : public ScriptHost {
 public:
  // Keys are lower-case dotted paths. Each object value carries its display path, which scripts
  // reach through member access.
  FakeHost() {
    properties["memo1"] = ScriptValue::Object("Memo1");
    properties["memo1.text"] = ScriptValue::String("design");
    properties["memo1.visible"] = ScriptValue::Boolean(true);
    properties["memo1.memo"] = ScriptValue::Object("Memo1.Memo");
    properties["memo1.font"] = ScriptValue::Object("Memo1.Font");
    properties["memo1.font.style"] = ScriptValue::EmptySet();
    properties["report"] = ScriptValue::Object("Report");
    properties["report.variables"] = ScriptValue::Object("Report.Variables");
  }
  std::optional<ScriptValue> Get(const std::string& path, const ScriptValue* index) override {
    std::string key = rtl::LowerAscii(path);
    // The index text is lower-cased into the key, so `Variables['A']` and `Variables['a']` name
    // the same entry.
    if (index) key += "[" + rtl::LowerAscii(index->text) + "]";
    if (auto it = properties.find(key); it != properties.end()) return it->second;
    return std::nullopt;
  }
  bool Set(const std::string& path, const ScriptValue* index, const ScriptValue& value) override {
    std::string key = rtl::LowerAscii(path);
    if (index) key += "[" + rtl::LowerAscii(index->text) + "]";
    // A plain path can only be written if it already exists. An indexed write creates its entry,
    // as script variables do.
    if (!index && !properties.contains(key)) return false;
    properties[key] = value;
    return true;
  }
  std::optional<ScriptValue> Call(const std::string& path,
                                  const std::vector<ScriptValue>& args) override {
    // Only Memo1.Memo.Add is known. It logs the call with its first argument's text, and any other
    // path reports no such method.
    if (!rtl::SameText(path, "Memo1.Memo.Add")) return std::nullopt;
    calls.push_back(path + "(" + (args.empty() ? "" : args[0].text) + ")");
    return ScriptValue{};
  }
  ScriptValue Lookup(const std::string& reference) override {
    if (reference == "FR1.\"AGE\"") return ScriptValue::Integer(42);
    if (reference == "FR1.\"NAME\"") return ScriptValue::String("Ana");
    return ScriptValue::String("0000");
  }
  void ShowMessage(const std::string& text) override { messages.push_back(text); }
  double Now() override { return 45063.75; }  // 17 May 2023, 18:00

  std::map<std::string, ScriptValue> properties;
  std::vector<std::string> calls, messages;
};

inline FormatSettings Settings() {
  FormatSettings fs;
  fs.decimalSeparator = ",";
  fs.thousandSeparator = ".";
  fs.dateSeparator = U'-';
  fs.shortDateFormat = "dd/mm/yyyy";
  return fs;
}

// Members are built in declaration order: `fs`, `host` and `program` exist before `interpreter`
// takes them. The constructor runs the main block and collects its problems, so tests only read
// the results.
struct ScriptRun {
  explicit ScriptRun(const std::string& script, Limits limits = {},
                     Language language = Language::Pascal)
      : program(Parse(script, language)), interpreter(program, host, fs, limits) {
    interpreter.RunMain();
    problems = interpreter.TakeProblems();
  }
  std::string Var(const std::string& name) {
    const auto v = interpreter.Global(name);
    // Converted with the run's settings, so a float shows with ',' as its decimal separator. A
    // missing global reads as "(none)".
    return v ? ToText(*v, fs) : "(none)";
  }
  FormatSettings fs = Settings();
  FakeHost host;
  Program program;
  Interpreter interpreter;
  std::vector<std::string> problems;
};

}  // namespace quenlap::report::script::testing
