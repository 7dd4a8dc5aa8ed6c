#include "report/Barcode.h"

#include <zint.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace quenlap::report {

namespace {

struct SymbolDeleter {
  void operator()(zint_symbol* symbol) const { ZBarcode_Delete(symbol); }
};
using UniqueSymbol = std::unique_ptr<zint_symbol, SymbolDeleter>;

// A symbol's elements as widths in modules, bars and spaces alternating from the first bar.
std::vector<double> Elements(const std::vector<BarcodeSymbol::Rect>& bars) {
  std::vector<double> widths;
  double x = 0;
  for (const auto& bar : bars) {
    if (!widths.empty()) widths.push_back(bar.x - x);  // the space before this bar
    widths.push_back(bar.width);
    x = bar.x + bar.width;
  }
  return widths;
}

// Two-width symbologies drawn with the designer's ratio of wide to narrow elements.
void ApplyWideBarRatio(BarcodeSymbol& symbol, double ratio) {
  if (symbol.rects.empty() || ratio < 1) return;
  std::sort(symbol.rects.begin(), symbol.rects.end(),
            [](const auto& a, const auto& b) { return a.x < b.x; });
  const double start = symbol.rects.front().x;
  const std::vector<double> widths = Elements(symbol.rects);
  const double narrow = *std::min_element(widths.begin(), widths.end());
  std::vector<BarcodeSymbol::Rect> bars;
  double x = start;
  for (std::size_t i = 0; i < widths.size(); ++i) {
    const double w = widths[i] > narrow + 1e-6 ? narrow * ratio : narrow;
    if (i % 2 == 0) bars.push_back({x, 0, w, symbol.height});
    x += w;
  }
  symbol.rects = std::move(bars);
  symbol.width = x + start;  // keep zint's left quiet space on the right as well
}

}  // namespace

const std::vector<BarcodeKind>& BarcodeKinds() {
  // name, zint symbology, two-width, two-dimensional, optional check character
  static const std::vector<BarcodeKind> kinds = {
      {"bcCode_2_5_interleaved", BARCODE_C25INTER, true, false, true},
      {"bcCode_2_5_industrial", BARCODE_C25IND, true, false, true},
      {"bcCode_2_5_matrix", BARCODE_C25STANDARD, true, false, true},
      {"bcCode39", BARCODE_CODE39, true, false, true},
      {"bcCode39Extended", BARCODE_EXCODE39, true, false, true},
      {"bcCode128", BARCODE_CODE128, false, false, false},
      {"bcCode128A", BARCODE_CODE128, false, false, false},
      {"bcCode128B", BARCODE_CODE128, false, false, false},
      {"bcCode128C", BARCODE_CODE128, false, false, false},
      {"bcCode93", BARCODE_CODE93, false, false, false},
      {"bcCode93Extended", BARCODE_CODE93, false, false, false},
      {"bcCodeMSI", BARCODE_MSI_PLESSEY, true, false, true},
      {"bcCodePostNet", BARCODE_POSTNET, false, false, false},
      {"bcCodeCodabar", BARCODE_CODABAR, true, false, true},
      {"bcCodeEAN8", BARCODE_EANX, false, false, false},
      {"bcCodeEAN13", BARCODE_EANX, false, false, false},
      {"bcCodeUPC_A", BARCODE_UPCA, false, false, false},
      {"bcCodeUPC_E0", BARCODE_UPCE, false, false, false},
      {"bcCodeUPC_E1", BARCODE_UPCE, false, false, false},
      {"bcCodeUPC_Supp2", BARCODE_EANX, false, false, false},
      {"bcCodeUPC_Supp5", BARCODE_EANX, false, false, false},
      {"bcCodeEAN128", BARCODE_GS1_128, false, false, false},
      {"bcCodeEAN128A", BARCODE_GS1_128, false, false, false},
      {"bcCodeEAN128B", BARCODE_GS1_128, false, false, false},
      {"bcCodeEAN128C", BARCODE_GS1_128, false, false, false},
      {"bcCodeUSPSIntelligentMail", BARCODE_USPS_IMAIL, false, false, false},
      {"bcGS1Code128", BARCODE_GS1_128, false, false, false},
      {"bcCodePharmacode", BARCODE_PHARMA, false, false, false},
      {"bcCodeDeutscheIdentcode", BARCODE_DPIDENT, false, false, false},
      {"bcCodeDeutscheLeitcode", BARCODE_DPLEIT, false, false, false},
      {"bcCodePDF417", BARCODE_PDF417, false, true, false},
      {"bcCodeDataMatrix", BARCODE_DATAMATRIX, false, true, false},
      {"bcCodeQR", BARCODE_QRCODE, false, true, false},
      {"bcCodeAztec", BARCODE_AZTEC, false, true, false},
      {"bcCodeMaxiCode", BARCODE_MAXICODE, false, true, false},
      {"bcGS1DatabarE", BARCODE_DBAR_EXP, false, true, false},
      {"bcGS1DatabarES", BARCODE_DBAR_EXPSTK, false, true, false},
  };
  return kinds;
}

const BarcodeKind* FindBarcodeKind(std::string_view barType) {
  for (const BarcodeKind& kind : BarcodeKinds()) {
    if (kind.name == barType) return &kind;
  }
  return nullptr;
}

EncodedBarcode EncodeBarcode(const BarcodeProps& props, std::string_view data) {
  const BarcodeKind* kind = FindBarcodeKind(props.barType);
  if (!kind) return {std::nullopt, "the barcode kind " + props.barType + " is not supported"};
  if (data.empty()) return {std::nullopt, "there is no data to encode"};

  std::string input(data);
  if (kind->name == "bcCode93") {
    // Plain Code 93 has 47 characters; the rest needs the extended form.
    const std::string_view allowed = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ-. $/+%";
    if (input.find_first_not_of(allowed) != std::string::npos) {
      return {std::nullopt, "plain Code 93 takes digits, capitals and - . $ / + % and space only"};
    }
  }
  if (kind->name == "bcCode93Extended" && std::any_of(input.begin(), input.end(), [](char c) {
        return static_cast<unsigned char>(c) > 127;
      })) {
    return {std::nullopt, "Code 93 Extended takes characters 0 to 127 only"};
  }
  if (kind->name == "bcCodeUPC_E1" && input.size() == 6) input = "1" + input;
  if (kind->name == "bcCodeCodabar" && input.find_first_of("ABCDabcd") != 0) {
    input = "A" + input + "B";  // start and stop characters the data leaves out
  }

  const UniqueSymbol symbol(ZBarcode_Create());
  if (!symbol) return {std::nullopt, "out of memory"};
  symbol->symbology = kind->symbology;
  symbol->show_hrt = 0;
  symbol->scale = 0.5f;  // one module per vector unit
  symbol->height = 1;
  symbol->input_mode = UNICODE_MODE;
  if (kind->symbology == BARCODE_GS1_128 || kind->symbology == BARCODE_DBAR_EXP ||
      kind->symbology == BARCODE_DBAR_EXPSTK) {
    symbol->input_mode = GS1_MODE | (input.find('(') != std::string::npos ? GS1PARENS_MODE : 0);
  }
  if (kind->optionalCheck && props.calcCheckSum) symbol->option_2 = 1;
  if (kind->symbology == BARCODE_QRCODE || kind->symbology == BARCODE_PDF417) {
    static constexpr std::pair<std::string_view, int> kLevels[] = {
        {"ecL", 1}, {"ecM", 2}, {"ecQ", 3}, {"ecH", 4}};
    for (const auto& [name, level] : kLevels) {
      if (props.errorLevels == name) symbol->option_1 = level;
    }
  }
  const int rc = ZBarcode_Encode_and_Buffer_Vector(
      symbol.get(), reinterpret_cast<const unsigned char*>(input.data()),
      static_cast<int>(input.size()), 0);
  if (rc >= ZINT_ERROR || !symbol->vector) {
    return {std::nullopt, symbol->errtxt[0] ? std::string(symbol->errtxt) : "cannot be encoded"};
  }

  BarcodeSymbol out;
  out.twoDimensional = kind->twoDimensional;  // postal 4-state symbols have rows, but are bars
  out.width = symbol->vector->width;
  out.height = symbol->vector->height;
  for (const zint_vector_rect* r = symbol->vector->rectangles; r; r = r->next) {
    out.rects.push_back({r->x, r->y, r->width, r->height});
  }
  for (const zint_vector_hexagon* h = symbol->vector->hexagons; h; h = h->next) {
    out.hexagons.push_back({h->x, h->y, h->diameter});
  }
  for (const zint_vector_circle* c = symbol->vector->circles; c; c = c->next) {
    out.circles.push_back({c->x, c->y, c->diameter, c->width, c->colour != 0});
  }
  if (kind->twoWidth) ApplyWideBarRatio(out, props.wideBarRatio);
  return {std::move(out), ""};
}

}  // namespace quenlap::report
