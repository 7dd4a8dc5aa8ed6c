// The HTML tags a text object may hold when it allows them, as pango markup.
#pragma once

#include <string>
#include <string_view>

namespace quenlap::render {

// `text` as pango markup that always parses: <b>, <i>, <u>, <s> and <strike>, <sub>, <sup>,
// <font color=…> (a colour name or #RGB hex, quoted or not) and <nowrap> take effect; other tags
// are left out, never shown; a "<" that starts no tag shows as written. Tags closed out of order
// or never closed are closed where the text says, or at its end. `em`: the text's font size in
// user units, which raised and lowered text is sized by.
std::string HtmlToMarkup(std::string_view text, double em);

}  // namespace quenlap::render
