// Reads the report designer's XML templates (.fr3) as the designer really writes them: decimal
// commas, lower-case booleans, attributes in the Windows code page, unescaped "&", text around the
// report element, and the binary property stream of version 4 files.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "report/Model.h"

namespace quenlap::report {

struct LoadResult {
  bool loaded = false;                // false: the report is left empty
  std::vector<std::string> problems;  // for the engine's one message, in order
};

// Asked when a template is protected by a password; empty when the user gives none.
using PasswordPrompt = std::function<std::optional<std::string>()>;

// Replaces all of `report`'s content with the template's. Never throws on bad input, never loops
// and never allocates beyond a small multiple of the input's size.
[[nodiscard]] LoadResult LoadTemplate(std::string_view bytes, Report& report,
                                      const PasswordPrompt& askPassword);

}  // namespace quenlap::report
