/*
 * Checks that text objects in a prepared template expand bracketed expressions against the
 * fixture's data sets, report variables, the current date and page counters, and that the
 * template's data set list is matched against the job's data sets. Each table row builds one memo,
 * prepares it in a fresh EngineFixture, and compares the printed text and the last UI message with
 * the row. The second test checks the order of the engine's data set list, name matching without
 * regard to case, and that an unresolved entry stops page output with exactly one message.
 */
#include <gtest/gtest.h>

#include "EngineFixture.h"
#include "report/Formats.h"

namespace quenlap::report::test {
namespace {

// One case of the expression table: the memo's text and extra attributes go in, and the printed
// text and an expected message fragment come out.
struct Row {
  const char* text;  // attribute-escaped
  const char* more;  // further attributes of the text object
  // A std::string rather than a literal so rows can hold the date computed when the test runs.
  std::string expected;
  // An empty problem means the row must leave no message at all; otherwise the last message must
  // contain this fragment.
  const char* problem;  // part of the engine's message, or ""
};

// Formats the local date as day-month-year with dashes, the form the [Date] rows expect; the
// 16-byte buffer holds those 10 characters and the terminator.
std::string Today() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[16];
  std::strftime(text, sizeof text, "%d-%m-%Y", &local);
  return text;
}

TEST(ValueLookupTest, ExpressionsInTextObjects) {
  // Computed once before the table, so both [Date] rows compare against the same string.
  const std::string today = Today();
  const Row rows[] = {
      {"[FR1.&#34;FNAME&#34;] [FR1.&#34;LNAME&#34;]", "",
       "Jos\xC3\xA9 N\xC3\xBA\xC3\xB1"
       "ez",
       ""},
      {"[fr1.&#34;fname&#34;]", "", "Jos\xC3\xA9", ""},
      {"[&#60;FR1.&#34;MEDRECNO&#34;&#62;]", "", "HC-7", ""},
      {"[FR2.&#34;FNAME&#34;]", "", "0000", ""},
      {"[FR1.&#34;NOPE&#34;]", "", "0", "has no field \"NOPE\""},
      {"[FR1.&#34;&#34;]", "", "0000", ""},
      {"[IDMEDICO]", "", "0000", ""},
      {"[&#60;UserName&#62;] [1 + 2]", "", "0000 0000", ""},
      {"[Date]", "", today, ""},
      {"[date]", "", today, ""},
      {"[FR1.&#34;DOCDATE&#34;]", "", "17-05-2023", ""},
      {"[FR1.&#34;DOCDATE&#34;]",
       R"(DisplayFormat.FormatStr="dd/mm/yyyy" DisplayFormat.Kind="fkDateTime")", "17-05-2023", ""},
      {"[FR1.&#34;DOCDATE&#34;]",
       R"(DisplayFormat.FormatStr="d/m/yy" DisplayFormat.Kind="fkDateTime")", "17-5-23", ""},
      {"[FR1.&#34;DOCDATE&#34;]",
       R"(DisplayFormat.FormatStr="dddd d &#34;de&#34; mmmm" DisplayFormat.Kind="fkDateTime")",
       "Wednesday 17 de May", ""},
      {"Fecha: [FR1.&#34;DOCDATE&#34; #dyyyy]", "", "Fecha: 2023", ""},
      {"[Page#] #[Page] de [TotalPages#]", "", "1 #1 de 1", ""},
      {"[Page#] [Page#]",
       R"(><Formats><item/><item FormatStr="%2.2f" Kind="fkNumeric"/></Formats></TfrxMemoView)",
       "1 1,00", ""},
      {"[Page# #n%2,2f]", "", "1,00", ""},
      {"[FR1.&#34;FNAME&#34;]", R"(AllowExpressions="False")", "[FR1.\"FNAME\"]", ""},
      {"[%FR1.&#34;FNAME&#34;%] [x]", R"(ExpressionDelimiters="[%,%]")", "Jos\xC3\xA9 [x]", ""},
      {"a[x[y]z]b", "", "a0000b", ""},
      {"[FR1.&#34;FNAME&#34;", "", "[FR1.\"FNAME\"", ""},
      {"Line 1&#13;&#10;[FR1.&#34;MEDRECNO&#34;]", "", "Line 1\r\nHC-7", ""},
  };
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    const Row& r = rows[i];
    SCOPED_TRACE(testing::Message() << "row " << i << ": " << r.text << " " << r.more);
    // A fresh fixture per row keeps messages and prepared pages from one row out of the next.
    EngineFixture f;
    std::string memo = Memo("M", r.text, r.more);
    // A row whose extra text starts with '>' carries child elements such as a Formats list, which
    // cannot go through Memo's attribute slot; the memo is then built by hand, and that text ends
    // the opening tag and closes the element itself.
    if (std::string_view(r.more).starts_with('>')) {
      memo = "<TfrxMemoView Name=\"M\" Text=\"" + std::string(r.text) + "\"" + r.more + ">";
    }
    f.Prepare(Template(memo));
    EXPECT_EQ(f.Object("M").text, r.expected);
    // Only the last message is matched against the expected fragment, so earlier messages are not
    // checked.
    const std::string messages = f.ui.messages.empty() ? "" : f.ui.messages.back();
    if (*r.problem) {
      EXPECT_NE(messages.find(r.problem), std::string::npos) << messages;
    } else {
      // The streamed front() is evaluated only when the assertion fails, which is when the list is
      // non-empty.
      EXPECT_TRUE(f.ui.messages.empty()) << f.ui.messages.front();
    }
  }
}

TEST(ValueLookupTest, DataSetListResolution) {
  // The template lists FR1 already, in other letters, and a data set that does not exist:
  // the preparation reports it and makes no page.
  EngineFixture g;
  // The template lists fr1 in lower case and Clientes, for which the job supplies no data set.
  const std::string listed =
      R"(<?xml version="1.0"?><TfrxReport><Datasets><item DataSet="fr1" DataSetName="fr1"/>)"
      R"(<item DataSetName="Clientes"/></Datasets><TfrxReportPage>)" +
      Memo("M", "[FR1.&#34;LNAME&#34;]") + "</TfrxReportPage></TfrxReport>";
  g.Prepare(listed);
  ASSERT_EQ(g.engine.DataSets().size(), 3u) << "the template's two entries, then the job's";
  // The template's lower-case fr1 resolves to the fixture's FR1 data set.
  EXPECT_EQ(g.engine.DataSets()[0].dataSet, &g.FR1) << "resolved without regard to case";
  EXPECT_EQ(g.engine.DataSets()[1].dataSet, nullptr);
  EXPECT_TRUE(g.engine.PreparedPages().empty()) << "an entry without data set prints nothing";
  ASSERT_EQ(g.ui.messages.size(), 1u);
  EXPECT_NE(g.ui.messages[0].find("names \"Clientes\", which does not exist"), std::string::npos);

  // Without the missing entry the same template prints FR1's row.
  EngineFixture ok;
  // The same template without the Clientes entry, in a new fixture, so no earlier message carries
  // over.
  ok.Prepare(R"(<?xml version="1.0"?><TfrxReport><Datasets><item DataSet="fr1" DataSetName="fr1"/>)"
             R"(</Datasets><TfrxReportPage>)" +
             Memo("M", "[FR1.&#34;LNAME&#34;]") + "</TfrxReportPage></TfrxReport>");
  EXPECT_EQ(ok.Object("M").text,
            "N\xC3\xBA\xC3\xB1"
            "ez");
  EXPECT_TRUE(ok.ui.messages.empty());
}

}  // namespace
}  // namespace quenlap::report::test
