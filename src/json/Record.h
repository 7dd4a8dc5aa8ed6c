// The label record: one JSON value read from the front of a text, its members read as text.
#pragma once

#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

namespace quenlap::json {

class RecordError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class Record {
 public:
  // Skips leading whitespace, reads one JSON value and ignores whatever follows it. Members are
  // only delimited here; each is parsed strictly when it is read, so a member the job never reads
  // cannot make the record unreadable. Never fails: a text that holds no JSON object, or one
  // nested deeper than 64 levels, gives a record whose every read fails with the reason.
  static Record ParseString(std::string_view text);

  Record(Record&&) noexcept;
  ~Record();

  // The member's value as text: strings as they are, null as "null", true and false, integers as
  // their digits, other numbers with at most 15 significant digits, objects and arrays as compact
  // JSON. Fails with RecordError when the record is no object, has no member of that exact name
  // (the last of several counts), or that member's value is not sound JSON.
  std::string GetAsString(std::string_view name) const;

 private:
  struct Value;
  explicit Record(std::unique_ptr<Value> value);
  std::unique_ptr<Value> value_;
};

}  // namespace quenlap::json
