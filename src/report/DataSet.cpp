/*
 * Reads a field of the table's current row as a report value: date-time fields become dates and
 * every other field becomes text.
 */
#include "report/DataSet.h"

namespace quenlap::report {

std::optional<Value> DBDataset::FieldValue(std::string_view field) const {
  const memtable::Field* f = table_.FindField(field);
  if (!f) return std::nullopt;
  if (dynamic_cast<const memtable::DateTimeField*>(f)) return Value::Date(f->AsDateTime());
  return Value::Text(f->AsString());
}

}  // namespace quenlap::report
