#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quenlap::http {

// A record answer's body as text (UTF-8). Valid UTF-8 reads as UTF-8 whatever the Content-Type
// says, without a leading byte-order mark. Other bytes read by the charset the Content-Type names
// or, for HTML and XML, the one the content declares; without a known charset, one character a
// byte.
std::string BodyToText(std::string_view body, const std::optional<std::string>& contentType);

}  // namespace quenlap::http
