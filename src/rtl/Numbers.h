// Numbers as decimal text and back with "." before the fraction, whatever the C library's locale:
// a desk program runs under the user's locale (GTK sets it from the environment), and printf,
// strtod and streams would then write and read a decimal comma.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quenlap::rtl {

enum class FloatStyle {
  Fixed,       // as printf's %.*f
  Scientific,  // as printf's %.*E
  General,     // as printf's %.*G
};

// `value` as printf writes it in the "C" locale with that style and precision (0 to 60).
std::string FloatToText(double value, FloatStyle style, int precision);

// `value` in decimal digits, zeros in front up to `width` characters with the sign, as "%0*lld".
std::string IntToText(long long value, int width = 1);

// The whole text as a decimal number ("-" before, "." before the fraction, an exponent after), or
// nothing.
std::optional<double> TextToFloat(std::string_view text);

}  // namespace quenlap::rtl
