// The tables of the template format's enumerations, each walked row by row.
#include "report/TemplateEnums.h"

#include <gtest/gtest.h>

#include <set>

#include "EngineFixture.h"
#include "report/TemplateReader.h"

namespace quenlap::report::detail {
namespace {

// Every row reads back as its own value (no earlier row shadows it), no name is there twice,
// names are matched in any case, as the designer reads them (a converter writes
// "TfrxSubDetailData"), and each of the `values` values has a name.
template <class E>
void Walk(std::span<const EnumName<E>> table, int values) {
  std::set<std::string> names;
  std::set<int> covered;
  for (std::size_t i = 0; i < table.size(); ++i) {
    const EnumName<E>& row = table[i];
    SCOPED_TRACE(testing::Message() << "row " << i << ": " << row.name);
    std::string shouted(row.name);
    for (char& c : shouted) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_TRUE(names.insert(shouted).second) << "a name twice";
    EXPECT_EQ(ParseEnum(table, row.name), std::optional<E>(row.value));
    EXPECT_EQ(ParseEnum(table, shouted), std::optional<E>(row.value));
    covered.insert(static_cast<int>(row.value));
  }
  EXPECT_EQ(ParseEnum(table, ""), std::nullopt);
  EXPECT_EQ(covered.size(), static_cast<std::size_t>(values)) << "a value without a name";
}

TEST(TemplateEnumsTest, EveryTableReadsEachNameAsItsValue) {
  Walk(BandKindNames(), static_cast<int>(BandKind::Overlay) + 1);
  Walk(ViewKindNames(), static_cast<int>(ViewKind::Chart) + 1);
  Walk(LineStyleNames(), static_cast<int>(LineStyle::Double) + 1);
  Walk(HAlignNames(), static_cast<int>(HAlign::Block) + 1);
  Walk(VAlignNames(), static_cast<int>(VAlign::Center) + 1);
  Walk(ViewAlignNames(), static_cast<int>(ViewAlign::Client) + 1);
  Walk(FormatKindNames(), static_cast<int>(FormatKind::Boolean) + 1);
  Walk(StretchModeNames(), static_cast<int>(StretchMode::MaxHeight) + 1);
  Walk(ShapeKindNames(), static_cast<int>(ShapeKind::Diagonal2) + 1);
  Walk(GradientStyleNames(), static_cast<int>(GradientStyle::HorizCenter) + 1);
  Walk(CheckMarkNames(), static_cast<int>(CheckMark::Minus) + 1);
  Walk(LandscapeNames(), 2);
  Walk(ShiftNames(), 2);
  Walk(PrintModeNames(), 2);
}

// The reader takes an object's alignment from the table; a name it lacks keeps the designed place.
TEST(TemplateEnumsTest, AnObjectsAlignmentIsReadFromItsTable) {
  std::vector<std::pair<std::string, ViewAlign>> rows;
  for (const auto& row : ViewAlignNames()) rows.emplace_back(row.name, row.value);
  rows.emplace_back("baclient", ViewAlign::Client);
  rows.emplace_back("baMiddle", ViewAlign::None);
  rows.emplace_back("baFloat", ViewAlign::None);
  for (const auto& [name, value] : rows) {
    SCOPED_TRACE(name);
    Report report;
    const LoadResult result =
        LoadTemplate(report::test::Template(report::test::Memo("M", "x", "Align=\"" + name + "\"")),
                     report, nullptr);
    ASSERT_TRUE(result.loaded);
    ASSERT_EQ(report.pages.size(), 1u);
    ASSERT_EQ(report.pages[0].views.size(), 1u);
    EXPECT_EQ(report.pages[0].views[0].align, value);
  }
}

}  // namespace
}  // namespace quenlap::report::detail
