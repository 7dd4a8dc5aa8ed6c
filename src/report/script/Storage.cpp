// Arrays and records: making them, finding their elements and fields, and their budget.
#include <algorithm>

#include "report/script/InterpreterImpl.h"
#include "rtl/StrUtils.h"
#include "rtl/SysUtils.h"
#include "rtl/Utf8.h"

namespace quenlap::report::script {

namespace {

using T = ScriptValue::Type;

// Arrays in arrays and records in records, as types and as values: deeper is a script that
// means harm, and its values would be freed by recursion as deep.
constexpr int kMaxDepth = 32;

// How deep arrays and records nest in `v`, counted up to past `most`.
int DepthOf(const ScriptValue& v, int most) {
  // A scalar counts 0, and an array or record counts 1 plus its deepest item, so a record holding
  // an array of records is 3. Once the count passes most, the remaining items are skipped. Since
  // most shrinks on each level, the recursion ends near most levels down.
  if (!v.Is(ScriptValue::Type::Array) && !v.Is(ScriptValue::Type::Record)) return 0;
  int depth = 1;
  for (const ScriptValue& item : v.items) {
    if (depth > most) break;
    if (!item.items.empty() || item.Is(ScriptValue::Type::Array) ||
        item.Is(ScriptValue::Type::Record)) {
      depth = std::max(depth, 1 + DepthOf(item, most - 1));
    }
  }
  return depth;
}

// How many arrays and records `e` selects through: a[i, j].x is three.
int PathDepth(const Expr& e) {
  int depth = 0;
  for (const Expr* x = &e; x->kind == Expr::Kind::Index || x->kind == Expr::Kind::Member;
       x = x->args[0].get()) {
    // An index with n indexes counts n levels and a member counts one. a[i, j].x is an Index with
    // args a, i, j (2) under a Member (1).
    depth += x->kind == Expr::Kind::Index ? static_cast<int>(x->args.size()) - 1 : 1;
  }
  return depth;
}

// An index or a bound: a number, a character or a Boolean.
std::int64_t OrdinalOf(const ScriptValue& v, const FormatSettings& fs) {
  // A one-character string that is not a number counts as its code point, so 'A' is 65. '7' reads
  // as the number 7, and longer strings go to ToInteger.
  if (v.Is(T::String) && !v.text.empty() && !rtl::TryStrToInt(v.text)) {
    std::size_t pos = 0;
    const char32_t c = rtl::NextCharacter(v.text, pos);
    if (pos == v.text.size()) return c;
  }
  return ToInteger(v, fs);
}

}  // namespace

void Interpreter::Impl::ChargeElements(std::size_t count) {
  // A single request over the whole budget is a RuntimeError, which a script's except can handle.
  // Going over the running total throws Stopped instead.
  if (count > limits_.elements) {
    throw RuntimeError(std::to_string(count) + " elements are more than an array may hold (" +
                       std::to_string(limits_.elements) + ")");
  }
  // This is written as a subtraction so the sum cannot overflow. elements_ never exceeds the
  // limit, since every addition passes this check.
  if (count > limits_.elements - elements_) {
    throw Stopped{"The script was stopped in line " + std::to_string(line_) +
                  ": its arrays and records made more than " + std::to_string(limits_.elements) +
                  " elements."};
  }
  elements_ += count;
}

ScriptValue Interpreter::Impl::Make(const TypeSpec& type, int depth) {
  if (depth > kMaxDepth) throw RuntimeError("Types nested too deep");
  switch (type.kind) {
    case TypeSpec::Kind::Named:
      return InitialValue(type.name);
    case TypeSpec::Kind::Enumeration:
      return ScriptValue::Integer(0);
    case TypeSpec::Kind::Set:
      return ScriptValue::EmptySet();
    case TypeSpec::Kind::Record: {
      // Each field counts as one element. The names get a blank after each, as Field reads them:
      // fields x and y give "x y ".
      ChargeElements(type.fields.size());
      std::string names;
      std::vector<ScriptValue> fields;
      for (const auto& [name, fieldType] : type.fields) {
        names += name + " ";
        fields.push_back(Make(*fieldType, depth + 1));
      }
      return ScriptValue::Record(std::move(names), std::move(fields));
    }
    case TypeSpec::Kind::Array:
      return MakeArray(type, 0, depth);
  }
  return {};
}

// array[a..b, c..d] of X is an array of arrays; array of X starts empty.
ScriptValue Interpreter::Impl::MakeArray(const TypeSpec& type, std::size_t dimension, int depth) {
  if (depth > kMaxDepth) throw RuntimeError("Types nested too deep");
  // Without bounds this is a dynamic array: it starts empty and keeps its element type for
  // SetLength.
  if (type.bounds.empty()) return ScriptValue::Array(0, {}, type.element);
  if (dimension == type.bounds.size()) return Make(*type.element, depth + 1);
  const auto [low, high] = Bounds(type.bounds[dimension]);
  if (high < low) {
    throw RuntimeError("The array's bounds " + std::to_string(low) + ".." + std::to_string(high) +
                       " hold no element");
  }
  // The count is computed unsigned so bounds far apart do not overflow; 1..3 gives count 2 and
  // three elements. Refusing count >= the limit before charging count + 1 also keeps that sum from
  // wrapping.
  const std::uint64_t count = static_cast<std::uint64_t>(high) - static_cast<std::uint64_t>(low);
  if (count >= limits_.elements) {
    throw RuntimeError("The array " + std::to_string(low) + ".." + std::to_string(high) +
                       " would hold more than " + std::to_string(limits_.elements) + " elements");
  }
  ChargeElements(count + 1);
  std::vector<ScriptValue> items;
  items.reserve(count + 1);
  for (std::uint64_t i = 0; i <= count; ++i)
    items.push_back(MakeArray(type, dimension + 1, depth + 1));
  // The arrays made per dimension carry only their low bound, no element type.
  return ScriptValue::Array(low, std::move(items));
}

// low..high, or an ordinal type's range: array[TColors], array[Boolean], array[Byte].
std::pair<std::int64_t, std::int64_t> Interpreter::Impl::Bounds(
    const std::pair<ExprPtr, ExprPtr>& range) {
  // Both ends pass through OrdinalOf, so 'a'..'z' is 97..122.
  if (range.second) {
    return {OrdinalOf(Eval(*range.first), fs_), OrdinalOf(Eval(*range.second), fs_)};
  }
  const std::string name = rtl::LowerAscii(range.first->name);
  // A bare name that is a declared enumeration gives 0 to its count less one. The built-in ordinal
  // types come next, and anything else is refused.
  for (const TypeDecl& t : program_.types) {
    if (t.name == name && t.type->kind == TypeSpec::Kind::Enumeration) {
      return {0, static_cast<std::int64_t>(t.type->names.size()) - 1};
    }
  }
  if (name == "boolean") return {0, 1};
  if (name == "byte" || name == "char" || name == "ansichar") return {0, 255};
  throw RuntimeError("'" + range.first->name + "' is no range of indexes");
}

bool Interpreter::Impl::InStorage(const Expr& e) {
  const Expr* root = &e;
  while ((root->kind == Expr::Kind::Index || root->kind == Expr::Kind::Member) &&
         !root->args.empty()) {
    root = root->args[0].get();
  }
  // A plain name, or a path not rooted at a variable, gives false. Otherwise the root must hold or
  // refer to an array or record.
  if (root == &e || root->kind != Expr::Kind::Name) return false;
  const Slot* slot = FindSlot(rtl::LowerAscii(root->name));
  return slot && (slot->value.Is(T::Array) || slot->value.Is(T::Record) ||
                  (slot->ref && (slot->ref->Is(T::Array) || slot->ref->Is(T::Record))));
}

ScriptValue& Interpreter::Impl::Element(ScriptValue& array, const ScriptValue& index) {
  const std::int64_t i = OrdinalOf(index, fs_);
  const std::int64_t low = array.integer;
  const std::int64_t size = static_cast<std::int64_t>(array.items.size());
  // Unsigned: the distance of two far bounds does not fit a signed number.
  if (i < low || static_cast<std::uint64_t>(i) - static_cast<std::uint64_t>(low) >=
                     static_cast<std::uint64_t>(size)) {
    throw RuntimeError("Index " + std::to_string(i) + " is out of the array's bounds " +
                       (size == 0 ? "(it is empty)"
                                  : std::to_string(low) + ".." +
                                        std::to_string(static_cast<std::int64_t>(
                                            static_cast<std::uint64_t>(low) +
                                            static_cast<std::uint64_t>(size) - 1))));
  }
  return array.items[static_cast<std::size_t>(static_cast<std::uint64_t>(i) -
                                              static_cast<std::uint64_t>(low))];
}

// The indexes are all evaluated before any place is found: a function among them may change
// the array, and no pointer into it is held meanwhile.
ScriptValue* Interpreter::Impl::Locate(const Expr& e) {
  switch (e.kind) {
    case Expr::Kind::Name: {
      Slot* slot = FindSlot(rtl::LowerAscii(e.name));
      return slot ? &slot->Value() : nullptr;
    }
    case Expr::Kind::Index: {
      std::vector<ScriptValue> indexes;
      for (std::size_t k = 1; k < e.args.size(); ++k) indexes.push_back(Eval(*e.args[k]));
      ScriptValue* v = Locate(*e.args[0]);
      // A base that is not found or is no array gives null. More indexes than the array has
      // dimensions is an error.
      if (!v || !v->Is(T::Array)) return nullptr;
      for (const ScriptValue& index : indexes) {
        if (!v->Is(T::Array)) throw RuntimeError("Too many indexes");
        v = &Element(*v, index);
      }
      return v;
    }
    case Expr::Kind::Member: {
      ScriptValue* v = Locate(*e.args[0]);
      // Null when the base is no record; a record without the field is an error.
      if (!v || !v->Is(T::Record)) return nullptr;
      if (ScriptValue* field = v->Field(rtl::LowerAscii(e.name))) return field;
      throw RuntimeError("The record has no field " + e.name);
    }
    default:
      return nullptr;
  }
}

ScriptValue Interpreter::Impl::ConvertLike(const ScriptValue& old, const ScriptValue& v) {
  // The variable keeps the type it already has. A simple value is converted to it, so 2.7 assigned
  // to an Integer goes through ConvertTo("integer").
  switch (old.type) {
    case T::Integer:
    case T::Float:
    case T::String:
    case T::Boolean:
    case T::Date:
      return ConvertTo(old.Is(T::Integer)   ? "integer"
                       : old.Is(T::Float)   ? "double"
                       : old.Is(T::String)  ? "string"
                       : old.Is(T::Boolean) ? "boolean"
                                            : "tdatetime",
                       v, fs_);
    case T::Array:
      if (!v.Is(T::Array)) throw RuntimeError("An array is needed here");
      // A plain array assigned to a typed one takes on the old element type, so a later SetLength
      // still makes elements of that type.
      if (!v.element && old.element) {
        ScriptValue copy = v;
        copy.element = old.element;
        return copy;
      }
      return v;
    case T::Record:
      // Records match by their field-name string, so "x y " and "x z " are refused.
      if (!v.Is(T::Record) || v.text != old.text)
        throw RuntimeError("A record of its type is needed here");
      return v;
    case T::Set:
      if (!v.Is(T::Set)) throw RuntimeError("A set is needed here");
      return v;
    default:
      return v;
  }
}

void Interpreter::Impl::CheckDepth(const Expr& place, const ScriptValue& v) {
  CheckDepth(PathDepth(place), v);
}

void Interpreter::Impl::CheckDepth(int above, const ScriptValue& v) {
  // The place's path depth is added to the value's own. A value 2 deep stored at a[i].x (path 2)
  // is 4, within the bound of 32.
  if (above + DepthOf(v, kMaxDepth) > kMaxDepth) {
    throw RuntimeError("Arrays and records nested more than " + std::to_string(kMaxDepth) +
                       " deep");
  }
}

ScriptValue Interpreter::Impl::ArrayOf(const Expr& list) {
  // The budget is charged before the items are evaluated. Each item is checked as one level down
  // inside the new array, whose low bound is 0.
  ChargeElements(list.args.size());
  std::vector<ScriptValue> items;
  for (const ExprPtr& item : list.args) {
    if (item->kind == Expr::Kind::Binary && item->op == "..") {
      throw RuntimeError("A range is allowed in sets only");
    }
    items.push_back(Eval(*item));
    CheckDepth(1, items.back());
  }
  return ScriptValue::Array(0, std::move(items));
}

void Interpreter::Impl::Resize(ScriptValue& array, std::span<const std::int64_t> lengths,
                               int depth) {
  if (!array.Is(T::Array)) throw RuntimeError("SetLength needs an array or a string");
  // There is one length per dimension: lengths[0] for this array, and the rest for each of its
  // items in turn.
  const std::int64_t length = lengths[0];
  if (length < 0 || static_cast<std::uint64_t>(length) > limits_.elements) {
    throw RuntimeError("SetLength(" + std::to_string(length) + "): an array holds 0 to " +
                       std::to_string(limits_.elements) + " elements");
  }
  const std::size_t n = static_cast<std::size_t>(length);
  if (n > array.items.size()) {
    // Only growth is charged. New elements are of the element type, or Null variants when the
    // array has none; shrinking drops the tail.
    ChargeElements(n - array.items.size());
    array.items.reserve(n);
    while (array.items.size() < n) {
      array.items.push_back(array.element ? Make(*array.element, depth + 1) : ScriptValue{});
    }
  } else {
    array.items.resize(n);
  }
  if (lengths.size() > 1) {
    // Every item must itself be an array, or the nested call refuses it.
    for (ScriptValue& item : array.items) Resize(item, lengths.subspan(1), depth + 1);
  }
}

}  // namespace quenlap::report::script
