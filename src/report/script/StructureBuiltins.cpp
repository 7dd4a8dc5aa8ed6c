// The run-time functions on arrays, sets and ordinal values, and the exception's message.
#include "report/script/Builtins.h"
#include "report/script/MaskText.h"
#include "rtl/StrUtils.h"
#include "rtl/Utf8.h"

namespace quenlap::report::script {

namespace {

using T = ScriptValue::Type;

}  // namespace

std::size_t CharacterCount(std::string_view text) {
  std::size_t n = 0;
  // Code points are counted by letting NextCharacter move pos past each one. "héllo" is 5, though
  // its UTF-8 is 6 bytes.
  for (std::size_t pos = 0; pos < text.size(); ++n) rtl::NextCharacter(text, pos);
  return n;
}

ScriptValue LengthFunction(const BuiltinCall& c) {
  ScriptValue holder;
  const ScriptValue& v = c.View(0, holder);
  // An array gives its element count. Anything else is turned into text and counted in characters,
  // not bytes.
  if (v.Is(T::Array)) return ScriptValue::Integer(static_cast<std::int64_t>(v.items.size()));
  return ScriptValue::Integer(static_cast<std::int64_t>(CharacterCount(ToText(v, c.in.fs_))));
}

// Of an array, a string, or an enumeration type named: High(TColors).
ScriptValue HighLow(const BuiltinCall& c) {
  const bool high = c.name == "high";
  const Expr& arg = *c.call.args[c.firstArg];
  // A name that is no variable is tried first as an enumeration type, compared regardless of case.
  // With three names, High is 2 and Low is 0.
  if (arg.kind == Expr::Kind::Name && !c.in.FindSlot(rtl::LowerAscii(arg.name))) {
    for (const TypeDecl& t : c.in.program_.types) {
      if (rtl::SameText(t.name, arg.name) && t.type->kind == TypeSpec::Kind::Enumeration) {
        return ScriptValue::Integer(high ? static_cast<std::int64_t>(t.type->names.size()) - 1 : 0);
      }
    }
  }
  ScriptValue holder;
  const ScriptValue& v = c.View(0, holder);
  if (v.Is(T::Array)) {
    // For an array, High is low plus count less one: array[1..3] gives 1..3, and an empty dynamic
    // array gives 0..-1.
    return ScriptValue::Integer(high ? v.integer + (static_cast<std::int64_t>(v.items.size()) - 1)
                                     : v.integer);
  }
  if (v.Is(T::String)) {
    // Strings count from 1, so High is the character count.
    return ScriptValue::Integer(high ? static_cast<std::int64_t>(CharacterCount(v.text)) : 1);
  }
  throw RuntimeError(std::string(high ? "High" : "Low") +
                     " needs an array, a string or an enumeration type");
}

// SetLength(a, n), SetLength(grid, rows, columns); of a string too.
ScriptValue SetLength(const BuiltinCall& c) {
  std::vector<std::int64_t> lengths;
  // The lengths are evaluated before the variable is fetched.
  for (std::size_t i = 1; i < c.count; ++i) lengths.push_back(c.Integer(i));
  ScriptValue& v = c.Variable(0);
  if (v.Is(T::Array)) {
    c.in.Resize(v, lengths);
    return ScriptValue{};
  }
  // A Null variable is treated as an empty string and becomes a string.
  if (!v.Is(T::String) && !v.IsNull()) throw RuntimeError("SetLength needs an array or a string");
  if (lengths.size() != 1) throw RuntimeError("A string has one length");
  if (lengths[0] < 0) throw RuntimeError("A string cannot have a negative length");
  const std::size_t length = static_cast<std::size_t>(lengths[0]);
  // Charge is called here only when the length alone is past the budget, so it stops the script
  // before the text is built.
  if (c.in.PastBudget(length)) c.in.Charge(length);  // stops the script before the text is made
  std::string text = v.text;
  const std::size_t have = CharacterCount(text);
  // The string is shortened by characters, not bytes: pos ends after the length-th character. A
  // longer length pads with blanks.
  if (length < have) {
    std::size_t pos = 0;
    for (std::size_t k = 0; k < length; ++k) rtl::NextCharacter(text, pos);
    text.resize(pos);
  } else {
    text.append(length - have, ' ');
  }
  c.in.Charge(text.size());
  v = ScriptValue::String(std::move(text));
  return ScriptValue{};
}

ScriptValue IncludeExclude(const BuiltinCall& c) {
  const ScriptValue element = c.Arg(1);
  std::int64_t ordinal = 0;
  // A character element counts as the code point of its first character. Include(s, 'A') sets bit
  // 65, which is bit 1 of bits[1].
  if (element.Is(T::String) && !element.text.empty()) {
    std::size_t pos = 0;
    ordinal = rtl::NextCharacter(element.text, pos);
  } else {
    ordinal = ToInteger(element, c.in.fs_);
  }
  if (ordinal < 0 || ordinal > 255) throw RuntimeError("Set element out of range (0 to 255)");
  ScriptValue& set = c.Variable(0);
  // An unassigned variable becomes an empty set first.
  if (set.IsNull()) set = ScriptValue::EmptySet();
  if (!set.Is(T::Set)) throw RuntimeError(std::string(c.name) + " needs a set");
  const std::uint64_t bit = std::uint64_t{1} << (ordinal % 64);
  if (c.name == "include") {
    set.bits[static_cast<std::size_t>(ordinal / 64)] |= bit;
  } else {
    set.bits[static_cast<std::size_t>(ordinal / 64)] &= ~bit;
  }
  return ScriptValue{};
}

// The next or previous ordinal: of a number, an enumeration's name or a character.
ScriptValue SuccPred(const BuiltinCall& c) {
  const ScriptValue v = c.Arg(0);
  const int step = c.name == "succ" ? 1 : -1;
  if (v.Is(T::String)) {
    std::size_t pos = 0;
    const char32_t code = v.text.empty() ? 0 : rtl::NextCharacter(v.text, pos);
    // A character needs exactly one code point. Pred of code 0 and Succ at or above 0x10FFFF are
    // refused.
    if (v.text.empty() || pos != v.text.size() || (step < 0 && code == 0) ||
        (step > 0 && code >= 0x10FFFF)) {
      throw RuntimeError(std::string(c.name == "succ" ? "Succ" : "Pred") +
                         " needs a character or an ordinal");
    }
    std::string next;
    rtl::AppendUtf8(next, static_cast<char32_t>(static_cast<std::int64_t>(code) + step));
    return ScriptValue::String(next);
  }
  // Succ of any Boolean is True, and Pred of any Boolean is False.
  if (v.Is(T::Boolean)) return ScriptValue::Boolean(step > 0);
  // Numbers and other ordinals go through ToInteger and the usual addition.
  return ApplyBinary("+", ScriptValue::Integer(ToInteger(v, c.in.fs_)), ScriptValue::Integer(step),
                     c.in.fs_);
}

ScriptValue ExceptionMessage(const BuiltinCall& c) {
  // This is the innermost handled error's message, or empty outside an except block.
  return ScriptValue::String(c.in.handling_.empty() ? std::string() : c.in.handling_.back());
}

ScriptValue FormatMaskTextFunction(const BuiltinCall& c) {
  const std::string mask = c.Text(0), text = c.Text(1);
  return ScriptValue::String(FormatMaskText(mask, text, c.in.fs_));
}

}  // namespace quenlap::report::script
