#include "json/Record.h"

#include <cstdio>
#include <nlohmann/json.hpp>
#include <sstream>

namespace quenlap::json {

namespace {

bool IsHex4(std::string_view text, std::size_t at) {
  if (at + 4 > text.size()) return false;
  for (std::size_t i = at; i < at + 4; ++i) {
    if (!std::isxdigit(static_cast<unsigned char>(text[i]))) return false;
  }
  return true;
}

unsigned Hex4(std::string_view text, std::size_t at) {
  return static_cast<unsigned>(std::stoul(std::string(text.substr(at, 4)), nullptr, 16));
}

// An escaped surrogate without its partner (as some servers write for a cut string) reads as
// U+FFFD instead of making the whole record unreadable.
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

std::string NumberText(double value) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.15g", value);
  return buffer;
}

}  // namespace

struct Record::Value {
  nlohmann::json json;
};

Record::Record(std::unique_ptr<Value> value) : value_(std::move(value)) {}
Record::Record(Record&&) noexcept = default;
Record::~Record() = default;

Record Record::ParseString(std::string_view text) {
  auto value = std::make_unique<Value>();
  // Reading from a stream takes one value and leaves the rest of the text unread.
  std::istringstream in(ReplaceLoneSurrogates(text));
  try {
    in >> value->json;
  } catch (const nlohmann::json::exception&) {
    value->json = nullptr;
  }
  return Record(std::move(value));
}

std::string Record::GetAsString(std::string_view name) const {
  const nlohmann::json& json = value_->json;
  if (!json.is_object()) throw RecordError("The label record is not a JSON object.");
  const auto member = json.find(name);
  if (member == json.end()) {
    throw RecordError("The label record has no member \"" + std::string(name) + "\".");
  }
  switch (member->type()) {
    case nlohmann::json::value_t::string:
      return member->get_ref<const std::string&>();
    case nlohmann::json::value_t::null:
      return "null";
    case nlohmann::json::value_t::boolean:
      return member->get<bool>() ? "true" : "false";
    case nlohmann::json::value_t::number_integer:
      return std::to_string(member->get<std::int64_t>());
    case nlohmann::json::value_t::number_unsigned:
      return std::to_string(member->get<std::uint64_t>());
    case nlohmann::json::value_t::number_float:
      return NumberText(member->get<double>());
    default:
      return member->dump();
  }
}

}  // namespace quenlap::json
