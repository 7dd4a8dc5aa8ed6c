// The aggregate functions of texts (SUM, COUNT, AVG, MIN, MAX): a value gathered over the rows a
// data band prints, given by the band that shows it and started again each time that band prints
// (per group in a group footer, per page in a page footer, per report in the summary).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "report/Value.h"

namespace quenlap::report {

enum class AggregateKind { Sum, Count, Avg, Min, Max };

// SUM(<DS."F">, MasterData1) and COUNT(MasterData1) as a text writes them.
struct AggregateCall {
  AggregateKind kind = AggregateKind::Sum;
  std::string argument;  // the expression gathered; empty for COUNT
  std::string band;      // the data band whose rows count; empty: the one the text's band is for
  std::string flags;     // the third argument as written; empty when not given
};

// The function a name calls, without regard to case; nullopt for any other name.
std::optional<AggregateKind> AggregateKindOf(std::string_view name);

// The call `expression` makes, nullopt when it is none of the five or its arguments do not fit.
std::optional<AggregateCall> ParseAggregate(std::string_view expression);

// The running value of one aggregate.
class Aggregate {
 public:
  explicit Aggregate(AggregateKind kind) : kind_(kind) {}
  // One printed row; `value` is its argument's (ignored by COUNT). A text that reads no number
  // counts as 0 in SUM and AVG; MIN and MAX compare numbers, dates and texts that read as
  // numbers by value, and take texts that do not by their bytes only when there are no numbers.
  void Add(const Value& value);
  Value Result() const;
  void Reset() { *this = Aggregate(kind_); }

 private:
  AggregateKind kind_;
  int rows_ = 0;
  double sum_ = 0;
  Value extreme_;  // MIN and MAX: the lowest or highest number so far
  double extremeNumber_ = 0;
  Value textExtreme_;  // and of the texts that read no number
};

}  // namespace quenlap::report
