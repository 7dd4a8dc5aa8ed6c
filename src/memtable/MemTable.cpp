/*
 * Implements the field objects and the in-memory table they read and write. A field registers with
 * its table when constructed and keeps the position it gets as its index into every row. Reads go
 * through Value, which picks the row being inserted, else the current stored row while browsing,
 * else a shared null. Writes are accepted only while a row is being inserted, and Append, First
 * and Next first post any unposted insert.
 */
#include "memtable/MemTable.h"

#include <algorithm>

#include "rtl/Charset.h"
#include "rtl/StrUtils.h"

namespace quenlap::memtable {

namespace {

// Handed out by reference when there is no row to read, so it needs static lifetime.
const FieldValue kNull;

}  // namespace

Field::Field(MemTable& table, std::string name)
    : table_(table), name_(std::move(name)), index_(table.AddField(*this)) {}

bool Field::IsNull() const {
  // A closed table, or one with no current row, reads every field as null.
  return std::holds_alternative<std::monostate>(Get());
}

const FieldValue& Field::Get() const {
  return table_.Value(index_);
}
void Field::Set(FieldValue value) {
  table_.SetValue(index_, std::move(value));
}

rtl::TDateTime Field::AsDateTime() const {
  throw TableError("Field '" + name_ + "' cannot be read as a date");
}
void Field::SetAsDateTime(rtl::TDateTime) {
  throw TableError("Field '" + name_ + "' cannot hold a date");
}

StringField::StringField(MemTable& table, std::string name, std::size_t size)
    : Field(table, std::move(name)), size_(size) {}

std::string StringField::AsString() const {
  const auto* bytes = std::get_if<std::string>(&Get());
  // Bytes that do not decode in the code page are returned as stored.
  return bytes ? rtl::DecodeCharset(*bytes, TableOf().CodePage()).value_or(*bytes) : "";
}

void StringField::SetAsString(std::string_view text) {
  std::string bytes = rtl::EncodeSingleByte(text, TableOf().CodePage());
  // Keeps the bytes before the first NUL or the size limit, whichever comes first; "ABCDEF" in a
  // 4-byte field keeps "ABCD", and "AB\0CD" keeps "AB".
  bytes = bytes.substr(0, std::min({bytes.find('\0'), size_, bytes.size()}));
  // Empty text is stored as null, so IsNull is true after setting "".
  Set(bytes.empty() ? FieldValue() : FieldValue(std::move(bytes)));
}

std::string DateTimeField::AsString() const {
  return IsNull() ? "" : rtl::DateToIso(AsDateTime());
}

void DateTimeField::SetAsString(std::string_view) {
  throw TableError("Field '" + FieldName() + "' takes dates only");
}

rtl::TDateTime DateTimeField::AsDateTime() const {
  const auto* value = std::get_if<rtl::TDateTime>(&Get());
  // A null date reads as 0.
  return value ? *value : 0;
}

void DateTimeField::SetAsDateTime(rtl::TDateTime value) {
  Set(value);
}

std::size_t MemTable::AddField(Field& field) {
  // Rows are sized to the field count at Append, so a field added later would index past the end
  // of stored rows.
  if (Active()) throw TableError("Fields cannot be added to an open table");
  fields_.push_back(&field);
  return fields_.size() - 1;
}

void MemTable::SetActive(bool active) {
  if (active == Active()) return;
  if (active) {
    state_ = State::Browse;
    current_ = rows_.empty() ? std::nullopt : std::optional<std::size_t>(0);
  } else {
    state_ = State::Inactive;
    // An insert not yet posted is dropped here.
    editing_.clear();
    current_.reset();
  }
}

void MemTable::DeleteTable() {
  Close();
  rows_.clear();
}

void MemTable::Append() {
  if (!Active()) throw TableError("Cannot append to a closed table");
  // Calling Append twice keeps both rows.
  if (state_ == State::Insert) Post();
  editing_.assign(fields_.size(), FieldValue());
  state_ = State::Insert;
}

void MemTable::Post() {
  if (state_ != State::Insert) throw TableError("The table is not inserting a row");
  rows_.push_back(std::move(editing_));
  editing_.clear();
  current_ = rows_.size() - 1;
  eof_ = false;
  state_ = State::Browse;
}

void MemTable::First() {
  if (state_ == State::Insert) Post();
  current_ = rows_.empty() ? std::nullopt : std::optional<std::size_t>(0);
  eof_ = rows_.empty();
}

void MemTable::Next() {
  if (state_ == State::Insert) Post();
  // With three rows and row 2 current, 3 < 3 fails, so eof is set and row 2 stays current.
  if (current_ && *current_ + 1 < rows_.size()) {
    ++*current_;
  } else {
    eof_ = true;  // the last row stays current, as in every data-aware table
  }
}

bool MemTable::Eof() const {
  return !Active() || rows_.empty() || eof_;
}

Field* MemTable::FindField(std::string_view name) const {
  const auto it = std::find_if(fields_.begin(), fields_.end(),
                               [&](const Field* f) { return rtl::SameText(f->FieldName(), name); });
  return it == fields_.end() ? nullptr : *it;
}

Field& MemTable::FieldByName(std::string_view name) const {
  if (Field* field = FindField(name)) return *field;
  throw TableError("Field '" + std::string(name) + "' not found");
}

const FieldValue& MemTable::Value(std::size_t field) const {
  if (state_ == State::Insert) return editing_[field];
  if (state_ == State::Browse && current_) return rows_[*current_][field];
  return kNull;
}

void MemTable::SetValue(std::size_t field, FieldValue value) {
  // Stored rows cannot be changed, only the row being inserted.
  if (state_ != State::Insert) throw TableError("The table is not inserting a row");
  editing_[field] = std::move(value);
}

}  // namespace quenlap::memtable
