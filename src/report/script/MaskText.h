// Edit masks, as FormatMaskText applies them to a text.
#pragma once

#include <string>
#include <string_view>

#include "report/Formats.h"

namespace quenlap::report::script {

// `mask` is "mask[;save[;blank]]". In the mask: 0 9 # take a digit (# a sign too), L l a
// letter, A a a letter or digit, C c any character; > upper case and < lower case for what
// follows (<> neither); ! fills from the right, leaving the blanks in front; \ takes the next
// character as it is; : and / are the desk's time and date separators; _ is a blank; anything
// else stands as it is. save 0: the text holds only what the placeholders take, and the mask's
// own characters are put in between; else (the default) the text holds them too, one for each.
// blank (default _) is put where the text has nothing for a placeholder, or something that
// does not fit it.
std::string FormatMaskText(std::string_view mask, std::string_view text, const FormatSettings& fs);

}  // namespace quenlap::report::script
