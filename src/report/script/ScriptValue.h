// The values a template's script computes with: Pascal's simple types, sets of small ordinals,
// and the report's objects by name.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace quenlap::report::script {

struct ScriptValue {
  // Null is an unassigned variant. Date is a day number (days since 30 December 1899). Object
  // names one of the report's objects, or a part of one ("Memo1.Font").
  enum class Type { Null, Integer, Float, String, Boolean, Date, Set, Object };
  Type type = Type::Null;
  std::int64_t integer = 0;             // Integer, Boolean (0 or 1)
  double number = 0;                    // Float, Date
  std::string text;                     // String, Object
  std::array<std::uint64_t, 4> bits{};  // Set: the ordinals 0..255 it holds

  static ScriptValue Integer(std::int64_t i) { return {Type::Integer, i, 0, {}, {}}; }
  static ScriptValue Float(double d) { return {Type::Float, 0, d, {}, {}}; }
  static ScriptValue String(std::string s) { return {Type::String, 0, 0, std::move(s), {}}; }
  static ScriptValue Boolean(bool b) { return {Type::Boolean, b ? 1 : 0, 0, {}, {}}; }
  static ScriptValue Date(double d) { return {Type::Date, 0, d, {}, {}}; }
  static ScriptValue Object(std::string path) { return {Type::Object, 0, 0, std::move(path), {}}; }
  static ScriptValue EmptySet() { return {Type::Set, 0, 0, {}, {}}; }

  bool Is(Type t) const { return type == t; }
  bool IsNull() const { return type == Type::Null; }
  bool IsNumeric() const {
    return type == Type::Integer || type == Type::Float || type == Type::Date;
  }
  bool HasElement(int ordinal) const {
    return ordinal >= 0 && ordinal < 256 && (bits[ordinal / 64] >> (ordinal % 64) & 1) != 0;
  }
  void AddElement(int ordinal) {
    if (ordinal >= 0 && ordinal < 256) bits[ordinal / 64] |= std::uint64_t{1} << (ordinal % 64);
  }
};

}  // namespace quenlap::report::script
