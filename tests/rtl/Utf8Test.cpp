/*
 * Checks the UTF-8 helpers: DecodeUtf8 and IsValidUtf8 on ill-formed bytes, NextCharacter stepping
 * through text, ShownText making byte strings printable, and CutText shortening by characters.
 */
#include "rtl/Utf8.h"

#include <gtest/gtest.h>

namespace quenlap::rtl {
namespace {

struct DecodeRow {
  std::string bytes;
  std::string text;
  const char* why;
};

// E2 82 is a correct start cut short, so it gives one U+FFFD. ED may not be followed by A0, and C0
// never starts a sequence, so each of their bytes is its own subpart.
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
    // This holds because each row's text equals its bytes exactly when the bytes are valid.
    EXPECT_EQ(IsValidUtf8(rows[i].bytes), rows[i].bytes == rows[i].text) << "row " << i;
  }
}

TEST(Utf8Test, NextCharacterReadsInvalidBytesAsTheirCode) {
  const std::string text = "a\xC3\xB1\xF1z";
  // pos moves by the bytes each character takes: 1 + 2 + 1 + 1 = 5, the size of the text.
  std::size_t pos = 0;
  EXPECT_EQ(NextCharacter(text, pos), U'a');
  EXPECT_EQ(NextCharacter(text, pos), U'\u00F1');
  EXPECT_EQ(NextCharacter(text, pos), char32_t{0xF1});
  EXPECT_EQ(NextCharacter(text, pos), U'z');
  EXPECT_EQ(pos, text.size());
}

TEST(Utf8Test, ShownTextIsValidAndEscapesControlCharacters) {
  using namespace std::string_literals;
  const std::string R = "\xEF\xBF\xBD";  // U+FFFD
  const DecodeRow rows[] = {
      {"HTTP/1.1 404 Not Found", "HTTP/1.1 404 Not Found", "plain text as it is"},
      {"Jos\xC3\xA9 \xE2\x9C\x93", "Jos\xC3\xA9 \xE2\x9C\x93", "non-ASCII text as it is"},
      {"Socket Error # 111\r\nConnection refused.\n", "Socket Error # 111\r\nConnection refused.\n",
       "line ends kept"},
      {"HTTP/1.1 404 \x1B[2J\x1B]0;owned\x07", "HTTP/1.1 404 \\x1B[2J\\x1B]0;owned\\x07",
       "terminal escapes"},
      {"a\0b"s, "a\\x00b", "NUL, which would end the text early"},
      {"a\rb\tc\x7F", "a\\x0Db\\x09c\\x7F", "lone CR, tab and DEL"},
      {"\xC2\x9B"
       "2J",
       "\\x9B"
       "2J",
       "C1 control (CSI)"},
      {"Jos\xE9\xFF", "Jos" + R + R, "ill-formed bytes replaced"},
  };
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    const std::string shown = ShownText(rows[i].bytes);
    EXPECT_EQ(shown, rows[i].text) << "row " << i << ": " << rows[i].why;
    EXPECT_TRUE(IsValidUtf8(shown)) << "row " << i;
    // Escaping runs once: shown text holds only backslashes and printable text, so showing it
    // again changes nothing.
    EXPECT_EQ(ShownText(shown), shown) << "row " << i << ": shown text stays as it is";
  }
}

TEST(Utf8Test, CutTextCountsCharacters) {
  const std::string ellipsis = "\xE2\x80\xA6";
  EXPECT_EQ(CutText("abc", 3), "abc");
  EXPECT_EQ(CutText("abcd", 3), "abc" + ellipsis);
  // Three two-byte characters cut at 2 keep 4 bytes, then the ellipsis.
  EXPECT_EQ(CutText("\xC3\xA9\xC3\xA9\xC3\xA9", 2), "\xC3\xA9\xC3\xA9" + ellipsis);
  EXPECT_EQ(CutText("", 0), "");
}

}  // namespace
}  // namespace quenlap::rtl
