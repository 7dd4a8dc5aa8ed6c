// Text functions with the exact matching rules the label job relies on.
#pragma once

#include <string>
#include <string_view>

namespace quenlap::rtl {

// Whether `text` contains `word`, letters compared without regard to ASCII case.
bool ContainsText(std::string_view text, std::string_view word);

// Every occurrence of `from` replaced, scanning left to right; replaced text is not scanned again.
std::string ReplaceAll(std::string_view text, std::string_view from, std::string_view to);

// The first occurrence of `from` replaced, case-sensitively.
std::string ReplaceFirst(std::string_view text, std::string_view from, std::string_view to);

}  // namespace quenlap::rtl
