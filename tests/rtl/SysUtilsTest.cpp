/*
 * Checks TryStrToInt and StrToInt on signs, hexadecimal prefixes, leading spaces and the 32-bit
 * range, and checks Trim on control bytes.
 */
#include "rtl/SysUtils.h"

#include <gtest/gtest.h>

namespace quenlap::rtl {
namespace {

TEST(SysUtilsTest, StrToIntAcceptance) {
  // Hex prefixes are $, x, X, 0x and 0X, after an optional sign; hex is held to the same range, so
  // $80000000 is refused rather than wrapped to a negative.
  const std::pair<const char*, std::optional<std::int32_t>> rows[] = {
      {"7", 7},
      {"  7", 7},
      {"+7", 7},
      {"-2", -2},
      {"007", 7},
      {"$C", 12},
      {"xff", 255},
      {"X1f", 31},
      {"0x10", 16},
      {"0X10", 16},
      {"-$10", -16},
      {"2147483647", 2147483647},
      {"-2147483648", INT32_MIN},
      {"$7FFFFFFF", 2147483647},
      {"", std::nullopt},
      {" ", std::nullopt},
      {"7 ", std::nullopt},   // nothing may follow
      {"\t7", std::nullopt},  // only spaces lead
      {"+-7", std::nullopt},  // one sign
      {"abc", std::nullopt},
      {"$", std::nullopt},
      {"0x", std::nullopt},
      {"1.5", std::nullopt},
      {"/2", std::nullopt},
      {"2147483648", std::nullopt},
      {"-2147483649", std::nullopt},
      {"$80000000", std::nullopt},
      {"99999999999999999999", std::nullopt},
  };
  for (const auto& [text, value] : rows) EXPECT_EQ(TryStrToInt(text), value) << "'" << text << "'";
}

TEST(SysUtilsTest, StrToIntFailsWithThePieceInItsMessage) {
  EXPECT_EQ(StrToInt(" 7"), 7);
  try {
    StrToInt("abc");
    FAIL() << "no failure";
  } catch (const EConvertError& e) {
    EXPECT_STREQ(e.what(), "'abc' is not a valid integer value");
  }
}

TEST(SysUtilsTest, TrimRemovesCodesUpToBlank) {
  // Bytes up to the space go from both ends, while inner spaces and the UTF-8 bytes stay.
  EXPECT_EQ(Trim(" \t Ana  P\xC3\xA9rez \r\n"), "Ana  P\xC3\xA9rez");
  EXPECT_EQ(Trim("   "), "");
  // Built with a length so the NULs are kept; a plain literal would stop at the first one.
  EXPECT_EQ(Trim(std::string("\0a\0", 3)), "a");
}

}  // namespace
}  // namespace quenlap::rtl
