// Rich text as word processors save it (RTF): the characters with their font, size, style and
// colour, by paragraph with its alignment. A reader for what labels show, not a word processor:
// tables become tab-separated lines; pictures, fields' codes and document settings are left out.
#pragma once

#include <string_view>
#include <vector>

#include "report/Model.h"

namespace quenlap::report {

// The paragraphs of `rtf`. Never fails: what it cannot read is left out, and text that is not RTF
// reads as its bytes in Windows-1252, one paragraph per line.
std::vector<RichParagraph> ReadRtf(std::string_view rtf);

}  // namespace quenlap::report
