// The value lookup: what an expression of a template reads, from a data set's field, the
// engine's own names (Date, Page#, Line#...) or, for everything else, the program.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "report/DataSet.h"
#include "report/ProblemList.h"
#include "report/Value.h"

namespace quenlap::report {

struct DataSetEntry {
  std::string name;
  DataSet* dataSet = nullptr;  // null: the name matches no data set
};

// What the engine's own names read at one moment of a preparation.
struct RunValues {
  double started = 0;  // when the preparation started, as a day number
  int page = 0;        // the page being made, from 1; 0 before the first
  int line = 0;        // the row of the innermost data band being printed, from 1
};

// Asked for every expression the engine does not resolve itself.
using GetValueHandler = std::function<void(const std::string& VarName, Value& value)>;

// Holds its arguments by reference: it lives no longer than one call or one preparation.
class ValueLookup {
 public:
  ValueLookup(const std::vector<DataSetEntry>& dataSets, const GetValueHandler& onGetValue)
      : dataSets_(dataSets), onGetValue_(onGetValue) {}

  // The listed data set named `alias` by its user name or component name, without regard to case.
  DataSet* FindDataSet(std::string_view alias) const;

  // A field that its data set lacks is told in `problems` when given.
  Value Calc(std::string_view expression, const RunValues& run, ProblemList* problems) const;

 private:
  const std::vector<DataSetEntry>& dataSets_;
  const GetValueHandler& onGetValue_;
};

}  // namespace quenlap::report
