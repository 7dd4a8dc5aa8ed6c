// Which paper a label goes on, for the stock a label or office printer lists.
#include "print/Media.h"

#include <gtest/gtest.h>

#include "print/Print.h"

namespace quenlap::print {
namespace {

using namespace rtl::literals;

// A label printer's rolls (no margins) and an office printer's sheets (with margins).
const std::vector<Stock> kRolls = {{"w288h432", 101.6_mm, 152.4_mm},
                                   {"w144h72", 50.8_mm, 25.4_mm},
                                   {"w162h288", 57.15_mm, 101.6_mm}};
// Narrow rolls with margins; a choice on one of them reports 0.7 mm as its left and 5.3 mm as its
// top margin.
const std::vector<Stock> kNarrowRolls = {
    {"w81h252", 28.575_mm, 88.9_mm, 0.7_mm, 5.3_mm, 0.7_mm, 5.3_mm},
    {"w101h252", 35.6_mm, 88.9_mm, 0.7_mm, 5.3_mm, 0.7_mm, 5.3_mm},
    {"w54h144", 19.05_mm, 50.8_mm, 0.7_mm, 5.3_mm, 0.7_mm, 5.3_mm}};
const std::vector<Stock> kSheets = {
    {"A4", 210_mm, 297_mm, 6.35_mm, 12.7_mm, 6.35_mm, 12.7_mm},
    {"Letter", 215.9_mm, 279.4_mm, 6.35_mm, 12.7_mm, 6.35_mm, 12.7_mm},
    {"EnvMonarch", 98.4_mm, 190.5_mm, 6.35_mm, 12.7_mm, 6.35_mm, 12.7_mm}};
// Passed as the custom range for the rolls; a label that matches no stock gets a size of its own
// only when a range is given, and with nullopt a listed stock is always chosen.
const CustomRange kFourInchHead = {12.7_mm, 12.7_mm, 101.6_mm, 1270_mm};

// Each row gives the label size, the stock list, a custom range or none, the fallback index, and
// the expected choice: stock index, whether turned, and left and top margins.
TEST(ChoosePaperTest, StockOfTheLabelsSizeElseItsOwnSizeElseASheet) {
  // Row two: 50.6 by 25.7 mm lies 0.2 and 0.3 mm from the 50.8 by 25.4 mm stock, inside half a
  // millimetre.
  struct Row {
    Length width, height;
    const std::vector<Stock>* stock;
    std::optional<CustomRange> custom;
    std::size_t fallback;
    PaperChoice expected;
    const char* why;
  } rows[] = {
      {50.8_mm, 25.4_mm, &kRolls, kFourInchHead, 0, {1, false}, "the stock of its size"},
      {50.6_mm, 25.7_mm, &kRolls, kFourInchHead, 0, {1, false}, "within half a millimetre"},
      {101.6_mm, 57.15_mm, &kRolls, kFourInchHead, 0, {2, true}, "stock listed the other way"},
      {50_mm, 30_mm, &kRolls, kFourInchHead, 0, {}, "no such stock: a size of its own"},
      {50_mm,
       30_mm,
       &kSheets,
       std::nullopt,
       1,
       {1, false, 6.35_mm, 12.7_mm},
       "the loaded sheet, not an envelope"},
      {250_mm,
       100_mm,
       &kSheets,
       std::nullopt,
       1,
       {1, true, 6.35_mm, 12.7_mm},
       "turned to fit the sheet"},
      {50.8_mm,
       25.4_mm,
       &kNarrowRolls,
       std::nullopt,
       0,
       {0, true, 0.7_mm, 5.3_mm},
       "the usual roll, turned"},
      {30_mm,
       30_mm,
       &kNarrowRolls,
       std::nullopt,
       2,
       {1, false, 0.7_mm, 5.3_mm},
       "else the smallest that holds it"},
      {105_mm,
       105_mm,
       &kNarrowRolls,
       std::nullopt,
       0,
       {0, false, 0.7_mm, 5.3_mm},
       "none holds it: the usual roll"},
      {110_mm, 50_mm, &kRolls, kFourInchHead, 0, {0, true}, "wider than the head: turned"},
  };
  static const std::vector<Stock> kNone;
  // Margins are compared in millimetres as doubles; an empty expected choice means no stock.
  for (const Row& r : rows) {
    const PaperChoice got = ChoosePaper(r.width, r.height, *r.stock, r.custom, r.fallback);
    EXPECT_EQ(got.stock, r.expected.stock) << r.why;
    EXPECT_EQ(got.turned, r.expected.turned) << r.why;
    EXPECT_DOUBLE_EQ(got.left.InMm(), r.expected.left.InMm()) << r.why;
    EXPECT_DOUBLE_EQ(got.top.InMm(), r.expected.top.InMm()) << r.why;
  }
  EXPECT_FALSE(ChoosePaper(50.8_mm, 25.4_mm, kNone, std::nullopt, 0).stock)
      << "a queue without a driver lists nothing: the label's own size";
}

// The dpi is read from a driver resolution setting: the first number of "300x600dpi", 80 dots per
// centimetre as 203 (80 × 2.54 = 203.2), and 0 for a missing unit, a negative or zero value, or an
// empty string.
TEST(ResolutionDpiTest, DriverSettingsAcrossThePage) {
  struct Row {
    const char* setting;
    int dpi;
  } rows[] = {{"203dpi", 203}, {"300x600dpi", 300}, {"80dpcm", 203}, {"600", 0},
              {"dpi", 0},      {"-300dpi", 0},      {"300x0dpi", 0}, {"", 0}};
  for (const Row& r : rows) EXPECT_EQ(ResolutionDpi(r.setting), r.dpi) << r.setting;
}

}  // namespace
}  // namespace quenlap::print
