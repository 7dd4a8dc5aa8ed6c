// The interpreter's inside, shared by its execution (Interpreter.cpp) and its run-time
// functions (Builtins.cpp).
#pragma once

#include <memory>
#include <optional>
#include <set>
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
};
// The step limit: nothing more of the script runs.
struct Stopped {
  std::string message;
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

  enum class Flow { Next, Break, Continue, Exit };
  // One statement; what it uses that is not supported or refused leaves it out.
  Flow Exec(const Stmt& s);
  Flow Run(const Stmt& s);
  Flow RunCase(const Stmt& s);
  Flow RunFor(const Stmt& s);
  Flow RunRepeat(const Stmt& s);
  Flow RunTry(const Stmt& s);
  void Initialize();
  // The value of `e`, its text charged to the script's text budget.
  ScriptValue Eval(const Expr& e);
  ScriptValue Compute(const Expr& e);

  // Builtins.cpp: nullopt when `name` is no run-time function.
  std::optional<ScriptValue> CallBuiltin(const std::string& lowerName, const Expr& call,
                                         std::size_t firstArg);
  std::optional<ScriptValue> Constant(const std::string& lowerName) const;

  Slot* FindSlot(const std::string& lowerName);
  // The variable a var argument names.
  ScriptValue& Variable(const Expr& e);
  void Assign(Slot& slot, const ScriptValue& value);
  ScriptValue CallRoutine(const Routine& r, const Expr* call, std::size_t firstArg,
                          const std::vector<ScriptValue>& given);
  ScriptValue EvalName(const Expr& e);
  ScriptValue EvalCall(const Expr& e);
  ScriptValue EvalMember(const Expr& e);
  ScriptValue EvalIndex(const Expr& e);
  void AssignTo(const Expr& target, const ScriptValue& value);
  const Routine* FindRoutine(const std::string& name) const;
  void Step();
  // Stops the script once the texts it made pass its budget.
  void Charge(std::size_t bytes);
  // Whether a text of `bytes` would pass the budget: builtins that grow a text stop there.
  bool PastBudget(std::size_t bytes) const { return bytes > limits_.textBytes - textBytes_; }
  void Problem(std::string text);
  void Report(const Unsupported& u);
  void Report(const Refused& r);
  static bool IsRefused(const std::string& lowerName);

  const Program& program_;
  ScriptHost& host_;
  const FormatSettings& fs_;
  Limits limits_;
  Scope globals_;
  std::vector<std::unique_ptr<Scope>> frames_;  // locals of the routines running
  std::vector<const Routine*> routines_;        // running, innermost last
  std::vector<ScriptValue> with_;               // objects of enclosing with statements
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
