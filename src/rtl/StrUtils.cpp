/*
 * Compares, trims, decodes hex and replaces text byte by byte, with case folding limited to A-Z.
 * Bytes of multi-byte UTF-8 characters therefore pass through every function unchanged.
 */
#include "rtl/StrUtils.h"

#include <algorithm>

namespace quenlap::rtl {

namespace {

char FoldAscii(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

}  // namespace

bool ContainsText(std::string_view text, std::string_view word) {
  auto same = [](char a, char b) { return FoldAscii(a) == FoldAscii(b); };
  // std::search with a folding predicate finds the first case-insensitive match; a non-empty text
  // contains an empty word at its start.
  return std::search(text.begin(), text.end(), word.begin(), word.end(), same) != text.end();
}

bool SameText(std::string_view a, std::string_view b) {
  // With equal sizes, a match can only start at index 0 and cover all of a, so containment means
  // equality.
  return a.size() == b.size() && ContainsText(a, b);
}

std::string LowerAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = FoldAscii(c);
  return out;
}

std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string BytesOfHex(std::string_view hex) {
  std::string bytes;
  bytes.reserve(hex.size() / 2);
  // A trailing odd digit is ignored, and decoding stops at the first pair that is not hex: "4a7G"
  // gives the single byte 0x4A.
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
    const int hi = HexDigitValue(hex[i]), lo = HexDigitValue(hex[i + 1]);
    if (hi < 0 || lo < 0) break;
    bytes += static_cast<char>(hi * 16 + lo);
  }
  return bytes;
}

std::string ReplaceAll(std::string_view text, std::string_view from, std::string_view to) {
  // An empty `from` would match at every position, so the text is returned as it is.
  if (from.empty()) return std::string(text);
  std::string out;
  std::size_t pos = 0;
  for (std::size_t hit; (hit = text.find(from, pos)) != std::string_view::npos;
       pos = hit + from.size()) {
    out.append(text.substr(pos, hit - pos)).append(to);
  }
  return out.append(text.substr(pos));
}

std::string ReplaceFirst(std::string_view text, std::string_view from, std::string_view to) {
  const std::size_t hit = from.empty() ? std::string_view::npos : text.find(from);
  if (hit == std::string_view::npos) return std::string(text);
  std::string out(text.substr(0, hit));
  return out.append(to).append(text.substr(hit + from.size()));
}

std::string DurationText(std::chrono::milliseconds duration) {
  const auto count = duration.count();
  const auto unit = [](long long n, const char* name) {
    return std::to_string(n) + " " + name + (n == 1 ? "" : "s");
  };
  // Whole minutes are tried first, then whole seconds: 120000 gives "2 minutes", 90000 gives "90
  // seconds", 1500 gives "1500 ms", and zero or a negative count stays in ms.
  if (count > 0 && count % 60000 == 0) return unit(count / 60000, "minute");
  if (count > 0 && count % 1000 == 0) return unit(count / 1000, "second");
  return std::to_string(count) + " ms";
}

}  // namespace quenlap::rtl
