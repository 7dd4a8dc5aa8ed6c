// The values a template's script computes with: Pascal's simple types, sets of small ordinals,
// arrays and records, and the report's objects by name.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace quenlap::report::script {

struct TypeSpec;

struct ScriptValue {
  // Null is an unassigned variant. Date is a day number (days since 30 December 1899). Object
  // names one of the report's objects, or a part of one ("Memo1.Font"). Arrays and records are
  // values: an assignment copies them.
  enum class Type { Null, Integer, Float, String, Boolean, Date, Set, Object, Array, Record };
  Type type = Type::Null;
  std::int64_t integer = 0;             // Integer, Boolean (0 or 1); Array: its low bound
  double number = 0;                    // Float, Date
  std::string text;                     // String, Object; Record: its fields' names, see Field
  std::array<std::uint64_t, 4> bits{};  // Set: the ordinals 0..255 it holds
  std::vector<ScriptValue> items;       // Array: its elements; Record: its fields
  // A dynamic array's element type, what SetLength makes new elements of; null: variants.
  std::shared_ptr<const TypeSpec> element;

  static ScriptValue Integer(std::int64_t i) { return {Type::Integer, i, 0, {}, {}, {}, {}}; }
  static ScriptValue Float(double d) { return {Type::Float, 0, d, {}, {}, {}, {}}; }
  static ScriptValue String(std::string s) {
    return {Type::String, 0, 0, std::move(s), {}, {}, {}};
  }
  static ScriptValue Boolean(bool b) { return {Type::Boolean, b ? 1 : 0, 0, {}, {}, {}, {}}; }
  static ScriptValue Date(double d) { return {Type::Date, 0, d, {}, {}, {}, {}}; }
  static ScriptValue Object(std::string path) {
    return {Type::Object, 0, 0, std::move(path), {}, {}, {}};
  }
  static ScriptValue EmptySet() { return {Type::Set, 0, 0, {}, {}, {}, {}}; }
  static ScriptValue Array(std::int64_t low, std::vector<ScriptValue> items,
                           std::shared_ptr<const TypeSpec> element = nullptr) {
    return {Type::Array, low, 0, {}, {}, std::move(items), std::move(element)};
  }
  // `names`: the fields' lower-case names, each followed by a blank.
  static ScriptValue Record(std::string names, std::vector<ScriptValue> fields) {
    return {Type::Record, 0, 0, std::move(names), {}, std::move(fields), {}};
  }
  // A record's field by lower-case name, or null.
  ScriptValue* Field(std::string_view lowerName) {
    std::size_t at = 0;
    for (ScriptValue& field : items) {
      const std::size_t end = text.find(' ', at);
      if (end == std::string::npos) break;
      if (std::string_view(text).substr(at, end - at) == lowerName) return &field;
      at = end + 1;
    }
    return nullptr;
  }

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
