// Runs a parsed Pascal script over the report's objects: its main block, then its event
// handlers by name. Problems (run-time errors, what is not supported, what is refused) are
// collected as messages; none of them stops the report.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "report/Formats.h"
#include "report/script/Ast.h"
#include "report/script/Limits.h"
#include "report/script/ScriptValue.h"

namespace quenlap::report::script {

// What a script reaches outside itself: the report's objects, its values and its messages.
class ScriptHost {
 public:
  virtual ~ScriptHost() = default;
  // `path` runs from an object's name through its parts ("Memo1.Font.Color"); `index` is the
  // one given in brackets, if any (Report.Variables['x']). nullopt and false: no such thing.
  virtual std::optional<ScriptValue> Get(const std::string& path, const ScriptValue* index) = 0;
  virtual bool Set(const std::string& path, const ScriptValue* index, const ScriptValue& value) = 0;
  virtual std::optional<ScriptValue> Call(const std::string& path,
                                          const std::vector<ScriptValue>& args) = 0;
  // <DS."Field"> and <Name>: the report's value lookup.
  virtual ScriptValue Lookup(const std::string& reference) = 0;
  virtual void ShowMessage(const std::string& text) = 0;
  // Whether `name` is an object the script may not use, the engine having told so once (a
  // database query of the template): what uses it is left out without a word.
  virtual bool Refuses(const std::string& name) {
    (void)name;
    return false;
  }
  // The current date and time as a day number.
  virtual double Now() = 0;
  // Whether the report has a component of that name which the script cannot reach.
  virtual bool Declares(const std::string& name) {
    (void)name;
    return false;
  }
  // What the report gathered for an aggregate call of the script (SUM(<DS."F">, MasterData1));
  // nullopt when it gathers nothing for that call.
  virtual std::optional<ScriptValue> Aggregate(const Expr& call) {
    (void)call;
    return std::nullopt;
  }
};

class Interpreter {
 public:
  Interpreter(const Program& program, ScriptHost& host, const FormatSettings& fs,
              Limits limits = {});
  ~Interpreter();

  // Sets up the script's variables and runs its main block.
  void RunMain();
  bool HasRoutine(const std::string& name) const;
  // Runs the procedure `name` with `sender` (an object's name) as its first parameter.
  void RunHandler(const std::string& name, const std::string& sender);

  // The value of `e`, parsed apart from the script, with the script's variables and functions;
  // nullopt when it fails (a problem says why).
  std::optional<ScriptValue> Evaluate(const Expr& e);

  // A variable of the script's outermost level, for tests.
  std::optional<ScriptValue> Global(const std::string& name) const;
  // The messages collected so far, emptied.
  std::vector<std::string> TakeProblems();

  class Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace quenlap::report::script
