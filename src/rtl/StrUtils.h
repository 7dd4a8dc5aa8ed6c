// Text functions with the exact matching rules the label job relies on.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

namespace quenlap::rtl {

// Whether `text` contains `word`, letters compared without regard to ASCII case.
bool ContainsText(std::string_view text, std::string_view word);

// Whether two names are the same, letters compared without regard to ASCII case.
bool SameText(std::string_view a, std::string_view b);

// ASCII letters in lower case; every other byte as it is.
std::string LowerAscii(std::string_view text);

// Without leading and trailing blanks and tabs.
std::string_view TrimBlanks(std::string_view text);

// The value of a hexadecimal digit, or -1.
int HexDigitValue(char c);
// The bytes that pairs of hexadecimal digits spell, up to the first pair that is not one.
std::string BytesOfHex(std::string_view hex);

// ASCII tests for bytes of text. The C library's <cctype> tests follow the process's locale,
// which a desk program takes from the user: under a single-byte locale they call bytes above 127
// letters, and those bytes are parts of UTF-8 or code-page characters here.
constexpr bool IsAsciiDigit(char c) {
  return c >= '0' && c <= '9';
}
constexpr bool IsAsciiLetter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Every occurrence of `from` replaced, scanning left to right; replaced text is not scanned again.
std::string ReplaceAll(std::string_view text, std::string_view from, std::string_view to);

// The first occurrence of `from` replaced, case-sensitively.
std::string ReplaceFirst(std::string_view text, std::string_view from, std::string_view to);

// "2 minutes", "5 seconds" or "300 ms", for messages.
std::string DurationText(std::chrono::milliseconds duration);

}  // namespace quenlap::rtl
