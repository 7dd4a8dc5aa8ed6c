#include "json/Record.h"

#include <algorithm>
#include <charconv>
#include <nlohmann/json.hpp>
#include <optional>
#include <vector>

#include "rtl/StrUtils.h"

namespace quenlap::json {

namespace {

constexpr const char* kNotAnObject = "The label record is not a JSON object.";
constexpr const char* kTooDeep = "The label record is nested deeper than 64 levels.";
constexpr std::size_t kMaxDepth = 64;

bool IsHex4(std::string_view text, std::size_t at) {
  if (at + 4 > text.size()) return false;
  for (std::size_t i = at; i < at + 4; ++i) {
    if (rtl::HexDigitValue(text[i]) < 0) return false;
  }
  return true;
}

unsigned Hex4(std::string_view text, std::size_t at) {
  unsigned value = 0;
  for (std::size_t i = at; i < at + 4; ++i) {
    value = value * 16 + static_cast<unsigned>(rtl::HexDigitValue(text[i]));
  }
  return value;
}

// An escaped surrogate without its partner (as some servers write for a cut string) reads as
// U+FFFD instead of making the member unreadable.
std::string ReplaceLoneSurrogates(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  bool inString = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (!inString) {
      inString = c == '"';
      out += c;
      continue;
    }
    if (c == '"') {
      inString = false;
      out += c;
    } else if (c != '\\' || i + 1 >= text.size()) {
      out += c;
    } else if (text[i + 1] != 'u' || !IsHex4(text, i + 2)) {
      out.append(text.substr(i, 2));  // any other escape, kept whole
      ++i;
    } else {
      const unsigned unit = Hex4(text, i + 2);
      const bool high = unit >= 0xD800 && unit <= 0xDBFF;
      const bool low = unit >= 0xDC00 && unit <= 0xDFFF;
      const bool paired = high && text.substr(i + 6, 2) == "\\u" && IsHex4(text, i + 8) &&
                          Hex4(text, i + 8) >= 0xDC00 && Hex4(text, i + 8) <= 0xDFFF;
      if (paired) {
        out.append(text.substr(i, 12));
        i += 11;
      } else {
        out.append((high || low) ? std::string_view("\\uFFFD") : text.substr(i, 6));
        i += 5;
      }
    }
  }
  return out;
}

// A value parsed strictly; nothing when it is not sound JSON (a bad escape, a raw control
// character, a number out of range, ...).
std::optional<nlohmann::json> ParseStrictly(std::string_view text) {
  try {
    return nlohmann::json::parse(ReplaceLoneSurrogates(text));
  } catch (const nlohmann::json::exception&) {
    return std::nullopt;
  }
}

// At most 15 significant digits, with "." whatever the C library's locale says.
std::string NumberText(double value) {
  char buffer[32];
  const auto end =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 15);
  return std::string(buffer, end.ptr);
}

bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Finds the top-level object's members without judging their values: a member is only parsed
// strictly when the job reads it, so a value the job never reads (a number out of range, a raw
// control character, a word that is not JSON) cannot make the record unreadable. What is checked
// for the whole object: strings close, brackets match, and nesting stays within kMaxDepth. Never
// recursive, so deep input cannot exhaust the stack.
class Scanner {
 public:
  explicit Scanner(std::string_view text) : text_(text) {}

  struct Member {
    std::string name;
    std::size_t at, size;  // of the value's text
  };

  // The members of the object at the front, or the failure's message.
  std::vector<Member> ReadObject(std::string& failure) {
    std::vector<Member> members;
    SkipBlanks();
    if (!Take('{')) return Fail(failure, kNotAnObject);
    SkipBlanks();
    if (Take('}')) return members;
    for (;;) {
      SkipBlanks();
      const std::size_t nameAt = pos_;
      if (!SkipString()) return Fail(failure, kNotAnObject);
      const std::string_view name = text_.substr(nameAt, pos_ - nameAt);
      SkipBlanks();
      if (!Take(':')) return Fail(failure, kNotAnObject);
      SkipBlanks();
      const std::size_t valueAt = pos_;
      if (!SkipValue()) return Fail(failure, tooDeep_ ? kTooDeep : kNotAnObject);
      // A name that is not sound JSON names no member the job can ask for.
      if (auto decoded = DecodeName(name)) {
        members.push_back({std::move(*decoded), valueAt, pos_ - valueAt});
      }
      SkipBlanks();
      if (Take('}')) return members;
      if (!Take(',')) return Fail(failure, kNotAnObject);
    }
  }

 private:
  static std::vector<Member> Fail(std::string& failure, const char* message) {
    failure = message;
    return {};
  }

  static std::optional<std::string> DecodeName(std::string_view quoted) {
    const std::string_view inner = quoted.substr(1, quoted.size() - 2);
    if (inner.find('\\') == std::string_view::npos) return std::string(inner);
    const auto name = ParseStrictly(quoted);
    if (!name) return std::nullopt;
    return name->get<std::string>();
  }

  void SkipBlanks() {
    while (pos_ < text_.size() && IsBlank(text_[pos_])) ++pos_;
  }

  bool Take(char c) {
    if (pos_ >= text_.size() || text_[pos_] != c) return false;
    ++pos_;
    return true;
  }

  // A string from its opening quote to its closing one, escapes skipped whole.
  bool SkipString() {
    if (!Take('"')) return false;
    while (pos_ < text_.size()) {
      const char c = text_[pos_++];
      if (c == '"') return true;
      if (c == '\\') ++pos_;
    }
    return false;
  }

  // One value: a string, an array or object up to its matching bracket, or else a run of bytes up
  // to the next blank or structural character (numbers, true, false, null, and any other word).
  bool SkipValue() {
    std::string open;  // the closing brackets awaited, innermost last
    do {
      if (pos_ >= text_.size()) return false;
      const char c = text_[pos_];
      if (c == '"') {
        if (!SkipString()) return false;
      } else if (c == '[' || c == '{') {
        // The record's own object is the first level.
        if (open.size() + 1 >= kMaxDepth) {
          tooDeep_ = true;
          return false;
        }
        open += c == '[' ? ']' : '}';
        ++pos_;
      } else if (c == ']' || c == '}') {
        if (open.empty() || open.back() != c) return false;
        open.pop_back();
        ++pos_;
      } else if (!open.empty()) {
        ++pos_;
      } else {
        const std::size_t start = pos_;
        while (pos_ < text_.size() && !IsBlank(text_[pos_]) &&
               std::string_view(",:[]{}\"").find(text_[pos_]) == std::string_view::npos) {
          ++pos_;
        }
        if (pos_ == start) return false;
      }
    } while (!open.empty());
    return true;
  }

  std::string_view text_;
  std::size_t pos_ = 0;
  bool tooDeep_ = false;
};

}  // namespace

struct Record::Value {
  std::string text;
  std::vector<Scanner::Member> members;
  std::string failure;  // why the record cannot be read, when it cannot
};

Record::Record(std::unique_ptr<Value> value) : value_(std::move(value)) {}
Record::Record(Record&&) noexcept = default;
Record::~Record() = default;

Record Record::ParseString(std::string_view text) {
  auto value = std::make_unique<Value>();
  value->text = std::string(text);
  value->members = Scanner(value->text).ReadObject(value->failure);
  return Record(std::move(value));
}

std::string Record::GetAsString(std::string_view name) const {
  if (!value_->failure.empty()) throw RecordError(value_->failure);
  // The last occurrence of a name counts.
  const auto& members = value_->members;
  const auto member = std::find_if(members.rbegin(), members.rend(),
                                   [&](const Scanner::Member& m) { return m.name == name; });
  if (member == members.rend()) {
    throw RecordError("The label record has no member \"" + std::string(name) + "\".");
  }
  const auto json = ParseStrictly(std::string_view(value_->text).substr(member->at, member->size));
  if (!json) {
    throw RecordError("The label record member \"" + std::string(name) + "\" is not valid JSON.");
  }
  switch (json->type()) {
    case nlohmann::json::value_t::string:
      return json->get_ref<const std::string&>();
    case nlohmann::json::value_t::null:
      return "null";
    case nlohmann::json::value_t::boolean:
      return json->get<bool>() ? "true" : "false";
    case nlohmann::json::value_t::number_integer:
      return std::to_string(json->get<std::int64_t>());
    case nlohmann::json::value_t::number_unsigned:
      return std::to_string(json->get<std::uint64_t>());
    case nlohmann::json::value_t::number_float:
      return NumberText(json->get<double>());
    default:
      return json->dump();
  }
}

}  // namespace quenlap::json
