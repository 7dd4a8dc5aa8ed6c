// The engine's global variables: names compared without regard to case, kept for the process's
// life, shared by every report. Templates' scripts write them; the copy name reads them.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "report/Value.h"

namespace quenlap::report {

class GlobalVariables {
 public:
  std::optional<Value> Get(std::string_view name) const;
  // Creates the variable when there is none of that name.
  void Set(std::string_view name, Value value);

 private:
  std::vector<std::pair<std::string, Value>> variables_;
};

GlobalVariables& frxGlobalVariables();

}  // namespace quenlap::report
