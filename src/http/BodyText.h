#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quenlap::http {

// An answer's body as text (UTF-8), by the charset its Content-Type names or, for HTML and XML,
// the one its content declares. JSON, and a body of no stated type, that is valid UTF-8 reads as
// UTF-8 (the JSON standard's encoding); other bytes without a known charset read one character
// each.
std::string BodyToText(std::string_view body, const std::optional<std::string>& contentType);

}  // namespace quenlap::http
