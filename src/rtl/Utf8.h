// UTF-8 helpers: our text is UTF-8 in std::string throughout.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace quenlap::rtl {

inline constexpr char32_t kReplacementCharacter = 0xFFFD;

// Appends the UTF-8 bytes of `code` (surrogates included, as the encoder would write them).
void AppendUtf8(std::string& out, char32_t code);

// Reads the character at `pos` and moves past it. A byte that starts no valid sequence reads as
// the character with that byte's code, so no input is ever lost or stuck.
char32_t NextCharacter(std::string_view text, std::size_t& pos);

bool IsValidUtf8(std::string_view bytes);

// Valid UTF-8 for any bytes: each maximal ill-formed subpart becomes U+FFFD (Unicode 15, 3.9).
std::string DecodeUtf8(std::string_view bytes);

// Text fit to show a person, on a terminal or in a dialog: valid UTF-8 (each ill-formed subpart
// becomes U+FFFD), and every control character other than a line end (LF, CR LF) written as
// "\xHH", so that no terminal escape, NUL or stray byte from outside gets through as it is.
std::string ShownText(std::string_view text);

// The first `maxCharacters` characters of `text`, then "…" when there were more.
std::string CutText(std::string_view text, std::size_t maxCharacters);

}  // namespace quenlap::rtl
