// Reading single attribute values of a template: numbers, booleans, colours, sets, picture data,
// and the binary property stream of version 4 templates.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "report/Model.h"

namespace quenlap::report::detail {

// Far beyond any label or sheet (a page of 100 m, an object of 26 m): larger numbers are damage,
// not design.
inline constexpr double kMaxMagnitude = 1e5;
// A page's narrowest and shortest paper, in millimetres: one of no size, or a negative one, is no
// page at all.
inline constexpr double kSmallestPaper = 1;

// A number written with "." or "," as decimal separator, exponents included. Not-a-number,
// infinities and magnitudes beyond what any page can hold read as absent.
std::optional<double> ParseNumber(std::string_view text);
std::optional<bool> ParseBool(std::string_view text);
// A designer colour: 0x00BBGGRR, clNone, or a system colour (high byte set).
std::optional<Color> ParseColor(std::string_view text);
// A colour of the cross-platform designer: 0xAARRGGBB, as a signed or unsigned 32-bit number;
// alpha 0 is no colour, any other alpha the colour itself.
std::optional<Color> ParseArgbColor(std::string_view text);
// A set as a bitmask ("13") or as names ("[ftLeft,ftBottom]") of the given enumeration.
std::optional<int> ParseSet(std::string_view text, const std::vector<std::string_view>& names);

// The image bytes (JPEG, PNG or BMP) a Picture.PropData hex text holds; empty when none.
std::string DecodePictureData(std::string_view hex);
// The RTF a rich text's PropData hex text holds (a binary property whose bytes start "{\rtf");
// empty when none.
std::string RtfOfPropData(std::string_view hex);
// HexData of two-dimensional barcodes: UTF-16LE in hex, as UTF-8.
std::string DecodeUtf16Hex(std::string_view hex);

// The strings of the lists "Datasets", "Variables" and "Style" in a version 4 PropData stream
// (and a chart's "SeriesData"): each one an attribute list such as ` DataSet="x" DataSetName="X"`.
struct PropDataLists {
  std::vector<std::string> dataSets, variables, styles, seriesData;
  bool readable = true;
};
PropDataLists ReadPropData(std::string_view hex);

}  // namespace quenlap::report::detail
