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
  // The variable a var argument names. Its place may move when the script runs on: the other
  // arguments are taken before it.
  ScriptValue& Variable(std::size_t i) const { return in.Variable(*call.args[firstArg + i]); }
  // The argument where it is kept, when it names a variable, an element or a field, so that an
  // array is not copied to be measured; else its value, kept in `holder`.
  const ScriptValue& View(std::size_t i, ScriptValue& holder) const {
    const Expr& e = *call.args[firstArg + i];
    if (e.kind == Expr::Kind::Name || in.InStorage(e)) {
      if (ScriptValue* v = in.Locate(e)) return *v;
    }
    holder = Arg(i);
    return holder;
  }
};

struct Builtin {
  std::string_view name;  // lower case
  std::size_t minArgs, maxArgs;
  ScriptValue (*call)(const BuiltinCall&);
};

std::span<const Builtin> Builtins();

// StructureBuiltins.cpp: arrays, sets and ordinals.
std::size_t CharacterCount(std::string_view text);
ScriptValue LengthFunction(const BuiltinCall& c);
ScriptValue HighLow(const BuiltinCall& c);
ScriptValue SetLength(const BuiltinCall& c);
ScriptValue IncludeExclude(const BuiltinCall& c);
ScriptValue SuccPred(const BuiltinCall& c);
ScriptValue ExceptionMessage(const BuiltinCall& c);
ScriptValue FormatMaskTextFunction(const BuiltinCall& c);

// DateBuiltins.cpp: dates.
ScriptValue DatePart(const BuiltinCall& c);
ScriptValue DaysInMonth(const BuiltinCall& c);
ScriptValue IsLeapYear(const BuiltinCall& c);
ScriptValue EncodeDate(const BuiltinCall& c);
ScriptValue EncodeTime(const BuiltinCall& c);
ScriptValue DecodeDate(const BuiltinCall& c);

}  // namespace quenlap::report::script
