#include "report/TemplateValues.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <iterator>

#include "rtl/StrUtils.h"
#include "rtl/Utf8.h"

namespace quenlap::report::detail {

namespace {

std::uint32_t Le32(std::string_view b, std::size_t at) {
  return static_cast<std::uint32_t>(static_cast<unsigned char>(b[at])) |
         static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 1])) << 8 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 2])) << 16 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 3])) << 24;
}

bool IsImage(std::string_view b) {
  return b.starts_with("\xFF\xD8") || b.starts_with("\x89PNG") || b.starts_with("BM");
}

}  // namespace

std::optional<double> ParseNumber(std::string_view text) {
  std::string s(text);
  for (char& c : s) {
    if (c == ',') c = '.';
  }
  const std::size_t start = s.find_first_not_of(' ');
  if (start == std::string::npos) return std::nullopt;
  double value = 0;
  const char* first = s.data() + start;
  if (*first == '+') ++first;
  const auto [end, error] = std::from_chars(first, s.data() + s.size(), value);
  if (error != std::errc() || end == first || !std::isfinite(value) ||
      std::fabs(value) > kMaxMagnitude) {
    return std::nullopt;
  }
  return value;
}

std::optional<bool> ParseBool(std::string_view text) {
  if (text == "True" || text == "true" || text == "TRUE" || text == "1") return true;
  if (text == "False" || text == "false" || text == "FALSE" || text == "0") return false;
  return std::nullopt;
}

namespace {

// A colour number, decimal or "$" hexadecimal as some files write it.
std::optional<std::int64_t> ColorNumber(std::string_view text) {
  std::int64_t value = 0;
  const char* first = text.data();
  const char* last = text.data() + text.size();
  if (first != last && *first == '$') {
    if (std::from_chars(first + 1, last, value, 16).ptr != last) return std::nullopt;
  } else if (std::from_chars(first, last, value).ptr != last || text.empty()) {
    return std::nullopt;
  }
  return value;
}

}  // namespace

std::optional<Color> ParseArgbColor(std::string_view text) {
  const auto value = ColorNumber(text);
  if (!value || *value < INT32_MIN || *value > UINT32_MAX) return std::nullopt;
  const std::uint32_t u = static_cast<std::uint32_t>(*value);
  if ((u >> 24) == 0) return Color::None();
  return Color::Rgb(u & 0xFFFFFF);
}

std::optional<Color> ParseColor(std::string_view text) {
  const auto number = ColorNumber(text);
  if (!number) return std::nullopt;
  const std::int64_t value = *number;
  if (value == 0x1FFFFFFF) return Color::None();
  const std::uint32_t u = static_cast<std::uint32_t>(value);
  if (value < 0 || (u & 0xFF000000u) != 0) {
    // System colours: the low byte is the Windows colour index, each printed as Windows'
    // default scheme shows it.
    if ((u & 0xFF000000u) != 0xFF000000u && (u & 0xFF000000u) != 0x80000000u) return std::nullopt;
    static constexpr std::uint32_t kSchemeColors[] = {
        0xC8C8C8,  // scroll bar
        0x000000,  // desktop
        0x99B4D1,  // active caption
        0xBFCDDB,  // inactive caption
        0xF0F0F0,  // menu
        0xFFFFFF,  // window
        0x646464,  // window frame
        0x000000,  // menu text
        0x000000,  // window text
        0x000000,  // caption text
        0xB4B4B4,  // active border
        0xF4F7FC,  // inactive border
        0xABABAB,  // application workspace
        0x0078D7,  // highlight
        0xFFFFFF,  // highlighted text
        0xF0F0F0,  // button face
        0xA0A0A0,  // button shadow
        0x6D6D6D,  // grey text
        0x000000,  // button text
        0x434E54,  // inactive caption text
        0xFFFFFF,  // button highlight
        0x696969,  // 3D dark shadow
        0xE3E3E3,  // 3D light
        0x000000,  // tooltip text
        0xFFFFE1,  // tooltip background
    };
    const std::uint32_t index = u & 0xFF;
    if (index >= std::size(kSchemeColors)) return std::nullopt;
    return Color::Rgb(kSchemeColors[index]);
  }
  return Color::Rgb(((u & 0xFF) << 16) | (u & 0xFF00) | ((u >> 16) & 0xFF));
}

std::optional<int> ParseSet(std::string_view text, const std::vector<std::string_view>& names) {
  if (text.starts_with('[')) {
    int bits = 0;
    std::string_view inner = text.substr(1, text.find(']') - 1);
    while (!inner.empty()) {
      const std::size_t comma = inner.find(',');
      std::string_view item = inner.substr(0, comma);
      while (item.starts_with(' ')) item.remove_prefix(1);
      while (item.ends_with(' ')) item.remove_suffix(1);
      for (std::size_t i = 0; i < names.size(); ++i) {
        if (item == names[i]) bits |= 1 << i;
      }
      inner = comma == std::string_view::npos ? std::string_view() : inner.substr(comma + 1);
    }
    return bits;
  }
  int value = 0;
  if (text.empty() || std::from_chars(text.data(), text.data() + text.size(), value).ptr !=
                          text.data() + text.size()) {
    return std::nullopt;
  }
  return value;
}

std::string RtfOfPropData(std::string_view hex) {
  const std::string b = rtl::BytesOfHex(hex);
  // The stream names the property and its size before the bytes; the RTF starts at its signature
  // and ends where its outer group closes, whatever follows.
  const std::size_t start = b.find("{\\rtf");
  return start == std::string::npos ? std::string() : b.substr(start);
}

std::string DecodePictureData(std::string_view hex) {
  const std::string b = rtl::BytesOfHex(hex);
  // The cross-platform designer's stream: 03 "PNG", 0A (binary), a 32-bit count, the PNG alone.
  if (b.size() >= 9 && b.starts_with(std::string_view("\x03PNG\x0A", 5))) {
    const std::string_view png = std::string_view(b).substr(9, Le32(b, 5));
    return IsImage(png) ? std::string(png) : std::string();
  }
  // 04 "Data", 0A (binary), a 32-bit count, then the graphic class name and its data.
  std::size_t at = 0;
  if (b.size() < 10 || b[0] != 4 || b.compare(1, 4, "Data") != 0) {
    return IsImage(b) ? b : std::string();
  }
  at = 5;
  if (b[at] != 0x0A) return std::string();
  at += 5;  // type byte and count
  if (at >= b.size()) return std::string();
  const std::size_t classLength = static_cast<unsigned char>(b[at]);
  at += 1 + classLength;
  if (at > b.size()) return std::string();
  std::string_view rest = std::string_view(b).substr(at);
  if (rest.size() >= 4 && Le32(rest, 0) == rest.size() - 4) rest.remove_prefix(4);
  if (!IsImage(rest)) {
    // Some writers put the size elsewhere: look for an image signature close by.
    for (std::size_t skip = 1; skip <= 8 && skip < rest.size(); ++skip) {
      if (IsImage(rest.substr(skip))) return std::string(rest.substr(skip));
    }
    return std::string();
  }
  return std::string(rest);
}

std::string DecodeUtf16Hex(std::string_view hex) {
  const std::string b = rtl::BytesOfHex(hex);
  std::string out;
  for (std::size_t i = 0; i + 1 < b.size(); i += 2) {
    char32_t unit = static_cast<unsigned char>(b[i]) | static_cast<unsigned char>(b[i + 1]) << 8;
    if (unit >= 0xD800 && unit <= 0xDBFF && i + 3 < b.size()) {
      const char32_t low =
          static_cast<unsigned char>(b[i + 2]) | static_cast<unsigned char>(b[i + 3]) << 8;
      if (low >= 0xDC00 && low <= 0xDFFF) {
        unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
        i += 2;
      }
    }
    if (unit >= 0xD800 && unit <= 0xDFFF) unit = rtl::kReplacementCharacter;
    rtl::AppendUtf8(out, unit);
  }
  return out;
}

namespace {

// A reader of the designer's binary property streams, only as deep as version 4 templates use them.
class PropReader {
 public:
  explicit PropReader(std::string_view b) : b_(b) {}

  bool AtEnd() const { return pos_ >= b_.size(); }

  std::optional<std::string> ShortString() {
    if (pos_ >= b_.size()) return std::nullopt;
    const std::size_t n = static_cast<unsigned char>(b_[pos_++]);
    if (pos_ + n > b_.size()) return std::nullopt;
    std::string s(b_.substr(pos_, n));
    pos_ += n;
    return s;
  }

  // Reads one value; strings found inside it (lists included) go to `strings`.
  bool Value(std::vector<std::string>& strings, int depth = 0) {
    if (pos_ >= b_.size() || depth > 16) return false;
    const int type = static_cast<unsigned char>(b_[pos_++]);
    switch (type) {
      case 0:   // null
      case 8:   // false
      case 9:   // true
      case 13:  // nil
        return true;
      case 1:  // list, up to a null
        while (pos_ < b_.size() && b_[pos_] != 0) {
          if (!Value(strings, depth + 1)) return false;
        }
        return pos_++ < b_.size();
      case 2:
        return Skip(1);
      case 3:
        return Skip(2);
      case 4:
      case 15:
        return Skip(4);
      case 5:
        return Skip(10);
      case 16:
      case 17:
      case 19:
      case 21:
        return Skip(8);
      case 6:
      case 7: {
        const auto s = ShortString();
        if (s) strings.push_back(*s);
        return s.has_value();
      }
      case 10:
      case 12:
      case 20: {  // binary, long string, UTF-8 string: 32-bit length
        if (pos_ + 4 > b_.size()) return false;
        const std::size_t n = Le32(b_, pos_);
        pos_ += 4;
        if (pos_ + n > b_.size()) return false;
        if (type != 10) strings.emplace_back(b_.substr(pos_, n));
        pos_ += n;
        return true;
      }
      case 18: {  // wide string: 32-bit count of UTF-16 units
        if (pos_ + 4 > b_.size()) return false;
        const std::size_t n = Le32(b_, pos_);
        pos_ += 4;
        if (n > (b_.size() - pos_) / 2) return false;
        std::string hex;
        static constexpr char kHex[] = "0123456789ABCDEF";
        for (std::size_t i = 0; i < n * 2; ++i) {
          const unsigned char c = static_cast<unsigned char>(b_[pos_ + i]);
          hex += kHex[c >> 4];
          hex += kHex[c & 15];
        }
        strings.push_back(DecodeUtf16Hex(hex));
        pos_ += n * 2;
        return true;
      }
      case 11:  // set: identifiers up to an empty one
        for (;;) {
          const auto s = ShortString();
          if (!s) return false;
          if (s->empty()) return true;
        }
      case 14:  // collection: lists up to a null
        while (pos_ < b_.size() && b_[pos_] != 0) {
          if (b_[pos_] == 2 || b_[pos_] == 3 || b_[pos_] == 4) {
            std::vector<std::string> ignored;
            if (!Value(ignored, depth + 1)) return false;
          }
          if (pos_ >= b_.size() || b_[pos_] != 1) return false;
          ++pos_;
          while (pos_ < b_.size() && b_[pos_] != 0) {
            if (!ShortString() || !Value(strings, depth + 1)) return false;
          }
          ++pos_;
        }
        return pos_++ < b_.size();
      default:
        return false;
    }
  }

 private:
  bool Skip(std::size_t n) {
    if (pos_ + n > b_.size()) return false;
    pos_ += n;
    return true;
  }
  std::string_view b_;
  std::size_t pos_ = 0;
};

}  // namespace

PropDataLists ReadPropData(std::string_view hex) {
  const std::string b = rtl::BytesOfHex(hex);
  PropDataLists lists;
  PropReader reader(b);
  while (!reader.AtEnd()) {
    const auto name = reader.ShortString();
    if (!name) {
      lists.readable = false;
      break;
    }
    if (name->empty()) break;
    std::vector<std::string> strings;
    if (!reader.Value(strings)) {
      lists.readable = false;
      break;
    }
    if (*name == "Datasets") lists.dataSets = std::move(strings);
    if (*name == "Variables") lists.variables = std::move(strings);
    if (*name == "Style" || *name == "Styles") lists.styles = std::move(strings);
    if (*name == "SeriesData") lists.seriesData = std::move(strings);
  }
  return lists;
}

}  // namespace quenlap::report::detail
