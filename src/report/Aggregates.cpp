/*
 * Parses aggregate calls such as SUM(expression, band, flags) and accumulates their values row by
 * row. ParseAggregate maps the name before the first parenthesis to a kind, then splits the rest
 * at top-level commas. COUNT takes only a band and flags. Aggregate::Add folds each value into a
 * row count, a sum, or separate number and text extremes, and Result picks from these by kind,
 * preferring numbers over texts for MIN and MAX.
 */
#include "report/Aggregates.h"

#include <utility>
#include <vector>

#include "report/TemplateValues.h"
#include "rtl/StrUtils.h"

namespace quenlap::report {

namespace {

// The arguments between the outer parentheses, split at commas outside quotes and brackets.
std::optional<std::vector<std::string>> SplitArguments(std::string_view text) {
  // Starts with one empty argument, so text without commas gives one argument and empty text gives
  // one empty string.
  std::vector<std::string> args(1);
  int depth = 0;
  char quote = 0;
  for (const char c : text) {
    if (quote) {
      // Inside quotes, brackets and commas are kept as text, and only the same quote mark closes;
      // 'a,b' stays one argument.
      if (c == quote) quote = 0;
    } else if (c == '\'' || c == '"') {
      quote = c;
    } else if (c == '(' || c == '[') {
      ++depth;
    } else if (c == ')' || c == ']') {
      // A closer without an opener makes the whole list invalid.
      if (--depth < 0) return std::nullopt;
    } else if (c == ',' && depth == 0) {
      args.emplace_back();
      // The separating comma goes into neither argument.
      continue;
    }
    args.back() += c;
  }
  if (depth != 0 || quote) return std::nullopt;
  for (std::string& a : args) a = std::string(rtl::TrimBlanks(a));
  return args;
}

bool IsName(std::string_view text) {
  if (text.empty()) return false;
  for (const char c : text) {
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
    if (!letter && !(c >= '0' && c <= '9')) return false;
  }
  // "band1" passes; "1band" fails.
  return !(text.front() >= '0' && text.front() <= '9');
}

// A number to add up: dates count as their day numbers, texts as the number they read.
std::optional<double> NumberOf(const Value& v) {
  switch (v.type) {
    case Value::Type::Number:
    case Value::Type::Date:
    case Value::Type::Boolean:
      return v.number;
    case Value::Type::Text:
      // Text that does not read as a number gives nullopt: SUM and AVG add it as 0, while MIN and
      // MAX compare it as text.
      return detail::ParseNumber(rtl::TrimBlanks(v.text));
    case Value::Type::Null:
      break;
  }
  return std::nullopt;
}

}  // namespace

std::optional<AggregateKind> AggregateKindOf(std::string_view name) {
  static const std::pair<std::string_view, AggregateKind> kNames[] = {
      {"SUM", AggregateKind::Sum},
      {"COUNT", AggregateKind::Count},
      {"AVG", AggregateKind::Avg},
      {"MIN", AggregateKind::Min},
      {"MAX", AggregateKind::Max}};
  for (const auto& [n, kind] : kNames) {
    if (rtl::SameText(name, n)) return kind;
  }
  return std::nullopt;
}

std::optional<AggregateCall> ParseAggregate(std::string_view expression) {
  expression = rtl::TrimBlanks(expression);
  const std::size_t open = expression.find('(');
  // The name is whatever precedes the first '('.
  if (open == std::string_view::npos || expression.back() != ')') return std::nullopt;
  const std::optional<AggregateKind> kind =
      AggregateKindOf(rtl::TrimBlanks(expression.substr(0, open)));
  if (!kind) return std::nullopt;
  AggregateCall call;
  call.kind = *kind;
  // Drops the outer parentheses: "SUM(a, b)" gives "a, b".
  auto args = SplitArguments(expression.substr(open + 1, expression.size() - open - 2));
  // Rejects "SUM()".
  if (!args || args->front().empty()) return std::nullopt;
  // COUNT takes no expression: its first argument is the band.
  if (call.kind != AggregateKind::Count) {
    call.argument = std::move(args->front());
    args->erase(args->begin());
  }
  // Once the expression is removed, at most a band and flags may remain.
  if (args->size() > 2) return std::nullopt;
  if (!args->empty()) {
    if (!IsName(args->front())) return std::nullopt;
    call.band = std::move(args->front());
  }
  if (args->size() == 2) call.flags = std::move(args->back());
  if (call.kind == AggregateKind::Count && call.band.empty()) return std::nullopt;
  return call;
}

void Aggregate::Add(const Value& value) {
  // Every value counts as a row, nulls included, so AVG divides by all rows; a null adds 0 to the
  // sum.
  ++rows_;
  if (kind_ == AggregateKind::Count) return;
  if (kind_ == AggregateKind::Sum || kind_ == AggregateKind::Avg) {
    sum_ += NumberOf(value).value_or(0);
    return;
  }
  if (value.IsNull()) return;
  const bool lower = kind_ == AggregateKind::Min;
  if (const auto n = NumberOf(value)) {
    // The strict comparison keeps the first of equal values.
    if (extreme_.IsNull() || (lower ? *n < extremeNumber_ : *n > extremeNumber_)) {
      extreme_ = value;  // a text that reads as a number keeps its own form
      extremeNumber_ = *n;
    }
  } else if (textExtreme_.IsNull() ||
             (lower ? value.text < textExtreme_.text : value.text > textExtreme_.text)) {
    // Texts compare bytewise.
    textExtreme_ = value;
  }
}

Value Aggregate::Result() const {
  switch (kind_) {
    case AggregateKind::Sum:
      return Value::Number(sum_);
    case AggregateKind::Count:
      return Value::Number(rows_);
    case AggregateKind::Avg:
      // Zero rows give 0, not a division by zero.
      return Value::Number(rows_ ? sum_ / rows_ : 0);
    case AggregateKind::Min:
    case AggregateKind::Max:
      break;
  }
  if (!extreme_.IsNull()) return extreme_;
  // Without any non-null value, MIN and MAX give 0.
  return textExtreme_.IsNull() ? Value::Number(0) : textExtreme_;
}

}  // namespace quenlap::report
