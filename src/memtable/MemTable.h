// An in-memory table: fields defined by their field objects, rows kept in memory only, one current
// row, and the states closed, browsing and inserting.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "rtl/SysUtils.h"

namespace quenlap::memtable {

class TableError : public std::logic_error {
 public:
  using std::logic_error::logic_error;
};

class MemTable;

// A field's value in a row: null, stored text bytes, or a date.
using FieldValue = std::variant<std::monostate, std::string, rtl::TDateTime>;

class Field {
 public:
  Field(const Field&) = delete;
  Field& operator=(const Field&) = delete;
  virtual ~Field() = default;

  const std::string& FieldName() const { return name_; }
  bool IsNull() const;

  virtual std::string AsString() const = 0;
  virtual void SetAsString(std::string_view text) = 0;
  virtual rtl::TDateTime AsDateTime() const;
  virtual void SetAsDateTime(rtl::TDateTime value);

 protected:
  Field(MemTable& table, std::string name);
  const MemTable& TableOf() const { return table_; }
  const FieldValue& Get() const;
  void Set(FieldValue value);

 private:
  MemTable& table_;
  std::string name_;
  std::size_t index_;
};

// Text stored as 8-bit bytes in the table's code page, cut at the field's size and at a NUL.
class StringField final : public Field {
 public:
  StringField(MemTable& table, std::string name, std::size_t size);
  std::size_t Size() const { return size_; }
  std::string AsString() const override;
  void SetAsString(std::string_view text) override;

 private:
  std::size_t size_;
};

class DateTimeField final : public Field {
 public:
  DateTimeField(MemTable& table, std::string name) : Field(table, std::move(name)) {}
  std::string AsString() const override;
  void SetAsString(std::string_view text) override;
  rtl::TDateTime AsDateTime() const override;
  void SetAsDateTime(rtl::TDateTime value) override;
};

class MemTable {
 public:
  enum class State { Inactive, Browse, Insert };

  // `codePage`: the 8-bit character set text fields store their bytes in.
  explicit MemTable(std::string codePage = "WINDOWS-1252") : codePage_(std::move(codePage)) {}
  MemTable(const MemTable&) = delete;
  MemTable& operator=(const MemTable&) = delete;

  bool Active() const { return state_ != State::Inactive; }
  void SetActive(bool active);
  void Open() { SetActive(true); }
  void Close() { SetActive(false); }
  // Closes the table, discarding every row; the fields stay.
  void DeleteTable();
  // A new empty row at the end becomes the current row, being inserted.
  void Append();
  // Stores the row being inserted; it stays the current row.
  void Post();

  // Moving through the stored rows; the current row is the one fields read.
  void First();
  void Next();
  bool Eof() const;

  State GetState() const { return state_; }
  std::size_t RecordCount() const { return rows_.size(); }
  // The current row's number from 1; 0 when there is none.
  std::size_t RecNo() const { return current_ ? *current_ + 1 : 0; }
  const std::vector<Field*>& Fields() const { return fields_; }
  // Names compared without regard to case.
  Field* FindField(std::string_view name) const;
  Field& FieldByName(std::string_view name) const;
  const std::string& CodePage() const { return codePage_; }

 private:
  friend class Field;
  using Row = std::vector<FieldValue>;
  std::size_t AddField(Field& field);
  const FieldValue& Value(std::size_t field) const;
  void SetValue(std::size_t field, FieldValue value);

  std::string codePage_;
  std::vector<Field*> fields_;
  std::vector<Row> rows_;
  Row editing_;
  std::optional<std::size_t> current_;
  bool eof_ = false;
  State state_ = State::Inactive;
};

}  // namespace quenlap::memtable
