/*
 * Checks how a ProblemList turns the problems pushed into it into one message: repeats are counted
 * on the line where each first appears, long quoted runs and long problems are cut with an
 * ellipsis, bytes that are not UTF-8 become replacement characters, and after 20 different
 * problems a closing line counts the rest. The first test drives the list from a table of rows;
 * the second goes through EngineFixture to show that an engine's single message stays short.
 */
#include "report/ProblemList.h"

#include <gtest/gtest.h>

#include "EngineFixture.h"

namespace quenlap::report::test {
namespace {

// Builds a text of `times` copies; a count of zero or less gives an empty string.
std::string Repeat(const std::string& text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

TEST(ProblemListTest, CollapsesRepeatsCutsDataAndShowsTheFirstFew) {
  struct Row {
    std::vector<std::string> problems;
    std::string expected;
    const char* why;
  };
  const std::string ellipsis = "\u2026";
  std::vector<std::string> many;
  // 25 different problems, then a repeat of the first: size() counts all 26 pushes, while the
  // message shows only the first 20 kinds and sums the rest as 5 more.
  for (int i = 1; i <= 25; ++i) many.push_back("Problem " + std::to_string(i) + ".");
  many.push_back("Problem 1.");
  std::string shown;
  for (int i = 1; i <= 20; ++i) {
    shown += "Problem " + std::to_string(i) + "." + (i == 1 ? " (2 times)" : "") + "\n";
  }
  // Row 5 by the numbers: "x" plus 1200 dashes is 1201 characters, cut to "x", 999 dashes and the
  // ellipsis, 1000 in all with the ellipsis counted as one.
  const Row rows[] = {
      {{"A.", "B.", "A.", "A."}, "A. (3 times)\nB.", "repeats counted where first seen"},
      {{"The barcode \"B\" cannot show \"" + Repeat("0123456789", 30) + "\": too long."},
       "The barcode \"B\" cannot show \"" + Repeat("0123456789", 10) + ellipsis + "\": too long.",
       "quoted data cut to 100 characters"},
      {{"\"" + Repeat("\xC3\xA9", 150) + "\""},
       "\"" + Repeat("\xC3\xA9", 100) + ellipsis + "\"",
       "cut by characters, never inside one"},
      {{"\"" + Repeat("x", 200) + "\" and \"y\" and \"" + Repeat("z", 101)},
       "\"" + Repeat("x", 100) + ellipsis + "\" and \"y\" and \"" + Repeat("z", 101),
       "each quoted run on its own; an unclosed quote is no quoted data"},
      {{"x" + Repeat("-", 1200)}, "x" + Repeat("-", 999) + ellipsis, "one problem at most 1000"},
      {{"properties: LeftMargi\xEE, \xC3"},
       "properties: LeftMargi\uFFFD, \uFFFD",
       "bytes of a template that are no UTF-8 shown as replacement characters"},
      {{Repeat("a", 200) + "!", Repeat("a", 200) + "?"},
       Repeat("a", 200) + "!\n" + Repeat("a", 200) + "?",
       "unquoted text is kept"},
      {many, shown + "and 5 more.", "the first 20 different ones, then how many more"},
  };
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    SCOPED_TRACE(testing::Message() << "row " << i << ": " << rows[i].why);
    ProblemList list;
    for (const std::string& p : rows[i].problems) list.push_back(p);
    EXPECT_EQ(list.size(), rows[i].problems.size());
    EXPECT_EQ(list.Message(), rows[i].expected);
  }
}

TEST(ProblemListTest, TheEngineMessageStaysShortWhateverTheTemplateMakes) {
  // 25 missing fields read on each of 2,000 rows: 50,000 problems for one message box.
  std::string fields;
  // Inside the XML attribute the field names' quotes must be written as &#34;.
  for (int i = 0; i < 25; ++i) fields += "[FR1.&#34;NOPE" + std::to_string(i) + "&#34;]";
  EngineFixture f;
  f.Prepare(Template(R"(<TfrxMasterData Name="Rows" Height="0" Top="0" RowCount="2000">)" +
                     Memo("M", fields) + "</TfrxMasterData>"));
  ASSERT_EQ(f.ui.messages.size(), 1u);
  const std::string& message = f.ui.messages[0];
  EXPECT_LT(message.size(), 2000u);
  EXPECT_EQ(message.substr(0, message.find('\n')),
            "The data set \"FR1\" has no field \"NOPE0\". (2000 times)");
  // The 5 fields left out were each read 2000 times, so the closing line counts left-out problems,
  // 5 × 2000, not kinds.
  EXPECT_EQ(message.substr(message.rfind('\n') + 1), "and 10000 more.");
}

}  // namespace
}  // namespace quenlap::report::test
