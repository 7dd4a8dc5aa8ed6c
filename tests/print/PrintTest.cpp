// Printing a prepared report: what the dialog starts from, which sheets one job holds and in which
// order, and when the after-print event comes.
#include "print/Print.h"

#include <gtest/gtest.h>

#include "../report/EngineFixture.h"
#include "report/GlobalVariables.h"

namespace quenlap::print {
namespace {

using report::test::EngineFixture;
using report::test::Memo;
using report::test::Template;

// Lists use 1-based page numbers and yield 0-based indices: "2-3" on four pages gives 1 and 2, and
// items naming no page are dropped; when none remain, every page is returned.
TEST(PageListTest, PagesOfAListAreIndicesInItsOrder) {
  struct Row {
    const char* list;
    std::size_t count;
    std::vector<std::size_t> pages;
    const char* why;
  } rows[] = {
      {"", 3, {0, 1, 2}, "empty: all pages"},
      {"2", 3, {1}, "one page"},
      {"1,3", 3, {0, 2}, "a list"},
      {"2-3", 4, {1, 2}, "a range"},
      {" 3 - , 1", 4, {2, 3, 0}, "an open range runs to the last page; blanks allowed"},
      {"3,1", 3, {2, 0}, "the list's order"},
      {"2-9", 3, {1, 2}, "past the last page is cut"},
      {"7", 3, {0, 1, 2}, "names no page: all pages"},
      {"x,0,3-1", 3, {0, 1, 2}, "no page number among them: all pages"},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(PageList(r.list, r.count), r.pages) << r.why;
  }
}

// Matches an installed printer by its whole name, ignoring case, and returns its installed
// spelling; otherwise it returns the default given, even when that is empty.
TEST(ChoosePrinterTest, TemplatePrinterWithoutRegardToCaseElseTheDefault) {
  const std::vector<std::string> installed = {"TestLabel", "Zebra_Thermal"};
  EXPECT_EQ(ChoosePrinter("zebra_THERMAL", installed, "TestLabel"), "Zebra_Thermal");
  EXPECT_EQ(ChoosePrinter("Default", installed, "TestLabel"), "TestLabel");
  EXPECT_EQ(ChoosePrinter("Zebra", installed, "TestLabel"), "TestLabel") << "whole names only";
  EXPECT_EQ(ChoosePrinter("Zebra", installed, ""), "") << "no default: the caller's fallback";
}

// Copies shown in the dialog are clamped to 1 through 1000, the lowest int included.
TEST(DialogCopiesTest, ShownWithinOneToAThousand) {
  EXPECT_EQ(DialogCopies(3), 3);
  EXPECT_EQ(DialogCopies(0), 1);
  EXPECT_EQ(DialogCopies(-2), 1);
  EXPECT_EQ(DialogCopies(5000), 1000);
  EXPECT_EQ(DialogCopies(INT32_MIN), 1);
}

// A print dialog answered by the test; keeps what it was asked and sent.
class ScriptedPrintUi final : public PrintUi {
 public:
  // Records each request and page count and returns the scripted answer; answer starts empty,
  // which the tests treat as the dialog being left.
  std::optional<Choice> ShowDialog(const DialogRequest& request, std::size_t pageCount) override {
    requests.push_back(request);
    pageCounts.push_back(pageCount);
    return answer;
  }
  // Records the title once per job and each sheet as its page pointer and copy name, then returns
  // the scripted result.
  SendResult Send(const std::string& title, const std::vector<Sheet>& sheets,
                  const Choice&) override {
    titles.push_back(title);
    for (const Sheet& s : sheets) sent.push_back({s.page, s.copyName});
    return result;
  }
  std::optional<Choice> answer;
  SendResult result = SendResult::Sent;
  std::vector<DialogRequest> requests;
  std::vector<std::size_t> pageCounts;
  std::vector<std::string> titles;
  std::vector<std::pair<const report::PreparedPage*, std::string>> sent;
};

class PrintTest : public testing::Test {
 protected:
  // Prepares the template anew for each test; its print options give printer Zebra, no collation
  // and page list "2", which the dialog test reads back.
  PrintTest() {
    // The copy names live in the process's global variables: each test starts and leaves them
    // empty, so no test reads what another wrote.
    report::frxGlobalVariables().Clear();
    // Two pages of a 50.8 by 25.4 mm label, the first showing its copy's name.
    f.Prepare(R"(<?xml version="1.0" encoding="utf-8"?><TfrxReport Version="6.9.12" )"
              R"(PrintOptions.Printer="Zebra" PrintOptions.Collate="False" )"
              R"(PrintOptions.PageNumbers="2">)"
              R"(<TfrxReportPage Name="P1" PaperWidth="50.8" PaperHeight="25.4">)" +
              Memo("Copy", "copy [COPYNAME#]") +
              R"(</TfrxReportPage><TfrxReportPage Name="P2" PaperWidth="50.8" )"
              R"(PaperHeight="25.4"/></TfrxReport>)");
    // Counts after-print events, so a test can check how many one Print call raised.
    f.engine.OnAfterPrintReport = [this](report::Engine&) { ++afterPrint; };
  }
  ~PrintTest() override { report::frxGlobalVariables().Clear(); }
  // A pointer into the engine's prepared pages; sent sheets are compared by this address, so every
  // copy of a page must use the same page object.
  const report::PreparedPage* Page(std::size_t i) const { return &f.engine.PreparedPages()[i]; }

  EngineFixture f;
  ScriptedPrintUi ui;
  int afterPrint = 0;
};

TEST_F(PrintTest, DialogStartsFromThePrintOptionsAndTheLabelsPaper) {
  ASSERT_EQ(f.engine.PreparedPages().size(), 2u);
  // A copies setting of -2 reaches the dialog as 1; with no scripted answer, Print returns false.
  f.engine.Options().copies = -2;
  EXPECT_FALSE(Print(f.engine, ui, "label-77", "label-77.pdf"));
  ASSERT_EQ(ui.requests.size(), 1u);
  const DialogRequest& r = ui.requests[0];
  EXPECT_EQ(r.printer, "Zebra");
  EXPECT_EQ(r.copies, 1);
  EXPECT_FALSE(r.collate);
  EXPECT_EQ(r.pageNumbers, "2");
  EXPECT_DOUBLE_EQ(r.paperWidth.InMm(), 50.8);
  EXPECT_DOUBLE_EQ(r.paperHeight.InMm(), 25.4);
  EXPECT_EQ(r.fileName, "label-77.pdf");
  EXPECT_EQ(ui.pageCounts[0], 2u);
}

TEST_F(PrintTest, LeavingTheDialogPrintsNothingAndRaisesNoAfterPrintEvent) {
  EXPECT_FALSE(Print(f.engine, ui, "label-77", "label-77.pdf"));
  EXPECT_TRUE(ui.sent.empty());
  EXPECT_EQ(afterPrint, 0);
}

// Copy n reads the variable CopyName n, matched without regard to case: copy 1 gets "first", copy
// 2 the number 2 as text, and copy 3, with no variable, an empty name.
TEST_F(PrintTest, SheetsAreSetAfterSetWhenCollatedAndPageByPageWhenNot) {
  report::frxGlobalVariables().Set("CopyName1", report::Value::Text("first"));
  report::frxGlobalVariables().Set("copyname2", report::Value::Number(2));
  const auto* p1 = Page(0);
  const auto* p2 = Page(1);
  struct Row {
    bool collate;
    std::vector<std::pair<const report::PreparedPage*, std::string>> sheets;
  } rows[] = {
      {true, {{p1, "first"}, {p2, "first"}, {p1, "2"}, {p2, "2"}, {p1, ""}, {p2, ""}}},
      {false, {{p1, "first"}, {p1, "2"}, {p1, ""}, {p2, "first"}, {p2, "2"}, {p2, ""}}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.collate ? "collated" : "not collated");
    ScriptedPrintUi ui;
    // Three copies of pages 0 and 1: collated, each copy's two pages go out in turn; not collated,
    // each page goes out three times before the next.
    ui.answer = Choice{3, r.collate, {0, 1}, 0};
    afterPrint = 0;
    EXPECT_TRUE(Print(f.engine, ui, "label-77", "label-77.pdf"));
    EXPECT_EQ(ui.sent, r.sheets);
    EXPECT_EQ(ui.titles, std::vector<std::string>{"label-77"}) << "one job";
    EXPECT_EQ(afterPrint, 1);
  }
}

TEST_F(PrintTest, TheCopyNameStaysOpenUntilACopyIsDrawn) {
  // Until a copy is drawn, the memo keeps the copy-name mark in place of a value.
  EXPECT_EQ(f.Object("Copy").text, "copy " + std::string(report::kCopyNameMark));
  report::frxGlobalVariables().Set("CopyName0", report::Value::Number(1));
  // Outside a drawn copy, the copy-name expression reads the CopyName0 variable set just above.
  EXPECT_EQ(f.engine.Calc("copyname#").number, 1) << "elsewhere it is the first copy's";
}

TEST_F(PrintTest, AfterPrintEventFollowsEveryConfirmedRunSentOrNot) {
  // A cancelled or failed send still follows a confirmed dialog, so Print returns false yet the
  // event fires once; one copy of page index 1 makes one sheet.
  for (const SendResult result : {SendResult::Cancelled, SendResult::Failed}) {
    ScriptedPrintUi ui;
    ui.answer = Choice{1, true, {1}, 0};
    ui.result = result;
    afterPrint = 0;
    EXPECT_FALSE(Print(f.engine, ui, "label-77", "label-77.pdf")) << "not printed";
    EXPECT_EQ(ui.sent.size(), 1u);
    EXPECT_EQ(afterPrint, 1);
  }
  // A report with no page: nothing to send, the event still ends the run.
  f.Prepare("not a template");
  ScriptedPrintUi ui;
  // A choice with no pages: nothing is sent and no job is opened.
  ui.answer = Choice{2, true, {}, 0};
  afterPrint = 0;
  EXPECT_FALSE(Print(f.engine, ui, "label-77", "label-77.pdf"));
  EXPECT_TRUE(ui.titles.empty()) << "no job";
  EXPECT_EQ(afterPrint, 1);
}

}  // namespace
}  // namespace quenlap::print
