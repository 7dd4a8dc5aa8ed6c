/*
 * Binds the template's script to one preparation as its script::ScriptHost. Compile parses the
 * script in Pascal or C++ syntax and collects the aggregate calls written in it. The interpreter
 * then calls back into Get, Set and Call for names it resolves through the host. Those resolve a
 * dotted path by its first part: Report variables, frxGlobalVariables, Engine members, dialog
 * controls, then the report's objects and data sets. Object reads and writes go through the
 * running preparation's ObjectOverlay, so Attach must come before any object, engine size or
 * lookup is used; otherwise Running throws a script run-time error. Interpreter problems are moved
 * into the shared ProblemList after each evaluation, main block, handler or condition.
 */
#include "report/ReportScript.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "report/GlobalVariables.h"
#include "report/ScriptProperties.h"
#include "report/TemplateEnums.h"
#include "report/TemplateValues.h"
#include "report/script/Operations.h"
#include "report/script/Parser.h"
#include "rtl/StrUtils.h"

namespace quenlap::report {

namespace {

using script::ScriptValue;
using T = ScriptValue::Type;

// Maps a script value onto a report Value. Integers and floats both become numbers, a boolean is
// read from its integer field, and a date keeps its number. Every other type, strings and objects
// among them, becomes text through script::ToText with the preparation's format settings.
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

// Matches the band's Font itself or one of its sub-properties such as "font.size", but not a
// longer word like "fontx"; callers pass rest already lower-cased.
bool IsFontPath(std::string_view rest) {
  return rest == "font" || rest.starts_with("font.");
}

// Reverses ToReportValue when a report value is handed to the script; a Value keeps a boolean as a
// zero or non-zero number.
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
        // Example: 42.0 becomes Integer 42, while 42.5, or a whole number of magnitude 9e15 or
        // more, stays Float; the bound keeps the int64 cast within range.
        return ScriptValue::Integer(static_cast<std::int64_t>(v.number));
      }
      return ScriptValue::Float(v.number);
  }
  // Reached only when the switch above returns nothing; the result is then Null.
  return {};
}

}  // namespace

// dialogs_ is given the whole part of started, dropping any fraction.
ReportScript::ReportScript(const Report& report, const FormatSettings& settings,
                           script::Limits limits, EngineUi& ui, ProblemList& problems,
                           double started)
    : report_(report),
      settings_(settings),
      limits_(limits),
      ui_(ui),
      problems_(problems),
      started_(started),
      dialogs_(report.dialogControls, std::floor(started)) {
  // Each template variable starts as a script string holding its stored value text, whatever it
  // looks like, so "5" is the string "5" and not a number.
  for (const Variable& v : report_.variables) {
    variables_.emplace_back(v.name, ScriptValue::String(v.value));
  }
}

ReportScript::~ReportScript() = default;

namespace {

// Walks an expression depth-first and records each call to an aggregate that no routine of the
// script itself declares, and whose band argument is a bare name. args[0] is the callee and the
// rest are the call's arguments, so n counts the real arguments. Example: SUM(X, MasterData1, 3)
// has n = 3 and bandAt = 2, giving argument X, band "MasterData1" and flags 3. COUNT(MasterData1)
// has bandAt = 1 and no argument.
void FindAggregateCalls(const script::Expr& e, const script::Program& program,
                        std::vector<ReportScript::AggregateCall>& out) {
  using K = script::Expr::Kind;
  if (e.kind == K::Call && e.args[0]->kind == K::Name) {
    const std::string name = rtl::LowerAscii(e.args[0]->name);
    const bool own =
        std::any_of(program.routines.begin(), program.routines.end(),
                    [&](const script::Routine& r) { return rtl::SameText(r.name, name); });
    const std::optional<AggregateKind> kind = AggregateKindOf(name);
    const std::size_t n = e.args.size() - 1;
    // The band is COUNT's first argument and the others' second.
    const bool count = kind == AggregateKind::Count;
    const std::size_t bandAt = count ? 1 : 2;
    // A call with too few arguments, or with its band written as an expression, is not recorded,
    // but the loop below still searches its arguments.
    if (kind && !own && n >= bandAt && e.args[bandAt]->kind == K::Name) {
      out.push_back({&e, *kind, count ? nullptr : e.args[1].get(), e.args[bandAt]->name,
                     n > bandAt ? e.args[bandAt + 1].get() : nullptr});
    }
  }
  // Recurses into every argument, the callee included, so aggregates nested inside other calls or
  // inside an aggregate's own argument are found too.
  for (const script::ExprPtr& a : e.args) {
    if (a) FindAggregateCalls(*a, program, out);
  }
}

// Visits every expression of a statement, its nested statements and each case arm's labels and
// body, skipping null slots.
void FindAggregateCalls(const script::Stmt& s, const script::Program& program,
                        std::vector<ReportScript::AggregateCall>& out) {
  for (const script::ExprPtr& e : s.exprs) {
    if (e) FindAggregateCalls(*e, program, out);
  }
  for (const script::StmtPtr& b : s.body) {
    if (b) FindAggregateCalls(*b, program, out);
  }
  for (const script::CaseArm& arm : s.arms) {
    for (const script::ExprPtr& e : arm.labels) {
      if (e) FindAggregateCalls(*e, program, out);
    }
    if (arm.body) FindAggregateCalls(*arm.body, program, out);
  }
}

// Searches each routine's body and then its nested routines, recursively.
void FindAggregateCalls(const std::vector<script::Routine>& routines,
                        const script::Program& program,
                        std::vector<ReportScript::AggregateCall>& out) {
  for (const script::Routine& r : routines) {
    if (r.body) FindAggregateCalls(*r.body, program, out);
    FindAggregateCalls(r.routines, program, out);
  }
}

}  // namespace

// The language is C++ only when scriptLanguage names C++Script, compared case-insensitively;
// anything else keeps the Pascal default. A script made only of blanks and line ends counts as
// none and leaves interpreter_ null, so RunMain, Fire and Evaluate do nothing afterwards.
bool ReportScript::Compile() {
  const Report& report = report_;
  if (rtl::SameText(report.scriptLanguage, "C++Script")) language_ = script::Language::Cpp;
  if (rtl::TrimBlanks(rtl::ReplaceAll(rtl::ReplaceAll(report.scriptText, "\r", ""), "\n", ""))
          .empty()) {
    return true;
  }
  // An empty language name is read as Pascal. Any other unknown name is reported and the script is
  // skipped, yet true is returned so pages are still made.
  if (language_ != script::Language::Cpp && !rtl::SameText(report.scriptLanguage, "PascalScript") &&
      !report.scriptLanguage.empty()) {
    problems_.push_back("Scripts in " + report.scriptLanguage +
                        " are not supported; the report's script was not run.");
    return true;
  }
  // A compile error is the only case that returns false; its line and column go into the problem
  // text.
  try {
    program_ = script::Parse(report.scriptText, language_);
  } catch (const script::CompileError& e) {
    problems_.push_back("The report's script does not compile: line " + std::to_string(e.line) +
                        ", column " + std::to_string(e.column) + ": " + e.what() + ".");
    return false;
  }
  // The interpreter is built over program_ with this object as its host. Aggregate calls are
  // gathered from the routines first and then the main block, so aggregateCalls_ follows that
  // order.
  interpreter_ = std::make_unique<script::Interpreter>(program_, *this, settings_, limits_);
  FindAggregateCalls(program_.routines, program_, aggregateCalls_);
  if (program_.main) FindAggregateCalls(*program_.main, program_, aggregateCalls_);
  return true;
}

// Answered by the running preparation; outside one an aggregate has no value and nullopt is
// returned.
std::optional<script::ScriptValue> ReportScript::Aggregate(const script::Expr& call) {
  if (!running_) return std::nullopt;
  const std::optional<Value> v = running_->Aggregate(call);
  return v ? std::optional(ToScriptValue(*v)) : std::nullopt;
}

// Problems raised by the evaluation are moved into the problem list before the result is
// converted, also when the evaluation fails.
std::optional<Value> ReportScript::Evaluate(const script::Expr& e) {
  if (!interpreter_) return std::nullopt;
  const std::optional<ScriptValue> v = interpreter_->Evaluate(e);
  TakeProblems();
  return v ? std::optional(ToReportValue(*v, settings_)) : std::nullopt;
}

// Called only where interpreter_ is set.
void ReportScript::TakeProblems() {
  for (std::string& p : interpreter_->TakeProblems()) problems_.push_back(std::move(p));
}

void ReportScript::RunMain() {
  if (!interpreter_) return;
  interpreter_->RunMain();
  TakeProblems();
}

// An empty handler name, for an object without that event, does nothing.
void ReportScript::Fire(const std::string& handler, const std::string& sender) {
  if (!interpreter_ || handler.empty()) return;
  interpreter_->RunHandler(handler, sender);
  TakeProblems();
}

namespace {

// A linear search of a name table; a value missing from the table gives "TfrxView".
template <class E>
std::string_view NameOf(std::span<const detail::EnumName<E>> table, E value) {
  for (const auto& row : table) {
    if (row.value == value) return row.name;
  }
  return "TfrxView";
}

// The kind of a report object as the template names it.
std::string ClassName(const ObjectOverlay::Target& t) {
  if (t.page) return "TfrxReportPage";
  if (t.subreport) return "TfrxSubreport";
  if (t.band) return std::string(NameOf(detail::BandKindNames(), t.band->kind));
  // A view's own class name from the template comes before the one its kind maps to.
  if (!t.view->className.empty()) return t.view->className;
  return std::string(NameOf(detail::ViewKindNames(), t.view->kind));
}

}  // namespace

// Resolves a read of a dotted path such as "Memo1.Font.Size". head is the part before the first
// dot and rest is everything after it, both lower-cased for matching. The order of checks sets
// precedence: Report, frxGlobalVariables, Engine, dialog controls, a report object, then a data
// set. An Object result is a reference the script can dot into further; nullopt means the path is
// unknown here.
std::optional<ScriptValue> ReportScript::Get(const std::string& path, const ScriptValue* index) {
  const std::size_t dot = path.find('.');
  const std::string head = rtl::LowerAscii(path.substr(0, dot));
  const std::string rest = dot == std::string::npos ? "" : rtl::LowerAscii(path.substr(dot + 1));
  const FormatSettings& fs = settings_;
  if (head == "report") {
    if (rest.empty()) return ScriptValue::Object("Report");
    if (rest != "variables") return std::nullopt;
    if (!index) return ScriptValue::Object("Report.Variables");
    const std::string name = script::ToText(*index, fs);
    // Names match case-insensitively; an unknown variable reads as Null rather than as an unknown
    // path.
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
    // PageNo and TotalPages read 0 outside a preparation, while CurY and the other engine sizes
    // throw through Running.
    if (rest == "pageno") return ScriptValue::Integer(running_ ? running_->PageNo() : 0);
    if (rest == "totalpages") return ScriptValue::Integer(running_ ? running_->TotalPages() : 0);
    // FinalPass reads true on every call.
    if (rest == "finalpass") return ScriptValue::Boolean(true);
    if (rest == "cury") return ScriptValue::Float(Running("Engine.CurY").CurY());
    if (rest == "freespace") return ScriptValue::Float(Running("Engine.FreeSpace").FreeSpace());
    if (rest == "pagewidth") return ScriptValue::Float(Running("Engine.PageWidth").PageWidth());
    if (rest == "pageheight") return ScriptValue::Float(Running("Engine.PageHeight").PageHeight());
    return std::nullopt;
  }
  // Dialog controls are tried before report objects, so for reads a dialog control hides an object
  // of the same name.
  if (auto v = dialogs_.Get(path, index)) return v;
  // Indexed reads of anything other than Report.Variables, frxGlobalVariables or a dialog control
  // are unknown.
  if (index) return std::nullopt;
  RunningReport& running = Running("the report's objects");
  ObjectOverlay& objects = running.Objects();
  // A condition names its object's value also without brackets, unless an object has the name.
  const ObjectOverlay::Target t = objects.Find(path.substr(0, dot));
  // Example: in a highlight condition, "Value > 100" reads the highlighted object's value, but
  // when the report has an object named Value, that object is read instead.
  if (objectValue_ && head == "value" && rest.empty() && !t.Found()) {
    return ToScriptValue(*objectValue_);
  }
  if (!t.Found()) {
    // A name that is not an object may be a data set. Its bare name gives an Object under the data
    // set's user name; a property is read through DataSetProperties.
    const DataSet* ds = running.FindDataSet(path.substr(0, dot));
    if (!ds) return std::nullopt;
    if (rest.empty()) return ScriptValue::Object(ds->UserName());
    const auto* p = FindProperty(DataSetProperties(), rest, *ds);
    return p ? std::optional(p->get(*ds)) : std::nullopt;
  }
  if (rest.empty()) return ScriptValue::Object(t.name);
  if (rest == "name") return ScriptValue::String(t.name);
  if (rest == "classname") return ScriptValue::String(ClassName(t));
  if (t.page) {
    // Pages and bands are wrapped with their current overlay state, so property getters see
    // changes the script made earlier in this preparation.
    const ScriptPage page{t.page, objects.Read(*t.page)};
    const auto* p = FindProperty(PageProperties(), rest, page);
    return p ? std::optional(p->get(page)) : std::nullopt;
  }
  if (t.subreport) {
    const Subreport& sub = objects.Read(*t.subreport);
    const auto* p = FindProperty(SubreportProperties(), rest, sub);
    return p ? std::optional(p->get(sub)) : std::nullopt;
  }
  // Of a band's view properties only its font is readable: a temporary View carries the font so
  // the view font properties apply. A font property without a getter, Font itself, is an Object
  // the script dots into.
  if (t.band && IsFontPath(rest)) {
    View holder;
    holder.font = objects.Read(*t.band).font;
    const auto* p = FindProperty(ViewProperties(), rest, holder);
    if (!p) return std::nullopt;
    return p->get ? p->get(holder) : ScriptValue::Object(t.name + ".Font");
  }
  if (t.band) {
    const ScriptBand band{t.band, objects.Read(*t.band)};
    const auto* p = FindProperty(BandProperties(), rest, band);
    return p && p->get ? std::optional(p->get(band)) : std::nullopt;
  }
  if (!t.view) return std::nullopt;
  // Views are read from the overlay. A property without a getter answers an Object named after the
  // object and the path's last part, such as "Memo1.Font".
  const View& view = objects.Read(*t.view);
  const auto* p = FindProperty(ViewProperties(), rest, view);
  if (!p) return std::nullopt;
  if (!p->get) return ScriptValue::Object(t.name + "." + path.substr(path.rfind('.') + 1));
  return p->get(view);
}

// Writes follow Get's resolution and return false where Get would return nullopt, though Set
// reaches no data sets. Indexed writes reach only Report.Variables, where an unknown name is
// appended, and frxGlobalVariables. Every property write goes to the overlay through Edit.
bool ReportScript::Set(const std::string& path, const ScriptValue* index,
                       const ScriptValue& value) {
  const std::size_t dot = path.find('.');
  const std::string head = rtl::LowerAscii(path.substr(0, dot));
  const std::string rest = dot == std::string::npos ? "" : rtl::LowerAscii(path.substr(dot + 1));
  const FormatSettings& fs = settings_;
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
  if (dialogs_.Set(path, value)) return true;
  // Engine.CurY is the only engine member that can be written here; it needs a running
  // preparation.
  if (head == "engine" && rest == "cury") {
    Running("Engine.CurY").SetCurY(script::ToFloat(value, fs));
    return true;
  }
  ObjectOverlay& objects = Running("the report's objects").Objects();
  const ObjectOverlay::Target t = objects.Find(path.substr(0, dot));
  // Pages and bands are written by copying their current state, letting the property setter change
  // the copy, then storing the whole state back through Edit. A path with no setter changes
  // nothing and returns false.
  if (t.page) {
    ScriptPage page{t.page, objects.Read(*t.page)};
    const auto* p = FindProperty(PageProperties(), rest, page);
    if (!p || !p->set) return false;
    p->set(page, value, fs);
    objects.Edit(*t.page) = page.state;
    return true;
  }
  if (t.subreport) {
    Subreport sub = objects.Read(*t.subreport);
    const auto* p = FindProperty(SubreportProperties(), rest, sub);
    if (!p || !p->set) return false;
    p->set(sub, value, fs);
    objects.Edit(*t.subreport) = std::move(sub);
    return true;
  }
  if (t.band && IsFontPath(rest)) {
    // The band's font is the one its objects with ParentFont take: they change with it.
    View holder;
    holder.font = objects.Read(*t.band).font;
    const auto* p = FindProperty(ViewProperties(), rest, holder);
    if (!p || !p->set) return false;
    p->set(holder, value, fs);
    objects.Edit(*t.band).font = holder.font;
    // Example: setting Band1.Font.Size to 14 applies the same setter to every view of the band
    // with parentFont, leaving views with their own font unchanged.
    for (const View& view : t.band->views) {
      if (view.parentFont) p->set(objects.Edit(view), value, fs);
    }
    return true;
  }
  if (t.band) {
    ScriptBand band{t.band, objects.Read(*t.band)};
    const auto* p = FindProperty(BandProperties(), rest, band);
    if (!p || !p->set) return false;
    p->set(band, value, fs);
    objects.Edit(*t.band) = band.state;
    return true;
  }
  if (!t.view) return false;
  // The property is looked up on the read state and set on the edited one, so Edit is reached only
  // once a setter exists.
  const auto* p = FindProperty(ViewProperties(), rest, objects.Read(*t.view));
  if (!p || !p->set) return false;
  p->set(objects.Edit(*t.view), value, fs);
  return true;
}

// Handles Engine.NewPage, AddAnchor and ShowBand, each with its exact argument count, then dialog
// methods, Picture.Assign and memo line editing. Any other path or argument count gives nullopt.
std::optional<ScriptValue> ReportScript::Call(const std::string& path,
                                              const std::vector<ScriptValue>& args) {
  const std::size_t dot = path.find('.');
  const std::string rest = dot == std::string::npos ? "" : rtl::LowerAscii(path.substr(dot + 1));
  if (rtl::SameText(path.substr(0, dot), "engine")) {
    if (rest == "newpage" && args.empty()) {
      Running("Engine.NewPage").NewPage();
      return ScriptValue{};
    }
    // A place the preview's outline jumps to: nothing on paper.
    if (rest == "addanchor" && args.size() == 1) return ScriptValue{};
    if (rest == "showband" && args.size() == 1) {
      // The band as an object (Engine.ShowBand(Child1)) or by its name.
      const std::string name =
          args[0].Is(T::Object) ? args[0].text : script::ToText(args[0], settings_);
      RunningReport& running = Running("Engine.ShowBand");
      const ObjectOverlay::Target band = running.Objects().Find(name);
      // A name that is not a band is a script run-time error rather than a call that does nothing.
      if (!band.band) throw script::RuntimeError("There is no band named \"" + name + "\"");
      running.ShowBand(*band.band);
      return ScriptValue{};
    }
    return std::nullopt;
  }
  if (auto v = dialogs_.Call(path)) return v;
  ObjectOverlay& objects = Running("the report's objects").Objects();
  const ObjectOverlay::Target t = objects.Find(path.substr(0, dot));
  // Picture.Assign is accepted only on a picture object and with one argument.
  if (t.view && t.view->kind == ViewKind::Picture && rest == "picture.assign" && args.size() == 1) {
    AssignPicture(objects, *t.view, args[0]);
    return ScriptValue{};
  }
  if (!t.view || (t.view->kind != ViewKind::Memo && t.view->kind != ViewKind::SysMemo)) {
    return std::nullopt;
  }
  // A new line is joined with CRLF unless the text is empty or already ends in a line feed.
  // Example: "a" followed by Add("b") gives "a\r\nb".
  if ((rest == "memo.add" || rest == "lines.add") && args.size() == 1) {
    std::string& text = objects.Edit(*t.view).memo.text;
    if (!text.empty() && text.back() != '\n') text += "\r\n";
    text += script::ToText(args[0], settings_);
    return ScriptValue{};
  }
  // Clear, Memo.Clear and Lines.Clear all empty the memo's text.
  if ((rest == "clear" || rest == "memo.clear" || rest == "lines.clear") && args.empty()) {
    objects.Edit(*t.view).memo.text.clear();
    return ScriptValue{};
  }
  return std::nullopt;
}

// The source's name is its Object text up to the first dot, so Logo1.Picture names Logo1; a
// non-object value looks up an empty name. Anything that does not find a picture object throws a
// run-time error.
void ReportScript::AssignPicture(ObjectOverlay& objects, const View& to, const ScriptValue& from) {
  // Another picture object's image (Logo2.Picture.Assign(Logo1.Picture)); nil empties it.
  ImageBytes image;
  if (!from.IsNull()) {
    const std::string name = from.Is(T::Object) ? from.text.substr(0, from.text.find('.')) : "";
    const ObjectOverlay::Target source = objects.Find(name);
    if (!source.view || source.view->kind != ViewKind::Picture) {
      throw script::RuntimeError("Picture.Assign takes the picture of a picture object");
    }
    image = objects.Read(*source.view).picture.image;
  }
  // The image is copied before Edit is called, so a picture assigned to itself keeps its image.
  objects.Edit(to).picture.image = std::move(image);
}

// Example: a main block reading Engine.CurY before Attach throws "Engine.CurY is used before pages
// are made".
RunningReport& ReportScript::Running(const char* what) {
  if (!running_) throw script::RuntimeError(std::string(what) + " is used before pages are made");
  return *running_;
}

// True for any name the template lists as a database component, compared case-insensitively.
bool ReportScript::Refuses(const std::string& name) {
  const std::vector<DatabaseComponent>& db = report_.databaseComponents;
  return std::any_of(db.begin(), db.end(),
                     [&](const DatabaseComponent& c) { return rtl::SameText(c.name, name); });
}

// Inside a condition a reference spelled Value, in any case, reads the object's value. Every other
// reference goes to the preparation, which must be running.
ScriptValue ReportScript::Lookup(const std::string& reference) {
  if (objectValue_ && rtl::SameText(reference, "Value")) return ToScriptValue(*objectValue_);
  return ToScriptValue(Running("the value lookup").Lookup(reference));
}

// Each condition text is parsed once and cached in conditions_, a failed parse as null, so a
// compile problem is reported only on first use. objectValue_ is set only while the evaluation
// runs, so Value lookups outside a condition go to the preparation.
std::optional<bool> ReportScript::Condition(const std::string& condition, const std::string& sender,
                                            const Value& value) {
  auto [it, added] = conditions_.try_emplace(condition);
  if (added) {
    try {
      it->second = script::ParseExpression(condition, language_);
    } catch (const script::CompileError& e) {
      problems_.push_back("The expression \"" + condition + "\" of \"" + sender +
                          "\" does not compile: column " + std::to_string(e.column) + ": " +
                          e.what() + ".");
    }
  }
  if (!it->second) return std::nullopt;
  // A report without a script still evaluates its conditions, with the run-time functions.
  if (!interpreter_) {
    // This interpreter is built without limits_.
    interpreter_ = std::make_unique<script::Interpreter>(program_, *this, settings_);
  }
  objectValue_ = &value;
  const std::optional<ScriptValue> result = interpreter_->Evaluate(*it->second);
  objectValue_ = nullptr;
  // Each failure is prefixed with the condition and its sender, so the same failure on two objects
  // gives two different problem lines.
  std::vector<std::string> failures = interpreter_->TakeProblems();
  for (const std::string& failure : failures) {
    problems_.push_back("The expression \"" + condition + "\" of \"" + sender +
                        "\" fails: " + failure);
  }
  if (!result) return std::nullopt;
  // Booleans and integers are true when their integer is not zero, floats when not zero; strings
  // follow the rule below. Any other type, such as Null, Date or Object, is false. Example: " true
  // " is true, "0.0" is false, and "abc" is false because it is no number.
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
  ui_.ShowMessage(text);
}

// Returns the start time given at construction, so every call in one preparation sees the same
// moment.
double ReportScript::Now() {
  return started_;
}

// True when the template lists a component of that name, compared case-insensitively.
bool ReportScript::Declares(const std::string& name) {
  return std::any_of(report_.componentNames.begin(), report_.componentNames.end(),
                     [&](const std::string& c) { return rtl::SameText(c, name); });
}

}  // namespace quenlap::report
