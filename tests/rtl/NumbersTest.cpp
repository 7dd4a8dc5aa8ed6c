/*
 * Checks the rtl number texts. FloatToText must match what printf gives in the "C" locale,
 * IntToText pads with zeros to a width, and TextToFloat reads only a point decimal, all while a
 * comma-decimal locale is active.
 */
#include "rtl/Numbers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <tuple>

#include "CLocale.h"

namespace quenlap::rtl {
namespace {

// Covers signed zero, values near a rounding boundary, the largest finite and smallest subnormal
// doubles, a sum that is not exactly 0.3, and both infinities.
const double kValues[] = {0.0,
                          -0.0,
                          0.5,
                          1.005,
                          2.5,
                          1234.5,
                          -1234.5678,
                          1e-7,
                          123456789012345678.0,
                          1e21,
                          1.7976931348623157e308,
                          5e-324,
                          0.1 + 0.2,
                          std::numeric_limits<double>::infinity(),
                          -std::numeric_limits<double>::infinity()};

// What printf writes in the "C" locale, the text every desk must get.
std::string Printf(const char* format, int precision, double value) {
  // The longest text is %.17f of the largest double: 309 integer digits, a point and 17 decimals,
  // 327 characters, which fits with room to spare.
  char buffer[512];
  std::snprintf(buffer, sizeof buffer, format, precision, value);
  return buffer;
}

TEST(NumbersTest, FloatsAreWrittenAsPrintfWritesThemInTheCLocale) {
  const std::tuple<FloatStyle, const char*> styles[] = {
      {FloatStyle::Fixed, "%.*f"}, {FloatStyle::Scientific, "%.*E"}, {FloatStyle::General, "%.*G"}};
  // Filled before any locale is switched, so every expected text carries the C locale's point.
  std::vector<std::tuple<FloatStyle, int, double, std::string>> expected;
  for (const auto& [style, format] : styles) {
    for (const int precision : {0, 1, 2, 6, 15, 17}) {
      for (const double value : kValues) {
        expected.emplace_back(style, precision, value, Printf(format, precision, value));
      }
    }
  }
  for (const char* name : kCommaDecimalLocales) {
    ScopedCLocale locale(name);
    ASSERT_TRUE(locale.CommaDecimal()) << name << " is missing: scripts/locales makes it";
    // Proves the locale really reaches printf, so a pass below means FloatToText does not follow
    // it.
    EXPECT_EQ(Printf("%.*f", 1, 2.5), "2,5") << "printf itself follows the locale";
    for (const auto& [style, precision, value, text] : expected) {
      EXPECT_EQ(FloatToText(value, style, precision), text)
          << name << " style " << static_cast<int>(style) << " precision " << precision;
    }
  }
}

TEST(NumbersTest, IntegersWithLeadingZeros) {
  // The width includes the sign (-7 at width 3 gives -07), a wider number is never cut (2024 at
  // width 2), and the most negative value, whose negation would overflow, still prints in full.
  const std::tuple<long long, int, const char*> rows[] = {
      {7, 1, "7"},
      {7, 3, "007"},
      {-7, 3, "-07"},
      {2024, 2, "2024"},
      {0, 0, "0"},
      {-12, 1, "-12"},
      {45063, 8, "00045063"},
      {std::numeric_limits<long long>::min(), 1, "-9223372036854775808"},
  };
  for (const auto& [value, width, text] : rows) {
    EXPECT_EQ(IntToText(value, width), text) << value << " width " << width;
  }
}

TEST(NumbersTest, TextsReadWithAPointWhateverTheLocale) {
  // Any text that is not wholly a number is refused, including spaces on either side and a
  // trailing unit. A comma decimal is refused too, as is 1e400, which lies beyond the range of
  // double.
  const std::pair<const char*, std::optional<double>> rows[] = {
      {"203", 203}, {"203.5", 203.5}, {"-0.25", -0.25}, {"1e3", 1000},  {"203,5", {}},
      {"", {}},     {" 203", {}},     {"203 ", {}},     {"203dpi", {}}, {"1e400", {}},
  };
  for (const char* name : kCommaDecimalLocales) {
    ScopedCLocale locale(name);
    ASSERT_TRUE(locale.CommaDecimal()) << name << " is missing: scripts/locales makes it";
    for (const auto& [text, value] : rows) {
      EXPECT_EQ(TextToFloat(text), value) << name << " \"" << text << "\"";
    }
  }
}

}  // namespace
}  // namespace quenlap::rtl
