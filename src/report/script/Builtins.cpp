// The run-time functions and constants a script can use.
#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdlib>

#include "report/script/InterpreterImpl.h"
#include "rtl/StrUtils.h"
#include "rtl/SysUtils.h"
#include "rtl/Utf8.h"

namespace quenlap::report::script {

namespace {

using T = ScriptValue::Type;

// Names that reach files, processes or the network: refused, whatever they are called on.
constexpr std::string_view kRefused[] = {"loadfromfile",
                                         "savetofile",
                                         "loadfromstream",
                                         "savetostream",
                                         "loadfromurl",
                                         "fileexists",
                                         "deletefile",
                                         "renamefile",
                                         "copyfile",
                                         "createdir",
                                         "removedir",
                                         "forcedirectories",
                                         "directoryexists",
                                         "createoleobject",
                                         "shellexecute",
                                         "winexec",
                                         "executeprocess",
                                         "exec",
                                         "tfilestream",
                                         "tinifile",
                                         "tregistry",
                                         "assignfile",
                                         "rewrite",
                                         "closefile",
                                         "tstringlist",
                                         "findfirst",
                                         "tidhttp",
                                         "thttpclient",
                                         "getenvironmentvariable"};

struct NamedConstant {
  std::string_view name;
  std::int64_t value;
};

// Colours as the designer stores them (0x00BBGGRR); enumerations by their ordinal, so that a set
// of them ([fsBold, fsItalic], [ftLeft, ftBottom]) is the bit mask the template holds.
constexpr NamedConstant kConstants[] = {
    {"clblack", 0x000000},
    {"clmaroon", 0x000080},
    {"clgreen", 0x008000},
    {"clolive", 0x008080},
    {"clnavy", 0x800000},
    {"clpurple", 0x800080},
    {"clteal", 0x808000},
    {"clgray", 0x808080},
    {"clgrey", 0x808080},
    {"clsilver", 0xC0C0C0},
    {"clred", 0x0000FF},
    {"cllime", 0x00FF00},
    {"clyellow", 0x00FFFF},
    {"clblue", 0xFF0000},
    {"clfuchsia", 0xFF00FF},
    {"claqua", 0xFFFF00},
    {"clwhite", 0xFFFFFF},
    {"clltgray", 0xC0C0C0},
    {"cldkgray", 0x808080},
    {"clmoneygreen", 0xC0DCC0},
    {"clskyblue", 0xF0CAA6},
    {"clcream", 0xF0FBFF},
    {"clmedgray", 0xA4A0A0},
    {"clnone", 0x1FFFFFFF},
    {"cltransparent", 0x1FFFFFFF},
    {"fsbold", 0},
    {"fsitalic", 1},
    {"fsunderline", 2},
    {"fsstrikeout", 3},
    {"ftleft", 0},
    {"ftright", 1},
    {"fttop", 2},
    {"ftbottom", 3},
    {"haleft", 0},
    {"haright", 1},
    {"hacenter", 2},
    {"hablock", 3},
    {"vatop", 0},
    {"vabottom", 1},
    {"vacenter", 2},
    {"rfreplaceall", 0},
    {"rfignorecase", 1},
    {"maxint", 2147483647},
};

std::size_t CharacterCount(std::string_view text) {
  std::size_t n = 0;
  for (std::size_t pos = 0; pos < text.size(); ++n) rtl::NextCharacter(text, pos);
  return n;
}

// The byte offset of the 1-based character `index` (the end when past it).
std::size_t ByteOffset(std::string_view text, std::int64_t index) {
  std::size_t pos = 0;
  for (std::int64_t i = 1; i < index && pos < text.size(); ++i) rtl::NextCharacter(text, pos);
  return pos;
}

// ASCII and the Latin-1 letters, which is what names on labels hold.
std::string ChangeCase(std::string_view text, bool upper) {
  std::string out;
  for (std::size_t pos = 0; pos < text.size();) {
    char32_t c = rtl::NextCharacter(text, pos);
    if (upper) {
      if ((c >= 'a' && c <= 'z') || (c >= 0xE0 && c <= 0xFE && c != 0xF7)) c -= 0x20;
    } else {
      if ((c >= 'A' && c <= 'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7)) c += 0x20;
    }
    rtl::AppendUtf8(out, c);
  }
  return out;
}

// Stops once the result is longer than `most`.
std::string Replace(const std::string& text, const std::string& from, const std::string& to,
                    bool all, bool ignoreCase, std::size_t most) {
  if (from.empty()) return text;
  const std::string hay = ignoreCase ? rtl::LowerAscii(text) : text;
  const std::string needle = ignoreCase ? rtl::LowerAscii(from) : from;
  std::string out;
  std::size_t pos = 0;
  for (;;) {
    const std::size_t at = hay.find(needle, pos);
    if (at == std::string::npos) break;
    out.append(text, pos, at - pos);
    out += to;
    pos = at + from.size();
    if (!all || out.size() > most) break;
  }
  out.append(text, pos, std::string::npos);
  return out;
}

}  // namespace

bool Interpreter::Impl::IsRefused(const std::string& lowerName) {
  for (std::string_view name : kRefused) {
    if (lowerName == name) return true;
  }
  return false;
}

std::optional<ScriptValue> Interpreter::Impl::Constant(const std::string& lowerName) const {
  if (lowerName == "true") return ScriptValue::Boolean(true);
  if (lowerName == "false") return ScriptValue::Boolean(false);
  if (lowerName == "null" || lowerName == "unassigned") return ScriptValue{};
  if (lowerName == "crlf") return ScriptValue::String("\r\n");
  for (const NamedConstant& c : kConstants) {
    if (lowerName == c.name) return ScriptValue::Integer(c.value);
  }
  return std::nullopt;
}

std::optional<ScriptValue> Interpreter::Impl::CallBuiltin(const std::string& f, const Expr& call,
                                                          std::size_t firstArg) {
  const std::size_t n = call.args.size() > firstArg ? call.args.size() - firstArg : 0;
  auto arity = [&](std::size_t min, std::size_t max) {
    if (n < min || n > max) {
      throw RuntimeError("Wrong number of arguments for " + f + ": " + std::to_string(n) +
                         " given");
    }
  };
  auto arg = [&](std::size_t i) { return Eval(*call.args[firstArg + i]); };
  auto text = [&](std::size_t i) { return ToText(arg(i), fs_); };
  auto integer = [&](std::size_t i) { return ToInteger(arg(i), fs_); };
  auto real = [&](std::size_t i) { return ToFloat(arg(i), fs_); };
  auto str = [](std::string s) { return ScriptValue::String(std::move(s)); };

  if (f == "iif") {
    arity(3, 3);
    // Both branches are evaluated, as the designer's IIF does.
    const bool c = ToBoolean(arg(0));
    ScriptValue a = arg(1), b = arg(2);
    return c ? a : b;
  }
  if (f == "trim" || f == "trimleft" || f == "trimright") {
    arity(1, 1);
    std::string s = text(0);
    std::size_t b = 0, e = s.size();
    if (f != "trimright") {
      while (b < e && static_cast<unsigned char>(s[b]) <= 32) ++b;
    }
    if (f != "trimleft") {
      while (e > b && static_cast<unsigned char>(s[e - 1]) <= 32) --e;
    }
    return str(s.substr(b, e - b));
  }
  if (f == "copy") {
    arity(3, 3);
    const std::string s = text(0);
    const std::int64_t index = std::max<std::int64_t>(integer(1), 1);
    const std::int64_t count = integer(2);
    if (count <= 0) return str("");
    return str(rtl::Copy(s, static_cast<std::size_t>(index), static_cast<std::size_t>(count)));
  }
  if (f == "length") {
    arity(1, 1);
    return ScriptValue::Integer(static_cast<std::int64_t>(CharacterCount(text(0))));
  }
  if (f == "pos") {
    arity(2, 2);
    const std::string sub = text(0), s = text(1);
    const std::size_t at = sub.empty() ? std::string::npos : s.find(sub);
    if (at == std::string::npos) return ScriptValue::Integer(0);
    return ScriptValue::Integer(static_cast<std::int64_t>(CharacterCount(s.substr(0, at))) + 1);
  }
  if (f == "inc" || f == "dec") {
    arity(1, 2);
    ScriptValue& v = Variable(*call.args[firstArg]);
    const std::int64_t by = n == 2 ? integer(1) : 1;
    v = ApplyBinary(f == "inc" ? "+" : "-", v, ScriptValue::Integer(by), fs_);
    return ScriptValue{};
  }
  if (f == "inttostr") {
    arity(1, 1);
    return str(std::to_string(integer(0)));
  }
  if (f == "strtoint" || f == "strtointdef") {
    arity(f == "strtoint" ? 1 : 2, f == "strtoint" ? 1 : 2);
    const std::string s = text(0);
    if (const auto i = rtl::TryStrToInt(s)) return ScriptValue::Integer(*i);
    if (f == "strtointdef") return ScriptValue::Integer(integer(1));
    throw RuntimeError("'" + s + "' is not a valid integer value");
  }
  if (f == "floattostr") {
    arity(1, 1);
    return str(FloatToStr(real(0), fs_));
  }
  if (f == "strtofloat") {
    arity(1, 1);
    const std::string s = text(0);
    if (const auto x = TextToFloat(s, fs_)) return ScriptValue::Float(*x);
    throw RuntimeError("'" + s + "' is not a valid floating point value");
  }
  if (f == "formatfloat") {
    arity(2, 2);
    const std::string pattern = text(0);
    return str(FormatFloat(pattern, real(1), fs_));
  }
  if (f == "formatdatetime") {
    arity(2, 2);
    const std::string pattern = text(0);
    return str(FormatDateTime(pattern, real(1), fs_));
  }
  if (f == "datetostr" || f == "timetostr" || f == "datetimetostr") {
    arity(1, 1);
    const double d = real(0);
    return str(FormatDateTime(f == "datetostr"   ? fs_.shortDateFormat
                              : f == "timetostr" ? fs_.longTimeFormat
                                                 : std::string("c"),
                              d, fs_));
  }
  if (f == "date" || f == "now" || f == "time") {
    arity(0, 0);
    const double now = host_.Now();
    return ScriptValue::Date(f == "now"    ? now
                             : f == "date" ? std::floor(now)
                                           : now - std::floor(now));
  }
  if (f == "uppercase" || f == "lowercase" || f == "ansiuppercase" || f == "ansilowercase") {
    arity(1, 1);
    return str(ChangeCase(text(0), f.find("upper") != std::string::npos));
  }
  if (f == "round" || f == "trunc" || f == "int" || f == "frac" || f == "abs") {
    arity(1, 1);
    const ScriptValue v = arg(0);
    if (f == "abs" && v.Is(T::Integer)) {
      if (v.integer == INT64_MIN) throw RuntimeError("Integer overflow");
      return ScriptValue::Integer(v.integer < 0 ? -v.integer : v.integer);
    }
    const double x = ToFloat(v, fs_);
    if (f == "frac") return ScriptValue::Float(x - std::trunc(x));
    if (f == "int") return ScriptValue::Float(std::trunc(x));
    if (f == "abs") return ScriptValue::Float(std::fabs(x));
    // Round halves to even, as Pascal's Round does.
    const double r = f == "round" ? std::nearbyint(x) : std::trunc(x);
    if (!(std::fabs(r) < 9.2e18)) throw RuntimeError("Integer overflow");
    return ScriptValue::Integer(static_cast<std::int64_t>(r));
  }
  if (f == "chr") {
    arity(1, 1);
    const std::int64_t code = integer(0);
    if (code < 0 || code > 0x10FFFF) throw RuntimeError("Character code out of range");
    std::string s;
    rtl::AppendUtf8(s, static_cast<char32_t>(code));
    return str(s);
  }
  if (f == "ord") {
    arity(1, 1);
    const ScriptValue v = arg(0);
    if (v.Is(T::String)) {
      if (v.text.empty()) throw RuntimeError("Ord of an empty string");
      std::size_t pos = 0;
      return ScriptValue::Integer(rtl::NextCharacter(v.text, pos));
    }
    return ScriptValue::Integer(ToInteger(v, fs_));
  }
  if (f == "delete") {
    arity(3, 3);
    ScriptValue& v = Variable(*call.args[firstArg]);
    const std::int64_t index = integer(1), count = integer(2);
    std::string s = ToText(v, fs_);
    if (index >= 1 && count > 0) {
      const std::size_t from = ByteOffset(s, index);
      const std::size_t to = ByteOffset(s, index + std::min<std::int64_t>(count, 1 << 30));
      s.erase(from, to - from);
    }
    v = str(std::move(s));
    return ScriptValue{};
  }
  if (f == "insert") {
    arity(3, 3);
    const std::string sub = text(0);
    ScriptValue& v = Variable(*call.args[firstArg + 1]);
    std::string s = ToText(v, fs_);
    s.insert(ByteOffset(s, std::max<std::int64_t>(integer(2), 1)), sub);
    Charge(s.size());
    v = str(std::move(s));
    return ScriptValue{};
  }
  if (f == "stringreplace") {
    arity(3, 4);
    const std::string s = text(0), from = text(1), to = text(2);
    const ScriptValue flags = n == 4 ? arg(3) : ScriptValue::EmptySet();
    if (!flags.Is(T::Set)) throw RuntimeError("StringReplace needs a set of flags");
    // A text past the budget stops the script when it is charged, as the call's value.
    return str(Replace(s, from, to, flags.HasElement(0), flags.HasElement(1),
                       limits_.textBytes - textBytes_));
  }
  if (f == "vartostr") {
    arity(1, 1);
    return str(text(0));
  }
  if (f == "varisnull") {
    arity(1, 1);
    return ScriptValue::Boolean(arg(0).Is(T::Null));
  }
  if (f == "comparetext" || f == "sametext") {
    arity(2, 2);
    const std::string a = rtl::LowerAscii(text(0)), b = rtl::LowerAscii(text(1));
    if (f == "sametext") return ScriptValue::Boolean(a == b);
    return ScriptValue::Integer(a < b ? -1 : a == b ? 0 : 1);
  }
  if (f == "quotedstr") {
    arity(1, 1);
    return str("'" + rtl::ReplaceAll(text(0), "'", "''") + "'");
  }
  if (f == "max" || f == "min") {
    arity(2, 2);
    const ScriptValue a = arg(0), b = arg(1);
    const bool less = ToBoolean(ApplyBinary("<", a, b, fs_));
    return (f == "max") == less ? b : a;
  }
  if (f == "format") {
    arity(2, 2);
    const std::string pattern = text(0);
    // The arguments are an open array: [a, b, c].
    const Expr& list = *call.args[firstArg + 1];
    if (list.kind != Expr::Kind::SetOf) throw RuntimeError("Format needs its arguments in [ ]");
    std::vector<ScriptValue> values;
    for (const ExprPtr& item : list.args) values.push_back(Eval(*item));
    std::string out;
    std::size_t next = 0;
    for (std::size_t i = 0; i < pattern.size() && !PastBudget(out.size()); ++i) {
      if (pattern[i] != '%') {
        out += pattern[i];
        continue;
      }
      std::size_t j = i + 1;
      while (j < pattern.size() &&
             std::string_view("-0123456789.").find(pattern[j]) != std::string_view::npos)
        ++j;
      if (j >= pattern.size()) throw RuntimeError("Format '" + pattern + "' is invalid");
      const char type = static_cast<char>(pattern[j] | 0x20);
      if (pattern[j] == '%') {
        out += '%';
        i = j;
        continue;
      }
      if (next >= values.size())
        throw RuntimeError("Format '" + pattern + "' has too few arguments");
      const ScriptValue& v = values[next++];
      const std::string spec = pattern.substr(i, j - i + 1);
      if (type == 's') {
        std::string s = ToText(v, fs_);
        const std::size_t dot = spec.find('.');
        int width = 0;
        for (std::size_t k = spec[1] == '-' ? 2 : 1;
             k < spec.size() && std::isdigit(static_cast<unsigned char>(spec[k])); ++k) {
          width = std::min(width * 10 + (spec[k] - '0'), 1000);
        }
        if (dot != std::string::npos)
          s = rtl::Copy(s, 1, static_cast<std::size_t>(std::atoi(spec.c_str() + dot + 1)));
        const std::size_t len = CharacterCount(s);
        if (static_cast<std::size_t>(width) > len) {
          const std::string pad(static_cast<std::size_t>(width) - len, ' ');
          s = spec[1] == '-' ? s + pad : pad + s;
        }
        out += s;
      } else if (type == 'x') {
        char buffer[32];
        const auto r = std::to_chars(buffer, buffer + sizeof buffer,
                                     static_cast<std::uint64_t>(ToInteger(v, fs_)), 16);
        std::string hex(buffer, r.ptr);
        for (char& c : hex) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        out += hex;
      } else if (std::string_view("dfnmge").find(type) != std::string_view::npos) {
        out += FormatNumber(spec, ToFloat(v, fs_), fs_);
      } else {
        throw RuntimeError("Format '" + pattern + "' is invalid");
      }
      i = j;
    }
    return str(out);
  }
  if (f == "set") {
    arity(2, 2);
    const ScriptValue name = str(text(0));
    if (!host_.Set("Report.Variables", &name, arg(1))) throw Unsupported{"Set"};
    return ScriptValue{};
  }
  if (f == "get") {
    arity(1, 1);
    const ScriptValue name = str(text(0));
    if (auto v = host_.Get("Report.Variables", &name)) return *v;
    return ScriptValue{};
  }
  if (f == "showmessage") {
    arity(1, 1);
    host_.ShowMessage(text(0));
    return ScriptValue{};
  }
  return std::nullopt;
}

}  // namespace quenlap::report::script
