// Our own texts in the desk's language, from the gettext catalogues kept in a "locale" folder
// beside the executable. The job's failure messages are never passed through here: support staff
// search for them word for word, and the label server's texts are not ours to translate.
#pragma once

#include <initializer_list>
#include <string>
#include <utility>

namespace quenlap::app {

// The desk's locale for everything, and our catalogues from `exeFolder`/locale, where both the
// build tree and an installed copy keep them.
void UseDeskLanguage(const std::string& exeFolder);

// `text` in the desk's language, or as written when there is no translation for it.
const char* Tr(const char* text);

// Marks a text for the catalogues where it is translated later, through Tr.
constexpr const char* N_(const char* text) {
  return text;
}

// A translated pattern with each {name} replaced by its value; translators may move the names.
std::string Fill(const std::string& pattern,
                 std::initializer_list<std::pair<const char*, std::string>> values);

}  // namespace quenlap::app
