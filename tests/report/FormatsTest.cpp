/*
 * Checks the formatting functions against fixed inputs: date-time patterns, numeric patterns,
 * printf-like directives, and FormatValue under a DisplayFormat. The cases take their separators
 * from a FormatSettings, mostly TestSettings with a "-" date separator and a "," decimal, so each
 * output shows which separator was placed. The last two tests show where separators come from.
 * ScopedCLocale varies the C library locale and ScopedEnv varies LC_ALL; the output must follow
 * only the settings, and FormatSettings::FromSystem only the environment.
 */
#include "report/Formats.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <optional>

#include "CLocale.h"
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
  // A "/" in a pattern prints the settings' date separator, so "dd/mm/yyyy" gives 05-03-2024,
  // while a quoted '/' prints as itself, as the yyyy'/'mm row shows.
  for (const auto& [pattern, text] : rows) {
    EXPECT_EQ(FormatDateTime(pattern, kMoment, fs), text) << pattern;
  }
  // Pattern "c" is the short date plus the time, and an empty pattern acts the same; a whole day
  // number leaves the time out, and a fraction on day 0 shows only the time.
  EXPECT_EQ(FormatDateTime("c", 45356, fs), "05-03-2024") << "midnight shows no time";
  EXPECT_EQ(FormatDateTime("c", 0.5, fs), "12:00:00") << "a time alone shows no date";
  // Day 0 is 30 December 1899, the base the day numbers count from.
  EXPECT_EQ(FormatDateTime("dd/mm/yyyy", 0, fs), "30-12-1899");
}

TEST(FormatsTest, NumericPatterns) {
  const FormatSettings fs = TestSettings();  // decimal ",", thousands "."
  // In a pattern "," asks for grouping and "." for the decimal point, both printed with the
  // settings' separators: 1234567.891 under "#,##0.00" gives 1.234.567,89. Sections after ";"
  // serve negatives and then zero, so -12.5 takes the bracketed section without its sign.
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
  // %n groups thousands, %f does not, and %m puts currencyString in front, which is why it is set
  // above. %d drops the fraction of 42.9, and a precision pads with zeros, so %.3d of 7 gives 007.
  // Text around a directive is kept, and a format with no directive comes back unchanged.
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
  // The third member, when not empty, replaces the settings' decimal separator, as dotted shows
  // with 2.50.
  DisplayFormat money{FormatKind::Numeric, "%2.2n", ""};
  DisplayFormat dotted{FormatKind::Numeric, "%2.2f", "."};
  // The true text follows the comma, so true prints "Si".
  DisplayFormat yesNo{FormatKind::Boolean, "No,Si", ""};
  // Null gives empty text, text passes any numeric format unchanged, and with no format a number
  // prints only the digits it needs.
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

// Only the desk's settings place separators: the C library's locale (GTK sets it from the
// environment) never reaches a label.
TEST(FormatsTest, SeparatorsComeFromTheSettingsNotTheCLocale) {
  FormatSettings point;  // a desk that writes 1,234.50
  point.decimalSeparator = ".";
  point.thousandSeparator = ",";
  const FormatSettings comma = TestSettings();  // and one that writes 1.234,50
  DisplayFormat none;
  // Each row is one formatting call, run under both desks so that one call is checked against two
  // separator pairs.
  struct Row {
    std::function<std::string(const FormatSettings&)> format;
    const char* underPoint;
    const char* underComma;
  };
  const Row rows[] = {
      {[](auto& fs) { return FormatFloat("#,##0.00", 1234.5, fs); }, "1,234.50", "1.234,50"},
      {[](auto& fs) { return FormatFloat("#.##", 3.1, fs); }, "3.1", "3,1"},
      {[](auto& fs) { return FormatFloat("0.00E+00", 12345, fs); }, "1.23E+04", "1,23E+04"},
      {[](auto& fs) { return FormatFloat("", -2.5, fs); }, "-2.5", "-2,5"},
      {[](auto& fs) { return FormatNumber("%2.2n", 1234.5, fs); }, "1,234.50", "1.234,50"},
      {[](auto& fs) { return FormatNumber("%2.2f", 1234.5, fs); }, "1234.50", "1234,50"},
      {[](auto& fs) { return FormatNumber("%.3e", 1234.5, fs); }, "1.23E+03", "1,23E+03"},
      {[](auto& fs) { return FormatNumber("%g", 0.1, fs); }, "0.1", "0,1"},
      {[&](auto& fs) { return FormatValue(Value::Number(4.5), none, fs); }, "4.5", "4,5"},
  };
  // Each pass sets a different process locale. The ASSERT stops the test when a comma-decimal
  // locale cannot be set, since those passes would then prove nothing.
  for (const char* name : {"C", kCommaDecimalLocales[0], kCommaDecimalLocales[1]}) {
    ScopedCLocale locale(name);
    ASSERT_TRUE(std::string(name) == "C" || locale.CommaDecimal())
        << name << " is missing: scripts/locales makes it";
    for (std::size_t i = 0; i < std::size(rows); ++i) {
      EXPECT_EQ(rows[i].format(point), rows[i].underPoint) << name << " row " << i;
      EXPECT_EQ(rows[i].format(comma), rows[i].underComma) << name << " row " << i;
    }
  }
}

// Sets an environment variable for the life of the object.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    // The value getenv returns may not outlive the next setenv, hence the copy into previous_.
    if (const char* old = std::getenv(name)) previous_ = old;
    setenv(name, value, 1);
  }
  ~ScopedEnv() {
    if (previous_) {
      setenv(name_, previous_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }

 private:
  // Only the pointer is kept, so the name must outlive the object, as a literal does.
  const char* name_;
  std::optional<std::string> previous_;
};

// The desk's settings come from the environment, the same whatever locale the process has set:
// quenlap (after GTK) and quenlap-render read the same ones. A comma-decimal desk groups
// thousands with its own separator: "#,##0.00" prints 1.234,50.
TEST(FormatsTest, DeskSettingsComeFromTheEnvironmentWhateverTheProcessLocale) {
  const std::tuple<const char*, const char*, const char*, const char*> desks[] = {
      // LC_ALL, decimal, thousands, "#,##0.00" of 1234.5
      {"de_DE.UTF-8", ",", ".", "1.234,50"},
      {"es_ES.UTF-8", ",", ".", "1.234,50"},
      {"C.UTF-8", ".", "", "1234.50"},  // the C locale groups no digits
  };
  // For each desk set in LC_ALL, both process locales are tried.
  for (const auto& [desk, decimal, thousands, text] : desks) {
    ScopedEnv env("LC_ALL", desk);
    for (const char* process : {"C", kCommaDecimalLocales[0]}) {
      SCOPED_TRACE(testing::Message() << "desk " << desk << ", process locale " << process);
      ScopedCLocale locale(process);
      // The settings are read after the process locale has been switched, so a result that
      // followed the process locale would differ between the two passes.
      const FormatSettings fs = FormatSettings::FromSystem();
      EXPECT_EQ(fs.decimalSeparator, decimal);
      EXPECT_EQ(fs.thousandSeparator, thousands);
      EXPECT_EQ(FormatFloat("#,##0.00", 1234.5, fs), text);
    }
  }
}

}  // namespace
}  // namespace quenlap::report::test
