/*
 * Reads chart settings from a binary Delphi component stream and works out chart points, scales
 * and order. StreamReader parses the stream into a tree of StreamObjects with named properties.
 * ReadChartStream then takes the title and legend from the root and one series from each child
 * whose class names a known series kind. FixedPoints, NiceScale and ArrangePoints work on points
 * apart from the stream.
 */
#include "report/Chart.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <optional>

#include "report/TemplateValues.h"
#include "rtl/StrUtils.h"
#include "rtl/SysUtils.h"

namespace quenlap::report {

namespace {

// A property value of a Delphi component stream, as far as charts need it.
struct StreamValue {
  std::optional<double> number;
  std::string text;  // strings and identifiers
  std::vector<std::string> list;
  std::optional<bool> boolean;
};

struct StreamObject {
  std::string className, name;
  std::map<std::string, StreamValue> properties;
  std::vector<StreamObject> children;
};

// Reads the binary form of Delphi components (what "TPF0" starts). Every read is bounded by the
// bytes; nesting and the number of objects are bounded too.
class StreamReader {
 public:
  explicit StreamReader(std::string_view b) : b_(b) {}

  // Fails unless the bytes start with the four-byte signature; the root object follows it
  // directly.
  std::optional<StreamObject> Root() {
    if (!b_.starts_with("TPF0")) return std::nullopt;
    at_ = 4;
    StreamObject root;
    if (!Object(root, 0)) return std::nullopt;
    return root;
  }

 private:
  // These limits make very deep or very long streams fail the read instead of recursing without
  // bound.
  static constexpr int kMaxDepth = 12;
  static constexpr int kMaxObjects = 500;

  bool Byte(std::uint8_t& out) {
    if (at_ >= b_.size()) return false;
    out = static_cast<std::uint8_t>(b_[at_++]);
    return true;
  }
  bool Bytes(std::size_t n, std::string_view& out) {
    if (n > b_.size() - at_) return false;
    out = b_.substr(at_, n);
    at_ += n;
    return true;
  }
  // Reads n bytes as a little-endian unsigned number: 0x34 0x12 gives 0x1234.
  bool Le(std::size_t n, std::uint64_t& out) {
    std::string_view s;
    if (!Bytes(n, s)) return false;
    out = 0;
    for (std::size_t i = 0; i < n; ++i)
      out |= std::uint64_t{static_cast<std::uint8_t>(s[i])} << (8 * i);
    return true;
  }
  bool Short(std::string& out) {
    std::uint8_t n = 0;
    std::string_view s;
    if (!Byte(n) || !Bytes(n, s)) return false;
    out = std::string(s);
    return true;
  }
  // Sign-extends the low `bytes` bytes by shifting them to the top and back arithmetically: one
  // byte 0xFF gives -1, 0x7F gives 127.
  static double Signed(std::uint64_t u, int bytes) {
    const int shift = 64 - 8 * bytes;
    return static_cast<double>(static_cast<std::int64_t>(u << shift) >> shift);
  }
  // Reads an x87 extended number: a 64-bit mantissa with explicit leading bit, a 15-bit exponent
  // biased by 16383, and a sign bit. Mantissa 0x8000000000000000 with exponent 16383 gives 2^63 ×
  // 2^-63 = 1. Exponents of zero or all ones read as 0.
  static double Extended(std::string_view s) {
    std::uint64_t mantissa = 0;
    for (int i = 0; i < 8; ++i)
      mantissa |= std::uint64_t{static_cast<std::uint8_t>(s[i])} << (8 * i);
    const int se = static_cast<std::uint8_t>(s[8]) | static_cast<std::uint8_t>(s[9]) << 8;
    const int exponent = se & 0x7FFF;
    if (exponent == 0 || exponent == 0x7FFF) return 0;
    const double v = std::ldexp(static_cast<double>(mantissa), exponent - 16383 - 63);
    return (se & 0x8000) ? -v : v;
  }

  bool ReadValue(StreamValue& v, int depth) {
    std::uint8_t type = 0;
    if (!Byte(type) || depth > kMaxDepth) return false;
    std::uint64_t u = 0;
    std::string_view s;
    switch (type) {
      case 0:   // null
      case 13:  // nil
        return true;
      case 1:  // list
        for (;;) {
          if (at_ >= b_.size()) return false;
          if (b_[at_] == 0) return ++at_, true;
          StreamValue item;
          if (!ReadValue(item, depth + 1)) return false;
          // List items end at a 0 byte and keep only their text, so numbers in a list become empty
          // strings.
          v.list.push_back(item.text);
        }
      case 2:
      case 3:
      case 4:
      case 19: {
        // Codes 2, 3, 4 and 19 are signed integers of 1, 2, 4 and 8 bytes.
        const int n = type == 2 ? 1 : type == 3 ? 2 : type == 4 ? 4 : 8;
        if (!Le(n, u)) return false;
        v.number = Signed(u, n);
        return true;
      }
      case 5:
        if (!Bytes(10, s)) return false;
        v.number = Extended(s);
        return true;
      case 15: {
        if (!Le(4, u)) return false;
        float f;
        const std::uint32_t bits = static_cast<std::uint32_t>(u);
        std::memcpy(&f, &bits, 4);
        v.number = f;
        return true;
      }
      case 16:
      case 17:
      case 21: {
        if (!Le(8, u)) return false;
        if (type == 16) {
          // Code 16 counts ten-thousandths: 12345 reads as 1.2345; codes 17 and 21 hold a double's
          // bits.
          v.number = Signed(u, 8) / 10000;
        } else {
          double d;
          std::memcpy(&d, &u, 8);
          v.number = d;
        }
        return true;
      }
      case 6:
      case 7:
        return Short(v.text);
      case 8:
      case 9:
        v.boolean = type == 9;
        return true;
      case 10:
      case 12:
      case 20:
        // A 4-byte length precedes these bytes; code 10's bytes are skipped, the others become
        // text.
        if (!Le(4, u) || !Bytes(static_cast<std::size_t>(u), s)) return false;
        if (type != 10) v.text = std::string(s);
        return true;
      case 18: {  // UTF-16 text
        // The count is of 2-byte units; counts above the buffer size are refused before doubling
        // so the product stays in range.
        if (!Le(4, u) || u > b_.size() || !Bytes(static_cast<std::size_t>(u) * 2, s)) return false;
        static constexpr char kHex[] = "0123456789ABCDEF";
        std::string hex;
        for (const char c : s) {
          hex += kHex[static_cast<std::uint8_t>(c) >> 4];
          hex += kHex[static_cast<std::uint8_t>(c) & 15];
        }
        v.text = detail::DecodeUtf16Hex(hex);
        return true;
      }
      case 11:  // set: names up to an empty one
        for (std::string name; Short(name);) {
          if (name.empty()) return true;
          v.list.push_back(name);
        }
        return false;
      case 14:  // collection: items of properties
        for (;;) {
          if (at_ >= b_.size()) return false;
          if (b_[at_] == 0) return ++at_, true;
          const std::uint8_t next = static_cast<std::uint8_t>(b_[at_]);
          // An item may start with an order number (codes 2 to 4) that is dropped. It must then
          // start a property list with byte 1, and its properties are parsed only to step past
          // them.
          if (next >= 2 && next <= 4) {
            StreamValue order;
            if (!ReadValue(order, depth + 1)) return false;
          }
          std::uint8_t list = 0;
          if (!Byte(list) || list != 1) return false;
          StreamObject item;
          if (!Properties(item, depth + 1)) return false;
        }
      default:
        return false;
    }
  }

  // Pairs end with an empty name, and a repeated name keeps its last value. Names stay as written,
  // including dotted paths such as Title.Visible.
  bool Properties(StreamObject& o, int depth) {
    for (;;) {
      std::string name;
      if (!Short(name)) return false;
      if (name.empty()) return true;
      StreamValue v;
      if (!ReadValue(v, depth)) return false;
      o.properties[name] = std::move(v);
    }
  }

  bool Object(StreamObject& o, int depth) {
    if (depth > kMaxDepth || ++objects_ > kMaxObjects) return false;
    std::uint8_t first = 0;
    if (at_ >= b_.size()) return false;
    first = static_cast<std::uint8_t>(b_[at_]);
    // A first byte with high nibble F0 holds flags and is consumed; with flag 0x02 a position
    // value follows and is dropped.
    if ((first & 0xF0) == 0xF0) {  // flags before the class name
      ++at_;
      if (first & 0x02) {
        StreamValue position;
        if (!ReadValue(position, depth)) return false;
      }
    }
    if (!Short(o.className) || !Short(o.name) || !Properties(o, depth)) return false;
    for (;;) {
      if (at_ >= b_.size()) return false;
      if (b_[at_] == 0) return ++at_, true;
      StreamObject child;
      if (!Object(child, depth + 1)) return false;
      o.children.push_back(std::move(child));
    }
  }

  std::string_view b_;
  std::size_t at_ = 0;
  int objects_ = 0;
};

std::optional<Color> StreamColor(const StreamValue& v) {
  if (v.number) {
    // The negated test also rejects NaN and infinity, so only values that fit the int64 cast reach
    // ParseColor.
    if (!(std::abs(*v.number) < 4294967296.0)) return std::nullopt;
    return detail::ParseColor(std::to_string(static_cast<std::int64_t>(*v.number)));
  }
  static const std::map<std::string, std::uint32_t> kNamed = {
      {"clblack", 0x000000}, {"clmaroon", 0x800000},  {"clgreen", 0x008000},
      {"clolive", 0x808000}, {"clnavy", 0x000080},    {"clpurple", 0x800080},
      {"clteal", 0x008080},  {"clgray", 0x808080},    {"clsilver", 0xC0C0C0},
      {"clred", 0xFF0000},   {"cllime", 0x00FF00},    {"clyellow", 0xFFFF00},
      {"clblue", 0x0000FF},  {"clfuchsia", 0xFF00FF}, {"claqua", 0x00FFFF},
      {"clwhite", 0xFFFFFF}};
  // Texts are matched by their lower-cased color name; any other name gives nullopt.
  const auto it = kNamed.find(rtl::LowerAscii(v.text));
  if (it == kNamed.end()) return std::nullopt;
  return Color::Rgb(it->second);
}

std::optional<ChartSeriesKind> SeriesKindOf(const std::string& className) {
  static const std::map<std::string, ChartSeriesKind> kKinds = {
      {"tbarseries", ChartSeriesKind::Bar},          {"tlineseries", ChartSeriesKind::Line},
      {"tfastlineseries", ChartSeriesKind::Line},    {"tareaseries", ChartSeriesKind::Area},
      {"tpointseries", ChartSeriesKind::Point},      {"tpieseries", ChartSeriesKind::Pie},
      {"thorizbarseries", ChartSeriesKind::HorizBar}};
  const auto it = kKinds.find(rtl::LowerAscii(className));
  if (it == kKinds.end()) return std::nullopt;
  return it->second;
}

std::string Joined(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& l : lines) out += (out.empty() ? "" : " ") + l;
  return out;
}

}  // namespace

ChartStream ReadChartStream(std::string_view bytes) {
  ChartStream result;
  StreamReader reader(bytes);
  const std::optional<StreamObject> root = reader.Root();
  // If the stream cannot be read, the result is returned as default-constructed, without setting
  // ok.
  if (!root) return result;
  result.ok = true;
  ChartProps& chart = result.chart;
  const auto& p = root->properties;
  if (const auto it = p.find("Title.Text.Strings"); it != p.end())
    chart.title = Joined(it->second.list);
  // Only an explicit false hides the title; a missing or non-boolean value keeps it.
  if (const auto it = p.find("Title.Visible"); it != p.end() && it->second.boolean == false) {
    chart.title.clear();
  }
  // Only true is copied, so a false Legend.Visible leaves chart.legend unchanged.
  if (const auto it = p.find("Legend.Visible"); it != p.end() && it->second.boolean) {
    chart.legend = *it->second.boolean;
  }
  for (const StreamObject& child : root->children) {
    const auto kind = SeriesKindOf(child.className);
    if (!kind) {
      // Children that are not series are skipped; series classes of unknown kind are listed by
      // name.
      if (rtl::LowerAscii(child.className).ends_with("series")) {
        chart.unsupported.push_back(child.className);
      }
      continue;
    }
    ChartSeries series;
    series.kind = *kind;
    const auto& sp = child.properties;
    for (const char* name : {"Title", "Legend.Text", "LegendTitle"}) {
      if (const auto it = sp.find(name); it != sp.end() && !it->second.text.empty()) {
        series.title = it->second.text;
        break;
      }
    }
    if (const auto it = sp.find("SeriesColor"); it != sp.end()) {
      series.color = StreamColor(it->second).value_or(Color::None());
    }
    if (const auto it = sp.find("ColorEachPoint"); it != sp.end() && it->second.boolean) {
      series.colorEachPoint = *it->second.boolean;
    }
    chart.series.push_back(std::move(series));
    // Stopping here also stops adding to the unsupported list.
    if (chart.series.size() >= kMaxChartSeries) break;
  }
  return result;
}

std::string ChartStreamOfHex(std::string_view hex) {
  const std::string b = rtl::BytesOfHex(hex);
  // Bytes before the first TPF0 are dropped; with none, the result is empty, which Root refuses.
  const std::size_t start = b.find("TPF0");
  return start == std::string::npos ? std::string() : b.substr(start);
}

std::vector<ChartPoint> FixedPoints(const std::string& labels, const std::string& values) {
  auto split = [](const std::string& s) {
    std::vector<std::string> parts;
    if (s.empty()) return parts;
    std::size_t start = 0;
    for (;;) {
      const std::size_t end = s.find(';', start);
      // Parts are trimmed; an empty string gives none, and splitting stops at kMaxChartPoints
      // parts.
      parts.push_back(rtl::Trim(s.substr(start, end - start)));
      if (end == std::string::npos || parts.size() >= kMaxChartPoints) return parts;
      start = end + 1;
    }
  };
  const std::vector<std::string> x = split(labels), y = split(values);
  std::vector<ChartPoint> points;
  // Each value gives a point, labelled by the part at the same index or left empty: labels A;B
  // with values 1;2;3 give (A,1), (B,2), ('',3). A value ParseNumber rejects counts as 0.
  for (std::size_t i = 0; i < y.size(); ++i) {
    points.push_back({i < x.size() ? x[i] : std::string(), detail::ParseNumber(y[i]).value_or(0)});
  }
  return points;
}

ChartScale NiceScale(double low, double high) {
  low = std::min(low, 0.0);
  high = std::max(high, 0.0);
  // Non-finite bounds, or a span above 1e300, give the default scale.
  if (!std::isfinite(low) || !std::isfinite(high) || high - low > 1e300) return {};
  if (high - low < 1e-12) high = low + 1;
  // The step is the first of 1, 2, 2.5 or 5 times the power of ten at or below a fifth of the
  // span, else ten times it. Low 3, high 87: the range is 0 to 87, rough 17.4, magnitude 10, step
  // 20, result 0, 100, 20.
  const double rough = (high - low) / 5;
  const double magnitude = std::pow(10.0, std::floor(std::log10(rough)));
  double step = magnitude * 10;
  for (const double f : {1.0, 2.0, 2.5, 5.0}) {
    if (f * magnitude >= rough) {
      step = f * magnitude;
      break;
    }
  }
  return {std::floor(low / step) * step, std::ceil(high / step) * step, step};
}

void ArrangePoints(const ChartSeries& series, std::vector<ChartPoint>& points) {
  const auto byValue = [](const ChartPoint& a, const ChartPoint& b) { return a.value < b.value; };
  if (series.sort == ChartSort::Ascending) std::stable_sort(points.begin(), points.end(), byValue);
  if (series.sort == ChartSort::Descending) {
    std::stable_sort(points.begin(), points.end(),
                     [&](const ChartPoint& a, const ChartPoint& b) { return byValue(b, a); });
  }
  // Keeps the N largest values, largest first whatever the sort left, and adds a topNCaption point
  // summing the rest: 5, 1, 3, 2 with N 2 give 5, 3, then 3.
  if (series.topN > 0 && points.size() > static_cast<std::size_t>(series.topN)) {
    std::vector<ChartPoint> top = points;
    std::stable_sort(top.begin(), top.end(),
                     [&](const ChartPoint& a, const ChartPoint& b) { return byValue(b, a); });
    double rest = 0;
    for (std::size_t i = static_cast<std::size_t>(series.topN); i < top.size(); ++i) {
      rest += top[i].value;
    }
    top.resize(static_cast<std::size_t>(series.topN));
    top.push_back({series.topNCaption, rest});
    points = std::move(top);
  }
  // When N reaches kMaxChartPoints, this cap cuts off the added rest point.
  if (points.size() > kMaxChartPoints) points.resize(kMaxChartPoints);
}

}  // namespace quenlap::report
