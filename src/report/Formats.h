// Turning values into text the way report templates ask: date and time patterns ("dd/mm/yyyy"),
// numeric patterns ("#,##0.00") and printf-like formats ("%2.2n"), with the system's separators.
#pragma once

#include <string>
#include <string_view>

#include "report/Model.h"
#include "report/Value.h"

namespace quenlap::report {

struct FormatSettings {
  char32_t dateSeparator = U'/';
  char32_t timeSeparator = U':';
  std::string shortDateFormat = "mm/dd/yy";  // in the pattern language below
  std::string longTimeFormat = "hh:nn:ss";
  std::string decimalSeparator = ".";
  std::string thousandSeparator = ",";
  std::string currencyString = "$";
  bool currencyBefore = true;
  std::string timeAmString = "AM", timePmString = "PM";
  std::string shortMonthNames[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                     "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  std::string longMonthNames[12] = {"January",   "February", "March",    "April",
                                    "May",       "June",     "July",     "August",
                                    "September", "October",  "November", "December"};
  std::string shortDayNames[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  std::string longDayNames[7] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                 "Thursday", "Friday", "Saturday"};

  // The user's settings from the C library's locale (LC_TIME, LC_NUMERIC, LC_MONETARY).
  static FormatSettings FromSystem();
};

// d dd ddd dddd ddddd, m mm mmm mmmm (minutes after h), yy yyyy, h hh, n nn, s ss, z zzz,
// am/pm a/p ampm, c, "/" and ":" for the system's separators, quoted text as it stands.
std::string FormatDateTime(std::string_view pattern, double dateTime, const FormatSettings& fs);

// A day number's date and time of day, as FormatDateTime shows them (to the millisecond).
struct DateParts {
  int year, month, day, weekday;  // weekday 0 = Sunday
  int hour, minute, second, millisecond;
};
DateParts DecodeDateTime(double dateTime);

// "0" digit, "#" optional digit, "." decimal point, "," thousands, "E+00" exponent, quoted text;
// up to three sections for positive, negative and zero.
std::string FormatFloat(std::string_view pattern, double value, const FormatSettings& fs);

// One printf-like directive: %d %f %n %m %g %e %s, with width and precision ("%2.2n").
std::string FormatNumber(std::string_view format, double value, const FormatSettings& fs);

// A value as a text object prints it under its display format.
std::string FormatValue(const Value& value, const DisplayFormat& format, const FormatSettings& fs);

}  // namespace quenlap::report
