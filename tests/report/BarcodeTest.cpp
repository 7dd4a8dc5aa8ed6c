#include "report/Barcode.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>

namespace quenlap::report {
namespace {

// Data each kind takes; every kind of the table must make a symbol from it.
const std::map<std::string_view, std::string> kSamples = {
    {"bcCode_2_5_interleaved", "12345670"},
    {"bcCode_2_5_industrial", "1234567"},
    {"bcCode_2_5_matrix", "1234567"},
    {"bcCode39", "HC-7788"},
    {"bcCode39Extended", "Hc-7788"},
    {"bcCode128", "RM-2026-004517"},
    {"bcCode128A", "RM-2026"},
    {"bcCode128B", "rm-2026"},
    {"bcCode128C", "12345678"},
    {"bcCode93", "RM-2026"},
    {"bcCode93Extended", "Rm-2026"},
    {"bcCodeMSI", "1234567"},
    {"bcCodePostNet", "12345"},
    {"bcCodeCodabar", "A40156B"},
    {"bcCodeEAN8", "5512345"},
    {"bcCodeEAN13", "750103131130"},
    {"bcCodeUPC_A", "03600029145"},
    {"bcCodeUPC_E0", "0123456"},
    {"bcCodeUPC_E1", "123456"},
    {"bcCodeUPC_Supp2", "12"},
    {"bcCodeUPC_Supp5", "12345"},
    {"bcCodeEAN128", "(01)09501101530003"},
    {"bcCodeEAN128A", "[01]09501101530003"},
    {"bcCodeEAN128B", "(01)09501101530003"},
    {"bcCodeEAN128C", "(01)09501101530003"},
    {"bcCodeUSPSIntelligentMail", "01234567094987654321"},
    {"bcGS1Code128", "(01)09501101530003"},
    {"bcCodePharmacode", "1234"},
    {"bcCodeDeutscheIdentcode", "12345678901"},
    {"bcCodeDeutscheLeitcode", "1234567890123"},
    {"bcCodePDF417", "RM-2026-004517"},
    {"bcCodeDataMatrix", "RM-2026-004517"},
    {"bcCodeQR",
     "Jos\xC3\xA9 N\xC3\xBA\xC3\xB1"
     "ez"},
    {"bcCodeAztec", "RM-2026-004517"},
    {"bcCodeMaxiCode", "RM-2026-004517"},
    {"bcGS1DatabarE", "(01)09501101530003"},
    {"bcGS1DatabarES", "(01)09501101530003"},
};

// The symbol's width in modules; a symbol that is not made fails the test instead of crashing it.
double SymbolWidth(const BarcodeProps& props, const std::string& data) {
  const EncodedBarcode encoded = EncodeBarcode(props, data);
  EXPECT_TRUE(encoded.symbol) << props.barType << " \"" << data << "\": " << encoded.error;
  return encoded.symbol ? encoded.symbol->width : -1;
}

TEST(BarcodeTest, EveryKindMakesASymbol) {
  for (const BarcodeKind& kind : BarcodeKinds()) {
    SCOPED_TRACE(std::string(kind.name));
    ASSERT_TRUE(kSamples.count(kind.name)) << "add a sample for the new kind";
    BarcodeProps props;
    props.barType = std::string(kind.name);
    const EncodedBarcode encoded = EncodeBarcode(props, kSamples.at(kind.name));
    ASSERT_TRUE(encoded.symbol) << encoded.error;
    EXPECT_EQ(encoded.symbol->twoDimensional, kind.twoDimensional);
    EXPECT_GT(encoded.symbol->width, 0);
    EXPECT_FALSE(encoded.symbol->rects.empty() && encoded.symbol->hexagons.empty());
  }
}

// What a row says beyond its symbology takes effect, for every row that says it.
TEST(BarcodeTest, EachRowsOwnRulesApply) {
  for (const BarcodeKind& kind : BarcodeKinds()) {
    SCOPED_TRACE(std::string(kind.name));
    BarcodeProps props;
    props.barType = std::string(kind.name);
    const std::string sample = kSamples.at(kind.name);
    if (kind.refuse) {
      EXPECT_EQ(kind.refuse(sample), nullptr) << "the sample suits the kind";
      const EncodedBarcode refused = EncodeBarcode(props, "\xC3\xA9 lower");
      EXPECT_FALSE(refused.symbol);
      EXPECT_EQ(refused.error, kind.refuse("\xC3\xA9 lower"));
    }
    if (kind.startStop) {
      EXPECT_EQ(SymbolWidth(props, "40156"), SymbolWidth(props, "A40156B"))
          << "start and stop added when the data has none";
    }
    if (kind.gs1) {
      EXPECT_GT(SymbolWidth(props, "(01)09501101530003"), 0) << "element strings in ( )";
      EXPECT_GT(SymbolWidth(props, "[01]09501101530003"), 0) << "element strings in [ ]";
    }
    if (kind.errorLevels) {
      props.errorLevels = "ecL";
      const double low = SymbolWidth(props, "RM-2026-004517 HC-778812 NUNEZ PEREZ");
      props.errorLevels = "ecH";
      EXPECT_GT(SymbolWidth(props, "RM-2026-004517 HC-778812 NUNEZ PEREZ"), low)
          << "more correction, a larger symbol";
    }
    if (kind.gtin) {
      EXPECT_FALSE(EncodeBarcode(props, sample + "0000").symbol) << "its own length only";
    }
  }
}

TEST(BarcodeTest, ChecksAndRatios) {
  BarcodeProps code93;
  code93.barType = "bcCode93Extended";
  // Start, ten characters, the two check characters C and K, stop and the closing bar.
  EXPECT_EQ(SymbolWidth(code93, "1234567890"), 127);

  BarcodeProps code39;
  code39.barType = "bcCode39";
  const double plain = SymbolWidth(code39, "AB12");
  code39.calcCheckSum = true;
  const double checked = SymbolWidth(code39, "AB12");
  EXPECT_GT(checked, plain) << "a check character when asked";
  code39.calcCheckSum = false;
  code39.wideBarRatio = 3;
  EXPECT_GT(SymbolWidth(code39, "AB12"), plain) << "wider wide elements";

  // Each Code 39 character: 5 bars and 4 spaces, 3 of them wide; ratio 2 gives 12 modules and
  // the gap between characters 1 more.
  code39.wideBarRatio = 2;
  const auto symbol = EncodeBarcode(code39, "A").symbol;
  ASSERT_TRUE(symbol);
  ASSERT_FALSE(symbol->rects.empty());
  EXPECT_DOUBLE_EQ(symbol->rects.back().x + symbol->rects.back().width - symbol->rects.front().x,
                   3 * 12 + 2);
}

// Code 128 and GS1-128 start in the code set the kind names and keep to it where the data allows,
// so the bars are as long as the designer's. Each symbol character is 11 modules, the stop 13.
TEST(BarcodeTest, Code128KeepsTheCodeSetItsKindNames) {
  struct Row {
    const char* kind;
    const char* data;
    int characters;  // start, data, shifts and switches, check
    const char* start;
  };
  const Row rows[] = {
      {"bcCode128A", "1234", 6, "211412"},
      {"bcCode128B", "1234", 6, "211214"},
      {"bcCode128C", "1234", 4, "211232"},  // digit pairs
      // A has no lower case: a lone letter is shifted, a run switches to B and back.
      {"bcCode128A", "Rm-2026", 10, "211412"},
      {"bcCode128A", "HCabc1", 10, "211412"},
      {"bcCode128A", "abc", 6, "211412"},
      // B has no control characters: a tab is shifted to A.
      {"bcCode128B", "a\tb", 6, "211214"},
      {"bcCode128B", "\t\r", 5, "211214"},
      // GS1-128: FNC1, then the element strings; FNC1 again after data of no predefined length.
      {"bcCodeEAN128A", "(01)09501101530003", 19, "211412"},
      {"bcCodeEAN128B", "[01]09501101530003", 19, "211214"},
      {"bcCodeEAN128C", "(01)09501101530003", 11, "211232"},
      {"bcCodeEAN128B", "(10)AB12(01)09501101530003", 26, "211214"},
      {"bcCodeEAN128B", "(01)09501101530003(10)AB12", 25, "211214"},
  };
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    SCOPED_TRACE("row " + std::to_string(i));
    BarcodeProps props;
    props.barType = rows[i].kind;
    const auto symbol = EncodeBarcode(props, rows[i].data).symbol;
    ASSERT_TRUE(symbol);
    EXPECT_EQ(symbol->width, 11 * rows[i].characters + 13);
    // The start character's bars and spaces in modules: 211412 (A), 211214 (B), 211232 (C).
    ASSERT_GE(symbol->rects.size(), 3u);
    std::string start;
    for (std::size_t r = 0; r < 3; ++r) {
      const auto& bar = symbol->rects[r];
      const double space = symbol->rects[r + 1].x - bar.x - bar.width;
      start +=
          std::to_string(static_cast<int>(bar.width)) + std::to_string(static_cast<int>(space));
    }
    EXPECT_EQ(start, rows[i].start);
  }
}

// Where zint itself stays in code set B (no four digits together), B's bars are zint's: every
// printable character, and the check characters. zint takes 60 characters at most.
TEST(BarcodeTest, Code128BMatchesZintWhereZintUsesB) {
  std::string punctuation, letters;
  for (char c = ' '; c <= '~'; ++c) {
    if (c >= '0' && c <= '9') continue;
    (c < 'P' ? punctuation : letters) += c;
  }
  for (char digit = '0'; digit <= '9'; ++digit) punctuation.insert(3 * (digit - '0') + 1, 1, digit);
  BarcodeProps named, automatic;
  named.barType = "bcCode128B";
  automatic.barType = "bcCode128";
  for (const std::string& sample : {punctuation, letters, std::string("HC-7A8B")}) {
    SCOPED_TRACE(sample);
    const auto ours = EncodeBarcode(named, sample).symbol;
    const auto zints = EncodeBarcode(automatic, sample).symbol;
    ASSERT_TRUE(ours && zints);
    EXPECT_EQ(ours->width, zints->width);
    EXPECT_EQ(ours->height, zints->height);
    ASSERT_EQ(ours->rects.size(), zints->rects.size());
    for (std::size_t i = 0; i < ours->rects.size(); ++i) {
      EXPECT_EQ(ours->rects[i].x, zints->rects[i].x) << "bar " << i;
      EXPECT_EQ(ours->rects[i].width, zints->rects[i].width) << "bar " << i;
    }
  }
}

// Data beyond ASCII, which neither set holds, still makes a symbol, the é in it.
TEST(BarcodeTest, Code128SetsTakeAnyData) {
  for (const char* kind : {"bcCode128A", "bcCode128B"}) {
    SCOPED_TRACE(kind);
    BarcodeProps props;
    props.barType = kind;
    EXPECT_GT(SymbolWidth(props, "Jos\xC3\xA9"), SymbolWidth(props, "Jos")) << "\xC3\xA9 is kept";
  }
}

// Stacked rows are three modules high, as zint makes them (a bar may run over several): PDF417
// "RM-2026-004517" has 9.
TEST(BarcodeTest, Pdf417RowsKeepTheirHeight) {
  BarcodeProps props;
  props.barType = "bcCodePDF417";
  const auto symbol = EncodeBarcode(props, "RM-2026-004517").symbol;
  ASSERT_TRUE(symbol);
  EXPECT_EQ(symbol->height, 27);
  for (const auto& r : symbol->rects) EXPECT_EQ(std::fmod(r.height, 3), 0) << r.y;
}

// Each EAN/UPC kind takes only its own symbol's data; zint alone would make an add-on of "45".
TEST(BarcodeTest, EanAndUpcKindsTakeTheirOwnLengths) {
  struct Row {
    const char* kind;
    const char* data;
    const char* error;  // empty: a symbol
  };
  const Row rows[] = {
      {"bcCodeEAN13", "750103131130", ""},
      {"bcCodeEAN13", "7501031311309", ""},
      {"bcCodeEAN13", "7501031311308", "Invalid check digit"},
      {"bcCodeEAN13", "45", "EAN-13 takes 12 digits, or 13 with its check digit"},
      {"bcCodeEAN13", "55123457", "EAN-13 takes 12 digits"},
      {"bcCodeEAN13", "75010313113A", "EAN-13 takes 12 digits"},
      {"bcCodeEAN8", "5512345", ""},
      {"bcCodeEAN8", "55123457", ""},
      {"bcCodeEAN8", "750103131130", "EAN-8 takes 7 digits, or 8 with its check digit"},
      {"bcCodeUPC_A", "03600029145", ""},
      {"bcCodeUPC_A", "036000291452", ""},
      {"bcCodeUPC_A", "0360002914", "UPC-A takes 11 digits"},
      {"bcCodeUPC_E0", "123456", ""},
      {"bcCodeUPC_E0", "0123456", ""},
      {"bcCodeUPC_E0", "1123456",
       "UPC-E with number system 0 takes 6 digits, or 7 starting with 0"},
      {"bcCodeUPC_E1", "123456", ""},
      {"bcCodeUPC_E1", "0123456", "number system 1"},
      {"bcCodeUPC_Supp2", "12", ""},
      {"bcCodeUPC_Supp2", "123", "an EAN-2 add-on takes 2 digits"},
      {"bcCodeUPC_Supp5", "1234", "an EAN-5 add-on takes 5 digits"},
  };
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    BarcodeProps props;
    props.barType = rows[i].kind;
    const EncodedBarcode encoded = EncodeBarcode(props, rows[i].data);
    const std::string expected = rows[i].error;
    if (expected.empty()) {
      EXPECT_TRUE(encoded.symbol) << "row " << i << ": " << encoded.error;
    } else {
      EXPECT_FALSE(encoded.symbol) << "row " << i;
      EXPECT_NE(encoded.error.find(expected), std::string::npos)
          << "row " << i << ": " << encoded.error;
    }
  }
}

}  // namespace
}  // namespace quenlap::report
