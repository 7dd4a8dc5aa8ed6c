#pragma once

#include <string>

namespace quenlap::report {

// A value as expressions see it.
struct Value {
  enum class Type { Null, Text, Number, Date, Boolean };
  Type type = Type::Null;
  std::string text;   // Text
  double number = 0;  // Number, Date (days since 30 December 1899), Boolean (0 or 1)

  static Value Null() { return {}; }
  static Value Text(std::string text) { return {Type::Text, std::move(text), 0}; }
  static Value Number(double number) { return {Type::Number, {}, number}; }
  static Value Date(double day) { return {Type::Date, {}, day}; }
  static Value Boolean(bool b) { return {Type::Boolean, {}, b ? 1.0 : 0.0}; }
  bool IsNull() const { return type == Type::Null; }
};

}  // namespace quenlap::report
