// Conversions between UTF-8 (our text) and other character sets, through the C library's iconv.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quenlap::rtl {

// `bytes` in the charset `name` as UTF-8; bytes the charset does not allow become U+FFFD.
// Empty when the system knows no charset of that name.
std::optional<std::string> DecodeCharset(std::string_view bytes, const std::string& name);

// Each byte as the character with the same code (U+0000 to U+00FF).
std::string DecodeLatin1(std::string_view bytes);

// UTF-8 text in the single-byte charset `name`: a character the charset lacks becomes its closest
// look-alike where there is one, else "?".
std::string EncodeSingleByte(std::string_view text, const std::string& name);

}  // namespace quenlap::rtl
