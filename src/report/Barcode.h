// Barcode symbols as rectangles (and, for MaxiCode, hexagons and circles) in module units, from
// zint. The kinds the designer names map to zint's symbologies in one table.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "report/Model.h"

namespace quenlap::report {

struct BarcodeSymbol {
  struct Rect {
    double x, y, width, height;
    bool guard = false;  // an EAN/UPC bar that runs on into the human-readable text
  };
  // Human-readable text where the symbology sets it (EAN/UPC: digits between the guards, the
  // check digit included). Empty: the data, centred below the bars.
  struct Text {
    double x;      // modules
    int align;     // 0 centred on x, 1 starting at x, 2 ending at x
    double scale;  // of the object's font size
    std::string text;
  };
  struct Hexagon {
    double x, y, diameter;
  };
  struct Circle {
    double x, y, diameter, width;  // width 0: a disc
    bool background;
  };
  bool twoDimensional = false;
  double width = 0, height = 0;  // modules; one-dimensional bars stretch to the object's height
  double guardDescent = 0;       // modules guard bars run below the others
  std::vector<Rect> rects;
  std::vector<Text> texts;
  std::vector<Hexagon> hexagons;
  std::vector<Circle> circles;
};

struct BarcodeKind {
  std::string_view name;  // as the designer writes BarType
  int symbology;          // zint's
  bool twoWidth;          // narrow and wide elements only: WideBarRatio applies
  bool twoDimensional;
  bool optionalCheck;  // CalcCheckSum switches a check character on
};

// Every kind the engine knows, by designer name.
const std::vector<BarcodeKind>& BarcodeKinds();
const BarcodeKind* FindBarcodeKind(std::string_view barType);

// The symbol for `data`, or the reason it cannot be made (unknown kind, data the kind cannot
// encode, no data).
struct EncodedBarcode {
  std::optional<BarcodeSymbol> symbol;
  std::string error;
};
[[nodiscard]] EncodedBarcode EncodeBarcode(const BarcodeProps& props, std::string_view data);

}  // namespace quenlap::report
