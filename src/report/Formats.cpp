/*
 * Turns report values into text under a FormatSettings: date-time patterns, FormatFloat-style
 * number patterns with sections, printf-like "%" specs, and FormatValue, which picks one of these
 * by the value's type and the display format's kind. A date-time is a count of days from 30
 * December 1899 with the time of day as its fraction; Decode splits it into DateParts, and
 * AppendDateTime walks a pattern's letter runs over them, recursing into the settings' short date
 * and long time formats up to a fixed depth. Fixed and General build numbers from rtl::FloatToText
 * and put the settings' separators in. FromSystem fills a FormatSettings from the environment's
 * locale through nl_langinfo_l.
 */
#include "report/Formats.h"

#include <langinfo.h>
#include <locale.h>

#include <algorithm>
#include <chrono>
#include <cmath>

#include "rtl/Numbers.h"
#include "rtl/StrUtils.h"
#include "rtl/Utf8.h"

namespace quenlap::report {

namespace {

using rtl::IntToText;

// ASCII only; bytes of a UTF-8 sequence pass unchanged, so they never match a pattern letter.
char Lower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
}

// Separators are kept as code points, so they are encoded here before being appended.
std::string Utf8(char32_t c) {
  std::string s;
  rtl::AppendUtf8(s, c);
  return s;
}

// Rounding to whole milliseconds first lets a time such as 23:59:59.9996 carry into the next day
// instead of printing 24 hours.
DateParts Decode(double dateTime) {
  using namespace std::chrono;
  // Milliseconds from day 0, rounded as the time of day is shown.
  const long long total = std::llround(dateTime * 86400000.0);
  long long days = total / 86400000;
  long long ms = total % 86400000;
  // Division truncates toward zero, so negative times are moved into the day before: -0.25 gives
  // total -21600000, days 0 and ms -21600000, corrected to days -1 and ms 64800000, that is 29
  // December 1899 at 18:00.
  if (ms < 0) {
    ms += 86400000;
    --days;
  }
  // Day 0 is 30 December 1899, so 1.5 is 31 December 1899 at noon; c_encoding below counts Sunday
  // as 0, the index used for the day name arrays.
  const sys_days day = sys_days(year(1899) / December / 30) + std::chrono::days(days);
  const year_month_day ymd(day);
  const weekday wd(day);
  return {static_cast<int>(ymd.year()),
          static_cast<int>(static_cast<unsigned>(ymd.month())),
          static_cast<int>(static_cast<unsigned>(ymd.day())),
          static_cast<int>(wd.c_encoding()),
          static_cast<int>(ms / 3600000),
          static_cast<int>(ms / 60000 % 60),
          static_cast<int>(ms / 1000 % 60),
          static_cast<int>(ms % 1000)};
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  return rtl::SameText(text.substr(0, prefix.size()), prefix);
}

// Declared ahead because AppendWholeDateTime and AppendDateTime call each other.
void AppendDateTime(std::string& out, std::string_view p, const DateParts& t,
                    const FormatSettings& fs, int depth);

// "c": the short date and the long time. A time of day alone (day 0) shows without its date;
// midnight shows no time.
void AppendWholeDateTime(std::string& out, const DateParts& t, const FormatSettings& fs,
                         int depth) {
  // For example 0.5 (day zero, noon) prints only the long time, and a whole day count prints only
  // the short date.
  const bool hasTime = t.hour || t.minute || t.second || t.millisecond;
  const bool dayZero = t.year == 1899 && t.month == 12 && t.day == 30;
  if (!dayZero || !hasTime) AppendDateTime(out, fs.shortDateFormat, t, fs, depth + 1);
  if (hasTime) {
    if (!dayZero) out += ' ';
    AppendDateTime(out, fs.longTimeFormat, t, fs, depth + 1);
  }
}

// The morning or afternoon mark `rest` starts with (am/pm, a/p, ampm), else its `run` letters as
// they are; returns how many characters of the pattern it took.
std::size_t AppendAmPm(std::string& out, std::string_view rest, std::size_t run, const DateParts& t,
                       const FormatSettings& fs) {
  const bool pm = t.hour >= 12;
  // Case comes from the first letter alone, so "Am/pm" still prints "AM" or "PM".
  const bool upper = rest[0] == 'A';
  if (StartsWithNoCase(rest, "am/pm")) {
    out += pm ? (upper ? "PM" : "pm") : (upper ? "AM" : "am");
    return 5;
  }
  if (StartsWithNoCase(rest, "a/p")) {
    out += pm ? (upper ? "P" : "p") : (upper ? "A" : "a");
    return 3;
  }
  if (StartsWithNoCase(rest, "ampm")) {
    out += pm ? fs.timePmString : fs.timeAmString;
    return 4;
  }
  // No mark matched: the run of a's is copied literally and consumed whole.
  out.append(rest.substr(0, run));
  return run;
}

void AppendDateTime(std::string& out, std::string_view p, const DateParts& t,
                    const FormatSettings& fs, int depth) {
  // Each named format costs one level, so a short date format that contains "ddddd" or a "t" stops
  // after two nestings instead of recursing without end; the deeper part simply prints nothing.
  if (depth > 2) return;  // a short date format naming itself
  // Decided once for the whole pattern, so any "h" becomes 12-hour when an am/pm mark appears
  // anywhere in it.
  const bool twelveHour =
      rtl::ContainsText(p, "am/pm") || rtl::ContainsText(p, "a/p") || rtl::ContainsText(p, "ampm");
  char lastToken = 0;
  for (std::size_t i = 0; i < p.size();) {
    const char c = p[i];
    const char lc = Lower(c);
    std::size_t run = 1;
    while (i + run < p.size() && Lower(p[i + run]) == lc) ++run;
    // Quoted text is copied without its quotes; an unclosed quote takes the rest of the pattern.
    if (c == '"' || c == '\'') {
      const std::size_t end = p.find(c, i + 1);
      out.append(p.substr(i + 1, (end == std::string_view::npos ? p.size() : end) - i - 1));
      i = end == std::string_view::npos ? p.size() : end + 1;
      continue;
    }
    switch (lc) {
      case 'd':
        // d or dd is the day, ddd the short day name, dddd the long one, and five or more the
        // whole short date.
        if (run <= 2) {
          out += IntToText(t.day, static_cast<int>(run));
        } else if (run == 3) {
          out += fs.shortDayNames[t.weekday];
        } else if (run == 4) {
          out += fs.longDayNames[t.weekday];
        } else {
          AppendDateTime(out, fs.shortDateFormat, t, fs, depth + 1);
        }
        break;
      case 'm':
        // lastToken is not changed by separators, so in "h:mm" the "mm" still follows the hour and
        // prints minutes.
        if (lastToken == 'h' && run <= 2) {
          out += IntToText(t.minute, static_cast<int>(run));
        } else if (run <= 2) {
          out += IntToText(t.month, static_cast<int>(run));
        } else if (run == 3) {
          out += fs.shortMonthNames[t.month - 1];
        } else {
          out += fs.longMonthNames[t.month - 1];
        }
        break;
      case 'y':
        // "yy" gives the last two digits, 2024 becoming "24"; three or more y's give four digits.
        out += run <= 2 ? IntToText(t.year % 100, 2) : IntToText(t.year, 4);
        break;
      case 'h': {
        int hour = t.hour;
        // Hours 0 and 12 print as 12 and 13 as 1.
        if (twelveHour) hour = hour % 12 == 0 ? 12 : hour % 12;
        out += IntToText(hour, run >= 2 ? 2 : 1);
        break;
      }
      case 'n':
        out += IntToText(t.minute, run >= 2 ? 2 : 1);
        break;
      case 's':
        out += IntToText(t.second, run >= 2 ? 2 : 1);
        break;
      case 'z':
        // "z" and "zz" print the milliseconds unpadded, "zzz" pads them to three digits.
        out += run >= 3 ? IntToText(t.millisecond, 3) : IntToText(t.millisecond);
        break;
      case 't':
        AppendDateTime(out, fs.longTimeFormat, t, fs, depth + 1);
        break;
      case 'c':
        AppendWholeDateTime(out, t, fs, depth);
        break;
      case 'a':
        // The run is replaced by what the mark consumed, which may be longer than the run of a's.
        run = AppendAmPm(out, p.substr(i), run, t, fs);
        break;
      case '/':
        out += Utf8(fs.dateSeparator);
        // Forced to one so that "//" prints two separators.
        run = 1;
        break;
      case ':':
        out += Utf8(fs.timeSeparator);
        run = 1;
        break;
      default:
        out += c;
        run = 1;
        break;
    }
    // A minute "m" sets lastToken to 'n', so in "h:m m" the first m is minutes and the second the
    // month.
    if (lc == 'h' || lc == 'd' || lc == 'y' || lc == 'n' || lc == 's' || lc == 'z' ||
        (lc == 'm' && lastToken != 'h')) {
      lastToken = lc;
    } else if (lc == 'm') {
      lastToken = 'n';
    }
    i += run;
  }
}

// Groups the digits of an integer text with the thousands separator.
std::string Group(const std::string& digits, const std::string& separator) {
  // For "1234567" with "," a separator follows each digit with a multiple of three digits after
  // it: "1,234,567".
  std::string out;
  const std::size_t n = digits.size();
  for (std::size_t i = 0; i < n; ++i) {
    out += digits[i];
    if (!separator.empty() && (n - i - 1) % 3 == 0 && i + 1 < n) out += separator;
  }
  return out;
}

// `value` (not negative) with `decimals` decimals; integer digits grouped when asked.
std::string Fixed(double value, int decimals, bool grouped, const FormatSettings& fs,
                  int minInteger = 1) {
  // FloatToText does the rounding, with decimals kept within 0 to 18.
  const std::string text =
      rtl::FloatToText(value, rtl::FloatStyle::Fixed, std::clamp(decimals, 0, 18));
  const std::size_t dot = text.find('.');
  std::string integer = text.substr(0, dot);
  const std::string fraction = dot == std::string::npos ? "" : text.substr(dot + 1);
  // minInteger pads the integer part: 5 with minInteger 3 gives "005"; with minInteger 0, 0.5
  // gives ".5" because a lone "0" is removed.
  if (static_cast<int>(integer.size()) < minInteger) {
    integer.insert(0, static_cast<std::size_t>(minInteger) - integer.size(), '0');
  }
  if (minInteger == 0 && integer == "0") integer.clear();
  // Grouping comes after padding, so padded zeros are grouped as well.
  if (grouped) integer = Group(integer, fs.thousandSeparator);
  return fraction.empty() ? integer : integer + fs.decimalSeparator + fraction;
}

// Up to 15 significant digits, no exponent for everyday magnitudes.
std::string General(double value, int precision, const FormatSettings& fs) {
  // Precision is kept within 1 to 17; only the first dot is changed to the settings' decimal
  // separator.
  std::string text =
      rtl::FloatToText(value, rtl::FloatStyle::General, std::clamp(precision, 1, 17));
  if (const std::size_t dot = text.find('.'); dot != std::string::npos) {
    text.replace(dot, 1, fs.decimalSeparator);
  }
  return text;
}

// Splits a pattern at ";" outside quotes.
std::vector<std::string_view> Sections(std::string_view pattern) {
  // Always returns at least one section; a ";" inside quotes stays literal, so
  // "#,##0;(#,##0);'none'" gives three sections.
  std::vector<std::string_view> sections;
  char quote = 0;
  std::size_t start = 0;
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    const char c = pattern[i];
    if (quote) {
      if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == ';') {
      sections.push_back(pattern.substr(start, i - start));
      start = i + 1;
    }
  }
  sections.push_back(pattern.substr(start));
  return sections;
}

}  // namespace

DateParts DecodeDateTime(double dateTime) {
  return Decode(dateTime);
}

FormatSettings FormatSettings::FromSystem() {
  FormatSettings fs;
  // The empty name takes the locale from the environment; if it cannot be made, the defaults of a
  // fresh FormatSettings are returned.
  const locale_t locale = newlocale(LC_ALL_MASK, "", locale_t{});
  if (!locale) return fs;
  // strftime's date order and separator, in our pattern language.
  const std::string dateFormat = nl_langinfo_l(D_FMT, locale);
  std::string pattern;
  bool separatorSeen = false;
  // "%d.%m.%Y" becomes "dd/mm/yyyy" with "." as the date separator; only the first separator met
  // is kept.
  for (std::size_t i = 0; i < dateFormat.size(); ++i) {
    if (dateFormat[i] == '%' && i + 1 < dateFormat.size()) {
      switch (dateFormat[++i]) {
        case 'd':
          pattern += "dd";
          break;
        case 'e':
          pattern += "d";
          break;
        case 'm':
          pattern += "mm";
          break;
        case 'b':
          pattern += "mmm";
          break;
        case 'y':
          pattern += "yy";
          break;
        case 'Y':
          pattern += "yyyy";
          break;
        case 'D':
          pattern += "mm/dd/yy";
          break;
        case 'F':
          pattern += "yyyy/mm/dd";
          break;
        default:
          break;
      }
      continue;
    }
    // Anything else between the fields is the date separator.
    std::size_t next = i;
    const char32_t separator = rtl::NextCharacter(dateFormat, next);
    // Set back by one because the loop's ++i follows, and NextCharacter may have read several
    // bytes.
    i = next - 1;
    if (!separatorSeen) fs.dateSeparator = separator;
    separatorSeen = true;
    pattern += '/';
  }
  while (!pattern.empty() && pattern.back() == '/') pattern.pop_back();
  if (!pattern.empty()) fs.shortDateFormat = pattern;

  const std::string timeFormat = nl_langinfo_l(T_FMT, locale);
  // The separator is the first character that is not a conversion letter, a "%" or a digit: ":" in
  // "%H:%M:%S".
  if (const std::size_t colon = timeFormat.find_first_not_of("%HIMSlkpr0123456789");
      colon != std::string::npos) {
    std::size_t pos = colon;
    fs.timeSeparator = rtl::NextCharacter(timeFormat, pos);
  }
  fs.timeAmString = nl_langinfo_l(AM_STR, locale);
  fs.timePmString = nl_langinfo_l(PM_STR, locale);
  if (fs.timeAmString.empty()) fs.timeAmString = "AM";
  if (fs.timePmString.empty()) fs.timePmString = "PM";
  // A 12-hour locale gets a long time with the locale's morning and afternoon strings; otherwise
  // the default long time stays.
  if (timeFormat.find("%I") != std::string::npos || timeFormat.find("%l") != std::string::npos) {
    fs.longTimeFormat = "h:nn:ss ampm";
  }
  for (int m = 0; m < 12; ++m) {
    fs.shortMonthNames[m] = nl_langinfo_l(static_cast<nl_item>(ABMON_1 + m), locale);
    fs.longMonthNames[m] = nl_langinfo_l(static_cast<nl_item>(MON_1 + m), locale);
  }
  for (int d = 0; d < 7; ++d) {
    fs.shortDayNames[d] = nl_langinfo_l(static_cast<nl_item>(ABDAY_1 + d), locale);
    fs.longDayNames[d] = nl_langinfo_l(static_cast<nl_item>(DAY_1 + d), locale);
  }
  fs.decimalSeparator = nl_langinfo_l(RADIXCHAR, locale);
  fs.thousandSeparator = nl_langinfo_l(THOUSEP, locale);
  if (fs.decimalSeparator.empty()) fs.decimalSeparator = ".";
  const std::string currency = nl_langinfo_l(CRNCYSTR, locale);
  if (!currency.empty()) {
    // The first character of the currency string marks its place, "-" meaning before the amount;
    // the symbol follows it.
    fs.currencyBefore = currency[0] == '-';
    fs.currencyString = currency.substr(1);
  }
  // Freed only after every string has been copied into fs, since nl_langinfo_l results belong to
  // this locale object.
  freelocale(locale);
  return fs;
}

std::string FormatDateTime(std::string_view pattern, double dateTime, const FormatSettings& fs) {
  std::string out;
  // An empty pattern prints as "c", the short date and long time.
  AppendDateTime(out, pattern.empty() ? std::string_view("c") : pattern, Decode(dateTime), fs, 0);
  return out;
}

namespace {

// Where the number stands in a section of a FormatFloat pattern, and what it asks of it.
struct NumberPattern {
  std::size_t first = std::string_view::npos, last = 0;  // its first and last characters
  int integerZeros = 0, decimalZeros = 0, decimalHashes = 0;
  bool grouped = false, exponent = false, expPlus = false;
  int expDigits = 0;
};

// Literal text before the first "0" or "#" is skipped; "." and "," count only after a digit
// placeholder. After "E+" or "E-", only zeros are read as exponent digits, and the first other
// character ends the scan.
NumberPattern ReadNumberPattern(std::string_view section) {
  NumberPattern n;
  bool inDecimals = false;
  char quote = 0;
  for (std::size_t i = 0; i < section.size(); ++i) {
    const char c = section[i];
    if (quote) {
      if (c == quote) quote = 0;
      continue;
    }
    if (c == '"' || c == '\'') {
      quote = c;
      continue;
    }
    if (n.exponent) {
      if (c == '0') {
        ++n.expDigits;
        n.last = i;
        continue;
      }
      break;
    }
    if (c == '0' || c == '#') {
      if (n.first == std::string_view::npos) n.first = i;
      n.last = i;
      if (inDecimals) {
        (c == '0' ? n.decimalZeros : n.decimalHashes)++;
      } else if (c == '0') {
        ++n.integerZeros;
      }
    } else if (c == '.' && n.first != std::string_view::npos && !inDecimals) {
      inDecimals = true;
      n.last = i;
    } else if (c == ',' && n.first != std::string_view::npos && !inDecimals) {
      n.grouped = true;
    } else if ((c == 'E' || c == 'e') && n.first != std::string_view::npos &&
               i + 1 < section.size() && (section[i + 1] == '+' || section[i + 1] == '-')) {
      n.exponent = true;
      n.expPlus = section[i + 1] == '+';
      n.last = ++i;
    }
  }
  return n;
}

// A pattern's literal text without its quotes.
std::string Unquoted(std::string_view s) {
  std::string out;
  char q = 0;
  for (const char c : s) {
    if (q) {
      if (c == q) {
        q = 0;
      } else {
        out += c;
      }
    } else if (c == '"' || c == '\'') {
      q = c;
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace

std::string FormatFloat(std::string_view pattern, double value, const FormatSettings& fs) {
  // Non-finite values ignore the pattern.
  if (!std::isfinite(value)) return std::isnan(value) ? "NAN" : (value > 0 ? "INF" : "-INF");
  const std::vector<std::string_view> sections = Sections(pattern);
  std::string_view section = sections[0];
  bool minus = value < 0;
  // A negative value with a second section lets that section supply any sign, so no "-" is added;
  // the third section is used only for exactly zero. An empty section falls back to the first.
  if (value < 0 && sections.size() >= 2 && !sections[1].empty()) {
    section = sections[1];
    minus = false;
  } else if (value == 0 && sections.size() >= 3 && !sections[2].empty()) {
    section = sections[2];
  }
  const double magnitude = std::fabs(value);
  // An empty chosen section, as for an empty pattern, prints the general form with its sign.
  if (section.empty()) return (value < 0 ? "-" : "") + General(magnitude, 15, fs);

  const NumberPattern n = ReadNumberPattern(section);
  // A section with no digit placeholders prints as its literal text, so a zero section "'nil'"
  // prints "nil".
  if (n.first == std::string_view::npos) return Unquoted(section);

  std::string number;
  const int maxDecimals = n.decimalZeros + n.decimalHashes;
  if (n.exponent) {
    // For 12345 with "0.00E+00": e is 4 and the mantissa 1.2345, giving "1.23" and "E+04".
    const int e = magnitude == 0 ? 0 : static_cast<int>(std::floor(std::log10(magnitude)));
    const double mantissa = magnitude / std::pow(10.0, e);
    number = Fixed(mantissa, maxDecimals, false, fs, std::max(n.integerZeros, 1));
    const std::string expText = IntToText(std::abs(e), std::max(n.expDigits, 1));
    number += std::string("E") + (e < 0 ? "-" : (n.expPlus ? "+" : "")) + expText;
  } else {
    number = Fixed(magnitude, maxDecimals, n.grouped, fs, n.integerZeros);
    // Optional decimals ("#") drop their trailing zeros.
    if (n.decimalHashes > 0) {
      const std::size_t dot = number.rfind(fs.decimalSeparator);
      if (dot != std::string::npos) {
        std::size_t keep = number.size();
        const std::size_t minimum = dot + fs.decimalSeparator.size() + n.decimalZeros;
        while (keep > minimum && number[keep - 1] == '0') --keep;
        if (keep == dot + fs.decimalSeparator.size()) keep = dot;
        number.resize(keep);
      }
    }
  }
  // The minus is dropped when the rounded number is all zeros, so -0.001 with "0.00" prints
  // "0.00".
  const bool zero = number.find_first_not_of("0.,") == std::string::npos;
  // Text before the first placeholder and after the last surrounds the number, with the minus
  // between: "'$'0" with -5 gives "$-5".
  return Unquoted(section.substr(0, n.first)) + (minus && !zero ? "-" : "") + number +
         Unquoted(section.substr(n.last + 1));
}

// Handles one printf-like spec, %[-][width][.precision]type, keeping the text around it; width and
// precision stop growing at 64. A format without "%" is returned unchanged.
std::string FormatNumber(std::string_view format, double value, const FormatSettings& fs) {
  const std::size_t percent = format.find('%');
  if (percent == std::string_view::npos) return std::string(format);
  std::size_t i = percent + 1;
  const bool leftJustify = i < format.size() && format[i] == '-';
  if (leftJustify) ++i;
  auto number = [&]() -> int {
    int n = -1;
    while (i < format.size() && format[i] >= '0' && format[i] <= '9') {
      n = std::max(n, 0) * 10 + (format[i++] - '0');
      if (n > 64) n = 64;
    }
    return n;
  };
  const int width = number();
  int precision = -1;
  // A "," is read as the precision's point, the same as ".".
  if (i < format.size() && (format[i] == '.' || format[i] == ',')) {
    ++i;
    precision = std::max(number(), 0);
  }
  // A spec with no type letter is returned unchanged.
  if (i >= format.size()) return std::string(format);
  const char type = Lower(format[i]);
  const double magnitude = std::fabs(value);
  const std::string sign = value < 0 ? "-" : "";
  std::string text;
  switch (type) {
    case 'd':
      // The value is truncated toward zero and precision is the minimum digit count: "%5.3d" with
      // 7.9 gives "  007".
      text =
          sign + IntToText(static_cast<long long>(std::trunc(magnitude)), std::max(precision, 1));
      break;
    case 'f':
      // f, n and m default to two decimals; n and m group the integer part, and m puts the
      // currency string before the amount or after it with a space.
      text = sign + Fixed(magnitude, precision < 0 ? 2 : precision, false, fs);
      break;
    case 'n':
      text = sign + Fixed(magnitude, precision < 0 ? 2 : precision, true, fs);
      break;
    case 'm': {
      const std::string amount = Fixed(magnitude, precision < 0 ? 2 : precision, true, fs);
      text = sign +
             (fs.currencyBefore ? fs.currencyString + amount : amount + " " + fs.currencyString);
      break;
    }
    case 'e': {
      // The precision counts significant digits, so one fewer decimal is asked for; the sign comes
      // from value itself.
      text = rtl::FloatToText(value, rtl::FloatStyle::Scientific,
                              std::clamp(precision < 0 ? 15 : precision - 1, 0, 17));
      if (const std::size_t dot = text.find('.'); dot != std::string::npos) {
        text.replace(dot, 1, fs.decimalSeparator);
      }
      break;
    }
    case 's':
      text = General(value, 15, fs);
      break;
    default:  // 'g' and anything unknown
      text = General(value, precision < 0 ? 15 : precision, fs);
      break;
  }
  // Padding only widens; a longer text is never cut.
  if (width > 0 && static_cast<int>(text.size()) < width) {
    const std::string pad(static_cast<std::size_t>(width) - text.size(), ' ');
    text = leftJustify ? text + pad : pad + text;
  }
  // Only the first spec is replaced; text after its type letter is kept literally.
  return std::string(format.substr(0, percent)) + text + std::string(format.substr(i + 1));
}

std::string FormatValue(const Value& value, const DisplayFormat& format,
                        const FormatSettings& base) {
  FormatSettings overridden;
  const FormatSettings* fs = &base;
  // The settings are copied only when the format names a different decimal separator.
  if (!format.decimalSeparator.empty() && format.decimalSeparator != base.decimalSeparator) {
    overridden = base;
    overridden.decimalSeparator = format.decimalSeparator;
    fs = &overridden;
  }
  switch (value.type) {
    case Value::Type::Null:
      return "";
    // Text is returned as it stands, whatever the format.
    case Value::Type::Text:
      return value.text;
    case Value::Type::Boolean: {
      if (format.kind == FormatKind::Boolean) {
        // A format "No,Yes" prints "Yes" for true and "No" for false; without a comma the words
        // are "True" and "False".
        const std::size_t comma = format.formatStr.find(',');
        if (comma != std::string::npos) {
          return value.number != 0 ? format.formatStr.substr(comma + 1)
                                   : format.formatStr.substr(0, comma);
        }
      }
      return value.number != 0 ? "True" : "False";
    }
    case Value::Type::Date:
      // A date under a non-empty numeric format leaves the switch and is formatted as its day
      // count.
      if (format.kind == FormatKind::Numeric && !format.formatStr.empty()) break;
      if (format.kind == FormatKind::DateTime && !format.formatStr.empty()) {
        return FormatDateTime(format.formatStr, value.number, *fs);
      }
      return FormatDateTime("c", value.number, *fs);
    case Value::Type::Number:
      // A number under a date format is read as a date-time.
      if (format.kind == FormatKind::DateTime && !format.formatStr.empty()) {
        return FormatDateTime(format.formatStr, value.number, *fs);
      }
      break;
  }
  if (format.kind == FormatKind::Numeric && !format.formatStr.empty()) {
    // A "%" in the format picks the printf-like form; otherwise the pattern form.
    return format.formatStr.find('%') != std::string::npos
               ? FormatNumber(format.formatStr, value.number, *fs)
               : FormatFloat(format.formatStr, value.number, *fs);
  }
  return General(value.number, 15, *fs);
}

}  // namespace quenlap::report
