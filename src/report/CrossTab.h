// Cross-tabs: a grid of values gathered by row and column keys, with row headers, column headers,
// cells and totals. The designer's text objects for each part give fonts, frames and sizes;
// preparation lays the grid out into text objects of its own.
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "report/Aggregates.h"
#include "report/Model.h"
#include "report/Value.h"

namespace quenlap::report {

// What a cell shows of the values gathered into it; the designer's order.
enum class CrossFunction { None, Sum, Min, Max, Avg, Count };

struct CrossProps {
  bool fromData = true;  // its values come from a data set; else the script adds them
  std::string dataSetName;
  std::vector<std::string> rowFields, columnFields, cellFields;
  std::vector<CrossFunction> functions;  // per cell field; missing ones sum
  bool showRowTotal = true;              // a line under the rows with the totals over them
  bool showColumnTotal = true;   // a column right of the columns with the totals across them
  bool showTitle = true;         // the line above the column headers naming the column fields
  bool showCorner = true;        // the row fields' names left of the column headers
  bool autoSize = true;          // columns as wide as their texts
  bool showRowHeader = true;     // the columns of row keys (and the corner over them)
  bool showColumnHeader = true;  // the lines of column keys
  bool plainCells = false;       // cell fields side by side under a line naming them
  bool joinEqualCells = false;   // neighbours in a line with the same text print as one
  std::string nextCross;         // a cross-tab printed right of this one, nextCrossGap apart
  double nextCrossGap = 0;
  // The designer's text objects of each part, in its order.
  std::vector<View> cellMemos, cellHeaderMemos, columnMemos, columnTotalMemos, cornerMemos,
      rowMemos, rowTotalMemos;
};

// One record: its row key, column key and cell values.
struct CrossRecord {
  std::vector<Value> rows, columns, cells;
};

// Bounds on a grid, against data that would make it without end.
struct CrossLimits {
  std::size_t rows = 1000, columns = 200, cells = 40000, records = 1000000;
};

// The gathered grid: keys sorted ascending, numbers by value and texts by their bytes.
class CrossGrid {
 public:
  CrossGrid(std::vector<CrossFunction> functions, const CrossLimits& limits);
  // A record whose key would pass a limit is left out, and the grid says so.
  void Add(const CrossRecord& record);
  // Sorts the keys; call once all records are in.
  void Finish();

  const std::vector<std::vector<Value>>& RowKeys() const { return rowKeys_; }
  const std::vector<std::vector<Value>>& ColumnKeys() const { return columnKeys_; }
  // Cell field `k` at row `r` and column `c` (after Finish). r == RowKeys().size() is the total
  // over all rows, c == ColumnKeys().size() the total across all columns. Null where no record
  // fell.
  Value At(std::size_t r, std::size_t c, std::size_t k) const;
  std::size_t CellCount() const { return functions_.size(); }
  bool Truncated() const { return truncated_; }

 private:
  using KeyMap = std::map<std::vector<Value>, std::size_t,
                          bool (*)(const std::vector<Value>&, const std::vector<Value>&)>;
  // The key's index in arrival order; kNone when it is new and `limit` keys are there already.
  static std::size_t KeyIndex(KeyMap& keys, const std::vector<Value>& key, std::size_t limit);
  void Gather(std::size_t r, std::size_t c, const std::vector<Value>& cells);

  static constexpr std::size_t kNone = static_cast<std::size_t>(-1);
  static constexpr std::size_t kTotal = static_cast<std::size_t>(-2);
  std::vector<CrossFunction> functions_;
  CrossLimits limits_;
  KeyMap rowMap_, columnMap_;
  std::vector<std::vector<Value>> rowKeys_, columnKeys_;  // sorted, after Finish
  std::vector<std::size_t> rowArrival_, columnArrival_;   // a sorted key's arrival index
  // By (row, column) in arrival order, kTotal for a total: the aggregates and the last values
  // (what a cell without function shows).
  struct Cell {
    std::vector<Aggregate> aggregates;
    std::vector<Value> last;
  };
  std::map<std::pair<std::size_t, std::size_t>, Cell> cells_;
  std::size_t records_ = 0;
  bool truncated_ = false;
};

// Orders values as cross-tab keys do: numbers and dates by value, before texts by their bytes.
bool CrossKeyLess(const std::vector<Value>& a, const std::vector<Value>& b);

}  // namespace quenlap::report
