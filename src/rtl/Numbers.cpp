/*
 * Converts numbers to and from decimal text with std::to_chars and std::from_chars, which ignore
 * the C locale, so the point is always ".". FloatToText maps the style to a chars_format and
 * upper-cases letters for the non-fixed styles. IntToText pads with zeros after the sign.
 * TextToFloat accepts only text it consumes completely.
 */
#include "rtl/Numbers.h"

#include <algorithm>
#include <charconv>

namespace quenlap::rtl {

std::string FloatToText(double value, FloatStyle style, int precision) {
  // The longest text: a sign, 309 integer digits, the point and 60 decimals.
  char buffer[400];
  const std::chars_format format = style == FloatStyle::Fixed        ? std::chars_format::fixed
                                   : style == FloatStyle::Scientific ? std::chars_format::scientific
                                                                     : std::chars_format::general;
  // Precision is clamped to 0..60, so the fixed text of 1e308 with 60 decimals (371 characters)
  // still fits the buffer.
  const auto [end, error] =
      std::to_chars(buffer, buffer + sizeof buffer, value, format, std::clamp(precision, 0, 60));
  // On a conversion error the result is an empty string.
  if (error != std::errc()) return {};
  std::string text(buffer, end);
  // printf's capital styles write "E", "INF" and "NAN"; to_chars writes small letters only.
  if (style != FloatStyle::Fixed) {
    for (char& c : text) {
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
  }
  return text;
}

std::string IntToText(long long value, int width) {
  char buffer[24];
  const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
  std::string text(buffer, end);
  // Zeros go after a minus sign: -42 with width 5 is "-42" (3 characters), plus 2 zeros at index
  // 1, giving "-0042".
  const std::size_t digitsAt = value < 0 ? 1 : 0;
  if (static_cast<int>(text.size()) < width) {
    text.insert(digitsAt, static_cast<std::size_t>(width) - text.size(), '0');
  }
  return text;
}

std::optional<double> TextToFloat(std::string_view text) {
  double value = 0;
  const char* last = text.data() + text.size();
  const auto [end, error] = std::from_chars(text.data(), last, value);
  // Trailing characters such as "1.5x" fail because end stops before last; from_chars also rejects
  // leading spaces and a "+".
  if (text.empty() || error != std::errc() || end != last) return std::nullopt;
  return value;
}

}  // namespace quenlap::rtl
