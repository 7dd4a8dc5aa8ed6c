// How much room a text takes, for the objects that grow or shrink with theirs. Only the renderer
// knows fonts; preparation asks through this.
#pragma once

#include <string>

#include "report/Model.h"

namespace quenlap::report {

// Measures text for objects that stretch: the height `text` needs in `view`'s width, insets
// included (a rich text's paragraphs are in `view`). Preparation lays out without stretching
// when there is none.
class TextMeasurer {
 public:
  virtual ~TextMeasurer() = default;
  virtual double TextHeight(const View& view, const std::string& text) = 0;
  // The width of `text` with a line per paragraph, its insets included.
  virtual double TextWidth(const View& view, const std::string& text) = 0;
};

}  // namespace quenlap::report
