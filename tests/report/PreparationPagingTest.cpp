#include <gtest/gtest.h>

#include "EngineFixture.h"

namespace quenlap::report::test {
namespace {

// A page of 189 units (50 mm) without margins.
const std::string kPage =
    R"(PaperWidth="100" PaperHeight="50" LeftMargin="0" RightMargin="0" TopMargin="0" )"
    R"(BottomMargin="0")";

std::string Band(const std::string& kind, const std::string& name, int top, const std::string& text,
                 const std::string& more = "", int height = 20) {
  return "<Tfrx" + kind + " Name=\"" + name + "\" Top=\"" + std::to_string(top) + "\" Height=\"" +
         std::to_string(height) + "\" Width=\"300\" " + more + ">" + "<TfrxMemoView Name=\"" +
         name + "Text\" Left=\"0\" Top=\"0\" Width=\"100\" Height=\"" + std::to_string(height) +
         "\" Text=\"" + text + "\"/></Tfrx" + kind + ">";
}

// Per page, the texts of its objects from the top down.
std::vector<std::vector<std::string>> Texts(const Engine& engine) {
  std::vector<std::vector<std::string>> pages;
  for (const PreparedPage& page : engine.PreparedPages()) {
    std::vector<const PreparedObject*> objects;
    for (const PreparedObject& o : page.objects) objects.push_back(&o);
    std::stable_sort(objects.begin(), objects.end(),
                     [](auto a, auto b) { return a->view.top < b->view.top; });
    pages.emplace_back();
    for (const PreparedObject* o : objects) pages.back().push_back(o->text);
  }
  return pages;
}

TEST(PreparationPagingTest, AKeptGroupMovesWithoutItsHeaderPrintedTwice) {
  // Groups of three 20-unit bands under a header: the third group does not fit on the first
  // page and moves whole, under the header printed again; its own header comes with it.
  EngineFixture f;
  f.Prepare(Template(Band("Header", "Head", 0, "HEAD", R"(ReprintOnNewPage="True")") +
                         Band("GroupHeader", "Group", 20, "G[Line#]",
                              R"(Condition="Line#" KeepTogether="True" ReprintOnNewPage="True")") +
                         Band("MasterData", "Rows", 40, "R[Line#]", R"(RowCount="4")") +
                         Band("GroupFooter", "GroupFoot", 60, "F"),
                     kPage));
  EXPECT_TRUE(f.ui.messages.empty()) << f.ui.messages.front();
  const std::vector<std::vector<std::string>> expected{{"HEAD", "G1", "R1", "F", "G2", "R2", "F"},
                                                       {"HEAD", "G3", "R3", "F", "G4", "R4", "F"}};
  EXPECT_EQ(Texts(f.engine), expected);
  const auto& second = f.engine.PreparedPages().at(1).objects;
  for (std::size_t i = 0; i < second.size(); ++i) {
    EXPECT_NEAR(second[i].view.top, 20.0 * i, 1e-6) << second[i].text;
  }
}

TEST(PreparationPagingTest, ARowKeptWithTheFooterStaysWhenItsDetailsGoOn) {
  // Twelve details of the one master row run over the page; only the footer would take the
  // row along, and by then the row is on a page before.
  EngineFixture f;
  f.Prepare(Template(Band("MasterData", "Master", 0, "MASTER",
                          R"(RowCount="1" KeepFooter="True" KeepHeader="True")") +
                         Band("DetailData", "Details", 20, "D[Line#]", R"(RowCount="12")") +
                         Band("Footer", "Foot", 60, "FOOT"),
                     kPage));
  const auto pages = Texts(f.engine);
  ASSERT_EQ(pages.size(), 2u);
  EXPECT_EQ(pages[0].front(), "MASTER");
  EXPECT_EQ(pages[1].back(), "FOOT");
}

TEST(PreparationPagingTest, OnlyTheFlagsThatMeanSomethingAreTold) {
  const struct {
    std::string flags;
    bool told;
  } cases[] = {{"0", false}, {"1", false},  {"2", false},   {"3", false},
               {"4", true},  {"1.5", true}, {"Flags", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.flags);
    EngineFixture f;
    f.Prepare(Template(Band("MasterData", "Rows", 0, "R", R"(RowCount="2")") +
                           Band("ReportSummary", "Sum", 40, "[SUM(Line#, Rows, " + c.flags + ")]"),
                       kPage));
    const bool told = std::any_of(f.ui.messages.begin(), f.ui.messages.end(), [](auto& m) {
      return m.find("the flags argument of aggregates") != std::string::npos;
    });
    EXPECT_EQ(told, c.told);
    if (!c.told) {
      EXPECT_EQ(f.Object("SumText").text, "3");
    }
  }
}

}  // namespace
}  // namespace quenlap::report::test
