/*
 * Runs a parsed script against the report host and turns every failure into a problem text instead
 * of an exception. Impl keeps the call stack as three parallel vectors (frames_ for locals,
 * routines_ for the routine each frame runs, links_ for the frame it is nested in), plus globals,
 * the `with` objects, the step and text budgets and the collected problems. RunMain, RunHandler
 * and Evaluate each go through Guard, which calls Initialize on the first run. A name is looked up
 * in locals along the static links, then globals, then `with` objects, then routines, builtins,
 * constants and the host. Once a budget stops the script, Guard skips every later run.
 */
#include "report/script/Interpreter.h"

#include <algorithm>
#include <utility>

#include "report/script/InterpreterImpl.h"
#include "rtl/StrUtils.h"
#include "rtl/Utf8.h"

namespace quenlap::report::script {

// The program, host and format settings are given once here and are used by every later run;
// limits bound steps, text, elements and call depth.
Interpreter::Impl::Impl(const Program& program, ScriptHost& host, const FormatSettings& fs,
                        Limits limits)
    : program_(program), host_(host), fs_(fs), limits_(limits) {
  // The parent map is built once so that CallRoutine can find a nested routine's enclosing frame
  // without searching the program tree.
  for (const Routine& r : program_.routines) FindParents(r);
}

// Maps each nested routine, by address, to the routine it is declared in, at any depth, so the
// program's routine vectors must not move while the interpreter lives.
void Interpreter::Impl::FindParents(const Routine& r) {
  for (const Routine& inner : r.routines) {
    parents_[&inner] = &r;
    FindParents(inner);
  }
}

namespace {

// The report's classes and the class each derives from, for `is`.
constexpr std::pair<std::string_view, std::string_view> kParents[] = {
    {"TfrxReportComponent", "TfrxComponent"},
    {"TfrxPage", "TfrxComponent"},
    {"TfrxReportPage", "TfrxPage"},
    {"TfrxSubreport", "TfrxReportComponent"},
    {"TfrxBand", "TfrxReportComponent"},
    {"TfrxDataBand", "TfrxBand"},
    {"TfrxMasterData", "TfrxDataBand"},
    {"TfrxDetailData", "TfrxDataBand"},
    {"TfrxSubdetailData", "TfrxDataBand"},
    {"TfrxDataBand4", "TfrxDataBand"},
    {"TfrxDataBand5", "TfrxDataBand"},
    {"TfrxDataBand6", "TfrxDataBand"},
    {"TfrxReportTitle", "TfrxBand"},
    {"TfrxReportSummary", "TfrxBand"},
    {"TfrxPageHeader", "TfrxBand"},
    {"TfrxPageFooter", "TfrxBand"},
    {"TfrxColumnHeader", "TfrxBand"},
    {"TfrxColumnFooter", "TfrxBand"},
    {"TfrxHeader", "TfrxBand"},
    {"TfrxFooter", "TfrxBand"},
    {"TfrxGroupHeader", "TfrxBand"},
    {"TfrxGroupFooter", "TfrxBand"},
    {"TfrxChild", "TfrxBand"},
    {"TfrxOverlay", "TfrxBand"},
    {"TfrxView", "TfrxReportComponent"},
    {"TfrxStretcheable", "TfrxView"},
    {"TfrxCustomMemoView", "TfrxStretcheable"},
    {"TfrxMemoView", "TfrxCustomMemoView"},
    {"TfrxSysMemoView", "TfrxCustomMemoView"},
    {"TfrxRichView", "TfrxStretcheable"},
    {"TfrxCustomCrossView", "TfrxView"},
    {"TfrxCrossView", "TfrxCustomCrossView"},
    {"TfrxDBCrossView", "TfrxCustomCrossView"},
    {"TfrxLineView", "TfrxView"},
    {"TfrxShapeView", "TfrxView"},
    {"TfrxPictureView", "TfrxView"},
    {"TfrxBarCodeView", "TfrxView"},
    {"TfrxBarcode2DView", "TfrxView"},
    {"TfrxCheckBoxView", "TfrxView"},
    {"TfrxGradientView", "TfrxView"},
    {"TfrxChartView", "TfrxView"},
};

// Walks up the table one parent at a time, comparing without case: TfrxMasterData is checked, then
// TfrxDataBand, then TfrxBand, which matches `is TfrxBand`. A class missing from the table is
// compared only with itself, then cls becomes empty and the loop ends.
bool InheritsFrom(std::string_view cls, std::string_view ancestor) {
  while (!cls.empty()) {
    if (rtl::SameText(cls, ancestor)) return true;
    const auto* row = std::find_if(std::begin(kParents), std::end(kParents),
                                   [&](const auto& r) { return rtl::SameText(r.first, cls); });
    cls = row == std::end(kParents) ? std::string_view() : row->second;
  }
  return false;
}

}  // namespace

// `x is TfrxBand`: whether the object is of that class or of one derived from it; nil is of none.
bool Interpreter::Impl::IsOfClass(const ScriptValue& value, const Expr& cls) {
  // The right side must be a bare name: `x is a.b` is a script error.
  if (cls.kind != Expr::Kind::Name) throw RuntimeError("'is' takes the name of a class");
  if (!value.Is(ScriptValue::Type::Object)) return false;
  // An object value carries its host path in text; the host tells its class.
  const std::optional<ScriptValue> name = host_.Get(value.text + ".ClassName", nullptr);
  // A host that cannot tell the class makes the whole statement unsupported rather than answering
  // false.
  if (!name) throw Unsupported{"'is' of " + value.text};
  return InheritsFrom(name->text, cls.name);
}

// At most 50 problems are kept; later ones are dropped without notice.
void Interpreter::Impl::Problem(std::string text) {
  if (problems_.size() < 50) problems_.push_back(std::move(text));
}

namespace {

// Compares without case with any declaration list whose entries have a name.
template <class Named>
bool Names(const std::vector<Named>& list, const std::string& name) {
  return std::any_of(list.begin(), list.end(),
                     [&](const Named& n) { return rtl::SameText(n.name, name); });
}

// Whether a routine, variable, constant or parameter of the script, at any depth, has the name.
bool Declares(const std::vector<Routine>& routines, const std::string& name) {
  return std::any_of(routines.begin(), routines.end(), [&](const Routine& r) {
    return rtl::SameText(r.name, name) || Names(r.params, name) || Names(r.vars, name) ||
           Names(r.consts, name) || Declares(r.routines, name);
  });
}

}  // namespace

// Each unsupported name is reported once per interpreter, even after TakeProblems; the "?" prefix
// keeps these apart from refused calls, so one name can be reported once as each.
void Interpreter::Impl::Report(const Unsupported& u) {
  const std::string lower = rtl::LowerAscii(u.name);
  // A name with no '.', '[' or quote is a bare name; only such a name can be called undeclared,
  // and only when no script scope, library or host declares it.
  if (!reported_.insert("?" + lower).second) return;
  // A bare name that neither the script nor its language has: a variable the program that owns
  // the template adds when it runs.
  const bool undeclared = lower.find_first_of(".[']") == std::string::npos &&
                          !IsLibraryName(lower) && !Declares(program_.routines, lower) &&
                          !Names(program_.vars, lower) && !Names(program_.consts, lower) &&
                          !host_.Declares(u.name);
  Problem("The script uses " + u.name + " (line " + std::to_string(line_) + "), which " +
          (undeclared ? "the template does not declare" : "is not supported") +
          "; the statement was left out.");
}

// A refusal built with told set, as EvalName builds it when the host itself refuses the name, adds
// no problem here.
void Interpreter::Impl::Report(const Refused& r) {
  if (!r.told && reported_.insert("!" + rtl::LowerAscii(r.name)).second) {
    Problem("The script calls " + r.name + " (line " + std::to_string(line_) +
            "): a template may not use files, processes or the network; the call was refused.");
  }
}

// Each routine call counts a step here; the count is not reset between runs, so the limit covers
// the interpreter's whole life.
void Interpreter::Impl::Step() {
  if (++steps_ > limits_.steps) {
    throw Stopped{"The script was stopped in line " + std::to_string(line_) + " after " +
                  std::to_string(limits_.steps) + " steps: it does not seem to end."};
  }
}

// The budget is checked before the bytes are added; the message gives the limit in whole MiB, so a
// limit of 67108864 bytes reads as 64.
void Interpreter::Impl::Charge(std::size_t bytes) {
  if (PastBudget(bytes)) {
    throw Stopped{"The script was stopped in line " + std::to_string(line_) +
                  ": it made more than " + std::to_string(limits_.textBytes >> 20) +
                  " MiB of text."};
  }
  textBytes_ += bytes;
}

// Runs once, on the first entry through Guard; enumeration values go in first so constant and
// variable initializers can use them.
void Interpreter::Impl::Initialize() {
  if (initialized_) return;
  initialized_ = true;
  for (const auto& [name, ordinal] : program_.enumerations) {
    globals_[rtl::LowerAscii(name)] = Slot{ScriptValue::Integer(ordinal), {}, nullptr};
  }
  Declare(globals_, program_.consts, program_.vars);
}

// Constants are evaluated before variables, each in declaration order, so an initializer may use
// any constant and any earlier variable of the same scope.
void Interpreter::Impl::Declare(Scope& scope, const std::vector<ConstDecl>& consts,
                                const std::vector<VarDecl>& vars) {
  for (const ConstDecl& c : consts) {
    Slot& slot = scope[rtl::LowerAscii(c.name)];
    // A typed array constant written as a bracketed list becomes an array, with the first declared
    // low bound put in the value's integer field.
    if (c.type && c.type->kind == TypeSpec::Kind::Array && c.value->kind == Expr::Kind::SetOf) {
      slot = Slot{ArrayOf(*c.value), {}, nullptr};
      if (!c.type->bounds.empty()) slot.value.integer = Bounds(c.type->bounds[0]).first;
    } else {
      slot = Slot{Eval(*c.value), {}, nullptr};
    }
  }
  for (const VarDecl& v : vars) {
    // Set per variable so that a failure in Make or in the initializer names the declaration's
    // line.
    line_ = v.line;
    Slot& slot = scope[rtl::LowerAscii(v.name)];
    // Make builds arrays and records of the declared shape; the initializer then goes through
    // Assign and is converted to the declared type.
    slot = Slot{v.spec ? Make(*v.spec) : InitialValue(v.type), v.type, nullptr};
    if (v.initial) Assign(slot, Eval(*v.initial));
  }
}

// A handler may run inside another one (a band its handler shows has handlers of its own): the
// outer one's objects of `with` and its line are put back when the inner one ends.
template <typename Body>
void Guard(Interpreter::Impl& in, Body body) {
  // After a stop nothing runs again, including nested handlers and Evaluate.
  if (in.stopped_) return;
  // The inner body starts with no `with` objects, so it cannot read or set through the outer
  // handler's objects.
  std::vector<ScriptValue> outerWith = std::exchange(in.with_, {});
  const int outerLine = in.line_;
  try {
    body();
  } catch (const RuntimeError& e) {
    in.Problem("Script error in line " + std::to_string(in.line_) + ": " + e.what());
  } catch (const Unsupported& u) {
    in.Report(u);
  } catch (const Refused& r) {
    in.Report(r);
  } catch (const Stopped& s) {
    // Told once, by the innermost handler, when handlers nest.
    if (!in.stopped_) in.Problem(s.message);
    // Stays set for the interpreter's life; only Guard reads it.
    in.stopped_ = true;
  }
  // Restored after normal ends and after each caught kind alike.
  in.with_ = std::move(outerWith);
  in.line_ = outerLine;
}

// The main block is optional; a program that only declares routines runs just its declarations
// here.
void Interpreter::Impl::RunMain() {
  Guard(*this, [&] {
    Initialize();
    if (program_.main) EndOfBody(Exec(*program_.main));
  });
}

// A handler name the program lacks is ignored without a problem.
void Interpreter::Impl::RunHandler(const std::string& name, const std::string& sender) {
  const Routine* r = FindRoutine(name);
  if (!r) return;
  Guard(*this, [&] {
    Initialize();
    std::vector<ScriptValue> args;
    // The sender is passed only to a routine with parameters; a handler needing more than one
    // argument fails CallRoutine's count check and becomes a problem.
    if (!r->params.empty()) args.push_back(ScriptValue::Object(sender));
    CallRoutine(*r, nullptr, 0, args);
  });
}

// Only top-level routines are found, the first one that matches without case.
const Routine* Interpreter::Impl::FindRoutine(const std::string& name) const {
  for (const Routine& r : program_.routines) {
    if (rtl::SameText(r.name, name)) return &r;
  }
  return nullptr;
}

// Searches the routines declared in the running routine, then in each routine it is nested in
// along links_, until a link of -1; top-level routines come last.
const Routine* Interpreter::Impl::FindCallable(const std::string& name) const {
  for (int f = static_cast<int>(frames_.size()) - 1; f >= 0; f = links_[f]) {
    for (const Routine& r : routines_[f]->routines) {
      if (rtl::SameText(r.name, name)) return &r;
    }
  }
  return FindRoutine(name);
}

// Locals are searched along the static links, not the callers, so a routine cannot see the locals
// of whoever called it.
Interpreter::Impl::Slot* Interpreter::Impl::FindSlot(const std::string& lowerName) {
  // The running routine's locals, then those of the routines it is declared in.
  for (int f = static_cast<int>(frames_.size()) - 1; f >= 0; f = links_[f]) {
    Scope& locals = *frames_[f];
    const Routine* r = routines_[f];
    // A procedure declared in a function means the function's result.
    if (!r->isFunction && links_[f] >= 0 && lowerName == "result") continue;
    if (auto it = locals.find(lowerName); it != locals.end()) return &it->second;
    // Inside a function its own name stands for its result.
    if (r->isFunction && rtl::SameText(r->name, lowerName)) return &locals.at("result");
  }
  if (auto it = globals_.find(lowerName); it != globals_.end()) return &it->second;
  return nullptr;
}

// A bare name gives its slot's value, following the slot's reference when it has one; an element
// or field is found by Locate; anything else, such as a literal passed as var, is an error.
ScriptValue& Interpreter::Impl::Variable(const Expr& e) {
  if (e.kind == Expr::Kind::Name) {
    if (Slot* slot = FindSlot(rtl::LowerAscii(e.name))) return slot->Value();
  } else if (InStorage(e)) {
    if (ScriptValue* v = Locate(e)) return *v;
  }
  throw RuntimeError("A variable is needed here");
}

// Arrays and records keep their shape through ConvertLike; other values are converted to the
// slot's declared type, and a slot with no type takes the value as it is.
void Interpreter::Impl::Assign(Slot& slot, const ScriptValue& value) {
  ScriptValue& v = slot.Value();
  if (v.Is(ScriptValue::Type::Array) || v.Is(ScriptValue::Type::Record)) {
    v = ConvertLike(v, value);
  } else {
    v = slot.type.empty() ? value : ConvertTo(slot.type, value, fs_);
  }
}

ScriptValue Interpreter::Impl::CallRoutine(const Routine& r, const Expr* call, std::size_t firstArg,
                                           const std::vector<ScriptValue>& given) {
  // For a call expression the callee sits before firstArg and is not counted.
  const std::size_t count = call ? call->args.size() - firstArg : given.size();
  std::size_t required = 0;
  while (required < r.params.size() && !r.params[required].fallback) ++required;
  if (count < required || count > r.params.size()) {
    throw RuntimeError("Wrong number of arguments for " + r.name + ": " +
                       (required == r.params.size() ? "" : std::to_string(required) + " to ") +
                       std::to_string(r.params.size()) + " expected, " + std::to_string(count) +
                       " given");
  }
  // Depth is the number of active routine calls, counted on routines_.
  if (static_cast<int>(routines_.size()) >= limits_.callDepth) {
    throw RuntimeError("Too many nested calls (" + std::to_string(limits_.callDepth) + ") in " +
                       r.name);
  }
  Step();
  // Arguments are taken in the caller's scope. An element or a field passed as var is copied in
  // and back out: a reference into an array could outlive the array's storage.
  auto scope = std::make_unique<Scope>();
  std::vector<std::pair<const Expr*, Slot*>> copyBack;
  for (std::size_t i = 0; i < r.params.size(); ++i) {
    const Routine::Param& p = r.params[i];
    Slot& slot = (*scope)[rtl::LowerAscii(p.name)];
    slot = Slot{{}, p.type, nullptr};
    const Expr* arg = call && i < count ? call->args[firstArg + i].get() : nullptr;
    // A variable passed as var is shared through the slot's reference, so writes in the routine
    // reach it at once.
    if (p.byRef && arg && arg->kind == Expr::Kind::Name) {
      slot.ref = &Variable(*arg);
    } else if (p.byRef && arg) {
      slot.value = Variable(*arg);
      copyBack.emplace_back(arg, &slot);
    } else if (arg && arg->kind == Expr::Kind::SetOf && p.type == "array") {
      slot.value = ArrayOf(*arg);
    } else {
      // Defaults are evaluated before the new frame is pushed, so they see the caller's scope.
      Assign(slot, arg ? Eval(*arg) : i < count ? given[i] : Eval(*p.fallback));
    }
  }
  // A routine declared in another one sees the locals of that one's innermost call.
  int link = -1;
  // Searches from the top of the stack so the innermost active call of the parent is linked; with
  // no active call of the parent the loop leaves link at -1 and only globals are seen.
  if (const auto parent = parents_.find(&r); parent != parents_.end()) {
    for (link = static_cast<int>(routines_.size()) - 1; link >= 0; --link) {
      if (routines_[link] == parent->second) break;
    }
  }
  const int callerLine = line_;
  ScriptValue value;
  std::vector<ScriptValue> outs;
  {
    // The three vectors are pushed together and Pop removes all three even when the body throws,
    // keeping them the same length.
    frames_.push_back(std::move(scope));
    routines_.push_back(&r);
    links_.push_back(link);
    struct Pop {
      ~Pop() {
        in.frames_.pop_back();
        in.routines_.pop_back();
        in.links_.pop_back();
      }
      Impl& in;
    } pop{*this};
    Scope& locals = *frames_.back();
    // Created for every call, procedures too; FindSlot relies on this slot.
    Slot& result = locals["result"];
    if (r.result &&
        (r.result->kind == TypeSpec::Kind::Array || r.result->kind == TypeSpec::Kind::Record)) {
      result.value = Make(*r.result);
    }
    Declare(locals, r.consts, r.vars);
    EndOfBody(Exec(*r.body));
    // Restored only on a normal return; Guard restores the line after a failure.
    line_ = callerLine;
    value = std::move(locals["result"].value);
    // The copied-out values are taken before Pop destroys the frame that owns their slots.
    for (const auto& [arg, slot] : copyBack) outs.push_back(std::move(slot->value));
  }
  // Written back after the frame is gone so that Locate resolves each argument in the caller's
  // scope; an element that Locate no longer finds is skipped.
  for (std::size_t i = 0; i < copyBack.size(); ++i) {
    if (ScriptValue* v = Locate(*copyBack[i].first)) {
      CheckDepth(*copyBack[i].first, outs[i]);
      *v = ConvertLike(*v, outs[i]);
    }
  }
  return value;
}

// Elements and fields in script storage are written in place, converted to the shape already
// there.
void Interpreter::Impl::AssignTo(const Expr& target, const ScriptValue& value) {
  if (target.kind != Expr::Kind::Name && InStorage(target)) {
    if (ScriptValue* v = Locate(target)) {
      CheckDepth(target, value);
      *v = ConvertLike(*v, value);
      return;
    }
  }
  if (target.kind == Expr::Kind::Name) {
    if (Slot* slot = FindSlot(rtl::LowerAscii(target.name))) {
      Assign(*slot, value);
      return;
    }
    // An unknown bare name is tried as a property of each `with` object, innermost first.
    for (auto w = with_.rbegin(); w != with_.rend(); ++w) {
      if (host_.Set(w->text + "." + target.name, nullptr, value)) return;
    }
    throw Unsupported{target.name};
  }
  if (target.kind == Expr::Kind::Member) {
    const ScriptValue base = Eval(*target.args[0]);
    if (!base.Is(ScriptValue::Type::Object))
      throw RuntimeError("'" + target.name + "' of a value that is no object");
    const std::string path = base.text + "." + target.name;
    // Refused member names are stopped before the host is asked to set anything.
    if (IsRefused(rtl::LowerAscii(target.name))) throw Refused{path};
    if (!host_.Set(path, nullptr, value)) throw Unsupported{path};
    return;
  }
  // Index: a character of a text variable, or an indexed property.
  const Expr& baseExpr = *target.args[0];
  // Both the string case and the host case take exactly one index.
  if (target.args.size() != 2) throw RuntimeError("One index expected");
  if (baseExpr.kind == Expr::Kind::Name) {
    if (Slot* slot = FindSlot(rtl::LowerAscii(baseExpr.name));
        slot && slot->Value().Is(ScriptValue::Type::String)) {
      // Writing one character: starts holds the byte offset of each character as
      // rtl::NextCharacter steps through the text; for "abc" and index 2 the starts are 0, 1, 2
      // and the bytes from offset 1 to 2 are replaced.
      std::string& text = slot->Value().text;
      const std::int64_t index = ToInteger(Eval(*target.args[1]), fs_);
      std::vector<std::size_t> starts;
      for (std::size_t pos = 0; pos < text.size();) {
        starts.push_back(pos);
        rtl::NextCharacter(text, pos);
      }
      if (index < 1 || index > static_cast<std::int64_t>(starts.size())) {
        throw RuntimeError("Index " + std::to_string(index) + " is out of range");
      }
      const std::size_t at = starts[index - 1];
      std::size_t next = at;
      rtl::NextCharacter(text, next);
      // Only the first character of the value is used: assigning "xyz" puts "x".
      std::string ch = ToText(value, fs_);
      if (ch.empty()) throw RuntimeError("A character is needed");
      std::size_t one = 0;
      rtl::NextCharacter(ch, one);
      text.replace(at, next - at, ch.substr(0, one));
      return;
    }
  }
  // Any other indexed target is an indexed property of a host object.
  const ScriptValue base = Eval(baseExpr);
  const ScriptValue index = Eval(*target.args[1]);
  if (!base.Is(ScriptValue::Type::Object)) throw RuntimeError("This value cannot be indexed");
  if (!host_.Set(base.text, &index, value)) throw Unsupported{base.text + "[]"};
}

namespace {

// Counts elements at every depth: an array of two arrays of three counts 2 + 6 = 8.
std::size_t ElementCount(const ScriptValue& v) {
  std::size_t n = v.items.size();
  for (const ScriptValue& item : v.items) {
    if (!item.items.empty()) n += ElementCount(item);
  }
  return n;
}

}  // namespace

// Every evaluation charges again, so reading the same long text twice counts twice against the
// budget.
ScriptValue Interpreter::Impl::Eval(const Expr& e) {
  ScriptValue value = Compute(e);
  Charge(value.text.size());
  if (!value.items.empty()) ChargeElements(ElementCount(value));
  return value;
}

ScriptValue Interpreter::Impl::Compute(const Expr& e) {
  Nested nested(depth_, kMaxRunDepth);
  switch (e.kind) {
    case Expr::Kind::Literal:
      return e.value;
    case Expr::Kind::Reference:
      return host_.Lookup(e.name);
    case Expr::Kind::Name:
      return EvalName(e);
    case Expr::Kind::Unary:
      return ApplyUnary(e.op, Eval(*e.args[0]), fs_);
    case Expr::Kind::Binary: {
      const ScriptValue a = Eval(*e.args[0]);
      // C++'s take their operands as truth values, the second only when the first does not
      // decide.
      if (e.op == "&&" || e.op == "||") {
        // For `a || b` with a true the result is true and b is never evaluated; the result is
        // always a Boolean.
        if (ToBoolean(a) == (e.op == "||")) return ScriptValue::Boolean(e.op == "||");
        return ScriptValue::Boolean(ToBoolean(Eval(*e.args[1])));
      }
      // Boolean and/or stop at the first operand that decides.
      if (a.Is(ScriptValue::Type::Boolean) &&
          ((e.op == "and" && !a.integer) || (e.op == "or" && a.integer))) {
        return a;
      }
      if (e.op == "..") throw RuntimeError("A range is allowed in sets and case labels only");
      if (e.op == "is") return ScriptValue::Boolean(IsOfClass(a, *e.args[1]));
      return ApplyBinary(e.op, a, Eval(*e.args[1]), fs_);
    }
    case Expr::Kind::Member:
      return EvalMember(e);
    case Expr::Kind::Index:
      return EvalIndex(e);
    case Expr::Kind::Call:
      return EvalCall(e);
    case Expr::Kind::SetOf: {
      ScriptValue set = ScriptValue::EmptySet();
      // A text element counts as the value of its first character; an empty text gives -1 and so
      // the out-of-range error.
      auto ordinal = [&](const ScriptValue& v) {
        std::int64_t o = 0;
        if (v.Is(ScriptValue::Type::String)) {
          std::size_t pos = 0;
          o = v.text.empty() ? -1 : static_cast<std::int64_t>(rtl::NextCharacter(v.text, pos));
        } else {
          o = ToInteger(v, fs_);
        }
        if (o < 0 || o > 255) throw RuntimeError("Set element out of range (0 to 255)");
        return static_cast<int>(o);
      };
      for (const ExprPtr& item : e.args) {
        // A range adds every ordinal from lo to hi, so [1..3, 5] holds 1, 2, 3 and 5, and a range
        // with lo above hi adds nothing.
        if (item->kind == Expr::Kind::Binary && item->op == "..") {
          const int lo = ordinal(Eval(*item->args[0])), hi = ordinal(Eval(*item->args[1]));
          for (int o = lo; o <= hi; ++o) set.AddElement(o);
        } else {
          set.AddElement(ordinal(Eval(*item)));
        }
      }
      return set;
    }
  }
  return {};
}

// The order decides shadowing: a local or global hides a `with` property, a script routine hides a
// builtin, and a routine named alone is called with no arguments.
ScriptValue Interpreter::Impl::EvalName(const Expr& e) {
  const std::string lower = rtl::LowerAscii(e.name);
  if (Slot* slot = FindSlot(lower)) return slot->Value();
  for (auto w = with_.rbegin(); w != with_.rend(); ++w) {
    if (auto v = host_.Get(w->text + "." + e.name, nullptr)) return *v;
  }
  if (const Routine* r = FindCallable(e.name)) return CallRoutine(*r, nullptr, 0, {});
  if (IsRefused(lower)) throw Refused{e.name};
  if (host_.Refuses(e.name)) throw Refused{e.name, true};
  if (auto v = CallBuiltin(lower, e, 0)) return *v;
  if (auto v = Constant(lower)) return *v;
  if (auto v = host_.Get(e.name, nullptr)) return *v;
  throw Unsupported{e.name};
}

// A record value is a copy, so its field can be moved out; an object member is read as a property
// first, then called as a method with no arguments.
ScriptValue Interpreter::Impl::EvalMember(const Expr& e) {
  if (InStorage(e)) {
    if (ScriptValue* v = Locate(e)) return *v;
  }
  ScriptValue base = Eval(*e.args[0]);
  if (base.Is(ScriptValue::Type::Record)) {
    if (ScriptValue* field = base.Field(rtl::LowerAscii(e.name))) return std::move(*field);
    throw RuntimeError("The record has no field " + e.name);
  }
  if (IsRefused(rtl::LowerAscii(e.name))) throw Refused{e.name};
  if (!base.Is(ScriptValue::Type::Object)) throw Unsupported{"'." + e.name + "' of a value"};
  const std::string path = base.text + "." + e.name;
  if (auto v = host_.Get(path, nullptr)) return *v;
  if (auto v = host_.Call(path, {})) return *v;
  throw Unsupported{path};
}

// For an array each further index steps one level down, so a[i, j] takes element j of element i.
ScriptValue Interpreter::Impl::EvalIndex(const Expr& e) {
  if (InStorage(e)) {
    if (ScriptValue* v = Locate(e)) return *v;
  }
  ScriptValue base = Eval(*e.args[0]);
  if (base.Is(ScriptValue::Type::Array)) {
    ScriptValue* v = &base;
    for (std::size_t k = 1; k < e.args.size(); ++k) {
      if (!v->Is(ScriptValue::Type::Array)) throw RuntimeError("Too many indexes");
      v = &Element(*v, Eval(*e.args[k]));
    }
    return std::move(*v);
  }
  if (e.args.size() != 2) throw RuntimeError("One index expected");
  const ScriptValue index = Eval(*e.args[1]);
  // Texts are indexed by character from 1; 0, negatives and indexes past the last character are
  // errors.
  if (base.Is(ScriptValue::Type::String)) {
    const std::int64_t i = ToInteger(index, fs_);
    std::size_t pos = 0;
    for (std::int64_t n = 1; pos < base.text.size(); ++n) {
      const std::size_t start = pos;
      rtl::NextCharacter(base.text, pos);
      if (n == i) return ScriptValue::String(base.text.substr(start, pos - start));
    }
    throw RuntimeError("Index " + std::to_string(i) + " is out of range");
  }
  if (!base.Is(ScriptValue::Type::Object)) throw RuntimeError("This value cannot be indexed");
  if (auto v = host_.Get(base.text, &index)) return *v;
  throw Unsupported{base.text + "[]"};
}

ScriptValue Interpreter::Impl::EvalCall(const Expr& e) {
  const Expr& callee = *e.args[0];
  // For a method call the object is evaluated before the arguments, which are evaluated left to
  // right.
  if (callee.kind == Expr::Kind::Member) {
    if (IsRefused(rtl::LowerAscii(callee.name))) throw Refused{callee.name};
    const ScriptValue base = Eval(*callee.args[0]);
    if (!base.Is(ScriptValue::Type::Object)) throw Unsupported{"'." + callee.name + "' of a value"};
    std::vector<ScriptValue> args;
    for (std::size_t i = 1; i < e.args.size(); ++i) args.push_back(Eval(*e.args[i]));
    const std::string path = base.text + "." + callee.name;
    if (auto v = host_.Call(path, args)) return *v;
    throw Unsupported{path};
  }
  if (callee.kind != Expr::Kind::Name) throw RuntimeError("This value cannot be called");
  const std::string lower = rtl::LowerAscii(callee.name);
  // Script routines are tried before builtins, so a script routine of the same name replaces the
  // builtin.
  if (const Routine* r = FindCallable(callee.name)) return CallRoutine(*r, &e, 1, {});
  if (IsRefused(lower)) throw Refused{callee.name};
  if (auto v = CallBuiltin(lower, e, 1)) return *v;
  // Arguments are evaluated once and then offered to each `with` object, innermost first.
  if (!with_.empty()) {
    std::vector<ScriptValue> args;
    for (std::size_t i = 1; i < e.args.size(); ++i) args.push_back(Eval(*e.args[i]));
    for (auto w = with_.rbegin(); w != with_.rend(); ++w) {
      if (auto v = host_.Call(w->text + "." + callee.name, args)) return *v;
    }
  }
  // A typecast: TfrxMemoView(Sender), Integer(x), String(x).
  const bool objectType = lower.starts_with("tfrx") || lower == "tobject" || lower == "tcomponent";
  // A typecast needs exactly one argument and a name that is an object class or a type
  // InitialValue knows.
  if (e.args.size() == 2 && (objectType || !InitialValue(lower).IsNull())) {
    return ConvertTo(lower, Eval(*e.args[1]), fs_);
  }
  throw Unsupported{callee.name};
}

// The public face: every call is passed on to Impl.
Interpreter::Interpreter(const Program& program, ScriptHost& host, const FormatSettings& fs,
                         Limits limits)
    : impl_(std::make_unique<Impl>(program, host, fs, limits)) {}
Interpreter::~Interpreter() = default;

void Interpreter::RunMain() {
  impl_->RunMain();
}

bool Interpreter::HasRoutine(const std::string& name) const {
  return impl_->FindRoutine(name) != nullptr;
}

void Interpreter::RunHandler(const std::string& name, const std::string& sender) {
  impl_->RunHandler(name, sender);
}

// Gives nullopt when the expression fails or the script has been stopped; the problem is left for
// TakeProblems.
std::optional<ScriptValue> Interpreter::Evaluate(const Expr& e) {
  std::optional<ScriptValue> result;
  Guard(*impl_, [&] {
    impl_->Initialize();
    impl_->line_ = e.line;  // a failure names the expression's line, not the last statement's
    result = impl_->Eval(e);
  });
  return result;
}

// Reads the slot's own value without running Initialize, so it finds nothing before the first run.
std::optional<ScriptValue> Interpreter::Global(const std::string& name) const {
  const auto it = impl_->globals_.find(rtl::LowerAscii(name));
  if (it == impl_->globals_.end()) return std::nullopt;
  return it->second.value;
}

// Each problem is handed out once; the names already reported stay remembered, so they are not
// reported again.
std::vector<std::string> Interpreter::TakeProblems() {
  return std::exchange(impl_->problems_, {});
}

}  // namespace quenlap::report::script
