// The run-time functions on dates: taking a day number apart and making one, with the date as
// FormatDateTime shows it.
#include <string>

#include "report/Formats.h"
#include "report/script/Builtins.h"
#include "rtl/SysUtils.h"

namespace quenlap::report::script {

namespace {

bool IsLeap(std::int64_t year) {
  return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

std::int64_t DaysIn(std::int64_t year, std::int64_t month) {
  if (year < 1 || year > 9999 || month < 1 || month > 12) {
    throw RuntimeError("There is no month " + std::to_string(month) + " of year " +
                       std::to_string(year));
  }
  constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return kDays[month - 1] + (month == 2 && IsLeap(year) ? 1 : 0);
}

double Encode(std::int64_t year, std::int64_t month, std::int64_t day) {
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > 31) {
    throw RuntimeError("Invalid argument to date encode");
  }
  try {
    return rtl::EncodeDate(static_cast<std::uint16_t>(year), static_cast<std::uint16_t>(month),
                           static_cast<std::uint16_t>(day));
  } catch (const rtl::EConvertError& e) {
    throw RuntimeError(e.what());
  }
}

}  // namespace

// YearOf, MonthOf, DayOf, HourOf, MinuteOf, SecondOf, DayOfWeek (Sunday is 1) and DayOfTheWeek
// (Monday is 1).
ScriptValue DatePart(const BuiltinCall& c) {
  const DateParts d = DecodeDateTime(c.Real(0));
  const std::string& f = c.name;
  const int part = f == "yearof"         ? d.year
                   : f == "monthof"      ? d.month
                   : f == "dayof"        ? d.day
                   : f == "hourof"       ? d.hour
                   : f == "minuteof"     ? d.minute
                   : f == "secondof"     ? d.second
                   : f == "dayofweek"    ? d.weekday + 1
                   : f == "dayoftheweek" ? (d.weekday + 6) % 7 + 1
                                         : 0;
  return ScriptValue::Integer(part);
}

// DaysInMonth(date), or of a year and a month as DaysInAMonth.
ScriptValue DaysInMonth(const BuiltinCall& c) {
  if (c.count == 2) return ScriptValue::Integer(DaysIn(c.Integer(0), c.Integer(1)));
  const DateParts d = DecodeDateTime(c.Real(0));
  return ScriptValue::Integer(DaysIn(d.year, d.month));
}

ScriptValue IsLeapYear(const BuiltinCall& c) {
  return ScriptValue::Boolean(IsLeap(c.Integer(0)));
}

ScriptValue EncodeDate(const BuiltinCall& c) {
  const std::int64_t year = c.Integer(0), month = c.Integer(1), day = c.Integer(2);
  return ScriptValue::Date(Encode(year, month, day));
}

ScriptValue EncodeTime(const BuiltinCall& c) {
  const std::int64_t h = c.Integer(0), n = c.Integer(1), s = c.Integer(2), ms = c.Integer(3);
  if (h < 0 || h > 23 || n < 0 || n > 59 || s < 0 || s > 59 || ms < 0 || ms > 999) {
    throw RuntimeError("Invalid argument to time encode");
  }
  return ScriptValue::Date(static_cast<double>(((h * 60 + n) * 60 + s) * 1000 + ms) / 86400000.0);
}

// DecodeDate(date, year, month, day) and DecodeTime(time, hour, minute, second, millisecond):
// the parts go into the variables named.
ScriptValue DecodeDate(const BuiltinCall& c) {
  const DateParts d = DecodeDateTime(c.Real(0));
  const bool date = c.name == "decodedate";
  const int parts[] = {date ? d.year : d.hour, date ? d.month : d.minute, date ? d.day : d.second,
                       d.millisecond};
  for (std::size_t i = 1; i < c.count; ++i) c.Variable(i) = ScriptValue::Integer(parts[i - 1]);
  return ScriptValue{};
}

}  // namespace quenlap::report::script
