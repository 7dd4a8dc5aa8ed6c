// The interpreter's inside, shared by its execution (Interpreter.cpp) and its run-time
// functions (Builtins.cpp).
#pragma once

#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "report/script/Interpreter.h"
#include "report/script/Operations.h"

namespace quenlap::report::script {

// Something the script uses that we do not have; the statement that uses it is left out.
struct Unsupported {
  std::string name;
};
// A file, process or network call; the statement is left out.
struct Refused {
  std::string name;
  bool told = false;  // the host has said why already
};
// The step limit: nothing more of the script runs.
struct Stopped {
  std::string message;
};

// Exec and Eval nest at most this deep, calls included: the stack stays small whatever the
// script does.
inline constexpr int kMaxRunDepth = 1500;

// Increments a counter for the life of a scope, also when an exception leaves it.
struct Nested {
  Nested(int& counter, int limit) : counter(counter) {
    if (++counter > limit) {
      --counter;
      throw RuntimeError("Nesting too deep");
    }
  }
  ~Nested() { --counter; }
  int& counter;
};

class Interpreter::Impl {
 public:
  Impl(const Program& program, ScriptHost& host, const FormatSettings& fs, Limits limits);

  struct Slot {
    ScriptValue value;
    std::string type;            // declared, lower case; empty: takes any value
    ScriptValue* ref = nullptr;  // a var parameter: the caller's variable
    ScriptValue& Value() { return ref ? *ref : value; }
  };
  using Scope = std::unordered_map<std::string, Slot>;  // lower-case names

  void RunMain();
  void RunHandler(const std::string& name, const std::string& sender);

  // Goto: on the way out to the block that holds the label goto_ names.
  enum class Flow { Next, Break, Continue, Exit, Goto };
  // Statements.cpp: one statement; what it uses that is not supported or refused leaves it out.
  Flow Exec(const Stmt& s);
  Flow Run(const Stmt& s);
  Flow RunBlock(const Stmt& s);
  Flow RunCase(const Stmt& s);
  Flow RunFor(const Stmt& s);
  Flow RunWhile(const Stmt& s);
  Flow RunRepeat(const Stmt& s);
  Flow RunWith(const Stmt& s);
  Flow RunTry(const Stmt& s);
  [[noreturn]] void RunRaise(const Stmt& s);
  // A body's end: a goto that found no label there is an error.
  void EndOfBody(Flow f) const;
  void Initialize();
  void Declare(Scope& scope, const std::vector<ConstDecl>& consts,
               const std::vector<VarDecl>& vars);
  // The value of `e`, its text charged to the script's text budget.
  ScriptValue Eval(const Expr& e);
  ScriptValue Compute(const Expr& e);

  // Builtins.cpp: nullopt when `name` is no run-time function.
  std::optional<ScriptValue> CallBuiltin(const std::string& lowerName, const Expr& call,
                                         std::size_t firstArg);
  std::optional<ScriptValue> Constant(const std::string& lowerName) const;

  // Storage.cpp: arrays and records.
  // A new value of `type`: arrays made with their elements, records with their fields.
  ScriptValue Make(const TypeSpec& type, int depth = 0);
  ScriptValue MakeArray(const TypeSpec& type, std::size_t dimension, int depth);
  std::pair<std::int64_t, std::int64_t> Bounds(const std::pair<ExprPtr, ExprPtr>& range);
  // Where an array's element, a record's field or a variable named by `e` is kept; null when
  // `e` names none of them.
  ScriptValue* Locate(const Expr& e);
  // Whether `e` selects from a variable that holds an array or a record.
  bool InStorage(const Expr& e);
  ScriptValue& Element(ScriptValue& array, const ScriptValue& index);
  // `v` in the place of `old`: converted to old's simple type; an array or record wants one.
  ScriptValue ConvertLike(const ScriptValue& old, const ScriptValue& v);
  // Refuses to put `v` where `place` selects when arrays and records would nest too deep.
  void CheckDepth(const Expr& place, const ScriptValue& v);
  void CheckDepth(int above, const ScriptValue& v);
  // [a, b, c] as an open array.
  ScriptValue ArrayOf(const Expr& list);
  // Stops the script once its arrays and records pass their budget.
  void ChargeElements(std::size_t count);
  // Grows or cuts an array to `lengths` (one per dimension), making new elements.
  void Resize(ScriptValue& array, std::span<const std::int64_t> lengths, int depth = 0);

  Slot* FindSlot(const std::string& lowerName);
  // The variable a var argument names.
  ScriptValue& Variable(const Expr& e);
  void Assign(Slot& slot, const ScriptValue& value);
  ScriptValue CallRoutine(const Routine& r, const Expr* call, std::size_t firstArg,
                          const std::vector<ScriptValue>& given);
  ScriptValue EvalName(const Expr& e);
  bool IsOfClass(const ScriptValue& value, const Expr& cls);
  ScriptValue EvalCall(const Expr& e);
  ScriptValue EvalMember(const Expr& e);
  ScriptValue EvalIndex(const Expr& e);
  void AssignTo(const Expr& target, const ScriptValue& value);
  // A routine of the script's outermost level; FindCallable also finds the routines declared in
  // the ones running.
  const Routine* FindRoutine(const std::string& name) const;
  const Routine* FindCallable(const std::string& name) const;
  void FindParents(const Routine& r);
  void Step();
  // Stops the script once the texts it made pass its budget.
  void Charge(std::size_t bytes);
  // Whether a text of `bytes` would pass the budget: builtins that grow a text stop there.
  bool PastBudget(std::size_t bytes) const { return bytes > limits_.textBytes - textBytes_; }
  void Problem(std::string text);
  void Report(const Unsupported& u);
  void Report(const Refused& r);
  static bool IsRefused(const std::string& lowerName);
  // A name of the script language's library, whether we have it or not.
  static bool IsLibraryName(const std::string& lowerName);

  const Program& program_;
  ScriptHost& host_;
  const FormatSettings& fs_;
  Limits limits_;
  Scope globals_;
  std::vector<std::unique_ptr<Scope>> frames_;  // locals of the routines running
  std::vector<const Routine*> routines_;        // running, innermost last
  // For each frame, the frame of the routine it is declared in, or -1: the outermost level.
  std::vector<int> links_;
  std::unordered_map<const Routine*, const Routine*> parents_;
  std::string goto_;                   // the label a goto goes to
  std::vector<std::string> handling_;  // messages of the exceptions being handled
  std::size_t elements_ = 0;
  std::vector<ScriptValue> with_;  // objects of enclosing with statements
  long steps_ = 0;
  std::size_t textBytes_ = 0;
  int depth_ = 0;  // of Exec and Eval together
  int line_ = 0;   // of the statement running
  bool stopped_ = false;
  bool initialized_ = false;
  std::vector<std::string> problems_;
  std::set<std::string> reported_;
};

}  // namespace quenlap::report::script
