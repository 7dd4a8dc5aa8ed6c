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

// What the caller has for an inherited template's parent: its bytes, or why there are none.
struct ParentFile {
  std::optional<std::string> bytes;
  std::string failure;  // a sentence, when there are no bytes
};
// Asked for a parent by its file name alone (see ParentFileName). May throw to end the job.
using ParentLoader = std::function<ParentFile(const std::string& fileName)>;

// Parents above a template, grandparents included, that a template may have.
constexpr int kMaxParents = 4;

// The file name a ParentReport value names: what follows its last "\", "/" or drive colon, so
// the folders it names are never read. None when that is empty, "." or "..", or holds a control
// character.
std::optional<std::string> ParentFileName(std::string_view parentReport);

// Replaces all of `report`'s content with the template's. An inherited template (a ParentReport
// on its root) is read as its parents, each asked of `loadParent`, with its differences applied.
// Never throws on bad input, never loops and never allocates beyond a small multiple of the
// input's size and its parents'.
[[nodiscard]] LoadResult LoadTemplate(std::string_view bytes, Report& report,
                                      const PasswordPrompt& askPassword,
                                      const ParentLoader& loadParent = {});

}  // namespace quenlap::report
