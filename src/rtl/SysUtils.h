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

// Up to `count` characters (not bytes) of `text` from the 1-based character `index` on.
std::string Copy(std::string_view text, std::size_t index, std::size_t count);

// A date as days since 30 December 1899 (the day number dates are stored as).
using TDateTime = double;

// Valid for years 1 to 9999, months 1 to 12 and the days of that month (Gregorian leap years);
// otherwise fails with "Invalid argument to date encode".
TDateTime EncodeDate(std::uint16_t year, std::uint16_t month, std::uint16_t day);

// The day of `value` as YYYY-MM-DD.
std::string DateToIso(TDateTime value);

}  // namespace quenlap::rtl
