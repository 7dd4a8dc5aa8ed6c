#include "report/Formats.h"

#include <gtest/gtest.h>

#include "EngineFixture.h"

namespace quenlap::report::test {
namespace {

// 5 March 2024, 14:07:09.045 (a Tuesday).
const double kMoment = 45356 + (14 * 3600 + 7 * 60 + 9.045) / 86400.0;

TEST(FormatsTest, DateTimePatterns) {
  const FormatSettings fs = TestSettings();  // separator "-", short date dd/mm/yyyy
  const std::pair<const char*, const char*> rows[] = {
      {"dd/mm/yyyy", "05-03-2024"},
      {"d/m/yy", "5-3-24"},
      {"DD/MM/YYYY", "05-03-2024"},
      {"ddd dddd", "Tue Tuesday"},
      {"mmm mmmm", "Mar March"},
      {"ddddd", "05-03-2024"},
      {"hh:nn:ss", "14:07:09"},
      {"h:mm", "14:07"},
      {"hh:mm am/pm", "02:07 pm"},
      {"h:nn AM/PM", "2:07 PM"},
      {"h a/p", "2 p"},
      {"zzz", "045"},
      {"yyyy'/'mm \"text\"", "2024/03 text"},
      {"c", "05-03-2024 14:07:09"},
      {"", "05-03-2024 14:07:09"},
  };
  for (const auto& [pattern, text] : rows) {
    EXPECT_EQ(FormatDateTime(pattern, kMoment, fs), text) << pattern;
  }
  EXPECT_EQ(FormatDateTime("c", 45356, fs), "05-03-2024") << "midnight shows no time";
  EXPECT_EQ(FormatDateTime("c", 0.5, fs), "12:00:00") << "a time alone shows no date";
  EXPECT_EQ(FormatDateTime("dd/mm/yyyy", 0, fs), "30-12-1899");
}

TEST(FormatsTest, NumericPatterns) {
  const FormatSettings fs = TestSettings();  // decimal ",", thousands "."
  const std::tuple<const char*, double, const char*> rows[] = {
      {"#,##0.00", 1234567.891, "1.234.567,89"},
      {"#,##0.00", -0.5, "-0,50"},
      {"0.00", 0.005, "0,01"},
      {"#.##", 3.1, "3,1"},
      {"#.##", 3, "3"},
      {"000", 7, "007"},
      {"R$ #,##0.00", 12.5, "R$ 12,50"},
      {"#,##0.00;(#,##0.00)", -12.5, "(12,50)"},
      {"0.00;-0.00;'zero'", 0, "zero"},
      {"0.00E+00", 12345, "1,23E+04"},
      {"", 2.5, "2,5"},
  };
  for (const auto& [pattern, value, text] : rows) {
    EXPECT_EQ(FormatFloat(pattern, value, fs), text) << pattern << " " << value;
  }
}

TEST(FormatsTest, PrintfLikeFormats) {
  FormatSettings fs = TestSettings();
  fs.currencyString = "$";
  const std::tuple<const char*, double, const char*> rows[] = {
      {"%2.2n", 1234.5, "1.234,50"},
      {"%2.2f", 1234.5, "1234,50"},
      {"%2.2m", 1234.5, "$1.234,50"},
      {"%g", 0.1, "0,1"},
      {"%d", 42.9, "42"},
      {"%5d", 42, "   42"},
      {"%.3d", 7, "007"},
      {"Total: %2.2f kg", 3, "Total: 3,00 kg"},
      {"no directive", 3, "no directive"},
  };
  for (const auto& [format, value, text] : rows) {
    EXPECT_EQ(FormatNumber(format, value, fs), text) << format;
  }
}

TEST(FormatsTest, ValuesUnderDisplayFormats) {
  const FormatSettings fs = TestSettings();
  DisplayFormat none;
  DisplayFormat money{FormatKind::Numeric, "%2.2n", ""};
  DisplayFormat dotted{FormatKind::Numeric, "%2.2f", "."};
  DisplayFormat yesNo{FormatKind::Boolean, "No,Si", ""};
  EXPECT_EQ(FormatValue(Value::Null(), none, fs), "");
  EXPECT_EQ(FormatValue(Value::Text("x"), money, fs), "x") << "text stays text";
  EXPECT_EQ(FormatValue(Value::Number(1500), money, fs), "1.500,00");
  EXPECT_EQ(FormatValue(Value::Number(2.5), dotted, fs), "2.50") << "the format's own separator";
  EXPECT_EQ(FormatValue(Value::Number(2.5), none, fs), "2,5");
  EXPECT_EQ(FormatValue(Value::Number(12), none, fs), "12");
  EXPECT_EQ(FormatValue(Value::Date(45356), none, fs), "05-03-2024") << "the short date";
  EXPECT_EQ(FormatValue(Value::Boolean(true), yesNo, fs), "Si");
  EXPECT_EQ(FormatValue(Value::Boolean(false), none, fs), "False");
}

}  // namespace
}  // namespace quenlap::report::test
