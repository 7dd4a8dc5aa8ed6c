// Barcode symbols as rectangles (and, for MaxiCode, hexagons and circles) in module units, from
// zint. The kinds the designer names map to zint's symbologies in one table.
#pragma once

#include <optional>
#include <span>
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
  double wide = 0;  // two-width symbologies: a wide element's modules (a narrow one is 1)
  std::vector<Rect> rects;
  std::vector<Text> texts;
  std::vector<Hexagon> hexagons;
  std::vector<Circle> circles;
};

struct GtinRule;

// One kind the designer names: zint's symbology for it, and what the kind does that zint does not
// do by the symbology alone.
struct BarcodeKind {
  std::string_view name;  // as the designer writes BarType
  int symbology;          // zint's
  bool twoWidth = false;  // narrow and wide elements only: WideBarRatio applies
  bool twoDimensional = false;
  bool pixelSize = false;  // modules of BarProperties.PixelSize units: the symbol sizes the object
  bool optionalCheck = false;  // CalcCheckSum switches a check character on
  bool gs1 = false;            // the data is GS1 element strings, (01)... or [01]...
  bool errorLevels = false;    // ErrorLevels ecL to ecH choose the error correction
  bool startStop = false;      // start and stop characters added when the data has none
  // Code 128 started in this code set ('A' or 'B') and kept in it where the data allows.
  char codeSet = 0;
  // Why `data` does not suit the kind though zint would take it; null when it does.
  const char* (*refuse)(std::string_view data) = nullptr;
  const GtinRule* gtin = nullptr;  // EAN and UPC: the digits it takes
};

// Every kind the engine knows, by designer name.
std::span<const BarcodeKind> BarcodeKinds();
const BarcodeKind* FindBarcodeKind(std::string_view barType);

// The symbol for `data`, or the reason it cannot be made (unknown kind, data the kind cannot
// encode, no data).
struct EncodedBarcode {
  std::optional<BarcodeSymbol> symbol;
  std::string error;
};
[[nodiscard]] EncodedBarcode EncodeBarcode(const BarcodeProps& props, std::string_view data);

}  // namespace quenlap::report
