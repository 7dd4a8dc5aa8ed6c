/*
 * Stores variables as name–value pairs in a vector that is scanned linearly, with names matched by
 * rtl::SameText; one instance, a function-local static, serves every caller.
 */
#include "report/GlobalVariables.h"

#include "rtl/StrUtils.h"

namespace quenlap::report {

std::optional<Value> GlobalVariables::Get(std::string_view name) const {
  for (const auto& [key, value] : variables_) {
    if (rtl::SameText(key, name)) return value;
  }
  return std::nullopt;
}

void GlobalVariables::Set(std::string_view name, Value value) {
  for (auto& [key, stored] : variables_) {
    if (rtl::SameText(key, name)) {
      stored = std::move(value);
      return;
    }
  }
  // A new name is appended, so the key keeps the spelling of its first Set.
  variables_.emplace_back(std::string(name), std::move(value));
}

GlobalVariables& frxGlobalVariables() {
  static GlobalVariables variables;
  return variables;
}

}  // namespace quenlap::report
