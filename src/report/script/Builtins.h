// The run-time functions a script can call, as one table: each one's name, how many arguments
// it takes and what it does.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "report/script/InterpreterImpl.h"

namespace quenlap::report::script {

// One call of a run-time function. An argument is evaluated when asked for, so a function asks
// in the order the script's author expects side effects in.
struct BuiltinCall {
  Interpreter::Impl& in;
  const std::string& name;  // lower case, as called: functions sharing a body tell by it
  const Expr& call;
  std::size_t firstArg;
  std::size_t count;  // arguments given

  ScriptValue Arg(std::size_t i) const { return in.Eval(*call.args[firstArg + i]); }
  std::string Text(std::size_t i) const { return ToText(Arg(i), in.fs_); }
  std::int64_t Integer(std::size_t i) const { return ToInteger(Arg(i), in.fs_); }
  double Real(std::size_t i) const { return ToFloat(Arg(i), in.fs_); }
  // The variable a var argument names.
  ScriptValue& Variable(std::size_t i) const { return in.Variable(*call.args[firstArg + i]); }
};

struct Builtin {
  std::string_view name;  // lower case
  std::size_t minArgs, maxArgs;
  ScriptValue (*call)(const BuiltinCall&);
};

std::span<const Builtin> Builtins();

}  // namespace quenlap::report::script
