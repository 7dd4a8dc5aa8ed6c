#include "report/Barcode.h"

#include "rtl/Handles.h"

#include <zint.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace quenlap::report {

namespace {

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
  symbol.wide = narrow * ratio;
  symbol.width = x + start;  // keep zint's left quiet space on the right as well
}

// Code 128's symbol characters by value: bar, space, bar... widths in modules; 103 to 105 start
// in code set A, B or C, 106 stops (with the closing bar).
constexpr std::string_view kCode128Patterns[] = {
    "212222", "222122", "222221", "121223", "121322", "131222", "122213", "122312",  "132212",
    "221213", "221312", "231212", "112232", "122132", "122231", "113222", "123122",  "123221",
    "223211", "221132", "221231", "213212", "223112", "312131", "311222", "321122",  "321221",
    "312212", "322112", "322211", "212123", "212321", "232121", "111323", "131123",  "131321",
    "112313", "132113", "132311", "211313", "231113", "231311", "112133", "112331",  "132131",
    "113123", "113321", "133121", "313121", "211331", "231131", "213113", "213311",  "213131",
    "311123", "311321", "331121", "312113", "312311", "332111", "314111", "221411",  "431111",
    "111224", "111422", "121124", "121421", "141122", "141221", "112214", "112412",  "122114",
    "122411", "142112", "142211", "241211", "221114", "413111", "241112", "134111",  "111242",
    "121142", "121241", "114212", "124112", "124211", "411212", "421112", "421211",  "212141",
    "214121", "412121", "111143", "111341", "131141", "114113", "114311", "411113",  "411311",
    "113141", "114131", "311141", "411131", "211412", "211214", "211232", "2331112",
};

// Stands for FNC1 in data for Code128InSet: no UTF-8 text has this byte.
constexpr unsigned char kFnc1Mark = 0xFF;

// GS1 element strings, (01)... or [01]..., as a GS1-128 symbol carries them: FNC1 first, the AIs
// and data, and FNC1 after data of no predefined length where another element follows (the AIs
// of predefined length by their first two digits, GS1 General Specifications 5.10.1).
std::string ElementString(std::string_view input) {
  constexpr std::string_view kPredefined[] = {"00", "01", "02", "03", "04", "11", "12", "13",
                                              "14", "15", "16", "17", "18", "19", "20", "31",
                                              "32", "33", "34", "35", "36", "41"};
  const char open = input.front(), close = open == '[' ? ']' : ')';
  std::string out(1, static_cast<char>(kFnc1Mark));
  for (std::size_t at = 0; at < input.size();) {
    const std::size_t end = input.find(close, at), next = input.find(open, end);
    if (end == std::string_view::npos) break;
    const std::string_view ai = input.substr(at + 1, end - at - 1);
    out.append(ai).append(input.substr(end + 1, next - end - 1));
    if (next != std::string_view::npos && std::find(std::begin(kPredefined), std::end(kPredefined),
                                                    ai.substr(0, 2)) == std::end(kPredefined)) {
      out += static_cast<char>(kFnc1Mark);
    }
    at = next;
  }
  return out;
}

// Code 128 in the code set the designer names. zint 2.11 has no way to name one and picks its own
// (it starts "1234" in C, 57 modules where A and B take 79). A character the set lacks (lower case
// in A, control characters in B) is shifted alone, a run of them switches to the other set and
// back. Nothing for data beyond ASCII, which zint's symbol (FNC4) carries.
std::optional<BarcodeSymbol> Code128InSet(std::string_view data, char set) {
  constexpr int kShift = 98, kCodeB = 100, kCodeA = 101, kFnc1 = 102, kStop = 106;
  const auto holds = [set](unsigned char c) {
    return c == kFnc1Mark || (set == 'A' ? c < 96 : c >= 32 && c < 128);
  };
  std::vector<int> values{set == 'A' ? 103 : 104};
  bool inOther = false;
  for (std::size_t i = 0; i < data.size(); ++i) {
    const auto c = static_cast<unsigned char>(data[i]);
    if (c == kFnc1Mark) {
      values.push_back(kFnc1);
      continue;
    }
    if (c > 127) return std::nullopt;
    if (!holds(c) && !inOther) {
      inOther = i + 1 < data.size() && !holds(static_cast<unsigned char>(data[i + 1]));
      values.push_back(!inOther ? kShift : set == 'A' ? kCodeB : kCodeA);
    } else if (holds(c) && inOther) {
      inOther = false;
      values.push_back(set == 'A' ? kCodeA : kCodeB);
    }
    values.push_back(c < 32 ? c + 64 : c - 32);  // the same value in either set
  }
  int check = values.front();
  for (std::size_t i = 1; i < values.size(); ++i) check += static_cast<int>(i) * values[i];
  values.push_back(check % 103);
  values.push_back(kStop);

  BarcodeSymbol symbol;
  symbol.height = 1;
  bool bar = true;
  for (const int value : values) {
    for (const char width : kCode128Patterns[value]) {
      if (bar) symbol.rects.push_back({symbol.width, 0, static_cast<double>(width - '0'), 1});
      symbol.width += width - '0';
      bar = !bar;
    }
  }
  return symbol;
}

}  // namespace

// EAN and UPC kinds: the digits each takes without its check digit (with it, one more, checked).
// zint's EAN makes an EAN-8, an EAN-13 or an add-on by the data's length; each kind here takes
// only its own symbol. UPC-E data may leave out its number system, which the kind names.
struct GtinRule {
  std::string_view symbolName;
  std::size_t digits;
  int symbology, checkedSymbology;  // 0: no check digit of its own
  char numberSystem;                // 0: none
};

namespace {

constexpr GtinRule kEan13{"EAN-13", 12, BARCODE_EANX, BARCODE_EANX_CHK, 0};
constexpr GtinRule kEan8{"EAN-8", 7, BARCODE_EANX, BARCODE_EANX_CHK, 0};
constexpr GtinRule kUpcA{"UPC-A", 11, BARCODE_UPCA, BARCODE_UPCA_CHK, 0};
constexpr GtinRule kUpcE0{"UPC-E", 7, BARCODE_UPCE, BARCODE_UPCE_CHK, '0'};
constexpr GtinRule kUpcE1{"UPC-E", 7, BARCODE_UPCE, BARCODE_UPCE_CHK, '1'};
constexpr GtinRule kEan2{"an EAN-2 add-on", 2, BARCODE_EANX, 0, 0};
constexpr GtinRule kEan5{"an EAN-5 add-on", 5, BARCODE_EANX, 0, 0};

// Plain Code 93 has 47 characters; the rest needs the extended form.
const char* RefusePlainCode93(std::string_view data) {
  constexpr std::string_view kAllowed = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ-. $/+%";
  if (data.find_first_not_of(kAllowed) == std::string_view::npos) return nullptr;
  return "plain Code 93 takes digits, capitals and - . $ / + % and space only";
}

const char* RefuseBeyondAscii(std::string_view data) {
  const bool ascii = std::none_of(data.begin(), data.end(),
                                  [](char c) { return static_cast<unsigned char>(c) > 127; });
  return ascii ? nullptr : "Code 93 Extended takes characters 0 to 127 only";
}

constexpr BarcodeKind kKinds[] = {
    {.name = "bcCode_2_5_interleaved",
     .symbology = BARCODE_C25INTER,
     .twoWidth = true,
     .optionalCheck = true},
    {.name = "bcCode_2_5_industrial",
     .symbology = BARCODE_C25IND,
     .twoWidth = true,
     .optionalCheck = true},
    {.name = "bcCode_2_5_matrix",
     .symbology = BARCODE_C25STANDARD,
     .twoWidth = true,
     .optionalCheck = true},
    {.name = "bcCode39", .symbology = BARCODE_CODE39, .twoWidth = true, .optionalCheck = true},
    {.name = "bcCode39Extended",
     .symbology = BARCODE_EXCODE39,
     .twoWidth = true,
     .optionalCheck = true},
    {.name = "bcCode128", .symbology = BARCODE_CODE128},
    {.name = "bcCode128A", .symbology = BARCODE_CODE128B, .codeSet = 'A'},
    {.name = "bcCode128B", .symbology = BARCODE_CODE128B, .codeSet = 'B'},
    {.name = "bcCode128C", .symbology = BARCODE_CODE128},
    {.name = "bcCode93", .symbology = BARCODE_CODE93, .refuse = RefusePlainCode93},
    {.name = "bcCode93Extended", .symbology = BARCODE_CODE93, .refuse = RefuseBeyondAscii},
    {.name = "bcCodeMSI",
     .symbology = BARCODE_MSI_PLESSEY,
     .twoWidth = true,
     .optionalCheck = true},
    {.name = "bcCodePostNet", .symbology = BARCODE_POSTNET},
    {.name = "bcCodeCodabar",
     .symbology = BARCODE_CODABAR,
     .twoWidth = true,
     .optionalCheck = true,
     .startStop = true},
    {.name = "bcCodeEAN8", .symbology = BARCODE_EANX, .gtin = &kEan8},
    {.name = "bcCodeEAN13", .symbology = BARCODE_EANX, .gtin = &kEan13},
    {.name = "bcCodeUPC_A", .symbology = BARCODE_UPCA, .gtin = &kUpcA},
    {.name = "bcCodeUPC_E0", .symbology = BARCODE_UPCE, .gtin = &kUpcE0},
    {.name = "bcCodeUPC_E1", .symbology = BARCODE_UPCE, .gtin = &kUpcE1},
    {.name = "bcCodeUPC_Supp2", .symbology = BARCODE_EANX, .gtin = &kEan2},
    {.name = "bcCodeUPC_Supp5", .symbology = BARCODE_EANX, .gtin = &kEan5},
    {.name = "bcCodeEAN128", .symbology = BARCODE_GS1_128, .gs1 = true},
    {.name = "bcCodeEAN128A", .symbology = BARCODE_GS1_128, .gs1 = true, .codeSet = 'A'},
    {.name = "bcCodeEAN128B", .symbology = BARCODE_GS1_128, .gs1 = true, .codeSet = 'B'},
    {.name = "bcCodeEAN128C", .symbology = BARCODE_GS1_128, .gs1 = true},
    {.name = "bcCodeUSPSIntelligentMail", .symbology = BARCODE_USPS_IMAIL},
    {.name = "bcGS1Code128", .symbology = BARCODE_GS1_128, .gs1 = true},
    {.name = "bcCodePharmacode", .symbology = BARCODE_PHARMA},
    {.name = "bcCodeDeutscheIdentcode", .symbology = BARCODE_DPIDENT},
    {.name = "bcCodeDeutscheLeitcode", .symbology = BARCODE_DPLEIT},
    {.name = "bcCodePDF417",
     .symbology = BARCODE_PDF417,
     .twoDimensional = true,
     .pixelSize = true,
     .errorLevels = true},
    {.name = "bcCodeDataMatrix",
     .symbology = BARCODE_DATAMATRIX,
     .twoDimensional = true,
     .pixelSize = true},
    {.name = "bcCodeQR",
     .symbology = BARCODE_QRCODE,
     .twoDimensional = true,
     .pixelSize = true,
     .errorLevels = true},
    {.name = "bcCodeAztec", .symbology = BARCODE_AZTEC, .twoDimensional = true, .pixelSize = true},
    {.name = "bcCodeMaxiCode", .symbology = BARCODE_MAXICODE, .twoDimensional = true},
    {.name = "bcGS1DatabarE", .symbology = BARCODE_DBAR_EXP, .twoDimensional = true, .gs1 = true},
    {.name = "bcGS1DatabarES",
     .symbology = BARCODE_DBAR_EXPSTK,
     .twoDimensional = true,
     .gs1 = true},
};

// The data as `rule`'s symbology takes it and that symbology, or why the data does not fit.
std::string PrepareGtin(const GtinRule& rule, std::string& input, int& symbology) {
  const std::size_t withCheck = rule.digits + (rule.checkedSymbology ? 1 : 0);
  if (rule.numberSystem && input.size() == rule.digits - 1) input = rule.numberSystem + input;
  const bool digits =
      std::all_of(input.begin(), input.end(), [](char c) { return c >= '0' && c <= '9'; });
  const bool length = input.size() == rule.digits || input.size() == withCheck;
  if (!digits || !length || (rule.numberSystem && input[0] != rule.numberSystem)) {
    std::string allowed =
        std::string(rule.symbolName) + " takes " + std::to_string(rule.digits) + " digits";
    if (rule.numberSystem) {
      allowed = std::string(rule.symbolName) + " with number system " + rule.numberSystem +
                " takes " + std::to_string(rule.digits - 1) + " digits, or " +
                std::to_string(rule.digits) + " starting with " + rule.numberSystem;
    }
    if (rule.checkedSymbology)
      allowed += ", or " + std::to_string(withCheck) + " with its check digit";
    return allowed;
  }
  symbology =
      input.size() == withCheck && rule.checkedSymbology ? rule.checkedSymbology : rule.symbology;
  return "";
}

// zint's data bars are this many modules high when it sets EAN/UPC text: guard bars are longer.
constexpr float kGtinBarHeight = 50;

}  // namespace

std::span<const BarcodeKind> BarcodeKinds() {
  return kKinds;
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
  if (kind->refuse) {
    if (const char* why = kind->refuse(input)) return {std::nullopt, why};
  }
  int symbology = kind->symbology;
  if (kind->gtin) {
    const std::string error = PrepareGtin(*kind->gtin, input, symbology);
    if (!error.empty()) return {std::nullopt, error};
  }
  if (kind->startStop && input.find_first_of("ABCDabcd") != 0) {
    input = "A" + input + "B";  // start and stop characters the data leaves out
  }

  const rtl::UniqueZintSymbol symbol(ZBarcode_Create());
  if (!symbol) return {std::nullopt, "out of memory"};
  symbol->symbology = symbology;
  symbol->show_hrt = 0;
  symbol->scale = 0.5f;  // one module per vector unit
  // Bars are drawn as high as their box; rows of stacked symbols (PDF417) keep zint's height.
  if (!kind->twoDimensional) symbol->height = 1;
  const bool gtinText = kind->gtin && kind->gtin->checkedSymbology;
  if (gtinText) {
    // zint places EAN/UPC digits and lengthens the guard bars as the symbology has them.
    symbol->show_hrt = 1;
    symbol->height = kGtinBarHeight;
  }
  symbol->input_mode = UNICODE_MODE;
  if (kind->gs1) {
    symbol->input_mode = GS1_MODE | (input.find('(') != std::string::npos ? GS1PARENS_MODE : 0);
  }
  if (kind->optionalCheck && props.calcCheckSum) symbol->option_2 = 1;
  if (kind->errorLevels) {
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
  // zint has checked the data (GS1 element strings as well); the bars are ours.
  if (kind->codeSet) {
    const std::string data = kind->gs1 ? ElementString(input) : input;
    if (auto ours = Code128InSet(data, kind->codeSet)) return {std::move(*ours), ""};
  }

  BarcodeSymbol out;
  out.twoDimensional = kind->twoDimensional;  // postal 4-state symbols have rows, but are bars
  out.width = symbol->vector->width;
  out.height = symbol->vector->height;
  for (const zint_vector_rect* r = symbol->vector->rectangles; r; r = r->next) {
    out.rects.push_back({r->x, r->y, r->width, r->height});
  }
  if (gtinText) {
    // Bars of one height, the guards marked; the text row is the renderer's.
    out.height = kGtinBarHeight;
    for (auto& r : out.rects) {
      out.guardDescent = std::max(out.guardDescent, r.height - out.height);
      r.guard = r.height > out.height;
      r.height = out.height;
    }
    double largest = 0;
    for (const zint_vector_string* t = symbol->vector->strings; t; t = t->next) {
      largest = std::max(largest, static_cast<double>(t->fsize));
    }
    for (const zint_vector_string* t = symbol->vector->strings; t; t = t->next) {
      out.texts.push_back({t->x, t->halign, t->fsize / largest,
                           std::string(reinterpret_cast<const char*>(t->text))});
    }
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
