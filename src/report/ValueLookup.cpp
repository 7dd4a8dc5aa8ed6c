/*
 * Resolves one expression of a template to a Value in a fixed order: first a data set's field
 * written alias."field", optionally inside angle brackets, then the engine's own names, last the
 * program's handler. The data set list and the handler are held by reference from the constructor,
 * so a lookup must not outlive them. A missing field yields 0 and a line in the problem list; a
 * name nobody answers yields empty text.
 */
#include "report/ValueLookup.h"

#include <cmath>
#include <utility>

#include "report/Expressions.h"
#include "report/GlobalVariables.h"
#include "rtl/StrUtils.h"

namespace quenlap::report {

namespace {

// The engine's own names, answered before the program is asked.
enum class SystemName { Date, Time, Page, TotalPages, Line, CopyName, Table, None };

// Matches the whole expression without regard to case, so "page#" and "PAGE" both read the page
// number, while "Date + 1" matches nothing.
SystemName FindSystemName(std::string_view expression) {
  static const std::pair<std::string_view, SystemName> kNames[] = {
      {"Date", SystemName::Date},
      {"Time", SystemName::Time},
      {"Page", SystemName::Page},
      {"Page#", SystemName::Page},
      {"TotalPages", SystemName::TotalPages},
      {"TotalPages#", SystemName::TotalPages},
      {"Line", SystemName::Line},
      {"Line#", SystemName::Line},
      {"CopyName#", SystemName::CopyName},
      {"TableRow", SystemName::Table},
      {"TableColumn", SystemName::Table},
  };
  for (const auto& [name, kind] : kNames) {
    if (rtl::SameText(expression, name)) return kind;
  }
  return SystemName::None;
}

}  // namespace

// The first entry in list order whose data set matches wins; entries with no data set are skipped.
DataSet* ValueLookup::FindDataSet(std::string_view alias) const {
  for (const DataSetEntry& entry : dataSets_) {
    if (entry.dataSet && (rtl::SameText(entry.dataSet->UserName(), alias) ||
                          rtl::SameText(entry.dataSet->Name(), alias))) {
      return entry.dataSet;
    }
  }
  return nullptr;
}

Value ValueLookup::Calc(std::string_view expression, const RunValues& run,
                        ProblemList* problems) const {
  // The angle-bracketed form <DS."F"> that barcodes and scripts use.
  if (expression.size() >= 2 && expression.front() == '<' && expression.back() == '>') {
    expression = expression.substr(1, expression.size() - 2);
  }
  // Split at the first .": from Orders."Amount" the alias is Orders and the field Amount; anything
  // after the field's closing quote is dropped.
  if (const std::size_t pair = expression.find(".\""); pair != std::string_view::npos) {
    const std::string_view alias = expression.substr(0, pair);
    std::string_view field = expression.substr(pair + 2);
    field = field.substr(0, field.find('"'));
    // When the alias names no data set or the field is empty, the whole expression goes on to the
    // engine's names and the handler.
    if (DataSet* ds = FindDataSet(alias); ds && !field.empty()) {
      if (auto value = ds->FieldValue(field)) return *value;
      if (problems) {
        problems->push_back("The data set \"" + std::string(alias) + "\" has no field \"" +
                            std::string(field) + "\".");
      }
      return Value::Number(0);
    }
  }
  switch (FindSystemName(expression)) {
    case SystemName::Date:
      // The start time is a day number: 45000.75 gives the date 45000 and the time 0.75, six in
      // the evening.
      return Value::Date(std::floor(run.started));
    case SystemName::Time:
      return Value::Date(run.started - std::floor(run.started));
    case SystemName::Page:
      return Value::Number(run.page);
    case SystemName::TotalPages:
      return Value::Text(std::string(kTotalPagesMark));
    case SystemName::Line:
      return Value::Number(run.line);
    case SystemName::CopyName:
      // While preparing, the copy name is the first copy's: what the variable "CopyName0" holds.
      return frxGlobalVariables().Get("CopyName0").value_or(Value::Text(""));
    case SystemName::Table:
      return Value::Number(0);
    case SystemName::None:
      break;
  }
  Value value;
  // A handler that leaves value untouched, or no handler at all, means Null, which reads as empty
  // text.
  if (onGetValue_) onGetValue_(std::string(expression), value);
  return value.IsNull() ? Value::Text("") : value;
}

}  // namespace quenlap::report
