// The run-time functions and constants a script can use.
#include "report/script/Builtins.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdlib>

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
                                         "getenvironmentvariable",
                                         "filelink"};

// Functions, constants and classes of the script language's library that we do not run: a
// script that uses one uses a feature we lack, where another undeclared name is a variable the
// program that owns the template adds at run time.
constexpr std::string_view kLacking[] = {
    // Arithmetic.
    "sqrt", "sqr", "sin", "cos", "tan", "arctan", "exp", "ln", "log10", "power", "pi", "random",
    "randomize", "ceil", "floor", "odd", "roundto", "simpleroundto",
    // Conversions and texts.
    "strtodate", "strtotime", "strtodatetime", "strtodatedef", "strtoint64", "strtoint64def",
    "strtofloatdef", "strtocurr", "currtostr", "inttohex", "floattostrf", "formatcurr", "strtobool",
    "booltostr", "validint", "validfloat", "validdate", "namecase", "stringofchar", "dupestring",
    "leftstr", "rightstr", "midstr", "ansileftstr", "ansirightstr", "ansimidstr", "ansipos",
    "posex", "reversestring", "replacestr", "ansireplacestr", "comparestr", "ansicomparetext",
    "ansicomparestr", "ansisametext", "samestr", "containstext", "containsstr", "startstext",
    "endstext", "startsstr", "endsstr", "ansicontainstext", "ansistartstext", "ansiendstext",
    "wraptext", "isdelimiter", "lastdelimiter", "upcase", "concat", "numtowords", "vartype",
    "varisempty", "vararraycreate", "vararrayhighbound", "vararraylowbound", "varastype",
    "varisarray", "vartostrdef", "assigned", "sizeof", "raiseexception", "inputquery", "inputbox",
    "messagedlg", "soundex",
    // Dates.
    "incmonth", "incday", "incyear", "incweek", "inchour", "incminute", "incsecond", "daysbetween",
    "weeksbetween", "monthsbetween", "yearsbetween", "hoursbetween", "minutesbetween",
    "secondsbetween", "startofthemonth", "endofthemonth", "startoftheyear", "endoftheyear",
    "startoftheweek", "endoftheweek", "weekof", "weekoftheyear", "dayoftheyear", "recodedate",
    "recodetime", "isvaliddate",
    // The chart series kinds.
    "csbar", "cshorizbar", "cspie", "csline", "csarea", "cspoint", "csfastline",
    // The report's own objects, classes of its parts and of the language.
    "engine", "report", "tobject", "tcomponent", "tlist", "tstrings", "tdataset", "tfield",
    "tdatetime", "tfont", "tpicture", "tbitmap", "tquery", "tadoquery"};

// Names are stored in lower case, because Constant compares them with an already lowered name; the
// signed 64-bit value also holds the negative system colour codes.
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
    // System colours as the designer stores them: the high byte set, the low one Windows' index.
    {"clscrollbar", -0x1000000 + 0},
    {"clbackground", -0x1000000 + 1},
    {"clactivecaption", -0x1000000 + 2},
    {"clinactivecaption", -0x1000000 + 3},
    {"clmenu", -0x1000000 + 4},
    {"clwindow", -0x1000000 + 5},
    {"clwindowframe", -0x1000000 + 6},
    {"clmenutext", -0x1000000 + 7},
    {"clwindowtext", -0x1000000 + 8},
    {"clcaptiontext", -0x1000000 + 9},
    {"clactiveborder", -0x1000000 + 10},
    {"clinactiveborder", -0x1000000 + 11},
    {"clappworkspace", -0x1000000 + 12},
    {"clhighlight", -0x1000000 + 13},
    {"clhighlighttext", -0x1000000 + 14},
    {"clbtnface", -0x1000000 + 15},
    {"clbtnshadow", -0x1000000 + 16},
    {"clgraytext", -0x1000000 + 17},
    {"clbtntext", -0x1000000 + 18},
    {"clinactivecaptiontext", -0x1000000 + 19},
    {"clbtnhighlight", -0x1000000 + 20},
    {"cl3ddkshadow", -0x1000000 + 21},
    {"cl3dlight", -0x1000000 + 22},
    {"clinfotext", -0x1000000 + 23},
    {"clinfobk", -0x1000000 + 24},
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
    {"fktext", 0},
    {"fknumeric", 1},
    {"fkdatetime", 2},
    {"fkboolean", 3},
    {"rfreplaceall", 0},
    {"rfignorecase", 1},
    {"maxint", 2147483647},
};

// The byte offset of the 1-based character `index` (the end when past it).
std::size_t ByteOffset(std::string_view text, std::int64_t index) {
  // Walks characters from the start: in "añb", index 3 falls after a (1 byte) and ñ (2 bytes), at
  // byte 3. An index of 1 or less gives 0.
  std::size_t pos = 0;
  for (std::int64_t i = 1; i < index && pos < text.size(); ++i) rtl::NextCharacter(text, pos);
  return pos;
}

// ASCII and the Latin-1 letters, which is what names on labels hold.
std::string ChangeCase(std::string_view text, bool upper) {
  // Shifts by 0x20 inside the ASCII letters and the Latin-1 letter ranges, so é (0xE9) becomes É
  // (0xC9). × (0xD7) and ÷ (0xF7) sit inside those ranges and are skipped, and every other
  // character passes through unchanged.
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
  // An empty search text would match everywhere, so the text comes back unchanged. The search runs
  // on the lowered copies, while the pieces are copied from the original text: "Ab ab" with from
  // "AB", to "x", all and ignoring case gives "x x".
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
    // The limit is checked only after a replacement, and the rest of the text is still appended,
    // so the result can end longer than `most`.
    if (!all || out.size() > most) break;
  }
  out.append(text, pos, std::string::npos);
  return out;
}

ScriptValue Str(std::string s) {
  return ScriptValue::String(std::move(s));
}

ScriptValue Iif(const BuiltinCall& c) {
  // Both branches are evaluated, as the designer's IIF does.
  const bool condition = ToBoolean(c.Arg(0));
  ScriptValue a = c.Arg(1), b = c.Arg(2);
  return condition ? a : b;
}

ScriptValue TrimFunction(const BuiltinCall& c) {
  std::string s = c.Text(0);
  std::size_t b = 0, e = s.size();
  // Characters with codes up to 32, space and control characters alike, are trimmed; trimright
  // skips the left end and trimleft the right.
  if (c.name != "trimright") {
    while (b < e && static_cast<unsigned char>(s[b]) <= 32) ++b;
  }
  if (c.name != "trimleft") {
    while (e > b && static_cast<unsigned char>(s[e - 1]) <= 32) --e;
  }
  return Str(s.substr(b, e - b));
}

ScriptValue CopyFunction(const BuiltinCall& c) {
  const std::string s = c.Text(0);
  // A start below 1 counts as 1; a count of 0 or less gives empty text before rtl::Copy is
  // reached.
  const std::int64_t index = std::max<std::int64_t>(c.Integer(1), 1);
  const std::int64_t count = c.Integer(2);
  if (count <= 0) return Str("");
  return Str(rtl::Copy(s, static_cast<std::size_t>(index), static_cast<std::size_t>(count)));
}

ScriptValue Pos(const BuiltinCall& c) {
  const std::string sub = c.Text(0), s = c.Text(1);
  // An empty search text gives 0. The byte offset found is turned into a character position:
  // Pos('b', 'ñb') finds byte 2, with one character before it, and answers 2.
  const std::size_t at = sub.empty() ? std::string::npos : s.find(sub);
  if (at == std::string::npos) return ScriptValue::Integer(0);
  return ScriptValue::Integer(static_cast<std::int64_t>(CharacterCount(s.substr(0, at))) + 1);
}

ScriptValue IncDec(const BuiltinCall& c) {
  // The step defaults to 1 and goes through ApplyBinary, so the variable changes by the same rules
  // as v + by or v - by; the call itself yields Null.
  const std::int64_t by = c.count == 2 ? c.Integer(1) : 1;
  ScriptValue& v = c.Variable(0);
  v = ApplyBinary(c.name == "inc" ? "+" : "-", v, ScriptValue::Integer(by), c.in.fs_);
  return ScriptValue{};
}

ScriptValue IntToStr(const BuiltinCall& c) {
  return Str(std::to_string(c.Integer(0)));
}

ScriptValue StrToInt(const BuiltinCall& c) {
  const std::string s = c.Text(0);
  if (const auto i = rtl::TryStrToInt(s)) return ScriptValue::Integer(*i);
  // StrToIntDef answers its second argument for text that is not an integer; StrToInt raises an
  // error instead.
  if (c.name == "strtointdef") return ScriptValue::Integer(c.Integer(1));
  throw RuntimeError("'" + s + "' is not a valid integer value");
}

ScriptValue FloatToStrFunction(const BuiltinCall& c) {
  return Str(FloatToStr(c.Real(0), c.in.fs_));
}

ScriptValue StrToFloat(const BuiltinCall& c) {
  const std::string s = c.Text(0);
  if (const auto x = TextToFloat(s, c.in.fs_)) return ScriptValue::Float(*x);
  throw RuntimeError("'" + s + "' is not a valid floating point value");
}

ScriptValue FormatFloatFunction(const BuiltinCall& c) {
  const std::string pattern = c.Text(0);
  return Str(FormatFloat(pattern, c.Real(1), c.in.fs_));
}

ScriptValue FormatDateTimeFunction(const BuiltinCall& c) {
  const std::string pattern = c.Text(0);
  return Str(FormatDateTime(pattern, c.Real(1), c.in.fs_));
}

ScriptValue DateTimeToStr(const BuiltinCall& c) {
  const FormatSettings& fs = c.in.fs_;
  const double d = c.Real(0);
  // DateTimeToStr uses the pattern "c"; the other two take the short date or long time format of
  // the settings.
  return Str(FormatDateTime(c.name == "datetostr"   ? fs.shortDateFormat
                            : c.name == "timetostr" ? fs.longTimeFormat
                                                    : std::string("c"),
                            d, fs));
}

ScriptValue NowFunction(const BuiltinCall& c) {
  const double now = c.in.host_.Now();
  // Date keeps the whole day and Time the fraction, both from a single reading of the host's
  // clock.
  return ScriptValue::Date(c.name == "now"    ? now
                           : c.name == "date" ? std::floor(now)
                                              : now - std::floor(now));
}

ScriptValue CaseFunction(const BuiltinCall& c) {
  // Any name containing upper converts up, so AnsiUpperCase behaves like UpperCase.
  return Str(ChangeCase(c.Text(0), c.name.find("upper") != std::string::npos));
}

ScriptValue Rounding(const BuiltinCall& c) {
  const std::string& f = c.name;
  const ScriptValue v = c.Arg(0);
  // An integer's Abs stays an integer. INT64_MIN has no positive counterpart in 64 bits, hence the
  // error.
  if (f == "abs" && v.Is(T::Integer)) {
    if (v.integer == INT64_MIN) throw RuntimeError("Integer overflow");
    return ScriptValue::Integer(v.integer < 0 ? -v.integer : v.integer);
  }
  const double x = ToFloat(v, c.in.fs_);
  // Frac, Int and the float Abs answer floats; only Round and Trunc are turned into integers.
  if (f == "frac") return ScriptValue::Float(x - std::trunc(x));
  if (f == "int") return ScriptValue::Float(std::trunc(x));
  if (f == "abs") return ScriptValue::Float(std::fabs(x));
  // Round halves to even, as Pascal's Round does.
  const double r = f == "round" ? std::nearbyint(x) : std::trunc(x);
  // The bound lies just under 2^63 (about 9.22e18), so the cast cannot overflow, and NaN fails the
  // comparison and gives the same error. Under the default rounding mode Round(2.5) is 2 and
  // Round(3.5) is 4.
  if (!(std::fabs(r) < 9.2e18)) throw RuntimeError("Integer overflow");
  return ScriptValue::Integer(static_cast<std::int64_t>(r));
}

ScriptValue Chr(const BuiltinCall& c) {
  const std::int64_t code = c.Integer(0);
  // Any code point up to 0x10FFFF is encoded as UTF-8: Chr(233) gives é as two bytes.
  if (code < 0 || code > 0x10FFFF) throw RuntimeError("Character code out of range");
  std::string s;
  rtl::AppendUtf8(s, static_cast<char32_t>(code));
  return Str(s);
}

ScriptValue Ord(const BuiltinCall& c) {
  const ScriptValue v = c.Arg(0);
  // A string answers the code of its first character, not its first byte: Ord('é') is 233.
  if (v.Is(T::String)) {
    if (v.text.empty()) throw RuntimeError("Ord of an empty string");
    std::size_t pos = 0;
    return ScriptValue::Integer(rtl::NextCharacter(v.text, pos));
  }
  return ScriptValue::Integer(ToInteger(v, c.in.fs_));
}

ScriptValue Delete(const BuiltinCall& c) {
  const std::int64_t index = c.Integer(1), count = c.Integer(2);
  ScriptValue& v = c.Variable(0);
  std::string s = ToText(v, c.in.fs_);
  // An index below 1 or a count of 0 or less leaves the text as it is, though the variable still
  // ends up holding a string.
  if (index >= 1 && count > 0) {
    const std::size_t from = ByteOffset(s, index);
    // The count is capped at 2^30 so index + count cannot overflow. An end past the text gives the
    // text's end, so Delete(s, 3, 100) cuts from the third character on.
    const std::size_t to = ByteOffset(s, index + std::min<std::int64_t>(count, 1 << 30));
    s.erase(from, to - from);
  }
  v = Str(std::move(s));
  return ScriptValue{};
}

ScriptValue Insert(const BuiltinCall& c) {
  const std::string sub = c.Text(0);
  const std::int64_t index = c.Integer(2);
  ScriptValue& v = c.Variable(1);
  std::string s = ToText(v, c.in.fs_);
  // An index below 1 inserts at the front; one past the length appends.
  s.insert(ByteOffset(s, std::max<std::int64_t>(index, 1)), sub);
  // The grown text is charged against the budget before it is stored.
  c.in.Charge(s.size());
  v = Str(std::move(s));
  return ScriptValue{};
}

ScriptValue StringReplace(const BuiltinCall& c) {
  const std::string s = c.Text(0), from = c.Text(1), to = c.Text(2);
  // Without a fourth argument the flags are empty, so only the first match is replaced and case
  // counts. Element 0 asks for every match and element 1 ignores case, the ordinals of
  // rfReplaceAll and rfIgnoreCase in kConstants.
  const ScriptValue flags = c.count == 4 ? c.Arg(3) : ScriptValue::EmptySet();
  if (!flags.Is(T::Set)) throw RuntimeError("StringReplace needs a set of flags");
  // A text past the budget stops the script when it is charged, as the call's value.
  return Str(Replace(s, from, to, flags.HasElement(0), flags.HasElement(1),
                     c.in.limits_.textBytes - c.in.textBytes_));
}

ScriptValue VarToStr(const BuiltinCall& c) {
  return Str(c.Text(0));
}

ScriptValue VarIsNull(const BuiltinCall& c) {
  return ScriptValue::Boolean(c.Arg(0).Is(T::Null));
}

ScriptValue CompareText(const BuiltinCall& c) {
  // Case is folded for ASCII only, then the bytes compare: CompareText('abc', 'ABD') is -1, and
  // SameText('x', 'X') is true.
  const std::string a = rtl::LowerAscii(c.Text(0)), b = rtl::LowerAscii(c.Text(1));
  if (c.name == "sametext") return ScriptValue::Boolean(a == b);
  return ScriptValue::Integer(a < b ? -1 : a == b ? 0 : 1);
}

ScriptValue QuotedStr(const BuiltinCall& c) {
  // Each quote is doubled and the whole text wrapped: it's becomes 'it''s'.
  return Str("'" + rtl::ReplaceAll(c.Text(0), "'", "''") + "'");
}

// SUM, COUNT and AVG over a data band's rows: what the report gathered for this call.
ScriptValue AggregateFunction(const BuiltinCall& c) {
  // The host answers from what it gathered for this very call. When it has nothing, the error
  // names the function in capitals; COUNT's band is its first argument, SUM's and AVG's the
  // second.
  if (auto v = c.in.host_.Aggregate(c.call)) return *v;
  std::string name = c.name;
  for (char& ch : name) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  throw RuntimeError(name + " names no data band of the report as its " +
                     (c.name == "count" ? "argument" : "second argument"));
}

// Of two values, or, when the second names a data band, over its rows as the report gathered.
ScriptValue MinMax(const BuiltinCall& c) {
  // The host is asked first, for the form that names a band.
  if (auto v = c.in.host_.Aggregate(c.call)) return *v;
  const ScriptValue a = c.Arg(0), b = c.Arg(1);
  const bool less = ToBoolean(ApplyBinary("<", a, b, c.in.fs_));
  // Max(3, 5): 3 < 5, so true == true picks 5, and Min picks 3. With equal values Max answers the
  // first and Min the second.
  return (c.name == "max") == less ? b : a;
}

// One %s item of Format: cut at its precision, padded to its width.
std::string FormatText(const std::string& item, std::string s) {
  // For "%-10.3s" the '-' is skipped, and the width reads 10 and stops at the dot. The text is cut
  // to 3 characters and padded on the right to 10; without '-' the padding goes on the left. Each
  // digit step caps the width at 1000.
  const std::size_t dot = item.find('.');
  int width = 0;
  for (std::size_t k = item[1] == '-' ? 2 : 1;
       k < item.size() && std::isdigit(static_cast<unsigned char>(item[k])); ++k) {
    width = std::min(width * 10 + (item[k] - '0'), 1000);
  }
  if (dot != std::string::npos)
    s = rtl::Copy(s, 1, static_cast<std::size_t>(std::atoi(item.c_str() + dot + 1)));
  const std::size_t len = CharacterCount(s);
  if (static_cast<std::size_t>(width) > len) {
    const std::string pad(static_cast<std::size_t>(width) - len, ' ');
    s = item[1] == '-' ? s + pad : pad + s;
  }
  return s;
}

ScriptValue Format(const BuiltinCall& c) {
  const FormatSettings& fs = c.in.fs_;
  const std::string pattern = c.Text(0);
  // The arguments are an open array: [a, b, c].
  const Expr& list = *c.call.args[c.firstArg + 1];
  // The second argument must be written as a bracketed list; each element is evaluated once,
  // before the pattern is read.
  if (list.kind != Expr::Kind::SetOf) throw RuntimeError("Format needs its arguments in [ ]");
  std::vector<ScriptValue> values;
  for (const ExprPtr& item : list.args) values.push_back(c.in.Eval(*item));
  std::string out;
  std::size_t next = 0;
  // Output stops once it is past the budget, leaving the rest of the pattern unread.
  for (std::size_t i = 0; i < pattern.size() && !c.in.PastBudget(out.size()); ++i) {
    if (pattern[i] != '%') {
      out += pattern[i];
      continue;
    }
    std::size_t j = i + 1;
    // An item is % followed by any of -, digits and . and then one letter, taken without regard to
    // case, as in %-8.2f, %5d or %S.
    while (j < pattern.size() &&
           std::string_view("-0123456789.").find(pattern[j]) != std::string_view::npos)
      ++j;
    if (j >= pattern.size()) throw RuntimeError("Format '" + pattern + "' is invalid");
    const char type = static_cast<char>(pattern[j] | 0x20);
    // %% writes a single % and takes no argument.
    if (pattern[j] == '%') {
      out += '%';
      i = j;
      continue;
    }
    // Each item takes the next value in order; values still unused at the end are ignored.
    if (next >= values.size()) throw RuntimeError("Format '" + pattern + "' has too few arguments");
    const ScriptValue& v = values[next++];
    const std::string item = pattern.substr(i, j - i + 1);
    if (type == 's') {
      out += FormatText(item, ToText(v, fs));
    } else if (type == 'x') {
      char buffer[32];
      // The value's bits as an unsigned 64-bit number in capital hex, with width and precision
      // ignored: -1 gives FFFFFFFFFFFFFFFF and 255 gives FF.
      const auto r = std::to_chars(buffer, buffer + sizeof buffer,
                                   static_cast<std::uint64_t>(ToInteger(v, fs)), 16);
      std::string hex(buffer, r.ptr);
      for (char& ch : hex) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
      out += hex;
    } else if (std::string_view("dfnmge").find(type) != std::string_view::npos) {
      // The numeric kinds go to FormatNumber with the whole item, flags included.
      out += FormatNumber(item, ToFloat(v, fs), fs);
    } else {
      throw RuntimeError("Format '" + pattern + "' is invalid");
    }
    i = j;
  }
  return Str(out);
}

// Set and Get: the report's variables by name.
ScriptValue SetVariable(const BuiltinCall& c) {
  const ScriptValue name = Str(c.Text(0));
  // The name is the index into Report.Variables. A host that refuses the assignment makes the call
  // unsupported rather than a run-time error.
  if (!c.in.host_.Set("Report.Variables", &name, c.Arg(1))) throw Unsupported{"Set"};
  return ScriptValue{};
}

ScriptValue GetVariable(const BuiltinCall& c) {
  const ScriptValue name = Str(c.Text(0));
  // A variable the host does not have reads as Null.
  if (auto v = c.in.host_.Get("Report.Variables", &name)) return *v;
  return ScriptValue{};
}

ScriptValue ShowMessage(const BuiltinCall& c) {
  c.in.host_.ShowMessage(c.Text(0));
  return ScriptValue{};
}

// Each entry gives the lower-case name, the fewest and most arguments, and the function; several
// names share one function, which tells them apart by c.name.
constexpr Builtin kBuiltins[] = {
    {"iif", 3, 3, Iif},
    {"trim", 1, 1, TrimFunction},
    {"trimleft", 1, 1, TrimFunction},
    {"trimright", 1, 1, TrimFunction},
    {"copy", 3, 3, CopyFunction},
    {"length", 1, 1, LengthFunction},
    {"high", 1, 1, HighLow},
    {"low", 1, 1, HighLow},
    {"setlength", 2, 4, SetLength},
    {"include", 2, 2, IncludeExclude},
    {"exclude", 2, 2, IncludeExclude},
    {"succ", 1, 1, SuccPred},
    {"pred", 1, 1, SuccPred},
    {"exceptionmessage", 0, 0, ExceptionMessage},
    {"formatmasktext", 2, 2, FormatMaskTextFunction},
    {"pos", 2, 2, Pos},
    {"inc", 1, 2, IncDec},
    {"dec", 1, 2, IncDec},
    {"inttostr", 1, 1, IntToStr},
    {"strtoint", 1, 1, StrToInt},
    {"strtointdef", 2, 2, StrToInt},
    {"floattostr", 1, 1, FloatToStrFunction},
    {"strtofloat", 1, 1, StrToFloat},
    {"formatfloat", 2, 2, FormatFloatFunction},
    {"formatdatetime", 2, 2, FormatDateTimeFunction},
    {"datetostr", 1, 1, DateTimeToStr},
    {"timetostr", 1, 1, DateTimeToStr},
    {"datetimetostr", 1, 1, DateTimeToStr},
    {"date", 0, 0, NowFunction},
    {"now", 0, 0, NowFunction},
    {"time", 0, 0, NowFunction},
    {"uppercase", 1, 1, CaseFunction},
    {"lowercase", 1, 1, CaseFunction},
    {"ansiuppercase", 1, 1, CaseFunction},
    {"ansilowercase", 1, 1, CaseFunction},
    {"round", 1, 1, Rounding},
    {"trunc", 1, 1, Rounding},
    {"int", 1, 1, Rounding},
    {"frac", 1, 1, Rounding},
    {"abs", 1, 1, Rounding},
    {"chr", 1, 1, Chr},
    {"ord", 1, 1, Ord},
    {"delete", 3, 3, Delete},
    {"insert", 3, 3, Insert},
    {"stringreplace", 3, 4, StringReplace},
    {"vartostr", 1, 1, VarToStr},
    {"varisnull", 1, 1, VarIsNull},
    {"comparetext", 2, 2, CompareText},
    {"sametext", 2, 2, CompareText},
    {"quotedstr", 1, 1, QuotedStr},
    {"sum", 2, 3, AggregateFunction},
    {"count", 1, 2, AggregateFunction},
    {"avg", 2, 3, AggregateFunction},
    {"max", 2, 2, MinMax},
    {"min", 2, 2, MinMax},
    {"format", 2, 2, Format},
    {"set", 2, 2, SetVariable},
    {"get", 1, 1, GetVariable},
    {"showmessage", 1, 1, ShowMessage},
    {"yearof", 1, 1, DatePart},
    {"monthof", 1, 1, DatePart},
    {"dayof", 1, 1, DatePart},
    {"hourof", 1, 1, DatePart},
    {"minuteof", 1, 1, DatePart},
    {"secondof", 1, 1, DatePart},
    {"dayofweek", 1, 1, DatePart},
    {"dayoftheweek", 1, 1, DatePart},
    {"daysinmonth", 1, 2, DaysInMonth},
    {"daysinamonth", 2, 2, DaysInMonth},
    {"isleapyear", 1, 1, IsLeapYear},
    {"encodedate", 3, 3, EncodeDate},
    {"encodetime", 4, 4, EncodeTime},
    {"decodedate", 4, 4, DecodeDate},
    {"decodetime", 5, 5, DecodeDate},
};

}  // namespace

bool Interpreter::Impl::IsRefused(const std::string& lowerName) {
  for (std::string_view name : kRefused) {
    // Only an exact match of the already lowered name counts.
    if (lowerName == name) return true;
  }
  return false;
}

bool Interpreter::Impl::IsLibraryName(const std::string& lowerName) {
  // These names belong to the language rather than being variables the program adds: any tfrx
  // class, what kLacking lists and every built-in function.
  if (lowerName.starts_with("tfrx")) return true;  // a class of the report's components
  return std::find(std::begin(kLacking), std::end(kLacking), lowerName) != std::end(kLacking) ||
         std::any_of(std::begin(kBuiltins), std::end(kBuiltins),
                     [&](const Builtin& b) { return b.name == lowerName; });
}

std::optional<ScriptValue> Interpreter::Impl::Constant(const std::string& lowerName) const {
  // Fixed words come first, then kConstants. Null and Unassigned both give the Null value, and
  // clNone and clTransparent give the same number.
  if (lowerName == "true") return ScriptValue::Boolean(true);
  if (lowerName == "false") return ScriptValue::Boolean(false);
  if (lowerName == "null" || lowerName == "unassigned") return ScriptValue{};
  if (lowerName == "crlf") return ScriptValue::String("\r\n");
  for (const NamedConstant& c : kConstants) {
    if (lowerName == c.name) return ScriptValue::Integer(c.value);
  }
  return std::nullopt;
}

std::span<const Builtin> Builtins() {
  return kBuiltins;
}

std::optional<ScriptValue> Interpreter::Impl::CallBuiltin(const std::string& f, const Expr& call,
                                                          std::size_t firstArg) {
  const auto it = std::find_if(std::begin(kBuiltins), std::end(kBuiltins),
                               [&](const Builtin& b) { return b.name == f; });
  // A name not in the table answers nothing, so the caller can try other meanings.
  if (it == std::end(kBuiltins)) return std::nullopt;
  // Arguments before firstArg are not counted, and a call with no more than firstArg of them
  // counts as 0. Copy with two arguments fails with "Wrong number of arguments for copy: 2 given".
  const std::size_t n = call.args.size() > firstArg ? call.args.size() - firstArg : 0;
  if (n < it->minArgs || n > it->maxArgs) {
    throw RuntimeError("Wrong number of arguments for " + f + ": " + std::to_string(n) + " given");
  }
  return it->call(BuiltinCall{*this, f, call, firstArg, n});
}

}  // namespace quenlap::report::script
