// One length said in each unit the stages count in.
#include "rtl/Units.h"

#include <gtest/gtest.h>

namespace quenlap::rtl {
namespace {

// Each row gives one length and its value in millimetres, report units, points and dots at 203
// dpi; an inch is 25.4 mm, 96 units, 72 points and 203 dots.
TEST(LengthTest, TheSameLengthInEveryUnit) {
  struct Row {
    Length length;
    double mm, units, points, dotsAt203;
    const char* what;
  } rows[] = {
      {Length::Mm(25.4), 25.4, 96, 72, 203, "an inch"},
      {Length::Units(96), 25.4, 96, 72, 203, "an inch in report units"},
      {Length::Points(595.2755905511812), 210, 793.7007874015749, 595.2755905511812,
       1678.3464566929133, "A4's width as a PDF page says it"},
      {Length::Dots(406, 203), 50.8, 192, 144, 406, "a two-inch label from a printer's dots"},
      {Length::Mm(50.8) - Length::Mm(0.5) * 2, 49.8, 188.22047244094486, 141.16535433070865,
       398.00787401574803, "arithmetic keeps the unit"},
  };
  // In the last row, 50.8 - 2 × 0.5 = 49.8 mm, so its units are 49.8 / 25.4 × 96 ≈ 188.22.
  for (const Row& r : rows) {
    EXPECT_NEAR(r.length.InMm(), r.mm, 1e-9) << r.what;
    EXPECT_NEAR(r.length.InUnits(), r.units, 1e-9) << r.what;
    EXPECT_NEAR(r.length.InPoints(), r.points, 1e-9) << r.what;
    EXPECT_NEAR(r.length.InDots(203), r.dotsAt203, 1e-9) << r.what;
  }
  EXPECT_LT(Length::Mm(1), Length::Points(3)) << "a millimetre is 2.83 points";
  // Dividing two lengths gives a plain ratio: 100 mm / 25 mm = 4.
  EXPECT_DOUBLE_EQ(Length::Mm(100) / Length::Mm(25), 4);
}

}  // namespace
}  // namespace quenlap::rtl
