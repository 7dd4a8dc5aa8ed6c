#include "report/script/MaskText.h"

#include <gtest/gtest.h>

namespace quenlap::report::script {
namespace {

TEST(ScriptMaskTextTest, EditMaskRules) {
  FormatSettings fs;
  fs.dateSeparator = U'-';
  fs.timeSeparator = U'.';
  fs.decimalSeparator = ",";
  struct Row {
    const char* mask;
    const char* text;
    const char* result;
  } rows[] = {
      // Mask characters not saved: the text fills the placeholders, the mask adds the rest.
      {"000\\.000\\.000\\-00;0;_", "12345678901", "123.456.789-01"},
      {"(000) 000-0000;0;_", "5551234", "(555) 123-4___"},
      {"000;0;_", "", "___"},
      {"000;0; ", "1", "1  "},
      {"000;0;_", "123456", "123"},
      // ! puts the missing characters in front.
      {"!99999;0; ", "42", "   42"},
      {"!(999) 000;0;_", "12345", "(_12) 345"},
      // Case: > upper, < lower, <> as written; Latin letters beyond ASCII too.
      {">LL<llll;0;_", "abCDEF", "ABcdef"},
      {">L<>L;0;_", "ab", "Ab"},
      {">LLL;0;_", "ñáb", "ÑÁB"},
      // What a placeholder takes; what does not fit it leaves a blank.
      {"00-00;0;*", "1a23", "1*-23"},
      {"#999;0;_", "-12", "-12_"},
      {"AAC;0;_", "a1%", "a1%"},
      {"A;0;_", "%", "_"},
      {"LL;0;_", "a1", "a_"},
      // \ keeps a mask character as it is; _ is a blank; : and / are the desk's separators.
      {"\\L\\0-000;0;_", "123", "L0-123"},
      {"00_00;0;*", "1234", "12 34"},
      {"00:00;0;_", "1230", "12.30"},
      // Mask characters saved (the default): the text holds one character for each.
      {"00/00/0000;1;_", "12/05/2023", "12-05-2023"},
      {"000-000;1;_", "123456", "123-56_"},
      {"000-000", "123-456", "123-456"},
      {"!000-000;1;_", "3-456", "__3-456"},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(FormatMaskText(row.mask, row.text, fs), row.result) << row.mask << " / " << row.text;
  }
}

}  // namespace
}  // namespace quenlap::report::script
