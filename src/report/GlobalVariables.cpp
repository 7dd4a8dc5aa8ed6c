#include "report/GlobalVariables.h"

#include "rtl/StrUtils.h"

namespace quenlap::report {

std::optional<Value> GlobalVariables::Get(std::string_view name) const {
  const auto it = variables_.find(rtl::LowerAscii(name));
  if (it == variables_.end()) return std::nullopt;
  return it->second;
}

void GlobalVariables::Set(std::string_view name, Value value) {
  variables_[rtl::LowerAscii(name)] = std::move(value);
}

GlobalVariables& frxGlobalVariables() {
  static GlobalVariables variables;
  return variables;
}

}  // namespace quenlap::report
