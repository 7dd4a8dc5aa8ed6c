#include "rtl/Utf8.h"

#include <gtest/gtest.h>

namespace quenlap::rtl {
namespace {

struct DecodeRow {
  std::string bytes;
  std::string text;
  const char* why;
};

TEST(Utf8Test, DecodeReplacesEachMaximalIllFormedSubpart) {
  const std::string R = "\xEF\xBF\xBD";  // U+FFFD
  const DecodeRow rows[] = {
      {"Jos\xC3\xA9", "Jos\xC3\xA9", "valid two-byte sequence kept"},
      {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80", "valid four-byte sequence kept"},
      {"\xF1", R, "lone lead byte"},
      {"a\xC3(", "a" + R + "(", "lead byte followed by ASCII: only the lead byte goes"},
      {"\xE2\x82", R, "truncated three-byte sequence is one subpart"},
      {"\xED\xA0\x80", R + R + R, "encoded surrogate: three subparts"},
      {"\xC0\xAF", R + R, "overlong form"},
      {"\xF4\x90\x80\x80", R + R + R + R, "above U+10FFFF"},
  };
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    EXPECT_EQ(DecodeUtf8(rows[i].bytes), rows[i].text) << "row " << i << ": " << rows[i].why;
    EXPECT_EQ(IsValidUtf8(rows[i].bytes), rows[i].bytes == rows[i].text) << "row " << i;
  }
}

TEST(Utf8Test, NextCharacterReadsInvalidBytesAsTheirCode) {
  const std::string text = "a\xC3\xB1\xF1z";
  std::size_t pos = 0;
  EXPECT_EQ(NextCharacter(text, pos), U'a');
  EXPECT_EQ(NextCharacter(text, pos), U'\u00F1');
  EXPECT_EQ(NextCharacter(text, pos), char32_t{0xF1});
  EXPECT_EQ(NextCharacter(text, pos), U'z');
  EXPECT_EQ(pos, text.size());
}

}  // namespace
}  // namespace quenlap::rtl
