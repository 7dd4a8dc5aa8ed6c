// Text objects' expressions: finding them between their delimiters and formatting their values.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "report/Formats.h"
#include "report/Model.h"
#include "report/Value.h"

namespace quenlap::report {

// Stands in a prepared text for the page count until the last page is known.
inline constexpr std::string_view kTotalPagesMark = "\x01TotalPages\x01";

// The text with every expression between `open` and `close` replaced by its formatted value.
// Brackets nest; an expression may end in an inline format ("#n%2.2f", "#d dd/mm/yyyy"). The
// format of the i-th expression is its inline one, else formats[i], else `displayFormat`.
std::string ExpandExpressions(const MemoProps& memo,
                              const std::function<Value(std::string_view)>& calc,
                              const FormatSettings& fs);

// The text of an expression that is a string literal ('…', a quote doubled inside), else nothing.
std::optional<std::string> StringLiteral(std::string_view expression);

// A rich text's expressions replaced run by run, as in a memo's text. An expression that a word
// processor split over runs (a format changed inside it) takes its first run's format.
void ExpandRichExpressions(std::vector<RichParagraph>& paragraphs, const MemoProps& memo,
                           const std::function<Value(std::string_view)>& calc,
                           const FormatSettings& fs);

}  // namespace quenlap::report
