// Which paper a label goes on, for the stock a label or office printer lists.
#include "print/Media.h"

#include <gtest/gtest.h>

#include "print/Print.h"

namespace quenlap::print {
namespace {

// A label printer's rolls (no margins) and an office printer's sheets (with margins), in mm.
const std::vector<Stock> kRolls = {
    {"w288h432", 101.6, 152.4}, {"w144h72", 50.8, 25.4}, {"w162h288", 57.15, 101.6}};
const std::vector<Stock> kNarrowRolls = {{"w81h252", 28.575, 88.9, 0.7, 5.3, 0.7, 5.3},
                                         {"w101h252", 35.6, 88.9, 0.7, 5.3, 0.7, 5.3},
                                         {"w54h144", 19.05, 50.8, 0.7, 5.3, 0.7, 5.3}};
const std::vector<Stock> kSheets = {{"A4", 210, 297, 6.35, 12.7, 6.35, 12.7},
                                    {"Letter", 215.9, 279.4, 6.35, 12.7, 6.35, 12.7},
                                    {"EnvMonarch", 98.4, 190.5, 6.35, 12.7, 6.35, 12.7}};
const CustomRange kFourInchHead = {12.7, 12.7, 101.6, 1270};

TEST(ChoosePaperTest, StockOfTheLabelsSizeElseItsOwnSizeElseASheet) {
  struct Row {
    double width, height;
    const std::vector<Stock>* stock;
    std::optional<CustomRange> custom;
    std::size_t fallback;
    PaperChoice expected;
    const char* why;
  } rows[] = {
      {50.8, 25.4, &kRolls, kFourInchHead, 0, {1, false, 0, 0}, "the stock of its size"},
      {50.6, 25.7, &kRolls, kFourInchHead, 0, {1, false, 0, 0}, "within half a millimetre"},
      {101.6, 57.15, &kRolls, kFourInchHead, 0, {2, true, 0, 0}, "stock listed the other way"},
      {50, 30, &kRolls, kFourInchHead, 0, {}, "no such stock: a size of its own"},
      {50,
       30,
       &kSheets,
       std::nullopt,
       1,
       {1, false, 6.35, 12.7},
       "the loaded sheet, not an envelope"},
      {250, 100, &kSheets, std::nullopt, 1, {1, true, 6.35, 12.7}, "turned to fit the sheet"},
      {50.8, 25.4, &kNarrowRolls, std::nullopt, 0, {0, true, 0.7, 5.3}, "the usual roll, turned"},
      {30,
       30,
       &kNarrowRolls,
       std::nullopt,
       2,
       {1, false, 0.7, 5.3},
       "else the smallest that holds it"},
      {105,
       105,
       &kNarrowRolls,
       std::nullopt,
       0,
       {0, false, 0.7, 5.3},
       "none holds it: the usual roll"},
      {110, 50, &kRolls, kFourInchHead, 0, {0, true, 0, 0}, "wider than the head: turned"},
  };
  static const std::vector<Stock> kNone;
  for (const Row& r : rows) {
    const PaperChoice got = ChoosePaper(r.width, r.height, *r.stock, r.custom, r.fallback);
    EXPECT_EQ(got.stock, r.expected.stock) << r.why;
    EXPECT_EQ(got.turned, r.expected.turned) << r.why;
    EXPECT_DOUBLE_EQ(got.left, r.expected.left) << r.why;
    EXPECT_DOUBLE_EQ(got.top, r.expected.top) << r.why;
  }
  EXPECT_FALSE(ChoosePaper(50.8, 25.4, kNone, std::nullopt, 0).stock)
      << "a queue without a driver lists nothing: the label's own size";
}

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
