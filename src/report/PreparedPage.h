// What preparation makes: pages at their paper size with every object at its place on the paper
// (report units from the paper's top-left corner) and its final text.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "report/Barcode.h"
#include "report/Model.h"
#include "rtl/Units.h"

namespace quenlap::report {

// Stands in a prepared text for the copy name, which is known only when a copy is drawn.
inline constexpr std::string_view kCopyNameMark = "\x01CopyName\x01";

struct PreparedObject {
  View view;                             // left and top on the paper; width and height as laid out
  std::string text;                      // a text object's text, a barcode's data
  std::optional<BarcodeSymbol> barcode;  // empty when the data could not be encoded
};

struct PreparedPage {
  rtl::Length paperWidth, paperHeight;
  bool landscape = false;
  std::vector<PreparedObject> objects;  // in drawing order
};

}  // namespace quenlap::report
