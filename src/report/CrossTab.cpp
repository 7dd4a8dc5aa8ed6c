/*
 * Gathers records into a grid keyed by row and column key vectors. Add gives each new key an index
 * in arrival order through KeyIndex, refusing new keys past the row, column or cell limits. It
 * then folds the record's values into its cell, its row total, its column total and the grand
 * total, with kTotal standing for the total index. Finish copies the keys out of the maps in
 * sorted order along with their arrival indices. At, which needs Finish first, maps a sorted
 * position back to an arrival index to find the cell.
 */
#include "report/CrossTab.h"

#include <algorithm>

namespace quenlap::report {

namespace {

// Null first, then numbers (dates and booleans by their numbers), then texts.
int Rank(const Value& v) {
  switch (v.type) {
    case Value::Type::Null:
      return 0;
    case Value::Type::Text:
      return 2;
    default:
      return 1;
  }
}

// Three-way result of -1, 0 or 1, and two nulls are equal; for example 5 against "a" gives -1,
// since rank 1 comes before rank 2.
int Compare(const Value& a, const Value& b) {
  const int ra = Rank(a), rb = Rank(b);
  if (ra != rb) return ra < rb ? -1 : 1;
  if (ra == 1) return a.number < b.number ? -1 : b.number < a.number ? 1 : 0;
  if (ra == 2) return a.text.compare(b.text) < 0 ? -1 : a.text == b.text ? 0 : 1;
  return 0;
}

// None falls to Sum as well, so a cell without a function still keeps an aggregate, but At shows
// its last value instead.
AggregateKind KindOf(CrossFunction f) {
  switch (f) {
    case CrossFunction::Min:
      return AggregateKind::Min;
    case CrossFunction::Max:
      return AggregateKind::Max;
    case CrossFunction::Avg:
      return AggregateKind::Avg;
    case CrossFunction::Count:
      return AggregateKind::Count;
    default:
      return AggregateKind::Sum;
  }
}

}  // namespace

// Element by element with Compare, and a key that is a prefix of the other comes first: {1} sorts
// before {1, "a"}.
bool CrossKeyLess(const std::vector<Value>& a, const std::vector<Value>& b) {
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    if (const int c = Compare(a[i], b[i]); c != 0) return c < 0;
  }
  return a.size() < b.size();
}

CrossGrid::CrossGrid(std::vector<CrossFunction> functions, const CrossLimits& limits)
    : functions_(std::move(functions)),
      limits_(limits),
      rowMap_(&CrossKeyLess),
      columnMap_(&CrossKeyLess) {}

// A key already known gets its index back even at the limit. A new key gets the current size, so
// indices run 0..n-1 in arrival order.
std::size_t CrossGrid::KeyIndex(KeyMap& keys, const std::vector<Value>& key, std::size_t limit) {
  if (const auto it = keys.find(key); it != keys.end()) return it->second;
  if (keys.size() >= limit) return kNone;
  const std::size_t index = keys.size();
  keys.emplace(key, index);
  return index;
}

void CrossGrid::Add(const CrossRecord& record) {
  // Every call is counted, refused ones included, so once the count passes limits_.records every
  // later record is refused.
  if (++records_ > limits_.records) {
    truncated_ = true;
    return;
  }
  const std::size_t known = rowMap_.size() * columnMap_.size();
  // With the cell limit reached, each limit becomes the map's current size, so known keys still
  // gather but any new key is refused. For example, cells 4 with 2 rows and 2 columns known
  // refuses a record with a third row key.
  const bool room = known < limits_.cells;
  const std::size_t r = KeyIndex(rowMap_, record.rows, room ? limits_.rows : rowMap_.size());
  const std::size_t c =
      KeyIndex(columnMap_, record.columns, room ? limits_.columns : columnMap_.size());
  if (r == kNone || c == kNone) {
    truncated_ = true;
    return;
  }
  // Each record reaches four cells: its own, its column's total over the rows, its row's total
  // across the columns, and the grand total.
  Gather(r, c, record.cells);
  Gather(kTotal, c, record.cells);
  Gather(r, kTotal, record.cells);
  Gather(kTotal, kTotal, record.cells);
}

// A new cell gets one aggregate per function; cell values the record lacks are added as Null.
void CrossGrid::Gather(std::size_t r, std::size_t c, const std::vector<Value>& cells) {
  auto [it, added] = cells_.try_emplace({r, c});
  Cell& cell = it->second;
  if (added) {
    for (const CrossFunction f : functions_) cell.aggregates.emplace_back(KindOf(f));
    cell.last.resize(functions_.size());
  }
  for (std::size_t k = 0; k < functions_.size(); ++k) {
    const Value value = k < cells.size() ? cells[k] : Value::Null();
    cell.aggregates[k].Add(value);
    cell.last[k] = value;
  }
}

// Map order is CrossKeyLess order, so arrival[i] is the arrival index of the i-th sorted key.
// Calling this again rebuilds both lists.
void CrossGrid::Finish() {
  auto sorted = [](const KeyMap& map, std::vector<std::vector<Value>>& keys,
                   std::vector<std::size_t>& arrival) {
    keys.clear();
    arrival.clear();
    for (const auto& [key, index] : map) {
      keys.push_back(key);
      arrival.push_back(index);
    }
  };
  sorted(rowMap_, rowKeys_, rowArrival_);
  sorted(columnMap_, columnKeys_, columnArrival_);
}

Value CrossGrid::At(std::size_t r, std::size_t c, std::size_t k) const {
  // r may equal the number of row keys (the total row), which is why the test is > rather than >=.
  if (k >= functions_.size() || r > rowKeys_.size() || c > columnKeys_.size()) return Value::Null();
  // For example, if "B" arrives before "A", rowKeys_ is {A, B} and rowArrival_ is {1, 0}, so r = 0
  // looks up arrival row 1.
  const std::size_t row = r == rowKeys_.size() ? kTotal : rowArrival_[r];
  const std::size_t column = c == columnKeys_.size() ? kTotal : columnArrival_[c];
  const auto it = cells_.find({row, column});
  if (it == cells_.end()) return Value::Null();
  // The value from the latest record gathered into this cell.
  if (functions_[k] == CrossFunction::None) return it->second.last[k];
  return it->second.aggregates[k].Result();
}

}  // namespace quenlap::report
