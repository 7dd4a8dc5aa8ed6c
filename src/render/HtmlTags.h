// The HTML tags a text object may hold when it allows them, as pango attributes.
#pragma once

#include <string_view>

#include "render/Text.h"

namespace quenlap::render {

// The characters `text` shows and the styles its tags give them: <b>, <i>, <u>, <s> and <strike>,
// <sub>, <sup>, <font color=…> (a colour name or #RGB hex, quoted or not) and <nowrap> take
// effect; other tags are left out, never shown; a "<" that starts no tag shows as written. A
// closing tag ends the innermost open tag of its kind, whatever was opened inside it; a tag never
// closed ends with the text. Each tag makes one span however tags interleave, so the attributes
// grow with the text alone. `em`: the text's font size in user units, which raised and lowered
// text is sized by.
StyledText ReadHtmlTags(std::string_view text, double em);

}  // namespace quenlap::render
