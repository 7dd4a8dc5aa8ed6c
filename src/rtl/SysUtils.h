// Whole numbers and trimming with the exact acceptance rules the label job's texts are read by.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace quenlap::rtl {

// A failure whose message is meant for the person at the label printer.
class EConvertError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Leading spaces (code 32 only), at most one sign, then decimal digits, or hexadecimal digits after
// "$", "x", "X", "0x" or "0X"; nothing may follow; the value must fit 32 bits, signed.
std::optional<std::int32_t> TryStrToInt(std::string_view text);

// As TryStrToInt; otherwise fails with "'TEXT' is not a valid integer value".
std::int32_t StrToInt(std::string_view text);

// Removes leading and trailing characters whose code is 32 or below.
std::string Trim(std::string_view text);

}  // namespace quenlap::rtl
