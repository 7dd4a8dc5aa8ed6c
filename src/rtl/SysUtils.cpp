/*
 * Parses 32-bit integers, trims blanks and control bytes, cuts text by UTF-8 characters, and
 * converts dates to and from day numbers counted from 30 December 1899 with std::chrono. StrToInt
 * wraps TryStrToInt with an exception. Copy steps through characters with NextCharacter, so a
 * multi-byte character is never split.
 */
#include "rtl/SysUtils.h"

#include <chrono>
#include <cmath>

#include "rtl/Numbers.h"
#include "rtl/StrUtils.h"
#include "rtl/Utf8.h"

namespace quenlap::rtl {

namespace {

int DigitValue(char c, int base) {
  // A non-hex byte gives -1, and a through f count as invalid in base 10 because their values are
  // 10 or more.
  const int value = HexDigitValue(c);
  return value < base ? value : -1;
}

}  // namespace

std::optional<std::int32_t> TryStrToInt(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';

  int base = 10;
  // "$" and "x" are one-character hex prefixes and "0x" a two-character one; a lone "0" stays
  // decimal.
  if (i < text.size() && (text[i] == '$' || text[i] == 'x' || text[i] == 'X')) {
    base = 16;
    i += 1;
  } else if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
    base = 16;
    i += 2;
  }
  // Nothing left after the sign or prefix, as in "", "-" or "$", is rejected.
  if (i == text.size()) return std::nullopt;

  // The magnitude may reach 2147483648 only when negative. The check after each digit keeps value
  // small enough that the next multiplication cannot overflow 64 bits.
  const std::int64_t limit = negative ? std::int64_t{INT32_MAX} + 1 : INT32_MAX;
  std::int64_t value = 0;
  for (; i < text.size(); ++i) {
    const int digit = DigitValue(text[i], base);
    if (digit < 0) return std::nullopt;
    value = value * base + digit;
    if (value > limit) return std::nullopt;
  }
  return static_cast<std::int32_t>(negative ? -value : value);
}

std::int32_t StrToInt(std::string_view text) {
  if (const auto value = TryStrToInt(text)) return *value;
  throw EConvertError("'" + std::string(text) + "' is not a valid integer value");
}

std::string Trim(std::string_view text) {
  std::size_t first = 0, last = text.size();
  while (first < last && static_cast<unsigned char>(text[first]) <= ' ') ++first;
  while (last > first && static_cast<unsigned char>(text[last - 1]) <= ' ') --last;
  return std::string(text.substr(first, last - first));
}

std::string Copy(std::string_view text, std::size_t index, std::size_t count) {
  std::size_t pos = 0;
  // Skips index-1 characters, so index 0 and index 1 both start at the first character:
  // Copy("héllo", 2, 3) skips "h", then takes "é" (2 bytes), "l" and "l", giving "éll".
  for (std::size_t skipped = 1; skipped < index && pos < text.size(); ++skipped) {
    NextCharacter(text, pos);
  }
  const std::size_t start = pos;
  for (std::size_t taken = 0; taken < count && pos < text.size(); ++taken) NextCharacter(text, pos);
  return std::string(text.substr(start, pos - start));
}

namespace {
constexpr std::chrono::sys_days kDayZero = std::chrono::year(1899) / std::chrono::December / 30;
}  // namespace

TDateTime EncodeDate(std::uint16_t year, std::uint16_t month, std::uint16_t day) {
  using namespace std::chrono;
  const EConvertError invalid("Invalid argument to date encode");
  // Ranges first: chrono's month and day hold only small values.
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > 31) throw invalid;
  const year_month_day date{std::chrono::year(year), std::chrono::month(month),
                            std::chrono::day(day)};
  // ok() rejects days the month lacks, such as 31 April or 29 February in a non-leap year.
  if (!date.ok()) throw invalid;
  // 1 January 1900 is 2 days after day zero, so it gives 2.0.
  return static_cast<TDateTime>((sys_days(date) - kDayZero).count());
}

std::string DateToIso(TDateTime value) {
  // floor drops the time of day and moves negative values to the earlier day: -0.5 becomes -1,
  // which is 29 December 1899.
  const auto day = kDayZero + std::chrono::days(static_cast<long long>(std::floor(value)));
  const std::chrono::year_month_day date(day);
  return IntToText(static_cast<int>(date.year()), 4) + "-" +
         IntToText(static_cast<unsigned>(date.month()), 2) + "-" +
         IntToText(static_cast<unsigned>(date.day()), 2);
}

}  // namespace quenlap::rtl
