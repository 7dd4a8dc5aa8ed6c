// The person at the printer, as the engine speaks to them.
#pragma once

#include <optional>
#include <string>

namespace quenlap::report {

class EngineUi {
 public:
  virtual ~EngineUi() = default;
  virtual void ShowMessage(const std::string& text) = 0;
  virtual std::optional<std::string> AskPassword() = 0;
};

}  // namespace quenlap::report
