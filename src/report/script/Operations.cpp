/*
 * Implements variant-style conversions and operators on ScriptValue. ApplyBinary tries the
 * operator families in a fixed order: set arithmetic, text joining, Arithmetic, integer-only
 * operators, logic, membership, set inclusion, and finally Compare for the relational operators.
 * FormatSettings is passed through every path where numbers meet text, so the decimal separator
 * and the date format follow it. Every failure is thrown as a RuntimeError, and Mismatch names
 * both operand types. InitialValue and ConvertTo choose their behaviour from lower-case type names
 * by exact matching.
 */
#include "report/script/Operations.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include "rtl/StrUtils.h"
#include "rtl/SysUtils.h"
#include "rtl/Utf8.h"

namespace quenlap::report::script {

namespace {

using T = ScriptValue::Type;

// The match is exact and case-sensitive, so callers must pass lower-case type names.
bool IsOneOf(std::string_view type, std::initializer_list<std::string_view> names) {
  for (std::string_view n : names) {
    if (type == n) return true;
  }
  return false;
}

bool IsIntegerType(std::string_view type) {
  return IsOneOf(type, {"integer", "int64", "longint", "cardinal", "word", "byte", "smallint",
                        "shortint", "longword", "uint64"});
}
bool IsFloatType(std::string_view type) {
  return IsOneOf(type, {"double", "extended", "real", "single", "currency", "comp"});
}
bool IsStringType(std::string_view type) {
  return IsOneOf(type, {"string", "char", "widestring", "ansistring", "unicodestring", "ansichar",
                        "widechar", "shortstring"});
}
bool IsDateType(std::string_view type) {
  return IsOneOf(type, {"tdatetime", "tdate", "ttime"});
}

// Used only to build error messages; an object also shows its text.
std::string TypeName(const ScriptValue& v) {
  switch (v.type) {
    case T::Null:
      return "Null";
    case T::Integer:
      return "Integer";
    case T::Float:
      return "Float";
    case T::String:
      return "String";
    case T::Boolean:
      return "Boolean";
    case T::Date:
      return "TDateTime";
    case T::Set:
      return "Set";
    case T::Object:
      return "object " + v.text;
    case T::Array:
      return "Array";
    case T::Record:
      return "Record";
  }
  return "?";
}

// Because this is noreturn, Compare can end with a call to it and no return.
[[noreturn]] void Mismatch(const ScriptValue& a, std::string_view op, const ScriptValue& b) {
  throw RuntimeError("Type mismatch: " + TypeName(a) + " " + std::string(op) + " " + TypeName(b));
}

// A number when the value is one or reads as one.
std::optional<double> AsNumber(const ScriptValue& v, const FormatSettings& fs) {
  switch (v.type) {
    case T::Integer:
    case T::Boolean:
      return static_cast<double>(v.integer);
    case T::Float:
    case T::Date:
      return v.number;
    case T::Null:
      return 0.0;
    case T::String:
      return TextToFloat(v.text, fs);
    default:
      return std::nullopt;
  }
}

// A string counts as integral when TryStrToInt accepts it, so "12" + 3 takes the exact integer
// path and gives Integer 15.
bool IsIntegral(const ScriptValue& v) {
  return v.type == T::Integer || v.type == T::Boolean || v.type == T::Null ||
         (v.type == T::String && rtl::TryStrToInt(v.text).has_value());
}

// Precondition: IsIntegral(v) holds, because a string is dereferenced without a check.
std::int64_t IntOf(const ScriptValue& v) {
  if (v.type == T::String) return *rtl::TryStrToInt(v.text);
  return v.integer;
}

// Both operands must read as numbers. +, - and * on two integral operands stay Integer and are
// overflow-checked; any other operator on that path multiplies, so only + - * may reach it.
// Division always gives a float: 7 / 2 is 3.5.
ScriptValue Arithmetic(std::string_view op, const ScriptValue& a, const ScriptValue& b,
                       const FormatSettings& fs) {
  const auto x = AsNumber(a, fs), y = AsNumber(b, fs);
  if (!x || !y) Mismatch(a, op, b);
  if (op != "/" && IsIntegral(a) && IsIntegral(b)) {
    std::int64_t r = 0;
    const std::int64_t i = IntOf(a), j = IntOf(b);
    const bool overflow = op == "+"   ? __builtin_add_overflow(i, j, &r)
                          : op == "-" ? __builtin_sub_overflow(i, j, &r)
                                      : __builtin_mul_overflow(i, j, &r);
    if (overflow) throw RuntimeError("Integer overflow");
    return ScriptValue::Integer(r);
  }
  // For /, the 0 here is replaced below, after the zero check.
  double r = op == "+" ? *x + *y : op == "-" ? *x - *y : op == "*" ? *x * *y : 0;
  if (op == "/") {
    if (*y == 0) throw RuntimeError("Division by zero");
    r = *x / *y;
  }
  // Rejects infinities and NaN so that no such value is ever stored.
  if (!std::isfinite(r)) throw RuntimeError("Floating point overflow");
  // A day number moved by a number of days stays a date; two dates apart are days.
  if ((op == "+" || op == "-") && (a.type == T::Date) != (b.type == T::Date)) {
    return ScriptValue::Date(r);
  }
  return ScriptValue::Float(r);
}

// Returns -1, 0 or 1; op is used only for object and set equality and for the error message. Two
// texts compare byte-wise, so "10" < "9". A text against a number compares numerically when the
// text reads as one: "10" > 9. Two integral operands compare as int64, which avoids double
// rounding of large integers.
int Compare(const ScriptValue& a, const ScriptValue& b, std::string_view op,
            const FormatSettings& fs) {
  const bool aText = a.type == T::String || a.type == T::Null;
  const bool bText = b.type == T::String || b.type == T::Null;
  if (aText && bText) return a.text.compare(b.text) < 0 ? -1 : a.text == b.text ? 0 : 1;
  const auto x = AsNumber(a, fs), y = AsNumber(b, fs);
  if (x && y) {
    if (IsIntegral(a) && IsIntegral(b)) {
      const std::int64_t i = IntOf(a), j = IntOf(b);
      return i < j ? -1 : i == j ? 0 : 1;
    }
    return *x < *y ? -1 : *x == *y ? 0 : 1;
  }
  // A text that does not read as a number meets a number: compare them as texts.
  if ((aText || bText) && a.type != T::Set && b.type != T::Set && a.type != T::Object &&
      b.type != T::Object) {
    const std::string s = ToText(a, fs), t = ToText(b, fs);
    return s < t ? -1 : s == t ? 0 : 1;
  }
  // Objects and sets are only equal or unequal; any other comparison of them is a mismatch.
  if (a.type == T::Object && b.type == T::Object && (op == "=" || op == "<>")) {
    return rtl::SameText(a.text, b.text) ? 0 : 1;
  }
  if (a.type == T::Set && b.type == T::Set && (op == "=" || op == "<>")) {
    return a.bits == b.bits ? 0 : 1;
  }
  Mismatch(a, op, b);
}

// A string gives the code of its first UTF-8 character. Any other value goes through ToInteger, so
// a float is rounded, and the result is clamped to -1 … 1<<20 so the int cast cannot overflow.
int Ordinal(const ScriptValue& v, const FormatSettings& fs) {
  if (v.type == T::String) {
    if (v.text.empty()) throw RuntimeError("An empty string has no ordinal");
    std::size_t pos = 0;
    return static_cast<int>(rtl::NextCharacter(v.text, pos));
  }
  return static_cast<int>(std::clamp<std::int64_t>(ToInteger(v, fs), -1, 1 << 20));
}

}  // namespace

// Uses to_chars in general format with 15 significant digits. The exponent loses its '+' and its
// leading zeros but keeps at least one digit, so "1.5e-07" becomes "1.5E-7". The separator may be
// longer than one character.
std::string FloatToStr(double value, const FormatSettings& fs) {
  char buffer[64];
  const auto r =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 15);
  std::string s(buffer, r.ptr);
  // C's "1e+20" and "1.5e-07" are "1E20" and "1.5E-7" in Pascal.
  if (const std::size_t e = s.find('e'); e != std::string::npos) {
    std::string exponent = s.substr(e + 1);
    const bool negative = exponent[0] == '-';
    exponent = exponent.substr(exponent[0] == '-' || exponent[0] == '+' ? 1 : 0);
    exponent.erase(0, std::min(exponent.find_first_not_of('0'), exponent.size() - 1));
    s = s.substr(0, e) + "E" + (negative ? "-" : "") + exponent;
  }
  if (const std::size_t dot = s.find('.'); dot != std::string::npos) {
    s.replace(dot, 1, fs.decimalSeparator);
  }
  return s;
}

// When the separator is not ".", a text holding both "." and the separator is rejected: with ","
// the text "1.234,5" fails. Otherwise the separator becomes "." and a plain "." is still accepted.
// The leading '+' is removed because from_chars refuses it. The whole text must be consumed, and
// out-of-range values, inf and nan all fail.
std::optional<double> TextToFloat(std::string_view text, const FormatSettings& fs) {
  std::string s(rtl::TrimBlanks(text));
  if (!fs.decimalSeparator.empty() && fs.decimalSeparator != ".") {
    if (s.find('.') != std::string::npos && s.find(fs.decimalSeparator) != std::string::npos) {
      return std::nullopt;
    }
    s = rtl::ReplaceAll(s, fs.decimalSeparator, ".");
  }
  if (!s.empty() && s[0] == '+') s.erase(0, 1);
  double value = 0;
  const auto r = std::from_chars(s.data(), s.data() + s.size(), value);
  if (s.empty() || r.ec != std::errc() || r.ptr != s.data() + s.size() || !std::isfinite(value)) {
    return std::nullopt;
  }
  return value;
}

// Dates use FormatDateTime's "c" format. Sets, objects, arrays and records throw.
std::string ToText(const ScriptValue& v, const FormatSettings& fs) {
  switch (v.type) {
    case T::Null:
      return {};
    case T::Integer:
      return std::to_string(v.integer);
    case T::Float:
      return FloatToStr(v.number, fs);
    case T::String:
      return v.text;
    case T::Boolean:
      return v.integer ? "True" : "False";
    case T::Date:
      return FormatDateTime("c", v.number, fs);
    default:
      break;
  }
  throw RuntimeError("Cannot convert " + TypeName(v) + " to a string");
}

double ToFloat(const ScriptValue& v, const FormatSettings& fs) {
  if (const auto x = AsNumber(v, fs)) return *x;
  if (v.type == T::String)
    throw RuntimeError("'" + v.text + "' is not a valid floating point value");
  throw RuntimeError("Cannot convert " + TypeName(v) + " to a number");
}

// A string must have integer syntax, so "1.5" fails even though ToFloat accepts it. Floats and
// dates are rounded with nearbyint; under the default rounding mode 2.5 gives 2. The bound keeps
// the cast below the int64 limit, and NaN fails it because the comparison is false.
std::int64_t ToInteger(const ScriptValue& v, const FormatSettings& fs) {
  switch (v.type) {
    case T::Integer:
    case T::Boolean:
      return v.integer;
    case T::Null:
      return 0;
    case T::String:
      if (const auto i = rtl::TryStrToInt(v.text)) return *i;
      throw RuntimeError("'" + v.text + "' is not a valid integer value");
    default: {
      const double x = ToFloat(v, fs);
      if (!(std::fabs(x) < 9.2e18)) throw RuntimeError("Integer overflow");
      return static_cast<std::int64_t>(std::nearbyint(x));
    }
  }
}

// A string must be "true" or "false" in any case; dates throw.
bool ToBoolean(const ScriptValue& v) {
  switch (v.type) {
    case T::Boolean:
    case T::Integer:
      return v.integer != 0;
    case T::Null:
      return false;
    case T::Float:
      return v.number != 0;
    case T::String:
      if (rtl::SameText(v.text, "true")) return true;
      if (rtl::SameText(v.text, "false")) return false;
      throw RuntimeError("'" + v.text + "' is not a valid boolean value");
    default:
      throw RuntimeError("Cannot convert " + TypeName(v) + " to a Boolean");
  }
}

ScriptValue ApplyBinary(std::string_view op, const ScriptValue& a, const ScriptValue& b,
                        const FormatSettings& fs) {
  if (op == "+" || op == "-" || op == "*") {
    // Union, difference and intersection are computed word by word over the four words of bits.
    if (a.type == T::Set && b.type == T::Set) {
      ScriptValue r = ScriptValue::EmptySet();
      for (int i = 0; i < 4; ++i) {
        r.bits[i] = op == "+"   ? a.bits[i] | b.bits[i]
                    : op == "-" ? a.bits[i] & ~b.bits[i]
                                : a.bits[i] & b.bits[i];
      }
      return r;
    }
    if (op == "+") {
      const bool aText = a.type == T::String, bText = b.type == T::String;
      // Texts join; a text joins a number too, unless the text reads as a number itself.
      if ((aText && (bText || b.type == T::Null)) || (bText && a.type == T::Null)) {
        return ScriptValue::String(a.text + b.text);
      }
      if (aText != bText && (!AsNumber(a, fs) || !AsNumber(b, fs))) {
        return ScriptValue::String(ToText(a, fs) + ToText(b, fs));
      }
    }
    return Arithmetic(op, a, b, fs);
  }
  if (op == "/") return Arithmetic(op, a, b, fs);
  // Both operands go through ToInteger, so floats are rounded first. Shifts run on the unsigned
  // value, so shr is logical, and a count outside 0 … 63 gives 0.
  if (op == "div" || op == "mod" || op == "shl" || op == "shr") {
    const std::int64_t i = ToInteger(a, fs), j = ToInteger(b, fs);
    if (op == "shl" || op == "shr") {
      if (j < 0 || j > 63) return ScriptValue::Integer(0);
      return ScriptValue::Integer(
          op == "shl" ? static_cast<std::int64_t>(static_cast<std::uint64_t>(i) << j)
                      : static_cast<std::int64_t>(static_cast<std::uint64_t>(i) >> j));
    }
    if (j == 0) throw RuntimeError("Division by zero");
    if (i == std::numeric_limits<std::int64_t>::min() && j == -1)
      throw RuntimeError("Integer overflow");
    // C++ division truncates toward zero, so -7 div 2 is -3 and -7 mod 2 is -1.
    return ScriptValue::Integer(op == "div" ? i / j : i % j);
  }
  if (op == "and" || op == "or" || op == "xor") {
    // Two Integers give bitwise results (6 and 3 is 2). Any other pair is converted with
    // ToBoolean; both operands have already been evaluated, and xor is inequality.
    if (a.type == T::Integer && b.type == T::Integer) {
      return ScriptValue::Integer(op == "and"  ? a.integer & b.integer
                                  : op == "or" ? a.integer | b.integer
                                               : a.integer ^ b.integer);
    }
    const bool x = ToBoolean(a), y = ToBoolean(b);
    return ScriptValue::Boolean(op == "and" ? x && y : op == "or" ? x || y : x != y);
  }
  if (op == "in") {
    // The right operand must be a set; the left operand's ordinal is tested as an element.
    if (b.type != T::Set) Mismatch(a, op, b);
    return ScriptValue::Boolean(b.HasElement(Ordinal(a, fs)));
  }
  // Of two sets, <= and >= ask whether one holds the other.
  if (a.type == T::Set && b.type == T::Set && (op == "<=" || op == ">=")) {
    const ScriptValue& part = op == "<=" ? a : b;
    const ScriptValue& whole = op == "<=" ? b : a;
    bool within = true;
    for (int i = 0; i < 4; ++i) within = within && (part.bits[i] & ~whole.bits[i]) == 0;
    return ScriptValue::Boolean(within);
  }
  // Every remaining operator goes through Compare; any op other than the five named falls to the
  // final c >= 0.
  const int c = Compare(a, b, op, fs);
  const bool r = op == "="    ? c == 0
                 : op == "<>" ? c != 0
                 : op == "<"  ? c < 0
                 : op == ">"  ? c > 0
                 : op == "<=" ? c <= 0
                              : c >= 0;
  return ScriptValue::Boolean(r);
}

// not on an Integer is the bitwise complement, so not 0 gives -1; on anything else it gives a
// Boolean. ! always gives a Boolean, and + returns the value unchanged.
ScriptValue ApplyUnary(std::string_view op, const ScriptValue& a, const FormatSettings& fs) {
  if (op == "not") {
    if (a.type == T::Integer) return ScriptValue::Integer(~a.integer);
    return ScriptValue::Boolean(!ToBoolean(a));
  }
  if (op == "!") return ScriptValue::Boolean(!ToBoolean(a));
  if (op == "+") return a;
  // Integer, Boolean and Null are negated as integers, with the minimum rejected because its
  // negation overflows. Everything else goes through ToFloat, so the negation of "5" is Float -5.
  if (IsIntegral(a) && a.type != T::String) {
    if (a.integer == std::numeric_limits<std::int64_t>::min())
      throw RuntimeError("Integer overflow");
    return ScriptValue::Integer(-a.integer);
  }
  return ScriptValue::Float(-ToFloat(a, fs));
}

// An unknown type gives a default-constructed ScriptValue.
ScriptValue InitialValue(std::string_view type) {
  if (IsIntegerType(type)) return ScriptValue::Integer(0);
  if (IsFloatType(type)) return ScriptValue::Float(0);
  if (IsStringType(type)) return ScriptValue::String("");
  if (type == "boolean") return ScriptValue::Boolean(false);
  if (IsDateType(type)) return ScriptValue::Date(0);
  return {};
}

// A date is converted with ToFloat, so "45000" reads as a day number while date-formatted text
// fails. An unknown type returns v unchanged.
ScriptValue ConvertTo(std::string_view type, const ScriptValue& v, const FormatSettings& fs) {
  if (IsIntegerType(type)) return ScriptValue::Integer(ToInteger(v, fs));
  if (IsFloatType(type)) return ScriptValue::Float(ToFloat(v, fs));
  if (IsStringType(type)) return ScriptValue::String(ToText(v, fs));
  if (type == "boolean") return ScriptValue::Boolean(ToBoolean(v));
  if (IsDateType(type)) return ScriptValue::Date(ToFloat(v, fs));
  return v;
}

}  // namespace quenlap::report::script
