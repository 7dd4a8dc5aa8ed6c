// The data sets a report reads: a name templates use, fields by name, and rows to go through.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "memtable/MemTable.h"
#include "report/Value.h"

namespace quenlap::report {

class DataSet {
 public:
  virtual ~DataSet() = default;
  // The name templates reach it by (its user name) and its component name.
  virtual const std::string& UserName() const = 0;
  virtual const std::string& Name() const = 0;
  // The field's value in the current row; empty when the data set has no such field.
  virtual std::optional<Value> FieldValue(std::string_view field) const = 0;
  virtual void First() = 0;
  virtual void Next() = 0;
  virtual bool Eof() const = 0;
  virtual std::size_t RecordCount() const = 0;
  // The current row's number from 1; 0 when there is none.
  virtual std::size_t RecNo() const = 0;
};

// A report data set over an in-memory table: field names as the table has them, matched without
// regard to case; always the table's current row. Null converts to empty text and to day 0.
class DBDataset final : public DataSet {
 public:
  DBDataset(std::string name, memtable::MemTable& table)
      : name_(std::move(name)), userName_(name_), table_(table) {}
  const std::string& UserName() const override { return userName_; }
  const std::string& Name() const override { return name_; }
  std::optional<Value> FieldValue(std::string_view field) const override;
  void First() override { table_.First(); }
  void Next() override { table_.Next(); }
  bool Eof() const override { return table_.Eof(); }
  std::size_t RecordCount() const override { return table_.RecordCount(); }
  std::size_t RecNo() const override { return table_.RecNo(); }

 private:
  std::string name_;
  std::string userName_;
  memtable::MemTable& table_;
};

// A query or table of a database that a template holds: never opened, so without rows; each of
// its fields reads as null.
class UnopenedDataSet final : public DataSet {
 public:
  UnopenedDataSet(std::string name, std::string userName)
      : name_(std::move(name)), userName_(std::move(userName)) {}
  const std::string& UserName() const override { return userName_; }
  const std::string& Name() const override { return name_; }
  std::optional<Value> FieldValue(std::string_view) const override { return Value::Null(); }
  void First() override {}
  void Next() override {}
  bool Eof() const override { return true; }
  std::size_t RecordCount() const override { return 0; }
  std::size_t RecNo() const override { return 0; }

 private:
  std::string name_;
  std::string userName_;
};

}  // namespace quenlap::report
