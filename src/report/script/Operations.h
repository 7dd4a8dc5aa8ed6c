// Conversions between script values and Pascal's operators on them, variant-style: a text that
// reads as a number takes part in arithmetic, and an unassigned value reads as '' or 0.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "report/Formats.h"
#include "report/script/ScriptValue.h"

namespace quenlap::report::script {

// A failure of the running script; the interpreter adds the line.
class RuntimeError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

std::string ToText(const ScriptValue& v, const FormatSettings& fs);
double ToFloat(const ScriptValue& v, const FormatSettings& fs);
std::int64_t ToInteger(const ScriptValue& v, const FormatSettings& fs);
bool ToBoolean(const ScriptValue& v);

// 15 significant digits, the desk's decimal separator, "E" exponents: 0.1, 1E20, 1.5E-7.
std::string FloatToStr(double value, const FormatSettings& fs);
// Blanks around, the desk's decimal separator or "."; exponents allowed.
std::optional<double> TextToFloat(std::string_view text, const FormatSettings& fs);

// `op` in lower case: + - * / div mod and or xor shl shr = <> < > <= >= in.
ScriptValue ApplyBinary(std::string_view op, const ScriptValue& a, const ScriptValue& b,
                        const FormatSettings& fs);
// not, -, +; C++'s ! (a truth value's opposite, also of a number)
ScriptValue ApplyUnary(std::string_view op, const ScriptValue& a, const FormatSettings& fs);

// The value a variable of `type` (lower case) starts with, and `v` converted for it.
ScriptValue InitialValue(std::string_view type);
ScriptValue ConvertTo(std::string_view type, const ScriptValue& v, const FormatSettings& fs);

}  // namespace quenlap::report::script
