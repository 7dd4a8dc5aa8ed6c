#include "app/Texts.h"

#include <libintl.h>

#include <algorithm>
#include <clocale>
#include <string_view>

namespace quenlap::app {

namespace {

constexpr const char* kDomain = "quenlap";

}  // namespace

void UseDeskLanguage(const std::string& exeFolder) {
  // Numbers are formatted without the C library's locale (std::to_chars, g_ascii_formatd), so a
  // comma-decimal desk changes only words and the engine's date and number settings.
  std::setlocale(LC_ALL, "");
  bindtextdomain(kDomain, (exeFolder + "/locale").c_str());
  bind_textdomain_codeset(kDomain, "UTF-8");
}

const char* Tr(const char* text) {
  return dgettext(kDomain, text);
}

std::string Fill(const std::string& pattern,
                 std::initializer_list<std::pair<const char*, std::string>> values) {
  // One pass from left to right: a value that holds "{...}" (a link's text) is never filled.
  std::string filled;
  std::size_t from = 0;
  while (from < pattern.size()) {
    const std::size_t open = pattern.find('{', from);
    const std::size_t close = open == std::string::npos ? open : pattern.find('}', open);
    if (close == std::string::npos) break;
    filled.append(pattern, from, open - from);
    const std::string_view name(pattern.data() + open + 1, close - open - 1);
    const auto* value = std::find_if(values.begin(), values.end(),
                                     [&](const auto& pair) { return name == pair.first; });
    if (value != values.end()) {
      filled += value->second;
    } else {
      filled.append(pattern, open, close - open + 1);
    }
    from = close + 1;
  }
  filled.append(pattern, from);
  return filled;
}

}  // namespace quenlap::app
